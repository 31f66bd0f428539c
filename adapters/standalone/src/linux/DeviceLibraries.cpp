// PortAudio and PortMidi as the module calls them: the standalone host's
// calls land here and go on to the libraries, which are mapped on the first
// call into each. A host that only loads the plug-in never maps either, nor
// JACK, which PortAudio brings with it. An implementation the process holds
// already (a preloaded one) serves before the system's library.
//
// The sound libraries that PortAudio and PortMidi bring (ALSA, JACK) and
// PortAudio itself write their complaints to the terminal, where a user
// reads them as this program's errors: they are kept quiet unless
// BRONTEL_DEBUG=1 asks for them. The program's own failures are alerts.
//
// Each library's functions are all found on its first call, which the host
// makes on the main thread (Pa_Initialize, Pm_Initialize): later calls, the
// audio callback's included, only read the table. Without the library every
// call fails as the library does with no device.

#include <portaudio.h>
#include <portmidi.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

enum EPortAudioFunction
{
    e_paInitialize,
    e_paTerminate,
    e_paGetHostApiCount,
    e_paGetHostApiInfo,
    e_paHostApiDeviceIndexToDeviceIndex,
    e_paGetDefaultInputDevice,
    e_paGetDefaultOutputDevice,
    e_paGetDeviceInfo,
    e_paIsFormatSupported,
    e_paOpenStream,
    e_paCloseStream,
    e_paStartStream,
    e_paStopStream,
    e_paGetStreamTime,
    e_paCount
};

const char* const kPortAudioNames[e_paCount] = {
    "Pa_Initialize",
    "Pa_Terminate",
    "Pa_GetHostApiCount",
    "Pa_GetHostApiInfo",
    "Pa_HostApiDeviceIndexToDeviceIndex",
    "Pa_GetDefaultInputDevice",
    "Pa_GetDefaultOutputDevice",
    "Pa_GetDeviceInfo",
    "Pa_IsFormatSupported",
    "Pa_OpenStream",
    "Pa_CloseStream",
    "Pa_StartStream",
    "Pa_StopStream",
    "Pa_GetStreamTime",
};

enum EPortMidiFunction
{
    e_pmInitialize,
    e_pmTerminate,
    e_pmCountDevices,
    e_pmGetDeviceInfo,
    e_pmOpenInput,
    e_pmOpenOutput,
    e_pmClose,
    e_pmRead,
    e_pmWrite,
    e_pmCount
};

const char* const kPortMidiNames[e_pmCount] = {
    "Pm_Initialize", "Pm_Terminate", "Pm_CountDevices", "Pm_GetDeviceInfo", "Pm_OpenInput",
    "Pm_OpenOutput", "Pm_Close",     "Pm_Read",         "Pm_Write",
};

bool LibraryMessagesWanted()
{
    const char* debug = std::getenv("BRONTEL_DEBUG");
    return debug != nullptr && std::strcmp(debug, "1") == 0;
}

extern "C" void QuietAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
extern "C" void QuietJackMessage(const char*) {}
extern "C" void QuietPortAudioMessage(const char*) {}

