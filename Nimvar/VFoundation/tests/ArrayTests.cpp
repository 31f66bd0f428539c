/*
 * Exercises the owning and borrowing behaviour of the one- and two-dimensional array templates and
 * of the pointer array, mostly by checking counts, capacities, flags and storage addresses after
 * each step. Element lifetimes are followed through a shared counter in a helper type: a test
 * notes the counter on entry, works in an inner scope and expects the same number once the scope
 * has closed. Other tests compare storage pointers to tell kept storage from replaced storage.
 * Allocation counts are checked only where the counter is available, so those builds that lack it
 * still run the remaining checks.
 */
#include "VFoundation/VArray.h"
#include "VFoundation/VPtrArray.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ArrayTests_ {

namespace {

// Counts live elements, so that every constructed element is destroyed once.
struct Tracked {
    static int s_alive;
    // The start value of -1 differs from the 9 stored later, so a slot that was merely constructed
    // can't pass for a copied element.
    Tracked() : value(-1) { ++s_alive; }
    Tracked(const Tracked& other) : value(other.value) { ++s_alive; }
    // Assignment neither starts nor ends a lifetime, so it leaves the counter alone.
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --s_alive; }
    int value;
};
int Tracked::s_alive = 0;

// Tests for a multiple of 16 bytes, the alignment expected when internal_init is given true.
bool IsAligned(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

} // namespace

// ---- VArray1

TEST(Array1, GrowsTo16ThenDoubles)
{
    VArray1<int> array(0);
    EXPECT_EQ(nullptr, array.Data());
    EXPECT_EQ(0, array.Capacity());
    // An array without storage still carries the owning flag. The tests see 1 for plain storage, 3
    // for aligned storage and 0 for a view.
    EXPECT_EQ(1, array.Flags());

    ASSERT_TRUE(array.Append(0));
    EXPECT_EQ(16, array.Capacity());
    // Together with the first append this makes 17 elements, one more than the 16 slots, which
    // forces the second growth.
    for (int i = 1; i < 17; ++i)
        ASSERT_TRUE(array.Append(i));
    EXPECT_EQ(32, array.Capacity());
    EXPECT_EQ(17, array.Count());
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(i, array[i]);

    // Expand adds to the capacity instead of setting it: 32 + 5 = 37. The elements must survive
    // the move.
    EXPECT_TRUE(array.Expand(5));
    EXPECT_EQ(37, array.Capacity());
    EXPECT_EQ(16, array[16]);
}

TEST(Array1, ElementsAreConstructedAndDestroyedOnce)
{
    // The baseline is read before anything is built, so the checks don't depend on what other
    // tests did with the static counter.
    const int before = Tracked::s_alive;
    {
        VArray1<Tracked> array(3);
        EXPECT_EQ(before + 3, Tracked::s_alive);
        EXPECT_EQ(3, array.Count());
        Tracked t;
        t.value = 9;
        array.Append(t); // grows to 6, every slot constructed
        EXPECT_EQ(6, array.Capacity());
        // Six slots plus the local t make seven. The three elements of the replaced storage must
        // already be gone, or the count would be ten.
        EXPECT_EQ(before + 7, Tracked::s_alive);
        EXPECT_EQ(9, array[3].value);
        array.deallocate();
        EXPECT_EQ(0, array.Count());
        EXPECT_EQ(nullptr, array.Data());
        // Only t is left alive.
        EXPECT_EQ(before + 1, Tracked::s_alive);
        // The array can be set up again after deallocate: four new slots plus t give five.
        array.internal_init(4, true);
        EXPECT_EQ(before + 5, Tracked::s_alive);
    }
    EXPECT_EQ(before, Tracked::s_alive);
}

TEST(Array1, InternalInitKeepsMatchingStorage)
{
    VArray1<float> array;
    array.internal_init(8, true);
    EXPECT_EQ(3, array.Flags());
    EXPECT_TRUE(IsAligned(array.Data()));
    float* storage = array.Data();
    array[5] = 2.5f;

    // Same count and same alignment as before, so the call must leave both the storage and its
    // contents as they are.
    array.internal_init(8, true);
    EXPECT_EQ(storage, array.Data());
    EXPECT_EQ(2.5f, array[5]);

    array.internal_init(8, false); // other alignment: fresh storage
    EXPECT_EQ(1, array.Flags());
    // The 2.5 stored earlier is gone, since new storage starts out zeroed.
    EXPECT_EQ(0.0f, array[5]);
    // A smaller count does not hold on to the larger storage: the capacity drops from 8 to exactly
    // 4.
    array.internal_init(4, false);
    EXPECT_EQ(4, array.Count());
    EXPECT_EQ(4, array.Capacity());
    array.internal_init(0, false);
    EXPECT_EQ(nullptr, array.Data());
    EXPECT_EQ(0, array.Count());
}

