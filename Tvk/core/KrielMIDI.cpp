// MIDI input and output. Incoming events are copied when the host hands
// them over, sorted, and handled once per block: pad notes start voices at
// their frame, everything that acts at its own frame goes through the
// automation manager. Outgoing events are staged during the block and handed
// to the host in frame order at its end. Audio thread.

#include "core/Kriel.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "model/AudioThreadLog.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstring>

namespace {

// The outgoing record states, kept in the record's first reserved byte.
constexpr char kStagingFree = 'n';
// Staged, with no decision yet whether its frame falls into the block being sent.
constexpr char kStagingQueued = 'y';
// Found to fall into the block being sent; it becomes kStagingFree once copied to the host's list.
constexpr char kStagingDue = 't';
// The most events kept or staged per block.
constexpr unsigned kMaxEventsPerBlock = Kriel::kNumberOfEventRecords - 1;
// Events handed to the host per call.
constexpr int kEventsPerHandOver = 32;

constexpr int kStatusNoteOff = 0x80;
constexpr int kStatusNoteOn = 0x90;
constexpr int kStatusPolyPressure = 0xA0;
constexpr int kStatusController = 0xB0;
constexpr int kStatusChannelPressure = 0xD0;
constexpr int kStatusPitchBend = 0xE0;
constexpr int kStatusSystemReset = 0xFF;
constexpr int kStatusActiveSensing = 0xFE;

// The kind of a MIDI event: the status without its channel, system bytes
// whole, a note-on of velocity 0 counted as a note-off.
int KindOfEvent(const VstMidiEvent& event)
{
    // Read as unsigned because where char is signed 0xFF would be -1, miss the comparison with
    // 0xF0 and lose its low four bits.
    const int status = static_cast<unsigned char>(event.midiData[0]);
    // For example 0x93 gives 0x90 whatever its channel, while 0xFE stays 0xFE.
    int kind = status >= 0xF0 ? status : (status & 0xF0);
    if (kind == kStatusNoteOn && (event.midiData[2] & 0x7F) == 0)
        kind = kStatusNoteOff;
    return kind;
}

// Picks the controllers that are sorted ahead of other events at the same frame. Controllers 123
// and 124, all notes off and omni off in the MIDI standard, are left out: moved ahead of the notes
// they follow, they would change what those notes do.
bool IsOrderedController(const VstEvent* event)
{
    if (event == nullptr || event->type != kVstMidiType)
        return false;
    // Only valid after the type check, as other event types are laid out differently.
    const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
    const int status = static_cast<unsigned char>(midi->midiData[0]);
    const int controller = midi->midiData[1] & 0x7F;
    return (status & 0xF0) == kStatusController && controller != 123 && controller != 124;
}

} // namespace

// A strict order for the sort: the earlier frame first, then controllers before everything else,
// so a control change is handled ahead of a note at the same frame. With a note and controller 7
// both at frame 64, the controller moves ahead; two notes at frame 64 compare as equal and keep
// their order. Null sorts last.
bool Kriel::VSTEventOrder(VstEvent* a, VstEvent* b)
{
    if (a == nullptr || b == nullptr)
        return a != nullptr && b == nullptr;
    if (a->deltaFrames != b->deltaFrames)
        return a->deltaFrames < b->deltaFrames;
    return IsOrderedController(a) && !IsOrderedController(b);
}

