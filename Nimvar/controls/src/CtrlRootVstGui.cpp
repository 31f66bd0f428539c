/*
 * Connects a native window to a tree of controls. Mouse events are shifted from window to root
 * coordinates and offered to the control under the pointer and then its parents, though a modal
 * control takes presses, releases, moves and wheel turns first; keys start at the focus control.
 * Invalidate gathers dirty rectangles and ExtIdle passes them to the native view, which the input
 * handlers trigger as they return. The root also holds the tool tip and, with a reference each,
 * the animated controls and timer targets that ATC_Tick serves.
 */
#include "VCtrl/CtrlRootVstGui.h"

#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlTextBox.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/NativeRootView.h"

#include "application/VMouse.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include "RetainedMember.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace VCtrl {

namespace {

constexpr int kRootKeyEscape = 27;
constexpr const char* kEditHint = "Double-click to type";
// Lower case because it follows the box's own tip text after a colon.
constexpr const char* kEditHintLower = "double-click to type";

// The blanking panel of the menu open over the root, the topmost one.
CtrlOptionMenuPanel* RootOpenMenuPanel(Ctrl* root)
{
    // Only direct children of the root are searched. Null means that no menu is open.
    for (int i = root->GetSubComponentCount() - 1; i >= 0; --i) {
        Ctrl* child = root->GetChildAtIndex(i);
        if (child != nullptr && child->IsKindOfClass(CtrlOptionMenuPanel::TheClass()))
            return static_cast<CtrlOptionMenuPanel*>(child);
    }
    return nullptr;
}

bool RootTreeHolds(const Ctrl* root, const Ctrl* control)
{
    // A control counts as part of its own tree, so passing the root itself gives true; a null
    // control gives false.
    for (const Ctrl* current = control; current != nullptr; current = current->GetParent())
        if (current == root)
            return true;
    return false;
}

// A text box that takes typed text when edited.
CtrlTextBox* RootEditableBox(Ctrl* control)
{
    if (control == nullptr || !control->IsKindOfClass(CtrlTextBox::TheClass()))
        return nullptr;
    auto* box = static_cast<CtrlTextBox*>(control);
    // Whether the box is enabled is not tested here; ShowEditHint and HoldsKeysFromHost test that
    // themselves.
    return box->HasStyleFlag(CtrlTextBoxStyle::kOptEditable) ? box : nullptr;
}

} // namespace

using VApplication::VMouse;

V_DEFINE_CLASS(CtrlRootVstGui, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlRootVstGui)

namespace {

// What an event changed reaches the window when its handler returns.
class RootInvalidationScope
{
public:
    explicit RootInvalidationScope(CtrlRootVstGui* root) : m_root(root) {}
    // Being a destructor, this runs on early returns too, so a handler needs no flush of its own.
    // The root must still exist when the handler ends.
    ~RootInvalidationScope() { m_root->ExtIdle(); }
    // A copy would run ExtIdle a second time.
    RootInvalidationScope(const RootInvalidationScope&) = delete;
    RootInvalidationScope& operator=(const RootInvalidationScope&) = delete;

private:
    CtrlRootVstGui* m_root;
};

bool IsWithin(const Ctrl* control, const Ctrl* root)
{
    for (; control != nullptr; control = control->GetParent())
        if (control == root)
            return true;
    return false;
}

SPoint RelativeTo(const SPoint& point, const SPoint& offset)
{
    return SPoint(point.m_x - offset.m_x, point.m_y - offset.m_y);
}

} // namespace

CtrlRootVstGui::CtrlRootVstGui(const SRect& rect, int) : Ctrl(TheClass(), nullptr), m_dragMapper(this)
{
    m_pGraphicsContext = new GraphicsContext();
    // Pairs with the UnregisterCallback at the end of the destructor.
    CStaticTimer::RegisterCallback(this);
    m_dragMapper.SetOwner(this);
    m_ulFlags |= kFlagToolTip;
    SetZOrder(0);
    SetRect(rect);
}

CtrlRootVstGui::~CtrlRootVstGui()
{
    VLog::StartLoggingContext("~CtrlRootVstGui");
    // The tip may outlive the root: it must not call back into it.
    if (m_pToolTip != nullptr)
    {
        m_pToolTip->Uninitialise();
        m_pToolTip->SetParent(static_cast<CtrlRootVstGui*>(nullptr));
    }
    ReleaseRetained(m_pToolTip);
    // Only this root's own: a dialog open in another window keeps its focus
    // while, say, a menu strip's root is rebuilt.
    if (IsWithin(Ctrl::FocusCtrl(), this))
        Ctrl::SetFocusCtrl(nullptr);
    if (IsWithin(Ctrl::ModalCtrl(), this))
        Ctrl::SetModalCtrl(nullptr);
    // Comes after the focus and modal tests, which climb the parent chain and need the children
    // still attached.
    RemoveAllChildren();
    SetPopupCtrl(nullptr, nullptr);
    if (m_pGraphicsContext != nullptr) {
        m_pGraphicsContext->Release();
        m_pGraphicsContext = nullptr;
    }
    // Each entry holds one reference, so a control registered twice is released twice.
    for (Ctrl* control : m_animated)
        control->Release();
    m_animated.clear();
    for (ControlTimer& timer : m_timers)
        if (timer.target != nullptr)
            timer.target->Release();
    m_timers.clear();
    ReleaseRetained(m_pOptionMenu);
    ReleaseRetained(m_pBackgroundImage);
    delete m_pNativeView;
    m_pNativeView = nullptr;
    // A pass never ticks a root being taken apart; the timer base would
    // unregister only after the members are gone.
    CStaticTimer::UnregisterCallback(this);
    VLog::EndLoggingContext();
}

// ---------------------------------------------------------------------------
// Window attachment