TEST(Array1, AlignedStorageStaysAlignedWhenGrowing)
{
    VArray1<float> array;
    array.internal_init(3, true);
    // Three initial elements plus 40 appended ones make 43, so the last value, 39, ends up at
    // index 42. Alignment is checked after every append because each growth obtains new storage.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(array.Append(static_cast<float>(i)));
        ASSERT_TRUE(IsAligned(array.Data()));
    }
    EXPECT_EQ(3, array.Flags());
    EXPECT_EQ(39.0f, array[42]);
}

TEST(Array1, AppendingAnElementOfTheArrayWhileGrowing)
{
    VArray1<std::string> array;
    // A hundred characters exceed the inline buffer of the usual std::string implementations, so
    // the text sits on the heap and a read from a destroyed element would be noticed.
    array.Append(std::string(100, 'x'));
    for (int i = 1; i < 16; ++i)
        array.Append("y");
    // The array has to be exactly full here, otherwise the next append would not replace the
    // storage and the test would prove nothing.
    ASSERT_EQ(array.Count(), array.Capacity());
    array.Append(array[0]); // the source lives in the storage being replaced
    EXPECT_EQ(std::string(100, 'x'), array[16]);
}

TEST(Array1, ViewsNeverFreeWhatTheyShow)
{
    VArray1<int> owner(10);
    for (int i = 0; i < 10; ++i)
        owner[i] = i * i;
    {
        // The view covers owner[2] to owner[6], so view[1] is owner[3], which holds 9.
        VArray1<int> view(owner.Data() + 2, 5);
        EXPECT_TRUE(view.IsView());
        EXPECT_EQ(0, view.Flags());
        // A view reports a capacity of 0 although it shows five elements, because none of that
        // storage is its own.
        EXPECT_EQ(0, view.Capacity());
        EXPECT_EQ(5, view.Count());
        EXPECT_EQ(9, view[1]);
        view[0] = -1;
    }
    // Read after the view is destroyed: the write went through to the owner, and the owner's
    // storage is still there.
    EXPECT_EQ(-1, owner[2]);
    EXPECT_EQ(81, owner[9]);

    // Appending to a view moves it into storage of its own, leaving the other alone.
    VArray1<int> view(owner.Data(), 10);
    ASSERT_TRUE(view.Append(100));
    EXPECT_FALSE(view.IsView());
    EXPECT_NE(owner.Data(), view.Data());
    EXPECT_EQ(11, view.Count());
    EXPECT_GE(view.Capacity(), 11);
    EXPECT_EQ(81, view[9]);
    EXPECT_EQ(100, view[10]);
    EXPECT_EQ(81, owner[9]);
}

TEST(Array1, CopiesAndNestedArraysOwnTheirStorage)
{
    VArray1<VArray1<float>> buffers;
    // Twenty appends pass the growth at 16, so the inner arrays also have to survive being moved
    // to new outer storage with their alignment intact.
    for (int i = 0; i < 20; ++i) {
        VArray1<float> buffer;
        buffer.internal_init(4, true);
        buffer[0] = static_cast<float>(i);
        ASSERT_TRUE(buffers.Append(buffer));
    }
    EXPECT_EQ(19.0f, buffers[19][0]);
    EXPECT_EQ(4, buffers[3].Count());
    EXPECT_TRUE(IsAligned(buffers[3].Data()));

    VArray1<VArray1<float>> copy(buffers);
    EXPECT_NE(buffers[0].Data(), copy[0].Data());
    // Writing through the copy shows that the inner arrays were duplicated too, not just the outer
    // one.
    copy[0][0] = 42.0f;
    EXPECT_EQ(0.0f, buffers[0][0]);

    VArray1<int> small(2);
    VArray1<int> large(5);
    large[4] = 4;
    small = large;
    EXPECT_EQ(5, small.Count());
    EXPECT_EQ(4, small[4]);
    // Self-assignment must not release the storage before copying from it.
    small = small;
    EXPECT_EQ(5, small.Count());
}

TEST(Array1, CountCanOnlyBeLowered)
{
    VArray1<int> array(4);
    // With four elements, 5 and -1 both fall outside the accepted range and leave the array
    // unchanged.
    EXPECT_FALSE(array.SetCount(5));
    EXPECT_FALSE(array.SetCount(-1));
    EXPECT_TRUE(array.SetCount(1));
    EXPECT_EQ(1, array.Count());
    EXPECT_EQ(4, array.Capacity());
    EXPECT_TRUE(array.SetCount(0));
    EXPECT_TRUE(array.Append(3));
    // Lowering the count keeps the storage, so the append after SetCount(0) reuses one of the four
    // slots.
    EXPECT_EQ(4, array.Capacity());
}

