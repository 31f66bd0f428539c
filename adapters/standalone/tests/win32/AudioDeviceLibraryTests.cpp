// The module's PortAudio calls reach the DLL beside it: here the scripted
// PortAudio built as "portaudio_x64.dll" next to the test program, whose
// state the test reads through the DLL's own functions.

#include "Standalone/AsioExtensions.h"

#include "scripted/ScriptedAudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_win32_test {
namespace AudioDeviceLibraryTests_ {

using Lines = std::vector<std::string>;

// The callback handed to PortAudio is a plain function pointer and cannot capture, so it leaves
// the reported size here for the test to compare.
long s_notified = 0;

void Notified(long size)
{
    s_notified = size;
}

TEST(AudioDeviceLibraryWin32, PortAudioAndItsAsioCallsReachTheLibraryBesideTheModule)
{
    scripted::Reset();
    // ASIO stands at index 2 of this list, and the library must report the type paASIO for that
    // index below.
    scripted::Audio().hostApis = {"Windows DirectSound", "MME", "ASIO"};
    scripted::Audio().devices = {{scripted::kAsioHostApi, "Lynx", 2, 2, {}}};
    // The driver data is keyed by the PortAudio device index: "Lynx" is device 0, so its answers
    // sit in asio[0].
    scripted::Audio().asio[0].preferredSize = 512;
    scripted::Audio().asio[0].rate = 96000;
    scripted::Audio().asio[0].outputNames = {"Left", "Right"};

    ASSERT_EQ(Pa_Initialize(), paNoError);
    ASSERT_EQ(Pa_GetHostApiCount(), 3);
    EXPECT_EQ(Pa_GetHostApiInfo(2)->type, paASIO);
    EXPECT_EQ(std::string(Pa_GetDeviceInfo(0)->name), "Lynx");

    long minimum = 0;
    long maximum = 0;
    long preferred = 0;
    long granularity = 0;
    EXPECT_EQ(PaAsio_GetAvailableBufferSizes(0, &minimum, &maximum, &preferred, &granularity), paNoError);
    EXPECT_EQ(preferred, 512);
    double rate = 0.0;
    EXPECT_EQ(PaAsio_GetDriverSampleRate(0, &rate), paNoError);
    EXPECT_EQ(rate, 96000.0);
    const char* name = nullptr;
    EXPECT_EQ(PaAsio_GetOutputChannelName(0, 1, &name), paNoError);
    EXPECT_EQ(std::string(name != nullptr ? name : ""), "Right");
    // The device has two inputs but no input names were scripted, so the call has to come back
    // with an error.
    EXPECT_NE(PaAsio_GetInputChannelName(0, 0, &name), paNoError);
    EXPECT_EQ(PaAsio_ShowControlPanel(0, nullptr), paNoError);

    PaAsio_SetBufferSizeNotification(&Notified);
    scripted::NotifyAsioBufferSize(2048);
    EXPECT_EQ(s_notified, 2048);
    // A null pointer takes the callback out again; the library must then hold no pointer into the
    // test program.
    PaAsio_SetBufferSizeNotification(nullptr);
    EXPECT_EQ(scripted::AsioNotification(), nullptr);

    EXPECT_EQ(Pa_Terminate(), paNoError);
    // The whole log is compared. The queries for sizes, rate and names leave no entry in it, the
    // panel call does, with its device index.
    EXPECT_EQ(scripted::CallLog(), (Lines{"Pa_Initialize", "PaAsio_ShowControlPanel 0", "Pa_Terminate"}));
    scripted::Reset();
}

} // namespace AudioDeviceLibraryTests_
} // namespace audio_win32_test
