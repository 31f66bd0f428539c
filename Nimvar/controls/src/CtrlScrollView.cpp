/*
 * Scrolls a content control by moving it to negative offsets inside a port panel, with a bottom
 * and a right-hand bar attached only while wanted. The style supplies both bars' styles and the
 * flags that force bars on or off. Bar values run from 0 to 1: a change reaches ControlEvent, and
 * UpdateScrollPosition turns it into an offset, while SetScrollCtrlPosition and
 * UpdateSliderPositionFromScrollCtrl carry offsets back to the bars. The port must have its size
 * before that arithmetic, because the scroll range is content size less port size. A timed variant
 * steps the vertical value itself.
 */
#include "VCtrl/CtrlScrollView.h"

#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlScrollViewStyle, CtrlPanelStyle)
V_DEFINE_CLASS(CtrlScrollViewSlider, CtrlSlider)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlScrollViewSlider)
V_DEFINE_CLASS(CtrlScrollView, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlScrollView)
V_DEFINE_CLASS(CtrlAutoScrollView, CtrlScrollView)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlAutoScrollView)

VString* CtrlScrollViewStyle::ms_pchAlwaysShowVSliderTag = nullptr;
VString* CtrlScrollViewStyle::ms_pchAlwaysShowHSliderTag = nullptr;
VString* CtrlScrollViewStyle::ms_pchAlwaysHideVSliderTag = nullptr;
VString* CtrlScrollViewStyle::ms_pchAlwaysHideHSliderTag = nullptr;

namespace {

// The share of the content the port shows, as a knob portion.
float ScrollPortion(int port, int content)
{
    // Content with no length would divide by zero, so it counts as fully shown. Otherwise a port
    // of 200 over content of 800 gives 0.25, while content of 100 gives 2.0, which is cut to 1.0.
    if (content <= 0)
        return 1.0f;
    return std::min(static_cast<float>(port) / static_cast<float>(content), 1.0f);
}

// A bar's value for a content offset; a range under one pixel (a bar forced
// visible over content that fits) gives 0.
float ScrollFraction(int offset, int range)
{
    // Scrolled content sits at a negative offset, so the sign is turned: offset -150 over a range
    // of 600 gives 0.25.
    return range < 1 ? 0.0f : static_cast<float>(-offset) / static_cast<float>(range);
}


} // namespace

// ---------------------------------------------------------------------------
// The style

void CtrlScrollViewStyle::InitializeClass()
{
    // The first tag stands for the whole set: once it exists the other three are taken as made,
    // and a repeated call does nothing. A new tag belongs in the table below and in
    // UninitializeClass.
    if (ms_pchAlwaysShowVSliderTag != nullptr)
        return;
    const ClassString tags[] = {
        {&ms_pchAlwaysShowVSliderTag, "alwaysShowVSlider"},
        {&ms_pchAlwaysShowHSliderTag, "alwaysShowHSlider"},
        {&ms_pchAlwaysHideVSliderTag, "alwaysHideVSlider"},
        {&ms_pchAlwaysHideHSliderTag, "alwaysHideHSlider"},
    };
    MakeClassStrings(tags);
}

void CtrlScrollViewStyle::UninitializeClass()
{
    ReleaseRetained(ms_pchAlwaysShowVSliderTag);
    ReleaseRetained(ms_pchAlwaysShowHSliderTag);
    ReleaseRetained(ms_pchAlwaysHideVSliderTag);
    ReleaseRetained(ms_pchAlwaysHideHSliderTag);
}

// Starts with the default slider styles, so both bar styles are set before any XML is read and
// stay in force when a skin names neither.
CtrlScrollViewStyle::CtrlScrollViewStyle(VClass* pClass) : CtrlPanelStyle(pClass != nullptr ? pClass : TheClass())
{
    SetHorizontalSliderStyle(CtrlSliderStyle::GetDefaultHSliderStyle());
    SetVerticalSliderStyle(CtrlSliderStyle::GetDefaultVSliderStyle());
}

CtrlScrollViewStyle::~CtrlScrollViewStyle()
{
    ReleaseRetained(m_hSliderStyle);
    ReleaseRetained(m_vSliderStyle);
}

void CtrlScrollViewStyle::SetHorizontalSliderStyle(CtrlSliderStyle* style)
{
    ExchangeRetained(m_hSliderStyle, style);
}

void CtrlScrollViewStyle::SetVerticalSliderStyle(CtrlSliderStyle* style)
{
    ExchangeRetained(m_vSliderStyle, style);
}