TEST(Array1, AppendingWithinCapacityDoesNotAllocate)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    VArray1<float> array;
    // Reserving room for 64 up front lets the measured loop fill the array without a growth step.
    array.Expand(64);
    EXPECT_NO_ALLOCATION(for (int i = 0; i < 64; ++i) array.Append(1.0f));
}

TEST(Array1, SharesTheAbstractBaseRecord)
{
    VArray1<int> ints;
    VArray2<float> floats;
    // The templates have no class record of their own for each element type; both report that of
    // their base, which can't create instances.
    EXPECT_EQ(VArrayBase::TheClass(), ints.Class());
    EXPECT_EQ(VArrayBase::TheClass(), floats.Class());
    EXPECT_STREQ("VArrayBase", ints.ClassName());
    EXPECT_EQ(nullptr, VArrayBase::TheClass()->NewInstance());
}

// ---- VArray2

TEST(Array2, RowsAreStoredOneAfterAnother)
{
    VArray2<float> curve(2, 4);
    EXPECT_EQ(2, curve.Rows());
    EXPECT_EQ(4, curve.Columns());
    EXPECT_EQ(8, curve.AllocatedCount());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            curve(r, c) = static_cast<float>(10 * r + c);
    // Index 6 is row 1, column 2, since 1 * 4 + 2 = 6, and the value there is 10 * 1 + 2 = 12.
    EXPECT_EQ(12.0f, curve.Data()[6]);
    EXPECT_EQ(curve.Data() + 4, curve.Row(1));

    // The row view borrows the table's storage, so it must not be used after the table is resized
    // or destroyed.
    VArray1<float> row = curve.RowView(1);
    EXPECT_TRUE(row.IsView());
    EXPECT_EQ(4, row.Count());
    EXPECT_EQ(13.0f, row[3]);
}

TEST(Array2, ResizeKeepsStorageOfTheSameSize)
{
    const int before = Tracked::s_alive;
    {
        VArray2<Tracked> table(3, 4);
        EXPECT_EQ(before + 12, Tracked::s_alive);
        Tracked* storage = table.Data();
        // 3 * 4 and 4 * 3 are both 12 elements, so only the shape changes and the storage stays.
        EXPECT_TRUE(table.Resize(4, 3));
        EXPECT_EQ(storage, table.Data());
        EXPECT_EQ(4, table.Rows());
        EXPECT_EQ(3, table.Columns());
        EXPECT_TRUE(table.Resize(2, 2));
        EXPECT_EQ(before + 4, Tracked::s_alive);
        // One dimension of 0 is enough to leave the table without storage, and this still counts
        // as success.
        EXPECT_TRUE(table.Resize(0, 5));
        EXPECT_EQ(nullptr, table.Data());
        EXPECT_EQ(before, Tracked::s_alive);
        // Gives the table an element again, so that the destructor has something to destroy when
        // the scope ends.
        table.Resize(1, 1);
    }
    EXPECT_EQ(before, Tracked::s_alive);
}

TEST(Array2, ExternalStorageIsNeverFreed)
{
    float outside[6] = {1, 2, 3, 4, 5, 6};
    {
        VArray2<float> borrowed;
        borrowed.SetExternalData(outside, 2, 3);
        EXPECT_TRUE(borrowed.IsExternal());
        // Row 1, column 2 of three columns is index 1 * 3 + 2 = 5, the last of the six values.
        EXPECT_EQ(6.0f, borrowed(1, 2));
        // Resizing an external array, even to the same size, gives it storage of its own.
        EXPECT_TRUE(borrowed.Resize(2, 3));
        EXPECT_FALSE(borrowed.IsExternal());
        EXPECT_NE(outside, borrowed.Data());
        // Goes back from owned to borrowed storage, so the scope ends with the destructor facing
        // memory on the stack.
        borrowed.SetExternalData(outside, 3, 2);
    }
    EXPECT_EQ(6.0f, outside[5]);

    VArray2<float> original(2, 2);
    original(1, 1) = 7.0f;
    VArray2<float> copy(original);
    EXPECT_NE(original.Data(), copy.Data());
    EXPECT_EQ(7.0f, copy(1, 1));
}

// ---- VPtrArray

