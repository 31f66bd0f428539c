/*
 * Checks how object containers hold references, keep order and manage storage, and how the array
 * classes built on them copy, search, sort and recycle themselves. The fixtures count live objects
 * before and after each test, so a leaked or doubly released object shows up as a difference.
 * ContainerTest gives each test three probes and an empty container; RecyclingTest gives it an
 * empty pool with recycling switched on. In the pool tests a plain array whose last reference goes
 * is emptied and parked, and the next NewObjectArray call takes it out again. The thread tests
 * check final counts that hold whatever the order of execution.
 */
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VData.h"
#include "VFoundation/VException.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectContainer.h"
#include "VFoundation/VString.h"

#include "AllocationCounter.h"

#include "TestProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace ContainerTests_ {

namespace {

// An element with a value; equal to any probe of the same value.
class ContainerProbe : public VObject
{
    V_DECLARE_CLASS(ContainerProbe)
public:
    // The default value is what lets New make a probe without arguments.
    explicit ContainerProbe(int value = 0) : VObject(TheClass()), m_value(value) {}
    static ContainerProbe* New() { return new ContainerProbe(); }
    // Returns a new object holding one reference, which passes to the caller; the deep copy tests
    // rely on that count of 1.
    VObject* Copy() const override { return new ContainerProbe(m_value); }
    bool IsEqual(const VObject* other) const override
    {
        // Gives null for null and for an object of another class, so both compare as unequal.
        const ContainerProbe* probe = VObjectCastExact<ContainerProbe>(other);
        return probe != nullptr && probe->m_value == m_value;
    }
    int m_value;
};
V_DEFINE_CLASS(ContainerProbe, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ContainerProbe)

V_TEST_PROBE_CLASS(OtherProbe)

int ProbesAlive()
{
    // Counts all live probes, including ones on the stack, so tests compare it with an earlier
    // reading and not with fixed numbers.
    return ContainerProbe::TheClass()->LiveCount();
}

// Three probes owned by the test (count 1 each) and a plain container.
class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the three probes are made, so TearDown expects them to be gone again.
        m_aliveBefore = ProbesAlive();
        a = new ContainerProbe(1);
        b = new ContainerProbe(2);
        c = new ContainerProbe(3);
        container = VObjectContainer::New();
    }
    void TearDown() override
    {
        // The container goes first and gives up its references; each release after it should then
        // destroy its probe before the count is read.
        container->Release();
        a->Release();
        b->Release();
        c->Release();
        EXPECT_EQ(m_aliveBefore, ProbesAlive()) << "a probe leaked or was destroyed twice";
    }

    // A failed assertion leaves this helper but not the calling test, so later checks may fail as
    // a consequence.
    void Fill(std::initializer_list<VObject*> objects)
    {
        for (VObject* object : objects)
            ASSERT_TRUE(container->AddObject(object));
    }
    // The pointers are borrowed, good for comparing but not for keeping an element alive. Null
    // elements stay in the list as null.
    std::vector<VObject*> Elements(const VObjectContainer* from) const
    {
        std::vector<VObject*> elements;
        for (int i = 0; i < from->Count(); ++i)
            elements.push_back(from->ObjectAtIndex(i));
        return elements;
    }

    ContainerProbe* a = nullptr;
    ContainerProbe* b = nullptr;
    ContainerProbe* c = nullptr;
    VObjectContainer* container = nullptr;
    int m_aliveBefore = 0;
};

// An empty pool before and after, so that tests see exactly their own arrays.
class RecyclingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class record is made first. Emptying then removes the pool itself, and
        // InitializeClass sets up a new one.
        VObjectArray::TheClass();
        VObjectArray::ReleaseRecycledArrays();
        VObjectArray::InitializeClass();
        VObjectArray::SetRecyclingEnabled(true);
        // Read after emptying, because pooled arrays still count as live.
        m_arraysBefore = VObjectArray::TheClass()->LiveCount();
    }
    void TearDown() override
    {
        // A test may have ended with recycling off, so the setting is put back for the next one.
        VObjectArray::SetRecyclingEnabled(true);
        // Must come before the count below, or arrays resting in the pool would look like leaks.
        // InitializeClass then leaves a fresh pool behind.
        VObjectArray::ReleaseRecycledArrays();
        VObjectArray::InitializeClass();
        EXPECT_EQ(m_arraysBefore, VObjectArray::TheClass()->LiveCount()) << "an array leaked";
    }
    int m_arraysBefore = 0;
};

} // namespace

TEST_F(ContainerTest, AddingRetainsRemovingAndDestroyingRelease)
{
    Fill({a, b, a});
    EXPECT_EQ(3, container->Count());
    // One reference is the test's own, plus one for each of the two places a holds in the
    // container.
    EXPECT_EQ(3u, a->RetainCount());
    EXPECT_EQ(2u, b->RetainCount());

    EXPECT_TRUE(container->RemoveObjectAtIndex(1));
    EXPECT_EQ(1u, b->RetainCount());
    EXPECT_EQ((std::vector<VObject*>{a, a}), Elements(container));

    container->Release();
    // TearDown releases container, so it has to point at a live one again.
    container = VObjectContainer::New();
    EXPECT_EQ(1u, a->RetainCount());
}

