/*
 * Exercises reference-counted VObject instances and the process-wide registry of VClass records
 * that describes their classes. A class's TheClass() makes its record on the first call and
 * returns the same one afterwards; objects carry that record, which answers type queries, creates
 * instances and counts them. Tests share the registry, so they call TheClass() for the classes
 * they need before looking them up, and compare instance counts with a value taken beforehand.
 * ModelCounted is kept for the one test that needs a record not yet made. Tearing the registry
 * down would affect the rest of the tests, so that happens in a child process.
 */
#include "VFoundation/VObject.h"
#include "VFoundation/VPtrArray.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

namespace ObjectModelTests_ {

namespace {

class ModelBase : public VObject
{
    V_DECLARE_CLASS(ModelBase)
public:
    // A derived class passes its own record up through pClass, so the object reports its most
    // derived class; null means the object is a plain ModelBase.
    explicit ModelBase(VClass* pClass = nullptr) : VObject(pClass != nullptr ? pClass : TheClass()) {}
    static ModelBase* New() { return new ModelBase(); }
    // Set in the copy test to show that the default Copy() does not carry state over.
    int payload = 0;
};
V_DEFINE_CLASS(ModelBase, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ModelBase)

class ModelLeaf : public ModelBase
{
    V_DECLARE_CLASS(ModelLeaf)
public:
    // Hands its own record to ModelBase; without it a leaf would be described as a ModelBase.
    ModelLeaf() : ModelBase(TheClass()) {}
    static ModelLeaf* New() { return new ModelLeaf(); }
};
V_DEFINE_CLASS(ModelLeaf, ModelBase)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ModelLeaf)

// A class without a factory, as abstract classes are.
class ModelAbstract : public VObject
{
    V_DECLARE_CLASS(ModelAbstract)
public:
    ModelAbstract() : VObject(TheClass()) {}
    // Returning null makes NewInstance() and the default Copy() return null as well.
    static ModelAbstract* New() { return nullptr; }
};
V_DEFINE_CLASS(ModelAbstract, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ModelAbstract)

// Counts its class set-up and tear-down calls.
int g_initCalls = 0;
// Has to stay 0 while the record merely exists, as set-up and tear-down are separate events.
int g_uninitCalls = 0;
class ModelCounted : public VObject
{
    V_DECLARE_CLASS(ModelCounted)
public:
    ModelCounted() : VObject(TheClass()) {}
    static ModelCounted* New() { return new ModelCounted(); }
};
// The empty-functions macro is left out here because the two class functions are defined by hand
// to count their calls.
V_DEFINE_CLASS(ModelCounted, VObject)
void ModelCounted::InitializeClass() { ++g_initCalls; }
void ModelCounted::UninitializeClass() { ++g_uninitCalls; }

} // namespace

TEST(ObjectModel, NewObjectHasCountOneAndItsMostDerivedClass)
{
    ModelLeaf* leaf = ModelLeaf::New();
    EXPECT_EQ(1u, leaf->RetainCount());
    EXPECT_EQ(ModelLeaf::TheClass(), leaf->Class());
    EXPECT_STREQ("ModelLeaf", leaf->ClassName());
    leaf->Retain();
    EXPECT_EQ(2u, leaf->RetainCount());
    leaf->Release();
    EXPECT_EQ(1u, leaf->RetainCount());
    // Gives back the reference that New() returned; the count reaches zero and the object is gone,
    // so leaf must not be used after this.
    leaf->Release();
}

TEST(ObjectModel, LastReleaseDestroysAndLowersOnlyTheLiveCount)
{
    VClass* record = ModelBase::TheClass();
    ModelBase* object = ModelBase::New();
    // Both counts are read while the object is alive and include it. Only the difference is
    // checked, since other tests create instances of this class too.
    const int created = record->CreatedCount();
    const int live = record->LiveCount();
    object->Release();
    EXPECT_EQ(created, record->CreatedCount());
    EXPECT_EQ(live - 1, record->LiveCount());
}

