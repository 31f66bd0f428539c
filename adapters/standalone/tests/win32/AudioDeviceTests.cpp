// The standalone host's audio devices on Windows against the scripted
// PortAudio: only ASIO drivers are listed, one is chosen for both sides,
// its driver decides the block size, names the channel pairs and opens its
// own panel; without any the host says so and runs silent.

#include "AudioWin32Fixture.h"

#include "VCtrl/VWindow.h"

#include <string>
#include <vector>

namespace audio_win32_test {
namespace AudioDeviceTests_ {

using Lines = std::vector<std::string>;

// Compared as a whole with the alert's informative text, line breaks included, so a change of
// wording in the host has to be made here too.
const char* const kNoAsioAlert =
    "No ASIO sound output driver was found on your system.\n"
    "An ASIO output driver is a requirement for the application to function properly.\n"
    "Ask the maker of your sound card for its ASIO driver, or use a free ASIO driver.";

// Adds nothing to the fixture; it gives these tests a suite name of their own, apart from those
// that use AsioHostTest directly.
class AsioDeviceTest : public AsioHostTest
{
};

TEST_F(AsioDeviceTest, OnlyAsioDriversAreListedAndTheFirstWithOutputsServesBothSides)
{
    MixedDevices();
    CPAStandalone& h = MakeHost();
    // The indices below count within these lists, not among PortAudio's devices: "ASIO: Lynx" is 0
    // here while its driver data is found under asio[1]. "ASIO: Out Only" has no inputs and so is
    // missing from the input list.
    EXPECT_EQ(h.GetInputOutputDevices(), (Lines{"ASIO: Lynx", "ASIO: Out Only"}));
    EXPECT_EQ(h.GetOutputDevices(), (Lines{"ASIO: Lynx", "ASIO: Out Only"}));
    EXPECT_EQ(h.GetInputDevices(), (Lines{"ASIO: Lynx"}));
    EXPECT_EQ(h.GetASIODeviceIndex(), 0);
    EXPECT_EQ(h.GetOutputDeviceIndex(), 0);
    EXPECT_EQ(h.GetInputDeviceIndex(), 0);
    EXPECT_EQ(LogFrom("Pa_OpenStream"), (Lines{"Pa_OpenStream 44100 256"}));
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(AsioDeviceTest, ChoosingADriverSelectsItsSidesAndTakesOnlyTheRateFromTheRecord)
{
    struct Case
    {
        const char* name;
        int asio;
        int input;
        int output;
        const char* opened;
    };
    // The rate comes from the options, the block size from the driver: 256 for Lynx and 512 for
    // Out Only, though the options ask for 32. A driver without inputs leaves the input at -1.
    const Case cases[] = {
        {"ASIO: Out Only", 1, -1, 1, "Pa_OpenStream 48000 512"},
        {"ASIO: Lynx", 0, 0, 0, "Pa_OpenStream 48000 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixedDevices();
        // Stored on the other driver, so each choice is a change.
        Store().WriteStringForKey("StandaloneASIODevice", c.asio == 0 ? "ASIO: Out Only" : "ASIO: Lynx");
        CPAStandalone& h = MakeHost();
        // The host opened a stream on the stored driver when it started; with the log emptied, the
        // comparison below sees the open that the choice causes.
        scripted::CallLog().clear();
        IAudioOptionsDelegate::AudioOptions options;
        options.sampleRate = 48000;
        options.blockSize = 32;
        // Both names point at Out Only in either case. For Lynx the expected indices are still 0
        // and 0, which shows that the driver's name alone decides both sides.
        options.inputDeviceName = "ASIO: Out Only";
        options.outputDeviceName = "ASIO: Out Only";
        options.asioDeviceName = c.name;
        h.UpdateAudioSettings(options);
        EXPECT_EQ(h.GetASIODeviceIndex(), c.asio);
        EXPECT_EQ(h.GetInputDeviceIndex(), c.input);
        EXPECT_EQ(h.GetOutputDeviceIndex(), c.output);
        EXPECT_EQ(h.GetOutputDeviceName(), c.name);
        EXPECT_EQ(LogFrom("Pa_OpenStream"), (Lines{c.opened}));
        // Each case needs a host that starts from its own stored settings, so this one goes before
        // the next pass, and the static pointer is cleared so that it does not go on naming a
        // destroyed host.
        host.reset();
        CPAStandalone::ms_standalone = nullptr;
    }
}

TEST_F(AsioDeviceTest, ARecordWithARateOfZeroOrAnUnknownDriverKeepsTheChoice)
{
    MixedDevices();
    Store().WriteIntegerForKey("StandaloneSampleRate", 48000);
    CPAStandalone& h = MakeHost();
    IAudioOptionsDelegate::AudioOptions options;
    // "None" is what the options window's box lists when there are no drivers, so it can arrive
    // here as a name that matches no device. The rate is left at its default, and the stored 48000
    // has to survive.
    options.asioDeviceName = "None";
    h.UpdateAudioSettings(options);
    EXPECT_EQ(h.GetSampleRate(), 48000);
    EXPECT_EQ(h.GetASIODeviceIndex(), 0);
    EXPECT_EQ(h.GetOutputDeviceIndex(), 0);
}

TEST_F(AsioDeviceTest, TheDriversPreferredSizeReplacesTheStoredOneAtEveryStartUpTo8192)
{
    struct Case
    {
        long preferred;
        int stored;
        int expected;
    };
    // 0: the driver does not answer, and the stored size stays.
    const Case cases[] = {{16384, 64, 8192}, {128, 1024, 128}, {3000, 256, 3000}, {0, 2048, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        MixedDevices();
        scripted::Audio().asio[1].preferredSize = c.preferred;
        Store().WriteIntegerForKey("StandaloneBlockSize", c.stored);
        CPAStandalone& h = MakeHost();
        EXPECT_EQ(h.GetBlockSize(), c.expected);
        // The stream must be opened with the same size the host reports, or the two would disagree
        // about the length of a block.
        EXPECT_EQ(scripted::StreamFrames(), static_cast<unsigned long>(c.expected));
        host.reset();
        CPAStandalone::ms_standalone = nullptr;
    }
}

TEST_F(AsioDeviceTest, TheStoredDriverIsChosenAgainAndOneWithoutInputsLeavesNoInput)
{
    MixedDevices();
    // As the host saves them: the driver's name is also the output's.
    Store().WriteStringForKey("StandaloneASIODevice", "ASIO: Out Only");
    Store().WriteStringForKey("StandaloneOutDevice", "ASIO: Out Only");
    CPAStandalone& h = MakeHost();
    // Out Only is second in the list, so a host that ignored the store would answer 0 here, the
    // first driver with outputs. The block size of 512 below is this driver's own as well.
    EXPECT_EQ(h.GetASIODeviceIndex(), 1);
    EXPECT_EQ(h.GetOutputDeviceIndex(), 1);
    EXPECT_EQ(h.GetInputDeviceIndex(), -1);
    EXPECT_EQ(h.GetBlockSize(), 512);
}

TEST_F(AsioDeviceTest, WithoutAnyAsioDriverNothingIsListedTheAlertSaysSoAndTheHostRunsSilent)
{
    // Both devices have outputs, and one is even PortAudio's default, yet neither belongs to the
    // ASIO host API, so neither may be used as a fallback.
    scripted::Audio().devices = {{kMme, "Speakers", 0, 2, {}}, {kDirectSound, "Primary", 2, 2, {}}};
    scripted::Audio().defaultOutput = 0;
    // The answer has to be ready before the host is made, because the alert comes up during its
    // start.
    dialogs.AnswerAlert(0);
    CPAStandalone& h = MakeHost();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(std::string(dialogs.alerts[0].informativeText.Buffer()), kNoAsioAlert);
    EXPECT_TRUE(h.GetInputOutputDevices().empty());
    EXPECT_EQ(h.GetOutputDeviceIndex(), -1);
    EXPECT_EQ(h.GetASIODeviceIndex(), -1);
    EXPECT_TRUE(LogFrom("Pa_OpenStream").empty());
    EXPECT_TRUE(h.Clock().IsRunning());
    // The start shows the audio options once, with nothing to choose.
    ASSERT_NE(h.AudioPreferencesWindow(), nullptr);
    h.HideAudioPreferencesWindow();
}

TEST_F(AsioDeviceTest, ChannelPairsAreLabelledWithTheDriversNamesOrZeroBasedNumbers)
{
    MixedDevices();
    scripted::AsioDriver& lynx = scripted::Audio().asio[1];
    // The fourth name is empty, so the second pair falls back to "2 + 3" as a whole, although its
    // first channel has a name. The eight outputs make four pairs.
    lynx.outputNames = {"Out 1", "Out 2", "Out 3", "", "Out 5", "Out 6", "Out 7", "Out 8"};
    lynx.inputNames = {"Mic L", "Mic R"};
    CPAStandalone& h = MakeHost();
    EXPECT_EQ(h.GetOutputDeviceChannels(), (Lines{"Out 1 + Out 2", "2 + 3", "Out 5 + Out 6", "Out 7 + Out 8"}));
    EXPECT_EQ(h.GetInputDeviceChannels(), (Lines{"Mic L + Mic R"}));
    // The host is not restarted: the names are read from the driver at each call. With one name
    // for two channels the pair is numbered.
    lynx.inputNames = {"Mic L"};
    EXPECT_EQ(h.GetInputDeviceChannels(), (Lines{"0 + 1"}));
}

TEST_F(AsioDeviceTest, TheAsioPanelOpensOverTheMainWindowAndTheDriversRateAndSizeRestartTheStream)
{
    MixedDevices();
    CPAStandalone& h = MakeHost();
    h.CreatePluginEditor();
    ASSERT_NE(h.GetPluginWindow(), nullptr);
    HWND const main = static_cast<HWND>(h.GetPluginWindow()->GetWindowHandle());
    // The focus is put on the main window and checked first; otherwise the last comparison, that
    // it came back after the panel, would prove nothing.
    SetForegroundWindow(main);
    SetFocus(main);
    HWND const focus = GetFocus();
    ASSERT_EQ(focus, main);
    bool streamStopped = false;
    // Runs inside the panel call, the one moment at which it can be seen that the stream is
    // already closed while the panel is open.
    scripted::Audio().onControlPanel = [&](PaDeviceIndex device, void*) {
        streamStopped = !scripted::StreamOpen();
        // What the user changes in the driver's panel; the panel takes the focus.
        scripted::Audio().asio[device].rate = 96000;
        scripted::Audio().asio[device].preferredSize = 1024;
        SetFocus(nullptr);
    };
    scripted::CallLog().clear();
    h.ShowASIOControlPanel();
    EXPECT_TRUE(streamStopped);
    EXPECT_EQ(scripted::AsioPanelOwner(), main);
    // The order matters: the stream is stopped and closed before the panel opens, and the rate and
    // size are read only after it returns, so the new stream has 96000 and 1024. The panel gets
    // PortAudio's device index 1, not the host's own index 0.
    EXPECT_EQ(LogFrom("Pa"), (Lines{"Pa_StopStream", "Pa_CloseStream", "PaAsio_ShowControlPanel 1",
                                    "Pa_OpenStream 96000 1024", "Pa_StartStream"}));
    EXPECT_EQ(h.GetSampleRate(), 96000);
    EXPECT_EQ(h.GetBlockSize(), 1024);
    EXPECT_EQ(GetFocus(), focus);
}

TEST_F(AsioDeviceTest, TheDriversBufferSizeChangeRestartsWithItAndTheDriversRate)
{
    MixedDevices();
    CPAStandalone& h = MakeHost();
    // Changed after the start, so the 88200 below can only come from asking the driver again when
    // the size changes.
    scripted::Audio().asio[1].rate = 88200;
    scripted::CallLog().clear();
    // The reported size is held to the same limit as at the start: 20000 becomes 8192, and the
    // stream is opened once with it.
    h.ASIOBufferSizeChanged(20000);
    EXPECT_EQ(h.GetBlockSize(), 8192);
    EXPECT_EQ(h.GetSampleRate(), 88200);
    EXPECT_EQ(LogFrom("Pa_OpenStream"), (Lines{"Pa_OpenStream 88200 8192"}));
}

} // namespace AudioDeviceTests_
} // namespace audio_win32_test
