// The standalone host's audio devices and its audio callback.

#include "Standalone/PAStandalone.h"

#include "application/CApplicationRunLoop.h"
#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

// Connects the instrument to PortAudio. The first half lists the devices, matches them with the
// names in the settings and settles a sample rate. StartAudioStream then opens a PortAudio stream,
// or falls back to the silent clock when it cannot. Both sources end in RunInstrument, which reads
// MIDI, fills the input buffers and runs the instrument; only the device path goes on to
// WriteOutputs. Device choices are positions in m_devices, and pairs count from 0 in steps of two
// channels. Blocks read this state while they run, so a change to a channel pair stops the audio,
// alters it and starts again.
PaStreamParameters CPAStandalone::StreamParameters(const SDevice& device, bool input)
{
    PaStreamParameters parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.device = device.paDeviceIndex;
    parameters.channelCount = input ? device.inputChannels : device.outputChannels;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = 0.0;
    parameters.hostApiSpecificStreamInfo = nullptr;
    return parameters;
}

// ------------------------------------------------------------ the instrument

void CPAStandalone::LoadPlugin()
{
    // Runs before the wrapper exists, as the wrapper is created and initialised straight after it.
    PrepareInProcessHost();
    m_wrapper = std::make_unique<Vst2Standalone::CPluginWrapperLite>();
    m_wrapper->Initialize(this, this);
    m_wrapper->LoadPlugin("static linked");
    // One buffer per channel, outputs first and inputs after them. RunInstrument relies on that
    // order when it finds the inputs at m_channels.data() + numOutputs.
    const int count = m_wrapper->GetNumOutputs() + m_wrapper->GetNumInputs();
    m_channelMemory.clear();
    m_channels.clear();
    for (int i = 0; i < count; ++i) {
        // m_channelMemory owns the samples and m_channels holds bare pointers into them, so the
        // two must be filled and cleared together. kMaxFrames is also the limit to which
        // RunInstrument cuts a block.
        m_channelMemory.push_back(std::make_unique<float[]>(kMaxFrames));
        m_channels.push_back(m_channelMemory.back().get());
    }
    // Comes last, when the channel buffers are in place.
    m_wrapper->StartStreaming();
}

// Takes the instrument down in the reverse order of LoadPlugin. A second call finds no wrapper and
// returns after hiding the windows. A PortAudio stream is not stopped here; that is the work of
// StopAudioStream.
void CPAStandalone::UnloadPlugin()
{
    // Its blocks use the instrument and the channel buffers.
    m_silentClock.Stop();
    HideAudioPreferencesWindow();
    HideMIDIPreferencesWindow();
    if (!m_wrapper)
        return;
    // Streaming ends before the buffers go, and the bare pointers are cleared before the memory
    // they point to.
    m_wrapper->StopStreaming();
    m_channels.clear();
    m_channelMemory.clear();
    m_wrapper->UnloadPlugin();
    m_wrapper.reset();
}

int CPAStandalone::GetNumberOfInputs()
{
    // Without an instrument the answer is a stereo input.
    return m_wrapper ? m_wrapper->GetNumInputs() : 2;
}

// ------------------------------------------------------------ devices

void CPAStandalone::BeginInitAudio(std::string& inputName, std::string& outputName)
{
    m_bStreamOpened = false;
    m_bStopping = false;
    m_stream = nullptr;
    // The result is remembered because ListDevices and DefaultOutputPosition must not query
    // PortAudio after a failed start, and ShutdownAudio must not end what never began.
    m_bPaInitialised = Pa_Initialize() == paNoError;
    m_inputPair = 0;
    m_outputPair = 0;
    // A single space means that no device is stored. FinishDeviceChoices tests for exactly this
    // value, so an empty string would not do.
    inputName = " ";
    outputName = " ";
    if (!m_settings)
        return;
    // Without settings the function has already returned, and the rate and block size keep the
    // values they had.
    m_sampleRate = m_settings->ReadIntegerForKey("StandaloneSampleRate", 44100);
    m_blockSize = m_settings->ReadIntegerForKey("StandaloneBlockSize", 512);
    inputName = m_settings->ReadStringForKey("StandaloneInDevice", " ").Buffer();
    outputName = m_settings->ReadStringForKey("StandaloneOutDevice", " ").Buffer();
    // These pairs are not checked yet, because the channel count is known only once
    // MatchStoredNames finds the device.
    m_inputPair = m_settings->ReadIntegerForKey("StandaloneInPort", 0);
    m_outputPair = m_settings->ReadIntegerForKey("StandaloneOutPort", 0);
}