TEST(ObjectModel, ClassQueries)
{
    ModelLeaf leaf;
    EXPECT_TRUE(leaf.IsKindOfClass(ModelLeaf::TheClass()));
    EXPECT_TRUE(leaf.IsKindOfClass(ModelBase::TheClass()));
    EXPECT_TRUE(leaf.IsKindOfClass(VObject::TheClass()));
    EXPECT_FALSE(leaf.IsKindOfClass(ModelAbstract::TheClass()));
    EXPECT_TRUE(leaf.IsMemberOfClass(ModelLeaf::TheClass()));
    EXPECT_FALSE(leaf.IsMemberOfClass(ModelBase::TheClass()));
    // A class counts as a subclass of itself; the relation does not hold from parent to child.
    EXPECT_TRUE(ModelLeaf::TheClass()->IsSubClassOfClass(ModelLeaf::TheClass()));
    EXPECT_FALSE(ModelBase::TheClass()->IsSubClassOfClass(ModelLeaf::TheClass()));
    EXPECT_EQ(ModelBase::TheClass(), ModelLeaf::TheClass()->Parent());
    EXPECT_EQ(nullptr, VObject::TheClass()->Parent());
    EXPECT_EQ(1, ModelLeaf::TheClass()->Version());

    // The exact cast compares the class itself, not the ancestry: a ModelLeaf is not returned as a
    // ModelBase although it is one by inheritance. Null gives null.
    EXPECT_EQ(&leaf, VObjectCastExact<ModelLeaf>(static_cast<VObject*>(&leaf)));
    EXPECT_EQ(nullptr, VObjectCastExact<ModelBase>(static_cast<VObject*>(&leaf)));
    EXPECT_EQ(nullptr, VObjectCastExact<ModelBase>(static_cast<VObject*>(nullptr)));
}

TEST(ObjectModel, DefaultCopyIsAFreshDefaultInstanceOrNull)
{
    ModelBase original;
    original.payload = 7;
    VObject* copy = original.Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(&original, copy);
    EXPECT_TRUE(copy->IsMemberOfClass(ModelBase::TheClass()));
    // The copy comes from the class's factory, so it has the default 0 and not the original's 7.
    EXPECT_EQ(0, static_cast<ModelBase*>(copy)->payload);
    copy->Release();

    ModelAbstract noFactory;
    EXPECT_EQ(nullptr, noFactory.Copy());
    EXPECT_EQ(nullptr, ModelAbstract::TheClass()->NewInstance());
}

TEST(ObjectModel, EqualityIsIdentityByDefault)
{
    ModelBase a;
    ModelBase b;
    EXPECT_TRUE(a.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));
    // The default hash is the low 32 bits of the address, in line with equality by identity.
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a)), a.Hash());
}

TEST(ObjectModel, AssignmentKeepsIdentity)
{
    ModelBase a;
    ModelLeaf b;
    // Raises the count to 2 so that it differs from a's count of 1; an assignment that copied the
    // count would then be noticed.
    b.Retain();
    // Assigns through the base type, as if b were a ModelBase. Copying the class record along
    // would turn the leaf into a ModelBase.
    static_cast<ModelBase&>(b) = a;
    EXPECT_EQ(ModelLeaf::TheClass(), b.Class());
    EXPECT_EQ(2u, b.RetainCount());
    b.Release();
}

TEST(ObjectModel, DefaultDescriptionNamesTheClass)
{
    ModelLeaf leaf;
    EXPECT_STREQ("[ModelLeaf]", leaf.Description().Buffer());
}

TEST(ObjectModel, ClassSetUpRunsOnceWhenTheRecordIsMade)
{
    // Holds only as long as nothing in the process has asked for this record earlier, so other
    // tests must leave ModelCounted alone.
    EXPECT_EQ(0, g_initCalls);
    VClass* record = ModelCounted::TheClass();
    EXPECT_EQ(1, g_initCalls);
    EXPECT_EQ(record, ModelCounted::TheClass());
    EXPECT_EQ(1, g_initCalls);
    EXPECT_EQ(0, g_uninitCalls);
}

TEST(ClassRegistry, FindsEveryRegisteredClassByItsExactName)
{
    // Records are made on demand, so these calls make sure there is something to find.
    ModelLeaf::TheClass();
    ModelAbstract::TheClass();
    const int count = VClass::ClassesCount();
    ASSERT_GT(count, 3);
    for (int i = 0; i < count; ++i) {
        VClass* record = VClass::ClassAtIndex(i);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(record, VClass::ClassForClassName(record->Name())) << record->Name();
    }
    // After a lookup the registry is sorted, so the first and last are the extremes.
    EXPECT_LT(std::strcmp(VClass::ClassAtIndex(0)->Name(), VClass::ClassAtIndex(count - 1)->Name()), 0);
    EXPECT_EQ(nullptr, VClass::ClassAtIndex(-1));
    EXPECT_EQ(nullptr, VClass::ClassAtIndex(count));
}

