/*
 * Plots curves over one common X vector on top of a panel background. Each Y vector is stored with
 * a colour at the same index, and drawing scales the values from the axis ranges to pixels and
 * sends them to the context as polylines. The style adds line width, line colour and an inset to
 * the panel style, and new plots start with one shared default style. Curves lie above the panel
 * background and below the base control's drawing and the overlay.
 */
#include "VCtrl/CtrlPlot.h"

#include "VCtrl/IGraphicsContext.h"

#include "DefaultedAttributes.h"
#include "RetainedMember.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>

namespace VCtrl {

V_DEFINE_CLASS(CtrlPlotStyle, CtrlPanelStyle)
V_DEFINE_CLASS(CtrlPlot, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlPlot)

CtrlPlotStyle* CtrlPlotStyle::ms_defaultPlotStyle = nullptr;
VString* CtrlPlotStyle::ms_pchLineWidthTag = nullptr;
VString* CtrlPlotStyle::ms_pchColLineTag = nullptr;
VString* CtrlPlotStyle::ms_pchPlotRectInsetTag = nullptr;

namespace {

const SColour kPlotRed(255, 0, 0, 255);
const SColour kPlotBlack(0, 0, 0, 255);
// Points per drawing call; each call after the first repeats the last point
// of the one before, so the line stays continuous.
constexpr int kPlotChunk = 256;

} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlPlotStyle::InitializeClass()
{
    if (ms_pchLineWidthTag != nullptr)
        return;
    const ClassString tags[] = {
        {&ms_pchLineWidthTag, "lineWidth"},
        {&ms_pchColLineTag, "colLine"},
        {&ms_pchPlotRectInsetTag, "plotRectInset"},
    };
    MakeClassStrings(tags);
}

void CtrlPlotStyle::UninitializeClass()
{
    ReleaseRetained(ms_pchLineWidthTag);
    ReleaseRetained(ms_pchColLineTag);
    ReleaseRetained(ms_pchPlotRectInsetTag);
    // Drops the class's own reference to the shared default style, which DefaultPlotStyle created
    // on first use.
    ReleaseRetained(ms_defaultPlotStyle);
}

CtrlPlotStyle::CtrlPlotStyle(VClass* pClass) : CtrlPanelStyle(pClass != nullptr ? pClass : TheClass()) {}

CtrlPlotStyle::~CtrlPlotStyle() = default;

// Built on first request and then handed to every plot constructed, so a change made to this
// object concerns all plots still using it. The class keeps the reference; callers do not own the
// result.
CtrlPlotStyle* CtrlPlotStyle::DefaultPlotStyle()
{
    if (ms_defaultPlotStyle == nullptr)
        ms_defaultPlotStyle = new CtrlPlotStyle();
    return ms_defaultPlotStyle;
}

const VString& CtrlPlotStyle::GetStringForFlag(uint32_t bit)
{
    return CtrlPanelStyle::GetStringForFlag(bit);
}

void CtrlPlotStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlPanelStyle::SerializeAsXML(file);
    SerializeDefaultedNumber(file, "lineWidth", m_liLineWidth, 3);
    file.SerializeColourAttribute("colLine", m_colLine, kPlotRed);
    SerializeDefaultedNumber(file, "plotRectInset", m_liPlotRectInset, 0);
}

VDictionary* CtrlPlotStyle::GetStyleAsDictionary()
{
    VDictionary* dictionary = CtrlPanelStyle::GetStyleAsDictionary();
    AddMemberToDictionary(dictionary, m_colLine, ms_pchColLineTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liLineWidth), ms_pchLineWidthTag);
    AddMemberToDictionary(dictionary, static_cast<int>(m_liPlotRectInset), ms_pchPlotRectInsetTag);
    return dictionary;
}

void CtrlPlotStyle::SetStyleFromDictionary(const VDictionary* dictionary)
{
    // Null leaves both the panel part and the plot part of the style unchanged.
    if (dictionary == nullptr)
        return;
    CtrlPanelStyle::SetStyleFromDictionary(dictionary);
    RestoreMemberFromDictionary(dictionary, m_colLine, ms_pchColLineTag, kPlotRed);
    int value = 0;
    RestoreMemberFromDictionary(dictionary, value, ms_pchLineWidthTag, 0);
    m_liLineWidth = value;
    RestoreMemberFromDictionary(dictionary, value, ms_pchPlotRectInsetTag, 0);
    m_liPlotRectInset = value;
}

