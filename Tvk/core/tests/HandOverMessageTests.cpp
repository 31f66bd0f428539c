// The messages that carry objects between the threads: their class records,
// what each keeps or drops when it goes back to its pool, and their dispatch
// by exact class.

#include "core/HandOverMessages.h"
#include "core/MessagePort.h"

#include "AllocationCounter.h"
#include "TestProbes.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace HandOverMessageTests_ {

namespace {

V_TEST_PROBE_CLASS(HandedOverProbe)

class CountingHandler : public IMessageHandler
{
public:
    // Notes the class and not the message, because a message may be recycled once it has been
    // handled. Nothing is retained, so objects in it have no new owner.
    void HandleMessage(Message* message) override { received.push_back(message->Class()); }
    std::vector<const VClass*> received;
};

} // namespace

// Every kind must be creatable through its record and start with no message type and engine index
// -1. The request kind is the one whose parent is another hand-over message, which the dispatch
// test further down relies on.
TEST(HandOverMessages, ClassRecordsAndDefaults)
{
    struct Case
    {
        const VClass* record;
        const char* name;
        const VClass* parent;
    };
    const Case kCases[] = {
        {DeallocationMessage::TheClass(), "DeallocationMessage", Message::TheClass()},
        {TrackAllocationMessage::TheClass(), "TrackAllocationMessage", Message::TheClass()},
        {EffectAllocationMessage::TheClass(), "EffectAllocationMessage", Message::TheClass()},
        {EffectAllocationRequestMessage::TheClass(), "EffectAllocationRequestMessage",
         EffectAllocationMessage::TheClass()},
        {StepRecordMessage::TheClass(), "StepRecordMessage", Message::TheClass()},
    };
    for (const Case& c : kCases) {
        EXPECT_STREQ(c.name, c.record->Name());
        EXPECT_EQ(c.parent, c.record->Parent()) << c.name;
        EXPECT_EQ(1, c.record->Version()) << c.name;
        VObject* made = c.record->NewInstance();
        ASSERT_NE(nullptr, made) << c.name;
        EXPECT_TRUE(made->IsMemberOfClass(c.record)) << c.name;
        const Message* message = static_cast<const Message*>(made);
        EXPECT_EQ(MessageType::e_noMessage, message->GetMessageType()) << c.name;
        EXPECT_EQ(-1, message->GetEngineIndex()) << c.name;
        // NewInstance hands over one reference, which is given up here.
        made->Release();
    }

    EffectAllocationRequestMessage request;
    EXPECT_FALSE(request.GetPushFlag());
    EXPECT_EQ(nullptr, request.GetEffect());
    EXPECT_EQ(0u, request.GetSlotIndex());
    EXPECT_EQ(0u, request.GetEffectType());
    EXPECT_EQ(nullptr, request.GetSongInfo());

    StepRecordMessage record;
    EXPECT_FALSE(record.GetStep().IsStepOn());
    EXPECT_TRUE(record.GetStep().IsEmpty(true));

    TrackAllocationMessage track;
    EXPECT_EQ(nullptr, track.GetPattern());
    EXPECT_EQ(nullptr, track.GetStepArray());
}

