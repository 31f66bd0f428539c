#pragma once
// The mix-in through which editor objects hold the instrument as their
// IEditorDelegate (not owned).

class IEditorDelegate;
class IMessageHandler;
class MessagePort;
class VClass;

class EditorDelegateUser
{
public:
    EditorDelegateUser() {}
    // Withdraws the handler it registered: nothing the port delivers may
    // reach an object that is gone.
    virtual ~EditorDelegateUser();
    // Only stores the pointer; users that need more override it.
    virtual void SetDelegate(IEditorDelegate* delegate) { m_pDelegate = delegate; }
    IEditorDelegate* GetDelegate() const { return m_pDelegate; }
    // Stores the delegate and registers the handler for the messages its
    // port sends to the editor; false without a delegate.
    bool SetDelegateAndListen(IEditorDelegate* delegate, IMessageHandler* handler);

protected:
    // Registers the handler with the present delegate's port for exactly
    // that class and remembers it, so that the destructor, or a later call
    // for another port (none without a delegate), withdraws it.
    void ListenFor(const VClass* messageClass, IMessageHandler* handler);
    void StopListening();

    IEditorDelegate* m_pDelegate = nullptr;

private:
    MessagePort* m_pListeningPort = nullptr;
    IMessageHandler* m_pListener = nullptr;
};