void CtrlRootVstGui::GCreateWindow(void* parent, int x, int y, int width, int height)
{
    // A second call replaces the view: the old one is gone before the new one is created.
    delete m_pNativeView;
    m_pNativeView = NativeRootView::Create(parent, SRect(x, y, width, height), this);
    RecalculateChildRects();
}

void CtrlRootVstGui::GDestroyWindow()
{
    if (m_pGraphicsContext != nullptr)
        m_pGraphicsContext->Uninitialize();
    RecalculateChildRects();
    // The tip was initialised with the native view, so it has to let go before the view is
    // deleted.
    if (m_pToolTip != nullptr)
        m_pToolTip->Uninitialise();
    delete m_pNativeView;
    m_pNativeView = nullptr;
}

void CtrlRootVstGui::ExtDraw(const SRect& rect, void*)
{
    // Goes straight to the native view; the dirty list is neither read nor cleared.
    if (m_pNativeView != nullptr)
        m_pNativeView->RepaintRect(rect);
}

void CtrlRootVstGui::ExtIdle()
{
    if (m_pToolTip != nullptr)
        m_pToolTip->ExtIdle();
    if (m_pNativeView != nullptr)
        m_pNativeView->Idle();
    if (m_bDirty) {
        const int count = std::min<int>(m_liDirtyCount, kMaxDirtyRects);
        for (int i = 0; i < count; ++i) {
            // Parts that lie outside the root are cut off before the window hears of them.
            const SRect area = m_dirtyRects[i].IntersectionWithRect(GetRect());
            if (m_pNativeView != nullptr)
                m_pNativeView->InvalidateRect(area);
        }
    }
    // Cleared even without a native view, so areas gathered while there is no window are dropped
    // and not kept for a later one.
    m_dirtyBounds = SRect();
    m_liDirtyCount = 0;
    m_bDirty = false;
}

void CtrlRootVstGui::SetOffset(const SPoint& offset)
{
    m_windowOffset = offset;
}

// Differs from the SetRect overloads only in the false passed to RootResized. In all of them the
// view learns the new size before Ctrl stores it.
void CtrlRootVstGui::SetRectNoResizeWindow(int x, int y, int width, int height)
{
    if (m_pNativeView != nullptr)
        m_pNativeView->RootResized(width, height, false);
    Ctrl::SetRect(x, y, width, height);
}

void CtrlRootVstGui::SetRect(int x, int y, int width, int height)
{
    if (m_pNativeView != nullptr)
        m_pNativeView->RootResized(width, height, true);
    Ctrl::SetRect(x, y, width, height);
}

void CtrlRootVstGui::SetRect(const SPoint& origin, const SSize& size)
{
    if (m_pNativeView != nullptr)
        m_pNativeView->RootResized(size.m_width, size.m_height, true);
    Ctrl::SetRect(origin, size);
}

void CtrlRootVstGui::SetRect(const SRect& rect)
{
    if (m_pNativeView != nullptr)
        m_pNativeView->RootResized(rect.m_size.m_width, rect.m_size.m_height, true);
    Ctrl::SetRect(rect);
}

const char* const CtrlRootVstGui::ms_imBackgroundTag = "imBackground";

void CtrlRootVstGui::SerializeAsXML(VXMLFile& file)
{
    Ctrl::SerializeAsXML(file);
    file.SerializeImageAttribute(ms_imBackgroundTag, m_pBackgroundImage);
}

bool CtrlRootVstGui::InitializeSkinFromXMLDefinitionFile(VXMLFile* file)
{
    // Styles and the shared control pointers are reset before the file is looked at, so even a
    // null file leaves them cleared.
    CtrlStyle::ClearAllStyles();
    SetHighlightedCtrl(nullptr);
    SetHoverCtrl(nullptr);
    Ctrl::SetFocusCtrl(nullptr);
    Ctrl::SetModalCtrl(nullptr);
    if (file == nullptr)
        return false;
    bool found = false;
    if (file->OpenFirstChildElement(nullptr)) {
        do {
            VString name;
            // Only the first element named rootPanel is read. The break still leads to CloseChild,
            // which pairs with the opening of the first child.
            if (file->ReadAttribute("name", name) && name == "rootPanel") {
                SerializeAsXML(*file);
                found = true;
                break;
            }
        } while (file->OpenNextSiblingElement(nullptr));
        file->CloseChild();
    }
    // Worked out once the element has been read, and before the child rectangles are recalculated.
    // Both steps run even if no rootPanel was found.
    m_absoluteOffset = AbsoluteOffset();
    RecalculateChildRects();
    return found;
}

void CtrlRootVstGui::SetOptionMenu(Ctrl* menu)
{
    ExchangeRetained(m_pOptionMenu, menu);
}

// ---------------------------------------------------------------------------
// Root services

bool CtrlRootVstGui::StartDragFromSourceWithObject(ICtrlDragSource* source, VObject* object)
{
    if (object == nullptr)
        return false;
    m_dragMapper.DoMappedDrag(source, object);
    // The drag may already be over when DoMappedDrag returns. With no object left in the mapper
    // nothing needs the mouse, so the modal control is released. The true returned below says that
    // a drag was started, not that it still runs.
    if (m_dragMapper.GetDraggedObject() == nullptr)
        Ctrl::SetModalCtrl(nullptr);
    return true;
}

CDragMapper* CtrlRootVstGui::GetDragMapper()
{
    return &m_dragMapper;
}

int32_t CtrlRootVstGui::GetModifiers()
{
    return m_pNativeView != nullptr ? m_pNativeView->GetModifiers() : 0;
}

