// Two threads shaped like the instrument's: an audio-like thread that
// processes the synth-bound queue, posts notifications and hands objects
// back, and an editor-like thread that ticks like the editor's timer and
// sends commands, some carrying new objects. Together they exchange a
// million messages (BRONTEL_HANDOVER_MESSAGES overrides the number).
//
// Checked: every object is destroyed exactly once and nothing leaks; a
// message is lost only when its post fails, and every failure is counted;
// messages arrive in the order they were posted; the audio-like thread
// never frees an object, not even one whose hand-over was lost (that message
// waits for the editor-like thread, which frees the object), and no message
// carrying an object ever had to be given up because there was nowhere to
// park it.
// Built as a program of its own so the ThreadSanitizer run picks it by label.

#include "core/HandOverMessages.h"
#include "core/MemoryManager.h"
#include "core/MessagePort.h"

#include "model/Step.h"

#include "VFoundation/VObjectArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

thread_local bool tl_isAudioThread = false;

std::atomic<int>* g_destroyed = nullptr;
std::atomic<long> g_freedOnAudioThread{0};

// A handed-over object that reports its own destruction.
class StressObject : public VObject
{
    V_DECLARE_CLASS(StressObject)
public:
    explicit StressObject(int id = -1) : VObject(TheClass()), m_id(id) {}
    ~StressObject() override
    {
        if (g_destroyed != nullptr && m_id >= 0)
            g_destroyed[m_id].fetch_add(1, std::memory_order_relaxed);
        if (tl_isAudioThread)
            g_freedOnAudioThread.fetch_add(1, std::memory_order_relaxed);
    }
    static StressObject* New() { return new StressObject(); }

private:
    int m_id;
};
V_DEFINE_CLASS(StressObject, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(StressObject)

long MessageBudget()
{
    const char* text = std::getenv("BRONTEL_HANDOVER_MESSAGES");
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? value : 1000000;
}

// The audio-like side: handles synth-bound messages, returns every object
// that arrives in a value, and posts numbered notifications.
class AudioSide : public IMessageHandler
{
public:
    explicit AudioSide(MessagePort& port) : m_port(port) { m_pending.reserve(kPendingCapacity); }

    void HandleMessage(Message* message) override
    {
        ++received;
        const int sequence = message->GetValue1().ValueAsInt();
        if (sequence <= m_lastSequence)
            ++outOfOrder;
        m_lastSequence = sequence;
        VObject* object = message->GetValue0().ValueAsMutableObject();
        if (object == nullptr)
            return;
        // Take the object out of the message: it is ours to hand back.
        object->Retain();
        message->GetValue0().SetValueToObject(nullptr);
        ++objectsReceived;
        if (!ReturnObject(object))
            KeepForLater(object);
    }

    // As the instrument returns objects: in a pooled DeallocationMessage.
    bool ReturnObject(VObject* object)
    {
        DeallocationMessage* message = m_port.GetMessageOfClass<DeallocationMessage>();
        if (message == nullptr)
            return false;
        message->AdoptObject(object);
        if (!m_port.PostMessageToEditor(message))
            ++deallocationsLost;
        message->Release();
        return true;
    }

    void KeepForLater(VObject* object)
    {
        if (m_pending.size() < kPendingCapacity)
            m_pending.push_back(object);
        else
            ++pendingOverflow;
    }

    void RetryPending()
    {
        while (!m_pending.empty() && ReturnObject(m_pending.back()))
            m_pending.pop_back();
    }

    bool HasPending() const { return !m_pending.empty(); }

    // Whatever could not be returned when the threads stop.
    void ReleasePending()
    {
        for (VObject* object : m_pending)
            object->Release();
        m_pending.clear();
    }

    long received = 0;
    long objectsReceived = 0;
    long outOfOrder = 0;
    long deallocationsLost = 0;
    long pendingOverflow = 0;

private:
    static constexpr std::size_t kPendingCapacity = 1 << 16;
    MessagePort& m_port;
    std::vector<VObject*> m_pending;
    int m_lastSequence = -1;
};

// The editor-like side's receiver of notifications.
class EditorSide : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        ++received;
        const int sequence = message->GetValue0().ValueAsInt();
        if (sequence <= m_lastSequence)
            ++outOfOrder;
        m_lastSequence = sequence;
    }
    long received = 0;
    long outOfOrder = 0;

