/*
 * Turns the row of controls above the graph into synth messages for one graph of the current
 * pattern. ControlEvent is the hub: a press records an undo step, and a value change calls the
 * matching Do or Send method, which reads the pattern through the delegate and posts through its
 * MessagePort, so nothing here writes to the model directly. Inserting a shape takes a longer way:
 * DoShowInsertMenu opens a menu, its choice comes back to CommandEvent, and ComputeShape supplies
 * the values that SendSteps posts. The methods share m_graphIndex, which SetGraphIndex sets and
 * every message carries. The undo step has to be made before the messages go out.
 */
#include "pattern_editor/GraphGlobalPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/EditorUtility.h"
#include "effects/UndoAllocator.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlValueBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

V_DEFINE_CLASS_NAMED(GraphGlobalPanel, VCtrl::CtrlPanel, "GraphGlobalPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(GraphGlobalPanel)

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The menu's order: Random first, then the shapes by value.
const GraphGlobalPanel::EInsertablePatterns kMenuOrder[] = {
    GraphGlobalPanel::e_random,     GraphGlobalPanel::e_rampUp,     GraphGlobalPanel::e_rampDown,
    GraphGlobalPanel::e_sine,       GraphGlobalPanel::e_cosine,     GraphGlobalPanel::e_triangle,
    GraphGlobalPanel::e_squareUp,   GraphGlobalPanel::e_squareDown, GraphGlobalPanel::e_alternate,
    GraphGlobalPanel::e_evenToMax,  GraphGlobalPanel::e_evenToMin,  GraphGlobalPanel::e_logCurve,
    GraphGlobalPanel::e_expCurve,   GraphGlobalPanel::e_xSquared,   GraphGlobalPanel::e_xCubed};

// Indexed by the value of EInsertablePatterns, not by menu position, so this order must follow the
// enum. An entry missing at the end would leave a null name, because the array size is fixed by
// kNumberOfShapes.
const char* const kShapeNames[GraphGlobalPanel::kNumberOfShapes] = {
    "Ramp up",     "Ramp down",   "Sine",      "Cosine",    "Triangle", "Square up", "Square down", "Alternate",
    "Even -> max", "Even -> min", "Log curve", "Exp curve", "x^2",      "x^3",       "Random"};

} // namespace

GraphGlobalPanel::GraphGlobalPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("GraphGlobalPanel")
}

// The shared menu's items carry this panel as the receiver of their commands, so the menu has to
// be let go before the panel is gone.
GraphGlobalPanel::~GraphGlobalPanel()
{
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

void GraphGlobalPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, false, false);
    // The position of each name is the EControl id the control is given, from 0 for e_x2 to 5 for
    // e_insert. ControlEvent dispatches on that id, so the names and the enum must change
    // together.
    const char* const names[] = {"x2", "Div2", "Clearbutton", "Reverse", "Invert", "InsertButton"};
    for (int id = e_x2; id <= e_insert; ++id) {
        VCtrl::Ctrl* found = nullptr;
        // The class handed to Connect is the one the cast below relies on, so the two must agree.
        // A control that is not found leaves a null pointer, which the users of these members in
        // this class test for.
        VCtrl::Ctrl::Connect(&found, this, names[id], id, VCtrl::CtrlButton::TheClass(), this);
        m_pButtons[id] = static_cast<VCtrl::CtrlButton*>(found);
    }
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "StepLengthCombo", e_stepLength, VCtrl::CtrlComboBox::TheClass(), this);
    m_pStepLengthCombo = static_cast<VCtrl::CtrlComboBox*>(found);
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "NumSteps", e_numSteps, VCtrl::CtrlValueBox::TheClass(), this);
    m_pStepCountBox = static_cast<VCtrl::CtrlValueBox*>(found);

    EditorPatternEditorGlobalPanel::FillStepLengthCombo(m_pStepLengthCombo);
    if (m_pStepCountBox != nullptr) {
        m_pStepCountBox->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
        // The range keeps SendStepCount from asking for zero steps or for more than kMaxSteps, the
        // same limit that CurrentValues and SendRewrittenCopy apply when reading.
        m_pStepCountBox->SetMinMax(1, kMaxSteps);
        m_pStepCountBox->SetIntMode();
        m_pStepCountBox->SetValue(kMaxSteps);
        m_pStepCountBox->SetText("32");
    }
    if (m_pButtons[e_insert] != nullptr)
        m_pButtons[e_insert]->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    V_GUARD_END("LoadSkin")
}

