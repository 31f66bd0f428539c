/*
 * Puts up a fixed-size modal window and gives the keyboard focus back when it closes. Open
 * creates, centres and shows the window; TakeFocus remembers the control that had the focus before
 * the dialog, and Close hides the window and hands the focus back to it. A request to close the
 * window is turned into an Escape key, so derived dialogs handle cancelling in one place,
 * HandleKey. The push button tracks the mouse from press to release and runs its action after a
 * release inside its own rectangle.
 */
#include "VCtrl/CDialogWindow.h"

#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VObjectRef.h"

#include <cstdint>
#include <utility>

namespace VCtrl {

namespace {

const SColour kDialogButtonFace(250, 250, 250);
const SColour kDialogButtonPressed(200, 210, 225);
const SColour kDialogButtonBorder(150, 150, 150);
const SColour kDialogDefaultBorder(52, 101, 164);
const SColour kDialogButtonText(30, 30, 30);

} // namespace

CDialogWindow::CDialogWindow()
{
    SetWindowDelegate(this);
}

CDialogWindow::~CDialogWindow()
{
    // Balances the Retain in TakeFocus.
    if (m_previousFocus != nullptr)
        m_previousFocus->Release();
}

bool CDialogWindow::Open(const char* title, unsigned long parent)
{
    CWindowAttributes attributes(title != nullptr ? title : "", CWindowAttributes::kWindowFixed,
                                 SRect(SPoint(0, 0), ContentSize()), 0);
    if (!CreateVWindow(attributes))
        return false;
    CenterWindow();
    return ShowModal(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
}

void CDialogWindow::Close()
{
    if (IsVisible())
        HideModal(nullptr);
    if (m_tookFocus) {
        Ctrl::SetFocusCtrl(m_previousFocus);
        m_tookFocus = false;
    }
}

void CDialogWindow::TakeFocus(Ctrl* control)
{
    // Only the first call records the old focus. A later call that moves the focus within the
    // dialog must not replace the outside control with one of the dialog's own.
    if (!m_tookFocus) {
        m_previousFocus = Ctrl::FocusCtrl();
        if (m_previousFocus != nullptr)
            m_previousFocus->Retain();
        m_tookFocus = true;
    }
    Ctrl::SetFocusCtrl(control);
}

bool CDialogWindow::WindowClosed(VWindow*)
{
    HandleKey(kKeyEscape);
    // The dialog's loop hides it.
    return false;
}

CDialogButton::CDialogButton(std::string title, bool isDefault, std::function<void()> action)
    : m_title(std::move(title)), m_default(isDefault), m_action(std::move(action))
{
}

void CDialogButton::Draw(IGraphicsContext& context)
{
    // Dragging off a held button draws it raised again, which shows that letting go there will do
    // nothing.
    const bool pressed = m_pressed && m_inside;
    const SColour& face = pressed ? kDialogButtonPressed : kDialogButtonFace;
    context.DrawRoundedRectLinearFill(0, 0, Width(), Height(), 4, SPoint(0, 0), SPoint(0, Height()), face, face);
    context.DrawRoundedRect(0, 0, Width() - 1, Height() - 1, 4, m_default ? kDialogDefaultBorder : kDialogButtonBorder,
                            eLineSolid, m_default ? 2.0f : 1.0f);
    context.SetFont(GetDefaultFont());
    context.DrawTextCentered(0, 0, Width(), Height(), m_title.c_str(), kDialogButtonText);
}

bool CDialogButton::OnMouseLButtonDown(const SPoint&, int)
{
    m_pressed = true;
    m_inside = true;
    SetModalCtrl(this);
    Invalidate();
    return true;
}

bool CDialogButton::OnMouseMove(const SPoint& point, int)
{
    const bool inside = point.IsInRect(0, 0, Width(), Height());
    if (m_pressed && inside != m_inside) {
        m_inside = inside;
        Invalidate();
    }
    return true;
}

bool CDialogButton::OnMouseLButtonUp(const SPoint& point, int)
{
    // The action may close the dialog and drop the tree's hold on this button, so a reference is
    // kept until the handler returns. The pressed and modal states are cleared before the action
    // runs, so whatever it opens starts without this button being modal.
    VObjectRef<Ctrl> keep(this);
    const bool chosen = m_pressed && point.IsInRect(0, 0, Width(), Height());
    m_pressed = false;
    if (IsModal())
        SetModalCtrl(nullptr);
    Invalidate();
    if (chosen && m_action)
        m_action();
    return true;
}

bool CDialogButton::OnChar(unsigned int character)
{
    // A focused button has no use for characters, so the parent gets them.
    return GetParent() != nullptr && GetParent()->OnChar(character);
}

} // namespace VCtrl