// Expects a single bit. A combination of flags matches no case and goes to the base class, as do
// the flags the base class defines.
const VString& CtrlScrollViewStyle::GetStringForFlag(uint32_t bit)
{
    switch (bit) {
    case kAlwaysShowVSlider:
        return StringOrEmpty(ms_pchAlwaysShowVSliderTag);
    case kAlwaysShowHSlider:
        return StringOrEmpty(ms_pchAlwaysShowHSliderTag);
    case kAlwaysHideVSlider:
        return StringOrEmpty(ms_pchAlwaysHideVSliderTag);
    case kAlwaysHideHSlider:
        return StringOrEmpty(ms_pchAlwaysHideHSliderTag);
    default:
        return CtrlPanelStyle::GetStringForFlag(bit);
    }
}

// Only loading handles the nested styles. Each is read into a fresh black style, and replaces the
// current one only when its element is read; otherwise the earlier style stays. Unregistering both
// keeps them out of the registered list that Ctrl::SaveSkinToXMLDefinitionFile writes.
void CtrlScrollViewStyle::SerializeAsXML(VXMLFile& file)
{
    CtrlPanelStyle::SerializeAsXML(file);
    if (!file.IsLoading())
        return;
    const SColour black(0, 0, 0, 255);
    const uint32_t flags = CtrlSliderStyle::kOptShiftFineBehaviour | CtrlSliderStyle::kOptScaleKnob;
    VObjectRef<CtrlSliderStyle> horizontal(
        new CtrlSliderStyle(black, black, flags, nullptr, nullptr, nullptr, nullptr, nullptr), true);
    VObjectRef<CtrlSliderStyle> vertical(
        new CtrlSliderStyle(black, black, flags, nullptr, nullptr, nullptr, nullptr, nullptr), true);
    if (file.SerializeObject("HSliderStyle", horizontal.Get()))
        SetHorizontalSliderStyle(horizontal.Get());
    if (file.SerializeObject("VSliderStyle", vertical.Get()))
        SetVerticalSliderStyle(vertical.Get());
    // The nested styles belong to this style, which never writes them.
    CtrlStyle::UnregisterStyle(horizontal.Get());
    CtrlStyle::UnregisterStyle(vertical.Get());
}

// ---------------------------------------------------------------------------
// The scroll bar

CtrlScrollViewSlider::CtrlScrollViewSlider(CtrlStyle* style, VClass* pClass)
    : CtrlSlider(style, pClass != nullptr ? pClass : TheClass())
{
}

CtrlScrollViewSlider::~CtrlScrollViewSlider() = default;

// A press on the knob, or anywhere when m_dragAnywhere is set, is an ordinary slider drag. A press
// on the track pages once immediately, then starts the delay timer, after which OnTimer keeps
// paging until the button is released.
bool CtrlScrollViewSlider::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    // The knob rectangle is worked out afresh, because the hit test below depends on the current
    // value and size.
    CalcKnobRect();
    if (m_dragAnywhere || IsWithinKnobLength(point))
        return CtrlSlider::OnMouseLButtonDown(point, modifiers);
    // Paging notifies the view and its listener, which may drop this bar, so a reference is held
    // until the timer and modal calls are done.
    VObjectRef<Ctrl> keep(this);
    m_mouseDownPoint = point;
    PageTowardMouseDownPoint();
    TimerSet(kPageDelayTimer, m_pageDelay, this);
    SetModalCtrl(this);
    return true;
}

// The release can come during the initial delay or during the repeats, so both timers are stopped
// before the slider ends its own handling.
bool CtrlScrollViewSlider::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    TimerKill(kPageDelayTimer, this);
    TimerKill(kPageRepeatTimer, this);
    return CtrlSlider::OnMouseLButtonUp(point, modifiers);
}

// The second press of a quick pair arrives as a double click; treating it as a press makes rapid
// clicks on the track page each time.
bool CtrlScrollViewSlider::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    return OnMouseLButtonDown(point, modifiers);
}

// The first tick comes from the delay timer, which is then swapped for the repeat timer. Later
// ticks only page.
bool CtrlScrollViewSlider::OnTimer(int id)
{
    VObjectRef<Ctrl> keep(this);
    PageTowardMouseDownPoint();
    if (id == kPageDelayTimer) {
        TimerKill(kPageDelayTimer, this);
        TimerSet(kPageRepeatTimer, m_pageRepeat, this);
    }
    return true;
}