// Goes one level deeper per turn and shifts the point by the origin of the control it is in. With
// the root at (0, 0) and a panel at (10, 20), the point (15, 25) is (5, 5) when the panel's
// children are searched. A disabled child ends the descent, so its parent is the hit. With any
// false, the child must also be selectable in the GUI editor. The result is never null.
Ctrl* CtrlRootVstGui::DrillDownToChildAtPoint(const SPoint& point, bool any)
{
    Ctrl* current = this;
    SPoint local = point;
    while (current->ChildCtrlCount() > 0) {
        local = RelativeTo(local, current->GetRect().m_origin);
        Ctrl* child = current->ChildAtRelativePoint(local);
        if (child == nullptr || !child->IsEnabled() || !(any || current->CanSelectInGUIEditor(child)))
            break;
        current = child;
    }
    return current;
}

void CtrlRootVstGui::SetBackgroundImage(VImage* image)
{
    ExchangeRetained(m_pBackgroundImage, image);
}

SPoint CtrlRootVstGui::GetRootOffsetInWindow()
{
    // Only y changes sign: an offset of (3, 5) is returned as (3, -5).
    return SPoint(m_windowOffset.m_x, -m_windowOffset.m_y);
}

bool CtrlRootVstGui::CleanupChild(Ctrl* control)
{
    // Each timer holds a reference to its target, so a timer left behind would keep the removed
    // control alive and go on calling it.
    RemoveTimersOf(control);
    return ICtrlRoot::CleanupChild(control);
}

// Without a control the point is in root coordinates, otherwise it is relative to that control's
// absolute offset.
SPoint CtrlRootVstGui::GetMouseDownPoint(Ctrl* control)
{
    if (control == nullptr)
        return m_mouseDownPoint;
    return RelativeTo(m_mouseDownPoint, control->AbsoluteOffset());
}

// ---------------------------------------------------------------------------
// Tool tips

void CtrlRootVstGui::SetToolTip(CtrlToolTip* toolTip)
{
    // Setting the same tip again must not take it apart below.
    if (toolTip == m_pToolTip)
        return;
    if (m_pToolTip != nullptr) {
        // The old tip is hidden and cut off from this root while the root's reference still keeps
        // it alive; the exchange below gives that reference up.
        m_pToolTip->HideToolTip();
        Ctrl::RemoveChild(m_pToolTip);
        m_pToolTip->Uninitialise();
        m_pToolTip->SetParent(static_cast<CtrlRootVstGui*>(nullptr));
    }
    ExchangeRetained(m_pToolTip, toolTip);
}

void CtrlRootVstGui::HideToolTip()
{
    if (m_pToolTip != nullptr)
        m_pToolTip->HideToolTip();
}

namespace {

// The modal control is the in-place editor or a box that edits, or the
// control asking is a box that edits (exact classes, as the boxes' own
// subclasses draw over their editors themselves).
bool IsTextBeingEdited(Ctrl* modal, Ctrl* control)
{
    if (modal != nullptr && modal->IsMemberOfClass(CtrlPopupEditBox::TheClass()))
        return true;
    for (Ctrl* candidate : {modal, control})
        if (candidate != nullptr && candidate->IsMemberOfClass(CtrlTextBox::TheClass()) &&
            static_cast<CtrlTextBox*>(candidate)->IsEditing())
            return true;
    return false;
}

// A control showing a value that holds the mouse for a drag.
bool HeldValueControl(Ctrl* control)
{
    // The control must not be null: with nothing modal the comparison would hold for null and the
    // class test would then use it.
    return Ctrl::ModalCtrl() == control &&
           (control->IsKindOfClass(CtrlKnob::TheClass()) || control->IsKindOfClass(CtrlSlider::TheClass()));
}

} // namespace

void CtrlRootVstGui::SetToolTipText(const VString* text, Ctrl* control, ICtrlToolTipProvider::EToolTipPosition position)
{
    // Nothing covers text being edited.
    if (IsTextBeingEdited(Ctrl::ModalCtrl(), control)) {
        if (m_pToolTip != nullptr)
            m_pToolTip->HideToolTip();
        return;
    }
    // The hover control is needed because the tip is placed against its rectangle, not against
    // that of the control passed in.
    if (m_pToolTip == nullptr || GetHoverCtrl() == nullptr)
        return;
    // Null, empty and whitespace-only text all count as blank and hide the tip. The cast matters
    // because isspace is undefined for negative values, which bytes above 127 can be in a signed
    // char.
    bool blank = true;
    if (text != nullptr)
        for (uint32_t i = 0; i < text->Length() && blank; ++i)
            blank = std::isspace(static_cast<unsigned char>(text->Buffer()[i])) != 0;
    if (blank) {
        m_pToolTip->HideToolTip();
        return;
    }
    SRect anchor = GetHoverCtrl()->AbsRect();
    // A negative size is raised to 0, so the tip is never placed against an inverted rectangle.
    anchor.m_size.m_width = std::max(anchor.m_size.m_width, 0);
    anchor.m_size.m_height = std::max(anchor.m_size.m_height, 0);
    // Repeated before every show, so the tip works with the current native view even after
    // GCreateWindow has replaced it.
    m_pToolTip->Initialise(this, m_pNativeView);
    m_pToolTip->ShowToolTip(anchor, *text, control, position, m_toolTipRect);
}

void CtrlRootVstGui::SetToolTipText(const char* text, Ctrl* control, ICtrlToolTipProvider::EToolTipPosition position)
{
    if (m_pToolTip == nullptr || GetHoverCtrl() == nullptr)
        return;
    // Only null or empty text hides the tip in this overload; text made of spaces is shown.
    if (text == nullptr || *text == '\0') {
        m_pToolTip->HideToolTip();
        return;
    }
    SRect anchor = GetHoverCtrl()->AbsRect();
    anchor.m_size.m_width = std::max(anchor.m_size.m_width, 0);
    anchor.m_size.m_height = std::max(anchor.m_size.m_height, 0);
    m_pToolTip->Initialise(this, m_pNativeView);
    m_pToolTip->ShowToolTip(anchor, VString(text), control, position, m_toolTipRect);
}

