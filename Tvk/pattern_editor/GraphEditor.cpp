/*
 * Builds the graph page from its skin and keeps its parts on the same graph, delegate and playing
 * step. LoadSkin finds the child controls and gives them step rectangles from two arrays held
 * here; SetDelegate then hands the delegate down and starts listening. From there ControlEvent
 * spreads a newly chosen graph to the curve, the sidebar and the tools, while HandleMessage turns
 * synth updates into repaints and moved step marks. A child that was not found stays null, so each
 * use tests for it.
 */
#include "pattern_editor/GraphEditor.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "model/EngineState.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/GraphGlobalPanel.h"
#include "pattern_editor/GraphSidebar.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButtonGroup.h"

#include "VFoundation/VMethodGuard.h"

#include <cstdio>

V_DEFINE_CLASS_NAMED(GraphEditor, VCtrl::CtrlPanel, "GraphEditor")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(GraphEditor)

GraphEditor::GraphEditor(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass()),
      m_graphAreas(new VArray1<SRect>(), true),
      m_rowAreas(new VArray1<SRect>(), true)
{
    // Both arrays must exist by now, as LoadSkin dereferences them without a check.
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("GraphEditor")
}

GraphEditor::~GraphEditor() = default;

// Every control gets the id 0, so ControlEvent has to tell sources apart by pointer. T is also the
// class passed to the lookup, which is what the unchecked cast relies on.
template <class T>
T* GraphEditor::ConnectControl(const char* name, VCtrl::ICtrlListener* listener)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, name, 0, T::TheClass(), listener);
    return static_cast<T*>(found);
}

void GraphEditor::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, false, false);
    m_pGraph = ConnectControl<EditorPatternEditorGraph>("Graph", nullptr);
    m_pSidebar = ConnectControl<GraphSidebar>("GraphSidebar", nullptr);
    // The only control here that reports to the page. It must be connected before GetSelectedGraph
    // is called below, which would otherwise answer 0.
    m_pGraphSelection = ConnectControl<VCtrl::CtrlButtonGroup>("GraphSelection", this);
    m_pPatternSelectors = ConnectControl<PatternSelectors>("PatternSelectors", nullptr);
    m_pPatternPanel = ConnectControl<EditorPatternEditorPanel>("PatternPanel", nullptr);
    m_pGlobalPanel = ConnectControl<GraphGlobalPanel>("GlobalControls", nullptr);

    if (m_pPatternPanel != nullptr)
        m_pPatternPanel->SetEnabled(false);
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetGraphIndex(0);
    if (m_pGraph != nullptr) {
        m_pGraph->SetTrackIndex(GetSelectedGraph());
        // GetStepAreas appends, so without this a second LoadSkin would leave 64 rectangles
        // instead of 32.
        m_graphAreas->SetCount(0);
        GetStepAreas(*m_graphAreas, m_pGraph->Width(), m_pGraph->Height(), kNumberOfStepAreas);
        m_pGraph->SetStepAreas(m_graphAreas.Get());
        // The rows use the same horizontal positions as the graph, so their steps line up with the
        // curve. This array is filled only when the graph was found, hence the Count tests below.
        m_rowAreas->SetCount(0);
        GetStepAreas(*m_rowAreas, m_pGraph->Width(), kRowHeight, kNumberOfStepAreas);
    }
    if (m_rowAreas->Count() > 0 && m_pPatternPanel != nullptr)
        m_pPatternPanel->SetStepAreas(m_rowAreas.Get());
    for (int i = 0; i < kNumberOfRows; ++i) {
        char name[16];
        // Control names count from 0, "Track0" to "Track7", and the same number becomes the row's
        // track index.
        std::snprintf(name, sizeof name, "Track%d", i);
        m_tracks[i] = ConnectControl<EditorPatternEditorTrack>(name, nullptr);
        if (EditorPatternEditorTrack* row = m_tracks[i]) {
            if (m_rowAreas->Count() > 0)
                row->SetStepAreas(m_rowAreas.Get());
            row->SetTrackIndex(i);
            row->SetEnabled(false);
        }
    }
    if (VCtrl::Ctrl* background = GetChildWithName("GraphBackground", true))
        background->SetEnabled(false);
    V_GUARD_END("LoadSkin")
}

// With 32 steps the last rectangle starts at x = 961 and the whole strip spans 993 pixels. The
// return value is just the width passed in.
int GraphEditor::GetStepAreas(VArray1<SRect>& areas, int width, int height, int count)
{
    for (int i = 0; i < count; ++i)
        areas.Append(SRect(kStepPitch * i, 0, kStepPitch + 1, height));
    return width;
}

int GraphEditor::GetSelectedGraph() const
{
    return m_pGraphSelection != nullptr ? m_pGraphSelection->IntValue() : 0;
}

