#pragma once
// Objects with numbered messages they can receive (inlets) and send
// (outlets), and the connections that join an outlet of one messenger to an
// inlet of another, directly or through a command delayer.

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <atomic>
#include <cstdint>

namespace VFoundation {

class VCommandDelayer;
class VConnectionTuple;

// The connections of one outlet, in the order they were made.
typedef VObjectArrayTmpl<VConnectionTuple> VConnectionArray;

class VMessenger : public VObject
{
    V_DECLARE_CLASS(VMessenger)
public:
    // pClass null means "VMessenger". No lists, no name, no connections.
    explicit VMessenger(VClass* pClass = nullptr);
    ~VMessenger() override;
    static VMessenger* New() { return new VMessenger(); }

    VMessenger(const VMessenger&) = delete;
    VMessenger& operator=(const VMessenger&) = delete;

    // Receivable messages: the position of a message is its inlet number.
    virtual bool AddReceivableMessage(VMessage* message);
    // Holds the given list (shared, not copied) in place of its own.
    virtual bool AddReceivableMessages(VMessageArray* messages);
    // Null for a negative index, one not below the count, or no list.
    virtual VMessage* GetReceivableMessage(int index) const;
    virtual VMessageArray* GetReceivableMessages() const;
    virtual bool RemoveReceivableMessage(int index);
    virtual bool RemoveReceivableMessages();

    // Takes a message arriving at an inlet; true when it was taken.
    virtual bool MessageReceive(VMessage* message);
    // Sends through an outlet; nothing here.
    virtual void MessageSend(int32_t identifier, const SValue& first, const SValue& second);
    virtual void MessageSend(VMessage* message);

    virtual int GetSendableMessageCount() const;
    virtual int GetReceivableMessageCount() const;

    // Sendable messages: the position of a message is its outlet number.
    virtual bool AddSendableMessage(VMessage* message);
    virtual bool AddSendableMessages(VMessageArray* messages);
    virtual VMessage* GetSendableMessage(int index) const;
    virtual VMessageArray* GetSendableMessages() const;
    // Also removes that outlet's connections; later outlets move down.
    virtual bool RemoveSendableMessage(int index);
    // Drops the list; preserve keeps the connection table with every outlet's
    // list emptied, otherwise the table goes too.
    virtual bool RemoveSendableMessages(bool preserveConnectionArrays);
    virtual bool RemoveAllMessages(bool preserveConnectionArrays);
    virtual void RemoveAllConnections();

    virtual void SetMessengerName(const char* name);
    // Holds the given string (retained) in place of its own.
    virtual void SetMessengerNamePtr(VString* name);
    // The name's text, or the empty string.
    virtual const char* GetMessengerName() const;
    virtual VString* GetMessengerNamePtr() const;

    // Joins outlet to the receiver's inlet (through the delayer when one is
    // given). Empty for a negative outlet.
    VObjectRef<VConnectionTuple> AddConnection(int outlet, VMessenger* receiver, int inlet,
                                               VCommandDelayer* delayer);
    // Removes the newest connection of outlet to the receiver's inlet (the
    // delayer takes no part in the match); empty when none matched.
    VObjectRef<VConnectionTuple> RemoveConnection(int outlet, VMessenger* receiver, int inlet,
                                                  VCommandDelayer* delayer);
    // Gives outlets 0 to n-1 a connection list each (a table that already has
    // n entries is left alone).
    void SetMinConnectionsArraySize(int n, unsigned reserved = 0);

protected:
    // One entry per outlet: null or a VConnectionArray.
    VObjectArray* m_pConnections = nullptr;
    VString* m_pName = nullptr;
    VMessageArray* m_pReceivable = nullptr;
    VMessageArray* m_pSendable = nullptr;
};

// One connection: an outlet of the sender joined to an inlet of the receiver.
class VConnectionTuple : public VObject
{
    V_DECLARE_CLASS(VConnectionTuple)
public:
    VConnectionTuple();
    ~VConnectionTuple() override;
    // A record with count 1, from the recycling pool when it is on.
    static VConnectionTuple* NewConnectionTuple();
    static VConnectionTuple* New() { return NewConnectionTuple(); }

    VConnectionTuple(const VConnectionTuple&) = delete;
    VConnectionTuple& operator=(const VConnectionTuple&) = delete;

    void Retain() const override;
    // While recycling is on, the last release empties the record into the pool.
    void Release() const override;

    // Delivers the message to the inlet (its identifier is the inlet during
    // the call); answers the receiver's or the delayer's result.
    virtual bool MessageSend(VMessage* message);
    virtual bool Matches(const VMessenger* receiver, int inlet) const;
    virtual bool Matches(const VMessenger* sender, int outlet, const VMessenger* receiver, int inlet) const;

    // Sender and receiver are retained; the delayer is not.
    void Set(VMessenger* sender, int outlet, VMessenger* receiver, int inlet, VCommandDelayer* delayer);

    VMessenger* GetSender() const { return m_pSender; }
    int GetOutlet() const { return m_liOutlet; }
    VMessenger* GetReceiver() const { return m_pReceiver; }
    int GetInlet() const { return m_liInlet; }
    VCommandDelayer* GetDelayer() const { return m_pDelayer; }
    bool IsPooled() const { return m_bPooled; }

    // Recycling: off, and no pool, unless an owner sets both. The pool is
    // released by the class tear-down.
    static std::atomic<bool> ms_bRecyclingEnabled;
    static VObjectRingBufferTmpl<VConnectionTuple>* ms_pRecyclePool;

private:
    // Back to a blank record: both messengers released, no delayer.
    void Empty();

    VMessenger* m_pSender = nullptr;
    int m_liOutlet = -1;
    VMessenger* m_pReceiver = nullptr;
    int m_liInlet = -1;
    VCommandDelayer* m_pDelayer = nullptr;
    bool m_bPooled = false;
};

} // namespace VFoundation

using VFoundation::VConnectionArray;
using VFoundation::VConnectionTuple;
using VFoundation::VMessenger;
