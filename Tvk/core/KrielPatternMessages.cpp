// The pattern messages of the synth side: edits of pattern slots, tracks and
// single steps on the audio thread, answered with e_updateTrack for the
// changed steps and the once-per-block e_updatePattern; and the pattern
// hand-over by which a pasted pattern built on the editor side takes the
// place of a live pattern's steps.

#include "core/Kriel.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"

#include "effects/Clipboard.h"
#include "effects/PatternAllocationMessage.h"

#include "VFoundation/VMethodGuard.h"

#include <cmath>

namespace {

// Item numbers arrive in messages as plain ints, so the handlers run this test before casting one
// to EStepGraphItems. Both ends count: -1 is refused, and so is kNumberOfGraphItems itself, the
// first value past the last item.
bool IsGraphItem(int item)
{
    return item >= 0 && item < Step::kNumberOfGraphItems;
}

// Both bounds are inclusive, so 1 and kMaxStepsPerPattern are accepted. The step count message and
// the pattern hand-over share this test, so neither can give a live pattern a length of 0.
bool IsPatternStepCount(int count)
{
    return count >= 1 && count <= Defines::kMaxStepsPerPattern;
}

// The types whose track index names a track: a pattern has track 0 only.
bool NamesTrack(MessageType::EMessageType type)
{
    // A type listed here is dropped by HandlePatternMessage when its track index is not 0. Other
    // types have their track index ignored: e_setStepOn, for instance, edits track 0 whatever the
    // message says. A new message that addresses a track has to be added to this list to get the
    // check.
    switch (type) {
    case MessageType::e_lockTrack:
    case MessageType::e_clearTrack:
    case MessageType::e_clearTrackAutomation:
    case MessageType::e_clearAllTrackAutomation:
    case MessageType::e_selectTrackSteps:
    case MessageType::e_x2PatternGraph:
    case MessageType::e_div2PatternGraph:
    case MessageType::e_setGraphRandomisation:
    case MessageType::e_setGraphScaling:
    case MessageType::e_setGraphCompression:
    case MessageType::e_setStepSelectionState:
        return true;
    default:
        return false;
    }
}

// The step of track 0 when it lies inside the track, else null.
Step* StepOfTrack(Track* track, int step)
{
    // The sign test comes before the cast, since a step of -1 would turn into a huge unsigned
    // index. The last valid step is GetNumberOfSteps() - 1: in a track of 16 steps, 15 gives a
    // step and 16 gives null.
    if (track == nullptr || step < 0 || step >= track->GetNumberOfSteps())
        return nullptr;
    return track->GetMutablePointerToStep(static_cast<unsigned>(step));
}

} // namespace

