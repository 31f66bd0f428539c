#pragma once
// The row of tools above the graph on the graph page: double and half speed,
// clear, reverse, invert, an insert menu of ready-made shapes, the graph
// pattern's step length and step count. Every rewrite is computed here from
// the graph's current values and sent as one message per step; clear, step
// length and step count are single messages the synth carries out.

#include "editor/EditorDelegateUser.h"
#include "model/StepPattern.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"

#include <vector>

namespace VCtrl {
class CtrlButton;
class CtrlComboBox;
class CtrlValueBox;
}

class GraphGlobalPanel : public VCtrl::CtrlPanel,
                         public VFoundation::ICmdListener,
                         public VCtrl::ICtrlListener,
                         public EditorDelegateUser
{
    V_DECLARE_CLASS(GraphGlobalPanel)
public:
    static constexpr const char* kSkinFileName = "GlobalGraphControls.skin";
    static constexpr const char* kUndoText = "Changed graph resolution";
    static constexpr int kMaxSteps = 32;
    enum EControl {
        e_x2 = 0,
        e_div2 = 1,
        e_clear = 2,
        e_reverse = 3,
        e_invert = 4,
        e_insert = 5,
        e_stepLength = 6,
        e_numSteps = 7,
    };
    enum EInsertablePatterns {
        e_rampUp = 0,
        e_rampDown = 1,
        e_sine = 2,
        e_cosine = 3,
        e_triangle = 4,
        e_squareUp = 5,
        e_squareDown = 6,
        e_alternate = 7,
        e_evenToMax = 8,
        e_evenToMin = 9,
        e_logCurve = 10,
        e_expCurve = 11,
        e_xSquared = 12,
        e_xCubed = 13,
        e_random = 14,
    };
    static constexpr int kNumberOfShapes = 15;

    explicit GraphGlobalPanel(VClass* pClass = nullptr);
    ~GraphGlobalPanel() override;
    static GraphGlobalPanel* New() { return new GraphGlobalPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(CmdEvent* event) override;

    void LoadSkin();
    void SetGraphIndex(int graph);
    int GetGraphIndex() const { return m_graphIndex; }

    // The shape's n values, limited to 0..1 (Random draws from a clock-seeded
    // generator made for this call).
    static std::vector<float> ComputeShape(EInsertablePatterns shape, int n);
    static const char* GetNameOfShape(EInsertablePatterns shape);

    void DoInsertAutomation(EInsertablePatterns shape);
    void DoX2AutoTrack();
    void DoDiv2AutoTrack();
    void DoClearAutoTrack();
    void DoReverseAutoTrack();
    void DoInvertAutoTrack();
    void SendResolutionChange(StepPattern::EPatternResolution resolution);
    void DoShowInsertMenu();

    VCtrl::CtrlButton* GetButton(EControl id) const;
    VCtrl::CtrlComboBox* GetStepLengthCombo() const { return m_pStepLengthCombo; }
    VCtrl::CtrlValueBox* GetStepCountBox() const { return m_pStepCountBox; }

private:
    const StepPattern* GraphPattern() const;
    // The graph's used steps as they are now.
    std::vector<float> CurrentValues() const;
    int PatternIndex() const;
    // One e_setGraphState per value, steps 0 on.
    void SendSteps(const std::vector<float>& values);
    // Rewrites a copy of the graph's track with fn and sends its first n steps.
    template <class Fn>
    void SendRewrittenCopy(Fn fn);
    void SendStepCount();

    int m_graphIndex = 0;
    VCtrl::CtrlButton* m_pButtons[6] = {};
    VCtrl::CtrlComboBox* m_pStepLengthCombo = nullptr;
    VCtrl::CtrlValueBox* m_pStepCountBox = nullptr;
};