// The range test matters because the enum also holds e_stepLength and e_numSteps, 6 and 7, which
// would index past the six buttons.
VCtrl::CtrlButton* GraphGlobalPanel::GetButton(EControl id) const
{
    return id >= e_x2 && id <= e_insert ? m_pButtons[id] : nullptr;
}

// Asks the delegate afresh on each call, so the panel follows a change of pattern without being
// told. The result is -1 without a delegate.
int GraphGlobalPanel::PatternIndex() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetCurrentPatternOfCurrentEngineIndex() : -1;
}

const StepPattern* GraphGlobalPanel::GraphPattern() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetPatternOfGraphEngine(PatternIndex(), m_graphIndex) : nullptr;
}

// Makes the graph the target of all later messages and brings the step count and step length
// controls up to date with its current pattern. The index is stored even when there is no delegate
// or pattern, and then the controls keep what they showed.
void GraphGlobalPanel::SetGraphIndex(int graph)
{
    V_GUARD_BEGIN
    m_graphIndex = graph;
    if (m_pDelegate == nullptr)
        return;
    GraphEngine* engine = m_pDelegate->GetGraphEngine(graph);
    const int index = PatternIndex();
    const StepPattern* pattern = engine != nullptr && index >= 0 ? engine->GetPatternUI(static_cast<unsigned>(index)) : nullptr;
    if (pattern == nullptr)
        return;
    if (m_pStepCountBox != nullptr) {
        m_pStepCountBox->SetValue(pattern->GetNumberOfSteps());
        m_pStepCountBox->Invalidate();
    }
    // The combo is matched by the resolution's name rather than by position. ControlEvent goes the
    // other way with GetResolutionForName, so the item titles have to be the names StepPattern
    // knows.
    if (m_pStepLengthCombo != nullptr)
        m_pStepLengthCombo->SetCurrentSelectionMatchingText(VString(
            StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(pattern->GetResolution()))));
    V_GUARD_END("SetGraphIndex")
}

