#pragma once
// A VST 2.4 host for the module end to end, built on both platforms: the
// Windows test program drives Brontel_64.dll with it, and the native
// reference writer drives Brontel.so through the same calls in the same
// order, so the two renders and states can be compared byte for byte.

#include "vst2/Vst2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace endtoend {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;
// At 44.1 kHz a sixteenth of 120 BPM is 5512.5 frames: odd steps fall
// exactly between two frames, where the last bit of the position decides
// which. The two builds' positions may differ in that bit, so the demo plays
// at a tempo whose steps fall well inside a frame.
constexpr double kTempo = 123.0;
constexpr uint32_t kSeed = 5;
constexpr unsigned kEngines = 8;
// The first engine's note in the instrument's default note map.
constexpr int kFirstEngineNote = 36;
constexpr int kVelocities[2] = {30, 127};
// Two seconds (a bar and a little more); half a second after each note.
constexpr unsigned kDemoFrames = 88200;
constexpr unsigned kNoteFrames = 22050;

// Interleaved left and right of the master pair.
using Stereo = std::vector<float>;

class Host
{
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module and makes the instrument through its entry ("main"
    // on Windows, VSTPluginMain elsewhere); false with the reason.
    bool Load(const std::string& modulePath, std::string& error);
    // Closes the instrument and unloads the module.
    void Unload();
    AEffect* Effect() const { return m_effect; }

    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    std::string Text(VstInt32 opcode, VstInt32 index = 0);

    // Open, rate, block size, resume and start of processing.
    void Start();
    void Suspend();
    void Resume();
    std::string GetState();
    void SetState(const std::string& state);
    bool SetRandomSeed(uint32_t seed);
    // The transport runs from 0 with the next block, or stops.
    void Play();
    void Stop();
    // One note-on for the next block, at its first frame.
    void NoteOn(int note, int velocity);
    // Blocks of the block size (the last may be shorter); the master pair
    // is appended to out when given.
    void Render(unsigned frames, Stereo* out = nullptr);

    VstIntPtr Answer(VstInt32 opcode);

private:
    void* m_module = nullptr;
    AEffect* m_effect = nullptr;
    VstTimeInfo m_time;
    std::vector<VstMidiEvent> m_pending;
    std::vector<std::vector<float>> m_outputs;
};

// What a host sees of the module once it is open: its record, names,
// version, flags, capabilities, editor size and parameters, one a line.
std::string Describe(Host& host);

// What the references and the Windows program both render, on a started
// host whose blocks run on the calling thread.
// The demo state handed over between blocks, on the seed, one bar playing.
Stereo RenderDemo(Host& host, const std::string& demoState);
// The transport stopped, the voices cleared by a suspend and resume, the
// seed again and one note of the engine at that velocity.
Stereo RenderNote(Host& host, unsigned engine, int velocity);

// Checks every render must pass: "" or what is wrong.
std::string CheckRender(const Stereo& render);
// Peak of the render in dB of full scale (-inf for silence).
double PeakDb(const Stereo& render);
// The largest sample difference relative to the reference's peak, in dB;
// "" or why they cannot be compared.
std::string CompareRenders(const Stereo& reference, const Stereo& render, double& differenceDb);

// Reference file names, shared by the writer and the reader.
std::string NoteFileName(unsigned engine, int velocity);
bool ReadFile(const std::string& path, std::string& bytes);
bool WriteFile(const std::string& path, const std::string& bytes);
// Little-endian 32-bit floats.
std::string ToBytes(const Stereo& render);
Stereo FromBytes(const std::string& bytes);

} // namespace endtoend
