#pragma once
// The editors that draw their effect's frequency response: the Filter, the
// Parametric EQ, the DJ EQ and the Vari-EQ. The curves come from the display
// functions of a preview effect of the same type that the editor owns and
// feeds with the slot's parameter values; the module the audio thread runs
// is never asked for a curve.

#include "effect_editors/EditorEffectEditorPanel.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VFloatVector.h"

namespace VCtrl {
class CtrlLabel;
class CtrlPlot;
} // namespace VCtrl

// One curve of a plot: the part the module's display function takes (-1
// for a module with one curve) and the number of its "EQPlotBand%dLine"
// colour (-1: "EQPlotSingleBandLine").
struct EffectPlotCurve
{
    int part;
    int colour;
};

class EditorEffectPlotPanel : public EditorEffectEditorPanel
{
public:
    static constexpr int kPoints = 256;
    static constexpr int kMaxCurves = 3;

    ~EditorEffectPlotPanel() override;
    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type) override;

    VCtrl::CtrlPlot* GetPlot() const { return m_plot; }
    const Effect& GetPreviewEffect() const { return m_previewEffect; }
    int GetCurveCount() const { return m_curveCount; }
    const EffectPlotCurve& GetCurve(int index) const { return m_curves[index]; }
    const VFloatVector* GetCurveVector(int index) const { return m_yVectors[index].Get(); }
    const VColour* GetCurveColour(int index) const { return m_colours[index].Get(); }

protected:
    EditorEffectPlotPanel(VClass* pClass, const EffectPlotCurve* curves, int count, bool everyTick);
    // Bit i set: curve i is drawn now. All by default.
    virtual unsigned int CurvesToDraw() const;
    // The slot's values into the preview effect: the ports' modulated
    // positions when live, the stored base values otherwise.
    void CopyParameters(const Effect& slot, bool live);
    // The curves of the set bits recomputed and shown; nothing when the
    // preview module is not the type's.
    void ComputeCurves(unsigned int which);

    VCtrl::CtrlPlot* m_plot = nullptr;
    VArray2<float> m_curve;
    VObjectRef<VFloatVector> m_xVector;
    VObjectRef<VFloatVector> m_yVectors[kMaxCurves];
    VObjectRef<VColour> m_colours[kMaxCurves];
    EffectPlotCurve m_curves[kMaxCurves] = {};
    int m_curveCount = 0;
    // The Filter follows its ports on every tick; the EQs only after a
    // change or while a voice of the current engine plays.
    const bool m_everyTick;
    Effect m_previewEffect;
};

// The high-pass and low-pass sections, each drawn while its switch is on.
class EditorEffectFilter : public EditorEffectPlotPanel
{
    V_DECLARE_CLASS(EditorEffectFilter)
public:
    EditorEffectFilter();
    static EditorEffectFilter* New() { return nullptr; }

protected:
    unsigned int CurvesToDraw() const override;
};

// The two mid bells. A press on the plot takes the band nearest to it, and
// dragging moves that band's frequency across and its gain up and down.
class EditorEffectParaEQ : public EditorEffectPlotPanel
{
    V_DECLARE_CLASS(EditorEffectParaEQ)
public:
    static constexpr int kBands = 2;

    EditorEffectParaEQ();
    static EditorEffectParaEQ* New() { return nullptr; }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    // Over the plot, a handle where each band stands.
    using EditorEffectPlotPanel::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    // -1 while no band is dragged.
    int GetDraggedBand() const { return m_draggedBand; }
    // Where the band's handle stands in the editor; false without the
    // slot's effect.
    bool GetHandleCentre(int band, SPoint& centre) const;

private:
    // The band dragged to a point of the editor: sent, and shown on its knobs.
    void MoveBandTo(const SPoint& point);

    int m_draggedBand = -1;
};

// The low shelf, the mid bell and the high shelf; the module's low-mid band
// is not the DJ EQ's and stays out.
class EditorEffectDJEQ : public EditorEffectPlotPanel
{
    V_DECLARE_CLASS(EditorEffectDJEQ)
public:
    EditorEffectDJEQ();
    static EditorEffectDJEQ* New() { return nullptr; }
};

// One band of nine types chosen from a list; the gain knob and its caption
// only for the types that have a gain.
class EditorEffectVariEQ : public EditorEffectPlotPanel
{
    V_DECLARE_CLASS(EditorEffectVariEQ)
public:
    static constexpr int kBandTypes = 9;

    EditorEffectVariEQ();
    static EditorEffectVariEQ* New() { return nullptr; }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void UpdateToMatchEffect(const Effect* effect, bool force) override;
    void LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type) override;
    void UpdateLabels();

    VCtrl::CtrlLabel* GetGainLabel() const { return m_gainLabel; }

private:
    VCtrl::CtrlLabel* m_gainLabel = nullptr;
};
