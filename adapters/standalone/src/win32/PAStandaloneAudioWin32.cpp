// The standalone host's audio devices on Windows: ASIO drivers only, one
// chosen for input and output together, whose driver decides the block size.

#include "Standalone/PAStandalone.h"

#include "Standalone/AsioExtensions.h"

#include "VCtrl/VWindow.h"
#include "application/VApplication.h"
#include "application/VRegistry.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

// Keeps one ASIO driver as the device for both sides and follows the block size and rate that the
// driver reports. At start the stored driver name is matched, a default fills in when that fails,
// and InitAudioPlatform then settles the positions and reads the driver's buffer size. Changes
// from the window or the driver's panel stop the stream first and start it again at the end. A
// size reported on the driver's thread is only stored in atomics; the window's timer tick collects
// it and calls ASIOBufferSizeChanged, which restarts the stream.
bool IsAsioApi(const PaHostApiInfo& api)
{
    return api.type == paASIO;
}

} // namespace

void CPAStandalone::InitAudio()
{
    std::string inputName;
    std::string outputName;
    BeginInitAudio(inputName, outputName);
    const std::string asioName = m_settings ? m_settings->ReadStringForKey("StandaloneASIODevice", " ").Buffer() : " ";
    // The driver's size replaces it once one is chosen; until then it must
    // fit the channel buffers.
    if (m_blockSize < 1 || m_blockSize > kMaxFrames)
        m_blockSize = 512;

    m_inputDevice = -2;
    m_outputDevice = -2;
    m_asioDevice = -2;
    ListDevices(&IsAsioApi, [&](SDevice& device, int position) {
        MatchStoredNames(device, position, inputName, outputName);
        // The first driver with the stored name wins, because m_asioDevice is no longer -2
        // afterwards. A side without channels gets -1: an output-only driver at position 3 gives
        // output 3 and input -1.
        if (m_asioDevice == -2 && device.name == asioName) {
            m_asioDevice = position;
            m_outputDevice = device.outputChannels > 0 ? position : -1;
            m_inputDevice = device.inputChannels > 0 ? position : -1;
            ValidatePair(m_inputPair, device.inputChannels);
            ValidatePair(m_outputPair, device.outputChannels);
        }
        // An ASIO driver runs both sides at one rate.
        ProbeSampleRates(device, true);
    });
    FinishDeviceChoices(inputName, outputName);
    const int defaultOutput = DefaultOutputPosition();
    // A driver without inputs is no input device.
    auto takeDefault = [this, defaultOutput]() {
        if (defaultOutput < 0)
            return;
        const SDevice& device = m_devices[defaultOutput];
        m_outputDevice = defaultOutput;
        m_asioDevice = defaultOutput;
        if (device.inputChannels > 0)
            m_inputDevice = defaultOutput;
        ValidatePair(m_outputPair, device.outputChannels);
        ValidatePair(m_inputPair, device.inputChannels);
    };
    if (m_outputDevice == -1)
        takeDefault();
    // A blank name means that no driver was stored. The default driver then replaces whatever the
    // other stored names matched. The -1 is set first so that it remains when there is no default
    // output.
    if (asioName == " " || m_asioDevice < 0) {
        m_asioDevice = -1;
        takeDefault();
    }
    InitAudioPlatform();
    SettleSampleRate();
}

// Runs at start and again after each settings change, so it must leave valid positions alone. Only
// an unlisted output starts the search, which takes the first ASIO device with outputs and lets it
// serve as input too if none is set.
void CPAStandalone::InitAudioPlatform()
{
    if (!IsListed(m_inputDevice))
        m_inputDevice = -1;
    if (!IsListed(m_outputDevice)) {
        m_outputDevice = -1;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            const SDevice& device = m_devices[i];
            if (device.hostApiType != paASIO || device.outputChannels <= 0)
                continue;
            m_asioDevice = static_cast<int>(i);
            m_outputDevice = static_cast<int>(i);
            if (m_inputDevice == -1 && device.inputChannels > 0)
                m_inputDevice = static_cast<int>(i);
            break;
        }
        if (m_outputDevice == -1) {
            VApplication::AlertBox("No ASIO sound output driver was found on your system.\n"
                                   "An ASIO output driver is a requirement for the application to function properly.\n"
                                   "Ask the maker of your sound card for its ASIO driver, or use a free ASIO driver.");
        }
    }
    if (IsListed(m_outputDevice))
        TakeDriverBufferSize(m_devices[m_outputDevice]);
}

void CPAStandalone::TakeDriverBufferSize(const SDevice& device)
{
    long minimum = 0;
    long maximum = 0;
    long preferred = 0;
    long granularity = 0;
    // Only the preferred size is used. A failed query or a size of 0 leaves m_blockSize as it was,
    // and a large size is cut to kMaxFrames.
    if (PaAsio_GetAvailableBufferSizes(device.paDeviceIndex, &minimum, &maximum, &preferred, &granularity) ==
            paNoError &&
        preferred > 0)
        m_blockSize = static_cast<int>(std::min<long>(preferred, kMaxFrames));
}

