/*
 * Runs the rows of an option menu, plain items, check items and dividers, from measuring through
 * hover and click to drawing. An item reports the sizes it would like, and SetActualSizes lays out
 * icon, text and extra area side by side for the drawing methods. Entering the item starts a
 * stopwatch, and the timer tick makes the item the target once the pointer has stayed long enough.
 * A delegate supplies font and colours and receives targets and choices; without one an item
 * neither draws nor reports them.
 */
#include "VCtrl/CtrlOptionMenu.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VUIClock.h"

#include "VFoundation/VImage.h"

#include <algorithm>

namespace VCtrl {

V_DEFINE_CLASS(CtrlOptionMenuItem, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenuItem)
V_DEFINE_CLASS(CtrlOptionMenuCheckItem, CtrlOptionMenuItem)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenuCheckItem)
V_DEFINE_CLASS(CtrlOptionMenuDivider, CtrlOptionMenuItem)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenuDivider)

const float CtrlOptionMenuItem::kOptionMenuItemSelectionTime = 0.01f;
// Both times are in seconds, as ElapsedSeconds reports them: 10 ms for a plain menu, 40 ms where
// sub-menus are involved.
const float CtrlOptionMenuItem::kOptionMenuItemSubMenuSelectionTime = 0.04f;

namespace {

// Replaces the system clock while set. The pointer is only borrowed, so the clock must stay alive
// until SetHoverClock puts another one or null in its place.
VApplication::IUIClock* s_hoverClock = nullptr;

VApplication::IUIClock& HoverClock()
{
    return s_hoverClock != nullptr ? *s_hoverClock : VApplication::SystemUIClock();
}

// The point is in the item's own coordinates, and the right and bottom edges are excluded: in a
// 100 by 20 item (99, 19) is inside and (100, 19) is not.
bool ItemPointInside(const Ctrl& control, const SPoint& point)
{
    return point.m_x >= 0 && point.m_y >= 0 && point.m_x < control.Width() && point.m_y < control.Height();
}

} // namespace

// The clock is shared by all items. A watch already started keeps a reading from the previous
// clock, so change clocks before a hover begins.
void CtrlOptionMenuItem::SetHoverClock(VApplication::IUIClock* clock)
{
    s_hoverClock = clock;
}

void CtrlOptionMenuItem::HoverWatch::Start()
{
    start = HoverClock().Now();
    running = true;
}

// Clock readings count microseconds: a difference of 40000 gives 0.04 s. The running flag is not
// consulted here; ATC_Tick tests it first.
double CtrlOptionMenuItem::HoverWatch::ElapsedSeconds() const
{
    return static_cast<double>(HoverClock().Now() - start) / 1e6;
}

// ---------------------------------------------------------------------------
// The plain item

CtrlOptionMenuItem::CtrlOptionMenuItem(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass()), m_clickEvent(-1, SValue(), nullptr)
{
    m_hoverWatch.Start();
    // Ticks can arrive from here on; ATC_Tick ignores them until there is a delegate and the
    // pointer is over the item.
    CStaticTimer::RegisterCallback(this);
}

CtrlOptionMenuItem::~CtrlOptionMenuItem()
{
    // Before anything is taken apart: no tick may reach a half-destroyed item.
    CStaticTimer::UnregisterCallback(this);
    ReleaseRetained(m_icon);
    ReleaseRetained(m_subMenu);
}

// Null is stored as an empty string, for which the requested text size is zero and DrawText draws
// nothing.
bool CtrlOptionMenuItem::SetText(const char* text)
{
    m_text = text != nullptr ? text : "";
    Invalidate();
    return true;
}

void CtrlOptionMenuItem::SetEnabled(bool enabled)
{
    SetFlag(kFlagEnabled, enabled);
    Invalidate();
}

void CtrlOptionMenuItem::SetIcon(VImage* icon)
{
    ExchangeRetained(m_icon, icon);
}

// With a sub-menu the item asks for a 20 by 20 extra area, shows an arrow while enabled and waits
// longer before becoming the target.
void CtrlOptionMenuItem::SetSubMenu(CtrlOptionMenu* subMenu)
{
    ExchangeRetained(m_subMenu, subMenu);
}

void CtrlOptionMenuItem::Initialize(bool enabled, const char* text, CmdEvent& event, VImage* icon)
{
    SetEnabled(enabled);
    SetText(text);
    if (&event != &m_clickEvent)
        m_clickEvent = event;
    SetIcon(icon);
}

// The mouse handlers report a choice to the delegate, not to this listener, so the command runs
// only when this method is called.
void CtrlOptionMenuItem::FireEvent()
{
    if (ICmdListener* listener = m_clickEvent.GetListener())
        listener->CommandEvent(&m_clickEvent);
}

SSize CtrlOptionMenuItem::GetRequestedIconSize() const
{
    if (m_icon == nullptr)
        return SSize(0, 0);
    return SSize(m_icon->Width() + 2, m_icon->Height() + 2);
}

