#include "editor/EditorDelegateUser.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"

bool EditorDelegateUser::SetDelegateAndListen(IEditorDelegate* delegate, IMessageHandler* handler)
{
    EditorDelegateUser::SetDelegate(delegate);
    if (delegate == nullptr)
        return false;
    if (MessagePort* port = delegate->GetMessagePort())
        port->RegisterEditorHandler(Message::TheClass(), handler);
    return true;
}
