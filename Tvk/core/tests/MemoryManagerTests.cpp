// The memory manager's step pool: returned step arrays are recycled and new
// steps are taken from the pool first.

#include "core/MemoryManager.h"

#include "model/Step.h"

#include "VFoundation/VObjectArray.h"

#include <gtest/gtest.h>

#include <set>

namespace {

VObjectArrayTmpl<Step>* ArrayOf(int count)
{
    VObjectArrayTmpl<Step>* array = VObjectArrayTmpl<Step>::NewTyped();
    for (int i = 0; i < count; ++i) {
        Step* step = Step::New();
        step->SetStepOn();
        step->SetSelectedInEditor(true);
        step->SetGraphStatus(Step::e_repeats, 0.5f);
        array->AddObject(step);
        step->Release();
    }
    return array;
}

} // namespace

TEST(MemoryManagerSteps, ReturnedArrayFillsThePoolUpToItsSize)
{
    MemoryManager manager(nullptr);
    EXPECT_EQ(0, manager.GetNumberOfPooledSteps());

    VObjectArrayTmpl<Step>* array = ArrayOf(40);
    std::set<const Step*> returned;
    for (int i = 0; i < 40; ++i)
        returned.insert(array->ObjectAtIndex(i));
    const int liveBefore = Step::TheClass()->LiveCount();
    manager.DeleteStepArray(array);
    EXPECT_EQ(32, manager.GetNumberOfPooledSteps());
    EXPECT_EQ(liveBefore - 8, Step::TheClass()->LiveCount()) << "the other 8 go with the array";

    VObjectArrayTmpl<Step>* fresh = VObjectArrayTmpl<Step>::NewTyped();
    manager.DoAllocateSteps(40, *fresh);
    ASSERT_EQ(40, fresh->Count());
    EXPECT_EQ(0, manager.GetNumberOfPooledSteps());
    for (int i = 0; i < 40; ++i) {
        const Step* step = fresh->ObjectAtIndex(i);
        EXPECT_TRUE(step->IsEmpty(true)) << i;
        EXPECT_FALSE(step->IsSelectedInEditor()) << i;
        EXPECT_EQ(1u, step->RetainCount()) << i;
        if (i < 32) {
            // (Later ones may reuse the memory of the destroyed steps, so only these are told apart.)
            EXPECT_EQ(1u, returned.count(step)) << "pooled steps come first: " << i;
        }
    }
    fresh->Release();
}

TEST(MemoryManagerSteps, ArraysWithOtherHoldersAndForeignObjectsAreLeftAlone)
{
    MemoryManager manager(nullptr);
    VObjectArrayTmpl<Step>* shared = ArrayOf(3);
    shared->Retain();
    manager.DeleteStepArray(shared);
    EXPECT_EQ(0, manager.GetNumberOfPooledSteps());
    EXPECT_EQ(2u, shared->RetainCount());
    shared->Release();
    shared->Release();
    manager.DeleteStepArray(nullptr);

    VObjectArray* mixed = VObjectArray::NewObjectArray();
    VObject* other = VObjectArray::NewObjectArray();
    mixed->AddObject(other);
    other->Release();
    Step* step = Step::New();
    mixed->AddObject(step);
    step->Release();
    mixed->AddObject(nullptr);
    manager.DeleteStepArray(mixed);
    EXPECT_EQ(1, manager.GetNumberOfPooledSteps()) << "only steps are recycled";

    VObjectArrayTmpl<Step>* none = VObjectArrayTmpl<Step>::NewTyped();
    manager.DoAllocateSteps(0, *none);
    EXPECT_EQ(0, none->Count());
    none->Release();
}

TEST(MemoryManagerSteps, PooledStepsAreReleasedWithTheManager)
{
    const int liveBefore = Step::TheClass()->LiveCount();
    {
        MemoryManager manager(nullptr);
        manager.DeleteStepArray(ArrayOf(5));
        EXPECT_EQ(liveBefore + 5, Step::TheClass()->LiveCount());
    }
    EXPECT_EQ(liveBefore, Step::TheClass()->LiveCount());
}
