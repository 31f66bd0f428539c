// The standalone host's MIDI devices, the MIDI input of the audio callback,
// MIDI clock and the instrument's MIDI output.

#include "Standalone/PAStandalone.h"

#include "Standalone/MIDIOptionsWindow.h"

#include "VCtrl/CUILock.h"
#include "application/VRegistry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// Handles the MIDI side of the audio blocks through PortMidi. InitMidi lists the ports and reads
// the stored choices, and the open and close functions keep the streams in step with the audio
// source. In each block ReadMidiInputs sorts incoming events into SysEx bytes, transport and
// clock, and timed messages for the instrument, while ReceiveMidiEvents sends the instrument's own
// events out. Both directions share one time base, SAL_PM_TimerCallback, which follows the audio
// stream or the silent clock. Streams may be closed only while no block can use them, either
// because the audio is stopped or through the paused and busy flags.
std::string MidiDeviceName(const char* name)
{
    // Names of fewer than two characters count as missing too. The result is also used for
    // settings keys, so such ports share one name.
    if (name == nullptr || name[0] == '\0' || name[1] == '\0')
        return "Unknown MIDI device";
    return name;
}

constexpr int kStatusSysEx = 0xF0;
constexpr int kStatusSongPosition = 0xF2;
constexpr int kStatusEndSysEx = 0xF7;
// MIDI real-time messages, from 0xF8 up, are single bytes that may arrive in the middle of a
// SysEx.
constexpr int kStatusClock = 0xF8;
constexpr int kStatusStart = 0xFA;
constexpr int kStatusContinue = 0xFB;
constexpr int kStatusStop = 0xFC;

} // namespace

void CPAStandalone::InitMidi()
{
    // Only the exact text "True" turns syncing on.
    m_bSync = m_settings && std::string(m_settings->ReadStringForKey("StandaloneSyncToMIDIClock", "False").Buffer()) ==
                                "True";
    // Copied into a string, since the lists are built before it is compared.
    const std::string storedOutput =
        m_settings ? m_settings->ReadStringForKey("StandaloneMIDIOutputDevice", "").Buffer() : "";
    m_midiOutIndex = -1;
    m_midiIns.clear();
    m_midiOuts.clear();
    m_bPmInitialised = Pm_Initialize() == pmNoError;
    const int count = m_bPmInitialised ? Pm_CountDevices() : 0;
    for (int id = 0; id < count; ++id) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (info == nullptr)
            continue;
        // The name is what the settings know a port by, so two inputs of the same name read the
        // same enabled setting.
        const std::string name = MidiDeviceName(info->name);
        if (info->input) {
            SMidiIn input;
            input.deviceId = id;
            input.name = name;
            // Anything but "Disabled" is the default.
            input.enabled = !m_settings ||
                            std::string(m_settings->ReadStringForKey(MidiInputKey(name).c_str(), "Enabled").Buffer()) !=
                                "Disabled";
            m_midiIns.push_back(input);
        }
        if (info->output)
            m_midiOuts.push_back(SMidiOut{id, name});
    }
    for (size_t i = 0; i < m_midiOuts.size(); ++i) {
        // The first output with the stored name wins; if none matches, the index stays -1 and no
        // output is opened.
        if (m_midiOuts[i].name == storedOutput) {
            m_midiOutIndex = static_cast<int>(i);
            break;
        }
    }
    m_bInSysEx = false;
    // 0 means that no start is pending; ProcessRealtimeMIDI sets 1 for Continue and 2 for Start.
    m_clockStartState = 0;
    m_clockCount = 0;
    m_lastClockTime = 0;
    m_smoothedTempo = 120.0;
}

// Gives PortMidi the time in whole milliseconds, so 1.5 s reads as 1500. Incoming events are
// stamped with it and outgoing ones are scheduled against it, which puts both on the clock of the
// audio blocks.
PmTimestamp CPAStandalone::SAL_PM_TimerCallback(void* host)
{
    if (host == nullptr)
        return 0;
    const CPAStandalone& standalone = *static_cast<CPAStandalone*>(host);
    // Loaded once, so the null test and the use refer to the same stream even if another thread
    // clears the member in between.
    PaStream* const stream = standalone.m_stream.load();
    if (stream == nullptr)
        return static_cast<PmTimestamp>(standalone.m_silentClock.Time() * 1000.0);
    return static_cast<PmTimestamp>(Pa_GetStreamTime(stream) * 1000.0);
}

void CPAStandalone::OpenSelectedMidiStreams()
{
    OpenSelectedMidiInStreams();
    OpenSelectedMidiOutStream();
}

