/*
 * Two abstract interfaces, one for audio and one for MIDI, carry the options windows' questions
 * and changes to the host. Lists come back by value, with the current choice asked for separately.
 * Audio device choices return together in one AudioOptions record, while MIDI choices return one
 * at a time by position. CPAStandalone implements both, and its single GetPluginWindow serves
 * both.
 */
#pragma once
// What the audio and MIDI options windows read and change of the standalone
// host; they know nothing else of it.

#include "VFoundation/VString.h"

#include <string>
#include <vector>

namespace VCtrl {
class VWindow;
}

class IAudioOptionsDelegate
{
public:
    // Devices travel by name here, although the getters also report an index.
    struct AudioOptions
    {
        unsigned int sampleRate = 0;
        unsigned int blockSize = 0;
        std::string inputDeviceName;
        std::string outputDeviceName;
        // Windows only.
        std::string asioDeviceName;
    };

    // The window does not own its delegate, so the implementer must outlive it.
    virtual ~IAudioOptionsDelegate() = default;
    virtual int GetSampleRate() = 0;
    virtual std::vector<int> GetSupportedSampleRates() = 0;
    virtual int GetBlockSize() = 0;
    virtual int GetNumberOfInputs() = 0;
    virtual std::vector<std::string> GetInputDevices() = 0;
    virtual std::vector<std::string> GetOutputDevices() = 0;
    virtual std::vector<std::string> GetInputOutputDevices() = 0;
    // CPAStandalone's index starts at -1, so callers must expect a value outside the list.
    virtual int GetInputDeviceIndex() = 0;
    virtual std::string GetInputDeviceName() = 0;
    virtual std::vector<std::string> GetInputDeviceChannels() = 0;
    virtual int GetInputDeviceChannelIndex() = 0;
    virtual int GetOutputDeviceIndex() = 0;
    virtual int GetASIODeviceIndex() = 0;
    virtual std::string GetOutputDeviceName() = 0;
    virtual std::vector<std::string> GetOutputDeviceChannels() = 0;
    virtual int GetOutputDeviceChannelIndex() = 0;
    virtual void UpdateAudioSettings(const AudioOptions& options) = 0;
    // Counts stereo pairs, not channels; on the output side kAllOutputs (-666) stands for every
    // channel.
    virtual void UpdateAudioChannelSettings(int pair, bool inputSide) = 0;
#ifdef _WIN32
    // The ASIO driver's new buffer size, applied on the user-interface thread.
    virtual void ASIOBufferSizeChanged(int size) = 0;
#endif
    virtual void ShowAudioPreferencesWindow() = 0;
    // CPAStandalone also releases the window here, so keep no pointer to it across this call.
    virtual void HideAudioPreferencesWindow() = 0;
    virtual void ShowASIOControlPanel() = 0;
    virtual VCtrl::VWindow* GetPluginWindow() = 0;
};

class IMIDIOptionsDelegate
{
public:
    virtual ~IMIDIOptionsDelegate() = default;
    virtual void SetSyncStatus(bool sync) = 0;
    virtual bool GetSyncStatus() = 0;
    virtual std::vector<std::string> GetMIDIOutDevices() = 0;
    virtual int GetMIDIOutDeviceIndex() = 0;
    virtual std::vector<std::string> GetMIDIInDevices() = 0;
    virtual bool IsMIDIInDeviceEnabled(int position) = 0;
    virtual void SetMIDIOutDeviceIndex(int position) = 0;
    // Inputs are switched independently, one call each, whereas the setter above replaces the
    // single output.
    virtual void SetMIDIInDeviceEnabled(int position, bool enabled) = 0;
    virtual void ShowMIDIPreferencesWindow() = 0;
    virtual void HideMIDIPreferencesWindow() = 0;
    virtual VCtrl::VWindow* GetPluginWindow() = 0;
};