// The first control supplies the text, while shownFor is the one handed on to the tip and may be
// null. The result says that a provider was asked, not that a tip is visible: blank text hides the
// tip and still returns true. The text stays in m_toolTipText, where ShowEditHint reads it.
bool CtrlRootVstGui::RequestToolTip(Ctrl* control, const SPoint& point, int modifiers, int reason, Ctrl* shownFor)
{
    ICtrlToolTipProvider* provider = control != nullptr ? control->GetToolTipProvider() : nullptr;
    if (provider == nullptr)
        return false;
    // Emptied first, so a provider that fills in nothing does not bring back the text of an
    // earlier request.
    m_toolTipText = VString("");
    m_toolTipRect = SRect();
    {
        CToolTipProviderRequest request(control, point, modifiers, reason);
        provider->GetToolTipText(request, m_toolTipText, m_toolTipRect);
    }
    // A local copy, since a nested request would overwrite the member.
    const VString text(m_toolTipText);
    SetToolTipText(&text, shownFor, provider->GetToolTipPosition());
    return true;
}

void CtrlRootVstGui::ShowEditHint(Ctrl* control, const SPoint& point, int modifiers)
{
    CtrlTextBox* box = RootEditableBox(control);
    if (box == nullptr || box->IsEditing() || !box->IsEnabled())
        return;
    // The click holds typed keys for the box without editing it: say how.
    std::string text = kEditHint;
    ICtrlToolTipProvider::EToolTipPosition position = ICtrlToolTipProvider::eBelowCentred;
    if (ICtrlToolTipProvider* provider = box->GetToolTipProvider()) {
        // The request shows the box's own tip and leaves its text in the member; the call at the
        // end then replaces it with the joined text. A box whose tip is "Gain" ends up with "Gain:
        // double-click to type", one without a tip gets the plain hint.
        if (RequestToolTip(box, point, modifiers, 1, box) && m_toolTipText.Buffer() != nullptr &&
            m_toolTipText.Buffer()[0] != '\0')
            text = std::string(m_toolTipText.Buffer()) + ": " + kEditHintLower;
        position = provider->GetToolTipPosition();
    }
    const VString shown(text.c_str());
    SetToolTipText(&shown, box, position);
}

void CtrlRootVstGui::UpdateFocusCtrlToolTip()
{
    Ctrl* focus = Ctrl::FocusCtrl();
    // Refreshes a tip that is already showing and does not open one.
    if (focus == nullptr || m_pToolTip == nullptr || !m_pToolTip->IsShowing() || focus->GetToolTipProvider() == nullptr)
        return;
    RequestToolTip(focus, m_mouseDownPoint, 0, 3, nullptr);
}

bool CtrlRootVstGui::RemoveChild(Ctrl* child)
{
    // The tip lets go of the child and its timers are dropped while it is still in the tree. The
    // whole root is then marked dirty, whatever the removal returned.
    if (m_pToolTip != nullptr)
        m_pToolTip->HideToolTip(child);
    CleanupChild(child);
    const bool removed = Ctrl::RemoveChild(child);
    Invalidate();
    return removed;
}

void CtrlRootVstGui::RegisterForAnimation(Ctrl* control)
{
    if (control == nullptr)
        return;
    // Nothing stops a control from being registered twice. It then holds two references and gets
    // two OnAnimate calls per tick until UnRegisterForAnimation takes out both.
    control->Retain();
    m_animated.push_back(control);
}

void CtrlRootVstGui::UnRegisterForAnimation(Ctrl* control)
{
    // Removes every entry of the control: from a, b, a, taking out a leaves b and makes two
    // releases.
    const auto end = std::remove(m_animated.begin(), m_animated.end(), control);
    const size_t removed = static_cast<size_t>(m_animated.end() - end);
    m_animated.erase(end, m_animated.end());
    // Released after the list no longer names it, so its destruction sees a
    // consistent list.
    for (size_t i = 0; i < removed; ++i)
        control->Release();
}

// ---------------------------------------------------------------------------
// The GUI timer's tick: animation, then control timers

void CtrlRootVstGui::ATC_Tick()
{
    if (GetAnimate()) {
        // Goes by index and reads the size anew each turn, because OnAnimate may register or
        // unregister controls and so move the list's storage.
        for (size_t i = 0; i < m_animated.size(); ++i) {
            // Held for the call: the control may leave the list inside it.
            VObjectRef<Ctrl> keep(m_animated[i]);
            keep->OnAnimate(nullptr);
        }
    }
    RunControlTimers();
}

int CtrlRootVstGui::TimerCount() const
{
    int count = 0;
    // Killed entries can stay in the list while a walk is under way, so they are skipped.
    for (const ControlTimer& timer : m_timers)
        if (!timer.killed)
            ++count;
    return count;
}

// Identifies a timer by target and id together, with null standing for the root. Setting a live
// one again restarts it with the new period instead of adding another.
bool CtrlRootVstGui::TimerSet(int id, int milliseconds, Ctrl* target)
{
    if (target == nullptr)
        target = this;
    const CStaticTimer* timer = CStaticTimer::GetIfExists();
    // A timer set while a pass is running must not count that pass. The tick count marks which
    // pass it was, so RunControlTimers can tell when the next one has come.
    const bool inPass = CStaticTimer::IsPassRunning() && timer != nullptr;
    const uint32_t tick = inPass ? timer->GetTickCount() : 0;
    // At least 1, because RunControlTimers takes a remainder by the period and 0 would divide by
    // zero.
    const int period = std::max(milliseconds, 1);
    for (ControlTimer& entry : m_timers) {
        // A killed entry is not revived: killing and setting the same timer inside its own OnTimer
        // adds a fresh entry, and the old one is swept later.
        if (entry.killed || entry.target != target || entry.id != id)
            continue;
        entry.period = period;
        entry.account = 0;
        entry.waitsForNextPass = inPass;
        entry.setInPass = tick;
        return true;
    }
    // This reference is given back by SweepKilledTimers or by the root's destructor.
    target->Retain();
    m_timers.push_back(ControlTimer{target, id, period, 0, false, inPass, tick});
    return true;
}

