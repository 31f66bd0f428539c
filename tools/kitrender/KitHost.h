#pragma once
// A small VST 2.4 host for the kit tools: it loads Brontel.so, makes the
// instrument through VSTPluginMain and drives it only through its dispatcher
// and processReplacing, with a host time record whose transport runs. The
// kit reaches the instrument as a state chunk: the instrument's own state
// with patterns and effect slots written into it.
//
// Used by the kitrender tool, its tests and the whole-kit benchmark.

#include "vst2/Vst2.h"

#include <cstdint>
#include <string>
#include <vector>

class KitHost
{
public:
    static constexpr unsigned kNumberOfEngines = 8;
    static constexpr unsigned kNumberOfOutputs = 18;
    static constexpr unsigned kMaximumPatternSteps = 64;
    static constexpr unsigned kNumberOfPatterns = 24;
    // The master channel's effect chain, for SetEffect.
    static constexpr int kMasterChain = -1;

    // A four-on-the-floor beat, one sixteenth per character.
    static const char* DemoPattern(unsigned engine);

    KitHost();
    ~KitHost();
    KitHost(const KitHost&) = delete;
    KitHost& operator=(const KitHost&) = delete;

    // Opens the library (kept loaded until the process ends) and makes the
    // instrument; false with the reason.
    bool Load(const std::string& libraryPath, std::string& error);
    // effOpen, sample rate, block size, resume and start of processing; the
    // host transport stands at 0, stopped.
    void Start(float sampleRate, unsigned blockSize, double tempo);

    // ---- the state
    // What effGetChunk answers ("" when nothing).
    std::string GetState();
    // Hands the bytes over with effSetChunk.
    void SetState(const std::string& state);
    // 'x' a hit, '1'..'9' a hit at that many ninths of full velocity, '.' a
    // rest, one sixteenth each, written as pattern `slot` (0..23) of the
    // engine in the state document; its length becomes the pattern's. False
    // with the reason for other characters, lengths over 64 or no such
    // engine or slot.
    static bool SetPattern(std::string& state, unsigned engine, const std::string& pattern, std::string& error,
                           unsigned slot = 0);
    // The sound of a drum document ("bronteldrum") in place of the engine's:
    // its parameters, name, controls and effect chain; patterns and mix stay.
    static bool SetDrum(std::string& state, unsigned engine, const std::string& drumPath, std::string& error);
    // A kit document ("brontelkit", version 2.1) as the instrument's kit
    // loader takes it: each engine's sound and mix and the master channel;
    // the patterns stay.
    static bool SetKit(std::string& state, const std::string& kitPath, std::string& error);
    // Every engine swings by the swing template document at that depth (0..1).
    static bool SetSwing(std::string& state, const std::string& templatePath, double depth, std::string& error);
    // The effect preset document (an "fxpreset") as slot 0..2 of the engine's
    // chain, or of the master chain (kMasterChain); the slot is switched on.
    static bool SetEffect(std::string& state, int engine, unsigned slot, const std::string& presetPath,
                          std::string& error);
    // The effect-chain preset document (an "fxchain") as the whole chain of
    // the engine, or of the master channel (kMasterChain).
    static bool SetChain(std::string& state, int engine, const std::string& chainPath, std::string& error);
    // <factory root>/Effects/<name>/Default.fxpreset of the laid-out build tree
    // or installed folder that holds the plug-in library.
    std::string EffectPresetPath(const std::string& effectName) const;
    // <factory root>/Swing Templates/<name>.swingtemplate, found as above.
    std::string SwingTemplatePath(const std::string& templateName) const;

    // ---- audio
    // The voices' random sources follow sequences from this seed from the
    // next block on, in place of the clock: renders come out the same.
    // False when the instrument does not take it.
    bool SetRandomSeed(uint32_t seed);
    // The host transport starts at song position 0 with the next block.
    void Play();
    // The host transport stops with the next block, where it stands.
    void Stop();
    // One block of frames (at most the block size) into the 18 outputs.
    void RenderBlock(float** outputs, unsigned frames);

    double SamplesPerSixteenth() const { return 15.0 * m_sampleRate / m_tempo; }
    AEffect* Effect() const { return m_effect; }

    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);

private:
    VstIntPtr Answer(VstInt32 opcode);
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void Close();
    // <factory root>/Orvandel/Brontel/System/ of the build tree or installed folder.
    std::string SystemFolder() const;

    void* m_library = nullptr;
    std::string m_libraryPath;
    AEffect* m_effect = nullptr;
    VstTimeInfo m_time;
    float m_sampleRate = 44100.0f;
    unsigned m_blockSize = 128;
    double m_tempo = 120.0;
};
