// Scripted PortAudio and PortMidi for the standalone host's tests.

#include "ScriptedAudio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace scripted {
namespace {

// Implements the PortAudio, ASIO and PortMidi entry points over one shared state that tests fill
// and inspect. The two initialize calls turn the scripted devices into the info tables that the
// count and info queries answer from, so a script has to be filled before them. Opening a stream
// stores the host's callback or time source. Nothing runs by itself: a test drives the audio
// callback and queues MIDI events, which the host then collects by reading. Most state sits in one
// object that a reset replaces whole; only the ASIO notification is kept apart, as an atomic.
struct Stream
{
    bool open = false;
    bool running = false;
    PaStreamCallback* callback = nullptr;
    void* user = nullptr;
    double rate = 0.0;
    unsigned long frames = 0;
    int inputChannels = 0;
    int outputChannels = 0;
};

struct MidiStream
{
    // Index into the scripted MIDI devices, and the key by which FindMidi looks a stream up.
    int device = -1;
    bool output = false;
    PmTimeProcPtr timeProc = nullptr;
    void* timeInfo = nullptr;
};

struct State
{
    AudioScript audio;
    MidiScript midi;
    std::vector<std::string> log;
    Stream stream;
    // The name pointers in these tables borrow from the strings in the audio and midi scripts, so
    // they hold only while those strings are left unchanged.
    std::vector<PaHostApiInfo> apiInfos;
    std::vector<PaDeviceInfo> deviceInfos;
    std::vector<PmDeviceInfo> midiInfos;
    // Held by pointer because the address of each stream is the handle given to the host; it has
    // to stay put when the vector grows.
    std::vector<std::unique_ptr<MidiStream>> midiStreams;
    void* asioPanelOwner = nullptr;
};

// Set and fired on other threads than the script's.
std::atomic<PaAsioBufferSizeNotification> s_asioNotification{nullptr};

State& S()
{
    // Built on first use, so it exists even for a call made during static initialisation.
    static State state;
    return state;
}

void Log(const std::string& line)
{
    S().log.push_back(line);
}

std::string Number(double value)
{
    char text[64];
    // Six significant digits without trailing zeros: 48000.0 is logged as "48000" and 0.5 as
    // "0.5".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Returns the earliest opened match, input or output, or null when the device has no open stream.
MidiStream* FindMidi(int device)
{
    for (auto& stream : S().midiStreams)
        if (stream && stream->device == device)
            return stream.get();
    return nullptr;
}

bool Accepts(const PaStreamParameters* parameters, double rate)
{
    // No parameters means the direction is unused, which can't rule out a format.
    if (parameters == nullptr)
        return true;
    const auto& devices = S().audio.devices;
    if (parameters->device < 0 || parameters->device >= static_cast<int>(devices.size()))
        return false;
    const AudioDevice& device = devices[parameters->device];
    if (device.rates.empty())
        return true;
    for (double accepted : device.rates)
        if (accepted == rate)
            return true;
    return false;
}

// The driver of a device of the ASIO host API.
const AsioDriver* AsioDevice(PaDeviceIndex device)
{
    const auto& devices = S().audio.devices;
    if (device < 0 || device >= static_cast<int>(devices.size()) || devices[device].hostApi != kAsioHostApi)
        return nullptr;
    // Indexing the map adds a default driver for an ASIO device the script left out. The result is
    // then non-null but has size 0, rate 0 and no names, which the callers turn into errors.
    return &S().audio.asio[device];
}

PaError ChannelName(PaDeviceIndex device, int channel, const char** name, bool input)
{
    const AsioDriver* asio = AsioDevice(device);
    if (asio == nullptr)
        return paInvalidDevice;
    const std::vector<std::string>& names = input ? asio->inputNames : asio->outputNames;
    // With the names "L" and "", channel 0 yields "L", while channels 1 and 2 both fail: an empty
    // name counts as no answer, like one past the end.
    if (channel < 0 || channel >= static_cast<int>(names.size()) || names[channel].empty())
        return paInvalidChannelCount;
    *name = names[channel].c_str();
    return paNoError;
}

} // namespace

AudioScript& Audio()
{
    return S().audio;
}
MidiScript& Midi()
{
    return S().midi;
}
std::vector<std::string>& CallLog()
{
    return S().log;
}
std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : S().log)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}
void Reset()
{
    // Destroys the streams too, so MIDI handles from before the reset no longer point to anything.
    S() = State();
    // Lives outside State, so replacing the state doesn't clear it.
    s_asioNotification.store(nullptr);
}
bool StreamOpen()
{
    return S().stream.open;
}
bool StreamRunning()
{
    return S().stream.running;
}
double StreamRate()
{
    return S().stream.rate;
}
unsigned long StreamFrames()
{
    return S().stream.frames;
}
int StreamOutputChannels()
{
    return S().stream.outputChannels;
}