bool CtrlRootVstGui::TimerKill(int id, Ctrl* target)
{
    if (target == nullptr)
        target = this;
    bool found = false;
    for (ControlTimer& entry : m_timers) {
        if (entry.killed || entry.target != target || entry.id != id)
            continue;
        // Only marked here. Outside a walk the sweep below removes the entry at once; inside one
        // it waits for the walk to end. Either way the timer does not fire again.
        entry.killed = true;
        found = true;
    }
    SweepKilledTimers();
    return found;
}

void CtrlRootVstGui::RemoveTimersOf(Ctrl* control)
{
    // The root's own timers are kept. Only entries aimed at exactly this control are killed, not
    // those of its children.
    if (control == nullptr || control == this)
        return;
    for (ControlTimer& entry : m_timers)
        if (entry.target == control)
            entry.killed = true;
    SweepKilledTimers();
}

void CtrlRootVstGui::SweepKilledTimers()
{
    // Inside a walk the entries stay in place; the walk sweeps when done.
    if (m_iTimerWalks > 0)
        return;
    // Targets are gathered first and released after the erase. A release may destroy a control
    // whose destructor comes back to the timers, and by then the list has to be complete again.
    std::vector<Ctrl*> released;
    auto end = std::remove_if(m_timers.begin(), m_timers.end(), [&released](const ControlTimer& entry) {
        if (entry.killed)
            released.push_back(entry.target);
        return entry.killed;
    });
    m_timers.erase(end, m_timers.end());
    for (Ctrl* target : released)
        target->Release();
}

void CtrlRootVstGui::RunControlTimers()
{
    const CStaticTimer* staticTimer = CStaticTimer::GetIfExists();
    const uint32_t tick = staticTimer != nullptr ? staticTimer->GetTickCount() : 0;
    // While this is above zero, sweeps leave the entries in place, so the index below stays right
    // when OnTimer kills timers. A counter and not a flag, so that a nested walk does not allow
    // sweeping in the outer one.
    ++m_iTimerWalks;
    for (size_t i = 0; i < m_timers.size(); ++i) {
        ControlTimer& entry = m_timers[i];
        if (entry.killed)
            continue;
        if (entry.waitsForNextPass) {
            // Still the pass in which the timer was set; it starts to count from the next one.
            if (entry.setInPass == tick)
                continue;
            entry.waitsForNextPass = false;
        }
        entry.account += kTimerPassMilliseconds;
        if (entry.account < entry.period)
            continue;
        // Carries the overshoot into the next round. With passes of 10 ms and a period of 25, the
        // account reaches 30, the timer fires and 5 is kept, so two more passes fire it again. A
        // period shorter than a pass fires once per pass: with 3, the account of 10 leaves 7 % 3 =
        // 1 and the missed rounds are dropped.
        entry.account = (entry.account - entry.period) % entry.period;
        // The id and target are taken out before the call, because OnTimer may set a timer and the
        // growing list may move, leaving the entry reference dangling.
        const int id = entry.id;
        // Held for the call: the target may leave the tree inside it.
        VObjectRef<Ctrl> keep(entry.target);
        keep->OnTimer(id);
    }
    --m_iTimerWalks;
    SweepKilledTimers();
}

// ---------------------------------------------------------------------------
// Invalidation and painting

void CtrlRootVstGui::Invalidate()
{
    // Marks the whole root, from (0, 0) to its width and height.
    Invalidate(0, 0, Width(), Height(), this);
}

void CtrlRootVstGui::Invalidate(int x, int y, int width, int height, Ctrl*)
{
    // An empty area would take up a place in the list for nothing.
    if (width == 0 || height == 0)
        return;
    const SRect rect(x, y, width, height);
    // A full list falls back to one rectangle over the whole root. The dirty flag needs no setting
    // here, as earlier entries have set it.
    if (m_liDirtyCount >= kMaxDirtyRects) {
        m_liDirtyCount = 1;
        m_dirtyRects[0] = SRect(0, 0, Width(), Height());
        m_dirtyBounds = m_dirtyRects[0];
        return;
    }
    m_bDirty = true;
    if (m_liDirtyCount == 0) {
        m_dirtyRects[0] = rect;
        m_dirtyBounds = rect;
        m_liDirtyCount = 1;
        return;
    }
    if (!m_bNoConsolidate) {
        // A known rectangle is dropped and an overlapping one is joined to the first it meets: (0,
        // 0, 10, 10) and (5, 5, 10, 10) become (0, 0, 15, 15). The grown rectangle is not compared
        // with the rest, so entries may still overlap. Without consolidation even duplicates are
        // listed.
        for (int i = 0; i < m_liDirtyCount; ++i) {
            if (m_dirtyRects[i] == rect)
                return;
            if (m_dirtyRects[i].RectIntersectsRect(rect)) {
                m_dirtyRects[i] = m_dirtyRects[i].UnionWithRect(rect);
                m_dirtyBounds = m_dirtyBounds.UnionWithRect(m_dirtyRects[i]);
                return;
            }
        }
    }
    // The index is in range because a full list has returned above.
    m_dirtyRects[m_liDirtyCount++] = rect;
    m_dirtyBounds = m_dirtyBounds.UnionWithRect(rect);
}