// ---------------------------------------------------------------------------
// The plot

CtrlPlot::CtrlPlot(VClass* pClass)
    : CtrlPanel(CtrlPlotStyle::DefaultPlotStyle(), pClass != nullptr ? pClass : TheClass())
{
}

CtrlPlot::~CtrlPlot()
{
    ReleaseRetained(m_pYVectors);
    ReleaseRetained(m_pXVector);
    ReleaseRetained(m_pColours);
}

void CtrlPlot::SerializeAsXML(VXMLFile& file)
{
    // Goes directly to Ctrl, passing over the classes in between, as do Init and the mouse
    // handlers other than the left button press.
    Ctrl::SerializeAsXML(file);
}

bool CtrlPlot::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    return Ctrl::Init(id, rect, parent, listener);
}

// Events delivered to the plot itself are accepted and ignored.
void CtrlPlot::ControlEvent(CtrlEvent*) {}

bool CtrlPlot::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    if (m_pListener != nullptr) {
        CtrlEvent* event = CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kMouseLBD, modifiers);
        event->SetPoint(point);
        m_pListener->ControlEvent(event);
    }
    // The listener has been told, yet the press is reported as not handled, where CtrlPanel
    // returns true.
    return false;
}

// Calling Ctrl here bypasses CtrlPanel's ReportClick; the same holds for the right button and the
// double click below.
bool CtrlPlot::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseLButtonUp(point, modifiers);
}

bool CtrlPlot::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseRButtonDown(point, modifiers);
}

bool CtrlPlot::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseRButtonUp(point, modifiers);
}

bool CtrlPlot::OnMouseMove(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseMove(point, modifiers);
}

bool CtrlPlot::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    return Ctrl::OnMouseLButtonDblClick(point, modifiers);
}

bool CtrlPlot::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    return Ctrl::OnMouseWheel(point, delta, modifiers);
}

// One X vector serves all curves, and its length decides how many points each curve has.
void CtrlPlot::SetXVector(VFloatVector* vector)
{
    ExchangeRetained(m_pXVector, vector);
}

void CtrlPlot::AddYVector(VFloatVector* vector, VColour* colour)
{
    if (m_pYVectors == nullptr)
        m_pYVectors = VObjectArrayTmpl<VFloatVector>::NewTyped();
    if (m_pColours == nullptr)
        m_pColours = VObjectArrayTmpl<VColour>::NewTyped();
    // A curve without a colour is not added. That keeps the two arrays equally long, so one index
    // finds both a curve and its colour.
    if (colour == nullptr)
        return;
    m_pYVectors->AddObject(vector);
    m_pColours->AddObject(colour);
}

// An index outside the stored curves gives null, so callers can probe without knowing the count.
const VFloatVector* CtrlPlot::GetYVectorAtIndex(int index) const
{
    return index >= 0 && index < CurveCount() ? m_pYVectors->ObjectAtIndex(index) : nullptr;
}

const VColour* CtrlPlot::GetColourAtIndex(int index) const
{
    return m_pColours != nullptr && index >= 0 && index < m_pColours->Count() ? m_pColours->ObjectAtIndex(index)
                                                                              : nullptr;
}

// Both arrays are emptied together so that the indices keep matching; the arrays themselves stay
// for the next AddYVector.
void CtrlPlot::ClearYVectors()
{
    if (m_pYVectors != nullptr)
        m_pYVectors->RemoveAllObjects();
    if (m_pColours != nullptr)
        m_pColours->RemoveAllObjects();
}

void CtrlPlot::SetYAxisRange(double minimum, double maximum)
{
    // Stored as float, the precision the plotting arithmetic uses; limits that differ only beyond
    // it become equal, and then no curve is drawn.
    m_fYMin = static_cast<float>(minimum);
    m_fYMax = static_cast<float>(maximum);
    Invalidate();
}

void CtrlPlot::SetXAxisRange(double minimum, double maximum)
{
    m_fXMin = static_cast<float>(minimum);
    m_fXMax = static_cast<float>(maximum);
    Invalidate();
}

