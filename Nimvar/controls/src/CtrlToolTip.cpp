/*
 * Shows a single text tip over the root control, placed around an anchor rectangle, and takes it
 * away again. ShowToolTip either shows the tip at once or arms a countdown; ExtIdle runs that
 * countdown, calls AppearToolTip at its end, and runs a second countdown that hides the tip. Both
 * count ExtIdle passes, not time. AppearToolTip measures, places and shows, and does nothing until
 * Initialise has run.
 */
#include "VCtrl/CtrlToolTip.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/ICtrlRoot.h"

#include <cctype>
#include <cmath>

namespace VCtrl {

V_DEFINE_CLASS(CtrlToolTip, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlToolTip)

namespace {

bool IsBlankText(const VString& text)
{
    // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (uint32_t i = 0; i < text.Length(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text.Buffer()[i])))
            return false;
    return true;
}

// The tip's top-left corner for the anchor, from the widened text size.
SPoint TipOrigin(const SRect& r, int position, int tw, int th)
{
    const int cx = r.m_origin.m_x + r.m_size.m_width / 2;
    const int cy = r.m_origin.m_y + r.m_size.m_height / 2;
    const int right = r.m_origin.m_x + r.m_size.m_width;
    const int bottom = r.m_origin.m_y + r.m_size.m_height;
    switch (position) {
    // An anchor at (100, 50), 40 wide, with tw 60 and th 14 gives x 120 - 30 = 90 and y 50 - 14 -
    // 5 = 31, which leaves a gap of 5 above the anchor.
    case ICtrlToolTipProvider::eAboveCentred: return SPoint(cx - tw / 2, r.m_origin.m_y - th - 5);
    case ICtrlToolTipProvider::eAboveFromRight: return SPoint(right, r.m_origin.m_y - th - 5);
    case ICtrlToolTipProvider::eRightMiddle: return SPoint(right, cy - 10);
    case ICtrlToolTipProvider::eBelowRight: return SPoint(right, bottom);
    case ICtrlToolTipProvider::eBelowCentred: return SPoint(cx - tw / 2, bottom);
    case ICtrlToolTipProvider::eBelowLeft: return SPoint(r.m_origin.m_x, bottom);
    case ICtrlToolTipProvider::eLeftMiddle: return SPoint(r.m_origin.m_x - tw, cy - 10);
    case ICtrlToolTipProvider::eAboveLeftTight: return SPoint(r.m_origin.m_x, r.m_origin.m_y - th);
    case ICtrlToolTipProvider::eOverLeftMiddle: return SPoint(r.m_origin.m_x, cy - 10);
    default: return r.m_origin;
    }
}

} // namespace

CtrlToolTip::CtrlToolTip() : Ctrl(TheClass(), nullptr)
{
    // Hit tests never find the tip.
    m_ulFlags &= ~kFlagEnabled;
    m_pMeasuringContext = new GraphicsContext();
}

CtrlToolTip::~CtrlToolTip()
{
    HideToolTip();
    m_bInitialised = false;
    if (m_pMeasuringContext != nullptr)
        m_pMeasuringContext->Release();
}

VFont* CtrlToolTip::TipFont() const
{
    return m_font.Get() != nullptr ? m_font.Get() : Ctrl::GetDefaultFont();
}

void CtrlToolTip::Initialise(CtrlRootVstGui* root, void*)
{
    // The first root is kept; later calls change nothing.
    if (m_bInitialised)
        return;
    m_pRoot = root;
    m_bInitialised = true;
    m_pMeasuringContext->SetFont(TipFont());
}

void CtrlToolTip::ShowToolTip(SRect anchor, const VString& text, Ctrl* owner, EToolTipPosition position,
                              const SRect& placement)
{
    if (text.Length() == 0) {
        HideToolTip();
        return;
    }
    // Both are stored before any delay because AppearToolTip reads them from the members when the
    // countdown ends.
    m_position = position;
    m_placement = placement;
    // No tips while a menu is open.
    Ctrl* modal = Ctrl::ModalCtrl();
    if (m_pRoot != nullptr && modal != nullptr && modal->IsKindOfClass(CtrlOptionMenu::TheClass())) {
        HideToolTip();
        return;
    }
    if (owner == nullptr) {
        m_pOwner = nullptr;
        AppearToolTip(anchor, text);
        return;
    }
    // A tip already up for this owner takes new text without waiting again.
    if (owner == m_pOwner && m_bShowing) {
        AppearToolTip(anchor, text);
        return;
    }
    m_text = text;
    // Until the tip appears, m_tipRect holds the anchor, which ExtIdle passes on; AppearToolTip
    // then overwrites it with the tip's real rectangle.
    m_tipRect = anchor;
    m_bPending = true;
    m_lastMousePoint = m_pRoot != nullptr ? m_pRoot->GetLastMousePoint() : SPoint();
    // Repeated calls from the same owner let the running countdown go on; a new owner starts it
    // afresh.
    if (owner != m_pOwner)
        m_liShowCountdown = kDefaultShowDelay;
    m_pOwner = owner;
}

void CtrlToolTip::AppearToolTip(SRect anchor, const VString& text)
{
    // Repeating the text of a showing tip neither moves it nor renews its hide countdown.
    if (!m_bInitialised || (m_bShowing && m_text == text))
        return;
    if (IsBlankText(text))
        return;
    m_pMeasuringContext->SetFont(TipFont());
    SSize measured;
    m_pMeasuringContext->GetTextExtent(text, measured);
    const int tw = measured.m_width + measured.m_width / 5;
    const int th = measured.m_height;
    int w = std::max(tw, 20);
    int h = std::max(th, static_cast<int>(kToolTipHeight));
    // One non-zero dimension is enough for the placement to replace both sizes. Its origin is an
    // offset added to the computed corner.
    if (m_placement.m_size.m_width != 0 || m_placement.m_size.m_height != 0) {
        w = std::max(m_placement.m_size.m_width, 0);
        h = std::max(m_placement.m_size.m_height, 0);
    }
    SPoint origin = TipOrigin(anchor, m_position, tw, th);
    origin.m_x += m_placement.m_origin.m_x;
    origin.m_y += m_placement.m_origin.m_y;
    if (m_pRoot != nullptr) {
        // Past the right edge the tip is pulled back: x 190 with width 60 in a root 200 wide is 50
        // over and moves to 140. The check for x below 0 comes later, so a tip wider than the root
        // starts at 0.
        const int excessX = origin.m_x + w - m_pRoot->Width();
        if (excessX > 0)
            origin.m_x -= excessX;
        const int excessY = origin.m_y + h - m_pRoot->Height();
        if (excessY > 0)
            origin.m_y -= excessY;
    }
    if (origin.m_x < 0)
        origin.m_x = 0;
    // A tip above a control at the root's top edge goes below it instead,
    // where the root has room for it.
    const int below = anchor.m_origin.m_y + anchor.m_size.m_height;
    if (origin.m_y < 0 && m_pRoot != nullptr && below + h <= m_pRoot->Height())
        origin.m_y = below;
    m_text = text;
    m_tipRect = SRect(origin.m_x, origin.m_y, w, h);
    m_bShowing = true;
    m_bHidePending = true;
    m_liHideCountdown = kShownPasses;

    // The old rectangle must be read before Init replaces it, so that the repaint covers both
    // places when the tip moves.
    const SRect before = AbsRect();
    Init(kToolTipCtrlID, m_tipRect, m_pRoot, nullptr);
    SetVisible(true);
    if (ICtrlRoot* root = RootCtrlInterface())
        if (Ctrl* rootCtrl = root->GetCtrl())
            rootCtrl->Invalidate(before.UnionWithRect(AbsRect()), nullptr);
}

void CtrlToolTip::HideToolTip()
{
    // Cleared even when nothing shows, so hiding also cancels a tip still waiting.
    m_pOwner = nullptr;
    m_bPending = false;
    m_liShowCountdown = kDefaultShowDelay;
    if (!m_bShowing)
        return;
    m_bShowing = false;
    SetVisible(false);
    if (m_pRoot != nullptr)
        m_pRoot->Invalidate(m_tipRect.m_origin.m_x - 2, m_tipRect.m_origin.m_y - 2, m_tipRect.m_size.m_width + 4,
                            m_tipRect.m_size.m_height + 4, nullptr);
}

void CtrlToolTip::HideToolTip(Ctrl* control)
{
    // A control can hide only its own tip, or one with no owner.
    if (m_pOwner == nullptr || control == m_pOwner)
        HideToolTip();
}

void CtrlToolTip::HideToolTipDelayed()
{
    if (m_position == ICtrlToolTipProvider::eOverLeftMiddle) {
        HideToolTip();
        return;
    }
    m_bHidePending = true;
    m_liHideCountdown = kHideAfterReleasePasses;
}

void CtrlToolTip::ExtIdle()
{
    if (m_bPending && m_pOwner != nullptr && m_liShowCountdown != 0) {
        if (--m_liShowCountdown == 0) {
            AppearToolTip(m_tipRect, m_text);
            m_bPending = false;
        }
    }
    if (m_bHidePending && m_liHideCountdown != 0) {
        if (--m_liHideCountdown == 0) {
            m_bHidePending = false;
            HideToolTip();
        }
    }
}

bool CtrlToolTip::OnMouseMoveTT(const SPoint& point, int modifiers)
{
    if ((modifiers & (16 | 32)) == 0 && m_bPending) {
        const float dx = static_cast<float>(point.m_x - m_lastMousePoint.m_x);
        const float dy = static_cast<float>(point.m_y - m_lastMousePoint.m_y);
        // The move must exceed 4: (4, 0) does not restart the wait, (3, 3) at about 4.24 does. The
        // reference point moves only on a restart, so small moves add up.
        if (std::sqrt(dx * dx + dy * dy) > 4.0f) {
            m_lastMousePoint = point;
            m_liShowCountdown = m_liShowDelay;
        }
    }
    return true;
}

void CtrlToolTip::Draw(IGraphicsContext& context)
{
    const int w = Width();
    const int h = Height();
    context.SetFont(TipFont());
    context.DrawRoundedRectSolid(SRect(0, 0, w, h), 5, m_backgroundColour);
    context.DrawRoundedRect(SRect(0, 0, w, h), 5, m_borderColour, eLineSolid, 1.0f);
    context.DrawText(m_text.Buffer(), m_textColour, 2, 0, w - 4, h, eAlignCentre, eAlignMiddle);
}

} // namespace VCtrl