// Closes first, so that a repeated call does not leave an earlier stream open. A port that fails
// to open keeps a null stream and is passed over by ReadMidiInputs.
void CPAStandalone::OpenSelectedMidiInStreams()
{
    CloseSelectedMidiInStreams();
    for (SMidiIn& input : m_midiIns) {
        if (!input.enabled)
            continue;
        PortMidiStream* stream = nullptr;
        if (Pm_OpenInput(&stream, input.deviceId, nullptr, kMaxMidiEvents, &SAL_PM_TimerCallback, this) == pmNoError)
            input.stream = stream;
    }
}

void CPAStandalone::OpenSelectedMidiOutStream()
{
    CloseSelectedMidiOutStream();
    if (m_midiOutIndex < 0 || m_midiOutIndex >= static_cast<int>(m_midiOuts.size()))
        return;
    // One block in milliseconds, rounded down: 512 frames at 44100 Hz give 11. An unset rate gives
    // a full second.
    m_midiOutLatency =
        m_timeInfo.sampleRate == 0.0 ? 1000 : static_cast<int>(m_blockSize * 1000.0 / m_timeInfo.sampleRate);
    PortMidiStream* stream = nullptr;
    // PortMidi ignores timestamps when the latency is 0. The added 1 keeps them in force even for
    // 64 frames at 96000 Hz, which round down to 0.
    if (Pm_OpenOutput(&stream, m_midiOuts[m_midiOutIndex].deviceId, nullptr, kMaxMidiEvents, &SAL_PM_TimerCallback,
                      this, m_midiOutLatency + 1) == pmNoError)
        m_midiOutStream = stream;
}

// Clearing each pointer makes a repeated close harmless. No block may be reading the streams
// during this call.
void CPAStandalone::CloseSelectedMidiInStreams()
{
    for (SMidiIn& input : m_midiIns) {
        if (input.stream != nullptr)
            Pm_Close(input.stream);
        input.stream = nullptr;
    }
}

void CPAStandalone::CloseSelectedMidiOutStream()
{
    if (m_midiOutStream != nullptr)
        Pm_Close(m_midiOutStream);
    m_midiOutStream = nullptr;
}

// Streams are closed while PortMidi is still running. The flag limits Pm_Terminate to a successful
// start and to one call.
void CPAStandalone::ShutdownMidi()
{
    CloseSelectedMidiInStreams();
    CloseSelectedMidiOutStream();
    if (m_bPmInitialised)
        Pm_Terminate();
    m_bPmInitialised = false;
}

std::vector<std::string> CPAStandalone::GetMIDIOutDevices()
{
    std::vector<std::string> names;
    for (const SMidiOut& output : m_midiOuts)
        names.push_back(output.name);
    return names;
}

std::vector<std::string> CPAStandalone::GetMIDIInDevices()
{
    std::vector<std::string> names;
    for (const SMidiIn& input : m_midiIns)
        names.push_back(input.name);
    return names;
}

bool CPAStandalone::IsMIDIInDeviceEnabled(int position)
{
    return position >= 0 && position < static_cast<int>(m_midiIns.size()) && m_midiIns[position].enabled;
}

// Stopping the audio first keeps blocks away from the output stream while it is replaced. A
// position outside the list selects no output.
void CPAStandalone::SetMIDIOutDeviceIndex(int position)
{
    StopAudioStream();
    CloseSelectedMidiOutStream();
    m_midiOutIndex = position >= 0 && position < static_cast<int>(m_midiOuts.size()) ? position : -1;
    OpenSelectedMidiOutStream();
    StartAudioStream();
}

