/*
 * Checks reference counting in VObjectRef and in the stack, queue and undo stack containers. Each
 * test passes RefProbe objects through a holder and compares RetainCount() and the class-wide live
 * count with what ownership should leave. New() hands out an object with one reference owned by
 * the caller, so a test balances it either by adopting it into a VObjectRef or by calling
 * Release(). Live counts are compared with a baseline read inside the test, so probes alive
 * elsewhere do not matter.
 */
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VObjectStack.h"

#include "TestProbes.h"

#include <gtest/gtest.h>

#include <utility>

namespace ReferenceTests_ {

namespace {

V_TEST_PROBE_CLASS(RefProbe)

int RefProbesAlive()
{
    return RefProbe::TheClass()->LiveCount();
}

} // namespace

TEST(ObjectRef, AdoptingTakesOverTheCallersReference)
{
    const int alive = RefProbesAlive();
    {
        // The second argument decides who owns the reference: true takes over the one from New(),
        // so the count stays 1, while false or no argument adds one.
        VObjectRef<RefProbe> adopted(RefProbe::New(), true);
        EXPECT_EQ(1u, adopted->RetainCount());

        RefProbe* shared = RefProbe::New();
        {
            // The count goes from 1 to 2 with held and to 3 with plain; both drop theirs at the
            // brace, which leaves the test's own.
            VObjectRef<RefProbe> held(shared, false);
            EXPECT_EQ(2u, shared->RetainCount());
            VObjectRef<RefProbe> plain(shared);
            EXPECT_EQ(3u, shared->RetainCount());
        }
        EXPECT_EQ(1u, shared->RetainCount());
        shared->Release();
        EXPECT_EQ(alive + 1, RefProbesAlive());
    }
    EXPECT_EQ(alive, RefProbesAlive());

    VObjectRef<RefProbe> empty;
    EXPECT_EQ(nullptr, empty.Get());
    EXPECT_TRUE(empty == nullptr);
}

TEST(ObjectRef, ExchangeRetainsTheNewBeforeReleasingTheOld)
{
    const int alive = RefProbesAlive();
    VObjectRef<RefProbe> ref(RefProbe::New(), true);
    RefProbe* first = ref.Get();

    ref.Exchange(first); // the held pointer: no change
    EXPECT_EQ(1u, first->RetainCount());
    EXPECT_EQ(first, ref.Get());

    RefProbe* second = RefProbe::New();
    // Exchange adds a reference, unlike adoption, so second stands at 2 and the test still owes
    // the Release() below.
    ref.Exchange(second);
    EXPECT_EQ(2u, second->RetainCount());
    EXPECT_EQ(alive + 1, RefProbesAlive()); // the first is gone
    second->Release();

    ref.Exchange(nullptr);
    EXPECT_EQ(alive, RefProbesAlive());
    EXPECT_EQ(nullptr, static_cast<RefProbe*>(ref));
}

TEST(ObjectRef, AssigningTheSameObjectKeepsItAlive)
{
    const int alive = RefProbesAlive();
    VObjectRef<RefProbe> only(RefProbe::New(), true);
    {
        VObjectRef<RefProbe> same(only.Get());
        only = same; // only held one reference: it must not be dropped first
        EXPECT_EQ(2u, only->RetainCount());
    }
    // Only one reference is left here, so an assignment that released before retaining would
    // destroy the object it is about to store.
    only = only;
    EXPECT_EQ(1u, only->RetainCount());
    EXPECT_EQ(alive + 1, RefProbesAlive());

    VObjectRef<RefProbe> copied(only);
    EXPECT_EQ(2u, only->RetainCount());
    // A move passes on copied's reference instead of adding one: the count stays 2, now held by
    // only and moved.
    VObjectRef<RefProbe> moved(std::move(copied));
    EXPECT_EQ(nullptr, copied.Get());
    EXPECT_EQ(2u, only->RetainCount());
    moved = VObjectRef<RefProbe>();
    EXPECT_EQ(1u, only->RetainCount());
}

TEST(ObjectRef, AllocateReplacesTheHeldInstance)
{
    const int alive = RefProbesAlive();
    VObjectRef<RefProbe> ref;
    ref.Allocate();
    RefProbe* first = ref.Get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->RetainCount());
    ref.Allocate();
    EXPECT_EQ(alive + 1, RefProbesAlive()); // the first was destroyed
    EXPECT_EQ(1u, ref->RetainCount());
}