// How a case ends decides the answer. A break leads to PostPatternChangedMessage at the bottom; a
// return skips it, either because the message was refused or because the case or its helper has
// done its own posting. A new case must pick one of the two on purpose, or the editor gets no
// answer or one too many.
void Kriel::HandlePatternMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pMessagePort == nullptr)
        return;
    // E and S are the converted indices, used for the replies and for indexing slots. GetEngine
    // and GetPattern get the message's own indices instead, and a null from either ends the
    // handling before any case runs.
    const int E = ConvertEngineIndex(message->GetEngineIndex());
    const int S = ConvertPatternIndex(message->GetPatternIndex());
    if (GetEngine(message->GetEngineIndex()) == nullptr)
        return;
    StepPattern* P = GetPattern(message->GetPatternIndex(), message->GetEngineIndex());
    if (P == nullptr)
        return;
    const MessageType::EMessageType type = message->GetMessageType();
    const int trackIndex = message->GetTrackIndex();
    if (NamesTrack(type) && trackIndex != 0)
        return;
    MessagePort& port = *m_pMessagePort;
    // Not const, unlike value1, because the name and step state cases take an object out of this
    // value.
    SValue& value0 = message->GetValue0();
    const SValue& value1 = message->GetValue1();
    const unsigned slot = static_cast<unsigned>(S);
    const int step = message->GetStepIndex();
    Track* track = P->GetMutableTrack(0);
    // Set by the cases that may change which slots hold something, so that e_updatePatternStates
    // goes out as well as the pattern message.
    bool patternStates = false;

    switch (type) {
    case MessageType::e_startPattern:
        StartPattern(value1.ValueAsDouble(), slot);
        return;
    case MessageType::e_stopPattern:
        StopPattern(slot);
        return;
    case MessageType::e_setPatternSyncMode:
        SetPatternSyncMode(static_cast<StepPattern::EPatternSyncMode>(value0.ValueAsInt()), slot);
        break;
    case MessageType::e_setPatternPowerState:
    case MessageType::e_setPatternMonoMode:
    case MessageType::e_quantizeTrackTiming:
    case MessageType::e_quantizeTrackVelocity:
    case MessageType::e_setInstoGraphValue:
    case MessageType::e_setInstoMIDIGraphValue:
        break;
    case MessageType::e_lockPattern:
        // Each engine's pattern is toggled by itself, not set to a common state. If the slot is
        // locked in one engine and unlocked in another, the message swaps the two and they still
        // differ afterwards.
        for (Engine& engine : m_engines)
            engine.GetPattern(slot)->InvertLockState();
        break;
    case MessageType::e_clearPattern:
        ClearPattern(slot);
        return;
    case MessageType::e_clearAllPatterns:
        ClearAllPatterns();
        return;
    case MessageType::e_clearSelectedStepsInPattern:
        for (Engine& engine : m_engines)
            engine.GetPattern(slot)->DeleteAllEditorSelectedSteps();
        break;
    case MessageType::e_setPatternStepLength:
        for (Engine& engine : m_engines)
            engine.GetPattern(slot)->SetResolution(value0.ValueAsInt());
        break;
    case MessageType::e_setPatternName: {
        VObjectRef<VObject> name;
        // The name travels as an object, and the class passed here is what allows the cast to
        // FixedString below. If no such object can be taken, the name stays as it was and no
        // e_updatePatternName is posted.
        if (TakeObjectFromValue(value0, FixedString::TheClass(), name)) {
            P->SetNameOfPattern(*static_cast<FixedString*>(name.Get()));
            // Handed back only after SetNameOfPattern has read it, as the reference is given away
            // here.
            HandBackObject(name);
            port.PostMessageToEditor(MessageType::e_updatePatternName, E, -1, -1, S, -1, -1);
        }
        break;
    }
    case MessageType::e_setPatternStepCount: {
        // A count of 0 would divide by zero where the pattern's length is used.
        const int count = value0.ValueAsInt();
        // A locked pattern or a count out of range leaves the length alone, but the break still
        // reports the pattern, so a refused edit is answered like an accepted one.
        if (!P->IsObjectLocked() && IsPatternStepCount(count))
            P->SetNumberOfSteps(count, true);
        break;
    }
    case MessageType::e_lockTrack:
        track->InvertLockState();
        PostTrackChangeMessage(E, S, 0, -1);
        return;
    case MessageType::e_unlockAllTracks:
        // Sets the state where e_lockTrack toggles it, so repeating the message changes nothing
        // more. Track 0 is the pattern's only track, which is why one call covers all tracks.
        track->SetLockState(false);
        break;
    case MessageType::e_clearTrack:
        track->TurnOffAllSteps();
        PostTrackChangeMessage(E, S, 0, -1);
        return;
    case MessageType::e_setTrackMuteStatus:
        track->SetMuteStatus(value0.ValueAsBool());
        break;
    case MessageType::e_setTrackSoloStatus:
        track->SetSoloStatus(value0.ValueAsBool());
        break;
    case MessageType::e_clearTrackAutomation: {
        const int item = value0.ValueAsInt();
        if (!IsGraphItem(item))
            return;
        track->RevertGraphsToDefault(static_cast<Step::EStepGraphItems>(item));
        PostTrackChangeMessage(E, S, 0, -1);
        return;
    }
    case MessageType::e_clearAllTrackAutomation:
        track->RevertGraphsToDefault();
        PostTrackChangeMessage(E, S, 0, -1);
        return;
    case MessageType::e_clearAllPatternAutomation:
        P->RevertGraphsToDefault();
        break;
    case MessageType::e_nudgeTrackForward:
    case MessageType::e_nudgeTrackBackwards:
        // The track nudge also goes through NudgePattern, but for the addressed engine's pattern
        // only. The pattern nudge below makes the same call for this slot in all of m_engines.
        P->NudgePattern(type == MessageType::e_nudgeTrackForward);
        break;
    case MessageType::e_nudgeSelectedForward:
    case MessageType::e_nudgeSelectedBackwards:
        for (Engine& engine : m_engines)
            engine.GetPattern(slot)->NudgeSelected(type == MessageType::e_nudgeSelectedForward);
        break;
    case MessageType::e_nudgePatternForward:
    case MessageType::e_nudgePatternBackwards:
        for (Engine& engine : m_engines)
            engine.GetPattern(slot)->NudgePattern(type == MessageType::e_nudgePatternForward);
        break;
    case MessageType::e_clearPatternSelections:
        // Only engines whose ClearEditorSelections returns true get a track message, so engines
        // with nothing to report cause no traffic.
        for (int i = 0; i < kNumberOfEngines; ++i)
            if (m_engines[i].GetPattern(slot)->ClearEditorSelections())
                PostTrackChangeMessage(i, S, 0, -1);
        return;
    case MessageType::e_selectTrackSteps:
        P->SelectAllStepsOnTrack(0);
        PostTrackChangeMessage(E, S, 0, -1);
        return;
    case MessageType::e_moveSelectedStepsInPattern:
    case MessageType::e_copyMoveSelectedStepsInPattern:
        P->ShiftEditorSelectedSteps(value0.ValueAsInt(), value1.ValueAsInt(),
                                    type == MessageType::e_copyMoveSelectedStepsInPattern);
        break;
    case MessageType::e_pastePattern:
        // The slot's steps are not replaced by this call. It sends the clipboard's patterns to the
        // editor side, and the new steps arrive later through HandlePatternAllocationMessage,
        // which posts the pattern states again.
        PastePatterns(message->GetPatternIndex());
        patternStates = true;
        break;
    case MessageType::e_copyPatternTo:
    case MessageType::e_movePatternTo:
    case MessageType::e_swapPatterns:
        // The message's pattern index is the source and value0 is the target, for every engine in
        // turn. Moving 2 to 5 copies slot 2 over slot 5 and then turns off the steps of slot 2.
        // The copy has to come first, or slot 5 would receive the emptied steps.
        for (int i = 0; i < kNumberOfEngines; ++i) {
            StepPattern* source = GetPattern(message->GetPatternIndex(), i);
            StepPattern* target = GetPattern(value0.ValueAsInt(), i);
            // Moving a pattern onto itself would clear it.
            if (source == nullptr || target == nullptr || source == target)
                continue;
            if (type == MessageType::e_swapPatterns) {
                target->SwapWith(*source, false);
            } else {
                target->CopyFrom(*source, false);
                if (type == MessageType::e_movePatternTo)
                    source->TurnOffAllSteps();
            }
        }
        patternStates = true;
        break;
    case MessageType::e_x2PatternGraph:
    case MessageType::e_div2PatternGraph: {
        const int item = value0.ValueAsInt();
        if (!IsGraphItem(item))
            return;
        if (type == MessageType::e_x2PatternGraph)
            P->X2Graphs(0, static_cast<Step::EStepGraphItems>(item));
        else
            P->Div2Graphs(0, static_cast<Step::EStepGraphItems>(item));
        // The range runs from 0 to the step count read after the edit, with the end exclusive.
        // This case posts the track and then breaks, so the pattern message follows too.
        PostTrackChangeMessage(E, S, 0, item, 0, P->GetNumberOfSteps());
        break;
    }
    case MessageType::e_setGraphRandomisation:
    case MessageType::e_setGraphScaling:
    case MessageType::e_setGraphCompression: {
        // The order of the values is the reverse of e_setStepGraphState: here value0 is the amount
        // and value1 the graph item. Reading them the wrong way round would still compile and
        // would turn an amount into an item number.
        const int item = value1.ValueAsInt();
        if (!IsGraphItem(item))
            return;
        const float amount = value0.ValueAsFloat();
        const Step::EStepGraphItems graphItem = static_cast<Step::EStepGraphItems>(item);
        if (type == MessageType::e_setGraphRandomisation)
            track->SetRandomisationAmount(amount, graphItem);
        else if (type == MessageType::e_setGraphScaling)
            track->SetScaleAmount(amount, graphItem);
        else
            track->SetCompressionAmount(amount, graphItem);
        break;
    }
    case MessageType::e_setStepOn:
    case MessageType::e_setStepOff:
        // For e_setStepOff the velocity passed is 0, and SetStepState does not read it on that
        // path. A step index of -1 becomes a large unsigned number here; SetStepState casts it
        // back to int, and StepOfTrack then refuses it as negative.
        SetStepState(type == MessageType::e_setStepOn, static_cast<unsigned>(E), slot, static_cast<unsigned>(step),
                     type == MessageType::e_setStepOn ? value0.ValueAsFloat() : 0.0f);
        return;
    case MessageType::e_setStepState:
        CopyStepState(message, static_cast<unsigned>(E), slot, static_cast<unsigned>(step));
        return;
    case MessageType::e_setStepVelocity:
        SetStepGraphState(static_cast<unsigned>(E), slot, static_cast<unsigned>(step), value0.ValueAsFloat(),
                          Step::e_velocity);
        return;
    case MessageType::e_setStepGraphState: {
        const int item = value0.ValueAsInt();
        if (!IsGraphItem(item))
            return;
        SetStepGraphState(static_cast<unsigned>(E), slot, static_cast<unsigned>(step), value1.ValueAsFloat(),
                          static_cast<Step::EStepGraphItems>(item));
        return;
    }
    case MessageType::e_setStepSelectionState:
        // StepOfTrack serves only as a range check here; the edit itself goes through the pattern.
        // The posted range is half open, so step 3 is reported as 3 to 4.
        if (StepOfTrack(track, step) != nullptr) {
            P->SetStepSelectionState(static_cast<unsigned>(step), 0, value0.ValueAsBool());
            PostTrackChangeMessage(E, S, 0, -1, step, step + 1);
        }
        return;
    case MessageType::e_setGraphState: {
        // Graph engines are held apart from m_engines, so the P and track found above are not the
        // ones edited in this case.
        GraphEngine* graph = GetGraphEngine(E);
        if (graph == nullptr)
            return;
        StepPattern* pattern = graph->GetPattern(slot);
        Track* graphTrack = pattern != nullptr ? pattern->GetMutableTrack(0) : nullptr;
        Step* graphStep = StepOfTrack(graphTrack, step);
        if (pattern != nullptr && !pattern->IsObjectLocked() && graphStep != nullptr &&
            !graphTrack->IsObjectLocked())
            graphStep->SetGraphStatus(Step::e_velocity, value0.ValueAsFloat());
        // Posted even when a lock or a bad step index refused the edit. The message names the step
        // but not its value, and unlike PostTrackChangeMessage it goes out whether or not the slot
        // is the current one.
        port.PostMessageToEditor(MessageType::e_updateGraphTrack, E, -1, -1, S, 0, -1, SValue(-1), SValue(step),
                                 SValue(step + 1));
        break;
    }
    default:
        return;
    }
    if (patternStates)
        port.PostMessageToEditor(MessageType::e_updatePatternStates, -1, -1, -1, -1, -1, -1);
    PostPatternChangedMessage();
    V_GUARD_END("HandlePatternMessage")
}