// Handles two kinds of event: the mouse press, which only records undo, and the value change,
// which does the work. The Do methods record no undo themselves, so a caller that bypasses this
// method gets none.
void GraphGlobalPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || event == nullptr || event->GetSource() == nullptr)
        return;
    const int id = event->GetSource()->GetID();
    if (id < e_x2 || id > e_numSteps)
        return;
    UndoAllocator* undo = m_pDelegate->GetUndoAllocator();
    // The press comes before the value change, so the undo step is created while the graph still
    // has its old values. For the insert button this also covers the shape chosen later from the
    // menu, since CommandEvent records nothing.
    if (event->GetEventID() == VCtrl::CtrlEvent::kMouseLBD) {
        if (undo != nullptr)
            undo->CreateGraphUndo(VString(kUndoText), m_graphIndex);
        return;
    }
    if (event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    switch (id) {
    case e_x2:
        DoX2AutoTrack();
        break;
    case e_div2:
        DoDiv2AutoTrack();
        break;
    case e_clear:
        DoClearAutoTrack();
        break;
    case e_reverse:
        DoReverseAutoTrack();
        break;
    case e_invert:
        DoInvertAutoTrack();
        break;
    case e_insert:
        DoShowInsertMenu();
        break;
    case e_stepLength: {
        // Combo boxes report no press: the change itself is the undo step.
        if (m_pStepLengthCombo == nullptr)
            break;
        const char* title = m_pStepLengthCombo->GetTitleOfSelectedItem();
        if (undo != nullptr)
            undo->CreateGraphUndo(VString(kUndoText), m_graphIndex);
        // The undo step is created first, because this message changes the pattern it is meant to
        // restore.
        SendResolutionChange(StepPattern::GetResolutionForName(VString(title != nullptr ? title : "")));
        break;
    }
    case e_numSteps:
        SendStepCount();
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void GraphGlobalPanel::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    // The value is the shape number that DoShowInsertMenu put into the item's command. It is
    // checked before the cast because the shape is used as an enum from here on.
    const int shape = event->GetValue().GetValue().ValueAsInt();
    if (shape >= 0 && shape < kNumberOfShapes)
        DoInsertAutomation(static_cast<EInsertablePatterns>(shape));
    V_GUARD_END("CommandEvent")
}

const char* GraphGlobalPanel::GetNameOfShape(EInsertablePatterns shape)
{
    return shape >= 0 && shape < kNumberOfShapes ? kShapeNames[shape] : "";
}

// Builds the shape step by step from running variables: v is the value, p a phase or rising term,
// q a falling term. Shapes that derive a step from the one before depend on the starting values
// set ahead of the loop. A count of zero or less gives an empty result and keeps 1.0 / n from
// dividing by zero.
std::vector<float> GraphGlobalPanel::ComputeShape(EInsertablePatterns shape, int n)
{
    std::vector<float> values;
    if (n <= 0)
        return values;
    values.reserve(static_cast<size_t>(n));
    double inc = 1.0 / n;
    double v = 0.0;
    double p = 0.0;
    double q = 1.0;
    bool odd = false;
    if (shape == e_rampDown || shape == e_squareUp)
        v = 1.0;
    if (shape == e_triangle)
        inc = 2.0 / n;
    // These curves multiply the previous term by itself, so they must start just below 1: a start
    // of exactly 1 would stay at 1 on every step.
    if (shape == e_logCurve || shape == e_expCurve || shape == e_xSquared || shape == e_xCubed) {
        v = 0.99;
        p = 0.99;
    }
    const int half = n / 2 - 1;
    // Made outside the loop so that successive steps draw successive numbers. Creating it anew for
    // each step would tie every value to the clock alone.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        switch (shape) {
        case e_rampUp:
            // The sum moves before it is stored, so the ramp ends at full height but does not
            // start at zero: four steps give 0.25, 0.5, 0.75, 1. Ramp down likewise gives 0.75,
            // 0.5, 0.25, 0.
            v += inc;
            break;
        case e_rampDown:
            v -= inc;
            break;
        case e_sine:
            // The wave is moved from -1..1 to 0..1, and p advances only afterwards, so the first
            // step has phase 0. Four steps give 0.5, 1, 0.5, 0, and the cosine gives 1, 0.5, 0,
            // 0.5.
            v = (std::sin(kTwoPi * p) + 1.0) / 2.0;
            p += inc;
            break;
        case e_cosine:
            v = (std::cos(kTwoPi * p) + 1.0) / 2.0;
            p += inc;
            break;
        case e_triangle:
            v += i < half ? inc : -inc;
            break;
        case e_squareUp:
            v = i < half ? 1.0 : 0.0;
            break;
        case e_squareDown:
            v = i < half ? 0.0 : 1.0;
            break;
        case e_alternate:
            // Both ramps advance on every step but only one is used, so a falling and a rising
            // line are interleaved. With four steps the values are 0.75, 0.5, 0.25, 1.
            q -= inc;
            p += inc;
            v = odd ? p : q;
            break;
        case e_evenToMax:
            v = odd ? 0.0 : 1.0;
            break;
        case e_evenToMin:
            v = odd ? 1.0 : 0.0;
            break;
        case e_logCurve:
            // From 0.99 the term becomes 0.9801, then about 0.9606, so the values climb slowly
            // from 0.0199 to 0.0394 and then ever faster. The cubed version beside it starts at
            // about 0.0297 and climbs sooner.
            p = p * p;
            v = 1.0 - p;
            break;
        case e_expCurve:
            p = p * p * p;
            v = 1.0 - p;
            break;
        case e_xSquared:
            v = v * v;
            break;
        case e_xCubed:
            v = v * v * v;
            break;
        case e_random:
            v = uniform(generator);
            break;
        }
        // Only the stored value is limited; v itself carries on unlimited into the next step.
        values.push_back(static_cast<float>(std::min(1.0, std::max(0.0, v))));
        odd = !odd;
    }
    return values;
}

void GraphGlobalPanel::SendSteps(const std::vector<float>& values)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port == nullptr)
        return;
    // Read once, so that all steps of one rewrite go to the same pattern.
    const int pattern = PatternIndex();
    for (size_t i = 0; i < values.size(); ++i)
        port->PostAllocatableMessageToSynth(MessageType::e_setGraphState, m_graphIndex, -1, -1, pattern, 0,
                                            static_cast<int>(i), SValue(values[i]));
}

void GraphGlobalPanel::DoInsertAutomation(EInsertablePatterns shape)
{
    V_GUARD_BEGIN
    if (const StepPattern* pattern = GraphPattern())
        SendSteps(ComputeShape(shape, pattern->GetNumberOfSteps()));
    V_GUARD_END("DoInsertAutomation")
}

