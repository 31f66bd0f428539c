#include "core/MemoryManager.h"

#include "core/HandOverMessages.h"

#include "effects/Effect.h"
#include "model/Step.h"

#include "VFoundation/VMethodGuard.h"

namespace {

bool IsLastHolder(const VObject* object)
{
    return object->RetainCount() == 1;
}

} // namespace

MemoryManager::MemoryManager(MessagePort* port) : m_pMessagePort(port)
{
    V_GUARD_BEGIN
    m_pDeletionRing = new VObjectRingBufferTmpl<VObject>(kDeletionRingCapacity);
    m_pStepPool = new VObjectRingBufferTmpl<Step>(kStepPoolCapacity);
    m_pEffectPool = new VObjectRingBufferTmpl<Effect>(kEffectPoolCapacity);
    V_GUARD_END("MemoryManager")
}

MemoryManager::~MemoryManager()
{
    try {
        // Each ring releases what it still holds.
        if (m_pDeletionRing != nullptr)
            m_pDeletionRing->Release();
        m_pDeletionRing = nullptr;
        if (m_pStepPool != nullptr)
            m_pStepPool->Release();
        m_pStepPool = nullptr;
        if (m_pEffectPool != nullptr)
            m_pEffectPool->Release();
        m_pEffectPool = nullptr;
    } catch (const VException& exception) {
        // A destructor cannot pass it on; log it like every other guard.
        VMethodGuard_LogVException("~MemoryManager", exception);
    } catch (...) {
        VMethodGuard_LogUnknownException("~MemoryManager");
    }
}

int MemoryManager::GetNumberOfPooledSteps() const
{
    return m_pStepPool != nullptr ? m_pStepPool->UsedCount() : 0;
}

int MemoryManager::GetNumberOfParkedEffects() const
{
    return m_pEffectPool != nullptr ? m_pEffectPool->UsedCount() : 0;
}

int MemoryManager::GetNumberOfObjectsToDelete() const
{
    return m_pDeletionRing != nullptr ? m_pDeletionRing->UsedCount() : 0;
}

void MemoryManager::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // The request derives from the delivery, so ask for it first.
    if (message->IsKindOfClass(EffectAllocationRequestMessage::TheClass()))
        HandleEffectAllocationRequest(message);
    else if (message->IsKindOfClass(DeallocationMessage::TheClass()))
        HandleDeallocation(message);
    V_GUARD_END("HandleMessage")
}

void MemoryManager::HandleDeallocation(Message* message)
{
    DeallocationMessage* deallocation = static_cast<DeallocationMessage*>(message);
    VObject* object = deallocation->GetObject();
    // Someone else still uses it: it stays in the message.
    if (object == nullptr || !IsLastHolder(object))
        return;
    // The ring becomes the only holder; when it is full, clearing the
    // message's reference destroys the object now.
    m_pDeletionRing->Push(object);
    deallocation->ClearObject();
}

void MemoryManager::HandleEffectAllocationRequest(Message* message)
{
    EffectAllocationRequestMessage* request = static_cast<EffectAllocationRequestMessage*>(message);
    Effect* source = request->GetEffect();
    if (source == nullptr)
        return;
    Effect* copy = Effect::New();
    try {
        copy->UpdateSongInfo(request->GetSongInfo());
        copy->CopyFrom(*source, true);
        // The request's effect type is not needed: the copy has the source's.
        EffectAllocationMessage* answer =
            m_pMessagePort != nullptr ? m_pMessagePort->GetAllocatableMessageOfClass<EffectAllocationMessage>()
                                      : nullptr;
        if (answer != nullptr) {
            answer->SetEffect(copy);
            answer->SetIndicies(request->GetEngineIndex(), request->GetPadIndex(), request->GetLayerIndex(), -1, -1,
                                -1);
            answer->SetSlotIndex(request->GetSlotIndex());
            answer->SetPushFlag(true);
            m_pMessagePort->PostMessageToSynth(answer);
            answer->Release();
        }
    } catch (...) {
        copy->Release();
        throw;
    }
    // The answer holds it now; without one it goes.
    copy->Release();
}

void MemoryManager::CleanMemory()
{
    V_GUARD_BEGIN
    VObject* object = nullptr;
    while (m_pDeletionRing->Pop(&object)) {
        // An object that gained another holder meanwhile is not destroyed
        // here; the ring's reference is given up all the same.
        if (!IsLastHolder(object)) {
            object->Release();
            continue;
        }
        if (object->IsKindOfClass(VObjectArray::TheClass())) {
            DeleteStepArray(static_cast<VObjectArray*>(object));
            continue;
        }
        if (object->IsKindOfClass(Effect::TheClass())) {
            DeleteEffect(object);
            continue;
        }
        object->Release();
    }
    V_GUARD_END("CleanMemory")
}

void MemoryManager::DeleteStepArray(VObjectArray* array)
{
    V_GUARD_BEGIN
    if (array == nullptr || !IsLastHolder(array))
        return;
    const int count = array->Count();
    for (int i = 0; i < count; ++i) {
        VObject* object = array->ObjectAtIndex(i);
        if (object == nullptr || !object->IsKindOfClass(Step::TheClass()))
            continue;
        Step* step = static_cast<Step*>(object);
        step->SetStepOff();
        step->RevertGraphsToDefault();
        // A full pool leaves the step to be destroyed with its array.
        m_pStepPool->Push(step);
    }
    array->Release();
    V_GUARD_END("DeleteStepArray")
}

void MemoryManager::DeleteEffect(VObject* effect)
{
    V_GUARD_BEGIN
    if (effect == nullptr || !IsLastHolder(effect))
        return;
    // The pool takes over our reference; a full pool means it goes now.
    if (effect->IsKindOfClass(Effect::TheClass()))
        m_pEffectPool->Push(static_cast<Effect*>(effect));
    effect->Release();
    V_GUARD_END("DeleteEffect")
}

void MemoryManager::DoAllocateSteps(unsigned count, VObjectArrayTmpl<Step>& array)
{
    V_GUARD_BEGIN
    unsigned made = 0;
    for (; made < count; ++made) {
        Step* step = nullptr;
        if (!m_pStepPool->Pop(&step))
            break;
        step->Initialize();
        array.AddObject(step);
        step->Release();
    }
    for (; made < count; ++made) {
        Step* step = Step::New();
        array.AddObject(step);
        step->Release();
    }
    V_GUARD_END("DoAllocateSteps")
}
