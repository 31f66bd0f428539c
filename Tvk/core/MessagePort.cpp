/*
 * Moves reference-counted messages between an editor thread and an audio thread through ring
 * buffers and reuses them through one pool per class. A message is taken from its pool, filled,
 * posted into one side's queue, popped there by ProcessMessages, shown to the handlers of its
 * exact class and returned to its pool. One that still carries objects may first wait in the
 * orphan queue for the editor thread. A ring holds its own reference and a pop passes that on, so
 * whoever pops must release. Two atomic counters follow the posts that lead to a change of the
 * model. Registration empties the queues, so it belongs before the traffic.
 */
#include "core/MessagePort.h"

#include "core/HandOverMessages.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <new>

namespace {

// The queues grow by n and the pools hold 3n slots with 2n messages made.
constexpr unsigned kPoolSlotsPerUnit = 3;
constexpr unsigned kPoolMessagesPerUnit = 2;

// Lowers the count of hand-overs once a counted delivery is over, also when
// a handler throws.
class HandOverDelivery
{
public:
    // `counted` is settled by the caller up front and kept here, because the message has been
    // emptied and released by the time the destructor runs and can no longer be asked.
    HandOverDelivery(std::atomic<int>& count, std::atomic<unsigned>& ended, bool counted)
        : m_count(count), m_ended(ended), m_bCounted(counted)
    {
    }
    ~HandOverDelivery()
    {
        if (!m_bCounted)
            return;
        // The ended counter rises before the count falls, so a waiter that sees the lower count
        // and then reads the ended counter is sure to find this hand-over in it.
        m_ended.fetch_add(1, std::memory_order_acq_rel);
        m_count.fetch_sub(1, std::memory_order_acq_rel);
    }
    HandOverDelivery(const HandOverDelivery&) = delete;
    HandOverDelivery& operator=(const HandOverDelivery&) = delete;

private:
    std::atomic<int>& m_count;
    std::atomic<unsigned>& m_ended;
    bool m_bCounted;
};

} // namespace

// With a capacity of 1024, this one registration asks for 1024 + 1024 = 2048 slots in each of the
// three queues, 1024 + 3 * 1024 = 4096 orphan slots, and a Message pool of 3072 slots holding 2048
// messages. m_uCapacity itself stays 1024.
MessagePort::MessagePort(unsigned capacity) : m_uCapacity(capacity)
{
    V_GUARD_BEGIN
    // The queues start with `capacity` slots; they are made with the first
    // pool's share already added, not made and then made again at once.
    RegisterMessageOfType(Message::TheClass(), kDefaultPoolSize);
    // The audio thread's posts ask whether a message is one of these: their
    // records must exist before it does, as a record is made on first use.
    EffectAllocationRequestMessage::TheClass();
    TrackAllocationMessage::TheClass();
    V_GUARD_END("MessagePort")
}

// The order matters. The message queues are drained while the pools still exist, so their messages
// can go back there. Once the pools are gone, DisposeOfMessage finds no pool and keeps nothing, so
// the orphans released by DeallocateDisposableMessages are given up for good. The rings themselves
// go last, since each earlier step may still push into one.
MessagePort::~MessagePort()
{
    try {
        ClearAllMessages(m_pSynthQueue);
        ClearAllMessages(m_pEditorQueue);
        ClearAllMessageHandlers(m_synthHandlers);
        ClearAllMessageHandlers(m_editorHandlers);
        ClearAllMessagePools();
        DeallocateDisposableMessages();
        for (MessageRing** queue : {&m_pEditorQueue, &m_pSynthQueue, &m_pDisposableQueue, &m_pOrphanQueue}) {
            if (*queue != nullptr)
                (*queue)->Release();
            *queue = nullptr;
        }
    } catch (const VException& exception) {
        // A destructor cannot pass it on; log it like every other guard.
        VMethodGuard_LogVException("~MessagePort", exception);
    } catch (...) {
        VMethodGuard_LogUnknownException("~MessagePort");
    }
}

// ---- set-up

void MessagePort::ReplaceQueue(MessageRing*& queue, unsigned capacity)
{
    // Emptying releases the messages still waiting; they are not delivered.
    if (queue != nullptr)
        queue->SetCapacity(capacity);
    else
        queue = new MessageRing(capacity);
}

