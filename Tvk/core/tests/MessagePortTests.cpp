// The message port: queue and pool sizes, what happens when a queue or pool
// is full or empty, the editor's gate, dispatch by exact class, the shut-down
// flush and the audio thread's allocation-free path.

#include "core/HandOverMessages.h"
#include "core/MessagePort.h"

#include "AllocationCounter.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace MessagePortTests_ {

namespace {

// Stands for the seventh class the instrument registers (the pattern
// hand-over of the undo side) and for classes the port never heard of.
class PortTestMessage : public Message
{
    V_DECLARE_CLASS(PortTestMessage)
public:
    // The instance passes its own class object to the base. Pools and handler lists are looked up
    // by that class, so a message built with Message's class would end up among the plain ones.
    PortTestMessage() : Message(TheClass()) {}
    static PortTestMessage* New() { return new PortTestMessage(); }
};
V_DEFINE_CLASS(PortTestMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(PortTestMessage)

class UnregisteredMessage : public Message
{
    // No test registers this class with a port, which is what makes it the unknown case.
    // Registering it anywhere would defeat EmptyPoolsAndUnknownClasses.
    V_DECLARE_CLASS(UnregisteredMessage)
public:
    UnregisteredMessage() : Message(TheClass()) {}
    static UnregisteredMessage* New() { return new UnregisteredMessage(); }
};
V_DEFINE_CLASS(UnregisteredMessage, Message)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(UnregisteredMessage)

// Records what it receives and can act while handling.
class RecordingHandler : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        // Recording comes before the callback, so a message is still on record when the callback
        // throws or posts further messages.
        received.push_back(message);
        types.push_back(message->GetMessageType());
        if (onMessage)
            onMessage(message);
    }

    // Plain pointers without a reference. After delivery a message goes back to its pool and can
    // be reused, so these serve for counting and for checks made while the port still lives.
    std::vector<const Message*> received;
    // The type is copied during delivery because the message itself may carry something else once
    // it has been recycled and taken again.
    std::vector<MessageType::EMessageType> types;
    // Optional hook for checks or actions inside the delivery. When empty, the handler only
    // records.
    std::function<void(Message*)> onMessage;
};

// The order matters to the callers. Index 0 is Message, whose pool the port makes by itself, and
// the capacity test drains the pools at 0 to 3 while counting on the one at 4 being untouched.
const VClass* const* InstrumentClasses()
{
    // A local static is filled on the first call, so the TheClass() calls do not run during static
    // initialisation.
    static const VClass* const kClasses[] = {Message::TheClass(),
                                             DeallocationMessage::TheClass(),
                                             EffectAllocationRequestMessage::TheClass(),
                                             TrackAllocationMessage::TheClass(),
                                             EffectAllocationMessage::TheClass(),
                                             StepRecordMessage::TheClass(),
                                             PortTestMessage::TheClass()};
    return kClasses;
}
// Must equal the number of entries in InstrumentClasses(), since the loops index the array up to
// this count.
constexpr int kInstrumentClassCount = 7;

// The registrations the instrument makes after building its port.
void RegisterInstrumentClasses(MessagePort& port)
{
    // Starts at 1 because the port already has a pool for Message. With kDefaultPoolSize the pool
    // follows the port's own capacity: a port of 64 gets 128 messages in 192 slots for each class.
    for (int i = 1; i < kInstrumentClassCount; ++i)
        port.RegisterMessageOfType(InstrumentClasses()[i], MessagePort::kDefaultPoolSize);
}

int PoolCount(const MessagePort& port, const VClass* messageClass)
{
    // A class without a pool gives -1, so a missing pool cannot be mistaken for an empty one,
    // which gives 0.
    const MessagePort::MessageRing* pool = port.GetPool(messageClass);
    return pool != nullptr ? pool->UsedCount() : -1;
}

// A plain message with a type, taken from the port.
Message* Take(MessagePort& port, MessageType::EMessageType type)
{
    // The caller gets one reference and must release it, also after posting. The result is null
    // when the pool is empty.
    Message* message = port.GetMessage(Message::TheClass());
    if (message != nullptr)
        message->SetMessageType(type);
    return message;
}

} // namespace