TEST_F(ContainerTest, ContainerHoldingTheLastReferenceDestroysOnRemoval)
{
    ContainerProbe* only = new ContainerProbe(9);
    Fill({only});
    only->Release();
    // Three probes from the fixture and this one; the container now holds its last reference.
    EXPECT_EQ(m_aliveBefore + 4, ProbesAlive());
    // The pointer is still good as an argument, since the container keeps the object alive until
    // this call; afterwards it must not be used.
    EXPECT_TRUE(container->RemoveObject(only));
    EXPECT_EQ(m_aliveBefore + 3, ProbesAlive());
}

TEST_F(ContainerTest, NullElementsAreStoredButNeverFound)
{
    Fill({a, nullptr});
    EXPECT_EQ(2, container->Count());
    EXPECT_EQ(nullptr, container->ObjectAtIndex(1));
    // Searching for null gives -1 although a null element sits at index 1, so -1 does not prove
    // that there are no empty places.
    EXPECT_EQ(-1, container->IndexOfObject(nullptr));
    EXPECT_FALSE(container->ContainsObject(nullptr));
    EXPECT_EQ(0, container->IndexOfObject(a));
    EXPECT_FALSE(container->ContainsObject(b));
    EXPECT_TRUE(container->RemoveObjectAtIndex(1));
    EXPECT_EQ(1, container->Count());
}

TEST_F(ContainerTest, OutOfRangeIndexesFailAndChangeNothing)
{
    Fill({a, b});
    // Kept to show that a refused insert does not grow the storage first.
    const int capacity = container->AllocatedCapacity();
    // Index 2 is left out, because at the count insert and replace append. Remove and swap need an
    // existing element, so the second loop includes it.
    for (int index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(container->InsertObjectAtIndex(c, index));
        EXPECT_FALSE(container->ReplaceObjectAtIndex(c, index));
        EXPECT_EQ(nullptr, container->ObjectAtIndex(index));
    }
    for (int index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(container->RemoveObjectAtIndex(index));
        EXPECT_FALSE(container->SwapObjectsAtIndicies(0, index));
        EXPECT_FALSE(container->SwapObjectsAtIndexes(index, 0));
    }
    EXPECT_EQ((std::vector<VObject*>{a, b}), Elements(container));
    EXPECT_EQ(capacity, container->AllocatedCapacity());
    EXPECT_EQ(1u, c->RetainCount());
}

TEST_F(ContainerTest, InsertReplaceAndSwapKeepOrderAndCounts)
{
    Fill({a, b});
    EXPECT_TRUE(container->InsertObjectAtIndex(c, 1));
    EXPECT_EQ((std::vector<VObject*>{a, c, b}), Elements(container));
    EXPECT_TRUE(container->InsertObjectAtIndex(a, 3)); // at the count: appends
    EXPECT_TRUE(container->InsertObjectAtIndex(nullptr, 0));
    EXPECT_EQ((std::vector<VObject*>{nullptr, a, c, b, a}), Elements(container));

    EXPECT_TRUE(container->ReplaceObjectAtIndex(b, 0));
    // The place stays but the element is given up, which takes c from 2 references back to 1.
    EXPECT_TRUE(container->ReplaceObjectAtIndex(nullptr, 2));
    EXPECT_EQ(1u, c->RetainCount());
    EXPECT_TRUE(container->ReplaceObjectAtIndex(c, 5)); // at the count: appends
    EXPECT_EQ((std::vector<VObject*>{b, a, nullptr, b, a, c}), Elements(container));

    EXPECT_TRUE(container->SwapObjectsAtIndicies(0, 5));
    EXPECT_EQ((std::vector<VObject*>{c, a, nullptr, b, a, b}), Elements(container));
    // Swapping moves pointers without touching counts. Here a and b each hold two places plus the
    // test's reference, which makes 3, and c holds one, which makes 2.
    EXPECT_EQ(3u, a->RetainCount());
    EXPECT_EQ(3u, b->RetainCount());
    EXPECT_EQ(2u, c->RetainCount());
}

TEST_F(ContainerTest, ReplacingAnElementWithItselfKeepsItAlive)
{
    ContainerProbe* only = new ContainerProbe(9);
    Fill({only});
    only->Release();
    // The container holds the last reference, so the new element has to be retained before the old
    // one is released; the other order would destroy it between the two steps.
    ASSERT_TRUE(container->ReplaceObjectAtIndex(only, 0));
    EXPECT_EQ(1u, only->RetainCount());
    EXPECT_EQ(only, container->ObjectAtIndex(0));
}