TEST(ClassRegistry, LookupIsCaseSensitiveAndRejectsNull)
{
    ModelLeaf::TheClass();
    EXPECT_EQ(ModelLeaf::TheClass(), VClass::ClassForClassName("ModelLeaf"));
    EXPECT_EQ(nullptr, VClass::ClassForClassName("modelleaf"));
    EXPECT_EQ(nullptr, VClass::ClassForClassName("NoSuchClass"));
    EXPECT_EQ(nullptr, VClass::ClassForClassName(""));
    EXPECT_EQ(nullptr, VClass::ClassForClassName(nullptr));
    // No substitute has been set for this class, so there is none to return.
    EXPECT_EQ(nullptr, VClass::GetClassSubstitution("ModelLeaf"));
}

TEST(ClassRegistry, CreatesObjectsByClassName)
{
    VObject::TheClass();
    VClass* record = VClass::ClassForClassName("VObject");
    ASSERT_EQ(VObject::TheClass(), record);
    // VObject is registered and can be found by name, but it has no factory to create an instance
    // with.
    EXPECT_EQ(nullptr, record->NewInstance());

    ModelLeaf::TheClass();
    VObject* made = VClass::ClassForClassName("ModelLeaf")->NewInstance();
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->IsMemberOfClass(ModelLeaf::TheClass()));
    made->Release();
}

TEST(ClassRegistry, NewRecordInvalidatesTheSortedOrder)
{
    VObject::TheClass();
    // Sorts explicitly, so that the cleared flag further down is due to the new record and not to
    // earlier registrations.
    VClass::SortClassArray();
    EXPECT_TRUE(VClass::ms_bClassArrayIsSorted);
    // Found at once after registration, although it sorts before everything else.
    static VClass* slot = nullptr;
    // The record's address is also stored in slot. The slot is static because the record stays
    // registered after the test has ended.
    VClass* record = VClass::MakeClassRecord("AAAFreshRecord", VObject::TheClass(), nullptr, 1, nullptr, nullptr,
                                             sizeof(VObject), &slot);
    EXPECT_FALSE(VClass::ms_bClassArrayIsSorted);
    EXPECT_EQ(record, VClass::ClassForClassName("AAAFreshRecord"));
    EXPECT_EQ(record, slot);
    // A second request for the same slot gives the same record.
    EXPECT_EQ(record, VClass::MakeClassRecord("AAAFreshRecord", VObject::TheClass(), nullptr, 1, nullptr, nullptr,
                                              sizeof(VObject), &slot));
}

TEST(ClassRegistry, SubClassesArrayListsTheClassAndItsDescendants)
{
    VPtrArray* leafOnly = ModelLeaf::TheClass()->SubClassesArray();
    ASSERT_EQ(1, leafOnly->Count());
    EXPECT_EQ(ModelLeaf::TheClass(), leafOnly->PtrAtIndex(0));
    // The caller holds the only reference to the returned array and has to release it.
    EXPECT_EQ(1u, leafOnly->RetainCount());
    leafOnly->Release();

    VPtrArray* family = ModelBase::TheClass()->SubClassesArray();
    // Exactly two: ModelLeaf is the only class here derived from ModelBase.
    EXPECT_EQ(2, family->Count());
    EXPECT_TRUE(family->IsPtrInArray(ModelBase::TheClass()));
    EXPECT_TRUE(family->IsPtrInArray(ModelLeaf::TheClass()));
    family->Release();

    VPtrArray* all = VObject::TheClass()->SubClassesArray();
    EXPECT_GE(all->Count(), VClass::ClassesCount() - 1); // every record but "VClass" descends from VObject
    all->Release();
}

TEST(ClassRegistry, SortOrderPutsNullLast)
{
    VClass* a = VObject::TheClass();
    VClass* b = ModelBase::TheClass();
    VClass* none = nullptr;
    // The comparison takes the addresses of two array elements, as qsort does, hence the pointers
    // to pointers.
    EXPECT_EQ(0, VClass::SortFn_Name(&a, &a));
    EXPECT_LT(VClass::SortFn_Name(&b, &a), 0); // "ModelBase" < "VObject"
    EXPECT_GT(VClass::SortFn_Name(&none, &a), 0);
    EXPECT_LT(VClass::SortFn_Name(&a, &none), 0);
}

