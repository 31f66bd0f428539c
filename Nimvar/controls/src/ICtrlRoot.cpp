/*
 * Keeps track of the control under the pointer and of the open popup, holding a reference to each
 * unless the hovered control is the root itself. CleanupChild clears the hover, highlight, modal
 * and focus entries that name a given control. SetPopupCtrl keeps at most one popup, as a child of
 * the root.
 */
#include "VCtrl/ICtrlRoot.h"

#include "VCtrl/Ctrl.h"

#include "RetainedMember.h"

namespace VCtrl {

ICtrlRoot::ICtrlRoot() = default;

ICtrlRoot::~ICtrlRoot()
{
    // No reference was taken for the root, so the pointer is simply dropped.
    if (m_bHoverIsRoot) {
        m_pHoverCtrl = nullptr;
        m_bHoverIsRoot = false;
    }
    SetHoverCtrl(nullptr);
    ReleaseRetained(m_pPopupCtrl);
}

void* ICtrlRoot::GetCtrlRootMessageCenter() { return m_pMessageCenter; }
VCriticalSection* ICtrlRoot::GetCriticalSection() { return nullptr; }
bool ICtrlRoot::IsDragging() { return false; }
void ICtrlRoot::SetAnimate(bool animate) { m_bAnimate = animate; }
bool ICtrlRoot::GetAnimate() { return m_bAnimate; }

void ICtrlRoot::SetHoverCtrl(Ctrl* control)
{
    if (control == m_pHoverCtrl)
        return;
    // The root under the pointer is held without a reference: holding itself
    // would keep it alive for ever.
    Ctrl* previous = m_bHoverIsRoot ? nullptr : m_pHoverCtrl;
    m_bHoverIsRoot = control != nullptr && control == GetCtrl();
    if (control != nullptr && !m_bHoverIsRoot)
        control->Retain();
    m_pHoverCtrl = control;
    // Released last, when the member already names the new control.
    if (previous != nullptr)
        previous->Release();
}

bool ICtrlRoot::CleanupChild(Ctrl* control)
{
    if (control == nullptr)
        return true;
    if (control == m_pHoverCtrl)
        SetHoverCtrl(nullptr);
    if (control == m_pHighlightedCtrl)
        m_pHighlightedCtrl = nullptr;
    if (control == Ctrl::ModalCtrl())
        Ctrl::SetModalCtrl(nullptr);
    if (control == Ctrl::FocusCtrl())
        Ctrl::SetFocusCtrl(nullptr);
    return true;
}

void ICtrlRoot::SetPopupCtrl(Ctrl* control, Ctrl* anchor)
{
    Ctrl* root = GetCtrl();
    if (m_pPopupCtrl != nullptr) {
        Ctrl* previous = m_pPopupCtrl;
        // Cleared before the removal, so a call back into this object meanwhile finds no popup.
        m_pPopupCtrl = nullptr;
        if (root != nullptr)
            root->RemoveChild(previous);
        previous->SetParent(nullptr);
        previous->Release();
    }
    if (control != nullptr && root != nullptr) {
        // Moves the popup by the anchor's offset, since its parent will be the root.
        if (anchor != nullptr)
            control->ShiftBydXY(anchor->CachedAbsoluteOffset());
        control->SetZOrder(20);
        control->Retain();
        m_pPopupCtrl = control;
        control->SetParent(root);
        root->AddChild(control);
    }
    if (root != nullptr)
        root->Invalidate();
}

} // namespace VCtrl