TEST_F(ContainerTest, RemoveObjectTakesTheLastOccurrence)
{
    Fill({a, b, a, c});
    EXPECT_TRUE(container->RemoveObject(a));
    // Of the two places with a, the one at index 2 went, so the order of the rest is unchanged.
    EXPECT_EQ((std::vector<VObject*>{a, b, c}), Elements(container));
    EXPECT_TRUE(container->RemoveObjectUnsafe(b));
    EXPECT_FALSE(container->RemoveObject(b));
    EXPECT_FALSE(container->RemoveObject(nullptr));
    EXPECT_EQ((std::vector<VObject*>{a, c}), Elements(container));
    EXPECT_EQ(2u, a->RetainCount());
}

TEST_F(ContainerTest, AddObjectsAndRemoveObjects)
{
    // Nothing to add counts as success, both for null and for an empty container.
    EXPECT_TRUE(container->AddObjects(nullptr));
    VObjectContainer* other = VObjectContainer::New();
    EXPECT_TRUE(container->AddObjects(other));
    EXPECT_EQ(0, container->Count());

    other->AddObject(a);
    other->AddObject(nullptr);
    other->AddObject(b);
    Fill({c, a});
    EXPECT_TRUE(container->AddObjects(other));
    EXPECT_EQ((std::vector<VObject*>{c, a, a, nullptr, b}), Elements(container));

    // Each element of the other removes one (the last) occurrence here, null included.
    EXPECT_TRUE(container->RemoveObjects(other));
    // The other held a, null and b. From [c, a, a, null, b] that takes the a at index 2, the null
    // and the b. The null goes here although RemoveObject refuses one.
    EXPECT_EQ((std::vector<VObject*>{c, a}), Elements(container));
    EXPECT_TRUE(container->RemoveObjects(nullptr));

    // A container added to itself doubles once; removed from itself, empties.
    EXPECT_TRUE(container->AddObjects(container));
    // The number to add has to be fixed at the start; reading it again while the container grows
    // would not come to an end.
    EXPECT_EQ((std::vector<VObject*>{c, a, c, a}), Elements(container));
    EXPECT_TRUE(container->RemoveObjects(container));
    EXPECT_EQ(0, container->Count());

    other->Release();
    EXPECT_EQ(1u, a->RetainCount());
}

TEST_F(ContainerTest, EqualityIsASubsetTest)
{
    VObjectContainer* other = VObjectContainer::New();
    EXPECT_TRUE(*container == *other); // an empty other equals anything
    Fill({a, b});
    // The left side must contain each element of the right, so the two directions can differ. An
    // empty right side asks for nothing and matches, while an empty left side lacks a.
    EXPECT_TRUE(*container == *other);
    EXPECT_FALSE(*other == *container);

    other->AddObject(a);
    EXPECT_TRUE(*container == *other);  // [A, B] == [A]
    EXPECT_FALSE(*other == *container); // [A] != [A, B]
    EXPECT_TRUE(*other != *container);
    EXPECT_TRUE(*container == *container);

    other->AddObject(b);
    // The other is now [a, b, b], longer than the container, yet each of its elements is found
    // there.
    other->AddObject(b);
    EXPECT_TRUE(*container == *other); // counts and order do not matter
    EXPECT_TRUE(container->IsEqual(other));

    // IsEqual also wants the same class.
    VObjectArray* array = new VObjectArray();
    array->AddObject(a);
    array->AddObject(b);
    // The array holds the same a and b, so the class alone makes this false.
    EXPECT_FALSE(container->IsEqual(array));
    EXPECT_FALSE(container->IsEqual(a));
    EXPECT_FALSE(container->IsEqual(nullptr));
    VObjectArray* sameClass = new VObjectArray();
    sameClass->AddObject(b);
    // IsEqual keeps the subset rule once the classes match: [a, b] equals [b].
    EXPECT_TRUE(array->IsEqual(sameClass));
    sameClass->Release();
    array->Release();
    other->Release();
}

TEST_F(ContainerTest, CopySharesElementsAndKeepsTheGrowSize)
{
    container->SetGrowSize(7);
    VObjectContainer* emptyCopy = container->Copy();
    EXPECT_EQ(0, emptyCopy->Count());
    EXPECT_EQ(7, emptyCopy->GetGrowSize());
    EXPECT_TRUE(emptyCopy->IsMemberOfClass(VObjectContainer::TheClass()));
    emptyCopy->Release();

    Fill({a, nullptr, b});
    VObjectContainer* copy = container->Copy();
    EXPECT_EQ(Elements(container), Elements(copy));
    // Room is made for exactly the elements copied, not for a full step of the grow size 7.
    EXPECT_EQ(3, copy->AllocatedCapacity());
    EXPECT_EQ(7, copy->GetGrowSize());
    EXPECT_EQ(nullptr, copy->CriticalSection());
    // One reference each for the test, the container and the copy.
    EXPECT_EQ(3u, a->RetainCount());
    copy->Release();
    EXPECT_EQ(2u, a->RetainCount());
}