TEST(ClassRegistry, RecordOfRecordsCountsEveryRecord)
{
    VClass* records = VClass::TheClass();
    ASSERT_NE(nullptr, records);
    EXPECT_STREQ("VClass", records->Name());
    // The instances of this record are the class records themselves, so its live count moves with
    // each one made or deleted.
    const int live = records->LiveCount();
    static VClass* slot = nullptr;
    VClass* temporary = VClass::MakeClassRecord("ModelTemporaryRecord", VObject::TheClass(), nullptr, 1, nullptr,
                                                nullptr, 8, &slot);
    EXPECT_EQ(live + 1, records->LiveCount());
    // Deleting a record takes it out of the registry and sets its slot back to null, so the slot
    // must still exist at this point.
    delete temporary;
    EXPECT_EQ(live, records->LiveCount());
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(nullptr, VClass::ClassForClassName("ModelTemporaryRecord"));
}

TEST(ObjectModel, RetainAndReleaseFromManyThreadsKeepTheCount)
{
    // The test's own reference keeps the count at 1 or more, so no Release() in a thread can
    // destroy the object. One lost update among the 80000 pairs would leave a count other than 1.
    ModelBase* object = ModelBase::New();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->Retain();
                object->Release();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1u, object->RetainCount());
    object->Release();
}

TEST(ObjectModel, ForbiddenThreadChecksCountObjectsMadeThere)
{
    // The counter covers the whole process, so the checks compare with this start value.
    const unsigned before = VObject::ForbiddenThreadViolationCount();
    ModelBase* allowed = ModelBase::New();
    EXPECT_EQ(before, VObject::ForbiddenThreadViolationCount());

    // From here until the reset to null, this thread counts as forbidden. Creating the object and
    // calling the release check each add one violation, hence before + 2; without the compile
    // switch nothing is counted.
    VObject::SetForbiddenObjectCreationThreadID(reinterpret_cast<void*>(pthread_self()));
    ModelBase* forbidden = ModelBase::New();
    VObject__CheckIsNotForbiddenThreadID_Release();
    VObject::SetForbiddenObjectCreationThreadID(nullptr);

#if defined(VFOUNDATION_THREAD_CHECKS)
    EXPECT_EQ(before + 2, VObject::ForbiddenThreadViolationCount());
#else
    EXPECT_EQ(before, VObject::ForbiddenThreadViolationCount());
#endif
    // Another thread is free to make objects while one is forbidden.
    VObject::SetForbiddenObjectCreationThreadID(reinterpret_cast<void*>(pthread_self()));
    // The forbidden id is still that of the main thread, so creating an object here leaves the
    // counter as it was.
    std::thread other([] { ModelBase::New()->Release(); });
    other.join();
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
#if defined(VFOUNDATION_THREAD_CHECKS)
    EXPECT_EQ(before + 2, VObject::ForbiddenThreadViolationCount());
#endif
    allowed->Release();
    forbidden->Release();
}

// Tearing the registry down ends every record of the process, so it runs in a child.
TEST(ClassRegistryDeathTest, TearDownKeepsRecordsWithLiveInstancesAndRebuildsOnDemand)
{
    // This style starts the test program anew for the child instead of continuing from a bare
    // fork, which suits a process in which other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each step has its own exit code, 10 to 15, so a failure tells where the child stopped. The
    // survivor keeps the ModelBase record alive through the tear-down, while ModelLeaf, without
    // instances, loses its own. A second tear-down returns false because no registry is left, and
    // the next TheClass() call builds a new one.
    EXPECT_EXIT(
        {
            VClass* baseRecord = ModelBase::TheClass();
            ModelLeaf::TheClass();
            ModelBase* survivor = ModelBase::New();
            if (!VClass::DestroyClassRegistry())
                std::exit(10);
            if (VClass::RegistryExists() || VClass::DestroyClassRegistry())
                std::exit(11);
            // A class without instances lost its record; one with instances kept it.
            if (survivor->Class() != baseRecord || baseRecord->LiveCount() != 1)
                std::exit(12);
            VClass* newLeaf = ModelLeaf::TheClass();
            if (newLeaf == nullptr || !VClass::RegistryExists())
                std::exit(13);
            if (VClass::ClassForClassName("ModelLeaf") != newLeaf)
                std::exit(14);
            ModelLeaf* fresh = ModelLeaf::New();
            if (fresh->Class() != newLeaf)
                std::exit(15);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace ObjectModelTests_
