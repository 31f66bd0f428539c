// PortAudio and PortMidi as the module calls them: the standalone host's
// calls land here and go on to the libraries, which are mapped on the first
// call into each (DeviceLibraries.h), so that a host that only loads the
// plug-in maps neither.
//
// Each library's functions are all found on its first call, which the host
// makes on the main thread (Pa_Initialize, Pm_Initialize): later calls, the
// audio callback's included, only read the table. Without the library every
// call fails as the library does with no device; without the ASIO layer's
// calls (any build but Windows') they fail as for a device of another host API.

#include "DeviceLibraries.h"

#include "Standalone/AsioExtensions.h"

#include <portaudio.h>
#include <portmidi.h>

#include <mutex>

namespace {

// Positions in kPortAudioNames and in the function table that is filled from it, so all three must
// keep one order. e_paAsioGetAvailableBufferSizes, for example, is 14 and has to meet the
// fifteenth name. A swapped pair still compiles, but calls one function through the other's
// signature.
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
    e_paAsioGetAvailableBufferSizes,
    e_paAsioShowControlPanel,
    e_paAsioGetInputChannelName,
    e_paAsioGetOutputChannelName,
    e_paAsioGetDriverSampleRate,
    e_paAsioSetBufferSizeNotification,
    // Not a function: as the last enumerator it equals the number of entries above it, 20, and
    // sizes both the name table and the function table. New functions go before it.
    e_paCount
};

// The exported names, in the order of EPortAudioFunction. A name too many fails to compile, while
// one too few leaves a null pointer at the end of the array.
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
    "PaAsio_GetAvailableBufferSizes",
    "PaAsio_ShowControlPanel",
    "PaAsio_GetInputChannelName",
    "PaAsio_GetOutputChannelName",
    "PaAsio_GetDriverSampleRate",
    "PaAsio_SetBufferSizeNotification",
};

// The same pairing for PortMidi: an enumerator's value is the place of its name in kPortMidiNames.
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
    // Nine, the size of the PortMidi tables; keep it last.
    e_pmCount
};

const char* const kPortMidiNames[e_pmCount] = {
    "Pm_Initialize", "Pm_Terminate", "Pm_CountDevices", "Pm_GetDeviceInfo", "Pm_OpenInput",
    "Pm_OpenOutput", "Pm_Close",     "Pm_Read",         "Pm_Write",
};

// One library's names, its function pointers and the flag that says they were looked up. Each
// instance has its own flag, so the first PortAudio call does not map PortMidi, nor the other way
// round.
template <int Count>
class DeviceLibrary
{
public:
    // Stores the two arguments and maps nothing, so constructing the static objects below costs no
    // library load. The names are held by reference and have to outlive the object, as the static
    // tables do.
    DeviceLibrary(devicelibraries::ELibrary library, const char* const (&names)[Count])
        : m_library(library), m_names(names)
    {
    }

    // The function, or null when the library lacks it.
    template <class Function>
    Function Get(int index)
    {
        // Threads that arrive together on the first call wait here until the table is full;
        // afterwards the flag lets them straight through. The lookup happens once even if the
        // library is missing, so a library that appears later is not noticed.
        std::call_once(m_loaded, [this] { devicelibraries::MapFunctions(m_library, m_names, Count, m_functions); });
        // The index is not checked and the cast trusts the caller's type, so Function must be the
        // exact pointer type of the function named at that index.
        return reinterpret_cast<Function>(m_functions[index]);
    }

private:
    devicelibraries::ELibrary m_library;
    // A reference to an array of exactly Count names, so the names and m_functions cannot differ
    // in length.
    const char* const (&m_names)[Count];
    std::once_flag m_loaded;
    // Filled by the first Get. An entry that is null after that marks a function the library does
    // not have, which Forward turns into the fallback answer.
    void* m_functions[Count] = {};
};

// Count is given by the enum, so a name table of another size would not bind to the constructor's
// parameter.
DeviceLibrary<e_paCount> s_portAudio(devicelibraries::ELibrary::kPortAudio, kPortAudioNames);
DeviceLibrary<e_pmCount> s_portMidi(devicelibraries::ELibrary::kPortMidi, kPortMidiNames);

// Takes the result type out of a function pointer type. The general template is left undefined, so
// anything but a plain function pointer stops the build.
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
    // The fallback parameter's type comes from Function alone and is not deduced, so callers can
    // pass nullptr or an enumerator and have it converted to the real result type. The word
    // "template" is required because the type of library depends on Count.
    const Function function = library.template Get<Function>(index);
    return function != nullptr ? function(arguments...) : without;
}

} // namespace