TEST_F(ContainerTest, DeepCopyOwnsItsCopiesAndKeepsNullElements)
{
    container->SetGrowSize(5);
    Fill({a, nullptr, b});
    const int alive = ProbesAlive();
    VObjectContainer* copy = container->DeepCopy();
    ASSERT_EQ(3, copy->Count());
    EXPECT_EQ(nullptr, copy->ObjectAtIndex(1));
    for (int i : {0, 2}) {
        VObject* element = copy->ObjectAtIndex(i);
        ASSERT_NE(nullptr, element);
        EXPECT_NE(container->ObjectAtIndex(i), element);
        EXPECT_TRUE(element->IsEqual(container->ObjectAtIndex(i)));
        EXPECT_EQ(1u, element->RetainCount());
    }
    EXPECT_EQ(5, copy->GetGrowSize());
    // The copy holds its own objects and takes no reference on the originals.
    EXPECT_EQ(2u, a->RetainCount());
    // Two new probes for three places, because a null element needs no object.
    EXPECT_EQ(alive + 2, ProbesAlive());
    copy->Release();
    EXPECT_EQ(alive, ProbesAlive());
}

TEST_F(ContainerTest, StorageGrowsByTheGrowSize)
{
    // Nothing is allocated until the first element arrives.
    EXPECT_EQ(0, container->AllocatedCapacity());
    EXPECT_EQ(32, container->GetGrowSize());
    // The first element brings 32 places and the 33rd another 32.
    for (int i = 0; i < 33; ++i)
        Fill({a});
    EXPECT_EQ(64, container->AllocatedCapacity());
    container->SetGrowSize(3);
    // With 33 elements present, 31 more fill the 64 places. The last one needs a further step, now
    // 3 wide, which gives 67.
    for (int i = 0; i < 32; ++i)
        Fill({b});
    EXPECT_EQ(67, container->AllocatedCapacity());
    EXPECT_EQ(34u, a->RetainCount());

    container->Init();
    EXPECT_EQ(0, container->Count());
    // Init releases the elements and starts again with a single step of the current grow size, not
    // with the old 67 places.
    EXPECT_EQ(3, container->AllocatedCapacity());
    EXPECT_EQ(1u, a->RetainCount());
    EXPECT_EQ(1u, b->RetainCount());

    container->FreeMem();
    EXPECT_EQ(0, container->AllocatedCapacity());
    EXPECT_EQ(nullptr, container->GetObjects());
}

TEST_F(ContainerTest, FullContainerWithoutAGrowSizeRefusesToAppend)
{
    // A step of 1 gives exactly one place, so the container is full after a; with the step at 0 it
    // then has no way to grow.
    container->SetGrowSize(1);
    Fill({a});
    container->SetGrowSize(0);
    EXPECT_FALSE(container->AddObject(b));
    EXPECT_FALSE(container->InsertObjectAtIndex(b, 0));
    EXPECT_EQ(1, container->Count());
    // A refused append must not leave a reference behind.
    EXPECT_EQ(1u, b->RetainCount());
}

TEST_F(ContainerTest, AllocateArraySetsTheCapacity)
{
    Fill({a, b, c});
    ASSERT_EQ(32, container->AllocatedCapacity());

    // The count itself: nothing changes, not even a larger capacity.
    VObject* const* storage = container->GetObjects();
    // Asking for the current count is a request that does nothing: the 32 places and the storage
    // address both stay.
    EXPECT_TRUE(container->AllocateArray(3));
    EXPECT_EQ(32, container->AllocatedCapacity());
    EXPECT_EQ(storage, container->GetObjects());
    EXPECT_EQ((std::vector<VObject*>{a, b, c}), Elements(container));

    EXPECT_TRUE(container->AllocateArray(100));
    // The capacity is taken as given and not rounded up to a multiple of the grow size.
    EXPECT_EQ(100, container->AllocatedCapacity());
    EXPECT_EQ((std::vector<VObject*>{a, b, c}), Elements(container));

    // Shrinking below the count releases the elements that no longer fit.
    EXPECT_TRUE(container->AllocateArray(1));
    // The elements at the front are the ones that stay; b and c at indexes 1 and 2 are released.
    EXPECT_EQ((std::vector<VObject*>{a}), Elements(container));
    EXPECT_EQ(1u, b->RetainCount());
    EXPECT_EQ(2u, a->RetainCount());

    // No storage at all is refused while elements are held.
    EXPECT_FALSE(container->AllocateArray(0));
    EXPECT_FALSE(container->AllocateArray(-1));
    EXPECT_EQ((std::vector<VObject*>{a}), Elements(container));
}