// Points each library's message setter, where the process has it, at a
// function that says nothing.
void QuietenSoundLibraries(void* library)
{
    if (LibraryMessagesWanted())
        return;
    auto find = [library](const char* name) {
        void* function = dlsym(RTLD_DEFAULT, name);
        return function != nullptr || library == nullptr ? function : dlsym(library, name);
    };
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using TextHandler = void (*)(const char*);
    if (void* setter = find("snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(AlsaHandler)>(setter)(&QuietAlsaMessage);
    if (void* setter = find("jack_set_error_function"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietJackMessage);
    if (void* setter = find("jack_set_info_function"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietJackMessage);
    if (void* setter = find("PaUtil_SetDebugPrintFunction"))
        reinterpret_cast<void (*)(TextHandler)>(setter)(&QuietPortAudioMessage);
}

template <int Count>
class DeviceLibrary
{
public:
    DeviceLibrary(const char* soname, const char* const (&names)[Count]) : m_soname(soname), m_names(names) {}

    // The function, or null when neither the process nor the library has it.
    template <class Function>
    Function Get(int index)
    {
        std::call_once(m_loaded, [this] { Load(); });
        return reinterpret_cast<Function>(m_functions[index]);
    }

private:
    void Load()
    {
        void* library = nullptr;
        for (int i = 0; i < Count; ++i) {
            m_functions[i] = dlsym(RTLD_DEFAULT, m_names[i]);
            if (m_functions[i] != nullptr)
                continue;
            // Kept for the process's life: streams and threads of its own
            // may outlive any one user.
            if (library == nullptr)
                library = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
            if (library != nullptr)
                m_functions[i] = dlsym(library, m_names[i]);
        }
        // Before the first call: PortAudio speaks while it initialises.
        QuietenSoundLibraries(library);
    }

    const char* m_soname;
    const char* const (&m_names)[Count];
    std::once_flag m_loaded;
    void* m_functions[Count] = {};
};

DeviceLibrary<e_paCount> s_portAudio("libportaudio.so.2", kPortAudioNames);
DeviceLibrary<e_pmCount> s_portMidi("libportmidi.so.0", kPortMidiNames);

template <class Function>
struct ReturnOf;
template <class Result, class... Parameters>
struct ReturnOf<Result (*)(Parameters...)>
{
    using Type = Result;
};

// The library's function with the arguments, or the answer without it.
template <class Function, int Count, class... Arguments>
typename ReturnOf<Function>::Type Forward(DeviceLibrary<Count>& library, int index,
                                          typename ReturnOf<Function>::Type without, Arguments... arguments)
{
    const Function function = library.template Get<Function>(index);
    return function != nullptr ? function(arguments...) : without;
}

} // namespace

extern "C" {

PaError Pa_Initialize(void)
{
    return Forward<decltype(&Pa_Initialize)>(s_portAudio, e_paInitialize, paNotInitialized);
}

PaError Pa_Terminate(void)
{
    return Forward<decltype(&Pa_Terminate)>(s_portAudio, e_paTerminate, paNotInitialized);
}

PaHostApiIndex Pa_GetHostApiCount(void)
{
    return Forward<decltype(&Pa_GetHostApiCount)>(s_portAudio, e_paGetHostApiCount, paNotInitialized);
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex hostApi)
{
    return Forward<decltype(&Pa_GetHostApiInfo)>(s_portAudio, e_paGetHostApiInfo, nullptr, hostApi);
}

PaDeviceIndex Pa_HostApiDeviceIndexToDeviceIndex(PaHostApiIndex hostApi, int hostApiDeviceIndex)
{
    return Forward<decltype(&Pa_HostApiDeviceIndexToDeviceIndex)>(s_portAudio, e_paHostApiDeviceIndexToDeviceIndex,
                                                                  paNotInitialized, hostApi, hostApiDeviceIndex);
}

PaDeviceIndex Pa_GetDefaultInputDevice(void)
{
    return Forward<decltype(&Pa_GetDefaultInputDevice)>(s_portAudio, e_paGetDefaultInputDevice, paNoDevice);
}

PaDeviceIndex Pa_GetDefaultOutputDevice(void)
{
    return Forward<decltype(&Pa_GetDefaultOutputDevice)>(s_portAudio, e_paGetDefaultOutputDevice, paNoDevice);
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex device)
{
    return Forward<decltype(&Pa_GetDeviceInfo)>(s_portAudio, e_paGetDeviceInfo, nullptr, device);
}

PaError Pa_IsFormatSupported(const PaStreamParameters* inputParameters, const PaStreamParameters* outputParameters,
                             double sampleRate)
{
    return Forward<decltype(&Pa_IsFormatSupported)>(s_portAudio, e_paIsFormatSupported, paNotInitialized,
                                                    inputParameters, outputParameters, sampleRate);
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* inputParameters,
                      const PaStreamParameters* outputParameters, double sampleRate, unsigned long framesPerBuffer,
                      PaStreamFlags streamFlags, PaStreamCallback* streamCallback, void* userData)
{
    return Forward<decltype(&Pa_OpenStream)>(s_portAudio, e_paOpenStream, paNotInitialized, stream, inputParameters,
                                             outputParameters, sampleRate, framesPerBuffer, streamFlags, streamCallback,
                                             userData);
}

PaError Pa_CloseStream(PaStream* stream)
{
    return Forward<decltype(&Pa_CloseStream)>(s_portAudio, e_paCloseStream, paNotInitialized, stream);
}

PaError Pa_StartStream(PaStream* stream)
{
    return Forward<decltype(&Pa_StartStream)>(s_portAudio, e_paStartStream, paNotInitialized, stream);
}

PaError Pa_StopStream(PaStream* stream)
{
    return Forward<decltype(&Pa_StopStream)>(s_portAudio, e_paStopStream, paNotInitialized, stream);
}

PaTime Pa_GetStreamTime(PaStream* stream)
{
    return Forward<decltype(&Pa_GetStreamTime)>(s_portAudio, e_paGetStreamTime, 0.0, stream);
}

PmError Pm_Initialize(void)
{
    return Forward<decltype(&Pm_Initialize)>(s_portMidi, e_pmInitialize, pmHostError);
}

PmError Pm_Terminate(void)
{
    return Forward<decltype(&Pm_Terminate)>(s_portMidi, e_pmTerminate, pmHostError);
}

int Pm_CountDevices(void)
{
    return Forward<decltype(&Pm_CountDevices)>(s_portMidi, e_pmCountDevices, 0);
}

const PmDeviceInfo* Pm_GetDeviceInfo(PmDeviceID id)
{
    return Forward<decltype(&Pm_GetDeviceInfo)>(s_portMidi, e_pmGetDeviceInfo, nullptr, id);
}

PmError Pm_OpenInput(PortMidiStream** stream, PmDeviceID inputDevice, void* inputDriverInfo, int32_t bufferSize,
                     PmTimeProcPtr time_proc, void* time_info)
{
    return Forward<decltype(&Pm_OpenInput)>(s_portMidi, e_pmOpenInput, pmHostError, stream, inputDevice,
                                            inputDriverInfo, bufferSize, time_proc, time_info);
}

PmError Pm_OpenOutput(PortMidiStream** stream, PmDeviceID outputDevice, void* outputDriverInfo, int32_t bufferSize,
                      PmTimeProcPtr time_proc, void* time_info, int32_t latency)
{
    return Forward<decltype(&Pm_OpenOutput)>(s_portMidi, e_pmOpenOutput, pmHostError, stream, outputDevice,
                                             outputDriverInfo, bufferSize, time_proc, time_info, latency);
}

PmError Pm_Close(PortMidiStream* stream)
{
    return Forward<decltype(&Pm_Close)>(s_portMidi, e_pmClose, pmHostError, stream);
}

int Pm_Read(PortMidiStream* stream, PmEvent* buffer, int32_t length)
{
    return Forward<decltype(&Pm_Read)>(s_portMidi, e_pmRead, 0, stream, buffer, length);
}

PmError Pm_Write(PortMidiStream* stream, PmEvent* buffer, int32_t length)
{
    return Forward<decltype(&Pm_Write)>(s_portMidi, e_pmWrite, pmHostError, stream, buffer, length);
}

} // extern "C"