// With 8 channels, 0 to 3 are real pairs, 4 stands for all outputs, and 5 or -1 becomes 0.
void CPAStandalone::ValidatePair(int& pair, int channels)
{
    // The pair at half the count is "all outputs".
    if (pair < 0 || pair > channels / 2)
        pair = 0;
}

// Rebuilds both lists from the host APIs that the lists predicate accepts. The found callback sees
// each device before it is stored and may still change it, for example to add sample rates.
void CPAStandalone::ListDevices(bool (*lists)(const PaHostApiInfo& api),
                                const std::function<void(SDevice& device, int position)>& found)
{
    m_hostApis.clear();
    m_devices.clear();
    // A failed Pa_Initialize gives no APIs, so both lists end up empty and StartAudioStream takes
    // its no-device path. A negative error code from PortAudio also skips the loop.
    const int apiCount = m_bPaInitialised ? Pa_GetHostApiCount() : 0;
    for (int api = 0; api < apiCount; ++api) {
        const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);
        if (apiInfo == nullptr || !lists(*apiInfo))
            continue;
        // PortAudio owns these structures and they last only until Pa_Terminate.
        m_hostApis.push_back(apiInfo);
        for (int i = 0; i < apiInfo->deviceCount; ++i) {
            // A negative result is an error code and not an index, so it must not reach
            // Pa_GetDeviceInfo.
            const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
            const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
            if (info == nullptr)
                continue;
            SDevice device;
            device.hostApiType = apiInfo->type;
            device.indexInHostApi = i;
            device.inputChannels = std::max(info->maxInputChannels, 0);
            device.outputChannels = std::max(info->maxOutputChannels, 0);
            // The API name is part of the device name, which keeps the same hardware apart when
            // two APIs list it.
            device.name = std::string(apiInfo->name != nullptr ? apiInfo->name : "") + ": " +
                          (info->name != nullptr ? info->name : "");
            // The cut is made before found runs, so a comparison there already sees the shortened
            // name.
            if (device.name.size() > static_cast<size_t>(kMaxDeviceNameLength))
                device.name.resize(kMaxDeviceNameLength);
            device.paDeviceIndex = index;
            // The size before the push is the index the device is about to take, so the callback
            // can keep it as a device choice.
            found(device, static_cast<int>(m_devices.size()));
            m_devices.push_back(std::move(device));
        }
    }
}

// -2 marks a side still being searched for. The first device with the stored name replaces it, so
// a later device of the same name is ignored. The pair is checked here, against the channels of
// the device just found.
void CPAStandalone::MatchStoredNames(const SDevice& device, int position, const std::string& inputName,
                                     const std::string& outputName)
{
    if (m_inputDevice == -2 && device.name == inputName) {
        m_inputDevice = position;
        ValidatePair(m_inputPair, device.inputChannels);
    }
    if (m_outputDevice == -2 && device.name == outputName) {
        m_outputDevice = position;
        ValidatePair(m_outputPair, device.outputChannels);
    }
}

