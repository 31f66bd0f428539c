#pragma once
// The lane in which the user draws one graph engine's modulation curve, one
// value per step of its current pattern slot: each step is a filled curve
// from its value toward the next step's, shaped by the pattern's slew. The
// left button draws freehand or, with Alt, along a straight line; the right
// button erases to 0. Every change is an e_setGraphState message.

#include "pattern_editor/EditorPatternEditorTrack.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include <vector>

class EditorPatternEditorGraph : public EditorPatternEditorTrack,
                                 public VCtrl::ICtrlToolTipProvider,
                                 public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(EditorPatternEditorGraph)
public:
    explicit EditorPatternEditorGraph(int index = 0);
    ~EditorPatternEditorGraph() override;
    static EditorPatternEditorGraph* New() { return new EditorPatternEditorGraph(0); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    void Draw(VCtrl::IGraphicsContext& context) override;
    void SetCursorFromTool(int modifiers) override;
    void ATC_Tick() override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;
    // One step's curve in r, from value a toward the next step's value b.
    virtual void DrawStepGraph(VCtrl::IGraphicsContext& context, const SRect& r, float a, float b, float slew);
    // Starts a right-button erase at the point.
    virtual void LaunchDeleteTool(const SPoint& point);

    // Posts e_setGraphState for the step, the value clamped to 0..1.
    void DoSendGraphItemChangeMessage(float value, int step);

    int GetHoverStep() const { return m_hoverStep; }
    bool IsInLineMode() const { return m_bLineMode; }

private:
    void LoadGraphColours();
    // The current pattern slot of this lane's graph engine, and its value at a step.
    const StepPattern* GetGraphPattern();
    float ValueAtPoint(const SPoint& point) const;
    // Whether the graph engine's own pattern or its track is locked.
    bool IsLaneLocked();
    void SendToSpan(float value, int from, int to);
    void EndStroke();

    int m_hoverStep = -1;
    // The last value sent, which the pattern may not hold yet.
    struct SentValue
    {
        int step = -1;
        int slot = -1;
        float value = 0.0f;
    };
    SentValue m_sent;
    bool m_bLineMode = false;
    float m_anchorValue = 0.0f;
    SColour m_graphColour;
    SColour m_graphBorderColour;
    SColour m_playbackColour;
    std::vector<float> m_xs;
    std::vector<float> m_ys;
};
