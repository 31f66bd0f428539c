/*
 * Draws the response curves of the filter and equaliser effects and lets the user work on them. On
 * a tick the panel copies the slot's parameters into its own preview effect, asks that effect's
 * module for the curves and hands them to the plot. LoadSkin has to find the plot and SetDelegate
 * has to give the preview its type before anything is computed. The flag m_effectChanged asks for
 * a redraw on the next visible tick. The parametric EQ adds band handles that can be dragged, the
 * Vari-EQ a mode list that decides whether the gain applies.
 */
#include "effect_editors/EffectPlotEditors.h"

#include "effect_editors/EffectPlotBandDrag.h"
#include "effect_editors/EffectEditors.h"

#include "core/IEditorDelegate.h"
#include "editor/SmartKnob.h"
#include "editor/Styles.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/FXAnalog/VEQSSLESeriesS.h"
#include "VDSP/FXAnalog/VFiltersSSLChanS.h"
#include "VDSP/Filter/VFilterEQ2.h"
#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"

#include "VFoundation/VMethodGuard.h"

#include <cmath>
#include <iterator>
#include <string>

namespace {

// The module's display function for one part; false when the module is not
// the one the type plays.
bool CurveOfPart(Effect::EEffectType type, VDSP::VDSPNode* node, int part, VArray2<float>& curve)
{
    switch (type) {
    case Effect::e_filter:
        if (auto* filter = dynamic_cast<VDSP::VFiltersSSLChanS*>(node))
            return filter->GetDisplayVisualisationPart(part, curve);
        return false;
    case Effect::e_parametricEQ:
    case Effect::e_djEQ:
        if (auto* eq = dynamic_cast<VDSP::VEQSSLESeriesS*>(node))
            return eq->GetDisplayVisualisationPart(part, curve);
        return false;
    // This module draws a single curve, so the part number is not used.
    case Effect::e_variEQ:
        if (auto* band = dynamic_cast<VDSP::VFilterEQ2*>(node))
            return band->GetDisplayVisualisationPart(curve);
        return false;
    default:
        return false;
    }
}

// Lets ComputeCurves test the module before it clears the plot. The cases must match those of
// CurveOfPart: a type missing here is never drawn.
bool IsModuleOfType(Effect::EEffectType type, VDSP::VDSPNode* node)
{
    switch (type) {
    case Effect::e_filter: return dynamic_cast<VDSP::VFiltersSSLChanS*>(node) != nullptr;
    case Effect::e_parametricEQ:
    case Effect::e_djEQ: return dynamic_cast<VDSP::VEQSSLESeriesS*>(node) != nullptr;
    case Effect::e_variEQ: return dynamic_cast<VDSP::VFilterEQ2*>(node) != nullptr;
    default: return false;
    }
}

} // namespace

// The table is copied into the panel and cut to kMaxCurves entries, which keeps every later index
// below m_curveCount inside the member arrays.
EditorEffectPlotPanel::EditorEffectPlotPanel(VClass* pClass, const EffectPlotCurve* curves, int count, bool everyTick)
    : EditorEffectEditorPanel(pClass), m_everyTick(everyTick)
{
    m_curveCount = count < kMaxCurves ? count : kMaxCurves;
    for (int i = 0; i < m_curveCount; ++i)
        m_curves[i] = curves[i];
}

EditorEffectPlotPanel::~EditorEffectPlotPanel()
{
    // Before the preview effect and the curves go.
    VCtrl::CStaticTimer::UnregisterCallback(this);
}

void EditorEffectPlotPanel::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::LoadSkin(fileName, parameterCount, type);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "Plot", 0, VCtrl::CtrlPlot::TheClass(), nullptr);
    m_plot = static_cast<VCtrl::CtrlPlot*>(found);
    if (m_plot == nullptr)
        return;
    // Row 0 holds the x positions and row 1 the heights, the layout in which ComputeCurves reads
    // the module's answer. The starting x values run from 0 to just below 1, since i stops at
    // kPoints - 1.
    m_curve.Resize(2, kPoints);
    for (int i = 0; i < kPoints; ++i) {
        m_curve(0, i) = static_cast<float>(i) / static_cast<float>(kPoints);
        m_curve(1, i) = 0.5f;
    }
    m_plot->SetXAxisRange(0.0, 1.0);
    m_plot->SetYAxisRange(0.0, 1.0);
    m_plot->ClearYVectors();
    m_xVector = VObjectRef<VFloatVector>(new VFloatVector(kPoints), true);
    m_xVector->SetElements(m_curve.Row(0), kPoints);
    for (int i = 0; i < m_curveCount; ++i) {
        // A colour of 2 gives the style name "EQPlotBand2Line"; a negative one keeps the
        // single-band name, as for the Vari-EQ's only curve.
        std::string name = "EQPlotSingleBandLine";
        if (m_curves[i].colour >= 0)
            name = "EQPlotBand" + std::to_string(m_curves[i].colour) + "Line";
        m_colours[i] = VObjectRef<VColour>(new VColour(Styles::GetNamedColour(VString(name.c_str()))), true);
        m_yVectors[i] = VObjectRef<VFloatVector>(new VFloatVector(kPoints), true);
        m_plot->AddYVector(m_yVectors[i].Get(), m_colours[i].Get());
    }
    m_plot->SetXVector(m_xVector.Get());
    V_GUARD_END("LoadSkin")
}

void EditorEffectPlotPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::SetDelegate(delegate);
    // The preview needs the song info, which only a delegate can give. Without a delegate it stays
    // as it was, and ATC_Tick draws nothing.
    if (delegate != nullptr)
        m_previewEffect.SetEffectType(m_effectType, delegate->GetSongInfo(), true);
    V_GUARD_END("SetDelegate")
}

unsigned int EditorEffectPlotPanel::CurvesToDraw() const
{
    // Bit i stands for entry i of the curve table: three curves give (1 << 3) - 1 = 7, bits 0 to
    // 2. An override has to keep to the order of its table.
    return (1u << m_curveCount) - 1u;
}

// Brings the preview to the slot's state. With live set, the value comes from the port of the
// slot's module, so the curve follows what the module is playing; a parameter without a port falls
// back to its stored value. Ports are numbered differently from parameters, hence the index
// conversion, while the preview is addressed by the parameter index.
void EditorEffectPlotPanel::CopyParameters(const Effect& slot, bool live)
{
    const unsigned int count = Effect::GetNumberOfParametersForEffect(m_effectType);
    for (unsigned int i = 0; i < count; ++i) {
        float value = slot.GetParameter(i, ModulationSources::e_actual);
        if (live) {
            const unsigned int port = Effect::GetEffectParameterIndexFromLayerParameterIndex(m_effectType, i);
            if (const VDSP::VDSPPortControlIn* in = slot.GetNodeAdaptor().GetParameterPort(static_cast<int>(port)))
                value = in->GetValue01();
        }
        m_previewEffect.PushParameterValue(value, i);
    }
}

void EditorEffectPlotPanel::ComputeCurves(unsigned int which)
{
    VDSP::VDSPNode* node = m_previewEffect.GetNodeAdaptor().GetNode();
    // Tested before the vectors are cleared, so that a preview without the right module leaves the
    // plot as it stands instead of emptying it.
    if (m_plot == nullptr || !IsModuleOfType(m_effectType, node))
        return;
    m_plot->ClearYVectors();
    for (int i = 0; i < m_curveCount; ++i) {
        // The plot was cleared above, so a curve that is skipped here or fails below disappears
        // from it. With no bit set the plot is left empty.
        if ((which & (1u << i)) == 0)
            continue;
        if (!CurveOfPart(m_effectType, node, m_curves[i].part, m_curve))
            continue;
        // m_curve is scratch space that the next part overwrites, while the heights go to a vector
        // of the curve's own. The x vector is shared, so all parts have to use the same x
        // positions.
        m_yVectors[i]->SetElements(m_curve.Row(1), kPoints);
        m_xVector->SetElements(m_curve.Row(0), kPoints);
        m_plot->AddYVector(m_yVectors[i].Get(), m_colours[i].Get());
    }
    m_plot->SetXVector(m_xVector.Get());
    m_plot->Invalidate();
}

void EditorEffectPlotPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    EditorEffectEditorPanel::ATC_Tick();
    // Returning before the flag is cleared keeps a change made while the panel is hidden; it is
    // drawn on the first tick that finds the panel visible.
    if (!IsHierarchyVisible() || m_plot == nullptr || m_pDelegate == nullptr)
        return;
    // These panels redraw on every visible tick, changed or not, and read the ports even when
    // nothing plays.
    if (m_everyTick) {
        const Effect* effect = GetEditedEffect();
        if (effect == nullptr)
            return;
        m_effectChanged = false;
        CopyParameters(*effect, true);
        ComputeCurves(CurvesToDraw());
        return;
    }
    // A master slot's plot too follows modulation only while the current
    // engine plays: its knobs' indicators follow it on every tick anyway.
    const bool playing = m_pDelegate->IsVoicePlayingOnEngine(m_pDelegate->GetCurrentEngineIndex());
    if (!m_effectChanged && !playing)
        return;
    m_effectChanged = false;
    const Effect* effect = GetEditedEffect();
    if (effect == nullptr)
        return;
    // While the engine plays, the port values are drawn; otherwise a change is drawn from the
    // stored values.
    CopyParameters(*effect, playing);
    ComputeCurves(CurvesToDraw());
    V_GUARD_END("ATC_Tick")
}

