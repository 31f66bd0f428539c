#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Plain thread-locals of the executable: reading them never allocates.
__thread int t_openScopes = 0;
__thread long t_allocations = 0;
__thread long t_frees = 0;

inline void NoteAllocation()
{
    if (t_openScopes > 0)
        ++t_allocations;
}

inline void NoteFree(void* p)
{
    if (p != nullptr && t_openScopes > 0)
        ++t_frees;
}
} // namespace

namespace brontel::test {

AllocationCounter::AllocationCounter()
{
    ++t_openScopes;
    m_startAllocations = t_allocations;
    m_startFrees = t_frees;
}

AllocationCounter::~AllocationCounter()
{
    --t_openScopes;
}

long AllocationCounter::Count() const
{
    return t_allocations - m_startAllocations;
}

long AllocationCounter::FreeCount() const
{
    return t_frees - m_startFrees;
}

bool AllocationCounter::IsAvailable()
{
#if defined(BRONTEL_SANITIZER_ALLOCATION_HOOKS) || !defined(BRONTEL_NO_ALLOCATION_COUNTER)
    return true;
#else
    return false;
#endif
}

} // namespace brontel::test

namespace {
// Where the counter is available, every test program that links it first
// proves that it counts: were its allocation functions not the ones in use,
// each EXPECT_NO_ALLOCATION would pass without checking anything.
class AllocationCounterIsLive : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!brontel::test::AllocationCounter::IsAvailable())
            return;
        // Through volatile pointers, so that the compiler keeps both calls.
        void* (*volatile allocate)(std::size_t) = &::operator new;
        void* (*volatile allocateC)(std::size_t) = &std::malloc;
        brontel::test::AllocationCounter counter;
        void* a = allocate(16);
        void* b = allocateC(16);
        ::operator delete(a);
        std::free(b);
        // Not ASSERT: a fatal failure here would report every test as skipped.
        EXPECT_EQ(2, counter.Count()) << "this program's allocations are not counted";
        EXPECT_EQ(2, counter.FreeCount()) << "this program's frees are not counted";
    }
};

::testing::Environment* const g_allocationCounterIsLive =
    ::testing::AddGlobalTestEnvironment(new AllocationCounterIsLive);
} // namespace

#if defined(BRONTEL_SANITIZER_ALLOCATION_HOOKS)

// AddressSanitizer owns the allocator and calls these for every allocation
// and free it serves, operator new and delete included. (gcc ships no header
// for the hook interface; its runtime has the entry point.)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {
void OnSanitizerMalloc(const volatile void*, size_t)
{
    NoteAllocation();
}

void OnSanitizerFree(const volatile void* p)
{
    NoteFree(const_cast<void*>(p));
}

const int g_sanitizerHooks = __sanitizer_install_malloc_and_free_hooks(&OnSanitizerMalloc, &OnSanitizerFree);
} // namespace

#endif

#if !defined(BRONTEL_NO_ALLOCATION_COUNTER)

// glibc has no allocation hooks: the executable's own definitions take the
// place of the C library's, and forward to its internal entry points.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size)
{
    NoteAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    NoteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    NoteAllocation();
    return __libc_realloc(p, size);
}

void free(void* p)
{
    NoteFree(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size)
{
    NoteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    NoteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    NoteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {
void* CountedNew(std::size_t size)
{
    NoteAllocation();
    void* p = __libc_malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* CountedAlignedNew(std::size_t size, std::align_val_t alignment)
{
    NoteAllocation();
    std::size_t a = static_cast<std::size_t>(alignment);
    if (a < sizeof(void*))
        a = sizeof(void*);
    void* p = __libc_memalign(a, size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void CountedDelete(void* p)
{
    NoteFree(p);
    __libc_free(p);
}
} // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return CountedNew(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return CountedNew(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return CountedAlignedNew(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return CountedAlignedNew(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return CountedAlignedNew(size, a); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return CountedAlignedNew(size, a); } catch (...) { return nullptr; }
}

void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedDelete(p); }

#endif