void CtrlRootVstGui::Draw(IGraphicsContext& context)
{
    // The clip set below lasts until RestoreState, so it does not leak to whoever draws next.
    context.SaveState();
    const SRect update = context.GetUpdateRect();
    context.SetClipRect(update.m_origin.m_x, update.m_origin.m_y, update.m_size.m_width, update.m_size.m_height);
    if (m_pBackgroundImage != nullptr) {
        // The source area is the update area measured from the root's corner, so a partial repaint
        // keeps the image in place. With the corner at (10, 10), an update at (30, 40) starts at
        // image point (20, 30).
        const SPoint& corner = GetRect().m_origin;
        context.DrawImage(m_pBackgroundImage, update.m_origin.m_x, update.m_origin.m_y, update.m_size.m_width,
                          update.m_size.m_height, update.m_origin.m_x - corner.m_x,
                          update.m_origin.m_y - corner.m_y, update.m_size.m_width, update.m_size.m_height);
    } else {
        context.DrawRectSolid(update, GetBackgroundColour());
    }
    Ctrl::Draw(context, 0, 0x7FFF);
    context.RestoreState();
}

// ---------------------------------------------------------------------------
// Events

SPoint CtrlRootVstGui::ToRoot(const SPoint& windowPoint) const
{
    // Takes off the window offset only: with an offset of (0, 20), window point (5, 30) becomes
    // (5, 10). The origin of the root's own rectangle is still included, and
    // DrillDownToChildAtPoint takes that off.
    return RelativeTo(windowPoint, m_windowOffset);
}

Ctrl* CtrlRootVstGui::ModalOtherThanRoot()
{
    Ctrl* modal = Ctrl::ModalCtrl();
    // A root that is modal itself counts as no modal control, so its events go through the tree as
    // usual.
    return modal != this ? modal : nullptr;
}

bool CtrlRootVstGui::ContainsRootPoint(const SPoint& point) const
{
    return GetRect().ContainsPoint(point);
}

bool CtrlRootVstGui::HandleBasicMouseClicksWithFallThru(int kind, Ctrl* control, const SPoint& point, int modifiers)
{
    // Kept in root coordinates for GetMouseDownPoint. Releases and double clicks that come through
    // here overwrite it too.
    m_mouseDownPoint = point;
    // A handler may take the hit control out of the tree; the reference keeps it alive while the
    // loop asks for its parent.
    VObjectRef<Ctrl> keep(control);
    // Stops short of the root, whose share of the event is the listener call further down.
    for (Ctrl* current = control; current != nullptr && current != this; current = current->GetParent()) {
        const SPoint local = RelativeTo(point, current->AbsoluteOffset());
        switch (kind) {
        case CtrlEvent::kMouseLBD:
            if (current->OnMouseLButtonDown(local, modifiers)) {
                // The focus goes to the control that took the press, which may be a parent of the
                // one that was hit.
                Ctrl::SetFocusCtrl(current);
                // A knob or fader the press took hold of shows its value at
                // once, as it does while dragged; anything else waits as a
                // hover does.
                RequestToolTip(current, point, modifiers, 1, HeldValueControl(current) ? nullptr : current);
                ShowEditHint(current, point, modifiers);
                return true;
            }
            break;
        case CtrlEvent::kMouseLBU:
            if (current->OnMouseLButtonUp(local, modifiers))
                return true;
            break;
        case CtrlEvent::kMouseLDC: {
            const bool handled = current->OnMouseLButtonDblClick(local, modifiers);
            if (handled)
                Ctrl::SetFocusCtrl(current);
            // Asked for at each level whether or not the double click was taken, and before the
            // climb goes on.
            RequestToolTip(current, point, modifiers, 3, current);
            if (handled)
                return true;
            break;
        }
        case CtrlEvent::kMouseRBD:
            if (current->OnMouseRButtonDown(local, modifiers)) {
                Ctrl::SetFocusCtrl(current);
                return true;
            }
            break;
        case CtrlEvent::kMouseRBU:
            if (current->OnMouseRButtonUp(local, modifiers))
                return true;
            break;
        default:
            return false;
        }
    }
    // A press nothing took moves the keyboard away from a field clicked
    // before, so typed keys are shortcuts again.
    if ((kind == CtrlEvent::kMouseLBD || kind == CtrlEvent::kMouseRBD) && RootEditableBox(Ctrl::FocusCtrl()) != nullptr &&
        RootTreeHolds(this, Ctrl::FocusCtrl()))
        Ctrl::SetFocusCtrl(nullptr);
    if (ICtrlListener* listener = GetListener()) {
        // One event object serves all calls, so every field is set again. A listener that keeps
        // the pointer would see it change with the next event.
        m_rootEvent.SetEventID(kind);
        m_rootEvent.SetSource(this);
        m_rootEvent.SetPoint(point);
        m_rootEvent.SetKeyCode(0);
        m_rootEvent.SetModifiers(modifiers);
        listener->ControlEvent(&m_rootEvent);
    }
    // Telling the listener does not count as handling, so the caller still sees the event as
    // unused.
    return false;
}

bool CtrlRootVstGui::OnMouseLButtonDown(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    if (!ContainsRootPoint(point) || !IsEnabled())
        return false;
    // While a control is modal the press goes to it or to its child under the point. It does not
    // climb to parents, and this path leaves the focus alone.
    if (Ctrl* modal = ModalOtherThanRoot()) {
        VObjectRef<Ctrl> keepModal(modal);
        const SPoint local = RelativeTo(point, modal->AbsoluteOffset());
        Ctrl* target = modal->ChildAtRelativePoint(local);
        if (target == nullptr)
            target = modal;
        VObjectRef<Ctrl> keep(target);
        const bool handled = target->OnMouseLButtonDown(local, modifiers);
        RequestToolTip(target, point, modifiers, 1, target);
        return handled;
    }
    return HandleBasicMouseClicksWithFallThru(CtrlEvent::kMouseLBD, DrillDownToChildAtPoint(point, true), point,
                                              modifiers);
}

