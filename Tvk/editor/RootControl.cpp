#include "editor/RootControl.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "editor/Styles.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VMethodGuard.h"

#include <cstring>

namespace {

// A control of this root's tree, the root included.
bool InTree(const VCtrl::Ctrl* root, const VCtrl::Ctrl* control)
{
    return control != nullptr && (control == root || root->IsADescendent(control));
}

} // namespace

RootControl::RootControl(const SRect& rect) : CtrlRootVstGui(rect)
{
    V_GUARD_BEGIN
    Styles::InitializeStyles();
    m_pClearButton = VCtrl::CtrlButton::New();
    m_pClearButton->SetStyle(VCtrl::CtrlStyle::FindStyleWithName(kClearButtonStyleName));
    V_GUARD_END("RootControl")
}

RootControl::~RootControl()
{
    if (m_pClearButton != nullptr) {
        if (m_pClearButton->GetParent() != nullptr)
            m_pClearButton->GetParent()->RemoveChild(m_pClearButton);
        m_pClearButton->Release();
        m_pClearButton = nullptr;
    }
}

void RootControl::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    if (delegate == nullptr)
        return;
    if (MessagePort* port = delegate->GetMessagePort())
        port->RegisterEditorHandler(Message::TheClass(), this);
    m_bindingsCopy.clear();
    if (const BindingMap* map = delegate->GetBindingMap())
        map->CopyBindings(m_bindingsCopy);
    V_GUARD_END("SetDelegate")
}

void RootControl::SetKriel(Kriel* instrument)
{
    V_GUARD_BEGIN
    m_pKriel = instrument;
    if (instrument == nullptr)
        return;
    // Hosts write at most 64 characters; room for a careless one.
    char product[256] = {};
    char vendor[256] = {};
    instrument->getHostProductString(product);
    instrument->getHostVendorString(vendor);
    product[sizeof(product) - 1] = vendor[sizeof(vendor) - 1] = '\0';
    m_bInVSTHost = !(std::strcmp(product, kOwnHostProduct) == 0 && std::strcmp(vendor, kOwnHostVendor) == 0);
    V_GUARD_END("SetKriel")
}

void RootControl::PostInitializeUpdateBindings()
{
    V_GUARD_BEGIN
    Invalidate();
    V_GUARD_END("PostInitializeUpdateBindings")
}

void RootControl::HandleMessage(Message*) {}

void RootControl::ControlEvent(VCtrl::CtrlEvent*) {}

bool RootControl::RemoveAllChildren()
{
    V_GUARD_BEGIN
    SetHoverCtrl(nullptr);
    SetHighlightedCtrl(nullptr);
    if (InTree(this, ModalCtrl()))
        SetModalCtrl(nullptr);
    if (InTree(this, FocusCtrl()))
        SetFocusCtrl(nullptr);
    return CtrlRootVstGui::RemoveAllChildren();
    V_GUARD_END("RemoveAllChildren")
}