TEST(PtrArray, IndexesOutsideTheCountAreRefused)
{
    VPtrArray array(false);
    int x = 0;
    int y = 0;
    array.AddPtr(&x);
    array.AddPtr(nullptr);
    array.AddPtr(&y);
    EXPECT_EQ(3, array.Count());
    // The count is 3, so 3 is the first index past the end. The refused removals must leave all
    // three entries in place for the checks below.
    for (int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(nullptr, array.PtrAtIndex(index));
        EXPECT_FALSE(array.RemovePtrAtIndex(index));
    }
    EXPECT_EQ(&y, array.PtrAtIndex(2));
    // A null entry counts as a real element and can be searched for.
    EXPECT_TRUE(array.IsPtrInArray(nullptr));
    EXPECT_TRUE(array.RemovePtrAtIndex(1));
    // Removal closes the gap: the entry from index 2 moves down to 1.
    EXPECT_EQ(&y, array.PtrAtIndex(1));
    EXPECT_EQ(nullptr, array.Storage()[2]); // the vacated entry is cleared
}

TEST(PtrArray, RemovePtrTakesTheFirstOccurrence)
{
    VPtrArrayTmpl<int> array(false);
    int values[3] = {0, 1, 2};
    for (int* p : {&values[0], &values[1], &values[0], &values[2]})
        array.AddPtr(p);
    EXPECT_TRUE(array.RemovePtr(&values[0]));
    EXPECT_EQ(3, array.Count());
    // The list was 0, 1, 0, 2; taking out the first 0 leaves 1, 0, 2 in their old order.
    EXPECT_EQ(&values[1], array[0]);
    EXPECT_EQ(&values[0], array[1]);
    EXPECT_TRUE(array.IsPtrInArray(&values[0]));
    int absent = 0;
    EXPECT_FALSE(array.RemovePtr(&absent));
}

TEST(PtrArray, GrowsByTheGrowSizeAndSorts)
{
    VPtrArrayTmpl<int> array(false);
    static int values[40];
    // Added from high to low, so the sort below has to reverse the whole array.
    for (int i = 39; i >= 0; --i) {
        values[i] = i;
        ASSERT_TRUE(array.AddPtr(&values[i]));
    }
    EXPECT_EQ(64, array.Capacity());
    // The comparison gets the addresses of two entries, as with qsort, hence the double
    // dereference. Plain subtraction can't overflow for values from 0 to 39.
    array.SortWithComparisonFn([](const void* a, const void* b) {
        return **static_cast<int* const*>(a) - **static_cast<int* const*>(b);
    });
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(i, *array[i]);
    array.FreeMem();
    EXPECT_EQ(0, array.Count());
    EXPECT_EQ(0, array.Capacity());
    EXPECT_TRUE(array.AddPtr(&values[0])); // usable again

    // A grow size of 0 still lets a full array grow.
    array.SetGrowSize(0);
    for (int i = 1; i < 40; ++i)
        ASSERT_TRUE(array.AddPtr(&values[i]));
    EXPECT_EQ(40, array.Count());
    EXPECT_EQ(&values[39], array[39]);
}

TEST(PtrArray, NonOwningArrayNeverFreesTheBlocks)
{
    // Stack addresses: freeing any of them would crash or be reported.
    int locals[3];
    {
        VPtrArrayTmpl<int> array(false);
        EXPECT_FALSE(array.OwnsBlocks());
        for (int& local : locals)
            array.AddPtr(&local);
        EXPECT_TRUE(array.RemovePtrAtIndex(0));
        EXPECT_TRUE(array.RemovePtr(&locals[1]));
    }
    // The real check is the destructor above, which ran with &locals[2] still in the array.
    SUCCEED();
}

TEST(PtrArray, OwningArrayFreesRemovedAndRemainingBlocks)
{
    VPtrArray* array = VPtrArray::New();
    EXPECT_TRUE(array->OwnsBlocks());
    EXPECT_TRUE(array->IsMemberOfClass(VPtrArray::TheClass()));
    for (int i = 0; i < 4; ++i)
        array->AddPtr(std::malloc(16));
    array->AddPtr(nullptr);
    {
        // Counting starts after the blocks were added, so only the frees made by the two removals
        // are seen.
        brontel::test::AllocationCounter counter;
        EXPECT_TRUE(array->RemovePtrAtIndex(0));
        // After the first removal, index 0 holds what was the second block.
        EXPECT_TRUE(array->RemovePtr(array->PtrAtIndex(0)));
        if (brontel::test::AllocationCounter::IsAvailable()) {
            EXPECT_EQ(2, counter.FreeCount());
        }
    }
    // The rest (and the null entry) go with the array; the leak checker of the
    // address-sanitizer build reports any block left behind.
    array->Release();
}

} // namespace ArrayTests_