// ---------------------------------------------------------------------------

namespace {

// The position of an entry is its bit in CurvesToDraw. For the filter, entry 0 goes with the
// low-pass switch and entry 1 with the high-pass switch.
const EffectPlotCurve kFilterCurves[] = {{0, 0}, {1, 1}};
const EffectPlotCurve kParaEQCurves[] = {{1, 0}, {2, 1}};
const EffectPlotCurve kDJEQCurves[] = {{0, 0}, {2, 2}, {3, 3}};
const EffectPlotCurve kVariEQCurves[] = {{-1, -1}};

constexpr unsigned int kHPActive = 0;
constexpr unsigned int kLPActive = 2;

} // namespace

// The skin is loaded in the constructor of the concrete class because LoadSkin is virtual. Called
// from the base's constructor it would reach only the base's version, and the Vari-EQ would miss
// its mode list and gain label.
#define BRONTEL_PLOT_EFFECT_EDITOR_BODY(Cls, Type, Skin, Curves, EveryTick)                     \
    V_DEFINE_CLASS_NAMED(Cls, EditorEffectEditorPanel, #Cls)                                    \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Cls)                                                         \
    Cls::Cls() : EditorEffectPlotPanel(TheClass(), Curves, static_cast<int>(std::size(Curves)), EveryTick) \
    {                                                                                           \
        V_GUARD_BEGIN                                                                           \
        LoadSkin(Skin, Effect::GetNumberOfParametersForEffect(Effect::Type), Effect::Type);     \
        V_GUARD_END(#Cls)                                                                       \
    }

// Only the filter asks for a redraw on every tick. Its set of curves depends on two switches, so
// flipping one shows on the next tick.
BRONTEL_PLOT_EFFECT_EDITOR_BODY(EditorEffectFilter, e_filter, "Filter.skin", kFilterCurves, true)
BRONTEL_PLOT_EFFECT_EDITOR_BODY(EditorEffectParaEQ, e_parametricEQ, "ParaEQ.skin", kParaEQCurves, false)
BRONTEL_PLOT_EFFECT_EDITOR_BODY(EditorEffectDJEQ, e_djEQ, "DJEQ.skin", kDJEQCurves, false)
BRONTEL_PLOT_EFFECT_EDITOR_BODY(EditorEffectVariEQ, e_variEQ, "VariEQ.skin", kVariEQCurves, false)

namespace {

// Low Q, frequency and gain, then the same of the high bell.
const EffectPlotBandDrag::Band kParaEQBands[EditorEffectParaEQ::kBands] = {{1, 2}, {4, 5}};

} // namespace

// A press anywhere in the plot takes the nearest band, however far away its handle is. Distances
// stay squared, which is enough for comparing: a handle 30 across and 40 down counts 2500. At
// equal distance the lower band wins, because only a smaller distance replaces it.
bool EditorEffectParaEQ::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    const Effect* effect = GetEditedEffect();
    if (m_plot == nullptr || effect == nullptr || !m_plot->GetRect().ContainsPoint(point))
        return EditorEffectPlotPanel::OnMouseLButtonDown(point, modifiers);
    int nearest = 0;
    m_draggedBand = -1;
    for (int band = 0; band < kBands; ++band) {
        SPoint centre;
        if (!GetHandleCentre(band, centre))
            continue;
        const int dx = centre.m_x - point.m_x;
        const int dy = centre.m_y - point.m_y;
        const int distance = dx * dx + dy * dy;
        if (m_draggedBand < 0 || distance < nearest) {
            m_draggedBand = band;
            nearest = distance;
        }
    }
    // No handle could be placed. The click still counts as handled, but no drag begins.
    if (m_draggedBand < 0)
        return true;
    // One step a parameter the drag moves.
    StartUndoForChange(GetControl(kParaEQBands[m_draggedBand].frequency));
    // Both steps are started before the first value is sent, and the moves that follow start none,
    // so a long drag does not fill the undo history.
    StartUndoForChange(GetControl(kParaEQBands[m_draggedBand].gain));
    SetModalCtrl(this);
    // The band jumps to the pointer at once, so a click without any movement already changes it.
    MoveBandTo(point);
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool EditorEffectParaEQ::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_draggedBand < 0)
        return EditorEffectPlotPanel::OnMouseMove(point, modifiers);
    MoveBandTo(point);
    return true;
    V_GUARD_END("OnMouseMove")
}