// Appends the rates that PortAudio accepts for the device, in the order of ms_trySampleRates. The
// output side is tested whenever there is one; the input joins it if bothSides is set, and stands
// alone on a device without outputs.
void CPAStandalone::ProbeSampleRates(SDevice& device, bool bothSides)
{
    const PaStreamParameters output = StreamParameters(device, false);
    const PaStreamParameters input = StreamParameters(device, true);
    const PaStreamParameters* const outputs = device.outputChannels > 0 ? &output : nullptr;
    const PaStreamParameters* const inputs = device.inputChannels > 0 && (bothSides || outputs == nullptr) ? &input
                                                                                                           : nullptr;
    // With no channels on either side there is no format to ask about, and the list of rates stays
    // as it was.
    if (inputs == nullptr && outputs == nullptr)
        return;
    for (const float rate : ms_trySampleRates)
        if (Pa_IsFormatSupported(inputs, outputs, rate) == paFormatIsSupported)
            device.supportedSampleRates.push_back(static_cast<int>(rate));
}

// Ends the search begun by MatchStoredNames: a side still at -2 becomes -1, which means no device.
// For a named device that was not found, the name and stored pair go into the kept choice, so they
// outlast the missing device.
void CPAStandalone::FinishDeviceChoices(const std::string& inputName, const std::string& outputName)
{
    // A device named in the settings but missing now stays the saved choice.
    const int storedInputPair = m_settings ? m_settings->ReadIntegerForKey("StandaloneInPort", 0) : 0;
    const int storedOutputPair = m_settings ? m_settings->ReadIntegerForKey("StandaloneOutPort", 0) : 0;
    // The pair is the raw number from the settings, because there is no device whose channel count
    // could check it.
    m_keptInput = SKeptChoice{inputName != " " && m_inputDevice < 0, inputName, storedInputPair};
    m_keptOutput = SKeptChoice{outputName != " " && m_outputDevice < 0, outputName, storedOutputPair};
    if (inputName == " " || m_inputDevice < 0)
        m_inputDevice = -1;
    if (outputName == " " || m_outputDevice < 0)
        m_outputDevice = -1;
}

// Turns PortAudio's own device index into a position in m_devices. The result is -1 if there is no
// default or if its host API was not listed.
int CPAStandalone::DefaultOutputPosition() const
{
    const PaDeviceIndex defaultOutput = m_bPaInitialised ? Pa_GetDefaultOutputDevice() : paNoDevice;
    int position = -1;
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].paDeviceIndex == defaultOutput)
            position = static_cast<int>(i);
    return position;
}

void CPAStandalone::SettleSampleRate()
{
    // A stored rate that the output device (or, without one, the list tried
    // on every device) does not offer is the default.
    std::vector<int> rates = GetSupportedSampleRates();
    if (rates.empty())
        for (const float rate : ms_trySampleRates)
            rates.push_back(static_cast<int>(rate));
    // If the output offers 44100 and 48000, a stored 96000 becomes 44100. StartAudioStream still
    // tests the rate together with the input before it opens the stream.
    if (std::find(rates.begin(), rates.end(), m_sampleRate) == rates.end())
        m_sampleRate = 44100;
}

std::vector<int> CPAStandalone::GetSupportedSampleRates()
{
    // No listed output gives an empty result, which SettleSampleRate takes as the sign to use the
    // general list.
    if (!IsListed(m_outputDevice))
        return {};
    return m_devices[m_outputDevice].supportedSampleRates;
}

// Devices without inputs are left out, so an index into this list is not a position in m_devices.
// If m_devices[0] has outputs only, the first name here belongs to a later device.
std::vector<std::string> CPAStandalone::GetInputDevices()
{
    std::vector<std::string> names;
    for (const SDevice& device : m_devices)
        if (device.inputChannels > 0)
            names.push_back(device.name);
    return names;
}

// Leaves out devices without outputs, so these indexes differ from positions in m_devices too.
std::vector<std::string> CPAStandalone::GetOutputDevices()
{
    std::vector<std::string> names;
    for (const SDevice& device : m_devices)
        if (device.outputChannels > 0)
            names.push_back(device.name);
    return names;
}

std::string CPAStandalone::GetInputDeviceName()
{
    // An empty name means that no listed device is selected.
    return IsListed(m_inputDevice) ? m_devices[m_inputDevice].name : std::string();
}