void Kriel::SelectPattern(unsigned slot)
{
    V_GUARD_BEGIN
    if (slot >= static_cast<unsigned>(Engine::kNumberOfPatterns))
        return;
    // One index walks both arrays: values below kNumberOfEngines pick an engine, and
    // kNumberOfEngines itself picks graph engine 0. All of them switch to the same slot in one
    // call.
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index) {
        Engine& owner = index < kNumberOfEngines ? static_cast<Engine&>(m_engines[index])
                                                 : static_cast<Engine&>(m_graphEngines[index - kNumberOfEngines]);
        EngineState& state = owner.GetEngineState();
        const int current = state.GetCurrentPattern();
        // The old pattern must be looked up before SetCurrentPattern, which overwrites the only
        // record of it. A current index out of range gives null, and then there is no gate to
        // close.
        const StepPattern* old =
            current >= 0 && current < Engine::kNumberOfPatterns ? owner.GetPattern(static_cast<unsigned>(current))
                                                                : nullptr;
        if (old != nullptr && (old->GetSyncMode() == StepPattern::e_syncGate ||
                               old->GetSyncMode() == StepPattern::e_syncGateRestart)) {
            // The sequencer's gate is shared by all engines, while the one in EngineState belongs
            // to this owner alone. Closing comes before the new pattern's sync mode is read, so a
            // slave pattern can open both again below.
            m_stepSequencer.SetSyncPatternGateState(false);
            state.SetGateEnabled(false);
        }
        state.SetCurrentPattern(slot);
        const StepPattern* pattern = owner.GetPattern(slot);
        if (pattern == nullptr)
            continue;
        switch (pattern->GetSyncMode()) {
        case StepPattern::e_syncSlave:
            m_stepSequencer.SetSyncPatternGateState(true);
            state.SetGateEnabled(true);
            break;
        // Opens the gate as e_syncSlave does, but also returns the step and swing step to 0 and
        // asks for a resync, so that the pattern begins at its first step.
        case StepPattern::e_syncSlaveRestart:
            m_stepSequencer.SetSyncPatternGateState(true);
            m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetGateEnabled(true);
            state.SetCurrentStep(0);
            state.SetCurrentSwingStep(0);
            state.SetNeedsResync(true);
            break;
        default:
            break;
        }
        // The trigger position is the start of the pattern cycle that contains the song position,
        // not the position itself, so a pattern chosen midway keeps to the grid. At position 13
        // with a length of 4 quarter notes, fmod gives 1 and the trigger is 12; a tempo multiplier
        // of 2 makes the length 8, the remainder 5 and the trigger 8. Since fmod keeps the sign of
        // the position, -1 with length 4 gives 0.
        const double position = m_timeInfo.m_dSubBlockSongPosition;
        const double length = pattern->GetPatternLengthInQN() * owner.GetTempoMultiplierFloat();
        // A pattern of no length starts where the position is.
        state.SetPatternTriggerPPQPos(length > 0.0 ? position - std::fmod(position, length) : position);
    }
    // One message stands for all engines, carrying the current pattern of engine 0.
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, 0, -1,
                                            m_engines[0].GetEngineState().GetCurrentPattern(), -1, -1);
    V_GUARD_END("SelectPattern")
}

