#pragma once
// The knobs beside the graph on the graph page. Scale, compression and
// randomisation are spring-back gestures: the press copies the graph's
// values and records an undo step, every movement recomputes all steps from
// that copy and sends them, the release returns the knob to its neutral
// centre without sending. The fourth knob sets the graph's slew.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlPanel.h"

class StepPattern;
class TimedKnob;
namespace VCtrl {
class CtrlKnob;
}

class GraphSidebar : public VCtrl::CtrlPanel, public VCtrl::ICtrlListener, public EditorDelegateUser
{
    V_DECLARE_CLASS(GraphSidebar)
public:
    static constexpr const char* kSkinFileName = "AutomationControls.skin";
    static constexpr int kMaxSteps = 32;
    enum EControl { e_scale = 0, e_compression = 1, e_randomisation = 2, e_slew = 3 };

    explicit GraphSidebar(VClass* pClass = nullptr);
    ~GraphSidebar() override;
    static GraphSidebar* New() { return new GraphSidebar(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;

    void LoadSkin();
    void SetGraphIndex(int graph);
    int GetGraphIndex() const { return m_graphIndex; }
    void CopyGraphValues();
    void CreateUndoForControl(const VCtrl::Ctrl& control);
    void DoScaleAutoTrack(float value);
    void DoCompressAutoTrack(float value);
    void DoRandomiseAutoTrack(float value);

    TimedKnob* GetKnob(EControl id) const { return id >= e_scale && id <= e_randomisation ? m_pKnobs[id] : nullptr; }
    VCtrl::CtrlKnob* GetSlewKnob() const { return m_pSlewKnob; }

private:
    const StepPattern* GraphPattern() const;
    int PatternIndex() const;
    // Sends step i the result of fn(copy[i]) for every used step.
    template <class Fn>
    void SendFromCopy(Fn fn);

    TimedKnob* m_pKnobs[3] = {};
    VCtrl::CtrlKnob* m_pSlewKnob = nullptr;
    int m_graphIndex = 0;
    float m_lastScaleOffset = 0.0f;
    float m_copy[kMaxSteps] = {};
};
