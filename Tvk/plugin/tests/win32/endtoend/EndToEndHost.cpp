/*
 * Loads an instrument module, plays it block by block and turns what it answers and renders into
 * text and bytes that two builds can compare. The module talks back through one static callback,
 * which finds its Host and passes the question to Answer. Load comes first, then Start; after that
 * notes and transport changes only alter the Host's own queue and clock, and reach the module with
 * the next block of Render. The free functions fix the order of calls for a demo or a note, then
 * measure, compare and store the samples.
 */
#include "EndToEndHost.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace endtoend {

namespace {

// The instrument calls back while it is being made, before its record has a user.
thread_local Host* t_creating = nullptr;

// Once Load has set the record's user, that pointer names the Host; until then the thread's
// t_creating does. With neither, questions other than the two names get 0.
VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    Host* host = effect != nullptr && effect->user != nullptr ? static_cast<Host*>(effect->user) : t_creating;
    if (opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString) {
        if (ptr == nullptr)
            return 0;
        std::strcpy(static_cast<char*>(ptr), "endtoend");
        return 1;
    }
    return host != nullptr ? host->Answer(opcode) : 0;
}

// Paths are UTF-8 on both platforms, so Windows needs the wide call. Binary mode matters there
// too: text mode would translate line-end bytes inside the float data.
FILE* Open(const std::string& path, bool write)
{
#ifdef _WIN32
    // Length -1 makes the count include the terminating null. A failed conversion counts 0 and
    // leaves an empty name, which then fails to open.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], units);
    return ::_wfopen(wide.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

} // namespace

Host::Host()
{
    // The structure has no initialiser of its own, and the module reads it through a pointer, so
    // the fields not set below must start at zero.
    std::memset(&m_time, 0, sizeof(m_time));
    m_time.sampleRate = kRate;
    m_time.tempo = kTempo;
    m_time.timeSigNumerator = 4;
    m_time.timeSigDenominator = 4;
    m_time.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstBarsValid;
    // Each buffer holds one full block, the most Render asks for in one call. The count must match
    // the pointer array there.
    m_outputs.assign(18, std::vector<float>(kBlock, 0.0f));
    m_pending.reserve(16);
}

Host::~Host()
{
    Unload();
}

VstIntPtr Host::Answer(VstInt32 opcode)
{
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        // The module gets the live clock, not a copy. Render moves it on only after a block, so
        // during a block it shows that block's first frame.
        return reinterpret_cast<VstIntPtr>(&m_time);
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(kRate);
    case audioMasterGetBlockSize:
        return kBlock;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    default:
        return 0;
    }
}

// Every failure leaves the Host empty with the reason in error, so Load can be called again on the
// same object.
bool Host::Load(const std::string& modulePath, std::string& error)
{
    Unload();
    VstPluginMainProc entry = nullptr;
#ifdef _WIN32
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, modulePath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, modulePath.c_str(), -1, &wide[0], units);
    HMODULE module = ::LoadLibraryW(wide.c_str());
    if (module == nullptr) {
        error = "cannot load " + modulePath + " (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    m_module = module;
    entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(::GetProcAddress(module, "main")));
#else
    // RTLD_NOW resolves the symbols at once, so a missing function fails here with a reason
    // instead of in the middle of a render.
    m_module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot load " + modulePath;
        return false;
    }
    entry = reinterpret_cast<VstPluginMainProc>(::dlsym(m_module, "VSTPluginMain"));
#endif
    if (entry == nullptr) {
        error = modulePath + " exports no entry";
        Unload();
        return false;
    }
    // Set only around the entry call, and per thread: a callback from another thread during it
    // would find no Host.
    t_creating = this;
    m_effect = entry(&HostCallback);
    t_creating = nullptr;
    if (m_effect == nullptr) {
        error = "the module made no instrument";
        Unload();
        return false;
    }
    m_effect->user = this;
    return true;
}

// effClose runs code inside the library, so it must precede the release. Both pointers are
// cleared, which makes a second call, or the destructor after an explicit Unload, harmless.
void Host::Unload()
{
    if (m_effect != nullptr) {
        Dispatch(effClose);
        m_effect = nullptr;
    }
    if (m_module != nullptr) {
#ifdef _WIN32
        ::FreeLibrary(static_cast<HMODULE>(m_module));
#else
        ::dlclose(m_module);
#endif
        m_module = nullptr;
    }
}

// Without an instrument the answer is 0, the same value a module may give for an opcode it doesn't
// handle.
VstIntPtr Host::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return m_effect != nullptr ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