// Appends copies of the host's events to the records already counted, then sorts the whole set, so
// several calls before a block add up to one ordered list. The copies are needed because the
// events are handled later, when the host's memory may no longer hold them.
VstInt32 Kriel::processEvents(VstEvents* events)
{
    ProcessingCall call(*this);
    V_GUARD_BEGIN
    if (!m_bSetupComplete || events == nullptr || m_pIncomingEvents == nullptr)
        return 1;
    // ProcessVSTMIDIEvents only asks whether this is set; it reads the events from the copies.
    m_pHostEventList = events;
    VstMidiEvent* records = reinterpret_cast<VstMidiEvent*>(m_pIncomingEvents);
    // The host's array holds numEvents entries, not the two it is declared with.
    VstEvent* const* slots = events->events;
    // Null entries use up no record. Events that come after the records are full are dropped.
    for (VstInt32 i = 0; i < events->numEvents && m_uIncomingCount < kMaxEventsPerBlock; ++i) {
        const VstEvent* event = slots[i];
        if (event == nullptr)
            continue;
        // Events that are not MIDI are copied too and take up a record; ProcessMIDIEvent turns
        // them away by their type.
        std::memcpy(&records[m_uIncomingCount], event, kEventRecordSize);
        ++m_uIncomingCount;
    }
    // A stable insertion sort in place: at most 511 events, no scratch memory.
    for (unsigned i = 1; i < m_uIncomingCount; ++i) {
        // Held aside because the shifting below overwrites its place.
        VstMidiEvent moving = records[i];
        unsigned j = i;
        // Passes only records that belong strictly after it, which keeps equal events in the order
        // they arrived. With frames 0, 64, 32 the last one passes 64 and stops behind 0.
        while (j > 0 && VSTEventOrder(reinterpret_cast<VstEvent*>(&moving), reinterpret_cast<VstEvent*>(&records[j - 1]))) {
            records[j] = records[j - 1];
            --j;
        }
        records[j] = moving;
    }
    return 1;
    V_GUARD_END("processEvents")
}

// Handles the events of one piece of the block. The records are not used up by this; the frame
// test alone decides which piece an event belongs to, so successive pieces must join without a
// gap.
void Kriel::ProcessVSTMIDIEvents(unsigned from, unsigned to)
{
    V_GUARD_BEGIN
    if (m_pHostEventList == nullptr || m_uIncomingCount == 0)
        return;
    const VstMidiEvent* records = reinterpret_cast<const VstMidiEvent*>(m_pIncomingEvents);
    for (unsigned i = 0; i < m_uIncomingCount; ++i) {
        // With pieces 0 to 256 and 256 to 512, an event at frame 256 is skipped by the first and
        // taken by the second. One at frame 512 is taken only because the second piece is the
        // final one.
        const VstInt32 delta = records[i].deltaFrames;
        // The host's last frame is the block's; a piece before the last one
        // leaves its end frame to the next piece.
        if (delta < 0 || static_cast<unsigned>(delta) < from || static_cast<unsigned>(delta) > to ||
            (!m_bFinalPiece && static_cast<unsigned>(delta) == to))
            continue;
        // Gives ProcessMIDIEvent the end of this piece, so an event lying exactly at 512 is pulled
        // back to 511 at the latest.
        m_uiBlockFrames = to;
        ProcessMIDIEventAtIndex(i);
    }
    V_GUARD_END("ProcessVSTMIDIEvents")
}

void Kriel::ProcessMIDIEventAtIndex(unsigned index)
{
    V_GUARD_BEGIN
    if (index >= m_uIncomingCount)
        return;
    ProcessMIDIEvent(reinterpret_cast<const VstMidiEvent*>(m_pIncomingEvents) + index);
    V_GUARD_END("ProcessMIDIEventAtIndex")
}

// Returns whether the event is of a kind handled here. Notes are first offered to the pads; those
// the pads decline go to the automation manager, as do controllers, pressure, pitch bend and
// system reset.
bool Kriel::ProcessMIDIEvent(const VstMidiEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->type != kVstMidiType)
        return false;
    const int kind = KindOfEvent(*event);
    // Means nothing for the system kinds, whose rows below do not use it.
    const int channel = event->midiData[0] & 0x0F;
    const int note = event->midiData[1] & 0x7F;
    const int velocity = event->midiData[2] & 0x7F;
    // Within the host's block, and within this block when it is shorter.
    int last = getBlockSize() > 0 ? getBlockSize() - 1 : 0;
    if (m_uiBlockFrames > 0 && static_cast<int>(m_uiBlockFrames) - 1 < last)
        last = static_cast<int>(m_uiBlockFrames) - 1;
    // With a host block of 512 and a piece ending at 256, last is 255: a frame of 300 becomes 255
    // and a negative one becomes 0.
    const int frame = std::max(0, std::min(static_cast<int>(event->deltaFrames), last));
    // Changed in a copy, because the stored record must keep the host's frame for the range test
    // of later pieces.
    VstMidiEvent timed = *event;
    timed.deltaFrames = frame;
    switch (kind) {
    case kStatusController:
        m_automationManager.ProcessEvent(&timed);
        return true;
    case kStatusNoteOff:
        if (!ProcessMIDINoteOff(channel, note, velocity, frame))
            m_automationManager.ProcessEvent(&timed);
        return true;
    case kStatusNoteOn:
        if (!ProcessMIDINoteOn(channel, note, velocity, frame))
            m_automationManager.ProcessEvent(&timed);
        return true;
    case kStatusPolyPressure:
    case kStatusChannelPressure:
    case kStatusPitchBend:
    case kStatusSystemReset:
        m_automationManager.ProcessEvent(&timed);
        return true;
    default:
        return false;
    }
    V_GUARD_END("ProcessMIDIEvent")
}