bool CtrlRootVstGui::OnMouseLButtonUp(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    // Passed on before the enabled test, so a disabled root still ends a drag. The point may also
    // lie outside the root, where a drag can well be let go.
    m_dragMapper.OnDropLL(point, modifiers);
    if (!IsEnabled())
        return false;
    if (m_pToolTip != nullptr)
        m_pToolTip->HideToolTipDelayed();
    if (Ctrl* modal = ModalOtherThanRoot()) {
        VObjectRef<Ctrl> keep(modal);
        return modal->OnMouseLButtonUp(RelativeTo(point, modal->AbsoluteOffset()), modifiers);
    }
    return HandleBasicMouseClicksWithFallThru(CtrlEvent::kMouseLBU, DrillDownToChildAtPoint(point, true), point,
                                              modifiers);
}

bool CtrlRootVstGui::OnMouseLButtonDblClick(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    if (!IsEnabled())
        return false;
    // There is no modal test on this path: the control under the pointer gets the double click
    // even while another one is modal.
    return HandleBasicMouseClicksWithFallThru(CtrlEvent::kMouseLDC, DrillDownToChildAtPoint(point, true), point,
                                              modifiers);
}

bool CtrlRootVstGui::OnMouseRButtonDown(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    // A right press cancels a drag, even when the root is disabled.
    m_dragMapper.OnDragCancelLL(point, modifiers);
    if (!IsEnabled())
        return false;
    if (Ctrl* modal = ModalOtherThanRoot()) {
        // The modal path skips the shared click handling, which would otherwise store the point.
        m_mouseDownPoint = point;
        VObjectRef<Ctrl> keep(modal);
        return modal->OnMouseRButtonDown(RelativeTo(point, modal->AbsoluteOffset()), modifiers);
    }
    return HandleBasicMouseClicksWithFallThru(CtrlEvent::kMouseRBD, DrillDownToChildAtPoint(point, true), point,
                                              modifiers);
}

bool CtrlRootVstGui::OnMouseRButtonUp(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    if (!IsEnabled())
        return false;
    if (Ctrl* modal = ModalOtherThanRoot()) {
        VObjectRef<Ctrl> keep(modal);
        return modal->OnMouseRButtonUp(RelativeTo(point, modal->AbsoluteOffset()), modifiers);
    }
    return HandleBasicMouseClicksWithFallThru(CtrlEvent::kMouseRBU, DrillDownToChildAtPoint(point, true), point,
                                              modifiers);
}

bool CtrlRootVstGui::OnMouseWheel(const SPoint& windowPoint, float delta, int modifiers)
{
    RootInvalidationScope scope(this);
    const SPoint point = ToRoot(windowPoint);
    if (!IsEnabled())
        return false;
    if (Ctrl* modal = ModalOtherThanRoot()) {
        VObjectRef<Ctrl> keep(modal);
        const bool handled = modal->OnMouseWheel(RelativeTo(point, modal->AbsoluteOffset()), delta, modifiers);
        RequestToolTip(modal, point, modifiers, 23, modal);
        return handled;
    }
    VObjectRef<Ctrl> keep(DrillDownToChildAtPoint(point, true));
    // Climbs until a control takes the turn. One that nobody takes returns false, and the root's
    // listener is not told.
    for (Ctrl* current = keep.Get(); current != nullptr && current != this; current = current->GetParent()) {
        if (current->OnMouseWheel(RelativeTo(point, current->AbsoluteOffset()), delta, modifiers)) {
            RequestToolTip(current, point, modifiers, 23, current);
            return true;
        }
    }
    return false;
}

bool CtrlRootVstGui::OnMouseMove(const SPoint& windowPoint, int modifiers)
{
    RootInvalidationScope scope(this);
    // Kept in window coordinates, unlike the press point.
    m_lastMousePoint = windowPoint;
    const SPoint point = ToRoot(windowPoint);
    if (m_pToolTip != nullptr) {
        m_pToolTip->OnMouseMoveTT(windowPoint, modifiers);
        if (!ContainsRootPoint(point))
            m_pToolTip->HideToolTip();
    }
    // Becomes true once a provider has been asked during this move; if it stays false, the tip is
    // hidden at the end.
    bool requested = false;
    Ctrl* modal = ModalOtherThanRoot();
    if (modal != nullptr) {
        VObjectRef<Ctrl> keep(modal);
        modal->OnMouseMove(RelativeTo(point, modal->AbsoluteOffset()), modifiers);
        requested = RequestToolTip(modal, point, modifiers, 0, nullptr);
    }
    const SRect& bounds = GetRect();
    // The right and bottom edges count as inside here: a root at 0 with a width of 100 includes x
    // = 100. Only the drag mapper uses this result.
    const bool inside = point.m_x >= bounds.m_origin.m_x && point.m_y >= bounds.m_origin.m_y &&
                        point.m_x <= bounds.m_origin.m_x + bounds.m_size.m_width &&
                        point.m_y <= bounds.m_origin.m_y + bounds.m_size.m_height;
    // A move used by a drag goes no further, so hover and highlight stay as they were.
    if (m_dragMapper.OnDragMoveLL(point, modifiers, inside))
        return false;
    bool handled = false;
    // With a modal control neither hover nor highlight changes, so a knob held by the mouse keeps
    // both while the pointer passes over others.
    if (modal == nullptr) {
        VObjectRef<Ctrl> hit(DrillDownToChildAtPoint(point, true));
        if (hit.Get() != GetHoverCtrl()) {
            HideToolTip();
            if (Ctrl* old = GetHoverCtrl()) {
                // The old control is told first and held for the call, since its handler may
                // remove it from the tree.
                VObjectRef<Ctrl> keepOld(old);
                old->OnMouseExited(RelativeTo(point, old->AbsoluteOffset()), modifiers);
            }
            SetHoverCtrl(hit.Get());
            if (hit.Get() != nullptr) {
                hit->OnMouseEntered(RelativeTo(point, hit->AbsoluteOffset()), modifiers);
                requested = RequestToolTip(hit.Get(), point, modifiers, 7, hit.Get()) || requested;
            }
            if (!requested)
                HideToolTip();
        }
        if (hit.Get() != GetHighlightedCtrl()) {
            if (Ctrl* old = GetHighlightedCtrl()) {
                // Cleared before the old control is told, so code run from its SetHighlighted does
                // not find it still registered as highlighted.
                SetHighlightedCtrl(nullptr);
                old->SetHighlighted(false);
            }
            CtrlStyle* style = hit.Get() != nullptr ? hit->GetStyle() : nullptr;
            // Only a style with this flag lights up; over any other control nothing is
            // highlighted.
            if (style != nullptr && style->HasFlag(CtrlStyle::kHighlight)) {
                SetHighlightedCtrl(hit.Get());
                hit->SetHighlighted(true);
            }
        }
        for (Ctrl* current = hit.Get(); current != nullptr && current != this; current = current->GetParent()) {
            const bool taken = current->OnMouseMove(RelativeTo(point, current->AbsoluteOffset()), modifiers);
            if (current->GetToolTipProvider() == nullptr || requested)
                HideToolTip();
            else
                requested = RequestToolTip(current, point, modifiers, 0, current);
            if (taken) {
                handled = true;
                break;
            }
        }
    }
    if (!requested)
        HideToolTip();
    return handled;
}


