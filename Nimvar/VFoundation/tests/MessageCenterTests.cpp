/*
 * Exercises a message centre that copies posted messages and connection changes into a fixed stock
 * of records and carries them out later, in a serving pass. Tests post with the delayed calls,
 * then either run a pass by hand with SendDelayedCommands or start the centre so that a job serves
 * from its own thread, and finally read what ReceivingMessenger recorded. StopCenter ends both
 * serving and posting. Objects are reference counted, so retain counts show who still holds what,
 * and the fixture compares live object counts before and after each test.
 */
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VGarbageCan.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VMessageCenter.h"
#include "VFoundation/VMessenger.h"
#include "VFoundation/VThread.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MessageCenterTests_ {

namespace {

// Bounds the polling in WaitForCount, so a delivery that never comes fails the test instead of
// hanging the run.
constexpr auto kHangLimit = std::chrono::seconds(10);

// Records what arrives, from whichever thread delivers it.
class ReceivingMessenger : public VMessenger
{
public:
    // Messages are numbered from 0, so with the defaults 0 to 3 are valid inlets and outlets, and
    // tests use 4 or 9 as out of range.
    explicit ReceivingMessenger(int inlets = 4, int outlets = 4)
    {
        for (int i = 0; i < inlets; ++i)
            AddMessage(true, i);
        for (int i = 0; i < outlets; ++i)
            AddMessage(false, i);
    }

    // Runs on the delivering thread and keeps m_lock for the whole call, so the parallel vectors
    // stay the same length for any reader that takes the lock. The rounding mode is read here
    // because it belongs to the thread that delivers.
    bool MessageReceive(VMessage* message) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_identifiers.push_back(message->GetIdentifier());
        m_values.push_back(message->GetFirstValue().ValueAsFloat());
        m_named.push_back(message->HasName());
        m_roundings.push_back(std::fegetround());
        // Sleeping after the entry is stored but under the lock means Count() on another thread
        // blocks until the slow receive is over.
        if (m_sleepMs > 0)
            VThread::Sleep(m_sleepMs);
        return true;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_identifiers.size();
    }
    // Returns true once at least n messages have arrived, so it cannot reveal duplicates. Callers
    // that need an exact number compare Count() afterwards.
    bool WaitForCount(size_t n)
    {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (Count() < n) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            VThread::Sleep(2);
        }
        return true;
    }
    // Returns -1 when the outlet has no connection table yet and 0 when it has one that is empty.
    // An outlet that was connected and then disconnected therefore gives 0, while an untouched one
    // gives -1.
    int ConnectionCount(int outlet) const
    {
        if (m_pConnections == nullptr || outlet >= m_pConnections->Count())
            return -1;
        VObjectArray* connections = static_cast<VObjectArray*>(m_pConnections->ObjectAtIndex(outlet));
        return connections != nullptr ? connections->Count() : -1;
    }
    // Checks nothing, so the outlet must already have a table with an entry at i. Tests make sure
    // the connection exists before they call it.
    VConnectionTuple* Connection(int outlet, int i) const
    {
        return static_cast<VConnectionArray*>(m_pConnections->ObjectAtIndex(outlet))->ObjectAtIndex(i);
    }

    std::mutex m_lock;
    std::vector<int> m_identifiers;
    std::vector<float> m_values;
    std::vector<bool> m_named;
    std::vector<int> m_roundings;
    int m_sleepMs = 0;

private:
    void AddMessage(bool receivable, int i)
    {
        VMessage* message = new VMessage(i, "m", SValue(0.0f), SValue());
        if (receivable)
            AddReceivableMessage(message);
        else
            AddSendableMessage(message);
        // Drops the reference that came from new, which leaves the messenger's own list to keep
        // the message alive.
        message->Release();
    }
};

// Every messenger and centre a test makes is gone at its end.
class MessageCenterTest : public ::testing::Test
{
protected:
    // The counts cover a whole class, not one test, so a baseline is taken here rather than
    // expecting zero at the end.
    void SetUp() override
    {
        m_centresBefore = VMessageCenter::TheClass()->LiveCount();
        m_messengersBefore = VMessenger::TheClass()->LiveCount();
        m_threadsBefore = VThread::TheClass()->LiveCount();
    }
    // Also runs when an ASSERT has left the test body early and skipped its releases, so a
    // leftover count may just follow from an earlier failure.
    void TearDown() override
    {
        EXPECT_EQ(m_centresBefore, VMessageCenter::TheClass()->LiveCount()) << "a centre was left";
        EXPECT_EQ(m_messengersBefore, VMessenger::TheClass()->LiveCount()) << "a messenger was left";
        EXPECT_EQ(m_threadsBefore, VThread::TheClass()->LiveCount()) << "a worker was left";
    }

