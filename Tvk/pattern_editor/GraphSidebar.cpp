/*
 * Reshapes one graph's step values from three gesture knobs and sets its slew from a fourth.
 * ControlEvent drives a gesture through its phases, with m_copy and m_lastScaleOffset as the state
 * that lasts from press to release. The Do methods compute from m_copy and not from the live
 * pattern, so CopyGraphValues has to run before the first movement. SendFromCopy is their common
 * way out to the synth, and the slew knob bypasses it with a message of its own.
 */
#include "pattern_editor/GraphSidebar.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/EditorUtility.h"
#include "editor/TempoBoxes.h"
#include "effects/Convertor.h"
#include "effects/UndoAllocator.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlKnob.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstdio>

V_DEFINE_CLASS_NAMED(GraphSidebar, VCtrl::CtrlPanel, "GraphSidebar")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(GraphSidebar)

namespace {

float Limited01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

} // namespace

GraphSidebar::GraphSidebar(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("GraphSidebar")
}

GraphSidebar::~GraphSidebar() = default;

void GraphSidebar::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, false, false);
    // The order gives each knob its EControl id, which also indexes m_pKnobs and the amounts in
    // SetGraphIndex.
    const char* const names[] = {"ScaleKnob", "CompKnob", "RandKnob"};
    for (int id = e_scale; id <= e_randomisation; ++id) {
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, names[id], id, TimedKnob::TheClass(), this);
        m_pKnobs[id] = static_cast<TimedKnob*>(found);
        if (m_pKnobs[id] != nullptr) {
            m_pKnobs[id]->SetToolTipProvider(&VCtrl::ToolTipDepthProvider::ms_defaultProvider);
            // Set without sending, because this panel listens to the knob and a sent change would
            // arrive in ControlEvent as if the user had moved it.
            m_pKnobs[id]->SetValueAndDontSend(0.5f);
            m_pKnobs[id]->Invalidate();
        }
    }
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "SlewAmt", e_slew, VCtrl::CtrlKnob::TheClass(), this);
    m_pSlewKnob = static_cast<VCtrl::CtrlKnob*>(found);
    if (m_pSlewKnob != nullptr) {
        m_pSlewKnob->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
        m_pSlewKnob->SetValueAndDontSend(0.0f);
    }
    V_GUARD_END("LoadSkin")
}

int GraphSidebar::PatternIndex() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetCurrentPatternOfCurrentEngineIndex() : -1;
}

const StepPattern* GraphSidebar::GraphPattern() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetPatternOfGraphEngine(PatternIndex(), m_graphIndex) : nullptr;
}

// Shows the slew and the three amounts stored with the graph's track, all without sending. The
// slew needs only the engine and a valid pattern index, so it is updated even when no track is
// found and the other knobs are left alone.
void GraphSidebar::SetGraphIndex(int graph)
{
    V_GUARD_BEGIN
    m_graphIndex = graph;
    if (m_pDelegate == nullptr)
        return;
    const int index = PatternIndex();
    GraphEngine* engine = m_pDelegate->GetGraphEngine(graph);
    if (m_pSlewKnob != nullptr && engine != nullptr && index >= 0) {
        m_pSlewKnob->SetValueAndDontSend(engine->GetSlew(static_cast<unsigned>(index)));
        m_pSlewKnob->Invalidate();
    }
    const StepPattern* pattern = GraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return;
    // Must stay in the order of EControl, because the loop below picks each amount by knob id.
    const float amounts[] = {track->GetScaleAmount(Step::e_velocity), track->GetCompressionAmount(Step::e_velocity),
                             track->GetRandomisationAmount(Step::e_velocity)};
    for (int id = e_scale; id <= e_randomisation; ++id)
        if (m_pKnobs[id] != nullptr) {
            m_pKnobs[id]->SetValueAndDontSend(amounts[id]);
            m_pKnobs[id]->SetEnabled(true);
            m_pKnobs[id]->Invalidate();
        }
    V_GUARD_END("SetGraphIndex")
}