bool CPAStandalone::TakeDriverSampleRate(const SDevice& device)
{
    double rate = 0.0;
    // Written as a negated range so that NaN is refused as well. The upper bound keeps the cast
    // within int, which drops any fraction: 44100.5 becomes 44100.
    if (PaAsio_GetDriverSampleRate(device.paDeviceIndex, &rate) != paNoError || !(rate >= 1.0 && rate <= 0x7FFFFFFF))
        return false;
    m_sampleRate = static_cast<int>(rate);
    return true;
}

void CPAStandalone::UpdateAudioSettings(const AudioOptions& options)
{
    StopAudioStream();
    TakeSampleRate(options.sampleRate);
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].name != options.asioDeviceName)
            continue;
        const int position = static_cast<int>(i);
        m_asioDevice = position;
        SelectDevices(m_devices[i].inputChannels > 0 ? position : -1, m_devices[i].outputChannels > 0 ? position : -1);
        break;
    }
    // Runs after the selection, so that the block size is read from the newly chosen driver. With
    // an unknown name the current driver stays and is asked again.
    InitAudioPlatform();
    StartAudioStream();
}

int CPAStandalone::GetASIODeviceIndex()
{
    return m_asioDevice;
}

std::vector<std::string> CPAStandalone::GetInputOutputDevices()
{
    std::vector<std::string> names;
    for (const SDevice& device : m_devices)
        names.push_back(device.name);
    return names;
}

std::vector<std::string> CPAStandalone::ChannelPairLabels(const SDevice& device, bool input) const
{
    const int channels = input ? device.inputChannels : device.outputChannels;
    auto channelName = input ? &PaAsio_GetInputChannelName : &PaAsio_GetOutputChannelName;
    std::vector<std::string> labels;
    for (int pair = 0; pair < channels / 2; ++pair) {
        const char* first = nullptr;
        const char* second = nullptr;
        // The chain stops at the first failure, so both pointers are set before they are printed.
        // If either name is missing, the pair is labelled with numbers.
        const bool named = device.hostApiType == paASIO &&
                           channelName(device.paDeviceIndex, 2 * pair, &first) == paNoError && first != nullptr &&
                           channelName(device.paDeviceIndex, 2 * pair + 1, &second) == paNoError && second != nullptr;
        char label[2 * kMaxDeviceNameLength + 8];
        if (named)
            std::snprintf(label, sizeof(label), "%s + %s", first, second);
        else
            std::snprintf(label, sizeof(label), "%d + %d", 2 * pair, 2 * pair + 1);
        labels.push_back(label);
    }
    return labels;
}

void CPAStandalone::ShowASIOControlPanel()
{
    StopAudioStream();
    HWND const focus = GetFocus();
    if (IsListed(m_asioDevice)) {
        SDevice& device = m_devices[m_asioDevice];
        PaAsio_ShowControlPanel(device.paDeviceIndex, m_window != nullptr ? m_window->GetWindowHandle() : nullptr);
        // The panel can change the driver's rate and buffer size, so both are read again before
        // the stream restarts. The old rates are cleared so that the new probe does not add to
        // them.
        if (TakeDriverSampleRate(device)) {
            device.supportedSampleRates.clear();
            ProbeSampleRates(device, true);
        }
        TakeDriverBufferSize(device);
    }
    if (focus != nullptr)
        SetFocus(focus);
    StartAudioStream();
}

void CPAStandalone::ASIOBufferSizeReported(int size)
{
    // The size is stored before the flag is released, so a reader that sees the flag also sees
    // this size or a newer one. Reports of 256 and then 512 between two ticks are taken once, as
    // 512.
    m_reportedASIOBufferSize.store(size, std::memory_order_relaxed);
    m_bASIOBufferSizeReported.store(true, std::memory_order_release);
}

bool CPAStandalone::TakeReportedASIOBufferSize(int& size)
{
    // The exchange reads and clears the flag in one step, so a report arriving just afterwards
    // sets it again and is found on the next call. Without a report, size is left untouched.
    if (!m_bASIOBufferSizeReported.exchange(false, std::memory_order_acquire))
        return false;
    size = m_reportedASIOBufferSize.load(std::memory_order_relaxed);
    return true;
}

void CPAStandalone::ASIOBufferSizeChanged(int size)
{
    StopAudioStream();
    // A driver's nonsense size leaves the block size as it was.
    if (size >= 1)
        m_blockSize = std::min<int>(size, kMaxFrames);
    // The driver's rate is read again while the stream is stopped, so that the restart uses the
    // new size and rate together.
    if (IsListed(m_asioDevice))
        TakeDriverSampleRate(m_devices[m_asioDevice]);
    StartAudioStream();
}