SSize CtrlOptionMenuItem::GetRequestedTextSize(IGraphicsContext& context) const
{
    if (m_text.Length() == 0)
        return SSize(0, 0);
    SSize measured;
    context.GetTextExtent(m_text, measured);
    // The division is in whole numbers: a measured 58 gives w = 60 and a width of 60 + 20 - 0 =
    // 80, a measured 148 gives w = 150 and 150 + 50 - 30 = 170.
    const int w = measured.m_width + 2;
    // Short labels get proportionally more room than long ones.
    return SSize(w + w / 3 - 30 * (w / 100), std::max(measured.m_height, 20));
}

SSize CtrlOptionMenuItem::GetRequestedAdditionalAreaSize() const
{
    return m_subMenu != nullptr ? SSize(20, 20) : SSize(0, 0);
}

// Each area starts where the one before it ends, after a margin of 2: widths 20, 80 and 20 put the
// icon at x = 2, the text at 22 and the extra area at 102.
void CtrlOptionMenuItem::SetActualSizes(const SSize& icon, const SSize& text, const SSize& extra)
{
    m_iconSize = icon;
    m_textSize = text;
    m_extraSize = extra;
    m_iconRect = SRect(2, 0, icon.m_width, icon.m_height);
    m_textRect = SRect(m_iconRect.m_origin.m_x + m_iconRect.m_size.m_width, 0, text.m_width, text.m_height);
    m_extraRect = SRect(m_textRect.m_origin.m_x + m_textRect.m_size.m_width, 0, extra.m_width, extra.m_height);
}

// ---------------------------------------------------------------------------
// Mouse and timer

bool CtrlOptionMenuItem::OnMouseLButtonDown(const SPoint&, int)
{
    if (IsEnabled()) {
        m_pressed = true;
        Ctrl::SetModalCtrl(this);
    }
    return true;
}

// Selects the item only when a press on it is followed by a release inside it, so letting go
// elsewhere chooses nothing.
bool CtrlOptionMenuItem::OnMouseLButtonUp(const SPoint& point, int)
{
    // Choosing may close and release the menu that holds this item.
    VObjectRef<CtrlOptionMenuItem> keep(this);
    if (IsEnabled())
        Ctrl::SetModalCtrl(nullptr);
    if (m_delegate != nullptr && m_pressed && ItemPointInside(*this, point)) {
        // Cleared before the call, so a further release handled while the delegate is at work
        // cannot select the item twice.
        m_pressed = false;
        m_delegate->ItemWasSelected(this);
    }
    return true;
}

// Accepts the move but leaves out the arrow cursor that CtrlPanel::OnMouseMove would set.
bool CtrlOptionMenuItem::OnMouseMove(const SPoint&, int)
{
    return true;
}

bool CtrlOptionMenuItem::OnMouseEntered(const SPoint&, int)
{
    if (IsEnabled()) {
        m_hovering = true;
        m_hoverWatch.Start();
        Invalidate();
    }
    return true;
}

// m_targeted is left alone, so the highlight outlasts the pointer's departure.
bool CtrlOptionMenuItem::OnMouseExited(const SPoint&, int)
{
    m_hovering = false;
    m_hoverWatch.Stop();
    Invalidate();
    return true;
}