TEST(ContainerConstruction, InitialCapacityAndThreadSafety)
{
    VObjectContainer plain(nullptr, 10, false);
    EXPECT_EQ(10, plain.AllocatedCapacity());
    EXPECT_EQ(nullptr, plain.CriticalSection());
    EXPECT_TRUE(plain.IsMemberOfClass(VObjectContainer::TheClass()));
    EXPECT_TRUE(VObjectContainer::TheClass()->IsSubClassOfClass(VObject::TheClass()));

    VObjectContainer safe(nullptr, 0, true);
    ASSERT_NE(nullptr, safe.CriticalSection());
    {
        VCriticalSectionScope scope;
        // The overload with a scope enters the section and leaves it entered until the scope is
        // destroyed, so the returned pointer can be used under the lock.
        EXPECT_EQ(safe.GetObjects(), safe.GetObjects(scope));
        EXPECT_TRUE(scope.IsEntered());
        EXPECT_EQ(safe.CriticalSection(), scope.Section());
        // Held by the scope: another thread cannot get in.
        bool enteredElsewhere = true;
        std::thread other([&] {
            enteredElsewhere = safe.CriticalSection()->TryCriticalSection(0);
            if (enteredElsewhere)
                safe.CriticalSection()->LeaveCriticalSection();
        });
        // Joined inside the block, so the attempt is over while the scope still holds the section.
        other.join();
        EXPECT_FALSE(enteredElsewhere);
    }
    // The scope has ended, so the section can be entered again; each successful try needs its own
    // leave.
    EXPECT_TRUE(safe.CriticalSection()->TryCriticalSection(0));
    safe.CriticalSection()->LeaveCriticalSection();

    IObjectContainer* minimal = &plain;
    ContainerProbe* probe = new ContainerProbe(4);
    EXPECT_TRUE(minimal->AddObject(probe));
    EXPECT_EQ(1, minimal->Count());
    EXPECT_EQ(probe, minimal->ObjectAtIndex(0));
    // The container keeps the probe alive until plain goes at the end of the test.
    probe->Release();
}

