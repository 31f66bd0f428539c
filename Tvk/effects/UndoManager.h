#pragma once
// The undo history of one instrument, on the editor thread. Undo replays the
// top step of the undo stack, redo that of the redo stack; before a step runs
// its redo provider captures the opposite step for the other stack. After a
// replay the manager waits until the synth answers the checkpoint
// (e_undoRedoComplete) and refuses further replays until then.

#include "effects/IUndoManager.h"
#include "effects/UndoCaptionDisplay.h"
#include "effects/UndoObject.h"

#include "core/MessagePort.h"

#include <functional>
#include <memory>
#include <vector>

class Kriel;
class UndoDisplay;

class UndoManager : public IUndoManager, public IMessageHandler
{
public:
    static constexpr int kMinimumUndoSteps = 20;
    // A checkpoint pending longer than this makes the manager unresponsive.
    static constexpr double kUnresponsiveSeconds = 15.0;
    // Seconds on a monotonic clock.
    typedef std::function<double()> Clock;

    // With an instrument, registers itself for every editor-bound plain message.
    UndoManager(MessagePort* port, IUndoManagerDelegate* delegate, Kriel* instrument);
    ~UndoManager() override;

    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void Peek(VObjectRef<UndoObject>& out) override;
    bool IsReady() override;
    bool IsUnresponsive() override;
    void DoClearToKindOfClass(const VClass* kind) override;
    void DoClear() override;
    void DoForceClear() override;
    void DoUndo() override;
    void DoRedo() override;
    bool CanUndo() override { return !m_undoStack.empty(); }
    bool CanRedo() override { return !m_redoStack.empty(); }
    int GetNumUndoSteps() override { return static_cast<int>(m_undoStack.size()); }
    int GetNumRedoSteps() override { return static_cast<int>(m_redoStack.size()); }
    const VString& GetUndoDescription(unsigned int index) override;
    const VString& GetRedoDescription(unsigned int index) override;
    bool AddUndoObject(UndoObject* step) override;
    bool AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                       int engine, int pad, int layer, const SValue& value0, const SValue& value1,
                       const SValue& value2) override;
    bool AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                       int engine, int pad, int layer, int pattern, int track, int step, const SValue& value0,
                       const SValue& value1, const SValue& value2) override;
    void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                       MessageType::EMessageType type, int engine, int pad, int layer, const SValue& value0,
                       const SValue& value1, const SValue& value2) override;
    void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                       MessageType::EMessageType type, int engine, int pad, int layer, int pattern, int track,
                       int step, const SValue& value0, const SValue& value1, const SValue& value2) override;
    void GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const UndoObject& like,
                       const SValue& value0, const SValue& value1, const SValue& value2) override;
    void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) override;
    // e_undoRedoComplete ends the pending checkpoint; everything else is ignored.
    void HandleMessage(Message* message) override;

    // The option "MaxUndoSteps", at least 20, read at construction.
    int GetStepCapacity() const { return m_liStepCapacity; }
    // The caption goes here from now on (not owned; null: the headless one).
    void SetCaptionDisplay(IUndoCaptionDisplay* display);
    HeadlessUndoCaptionDisplay& GetHeadlessCaptionDisplay() { return m_headlessDisplay; }
    // The caption shown over the editor (with an instrument only).
    UndoDisplay* GetCaption() const { return m_pCaption; }
    // Tests drive the unresponsiveness limit with a clock of their own.
    void SetClock(Clock clock);

private:
    typedef std::vector<VObjectRef<UndoObject>> Stack;

    bool AddUndoRef(const VObjectRef<UndoObject>& step, Stack& stack);
    void PopAndFire(Stack& stack, Stack& other, bool undo);
    void ReserveStacks();
    static const VString& DescriptionAt(const Stack& stack, unsigned int index);

    Kriel* m_pInstrument;
    IUndoManagerDelegate* m_pDelegate;
    MessagePort* m_pMessagePort;
    int m_liStepCapacity;
    Stack m_undoStack;
    Stack m_redoStack;
    HeadlessUndoCaptionDisplay m_headlessDisplay;
    IUndoCaptionDisplay* m_pDisplay;
    UndoDisplay* m_pCaption = nullptr;
    Clock m_clock;
    bool m_bWaiting = false;
    double m_waitStart = 0.0;
};