// Sends each engine's clipboard pattern to the editor side with the number of the slot it is meant
// for. The message port is used without a test, as HandlePatternMessage has already made one;
// another caller would have to do the same.
void Kriel::PastePatterns(int pattern)
{
    if (m_pClipboard == nullptr)
        return;
    for (int i = 0; i < kNumberOfEngines; ++i) {
        VObjectRingBufferTmpl<StepPattern>& ring = *m_pClipboard->m_patternCopies[i];
        StepPattern* popped = nullptr;
        // An empty ring skips this engine only, so a clipboard filled for some engines still
        // pastes those.
        if (!ring.Pop(&popped) || popped == nullptr)
            continue;
        VObjectRef<VObject> copy(popped, true);
        // If no message can be had, this engine's paste is dropped, but the pattern still goes
        // back into the ring below.
        if (TrackAllocationMessage* request = m_pMessagePort->GetMessageOfClass<TrackAllocationMessage>()) {
            request->SetIndicies(i, -1, -1, pattern, -1, -1);
            request->SetPattern(popped);
            m_pMessagePort->PostMessageToEditor(request);
            request->Release();
        }
        // The clipboard keeps its pattern for further pastes.
        if (ring.Push(popped))
            copy.Exchange(nullptr);
        else
            HandBackObject(copy);
    }
}