// Both placeholders stand for the current engine here. It is read at the time of the call, so a
// caller that needs one engine throughout should keep the result, as ProcessMIDINoteOn does.
int Kriel::ResolveMIDIMapEngine(int engine) const
{
    return engine == MIDIMapItem::kCurrentEngine || engine == MIDIMapItem::kNoEngine ? m_liCurrentEngineIndex.load() : engine;
}

// Starts the pad that a note is mapped to. False means the note was not used, either because
// nothing fits or because its item is of another kind, and makes ProcessMIDIEvent pass it to the
// automation manager.
bool Kriel::ProcessMIDINoteOn(int channel, int note, int velocity, int frameOffset)
{
    V_GUARD_BEGIN
    const MIDIMapItem* item = m_midiMap.GetMidiMapItem(static_cast<unsigned>(channel), static_cast<unsigned>(note));
    if (item == nullptr)
        return false;
    const int engine = ResolveMIDIMapEngine(item->GetEngine());
    Engine* owner = GetEngine(engine);
    if (owner == nullptr)
        return false;
    // With full level enabled, the engine's fixed velocity replaces the one that was played.
    const EngineState& state = owner->GetEngineState();
    if (state.IsFullLevelEnabled())
        velocity = state.GetFullLevelVelocity();
    if (item->GetKind() != MIDIMapItem::e_triggerEngine)
        return false;
    // The frame travels as a float, which holds whole numbers exactly up to 16777216, far beyond a
    // block's length.
    PostMessageToSynthImmediate(MessageType::e_playSound, engine, item->GetPad(), -1, -1, -1, -1, SValue(velocity),
                                SValue(static_cast<float>(frameOffset)));
    // The editor is told about started voices of the current engine only.
    if (engine == m_liCurrentEngineIndex && m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_voiceStarted, engine, item->GetPad(), 0, -1, -1, -1);
    return true;
    V_GUARD_END("ProcessMIDINoteOn")
}

// As with note-ons, false sends the event on to the automation manager. That happens for a note
// without an item and for one whose item does not trigger an engine.
bool Kriel::ProcessMIDINoteOff(int channel, int note, int, int frameOffset)
{
    V_GUARD_BEGIN
    const MIDIMapItem* item = m_midiMap.GetMidiMapItem(static_cast<unsigned>(channel), static_cast<unsigned>(note));
    if (item == nullptr || item->GetKind() != MIDIMapItem::e_triggerEngine)
        return false;
    PostMessageToSynthImmediate(MessageType::e_stopSound, ResolveMIDIMapEngine(item->GetEngine()), 0, -1, -1, -1, -1,
                                SValue(static_cast<float>(frameOffset)));
    return true;
    V_GUARD_END("ProcessMIDINoteOff")
}

// Carries out an event at once, without regard to its frame: controllers go to the bindings, notes
// to the items that select patterns or run commands. Other kinds are ignored.
void Kriel::HandleMIDIEventImmediate(const VstMidiEvent& event)
{
    V_GUARD_BEGIN
    const int kind = KindOfEvent(event);
    const int channel = event.midiData[0] & 0x0F;
    const int data1 = event.midiData[1] & 0x7F;
    const int data2 = event.midiData[2] & 0x7F;
    if (kind == kStatusController) {
        // These two are channel mode messages, so they must neither teach a binding nor drive one.
        if (data1 != 123 && data1 != 124)
            ProcessMIDICC(channel, data1, data2);
    } else if (kind == kStatusNoteOn) {
        ProcessMIDINoteOnImmediate(channel, data1, data2);
    } else if (kind == kStatusNoteOff) {
        ProcessMIDINoteOffImmediate(channel, data1, data2);
    }
    V_GUARD_END("HandleMIDIEventImmediate")
}

