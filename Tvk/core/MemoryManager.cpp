#include "core/MemoryManager.h"

#include "model/Step.h"

#include "VFoundation/VMethodGuard.h"

MemoryManager::MemoryManager(MessagePort* port) : m_pMessagePort(port)
{
    V_GUARD_BEGIN
    m_pStepPool = new VObjectRingBufferTmpl<Step>(kStepPoolCapacity);
    V_GUARD_END("MemoryManager")
}

MemoryManager::~MemoryManager()
{
    // The ring releases the steps it still holds.
    if (m_pStepPool != nullptr)
        m_pStepPool->Release();
    m_pStepPool = nullptr;
}

int MemoryManager::GetNumberOfPooledSteps() const
{
    return m_pStepPool != nullptr ? m_pStepPool->UsedCount() : 0;
}

void MemoryManager::DeleteStepArray(VObjectArray* array)
{
    V_GUARD_BEGIN
    if (array == nullptr || array->RetainCount() != 1)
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