// Sizes follow from the capacity n: each queue has n slots plus n for each pool, and a pool has 3n
// slots of which 2n are filled at the start.
TEST(MessagePortSizes, TheInstrumentsPortHoldsWhatItPromises)
{
    // Counts are compared with this baseline, so messages alive outside the test do not disturb
    // the result.
    const int liveBefore = Message::TheClass()->LiveCount();
    {
        MessagePort port(MessagePort::kDefaultCapacity);
        // 1024 of its own and 1024 for the pool of Message.
        EXPECT_EQ(2048, port.GetSynthQueue()->Capacity());
        // 3 * 1024 slots for 2 * 1024 messages. The spare third takes in messages that were made
        // outside the pool and are later recycled into it.
        EXPECT_EQ(3072, port.GetPool(Message::TheClass())->Capacity());
        EXPECT_EQ(2048, PoolCount(port, Message::TheClass()));
        EXPECT_FALSE(port.IsEditorMessagingEnabled());

        // Six more pools of 1024 bring each queue to 1024 + 7 * 1024 = 8192 slots.
        RegisterInstrumentClasses(port);
        for (MessagePort::MessageRing* queue : {port.GetSynthQueue(), port.GetEditorQueue(), port.GetDisposableQueue()})
            EXPECT_EQ(8192, queue->Capacity());
        for (int i = 0; i < kInstrumentClassCount; ++i) {
            const VClass* c = InstrumentClasses()[i];
            EXPECT_EQ(3072, port.GetPool(c)->Capacity()) << c->Name();
            EXPECT_EQ(2048, PoolCount(port, c)) << c->Name();
        }

        // A second registration changes nothing.
        port.RegisterMessageOfType(DeallocationMessage::TheClass(), 16);
        // Had the repeated call with size 16 counted, the queue would have grown beyond 8192 or
        // the pool would have changed its 3072 slots.
        EXPECT_EQ(8192, port.GetSynthQueue()->Capacity());
        EXPECT_EQ(3072, port.GetPool(DeallocationMessage::TheClass())->Capacity());
        EXPECT_EQ(2048, PoolCount(port, DeallocationMessage::TheClass()));

        // The synth-bound queue takes 8192 messages (from four pools) and
        // refuses the next, which goes back to its pool.
        int posted = 0;
        // Four pools of 2048 messages give exactly 8192, so every pool used here is emptied just
        // as the queue becomes full.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 2048; ++i) {
                Message* message = port.GetMessage(InstrumentClasses()[c]);
                ASSERT_NE(nullptr, message);
                port.PostMessageToSynth(message);
                // The queue holds its own reference, so the caller drops the one it got from
                // GetMessage. Without this the messages would outlive the port and the final live
                // count would be too high.
                message->Release();
                ++posted;
            }
        EXPECT_EQ(8192, port.GetSynthQueue()->UsedCount());
        // This class is at index 4, the first one the loop did not touch, so its pool is still
        // full and drops from 2048 to 2047 here.
        Message* extra = port.GetMessage(EffectAllocationMessage::TheClass());
        ASSERT_NE(nullptr, extra);
        EXPECT_EQ(2047, PoolCount(port, EffectAllocationMessage::TheClass()));
        port.PostMessageToSynth(extra);
        extra->Release();
        EXPECT_EQ(2048, PoolCount(port, EffectAllocationMessage::TheClass())) << "the refused message is recycled";
        // Posting this message to the synth returns nothing, so the loss counter is how a refusal
        // becomes visible.
        EXPECT_EQ(1u, port.GetNumberOfSynthPostsLost());
        EXPECT_EQ(8192, port.GetSynthQueue()->UsedCount());
    }
    // Read after the inner scope has ended, so the port has been destroyed with 8192 messages
    // still waiting in its synth queue.
    EXPECT_EQ(liveBefore, Message::TheClass()->LiveCount()) << "every message goes with the port";
}

// Builds one port class by class and another with a single call, then compares both against the
// same sizes. The frees counted during the single call show how often queues were replaced.
TEST(MessagePortSizes, ClassesRegisteredTogetherGetTheSamePortWithEachQueueMadeOnce)
{
    MessagePort oneByOne(64);
    RegisterInstrumentClasses(oneByOne);
    MessagePort together(64);
    // Stays at -1 unless the counted block sets it, a value that cannot pass for a real count.
    long queuesFreed = -1;
    {
        // The counter lives in a scope of its own around the registration, so allocations made by
        // the later checks are not included.
        brontel::test::AllocationCounter counter;
        // A class twice, an unregistered null and one already registered add nothing.
        together.RegisterMessagesOfTypes({InstrumentClasses()[1], InstrumentClasses()[2], InstrumentClasses()[3],
                                          InstrumentClasses()[4], InstrumentClasses()[5], InstrumentClasses()[6],
                                          InstrumentClasses()[1], nullptr, Message::TheClass()},
                                         MessagePort::kDefaultPoolSize);
        queuesFreed = counter.FreeCount();
    }
    for (MessagePort* port : {&oneByOne, &together}) {
        // 64 + 7 * 64 = 512 slots, the seven pools being Message's and the six registered ones.
        EXPECT_EQ(64 + 7 * 64, port->GetSynthQueue()->Capacity());
        EXPECT_EQ(64 + 7 * 64, port->GetEditorQueue()->Capacity());
        EXPECT_EQ(64 + 7 * 64, port->GetDisposableQueue()->Capacity());
        // The orphan queue grows by a pool's full slot count rather than by its nominal size: 64 +
        // 7 * 192 = 1408.
        EXPECT_EQ(64 + 7 * 3 * 64, port->GetOrphanQueue()->Capacity());
        for (int i = 0; i < kInstrumentClassCount; ++i) {
            EXPECT_EQ(3 * 64, port->GetPool(InstrumentClasses()[i])->Capacity()) << InstrumentClasses()[i]->Name();
            EXPECT_EQ(2 * 64, PoolCount(*port, InstrumentClasses()[i])) << InstrumentClasses()[i]->Name();
        }
    }
    // Without a working counter, as in sanitizer builds, the number of frees means nothing and
    // only the sizes are checked.
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(4, queuesFreed) << "each of the four queues is re-made once, not once per class";
    }
}