// Runs the host's callback on the calling thread and returns its result, or -1 without an open
// stream. The stream need not have been started. With a streamTime of 1.0 and a dacTime of 1.01,
// the callback sees its output due 10 ms ahead.
int DriveCallback(const float* input, float* output, unsigned long frames, double dacTime)
{
    Stream& stream = S().stream;
    if (!stream.open || stream.callback == nullptr)
        return -1;
    PaStreamCallbackTimeInfo times;
    times.currentTime = S().audio.streamTime;
    times.inputBufferAdcTime = S().audio.streamTime;
    times.outputBufferDacTime = dacTime;
    return stream.callback(input, output, frames, &times, 0, stream.user);
}

void SendMidiAt(int device, PmMessage message, PmTimestamp timestamp)
{
    // Works whether or not the device is open, since the queue belongs to the script. An index
    // outside the device list throws std::out_of_range.
    S().midi.devices.at(static_cast<size_t>(device)).queue.push_back(PmEvent{message, timestamp});
}

void SendMidi(int device, int status, int data1, int data2)
{
    SendMidiAt(device, Pm_Message(status, data1, data2), MidiTime(device));
}

bool MidiOpen(int device)
{
    return FindMidi(device) != nullptr;
}

PmTimestamp MidiTime(int device)
{
    MidiStream* stream = FindMidi(device);
    return stream != nullptr && stream->timeProc != nullptr ? stream->timeProc(stream->timeInfo) : 0;
}

void* AsioPanelOwner()
{
    return S().asioPanelOwner;
}

PaAsioBufferSizeNotification AsioNotification()
{
    return s_asioNotification.load();
}

void NotifyAsioBufferSize(long preferredSize)
{
    // Loaded once, so the pointer tested is the one called even if another thread clears it in
    // between.
    if (PaAsioBufferSizeNotification notification = s_asioNotification.load())
        notification(preferredSize);
}

} // namespace scripted

using scripted::S;

