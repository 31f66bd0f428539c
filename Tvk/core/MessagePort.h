#pragma once
// The only channel between the editor thread and the audio thread: a queue
// for each side, a queue of messages waiting to be destroyed on the editor
// thread, a pool of ready-made messages per message class and, per side, the
// handlers of each class. Every queue and pool is a bounded lock-free ring, so
// neither thread blocks on the other and the audio thread never allocates or
// frees a message: a post into a full queue fails and the message is recycled.
//
// Objects travel in messages (hand-over objects, strings and objects in
// values) and must only ever be destroyed on the editor thread. A message
// that still carries one is therefore never recycled into a pool by a path
// the audio thread may take: it waits in the orphan queue until the editor's
// tick lets go of what it carries and returns the emptied message to its pool.

#include "core/Message.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VArray.h"
#include "VFoundation/VValue.h"

#include <atomic>
#include <initializer_list>
#include <map>

// The receiving end of the port.
class IMessageHandler
{
public:
    virtual ~IMessageHandler() {}
    virtual void HandleMessage(Message* message) = 0;
};

class MessagePort
{
public:
    typedef VObjectRingBufferTmpl<Message> MessageRing;
    typedef VArray1<IMessageHandler*> HandlerList;
    // Keyed by the exact class record: no base classes are consulted.
    typedef std::map<const VClass*, MessageRing*> PoolMap;
    typedef std::map<const VClass*, HandlerList*> HandlerMap;

    // The capacity the instrument builds its port with.
    static constexpr unsigned kDefaultCapacity = 1024;
    // The count that asks RegisterMessageOfType for the port's capacity.
    static constexpr int kDefaultPoolSize = -1;

    // Three queues of `capacity` slots, editor messaging off, and the pool of
    // Message registered with the default size.
    explicit MessagePort(unsigned capacity);
    virtual ~MessagePort();

    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // ---- set-up (before audio processing starts)

    // With n = count (the capacity for -1): a pool of 3n slots holding 2n new
    // instances, and n more slots in each queue (the queues are emptied).
    // Nothing for a class that already has a pool.
    void RegisterMessageOfType(const VClass* messageClass, int count);
    // The same for each class in turn, but with the queues re-made once for
    // all of them instead of once per class: the same capacities in the end.
    // A class also named in `madeWhenAsked` gets its pool's slots but no
    // message in advance: for messages that only the editor thread takes
    // (GetAllocatableMessage), which fill the pool as they come back.
    void RegisterMessagesOfTypes(std::initializer_list<const VClass*> messageClasses, int count,
                                 std::initializer_list<const VClass*> madeWhenAsked = {});
    // Appends the handler to the list of exactly that class on that side.
    // The same handler may be added twice and is then called twice.
    void RegisterSynthHandler(const VClass* messageClass, IMessageHandler* handler);
    void RegisterEditorHandler(const VClass* messageClass, IMessageHandler* handler);
    // Every editor-side registration of the handler, for a handler that goes
    // before the port; safe inside a delivery (the entries are emptied there,
    // and dropped once no delivery runs, so that editors opened and closed
    // over a session leave no trail).
    void UnregisterEditorHandler(const IMessageHandler* handler);
    void RegisterHandler(const VClass* messageClass, IMessageHandler* handler, HandlerMap& handlers);
    // How often the handler is registered on the editor side for exactly
    // that class (each registration is one delivery of every message).
    int CountEditorRegistrations(const VClass* messageClass, const IMessageHandler* handler) const;

    // ---- taking and returning messages

    // A pooled message of exactly that class, initialised; null when there is
    // none. Never allocates: safe on the audio thread.
    Message* GetMessage(const VClass* messageClass);
    // Like GetMessage, but makes a new instance when the pool gives none.
    // Editor thread only.
    Message* GetAllocatableMessage(const VClass* messageClass);
    // Typed forms of the two.
    template <class T>
    T* GetMessageOfClass()
    {
        return static_cast<T*>(GetMessage(T::TheClass()));
    }
    template <class T>
    T* GetAllocatableMessageOfClass()
    {
        return static_cast<T*>(GetAllocatableMessage(T::TheClass()));
    }
    // Back into the pool of its exact class (retained there); into the
    // disposable queue when the pool is full; dropped when that is full too.
    // A message that still carries an object goes to the orphan queue
    // instead, to be emptied on the editor thread. The caller keeps its own
    // reference. Unregistered classes are left alone.
    void DisposeOfMessage(Message* message);