std::string CPAStandalone::GetOutputDeviceName()
{
    return IsListed(m_outputDevice) ? m_devices[m_outputDevice].name : std::string();
}

std::vector<std::string> CPAStandalone::GetInputDeviceChannels()
{
    if (!IsListed(m_inputDevice))
        return {};
    return ChannelPairLabels(m_devices[m_inputDevice], true);
}

std::vector<std::string> CPAStandalone::GetOutputDeviceChannels()
{
    if (!IsListed(m_outputDevice))
        return {};
    return ChannelPairLabels(m_devices[m_outputDevice], false);
}

// Reports a pair whose second channel does not exist as kAllOutputs, matching the choice
// OutputChannels makes. With 8 channels, pair 3 uses channels 6 and 7 and is returned as it is,
// while pair 4 would need channel 9 and counts as all outputs. A mono device gives kAllOutputs
// even for pair 0.
int CPAStandalone::GetOutputDeviceChannelIndex()
{
    if (IsListed(m_outputDevice) &&
        2 * m_outputPair + 1 >= m_devices[m_outputDevice].outputChannels)
        return kAllOutputs;
    return m_outputPair;
}

// ------------------------------------------------------------ the stream

void CPAStandalone::StartAudioStream()
{
    // A device stream takes over from the silent clock; every way out
    // without a stream starts the clock again.
    m_silentClock.Stop();
    m_bStreamOpened = false;
    m_bStopping = false;
    m_stream = nullptr;
    if (m_devices.empty()) {
        StartSilentClock();
        // Once, after the no-driver alert: later restarts (another MIDI
        // output, a block size) do not bring it back.
        if (!m_bNoDeviceShown) {
            m_bNoDeviceShown = true;
            ShowAudioPreferencesWindow();
        }
        return;
    }
    // -1 is a deliberate or settled "no device" and is worth an alert; any other unlisted position
    // falls to the quiet check below.
    if (m_outputDevice == -1) {
        StartSilentClock();
        VApplication::AlertBox("No audio output currently active.  Please select an audio output.");
        ShowAudioPreferencesWindow();
        return;
    }
    if (!IsListed(m_outputDevice)) {
        StartSilentClock();
        return;
    }
    // An instrument without inputs needs no capture side. This changes the stored choice itself,
    // so the input stays off until a device is selected again.
    if (!m_wrapper || m_wrapper->GetNumInputs() == 0)
        m_inputDevice = -1;
    PaStreamParameters input;
    const bool withInput = IsListed(m_inputDevice);
    if (withInput)
        input = StreamParameters(m_devices[m_inputDevice], true);
    const PaStreamParameters output = StreamParameters(m_devices[m_outputDevice], false);
    const PaStreamParameters* const inputParameters = withInput ? &input : nullptr;

    // A local rate lets the stream run at a substitute while m_sampleRate keeps the chosen value
    // for the next start.
    double rate = m_sampleRate;
    if (Pa_IsFormatSupported(inputParameters, &output, rate) != paFormatIsSupported) {
        rate = 0.0;
        for (const float tryRate : ms_trySampleRates) {
            if (Pa_IsFormatSupported(inputParameters, &output, tryRate) == paFormatIsSupported) {
                rate = tryRate;
                break;
            }
        }
        // 0.0 can only mean that no rate in the list was accepted, since an accepted one replaces
        // it.
        if (rate == 0.0) {
            StartSilentClock();
            VApplication::AlertBox(
                "Audio error 02 - couldn't open the audio stream, because no valid samplerate was found");
            return;
        }
    }
    // The instrument learns the rate before StartStreaming, and m_currentSampleRate is set before
    // the callback can run, because ProcessData aborts on a rate of 0 or less.
    if (m_wrapper)
        m_wrapper->SetSampleRate(static_cast<float>(rate));
    m_currentSampleRate = rate;
    m_timeInfo.sampleRate = rate;

    // The streams are reopened further down, since the output latency is worked out from the rate
    // and block size that may just have changed.
    CloseSelectedMidiInStreams();
    CloseSelectedMidiOutStream();

    if (m_wrapper) {
        // The instrument must be streaming before Pa_StartStream, as the first callback may come
        // before that call returns.
        m_wrapper->SetBlockSize(m_blockSize);
        m_wrapper->StartStreaming();
    }
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, inputParameters, &output, rate, static_cast<unsigned long>(m_blockSize), paNoFlag,
                      &SAL_ProcessCallback, this) != paNoError) {
        StartSilentClock();
        VApplication::AlertBox(
            "Audio error 01 - couldn't open the audio stream. Perhaps another application is using the sound card?");
        return;
    }
    // Set before the start, so MIDI time already comes from this stream when its first block runs.
    m_stream = stream;
    m_bStreamOpened = true;
    // The MIDI streams open once the stream runs: its first blocks leave them alone.
    m_bMidiPaused.store(true);
    if (Pa_StartStream(stream) != paNoError) {
        m_bMidiPaused.store(false);
        // A stream that never ran gives the MIDI time to the clock.
        m_stream = nullptr;
        m_bStreamOpened = false;
        Pa_CloseStream(stream);
        StartSilentClock();
        VApplication::AlertBox("Audio error 03 - couldn't start the audio stream");
        return;
    }
    // Opening happens while blocks are held off the MIDI streams; clearing the flag afterwards
    // hands them over complete.
    OpenSelectedMidiStreams();
    m_bMidiPaused.store(false);
}