TEST(ContainerThreads, ThreadSafeContainerSharedByTwoThreads)
{
    VData::TheClass(); // records are made before threads start, as library start-up does
    VObjectContainer* shared = new VObjectContainer(nullptr, 0, true);
    ContainerProbe* probes[2] = {new ContainerProbe(1), new ContainerProbe(2)};
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};

    // Each thread adds, looks up and removes its own probe only. The other thread can shift
    // positions between two calls but cannot take this probe out, so none of these steps may fail.
    auto work = [&](int which) {
        ContainerProbe* mine = probes[which];
        for (int i = 0; i < kRounds; ++i) {
            if (!shared->AddObject(mine) || !shared->InsertObjectAtIndex(mine, 0))
                ++failures;
            if (shared->IndexOfObject(mine) < 0)
                ++failures;
            if (i % 2 == 0 && !shared->RemoveObject(mine))
                ++failures;
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    EXPECT_EQ(0, failures.load());
    // Each thread adds 2 * 2000 elements and removes one in each even round, 1000 in all. That
    // leaves 3000 per thread and 6000 together.
    EXPECT_EQ(2 * (2 * kRounds - kRounds / 2), shared->Count());
    for (ContainerProbe* probe : probes)
        EXPECT_EQ(static_cast<uint32_t>(1 + 2 * kRounds - kRounds / 2), probe->RetainCount());
    shared->Release();
    for (ContainerProbe* probe : probes) {
        EXPECT_EQ(1u, probe->RetainCount());
        probe->Release();
    }
}

TEST(ContainerThreads, ElementsSharedBetweenContainersOnDifferentThreads)
{
    // Each thread has a container of its own, so the probe's reference count is the one thing they
    // contend for.
    ContainerProbe* shared = new ContainerProbe(5);
    constexpr int kRounds = 5000;
    // Storage is made up front: the threads only retain and release.
    VObjectContainer* locals[2] = {new VObjectContainer(nullptr, 4), new VObjectContainer(nullptr, 4)};
    auto work = [&](VObjectContainer* local) {
        for (int i = 0; i < kRounds; ++i) {
            local->AddObject(shared);
            // The container is emptied in every third round, so it holds at most three elements,
            // and the four places made up front are enough.
            if (i % 3 == 0)
                local->RemoveAllObjects();
        }
    };
    std::thread first(work, locals[0]);
    std::thread second(work, locals[1]);
    first.join();
    second.join();
    // The last round is 4999. Round 4998 is divisible by 3 and empties the container, then 4999
    // adds one more. With the test's reference that makes 3.
    EXPECT_EQ(3u, shared->RetainCount()); // one left in each container
    for (VObjectContainer* local : locals)
        local->Release();
    EXPECT_EQ(1u, shared->RetainCount());
    shared->Release();
}

// ---- VObjectArray

TEST_F(ContainerTest, ArrayCopiesOfContents)
{
    VObjectArray* source = VObjectArray::NewObjectArray();
    source->AddObject(a);
    source->AddObject(nullptr);
    source->AddObject(b);

    VObjectArray* target = new VObjectArray();
    target->AddObject(c);
    // The old contents are released and replaced, not extended, so c falls back to 1.
    target->CopyContents(source);
    EXPECT_EQ(Elements(source), Elements(target));
    EXPECT_EQ(1u, c->RetainCount());
    EXPECT_EQ(3u, a->RetainCount());

    target->CopyContents(target); // into itself: unchanged
    EXPECT_EQ(Elements(source), Elements(target));
    // A deep copy into itself makes no new objects either; the elements stay the very same
    // pointers.
    target->DeepCopyContents(target);
    EXPECT_EQ(Elements(source), Elements(target));

    const int alive = ProbesAlive();
    target->DeepCopyContents(source);
    ASSERT_EQ(3, target->Count());
    EXPECT_EQ(nullptr, (*target)[1]);
    EXPECT_NE(a, (*target)[0]);
    EXPECT_TRUE((*target)[0]->IsEqual(a));
    EXPECT_EQ(1u, (*target)[2]->RetainCount());
    EXPECT_EQ(alive + 2, ProbesAlive());
    // The target gave up its shared a when the copies came in, so the test and source are left.
    EXPECT_EQ(2u, a->RetainCount());

    VObjectArray* copy = source->Copy();
    EXPECT_TRUE(copy->IsMemberOfClass(VObjectArray::TheClass()));
    EXPECT_EQ(Elements(source), Elements(copy));
    VObjectArray* deep = source->DeepCopy();
    EXPECT_EQ(3, deep->Count());
    EXPECT_EQ(nullptr, deep->ObjectAtIndex(1));
    EXPECT_NE(a, deep->ObjectAtIndex(0));

    // Null acts as an empty source, and the two probes copied earlier are destroyed with the
    // contents.
    target->CopyContents(nullptr);
    EXPECT_EQ(0, target->Count());
    for (VObjectArray* array : {source, target, copy, deep})
        array->Release();
    // The reading was taken before any deep copy, so the copies made for target and deep must all
    // be gone.
    EXPECT_EQ(alive, ProbesAlive());
}

TEST_F(ContainerTest, ArrayCopyingFromAnArrayItHoldsKeepsTheSourceAlive)
{
    VObjectArray* holder = new VObjectArray();
    VObjectArray* inner = new VObjectArray();
    inner->AddObject(a);
    holder->AddObject(inner);
    inner->Release(); // held by holder alone
    // Clearing holder would drop the last reference to inner, the very array being read, so the
    // source has to be kept alive during the copy. It may be gone afterwards, and the pointer is
    // not used again.
    holder->CopyContents(inner);
    EXPECT_EQ(1, holder->Count());
    EXPECT_EQ(a, holder->ObjectAtIndex(0));
    holder->Release();
    EXPECT_EQ(1u, a->RetainCount());
}

TEST_F(ContainerTest, ArraySearchSortAndClassOfContents)
{
    VObjectArray* array = new VObjectArray();
    // With no elements there is no common class, so the answer is null.
    EXPECT_EQ(nullptr, array->ClassOfContents());
    array->AddObject(c);
    array->AddObject(a);
    array->AddObject(b);
    EXPECT_EQ(ContainerProbe::TheClass(), array->ClassOfContents());

    ContainerProbe twin(1);
    // The twin equals a by value, and a is at index 1 in [c, a, b]. IndexOfObject compares
    // pointers and so does not find it.
    EXPECT_EQ(1, array->IndexOfEquivalentObject(&twin));
    EXPECT_EQ(-1, array->IndexOfObject(&twin));
    EXPECT_EQ(-1, array->IndexOfEquivalentObject(nullptr));

    // The function receives pointers to the array's places, not the elements, so each side is
    // dereferenced twice. It would fail on a null element; the array holds none at this point.
    array->SortWithComparisonFn([](const void* x, const void* y) {
        const int vx = (*static_cast<ContainerProbe* const*>(x))->m_value;
        const int vy = (*static_cast<ContainerProbe* const*>(y))->m_value;
        return vx - vy;
    });
    EXPECT_EQ((std::vector<VObject*>{a, b, c}), Elements(array));

    OtherProbe* other = new OtherProbe();
    array->AddObject(other);
    other->Release();
    // Two different classes have no common answer, so the result is null just as for an empty
    // array.
    EXPECT_EQ(nullptr, array->ClassOfContents());
    array->RemoveObject(other);
    array->AddObject(nullptr);
    // One null element is enough to make the answer null, though the other three are all probes.
    EXPECT_EQ(nullptr, array->ClassOfContents());
    EXPECT_EQ(0, array->IndexOfEquivalentObject(&twin));
    array->Release();
}

TEST_F(ContainerTest, ArrayDescriptionListsEveryElement)
{
    VObjectArray* array = new VObjectArray();
    VString text;
    array->GetDescription(text);
    EXPECT_STREQ("[VObjectArray] items: 0", text.Buffer());
    array->AddObject(a);
    array->AddObject(nullptr);
    array->GetDescription(text);
    // The text is replaced and not added to, and a null element still gets its own line.
    EXPECT_STREQ("[VObjectArray] items: 2\n  [ContainerProbe]\n  [NULL]", text.Buffer());
    array->Release();
}

TEST_F(ContainerTest, TypedArrayOperations)
{
    VObjectArrayTmpl<ContainerProbe>* typed = VObjectArrayTmpl<ContainerProbe>::NewTyped();
    EXPECT_TRUE(typed->IsMemberOfClass(VObjectArray::TheClass()));
    EXPECT_TRUE(typed->AddObjectTyped(a));
    EXPECT_FALSE(typed->AddObjectTyped(a)); // append-if-absent
    EXPECT_TRUE(typed->InsertObjectAtIndexTyped(b, 0));
    ContainerProbe* first = typed->ObjectAtIndex(0);
    EXPECT_EQ(b, first);
    EXPECT_EQ(a, (*typed)[1]);
    EXPECT_TRUE(typed->ReplaceObjectAtIndexTyped(c, 0));
    ContainerProbe twin(3);
    // The array is now [c, a], and the twin has the same value 3 as c.
    EXPECT_EQ(0, typed->IndexOfEquivalentObjectTyped(&twin));

    VObjectArrayTmpl<ContainerProbe>* more = VObjectArrayTmpl<ContainerProbe>::NewTyped();
    EXPECT_TRUE(more->AddObjectsTyped(nullptr));
    // Still empty at this point, so adding it to itself changes nothing.
    EXPECT_TRUE(more->AddObjectsTyped(more));
    EXPECT_TRUE(more->AddObjectsTyped(typed));
    EXPECT_EQ((std::vector<VObject*>{c, a}), Elements(more));
    EXPECT_TRUE(more->RemoveObjectTyped(c));

    // A deep copy stays typed; a shallow copy is a plain array.
    VObjectArrayTmpl<ContainerProbe>* deep = typed->DeepCopy();
    // Typed and plain arrays share one class record, so a class test cannot tell them apart; the
    // dynamic cast can.
    EXPECT_NE(nullptr, dynamic_cast<VObjectArrayTmpl<ContainerProbe>*>(static_cast<VObjectArray*>(deep)));
    EXPECT_EQ(3, deep->ObjectAtIndex(0)->m_value);
    VObjectArray* shallow = typed->Copy();
    EXPECT_EQ(nullptr, dynamic_cast<VObjectArrayTmpl<ContainerProbe>*>(shallow));
    EXPECT_EQ(Elements(typed), Elements(shallow));

    for (VObjectArray* array : std::initializer_list<VObjectArray*>{typed, more, deep, shallow})
        array->Release();
    EXPECT_EQ(1u, a->RetainCount());
    EXPECT_EQ(1u, c->RetainCount());
}

TEST_F(RecyclingTest, ReleasedArrayIsFoundAgainEmpty)
{
    ContainerProbe* probe = new ContainerProbe(1);
    VObjectArray* array = VObjectArray::NewObjectArray();
    array->SetGrowSize(8);
    array->AddObject(probe);
    // Read while the array is in use. The same number after Release shows that the array was kept
    // and not destroyed.
    const int live = VObjectArray::TheClass()->LiveCount();

    array->Release();
    EXPECT_EQ(1u, probe->RetainCount()); // emptied on the way into the pool
    EXPECT_EQ(1, VObjectArray::RecycledArraysCount());
    EXPECT_EQ(live, VObjectArray::TheClass()->LiveCount());
    // Touching the array after its last Release works here because it went into the pool; with
    // recycling off it would be gone.
    EXPECT_TRUE(array->IsInRecyclePool());

    VObjectArray* again = VObjectArray::NewObjectArray();
    // The pool held just this one array, so it must be the one handed out.
    EXPECT_EQ(array, again);
    EXPECT_EQ(0, again->Count());
    EXPECT_EQ(1u, again->RetainCount());
    EXPECT_FALSE(again->IsInRecyclePool());
    // The first element brought in one step of 8 places, and emptying on the way into the pool did
    // not free them.
    EXPECT_EQ(8, again->AllocatedCapacity()); // keeps its storage and grow size
    EXPECT_EQ(8, again->GetGrowSize());
    EXPECT_EQ(0, VObjectArray::RecycledArraysCount());

    // Not the last reference: no pooling.
    again->Retain();
    again->Release();
    EXPECT_EQ(0, VObjectArray::RecycledArraysCount());
    again->Release();
    EXPECT_EQ(1, VObjectArray::RecycledArraysCount());
    probe->Release();
}

TEST_F(RecyclingTest, TypedArraysAndDisabledRecyclingAreDestroyed)
{
    const int live = VObjectArray::TheClass()->LiveCount();
    VObjectArrayTmpl<ContainerProbe>* typed = VObjectArrayTmpl<ContainerProbe>::NewTyped();
    typed->Release();
    // A typed array goes straight to destruction, so a pool entry can be handed out as a plain
    // VObjectArray.
    EXPECT_EQ(0, VObjectArray::RecycledArraysCount());
    EXPECT_EQ(live, VObjectArray::TheClass()->LiveCount());

    VObjectArray::SetRecyclingEnabled(false);
    EXPECT_FALSE(VObjectArray::IsRecyclingEnabled());
    VObjectArray* plain = VObjectArray::NewObjectArray();
    plain->Release();
    EXPECT_EQ(0, VObjectArray::RecycledArraysCount());
    EXPECT_EQ(live, VObjectArray::TheClass()->LiveCount());

    // A pooled array is not handed out while recycling is off.
    VObjectArray::SetRecyclingEnabled(true);
    VObjectArray* pooled = VObjectArray::NewObjectArray();
    pooled->Release();
    // Switching off leaves the pool's contents alone; it stops handing out and taking in.
    VObjectArray::SetRecyclingEnabled(false);
    VObjectArray* fresh = VObjectArray::NewObjectArray();
    EXPECT_NE(pooled, fresh);
    fresh->Release();
    // The one counted is pooled. The fresh array was destroyed and did not join it.
    EXPECT_EQ(1, VObjectArray::RecycledArraysCount());
}

TEST_F(RecyclingTest, FullPoolDestroysAndEmptyingThePoolDestroysTheRest)
{
    const int live = VObjectArray::TheClass()->LiveCount();
    const int capacity = static_cast<int>(VObjectArray::kRecyclePoolCapacity);
    std::vector<VObjectArray*> arrays;
    // All are made before the first is released, so no array can be reused and there are really
    // three more than the pool can take.
    for (int i = 0; i < capacity + 3; ++i)
        arrays.push_back(new VObjectArray());
    for (VObjectArray* array : arrays)
        array->Release();
    EXPECT_EQ(capacity, VObjectArray::RecycledArraysCount());
    // The last three released found the pool full and were destroyed, so exactly the pool's
    // capacity stays live.
    EXPECT_EQ(live + capacity, VObjectArray::TheClass()->LiveCount());

    VObjectArray::ReleaseRecycledArrays();
    EXPECT_EQ(0, VObjectArray::RecycledArraysCount());
    EXPECT_EQ(live, VObjectArray::TheClass()->LiveCount());

    // Without a pool arrays are simply made and destroyed.
    VObjectArray* array = VObjectArray::NewObjectArray();
    array->Release();
    EXPECT_EQ(live, VObjectArray::TheClass()->LiveCount());
}

TEST_F(RecyclingTest, WarmPoolHandsOutArraysWithoutAllocating)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    ContainerProbe* probe = new ContainerProbe(1);
    VObjectArray* warm = VObjectArray::NewObjectArray();
    // The first element makes the array allocate its storage, which it then takes along into the
    // pool.
    warm->AddObject(probe);
    warm->Release();
    // Taking the array, adding to it and putting it back all run on storage made above; one
    // allocation in the block fails the test.
    EXPECT_NO_ALLOCATION({
        VObjectArray* array = VObjectArray::NewObjectArray();
        array->AddObject(probe);
        array->Release();
    });
    probe->Release();
}