// Returns null outside 0 to 7, so engine indexes taken from messages, such as -1, can be passed in
// unchecked.
EditorPatternEditorTrack* GraphEditor::GetTrack(int index) const
{
    return index >= 0 && index < kNumberOfRows ? m_tracks[index] : nullptr;
}

void GraphEditor::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    EditorDelegateUser::SetDelegate(delegate);
    if (m_pGraph != nullptr)
        m_pGraph->SetDelegate(delegate);
    if (m_pPatternSelectors != nullptr)
        m_pPatternSelectors->SetDelegate(delegate);
    for (EditorPatternEditorTrack* row : m_tracks)
        if (row != nullptr)
            row->SetDelegate(delegate);
    if (m_pSidebar != nullptr)
        m_pSidebar->SetDelegate(delegate);
    if (m_pPatternPanel != nullptr)
        m_pPatternPanel->SetDelegate(delegate);
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetDelegate(delegate);
    ListenFor(Message::TheClass(), this);
    // LoadSkin made the same call before the panel had a delegate, so it is repeated now that one
    // is set.
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetGraphIndex(0);
    V_GUARD_END("SetDelegate")
}

// The source is tested for null on its own because a missing button group is null too, and the two
// would compare equal.
void GraphEditor::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh ||
        event->GetSource() == nullptr || event->GetSource() != m_pGraphSelection)
        return;
    const int graph = GetSelectedGraph();
    if (m_pGraph != nullptr)
        m_pGraph->SetTrackIndex(graph);
    if (m_pSidebar != nullptr)
        m_pSidebar->SetGraphIndex(graph);
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetGraphIndex(graph);
    Invalidate();
    V_GUARD_END("ControlEvent")
}

// Gives -1 when there is no delegate or engine state, and callers pass that on as the step.
int GraphEditor::CurrentStepOf(int engine)
{
    EngineState* state = m_pDelegate != nullptr ? m_pDelegate->GetEngineState(engine) : nullptr;
    return state != nullptr ? state->GetCurrentStep() : -1;
}

void GraphEditor::ShowPlayingStep(int engine, int step)
{
    // The panel takes the step first and the engine second, the reverse of this method. Both are
    // ints, so a swap would compile unnoticed.
    if (m_pPatternPanel != nullptr)
        m_pPatternPanel->SetCurrentStep(step, engine);
    if (EditorPatternEditorTrack* row = GetTrack(engine))
        row->SetPlayingStep(step);
}

void GraphEditor::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedPadChanged:
        if (m_pPatternPanel != nullptr)
            m_pPatternPanel->Invalidate();
        break;
    case MessageType::e_updateSelectedPatternChanged:
        // This message brings no steps, so each row's position is read from its engine's state.
        for (int engine = 0; engine < kNumberOfRows; ++engine)
            ShowPlayingStep(engine, CurrentStepOf(engine));
        if (m_pGlobalPanel != nullptr)
            m_pGlobalPanel->SetGraphIndex(GetSelectedGraph());
        Invalidate();
        break;
    case MessageType::e_updatePattern:
        Invalidate();
        break;
    case MessageType::e_updateTrack:
        // Only the steps given by values 1 and 2 are invalidated, in the one row concerned.
        if (EditorPatternEditorTrack* row = GetTrack(message->GetEngineIndex()))
            row->InvalidateSpecifiedSteps(message->GetValue1().ValueAsInt(), message->GetValue2().ValueAsInt());
        break;
    case MessageType::e_updateGraphTrack:
        // The engine index is a graph number in this message. With graph 2 selected, a report on
        // graph 1 changes nothing visible and is skipped.
        if (message->GetEngineIndex() != GetSelectedGraph())
            break;
        if (m_pGraph != nullptr)
            m_pGraph->Invalidate();
        // An undo or another sender may have changed the length or the
        // resolution: the tools show the graph's own again.
        if (m_pGlobalPanel != nullptr)
            m_pGlobalPanel->SetGraphIndex(GetSelectedGraph());
        break;
    case MessageType::e_updatePatternPosition: {
        const int engine = message->GetEngineIndex();
        // An engine of -1 stands for all rows, and each step is then read from the engine state.
        if (engine == -1) {
            for (int e = 0; e < kNumberOfRows; ++e)
                ShowPlayingStep(e, CurrentStepOf(e));
        } else if (engine >= 0 && engine < kNumberOfRows) {
            // For a single engine the message carries the step itself: engine 3 with value 5 marks
            // step 5 in row 3. The range test above is needed because ShowPlayingStep hands the
            // engine to the panel without checking it.
            ShowPlayingStep(engine, message->GetValue0().ValueAsInt());
        }
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}