// Runs the instrument without a device, so that it still gets blocks and MIDI. Callers must have
// stopped any earlier clock or stream. With no instrument there is nothing to drive and no clock
// starts.
void CPAStandalone::StartSilentClock()
{
    if (!m_wrapper)
        return;
    // Here the chosen rate is offered and then read back, whereas the device path imposes the rate
    // the stream accepted.
    m_wrapper->SetSampleRate(static_cast<float>(m_sampleRate));
    // The rate the instrument accepted.
    m_currentSampleRate = m_wrapper->GetSampleRateHz();
    // Must precede the opening of the MIDI output, which divides by this rate to get its latency.
    m_timeInfo.sampleRate = m_currentSampleRate;
    CloseSelectedMidiInStreams();
    CloseSelectedMidiOutStream();
    m_wrapper->SetBlockSize(m_blockSize);
    m_wrapper->StartStreaming();
    // Open before the first block; their time reads 0 until the clock starts.
    OpenSelectedMidiStreams();
    m_silentClock.Start(m_currentSampleRate, m_blockSize, &SilentBlock, this);
}

// Stops whichever source is running and then the instrument. The MIDI streams are left open, and
// it does no harm when nothing runs.
void CPAStandalone::StopAudioStream()
{
    // Makes a block still in progress return paAbort. StartAudioStream clears it again.
    m_bStopping = true;
    m_silentClock.Stop();
    PaStream* const stream = m_stream.load();
    if (stream != nullptr) {
        // Returns once the callback has finished, so the instrument can be stopped afterwards
        // without a block inside it. The pointer is cleared before the close because
        // SAL_PM_TimerCallback would otherwise ask a closed stream for its time.
        Pa_StopStream(stream);
        // The MIDI time source reads 0 from here on.
        m_stream = nullptr;
        Pa_CloseStream(stream);
    }
    m_bStreamOpened = false;
    if (m_wrapper)
        m_wrapper->StopStreaming();
}

void CPAStandalone::ShutdownAudio()
{
    // Pa_Terminate has to pair with a successful Pa_Initialize; clearing the flag makes a second
    // call do nothing.
    if (m_bPaInitialised)
        Pa_Terminate();
    m_bPaInitialised = false;
}

// Accepts 1 up to the largest int, since a bigger value would not survive the cast. Anything else
// leaves the current rate alone. The new rate takes effect at the next start.
void CPAStandalone::TakeSampleRate(unsigned int rate)
{
    // The options window can hand over 0 for a field it could not read.
    if (rate > 0 && rate <= 0x7FFFFFFFu)
        m_sampleRate = static_cast<int>(rate);
}