private:
    int m_lastSequence = -1;
};

} // namespace

TEST(HandOverStress, AMillionMessagesBetweenAnAudioAndAnEditorThread)
{
    const long budget = MessageBudget();
    // Half the messages each way; every fourth command carries an object,
    // every eighth of those a step array.
    const long synthPosts = budget / 2;
    const long editorPosts = budget - synthPosts;
    const int maxObjects = static_cast<int>(synthPosts / 4 + 1);
    std::unique_ptr<std::atomic<int>[]> destroyed(new std::atomic<int>[static_cast<std::size_t>(maxObjects)]);
    for (int i = 0; i < maxObjects; ++i)
        destroyed[i].store(0);
    g_destroyed = destroyed.get();
    g_freedOnAudioThread.store(0);

    const int stepsBefore = Step::TheClass()->LiveCount();
    const int messagesBefore = Message::TheClass()->LiveCount();
    const int objectsBefore = StressObject::TheClass()->LiveCount();

    auto* port = new MessagePort(MessagePort::kDefaultCapacity);
    for (const VClass* c : {DeallocationMessage::TheClass(), EffectAllocationRequestMessage::TheClass(),
                            TrackAllocationMessage::TheClass(), EffectAllocationMessage::TheClass(),
                            StepRecordMessage::TheClass()})
        port->RegisterMessageOfType(c, MessagePort::kDefaultPoolSize);
    auto* memory = new MemoryManager(port);
    AudioSide audio(*port);
    EditorSide editor;
    port->RegisterSynthHandler(Message::TheClass(), &audio);
    port->RegisterEditorHandler(DeallocationMessage::TheClass(), memory);
    port->RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), memory);
    port->RegisterEditorHandler(Message::TheClass(), &editor);

    std::atomic<bool> editorDone{false};
    std::atomic<bool> audioDone{false};

    // Editor-side tallies.
    long commandsPosted = 0;
    long commandsWithoutMessage = 0;
    int objectsMade = 0;
    // Audio-side tallies.
    long notificationsPosted = 0;
    long notificationsLost = 0;
    long notificationsWithoutMessage = 0;

    std::thread audioThread([&] {
        tl_isAudioThread = true;
        long posted = 0;
        for (;;) {
            port->ProcessSynthMessages();
            audio.RetryPending();
            for (int i = 0; i < 16 && posted < editorPosts; ++i) {
                // No pooled message: nothing is sent, and the next pass tries again.
                Message* message = port->GetMessage(Message::TheClass());
                if (message == nullptr) {
                    ++notificationsWithoutMessage;
                    break;
                }
                ++posted;
                message->SetMessageType(MessageType::e_updatePatternPosition);
                message->GetValue0().SetValueToInt(static_cast<int>(posted));
                if (port->PostMessageToEditor(message))
                    ++notificationsPosted;
                else
                    ++notificationsLost;
                message->Release();
            }
            if (posted >= editorPosts && editorDone.load(std::memory_order_acquire) &&
                port->GetSynthQueue()->UsedCount() == 0 && !audio.HasPending())
                break;
            std::this_thread::yield();
        }
        audioDone.store(true, std::memory_order_release);
    });

    std::thread editorThread([&] {
        long sent = 0;
        auto tick = [&] {
            memory->CleanMemory();
            port->ProcessEditorMessages();
            memory->DoPoolAllocation();
            port->DeallocateDisposableMessages();
        };
        long passes = 0;
        while (!audioDone.load(std::memory_order_acquire)) {
            // Now and then a slow frame, as a busy user interface has: the
            // editor-bound queue backs up meanwhile.
            if (++passes % 512 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            tick();
            // The editor opens a while after the start: until then every
            // editor-bound post fails.
            if (passes == 64)
                port->SetEditorMessagingEnabled(true);
            // Mostly commands are sent while the queue has room for them; in
            // one stretch of four the editor floods it with messages of its
            // own making, and the queue runs full.
            const MessagePort::MessageRing* queue = port->GetSynthQueue();
            const bool flood = (passes / 256) % 4 == 3;
            const bool room = flood || queue->UsedCount() < queue->Capacity() - 8;
            for (int i = 0; room && i < 16 && sent < synthPosts; ++i, ++sent) {
                Message* message = port->GetAllocatableMessage(Message::TheClass());
                message->SetMessageType(MessageType::e_setStepOn);
                message->SetIndicies(static_cast<int>(sent % 8), -1, -1, 0, 0, static_cast<int>(sent % 32));
                message->GetValue1().SetValueToInt(static_cast<int>(sent));
                if (sent % 4 == 0 && objectsMade < maxObjects) {
                    VObject* object;
                    if (objectsMade % 8 == 0) {
                        VObjectArrayTmpl<Step>* steps = VObjectArrayTmpl<Step>::NewTyped();
                        memory->DoAllocateSteps(3, *steps);
                        object = steps;
                        ++objectsMade;
                    } else {
                        object = new StressObject(objectsMade++);
                    }
                    message->GetValue0().SetValueToObject(object);
                    object->Release();
                } else {
                    message->GetValue0().SetValueToInt(0);
                }
                port->PostMessageToSynth(message);
                message->Release();
                ++commandsPosted;
            }
            if (sent >= synthPosts)
                editorDone.store(true, std::memory_order_release);
            std::this_thread::yield();
        }
        // Objects handed back during the last passes.
        tick();
        tick();
    });

    audioThread.join();
    editorThread.join();
    (void)commandsWithoutMessage;

    const long commandsLost = static_cast<long>(port->GetNumberOfSynthPostsLost());
    const long editorLost = static_cast<long>(port->GetNumberOfEditorPostsLost());
    const unsigned orphansLost = port->GetNumberOfOrphansLost();

    // Every post either arrived or was counted as lost.
    EXPECT_EQ(commandsPosted, audio.received + commandsLost);
    EXPECT_EQ(notificationsPosted, editor.received);
    EXPECT_EQ(editorLost, notificationsLost + audio.deallocationsLost);
    EXPECT_EQ(0, audio.outOfOrder);
    EXPECT_EQ(0, editor.outOfOrder);
    EXPECT_EQ(0, audio.pendingOverflow);
    EXPECT_EQ(synthPosts, commandsPosted);

    // A lost command or deallocation leaves its object in the message, which
    // waits for the editor-like thread instead of going back to a pool where
    // the audio-like thread would let go of the object when filling it again.
    EXPECT_EQ(0, g_freedOnAudioThread.load());
    EXPECT_EQ(0u, orphansLost);

    // Shut down as the instrument does.
    audio.ReleasePending();
    port->FlushEditorMessagesToSpecificHandler(memory);
    delete port;
    memory->CleanMemory();
    delete memory;

    for (int i = 0; i < objectsMade; ++i) {
        if (i % 8 == 0)
            continue; // step arrays: counted through the steps below
        ASSERT_EQ(1, destroyed[i].load()) << "object " << i;
    }
    EXPECT_EQ(objectsBefore, StressObject::TheClass()->LiveCount());
    EXPECT_EQ(stepsBefore, Step::TheClass()->LiveCount());
    EXPECT_EQ(messagesBefore, Message::TheClass()->LiveCount());
    g_destroyed = nullptr;

    RecordProperty("commandsLost", static_cast<int>(commandsLost));
    RecordProperty("notificationsLost", static_cast<int>(notificationsLost));
    RecordProperty("deallocationsLost", static_cast<int>(audio.deallocationsLost));
    std::printf("commands %ld (lost %ld), notifications %ld (lost %ld, no message %ld), objects %d "
                "(returned %ld, deallocations lost %ld, freed on the audio thread %ld, orphans lost %u)\n",
                commandsPosted, commandsLost, notificationsPosted + notificationsLost, notificationsLost,
                notificationsWithoutMessage, objectsMade, audio.objectsReceived, audio.deallocationsLost,
                g_freedOnAudioThread.load(), orphansLost);
}