bool EditorEffectParaEQ::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_draggedBand < 0)
        return EditorEffectPlotPanel::OnMouseLButtonUp(point, modifiers);
    // The last point is applied while m_draggedBand is still valid, as MoveBandTo uses it as an
    // index; -1 then marks the end of the drag.
    MoveBandTo(point);
    m_draggedBand = -1;
    if (IsModal())
        SetModalCtrl(nullptr);
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

// Reads the slot's stored values through the ports of the preview effect. The ring therefore marks
// the stored setting, while the curve may follow the live port values during playback.
bool EditorEffectParaEQ::GetHandleCentre(int band, SPoint& centre) const
{
    const Effect* effect = GetEditedEffect();
    float x = 0.0f, y = 0.0f;
    if (m_plot == nullptr || effect == nullptr || band < 0 || band >= kBands ||
        !EffectPlotBandDrag::PositionOf(m_previewEffect, *effect, kParaEQBands[band], x, y))
        return false;
    const SRect& plot = m_plot->GetRect();
    // Screen y grows downwards, hence 1 - y. In a plot at (10, 20) of 200 by 100, x = 0.5 and y =
    // 0.75 give the point (110, 45).
    centre = SPoint(plot.m_origin.m_x + static_cast<int>(std::lround(x * static_cast<float>(plot.m_size.m_width))),
                    plot.m_origin.m_y +
                        static_cast<int>(std::lround((1.0f - y) * static_cast<float>(plot.m_size.m_height))));
    return true;
}

void EditorEffectParaEQ::Draw(VCtrl::IGraphicsContext& context)
{
    // The base draws first, so that the rings lie on top of the curves.
    EditorEffectPlotPanel::Draw(context);
    V_GUARD_BEGIN
    if (m_plot == nullptr || !m_plot->IsVisible())
        return;
    const SRect& plot = m_plot->GetRect();
    context.SaveState();
    // The clip cuts off the part of a ring that would reach past the plot when its band stands at
    // an edge.
    context.SetClipRect(plot.m_origin, plot.m_size);
    // Open rings, so that the curve shows through where the band peaks.
    const SColour ring(232, 236, 240, 200);
    for (int band = 0; band < kBands; ++band) {
        SPoint centre;
        if (!GetHandleCentre(band, centre))
            continue;
        const int r = band == m_draggedBand ? 7 : 5;
        context.DrawEllipse(SPoint(centre.m_x - r, centre.m_y - r), SSize(2 * r, 2 * r), ring, VCtrl::eLineSolid,
                            1.5f);
    }
    context.RestoreState();
    V_GUARD_END("Draw")
}

// Needs the plot and a valid m_draggedBand, which the mouse handlers make sure of. It starts no
// undo step itself.
void EditorEffectParaEQ::MoveBandTo(const SPoint& point)
{
    const SRect& plot = m_plot->GetRect();
    if (plot.m_size.m_width <= 0 || plot.m_size.m_height <= 0)
        return;
    // The pointer may leave the plot during a drag, so x and y can fall outside 0..1. HzAt and
    // DbAt limit them: in a plot 200 wide starting at 10, a pointer at 260 gives 1.25, which
    // counts as 1, or 20 kHz.
    const float x = static_cast<float>(point.m_x - plot.m_origin.m_x) / static_cast<float>(plot.m_size.m_width);
    const float y = 1.0f - static_cast<float>(point.m_y - plot.m_origin.m_y) / static_cast<float>(plot.m_size.m_height);
    // The preview effect has the slot's ranges and is the editor's alone.
    const EffectPlotBandDrag::Band& band = kParaEQBands[m_draggedBand];
    const float values[2] = {EffectPlotBandDrag::FrequencyValueAt(m_previewEffect, band, x),
                             EffectPlotBandDrag::GainValueAt(m_previewEffect, band, y)};
    const unsigned int parameters[2] = {band.frequency, band.gain};
    for (int i = 0; i < 2; ++i) {
        // A negative value means that the port is missing. That parameter is skipped, while the
        // other one still moves.
        if (values[i] < 0.0f)
            continue;
        DoSendEffectFloatMessageChange(values[i], parameters[i], 0);
        VCtrl::Ctrl* control = GetControl(parameters[i]);
        // A smart knob takes the value as its primary one; any other control takes it through
        // SetValue.
        if (SmartKnob* smart = dynamic_cast<SmartKnob*>(control))
            smart->SetSmartValue(ISmartControl::ePrimary, values[i]);
        else if (control != nullptr)
            control->SetValue(values[i]);
        if (control != nullptr)
            control->Invalidate();
    }
    // Has the curve redrawn on the next visible tick even when nothing is playing.
    m_effectChanged = true;
}

