#pragma once
// The graph page: one graph engine's curve for the current pattern, chosen
// with a four-way button group, with the tools above it, the reshaping
// knobs beside it and the eight drum rows of the pattern as thin, disabled
// strips below it for orientation. It passes the synth's reports on to the
// graph, the rows and the tools; every model change is a message.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObjectRef.h"

class EditorPatternEditorGraph;
class EditorPatternEditorPanel;
class EditorPatternEditorTrack;
class GraphGlobalPanel;
class GraphSidebar;
class PatternSelectors;
namespace VCtrl {
class CtrlButtonGroup;
}

class GraphEditor : public VCtrl::CtrlPanel,
                    public EditorDelegateUser,
                    public IMessageHandler,
                    public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(GraphEditor)
public:
    static constexpr const char* kSkinFileName = "GraphEditor.skin";
    static constexpr int kNumberOfRows = 8;
    static constexpr int kNumberOfStepAreas = 32;
    static constexpr int kStepPitch = 31;
    static constexpr int kRowHeight = 7;

    explicit GraphEditor(VClass* pClass = nullptr);
    ~GraphEditor() override;
    static GraphEditor* New() { return new GraphEditor(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;

    void LoadSkin();
    // Appends count step rectangles: step i at x 31 i, 32 wide (neighbours
    // share their border pixel), the given height. The width is not used.
    static int GetStepAreas(VArray1<SRect>& areas, int width, int height, int count);

    int GetSelectedGraph() const;
    EditorPatternEditorGraph* GetGraph() const { return m_pGraph; }
    GraphSidebar* GetSidebar() const { return m_pSidebar; }
    GraphGlobalPanel* GetGlobalPanel() const { return m_pGlobalPanel; }
    VCtrl::CtrlButtonGroup* GetGraphSelection() const { return m_pGraphSelection; }
    PatternSelectors* GetPatternSelectors() const { return m_pPatternSelectors; }
    EditorPatternEditorPanel* GetPatternPanel() const { return m_pPatternPanel; }
    EditorPatternEditorTrack* GetTrack(int index) const;
    VArray1<SRect>* GetGraphStepAreas() const { return m_graphAreas.Get(); }
    VArray1<SRect>* GetRowStepAreas() const { return m_rowAreas.Get(); }

private:
    template <class T>
    T* ConnectControl(const char* name, VCtrl::ICtrlListener* listener);
    // The playing step of one drum engine to the panel and its row.
    void ShowPlayingStep(int engine, int step);
    int CurrentStepOf(int engine);

    PatternSelectors* m_pPatternSelectors = nullptr;
    VCtrl::CtrlButtonGroup* m_pGraphSelection = nullptr;
    EditorPatternEditorTrack* m_tracks[kNumberOfRows] = {};
    EditorPatternEditorPanel* m_pPatternPanel = nullptr;
    GraphSidebar* m_pSidebar = nullptr;
    EditorPatternEditorGraph* m_pGraph = nullptr;
    GraphGlobalPanel* m_pGlobalPanel = nullptr;
    VObjectRef<VArray1<SRect>> m_graphAreas;
    VObjectRef<VArray1<SRect>> m_rowAreas;
};