void Kriel::ProcessMIDINoteOnImmediate(int channel, int note, int)
{
    V_GUARD_BEGIN
    const MIDIMapItem* item = m_midiMap.GetMidiMapItem(static_cast<unsigned>(channel), static_cast<unsigned>(note));
    if (item == nullptr || item->GetKind() == MIDIMapItem::e_nothing)
        return;
    int engine = item->GetEngine();
    // Without an engine or a scene the item has nothing to act on. With a scene set, kNoEngine
    // passes on unchanged, since only kCurrentEngine is replaced below.
    if (engine == MIDIMapItem::kNoEngine && item->GetScene() == -1)
        return;
    if (engine == MIDIMapItem::kCurrentEngine)
        engine = m_liCurrentEngineIndex;
    switch (item->GetKind()) {
    case MIDIMapItem::e_selectPattern:
        PostMessageToSynthImmediate(MessageType::e_selectPattern, 0, -1, -1, item->GetPattern(), -1, -1);
        PostMessageToSynthImmediate(MessageType::e_startPattern, 0, -1, -1, item->GetPattern(), -1, -1, SValue(false),
                                    SValue(static_cast<float>(EngineState::kNoPhaseResync)));
        break;
    case MIDIMapItem::e_runCommand: {
        MessagePort* port = m_pMessagePort;
        if (port == nullptr)
            break;
        // Commands 1 and 2 go to the editor, the others to the synth. Commands 3 and 4 last as
        // long as the key is held: they are switched on here and off by
        // ProcessMIDINoteOffImmediate. The rest act on the press alone.
        switch (item->GetCommand()) {
        case 1:
            port->PostMessageToEditor(MessageType::e_updateUndo, -1, -1, -1, -1, -1, -1);
            break;
        case 2:
            port->PostMessageToEditor(MessageType::e_updateRedo, -1, -1, -1, -1, -1, -1);
            break;
        case 3:
            port->PostMessageToSynth(MessageType::e_setNoteRepeatState, engine, -1, -1, -1, -1, -1, SValue(true));
            break;
        case 4:
            port->PostMessageToSynth(MessageType::e_setNoteEraseState, engine, -1, -1, -1, -1, -1, SValue(true));
            break;
        case 5:
            port->PostMessageToSynth(MessageType::e_grabRetroRecording, -1, -1, -1, -1, -1, -1);
            break;
        case 6:
            // The wanted state is worked out here from m_timeInfo, so the message carries a
            // definite on or off.
            port->PostMessageToSynth(MessageType::e_setPlaybackState, -1, -1, -1, -1, -1, -1,
                                     SValue(!m_timeInfo.m_bPlaying));
            break;
        case 7:
            // Carries the wanted state in the same way, although the message is named a toggle.
            port->PostMessageToSynth(MessageType::e_toggleRecord, -1, -1, -1, -1, -1, -1,
                                     SValue(!m_timeInfo.m_bRecord));
            break;
        default:
            break;
        }
        break;
    }
    default:
        // Pads are played by the block's own pass over the events.
        break;
    }
    V_GUARD_END("ProcessMIDINoteOnImmediate")
}

// Ends what a held key keeps going, namely a pattern or one of the commands 3 and 4. For other
// items the release does nothing.
void Kriel::ProcessMIDINoteOffImmediate(int channel, int note, int)
{
    V_GUARD_BEGIN
    const MIDIMapItem* item = m_midiMap.GetMidiMapItem(static_cast<unsigned>(channel), static_cast<unsigned>(note));
    if (item == nullptr || item->GetKind() == MIDIMapItem::e_nothing || item->GetEngine() == MIDIMapItem::kNoEngine)
        return;
    // Items with kNoEngine were turned away above, so this can only replace kCurrentEngine.
    const int engine = ResolveMIDIMapEngine(item->GetEngine());
    if (item->GetKind() == MIDIMapItem::e_selectPattern) {
        PostMessageToSynthImmediate(MessageType::e_stopPattern, engine, -1, -1, item->GetPattern(), -1, -1,
                                    SValue(false));
    } else if (item->GetKind() == MIDIMapItem::e_runCommand && m_pMessagePort != nullptr) {
        if (item->GetCommand() == 3)
            m_pMessagePort->PostMessageToSynth(MessageType::e_setNoteRepeatState, engine, -1, -1, -1, -1, -1,
                                               SValue(false));
        else if (item->GetCommand() == 4)
            m_pMessagePort->PostMessageToSynth(MessageType::e_setNoteEraseState, engine, -1, -1, -1, -1, -1,
                                               SValue(false));
    }
    V_GUARD_END("ProcessMIDINoteOffImmediate")
}