// The second list passed to RegisterMessagesOfTypes names classes whose pool gets its slots but no
// messages. Such a pool fills only through recycling.
TEST(MessagePortPools, ClassesMadeWhenAskedStartEmptyAndFillAsMessagesComeBack)
{
    MessagePort port(16);
    port.RegisterMessagesOfTypes({DeallocationMessage::TheClass(), EffectAllocationMessage::TheClass(),
                                  StepRecordMessage::TheClass()},
                                 MessagePort::kDefaultPoolSize, {EffectAllocationMessage::TheClass()});
    // The same queues and slots as when every pool is filled (Message's pool
    // and these three).
    EXPECT_EQ(16 + 4 * 16, port.GetSynthQueue()->Capacity());
    EXPECT_EQ(16 + 4 * 3 * 16, port.GetOrphanQueue()->Capacity());
    for (const VClass* messageClass :
         {DeallocationMessage::TheClass(), EffectAllocationMessage::TheClass(), StepRecordMessage::TheClass()})
        EXPECT_EQ(3 * 16, port.GetPool(messageClass)->Capacity()) << messageClass->Name();
    EXPECT_EQ(2 * 16, PoolCount(port, DeallocationMessage::TheClass()));
    EXPECT_EQ(2 * 16, PoolCount(port, StepRecordMessage::TheClass()));
    EXPECT_EQ(0, PoolCount(port, EffectAllocationMessage::TheClass()));

    // The audio thread's way finds none; the editor's makes one.
    EXPECT_EQ(nullptr, port.GetMessage(EffectAllocationMessage::TheClass()));
    // GetAllocatableMessage creates an instance when the pool has none, which is why it does not
    // belong on the audio thread.
    Message* made = port.GetAllocatableMessage(EffectAllocationMessage::TheClass());
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->IsMemberOfClass(EffectAllocationMessage::TheClass()));
    // Handled on the audio thread and recycled: it stays in the pool for the next.
    port.PostMessageToSynth(made);
    made->Release();
    // No synth handler is registered for this class, yet processing still takes the message off
    // the queue and recycles it.
    port.ProcessSynthMessages();
    EXPECT_EQ(1, PoolCount(port, EffectAllocationMessage::TheClass()));
    Message* again = port.GetMessage(EffectAllocationMessage::TheClass());
    // The same pointer proves that the message was reused and not replaced by a new one.
    EXPECT_EQ(made, again);
    // The expectation above does not stop the test when it fails, so null has to be excluded
    // before the release.
    if (again != nullptr)
        again->Release();
}

TEST(MessagePortPools, EmptyPoolsAndUnknownClasses)
{
    // Capacity 4 gives a Message pool of 12 slots with 8 messages in it.
    MessagePort port(4);
    EXPECT_EQ(8, PoolCount(port, Message::TheClass()));
    // An unregistered class and a null class both yield null instead of an error, so callers have
    // to check the result.
    EXPECT_EQ(nullptr, port.GetMessage(UnregisteredMessage::TheClass()));
    EXPECT_EQ(nullptr, port.GetMessage(nullptr));
    EXPECT_EQ(nullptr, port.GetAllocatableMessage(nullptr));

    // A new instance of an unknown class: initialised, and left alone on disposal.
    Message* made = port.GetAllocatableMessage(UnregisteredMessage::TheClass());
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->IsMemberOfClass(UnregisteredMessage::TheClass()));
    // -1 is the index value for "none", so a freshly made message does not point at engine 0 by
    // accident.
    EXPECT_EQ(-1, made->GetEngineIndex());
    port.DisposeOfMessage(made);
    // With no pool for its class the port takes no reference. The count stays at 1, and the
    // release below destroys the message.
    EXPECT_EQ(1u, made->RetainCount());
    EXPECT_EQ(0, port.GetDisposableQueue()->UsedCount());
    made->Release();

    // Eight pooled messages, then none; the allocatable form still gives one.
    std::vector<Message*> taken;
    for (int i = 0; i < 8; ++i) {
        Message* message = port.GetMessage(Message::TheClass());
        ASSERT_NE(nullptr, message) << i;
        taken.push_back(message);
    }
    // The ninth request fails because GetMessage hands out only what the pool holds and creates
    // nothing.
    EXPECT_EQ(nullptr, port.GetMessage(Message::TheClass()));
    // A post that finds the pool empty is lost, and counted as lost.
    port.SetEditorMessagingEnabled(true);
    // Messaging was enabled just before, so this failure comes from the empty pool and not from
    // the closed gate.
    EXPECT_FALSE(port.PostMessageToEditor(MessageType::e_updateAll, -1, -1, -1, -1, -1, -1));
    port.PostGlobalMessageToSynth(MessageType::e_togglePlayback);
    EXPECT_EQ(1u, port.GetNumberOfEditorPostsLost());
    EXPECT_EQ(1u, port.GetNumberOfSynthPostsLost());
    Message* extra = port.GetAllocatableMessage(Message::TheClass());
    ASSERT_NE(nullptr, extra);
    // Collected with the eight pooled ones, so the loop below returns nine messages to a pool that
    // began with eight.
    taken.push_back(extra);

    // All nine fit back: the pool has room for half as many again.
    for (Message* message : taken) {
        // Disposal gives the pool a reference of its own. The release afterwards drops only the
        // caller's, so the order of the two lines keeps the message alive.
        port.DisposeOfMessage(message);
        message->Release();
    }
    // Nine of the 12 slots are used, so nothing had to go to the disposable queue.
    EXPECT_EQ(9, PoolCount(port, Message::TheClass()));
    EXPECT_EQ(0, port.GetDisposableQueue()->UsedCount());
}