    // The caller owns the returned reference and has to release it before the test ends.
    static ReceivingMessenger* NewReceiver(const char* name)
    {
        ReceivingMessenger* messenger = new ReceivingMessenger();
        messenger->SetMessengerName(name);
        return messenger;
    }

    int m_centresBefore = 0;
    int m_messengersBefore = 0;
    int m_threadsBefore = 0;
};

// ---- records and classes

TEST_F(MessageCenterTest, FactoryCentreHasItsFullStockOfRecords)
{
    // Creation by class name passes no constructor arguments, so 8192 is the default capacity,
    // with every record free at first.
    VObject* made = VClass::ClassForClassName("VMessageCenter")->NewInstance();
    ASSERT_NE(nullptr, made);
    VMessageCenter* centre = static_cast<VMessageCenter*>(made);
    EXPECT_EQ(8192, centre->Capacity());
    EXPECT_EQ(8192, centre->FreeCommandCount());
    EXPECT_EQ(0, centre->CommandCountMin());
    EXPECT_EQ(nullptr, centre->GetCriticalSection());
    EXPECT_DOUBLE_EQ(0.1, centre->GetDeliveryInterval());
    EXPECT_FALSE(centre->IsDelivered());
    centre->Release();

    // The base delayer cannot be made through its class and yields null, whereas the command
    // record class further down can.
    EXPECT_EQ(nullptr, VCommandDelayer::TheClass()->NewInstance());
    EXPECT_STREQ("VCommandDelayer", VMessageCenter::TheClass()->Parent()->Name());
    VObject* command = VClass::ClassForClassName("VCommandTuple")->NewInstance();
    ASSERT_NE(nullptr, command);
    command->Release();
}

