// The memory manager: objects handed back by the audio thread are destroyed
// at the next clean-up and never while someone else holds them; returned
// step arrays feed the step pool, from which new steps are taken first;
// handed-back effects are parked; effect requests are answered with copies.

#include "core/HandOverMessages.h"
#include "core/MemoryManager.h"

#include "effects/Effect.h"
#include "model/Step.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "TestProbes.h"

#include "VDSP/SongInfo.h"
#include "VFoundation/VObjectArray.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace MemoryManagerTests_ {

namespace {

// Follows objects from the audio side back to the editor side and checks who holds them at each
// point, using retain counts and the live counts of their classes. A returned object travels in a
// DeallocationMessage to the MemoryManager, waits in its deletion ring, and at the next
// CleanMemory is destroyed, parked as an effect or taken apart into pooled steps. Requests go the
// other way round: the manager answers with a copied effect that the synth side receives. The
// fixture's Tick fixes the order of these stages, so many tests need two ticks to see an object
// go.
V_TEST_PROBE_CLASS(ReturnedProbe)

VObjectArrayTmpl<Step>* ArrayOf(int count)
{
    VObjectArrayTmpl<Step>* array = VObjectArrayTmpl<Step>::NewTyped();
    for (int i = 0; i < count; ++i) {
        Step* step = Step::New();
        // The step is made visibly used, so that the later check for an empty step proves that
        // recycling cleared it.
        step->SetStepOn();
        step->SetSelectedInEditor(true);
        step->SetGraphStatus(Step::e_repeats, 0.5f);
        array->AddObject(step);
        // The array holds its own reference, so dropping this one leaves it as the step's only
        // holder. The array itself goes to the caller with one reference.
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
    // The addresses serve only as identities. Eight of these steps are destroyed below, so the
    // pointers must not be followed afterwards.
    std::set<const Step*> returned;
    for (int i = 0; i < 40; ++i)
        returned.insert(array->ObjectAtIndex(i));
    const int liveBefore = Step::TheClass()->LiveCount();
    // The manager takes over the caller's reference, which is why the array is not released here.
    // Of the 40 steps, 32 fit the pool.
    manager.DeleteStepArray(array);
    EXPECT_EQ(32, manager.GetNumberOfPooledSteps());
    EXPECT_EQ(liveBefore - 8, Step::TheClass()->LiveCount()) << "the other 8 go with the array";

    VObjectArrayTmpl<Step>* fresh = VObjectArrayTmpl<Step>::NewTyped();
    // The first 32 come out of the pool, which empties it, and the remaining 8 are newly made.
    manager.DoAllocateSteps(40, *fresh);
    ASSERT_EQ(40, fresh->Count());
    EXPECT_EQ(0, manager.GetNumberOfPooledSteps());
    for (int i = 0; i < 40; ++i) {
        const Step* step = fresh->ObjectAtIndex(i);
        EXPECT_TRUE(step->IsEmpty(true)) << i;
        EXPECT_FALSE(step->IsSelectedInEditor()) << i;
        // A count of 1 means that the pool gave up its reference when it handed the step over.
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
    // A second holder makes the manager leave the array alone, including the reference offered to
    // it. Both references are therefore still the test's to release.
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
    // The array holds another array, a step and a null entry. Only the step may reach the pool,
    // and the null must be skipped.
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
    // Read after the closing brace, when the manager has been destroyed. The 5 steps that were
    // pooled inside the block must be gone.
    EXPECT_EQ(liveBefore, Step::TheClass()->LiveCount());
}

namespace {

// A port and a memory manager wired as the instrument wires them.
class MemoryManagerWithPort : public ::testing::Test
{
protected:
    MemoryManagerWithPort() : m_port(4), m_manager(&m_port)
    {
        for (const VClass* c : {DeallocationMessage::TheClass(), EffectAllocationRequestMessage::TheClass(),
                                EffectAllocationMessage::TheClass()})
            m_port.RegisterMessageOfType(c, MessagePort::kDefaultPoolSize);
        m_port.RegisterEditorHandler(DeallocationMessage::TheClass(), &m_manager);
        m_port.RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), &m_manager);
        // While editor messaging is off, PostMessageToEditor returns false, so the fixture
        // switches it on once the handlers are in place.
        m_port.SetEditorMessagingEnabled(true);
    }

    // What the audio thread does with an object it no longer needs: the
    // caller's reference moves into a pooled message posted to the editor.
    bool ReturnToEditor(VObject* object)
    {
        DeallocationMessage* message = m_port.GetMessageOfClass<DeallocationMessage>();
        // With the pool exhausted nothing has been adopted yet, so on false the caller still owns
        // the object.
        if (message == nullptr)
            return false;
        message->AdoptObject(object);
        m_port.PostMessageToEditor(message);
        // Gives up only this function's hold on the message. The object inside belongs to the
        // message since AdoptObject, which adds no reference of its own.
        message->Release();
        return true;
    }

    // One tick of the editor's timer.
    void Tick()
    {
        // Cleaning comes before the messages are handled, so an object that arrives in this tick
        // waits in the ring until the next one. Reversing the two would destroy it in the tick it
        // arrived.
        m_manager.CleanMemory();
        m_port.ProcessEditorMessages();
        m_manager.DoPoolAllocation();
        // Comes last, so that messages handled in this tick are emptied here on the editor thread
        // and return to their pool.
        m_port.DeallocateDisposableMessages();
    }

    // Declared before the manager, which receives its address, so the port is built first and
    // destroyed last.
    MessagePort m_port;
    MemoryManager m_manager;
};

// The effect class scans preset folders when it is registered: keep that
// inside a sandbox.
void RegisterEffectClass()
{
    // The sandbox ends with this function, so tests call it before their first Effect::New.
    // Otherwise that call would be the one to register the class, outside the sandbox.
    sandbox::HomeSandbox home;
    Effect::TheClass();
}

class SynthSide : public IMessageHandler
{
public:
    ~SynthSide() override { ReleaseEffects(); }
    void HandleMessage(Message* message) override
    {
        // What the delivery carried, kept for inspection.
        EffectAllocationMessage* delivery = static_cast<EffectAllocationMessage*>(message);
        effects.push_back(delivery->GetEffect());
        // The message loses its effect when it goes back to its pool, so the handler takes a
        // reference of its own to keep the effect readable.
        if (delivery->GetEffect() != nullptr)
            delivery->GetEffect()->Retain();
        pushFlags.push_back(delivery->GetPushFlag());
        slots.push_back(delivery->GetSlotIndex());
        engines.push_back(delivery->GetEngineIndex());
        pads.push_back(delivery->GetPadIndex());
        layers.push_back(delivery->GetLayerIndex());
        patterns.push_back(delivery->GetPatternIndex());
    }
    void ReleaseEffects()
    {
        for (Effect* effect : effects)
            if (effect != nullptr)
                effect->Release();
        // Emptying the list keeps the destructor from releasing the same effects a second time.
        effects.clear();
    }
    std::vector<Effect*> effects;
    std::vector<bool> pushFlags;
    std::vector<unsigned> slots;
    std::vector<int> engines, pads, layers, patterns;
};

} // namespace

TEST_F(MemoryManagerWithPort, HandedBackObjectsAreDestroyedAtTheNextCleanUp)
{
    const int liveBefore = ReturnedProbe::TheClass()->LiveCount();
    ASSERT_TRUE(ReturnToEditor(ReturnedProbe::New()));
    ASSERT_TRUE(ReturnToEditor(ReturnedProbe::New()));
    // Nothing has ticked yet: both probes are alive, held by their messages.
    EXPECT_EQ(liveBefore + 2, ReturnedProbe::TheClass()->LiveCount());

    Tick();
    EXPECT_EQ(2, m_manager.GetNumberOfObjectsToDelete()) << "moved into the deletion ring";
    EXPECT_EQ(liveBefore + 2, ReturnedProbe::TheClass()->LiveCount());
    Tick();
    EXPECT_EQ(0, m_manager.GetNumberOfObjectsToDelete());
    EXPECT_EQ(liveBefore, ReturnedProbe::TheClass()->LiveCount());
    Tick();
}

TEST_F(MemoryManagerWithPort, AnObjectWithOtherHoldersIsLeftInTheMessage)
{
    ReturnedProbe* shared = ReturnedProbe::New();
    shared->Retain();
    ASSERT_TRUE(ReturnToEditor(shared));
    Tick();
    Tick();
    EXPECT_EQ(0, m_manager.GetNumberOfObjectsToDelete());
    // The message let go of it on the editor thread before going back to its
    // pool, so that no stale object travels back to the audio thread; the
    // other holder keeps it alive.
    EXPECT_EQ(1u, shared->RetainCount());
    std::vector<DeallocationMessage*> pooled;
    // Draining the pool brings up every message in it, the used one included. All 8 must be back
    // and none may still carry the object.
    while (DeallocationMessage* taken = m_port.GetMessageOfClass<DeallocationMessage>())
        pooled.push_back(taken);
    EXPECT_EQ(8u, pooled.size());
    for (DeallocationMessage* taken : pooled) {
        EXPECT_EQ(nullptr, taken->GetObject());
        m_port.DisposeOfMessage(taken);
        taken->Release();
    }

    // Direct: the message keeps it.
    DeallocationMessage message;
    message.SetObject(shared);
    // The message is handled without the port here. The probe has two holders, the test and the
    // message, so the manager must not take it out.
    m_manager.HandleMessage(&message);
    EXPECT_EQ(shared, message.GetObject());
    EXPECT_EQ(2u, shared->RetainCount());
    message.ClearObject();

    // An object that gains a holder while it waits is not destroyed either.
    ReturnedProbe* waiting = ReturnedProbe::New();
    DeallocationMessage handed;
    handed.AdoptObject(waiting);
    m_manager.HandleMessage(&handed);
    EXPECT_EQ(nullptr, handed.GetObject());
    // The ring's reference is joined by this one, making 2. The clean-up drops the ring's share
    // and leaves 1.
    waiting->Retain();
    m_manager.CleanMemory();
    EXPECT_EQ(1u, waiting->RetainCount()) << "the ring gave up its reference, the object lives on";
    waiting->Release();
    shared->Release();

    // A null message and one of a type the manager does not know must both be ignored.
    m_manager.HandleMessage(nullptr);
    Message plain;
    m_manager.HandleMessage(&plain);
}

TEST_F(MemoryManagerWithPort, AFullDeletionRingDestroysAtOnce)
{
    const int liveBefore = ReturnedProbe::TheClass()->LiveCount();
    for (unsigned i = 0; i < MemoryManager::kDeletionRingCapacity; ++i) {
        DeallocationMessage message;
        message.AdoptObject(ReturnedProbe::New());
        m_manager.HandleMessage(&message);
    }
    EXPECT_EQ(2000, m_manager.GetNumberOfObjectsToDelete());
    DeallocationMessage overflow;
    overflow.AdoptObject(ReturnedProbe::New());
    // The ring already holds its 2000 objects. The manager still has to take this one out of its
    // message, and as it cannot store it, releases it on the spot.
    m_manager.HandleMessage(&overflow);
    EXPECT_EQ(nullptr, overflow.GetObject());
    EXPECT_EQ(liveBefore + 2000, ReturnedProbe::TheClass()->LiveCount()) << "the 2001st went at once";
    m_manager.CleanMemory();
    EXPECT_EQ(liveBefore, ReturnedProbe::TheClass()->LiveCount());
}

TEST_F(MemoryManagerWithPort, ReturnedStepArraysFeedTheStepPool)
{
    VObjectArrayTmpl<Step>* steps = ArrayOf(40);
    const int liveBefore = Step::TheClass()->LiveCount();
    ASSERT_TRUE(ReturnToEditor(steps));
    // The first tick moves the array into the ring and the second takes it apart: 32 of its 40
    // steps are pooled and 8 are destroyed.
    Tick();
    Tick();
    EXPECT_EQ(32, m_manager.GetNumberOfPooledSteps());
    EXPECT_EQ(liveBefore - 8, Step::TheClass()->LiveCount());
}

TEST_F(MemoryManagerWithPort, HandedBackEffectsAreParkedUpToThePoolSize)
{
    RegisterEffectClass();
    const int liveBefore = Effect::TheClass()->LiveCount();
    for (unsigned i = 0; i < MemoryManager::kEffectPoolCapacity; ++i) {
        DeallocationMessage message;
        message.AdoptObject(Effect::New());
        m_manager.HandleMessage(&message);
    }
    m_manager.CleanMemory();
    // These effects had no other holder, yet cleaning parks them instead of destroying them, so
    // all 96 stay alive.
    EXPECT_EQ(96, m_manager.GetNumberOfParkedEffects());
    EXPECT_EQ(liveBefore + 96, Effect::TheClass()->LiveCount());

    ASSERT_TRUE(ReturnToEditor(Effect::New()));
    Tick();
    EXPECT_EQ(liveBefore + 97, Effect::TheClass()->LiveCount());
    Tick();
    EXPECT_EQ(liveBefore + 96, Effect::TheClass()->LiveCount()) << "the 97th is destroyed at the next clean-up";
    EXPECT_EQ(96, m_manager.GetNumberOfParkedEffects());

    // A parked effect with another holder is left alone.
    Effect* shared = Effect::New();
    shared->Retain();
    m_manager.DeleteEffect(shared);
    EXPECT_EQ(2u, shared->RetainCount());
    shared->Release();
    shared->Release();
    m_manager.DeleteEffect(nullptr);
}

TEST_F(MemoryManagerWithPort, EffectRequestsAreAnsweredWithACopy)
{
    RegisterEffectClass();
    SynthSide synth;
    m_port.RegisterSynthHandler(EffectAllocationMessage::TheClass(), &synth);
    VDSP::SongInfo song;

    Effect* source = Effect::New();
    source->SetLevel(0.3f);
    source->SetActive(false);
    source->SetPresetName("Warm");

    EffectAllocationRequestMessage* request = m_port.GetMessageOfClass<EffectAllocationRequestMessage>();
    ASSERT_NE(nullptr, request);
    request->SetEffect(source);
    request->SetEffectType(5);
    request->SetSlotIndex(2);
    request->SetSongInfo(&song);
    request->SetIndicies(4, -10, -10, 7, 7, 7);
    EXPECT_TRUE(m_port.PostMessageToEditor(request));
    request->Release();
    // The request is now the only holder of the source, so it alone must keep it alive until the
    // manager has copied it.
    source->Release();

    Tick();
    m_port.ProcessSynthMessages();
    ASSERT_EQ(1u, synth.effects.size());
    Effect* copy = synth.effects[0];
    ASSERT_NE(nullptr, copy);
    // Only the address is compared, as the source may be gone by now. The request held it while
    // the copy was made, so the two addresses cannot coincide.
    EXPECT_NE(source, copy);
    EXPECT_EQ(0.3f, copy->GetLevel());
    EXPECT_FALSE(copy->IsActive());
    EXPECT_EQ(&song, copy->GetSongInfo());
    EXPECT_TRUE(synth.pushFlags[0]);
    EXPECT_EQ(2u, synth.slots[0]);
    EXPECT_EQ(4, synth.engines[0]);
    EXPECT_EQ(-10, synth.pads[0]);
    EXPECT_EQ(-10, synth.layers[0]);
    // The last three indices in the request were 7, but the answer's pattern index is -1.
    EXPECT_EQ(-1, synth.patterns[0]);
    // The audio thread lets go of nothing: the answer still holds the effect
    // until the editor's next tick returns it, emptied, to its pool.
    EXPECT_EQ(2u, copy->RetainCount());
    EXPECT_EQ(1, m_port.GetOrphanQueue()->UsedCount());
    Tick();
    EXPECT_EQ(1u, copy->RetainCount()) << "the answer gave up the effect on its return to the pool";
    EXPECT_EQ(0, m_port.GetOrphanQueue()->UsedCount());
    // Done here and not left to the destructor: the copy holds the address of song, which is
    // destroyed before synth, and the check below needs an empty list.
    synth.ReleaseEffects();

    // Without a source there is no answer.
    EffectAllocationRequestMessage empty;
    m_manager.HandleMessage(&empty);
    m_port.ProcessSynthMessages();
    EXPECT_EQ(0u, synth.effects.size());
}

TEST(MemoryManagerSteps, EverythingHeldGoesWithTheManager)
{
    RegisterEffectClass();
    const int probesBefore = ReturnedProbe::TheClass()->LiveCount();
    const int effectsBefore = Effect::TheClass()->LiveCount();
    const int stepsBefore = Step::TheClass()->LiveCount();
    {
        MemoryManager manager(nullptr);
        DeallocationMessage message;
        message.AdoptObject(ReturnedProbe::New());
        manager.HandleMessage(&message);
        // The same message can be used again because handling it moved the previous object out.
        message.AdoptObject(Effect::New());
        manager.HandleMessage(&message);
        manager.CleanMemory();
        manager.DeleteStepArray(ArrayOf(3));
        message.AdoptObject(ReturnedProbe::New());
        manager.HandleMessage(&message);
        // An empty ring returns at once.
        manager.CleanMemory();
        manager.CleanMemory();
        message.AdoptObject(ReturnedProbe::New());
        manager.HandleMessage(&message);
        // The first probe and the second were destroyed by the clean-ups, so only the third is
        // waiting. The effect was parked by the first clean-up and the 3 steps came from the
        // array, so each store holds something when the manager goes.
        EXPECT_EQ(1, manager.GetNumberOfObjectsToDelete());
        EXPECT_EQ(1, manager.GetNumberOfParkedEffects());
        EXPECT_EQ(3, manager.GetNumberOfPooledSteps());
    }
    EXPECT_EQ(probesBefore, ReturnedProbe::TheClass()->LiveCount());
    EXPECT_EQ(effectsBefore, Effect::TheClass()->LiveCount());
    EXPECT_EQ(stepsBefore, Step::TheClass()->LiveCount());
}

TEST_F(MemoryManagerWithPort, EffectsInRefusedOrLostMessagesAreFreedOnTheEditorThread)
{
    RegisterEffectClass();
    // A synth side that refuses every delivery (say, the slot went away).
    class RefusingSynth : public IMessageHandler
    {
    public:
        // Takes no reference to the effect, so the message stays its only holder.
        void HandleMessage(Message*) override { ++refused; }
        int refused = 0;
    } synth;
    m_port.RegisterSynthHandler(EffectAllocationMessage::TheClass(), &synth);
    const int liveBefore = Effect::TheClass()->LiveCount();

    // An effect delivered to the synth, which lets go of the message only.
    EffectAllocationMessage* delivery = m_port.GetAllocatableMessageOfClass<EffectAllocationMessage>();
    Effect* delivered = Effect::New();
    delivery->SetEffect(delivered);
    // Leaves the delivery as the effect's only holder, so whoever empties that message also
    // destroys the effect.
    delivered->Release();
    m_port.PostMessageToSynth(delivery);
    delivery->Release();
    // A request whose source effect only the request still holds, posted while
    // the editor is closed.
    m_port.SetEditorMessagingEnabled(false);
    // Created on this thread, since the block run on the audio thread must not allocate.
    Effect* source = Effect::New();

    std::thread audio([&] {
        EXPECT_NO_ALLOCATION({
            m_port.ProcessSynthMessages();
            EffectAllocationRequestMessage* request = m_port.GetMessageOfClass<EffectAllocationRequestMessage>();
            request->SetEffect(source);
            source->Release();
            EXPECT_FALSE(m_port.PostMessageToEditor(request));
            request->Release();
            // Later requests reuse pooled messages: none holds an effect.
            for (int i = 0; i < 16; ++i) {
                // Sixteen rounds are twice the 8 messages of a pool, so messages come round again.
                // One that still carried the earlier source would be caught here.
                EffectAllocationRequestMessage* next = m_port.GetMessageOfClass<EffectAllocationRequestMessage>();
                if (next == nullptr)
                    continue;
                EXPECT_EQ(nullptr, next->GetEffect());
                next->SetEffect(nullptr);
                m_port.PostMessageToEditor(next);
                next->Release();
            }
        });
    });
    // Joined before the counters are read: refused is a plain int written on the other thread.
    audio.join();
    EXPECT_EQ(1, synth.refused);
    EXPECT_EQ(liveBefore + 2, Effect::TheClass()->LiveCount()) << "nothing freed on the audio thread";
    // The refused delivery and the request that could not be posted both wait in the orphan queue,
    // each still holding its effect.
    EXPECT_EQ(2, m_port.GetOrphanQueue()->UsedCount());

    // A single tick is enough, because the effects are released with their messages and never
    // enter the deletion ring.
    Tick();
    EXPECT_EQ(liveBefore, Effect::TheClass()->LiveCount());
    EXPECT_EQ(0, m_port.GetOrphanQueue()->UsedCount());
    EXPECT_EQ(0u, m_port.GetNumberOfOrphansLost());
}

} // namespace MemoryManagerTests_