// Follows a surplus message through its three possible ends: into the pool while slots are free,
// then into the disposable queue, and finally destroyed by the caller's own release.
TEST(MessagePortPools, AFullPoolSendsMessagesToTheDisposableQueue)
{
    // Taken before the port is built, so the four messages of its pool are part of the later
    // differences.
    const int liveBefore = Message::TheClass()->LiveCount();
    MessagePort port(2);
    EXPECT_EQ(4, port.GetDisposableQueue()->Capacity());
    // Pool of 6 slots holding 4: two more fit, the third waits for disposal.
    std::vector<Message*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Message::New());
    for (Message* message : made) {
        port.DisposeOfMessage(message);
        message->Release();
    }
    EXPECT_EQ(6, PoolCount(port, Message::TheClass()));
    EXPECT_EQ(1, port.GetDisposableQueue()->UsedCount());
    // Four pooled messages plus the three made here. The one in the disposable queue is still
    // alive.
    EXPECT_EQ(liveBefore + 7, Message::TheClass()->LiveCount());
    // The actual freeing is left to this call, which empties the queue and brings the count from 7
    // to 6.
    port.DeallocateDisposableMessages();
    EXPECT_EQ(0, port.GetDisposableQueue()->UsedCount());
    EXPECT_EQ(liveBefore + 6, Message::TheClass()->LiveCount());

    // With the disposable queue (4 slots) full as well, the port keeps no reference.
    for (int i = 0; i < 5; ++i) {
        // The pool is still full at 6 of 6, so these go straight to the disposable queue: four fit
        // and the fifth does not.
        Message* message = Message::New();
        port.DisposeOfMessage(message);
        message->Release();
    }
    EXPECT_EQ(4, port.GetDisposableQueue()->UsedCount());
    // 6 in the pool plus 4 waiting make 10. The fifth had only the caller's reference, so
    // Release() destroyed it.
    EXPECT_EQ(liveBefore + 10, Message::TheClass()->LiveCount()) << "the fifth went at once";
}

TEST(MessagePortPosting, TheEditorQueueOpensOnlyWhenEnabled)
{
    // Four queue slots, four pooled messages.
    MessagePort port(2);
    RecordingHandler editor;
    port.RegisterEditorHandler(Message::TheClass(), &editor);

    // One of the four pooled messages is taken, which leaves three.
    Message* message = Take(port, MessageType::e_updateTrack);
    message->GetValue0().SetValueToInt(3);
    EXPECT_EQ(3, PoolCount(port, Message::TheClass()));
    // While the gate is closed a post is refused, but the message is still handed to its pool. The
    // caller releases its own reference exactly as after a successful post.
    EXPECT_FALSE(port.PostMessageToEditor(message));
    message->Release();
    EXPECT_EQ(4, PoolCount(port, Message::TheClass())) << "recycled at once";
    EXPECT_FALSE(port.PostGlobalMessageToEditor(MessageType::e_updateAll));
    // Even the form that may create a message must leave the pool at four when the gate is closed.
    EXPECT_FALSE(port.PostAllocatableMessageToEditor(MessageType::e_updateAll, 0, -1, -1, -1, -1, -1));
    EXPECT_FALSE(port.PostMessageToEditor(nullptr));
    EXPECT_EQ(4, PoolCount(port, Message::TheClass()));
    EXPECT_EQ(0, port.GetEditorQueue()->UsedCount());
    // Processing an empty queue is harmless, and the handler registered above shows that none of
    // the refused posts was kept for later.
    port.ProcessEditorMessages();
    EXPECT_TRUE(editor.received.empty());

    port.SetEditorMessagingEnabled(true);
    // The four posts from here on use up both the four pooled messages and the four queue slots.
    // The numbers after the type are placed so that the handler below can tell engine 1, pattern 5
    // and track 0 apart.
    EXPECT_TRUE(port.PostMessageToEditor(MessageType::e_updatePattern, 1, -1, -1, 5, 0, -1, SValue(0.5f)));
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updateAll, SValue(1), SValue(2), SValue(3)));
    message = Take(port, MessageType::e_updateTrack);
    EXPECT_TRUE(port.PostMessageToEditor(message));
    message->Release();
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updateUndo));
    EXPECT_EQ(0, PoolCount(port, Message::TheClass()));
    // The pool is empty: the plain form sends nothing, the allocatable one
    // makes a message, which the full queue refuses and the pool keeps.
    EXPECT_FALSE(port.PostGlobalMessageToEditor(MessageType::e_updateRedo));
    // A fifth message is created, finds no queue slot and goes to the pool, which therefore holds
    // 1 although it was empty before.
    EXPECT_FALSE(port.PostAllocatableMessageToEditor(MessageType::e_updateRedo, -1, -1, -1, -1, -1, -1));
    EXPECT_EQ(1, PoolCount(port, Message::TheClass()));

    // The contents are checked inside the handler, because after delivery the message belongs to
    // the pool again.
    editor.onMessage = [](Message* received) {
        if (received->GetMessageType() == MessageType::e_updatePattern) {
            EXPECT_EQ(1, received->GetEngineIndex());
            EXPECT_EQ(5, received->GetPatternIndex());
            EXPECT_EQ(0, received->GetTrackIndex());
            EXPECT_EQ(-1, received->GetStepIndex());
            EXPECT_EQ(0.5f, received->GetValue0().ValueAsFloat());
        }
        if (received->GetMessageType() == MessageType::e_updateAll) {
            // The global form sets no indices, so they arrive as -1, while its three values arrive
            // in order.
            EXPECT_EQ(-1, received->GetEngineIndex());
            EXPECT_EQ(-1, received->GetPatternIndex());
            EXPECT_EQ(3, received->GetValue2().ValueAsInt());
        }
    };
    port.ProcessEditorMessages();
    const std::vector<MessageType::EMessageType> expected = {MessageType::e_updatePattern, MessageType::e_updateAll,
                                                             MessageType::e_updateTrack, MessageType::e_updateUndo};
    // Delivery follows the order of posting, and the two refused e_updateRedo posts do not appear.
    EXPECT_EQ(expected, editor.types);
    // Four delivered messages return to the one already there, which makes 5 of 6 slots.
    EXPECT_EQ(5, PoolCount(port, Message::TheClass()));
}