TEST_F(MessageCenterTest, CommandRecordsHoldTheirPartsUntilCleared)
{
    ReceivingMessenger* sender = NewReceiver("Sender");
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    VMessageCenter* centre = new VMessageCenter(1);
    VCommandTuple* command = VCommandTuple::New();
    EXPECT_EQ(VCommandTuple::eNone, command->GetKind());
    EXPECT_EQ(-1, command->GetOutlet());
    EXPECT_EQ(-1, command->GetInlet());

    // Each object named is retained once, so sender and centre go from 1 to 2.
    command->SetAndRetainConnect(sender, 1, centre, receiver, 2);
    EXPECT_EQ(VCommandTuple::eConnect, command->GetKind());
    EXPECT_EQ(sender, command->GetSender());
    EXPECT_EQ(centre, command->GetMessageCenter());
    EXPECT_EQ(2u, sender->RetainCount());
    EXPECT_EQ(2u, centre->RetainCount());

    // The roles are swapped and no centre is given. The earlier references are dropped as part of
    // setting, which is why the centre falls back to 1 without a separate clear.
    command->SetAndRetainDisconnect(receiver, 3, nullptr, sender, 0);
    EXPECT_EQ(VCommandTuple::eDisconnect, command->GetKind());
    EXPECT_EQ(1u, centre->RetainCount()) << "setting clears what was held";
    EXPECT_EQ(3, command->GetOutlet());

    // The message lives on the stack. The record takes a copy of its identifier and values, so it
    // does not depend on this object afterwards.
    VMessage message(5, "Named", SValue(0.5f), SValue(1));
    command->SetAndRetainMessage(receiver, &message);
    EXPECT_EQ(VCommandTuple::eMessage, command->GetKind());
    EXPECT_EQ(nullptr, command->GetSender());
    EXPECT_EQ(-1, command->GetInlet());
    EXPECT_EQ(5, command->GetMessage().GetIdentifier());
    EXPECT_FALSE(command->GetMessage().HasName()) << "the name is never copied";
    EXPECT_FLOAT_EQ(0.5f, command->GetMessage().GetFirstValue().ValueAsFloat());

    command->ClearAndRelease();
    EXPECT_EQ(VCommandTuple::eNone, command->GetKind());
    EXPECT_EQ(nullptr, command->GetReceiver());
    // Clearing also blanks the copied message: identifier -1 and a first value of unknown type, so
    // no old content is left in a reused record.
    EXPECT_EQ(-1, command->GetMessage().GetIdentifier());
    EXPECT_EQ(SValue::e_unknown, command->GetMessage().GetFirstValue().Type());
    EXPECT_EQ(1u, sender->RetainCount());
    EXPECT_EQ(1u, receiver->RetainCount());

    command->Release();
    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, LastReferencesGoToTheGarbageCanWhenOneIsSet)
{
    VGarbageCan* can = new VGarbageCan(4);
    VCommandTuple::SetGarbageCan(can);
    ReceivingMessenger* shared = NewReceiver("Shared");
    ReceivingMessenger* orphan = NewReceiver("Orphan");
    VCommandTuple* command = VCommandTuple::New();
    // The orphan now has two references, its creator's and the command's, and the release that
    // follows leaves the command's alone. The shared messenger keeps its creator's reference as
    // well.
    command->SetAndRetainConnect(shared, 0, nullptr, orphan, 0);
    orphan->Release(); // the command holds its last reference

    // Taken after the orphan's release, so this number still includes the orphan, which the
    // command keeps alive.
    const int liveBefore = VMessenger::TheClass()->LiveCount();
    command->ClearAndRelease();
    EXPECT_EQ(liveBefore, VMessenger::TheClass()->LiveCount()) << "the orphan waits in the can";
    EXPECT_EQ(1, can->GarbageCount());
    EXPECT_EQ(1u, shared->RetainCount()) << "a messenger others hold is simply released";
    EXPECT_EQ(0, can->OpenCount());

    // The can is set for the command class as a whole, so it is unset before its release;
    // otherwise later commands would still refer to it. Releasing the can then destroys the orphan
    // waiting inside, and the live count drops by one.
    VCommandTuple::SetGarbageCan(nullptr);
    can->Release();
    EXPECT_EQ(liveBefore - 1, VMessenger::TheClass()->LiveCount());

    // Without a can the last reference destroys at once.
    ReceivingMessenger* second = NewReceiver("Second");
    // A null message is accepted and the receiver is still retained. Creating the second messenger
    // brought the live count back to liveBefore, so its destruction on clearing gives liveBefore -
    // 1 again.
    command->SetAndRetainMessage(second, nullptr);
    second->Release();
    command->ClearAndRelease();
    EXPECT_EQ(liveBefore - 1, VMessenger::TheClass()->LiveCount());
    command->Release();
    shared->Release();
}

// ---- posting and serving by hand