void Kriel::HandlePatternAllocationMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(PatternAllocationMessage::TheClass()))
        return;
    PatternAllocationMessage* allocation = static_cast<PatternAllocationMessage*>(message);
    StepPattern* held = allocation->GetPattern();
    const int slot = allocation->GetPatternIndex();
    // Stays null for an ordinary engine. Further down, a non-null graph is also what decides
    // whether PostGraphTrackChanged is called.
    GraphEngine* graph = allocation->IsForGraphEngine() ? GetGraphEngine(allocation->GetEngineIndex()) : nullptr;
    StepPattern* target = nullptr;
    if (!allocation->IsForGraphEngine())
        target = GetPattern(slot, allocation->GetEngineIndex());
    else if (graph != nullptr && slot >= 0 && slot < Engine::kNumberOfPatterns)
        target = graph->GetPattern(static_cast<unsigned>(slot));
    // Unused, the pattern goes back with the message.
    if (held == nullptr || target == nullptr)
        return;
    // This returns nothing and may refuse, for example when the target is locked. The held pattern
    // is handed back and the messages are posted in either case.
    AllocatePattern1ToPattern2(held, target, allocation->GetKeepSteps());
    // The local reference is made before the message drops its pointer, so the pattern is held
    // throughout until HandBackObject receives it. The message then no longer carries the pattern.
    VObjectRef<VObject> pattern(held);
    allocation->SetPattern(nullptr);
    HandBackObject(pattern);
    if (graph != nullptr)
        PostGraphTrackChanged(allocation->GetEngineIndex());
    PostPatternChangedMessage();
    m_pMessagePort->PostMessageToEditor(MessageType::e_updatePatternStates, -1, -1, -1, -1, -1, -1);
    V_GUARD_END("HandlePatternAllocationMessage")
}