TEST(MessagePortPosting, FullQueueRecyclesTheMessageAndKeepsTheCallersReference)
{
    // Four queue slots, four pooled messages in six pool slots.
    MessagePort port(2);
    // 2 slots of its own plus 2 for Message's pool. The four posts that follow fill them and empty
    // the pool.
    EXPECT_EQ(4, port.GetSynthQueue()->Capacity());
    port.PostGlobalMessageToSynth(MessageType::e_panic);
    port.PostMessageToSynth(MessageType::e_setTempo, -1, -1, -1, -1, -1, -1, SValue(120.0f));
    port.PostGlobalMessageToSynth(MessageType::e_toggleMetronome);
    port.PostGlobalMessageToSynth(MessageType::e_returnToZero);
    EXPECT_EQ(0, PoolCount(port, Message::TheClass()));

    // An undo step keeps its own reference to the message it posts.
    Message* kept = Message::New();
    kept->SetMessageType(MessageType::e_setStepOn);
    // The queue is full, so the message goes to the pool instead, whose count rises from 0 to 1
    // even though this message never came from it.
    port.PostMessageToSynth(kept);
    EXPECT_EQ(1u, port.GetNumberOfSynthPostsLost());
    EXPECT_EQ(1, PoolCount(port, Message::TheClass()));
    EXPECT_EQ(2u, kept->RetainCount()) << "the pool holds it now, and so does the caller";
    // The pool's reference keeps the message alive after this.
    kept->Release();
    // A null message is simply ignored: the list of delivered types below has no entry for it.
    port.PostMessageToSynth(nullptr);

    RecordingHandler synth;
    port.RegisterSynthHandler(Message::TheClass(), &synth);
    // The handler was registered after the posts and still receives them, since handlers are
    // looked up at delivery and not at posting.
    port.ProcessSynthMessages();
    const std::vector<MessageType::EMessageType> expected = {MessageType::e_panic, MessageType::e_setTempo,
                                                             MessageType::e_toggleMetronome,
                                                             MessageType::e_returnToZero};
    EXPECT_EQ(expected, synth.types);
    EXPECT_EQ(5, PoolCount(port, Message::TheClass()));
}

// Posts a DeallocationMessage, a StepRecordMessage and a plain Message, each to a different
// handler setup, to show that the match is on the exact class and not on the inheritance chain.
TEST(MessagePortDispatch, ExactClassOrderAndRepeats)
{
    MessagePort port(4);
    RegisterInstrumentClasses(port);
    port.SetEditorMessagingEnabled(true);
    RecordingHandler memory, allocation, pattern;
    port.RegisterEditorHandler(DeallocationMessage::TheClass(), &memory);
    port.RegisterEditorHandler(Message::TheClass(), &allocation);
    port.RegisterEditorHandler(Message::TheClass(), &pattern);
    port.RegisterEditorHandler(Message::TheClass(), &pattern);
    // A null handler must not end up being called when plain messages are delivered.
    port.RegisterEditorHandler(Message::TheClass(), nullptr);

    std::vector<int> order;
    // Both callbacks write into one shared list, which shows the order across handlers. The
    // separate records could not.
    allocation.onMessage = [&](Message*) { order.push_back(1); };
    pattern.onMessage = [&](Message*) { order.push_back(2); };

    Message* deallocation = port.GetMessage(DeallocationMessage::TheClass());
    ASSERT_NE(nullptr, deallocation);
    EXPECT_TRUE(port.PostMessageToEditor(deallocation));
    deallocation->Release();
    // No handler at all for this class on the editor side: recycled unseen.
    Message* record = port.GetMessage(StepRecordMessage::TheClass());
    // The post succeeds without a handler for the class, since the check happens only at delivery.
    EXPECT_TRUE(port.PostMessageToEditor(record));
    record->Release();
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updateAll));
    port.ProcessEditorMessages();

    ASSERT_EQ(1u, memory.received.size());
    // Still valid to read, because the recycled message is kept alive by its pool.
    EXPECT_TRUE(memory.received[0]->IsMemberOfClass(DeallocationMessage::TheClass()));
    ASSERT_EQ(1u, allocation.received.size()) << "a subclass never reaches the handlers of Message";
    EXPECT_EQ(2u, pattern.received.size()) << "registered twice, called twice";
    // Handlers run in the order of registration: allocation once, then pattern for each of its two
    // entries.
    EXPECT_EQ((std::vector<int>{1, 2, 2}), order);
    // Back at 2 * 4 messages, both for the class that was handled and for the one nobody handled.
    EXPECT_EQ(8, PoolCount(port, DeallocationMessage::TheClass()));
    EXPECT_EQ(8, PoolCount(port, StepRecordMessage::TheClass()));
}