TEST_F(MessageCenterTest, SmallCentreRefusesPostsUntilItHasServed)
{
    VMessageCenter* centre = new VMessageCenter(2);
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    VMessage message(1, "Level", SValue(0.25f), SValue());

    EXPECT_TRUE(centre->MessageDelay(receiver, &message));
    // The same message object is altered and posted again. Receiving 1 with 0.25 and then 2 with
    // 0.5 shows that each post took its own copy and that order is kept.
    message.SetIdentifier(2);
    message.SetFirstValue(SValue(0.5f));
    EXPECT_TRUE(centre->MessageDelay(receiver, &message));
    EXPECT_FALSE(centre->MessageDelay(receiver, &message)) << "no blank record left";
    // Connection commands draw on the same stock as messages, so this is refused as well. A
    // refused post must not keep a reference, which the retain count of 1 at the end confirms.
    EXPECT_FALSE(centre->ConnectDelayed(receiver, 0, centre, receiver, 0));
    // This count follows the commands waiting to be served: 2 after two accepted posts, 0 after
    // the pass.
    EXPECT_EQ(2, centre->CommandCountMin());
    EXPECT_EQ(0u, receiver->Count()) << "nothing is delivered before serving";

    EXPECT_EQ(2, centre->SendDelayedCommands());
    ASSERT_EQ(2u, receiver->Count());
    EXPECT_EQ((std::vector<int>{1, 2}), receiver->m_identifiers);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f}), receiver->m_values) << "each post copied the message";
    EXPECT_FALSE(receiver->m_named[0]);
    EXPECT_EQ(0, centre->CommandCountMin());
    EXPECT_EQ(2, centre->FreeCommandCount());
    EXPECT_EQ(0, centre->SendDelayedCommands());

    // The two served records are blank again, so a full centre accepts posts once it has been
    // served.
    EXPECT_TRUE(centre->MessageDelay(receiver, &message));
    EXPECT_EQ(1, centre->SendDelayedCommands());
    EXPECT_EQ(3u, receiver->Count());
    EXPECT_EQ(1u, receiver->RetainCount()) << "served commands let go of the receiver";
    centre->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, EveryPostAsksForAPassAndEveryPassMarksDelivery)
{
    VMessageCenter* centre = new VMessageCenter(4);
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    VMessage message(0, nullptr, SValue(1.0f), SValue());
    EXPECT_FALSE(centre->IsDelivered());
    // A pass with nothing queued serves 0 commands but still sets the delivered flag and the
    // delivery time.
    EXPECT_EQ(0, centre->SendDelayedCommands());
    EXPECT_TRUE(centre->IsDelivered());
    EXPECT_GT(centre->GetLastDeliveryTime(), 0.0);
    // Both times are on the same clock and the elapsed time is read later, so it cannot be the
    // smaller one.
    EXPECT_LE(centre->GetLastDeliveryTime(), centre->GetElapsedTime());

    EXPECT_TRUE(centre->MessageDelay(receiver, &message));
    EXPECT_FALSE(centre->IsDelivered());
    centre->SendDelayedCommands();
    EXPECT_TRUE(centre->IsDelivered());
    EXPECT_TRUE(centre->ConnectDelayed(receiver, 0, nullptr, receiver, 0));
    EXPECT_FALSE(centre->IsDelivered());
    EXPECT_TRUE(centre->DisconnectDelayed(receiver, 0, nullptr, receiver, 0));
    EXPECT_FALSE(centre->IsDelivered());
    // The connect and the disconnect name the same ends, so serving them in order leaves no
    // connection to remove before the releases.
    EXPECT_EQ(2, centre->SendDelayedCommands());
    centre->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, DelayedConnectionsAreMadeAndUnmadeWhenServed)
{
    VMessageCenter* centre = new VMessageCenter(8);
    ReceivingMessenger* sender = NewReceiver("Sender");
    ReceivingMessenger* receiver = NewReceiver("Receiver");

    EXPECT_TRUE(centre->ConnectDelayed(sender, 1, centre, receiver, 2));
    EXPECT_TRUE(centre->ConnectDelayed(sender, 3, nullptr, receiver, 0));
    // Posting does not check the ends. This outlet is beyond 3 and the next post has no sender,
    // yet both are queued and count towards the 4 served, although only two connections result.
    EXPECT_TRUE(centre->ConnectDelayed(sender, 9, nullptr, receiver, 0)) << "queued; refused when served";
    EXPECT_TRUE(centre->ConnectDelayed(nullptr, 0, nullptr, receiver, 0));
    EXPECT_EQ(-1, sender->ConnectionCount(1));
    EXPECT_EQ(4, centre->SendDelayedCommands());
    ASSERT_EQ(1, sender->ConnectionCount(1));
    EXPECT_EQ(centre, static_cast<VMessageCenter*>(sender->Connection(1, 0)->GetDelayer()));
    ASSERT_EQ(1, sender->ConnectionCount(3));
    EXPECT_EQ(nullptr, sender->Connection(3, 0)->GetDelayer());

    EXPECT_TRUE(centre->DisconnectDelayed(sender, 1, centre, receiver, 2));
    EXPECT_EQ(1, centre->SendDelayedCommands());
    // The table made for the outlet stays behind empty, hence 0 and not -1.
    EXPECT_EQ(0, sender->ConnectionCount(1));
    EXPECT_EQ(1, sender->ConnectionCount(3));

    sender->RemoveAllConnections();
    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, ImmediateCommandsCheckBothEnds)
{
    VMessageCenter* centre = new VMessageCenter(4);
    ReceivingMessenger* sender = NewReceiver("Sender"); // 4 inlets, 4 outlets
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    // Has no inlets or outlets at all, so even index 0 is out of range for it.
    VMessenger* bare = VMessenger::New();

    struct Case
    {
        const char* what;
        VMessenger* from;
        int outlet;
        VMessenger* to;
        int inlet;
    };
    // Each row spoils one end and keeps the other valid, so a refusal can be put down to that end.
    const Case refused[] = {
        {"outlet at the count", sender, 4, receiver, 0},
        {"inlet at the count", sender, 0, receiver, 4},
        {"negative outlet", sender, -1, receiver, 0},
        {"negative inlet", sender, 0, receiver, -1},
        {"sender without outlets", bare, 0, receiver, 0},
        {"receiver without inlets", sender, 0, bare, 0},
        {"no sender", nullptr, 0, receiver, 0},
        {"no receiver", sender, 0, nullptr, 0},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(centre->ConnectImmediate(c.from, c.outlet, centre, c.to, c.inlet));
        EXPECT_FALSE(centre->DisconnectImmediate(c.from, c.outlet, centre, c.to, c.inlet));
        EXPECT_FALSE(centre->ReconnectImmediate(c.from, c.outlet, centre, c.to, c.inlet));
    }
    // Getting -1 and not 0 shows that the refused calls did not even create a table for the
    // outlet.
    EXPECT_EQ(-1, sender->ConnectionCount(0)) << "nothing was connected";

    EXPECT_FALSE(centre->DisconnectImmediate(sender, 0, centre, receiver, 0)) << "no table";
    // Index 3 is the highest valid one at both ends, the counterpart of the refused 4.
    EXPECT_TRUE(centre->ConnectImmediate(sender, 3, centre, receiver, 3));
    EXPECT_TRUE(centre->ConnectImmediate(sender, 3, nullptr, receiver, 1));
    EXPECT_EQ(2, sender->ConnectionCount(3));
    EXPECT_FALSE(centre->DisconnectImmediate(sender, 3, centre, receiver, 2)) << "no such connection";
    // The connection was made with the centre but is removed with null: outlet, receiver and inlet
    // alone pick the match. Only the link to inlet 1 remains.
    EXPECT_TRUE(centre->DisconnectImmediate(sender, 3, nullptr, receiver, 3)) << "the centre takes no part";
    EXPECT_EQ(1, sender->ConnectionCount(3));

    // The link to inlet 1 was made without a centre. Reconnecting replaces it rather than adding a
    // second, so the count stays 1 and the delayer becomes the centre.
    EXPECT_TRUE(centre->ReconnectImmediate(sender, 3, centre, receiver, 1));
    // Outlet 2 has no table, so the disconnect half finds nothing, and the connection is made all
    // the same.
    EXPECT_TRUE(centre->ReconnectImmediate(sender, 2, centre, receiver, 1)) << "nothing to disconnect first";
    EXPECT_EQ(1, sender->ConnectionCount(3));
    EXPECT_EQ(1, sender->ConnectionCount(2));
    EXPECT_EQ(centre, static_cast<VMessageCenter*>(sender->Connection(3, 0)->GetDelayer()));

    sender->RemoveAllConnections();
    bare->Release();
    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, ConnectionThroughACentreDeliversWhenServed)
{
    VMessageCenter* centre = new VMessageCenter(4);
    ReceivingMessenger* sender = NewReceiver("Sender");
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    ASSERT_TRUE(centre->ConnectImmediate(sender, 0, centre, receiver, 2));
    VMessage message(0, nullptr, SValue(0.125f), SValue());

    // Sending through the connection only queues the message. It arrives with identifier 2, the
    // inlet, while the caller's own message still reads 0.
    EXPECT_TRUE(sender->Connection(0, 0)->MessageSend(&message));
    EXPECT_EQ(0, message.GetIdentifier());
    EXPECT_EQ(1, centre->CommandCountMin());
    EXPECT_EQ(0u, receiver->Count());
    EXPECT_EQ(1, centre->SendDelayedCommands());
    ASSERT_EQ(1u, receiver->Count());
    EXPECT_EQ(2, receiver->m_identifiers[0]) << "delivered at the connection's inlet";
    EXPECT_FLOAT_EQ(0.125f, receiver->m_values[0]);

    sender->RemoveAllConnections();
    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, PostingAllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "the allocation counter is off in sanitizer builds";
    VMessageCenter* centre = new VMessageCenter(16);
    ReceivingMessenger* sender = NewReceiver("Sender");
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    // Carries a name and two values so that the copy made by a post has something to allocate for.
    // Only the posts are measured; the serving pass lies outside the check.
    VMessage message(1, "Level", SValue(0.5f), SValue(3));
    EXPECT_NO_ALLOCATION(centre->MessageDelay(receiver, &message));
    EXPECT_NO_ALLOCATION(centre->ConnectDelayed(sender, 0, centre, receiver, 0));
    EXPECT_NO_ALLOCATION(centre->DisconnectDelayed(sender, 0, centre, receiver, 0));
    EXPECT_EQ(3, centre->CommandCountMin());
    centre->SendDelayedCommands();
    sender->RemoveAllConnections();
    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, SlowServiceIsReportedWithBothEnds)
{
    VMessageCenter* centre = new VMessageCenter(2);
    ReceivingMessenger* receiver = NewReceiver("Slow");
    // Makes the delivery of this one message slow enough to be reported.
    receiver->m_sleepMs = 2;
    VMessage message(0, nullptr, SValue(1.0f), SValue());
    ASSERT_TRUE(centre->MessageDelay(receiver, &message));

    ::testing::internal::CaptureStderr();
    centre->SendDelayedCommands();
    // Pushes any buffered text out before the captured output is collected.
    std::fflush(stderr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, errors.find("[Message] int32 MESSAGE SERVICE TIME DETECTED! ")) << errors;
    // NULL stands for the sender, which a plain message post does not have. The -1 is not the
    // posted identifier, which is 0.
    EXPECT_NE(std::string::npos, errors.find("Message: NULL [msg:-1] -> Slow [msg:-1]\n")) << errors;
    centre->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, BaseDelayerOnlyNotesThePass)
{
    // Overrides just these two methods, so the pass and the delivery time come from the base
    // class.
    class Delayer : public VCommandDelayer
    {
    public:
        bool MessageDelay(VMessenger*, VMessage*) override { return false; }
        VCriticalSection* GetCriticalSection() override { return nullptr; }
    };
    Delayer* delayer = new Delayer();
    EXPECT_EQ(0.0, delayer->GetLastDeliveryTime());
    // The base pass serves nothing and stamps the time, but unlike a centre's pass it leaves the
    // delivered flag unset.
    EXPECT_EQ(0, delayer->SendDelayedCommands());
    EXPECT_GT(delayer->GetLastDeliveryTime(), 0.0);
    EXPECT_FALSE(delayer->IsDelivered());
    delayer->Release();
}

