#pragma once
// The mix-in through which editor objects hold the instrument as their
// IEditorDelegate (not owned).

class IEditorDelegate;
class IMessageHandler;

class EditorDelegateUser
{
public:
    EditorDelegateUser() {}
    virtual ~EditorDelegateUser() {}
    // Only stores the pointer; users that need more override it.
    virtual void SetDelegate(IEditorDelegate* delegate) { m_pDelegate = delegate; }
    IEditorDelegate* GetDelegate() const { return m_pDelegate; }
    // Stores the delegate and registers the handler for the messages its
    // port sends to the editor; false without a delegate.
    bool SetDelegateAndListen(IEditorDelegate* delegate, IMessageHandler* handler);

protected:
    IEditorDelegate* m_pDelegate = nullptr;
};