void CPAStandalone::SelectDevices(int input, int output)
{
    // A pair number belongs to the device it was chosen on, so a new device starts at pair 0 and
    // the remembered missing device is dropped. The comparison needs the old positions, hence the
    // assignment at the end.
    if (input != m_inputDevice) {
        m_inputPair = 0;
        m_keptInput.kept = false;
    }
    if (output != m_outputDevice) {
        m_outputPair = 0;
        m_keptOutput.kept = false;
    }
    // Events are handled for a quarter of a second while the old positions are still in place.
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.25);
    m_inputDevice = input;
    m_outputDevice = output;
}

// Changes one side's pair with the audio stopped, because RunInstrument and WriteOutputs read the
// pairs in each block.
void CPAStandalone::UpdateAudioChannelSettings(int pair, bool inputSide)
{
    StopAudioStream();
    if (inputSide) {
        m_inputPair = pair >= 0 ? pair : 0;
    } else if (pair == kAllOutputs) {
        // Half the channel count is the stored form of "all outputs": 8 channels give 4, and 5
        // give 2, whose second channel would be number 5 and does not exist.
        m_outputPair = IsListed(m_outputDevice) ? m_devices[m_outputDevice].outputChannels / 2 : 0;
    } else {
        m_outputPair = pair >= 0 ? pair : 0;
    }
    // A pair chosen on a device in use makes that device the user's choice.
    SKeptChoice& kept = inputSide ? m_keptInput : m_keptOutput;
    if (IsListed(inputSide ? m_inputDevice : m_outputDevice))
        kept.kept = false;
    StartAudioStream();
}

// ------------------------------------------------------------ the callback

int CPAStandalone::SAL_ProcessCallback(const void* input, void* output, unsigned long frames,
                                       const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                                       void* user)
{
    (void)user;
    // The host is found through ms_standalone and not through the user pointer; once that is null,
    // the stream is told to abort.
    CPAStandalone* const host = ms_standalone;
    if (host == nullptr)
        return paAbort;
    return host->ProcessData(input, output, frames, timeInfo, flags);
}

// With 4 device channels and a stereo instrument, pair 1 gives first 2 and count 2. Pair 2 would
// need channel 5, so it gives first 0 and as many channels as both sides have.
void CPAStandalone::OutputChannels(int pair, int deviceChannels, int instrumentOutputs, int& first, int& count)
{
    // A pair is real only when both its channels exist; any other means all outputs.
    if (pair >= 0 && 2 * pair + 1 < deviceChannels) {
        first = 2 * pair;
        count = std::min(std::min(deviceChannels, 2), instrumentOutputs);
    } else {
        first = 0;
        count = std::min(instrumentOutputs, deviceChannels);
    }
}

int CPAStandalone::ProcessData(const void* input, void* output, unsigned long frameCount,
                               const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags)
{
    if (!IsListed(m_outputDevice) || m_currentSampleRate <= 0.0)
        return paAbort;
    // Limits the count to what an int can hold before the cast.
    const int frames = static_cast<int>(std::min<unsigned long>(frameCount, 0x7FFFFFFF));
    const int rendered = RunInstrument(input, frames, timeInfo);
    if (m_wrapper && output != nullptr)
        WriteOutputs(static_cast<float*>(output), frames, rendered, m_devices[m_outputDevice].outputChannels);
    // The block is still rendered in full when a stop is pending; only the return value ends the
    // stream.
    return m_bStopping.load() ? paAbort : paContinue;
}

void CPAStandalone::SilentBlock(void* host, int frames, double time)
{
    static_cast<CPAStandalone*>(host)->RunSilentBlock(frames, time);
}

void CPAStandalone::RunSilentBlock(int frames, double time)
{
    // MIDI stamped during the last block period lands across this one, as
    // with a device whose buffer is heard when the next one starts.
    PaStreamCallbackTimeInfo times{};
    times.currentTime = time;
    times.outputBufferDacTime = time;
    RunInstrument(nullptr, frames, &times);
}