void MessagePort::RegisterMessageOfType(const VClass* messageClass, int count)
{
    V_GUARD_BEGIN
    RegisterClasses(&messageClass, 1, count);
    V_GUARD_END("RegisterMessageOfType")
}

void MessagePort::RegisterMessagesOfTypes(std::initializer_list<const VClass*> messageClasses, int count,
                                          std::initializer_list<const VClass*> madeWhenAsked)
{
    V_GUARD_BEGIN
    RegisterClasses(messageClasses.begin(), messageClasses.size(), count, madeWhenAsked);
    V_GUARD_END("RegisterMessagesOfTypes")
}

void MessagePort::RegisterClasses(const VClass* const* messageClasses, size_t count, int poolSize,
                                  std::initializer_list<const VClass*> madeWhenAsked)
{
    // Any negative count means the port's capacity, not just -1. A count of zero still registers
    // the class, with an empty pool of no requested slots.
    const unsigned n = poolSize < 0 ? m_uCapacity : static_cast<unsigned>(poolSize);
    const VClass* const* end = messageClasses + count;
    unsigned added = 0;
    // Counts just the classes the loop further down will really add: not null, without a pool, and
    // not named earlier in this same call. For {A, A, null, B} with A and B both new, the search
    // finds the second A before its own position, so `added` is 2.
    for (const VClass* const* c = messageClasses; c != end; ++c)
        if (*c != nullptr && m_pools.count(*c) == 0 && std::find(messageClasses, c, *c) == c)
            ++added;
    // Leaving here keeps the queues untouched. Going on would empty them and lose waiting messages
    // for nothing.
    if (added == 0)
        return;
    // Each slot array is made once at its final size: growing it class by
    // class made (and wrote) every intermediate size too.
    const unsigned units = n * added;
    // A queue not made yet counts as having the port's capacity. For example, two new classes with
    // a count of 16 give 32 units, so a queue of 2048 slots is asked to become 2080.
    for (MessageRing** queue : {&m_pEditorQueue, &m_pSynthQueue, &m_pDisposableQueue}) {
        const unsigned old = *queue != nullptr ? static_cast<unsigned>((*queue)->Capacity()) : m_uCapacity;
        ReplaceQueue(*queue, old + units);
    }
    // Room for every message the new pools can hold, so that orphaning only
    // fails when far more messages exist than the pools were made for.
    const unsigned orphanSlots =
        m_pOrphanQueue != nullptr ? static_cast<unsigned>(m_pOrphanQueue->Capacity()) : m_uCapacity;
    // Three slots per unit match the slots of the new pools: the 32 units of two classes with a
    // count of 16 add 96 orphan slots.
    ReplaceQueue(m_pOrphanQueue, orphanSlots + kPoolSlotsPerUnit * units);
    for (const VClass* const* c = messageClasses; c != end; ++c) {
        const VClass* messageClass = *c;
        // Null, or registered already (also earlier in this call).
        if (messageClass == nullptr || m_pools.count(messageClass) != 0)
            continue;
        // A third of the slots stays free after filling. With n = 1024 there are 2048 messages in
        // 3072 slots, leaving room for 1024 more that GetAllocatableMessage makes and that come
        // back here after use.
        MessageRing* pool = new MessageRing(kPoolSlotsPerUnit * n);
        const bool inAdvance =
            std::find(madeWhenAsked.begin(), madeWhenAsked.end(), messageClass) == madeWhenAsked.end();
        try {
            for (unsigned i = 0; inAdvance && i < kPoolMessagesPerUnit * n; ++i) {
                VObject* made = messageClass->NewInstance();
                if (made == nullptr)
                    break;
                // Only messages go into a message pool.
                if (!made->IsKindOfClass(Message::TheClass())) {
                    // A class that is no message still gets its pool entered below, but empty, so
                    // GetMessage answers null for it.
                    made->Release();
                    break;
                }
                Message* message = static_cast<Message*>(made);
                // The pool takes its own reference, so the one from NewInstance is given up right
                // after. From then on the pool alone keeps the message alive.
                pool->Push(message);
                message->Release();
            }
            // Entered last, so a pool whose filling throws is never found by GetPool; the catch
            // block then holds the only reference and releases it.
            m_pools[messageClass] = pool;
        } catch (...) {
            pool->Release();
            throw;
        }
    }
}