// Moves the value one page towards the pressed point and does nothing once the knob covers it, so
// repeats stop having an effect there even though the timer still runs. The parent has to be a
// CtrlScrollView, since the page size comes from its height or width and its content.
void CtrlScrollViewSlider::PageTowardMouseDownPoint()
{
    CalcKnobRect();
    if (IsWithinKnobLength(m_mouseDownPoint))
        return;
    Ctrl* parent = GetParent();
    if (parent == nullptr || !parent->IsKindOfClass(CtrlScrollView::TheClass()))
        return;
    CtrlScrollView* view = static_cast<CtrlScrollView*>(parent);
    const Ctrl* content = view->GetScrollCtrl();
    if (content == nullptr)
        return;
    float click = 0.0f;
    float page = 0.0f;
    // The bar's shape decides its direction; a square bar counts as horizontal. For a bar 200 high
    // pressed at y 150, click is 0.75; a view 200 high over content 1000 high gives a page of 0.2.
    if (Height() > Width()) {
        click = Height() > 0 ? static_cast<float>(m_mouseDownPoint.m_y) / static_cast<float>(Height()) : 0.0f;
        page = content->Height() > 0 ? static_cast<float>(view->Height()) / static_cast<float>(content->Height())
                                     : 0.0f;
    } else {
        click = Width() > 0 ? static_cast<float>(m_mouseDownPoint.m_x) / static_cast<float>(Width()) : 0.0f;
        page = content->Width() > 0 ? static_cast<float>(view->Width()) / static_cast<float>(content->Width())
                                    : 0.0f;
    }
    const float current = FloatValue();
    // A step is 95 percent of the page: with a page of 0.2 and a click at 0.75, a value of 0.1
    // becomes 0.29 and a value of 0.9 becomes 0.71. The clamp below keeps the ends at 0 and 1.
    float value = current < click ? current + 0.95f * page : current - 0.95f * page;
    value = std::max(0.0f, std::min(1.0f, value));
    SetValueAndSend(value, m_mouseDownPoint, 0);
}

// ---------------------------------------------------------------------------
// The scroll view

CtrlScrollView::CtrlScrollView(CtrlStyle* style, VClass* pClass)
    : CtrlPanel(style, pClass != nullptr ? pClass : TheClass())
{
    // The bars and the port are created here once and kept for the view's lifetime. Bars leave and
    // rejoin the child list as needed, so the members hold their own references, which the
    // destructor gives up.
    SetName("ScrollView");
    const CtrlScrollViewStyle* viewStyle = GetScrollViewStyle();
    m_hSlider = new CtrlScrollViewSlider(viewStyle != nullptr ? viewStyle->m_hSliderStyle
                                                              : CtrlSliderStyle::GetDefaultHSliderStyle());
    m_vSlider = new CtrlScrollViewSlider(viewStyle != nullptr ? viewStyle->m_vSliderStyle
                                                              : CtrlSliderStyle::GetDefaultVSliderStyle());
    m_hSlider->SetName("ScrollView - hslider");
    m_vSlider->SetName("ScrollView - vslider");
    // The port paints nothing of its own.
    VObjectRef<CtrlPanelStyle> portStyle(new CtrlPanelStyle(), true);
    portStyle->SetFlags(CtrlStyle::kNoDefaultDrawing);
    CtrlStyle::UnregisterStyle(portStyle.Get());
    m_port = new CtrlPanel(portStyle.Get());
    m_port->SetName("ScrollPort");
    // Dynamic children are skipped by Ctrl::WriteControlElement. These three are rebuilt by this
    // constructor, so writing them to a skin would create them twice on loading.
    m_hSlider->SetDynamicCtrl(true);
    m_vSlider->SetDynamicCtrl(true);
    m_port->SetDynamicCtrl(true);
    m_hSlider->SetValue01(0.0f);
    m_vSlider->SetValue01(0.0f);
}

// The bars are detached while their pointers are still usable; only then are the view's references
// released.
CtrlScrollView::~CtrlScrollView()
{
    RemoveScrollBars();
    ReleaseRetained(m_hSlider);
    ReleaseRetained(m_vSlider);
    ReleaseRetained(m_port);
}

void CtrlScrollView::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
}

CtrlScrollViewStyle* CtrlScrollView::GetScrollViewStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlScrollViewStyle::TheClass()))
        return static_cast<CtrlScrollViewStyle*>(m_pStyle);
    return nullptr;
}

bool CtrlScrollView::HasStyleFlag(uint32_t bit) const
{
    const CtrlScrollViewStyle* style = GetScrollViewStyle();
    return style != nullptr && style->HasFlag(bit);
}