extern "C" {

PaError Pa_Initialize(void)
{
    // decltype only takes the type of this wrapper and does not call it, so there is no recursion.
    // It ties the pointer type to the prototype in the library's header: if the header changes,
    // the wrapper has to change with it.
    return Forward<decltype(&Pa_Initialize)>(s_portAudio, e_paInitialize, paNotInitialized);
}

PaError Pa_Terminate(void)
{
    // Ends the library's session but leaves the table filled, so a later Pa_Initialize reaches the
    // same function without a new lookup.
    return Forward<decltype(&Pa_Terminate)>(s_portAudio, e_paTerminate, paNotInitialized);
}

PaHostApiIndex Pa_GetHostApiCount(void)
{
    // paNotInitialized is negative, so a loop from 0 up to this count runs no rounds when the
    // library is missing.
    return Forward<decltype(&Pa_GetHostApiCount)>(s_portAudio, e_paGetHostApiCount, paNotInitialized);
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex hostApi)
{
    return Forward<decltype(&Pa_GetHostApiInfo)>(s_portAudio, e_paGetHostApiInfo, nullptr, hostApi);
}

PaDeviceIndex Pa_HostApiDeviceIndexToDeviceIndex(PaHostApiIndex hostApi, int hostApiDeviceIndex)
{
    // The negative error code takes the place of an index here, which is how PortAudio itself
    // reports a failed conversion.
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
    // Any result but paFormatIsSupported, which is 0, means no, so without the library every
    // format is refused.
    return Forward<decltype(&Pa_IsFormatSupported)>(s_portAudio, e_paIsFormatSupported, paNotInitialized,
                                                    inputParameters, outputParameters, sampleRate);
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* inputParameters,
                      const PaStreamParameters* outputParameters, double sampleRate, unsigned long framesPerBuffer,
                      PaStreamFlags streamFlags, PaStreamCallback* streamCallback, void* userData)
{
    // Without the library nothing is written to *stream, so the caller must look at the result
    // before using the stream.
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
    // There is no room for an error code in a time, and 0.0 is the value PortAudio uses for
    // failure.
    return Forward<decltype(&Pa_GetStreamTime)>(s_portAudio, e_paGetStreamTime, 0.0, stream);
}

PaError PaAsio_GetAvailableBufferSizes(PaDeviceIndex device, long* minBufferSizeFrames, long* maxBufferSizeFrames,
                                       long* preferredBufferSizeFrames, long* granularity)
{
    // The PaAsio calls fall back to paInvalidDevice instead of paNotInitialized, because they can
    // be missing while the rest of PortAudio works. The four output values are then left as the
    // caller set them.
    return Forward<decltype(&PaAsio_GetAvailableBufferSizes)>(s_portAudio, e_paAsioGetAvailableBufferSizes,
                                                              paInvalidDevice, device, minBufferSizeFrames,
                                                              maxBufferSizeFrames, preferredBufferSizeFrames,
                                                              granularity);
}

PaError PaAsio_ShowControlPanel(PaDeviceIndex device, void* systemSpecific)
{
    return Forward<decltype(&PaAsio_ShowControlPanel)>(s_portAudio, e_paAsioShowControlPanel, paInvalidDevice,
                                                       device, systemSpecific);
}

PaError PaAsio_GetInputChannelName(PaDeviceIndex device, int channelIndex, const char** channelName)
{
    return Forward<decltype(&PaAsio_GetInputChannelName)>(s_portAudio, e_paAsioGetInputChannelName, paInvalidDevice,
                                                          device, channelIndex, channelName);
}

PaError PaAsio_GetOutputChannelName(PaDeviceIndex device, int channelIndex, const char** channelName)
{
    return Forward<decltype(&PaAsio_GetOutputChannelName)>(s_portAudio, e_paAsioGetOutputChannelName,
                                                           paInvalidDevice, device, channelIndex, channelName);
}

PaError PaAsio_GetDriverSampleRate(PaDeviceIndex device, double* sampleRate)
{
    return Forward<decltype(&PaAsio_GetDriverSampleRate)>(s_portAudio, e_paAsioGetDriverSampleRate, paInvalidDevice,
                                                          device, sampleRate);
}

void PaAsio_SetBufferSizeNotification(PaAsioBufferSizeNotification notification)
{
    // Forward needs a fallback value of the result type, which void cannot give, so this call
    // fetches the pointer itself. Without the function the notification is dropped silently.
    const auto set = s_portAudio.Get<decltype(&PaAsio_SetBufferSizeNotification)>(e_paAsioSetBufferSizeNotification);
    if (set != nullptr)
        set(notification);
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
    // Zero devices rather than an error, so code that lists devices finds an empty list.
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
    // The result is a number of events, with negative values for errors; 0 reads as nothing
    // received, so a polling caller carries on quietly.
    return Forward<decltype(&Pm_Read)>(s_portMidi, e_pmRead, 0, stream, buffer, length);
}

PmError Pm_Write(PortMidiStream* stream, PmEvent* buffer, int32_t length)
{
    // Here the result is an error code and not a count, so the fallback differs from that of
    // Pm_Read.
    return Forward<decltype(&Pm_Write)>(s_portMidi, e_pmWrite, pmHostError, stream, buffer, length);
}

} // extern "C"