void GraphSidebar::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || event == nullptr || event->GetSource() == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    const int id = control->GetID();
    if (id < e_scale || id > e_slew)
        return;
    // The slew knob is a plain setting: it keeps its position on release and needs no copy of the
    // steps.
    const bool gesture = id != e_slew;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        if (gesture) {
            // Offset and copy belong together: the offset says how much has already been added to
            // the copy, so fresh values need it back at zero. Leaving the old offset would make
            // the first movement jump.
            m_lastScaleOffset = 0.0f;
            CopyGraphValues();
        }
        // Recorded once at the press, so the whole movement is undone as a single step.
        CreateUndoForControl(*control);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        switch (id) {
        case e_scale:
            DoScaleAutoTrack(control->FloatValue());
            break;
        case e_compression:
            DoCompressAutoTrack(control->FloatValue());
            break;
        case e_randomisation:
            DoRandomiseAutoTrack(control->FloatValue());
            break;
        // Only e_slew can get here, since the id was limited above.
        default:
            if (MessagePort* port = m_pDelegate->GetMessagePort())
                port->PostAllocatableMessageToSynth(MessageType::e_setGraphEngineSlewAmount, m_graphIndex, -1, -1,
                                                    -1, -1, -1, SValue(control->FloatValue()));
            if (GetParent() != nullptr)
                GetParent()->Invalidate();
            break;
        }
        break;
    case VCtrl::CtrlEvent::kMouseLBU:
        if (gesture) {
            m_lastScaleOffset = 0.0f;
            // Returning to 0.5 without sending is what keeps the result: a sent change would count
            // as another movement and recompute the steps from the copy.
            if (auto* knob = dynamic_cast<VCtrl::CtrlKnob*>(control))
                knob->SetValueAndDontSend(0.5f);
            control->Invalidate();
        }
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void GraphSidebar::CopyGraphValues()
{
    const StepPattern* pattern = GraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return;
    // The limit protects m_copy, which has room for kMaxSteps values.
    const int n = std::min(pattern->GetNumberOfSteps(), static_cast<int>(kMaxSteps));
    for (int i = 0; i < n; ++i)
        m_copy[i] = track->GetStep(i)->GetGraphStatus(Step::e_velocity);
}

// Names the undo step after the knob, for example "Scaled graph 2". The id is checked before it
// indexes kWords. The longest text, the slew wording with a full-length number, stays well under
// 64 characters.
void GraphSidebar::CreateUndoForControl(const VCtrl::Ctrl& control)
{
    static const char* const kWords[] = {"Scaled", "Compressed", "Randomised", "Slew amount of"};
    const int id = control.GetID();
    UndoAllocator* undo = m_pDelegate != nullptr ? m_pDelegate->GetUndoAllocator() : nullptr;
    if (undo == nullptr || id < e_scale || id > e_slew)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%s graph %d", kWords[id], m_graphIndex);
    undo->CreateGraphUndo(VString(text), m_graphIndex);
}

template <class Fn>
void GraphSidebar::SendFromCopy(Fn fn)
{
    const StepPattern* pattern = GraphPattern();
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (pattern == nullptr || port == nullptr)
        return;
    // The pattern and step count are fixed before the loop so that one pass addresses one pattern
    // throughout. Limiting happens on the way out and leaves m_copy as it was.
    const int index = PatternIndex();
    const int n = std::min(pattern->GetNumberOfSteps(), static_cast<int>(kMaxSteps));
    for (int i = 0; i < n; ++i)
        port->PostAllocatableMessageToSynth(MessageType::e_setGraphState, m_graphIndex, -1, -1, index, 0, i,
                                            SValue(Limited01(fn(m_copy[i]))));
}

// Shifts all steps by the same amount, whatever the name suggests. Knob positions 0, 0.5 and 1
// mean offsets of -1, 0 and 1, and only the difference from the last offset is added. A step at
// 0.8 with the knob at 0.75 becomes 1.3 in the copy and is sent as 1. Back at 0.5, the difference
// of -0.5 brings it to 0.8 again.
void GraphSidebar::DoScaleAutoTrack(float value)
{
    V_GUARD_BEGIN
    if (GraphPattern() == nullptr)
        return;
    const float s = 2.0f * value - 1.0f;
    const float d = s - m_lastScaleOffset;
    m_lastScaleOffset = s;
    // The copy keeps the unlimited sums so that moving back restores clipped steps.
    for (float& v : m_copy)
        v += d;
    SendFromCopy([](float v) { return v; });
    V_GUARD_END("DoScaleAutoTrack")
}

void GraphSidebar::DoCompressAutoTrack(float value)
{
    V_GUARD_BEGIN
    const float target = Step::GetCompressionTarget(Step::e_velocity);
    // The copy is not altered here, so each movement starts from the values at the press and
    // compression does not build up along the way. Randomising works the same way.
    SendFromCopy([value, target](float v) {
        return Convertor::ConvertNormalisedGraphValueToCompressedVariant(v, value, target);
    });
    V_GUARD_END("DoCompressAutoTrack")
}

void GraphSidebar::DoRandomiseAutoTrack(float value)
{
    V_GUARD_BEGIN
    SendFromCopy([value](float v) { return Convertor::ConvertNormalisedGraphValueToRandomisedVariant(v, value); });
    V_GUARD_END("DoRandomiseAutoTrack")
}