// The associated object is the only record of the content. An object that is not a control counts
// as no content, so callers must handle null.
Ctrl* CtrlScrollView::GetScrollCtrl() const
{
    VObject* object = AssociatedObject();
    if (object != nullptr && object->IsKindOfClass(Ctrl::TheClass()))
        return static_cast<Ctrl*>(object);
    return nullptr;
}

// Decides from the style flags first, where showing wins over hiding if both are set, and then
// from the sizes. Without content only the show flag can ask for a bar.
bool CtrlScrollView::NeedsBar(bool horizontal) const
{
    using Style = CtrlScrollViewStyle;
    if (HasStyleFlag(horizontal ? Style::kAlwaysShowHSlider : Style::kAlwaysShowVSlider))
        return true;
    if (HasStyleFlag(horizontal ? Style::kAlwaysHideHSlider : Style::kAlwaysHideVSlider))
        return false;
    const Ctrl* content = GetScrollCtrl();
    if (content == nullptr)
        return false;
    // The length along the bar, less the room of the other bar when the
    // content's other side does not fit either.
    const int across = horizontal ? Height() : Width();
    const int along = horizontal ? Width() : Height();
    const int contentAcross = horizontal ? content->Height() : content->Width();
    const int contentAlong = horizontal ? content->Width() : content->Height();
    // Example with a bar thickness of 16: a view 200 wide and 100 high holds content 190 wide and
    // 300 high. The height does not fit, so the width available is 184, less than 190, and the
    // horizontal bar is needed although 190 would fit in 200.
    const int available = contentAcross <= across ? along : along - GetMinSliderDim();
    return available < contentAlong;
}

bool CtrlScrollView::ShouldShowHSlider() const
{
    return NeedsBar(true);
}

bool CtrlScrollView::ShouldShowVSlider() const
{
    return NeedsBar(false);
}

SRect CtrlScrollView::GetHSliderRect() const
{
    const int d = GetMinSliderDim();
    // When both bars show, each stops short by the thickness of the other, which leaves the corner
    // square free.
    return SRect(0, Height() - d, Width() - (ShouldShowVSlider() ? d : 0), d);
}

SRect CtrlScrollView::GetVSliderRect() const
{
    const int d = GetMinSliderDim();
    return SRect(Width() - d, 0, d, Height() - (ShouldShowHSlider() ? d : 0));
}

void CtrlScrollView::RemoveScrollBars()
{
    if (m_hSlider != nullptr && m_hSlider->GetParent() == this)
        RemoveChild(m_hSlider);
    if (m_vSlider != nullptr && m_vSlider->GetParent() == this)
        RemoveChild(m_vSlider);
}

// The port must be placed before the content, which is attached to it as a child. The bars are
// first given rectangles that leave the corner free; when there is content, UpdateScrollVisibility
// then places them exactly and sizes the port to match.
bool CtrlScrollView::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    const bool result = Ctrl::Init(id, rect, parent, listener);
    RemoveScrollBars();
    const int d = GetMinSliderDim();
    const bool needH = ShouldShowHSlider();
    const bool needV = ShouldShowVSlider();
    m_port->Init(kPortID, SRect(0, 0, Width() - (needV ? d : 0), Height() - (needH ? d : 0)), this, this);
    Ctrl* content = GetScrollCtrl();
    if (content != nullptr)
        content->Init(kScrollCtrlID, content->GetRect(), m_port, this);
    if (needH) {
        m_hSlider->Init(kHSliderID, SRect(0, Height() - d, Width() - d, d), this, this);
        m_hSlider->SetSliderPortion(content != nullptr ? ScrollPortion(m_port->Width(), content->Width()) : 1.0f);
    }
    if (needV) {
        m_vSlider->Init(kVSliderID, SRect(Width() - d, 0, d, Height() - d), this, this);
        m_vSlider->SetSliderPortion(content != nullptr ? ScrollPortion(m_port->Height(), content->Height()) : 1.0f);
    }
    UpdateScrollVisibility();
    return result;
}

void CtrlScrollView::SetRect(const SRect& rect)
{
    Ctrl::SetRect(rect);
    if (m_port == nullptr)
        return;
    RemoveScrollBars();
    const int d = GetMinSliderDim();
    // The vertical bar takes its room from the port's width and the horizontal bar from its
    // height. A 300 by 200 view with a thickness of 16 and only a vertical bar has a port of 284
    // by 200.
    m_port->SetRect(SRect(0, 0, Width() - (ShouldShowVSlider() ? d : 0), Height() - (ShouldShowHSlider() ? d : 0)));
}