// While a binding is waiting to learn, the controller is first attached to it and the learning
// ends. The value is then passed to the binding map, so a continuous binding already follows the
// very movement that taught it.
void Kriel::ProcessMIDICC(int channel, int controller, int value)
{
    V_GUARD_BEGIN
    if (m_targetLearnBinding.Get() != nullptr && m_pBindingMap != nullptr) {
        Binding* binding = m_targetLearnBinding.Get();
        m_pBindingMap->AddMIDICCBinding(static_cast<unsigned>(channel), static_cast<unsigned>(controller), *binding);
        // Read before the hand-back, because afterwards the editor side may free the binding.
        const Binding::EBindingType type = binding->GetType();
        // A reference of its own, so that emptying m_targetLearnBinding does not let go of the
        // last one on the audio thread.
        VObjectRef<VObject> handBack(binding);
        m_targetLearnBinding.Exchange(nullptr);
        HandBackObject(handBack);
        if (m_pMessagePort != nullptr)
            m_pMessagePort->PostMessageToEditor(MessageType::e_updateBindingChanged, -1, -1, -1, -1, -1, -1);
        // A switching binding does not fire on the value that taught it.
        if (type != Binding::e_continuous)
            return;
    }
    // Not reached for the value that taught a switching binding, which therefore leaves the last
    // control as it was.
    m_lastControlDetails = PackControlDetails(controller, channel);
    // Scales 0 to 127 onto 0 to 1, so 64 arrives as about 0.504.
    if (m_pBindingMap != nullptr)
        m_pBindingMap->ProcessMIDICC(static_cast<unsigned>(channel), static_cast<unsigned>(controller),
                                     static_cast<float>(value) / 127.0f);
    V_GUARD_END("ProcessMIDICC")
}

// ---------------------------------------------------------------- output

bool Kriel::StageMIDIEvent(double frameOffset, int status, int data1, int data2, AudioThreadLog::ERecordKind warning,
                           const char* method)
{
    // The count is both the number of staged records and the index of the next one. When it
    // reaches the limit the event is dropped and logged under the caller's name, as the audio
    // thread cannot wait for room.
    if (m_uOutgoingCount >= kMaxEventsPerBlock) {
        AudioThreadLog::Add(warning, method);
        return false;
    }
    VstMidiEvent& record = m_outgoingStaging[m_uOutgoingCount];
    std::memset(&record, 0, sizeof(record));
    record.type = kVstMidiType;
    record.byteSize = 24;
    // Truncated whatever the block's rounding mode; beyond any block the event
    // would never come due.
    record.deltaFrames = frameOffset > 0.0 && frameOffset < 1e9 ? static_cast<VstInt32>(frameOffset) : 0;
    record.midiData[0] = static_cast<char>(status);
    // MIDI data bytes have seven bits; a value of 200 would go out as 72.
    record.midiData[1] = static_cast<char>(data1 & 0x7F);
    record.midiData[2] = static_cast<char>(data2 & 0x7F);
    // Makes the record visible to ProcessVSTMIDIEventsSend, which works by this state.
    record.reserved1 = kStagingQueued;
    ++m_uOutgoingCount;
    return true;
}

bool Kriel::StageVoiceMIDINote(double frameOffset, unsigned engine, unsigned velocity, bool noteOn)
{
    // Notes being switched off counts as success, so false always means a dropped event.
    if (!m_bSendMIDINotes)
        return true;
    // The note of pad 0 stands for the whole engine, whichever pad sounded. The status below
    // carries no channel bits, so the notes go out on the first MIDI channel.
    const int note = static_cast<int>(m_midiMap.GetMIDINoteForPadAndEngine(0, engine));
    return StageMIDIEvent(frameOffset, noteOn ? kStatusNoteOn : kStatusNoteOff, note,
                          noteOn ? static_cast<int>(velocity) : 0, AudioThreadLog::e_droppingMIDINotes,
                          "SendVoiceMIDINote");
}

