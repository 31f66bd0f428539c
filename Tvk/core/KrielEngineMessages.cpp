// The engine messages of the synth side: edits of one drum engine or one
// graph engine, carried out on the audio thread and answered with the
// editor's update messages. Objects arriving in values (names, swing
// templates) and engines taken from the clipboard go back to the editor side.

#include "core/Kriel.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"

#include "effects/Clipboard.h"

#include "model/SwingTemplate.h"

#include "VFoundation/VMethodGuard.h"

namespace {

// Index ranges of the values that address fixed arrays.
bool IsMacroControl(int control)
{
    return control >= 0 && control < Engine::kNumberOfControls;
}

// Refuses -1 above all, which the cast to unsigned in the trigger row would turn into a huge
// index.
bool IsEngineLFO(int lfo)
{
    return lfo >= 0 && lfo < 2;
}

bool IsEngineParameter(int parameter)
{
    return parameter >= 0 && parameter < Engine::kNumberOfEngineParameters;
}

bool IsModulationCell(int source)
{
    return source >= 0 && source < Engine::kNumberOfModulationCells;
}

// -1 stands for every source.
bool IsModulationCellOrAll(int source)
{
    return source == -1 || IsModulationCell(source);
}

// The upper bound is the same limit that e_resetGraphEnginePatterns uses when it walks a track's
// steps.
bool IsGraphStepCount(int count)
{
    return count >= 1 && count <= Defines::kMaxStepsPerPattern;
}

} // namespace

