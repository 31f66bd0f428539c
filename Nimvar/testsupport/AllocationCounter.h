#pragma once
// Counts heap allocations and frees made by the current thread while a scope
// is open, so tests can prove that audio-thread work touches no allocator.
// Sanitizer builds replace the allocator themselves: under AddressSanitizer
// the counter follows the sanitizer's allocation hooks; under
// ThreadSanitizer it is unavailable and counts nothing.

namespace brontel::test {

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations (new, malloc, calloc, realloc, aligned forms) since the scope began.
    long Count() const;
    // Frees (delete, free) since the scope began.
    long FreeCount() const;

    static bool IsAvailable();

private:
    long m_startAllocations;
    long m_startFrees;
};

} // namespace brontel::test

// Asserts that a statement allocates and frees nothing on this thread.
#define EXPECT_NO_ALLOCATION(statement)                                                   \
    do {                                                                                  \
        ::brontel::test::AllocationCounter allocationCounter_;                            \
        statement;                                                                        \
        EXPECT_EQ(0, allocationCounter_.Count()) << "allocations in: " #statement;        \
        EXPECT_EQ(0, allocationCounter_.FreeCount()) << "frees in: " #statement;          \
    } while (0)