extern "C" {

// ------------------------------------------------------------ PortAudio

PaError Pa_Initialize(void)
{
    scripted::Log("Pa_Initialize");
    auto& state = S();
    // Rebuilt from the script each time, so a changed device list shows up in the info tables only
    // after another initialize.
    state.apiInfos.clear();
    state.deviceInfos.clear();
    for (size_t api = 0; api < state.audio.hostApis.size(); ++api) {
        PaHostApiInfo info{};
        info.structVersion = 1;
        // Position 2 becomes type 3, which is how kAsioHostApi matches PortAudio's ASIO type.
        info.type = static_cast<PaHostApiTypeId>(api + 1);
        info.name = state.audio.hostApis[api].c_str();
        info.deviceCount = 0;
        info.defaultInputDevice = paNoDevice;
        info.defaultOutputDevice = paNoDevice;
        state.apiInfos.push_back(info);
    }
    for (const auto& device : state.audio.devices) {
        PaDeviceInfo info{};
        info.structVersion = 2;
        info.name = device.name.c_str();
        info.hostApi = device.hostApi;
        info.maxInputChannels = device.inputs;
        info.maxOutputChannels = device.outputs;
        info.defaultSampleRate = 44100.0;
        state.deviceInfos.push_back(info);
        // A device with an unknown host API is still listed, but adds to no API's count.
        if (device.hostApi >= 0 && device.hostApi < static_cast<int>(state.apiInfos.size()))
            ++state.apiInfos[device.hostApi].deviceCount;
    }
    return paNoError;
}

PaError Pa_Terminate(void)
{
    scripted::Log("Pa_Terminate");
    return paNoError;
}

PaHostApiIndex Pa_GetHostApiCount(void)
{
    return static_cast<PaHostApiIndex>(S().apiInfos.size());
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex api)
{
    if (api < 0 || api >= static_cast<int>(S().apiInfos.size()))
        return nullptr;
    return &S().apiInfos[api];
}

PaDeviceIndex Pa_HostApiDeviceIndexToDeviceIndex(PaHostApiIndex api, int index)
{
    int seen = 0;
    // The counter advances only on devices of the requested API. For devices on APIs 0, 2, 0, 2,
    // index 1 of API 2 skips the one at position 1 and returns 3.
    for (size_t i = 0; i < S().audio.devices.size(); ++i)
        if (S().audio.devices[i].hostApi == api && seen++ == index)
            return static_cast<PaDeviceIndex>(i);
    return paInvalidDevice;
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex device)
{
    if (device < 0 || device >= static_cast<int>(S().deviceInfos.size()))
        return nullptr;
    return &S().deviceInfos[device];
}

PaDeviceIndex Pa_GetDefaultOutputDevice(void)
{
    return S().audio.defaultOutput;
}

PaDeviceIndex Pa_GetDefaultInputDevice(void)
{
    return S().audio.defaultInput;
}

PaError Pa_IsFormatSupported(const PaStreamParameters* input, const PaStreamParameters* output, double rate)
{
    // A failed check on either side is reported as a bad sample rate, even when the device index
    // was the cause.
    return scripted::Accepts(input, rate) && scripted::Accepts(output, rate) ? paFormatIsSupported
                                                                           : paInvalidSampleRate;
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                      double rate, unsigned long frames, PaStreamFlags, PaStreamCallback* callback, void* user)
{
    // Logged before the scripted result is looked at, so refused opens appear in the log as well.
    scripted::Log("Pa_OpenStream " + scripted::Number(rate) + " " + std::to_string(frames));
    if (S().audio.openResult != paNoError)
        return S().audio.openResult;
    auto& s = S().stream;
    // There is a single stream slot: opening again discards the previous stream's callback and
    // running flag, and the handle is the same address.
    s = scripted::Stream();
    s.open = true;
    s.callback = callback;
    s.user = user;
    s.rate = rate;
    s.frames = frames;
    s.inputChannels = input != nullptr ? input->channelCount : 0;
    s.outputChannels = output != nullptr ? output->channelCount : 0;
    *stream = &s;
    return paNoError;
}

PaError Pa_StartStream(PaStream*)
{
    scripted::Log("Pa_StartStream");
    if (S().audio.startResult != paNoError)
        return S().audio.startResult;
    S().stream.running = true;
    return paNoError;
}

PaError Pa_StopStream(PaStream*)
{
    scripted::Log("Pa_StopStream");
    S().stream.running = false;
    return paNoError;
}

PaError Pa_CloseStream(PaStream*)
{
    scripted::Log("Pa_CloseStream");
    S().stream = scripted::Stream();
    return paNoError;
}

PaTime Pa_GetStreamTime(PaStream*)
{
    return S().audio.streamTime;
}

const char* Pa_GetErrorText(PaError)
{
    return "scripted error";
}

// ------------------------------------------------------------ ASIO

PaError PaAsio_GetAvailableBufferSizes(PaDeviceIndex device, long* minimum, long* maximum, long* preferred,
                                       long* granularity)
{
    const scripted::AsioDriver* asio = scripted::AsioDevice(device);
    // A size of 0 means no answer. Otherwise the range widens to include the preferred size: 32
    // gives 32 to 2048, and 4096 gives 64 to 4096.
    if (asio == nullptr || asio->preferredSize <= 0)
        return paInvalidDevice;
    *minimum = std::min(64L, asio->preferredSize);
    *maximum = std::max(2048L, asio->preferredSize);
    *preferred = asio->preferredSize;
    *granularity = -1;
    return paNoError;
}

PaError PaAsio_ShowControlPanel(PaDeviceIndex device, void* owner)
{
    scripted::Log("PaAsio_ShowControlPanel " + std::to_string(device));
    if (scripted::AsioDevice(device) == nullptr)
        return paInvalidDevice;
    // Stored before the hook runs, so the hook can already read it through AsioPanelOwner.
    S().asioPanelOwner = owner;
    if (S().audio.onControlPanel)
        S().audio.onControlPanel(device, owner);
    return paNoError;
}

PaError PaAsio_GetInputChannelName(PaDeviceIndex device, int channel, const char** name)
{
    return scripted::ChannelName(device, channel, name, true);
}

PaError PaAsio_GetOutputChannelName(PaDeviceIndex device, int channel, const char** name)
{
    return scripted::ChannelName(device, channel, name, false);
}

PaError PaAsio_GetDriverSampleRate(PaDeviceIndex device, double* rate)
{
    const scripted::AsioDriver* asio = scripted::AsioDevice(device);
    if (asio == nullptr || asio->rate <= 0.0)
        return paInvalidDevice;
    *rate = asio->rate;
    return paNoError;
}

void PaAsio_SetBufferSizeNotification(PaAsioBufferSizeNotification notification)
{
    scripted::s_asioNotification.store(notification);
}

// ------------------------------------------------------------ PortMidi

PmError Pm_Initialize(void)
{
    scripted::Log("Pm_Initialize");
    auto& state = S();
    state.midiInfos.clear();
    for (const auto& device : state.midi.devices) {
        PmDeviceInfo info{};
        info.structVersion = 1;
        info.interf = "Scripted";
        info.name = device.name.c_str();
        info.input = device.input ? 1 : 0;
        info.output = device.output ? 1 : 0;
        state.midiInfos.push_back(info);
    }
    // Sized to the device list here, as Pm_OpenOutput records a latency only for an index inside
    // it. Latencies from earlier opens are forgotten.
    state.midi.outputLatency.assign(state.midi.devices.size(), -1);
    return pmNoError;
}

PmError Pm_Terminate(void)
{
    scripted::Log("Pm_Terminate");
    return pmNoError;
}

int Pm_CountDevices(void)
{
    return static_cast<int>(S().midiInfos.size());
}

const PmDeviceInfo* Pm_GetDeviceInfo(PmDeviceID id)
{
    if (id < 0 || id >= static_cast<int>(S().midiInfos.size()))
        return nullptr;
    return &S().midiInfos[id];
}

PmError Pm_OpenInput(PortMidiStream** stream, PmDeviceID device, void*, int32_t, PmTimeProcPtr timeProc,
                     void* timeInfo)
{
    scripted::Log("Pm_OpenInput " + std::to_string(device));
    auto opened = std::make_unique<scripted::MidiStream>();
    opened->device = device;
    opened->timeProc = timeProc;
    opened->timeInfo = timeInfo;
    *stream = opened.get();
    // The handle was taken from the pointer before this move, which leaves the local one empty.
    S().midiStreams.push_back(std::move(opened));
    return pmNoError;
}

PmError Pm_OpenOutput(PortMidiStream** stream, PmDeviceID device, void*, int32_t, PmTimeProcPtr timeProc,
                      void* timeInfo, int32_t latency)
{
    scripted::Log("Pm_OpenOutput " + std::to_string(device) + " " + std::to_string(latency));
    auto opened = std::make_unique<scripted::MidiStream>();
    opened->device = device;
    opened->output = true;
    opened->timeProc = timeProc;
    opened->timeInfo = timeInfo;
    *stream = opened.get();
    S().midiStreams.push_back(std::move(opened));
    if (device >= 0 && device < static_cast<int>(S().midi.outputLatency.size()))
        S().midi.outputLatency[device] = latency;
    return pmNoError;
}

PmError Pm_Close(PortMidiStream* stream)
{
    auto& streams = S().midiStreams;
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        // Compares addresses without following the handle, so closing one that is no longer listed
        // returns pmBadPtr and logs nothing.
        if (it->get() == stream) {
            scripted::Log(std::string("Pm_Close ") + std::to_string((*it)->device));
            streams.erase(it);
            return pmNoError;
        }
    }
    return pmBadPtr;
}

int Pm_Read(PortMidiStream* stream, PmEvent* buffer, int32_t length)
{
    auto* midi = static_cast<scripted::MidiStream*>(stream);
    scripted::MidiDevice& device = S().midi.devices.at(static_cast<size_t>(midi->device));
    // One scripted error is used up per read and the queue stays untouched: with one error and two
    // events waiting, the first read returns the error and the second returns 2, given room for
    // both.
    if (!device.readErrors.empty()) {
        const int error = device.readErrors.front();
        device.readErrors.pop_front();
        return error;
    }
    int count = 0;
    while (count < length && !device.queue.empty()) {
        buffer[count++] = device.queue.front();
        device.queue.pop_front();
    }
    return count;
}

PmError Pm_Write(PortMidiStream* stream, PmEvent* buffer, int32_t length)
{
    auto* midi = static_cast<scripted::MidiStream*>(stream);
    // Copies the events, so the host may reuse its buffer right after the call.
    S().midi.writes.push_back(scripted::MidiWrite{midi->device, std::vector<PmEvent>(buffer, buffer + length)});
    return pmNoError;
}

} // extern "C"