TEST(HandOverMessages, ARecycledDeallocationMessageKeepsItsObjectUntilRefilled)
{
    // The counts are compared with this starting value, so probes left by other tests cannot
    // disturb them.
    const int liveBefore = HandedOverProbe::TheClass()->LiveCount();
    DeallocationMessage* message = DeallocationMessage::New();
    HandedOverProbe* first = HandedOverProbe::New();
    message->AdoptObject(first);
    EXPECT_EQ(first, message->GetObject());
    EXPECT_EQ(1u, first->RetainCount()) << "the caller's reference moved in";

    // These two calls are what a trip through the pool does to a message. The object survives
    // them, so emptying a message before it is reused is a separate step.
    message->Uninitialize();
    message->Initialize();
    EXPECT_EQ(first, message->GetObject()) << "recycling keeps it";

    // Filling it again releases the previous object.
    HandedOverProbe* second = HandedOverProbe::New();
    message->AdoptObject(second);
    // One more than at the start: the first probe died when the second took its place.
    EXPECT_EQ(liveBefore + 1, HandedOverProbe::TheClass()->LiveCount());
    EXPECT_EQ(second, message->GetObject());

    // The retaining form leaves the caller its own reference.
    HandedOverProbe* third = HandedOverProbe::New();
    // SetObject adds a reference where AdoptObject takes over the caller's. The count goes to 2,
    // drops to 1 with the caller's Release, and ClearObject then destroys the probe.
    message->SetObject(third);
    EXPECT_EQ(2u, third->RetainCount());
    third->Release();
    message->ClearObject();
    EXPECT_EQ(nullptr, message->GetObject());
    EXPECT_EQ(liveBefore, HandedOverProbe::TheClass()->LiveCount());

    // Destroying the message releases what it holds.
    message->AdoptObject(HandedOverProbe::New());
    message->Release();
    EXPECT_EQ(liveBefore, HandedOverProbe::TheClass()->LiveCount());
}