TEST(ObjectRef, AllocateMakesTypedArraysTyped)
{
    VObjectRef<VObjectArrayTmpl<RefProbe>> typed;
    typed.Allocate();
    ASSERT_NE(nullptr, typed.Get());
    // The cast up to VObjectArray makes dynamic_cast check the runtime type; from the typed
    // pointer it would succeed without any check.
    EXPECT_NE(nullptr, dynamic_cast<VObjectArrayTmpl<RefProbe>*>(static_cast<VObjectArray*>(typed.Get())));
    VObjectRef<RefProbe> element;
    element.Allocate();
    typed->AddObject(element);
    RefProbe* first = typed->ObjectAtIndex(0);
    EXPECT_EQ(element.Get(), first);

    VObjectRef<VObjectArray> plain;
    plain.Allocate();
    EXPECT_EQ(0, plain->Count());
}

TEST(ObjectStack, PopReturnsTheTopWithOneReferenceForTheCaller)
{
    VObjectStack* stack = VObjectStack::New();
    EXPECT_TRUE(stack->IsMemberOfClass(VObjectStack::TheClass()));
    EXPECT_EQ(nullptr, stack->Pop());

    RefProbe* a = RefProbe::New();
    RefProbe* b = RefProbe::New();
    stack->Push(a);
    stack->Push(b);
    EXPECT_EQ(2u, a->RetainCount());
    EXPECT_EQ(2, stack->Elements().Count());

    VObject* top = stack->Pop();
    EXPECT_EQ(b, top);
    EXPECT_EQ(2u, b->RetainCount()); // the test's own and the caller's
    top->Release();
    top = stack->Pop();
    EXPECT_EQ(a, top);
    EXPECT_EQ(2u, a->RetainCount());
    top->Release();
    EXPECT_EQ(nullptr, stack->Pop());

    // A null top is returned as null and stays.
    stack->Push(a);
    stack->Push(nullptr);
    // A null result does not prove that the stack is empty: the null is still counted as an
    // element afterwards.
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(2, stack->Elements().Count());

    // Both probes are alive at this baseline. The stack also holds a, so the two releases destroy
    // only b, and releasing the stack then destroys a.
    const int alive = RefProbesAlive();
    a->Release();
    b->Release();
    EXPECT_EQ(alive - 1, RefProbesAlive()); // a is still on the stack
    stack->Release();
    EXPECT_EQ(alive - 2, RefProbesAlive());
}

TEST(ObjectStack, QueueAndUndoStackHoldTheirElements)
{
    const int alive = RefProbesAlive();
    VObjectQueue* queue = VObjectQueue::New();
    VObjectUndoStack* undo = VObjectUndoStack::New();
    EXPECT_EQ(0, undo->m_liIndex);
    EXPECT_STREQ("VObjectQueue", queue->ClassName());
    EXPECT_STREQ("VObjectUndoStack", undo->ClassName());

    RefProbe* probe = RefProbe::New();
    queue->Elements().AddObject(probe);
    undo->Elements().AddObject(probe);
    probe->Release();
    // The test has given up its own reference, so probe may be read only while a container still
    // holds it.
    EXPECT_EQ(2u, probe->RetainCount());
    queue->Release();
    EXPECT_EQ(1u, probe->RetainCount());
    undo->Release();
    EXPECT_EQ(alive, RefProbesAlive());
}

} // namespace ReferenceTests_