    // ---- posting (the caller keeps its own reference)

    // Queues the message for the audio thread; a full queue recycles it.
    void PostMessageToSynth(Message* message);
    // Queues the message for the editor once editor messaging is enabled;
    // otherwise, or when the queue is full, recycles it and answers false.
    bool PostMessageToEditor(Message* message);
    // Take a pooled Message, fill it, post it and give it up.
    void PostMessageToSynth(MessageType::EMessageType type, int engine, int pad, int layer, int pattern, int track,
                            int step, const SValue& value0 = SValue(), const SValue& value1 = SValue(),
                            const SValue& value2 = SValue());
    bool PostMessageToEditor(MessageType::EMessageType type, int engine, int pad, int layer, int pattern, int track,
                             int step, const SValue& value0 = SValue(), const SValue& value1 = SValue(),
                             const SValue& value2 = SValue());
    // The same, making a message when the pool is empty. Editor thread only.
    void PostAllocatableMessageToSynth(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                       int track, int step, const SValue& value0 = SValue(),
                                       const SValue& value1 = SValue(), const SValue& value2 = SValue());
    bool PostAllocatableMessageToEditor(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                        int track, int step, const SValue& value0 = SValue(),
                                        const SValue& value1 = SValue(), const SValue& value2 = SValue());
    // All six indices -1.
    void PostGlobalMessageToSynth(MessageType::EMessageType type, const SValue& value0 = SValue(),
                                  const SValue& value1 = SValue(), const SValue& value2 = SValue());
    bool PostGlobalMessageToEditor(MessageType::EMessageType type, const SValue& value0 = SValue(),
                                   const SValue& value1 = SValue(), const SValue& value2 = SValue());

    // ---- processing

    // Audio thread: delivers the synth-bound queue to the synth handlers.
    void ProcessSynthMessages();
    // Editor thread: delivers the editor-bound queue to the editor handlers.
    void ProcessEditorMessages();
    // Until a pop fails: pop, offer to every handler of the exact class in
    // registration order, uninitialise, dispose of, give up the reference.
    void ProcessMessages(MessageRing* queue, HandlerMap& handlers);
    // Empties the editor-bound queue, delivering each message only to this
    // handler, and only when it is registered for the message's exact class.
    void FlushEditorMessagesToSpecificHandler(IMessageHandler* handler);
    // Editor thread: destroys what waits in the disposable queue (after
    // releasing the orphans' objects).
    void DeallocateDisposableMessages();
    // Editor thread: lets go of what the orphaned messages carry and returns
    // them to their pools. Also done by ProcessEditorMessages and
    // DeallocateDisposableMessages, so every editor tick does it.
    void ReleaseOrphanedMessages();

    // ---- clearing (the destructor's steps)

    // Recycles every message of the queue unseen, letting go of what the
    // messages carry: shut-down only, never on the audio thread.
    void ClearAllMessages(MessageRing* queue);
    void ClearAllMessagePools();
    void ClearAllMessageHandlers(HandlerMap& handlers);

    // ---- state

    // Set by the editor when it opens for the first time; never cleared.
    void SetEditorMessagingEnabled(bool enabled) { m_bEditorMessagingEnabled.store(enabled, std::memory_order_release); }
    bool IsEditorMessagingEnabled() const { return m_bEditorMessagingEnabled.load(std::memory_order_acquire); }

