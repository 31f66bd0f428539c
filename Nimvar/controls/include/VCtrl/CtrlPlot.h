#pragma once
// Curves over a shared x axis inside a panel: one x vector, any number of y
// vectors of the same length, each with its own colour, mapped linearly from
// the axis ranges into the panel's inner rectangle. Callers change the
// vectors and then invalidate the plot themselves.

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VFloatVector.h"

#include <cstdint>

namespace VCtrl {

class CtrlPlotStyle : public CtrlPanelStyle
{
    V_DECLARE_CLASS(CtrlPlotStyle)
public:
    explicit CtrlPlotStyle(VClass* pClass = nullptr);
    ~CtrlPlotStyle() override;
    static CtrlPlotStyle* New() { return new CtrlPlotStyle(); }
    // Shared by every plot built without another style (no reference passes).
    static CtrlPlotStyle* DefaultPlotStyle();

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    // The colour of a curve that has none of its own.
    SColour m_colLine{255, 0, 0, 255};
    int32_t m_liLineWidth = 3;
    // Margin on all four sides.
    int32_t m_liPlotRectInset = 0;

private:
    static CtrlPlotStyle* ms_defaultPlotStyle;
    static VString* ms_pchLineWidthTag;
    static VString* ms_pchColLineTag;
    static VString* ms_pchPlotRectInsetTag;
};

class CtrlPlot : public CtrlPanel, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlPlot)
public:
    explicit CtrlPlot(VClass* pClass = nullptr);
    ~CtrlPlot() override;
    static CtrlPlot* New() { return new CtrlPlot(); }
    // Copies nothing.
    CtrlPlot& operator=(const CtrlPlot&) { return *this; }

    // The base control's keys only.
    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    // Tells the listener and lets the press reach the parent.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    using CtrlPanel::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    void ControlEvent(CtrlEvent* event) override;

    // None of these redraws.
    void SetXVector(VFloatVector* vector);
    // A null colour adds nothing; the arrays retain what they hold.
    void AddYVector(VFloatVector* vector, VColour* colour);
    void ClearYVectors();
    // These redraw.
    void SetYAxisRange(double minimum, double maximum);
    void SetXAxisRange(double minimum, double maximum);
    // One curve; nothing for an index without a vector.
    void PlotVectorAtIndex(IGraphicsContext& context, int index);

    int CurveCount() const { return m_pYVectors != nullptr ? m_pYVectors->Count() : 0; }
    // Null for an index without a curve.
    const VFloatVector* GetYVectorAtIndex(int index) const;
    const VColour* GetColourAtIndex(int index) const;
    VFloatVector* GetXVector() const { return m_pXVector; }

private:
    VFloatVector* m_pXVector = nullptr;
    VObjectArrayTmpl<VFloatVector>* m_pYVectors = nullptr;
    VObjectArrayTmpl<VColour>* m_pColours = nullptr;
    float m_fYMin = 0.0f;
    float m_fYMax = 1.0f;
    float m_fXMin = 0.0f;
    float m_fXMax = 1.0f;
};

} // namespace VCtrl