void CPAStandalone::SetMIDIInDeviceEnabled(int position, bool enabled)
{
    // The stream or the silent clock keeps running: hold the block off the MIDI streams, and
    // wait for a block that already uses them (it does not wait for us).
    m_bMidiPaused.store(true);
    while (m_bMidiBusy.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // An enabled flag takes effect only when the inputs are opened, so all of them are closed, the
    // flag is changed and the enabled ones are opened again.
    CloseSelectedMidiOutStream();
    CloseSelectedMidiInStreams();
    if (position >= 0 && position < static_cast<int>(m_midiIns.size()))
        m_midiIns[position].enabled = enabled;
    // Streams belong to a running audio stream or the silent clock only.
    if (m_stream.load() != nullptr || m_silentClock.IsRunning()) {
        OpenSelectedMidiInStreams();
        OpenSelectedMidiOutStream();
    }
    m_bMidiPaused.store(false);
}

void CPAStandalone::ShowMIDIPreferencesWindow()
{
    VCtrl::CUILockScope lock;
    // The window is created on first use and kept until HideMIDIPreferencesWindow releases it.
    if (m_midiOptionsWindow == nullptr)
        m_midiOptionsWindow = new MIDIOptionsWindow(this);
    CentreOverMainWindow(*m_midiOptionsWindow);
    m_midiOptionsWindow->ShowModalVWindow(m_window);
}

void CPAStandalone::HideMIDIPreferencesWindow()
{
    if (m_midiOptionsWindow == nullptr)
        return;
    VCtrl::CUILockScope lock;
    MIDIOptionsWindow* const window = m_midiOptionsWindow;
    // Cleared before the window is hidden, so a further call during the hiding finds nothing to do
    // and the window is released once.
    m_midiOptionsWindow = nullptr;
    window->HideModalVWindow();
    window->Release();
}

// Offers the host's time only when syncing is on and the tempo lies strictly between 30 and 300;
// otherwise null tells the caller that there is none. The pointer refers to the live structure,
// which later blocks change.
VstTimeInfo* CPAStandalone::DirectGetTimeInfo()
{
    if (m_bSync && m_timeInfo.tempo > 30.0 && m_timeInfo.tempo < 300.0)
        return &m_timeInfo;
    return nullptr;
}

// Start and Continue only arm the transport; the next clock sets it playing. From then on each
// clock moves the position and refines the tempo.
void CPAStandalone::ProcessRealtimeMIDI(int status, PmTimestamp timestamp)
{
    switch (status) {
    case kStatusStart:
        m_clockStartState = 2;
        break;
    case kStatusContinue:
        m_clockStartState = 1;
        break;
    case kStatusStop:
        m_timeInfo.flags &= ~kVstTransportPlaying;
        m_timeInfo.flags |= kVstTransportChanged;
        m_timeInfo.ppqPos = 0.0;
        m_clockCount = 0;
        break;
    case kStatusClock:
        if (m_clockStartState != 0) {
            // Start goes back to the beginning, while Continue keeps the position it finds.
            if (m_clockStartState == 2) {
                m_timeInfo.ppqPos = 0.0;
                m_clockCount = 0;
            }
            m_clockStartState = 0;
            m_timeInfo.flags |= kVstTransportChanged | kVstTransportPlaying;
            // The first clock only provides the reference time, as there is no earlier one to
            // measure from.
            m_lastClockTime = timestamp;
            if (m_timeInfo.tempo < 30.0 || m_timeInfo.tempo > 300.0) {
                m_timeInfo.tempo = 120.0;
                m_smoothedTempo = 120.0;
            }
        } else if ((m_timeInfo.flags & kVstTransportPlaying) != 0) {
            ++m_clockCount;
            // MIDI clock runs at 24 pulses per quarter note, so 30 pulses give 1.25. Setting the
            // position from the count corrects what RunInstrument has added by tempo since the
            // last pulse.
            m_timeInfo.ppqPos = m_clockCount / 24.0;
            const int interval = timestamp - m_lastClockTime;
            // The lower bound keeps 0 and negative intervals out of the division. Together with
            // the tempo check below, only 9 to 83 ms pass: 9 ms is about 278 BPM and 83 ms about
            // 30.1.
            if (interval > 2 && interval <= 300) {
                const double measured = 60000.0 / (interval * 24.0);
                if (measured > 30.0 && measured < 300.0) {
                    // Takes one twentieth of the difference to even out timestamps in whole
                    // milliseconds. A 20 ms interval measures 125 BPM and moves 120 to 120.25.
                    m_smoothedTempo += 0.05 * (measured - m_smoothedTempo);
                    const int rounded = static_cast<int>(m_smoothedTempo + 0.5);
                    // The reported tempo changes only when the rounded value is more than 2 away,
                    // so from 120 it stays put at 122 and moves at 123.
                    if (std::abs(rounded - m_timeInfo.tempo) > 2.0)
                        m_timeInfo.tempo = rounded;
                }
            }
            // Updated even when the interval was rejected, so one late pulse does not spoil the
            // next measurement.
            m_lastClockTime = timestamp;
        } else {
            return;
        }
        break;
    default:
        return;
    }
    m_bInSysEx = false;
}

// PortMidi packs up to four SysEx bytes into a message, the first in the lowest byte, so F0 7E 7F
// 06 arrives as 0x067F7EF0. Bytes go to the instrument one at a time, and the loop stops at the
// end of the SysEx so that padding is not sent. The caller has checked m_wrapper.
void CPAStandalone::ScanSysExBytes(PmMessage message)
{
    for (int shift = 0; shift < 32 && m_bInSysEx; shift += 8) {
        const auto byte = static_cast<uint8_t>((message >> shift) & 0xFF);
        if (byte < 0x80 || byte == kStatusSysEx) {
            m_wrapper->DoMidiSysEx(&byte, 1);
        } else if (byte <= kStatusEndSysEx) {
            // The end byte is passed on as part of the SysEx; any other status in this range
            // breaks it off without being sent.
            if (byte == kStatusEndSysEx)
                m_wrapper->DoMidiSysEx(&byte, 1);
            m_bInSysEx = false;
        }
        // Real-time bytes may interleave a SysEx: not forwarded, not an end.
    }
}

void CPAStandalone::ReadMidiInputs(int frames, double bufferSeconds, const PaStreamCallbackTimeInfo* timeInfo)
{
    if (!m_midiInBuffer || !m_wrapper)
        return;
    const double dacTime = timeInfo != nullptr ? timeInfo->outputBufferDacTime : 0.0;
    for (SMidiIn& input : m_midiIns) {
        if (input.stream == nullptr)
            continue;
        int count = Pm_Read(input.stream, m_midiInBuffer.get(), kMaxMidiEvents);
        // After an overflow the read is tried once more. A second one is negative as well and is
        // handled as an error below.
        if (count == pmBufferOverflow)
            count = Pm_Read(input.stream, m_midiInBuffer.get(), kMaxMidiEvents);
        if (count < 0) {
            std::fprintf(stderr, "PortMIDI read error %d\n", count);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const PmEvent& event = m_midiInBuffer[i];
            const int status = Pm_MessageStatus(event.message);
            if (status == kStatusSysEx) {
                // Kept in a member because a SysEx can run over several events and blocks.
                m_bInSysEx = true;
                ScanSysExBytes(event.message);
                continue;
            }
            if (status == kStatusSongPosition) {
                // Two 7-bit halves, low one first: 16 and 1 give 144. The unit is a sixteenth
                // note, a quarter of a beat or 6 clocks, so 144 means position 36 and clock count
                // 864, which agree at 24 clocks per beat.
                const int value = Pm_MessageData1(event.message) | Pm_MessageData2(event.message) << 7;
                m_timeInfo.ppqPos = value * 0.25;
                m_clockCount = value * 6;
                m_bInSysEx = false;
                continue;
            }
            if (status == kStatusClock || status == kStatusStart || status == kStatusContinue ||
                status == kStatusStop)
                ProcessRealtimeMIDI(status, event.timestamp);
            if (m_bInSysEx) {
                ScanSysExBytes(event.message);
                continue;
            }
            // Places the event in a window one block long that ends at dacTime. With 441 frames at
            // 44100 Hz and a dacTime of 1.000 s, the window starts at 0.990 s, and a stamp of 995
            // ms lands on frame 220.
            double offset = (event.timestamp / 1000.0 - (dacTime - bufferSeconds)) * m_currentSampleRate;
            // Written as a negated test so that a NaN also becomes 0. Early events go to the first
            // frame and late ones to the last.
            if (!(offset > 0.0))
                offset = 0.0;
            if (offset > frames - 1)
                offset = frames - 1;
            m_wrapper->DoMidi(static_cast<uint8_t>(status), static_cast<uint8_t>(Pm_MessageData1(event.message)),
                              static_cast<uint8_t>(Pm_MessageData2(event.message)), 0,
                              static_cast<uint32_t>(offset));
        }
    }
}

void CPAStandalone::ReceiveMidiEvents(VstEvents* events)
{
    // Skipped blocks leave the output to the main thread's change.
    if (m_bMidiSkipped || m_midiOutStream == nullptr || events == nullptr || events->numEvents <= 0 ||
        !m_midiOutBuffer)
        return;
    // Taken once for the whole batch, so the spacing between events depends only on their frame
    // offsets.
    const PmTimestamp now = SAL_PM_TimerCallback(this);
    const double rate = m_timeInfo.sampleRate;
    int collected = 0;
    // The array holds numEvents entries, not the two it is declared with.
    VstEvent* const* slots = events->events;
    for (int i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        // The type must be checked before the cast below; events of other kinds are not sent.
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        PmEvent& out = m_midiOutBuffer[collected];
        // Turns the frame offset into milliseconds: 441 frames at 44100 Hz are 10 ms after now. An
        // unknown rate sends everything at now.
        out.timestamp = now + (rate > 0.0 ? static_cast<PmTimestamp>(midi->deltaFrames * 1000.0 / rate) : 0);
        // The casts keep a status such as 0x90 from being sign-extended when char is signed.
        out.message = Pm_Message(static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                                 static_cast<uint8_t>(midi->midiData[2]));
        // A full buffer is sent at once and refilled from the start, so a batch may hold more than
        // kMaxMidiEvents events.
        if (++collected == kMaxMidiEvents) {
            Pm_Write(m_midiOutStream, m_midiOutBuffer.get(), collected);
            collected = 0;
        }
    }
    Pm_Write(m_midiOutStream, m_midiOutBuffer.get(), collected);
}
