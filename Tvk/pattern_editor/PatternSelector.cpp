/*
 * Runs one pattern key. It shows the slot's state by swapping styles, describes the slot in a tool
 * tip, and plays a gated pattern by posting a start message on press and a stop message on
 * release. The control id serves as the slot number throughout, and the pattern comes from the
 * delegate's current engine, so a key without a delegate still takes presses but posts nothing. A
 * press that starts a pattern stores its engine and slot, and the release reads that pair before
 * anything else.
 */
#include "pattern_editor/PatternSelector.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "model/EngineState.h"
#include "model/MIDIMap.h"
#include "model/StepPattern.h"

#include "VMusic/VMIDI.h"

#include "VFoundation/VMethodGuard.h"

#include <cstdio>

V_DEFINE_CLASS_NAMED(PatternSelector, VCtrl::CtrlButton, "PatternSelector")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(PatternSelector)

namespace {

// Indexed by ESelectorState, so the order must follow the enum's values 0 to 3.
const char* const kStateStyleNames[PatternSelector::kNumberOfStates] = {
    "SelectorStyleNotAllocated", "SelectorStyleAllocated", "SelectorStyleEditing", "SelectorStyleSelected"};

bool IsGateMode(int mode)
{
    return mode == StepPattern::e_syncGate || mode == StepPattern::e_syncGateRestart;
}

} // namespace

PatternSelector::PatternSelector(VClass* pClass) : CtrlButton(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadStyles();
    // Needs LoadStyles to have run, since it takes the style from m_styles.
    SetSelectorState(m_state);
    V_GUARD_END("PatternSelector")
}

PatternSelector::~PatternSelector() {}

const char* PatternSelector::StyleNameOfState(ESelectorState state)
{
    return state >= 0 && state < kNumberOfStates ? kStateStyleNames[state] : "";
}

void PatternSelector::LoadStyles()
{
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfStates; ++i)
        m_styles[i] = VCtrl::CtrlStyle::FindStyleWithName(kStateStyleNames[i]);
    SetToolTipProvider(this);
    V_GUARD_END("LoadStyles")
}

void PatternSelector::SetSelectorState(ESelectorState state)
{
    V_GUARD_BEGIN
    if (state < 0 || state >= kNumberOfStates)
        return;
    m_state = state;
    SetStyle(m_styles[state]);
    Invalidate();
    V_GUARD_END("SetSelectorState")
}

const StepPattern* PatternSelector::KeyPattern()
{
    return m_pDelegate != nullptr ? m_pDelegate->GetPatternOfCurrentEngine(GetID()) : nullptr;
}

bool PatternSelector::IsKeyPatternGated()
{
    const StepPattern* pattern = KeyPattern();
    return pattern != nullptr && IsGateMode(pattern->GetSyncMode());
}

void PatternSelector::PostGateMessage(bool start, int engine, int pattern)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port == nullptr)
        return;
    if (start) {
        SValue phase;
        phase.SetValueToDouble(EngineState::kNoPhaseResync);
        port->PostMessageToSynth(MessageType::e_startPattern, engine, -1, -1, pattern, -1, -1, SValue(false), phase);
    }
    else
        port->PostMessageToSynth(MessageType::e_stopPattern, engine, -1, -1, pattern, -1, -1, SValue(false));
}

bool PatternSelector::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    VObjectRef<Ctrl> keep(this);
    if (!CtrlButton::OnMouseLButtonDown(point, modifiers))
        return false;
    // True only with a delegate, because KeyPattern gives null without one; that is why the
    // delegate is used unchecked below.
    if (IsKeyPatternGated()) {
        m_startedEngine = m_pDelegate->GetCurrentEngineIndex();
        m_startedPattern = GetID();
        PostGateMessage(true, m_startedEngine, m_startedPattern);
    }
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool PatternSelector::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    VObjectRef<Ctrl> keep(this);
    // Pressed on slot 5 with engine 3 current and released after a switch to engine 4, the stop
    // still goes to engine 3, slot 5. The reset to -1 keeps a later release from stopping it
    // again.
    if (m_startedEngine != -1) {
        PostGateMessage(false, m_startedEngine, m_startedPattern);
        m_startedEngine = -1;
        m_startedPattern = -1;
    } else if (IsKeyPatternGated()) {
        // No start is on record but the pattern is gated now, for instance because its sync mode
        // changed while the key was held.
        PostGateMessage(false, m_pDelegate->GetCurrentEngineIndex(), GetID());
    }
    return CtrlButton::OnMouseLButtonUp(point, modifiers);
    V_GUARD_END("OnMouseLButtonUp")
}

void PatternSelector::GetToolTipText(const VCtrl::CToolTipProviderRequest&, VString& text, SRect&)
{
    V_GUARD_BEGIN
    const StepPattern* pattern = KeyPattern();
    const MIDIMap* map = m_pDelegate != nullptr ? m_pDelegate->GetMIDIMap() : nullptr;
    // The caller's text stays as it was when there is no pattern or no map to describe.
    if (pattern == nullptr || map == nullptr)
        return;
    const int note = static_cast<int>(map->GetMIDINoteForPatternAndEngine(
        static_cast<unsigned>(m_pDelegate->GetCurrentEngineIndex()), static_cast<unsigned>(GetID())));
    char keyName[32] = {};
    VMIDIConvert::IntToKeyName(note, keyName, sizeof keyName);
    char name[FixedString::kBufferSize];
    pattern->GetNameOfPattern().CopyTo(name);
    char line[512];
    // A line too long for the buffer is cut at 511 characters and still terminated.
    std::snprintf(line, sizeof line, "%s | Steps: %d | Res: %s | MIDI: %s (Note: %d)", name,
                  pattern->GetNumberOfSteps(),
                  StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(pattern->GetResolution())),
                  keyName, note);
    text = line;
    V_GUARD_END("GetToolTipText")
}
