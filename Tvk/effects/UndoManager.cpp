#include "effects/UndoManager.h"

#include "editor/Options.h"

#include "VFoundation/VMethodGuard.h"

UndoManager::UndoManager(MessagePort* port, IUndoManagerDelegate* delegate, Kriel* instrument)
    : m_pInstrument(instrument), m_pDelegate(delegate), m_pMessagePort(port), m_responsiveness(false)
{
    V_GUARD_BEGIN
    const int steps = Options::ReadInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), kMinimumUndoSteps);
    m_liStepCapacity = steps < kMinimumUndoSteps ? kMinimumUndoSteps : steps;
    if (m_pInstrument != nullptr && m_pMessagePort != nullptr)
        m_pMessagePort->RegisterEditorHandler(Message::TheClass(), this);
    V_GUARD_END("UndoManager")
}

UndoManager::~UndoManager() {}

bool UndoManager::IsReady()
{
    return !m_responsiveness.IsRunning();
}

bool UndoManager::IsUnresponsive()
{
    return m_responsiveness.IsRunning() && m_responsiveness.GetElapsedTime() > kUnresponsiveSeconds;
}

void UndoManager::ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->ConvertIndicies(engine, pad, layer, pattern, track, step);
}

void UndoManager::HandleMessage(Message* message)
{
    if (message != nullptr && message->GetMessageType() == MessageType::e_undoRedoComplete)
        m_responsiveness.StopTimer();
}

void UndoManager::BeginCheckpoint()
{
    m_responsiveness.StartTimer();
}