// ---- the serving job

TEST_F(MessageCenterTest, JobAbortedBeforeItsWorkEndsAtOnceAndLetsGoOfTheDelayer)
{
    VMessageCenter* centre = new VMessageCenter(1);
    // The job retains the centre, taking it from 1 to 2. The second argument is the sleep time
    // read back below.
    VMessageCenterJob* job = new VMessageCenterJob(centre, 5);
    EXPECT_STREQ("VJob", job->ClassName());
    EXPECT_EQ(2u, centre->RetainCount());
    EXPECT_FLOAT_EQ(0.5f, job->JobProgress());
    EXPECT_EQ(5, job->GetSleepTime());

    // The abort may come before or after this thread enters DoJob, and the job must end either
    // way. The thread has to exist first, because AbortJob waits for the work to end.
    std::thread worker([job] { EXPECT_TRUE(job->DoJob()); });
    EXPECT_TRUE(job->AbortJob()); // waits for the work to end
    EXPECT_TRUE(job->IsFinished());
    worker.join();
    // The reference is given up when the work ends, not when the job is destroyed: the job object
    // is still alive here.
    EXPECT_EQ(1u, centre->RetainCount());
    job->Release();
    centre->Release();
}

TEST_F(MessageCenterTest, StartedCentreKeepsDeliveringEveryPost)
{
    VMessageCenter* centre = new VMessageCenter(1024);
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    ASSERT_TRUE(centre->StartCenter("Centre", 1));

    // Six rounds of two threads with 100 posts each make 1200, more than the 1024 records, so the
    // test passes only if served records are reused. One round queues at most 200, so no post
    // should be refused.
    constexpr int kRounds = 6;
    constexpr int kPostsPerThread = 100;
    size_t expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> posters;
        // Both posting threads add to it; the check is left to the main thread after the joins.
        std::atomic<int> refused{0};
        for (int t = 0; t < 2; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < kPostsPerThread; ++i) {
                    VMessage message(t, nullptr, SValue(static_cast<float>(i)), SValue());
                    if (!centre->MessageDelay(receiver, &message))
                        ++refused;
                }
            });
        for (std::thread& poster : posters)
            poster.join();
        EXPECT_EQ(0, refused.load());
        expected += 2 * kPostsPerThread;
        // Waiting for the round to be delivered empties the queue before the next, so each round
        // also has to get an idle centre delivering again.
        ASSERT_TRUE(receiver->WaitForCount(expected)) << "round " << round << " delivered only "
                                                      << receiver->Count();
    }
    // A single late post is served too.
    VMessage last(3, nullptr, SValue(1.0f), SValue());
    ASSERT_TRUE(centre->MessageDelay(receiver, &last));
    ASSERT_TRUE(receiver->WaitForCount(expected + 1));

    // Stopping first means nothing more can arrive, so the exact comparison with 1201 catches
    // duplicates that the waits would let through.
    centre->StopCenter();
    EXPECT_EQ(expected + 1, receiver->Count()) << "each post delivered once";
    {
        std::lock_guard<std::mutex> guard(receiver->m_lock);
        for (int rounding : receiver->m_roundings)
            ASSERT_EQ(FE_DOWNWARD, rounding) << "the job serves with downward rounding";
    }
    // Stopping gives up the whole stock instead of returning records to it, so a later post finds
    // no blank record.
    EXPECT_EQ(0, centre->FreeCommandCount());
    EXPECT_FALSE(centre->MessageDelay(receiver, &last)) << "a stopped centre takes no posts";
    centre->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, HeldCriticalSectionPausesDelivery)
{
    VMessageCenter* centre = new VMessageCenter(16);
    VCriticalSection* section = new VCriticalSection();
    centre->SetCriticalSection(section);
    EXPECT_EQ(section, centre->GetCriticalSection());
    ReceivingMessenger* receiver = NewReceiver("Receiver");

    // Entered before the centre starts, so the job cannot slip in a pass ahead of the checks.
    section->EnterCriticalSection();
    ASSERT_TRUE(centre->StartCenter("Guarded", 1));
    VMessage message(0, nullptr, SValue(1.0f), SValue());
    // Posting succeeds while the section is held: it holds back serving, not queueing.
    ASSERT_TRUE(centre->MessageDelay(receiver, &message));
    VThread::Sleep(300); // several chances to serve, none taken
    EXPECT_EQ(0u, receiver->Count());
    section->LeaveCriticalSection();
    EXPECT_TRUE(receiver->WaitForCount(1));

    // Ends the job before the centre and the section it uses are released.
    centre->StopCenter();
    centre->Release();
    section->Release();
    receiver->Release();
}

