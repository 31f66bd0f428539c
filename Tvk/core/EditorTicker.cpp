/*
 * Runs the instrument's windowless upkeep from the GUI timer. Each tick tries to claim the pass,
 * works through the pending chunk, memory, messages and host calls in a fixed order, and releases
 * the claim even when a step throws. Any of the three pointers may be null, and its steps are then
 * skipped.
 */
#include "core/EditorTicker.h"

#include "core/Kriel.h"
#include "core/MemoryManager.h"
#include "core/MessagePort.h"

#include "VCtrl/CStaticTimer.h"

#include "VFoundation/VMethodGuard.h"

#include <chrono>

namespace {

// A pass waits this long at most for the block under way to end.
constexpr auto kPendingChunkBlockEndWait = std::chrono::milliseconds(5);

} // namespace

EditorTicker::EditorTicker(Kriel* instrument, MemoryManager* memoryManager, MessagePort* port)
    : m_pInstrument(instrument), m_pMemoryManager(memoryManager), m_pMessagePort(port)
{
    SetTickDivider(1);
    SetPaused(false);
    SetTickDraws(false);
    SetCompletionTarget(this);
    // Messaging is on before the timer registration, so the first tick already finds it enabled.
    if (m_pMessagePort != nullptr)
        m_pMessagePort->SetEditorMessagingEnabled(true);
    VCtrl::CStaticTimer::RegisterCallback(this);
    m_bRegistered = true;
}

EditorTicker::~EditorTicker()
{
    Shutdown();
}

void EditorTicker::Shutdown()
{
    // An explicit Shutdown followed by the destructor unregisters only once.
    if (!m_bRegistered)
        return;
    m_bRegistered = false;
    VCtrl::CStaticTimer::UnregisterCallback(this);
}

void EditorTicker::ATC_Tick()
{
    V_GUARD_BEGIN
    m_uTicks.fetch_add(1, std::memory_order_relaxed);
    // A refused tick is still counted, but its work is dropped, not queued; a later tick does it.
    if (!TryClaimPass())
        return;
    try {
        // A host chunk that came while a block would not end.
        if (m_pInstrument != nullptr)
            m_pInstrument->LoadPendingHostChunk(kPendingChunkBlockEndWait);
        if (m_pMemoryManager != nullptr)
            m_pMemoryManager->CleanMemory();
        if (m_pMessagePort != nullptr)
            m_pMessagePort->ProcessEditorMessages();
        if (m_pMemoryManager != nullptr)
            m_pMemoryManager->DoPoolAllocation();
        if (m_pMessagePort != nullptr)
            m_pMessagePort->DeallocateDisposableMessages();
        if (m_pInstrument != nullptr) {
            m_pInstrument->ReleaseHandedBackObjects();
            // Only on the host's thread: never on the library thread.
            m_pInstrument->MakeRecordedHostCalls();
        }
    } catch (...) {
        // A claim left held here would make every later TryClaimPass fail.
        ReleasePass();
        throw;
    }
    ReleasePass();
    V_GUARD_END("ATC_Tick")
}

// Takes no pass claim of its own.
void EditorTicker::ATC_Complete()
{
    if (m_pInstrument != nullptr)
        m_pInstrument->ClearAllMeters();
}