TEST(MessagePortDispatch, WorkDoneWhileHandlingIsReachedInTheSamePass)
{
    MessagePort port(8);
    RecordingHandler synth, late;
    port.RegisterSynthHandler(Message::TheClass(), &synth);
    synth.onMessage = [&](Message* message) {
        // An answer posted to the queue being processed, and a handler
        // registered meanwhile, are both reached before the call returns.
        if (message->GetMessageType() == MessageType::e_undoRedoCheckpoint) {
            // The new handler joins the list while that list is being walked, so it also gets the
            // message now in delivery. The walk therefore has to cope with the list growing.
            port.RegisterSynthHandler(Message::TheClass(), &late);
            // The answer lands in the queue that is being drained, so the pass continues until the
            // queue is really empty. A handler that answered each message this way would never let
            // it return.
            port.PostGlobalMessageToSynth(MessageType::e_panic);
        }
    };
    port.PostGlobalMessageToSynth(MessageType::e_undoRedoCheckpoint);
    port.ProcessSynthMessages();
    const std::vector<MessageType::EMessageType> expected = {MessageType::e_undoRedoCheckpoint, MessageType::e_panic};
    // The answer is of type e_panic, which the callback does not react to, so the exchange ends
    // after two messages.
    EXPECT_EQ(expected, synth.types);
    EXPECT_EQ((std::vector<MessageType::EMessageType>{MessageType::e_undoRedoCheckpoint, MessageType::e_panic}),
              late.types);
    EXPECT_EQ(0, port.GetSynthQueue()->UsedCount());
}

TEST(MessagePortDispatch, HandlersThatGoLeaveNoEntriesBehind)
{
    MessagePort port(4);
    RegisterInstrumentClasses(port);
    port.SetEditorMessagingEnabled(true);
    RecordingHandler first, second, third, fourth;
    const VClass* plain = Message::TheClass();

    // Editors come and go many times over a session: their entries must not
    // pile up.
    port.RegisterEditorHandler(plain, &first);
    // The second handler registers for two classes per round and leaves with one call, so
    // unregistering has to clear its entries in every list.
    for (int round = 0; round < 100; ++round) {
        port.RegisterEditorHandler(plain, &second);
        port.RegisterEditorHandler(DeallocationMessage::TheClass(), &second);
        port.UnregisterEditorHandler(&second);
    }
    // Counting with a null handler finds entries that were emptied but not yet removed. Outside a
    // pass there must be none, even after 100 rounds.
    EXPECT_EQ(0, port.CountEditorRegistrations(plain, nullptr));
    EXPECT_EQ(0, port.CountEditorRegistrations(DeallocationMessage::TheClass(), nullptr));
    // The handler registered before the rounds keeps its single entry.
    EXPECT_EQ(1, port.CountEditorRegistrations(plain, &first));

    // Going during a delivery: the entry is emptied in place, so the walk
    // over the list stays valid and skips it, and dropped once the pass ends.
    port.RegisterEditorHandler(plain, &second);
    port.RegisterEditorHandler(plain, &third);
    int emptiedDuringPass = -1;
    second.onMessage = [&](Message*) {
        // The third handler comes after the second in the list, so its turn would be next in this
        // same delivery.
        port.UnregisterEditorHandler(&third);
        // Read inside the pass, the only time an emptied entry can be seen: 1 here, 0 once the
        // pass is over.
        emptiedDuringPass = port.CountEditorRegistrations(plain, nullptr);
    };
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updateAll));
    port.ProcessEditorMessages();
    EXPECT_EQ(1, emptiedDuringPass);
    EXPECT_TRUE(third.received.empty());
    EXPECT_EQ(0, port.CountEditorRegistrations(plain, nullptr));

    // Those left keep their order, and a newcomer comes last.
    second.onMessage = nullptr;
    // Registered after the emptied entry of the third was dropped, so it goes to the end and does
    // not take over the old place.
    port.RegisterEditorHandler(plain, &fourth);
    std::vector<int> order;
    first.onMessage = [&](Message*) { order.push_back(1); };
    second.onMessage = [&](Message*) { order.push_back(2); };
    fourth.onMessage = [&](Message*) { order.push_back(4); };
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updateAll));
    port.ProcessEditorMessages();
    EXPECT_EQ((std::vector<int>{1, 2, 4}), order);
}