// True while keys belong to this window: a text box is being edited, a menu is open that Escape
// should close, or an enabled editable box has the focus. The focus is shared by all roots, so the
// box must also be in this root's tree.
bool CtrlRootVstGui::HoldsKeysFromHost()
{
    if (CtrlTextBox::IsEditingTextBox() || RootOpenMenuPanel(this) != nullptr)
        return true;
    CtrlTextBox* box = RootEditableBox(Ctrl::FocusCtrl());
    return box != nullptr && box->IsEnabled() && RootTreeHolds(this, box);
}

bool CtrlRootVstGui::OnKeyDown(int key, int modifiers)
{
    RootInvalidationScope scope(this);
    if (!m_bKeyboardSupport)
        return false;
    // An open menu takes Escape before the focus control sees it, so the key closes the menu and
    // does nothing else.
    if (key == kRootKeyEscape) {
        if (CtrlOptionMenuPanel* menus = RootOpenMenuPanel(this)) {
            // Dismiss may take the panel out of the tree, so it is held for the call.
            VObjectRef<CtrlOptionMenuPanel> keep(menus);
            menus->Dismiss(modifiers);
            return true;
        }
    }
    // Offered to the focus control and then to its parents, ending before the root.
    for (Ctrl* current = Ctrl::FocusCtrl(); current != nullptr && current != this; current = current->GetParent())
        if (current->OnKeyDown(key, modifiers))
            return true;
    return false;
}

bool CtrlRootVstGui::OnKeyUp(int key, int modifiers)
{
    RootInvalidationScope scope(this);
    if (!m_bKeyboardSupport)
        return false;
    for (Ctrl* current = Ctrl::FocusCtrl(); current != nullptr && current != this; current = current->GetParent())
        if (current->OnKeyUp(key, modifiers))
            return true;
    return false;
}

bool CtrlRootVstGui::OnModifiersChanged(int modifiers)
{
    RootInvalidationScope scope(this);
    if (!m_bKeyboardSupport)
        return false;
    for (Ctrl* current = Ctrl::FocusCtrl(); current != nullptr && current != this; current = current->GetParent())
        if (current->OnModifiersChanged(modifiers))
            return true;
    return false;
}

bool CtrlRootVstGui::OnChar(unsigned int character)
{
    RootInvalidationScope scope(this);
    if (!m_bKeyboardSupport)
        return false;
    Ctrl* focus = Ctrl::FocusCtrl();
    // Characters go to the focus control alone and do not climb to its parents as keys do.
    return focus != nullptr && focus->OnChar(character);
}

// Feeds a recorded event to the same handlers as live input, so its point is read as a window
// point. Kinds not listed below are ignored.
void CtrlRootVstGui::PlaybackEvent(CtrlEvent* event)
{
    if (event == nullptr)
        return;
    const SPoint& point = event->GetPoint();
    const int modifiers = event->GetModifiers();
    switch (event->EventID()) {
    case CtrlEvent::kMouseMove:
        // The pointer is moved too, so code that asks for the mouse position agrees with the
        // replayed move.
        VApplication::VMouse::SetPosition(point);
        OnMouseMove(point, modifiers);
        break;
    case CtrlEvent::kMouseLBD: OnMouseLButtonDown(point, modifiers); break;
    case CtrlEvent::kMouseLBU: OnMouseLButtonUp(point, modifiers); break;
    case CtrlEvent::kMouseLDC: OnMouseLButtonDblClick(point, modifiers); break;
    case CtrlEvent::kMouseRBD: OnMouseRButtonDown(point, modifiers); break;
    case CtrlEvent::kMouseRBU: OnMouseRButtonUp(point, modifiers); break;
    case CtrlEvent::kKeyDown: OnKeyDown(event->GetKeyCode(), modifiers); break;
    case CtrlEvent::kKeyUp: OnKeyUp(event->GetKeyCode(), modifiers); break;
    default: break;
    }
}

} // namespace VCtrl
