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
    EditorDelegateUser::SetDelegate(delegate);
    ListenFor(Message::TheClass(), handler);
    return delegate != nullptr;
}

void EditorDelegateUser::ListenFor(const VClass* messageClass, IMessageHandler* handler)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port != m_pListeningPort || handler != m_pListener)
        StopListening();
    if (port == nullptr || handler == nullptr)
        return;
    port->RegisterEditorHandler(messageClass, handler);
    m_pListeningPort = port;
    m_pListener = handler;
}

void EditorDelegateUser::StopListening()
{
    if (m_pListeningPort != nullptr && m_pListener != nullptr)
        m_pListeningPort->UnregisterEditorHandler(m_pListener);
    m_pListeningPort = nullptr;
    m_pListener = nullptr;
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
    if (m_learnables.empty())
        return;
    std::vector<VCtrl::Ctrl*> controls;
    controls.swap(m_learnables);
    // The registry holds its controls, so these are still alive.
    if (ILearningController* learning = m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr)
        for (VCtrl::Ctrl* control : controls)
            learning->RemoveLearnableControl(control, false);
}