// `list` refers to the map's own entry, so the new list is stored by the assignment. Should making
// the list throw, the entry stays behind with a null pointer, which is why each reader of the maps
// tests for null.
void MessagePort::RegisterHandler(const VClass* messageClass, IMessageHandler* handler, HandlerMap& handlers)
{
    V_GUARD_BEGIN
    HandlerList*& list = handlers[messageClass];
    if (list == nullptr)
        list = new HandlerList();
    // A list that cannot grow keeps what it has.
    list->Append(handler);
    V_GUARD_END("RegisterHandler")
}

int MessagePort::CountEditorRegistrations(const VClass* messageClass, const IMessageHandler* handler) const
{
    const auto found = m_editorHandlers.find(messageClass);
    if (found == m_editorHandlers.end() || found->second == nullptr)
        return 0;
    int count = 0;
    for (int i = 0; i < found->second->Count(); ++i)
        if ((*found->second)[i] == handler)
            ++count;
    return count;
}

void MessagePort::RegisterSynthHandler(const VClass* messageClass, IMessageHandler* handler)
{
    V_GUARD_BEGIN
    RegisterHandler(messageClass, handler, m_synthHandlers);
    V_GUARD_END("RegisterSynthHandler")
}

void MessagePort::RegisterEditorHandler(const VClass* messageClass, IMessageHandler* handler)
{
    V_GUARD_BEGIN
    CompactEditorHandlers();
    RegisterHandler(messageClass, handler, m_editorHandlers);
    V_GUARD_END("RegisterEditorHandler")
}

// Entries are set to null, not removed, because a delivery may be walking the list by index. With
// [A, B, C] and A unregistering itself at index 0, removal would move B to 0 and the walk would go
// on to C at 1, skipping B. With [null, B, C] it reaches B next.
void MessagePort::UnregisterEditorHandler(const IMessageHandler* handler)
{
    for (auto& entry : m_editorHandlers)
        if (HandlerList* list = entry.second)
            for (int i = 0; i < list->Count(); ++i)
                if ((*list)[i] == handler)
                    (*list)[i] = nullptr;
    m_bEditorHandlersEmptied = true;
    CompactEditorHandlers();
}

void MessagePort::CompactEditorHandlers()
{
    // Returning during a delivery leaves the flag set, so the work is done when the outermost
    // delivery ends or at a later registration.
    if (m_iEditorDeliveries > 0 || !m_bEditorHandlersEmptied)
        return;
    m_bEditorHandlersEmptied = false;
    for (auto& entry : m_editorHandlers) {
        HandlerList* list = entry.second;
        if (list == nullptr)
            continue;
        // Packs the list in place: [A, null, B, null] becomes [A, B] with kept = 2. `kept` never
        // passes i, so no entry is overwritten before it has been read.
        int kept = 0;
        for (int i = 0; i < list->Count(); ++i)
            if ((*list)[i] != nullptr)
                (*list)[kept++] = (*list)[i];
        list->SetCount(kept);
    }
}

namespace {

// Counts a delivery on the editor thread for as long as it runs.
class EditorDeliveryScope
{
public:
    // Deliveries are counted, not just flagged, because a handler may start another one and the
    // outer walk still needs its indices to hold. With `counted` false the counter is not touched
    // at all, which keeps the audio thread away from this plain int.
    EditorDeliveryScope(int& deliveries, bool counted) : m_deliveries(deliveries), m_bCounted(counted)
    {
        if (m_bCounted)
            ++m_deliveries;
    }
    ~EditorDeliveryScope() { End(); }
    // May be called early and again by the destructor; clearing m_bCounted makes sure the counter
    // is lowered once.
    void End()
    {
        if (m_bCounted)
            --m_deliveries;
        m_bCounted = false;
    }
    EditorDeliveryScope(const EditorDeliveryScope&) = delete;
    EditorDeliveryScope& operator=(const EditorDeliveryScope&) = delete;

private:
    int& m_deliveries;
    bool m_bCounted;
};

} // namespace