template <class Fn>
void GraphGlobalPanel::SendRewrittenCopy(Fn fn)
{
    // The track seen by the editor stays untouched: fn works on a private copy, and the change
    // reaches the graph only through the messages.
    const StepPattern* pattern = GraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return;
    const int n = std::min(pattern->GetNumberOfSteps(), static_cast<int>(kMaxSteps));
    VObjectRef<Track> copy(new Track(), true);
    // Room for the steps is made and their number set before the contents are copied in.
    copy->AllocateMaxSteps();
    copy->SetNumberOfSteps(static_cast<unsigned>(std::max(1, track->GetNumberOfSteps())));
    copy->CopyFrom(*track, false);
    fn(*copy);
    std::vector<float> values(static_cast<size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = copy->GetStep(i)->GetGraphStatus(Step::e_velocity);
    SendSteps(values);
}

void GraphGlobalPanel::DoX2AutoTrack()
{
    V_GUARD_BEGIN
    SendRewrittenCopy([](Track& t) { t.X2Graphs(Step::e_velocity); });
    V_GUARD_END("DoX2AutoTrack")
}

void GraphGlobalPanel::DoDiv2AutoTrack()
{
    V_GUARD_BEGIN
    SendRewrittenCopy([](Track& t) { t.Div2Graphs(Step::e_velocity); });
    V_GUARD_END("DoDiv2AutoTrack")
}

// The result is empty when there is no pattern or track, and SendSteps then posts nothing, so the
// callers need no test of their own.
std::vector<float> GraphGlobalPanel::CurrentValues() const
{
    std::vector<float> values;
    const StepPattern* pattern = GraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (track == nullptr)
        return values;
    const int n = std::min(pattern->GetNumberOfSteps(), static_cast<int>(kMaxSteps));
    // Read all first: the messages may be applied while this runs.
    for (int i = 0; i < n; ++i)
        values.push_back(track->GetStep(i)->GetGraphStatus(Step::e_velocity));
    return values;
}

void GraphGlobalPanel::DoReverseAutoTrack()
{
    V_GUARD_BEGIN
    std::vector<float> values = CurrentValues();
    // Only the used steps are mirrored: with four steps, step 0 trades places with step 3 and step
    // 1 with step 2, and steps beyond the count are not sent.
    std::reverse(values.begin(), values.end());
    SendSteps(values);
    V_GUARD_END("DoReverseAutoTrack")
}

void GraphGlobalPanel::DoInvertAutoTrack()
{
    V_GUARD_BEGIN
    std::vector<float> values = CurrentValues();
    // Mirrors each value about 0.5, so 0.25 becomes 0.75, and a value within 0..1 stays within it.
    for (float& v : values)
        v = 1.0f - v;
    SendSteps(values);
    V_GUARD_END("DoInvertAutoTrack")
}

// The message names the graph and the pattern but carries -1 for track and step, as it concerns
// the pattern as a whole.
void GraphGlobalPanel::DoClearAutoTrack()
{
    V_GUARD_BEGIN
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostAllocatableMessageToSynth(MessageType::e_resetGraphEnginePatterns, m_graphIndex, -1, -1,
                                            PatternIndex(), -1, -1);
    V_GUARD_END("DoClearAutoTrack")
}

void GraphGlobalPanel::SendResolutionChange(StepPattern::EPatternResolution resolution)
{
    V_GUARD_BEGIN
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostAllocatableMessageToSynth(MessageType::e_setGraphStepLength, m_graphIndex, -1, -1, PatternIndex(),
                                            -1, -1, SValue(static_cast<int>(resolution)));
    V_GUARD_END("SendResolutionChange")
}

void GraphGlobalPanel::SendStepCount()
{
    if (m_pStepCountBox == nullptr)
        return;
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostAllocatableMessageToSynth(MessageType::e_setGraphStepCount, m_graphIndex, -1, -1, PatternIndex(),
                                            -1, -1, SValue(m_pStepCountBox->IntValue()));
}

void GraphGlobalPanel::DoShowInsertMenu()
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference while the menu is being filled and shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    // The shape travels as the command's value, which is what CommandEvent reads, so the menu
    // order can change without affecting which shape is inserted.
    for (EInsertablePatterns shape : kMenuOrder)
        menu->AddItem(nullptr, GetNameOfShape(shape), CmdEvent(shape, SValue(static_cast<int>(shape)), this), true);
    SPoint at(0, 0);
    if (VCtrl::CtrlButton* button = m_pButtons[e_insert]) {
        const SRect& r = button->GetRect();
        // Opens at the button's lower left corner: a button at 10, 4 with a height of 12 puts the
        // menu at 10, 16. Without a button it opens at 0, 0.
        at = SPoint(r.m_origin.m_x, r.m_origin.m_y + r.m_size.m_height);
    }
    menu->Appear(at, 0, this, PatternSelectors::kMenuZOrder, 0);
    V_GUARD_END("DoShowInsertMenu")
}
