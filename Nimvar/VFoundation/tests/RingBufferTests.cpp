/*
 * Exercises a bounded ring of reference-counted objects on one thread and on several, then a
 * recycling pool that uses such a ring, and finally VGarbageCan. Push adds a reference for the
 * ring and Pop passes that reference to the caller, so many checks come down to a retain count
 * returning to 1. RingBufferTest owns one reference to each object from Make() and drops it after
 * the test body. The pooled class keeps its pool and switch in static members, which
 * RingBufferPoolTest sets before each test and clears afterwards.
 */
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VGarbageCan.h"

#include "AllocationCounter.h"

#include "TestProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace RingBufferTests_ {

namespace {

class RingBufferTestItem : public VObject
{
    V_DECLARE_CLASS(RingBufferTestItem)
public:
    explicit RingBufferTestItem(int v = 0) : VObject(TheClass()), value(v) {}
    static RingBufferTestItem* New() { return new RingBufferTestItem(); }
    int value;
};
V_DEFINE_CLASS(RingBufferTestItem, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(RingBufferTestItem)

V_TEST_PROBE_CLASS(RingBufferOtherItem)

typedef VObjectRingBufferTmpl<RingBufferTestItem> ItemRing;
// The class record belongs to this base type; ItemRing reports the same record instead of one of
// its own.
typedef TRingBuffer<RingBufferTestItem, TRefCounted<RingBufferTestItem>> ItemRingBase;

// Objects the tests push, each owned once by the fixture.
class RingBufferTest : public testing::Test
{
protected:
    // Runs after the locals of the test body are gone, so rings declared there have already
    // dropped their references and this is normally the last release.
    void TearDown() override
    {
        for (RingBufferTestItem* item : items)
            item->Release();
    }

    // The returned pointer is borrowed: its one reference belongs to items, and a test releases
    // only what it gets from Pop. Appending can move the vector's storage, so the threaded tests
    // make all their objects before starting a thread.
    RingBufferTestItem* Make(int value)
    {
        items.push_back(new RingBufferTestItem(value));
        return items.back();
    }

    std::vector<RingBufferTestItem*> items;
};

TEST_F(RingBufferTest, ClassRecordIsNamedAfterTheElementClass)
{
    VClass* record = ItemRingBase::TheClass();
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("TRingBuffer_RingBufferTestItem", record->Name());
    EXPECT_EQ(VObject::TheClass(), record->Parent());
    EXPECT_EQ(1, record->Version());
    EXPECT_EQ(record, VClass::ClassForClassName("TRingBuffer_RingBufferTestItem"));

    ItemRing ring(4);
    EXPECT_EQ(record, ring.Class()) << "the concrete ring shares the record";
    EXPECT_EQ(record, ItemRing::TheClass());
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_STREQ("TRingBuffer_RingBufferOtherItem",
                 (TRingBuffer<RingBufferOtherItem, TRefCounted<RingBufferOtherItem>>::TheClass()->Name()));
    EXPECT_STREQ("TRingBuffer_VObject", VObjectRingBufferTmpl<VObject>::TheClass()->Name());
}

TEST_F(RingBufferTest, CapacityZeroRejectsEverything)
{
    // An instance made through the class record has capacity 0, so it must behave like
    // constructed(0). It lives on the heap and needs the Release() at the end.
    VObject* made = ItemRingBase::TheClass()->NewInstance();
    ASSERT_NE(nullptr, made);
    ItemRingBase* factoryRing = static_cast<ItemRingBase*>(made);
    ItemRing constructed(0);
    RingBufferTestItem* item = Make(1);
    for (ItemRingBase* ring : {factoryRing, static_cast<ItemRingBase*>(&constructed)}) {
        EXPECT_EQ(0, ring->Capacity());
        EXPECT_FALSE(ring->Push(item));
        // A rejected push must not keep a reference, or the object would never be freed.
        EXPECT_EQ(1u, item->RetainCount());
        RingBufferTestItem* out = nullptr;
        EXPECT_FALSE(ring->Pop(&out));
        EXPECT_TRUE(ring->RemoveAllObjects());
        EXPECT_EQ(0, ring->UsedCount());
        EXPECT_EQ(0, ring->FreeCount());
    }
    factoryRing->Release();
}

TEST_F(RingBufferTest, NullArgumentsAreRejected)
{
    ItemRing ring(2);
    EXPECT_FALSE(ring.Push(nullptr));
    EXPECT_EQ(0, ring.UsedCount());
    EXPECT_EQ(2, ring.FreeCount());
    ASSERT_TRUE(ring.Push(Make(1)));
    // With nowhere to put the object, its reference could not be handed over, so the element has
    // to stay in the ring.
    EXPECT_FALSE(ring.Pop(nullptr));
    EXPECT_EQ(1, ring.UsedCount()) << "a rejected pop takes nothing";
}

TEST_F(RingBufferTest, FullRingRejectsAPushAndChangesNothing)
{
    ItemRing ring(2);
    RingBufferTestItem* a = Make(1);
    RingBufferTestItem* b = Make(2);
    RingBufferTestItem* c = Make(3);
    ASSERT_TRUE(ring.Push(a));
    ASSERT_TRUE(ring.Push(b));
    EXPECT_FALSE(ring.Push(c));
    EXPECT_EQ(1u, c->RetainCount());
    EXPECT_EQ(2, ring.UsedCount());
    EXPECT_EQ(0, ring.FreeCount());

    RingBufferTestItem* out = nullptr;
    ASSERT_TRUE(ring.Pop(&out));
    EXPECT_EQ(a, out);
    out->Release();
    // Popping a freed one slot, so the push refused before now succeeds. The ring still holds b
    // and c when it goes out of scope and releases them itself.
    EXPECT_TRUE(ring.Push(c));
    EXPECT_EQ(2u, c->RetainCount());
}

TEST_F(RingBufferTest, PushTakesAReferenceThatPopHandsToTheCaller)
{
    ItemRing ring(4);
    RingBufferTestItem* item = Make(7);
    ASSERT_TRUE(ring.Push(item));
    EXPECT_EQ(2u, item->RetainCount());
    RingBufferTestItem* out = nullptr;
    ASSERT_TRUE(ring.Pop(&out));
    EXPECT_EQ(item, out);
    // The count is 1 after Make, 2 after the push and still 2 here, because the ring's reference
    // now belongs to out. Only out->Release() brings it back to 1.
    EXPECT_EQ(2u, item->RetainCount());
    out->Release();
    EXPECT_EQ(1u, item->RetainCount());
    EXPECT_EQ(0, ring.UsedCount());
    EXPECT_EQ(4, ring.FreeCount());
}

TEST_F(RingBufferTest, ComesOutInOrderAcrossManyWraps)
{
    ItemRing ring(3);
    std::deque<RingBufferTestItem*> model;
    int next = 0;
    // Uneven pushes and pops move the positions round the ring many times.
    const int pattern[] = {2, -1, 1, -2, 3, -3, 1, -1, 2, -1, 1, -1, -1};
    for (int round = 0; round < 20; ++round)
        for (int step : pattern) {
            for (int i = 0; i < step; ++i) {
                RingBufferTestItem* item = Make(next++);
                // The deque predicts each result. With this pattern every push fits and every pop
                // finds something; the other branches keep the model right if the pattern is
                // changed.
                const bool fits = model.size() < 3;
                EXPECT_EQ(fits, ring.Push(item));
                if (fits)
                    model.push_back(item);
            }
            for (int i = 0; i < -step; ++i) {
                RingBufferTestItem* out = nullptr;
                const bool any = !model.empty();
                ASSERT_EQ(any, ring.Pop(&out));
                if (any) {
                    EXPECT_EQ(model.front(), out);
                    model.pop_front();
                    out->Release();
                }
            }
            EXPECT_EQ(static_cast<int>(model.size()), ring.UsedCount());
            EXPECT_EQ(3 - static_cast<int>(model.size()), ring.FreeCount());
        }
}

TEST_F(RingBufferTest, RemoveAllObjectsReleasesEachOnce)
{
    ItemRing ring(8);
    EXPECT_TRUE(ring.RemoveAllObjects()) << "empty ring";
    RingBufferTestItem* a = Make(1);
    RingBufferTestItem* b = Make(2);
    ASSERT_TRUE(ring.Push(a));
    ASSERT_TRUE(ring.Push(b));
    ASSERT_TRUE(ring.Push(a));
    // Each slot holds its own reference, even for the same object: one from the fixture and two
    // from the ring. Emptying the ring must therefore release a twice.
    EXPECT_EQ(3u, a->RetainCount());
    EXPECT_TRUE(ring.RemoveAllObjects());
    EXPECT_EQ(1u, a->RetainCount());
    EXPECT_EQ(1u, b->RetainCount());
    EXPECT_EQ(0, ring.UsedCount());
    EXPECT_EQ(8, ring.FreeCount());
    EXPECT_TRUE(ring.Push(b));
    EXPECT_EQ(2u, b->RetainCount());
}

TEST_F(RingBufferTest, DestructionAndNewCapacityReleaseWhatIsHeld)
{
    RingBufferTestItem* a = Make(1);
    RingBufferTestItem* b = Make(2);
    {
        ItemRing ring(4);
        ASSERT_TRUE(ring.Push(a));
        ASSERT_TRUE(ring.Push(b));
        // A new capacity empties the ring, even of an element that would still fit: a is released
        // although one slot remains.
        ring.SetCapacity(1);
        EXPECT_EQ(1u, a->RetainCount());
        EXPECT_EQ(1u, b->RetainCount());
        EXPECT_EQ(1, ring.Capacity());
        EXPECT_EQ(0, ring.UsedCount());
        EXPECT_EQ(1, ring.FreeCount());
        // a stays in the ring on purpose, so that the closing brace tests release by the
        // destructor.
        EXPECT_TRUE(ring.Push(a));
        EXPECT_FALSE(ring.Push(b));
    }
    EXPECT_EQ(1u, a->RetainCount());
    EXPECT_EQ(1u, b->RetainCount());
}

TEST_F(RingBufferTest, PushAndPopNeverTouchTheAllocator)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    ItemRing ring(4);
    RingBufferTestItem* item = Make(1);
    RingBufferTestItem* out = nullptr;
    // The ring and the item are made before this block because creating them allocates. At most
    // two of the four slots are in use, and the last push leaves something for RemoveAllObjects to
    // release.
    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 10; ++i) {
            ring.Push(item);
            ring.Push(item);
            ring.Pop(&out);
            out->Release();
            ring.Pop(&out);
            out->Release();
        }
        ring.Push(item);
        ring.RemoveAllObjects();
    });
    EXPECT_EQ(1u, item->RetainCount());
}

