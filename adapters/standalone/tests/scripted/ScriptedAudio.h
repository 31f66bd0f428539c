#pragma once
// Scripted PortAudio and PortMidi: libraries with the same C API whose host
// APIs, devices, accepted rates and MIDI input queues come from tables the
// test fills. Every call is logged in order ("Pa_OpenStream 48000 256" ...),
// the stream's callback is driven by hand with settable stream and DAC
// times, and Pm_Write's events are recorded. A host API of type 3 (the
// third) is ASIO: its devices answer the ASIO calls from their driver fields.

#include "Standalone/AsioExtensions.h"

#include <portaudio.h>
#include <portmidi.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace scripted {

struct AudioDevice
{
    int hostApi = 0;
    std::string name;
    int inputs = 0;
    int outputs = 2;
    // Accepted rates; empty: every rate.
    std::vector<double> rates;
};

// The answers of an ASIO device's driver.
struct AsioDriver
{
    // 0: no answer.
    long preferredSize = 0;
    double rate = 0.0;
    // "": no name.
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
};

struct AudioScript
{
    // Host-API names; each API's type is its position + 1.
    std::vector<std::string> hostApis = {"Scripted"};
    std::vector<AudioDevice> devices;
    PaDeviceIndex defaultInput = paNoDevice;
    PaDeviceIndex defaultOutput = paNoDevice;
    PaError openResult = paNoError;
    PaError startResult = paNoError;
    double streamTime = 0.0;
    // By device index, for the devices of the ASIO host API.
    std::map<int, AsioDriver> asio;
    // Runs inside PaAsio_ShowControlPanel (device, owner window), as the
    // user's changes in the driver's panel.
    std::function<void(PaDeviceIndex, void*)> onControlPanel;
};

// The host-API position whose type is ASIO.
constexpr int kAsioHostApi = 2;

struct MidiDevice
{
    std::string name;
    bool input = true;
    bool output = false;
    // Events waiting to be read.
    std::deque<PmEvent> queue;
    // Answers of the next reads before any event (-9996 for an overflow).
    std::deque<int> readErrors;
};

struct MidiWrite
{
    int device = 0;
    std::vector<PmEvent> events;
};

struct MidiScript
{
    std::vector<MidiDevice> devices;
    std::vector<MidiWrite> writes;
    // Per device: the latency its output was opened with (-1: never).
    std::vector<int> outputLatency;
};

// The state, reset between tests.
AudioScript& Audio();
MidiScript& Midi();
std::vector<std::string>& CallLog();
// The logged calls that start with the prefix, in order.
std::vector<std::string> CallsStartingWith(const std::string& prefix);
void Reset();
// Whether a stream is open, and whether it runs.
bool StreamOpen();
bool StreamRunning();
double StreamRate();
unsigned long StreamFrames();
int StreamOutputChannels();
// One callback of the open stream: output channels × frames interleaved.
int DriveCallback(const float* input, float* output, unsigned long frames, double dacTime);
// Queues a message on an input, stamped now by its stream's time source
// (0 when the device is not open).
void SendMidi(int device, int status, int data1 = 0, int data2 = 0);
void SendMidiAt(int device, PmMessage message, PmTimestamp timestamp);
// Whether a MIDI device has an open stream.
bool MidiOpen(int device);
// The time source of an open device's stream.
PmTimestamp MidiTime(int device);
// The owner window of the last ASIO control panel shown.
void* AsioPanelOwner();
// The ASIO layer's buffer-size notification as the host set it, and a
// driver's change sent through it (any thread; nothing when none is set).
PaAsioBufferSizeNotification AsioNotification();
void NotifyAsioBufferSize(long preferredSize);

} // namespace scripted
