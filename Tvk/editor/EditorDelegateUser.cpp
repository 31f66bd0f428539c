#include "editor/EditorDelegateUser.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"

EditorDelegateUser::~EditorDelegateUser()
{
    StopListening();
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
