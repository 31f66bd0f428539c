#pragma once
// A vertical list of coloured text lines (VText) with one selected line and
// a vertical scroll bar at its right edge, shown only while the lines do not
// fit. A click selects a line and tells the listener; the wheel goes to the
// bar. The list box is also a drag source for drags its users start.

#include "VCtrl/Ctrl.h"
#include "VCtrl/ICtrlDragSource.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VObjectContainer;

namespace VCtrl {

class CtrlSlider;
class CtrlSliderStyle;
struct ClassString;

class CtrlListBoxStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlListBoxStyle)
public:
    enum eListBoxStyleFlags : uint32_t {
        kOptNoBackFill = 8,
        // Clicks do not select, and Init clears the selection.
        kOptNotEditable = 16,
        kOptNoSelection = 32,
    };

    // The scroll-bar style (may be null) is retained.
    explicit CtrlListBoxStyle(CtrlSliderStyle* sliderStyle = nullptr, uint32_t flags = 0, VClass* pClass = nullptr);
    ~CtrlListBoxStyle() override;
    static CtrlListBoxStyle* New();

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    void SetSliderStyle(CtrlSliderStyle* style);
    CtrlSliderStyle* GetSliderStyle() const { return m_pSliderStyle; }

    SColour m_colHighlight{150, 150, 150, 255};
    SColour m_colText{0, 0, 0, 255};
    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colFill{255, 255, 255, 255};

private:
    static const ClassString* Tags(size_t& count);

    CtrlSliderStyle* m_pSliderStyle = nullptr;

    static VString* ms_sSliderStyleTag;
    static VString* ms_sOptNoBackFillTag;
    static VString* ms_sOptNotEditableTag;
    static VString* ms_sOptNoSelectionTag;
};

class CtrlListBox : public Ctrl, public ICtrlListener, public ICtrlDragSource
{
    V_DECLARE_CLASS(CtrlListBox)
public:
    enum { kScrollBarID = 1, kLineHeight = 13 };

    explicit CtrlListBox(CtrlListBoxStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlListBox() override;
    static CtrlListBox* New() { return new CtrlListBox(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    int IntValue() const override;
    using Ctrl::SetValue;
    void SetValue(int value) override;
    // Ctrl's answer, for both bases.
    VMouseCursor* GetDragCursor(const ICtrlDragSource* source, const VObject* object) override;

    // The scroll bar's value changes.
    void ControlEvent(CtrlEvent* event) override;
    Ctrl* GetCtrl() override { return this; }
    void DragEnded(const VObject*) override {}
    void DragAborted(const VObject*) override {}

    // A negative index clears the selection silently; one past the end
    // selects the last line. Send reports a change to the listener.
    bool SetSelection(int index, bool send);
    bool SetTopLine(int line);
    // Sizes the bar's thumb and position to the lines; call after changing them.
    void CalcScrollBar();

    // The lines; changes go through the container, which takes its lock.
    VObjectContainer* GetLines() const { return m_pLines; }
    int GetTopLine() const { return m_topLine; }
    int GetVisibleLines() const { return m_visibleLines; }
    bool IsScrollable() const { return m_bScrollable; }
    CtrlSlider* GetScrollBar() const { return m_pScrollBar; }
    // The style as a list-box style, or null.
    CtrlListBoxStyle* GetListBoxStyle() const;

    static SColour ms_defaultHighlightColour;

private:
    int LineCount() const;

    int32_t m_selection = 0;
    int32_t m_topLine = 0;
    int32_t m_visibleLines = 10;
    bool m_bScrollable = false;
    VObjectContainer* m_pLines = nullptr;
    CtrlSlider* m_pScrollBar = nullptr;
    int32_t m_scrollBarWidth = 10;
    int32_t m_lineHeight = kLineHeight;
};

} // namespace VCtrl
