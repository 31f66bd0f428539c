/*
 * Loads a VST 2 plug-in from a shared library, plays a minimal host to it and writes what it finds
 * as text. Run parses the arguments, finds the entry point and takes the plug-in through three
 * rounds: a category query before opening, a full description, and a short processing session.
 * Each round calls the entry point again for a new instance. Requests from the plug-in come back
 * through HostCallback, which reads the Host that Run has published in g_host. At the end Run
 * unloads the library and checks that it has really gone.
 */
#include "VstProbe.h"

#include "vst2/Vst2.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vstprobe {

namespace {

// What the plug-in can learn about its host. Run owns it on its stack, so it outlives every
// instance that Run creates.
struct Host
{
    VstIntPtr version = 2400;
    std::vector<VstInt32> calls;
    VstTimeInfo time;
};

// Set by Run before the first entry call and cleared before the library is unloaded. A global is
// needed because a plug-in may call back from inside its entry point, when Run has no AEffect for
// it yet.
Host* g_host = nullptr;

// Answers the few requests handled here and returns 0 for the rest, which in VST 2 means "not
// supported".
VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (g_host == nullptr)
        return 0;
    g_host->calls.push_back(opcode);
    switch (opcode) {
    case audioMasterVersion:
        return g_host->version;
    case audioMasterGetTime:
        // Hands out a pointer into the Host, not a copy, so the time info must stay in place while
        // the plug-in is in use.
        return reinterpret_cast<VstIntPtr>(&g_host->time);
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), "vstprobe");
        return 1;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), "vstprobe");
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    default:
        return 0;
    }
}

VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Fetches a string by opcode. The buffer starts zeroed, so an opcode that writes nothing gives an
// empty string, and the last byte is set to 0 afterwards to end the text in any case.
std::string Text(AEffect* effect, VstInt32 opcode, VstInt32 index = 0)
{
    char buffer[256] = {};
    Dispatch(effect, opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

void PrintFlags(AEffect* effect, std::ostream& out)
{
    out << "flags:";
    const struct
    {
        VstInt32 flag;
        const char* name;
    } kFlags[] = {{effFlagsHasEditor, "editor"},    {effFlagsIsSynth, "synth"},
                  {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
                  {effFlagsCanDoubleReplacing, "double"}, {effFlagsNoSoundInStop, "no-tail"}};
    for (const auto& f : kFlags)
        if ((effect->flags & f.flag) != 0)
            out << " " << f.name;
    out << "\n";
}

void Describe(AEffect* effect, std::ostream& out)
{
    char id[16];
    std::snprintf(id, sizeof(id), "0x%08X", static_cast<unsigned>(effect->uniqueID));
    out << "name: " << Text(effect, effGetEffectName) << "\n";
    out << "vendor: " << Text(effect, effGetVendorString) << "\n";
    out << "product: " << Text(effect, effGetProductString) << "\n";
    const unsigned version = static_cast<unsigned>(Dispatch(effect, effGetVendorVersion));
    // Reads the version as four packed bytes, highest first: 0x01020304 prints as "v1.2.3 build
    // 4". This packing is a convention, so a plug-in that counts differently shows odd numbers
    // here.
    out << "version: " << Text(effect, effGetProductString) << " v" << ((version >> 24) & 0xFF) << "."
        << ((version >> 16) & 0xFF) << "." << ((version >> 8) & 0xFF) << " build " << (version & 0xFF) << "\n";
    out << "unique id: " << id << "\n";
    out << "category: " << Dispatch(effect, effGetPlugCategory) << "\n";
    out << "vst version: " << Dispatch(effect, effGetVstVersion) << "\n";
    out << "inputs: " << effect->numInputs << "\n";
    out << "outputs: " << effect->numOutputs << "\n";
    out << "programs: " << effect->numPrograms << "\n";
    PrintFlags(effect, out);
    if ((effect->flags & effFlagsHasEditor) != 0) {
        ERect* rect = nullptr;
        // The plug-in sets rect to a rectangle of its own, hence the pointer to a pointer. Both
        // the return value and the pointer are tested before it is read.
        if (Dispatch(effect, effEditGetRect, 0, 0, &rect) != 0 && rect != nullptr)
            out << "editor size: " << (rect->right - rect->left) << " x " << (rect->bottom - rect->top) << "\n";
        else
            out << "editor size: none\n";
    }
    out << "parameters: " << effect->numParams << "\n";
    for (VstInt32 p = 0; p < effect->numParams; ++p)
        out << "  parameter " << p << ": " << Text(effect, effGetParamName, p) << " = "
            << Text(effect, effGetParamDisplay, p) << Text(effect, effGetParamLabel, p) << "\n";
    for (VstInt32 i = 0; i < effect->numInputs; ++i) {
        VstPinProperties pin = {};
        // A zero answer means the plug-in does not describe this pin, and the line is left out.
        if (Dispatch(effect, effGetInputProperties, i, 0, &pin) != 0)
            out << "  input " << i << ": " << pin.label << " / " << pin.shortLabel << "\n";
    }
    for (VstInt32 o = 0; o < effect->numOutputs; ++o) {
        VstPinProperties pin = {};
        if (Dispatch(effect, effGetOutputProperties, o, 0, &pin) != 0)
            out << "  output " << o << ": " << pin.label << " / " << pin.shortLabel << "\n";
    }
    const char* const kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                                         "sendVstEvents",    "sendVstMidiEvent",    "midiProgramNames",
                                         "bypass",           "offline",             "plugAsChannelInsert"};
    for (const char* capability : kCapabilities) {
        // The dispatcher takes a non-const pointer, so the name is passed in a writable copy. The
        // answer is printed as it comes: by VST 2 convention 1 is yes, -1 is no and 0 is unknown.
        std::string text = capability;
        out << "  canDo " << capability << ": " << Dispatch(effect, effCanDo, 0, 0, &text[0]) << "\n";
    }
}

// Blocks of silence through processReplacing, as a running session gives them.
void RunBlocks(AEffect* effect, int blocks, int frames)
{
    // At least one channel is allocated even if the plug-in reports none, so the pointer arrays
    // are not empty.
    std::vector<std::vector<float>> inputs(static_cast<size_t>(std::max(1, effect->numInputs)),
                                           std::vector<float>(static_cast<size_t>(frames), 0.0f));
    std::vector<std::vector<float>> outputs(static_cast<size_t>(std::max(1, effect->numOutputs)),
                                            std::vector<float>(static_cast<size_t>(frames), 0.0f));
    // processReplacing wants arrays of channel pointers. They stay valid because the vectors are
    // not resized after this.
    std::vector<float*> in, out;
    for (auto& channel : inputs)
        in.push_back(channel.data());
    for (auto& channel : outputs)
        out.push_back(channel.data());
    for (int b = 0; b < blocks; ++b)
        effect->processReplacing(effect, in.data(), out.data(), frames);
}

} // namespace

// Returns 0 when the probe ran through, 1 when the library cannot be loaded, has no entry point or
// stays loaded, and 2 for bad arguments.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Host host;
    std::memset(&host.time, 0, sizeof(host.time));
    host.time.sampleRate = 48000.0;
    host.time.tempo = 120.0;
    host.time.timeSigNumerator = 4;
    host.time.timeSigDenominator = 4;
    // The position is flagged as valid and stays at the zero set above, since nothing advances it:
    // every block sees the same musical time.
    host.time.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
    std::string library;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Without a number after it the option falls through to the usage message, as do unknown
        // options and a second library path.
        if (arguments[i] == "--host-version" && i + 1 < arguments.size()) {
            host.version = std::strtol(arguments[++i].c_str(), nullptr, 10);
        } else if (!arguments[i].empty() && arguments[i][0] != '-' && library.empty()) {
            library = arguments[i];
        } else {
            err << "usage: vstprobe [--host-version N] library.so\n";
            return 2;
        }
    }
    if (library.empty()) {
        err << "usage: vstprobe [--host-version N] library.so\n";
        return 2;
    }
    // RTLD_NOW resolves all functions at once, so a missing one is reported here as a load error
    // and not as a crash later on.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        err << "cannot load " << library << ": " << (reason != nullptr ? reason : "") << "\n";
        return 1;
    }
    VstPluginMainProc entry = reinterpret_cast<VstPluginMainProc>(::dlsym(handle, "VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<VstPluginMainProc>(::dlsym(handle, "main"));
    if (entry == nullptr) {
        err << library << " exports no VSTPluginMain\n";
        ::dlclose(handle);
        return 1;
    }
    g_host = &host;
    int result = 0;

    // A scanner that asks the category before it opens the plug-in.
    AEffect* effect = entry(&HostCallback);
    if (effect == nullptr) {
        // A plug-in may refuse a host by returning null, for instance for a low --host-version.
        // That is reported as a finding and does not make the result a failure.
        out << "plug-in: none (host version " << host.version << ")\n";
    } else {
        out << "category before open: " << Dispatch(effect, effGetPlugCategory) << "\n";
        Dispatch(effect, effOpen);
        // In VST 2 effClose also destroys the instance, so the pointer must not be used again and
        // the next round needs a new one.
        Dispatch(effect, effClose);

        // A scanner: open, describe, close.
        effect = entry(&HostCallback);
        Dispatch(effect, effOpen);
        Describe(effect, out);
        Dispatch(effect, effClose);

        // A session: set-up, blocks, state, shut-down.
        effect = entry(&HostCallback);
        Dispatch(effect, effOpen);
        // Sample rate and block size are set while the plug-in is still suspended; then it is
        // switched on and processing starts. The shut-down below goes through the last two steps
        // in reverse.
        Dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        Dispatch(effect, effSetBlockSize, 0, 256);
        Dispatch(effect, effMainsChanged, 0, 1);
        Dispatch(effect, effStartProcess);
        RunBlocks(effect, 8, 256);
        void* chunk = nullptr;
        // Index 0 asks for the whole bank. The chunk memory belongs to the plug-in; only its size
        // is used, and it is read before effClose.
        const VstIntPtr size = Dispatch(effect, effGetChunk, 0, 0, &chunk);
        out << "session: 8 blocks, state of " << size << " bytes\n";
        Dispatch(effect, effStopProcess);
        Dispatch(effect, effMainsChanged, 0, 0);
        Dispatch(effect, effClose);
    }
    g_host = nullptr;
    ::dlclose(handle);
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still in memory. Such
    // a handle adds a reference, so it has to be closed as well.
    void* still = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        ::dlclose(still);
        err << "the library stayed loaded after dlclose\n";
        result = 1;
    } else {
        out << "unloaded\n";
    }
    return result;
}

} // namespace vstprobe
