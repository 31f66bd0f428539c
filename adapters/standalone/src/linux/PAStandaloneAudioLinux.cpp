// The standalone host's audio devices where any PortAudio device may be
// chosen, one for input and one for output.

#include "Standalone/PAStandalone.h"

#include "application/VRegistry.h"

#include <algorithm>
#include <iterator>

// Turns stored device names, or the window's choices, into positions in m_devices for input and
// output. At start the stored names are matched while the devices are listed, gaps are filled with
// defaults, and the sample rate is settled last, after both positions are chosen. A later change
// from the window stops the stream, takes over what it can use and starts the stream again. The
// ASIO methods have no work here and give fixed answers.
void CPAStandalone::InitAudio()
{
    std::string inputName;
    std::string outputName;
    BeginInitAudio(inputName, outputName);
    if (m_blockSize > 1024)
        m_blockSize = 1024;
    // A stored size that the options do not offer is the default, and so is
    // saved again.
    if (std::find(std::begin(ms_tryBlockSizes), std::end(ms_tryBlockSizes), m_blockSize) == std::end(ms_tryBlockSizes))
        m_blockSize = 512;

    m_inputDevice = -2;
    m_outputDevice = -2;
    ListDevices([](const PaHostApiInfo&) { return true; }, [&](SDevice& device, int position) {
        MatchStoredNames(device, position, inputName, outputName);
        // The output side alone when there is one.
        ProbeSampleRates(device, false);
    });
    FinishDeviceChoices(inputName, outputName);
    if (m_outputDevice == -1) {
        m_outputDevice = DefaultOutputPosition();
        if (m_outputDevice >= 0) {
            ValidatePair(m_outputPair, m_devices[m_outputDevice].outputChannels);
            ValidatePair(m_inputPair, m_devices[m_outputDevice].inputChannels);
        }
    }
    InitAudioPlatform();
    SettleSampleRate();
}

void CPAStandalone::InitAudioPlatform()
{
    // A position that is listed stays. Otherwise PortAudio's default is tried, and then 0; with no
    // devices at all that 0 becomes -1 in the check below.
    auto place = [this](int& index, PaDeviceIndex fallback) {
        if (IsListed(index))
            return;
        index = IsListed(fallback) ? fallback : 0;
    };
    place(m_inputDevice, m_bPaInitialised ? Pa_GetDefaultInputDevice() : paNoDevice);
    place(m_outputDevice, m_bPaInitialised ? Pa_GetDefaultOutputDevice() : paNoDevice);
    // Without any device there is nothing to point at.
    if (m_devices.empty()) {
        m_inputDevice = -1;
        m_outputDevice = -1;
    }
}

void CPAStandalone::UpdateAudioSettings(const AudioOptions& options)
{
    StopAudioStream();
    if (options.blockSize >= 1 && options.blockSize <= static_cast<unsigned int>(kMaxFrames))
        m_blockSize = static_cast<int>(options.blockSize);
    TakeSampleRate(options.sampleRate);
    // Starting from the current positions keeps a side whose name matches nothing. The loop runs
    // to the end, so of two devices with the same name the later one is taken.
    int input = m_inputDevice;
    int output = m_outputDevice;
    bool matched = false;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].name == options.inputDeviceName) {
            input = static_cast<int>(i);
            matched = true;
        }
        if (m_devices[i].name == options.outputDeviceName) {
            output = static_cast<int>(i);
            matched = true;
        }
    }
    if (matched)
        SelectDevices(input, output);
    StartAudioStream();
}

std::vector<std::string> CPAStandalone::ChannelPairLabels(const SDevice& device, bool input) const
{
    const int channels = input ? device.inputChannels : device.outputChannels;
    std::vector<std::string> labels;
    // Integer division drops an odd last channel: 5 channels give "1 + 2" and "3 + 4".
    for (int pair = 0; pair < channels / 2; ++pair)
        labels.push_back(std::to_string(2 * pair + 1) + " + " + std::to_string(2 * pair + 2));
    return labels;
}

int CPAStandalone::GetASIODeviceIndex()
{
    return 0;
}

std::vector<std::string> CPAStandalone::GetInputOutputDevices()
{
    return {};
}

void CPAStandalone::ShowASIOControlPanel() {}