void CtrlScrollView::SetStyle(CtrlStyle* style)
{
    if (style != nullptr && style->IsKindOfClass(CtrlScrollViewStyle::TheClass())) {
        const CtrlScrollViewStyle* viewStyle = static_cast<const CtrlScrollViewStyle*>(style);
        if (m_hSlider != nullptr)
            m_hSlider->SetStyle(viewStyle->m_hSliderStyle);
        if (m_vSlider != nullptr)
            m_vSlider->SetStyle(viewStyle->m_vSliderStyle);
    }
    Ctrl::SetStyle(style);
}

void CtrlScrollView::SetScrollCtrl(Ctrl* control)
{
    // The reference spans the swap, so a control that is already the content is not destroyed when
    // the port drops its children.
    VObjectRef<Ctrl> keep(control);
    SetAssociatedObject(control);
    m_port->RemoveAllChildren();
    // A view without a parent only records the content; Init attaches it to the port later.
    if (GetParent() != nullptr && control != nullptr) {
        control->Init(control->GetID(), control->GetRect(), m_port, control->GetListener());
        UpdateScrollVisibility();
    }
}

// Attaches or detaches each bar to match the current sizes and flags, and gives the port the
// remaining room. The position update comes last because it reads the new port size. Without
// content, bars and port are left as they are.
void CtrlScrollView::UpdateScrollVisibility()
{
    Ctrl* content = GetScrollCtrl();
    if (content != nullptr) {
        if (ShouldShowHSlider()) {
            m_hSlider->Init(kHSliderID, GetHSliderRect(), this, this);
            m_hSlider->SetZOrder(100);
            content->SetZOrder(1);
            m_port->SetHeight(Height() - m_hSlider->Height());
        } else {
            m_port->SetHeight(Height());
            if (m_hSlider->GetParent() == this)
                RemoveChild(m_hSlider);
        }
        if (ShouldShowVSlider()) {
            m_vSlider->Init(kVSliderID, GetVSliderRect(), this, this);
            m_vSlider->SetZOrder(100);
            content->SetZOrder(1);
            m_port->SetWidth(Width() - m_vSlider->Width());
        } else {
            m_port->SetWidth(Width());
            if (m_vSlider->GetParent() == this)
                RemoveChild(m_vSlider);
        }
    }
    UpdateScrollPosition();
}

// The content must not be null, and the port must already have its final size, or the knobs would
// show the wrong share.
void CtrlScrollView::SetNeededPortions(const Ctrl* content)
{
    if (ShouldShowHSlider())
        m_hSlider->SetSliderPortion(ScrollPortion(m_port->Width(), content->Width()));
    if (ShouldShowVSlider())
        m_vSlider->SetSliderPortion(ScrollPortion(m_port->Height(), content->Height()));
}

void CtrlScrollView::UpdateScrollPosition()
{
    const float horizontal = m_hSlider != nullptr ? m_hSlider->FloatValue() : 0.0f;
    const float vertical = m_vSlider != nullptr ? m_vSlider->FloatValue() : 0.0f;
    Ctrl* content = GetScrollCtrl();
    if (content != nullptr) {
        // Content that fits gives a range of 0 and stays at the origin. With content 1000 high, a
        // port of 400 and a value of 0.25, the range is 600 and the content moves to y -150;
        // fractions of a pixel are cut off.
        const int rangeX = std::max(0, content->Width() - m_port->Width());
        const int rangeY = std::max(0, content->Height() - m_port->Height());
        SetNeededPortions(content);
        content->SetPosition(-static_cast<int>(static_cast<float>(rangeX) * horizontal),
                             -static_cast<int>(static_cast<float>(rangeY) * vertical));
    }
    Invalidate();
}

// The reverse of UpdateScrollPosition: the content's present place is taken as given and the bar
// values are derived from it.
void CtrlScrollView::UpdateSliderPositionFromScrollCtrl()
{
    Ctrl* content = GetScrollCtrl();
    if (content != nullptr) {
        const int rangeX = std::max(0, content->Width() - m_port->Width());
        const int rangeY = std::max(0, content->Height() - m_port->Height());
        SetNeededPortions(content);
        const SPoint& at = content->GetRect().m_origin;
        m_hSlider->SetValue01(ScrollFraction(at.m_x, rangeX));
        m_vSlider->SetValue01(ScrollFraction(at.m_y, rangeY));
    }
    Invalidate();
}

