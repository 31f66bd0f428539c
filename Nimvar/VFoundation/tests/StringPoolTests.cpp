/*
 * Checks the pool that keeps released strings for reuse, judging it by the pool's count, the
 * class's count of live objects and the address of the string handed out. A fixture switches the
 * pool on and empties it around each test, so pool counts start at zero and live counts are
 * compared with a baseline read inside the test. The last test sends four threads through take,
 * check and release phases that a barrier keeps apart.
 */
#include "VFoundation/VString.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace StringPoolTests_ {

namespace {

// Starts every test with recycling on and an empty pool, and leaves it so.
class VStringPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Touched first so that whatever these two create on first use already exists when a test
        // reads its live baseline.
        VString::TheClass();
        (void)VString::EmptyString();
        // The switch is static and outlives the test, so its old value is kept for TearDown.
        m_wasEnabled = VString::IsRecyclingEnabled();
        VString::SetRecyclingEnabled(true);
        VString::ReleaseAllRecycledStrings();
        ASSERT_EQ(0, VString::GetRecycledStringsCount());
    }

    void TearDown() override
    {
        VString::ReleaseAllRecycledStrings();
        VString::SetRecyclingEnabled(m_wasEnabled);
    }

    // Pooled strings count as alive here, so only differences from a baseline mean anything.
    static int Live() { return VString::TheClass()->LiveCount(); }

private:
    bool m_wasEnabled = true;
};

} // namespace

TEST_F(VStringPool, ReleasedStringComesBackEmptyWithItsCapacity)
{
    VString* s = VString::New();
    *s = std::string(300, 'x').c_str();
    // 300 characters and the terminator need 301 bytes, and the next multiple of 128 is 384.
    ASSERT_EQ(384u, s->Capacity());
    const int live = Live();

    s->Release();
    // Reading s after its last Release works only because the pool's own reference keeps the
    // object alive.
    EXPECT_EQ(1, VString::GetRecycledStringsCount());
    EXPECT_EQ(live, Live()) << "a pooled string stays alive";
    EXPECT_TRUE(s->IsRecycled());
    EXPECT_EQ(1u, s->RetainCount()) << "the pool holds one reference";

    VString* again = VString::New();
    EXPECT_EQ(s, again);
    EXPECT_TRUE(again->IsEmpty());
    EXPECT_STREQ("", again->Buffer());
    EXPECT_EQ(384u, again->Capacity());
    EXPECT_FALSE(again->IsRecycled());
    EXPECT_EQ(1u, again->RetainCount());
    EXPECT_EQ(0, VString::GetRecycledStringsCount());
    again->Release();
}

TEST_F(VStringPool, OnlyTheLastReleaseRecycles)
{
    VString* s = VString::NewString("kept");
    s->Retain();
    s->Release();
    EXPECT_EQ(0, VString::GetRecycledStringsCount());
    EXPECT_FALSE(s->IsRecycled());
    EXPECT_STREQ("kept", s->Buffer());
    s->Release();
    EXPECT_EQ(1, VString::GetRecycledStringsCount());
}

TEST_F(VStringPool, FactoriesHandOutPooledStrings)
{
    VString* first = VString::NewString("one");
    first->Release();
    // The pool holds one string, so an equal address proves that Copy drew from it; the temporary
    // source lives on the stack and never enters the pool.
    VString* copied = VString("copy").Copy();
    EXPECT_EQ(first, copied);
    EXPECT_STREQ("copy", copied->Buffer());
    EXPECT_EQ(VString::TheClass(), copied->Class());
    copied->Release();

    VString* empty = VString::NewString(nullptr);
    EXPECT_EQ(first, empty);
    EXPECT_TRUE(empty->IsEmpty());
    empty->Release();

    VObject* made = VString::TheClass()->NewInstance();
    EXPECT_EQ(static_cast<VObject*>(first), made);
    made->Release();
}

TEST_F(VStringPool, EmptyingThePoolDestroysTheStrings)
{
    const int live = Live();
    // Plain new bypasses the pool; if it reused strings, every pass would get the same one back
    // and the count would stop at 1.
    for (int i = 0; i < 5; ++i)
        (new VString("pooled"))->Release();
    EXPECT_EQ(5, VString::GetRecycledStringsCount());
    EXPECT_EQ(live + 5, Live());

    VString::ReleaseAllRecycledStrings();
    EXPECT_EQ(0, VString::GetRecycledStringsCount());
    EXPECT_EQ(live, Live());
}