bool Kriel::StageVoiceMIDICC(double frameOffset, unsigned channel, unsigned controller, unsigned value)
{
    // Asked before the switch below, so full staging is logged and returns false even while
    // controllers are switched off.
    if (m_uOutgoingCount >= kMaxEventsPerBlock) {
        AudioThreadLog::Add(AudioThreadLog::e_droppingMIDICCs, "SendVoiceMIDICC");
        return false;
    }
    if (!m_bSendMIDICCs)
        return true;
    return StageMIDIEvent(frameOffset, kStatusController + static_cast<int>(channel & 0x0F),
                          static_cast<int>(controller), static_cast<int>(value), AudioThreadLog::e_droppingMIDICCs,
                          "SendVoiceMIDICC");
}

// The result ends here: the voice does not learn of a dropped note, which shows up only in the
// log.
void Kriel::SendVoiceMIDINote(double frameOffset, unsigned engine, unsigned, unsigned velocity, unsigned, bool on)
{
    StageVoiceMIDINote(frameOffset, engine, velocity, on);
}

void Kriel::SendVoiceMIDICC(double frameOffset, unsigned channel, unsigned controller, unsigned value)
{
    StageVoiceMIDICC(frameOffset, channel, controller, value);
}

bool Kriel::SendControlSurfaceShortMIDIMessage(double frameOffset, unsigned status, unsigned data1, unsigned data2)
{
    if (m_uOutgoingCount >= kMaxEventsPerBlock) {
        AudioThreadLog::Add(AudioThreadLog::e_droppingMIDINotes, "SendControlSurfaceShortMIDIMessage");
        return false;
    }
    const bool staged = StageMIDIEvent(frameOffset, static_cast<int>(status & 0xFF), static_cast<int>(data1),
                                       static_cast<int>(data2), AudioThreadLog::e_droppingMIDINotes,
                                       "SendControlSurfaceShortMIDIMessage");
    // The raw bytes go out unchanged.
    if (staged) {
        // The record just staged is the last one, hence the count less one. StageMIDIEvent has cut
        // its data bytes to seven bits, so they are written again whole.
        m_outgoingStaging[m_uOutgoingCount - 1].midiData[1] = static_cast<char>(data1);
        m_outgoingStaging[m_uOutgoingCount - 1].midiData[2] = static_cast<char>(data2);
    }
    return staged;
}

// Sets the count back after the call so the same slots can be filled again from 0. The list must
// exist; both callers check that first.
void Kriel::HandOutgoingListToHost()
{
    sendVstEventsToHost(m_pOutgoingList);
    m_pOutgoingList->numEvents = 0;
}