// ---- taking and returning

MessagePort::MessageRing* MessagePort::GetPool(const VClass* messageClass) const
{
    // The map is read without a lock, by the audio thread too, so no class may be registered while
    // messages are in use.
    PoolMap::const_iterator found = m_pools.find(messageClass);
    return found != m_pools.end() ? found->second : nullptr;
}

// The reference the pool held passes to the caller, who must release it. Null means either that
// the class has no pool or that the pool is empty at the moment.
Message* MessagePort::GetMessage(const VClass* messageClass)
{
    V_GUARD_BEGIN
    MessageRing* pool = GetPool(messageClass);
    Message* message = nullptr;
    if (pool == nullptr || !pool->Pop(&message))
        return nullptr;
    message->Initialize();
    return message;
    V_GUARD_END("GetMessage")
}

Message* MessagePort::GetAllocatableMessage(const VClass* messageClass)
{
    V_GUARD_BEGIN
    Message* message = GetMessage(messageClass);
    if (message != nullptr || messageClass == nullptr)
        return message;
    // The caller owns the reference of the new instance just as it owns a popped one, so both are
    // released in the same way. If the class has a pool, the instance joins it when it is disposed
    // of.
    VObject* made = messageClass->NewInstance();
    if (made == nullptr)
        return nullptr;
    if (!made->IsKindOfClass(Message::TheClass())) {
        made->Release();
        return nullptr;
    }
    message = static_cast<Message*>(made);
    message->Initialize();
    return message;
    V_GUARD_END("GetAllocatableMessage")
}

void MessagePort::DisposeOfMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    MessageRing* pool = GetPool(message->Class());
    if (pool == nullptr)
        return;
    // Its objects must not travel back to whoever takes it next: the editor
    // thread empties it first.
    if (message->CarriesObjects()) {
        Orphan(message);
        return;
    }
    // A successful push adds the pool's own reference. The caller's is untouched either way and
    // must still be released.
    if (pool->Push(message))
        return;
    // Destroyed later on the editor thread, unless another holder keeps it.
    m_pDisposableQueue->Push(message);
    V_GUARD_END("DisposeOfMessage")
}

void MessagePort::Recycle(Message* message)
{
    // Uninitialising could release the carried object here, which may be the
    // audio thread: all of it is left to the editor thread.
    if (message->CarriesObjects()) {
        Orphan(message);
        return;
    }
    message->Uninitialize();
    DisposeOfMessage(message);
}

// The carried objects must be gone before DisposeOfMessage is called, as its CarriesObjects test
// would otherwise send the message to the orphan queue instead of its pool.
void MessagePort::RecycleOnEditorThread(Message* message)
{
    message->Uninitialize();
    message->ReleaseCarriedObjects();
    DisposeOfMessage(message);
}

// The orphan queue adds a reference of its own. When it is full, the extra Retain stands in for
// that: a message with one reference goes to two, and the caller's Release brings it back to one,
// never to zero.
void MessagePort::Orphan(Message* message)
{
    if (m_pOrphanQueue != nullptr && m_pOrphanQueue->Push(message))
        return;
    // Kept alive on purpose: a leak is better than a free on the audio thread.
    message->Retain();
    m_uOrphansLost.fetch_add(1, std::memory_order_relaxed);
}

// ---- posting

void MessagePort::PostMessageToSynth(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // Counted before the push: the audio thread may carry it out at once.
    const bool counted = IsModelHandOver(*message);
    // Raised after the push, the count could go from 0 to -1 when the delivery ends first, and a
    // waiter could read zero while the hand-over is still under way.
    if (counted)
        RaiseHandOvers();
    if (m_pSynthQueue->Push(message))
        return;
    // Takes back the raise above. The ended counter stays as it is, since no delivery took place.
    if (counted)
        LowerHandOvers();
    m_uSynthPostsLost.fetch_add(1, std::memory_order_relaxed);
    // The form for any thread is used, because the audio thread may post as well; a carried object
    // is then left to the editor thread.
    Recycle(message);
    V_GUARD_END("PostMessageToSynth")
}