TEST(MessagePortDispatch, FlushReachesOnlyTheGivenHandler)
{
    MessagePort port(4);
    RegisterInstrumentClasses(port);
    port.SetEditorMessagingEnabled(true);
    RecordingHandler memory, other;
    port.RegisterEditorHandler(DeallocationMessage::TheClass(), &memory);
    port.RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), &memory);
    port.RegisterEditorHandler(Message::TheClass(), &other);
    port.RegisterEditorHandler(TrackAllocationMessage::TheClass(), &other);

    // Messages for the two handlers alternate, so the flush has to get past foreign messages to
    // find the later ones.
    for (const VClass* c : {DeallocationMessage::TheClass(), TrackAllocationMessage::TheClass(),
                            EffectAllocationRequestMessage::TheClass(), Message::TheClass()}) {
        Message* message = port.GetMessage(c);
        ASSERT_NE(nullptr, message);
        EXPECT_TRUE(port.PostMessageToEditor(message));
        message->Release();
    }
    // The whole queue is drained. Messages whose class the given handler is registered for are
    // delivered, and the others are recycled without being seen.
    port.FlushEditorMessagesToSpecificHandler(&memory);
    EXPECT_EQ(2u, memory.received.size());
    EXPECT_TRUE(other.received.empty());
    EXPECT_EQ(0, port.GetEditorQueue()->UsedCount());
    for (const VClass* c : {DeallocationMessage::TheClass(), TrackAllocationMessage::TheClass(),
                            EffectAllocationRequestMessage::TheClass(), Message::TheClass()})
        EXPECT_EQ(8, PoolCount(port, c)) << c->Name();
}

// Destroys a port with posts waiting in both directions and a foreign message handed in, then
// checks that no message is left alive.
TEST(MessagePortLifecycle, MessagesStillWaitingGoWithThePort)
{
    const int liveBefore = Message::TheClass()->LiveCount();
    {
        MessagePort port(4);
        RegisterInstrumentClasses(port);
        port.SetEditorMessagingEnabled(true);
        // Declared after the port and so destroyed before it. The port's destructor must therefore
        // drop waiting messages without calling their handlers.
        RecordingHandler never;
        port.RegisterSynthHandler(Message::TheClass(), &never);
        port.RegisterEditorHandler(Message::TheClass(), &never);
        SValue text;
        // This gives a waiting message a value that carries a string object, so teardown also
        // covers messages with more than plain numbers in them.
        text.SetValueToString(VString("text"));
        port.PostGlobalMessageToSynth(MessageType::e_panic, text);
        port.PostGlobalMessageToEditor(MessageType::e_updateAll);
        Message* extra = Message::New();
        // The pool has 8 of 12 slots used, so this message becomes the port's to free as well.
        port.DisposeOfMessage(extra);
        extra->Release();
        EXPECT_TRUE(never.received.empty());
    }
    EXPECT_EQ(liveBefore, Message::TheClass()->LiveCount());
}

TEST(MessagePortAudioThread, TakingPostingAndProcessingAllocateNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is not available in sanitizer builds";
    MessagePort port(16);
    RegisterInstrumentClasses(port);
    // Editor messaging stays off: every editor-bound post is refused.
    RecordingHandler synth;
    // The handler's own vectors would otherwise grow inside the measured block and be counted as
    // allocations of the port.
    synth.received.reserve(64);
    synth.types.reserve(64);
    port.RegisterSynthHandler(Message::TheClass(), &synth);
    port.RegisterSynthHandler(DeallocationMessage::TheClass(), &synth);
    // Built beforehand, so that the block measures only the work of the port.
    const SValue half(0.5f);
    EXPECT_NO_ALLOCATION({
        Message* message = port.GetMessage(Message::TheClass());
        message->SetMessageType(MessageType::e_setEngineGain);
        message->GetValue0().SetValueToFloat(0.25f);
        port.PostMessageToSynth(message);
        message->Release();
        port.PostMessageToSynth(MessageType::e_setStepOn, 0, -1, -1, 3, 0, 7, half);
        Message* handed = port.GetMessage(DeallocationMessage::TheClass());
        port.PostMessageToSynth(handed);
        handed->Release();
        port.PostMessageToEditor(MessageType::e_updateTrack, 0, -1, -1, 3, 0, 7);
        port.ProcessSynthMessages();
        // Posting into a full queue fails without allocating either.
        for (int i = 0; i < 200; ++i)
            port.PostGlobalMessageToEditor(MessageType::e_updatePatternPosition, half);
    });
    // The gain, the step and the DeallocationMessage reach the synth handler. The editor posts in
    // the block do not.
    EXPECT_EQ(3u, synth.received.size());
    EXPECT_GT(port.GetNumberOfEditorPostsLost(), 0u);
}