// Sends the staged events that fall into this block and keeps the others for later ones. Records
// are first marked as due or moved closer, then copied out in frame order, and finally the kept
// ones are moved together at the front.
void Kriel::ProcessVSTMIDIEventsSend(unsigned frames)
{
    V_GUARD_BEGIN
    ProcessSendActiveSensingIfNeeded(frames);
    if (m_uOutgoingCount == 0 || m_pOutgoingList == nullptr)
        return;
    m_pOutgoingList->numEvents = 0;
    bool carried = false;
    for (unsigned i = 0; i < m_uOutgoingCount; ++i) {
        VstMidiEvent& record = m_outgoingStaging[i];
        if (record.reserved1 == kStagingFree)
            continue;
        if (record.deltaFrames < static_cast<VstInt32>(frames)) {
            record.reserved1 = kStagingDue;
        } else {
            // Frames are counted from the start of the next block from here on: with 512 frames,
            // an event at 700 is kept and becomes 188.
            record.deltaFrames -= static_cast<VstInt32>(frames);
            carried = true;
        }
    }
    // Each pass finds the smallest due frame and sends every record at that frame, which gives
    // frame order without memory for a sort. Records of the same frame go out in the order they
    // were staged. A pass frees at least the record it found, so the loop ends.
    for (;;) {
        VstInt32 smallest = 0;
        bool found = false;
        for (unsigned i = 0; i < m_uOutgoingCount; ++i) {
            const VstMidiEvent& record = m_outgoingStaging[i];
            if (record.reserved1 != kStagingDue)
                continue;
            if (!found || record.deltaFrames < smallest) {
                smallest = record.deltaFrames;
                found = true;
                // No staged frame is negative, neither when staged nor after being carried over,
                // so nothing can come before 0 and the search may stop.
                if (smallest <= 0)
                    break;
            }
        }
        if (!found)
            break;
        for (unsigned i = 0; i < m_uOutgoingCount; ++i) {
            VstMidiEvent& record = m_outgoingStaging[i];
            if (record.reserved1 != kStagingDue || record.deltaFrames != smallest)
                continue;
            // Allocated with more than the two entries the array is declared with.
            VstEvent** slots = m_pOutgoingList->events;
            VstEvent* slot = slots[m_pOutgoingList->numEvents];
            std::memcpy(slot, &record, sizeof(VstMidiEvent));
            // The state is only for the staging area, so the host's copy gets a cleared byte.
            reinterpret_cast<VstMidiEvent*>(slot)->reserved1 = 0;
            // Added to the copy alone; the staged frame must stay as it is for the comparison with
            // smallest.
            slot->deltaFrames += static_cast<VstInt32>(m_uiSendOffset);
            ++m_pOutgoingList->numEvents;
            // Keeps the next pass and the compaction from taking this record again.
            record.reserved1 = kStagingFree;
            // A block with 70 due events goes out as 32, 32 and 6, followed by the empty closing
            // call.
            if (m_pOutgoingList->numEvents == kEventsPerHandOver)
                HandOutgoingListToHost();
        }
        // Real traffic makes active sensing unnecessary for a while, so each frame sent reloads
        // its countdown.
        m_liActiveSensingCountdown = m_liActiveSensingInterval;
    }
    // What is left, then the closing call, which is empty when nothing was left.
    if (m_pOutgoingList->numEvents > 0)
        HandOutgoingListToHost();
    HandOutgoingListToHost();
    if (carried) {
        unsigned kept = 0;
        for (unsigned i = 0; i < m_uOutgoingCount; ++i) {
            if (m_outgoingStaging[i].reserved1 == kStagingFree)
                continue;
            // kept never runs ahead of i, so a record is moved before its place can be
            // overwritten, and the order is preserved.
            if (kept != i)
                m_outgoingStaging[kept] = m_outgoingStaging[i];
            ++kept;
        }
        // The records behind the kept ones may be leftovers of the shift that still say queued.
        for (unsigned i = kept; i < m_uOutgoingCount; ++i)
            m_outgoingStaging[i].reserved1 = kStagingFree;
        m_uOutgoingCount = kept;
    } else {
        m_uOutgoingCount = 0;
    }
    V_GUARD_END("ProcessVSTMIDIEventsSend")
}

void Kriel::ProcessSendActiveSensingIfNeeded(unsigned)
{
    V_GUARD_BEGIN
    if (!m_bSendActiveSensing || m_pOutgoingList == nullptr)
        return;
    // Once below zero it stays there until a send reloads it, without running
    // out of range over a long silence.
    if (m_liActiveSensingCountdown >= 0)
        m_liActiveSensingCountdown -= m_liActiveSensingInterval;
    // Staged events take the place of the sensing byte, because any MIDI traffic shows a receiver
    // that the connection is alive.
    if (m_liActiveSensingCountdown >= 0 || m_uOutgoingCount != 0)
        return;
    // Writes straight into the first slot and bypasses the staging area. This must run before
    // ProcessVSTMIDIEventsSend fills the list, or it would overwrite an event waiting there.
    VstMidiEvent* event = reinterpret_cast<VstMidiEvent*>(m_pOutgoingList->events[0]);
    std::memset(event, 0, sizeof(VstMidiEvent));
    event->type = kVstMidiType;
    event->byteSize = 24;
    event->midiData[0] = static_cast<char>(kStatusActiveSensing);
    m_pOutgoingList->numEvents = 1;
    HandOutgoingListToHost();
    V_GUARD_END("ProcessSendActiveSensingIfNeeded")
}