// Runs one block for both the device and the silent clock, and returns the number of frames
// rendered so that WriteOutputs can fill the rest. MIDI is read first, so its events are with the
// instrument before it processes the block.
int CPAStandalone::RunInstrument(const void* input, int frames, const PaStreamCallbackTimeInfo* timeInfo)
{
    // The channel buffers hold kMaxFrames: a longer buffer gets silence after them.
    const int rendered = std::min(frames, static_cast<int>(kMaxFrames));
    // Uses the full frame count and not the rendered one, so that musical time keeps pace with the
    // device even when a block is cut.
    const double bufferSeconds = frames / m_currentSampleRate;

    // The main thread may be changing the MIDI streams: then this block leaves them alone.
    m_bMidiBusy.store(true);
    m_bMidiSkipped = m_bMidiPaused.load();
    if (!m_bMidiSkipped)
        ReadMidiInputs(rendered, bufferSeconds, timeInfo);

    m_timeInfo.flags &= ~kVstTransportChanged;
    // Moves the position on by the length of the block: 441 frames at 44100 Hz are 0.01 s, which
    // at tempo 120 adds 0.02 quarter notes.
    m_timeInfo.ppqPos += bufferSeconds * m_timeInfo.tempo / 60.0;

    if (m_wrapper) {
        const int numOutputs = m_wrapper->GetNumOutputs();
        const int numInputs = m_wrapper->GetNumInputs();
        const bool withInput = IsListed(m_inputDevice);
        const int inputChannels = withInput ? m_devices[m_inputDevice].inputChannels : 0;
        const int inputsUsed = std::min(inputChannels, 2);
        float** const instrumentInputs = m_channels.data() + numOutputs;
        for (int j = 0; j < numInputs; ++j) {
            float* const channel = instrumentInputs[j];
            // Input pair 1 on a 4-channel device feeds device channels 2 and 3 to instrument
            // inputs 0 and 1. Further inputs, or a source beyond the device's channels, get
            // silence.
            const int source = 2 * m_inputPair + j;
            if (withInput && input != nullptr && j < inputsUsed && m_inputPair >= 0 && source < inputChannels) {
                const auto* in = static_cast<const float*>(input);
                // PortAudio delivers interleaved samples, so one channel is read in steps of the
                // device's channel count.
                for (int f = 0; f < rendered; ++f)
                    channel[f] = in[f * inputChannels + source];
            } else {
                std::memset(channel, 0, sizeof(float) * static_cast<size_t>(rendered));
            }
        }
        m_wrapper->ProcessData(m_channels.data(), rendered, nullptr);
    }
    // Both flags are lowered only after the instrument has run, because ReceiveMidiEvents uses the
    // MIDI output and reads m_bMidiSkipped.
    m_bMidiSkipped = false;
    m_bMidiBusy.store(false);
    return rendered;
}

// Interleaves the instrument's channels into the device buffer, starting at the first channel of
// the chosen pair.
void CPAStandalone::WriteOutputs(float* output, int frames, int rendered, int deviceChannels)
{
    if (deviceChannels <= 0)
        return;
    int first = 0;
    int count = 0;
    OutputChannels(m_outputPair, deviceChannels, m_wrapper->GetNumOutputs(), first, count);
    for (int j = 0; j < count; ++j) {
        const float* const source = m_channels[j];
        for (int f = 0; f < rendered; ++f)
            output[f * deviceChannels + first + j] = source[f];
    }
    // The rest of the pair, where the device has it.
    for (int j = count; j < 2 && first + j < deviceChannels; ++j)
        for (int f = 0; f < rendered; ++f)
            output[f * deviceChannels + first + j] = 0.0f;
    // Frames beyond the instrument's buffers are cleared on all device channels at once.
    if (rendered < frames)
        std::memset(output + static_cast<size_t>(rendered) * deviceChannels, 0,
                    sizeof(float) * static_cast<size_t>(frames - rendered) * deviceChannels);
}
