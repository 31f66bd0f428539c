// Objects the audio thread gives up reach the editor side, which frees them:
// the audio thread never lets go of the last reference to an object.

#include "core/Kriel.h"

#include "core/HandOverMessages.h"

#include "model/AudioThreadLog.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

bool Kriel::ReturnVObjectToPool(VObjectRef<VObject>& object)
{
    V_GUARD_BEGIN
    VObject* held = object.Get();
    if (held == nullptr)
        return true;
    DeallocationMessage* message =
        m_pMessagePort != nullptr ? m_pMessagePort->GetMessageOfClass<DeallocationMessage>() : nullptr;
    if (message != nullptr) {
        message->SetObject(held);
        object.Exchange(nullptr);
        // A failed post leaves the message in the port's orphan ring, which
        // the editor side empties: the object still gets there.
        m_pMessagePort->PostMessageToEditor(message);
        message->Release();
        return true;
    }
    // The caller keeps its reference; the ring's own reference makes sure
    // that whenever the caller lets go, the last one is let go of on the
    // editor side. With the ring full too the object is kept alive.
    if (m_pHandBackRing == nullptr || !m_pHandBackRing->Push(held)) {
        held->Retain();
        m_uHandBackLeaks.fetch_add(1, std::memory_order_relaxed);
    }
    return false;
    V_GUARD_END("ReturnVObjectToPool")
}

void Kriel::HandBackObject(VObjectRef<VObject>& object)
{
    if (!ReturnVObjectToPool(object))
        object.Exchange(nullptr);
}

int Kriel::GetHandBackRingCount() const
{
    return m_pHandBackRing != nullptr ? m_pHandBackRing->UsedCount() : 0;
}

void Kriel::ReleaseHandedBackObjects()
{
    V_GUARD_BEGIN
    AudioThreadLog::WriteOut();
    VObject* object = nullptr;
    while (m_pHandBackRing != nullptr && m_pHandBackRing->Pop(&object))
        m_handBackPending.push_back(object);
    // Released only once nothing else holds them: the audio thread may still
    // hold the caller's reference.
    size_t kept = 0;
    for (VObject* pending : m_handBackPending) {
        if (pending->RetainCount() <= 1)
            pending->Release();
        else
            m_handBackPending[kept++] = pending;
    }
    m_handBackPending.resize(kept);
    const unsigned leaks = m_uHandBackLeaks.load(std::memory_order_relaxed);
    if (leaks != m_uHandBackLeaksReported) {
        VLog::Trace("%s, %u objects handed back by the audio thread are kept alive: no room to hand them over\n",
                    "ReleaseHandedBackObjects", leaks - m_uHandBackLeaksReported);
        m_uHandBackLeaksReported = leaks;
    }
    V_GUARD_END("ReleaseHandedBackObjects")
}

void Kriel::DeliverEditorMessagesOffline()
{
    // Only in place of the editor side's tick, never beside it.
    if (!TryClaimEditorPass())
        return;
    // The editor side's work, not the block's: an offline render has no
    // deadline, so what its handlers make is not reported as made on the
    // audio thread. Their host calls are still recorded for the host's thread.
    void* const mark = VObject::GetForbiddenObjectCreationThreadID();
    MarkAudioThread(nullptr);
    try {
        V_GUARD_BEGIN
        if (m_pMessagePort != nullptr) {
            m_pMessagePort->ProcessEditorMessages();
            m_pMessagePort->DeallocateDisposableMessages();
        }
        V_GUARD_END("DeliverEditorMessagesOffline")
    } catch (...) {
        // Logged by the guard. A handler's failure ends neither the block
        // nor the editor side's later passes.
    }
    MarkAudioThread(mark);
    ReleaseEditorPass();
}
