#pragma once
// A window onto one larger control, the scrolled control, with a horizontal
// and a vertical scroll bar shown when it does not fit. The scrolled control
// lives in an inner panel, the port, that clips it; the scroll bars are
// sliders of their own class that can page toward a held click. The auto
// scroll view rolls its content downwards on a timer.

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlSlider.h"

#include <cstdint>

namespace VCtrl {

class CtrlScrollViewStyle : public CtrlPanelStyle
{
    V_DECLARE_CLASS(CtrlScrollViewStyle)
public:
    enum eScrollViewStyleFlags : uint32_t {
        kAlwaysShowVSlider = 32,
        kAlwaysShowHSlider = 64,
        // Unless the matching show flag is set too.
        kAlwaysHideVSlider = 128,
        kAlwaysHideHSlider = 256,
    };

    explicit CtrlScrollViewStyle(VClass* pClass = nullptr);
    ~CtrlScrollViewStyle() override;
    static CtrlScrollViewStyle* New() { return new CtrlScrollViewStyle(); }

    // Reads the nested slider styles; writes none.
    void SerializeAsXML(VXMLFile& file) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    // Retain the new style and release the old one.
    void SetHorizontalSliderStyle(CtrlSliderStyle* style);
    void SetVerticalSliderStyle(CtrlSliderStyle* style);

    CtrlSliderStyle* m_hSliderStyle = nullptr;
    CtrlSliderStyle* m_vSliderStyle = nullptr;

private:
    static VString* ms_pchAlwaysShowVSliderTag;
    static VString* ms_pchAlwaysShowHSliderTag;
    static VString* ms_pchAlwaysHideVSliderTag;
    static VString* ms_pchAlwaysHideHSliderTag;
};

class CtrlScrollViewSlider : public CtrlSlider
{
    V_DECLARE_CLASS(CtrlScrollViewSlider)
public:
    enum eTimers { kPageDelayTimer = 100, kPageRepeatTimer = 101 };

    explicit CtrlScrollViewSlider(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlScrollViewSlider() override;
    static CtrlScrollViewSlider* New() { return new CtrlScrollViewSlider(); }

    // Off the knob, without drag-anywhere: pages at once and then repeats.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    // A second press.
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    // Every timer pages; the delay timer hands over to the repeat timer.
    bool OnTimer(int id) override;
    // One page (0.95 of the view) toward the stored press.
    void PageTowardMouseDownPoint();

    bool m_dragAnywhere = true;
    int32_t m_pageDelay = 500;
    int32_t m_pageRepeat = 50;
};

class CtrlScrollView : public CtrlPanel, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlScrollView)
public:
    enum eChildIDs { kHSliderID = 1, kVSliderID = 2, kScrollCtrlID = 3, kPortID = 4 };

    explicit CtrlScrollView(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlScrollView() override;
    static CtrlScrollView* New() { return new CtrlScrollView(); }

    // The base control's keys only.
    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    using CtrlPanel::Draw;
    void Draw(IGraphicsContext& context) override;
    using Ctrl::SetRect;
    // Takes the scroll bars out; UpdateScrollVisibility puts them back.
    void SetRect(const SRect& rect) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // Gives the scroll bars their slider styles first.
    void SetStyle(CtrlStyle* style) override;

    void ControlEvent(CtrlEvent* event) override;
    virtual void UpdateSliderPositionFromScrollCtrl();
    virtual void UpdateScrollPosition();
    virtual SRect GetHSliderRect() const;
    virtual SRect GetVSliderRect() const;
    virtual int GetMinSliderDim() const { return 12; }

    void SetScrollCtrl(Ctrl* control);
    Ctrl* GetScrollCtrl() const;
    // The content's top-left corner in the port (0 or negative), clamped.
    void SetScrollCtrlPosition(const SPoint& point);
    SPoint GetScrollCtrlPosition() const;
    bool ShouldShowHSlider() const;
    bool ShouldShowVSlider() const;
    void UpdateScrollVisibility();

    CtrlScrollViewSlider* GetHSlider() const { return m_hSlider; }
    CtrlScrollViewSlider* GetVSlider() const { return m_vSlider; }
    CtrlPanel* GetPort() const { return m_port; }

    // Value changes of the scroll bars go on to the view's listener.
    bool m_forwardSliderEvents = false;

protected:
    CtrlScrollViewStyle* GetScrollViewStyle() const;
    bool HasStyleFlag(uint32_t bit) const;
    void RemoveScrollBars();
    bool NeedsBar(bool horizontal) const;
    // The knob portions of the bars the content needs.
    void SetNeededPortions(const Ctrl* content);

    CtrlScrollViewSlider* m_hSlider = nullptr;
    CtrlScrollViewSlider* m_vSlider = nullptr;
    CtrlPanel* m_port = nullptr;
};

class CtrlAutoScrollView : public CtrlScrollView
{
    V_DECLARE_CLASS(CtrlAutoScrollView)
public:
    explicit CtrlAutoScrollView(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlAutoScrollView() override;
    static CtrlAutoScrollView* New() { return new CtrlAutoScrollView(); }

    bool OnTimer(int id) override;
    // One pass from top to bottom takes ticks timer calls of interval ms.
    virtual void StartAnimation(float ticks, int interval);
    virtual void StopAnimation();

    float GetPosition() const { return m_position; }

private:
    float m_position = 0.0f;
    float m_step = 0.0f;
};

} // namespace VCtrl