TEST_F(MessageCenterTest, StoppingReleasesQueuedCommandsAndTheCentreItself)
{
    VMessageCenter* centre = new VMessageCenter(8);
    ReceivingMessenger* receiver = NewReceiver("Receiver");
    VMessage message(0, nullptr, SValue(1.0f), SValue());
    ASSERT_TRUE(centre->MessageDelay(receiver, &message));
    // The queued record holds the centre that owns it, so releasing the centre alone would only
    // take it from 2 to 1 and leave it alive. StopCenter breaks this cycle by clearing the record.
    ASSERT_TRUE(centre->ConnectDelayed(receiver, 0, centre, receiver, 0));
    EXPECT_EQ(2u, centre->RetainCount()) << "the queued connect holds the centre it names";

    centre->StopCenter(); // never started: only the records go
    EXPECT_EQ(0, centre->CommandCountMin());
    EXPECT_EQ(0, centre->FreeCommandCount());
    EXPECT_EQ(1u, receiver->RetainCount());
    EXPECT_EQ(1u, centre->RetainCount());
    EXPECT_FALSE(centre->ConnectDelayed(receiver, 0, nullptr, receiver, 0));
    centre->Release();

    // Started and stopped at once: the job's hold on its centre goes too.
    for (int i = 0; i < 3; ++i) {
        // Depending on timing, the stop may meet a job that has already begun its work or one that
        // has not. Each repeat must end with the creator's reference as the only one.
        VMessageCenter* blink = new VMessageCenter(4);
        ASSERT_TRUE(blink->StartCenter("Blink", 1));
        blink->StopCenter();
        EXPECT_EQ(1u, blink->RetainCount());
        blink->Release();
    }
    receiver->Release();
}

} // namespace

} // namespace MessageCenterTests_
