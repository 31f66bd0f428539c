#pragma once
// The devices the Windows host's tests and test library start with: a
// machine whose one ASIO driver has two inputs and two outputs (listed
// besides two host APIs that are not ASIO), and one MIDI keyboard.

#include "scripted/ScriptedAudio.h"

namespace standalone_win32_test {

constexpr const char* kAsioDriver = "Fake ASIO";
// The name the host lists the driver under.
constexpr const char* kAsioDeviceName = "ASIO: Fake ASIO";
constexpr const char* kKeyboard = "Fake Keys";

inline void ScriptOneAsioDriver()
{
    scripted::Reset();
    scripted::Audio().hostApis = {"MME", "Windows DirectSound", "ASIO"};
    scripted::AudioDevice driver;
    driver.hostApi = scripted::kAsioHostApi;
    driver.name = kAsioDriver;
    driver.inputs = 2;
    driver.outputs = 2;
    scripted::Audio().devices = {driver};
    scripted::Audio().asio[0].preferredSize = 256;
    scripted::Audio().defaultOutput = 0;
    scripted::Audio().defaultInput = 0;
    scripted::MidiDevice keyboard;
    keyboard.name = kKeyboard;
    scripted::Midi().devices = {keyboard};
}

} // namespace standalone_win32_test
