/*
 * Exercises a scoped counter of heap calls by making known allocations inside its lifetime and
 * comparing the totals. Pointers pass through a volatile global so the calls survive optimisation.
 * Totals are copied to outer variables and checked after the scope closes, which keeps the
 * assertions' own allocations out of them.
 */
#include "AllocationCounter.h"
#include "SanitizerBuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace AllocationCounterTests_ {

using brontel::test::AllocationCounter;

namespace {
// Keeps the optimiser from pairing away the allocations under test.
void* volatile g_sink = nullptr;

void Escape(void* p)
{
    g_sink = p;
}
} // namespace

TEST(AllocationCounter, CountsNewMallocAndFreesOnThisThread)
{
    if (!AllocationCounter::IsAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";
    long allocations = 0;
    long frees = 0;
    {
        AllocationCounter counter;
        auto* number = new int(3);
        Escape(number);
        delete number;
        void* block = std::malloc(32);
        Escape(block);
        block = std::realloc(block, 64);
        Escape(block);
        std::free(block);
        allocations = counter.Count();
        frees = counter.FreeCount();
    }
    EXPECT_EQ(3, allocations);
#if defined(BRONTEL_ADDRESS_SANITIZER)
    // The sanitizer's realloc always moves the block, and its hooks report
    // the old one's free.
    EXPECT_EQ(3, frees);
#else
    // The delete and the final free make two; realloc adds to the allocations (new, malloc,
    // realloc) but not to the frees.
    EXPECT_EQ(2, frees);
#endif
}

TEST(AllocationCounter, IgnoresOtherThreadsAndNests)
{
    if (!AllocationCounter::IsAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";
    std::thread other;
    long outerCount = 0;
    long innerCount = 0;
    {
        AllocationCounter outer;
        {
            AllocationCounter inner;
            void* block = std::malloc(8);
            Escape(block);
            std::free(block);
            innerCount = inner.Count();
        }
        outerCount = outer.Count();
    }
    EXPECT_EQ(1, innerCount);
    EXPECT_EQ(1, outerCount);

    long mainThreadCount = -1;
    // Started before the counter exists, since launching a thread can allocate on the launching
    // thread.
    other = std::thread([] {
        std::vector<int> v(100);
        Escape(v.data());
    });
    {
        AllocationCounter counter;
        other.join();
        mainThreadCount = counter.Count();
    }
    EXPECT_EQ(0, mainThreadCount);
}

TEST(AllocationCounter, NoAllocationMacro)
{
    int x = 0;
    // The second check shows the macro really runs its statement, and once: twice would leave 4.
    EXPECT_NO_ALLOCATION(x += 2);
    EXPECT_EQ(2, x);
}

} // namespace AllocationCounterTests_
