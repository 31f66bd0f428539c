#pragma once
// The undo history of one instrument, on the editor thread. Here: its
// set-up (the step capacity from the preferences, the registration as an
// editor-side handler of plain messages) and the checkpoint protocol: after a
// replay the manager waits until the synth answers e_undoRedoComplete.
// The stacks and the replay join with the undo steps.

#include "effects/IUndoManager.h"

#include "core/MessagePort.h"

#include "VFoundation/VStopWatch.h"

class Kriel;

class UndoManager : public IUndoManager, public IMessageHandler
{
public:
    static constexpr int kMinimumUndoSteps = 20;
    // A checkpoint pending longer than this makes the manager unresponsive.
    static constexpr double kUnresponsiveSeconds = 15.0;

    // With an instrument, registers itself for every editor-bound plain message.
    UndoManager(MessagePort* port, IUndoManagerDelegate* delegate, Kriel* instrument);
    ~UndoManager() override;

    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    bool IsReady() override;
    bool IsUnresponsive() override;
    void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) override;
    // e_undoRedoComplete ends the pending checkpoint; everything else is ignored.
    void HandleMessage(Message* message) override;

    // A replay has posted its checkpoint: wait for the answer.
    void BeginCheckpoint();
    // The option "MaxUndoSteps", at least 20, read at construction.
    int GetStepCapacity() const { return m_liStepCapacity; }

private:
    Kriel* m_pInstrument;
    IUndoManagerDelegate* m_pDelegate;
    MessagePort* m_pMessagePort;
    int m_liStepCapacity;
    VStopWatch m_responsiveness;
};