bool MessagePort::PostMessageToEditor(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return false;
    const bool counted = IsHandOverRequest(*message);
    if (counted)
        RaiseHandOvers();
    // With messaging off the push is not even tried, and the post is counted as lost just like one
    // that meets a full queue.
    if (IsEditorMessagingEnabled() && m_pEditorQueue->Push(message))
        return true;
    if (counted)
        LowerHandOvers();
    m_uEditorPostsLost.fetch_add(1, std::memory_order_relaxed);
    Recycle(message);
    return false;
    V_GUARD_END("PostMessageToEditor")
}

namespace {

// Must run before the post: the hand-over test looks at the type and at what the message carries,
// and after a push the other thread may already be reading the message.
void Fill(Message* message, MessageType::EMessageType type, int engine, int pad, int layer, int pattern, int track,
          int step, const SValue& value0, const SValue& value1, const SValue& value2)
{
    message->SetMessageType(type);
    message->SetIndicies(engine, pad, layer, pattern, track, step);
    message->GetValue0() = value0;
    message->GetValue1() = value1;
    message->GetValue2() = value2;
}

} // namespace

void MessagePort::PostMessageToSynth(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                     int track, int step, const SValue& value0, const SValue& value1,
                                     const SValue& value2)
{
    V_GUARD_BEGIN
    Message* message = GetMessage(Message::TheClass());
    if (message == nullptr) {
        // An empty pool loses the post as surely as a full queue does.
        m_uSynthPostsLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Fill(message, type, engine, pad, layer, pattern, track, step, value0, value1, value2);
    PostMessageToSynth(message);
    // The queue holds its own reference if the push worked. If it failed, Recycle has already
    // dealt with the message, so this release is right in both cases.
    message->Release();
    V_GUARD_END("PostMessageToSynth")
}

bool MessagePort::PostMessageToEditor(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                      int track, int step, const SValue& value0, const SValue& value1,
                                      const SValue& value2)
{
    V_GUARD_BEGIN
    Message* message = GetMessage(Message::TheClass());
    if (message == nullptr) {
        m_uEditorPostsLost.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Fill(message, type, engine, pad, layer, pattern, track, step, value0, value1, value2);
    const bool posted = PostMessageToEditor(message);
    message->Release();
    return posted;
    V_GUARD_END("PostMessageToEditor")
}

void MessagePort::PostAllocatableMessageToSynth(MessageType::EMessageType type, int engine, int pad, int layer,
                                                int pattern, int track, int step, const SValue& value0,
                                                const SValue& value1, const SValue& value2)
{
    Message* message = GetAllocatableMessage(Message::TheClass());
    if (message == nullptr)
        return;
    Fill(message, type, engine, pad, layer, pattern, track, step, value0, value1, value2);
    PostMessageToSynth(message);
    message->Release();
}

bool MessagePort::PostAllocatableMessageToEditor(MessageType::EMessageType type, int engine, int pad, int layer,
                                                 int pattern, int track, int step, const SValue& value0,
                                                 const SValue& value1, const SValue& value2)
{
    Message* message = GetAllocatableMessage(Message::TheClass());
    if (message == nullptr)
        return false;
    Fill(message, type, engine, pad, layer, pattern, track, step, value0, value1, value2);
    const bool posted = PostMessageToEditor(message);
    message->Release();
    return posted;
}

void MessagePort::PostGlobalMessageToSynth(MessageType::EMessageType type, const SValue& value0,
                                           const SValue& value1, const SValue& value2)
{
    V_GUARD_BEGIN
    PostMessageToSynth(type, -1, -1, -1, -1, -1, -1, value0, value1, value2);
    V_GUARD_END("PostGlobalMessageToSynth")
}

bool MessagePort::PostGlobalMessageToEditor(MessageType::EMessageType type, const SValue& value0,
                                            const SValue& value1, const SValue& value2)
{
    V_GUARD_BEGIN
    return PostMessageToEditor(type, -1, -1, -1, -1, -1, -1, value0, value1, value2);
    V_GUARD_END("PostGlobalMessageToEditor")
}

// ---- processing

void MessagePort::ProcessSynthMessages()
{
    V_GUARD_BEGIN
    ProcessMessages(m_pSynthQueue, m_synthHandlers, false);
    V_GUARD_END("ProcessSynthMessages")
}

// Orphans are dealt with first, so their messages are back in the pools before the handlers below
// ask for new ones.
void MessagePort::ProcessEditorMessages()
{
    V_GUARD_BEGIN
    ReleaseOrphanedMessages();
    ProcessMessages(m_pEditorQueue, m_editorHandlers, true);
    V_GUARD_END("ProcessEditorMessages")
}

// A queue other than the editor's own is treated as if the audio thread ran it: messages with
// objects are orphaned and no handler list is compacted.
void MessagePort::ProcessMessages(MessageRing* queue, HandlerMap& handlers)
{
    V_GUARD_BEGIN
    // Only the editor-bound queue is known to be processed on the editor thread.
    ProcessMessages(queue, handlers, queue != nullptr && queue == m_pEditorQueue);
    V_GUARD_END("ProcessMessages")
}

void MessagePort::ProcessMessages(MessageRing* queue, HandlerMap& handlers, bool onEditorThread)
{
    V_GUARD_BEGIN
    if (queue == nullptr)
        return;
    EditorDeliveryScope delivering(m_iEditorDeliveries, onEditorThread);
    Message* message = nullptr;
    // The loop runs until a pop fails, so a message that a handler posts into this same queue is
    // delivered in this pass too.
    while (queue->Pop(&message)) {
        // Judged before the handlers, which take objects out of the values.
        HandOverDelivery delivery(m_liHandOversInFlight, m_uHandOversEnded, IsCountedIn(queue, *message));
        // Without handlers for the exact class, the message is recycled unseen. The list found
        // here stays valid while handlers register others, as inserting into a std::map does not
        // move its existing entries.
        HandlerMap::iterator found = handlers.find(message->Class());
        if (found != handlers.end() && found->second != nullptr) {
            HandlerList& list = *found->second;
            // The count is read again after every call: a handler registered
            // meanwhile is reached in this pass.
            try {
                for (int i = 0; i < list.Count(); ++i) {
                    // Null where UnregisterEditorHandler emptied the entry, perhaps by a handler
                    // called earlier in this very walk.
                    IMessageHandler* handler = list[i];
                    if (handler != nullptr)
                        handler->HandleMessage(message);
                }
            } catch (...) {
                // The message taken out of the queue is not lost with the pass.
                if (onEditorThread)
                    RecycleOnEditorThread(message);
                else
                    Recycle(message);
                message->Release();
                // The messages behind this one stay queued for the next pass. On the way out,
                // `delivery` still lowers the hand-over count and `delivering` the delivery count.
                throw;
            }
        }
        if (onEditorThread)
            RecycleOnEditorThread(message);
        else
            Recycle(message);
        // `delivery` ends after this line, so the hand-over count falls only once the message has
        // been handled, recycled and released.
        message->Release();
    }
    // Ended by hand, since CompactEditorHandlers does nothing while this delivery is still
    // counted.
    delivering.End();
    // The editor's lists are the editor thread's alone.
    if (onEditorThread)
        CompactEditorHandlers();
    V_GUARD_END("ProcessMessages")
}

// ---- hand-overs in flight

bool MessagePort::IsModelHandOver(const Message& message)
{
    if (message.CarriesObjects())
        return true;
    // These types count even when the message itself carries no object.
    switch (message.GetMessageType()) {
    case MessageType::e_loadMasterChannel:
    case MessageType::e_pasteEngine:
    case MessageType::e_loadEngine:
    case MessageType::e_loadGraphEngine:
    case MessageType::e_pastePattern:
        return true;
    default:
        return false;
    }
}

// Subclasses of the two requests count as well, unlike in the handler and pool maps. A handler
// that posts its answer while the request is being delivered takes the count from 1 to 2; the end
// of the request brings it to 1, and the end of the answer to 0.
bool MessagePort::IsHandOverRequest(const Message& message)
{
    return message.IsKindOfClass(EffectAllocationRequestMessage::TheClass()) ||
           message.IsKindOfClass(TrackAllocationMessage::TheClass());
}

// Picks the same test that the post into that queue used, so each raise is matched by one
// lowering. Messages in other queues were never raised for.
bool MessagePort::IsCountedIn(const MessageRing* queue, const Message& message) const
{
    if (queue == nullptr)
        return false;
    if (queue == m_pSynthQueue)
        return IsModelHandOver(message);
    if (queue == m_pEditorQueue)
        return IsHandOverRequest(message);
    return false;
}

void MessagePort::FlushEditorMessagesToSpecificHandler(IMessageHandler* handler)
{
    V_GUARD_BEGIN
    if (m_pEditorQueue == nullptr)
        return;
    EditorDeliveryScope delivering(m_iEditorDeliveries, true);
    Message* message = nullptr;
    while (m_pEditorQueue->Pop(&message)) {
        HandOverDelivery delivery(m_liHandOversInFlight, m_uHandOversEnded, IsHandOverRequest(*message));
        HandlerMap::iterator found = m_editorHandlers.find(message->Class());
        if (handler != nullptr && found != m_editorHandlers.end() && found->second != nullptr) {
            HandlerList& list = *found->second;
            // One match is enough: a handler registered twice for the class is called once here,
            // whereas ProcessMessages would call it twice. A null handler leaves this out and
            // simply empties the queue.
            bool registered = false;
            for (int i = 0; i < list.Count() && !registered; ++i)
                registered = list[i] == handler;
            if (registered)
                handler->HandleMessage(message);
        }
        RecycleOnEditorThread(message);
        message->Release();
    }
    delivering.End();
    CompactEditorHandlers();
    V_GUARD_END("FlushEditorMessagesToSpecificHandler")
}

// The orphans go first, because returning them may find a pool full and push them into the
// disposable queue, which the loop below then empties in the same call.
void MessagePort::DeallocateDisposableMessages()
{
    V_GUARD_BEGIN
    ReleaseOrphanedMessages();
    if (m_pDisposableQueue == nullptr)
        return;
    Message* message = nullptr;
    while (m_pDisposableQueue->Pop(&message))
        message->Release();
    V_GUARD_END("DeallocateDisposableMessages")
}

void MessagePort::ReleaseOrphanedMessages()
{
    V_GUARD_BEGIN
    if (m_pOrphanQueue == nullptr)
        return;
    // Only what waits now: the audio thread may keep orphaning meanwhile.
    int waiting = m_pOrphanQueue->UsedCount();
    Message* message = nullptr;
    // With 3 waiting and 2 more arriving meanwhile, 3 are handled now and 2 at the next call. The
    // limit also ends the loop if a message should land in the orphan queue again.
    while (waiting-- > 0 && m_pOrphanQueue->Pop(&message)) {
        RecycleOnEditorThread(message);
        message->Release();
    }
    V_GUARD_END("ReleaseOrphanedMessages")
}

// ---- clearing

void MessagePort::ClearAllMessages(MessageRing* queue)
{
    V_GUARD_BEGIN
    if (queue == nullptr)
        return;
    Message* message = nullptr;
    // Used at shut-down, away from the audio thread.
    while (queue->Pop(&message)) {
        // Never carried out, so no longer waited for.
        HandOverDelivery dropped(m_liHandOversInFlight, m_uHandOversEnded, IsCountedIn(queue, *message));
        RecycleOnEditorThread(message);
        message->Release();
    }
    V_GUARD_END("ClearAllMessages")
}

void MessagePort::ClearAllMessagePools()
{
    V_GUARD_BEGIN
    PoolMap pools;
    // Swapped out first, so that a message disposed of while the pools are being released finds no
    // pool instead of one already released.
    pools.swap(m_pools);
    for (PoolMap::value_type& entry : pools)
        if (entry.second != nullptr)
            entry.second->Release();
    V_GUARD_END("ClearAllMessagePools")
}

void MessagePort::ClearAllMessageHandlers(HandlerMap& handlers)
{
    V_GUARD_BEGIN
    HandlerMap lists;
    lists.swap(handlers);
    for (HandlerMap::value_type& entry : lists)
        if (entry.second != nullptr)
            entry.second->Release();
    V_GUARD_END("ClearAllMessageHandlers")
}
