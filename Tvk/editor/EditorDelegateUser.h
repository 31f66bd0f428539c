#pragma once
// The mix-in through which editor objects hold the instrument as their
// IEditorDelegate (not owned).

#include <initializer_list>
#include <vector>

class IEditorDelegate;
class ILearnDelegate;
class IMessageHandler;
class MessagePort;
class VClass;
namespace VCtrl {
class Ctrl;
}

class EditorDelegateUser
{
public:
    EditorDelegateUser() {}
    // Withdraws the handler and the learnable controls it registered:
    // nothing the port delivers and nothing the learn registry asks may reach
    // an object that is gone.
    virtual ~EditorDelegateUser();
    // Only stores the pointer; users that need more override it.
    virtual void SetDelegate(IEditorDelegate* delegate) { m_pDelegate = delegate; }
    IEditorDelegate* GetDelegate() const { return m_pDelegate; }
    // Stores the delegate and registers the handler for the messages its
    // port sends to the editor; false without a delegate.
    bool SetDelegateAndListen(IEditorDelegate* delegate, IMessageHandler* handler);

protected:
    // Registers the handler (this object or one of its parts) with the
    // present delegate's port for exactly that class and remembers it, so
    // that the destructor, or a later call for another port (none without a
    // delegate), withdraws it. A pair already registered is not registered
    // again: a repeated SetDelegate adds no second delivery.
    void ListenFor(const VClass* messageClass, IMessageHandler* handler);
    // Withdraws every handler ListenFor registered (each one's every
    // registration on that port, also those made by others).
    void StopListening();
    // Registers the controls (null ones skipped) with the present delegate's
    // learning controller, owner answering for their bindings, and remembers
    // them for WithdrawLearnables.
    void AddLearnables(std::initializer_list<VCtrl::Ctrl*> controls, ILearnDelegate* owner);
    // Takes every control AddLearnables registered out of the registry, which
    // keeps its owner's pointer; an owner calls it before its own parts go.
    void WithdrawLearnables();

    IEditorDelegate* m_pDelegate = nullptr;

private:
    struct Registration
    {
        const VClass* messageClass;
        IMessageHandler* handler;
    };

    MessagePort* m_pListeningPort = nullptr;
    std::vector<Registration> m_registrations;
    std::vector<VCtrl::Ctrl*> m_learnables;
};