SPoint CtrlScrollView::GetScrollCtrlPosition() const
{
    const Ctrl* content = GetScrollCtrl();
    return content != nullptr ? content->GetRect().m_origin : SPoint(0, 0);
}

void CtrlScrollView::SetScrollCtrlPosition(const SPoint& point)
{
    Ctrl* content = GetScrollCtrl();
    if (content != nullptr) {
        // The inner limit keeps the far edge from passing the view's edge, the outer one keeps the
        // near edge at or before 0. A view 200 wide over content 500 wide turns x -400 into -300,
        // and content narrower than the view ends at 0.
        const int x = std::min(0, std::max(point.m_x, Width() - content->Width()));
        const int y = std::min(0, std::max(point.m_y, Height() - content->Height()));
        content->SetPosition(x, y);
        if (ShouldShowHSlider())
            m_hSlider->SetValue01(ScrollFraction(x, std::max(0, content->Width() - m_port->Width())));
        if (ShouldShowVSlider())
            m_vSlider->SetValue01(ScrollFraction(y, std::max(0, content->Height() - m_port->Height())));
    }
    Invalidate();
}

void CtrlScrollView::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    Ctrl* source = event->GetSource();
    // A bar's change moves the content before the listener hears of it, so the listener sees the
    // new position. The source is replaced by the view, which hides the inner bars from the
    // listener.
    if (event->EventID() == CtrlEvent::kCtrlValCh && (source == m_hSlider || source == m_vSlider)) {
        UpdateScrollPosition();
        if (m_pListener != nullptr && m_forwardSliderEvents) {
            event->SetSource(this);
            m_pListener->ControlEvent(event);
        }
    } else if (event->EventID() == CtrlEvent::kResized && source == GetScrollCtrl()) {
        UpdateScrollVisibility();
    }
}

// The vertical bar takes the wheel unless Alt is held; the horizontal bar takes it with Alt, or
// when no vertical bar is shown. A detached bar has no parent and so does not count. If neither
// applies, the base class decides.
bool CtrlScrollView::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    const auto shown = [this](const CtrlScrollViewSlider* bar) {
        return bar != nullptr && bar->IsVisible() && bar->IsEnabled() && bar->GetParent() != nullptr;
    };
    if (shown(m_vSlider) && (modifiers & kModifierAlt) == 0) {
        m_vSlider->OnMouseWheel(point, delta, modifiers);
        return true;
    }
    if (shown(m_hSlider)) {
        m_hSlider->OnMouseWheel(point, delta, modifiers);
        return true;
    }
    return Ctrl::OnMouseWheel(point, delta, modifiers);
}

void CtrlScrollView::Draw(IGraphicsContext& context)
{
    // Saving and restoring the state confines the clip to this view, so later drawing in the same
    // context is not cut to it.
    context.SaveState();
    context.SetClipRect(0, 0, Width(), Height());
    CtrlPanel::Draw(context);
    context.RestoreState();
}

// ---------------------------------------------------------------------------
// The auto scroll view

CtrlAutoScrollView::CtrlAutoScrollView(CtrlStyle* style, VClass* pClass)
    : CtrlScrollView(style, pClass != nullptr ? pClass : TheClass())
{
}

CtrlAutoScrollView::~CtrlAutoScrollView() = default;

// Spreads one pass from top to bottom over the given number of ticks, which must not be zero: 4
// ticks give a step of 0.25. The control's ID doubles as the timer ID, so it must stay the same
// until StopAnimation.
void CtrlAutoScrollView::StartAnimation(float ticks, int interval)
{
    m_position = 0.0f;
    m_step = 1.0f / ticks;
    // A hidden bar also fails the visibility test in OnMouseWheel, so the wheel does not drive it.
    m_vSlider->SetVisible(false);
    TimerSet(GetID(), interval, this);
}

void CtrlAutoScrollView::StopAnimation()
{
    TimerKill(GetID(), this);
    m_position = 0.0f;
}

bool CtrlAutoScrollView::OnTimer(int id)
{
    if (id != GetID())
        return true;
    // With a step of 0.25 the position goes 0.25, 0.5, 0.75 and then back to 0, since reaching 1
    // restarts the pass. UpdateScrollPosition turns the bar's new value into the content's offset.
    m_position += m_step;
    if (m_position >= 1.0f)
        m_position = 0.0f;
    m_vSlider->SetValue01(m_position);
    UpdateScrollPosition();
    return true;
}

} // namespace VCtrl