TEST_F(RecyclingTest, ArraysRecycledAcrossThreads)
{
    ContainerProbe* probe = new ContainerProbe(1);
    // Many more pooled arrays (with storage) than threads, so that the threads
    // normally only pop, fill, empty and push.
    constexpr int kPooled = 64;
    // All 64 are held at once before being released. Releasing each straight away would hand out
    // the same array again and leave just one in the pool.
    std::vector<VObjectArray*> warm;
    for (int i = 0; i < kPooled; ++i) {
        warm.push_back(VObjectArray::NewObjectArray());
        warm.back()->AllocateArray(4);
    }
    for (VObjectArray* array : warm)
        array->Release();
    ASSERT_EQ(kPooled, VObjectArray::RecycledArraysCount());
    constexpr int kRounds = 2000;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            VObjectArray* array = VObjectArray::NewObjectArray();
            EXPECT_EQ(0, array->Count());
            EXPECT_FALSE(array->IsInRecyclePool());
            array->AddObject(probe);
            array->Release();
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    // Each pass adds the probe and gives it up when the array is emptied, so after 4000 passes the
    // test's reference alone remains.
    EXPECT_EQ(1u, probe->RetainCount());
    // An array popped by one thread while its releaser has pushed it but not
    // yet dropped its own reference is destroyed instead of pooled; none leaks.
    EXPECT_LE(VObjectArray::RecycledArraysCount(), kPooled);
    // The exact number depends on how the threads interleave, so the test sets bounds instead of a
    // fixed value.
    EXPECT_GE(VObjectArray::RecycledArraysCount(), 1);
    // Live arrays beyond the starting number must all be in the pool, which shows that none was
    // lost, however many were destroyed on the way.
    EXPECT_EQ(m_arraysBefore + VObjectArray::RecycledArraysCount(), VObjectArray::TheClass()->LiveCount());
    probe->Release();
}

} // namespace ContainerTests_