std::string Host::Text(VstInt32 opcode, VstInt32 index)
{
    char buffer[256] = {};
    Dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

// Rate and block size are set before Resume, while processing is still off. The rate travels in
// opt, the block size in value.
void Host::Start()
{
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    Dispatch(effSetBlockSize, 0, kBlock);
    Resume();
}

void Host::Suspend()
{
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
}

void Host::Resume()
{
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
}

// Index 0 asks for the whole bank, as in SetState. The bytes are copied out at once, since the
// pointer refers to the module's memory.
std::string Host::GetState()
{
    void* data = nullptr;
    const VstIntPtr length = Dispatch(effGetChunk, 0, 0, &data);
    return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                         : std::string();
}

// The copy gives the dispatcher a writable pointer. An empty state sends nothing and leaves the
// instrument as it was.
void Host::SetState(const std::string& state)
{
    std::string bytes = state;
    if (!bytes.empty())
        Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), &bytes[0]);
}

bool Host::SetRandomSeed(uint32_t seed)
{
    // The seed travels as the pointer's value.
    return Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                    reinterpret_cast<void*>(static_cast<uintptr_t>(seed))) == 1;
}

void Host::Play()
{
    m_time.samplePos = 0.0;
    m_time.ppqPos = 0.0;
    m_time.flags |= kVstTransportPlaying | kVstTransportChanged;
}

// The position stays where it was; only Play returns it to 0.
void Host::Stop()
{
    m_time.flags &= ~kVstTransportPlaying;
    m_time.flags |= kVstTransportChanged;
}

// Status 0x90 is a note-on for the first MIDI channel. Note and velocity must lie in 0 to 127, and
// velocity 0 would mean note-off.
void Host::NoteOn(int note, int velocity)
{
    VstMidiEvent event = {};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(velocity);
    m_pending.push_back(event);
}

void Host::Render(unsigned frames, Stereo* out)
{
    float* outputs[18];
    for (size_t c = 0; c < m_outputs.size(); ++c)
        outputs[c] = m_outputs[c].data();
    // 88200 frames make 689 full blocks and a last one of 8. Without an instrument nothing runs
    // and queued notes stay queued.
    for (unsigned at = 0; at < frames && m_effect != nullptr; at += kBlock) {
        const unsigned n = std::min(kBlock, frames - at);
        if (!m_pending.empty()) {
            std::vector<char> memory(sizeof(VstEvents) + sizeof(VstEvent*) * m_pending.size());
            VstEvents* list = reinterpret_cast<VstEvents*>(memory.data());
            list->numEvents = static_cast<VstInt32>(m_pending.size());
            // The list points into m_pending, so the queue must not change until the dispatch
            // returns.
            for (size_t i = 0; i < m_pending.size(); ++i)
                list->events[i] = reinterpret_cast<VstEvent*>(&m_pending[i]);
            Dispatch(effProcessEvents, 0, 0, list);
            m_pending.clear();
        }
        m_effect->processReplacing(m_effect, nullptr, outputs, static_cast<VstInt32>(n));
        // Cleared after one block, so the module sees each transport change exactly once.
        m_time.flags &= ~kVstTransportChanged;
        if ((m_time.flags & kVstTransportPlaying) != 0) {
            m_time.samplePos += n;
            // Quarter notes passed in n frames: 128 * 123 / (60 * 44100) is about 0.00595 for a
            // full block.
            m_time.ppqPos += n * kTempo / (60.0 * kRate);
        }
        if (out != nullptr)
            for (unsigned f = 0; f < n; ++f) {
                out->push_back(outputs[0][f]);
                out->push_back(outputs[1][f]);
            }
    }
}

// The text is compared whole with a stored reference, so any change to wording, order or the
// capabilities asked needs that reference written again.
std::string Describe(Host& host)
{
    AEffect* effect = host.Effect();
    if (effect == nullptr)
        return "no instrument\n";
    char line[128];
    std::string out;
    std::snprintf(line, sizeof line, "magic %08X unique id %08X version %d\n", static_cast<unsigned>(effect->magic),
                  static_cast<unsigned>(effect->uniqueID), effect->version);
    out += line;
    std::snprintf(line, sizeof line, "inputs %d outputs %d parameters %d programs %d flags %08X\n", effect->numInputs,
                  effect->numOutputs, effect->numParams, effect->numPrograms, static_cast<unsigned>(effect->flags));
    out += line;
    out += "name " + host.Text(effGetEffectName) + "\nvendor " + host.Text(effGetVendorString) + "\nproduct " +
           host.Text(effGetProductString) + "\n";
    out += "vendor version " + std::to_string(host.Dispatch(effGetVendorVersion)) + " category " +
           std::to_string(host.Dispatch(effGetPlugCategory)) + " vst version " +
           std::to_string(host.Dispatch(effGetVstVersion)) + "\n";
    for (const char* capability : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "sendVstEvents",
                                   "sendVstMidiEvent", "midiProgramNames", "bypass", "offline"}) {
        std::string text = capability;
        out += "canDo " + text + " " + std::to_string(host.Dispatch(effCanDo, 0, 0, &text[0])) + "\n";
    }
    ERect* rect = nullptr;
    if (host.Dispatch(effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr)
        out += "editor " + std::to_string(rect->right - rect->left) + " x " + std::to_string(rect->bottom - rect->top) +
               "\n";
    for (VstInt32 p = 0; p < effect->numParams; ++p)
        out += "parameter " + std::to_string(p) + " " + host.Text(effGetParamName, p) + " = " +
               host.Text(effGetParamDisplay, p) + host.Text(effGetParamLabel, p) + "\n";
    return out;
}