// The count of hand-overs in flight: raised by the posts that will write the
// live model, lowered once their delivery is over, and back at zero after a
// refused post, a request answered inside its handler, or a throwing handler.
TEST(MessagePortHandOvers, CountedFromThePostToTheEndOfTheDelivery)
{
    MessagePort port(8);
    port.RegisterMessageOfType(EffectAllocationMessage::TheClass(), 4);
    port.RegisterMessageOfType(EffectAllocationRequestMessage::TheClass(), 4);
    port.RegisterMessageOfType(TrackAllocationMessage::TheClass(), 4);
    port.SetEditorMessagingEnabled(true);
    // One recorder serves both classes on the synth side. Its callback stays unset until the last
    // part, where it throws.
    RecordingHandler synth;
    port.RegisterSynthHandler(Message::TheClass(), &synth);
    port.RegisterSynthHandler(EffectAllocationMessage::TheClass(), &synth);
    // Held here for the whole test, so the object is still valid when the table's lambda puts it
    // into a message.
    VObjectRef<VString> object(new VString("name"), true);

    struct Case
    {
        // Text shown with a failed expectation, since the cases share the same lines of checks.
        const char* what;
        // Takes a fresh message at the moment the case runs. Taking them while building the table
        // would hold references the loop does not release.
        std::function<Message*()> make;
        // Whether posting the message must raise the number in flight.
        bool counted;
    };
    auto typed = [&](MessageType::EMessageType type) {
        // The type is captured by value because the parameter is gone when the returned lambda
        // runs, while the port outlives it and can be captured by reference.
        return [&port, type] {
            Message* m = port.GetMessage(Message::TheClass());
            m->SetMessageType(type);
            return m;
        };
    };
    const std::vector<Case> cases = {
        {"a plain edit", [&] { return port.GetMessage(Message::TheClass()); }, false},
        {"a drum load", typed(MessageType::e_loadEngine), true},
        {"a master channel load", typed(MessageType::e_loadMasterChannel), true},
        {"a pattern paste", typed(MessageType::e_pastePattern), true},
        {"an object in a value", [&] {
             // What counts here is the object carried in the value, which makes the message a
             // hand-over without being a load or a paste.
             Message* m = port.GetMessage(Message::TheClass());
             m->SetMessageType(MessageType::e_setEngineName);
             m->GetValue0() = SValue(object.Get());
             return m;
         }, true},
        {"an effect without its effect", [&] { return port.GetMessage(EffectAllocationMessage::TheClass()); }, false},
    };
    for (const Case& c : cases) {
        // The number of ended hand-overs only grows over the test, so each case compares with its
        // own starting point.
        const unsigned ended = port.GetHandOversEnded();
        Message* message = c.make();
        ASSERT_NE(nullptr, message) << c.what;
        port.PostMessageToSynth(message);
        message->Release();
        // The number rises at the post, before anything is processed, so a waiting message is
        // already visible.
        EXPECT_EQ(c.counted ? 1 : 0, port.GetHandOversInFlight()) << c.what;
        port.ProcessSynthMessages();
        EXPECT_EQ(0, port.GetHandOversInFlight()) << c.what;
        EXPECT_EQ(ended + (c.counted ? 1u : 0u), port.GetHandOversEnded()) << c.what;
    }

    // A request is counted until the answer posted by its handler is handled.
    RecordingHandler editor;
    port.RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), &editor);
    // The answer is posted while the request is still being delivered, so the number goes from 1
    // to 2 and returns to 1 when the request ends. It never touches 0 in between, which would look
    // as if all work were done.
    editor.onMessage = [&](Message*) {
        Message* answer = port.GetMessage(Message::TheClass());
        answer->SetMessageType(MessageType::e_loadEngine);
        port.PostMessageToSynth(answer);
        answer->Release();
    };
    Message* request = port.GetMessage(EffectAllocationRequestMessage::TheClass());
    EXPECT_TRUE(port.PostMessageToEditor(request));
    request->Release();
    EXPECT_EQ(1, port.GetHandOversInFlight());
    const unsigned beforeAnswer = port.GetHandOversEnded();
    port.ProcessEditorMessages();
    EXPECT_EQ(1, port.GetHandOversInFlight()) << "the answer waits for the synth";
    // The request has ended though the number in flight looks the same.
    EXPECT_EQ(beforeAnswer + 1, port.GetHandOversEnded());
    port.ProcessSynthMessages();
    EXPECT_EQ(0, port.GetHandOversInFlight());
    // One for the request and one for its answer.
    EXPECT_EQ(beforeAnswer + 2, port.GetHandOversEnded());

    // A track request without a handler, and one flushed to another handler.
    for (bool flush : {false, true}) {
        Message* track = port.GetMessage(TrackAllocationMessage::TheClass());
        EXPECT_TRUE(port.PostMessageToEditor(track));
        track->Release();
        EXPECT_EQ(1, port.GetHandOversInFlight());
        if (flush)
            port.FlushEditorMessagesToSpecificHandler(&editor);
        else
            port.ProcessEditorMessages();
        EXPECT_EQ(0, port.GetHandOversInFlight()) << flush;
    }

    // A post the queue refuses is never waited for.
    while (port.GetSynthQueue()->FreeCount() > 0) {
        Message* filler = port.GetAllocatableMessage(Message::TheClass());
        port.PostMessageToSynth(filler);
        filler->Release();
    }
    Message* refused = port.GetAllocatableMessage(Message::TheClass());
    // This type would be counted if the queue took the message, so the 0 below is due to the
    // refusal.
    refused->SetMessageType(MessageType::e_loadEngine);
    port.PostMessageToSynth(refused);
    refused->Release();
    EXPECT_EQ(0, port.GetHandOversInFlight());
    // Empties the queue again, as the next post needs a free slot.
    port.ProcessSynthMessages();

    // A handler that throws still ends the delivery.
    synth.onMessage = [](Message*) { throw 1; };
    port.PostMessageToSynth(MessageType::e_loadEngine, 0, -1, -1, -1, -1, -1);
    EXPECT_EQ(1, port.GetHandOversInFlight());
    EXPECT_ANY_THROW(port.ProcessSynthMessages());
    EXPECT_EQ(0, port.GetHandOversInFlight());
}

} // namespace MessagePortTests_