// Uninitialize treats the two parts differently: the step array is released at once, but the
// pattern stays and makes the port park the message in its orphan queue. Only
// DeallocateDisposableMessages, run by the editor, lets go of the pattern and puts the message
// back in the pool.
TEST(HandOverMessages, TrackMessageDropsItsStepsButKeepsItsPattern)
{
    MessagePort port(2);
    port.RegisterMessageOfType(TrackAllocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
    TrackAllocationMessage* message = port.GetMessageOfClass<TrackAllocationMessage>();
    ASSERT_NE(nullptr, message);

    StepPattern* pattern = StepPattern::New();
    message->SetPattern(pattern);
    TrackAllocationMessage::StepArray* steps = TrackAllocationMessage::StepArray::NewTyped();
    message->SetStepArray(steps);
    // One reference belongs to the test and one to the message; the same holds for the step array.
    EXPECT_EQ(2u, pattern->RetainCount());
    EXPECT_EQ(2u, steps->RetainCount());

    message->Uninitialize();
    EXPECT_EQ(1u, steps->RetainCount()) << "the step array is released";
    EXPECT_EQ(2u, pattern->RetainCount()) << "the pattern stays";
    steps->Release();

    // Still holding the pattern, the message does not go back to its pool,
    // where the next taker (perhaps the audio thread) would let go of it: it
    // waits for the editor thread, and the pattern with it.
    port.DisposeOfMessage(message);
    message->Release();
    // The pool began with four messages and one is out. The test has released its own reference,
    // so the orphan queue is now what keeps the message and its pattern alive.
    EXPECT_EQ(3, port.GetPool(TrackAllocationMessage::TheClass())->UsedCount());
    EXPECT_EQ(1, port.GetOrphanQueue()->UsedCount());
    EXPECT_EQ(2u, pattern->RetainCount());
    for (int i = 0; i < 3; ++i) {
        TrackAllocationMessage* other = port.GetMessageOfClass<TrackAllocationMessage>();
        ASSERT_NE(nullptr, other);
        EXPECT_NE(message, other);
        EXPECT_EQ(nullptr, other->GetPattern());
        port.DisposeOfMessage(other);
        other->Release();
    }

    // The editor's tick lets go of the pattern and returns the emptied message.
    port.DeallocateDisposableMessages();
    // Only the test's own reference is left.
    EXPECT_EQ(1u, pattern->RetainCount());
    EXPECT_EQ(0, port.GetOrphanQueue()->UsedCount());
    EXPECT_EQ(4, port.GetPool(TrackAllocationMessage::TheClass())->UsedCount());
    // These messages are not handed back between the turns, so the four turns see four different
    // ones, the message that was parked among them.
    for (int i = 0; i < 4; ++i) {
        TrackAllocationMessage* again = port.GetMessageOfClass<TrackAllocationMessage>();
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(nullptr, again->GetPattern());
        EXPECT_EQ(nullptr, again->GetStepArray());
        again->Release();
    }
    pattern->Release();
}

// Only the effect and the push flag are reset. The slot index and the effect type keep their old
// values, so whoever takes a message from the pool must set them again and not count on zero.
TEST(HandOverMessages, EffectMessageDropsItsEffectAndPushFlagOnReturn)
{
    EffectAllocationMessage message;
    message.SetPushFlag(true);
    message.SetSlotIndex(2);
    message.Uninitialize();
    EXPECT_FALSE(message.GetPushFlag()) << "a message taken from the pool after an answer has its push flag clear";
    EXPECT_EQ(nullptr, message.GetEffect());
    EXPECT_EQ(2u, message.GetSlotIndex());

    EffectAllocationRequestMessage request;
    request.SetPushFlag(true);
    request.SetEffectType(7);
    request.Uninitialize();
    EXPECT_FALSE(request.GetPushFlag());
    EXPECT_EQ(7u, request.GetEffectType());
}

// EffectAllocationRequestMessage derives from EffectAllocationMessage, yet a handler registered
// for the parent does not receive it. Matching by inheritance would put a second entry in the
// deliveries list.
TEST(HandOverMessages, DispatchFollowsTheExactClass)
{
    MessagePort port(2);
    port.RegisterMessageOfType(EffectAllocationRequestMessage::TheClass(), MessagePort::kDefaultPoolSize);
    port.RegisterMessageOfType(EffectAllocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
    port.RegisterMessageOfType(StepRecordMessage::TheClass(), MessagePort::kDefaultPoolSize);
    CountingHandler deliveries, requests, records;
    port.RegisterSynthHandler(EffectAllocationMessage::TheClass(), &deliveries);
    port.RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), &requests);
    port.RegisterSynthHandler(StepRecordMessage::TheClass(), &records);
    // Without this the port refuses messages to the editor and PostMessageToEditor returns false.
    port.SetEditorMessagingEnabled(true);

    // A request posted towards the synth is not seen by the delivery handler.
    EffectAllocationRequestMessage* request = port.GetMessageOfClass<EffectAllocationRequestMessage>();
    port.PostMessageToSynth(request);
    // The queue holds a reference of its own, so the sender gives up its reference straight after
    // posting.
    request->Release();
    EffectAllocationMessage* delivery = port.GetMessageOfClass<EffectAllocationMessage>();
    port.PostMessageToSynth(delivery);
    delivery->Release();
    StepRecordMessage* record = port.GetMessageOfClass<StepRecordMessage>();
    record->GetStep().SetStepOn();
    record->GetStep().SetGraphStatus(Step::e_velocity, 0.75f);
    record->SetIndicies(3, 0, -1, 5, 0, 12);
    port.PostMessageToSynth(record);
    record->Release();
    port.ProcessSynthMessages();
    // Two messages of the effect family were posted to the synth, but only the one of the exact
    // class arrived.
    EXPECT_EQ((std::vector<const VClass*>{EffectAllocationMessage::TheClass()}), deliveries.received);
    EXPECT_EQ((std::vector<const VClass*>{StepRecordMessage::TheClass()}), records.received);
    EXPECT_TRUE(requests.received.empty());

    request = port.GetMessageOfClass<EffectAllocationRequestMessage>();
    EXPECT_TRUE(port.PostMessageToEditor(request));
    request->Release();
    port.ProcessEditorMessages();
    EXPECT_EQ((std::vector<const VClass*>{EffectAllocationRequestMessage::TheClass()}), requests.received);
}

// ---- objects carried by messages die on the editor thread only