// Low-pass is bit 0 and high-pass bit 1, although the high-pass switch has the lower parameter
// index. With only the high-pass on, the result is 2 and only the second curve is drawn.
unsigned int EditorEffectFilter::CurvesToDraw() const
{
    // A missing switch counts as off.
    const VCtrl::Ctrl* lp = GetControl(kLPActive);
    const VCtrl::Ctrl* hp = GetControl(kHPActive);
    return (lp != nullptr && lp->BoolValue() ? 1u : 0u) | (hp != nullptr && hp->BoolValue() ? 2u : 0u);
}

// ---------------------------------------------------------------------------
// Vari-EQ

namespace {

const char* const kBandTypeNames[EditorEffectVariEQ::kBandTypes] = {"Bell", "Low Shelf", "High Shelf", "LPF",     "BPF",
                                                                 "BPF 0dB", "HPF",    "Notch",      "Allpass"};
constexpr unsigned int kModeParameter = 0;
constexpr unsigned int kQParameter = 2;
constexpr unsigned int kGainParameter = 3;
// Item k sends k / 8; a stored value shows item 8 × value, truncated.
const EffectModeList kBandList{kModeParameter, kBandTypeNames, EditorEffectVariEQ::kBandTypes, 0.0f, 50, true};

// The static cast is valid only after the class test; a missing control or one of another class
// gives null.
VCtrl::CtrlComboBox* AsCombo(VCtrl::Ctrl* control)
{
    return control != nullptr && control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass())
               ? static_cast<VCtrl::CtrlComboBox*>(control)
               : nullptr;
}

} // namespace

void EditorEffectVariEQ::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    EditorEffectPlotPanel::LoadSkin(fileName, parameterCount, type);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "GainLabel", 0, VCtrl::CtrlLabel::TheClass(), nullptr);
    m_gainLabel = static_cast<VCtrl::CtrlLabel*>(found);
    // The list, the Q tip and the gain's visibility need no plot.
    if (VCtrl::Ctrl* q = GetControl(kQParameter))
        q->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
    // The list has to be filled before UpdateLabels, which reads its selected item.
    FillCombo(GetControl(kModeParameter), kBandList.items, kBandList.count, kBandList.lines);
    UpdateLabels();
    V_GUARD_END("LoadSkin")
}

void EditorEffectVariEQ::UpdateLabels()
{
    V_GUARD_BEGIN
    VCtrl::CtrlComboBox* combo = AsCombo(GetControl(kModeParameter));
    if (combo == nullptr)
        return;
    const int band = combo->GetIndexOfSelectedItem();
    // Items 0 to 2 are the bell and the two shelves, the types with a gain. A later item, or a
    // negative index, disables the gain control and hides its caption.
    const bool hasGain = band >= 0 && band <= 2;
    if (VCtrl::Ctrl* gain = GetControl(kGainParameter))
        gain->SetUserEnableState(hasGain);
    // A caption stays disabled, as every caption of an editor, so that
    // clicks reach what lies beneath.
    if (m_gainLabel != nullptr)
        m_gainLabel->SetVisible(hasGain);
    V_GUARD_END("UpdateLabels")
}

void EditorEffectVariEQ::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    // A true result means that the event belonged to the mode list, even if nothing was sent, so
    // the base must not handle it again. Choosing "BPF", item 4, sends 4 / 8 = 0.5 and turns the
    // gain off.
    if (kBandList.HandleChoice(*this, *event))
        UpdateLabels();
    else
        EditorEffectPlotPanel::ControlEvent(event);
    V_GUARD_END("ControlEvent")
}

void EditorEffectVariEQ::UpdateToMatchEffect(const Effect* effect, bool force)
{
    V_GUARD_BEGIN
    EditorEffectPlotPanel::UpdateToMatchEffect(effect, force);
    // In an effect of another type, parameter 0 would not be this mode. A stored 0.5 shows item
    // 0.5 × 8 = 4, "BPF"; UpdateLabels comes afterwards because it goes by the item shown.
    if (effect != nullptr && effect->GetEffectType() == m_effectType)
        ShowComboItem(GetControl(kModeParameter), effect->GetParameter(kModeParameter, ModulationSources::e_actual),
                      static_cast<float>(kBandList.count - 1));
    UpdateLabels();
    // The curve follows in the same pass, not on the next tick.
    ATC_Tick();
    V_GUARD_END("UpdateToMatchEffect")
}