// Finds the addressed engine once, then lets each row check its own values before they are cast or
// used as an index. A row that breaks out on bad input still reaches the mixer update after the
// switch, unless it cleared tail beforehand, so the editor falls back to what the engine really
// holds.
void Kriel::HandleEngineMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pMessagePort == nullptr)
        return;
    // The index with the current-engine placeholder resolved. Replies and the spare states need
    // it, since the index in the message may still be the placeholder.
    const int e = ConvertEngineIndex(message->GetEngineIndex());
    Engine* engine = GetEngine(message->GetEngineIndex());
    if (engine == nullptr)
        return;
    MessagePort& port = *m_pMessagePort;
    // Mutable, unlike the other two, because TakeObjectFromValue empties it once the object in it
    // has been taken.
    SValue& value0 = message->GetValue0();
    const SValue& value1 = message->GetValue1();
    const SValue& value2 = message->GetValue2();
    // Graph rows address graph engine e, which must be one of the four.
    GraphEngine* graph = GetGraphEngine(e);
    // Cleared by the rows that answer with an update of their own and need no mixer refresh.
    bool tail = true;

    switch (message->GetMessageType()) {
    case MessageType::e_muteEngine:
        SetEngineMuteStatus(e, value0.ValueAsBool());
        break;
    case MessageType::e_soloEngine:
        SetEngineSoloStatus(e, value0.ValueAsBool());
        break;
    case MessageType::e_setEngineName: {
        VObjectRef<VObject> name;
        if (!TakeObjectFromValue(value0, FixedString::TheClass(), name))
            break;
        // Read before the hand-back, since HandBackObject leaves name empty and the editor side
        // may free the object from then on.
        engine->SetName(static_cast<FixedString*>(name.Get())->GetString());
        HandBackObject(name);
        port.PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, m_liCurrentEngineIndex, 0, -1,
                                 GetCurrentPatternIndexOfCurrentEngine(), -1, -1);
        break;
    }
    case MessageType::e_setEngineGain:
        engine->SetGain(value0.ValueAsFloat());
        break;
    case MessageType::e_setEnginePan:
        engine->SetPan(value0.ValueAsFloat());
        break;
    case MessageType::e_setEngineOutput:
        engine->SetOutputLocation(value0.ValueAsInt());
        break;
    case MessageType::e_setEngineTempoNum:
    case MessageType::e_setEngineTempoDenom: {
        // The engine keeps its value for anything outside 1..16.
        const int value = value0.ValueAsInt();
        // Zero and negative numbers stop here because the cast would turn -1 into 4294967295. The
        // upper limit is left to the engine.
        if (value > 0) {
            if (message->GetMessageType() == MessageType::e_setEngineTempoNum)
                engine->SetTempoNumerator(static_cast<unsigned>(value));
            else
                engine->SetTempoDenominator(static_cast<unsigned>(value));
        }
        // Sent for a refused value too. The message carries the engine index and no value, so the
        // editor has to look up what the engine kept.
        port.PostMessageToEditor(MessageType::e_updateEngineMultiplier, e, -1, -1, -1, -1, -1);
        tail = false;
        break;
    }
    case MessageType::e_setEngineSwingTemplateDepth:
        // The depth is passed on without an engine index; e only decides whose mixer update
        // follows.
        SetSwingTemplateDepth(value0.ValueAsDouble());
        break;
    case MessageType::e_setEngineSwingTemplate: {
        VObjectRef<VObject> object;
        if (!TakeObjectFromValue(value0, SwingTemplate::TheClass(), object))
            break;
        // A reference into object, so both loops below must be done before the hand-back.
        const SwingTemplate& swing = *static_cast<SwingTemplate*>(object.Get());
        // The template goes to every drum engine and every graph engine, whichever engine the
        // message addressed.
        for (int i = 0; i < kNumberOfEngines; ++i) {
            m_engines[i].GetSwingTemplate() = swing;
            port.PostMessageToEditor(MessageType::e_updateEngineMixer, i, -1, -1, -1, -1, -1);
        }
        for (GraphEngine& graphEngine : m_graphEngines)
            graphEngine.GetSwingTemplate() = swing;
        HandBackObject(object);
        break;
    }
    case MessageType::e_pasteEngine:
        PasteEngine(*engine);
        break;
    case MessageType::e_loadEngine:
        LoadEngine(*engine, e);
        break;
    case MessageType::e_loadGraphEngine: {
        GraphEngine* popped = nullptr;
        // The graph check comes first, so an engine waiting in the clipboard is not popped when e
        // is no graph slot.
        if (graph == nullptr || m_pClipboard == nullptr || !m_pClipboard->PopLoadingGraphEngine(&popped, e))
            break;
        VObjectRef<VObject> loaded(popped, true);
        graph->CopyFrom(*popped, false);
        port.PostMessageToEditor(MessageType::e_updateGraphTrack, e, -1, -1, -1, -1, -1);
        HandBackObject(loaded);
        break;
    }
    case MessageType::e_resetEngine: {
        EngineState& spare = m_spareEngineStates[e];
        // The engine state is kept across the reset: copied to a spare, then written back. The
        // spare exists beforehand for each engine, so the audio thread does not have to create one
        // here.
        spare.CopyFrom(engine->GetEngineState());
        engine->ResetState(false);
        // Back on the grid a new engine starts on.
        PutPitchOnItsStep(*engine);
        // Comes after both calls above, so whatever they did to the engine state is overwritten
        // while the rest of the engine stays reset. The pattern and power read next are therefore
        // those from before the reset.
        engine->GetEngineState().CopyFrom(spare);
        PostPatternChangedMessage();
        const int pattern = engine->GetEngineState().GetCurrentPattern();
        const bool power = engine->GetEngineState().IsPatternPowerOn();
        port.PostMessageToEditor(MessageType::e_updatePattern, e, 0, -1, pattern, -1, -1);
        port.PostMessageToEditor(MessageType::e_updateSelectedEngineChanged, e, 0, -1, -1, -1, -1, SValue(power));
        port.PostMessageToEditor(MessageType::e_updateSelectedPadChanged, e, 0, -1, -1, -1, -1);
        port.PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, e, 0, -1, pattern, -1, -1);
        port.PostMessageToEditor(MessageType::e_updateEnginePatternPowerChanged, e, -1, -1, -1, -1, -1,
                                 SValue(power));
        // The effective mute is derived from the engines, so it is worked out again once the reset
        // is complete.
        RecalculateMixerEffectiveMuteStatus();
        break;
    }
    case MessageType::e_resetGraphEngine:
        if (graph == nullptr)
            break;
        // Unlike e_resetEngine, this row does not keep the state but initializes it along with the
        // rest.
        graph->GetEngineState().Initialize();
        graph->ResetState(false);
        PostGraphTrackChanged(e);
        break;
    case MessageType::e_resetGraphEnginePatterns: {
        StepPattern* pattern = graph != nullptr ? graph->GetPattern(static_cast<unsigned>(
                                                      ConvertPatternIndex(message->GetPatternIndex())))
                                                : nullptr;
        // Covers both a missing graph engine and a pattern index that GetPattern does not accept.
        if (pattern == nullptr)
            break;
        Track* track = pattern->GetMutableTrack(0);
        // Runs to the fixed maximum and not to the pattern's current length. Otherwise steps
        // beyond a shortened length would keep their old values and show up again when
        // e_setGraphStepCount raises the count. Only the e_velocity value of track 0 is touched.
        for (unsigned s = 0; track != nullptr && s < static_cast<unsigned>(Defines::kMaxStepsPerPattern); ++s)
            if (Step* step = track->GetMutablePointerToStep(s))
                step->SetGraphStatus(Step::e_velocity, 0.0f);
        PostGraphTrackChanged(e);
        break;
    }
    case MessageType::e_lockAllPatterns:
        engine->GloballyLockAllPatterns();
        PostPatternChangedMessage();
        port.PostMessageToEditor(MessageType::e_updatePatternStates, -1, -1, -1, -1, -1, -1);
        break;
    case MessageType::e_setEngineParameter: {
        const int parameter = value0.ValueAsInt();
        const int source = value1.ValueAsInt();
        // Cleared ahead of the range checks, so a refused parameter gets no answer at all.
        tail = false;
        // A source of -1 is refused here: a value can be set for one source at a time, while the
        // removal rows also accept every source at once.
        if (!IsEngineParameter(parameter) || !IsModulationCell(source))
            break;
        engine->SetEngineParameter(static_cast<Engine::EEngineParameters>(parameter),
                                   static_cast<Defines::EModulationSources>(source), value2.ValueAsFloat());
        // The answer repeats the value from the message; it is not read back from the engine.
        port.PostMessageToEditor(MessageType::e_updateEngineParameter, e, -1, -1, -1, -1, -1, SValue(parameter),
                                 SValue(source), SValue(value2.ValueAsFloat()));
        break;
    }
    case MessageType::e_setEngineChokeGroup:
        engine->SetChokeGroup(value0.ValueAsInt());
        break;
    case MessageType::e_setEngineLinkGroup:
        engine->SetLinkGroup(value0.ValueAsInt());
        break;
    case MessageType::e_setEngineChokeSelf:
        engine->SetCutsSelf(value0.ValueAsBool());
        break;
    case MessageType::e_setEngineSourceName: {
        const int control = value1.ValueAsInt();
        VObjectRef<VObject> name;
        // The order matters. With a bad control the name is never taken, stays in the message's
        // value, and nothing has to be handed back.
        if (!IsMacroControl(control) || !TakeObjectFromValue(value0, FixedString::TheClass(), name))
            break;
        engine->SetControlName(static_cast<unsigned>(control), static_cast<FixedString*>(name.Get())->GetString());
        HandBackObject(name);
        port.PostMessageToEditor(MessageType::e_updateEngineControlSource, e, -1, -1, -1, -1, -1, SValue(control));
        break;
    }
    case MessageType::e_setEngineSourceValue: {
        // The index comes in value1 and the new value in value0, whereas e_setEngineParameter puts
        // its indices first.
        const int control = value1.ValueAsInt();
        if (!IsMacroControl(control))
            break;
        engine->SetControlValue(static_cast<unsigned>(control), value0.ValueAsFloat());
        port.PostMessageToEditor(MessageType::e_updateEngineControlSource, e, -1, -1, -1, -1, -1, SValue(control));
        break;
    }
    case MessageType::e_setEngineLFOTrigger: {
        const int lfo = value1.ValueAsInt();
        if (IsEngineLFO(lfo))
            engine->SetRetriggersLFO(static_cast<unsigned>(lfo), value0.ValueAsBool());
        break;
    }
    case MessageType::e_setEngineIPTRate:
    case MessageType::e_setEngineIPTCount:
        // Both types share a row because the same transformer update answers them; the type is
        // asked again only to pick the setter.
        if (message->GetMessageType() == MessageType::e_setEngineIPTRate)
            engine->SetTransformerRate(value0.ValueAsFloat());
        else
            engine->SetTransformerCount(value0.ValueAsFloat());
        port.PostMessageToEditor(MessageType::e_updateEngineInputTransformer, e, -1, -1, -1, -1, -1);
        tail = false;
        break;
    case MessageType::e_setModSourcePolarMode: {
        const int source = value0.ValueAsInt();
        if (IsModulationCell(source))
            engine->SetModulationSourcePolarState(static_cast<Defines::EModulationSources>(source),
                                                  value1.ValueAsBool());
        break;
    }
    case MessageType::e_removeModFromParameter: {
        const int parameter = value0.ValueAsInt();
        const int source = value1.ValueAsInt();
        if (!IsEngineParameter(parameter) || !IsModulationCellOrAll(source))
            break;
        // The source stays a plain int here, without the enum cast of e_setEngineParameter,
        // because -1 for every source has to get through.
        engine->RemoveModulationFromParameter(parameter, source);
        port.PostMessageToEditor(MessageType::e_updateEngineParameter, e, -1, -1, -1, -1, -1, SValue(parameter),
                                 SValue(source));
        break;
    }
    case MessageType::e_removeModDestinations: {
        const int source = value0.ValueAsInt();
        if (!IsModulationCellOrAll(source))
            break;
        engine->RemoveModulationDestinations(source);
        port.PostMessageToEditor(MessageType::e_updateEngineParameter, e, -1, -1, -1, -1, -1, SValue(source),
                                 SValue(-1));
        // The effect chain is refreshed as well, which removing from a single parameter does not
        // ask for.
        port.PostMessageToEditor(MessageType::e_updateEffectChain, e, -1, -1, -1, -1, -1);
        break;
    }
    case MessageType::e_setGraphStepCount: {
        StepPattern* pattern = graph != nullptr ? graph->GetPattern(static_cast<unsigned>(
                                                      ConvertPatternIndex(message->GetPatternIndex())))
                                                : nullptr;
        // A count of 0 would divide by zero where the pattern's length is used.
        const int count = value0.ValueAsInt();
        if (pattern == nullptr || !IsGraphStepCount(count))
            break;
        pattern->SetNumberOfSteps(count, true);
        PostGraphTrackChanged(e);
        break;
    }
    default:
        // e_setEngineMode, e_lockAllPads: only the tail.
        break;
    }
    if (tail)
        port.PostMessageToEditor(MessageType::e_updateEngineMixer, e, -1, -1, -1, -1, -1);
    V_GUARD_END("HandleEngineMessage")
}