namespace {

// Records whether it was destroyed on the audio-like thread.
std::thread::id g_audioThreadId;
// Atomic because the destructor that counts can run on either thread.
std::atomic<int> g_probesDestroyedOnAudioThread{0};
std::atomic<int> g_probesDestroyedElsewhere{0};

// The destructor compares the running thread with the one OnAudioThread noted last, which turns a
// release on the wrong thread into a number the test can check.
class ThreadProbe : public VObject
{
    V_DECLARE_CLASS(ThreadProbe)
public:
    ThreadProbe() : VObject(TheClass()) {}
    ~ThreadProbe() override
    {
        if (std::this_thread::get_id() == g_audioThreadId)
            g_probesDestroyedOnAudioThread.fetch_add(1);
        else
            g_probesDestroyedElsewhere.fetch_add(1);
    }
    static ThreadProbe* New() { return new ThreadProbe(); }
};
V_DEFINE_CLASS(ThreadProbe, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ThreadProbe)

// Runs the work on a thread of its own, standing for the audio thread.
template <class Work>
void OnAudioThread(Work work)
{
    // The join comes before the return, so the work may capture the test's locals by reference and
    // the test may read the results without further locking.
    std::thread audio([&] {
        g_audioThreadId = std::this_thread::get_id();
        work();
    });
    audio.join();
}

// What an audio-thread sender does: fill the message with (or without) an object.
void HandBack(Message* message, VObject* object)
{
    // The message takes over the caller's reference; a null object leaves it empty. The other
    // fillers follow the same contract, so the test can call any of them through one function
    // pointer.
    static_cast<DeallocationMessage*>(message)->AdoptObject(object);
}
// The value retains the object, so the caller's reference is dropped to leave the message as sole
// owner. Without an object a plain number goes in, which must not count as something carried.
void PutInValue0(Message* message, VObject* object)
{
    message->GetValue0().SetValueToObject(object);
    if (object != nullptr)
        object->Release();
    else
        message->GetValue0().SetValueToInt(0);
}
// The same contract as PutInValue0, with the second value and a float as the plain content.
void PutInValue1(Message* message, VObject* object)
{
    message->GetValue1().SetValueToObject(object);
    if (object != nullptr)
        object->Release();
    else
        message->GetValue1().SetValueToFloat(0.5f);
}

// SetPattern adds a reference, so the caller's is released here and the pattern then belongs to
// the message alone.
void GivePattern(Message* message, VObject* pattern)
{
    static_cast<TrackAllocationMessage*>(message)->SetPattern(static_cast<StepPattern*>(pattern));
    if (pattern != nullptr)
        pattern->Release();
}

VObject* NewProbe()
{
    return ThreadProbe::New();
}
// Returns the base type, like NewProbe, so that it fits the make pointer of a test case.
VObject* NewPattern()
{
    return StepPattern::New();
}

// Fills the editor-bound queue with messages of a class that has no pool.
void FillEditorQueue(MessagePort& port)
{
    MessagePort::MessageRing* queue = port.GetEditorQueue();
    // Editor messaging must already be enabled, or the first post is refused. Once the queue is at
    // its capacity, the next post to the editor returns false, which is the state the caller
    // wants.
    while (queue->UsedCount() < queue->Capacity()) {
        Message* filler = port.GetAllocatableMessage(StepRecordMessage::TheClass());
        ASSERT_TRUE(port.PostMessageToEditor(filler));
        filler->Release();
    }
}

} // namespace