// Moves the source's step array into the target instead of copying steps one by one. Every check
// comes before the first write, so a refusal leaves both patterns as they were. A source that
// claims 32 steps with an array of 16 is refused; 16 steps in an array of 16 pass.
void Kriel::AllocatePattern1ToPattern2(StepPattern* source, StepPattern* target, bool keepContents)
{
    V_GUARD_BEGIN
    if (source == nullptr || target == nullptr || source == target || target->IsObjectLocked())
        return;
    Track* from = source->GetMutableTrack(0);
    Track* to = target->GetMutableTrack(0);
    StepArray* steps = from != nullptr ? from->GetSteps() : nullptr;
    // The steps must hold the pattern: a shorter array would be read past its end.
    if (to == nullptr || steps == nullptr || !IsPatternStepCount(source->GetNumberOfSteps()) ||
        source->GetNumberOfSteps() > steps->Count())
        return;
    target->SetNumberOfSteps(source->GetNumberOfSteps(), false);
    VObjectRef<StepArray> old;
    // The array that was live until now comes out through old, to be handed back below. The
    // keepContents flag is simply passed on from the allocation message.
    to->SetAllocatedSteps(steps, old, keepContents);
    to->SetMuteStatus(from->IsMuted());
    to->SetSoloStatus(from->IsSoloed());
    if (old.Get() != nullptr) {
        // HandBackObject works on a reference to VObject, so the old array changes over to one.
        // The new reference is taken before the first lets go, which keeps the array held in
        // between.
        VObjectRef<VObject> replaced(old.Get());
        old.Exchange(nullptr);
        HandBackObject(replaced);
    }
    target->CopyStateFrom(*source);
    // The source must give up the array last. The target now plays from it, and the source is
    // about to be handed back by the caller; if it still held the steps, both patterns would share
    // them.
    from->ReleaseSteps();
    V_GUARD_END("AllocatePattern1ToPattern2")
}

void Kriel::ClearPattern(unsigned slot)
{
    for (Engine& engine : m_engines)
        if (StepPattern* pattern = engine.GetPattern(slot))
            pattern->TurnOffAllSteps();
    // The answer reports the current pattern of engine 0, not the cleared slot: clearing slot 7
    // while slot 2 is selected posts 2.
    PostFirstEnginePatternSelected();
}

void Kriel::ClearAllPatterns()
{
    for (Engine& engine : m_engines)
        engine.ClearAllPatterns();
    PostFirstEnginePatternSelected();
}

void Kriel::PostFirstEnginePatternSelected()
{
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1,
                                        m_engines[0].GetEngineState().GetCurrentPattern(), -1, -1);
}

// ---------------------------------------------------------------- single steps

void Kriel::SetStepState(bool on, unsigned engine, unsigned slot, unsigned step, float velocity)
{
    // An engine, slot or step that does not exist ends up as a null target through this chain. The
    // edit is then skipped, as it is under a lock, but the track message below is still attempted.
    Engine* owner = GetEngine(static_cast<int>(engine));
    StepPattern* pattern = owner != nullptr ? owner->GetPattern(slot) : nullptr;
    Track* track = pattern != nullptr ? pattern->GetMutableTrack(0) : nullptr;
    Step* target = StepOfTrack(track, static_cast<int>(step));
    if (target != nullptr && !pattern->IsObjectLocked() && !track->IsObjectLocked()) {
        if (on) {
            target->SetStepOn();
            // Velocity is set after the step is switched on, so the value from the message is the
            // one that remains.
            target->SetGraphStatus(Step::e_velocity, velocity);
        } else if (target->IsSelectedInEditor()) {
            // Switching off one selected step deletes the whole selection. With steps 2, 5 and 9
            // selected, off for step 5 clears all three, while off for the unselected step 4
            // touches step 4 alone.
            pattern->DeleteAllEditorSelectedSteps();
        } else {
            target->SetStepOff();
        }
    }
    PostTrackChangeMessage(static_cast<int>(engine), static_cast<int>(slot), 0, -1, static_cast<int>(step),
                           static_cast<int>(step) + 1);
}