void CtrlPlot::Draw(IGraphicsContext& context)
{
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    DrawPanel(context);
    if (m_pXVector != nullptr && m_pYVectors != nullptr) {
        const int count = m_pYVectors->Count();
        // Curves are drawn in the order they were added, so a later one covers an earlier one
        // where they cross.
        for (int i = 0; i < count; ++i)
            PlotVectorAtIndex(context, i);
    }
    Ctrl::Draw(context, 0, 32767);
    DrawOverlay(context);
    context.RestoreState();
}

void CtrlPlot::PlotVectorAtIndex(IGraphicsContext& context, int index)
{
    if (m_pXVector == nullptr || m_pYVectors == nullptr || index < 0 || index >= m_pYVectors->Count())
        return;
    const VFloatVector* ys = m_pYVectors->ObjectAtIndex(index);
    if (ys == nullptr)
        return;
    // An empty axis range has no scale: nothing sensible to draw, and its
    // infinite scale must not reach the context.
    const float kx = 1.0f / (m_fXMax - m_fXMin);
    // Equal limits divide by zero and give infinity, which the next test catches. Reversed limits
    // give a finite negative scale and mirror the axis.
    const float ky = 1.0f / (m_fYMax - m_fYMin);
    if (!std::isfinite(kx) || !std::isfinite(ky))
        return;

    const CtrlPanelStyle* panelStyle = GetPanelStyle();
    // The panel may carry a style that is not a plot style; then there is no inset, the width is 3
    // and black is the starting colour.
    const CtrlPlotStyle* style = (panelStyle != nullptr && panelStyle->IsKindOfClass(CtrlPlotStyle::TheClass()))
                                     ? static_cast<const CtrlPlotStyle*>(panelStyle)
                                     : nullptr;
    const int inset = style != nullptr ? style->m_liPlotRectInset : 0;
    const float width = static_cast<float>(Width() - 2 * inset);
    const float height = static_cast<float>(Height() - 2 * inset);
    const float d = static_cast<float>(inset);

    SColour colour = style != nullptr ? style->m_colLine : kPlotBlack;
    // The curve's own colour takes precedence over the style's line colour.
    if (m_pColours != nullptr && index < m_pColours->Count() && m_pColours->ObjectAtIndex(index) != nullptr)
        colour = *m_pColours->ObjectAtIndex(index);
    const float lineWidth = style != nullptr ? static_cast<float>(style->m_liLineWidth) : 3.0f;

    const int n = static_cast<int>(m_pXVector->Length());
    float xs[kPlotChunk];
    float yv[kPlotChunk];
    int start = 0;
    // Needs at least two points. For n = 600 the runs start at 0, 255 and 510 with 256, 256 and 90
    // points; the next start is 599, which ends the loop.
    while (start < n - 1) {
        const int m = std::min(kPlotChunk, n - start);
        int kept = 0;
        for (int j = 0; j < m; ++j) {
            const uint32_t k = static_cast<uint32_t>(start + j);
            // With a control width of 220, an inset of 10 and a range of 0 to 10, the value 5
            // lands at 5 * 200 * 0.1 + 10 = 110.
            const float x = (m_pXVector->ElementAtIndex(k) - m_fXMin) * width * kx + d;
            // Subtracted from the height because pixels count downwards: with an inset of 10, a
            // plot height of 100 and a range of 0 to 1, the value 0.25 lands at 10 + (100 - 25) =
            // 85.
            const float y = d + (height - (ys->ElementAtIndex(k) - m_fYMin) * height * ky);
            // A value that overflows the scale is left out rather than drawn to infinity.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            // Kept points are packed together, so the line runs straight from the point before a
            // gap to the one after it.
            xs[kept] = x;
            yv[kept] = y;
            ++kept;
        }
        // A single remaining point makes no line.
        if (kept > 1)
            context.DrawAAPolyLineFloat(xs, yv, kept, colour, eLineSolid, lineWidth);
        // Steps back by one to share the joining point. The loop condition guarantees m is at
        // least 2, so start always moves on.
        start += m - 1;
    }
}

} // namespace VCtrl