// Pops the copied engine, copies its audio parts into the target and tries to push it back. While
// it is out of the clipboard, no other taker can pop it in the middle of the copy.
void Kriel::PasteEngine(Engine& engine)
{
    if (m_pClipboard == nullptr)
        return;
    Engine* popped = nullptr;
    // With nothing copied the target stays as it is, and the caller still sends its mixer update.
    if (!m_pClipboard->m_engineCopy.Pop(&popped) || popped == nullptr)
        return;
    VObjectRef<VObject> copy(popped, true);
    engine.CopyAudioPartsFrom(*popped, false, true);
    // The clipboard keeps its engine for further pastes; when a newer copy
    // took the place meanwhile, this one goes to the editor side.
    if (m_pClipboard->m_engineCopy.Push(popped))
        copy.Exchange(nullptr);
    else
        HandBackObject(copy);
    const int e = engine.GetEngineIndex();
    // The port is used without a check: HandleEngineMessage has already returned when there is
    // none, and any new caller must ensure the same.
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, e, 0, -1,
                                        engine.GetEngineState().GetCurrentPattern(), -1, -1);
    RecalculateMixerEffectiveMuteStatus();
}

// Installs the engine waiting in the clipboard for slot e. The caller must pass the engine of that
// same slot, because the pop and the updates go by e while the copy goes into engine.
void Kriel::LoadEngine(Engine& engine, int e)
{
    Engine* popped = nullptr;
    if (m_pClipboard == nullptr || !m_pClipboard->PopLoadingEngine(&popped, e))
        return;
    VObjectRef<VObject> loaded(popped, true);
    // A drum slot takes a drum engine only: a graph engine goes back unused.
    if (!popped->IsMemberOfClass(Engine::TheClass())) {
        // Handed back and not simply dropped, since leaving the scope could let go of the last
        // reference on the audio thread.
        HandBackObject(loaded);
        return;
    }
    engine.CopyAudioPartsFrom(*popped, false, true);
    MessagePort& port = *m_pMessagePort;
    // Refers to the target and not to the loaded engine, so the updates below report the state as
    // it is after the copy.
    const EngineState& state = engine.GetEngineState();
    port.PostMessageToEditor(MessageType::e_updateAllPads, e, -1, -1, -1, -1, -1);
    port.PostMessageToEditor(MessageType::e_updateEngineMixer, e, -1, -1, -1, -1, -1);
    port.PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, e, 0, -1, state.GetCurrentPattern(), -1,
                             -1);
    port.PostMessageToEditor(MessageType::e_updateEnginePatternPowerChanged, e, -1, -1, -1, -1, -1,
                             SValue(state.IsPatternPowerOn()));
    port.PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, e, 0, -1, state.GetCurrentPattern(), -1,
                             -1);
    port.PostMessageToEditor(MessageType::e_updateEngineSwing, e, -1, -1, -1, -1, -1);
    // Must follow the copy, so that the patterns started are those the slot now holds.
    StartPatternsOnPlaybackStarted(e);
    RecalculateMixerEffectiveMuteStatus();
    // From here on the editor side may free the loaded engine, so popped must not be used any
    // more.
    HandBackObject(loaded);
}

// Expects the index of an existing graph engine and a port. The callers have made sure of both:
// they return to the switch early when the graph engine or its pattern is null.
void Kriel::PostGraphTrackChanged(int graph)
{
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateGraphTrack, graph, -1, -1, 0, 0, -1, SValue(-1),
                                        SValue(-1), SValue(-1));
}

// ---------------------------------------------------------------- objects in values

bool Kriel::TakeObjectFromValue(SValue& value, const VClass* expected, VObjectRef<VObject>& out)
{
    // On each failure, be it another type, a null object or the wrong class, false is returned
    // with out and the value unchanged, and the object stays with the message. A class derived
    // from the expected one is accepted.
    if (value.Type() != SValue::e_object)
        return false;
    VObject* object = value.ValueAsMutableObject();
    if (object == nullptr || !object->IsKindOfClass(expected))
        return false;
    // Held here first, so emptying the value frees nothing.
    out.Exchange(object);
    // The message no longer refers to the object, so its later release cannot affect it. The
    // caller now has to pass the object on through HandBackObject.
    value.SetValueToUnknown();
    return true;
}