// Each case sends two objects through the audio thread in messages that find no lasting receiver.
// The messages must wait in the orphan queue with their objects, the audio thread must neither
// allocate nor destroy, and the editor's tick must then free the objects and refill the pool.
TEST(HandOverMessages, CarriedObjectsAreNeverFreedOnTheAudioThread)
{
    // With the editor closed, messaging is never enabled and posts are refused; with the queue
    // full, it is enabled but has no room; in the third route the synth's handler sees the message
    // and keeps nothing.
    enum Route { e_editorClosed, e_editorQueueFull, e_processedBySynth };
    struct Case
    {
        const char* name;
        const VClass* messageClass;
        void (*fill)(Message*, VObject*);
        Route route;
        // The defaults serve the probe rows; only the pattern rows name another maker and class.
        VObject* (*make)() = NewProbe;
        const VClass* objectClass = ThreadProbe::TheClass();
    };
    const Case kCases[] = {
        {"deallocation, editor closed", DeallocationMessage::TheClass(), HandBack, e_editorClosed},
        {"deallocation, editor queue full", DeallocationMessage::TheClass(), HandBack, e_editorQueueFull},
        {"deallocation, processed by the synth", DeallocationMessage::TheClass(), HandBack, e_processedBySynth},
        {"value 0, editor closed", Message::TheClass(), PutInValue0, e_editorClosed},
        {"value 0, editor queue full", Message::TheClass(), PutInValue0, e_editorQueueFull},
        {"value 0, processed by the synth", Message::TheClass(), PutInValue0, e_processedBySynth},
        {"track value 1, editor closed", TrackAllocationMessage::TheClass(), PutInValue1, e_editorClosed},
        {"track value 1, editor queue full", TrackAllocationMessage::TheClass(), PutInValue1, e_editorQueueFull},
        {"track value 1, processed by the synth", TrackAllocationMessage::TheClass(), PutInValue1,
         e_processedBySynth},
        {"track pattern, editor closed", TrackAllocationMessage::TheClass(), GivePattern, e_editorClosed, NewPattern,
         StepPattern::TheClass()},
        {"track pattern, editor queue full", TrackAllocationMessage::TheClass(), GivePattern, e_editorQueueFull,
         NewPattern, StepPattern::TheClass()},
    };
    // Four messages in each pool; two go out carrying objects.
    constexpr int kPooled = 4;
    constexpr int kCarried = 2;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only ThreadProbe reports the thread it died on. Patterns are judged by their live count
        // alone.
        const bool probes = c.objectClass == ThreadProbe::TheClass();
        const int liveBefore = c.objectClass->LiveCount();
        g_probesDestroyedOnAudioThread.store(0);
        g_probesDestroyedElsewhere.store(0);
        MessagePort port(2);
        // Plain Message is not registered here, though some cases use it; the pool checks below
        // depend on the port already having a pool of four for it.
        port.RegisterMessageOfType(DeallocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
        port.RegisterMessageOfType(TrackAllocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
        CountingHandler synth;
        // Room is reserved up front, because the handler's push_back runs inside the block that
        // forbids allocation.
        synth.received.reserve(16);
        port.RegisterSynthHandler(c.messageClass, &synth);
        if (c.route == e_editorQueueFull) {
            port.SetEditorMessagingEnabled(true);
            FillEditorQueue(port);
        }
        // Made on the editor thread; the audio thread only passes them on.
        std::vector<VObject*> objects;
        // Created before the audio thread starts, since creating an object allocates.
        for (int i = 0; i < kCarried; ++i)
            objects.push_back(c.make());
        if (c.route == e_processedBySynth) {
            // Commands carrying objects that no synth handler keeps.
            for (VObject* object : objects) {
                Message* message = port.GetMessage(c.messageClass);
                ASSERT_NE(nullptr, message);
                c.fill(message, object);
                port.PostMessageToSynth(message);
                message->Release();
            }
        }

        OnAudioThread([&] {
            EXPECT_NO_ALLOCATION({
                if (c.route == e_processedBySynth) {
                    // Handling ends with the message being let go on this thread, which is the
                    // moment its object could be freed in the wrong place.
                    port.ProcessSynthMessages();
                } else {
                    for (VObject* object : objects) {
                        Message* message = port.GetMessage(c.messageClass);
                        if (message == nullptr)
                            continue;
                        c.fill(message, object);
                        // Refused on both of these routes. The Release below then gives up the
                        // sender's reference, and the object must survive it.
                        EXPECT_FALSE(port.PostMessageToEditor(message));
                        message->Release();
                    }
                }
                // The audio thread goes on taking, filling, posting and
                // returning messages: none it gets still carries anything.
                for (int i = 0; i < 3 * kPooled; ++i) {
                    // Twelve turns over the two messages still in the pool, so each recycled
                    // message can come round again. One of the parked pair turning up here would
                    // fail the check below.
                    Message* message = port.GetMessage(c.messageClass);
                    if (message == nullptr)
                        continue;
                    EXPECT_FALSE(message->CarriesObjects());
                    c.fill(message, nullptr);
                    // Alternates the two ways back to the pool: a post that is refused, and a
                    // direct disposal. An empty message must not end up in the orphan queue by
                    // either.
                    if (i % 2 == 0)
                        port.PostMessageToEditor(message);
                    else
                        port.DisposeOfMessage(message);
                    message->Release();
                }
            });
        });

        EXPECT_EQ(0, g_probesDestroyedOnAudioThread.load());
        // Both objects are still alive, each inside its parked message.
        EXPECT_EQ(liveBefore + kCarried, c.objectClass->LiveCount()) << "nothing freed yet";
        EXPECT_EQ(kCarried, port.GetOrphanQueue()->UsedCount());
        // Four pooled less two parked leaves two; the empty messages used in the loop have all
        // come back.
        EXPECT_EQ(kPooled - kCarried, port.GetPool(c.messageClass)->UsedCount());
        if (c.route == e_processedBySynth) {
            // The handler did receive both messages, so the objects outlived a real delivery and
            // not a skipped one.
            EXPECT_EQ(static_cast<size_t>(kCarried), synth.received.size());
        }

        // The editor's next tick frees them, on its own thread, and returns
        // the emptied messages to their pool.
        port.ProcessEditorMessages();
        // Empties the orphan queue: the carried objects are released on this thread, and the
        // messages go back to their pool.
        port.DeallocateDisposableMessages();
        EXPECT_EQ(liveBefore, c.objectClass->LiveCount());
        if (probes) {
            EXPECT_EQ(kCarried, g_probesDestroyedElsewhere.load());
        }
        EXPECT_EQ(0, port.GetOrphanQueue()->UsedCount());
        EXPECT_EQ(kPooled, port.GetPool(c.messageClass)->UsedCount());
        EXPECT_EQ(0u, port.GetNumberOfOrphansLost());
        std::vector<Message*> pooled;
        // The pool is drained first and refilled afterwards. Handing each message back inside this
        // loop would keep the pool from running dry, and the loop would not end.
        while (Message* message = port.GetMessage(c.messageClass))
            pooled.push_back(message);
        for (Message* message : pooled) {
            EXPECT_FALSE(message->CarriesObjects());
            port.DisposeOfMessage(message);
            message->Release();
        }
    }
    EXPECT_EQ(0, g_probesDestroyedOnAudioThread.load());
}

TEST(HandOverMessages, EditorSideRecyclingEmptiesTheValues)
{
    // What the editor receives and lets go of must not travel back to the
    // audio thread in the recycled message.
    const int liveBefore = ThreadProbe::TheClass()->LiveCount();
    MessagePort port(2);
    port.RegisterMessageOfType(DeallocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
    port.SetEditorMessagingEnabled(true);
    CountingHandler editor;
    // Dispatch goes by exact class, so this handler gets the plain message but not the
    // DeallocationMessage posted below. That leaves one handled and one unhandled message to
    // recycle.
    port.RegisterEditorHandler(Message::TheClass(), &editor);
    SValue text;
    text.SetValueToString(VString("pattern name"));
    ThreadProbe* probe = ThreadProbe::New();
    // The message keeps its own reference to the probe, which is why the test can release its
    // reference on the next line.
    EXPECT_TRUE(port.PostGlobalMessageToEditor(MessageType::e_updatePatternName, SValue(probe), SValue(3), text));
    probe->Release();
    // A deallocation that nobody handles on the editor side.
    DeallocationMessage* handed = port.GetMessageOfClass<DeallocationMessage>();
    handed->AdoptObject(ThreadProbe::New());
    // The same object is now held twice by one message, as the handed-over object and as a value.
    // Emptying only one of the two would leave it alive.
    handed->GetValue2().SetValueToObject(handed->GetObject());
    EXPECT_TRUE(port.PostMessageToEditor(handed));
    handed->Release();
    EXPECT_EQ(liveBefore + 2, ThreadProbe::TheClass()->LiveCount());

    port.ProcessEditorMessages();
    EXPECT_EQ(1u, editor.received.size());
    // ProcessEditorMessages alone has freed both objects. It runs on the editor's side, so nothing
    // needs to be parked for a later DeallocateDisposableMessages.
    EXPECT_EQ(liveBefore, ThreadProbe::TheClass()->LiveCount());
    EXPECT_EQ(0, port.GetOrphanQueue()->UsedCount());
    for (const VClass* messageClass : {Message::TheClass(), DeallocationMessage::TheClass()}) {
        std::vector<Message*> pooled;
        while (Message* message = port.GetMessage(messageClass))
            pooled.push_back(message);
        // A full pool of four shows that the posted message of each class came back.
        EXPECT_EQ(4u, pooled.size()) << messageClass->Name();
        for (Message* message : pooled) {
            EXPECT_FALSE(message->CarriesObjects()) << messageClass->Name();
            // Plain values are left as they were.
            port.DisposeOfMessage(message);
            message->Release();
        }
    }
}

// When the orphan queue has no room, the port has nowhere to park a message that still carries an
// object. It then leaves a reference standing and counts the loss, because freeing on the audio
// thread would be worse than leaking.
TEST(HandOverMessages, AFullOrphanQueueKeepsTheMessageAliveRatherThanFreeIt)
{
    const int liveBefore = ThreadProbe::TheClass()->LiveCount();
    g_probesDestroyedOnAudioThread.store(0);
    MessagePort port(2);
    port.RegisterMessageOfType(DeallocationMessage::TheClass(), MessagePort::kDefaultPoolSize);
    MessagePort::MessageRing* orphans = port.GetOrphanQueue();
    // Fill the orphan queue with messages of the editor's own making.
    for (int i = orphans->Capacity(); i > 0; --i) {
        // Made directly and not taken from the pool, so the queue can be filled beyond the four
        // pooled messages while the pool stays full for the steps below.
        DeallocationMessage* message = DeallocationMessage::New();
        message->AdoptObject(ThreadProbe::New());
        port.DisposeOfMessage(message);
        message->Release();
    }
    const int parked = orphans->UsedCount();
    ASSERT_EQ(orphans->Capacity(), parked);

    // Editor messaging was never enabled on this port, so both posts below are refused. The first
    // message is empty and needs no place in the orphan queue, so the full queue does it no harm.
    DeallocationMessage* lost = nullptr;
    OnAudioThread([&] {
        EXPECT_NO_ALLOCATION({
            lost = port.GetMessageOfClass<DeallocationMessage>();
            lost->AdoptObject(nullptr);
            EXPECT_FALSE(port.PostMessageToEditor(lost));
            lost->Release();
        });
    });
    // An empty message is not orphaned: it went back to its pool.
    EXPECT_EQ(0u, port.GetNumberOfOrphansLost());

    // Created on the test's thread, so the measured block only passes the pointer on.
    ThreadProbe* object = ThreadProbe::New();
    OnAudioThread([&] {
        EXPECT_NO_ALLOCATION({
            lost = port.GetMessageOfClass<DeallocationMessage>();
            lost->AdoptObject(object);
            EXPECT_FALSE(port.PostMessageToEditor(lost));
            lost->Release();
        });
    });
    // The sender has released its reference and yet the count of the message is 1: that reference
    // is the one the port left standing, and it keeps the probe alive too.
    EXPECT_EQ(1u, port.GetNumberOfOrphansLost());
    EXPECT_EQ(0, g_probesDestroyedOnAudioThread.load());
    EXPECT_EQ(1u, lost->RetainCount()) << "kept alive on purpose";
    EXPECT_EQ(object, lost->GetObject());
    // The queue still holds what it held before, so no parked message was pushed out to make room.
    EXPECT_EQ(parked, orphans->UsedCount());

    // Frees the probes of the parked messages only. The lost message is in no queue, so this call
    // cannot reach it.
    port.DeallocateDisposableMessages();
    EXPECT_EQ(liveBefore + 1, ThreadProbe::TheClass()->LiveCount()) << "only the lost one's object lives on";
    // Let the test, standing for the editor thread, reclaim it.
    lost->Release();
    // The release above took the count from 1 to 0, which destroyed the message and, with it, the
    // last probe.
    EXPECT_EQ(liveBefore, ThreadProbe::TheClass()->LiveCount());
}

} // namespace HandOverMessageTests_