Stereo RenderDemo(Host& host, const std::string& demoState)
{
    Stereo out;
    host.Render(kBlock * 4);
    host.SetState(demoState);
    // The seed follows the state, so the recorded part starts from the same seed whatever happened
    // while the state was loaded.
    host.SetRandomSeed(kSeed);
    host.Play();
    host.Render(kDemoFrames, &out);
    host.Stop();
    // One more block lets the module see the transport stop.
    host.Render(kBlock);
    return out;
}

Stereo RenderNote(Host& host, unsigned engine, int velocity)
{
    Stereo out;
    host.Stop();
    // This block carries the stop to the module before it is suspended.
    host.Render(kBlock);
    host.Suspend();
    host.Resume();
    host.SetRandomSeed(kSeed);
    // Engines 0 to 7 play notes 36 to 43. The note waits in the queue for the first block below.
    host.NoteOn(kFirstEngineNote + static_cast<int>(engine), velocity);
    host.Render(kNoteFrames, &out);
    return out;
}

std::string CheckRender(const Stereo& render)
{
    if (render.empty())
        return "nothing was rendered";
    // This must come before the peak: std::max keeps the old value when the new one is NaN, so
    // PeakDb would pass over it. Halving the index turns an interleaved position into a frame.
    for (size_t i = 0; i < render.size(); ++i)
        if (!std::isfinite(render[i]))
            return "sample " + std::to_string(i / 2) + " is not finite";
    if (PeakDb(render) < -60.0)
        return "silent (peak " + std::to_string(PeakDb(render)) + " dBFS)";
    return std::string();
}

double PeakDb(const Stereo& render)
{
    float peak = 0.0f;
    for (float sample : render)
        peak = std::max(peak, std::fabs(sample));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

// differenceDb is written only when the result is "". NaN samples drop out of the maximum, so
// CheckRender has to run on the render as well.
std::string CompareRenders(const Stereo& reference, const Stereo& render, double& differenceDb)
{
    if (reference.size() != render.size())
        return "the renders have " + std::to_string(reference.size() / 2) + " and " +
               std::to_string(render.size() / 2) + " frames";
    float peak = 0.0f;
    double worst = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        peak = std::max(peak, std::fabs(reference[i]));
        worst = std::max(worst, std::fabs(static_cast<double>(reference[i]) - render[i]));
    }
    if (peak <= 0.0f)
        return "the reference is silent";
    // With a peak of 0.5 and a worst difference of 0.00001 this gives about -94 dB. Identical
    // renders give minus infinity, which passes any upper limit.
    differenceDb = worst > 0.0 ? 20.0 * std::log10(worst / peak) : -std::numeric_limits<double>::infinity();
    return std::string();
}

std::string NoteFileName(unsigned engine, int velocity)
{
    return "note-" + std::to_string(engine) + "-" + std::to_string(velocity) + ".f32";
}

// When the file cannot be opened, bytes keeps its old content; an empty file gives true and no
// bytes.
bool ReadFile(const std::string& path, std::string& bytes)
{
    FILE* file = Open(path, false);
    if (file == nullptr)
        return false;
    bytes.clear();
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, n);
    std::fclose(file);
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = Open(path, true);
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered data may fail only then.
    return std::fclose(file) == 0 && ok;
}

std::string ToBytes(const Stereo& render)
{
    // Both platforms are little-endian x86-64.
    return std::string(reinterpret_cast<const char*>(render.data()), render.size() * sizeof(float));
}

Stereo FromBytes(const std::string& bytes)
{
    // Bytes beyond the last whole float are dropped: 10 bytes give 2 samples.
    Stereo render(bytes.size() / sizeof(float));
    if (!render.empty())
        std::memcpy(render.data(), bytes.data(), render.size() * sizeof(float));
    return render;
}

} // namespace endtoend