TEST_F(RingBufferTest, OneProducerOneConsumerKeepOrder)
{
    constexpr int kObjects = 10000;
    // The value -1 is never expected by the consumer, so a pop that missed the producer's later
    // write would be noticed.
    for (int i = 0; i < kObjects; ++i)
        Make(-1);
    // With 16 slots for 10000 objects, the producer has to wait whenever the consumer falls
    // behind.
    ItemRing ring(16);
    std::thread producer([&] {
        for (int i = 0; i < kObjects; ++i) {
            // Written just before the push: the pop must see it.
            items[i]->value = i;
            // A refused push changes nothing, so the same object can be offered again until a slot
            // is free.
            while (!ring.Push(items[i]))
                std::this_thread::yield();
        }
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kObjects) {
        RingBufferTestItem* out = nullptr;
        if (!ring.Pop(&out)) {
            std::this_thread::yield();
            continue;
        }
        // The pointer check proves the order, and the value check proves that the write made
        // before the push is visible here.
        if (out != items[expected] || out->value != expected)
            inOrder = false;
        out->Release();
        ++expected;
    }
    // The counts below are read only after the join, when no other thread uses the ring.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(0, ring.UsedCount());
    EXPECT_EQ(16, ring.FreeCount());
    for (RingBufferTestItem* item : items)
        ASSERT_EQ(1u, item->RetainCount());
}

TEST_F(RingBufferTest, ManyProducersAndConsumersDeliverEachObjectOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 15000;
    constexpr int kObjects = kProducers * kPerProducer;
    for (int i = 0; i < kObjects; ++i)
        Make(i);
    ItemRing ring(8);
    // Before C++20 a new array of atomics starts with indeterminate values, so the loop below sets
    // each to 0 before the threads start.
    std::unique_ptr<std::atomic<int>[]> seen(new std::atomic<int>[kObjects]);
    for (int i = 0; i < kObjects; ++i)
        seen[i] = 0;
    std::atomic<int> delivered{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                RingBufferTestItem* item = items[p * kPerProducer + i];
                while (!ring.Push(item))
                    std::this_thread::yield();
            }
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            // No end marker is pushed. A consumer that finds the ring empty keeps polling until
            // the shared total reaches kObjects, so none stops while objects are still
            // undelivered.
            while (delivered.load() < kObjects) {
                RingBufferTestItem* out = nullptr;
                if (!ring.Pop(&out)) {
                    std::this_thread::yield();
                    continue;
                }
                seen[out->value].fetch_add(1);
                out->Release();
                delivered.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    int wrong = 0;
    // Counts lost objects, seen 0 times, as well as those delivered twice or more.
    for (int i = 0; i < kObjects; ++i)
        wrong += seen[i].load() == 1 ? 0 : 1;
    EXPECT_EQ(0, wrong) << "objects not delivered exactly once";
    EXPECT_EQ(kObjects, delivered.load());
    EXPECT_EQ(0, ring.UsedCount());
    EXPECT_EQ(8, ring.FreeCount());
    for (RingBufferTestItem* item : items)
        ASSERT_EQ(1u, item->RetainCount());
}

// ---- recycling pools

// A class that recycles its instances through a pool of its own.
class RingBufferPooledItem : public VObject
{
    V_DECLARE_CLASS(RingBufferPooledItem)
public:
    RingBufferPooledItem() : VObject(TheClass()) { ++ms_alive; }
    ~RingBufferPooledItem() override { --ms_alive; }
    // Prefers a pooled instance. The reference that Pop hands over becomes the caller's, so the
    // count is 1 just as for a new object, and clearing the flag lets the next last release pool
    // it again. UsedCount() is only a hint, since another thread may empty the pool in between; if
    // Pop fails, a new instance is made.
    static RingBufferPooledItem* New()
    {
        if (ms_bRecyclingEnabled && ms_pool != nullptr && ms_pool->UsedCount() > 0) {
            RingBufferPooledItem* item = nullptr;
            if (ms_pool->Pop(&item) && item != nullptr) {
                item->m_bRecycled = false;
                return item;
            }
        }
        return new RingBufferPooledItem();
    }

    // The last release sends the instance to the pool instead of destroying it. Push raises the
    // count from 1 to 2 and the base Release() takes it back to 1, now the pool's reference. If
    // the pool is full, Push adds nothing and the base call destroys the instance.
    void Release() const override
    {
        // The flag stops a loop: when the pool drops its own reference, the instance is still
        // marked as recycled and goes straight to the base Release(), where it dies instead of
        // being pushed again.
        if (ms_bRecyclingEnabled && ms_pool != nullptr && RetainCount() == 1 && !m_bRecycled) {
            // Both fields are set before the push, because once it succeeds another thread may
            // already have taken the instance, and a later write would disturb its new user.
            payload = 0;
            m_bRecycled = true;
            if (!ms_pool->Push(const_cast<RingBufferPooledItem*>(this)))
                m_bRecycled = false;
        }
        VObject::Release();
    }

    bool IsRecycled() const { return m_bRecycled; }

    mutable int payload = 0;
    // Counted atomically: the class record's statistics are not.
    static std::atomic<int> ms_alive;
    static bool ms_bRecyclingEnabled;
    // Null means there is no pool, and then New() and Release() work without recycling.
    static VObjectRingBufferTmpl<RingBufferPooledItem>* ms_pool;

private:
    // Mutable, like payload, because Release() is const and has to change both.
    mutable bool m_bRecycled = false;
};
V_DEFINE_CLASS(RingBufferPooledItem, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(RingBufferPooledItem)
std::atomic<int> RingBufferPooledItem::ms_alive{0};
bool RingBufferPooledItem::ms_bRecyclingEnabled = false;
VObjectRingBufferTmpl<RingBufferPooledItem>* RingBufferPooledItem::ms_pool = nullptr;

class RingBufferPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RingBufferPooledItem::ms_pool = new VObjectRingBufferTmpl<RingBufferPooledItem>(kPoolCapacity);
        RingBufferPooledItem::ms_bRecyclingEnabled = true;
        // The pool is still empty here, so the baseline contains no pooled instances.
        liveAtStart = Live();
    }
    void TearDown() override
    {
        // The switch and the pointer are cleared before the pool is released. As the pool goes, it
        // releases its instances, and their Release() must then destroy them and not reach for a
        // pool that is being torn down.
        RingBufferPooledItem::ms_bRecyclingEnabled = false;
        VObjectRingBufferTmpl<RingBufferPooledItem>* pool = RingBufferPooledItem::ms_pool;
        RingBufferPooledItem::ms_pool = nullptr;
        pool->Release();
        EXPECT_EQ(liveAtStart, Live()) << "pooled instances outlived their pool";
    }

    static int Live() { return RingBufferPooledItem::ms_alive.load(); }

    static constexpr unsigned kPoolCapacity = 4;
    int liveAtStart = 0;
};

TEST_F(RingBufferPoolTest, LastReleasePoolsTheInstanceAndTheFactoryHandsItOut)
{
    RingBufferPooledItem* item = RingBufferPooledItem::New();
    item->payload = 42;
    item->Release();
    EXPECT_EQ(1, RingBufferPooledItem::ms_pool->UsedCount());
    EXPECT_EQ(liveAtStart + 1, Live()) << "pooled, not destroyed";
    // item may still be read after its release, because the pool's reference keeps it alive.
    EXPECT_TRUE(item->IsRecycled());
    EXPECT_EQ(1u, item->RetainCount()) << "the pool's own reference";
    EXPECT_EQ(0, item->payload);

    RingBufferPooledItem* again = RingBufferPooledItem::New();
    EXPECT_EQ(item, again);
    EXPECT_FALSE(again->IsRecycled());
    EXPECT_EQ(1u, again->RetainCount());
    EXPECT_EQ(0, RingBufferPooledItem::ms_pool->UsedCount());
    // Puts the instance back into the pool, where TearDown destroys it.
    again->Release();
}

TEST_F(RingBufferPoolTest, OnlyTheLastReleasePools)
{
    RingBufferPooledItem* item = RingBufferPooledItem::New();
    item->Retain();
    // The count is 2 at this call, so only the normal decrement happens and the pool is left
    // alone.
    item->Release();
    EXPECT_EQ(0, RingBufferPooledItem::ms_pool->UsedCount());
    EXPECT_FALSE(item->IsRecycled());
    item->Release();
    EXPECT_EQ(1, RingBufferPooledItem::ms_pool->UsedCount());
}

TEST_F(RingBufferPoolTest, FullPoolLetsTheInstanceDie)
{
    std::vector<RingBufferPooledItem*> made;
    // The pool starts empty, so all six instances are new. On release four fill the pool and the
    // remaining two are destroyed.
    for (unsigned i = 0; i < kPoolCapacity + 2; ++i)
        made.push_back(RingBufferPooledItem::New());
    EXPECT_EQ(liveAtStart + static_cast<int>(kPoolCapacity) + 2, Live());
    for (RingBufferPooledItem* item : made)
        item->Release();
    EXPECT_EQ(static_cast<int>(kPoolCapacity), RingBufferPooledItem::ms_pool->UsedCount());
    EXPECT_EQ(liveAtStart + static_cast<int>(kPoolCapacity), Live());
}

TEST_F(RingBufferPoolTest, EmptyingThePoolDestroysInsteadOfPoolingAgain)
{
    RingBufferPooledItem::New()->Release();
    // Reuses the instance pooled by the line above, so the pool still holds just one.
    RingBufferPooledItem::New()->Release();
    // Takes that instance out again, which forces the next New() to make another. Releasing both
    // leaves the two pooled instances that the assertion expects.
    RingBufferPooledItem* second = RingBufferPooledItem::New();
    RingBufferPooledItem::New()->Release();
    second->Release();
    ASSERT_EQ(2, RingBufferPooledItem::ms_pool->UsedCount());
    // The pool's references are the last ones, and the instances carry the recycled mark, so each
    // is destroyed and the pool stays empty.
    EXPECT_TRUE(RingBufferPooledItem::ms_pool->RemoveAllObjects());
    EXPECT_EQ(0, RingBufferPooledItem::ms_pool->UsedCount());
    EXPECT_EQ(liveAtStart, Live());
}

TEST_F(RingBufferPoolTest, SwitchedOffPoolingDestroys)
{
    // SetUp turns the switch on again for the next test.
    RingBufferPooledItem::ms_bRecyclingEnabled = false;
    RingBufferPooledItem::New()->Release();
    EXPECT_EQ(0, RingBufferPooledItem::ms_pool->UsedCount());
    EXPECT_EQ(liveAtStart, Live());
}

TEST_F(RingBufferPoolTest, InstancesCycleBetweenThreads)
{
    // One thread takes instances from the pool and hands them over; another
    // releases them back into it. The pool is large enough that nothing is
    // ever destroyed while the threads run.
    constexpr int kRounds = 20000;
    constexpr unsigned kHandOver = 256;
    // The pool gets 1024 slots, four times the hand-over ring. It is resized while empty and
    // before the threads start, since a new capacity drops the contents.
    RingBufferPooledItem::ms_pool->SetCapacity(4 * kHandOver);
    VObjectRingBufferTmpl<RingBufferPooledItem> handOver(kHandOver);
    std::atomic<int> mismatches{0};

    std::thread taker([&] {
        for (int i = 1; i <= kRounds; ++i) {
            RingBufferPooledItem* item = RingBufferPooledItem::New();
            // A pooled instance must come back with its mark cleared and its payload reset. Rounds
            // count from 1, so a leftover payload cannot be mistaken for 0.
            if (item->IsRecycled() || item->payload != 0)
                ++mismatches;
            item->payload = i;
            while (!handOver.Push(item))
                std::this_thread::yield();
            // The push added a reference for the ring, so the taker still has to drop its own.
            item->Release();
        }
    });
    std::thread releaser([&] {
        int expected = 1;
        while (expected <= kRounds) {
            RingBufferPooledItem* item = nullptr;
            if (!handOver.Pop(&item)) {
                std::this_thread::yield();
                continue;
            }
            if (item->payload != expected++)
                ++mismatches;
            item->Release();
        }
    });
    taker.join();
    releaser.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_GT(RingBufferPooledItem::ms_pool->UsedCount(), 0);
    // The releaser has taken every round's instance out of handOver, so the instances still alive
    // must all be in the pool.
    EXPECT_EQ(liveAtStart + RingBufferPooledItem::ms_pool->UsedCount(), Live());
}

// ---- garbage can

TEST_F(RingBufferTest, GarbageCanOpensAndClosesInPairs)
{
    VGarbageCan* can = VGarbageCan::New();
    EXPECT_STREQ("VGarbageCan", can->ClassName());
    EXPECT_FALSE(can->CloseGarbageCan()) << "never opened";
    EXPECT_EQ(0, can->OpenCount());
    EXPECT_TRUE(can->OpenGarbageCan());
    EXPECT_TRUE(can->OpenGarbageCan());
    EXPECT_TRUE(can->CloseGarbageCan());
    EXPECT_TRUE(can->CloseGarbageCan());
    // Opens are counted: two opens allow two closes, and a third close is refused without taking
    // the count below zero.
    EXPECT_FALSE(can->CloseGarbageCan());
    EXPECT_EQ(0, can->OpenCount());
    can->Release();
}

TEST_F(RingBufferTest, GarbageStaysAliveUntilTheCanIsDestroyed)
{
    const int liveBefore = RingBufferTestItem::TheClass()->LiveCount();
    VGarbageCan* can = new VGarbageCan(2);
    EXPECT_FALSE(can->AddGarbageToCan(nullptr));
    // a and b are made without the fixture so that the can ends up holding their last references.
    // c belongs to the fixture and accounts for the one extra live object at the end.
    RingBufferTestItem* a = new RingBufferTestItem(1);
    RingBufferTestItem* b = new RingBufferTestItem(2);
    RingBufferTestItem* c = Make(3);
    EXPECT_TRUE(can->AddGarbageToCan(a));
    EXPECT_TRUE(can->AddGarbageToCan(b));
    EXPECT_FALSE(can->AddGarbageToCan(c)) << "full";
    EXPECT_EQ(1u, c->RetainCount());
    a->Release();
    b->Release();
    EXPECT_EQ(liveBefore + 3, RingBufferTestItem::TheClass()->LiveCount());
    EXPECT_TRUE(can->OpenGarbageCan());
    EXPECT_TRUE(can->CloseGarbageCan());
    EXPECT_EQ(2, can->GarbageCount()) << "closing keeps the contents";
    can->Release();
    EXPECT_EQ(liveBefore + 1, RingBufferTestItem::TheClass()->LiveCount());
}

TEST_F(RingBufferTest, GarbageCanFactoryHoldsFourThousandNinetySix)
{
    VGarbageCan* can = VGarbageCan::New();
    RingBufferTestItem* item = Make(1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(can->AddGarbageToCan(item)) << i;
    EXPECT_FALSE(can->AddGarbageToCan(item));
    // The same object may be added repeatedly, each time with a new reference: 4096 from the can
    // and one from the fixture.
    EXPECT_EQ(4097u, item->RetainCount());
    can->Release();
    EXPECT_EQ(1u, item->RetainCount());

    VGarbageCan negative(-3);
    EXPECT_FALSE(negative.AddGarbageToCan(item)) << "a negative capacity holds nothing";
}

TEST_F(RingBufferTest, GarbageCanContextKeepsTheCanOpenAndAlive)
{
    VGarbageCan* can = new VGarbageCan(4);
    {
        VGarbageCan::Context context(can);
        EXPECT_EQ(can, context.Can());
        EXPECT_EQ(1, can->OpenCount());
        // One reference is the test's and one the context's. The context retains and opens the
        // can, and its end undoes both.
        EXPECT_EQ(2u, can->RetainCount());
        {
            VGarbageCan::Context nested(can);
            EXPECT_EQ(2, can->OpenCount());
        }
        EXPECT_EQ(1, can->OpenCount());
    }
    EXPECT_EQ(0, can->OpenCount());
    EXPECT_EQ(1u, can->RetainCount());
    can->Release();

    // A context without a can is allowed and must also be destroyed without trouble.
    VGarbageCan::Context none(nullptr);
    EXPECT_EQ(nullptr, none.Can());
}

TEST_F(RingBufferTest, GarbageCanTakesObjectsFromManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // The capacity of 2000 is exactly the number of adds, so a single slot lost between threads
    // would make an add fail.
    VGarbageCan* can = new VGarbageCan(kThreads * kEach);
    RingBufferTestItem* item = Make(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each thread opens the can for itself, so up to four opens overlap and the count must
            // still return to 0.
            VGarbageCan::Context context(can);
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(can->AddGarbageToCan(item));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, can->OpenCount());
    EXPECT_EQ(kThreads * kEach, can->GarbageCount());
    can->Release();
    // All threads add the same object, so its count rises by 2000 under contention; a lost update
    // would leave something other than 1 here.
    EXPECT_EQ(1u, item->RetainCount());
}

} // namespace

} // namespace RingBufferTests_