TEST_F(VStringPool, ReleaseIntoAFullPoolDestroys)
{
    const int live = Live();
    std::vector<VString*> strings;
    for (int i = 0; i < 8192; ++i)
        strings.push_back(new VString());
    for (VString* s : strings)
        s->Release();
    ASSERT_EQ(8192, VString::GetRecycledStringsCount());
    ASSERT_EQ(live + 8192, Live());

    // Made with new on purpose: New() would take a string out of the pool and so leave room for
    // its own return.
    VString* extra = new VString("one too many");
    extra->Release();
    EXPECT_EQ(8192, VString::GetRecycledStringsCount());
    EXPECT_EQ(live + 8192, Live()) << "the extra string is destroyed";

    VString::ReleaseAllRecycledStrings();
    EXPECT_EQ(live, Live());
}

TEST_F(VStringPool, ReleaseWithRecyclingOffDestroys)
{
    const int live = Live();
    VString::SetRecyclingEnabled(false);
    VString* s = VString::New();
    EXPECT_EQ(live + 1, Live());
    s->Release();
    EXPECT_EQ(0, VString::GetRecycledStringsCount());
    EXPECT_EQ(live, Live());
}

TEST_F(VStringPool, StackStringsAreDestroyedNormally)
{
    const int live = Live();
    {
        VString local("on the stack");
        EXPECT_EQ(live + 1, Live());
    }
    EXPECT_EQ(live, Live());
    EXPECT_EQ(0, VString::GetRecycledStringsCount());
}

TEST_F(VStringPool, EmptyStringIsSharedAndEmpty)
{
    const VString& a = VString::EmptyString();
    const VString& b = VString::EmptyString();
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ("", a.Buffer());
}

TEST_F(VStringPool, WarmCycleAllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    // Puts one string in the pool before counting starts. The longest text below has 14
    // characters, so its buffer never has to grow.
    VString::New()->Release();
    ASSERT_EQ(1, VString::GetRecycledStringsCount());

    EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 100; ++i) {
            VString* s = VString::New();
            *s = "a short name";
            *s << i;
            s->Release();
        }
    });
}

namespace {

// All threads wait here until every one has arrived.
class SpinBarrier
{
public:
    explicit SpinBarrier(int threads) : m_threads(threads) {}
    void Wait()
    {
        // Has to be read before the arrival is counted. Read afterwards, it could already be the
        // new generation, and this thread would wait for a change that has passed.
        const int generation = m_generation.load();
        if (m_arrived.fetch_add(1) + 1 == m_threads) {
            // Reset before the generation moves on, because a freed thread may enter the next Wait
            // at once and its arrival would be wiped by a later reset.
            m_arrived.store(0);
            m_generation.fetch_add(1);
            return;
        }
        while (m_generation.load() == generation)
            std::this_thread::yield();
    }

private:
    const int m_threads;
    std::atomic<int> m_arrived{0};
    std::atomic<int> m_generation{0};
};

} // namespace

TEST_F(VStringPool, ConcurrentTakersAndReleasersShareNothing)
{
    // Takes and releases run in separate phases: a string is pushed back only
    // by its one owner, and every taker must get a string nobody else holds.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 16;
    constexpr int kRounds = 300;
    std::vector<VString*> strings;
    // 4 threads times 16 strings is 64, exactly what the threads hold at once, so each round
    // drains the pool without creating a string.
    for (int i = 0; i < kThreads * kPerThread; ++i)
        strings.push_back(new VString());
    for (VString* s : strings)
        s->Release();
    ASSERT_EQ(kThreads * kPerThread, VString::GetRecycledStringsCount());
    const int live = Live();

    SpinBarrier barrier(kThreads);
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &barrier, &failures] {
            VString* held[kPerThread];
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kPerThread; ++i) {
                    held[i] = VString::New();
                    if (!held[i]->IsEmpty() || held[i]->IsRecycled() || held[i]->RetainCount() != 1)
                        ++failures[t];
                    *held[i] = t * 1000 + i;
                }
                // By now every string carries its holder's number, such as 2005 for thread 2, slot
                // 5. A string given to two threads would hold one number only, and the other
                // thread's check would fail.
                barrier.Wait();
                for (int i = 0; i < kPerThread; ++i)
                    if (held[i]->ValueAsInteger() != t * 1000 + i)
                        ++failures[t];
                barrier.Wait();
                for (int i = 0; i < kPerThread; ++i)
                    held[i]->Release();
                // Keeps the next round's takes from overlapping this round's releases.
                barrier.Wait();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    EXPECT_EQ(kThreads * kPerThread, VString::GetRecycledStringsCount());
    EXPECT_EQ(live, Live());
}

} // namespace StringPoolTests_