// Without sub-menus, a tick 5 ms after entry does nothing and one at 12 ms makes the item the
// target; with them, the tick at 12 ms is still too early.
void CtrlOptionMenuItem::ATC_Tick()
{
    if (m_delegate == nullptr || !m_hovering || !m_hoverWatch.running || !IsEnabled())
        return;
    // A menu with sub-menus waits longer, so a sweep over its items does not
    // flicker sub-menus open and shut.
    const bool slow = m_subMenu != nullptr || m_delegate->DoesMenuHasSubMenus();
    const float threshold = slow ? kOptionMenuItemSubMenuSelectionTime : kOptionMenuItemSelectionTime;
    if (static_cast<float>(m_hoverWatch.ElapsedSeconds()) < threshold)
        return;
    VObjectRef<CtrlOptionMenuItem> keep(this);
    // Stopping the watch makes this happen once per hover: later ticks fail the running test until
    // the pointer enters again.
    m_hoverWatch.Stop();
    m_targeted = true;
    m_delegate->ItemBecameTarget(this);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Drawing

void CtrlOptionMenuItem::Draw(IGraphicsContext& context)
{
    if (m_delegate == nullptr)
        return;
    DrawHighlight(context);
    DrawIcon(context);
    DrawText(context);
    DrawSubMenuIndicator(context);
}

void CtrlOptionMenuItem::DrawHighlight(IGraphicsContext& context)
{
    if (!m_targeted || m_delegate == nullptr)
        return;
    const SColour colour = m_delegate->GetHighlightColour();
    SColour lighter(colour);
    lighter.fSetV(lighter.fV() + 0.075f);
    const int w = Width();
    const int h = Height();
    // The gradient starts two heights above the item, so only its last third is visible: for a
    // height of 20 it spans -40 to 20 and the item covers 0 to 20.
    context.DrawRectLinearFill(0, 0, w, h, SPoint(w / 2, -2 * h), SPoint(w / 2, h), lighter, colour);
    context.DrawRect(0, 0, w, h, colour, eLineSolid, 1.0f);
}

void CtrlOptionMenuItem::DrawIcon(IGraphicsContext& context)
{
    if (m_icon == nullptr)
        return;
    const int iw = m_icon->Width();
    const int ih = m_icon->Height();
    const int y = m_iconRect.m_size.m_height / 2 - ih / 2;
    // Centred in its column when a label follows; an item with only an icon keeps it at the left
    // margin.
    const int x = m_text.Length() != 0 ? m_iconRect.m_size.m_width / 2 - iw / 2 : 2;
    context.DrawImageWithAlpha(m_icon, x, y, iw, ih, 0, 0, iw, ih, IsEnabled() ? 1.0f : 0.6f);
}

void CtrlOptionMenuItem::DrawText(IGraphicsContext& context)
{
    if (m_text.Length() == 0 || m_delegate == nullptr)
        return;
    context.SaveState();
    context.SetFont(const_cast<VFont*>(&m_delegate->GetFont()));
    context.DrawText(m_text.Buffer(), m_delegate->GetTextColour(m_targeted, IsEnabled()), m_textRect.m_origin.m_x,
                     m_textRect.m_origin.m_y, m_textRect.m_size.m_width, m_textRect.m_size.m_height, eAlignLeft,
                     eAlignMiddle);
    context.RestoreState();
}

void CtrlOptionMenuItem::DrawSubMenuIndicator(IGraphicsContext& context)
{
    if (m_subMenu == nullptr || !IsEnabled() || m_delegate == nullptr)
        return;
    const SRect& e = m_extraRect;
    const int left = e.m_origin.m_x + 4;
    const int right = e.m_origin.m_x + e.m_size.m_width - 8;
    // A chevron pointing right: an extra area of 20 by 20 at x = 102 gives the points (106, 4),
    // (114, 10) and (106, 16).
    const int xs[3] = {left, right, left};
    const int ys[3] = {e.m_origin.m_y + 4, e.m_size.m_height / 2, e.m_origin.m_y + e.m_size.m_height - 4};
    const SColour colour =
        m_targeted ? m_delegate->GetTextColour(true, IsEnabled()) : m_delegate->GetSubMenuArrowColour();
    context.DrawPolyLineSolid(xs, ys, 3, colour);
}

// ---------------------------------------------------------------------------
// The check item

CtrlOptionMenuCheckItem::CtrlOptionMenuCheckItem() : CtrlOptionMenuItem(TheClass()) {}

CtrlOptionMenuCheckItem::~CtrlOptionMenuCheckItem() = default;

// The column is reserved whether or not the item is checked, so toggling the mark does not shift
// the text.
SSize CtrlOptionMenuCheckItem::GetRequestedIconSize() const
{
    return SSize(20, 20);
}

void CtrlOptionMenuCheckItem::SetChecked(bool checked)
{
    m_checked = checked;
    Invalidate();
}

void CtrlOptionMenuCheckItem::DrawIcon(IGraphicsContext& context)
{
    if (!m_checked || m_delegate == nullptr)
        return;
    // The mark is drawn in a 12 by 12 box centred in the icon area: with 20 by 20 the box starts
    // at (4, 4), and the strokes run (5, 9) to (9, 14) and (8, 14) to (15, 5).
    const int ix = (m_iconRect.m_size.m_width - 12) / 2;
    const int iy = (m_iconRect.m_size.m_height - 12) / 2;
    const SColour colour = m_delegate->GetTextColour(m_targeted, IsEnabled());
    context.DrawLine(ix + 1, iy + 5, ix + 5, iy + 10, colour, eLineSolid, 3.0f);
    context.DrawLine(ix + 4, iy + 10, ix + 11, iy + 1, colour, eLineSolid, 3.0f);
}

// ---------------------------------------------------------------------------
// The divider

CtrlOptionMenuDivider::CtrlOptionMenuDivider() : CtrlOptionMenuItem(TheClass())
{
    CtrlOptionMenuItem::SetEnabled(false);
}

CtrlOptionMenuDivider::~CtrlOptionMenuDivider() = default;

// The argument is ignored: a divider stays disabled, which keeps it from being pressed or becoming
// the target.
void CtrlOptionMenuDivider::SetEnabled(bool)
{
    CtrlOptionMenuItem::SetEnabled(false);
}

SSize CtrlOptionMenuDivider::GetRequestedTextSize(IGraphicsContext&) const
{
    return SSize(0, 10);
}

void CtrlOptionMenuDivider::Draw(IGraphicsContext& context)
{
    if (m_delegate == nullptr)
        return;
    // A thin rule with a margin of 2 at both ends: at 100 by 10 it starts at (2, 5) and is 96
    // wide.
    context.DrawRect(2, Height() / 2, Width() - 4, 1, m_delegate->GetDividerColour(), eLineSolid, 1.0f);
}

} // namespace VCtrl