void Kriel::SetStepGraphState(unsigned engine, unsigned slot, unsigned step, float value, Step::EStepGraphItems item)
{
    Engine* owner = GetEngine(static_cast<int>(engine));
    StepPattern* pattern = owner != nullptr ? owner->GetPattern(slot) : nullptr;
    Track* track = pattern != nullptr ? pattern->GetMutableTrack(0) : nullptr;
    Step* target = StepOfTrack(track, static_cast<int>(step));
    // The new value is turned into an offset when the step is selected. If it stands at 0.5 and
    // 0.75 is asked for, all selected steps move by 0.25, so another at 0.25 is sent to 0.5. An
    // unselected step just takes the value.
    if (target != nullptr && IsGraphItem(item) && !pattern->IsObjectLocked() && !track->IsObjectLocked()) {
        // A selected step moves every selected step by the same amount.
        if (target->IsSelectedInEditor())
            pattern->OffsetEditorSelectedStepGraphsBy(value - target->GetGraphStatus(item), item);
        else
            target->SetGraphStatus(item, value);
    }
    PostTrackChangeMessage(static_cast<int>(engine), static_cast<int>(slot), 0, -1, static_cast<int>(step),
                           static_cast<int>(step) + 1);
}

void Kriel::CopyStepState(Message* message, unsigned engine, unsigned slot, unsigned step)
{
    Engine* owner = GetEngine(static_cast<int>(engine));
    StepPattern* pattern = owner != nullptr ? owner->GetPattern(slot) : nullptr;
    // A locked pattern ends here without a track message and with the step object still in the
    // message, whereas a locked track is noticed only after the object has been taken.
    if (message == nullptr || pattern == nullptr || pattern->IsObjectLocked())
        return;
    Track* track = pattern->GetMutableTrack(0);
    VObjectRef<VObject> object;
    if (TakeObjectFromValue(message->GetValue0(), Step::TheClass(), object)) {
        Step* target = StepOfTrack(track, static_cast<int>(step));
        if (target != nullptr && !track->IsObjectLocked())
            *target = *static_cast<Step*>(object.Get());
        // Once taken, the object is no longer the message's to return, so it is handed back
        // whether or not it was copied into the track.
        HandBackObject(object);
    }
    PostTrackChangeMessage(static_cast<int>(engine), static_cast<int>(slot), 0, -1, static_cast<int>(step),
                           static_cast<int>(step) + 1);
}

void Kriel::PostTrackChangeMessage(int engine, int slot, int track, int item, int first, int end)
{
    V_GUARD_BEGIN
    const EngineState* state = GetEngineState(engine);
    // Only the pattern an engine currently has selected is reported. An edit of slot 3 while slot
    // 0 is current changes the steps but posts nothing from here.
    if (state == nullptr || m_pMessagePort == nullptr || state->GetCurrentPattern() != slot)
        return;
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateTrack, engine, track, -1, slot, track, -1,
                                        SValue(item), SValue(first), SValue(end));
    V_GUARD_END("PostTrackChangeMessage")
}

// The depth goes to the engines and the graph engines alike, so that both swing together. The
// single message names the current engine and does not carry the depth.
void Kriel::SetSwingTemplateDepth(double depth)
{
    V_GUARD_BEGIN
    for (Engine& engine : m_engines)
        engine.SetSwingTemplateDepth(depth);
    for (GraphEngine& graph : m_graphEngines)
        graph.SetSwingTemplateDepth(depth);
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updateEngineSwing, m_liCurrentEngineIndex, -1, -1, -1, -1,
                                            -1);
    V_GUARD_END("SetSwingTemplateDepth")
}