    // Hand-overs that will write the live model and are not carried out yet:
    // counted when posted (to the synth, or a request that the editor side
    // answers with one) and until the handlers of the delivery have
    // returned, so that the count only falls to zero once a request's answer
    // has been installed. Editor-side readers of the live model wait for zero.
    int GetHandOversInFlight() const { return m_liHandOversInFlight.load(std::memory_order_acquire); }
    // Hand-overs carried out (or dropped) so far, wrapping: a waiter sees
    // progress by it even where one hand-over ends as the next begins and
    // the count in flight looks unchanged.
    unsigned GetHandOversEnded() const { return m_uHandOversEnded.load(std::memory_order_acquire); }
    // A synth-bound message that carries objects into the model or has the
    // audio thread copy in what waits in the clipboard.
    static bool IsModelHandOver(const Message& message);
    // An editor-bound request answered with a model hand-over.
    static bool IsHandOverRequest(const Message& message);

    unsigned GetCapacity() const { return m_uCapacity; }
    MessageRing* GetSynthQueue() const { return m_pSynthQueue; }
    MessageRing* GetEditorQueue() const { return m_pEditorQueue; }
    MessageRing* GetDisposableQueue() const { return m_pDisposableQueue; }
    // Messages that still carry an object, waiting for the editor thread.
    MessageRing* GetOrphanQueue() const { return m_pOrphanQueue; }
    // The pool of exactly that class, null when none is registered.
    MessageRing* GetPool(const VClass* messageClass) const;

    // Posts that found their queue full or closed (the messages were
    // recycled), or their pool empty (diagnostics).
    unsigned GetNumberOfSynthPostsLost() const { return m_uSynthPostsLost.load(std::memory_order_relaxed); }
    unsigned GetNumberOfEditorPostsLost() const { return m_uEditorPostsLost.load(std::memory_order_relaxed); }
    // Messages carrying an object that found the orphan queue full: they are
    // kept out of every pool and deliberately never destroyed, rather than
    // risk destroying their objects on the audio thread. Zero in a port sized
    // for its load.
    unsigned GetNumberOfOrphansLost() const { return m_uOrphansLost.load(std::memory_order_relaxed); }

private:
    static void ReplaceQueue(MessageRing*& queue, unsigned capacity);
    // Pools for the classes not yet registered (made, filled, entered), then
    // each queue re-made once with room for all of them.
    void RegisterClasses(const VClass* const* messageClasses, size_t count, int poolSize,
                         std::initializer_list<const VClass*> madeWhenAsked = {});
    // Any thread: uninitialises and disposes of the message, unless it
    // carries an object, in which case it is orphaned untouched.
    void Recycle(Message* message);
    // Editor thread: uninitialises, lets go of every carried object, disposes.
    void RecycleOnEditorThread(Message* message);
    // Into the orphan queue; counted and kept alive when that is full.
    void Orphan(Message* message);
    void ProcessMessages(MessageRing* queue, HandlerMap& handlers, bool onEditorThread);
    // Drops the emptied editor-side entries, keeping the order of the rest;
    // nothing while a delivery on the editor thread walks the lists.
    void CompactEditorHandlers();
    // Whether a message of that queue is counted among the hand-overs.
    bool IsCountedIn(const MessageRing* queue, const Message& message) const;
    void RaiseHandOvers() { m_liHandOversInFlight.fetch_add(1, std::memory_order_acq_rel); }
    void LowerHandOvers() { m_liHandOversInFlight.fetch_sub(1, std::memory_order_acq_rel); }

    MessageRing* m_pEditorQueue = nullptr;
    MessageRing* m_pSynthQueue = nullptr;
    MessageRing* m_pDisposableQueue = nullptr;
    MessageRing* m_pOrphanQueue = nullptr;
    PoolMap m_pools;
    HandlerMap m_editorHandlers;
    HandlerMap m_synthHandlers;
    // Editor-side deliveries under way, and whether an entry was emptied
    // during one (editor thread only).
    int m_iEditorDeliveries = 0;
    bool m_bEditorHandlersEmptied = false;
    unsigned m_uCapacity = 0;
    // Written by the editor thread, read by the audio thread.
    std::atomic<bool> m_bEditorMessagingEnabled{false};
    std::atomic<unsigned> m_uSynthPostsLost{0};
    std::atomic<unsigned> m_uEditorPostsLost{0};
    std::atomic<unsigned> m_uOrphansLost{0};
    std::atomic<int> m_liHandOversInFlight{0};
    std::atomic<unsigned> m_uHandOversEnded{0};
};
