/*
 * Gives an object numbered outlets and inlets and routes messages between them. A messenger keeps
 * a list of sendable and one of receivable messages, plus a table whose entry at an outlet's index
 * is the array of connections leaving that outlet. Each connection record names both ends and an
 * optional delayer, and sending through it either queues the message or calls the receiver
 * directly. Records can be recycled through a shared pool, which their own Release feeds and
 * NewConnectionTuple draws from.
 */
#include "VFoundation/VMessenger.h"

#include "VFoundation/VMessageCenter.h"

namespace VFoundation {

V_DEFINE_CLASS(VMessenger, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMessenger)

V_DEFINE_CLASS(VConnectionTuple, VObject)

std::atomic<bool> VConnectionTuple::ms_bRecyclingEnabled{false};
VObjectRingBufferTmpl<VConnectionTuple>* VConnectionTuple::ms_pRecyclePool = nullptr;

namespace {

// The slot is emptied before the release, so code that runs during destruction and looks at it
// again finds null.
template <class T>
void ReleaseAndClear(T*& object)
{
    T* held = object;
    object = nullptr;
    if (held != nullptr)
        held->Release();
}

// Retains the new object before releasing the old one, because the old one may hold the last
// reference to the new. The slot is already updated when the release runs.
template <class T>
void Hold(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (object != nullptr)
        object->Retain();
    T* previous = slot;
    slot = object;
    if (previous != nullptr)
        previous->Release();
}

VMessage* MessageAt(const VMessageArray* list, int index)
{
    if (list == nullptr || index < 0 || index >= list->Count())
        return nullptr;
    return list->ObjectAtIndex(index);
}

} // namespace

// ---- VMessenger

VMessenger::VMessenger(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VMessenger::~VMessenger()
{
    ReleaseAndClear(m_pConnections);
    ReleaseAndClear(m_pName);
    ReleaseAndClear(m_pReceivable);
    ReleaseAndClear(m_pSendable);
}

bool VMessenger::AddReceivableMessage(VMessage* message)
{
    if (m_pReceivable == nullptr)
        m_pReceivable = VMessageArray::NewTyped();
    return m_pReceivable->AddObject(message);
}

// Replaces the whole list instead of appending. The caller's array is shared, not copied, so a
// later AddReceivableMessage also changes it for its other holders; null drops the list.
bool VMessenger::AddReceivableMessages(VMessageArray* messages)
{
    Hold(m_pReceivable, messages);
    return true;
}

VMessage* VMessenger::GetReceivableMessage(int index) const
{
    return MessageAt(m_pReceivable, index);
}

VMessageArray* VMessenger::GetReceivableMessages() const
{
    return m_pReceivable;
}

bool VMessenger::RemoveReceivableMessage(int index)
{
    if (m_pReceivable == nullptr)
        return false;
    return m_pReceivable->RemoveObjectAtIndex(index);
}

bool VMessenger::RemoveReceivableMessages()
{
    ReleaseAndClear(m_pReceivable);
    return true;
}

// The base messenger handles no message and reports that with false.
bool VMessenger::MessageReceive(VMessage* /*message*/)
{
    return false;
}

void VMessenger::MessageSend(int32_t /*identifier*/, const SValue& /*first*/, const SValue& /*second*/) {}

void VMessenger::MessageSend(VMessage* /*message*/) {}

int VMessenger::GetSendableMessageCount() const
{
    return m_pSendable != nullptr ? m_pSendable->Count() : 0;
}

int VMessenger::GetReceivableMessageCount() const
{
    return m_pReceivable != nullptr ? m_pReceivable->Count() : 0;
}

bool VMessenger::AddSendableMessage(VMessage* message)
{
    if (m_pSendable == nullptr)
        m_pSendable = VMessageArray::NewTyped();
    return m_pSendable->AddObject(message);
}

bool VMessenger::AddSendableMessages(VMessageArray* messages)
{
    Hold(m_pSendable, messages);
    return true;
}

VMessage* VMessenger::GetSendableMessage(int index) const
{
    return MessageAt(m_pSendable, index);
}

VMessageArray* VMessenger::GetSendableMessages() const
{
    return m_pSendable;
}

bool VMessenger::RemoveSendableMessage(int index)
{
    if (m_pSendable == nullptr)
        return false;
    // Outlets are list positions, so the table entry at the same index goes with the message. The
    // result is true only if both removals worked, or if there was no entry to remove.
    const bool removed = m_pSendable->RemoveObjectAtIndex(index);
    if (m_pConnections == nullptr)
        return removed;
    // An outlet beyond the table has no connections to move: nothing to remove.
    if (index >= 0 && index >= m_pConnections->Count())
        return removed;
    const bool tableEntryRemoved = m_pConnections->RemoveObjectAtIndex(index);
    return removed && tableEntryRemoved;
}

bool VMessenger::RemoveSendableMessages(bool preserveConnectionArrays)
{
    ReleaseAndClear(m_pSendable);
    if (m_pConnections != nullptr) {
        // Preserving keeps the table and its per-outlet arrays allocated and only empties them, so
        // new connections can reuse them. Otherwise the table goes and the next AddConnection
        // builds a new one.
        if (preserveConnectionArrays) {
            const int n = m_pConnections->Count();
            for (int i = 0; i < n; ++i) {
                VObjectArray* connections = static_cast<VObjectArray*>(m_pConnections->ObjectAtIndex(i));
                if (connections != nullptr)
                    connections->RemoveAllObjects();
            }
        } else {
            ReleaseAndClear(m_pConnections);
        }
    }
    return true;
}

bool VMessenger::RemoveAllMessages(bool preserveConnectionArrays)
{
    RemoveSendableMessages(preserveConnectionArrays);
    return RemoveReceivableMessages();
}

// Each connection record retains its sender as well as its receiver, so a messenger with outgoing
// connections keeps itself alive. This breaks that cycle and may release the last reference to the
// messenger, so a caller that goes on using it needs a reference of its own.
void VMessenger::RemoveAllConnections()
{
    ReleaseAndClear(m_pConnections);
}

// Writes into the existing string. If that came from SetMessengerNamePtr, its other holders see
// the new name too.
void VMessenger::SetMessengerName(const char* name)
{
    if (m_pName == nullptr)
        m_pName = VString::New();
    *m_pName = name != nullptr ? name : "";
}

void VMessenger::SetMessengerNamePtr(VString* name)
{
    Hold(m_pName, name);
}

const char* VMessenger::GetMessengerName() const
{
    return m_pName != nullptr ? m_pName->Buffer() : "";
}

VString* VMessenger::GetMessengerNamePtr() const
{
    return m_pName;
}

VObjectRef<VConnectionTuple> VMessenger::AddConnection(int outlet, VMessenger* receiver, int inlet,
                                                       VCommandDelayer* delayer)
{
    if (outlet < 0)
        return VObjectRef<VConnectionTuple>();
    if (m_pConnections == nullptr)
        m_pConnections = VObjectArray::NewObjectArray();
    // Pads the table with null entries until the outlet's index exists: outlet 3 on an empty table
    // gives four entries, and only the last then gets an array.
    while (m_pConnections->Count() <= outlet)
        if (!m_pConnections->AddObject(nullptr))
            return VObjectRef<VConnectionTuple>();

    VConnectionArray* connections = static_cast<VConnectionArray*>(m_pConnections->ObjectAtIndex(outlet));
    if (connections == nullptr) {
        connections = VConnectionArray::NewTyped();
        m_pConnections->ReplaceObjectAtIndex(connections, outlet);
        connections->Release();
    }

    // The array takes its own reference to the record, and the one from creation passes to the
    // returned holder.
    VConnectionTuple* record = VConnectionTuple::NewConnectionTuple();
    record->Set(this, outlet, receiver, inlet, delayer);
    connections->AddObject(record);
    return VObjectRef<VConnectionTuple>(record, true);
}

// Removes at most one record, the most recently added match. The delayer plays no part, so a
// connection is found whichever centre it was made with.
VObjectRef<VConnectionTuple> VMessenger::RemoveConnection(int outlet, VMessenger* receiver, int inlet,
                                                          VCommandDelayer* /*delayer*/)
{
    if (m_pConnections == nullptr || outlet < 0 || outlet >= m_pConnections->Count())
        return VObjectRef<VConnectionTuple>();
    VConnectionArray* connections = static_cast<VConnectionArray*>(m_pConnections->ObjectAtIndex(outlet));
    if (connections == nullptr)
        return VObjectRef<VConnectionTuple>();
    for (int i = connections->Count() - 1; i >= 0; --i) {
        VConnectionTuple* record = connections->ObjectAtIndex(i);
        if (record != nullptr && record->Matches(this, outlet, receiver, inlet)) {
            // Takes a reference before the array drops its own, so the record is still intact when
            // the caller receives it.
            VObjectRef<VConnectionTuple> removed(record);
            connections->RemoveObjectAtIndex(i);
            return removed;
        }
    }
    return VObjectRef<VConnectionTuple>();
}

void VMessenger::SetMinConnectionsArraySize(int n, unsigned /*reserved*/)
{
    if (n <= 0)
        return;
    if (m_pConnections == nullptr)
        m_pConnections = VObjectArray::NewObjectArray();
    // Only ever grows the table. One that already has n entries is left alone, null entries
    // included, and AddConnection fills those on demand.
    if (m_pConnections->Count() >= n)
        return;
    if (m_pConnections->AllocatedCapacity() < n)
        m_pConnections->AllocateArray(n);
    for (int i = 0; i < n; ++i) {
        if (i < m_pConnections->Count() && m_pConnections->ObjectAtIndex(i) != nullptr)
            continue;
        VConnectionArray* connections = VConnectionArray::NewTyped();
        connections->SetGrowSize(16);
        m_pConnections->ReplaceObjectAtIndex(connections, i);
        connections->Release();
    }
}

// ---- VConnectionTuple

void VConnectionTuple::InitializeClass() {}

void VConnectionTuple::UninitializeClass()
{
    // Recycling is switched off before the pool is released, so records let go from here on are
    // destroyed instead of being pushed into it.
    ms_bRecyclingEnabled.store(false);
    VObjectRingBufferTmpl<VConnectionTuple>* pool = ms_pRecyclePool;
    ms_pRecyclePool = nullptr;
    if (pool != nullptr)
        pool->Release();
}

VConnectionTuple::VConnectionTuple() : VObject(TheClass()) {}

VConnectionTuple::~VConnectionTuple()
{
    Empty();
}

VConnectionTuple* VConnectionTuple::NewConnectionTuple()
{
    if (ms_bRecyclingEnabled.load() && ms_pRecyclePool != nullptr) {
        VConnectionTuple* record = nullptr;
        if (ms_pRecyclePool->Pop(&record)) {
            // The record was emptied on its way into the pool, so only this flag needs resetting;
            // left set, it would keep the record from being pooled again.
            record->m_bPooled = false;
            return record;
        }
    }
    return new VConnectionTuple();
}

void VConnectionTuple::Retain() const
{
    VObject::Retain();
}

void VConnectionTuple::Release() const
{
    // Only the last holder's release pools a record, so nobody still using it
    // sees it emptied.
    if (ms_bRecyclingEnabled.load() && ms_pRecyclePool != nullptr && !m_bPooled && RetainCount() == 1) {
        // The count goes from 1 to 2 when the pool takes the record, and the base release brings
        // it back to 1, so the record survives. If the pool refuses it, the base release takes it
        // from 1 to 0 and destroys it. The flag is set before the push because another thread may
        // pop the record at once.
        VConnectionTuple* self = const_cast<VConnectionTuple*>(this);
        self->Empty();
        self->m_bPooled = true;
        if (!ms_pRecyclePool->Push(self))
            self->m_bPooled = false;
    }
    VObject::Release();
}

void VConnectionTuple::Empty()
{
    ReleaseAndClear(m_pSender);
    ReleaseAndClear(m_pReceiver);
    m_pDelayer = nullptr;
    m_liOutlet = -1;
    m_liInlet = -1;
}

// The receiver must see its own inlet number, so the identifier is swapped for the call and
// restored afterwards: a message with identifier 7 sent to inlet 2 arrives as 2 and is 7 again on
// return. This lets one message go through several connections in turn. With a delayer, the result
// tells whether it accepted the message, not what the receiver answered.
bool VConnectionTuple::MessageSend(VMessage* message)
{
    if (message == nullptr)
        return false;
    const int32_t identifier = message->GetIdentifier();
    message->SetIdentifier(m_liInlet);
    bool result = false;
    if (m_pDelayer != nullptr)
        result = m_pDelayer->MessageDelay(m_pReceiver, message);
    else if (m_pReceiver != nullptr)
        result = m_pReceiver->MessageReceive(message);
    message->SetIdentifier(identifier);
    return result;
}

bool VConnectionTuple::Matches(const VMessenger* receiver, int inlet) const
{
    return m_pReceiver == receiver && m_liInlet == inlet;
}

bool VConnectionTuple::Matches(const VMessenger* sender, int outlet, const VMessenger* receiver, int inlet) const
{
    return m_pSender == sender && m_liOutlet == outlet && m_pReceiver == receiver && m_liInlet == inlet;
}

void VConnectionTuple::Set(VMessenger* sender, int outlet, VMessenger* receiver, int inlet,
                           VCommandDelayer* delayer)
{
    Hold(m_pSender, sender);
    Hold(m_pReceiver, receiver);
    m_liOutlet = outlet;
    m_liInlet = inlet;
    // Stored without a retain, unlike the two messengers, so the delayer must outlive the
    // connection.
    m_pDelayer = delayer;
}

} // namespace VFoundation
