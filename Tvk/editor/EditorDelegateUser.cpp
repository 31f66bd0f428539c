/*
 * Ties an editor object to its delegate's message port and learn registry, and undoes both ties
 * when the object goes. The lists of what was registered are kept here, so withdrawal needs no
 * help from the port or the registry. The delegate is borrowed and must outlive the learnables
 * still listed.
 */
#include "editor/EditorDelegateUser.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/ILearningController.h"

#include "VFoundation/VMethodGuard.h"

EditorDelegateUser::~EditorDelegateUser()
{
    StopListening();
    // A destructor lets nothing out.
    try {
        WithdrawLearnables();
    } catch (...) {
        VMethodGuard_LogUnknownException("~EditorDelegateUser");
    }
}

bool EditorDelegateUser::SetDelegateAndListen(IEditorDelegate* delegate, IMessageHandler* handler)
{
    // The qualified call avoids virtual dispatch: an override of SetDelegate that calls this
    // method would otherwise recurse without end.
    EditorDelegateUser::SetDelegate(delegate);
    ListenFor(Message::TheClass(), handler);
    return delegate != nullptr;
}

void EditorDelegateUser::ListenFor(const VClass* messageClass, IMessageHandler* handler)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port != m_pListeningPort)
        StopListening();
    if (port == nullptr || handler == nullptr)
        return;
    // Remembered apart from the delegate, so the handlers can be withdrawn from the old port after
    // m_pDelegate has changed.
    m_pListeningPort = port;
    for (const Registration& registration : m_registrations)
        if (registration.messageClass == messageClass && registration.handler == handler)
            return;
    m_registrations.push_back({messageClass, handler});
    port->RegisterEditorHandler(messageClass, handler);
}

void EditorDelegateUser::StopListening()
{
    MessagePort* port = m_pListeningPort;
    std::vector<Registration> registrations;
    // The swap empties the member first, so a nested or repeated call finds nothing left to
    // unregister.
    registrations.swap(m_registrations);
    m_pListeningPort = nullptr;
    if (port != nullptr)
        for (const Registration& registration : registrations)
            port->UnregisterEditorHandler(registration.handler);
}

void EditorDelegateUser::AddLearnables(std::initializer_list<VCtrl::Ctrl*> controls, ILearnDelegate* owner)
{
    ILearningController* learning = m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr;
    if (learning == nullptr || owner == nullptr)
        return;
    for (VCtrl::Ctrl* control : controls) {
        if (control == nullptr)
            continue;
        learning->AddLearnableControl(control, owner, false);
        m_learnables.push_back(control);
    }
}

void EditorDelegateUser::WithdrawLearnables()
{
    // A second call ends here, as when a derived destructor has already withdrawn its controls.
    if (m_learnables.empty())
        return;
    std::vector<VCtrl::Ctrl*> controls;
    controls.swap(m_learnables);
    // The registry holds its controls, so these are still alive.
    if (ILearningController* learning = m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr)
        for (VCtrl::Ctrl* control : controls)
            learning->RemoveLearnableControl(control, false);
}
