/*
 * Keeps two bounded stacks of steps and carries steps from one to the other. A new step goes on
 * the undo stack and empties the redo stack; a replay takes the top of one stack and leaves its
 * opposite, if the redo provider supplies one, on the other. Both directions run through
 * PopAndFire, and both ways of adding a step end in AddUndoRef, which enforces the capacity. A
 * queued checkpoint sets m_bWaiting, which holds back further replays until HandleMessage clears
 * it.
 */
#include "effects/UndoManager.h"

#include "effects/UndoDisplay.h"

#include "VCtrl/CUILock.h"

#include "editor/Options.h"

#include "VFoundation/VMethodGuard.h"

#include <chrono>

namespace {

// Only differences between two readings mean anything. A steady clock keeps a change of the system
// time from shortening or stretching the wait for a checkpoint.
double UndoManagerSteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// m_pDisplay starts out pointing at a member of this same object, so a copied manager would show
// its captions through the other one's display.
UndoManager::UndoManager(MessagePort* port, IUndoManagerDelegate* delegate, Kriel* instrument)
    : m_pInstrument(instrument),
      m_pDelegate(delegate),
      m_pMessagePort(port),
      m_pDisplay(&m_headlessDisplay),
      m_clock(&UndoManagerSteadySeconds)
{
    V_GUARD_BEGIN
    const int steps = Options::ReadInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), kMinimumUndoSteps);
    // The option can only raise the limit: a stored 5 gives 20, a stored 50 gives 50.
    // ReserveStacks needs the result, so it follows.
    m_liStepCapacity = steps < kMinimumUndoSteps ? kMinimumUndoSteps : steps;
    ReserveStacks();
    if (m_pInstrument != nullptr) {
        // The caption over the editor, made before any window exists.
        VCtrl::CUILockScope uiLock;
        m_pCaption = UndoDisplay::New();
        m_headlessDisplay.SetNext(m_pCaption);
    }
    // Last: a constructor that fails leaves nothing on the port.
    if (m_pInstrument != nullptr && m_pMessagePort != nullptr)
        m_pMessagePort->RegisterEditorHandler(Message::TheClass(), this);
    V_GUARD_END("UndoManager")
}

UndoManager::~UndoManager()
{
    // The port outlives the manager.
    if (m_pInstrument != nullptr && m_pMessagePort != nullptr)
        m_pMessagePort->UnregisterEditorHandler(this);
    if (m_pCaption == nullptr)
        return;
    VCtrl::CUILockScope uiLock;
    // Unlinked first, so the headless display never holds a pointer to a released caption. The
    // parent is null when the caption has already faded out and removed itself.
    m_headlessDisplay.SetNext(nullptr);
    if (VCtrl::Ctrl* parent = m_pCaption->GetParent())
        parent->RemoveChild(m_pCaption);
    m_pCaption->Release();
    m_pCaption = nullptr;
}

void UndoManager::ReserveStacks()
{
    m_undoStack.reserve(static_cast<size_t>(m_liStepCapacity));
    m_redoStack.reserve(static_cast<size_t>(m_liStepCapacity));
}

void UndoManager::SetCaptionDisplay(IUndoCaptionDisplay* display)
{
    // Another display replaces the whole chain: the headless one then records nothing and no
    // longer hands captions on to the editor.
    m_pDisplay = display != nullptr ? display : &m_headlessDisplay;
}

void UndoManager::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&UndoManagerSteadySeconds);
}

void UndoManager::Peek(VObjectRef<UndoObject>& out)
{
    if (!m_undoStack.empty())
        out = m_undoStack.back();
}

bool UndoManager::IsReady()
{
    return !m_bWaiting;
}

// Only reports and ends nothing: a late answer still makes the manager ready again. With a
// checkpoint sent at 100.0, the result is false at 115.0 and true at 115.1.
bool UndoManager::IsUnresponsive()
{
    return m_bWaiting && m_clock() - m_waitStart > kUnresponsiveSeconds;
}

// Drops steps from the newest down to and including the first match. With A, K, B (B newest) and K
// matching, only A stays; without a match the undo stack ends up empty. The redo stack is not
// touched.
void UndoManager::DoClearToKindOfClass(const VClass* kind)
{
    while (!m_undoStack.empty() && m_undoStack.back().Get() != nullptr) {
        // Asked before the pop, which may release the last reference to the step.
        const bool match = m_undoStack.back()->IsKindOfClass(kind);
        m_undoStack.pop_back();
        if (match)
            return;
    }
}

// A pending checkpoint stays pending, so replays remain blocked until its answer even though both
// stacks are empty.
void UndoManager::DoClear()
{
    m_undoStack.clear();
    m_redoStack.clear();
}

void UndoManager::DoForceClear()
{
    // Swapping with a temporary gives the memory back, which clear() would keep; the stacks are
    // then reserved afresh.
    Stack().swap(m_undoStack);
    Stack().swap(m_redoStack);
    ReserveStacks();
}

void UndoManager::DoUndo()
{
    PopAndFire(m_undoStack, m_redoStack, true);
}

void UndoManager::DoRedo()
{
    PopAndFire(m_redoStack, m_undoStack, false);
}

// Index 0 is the newest step: with three steps, 0 reads stack[2] and 2 reads stack[0]. The size
// check keeps the unsigned subtraction from wrapping. The returned reference points into the step,
// so it must not be kept across a change of the stacks.
const VString& UndoManager::DescriptionAt(const Stack& stack, unsigned int index)
{
    if (index >= stack.size())
        return VString::EmptyString();
    const UndoObject* step = stack[stack.size() - 1 - index].Get();
    return step != nullptr ? step->m_description : VString::EmptyString();
}

const VString& UndoManager::GetUndoDescription(unsigned int index)
{
    return DescriptionAt(m_undoStack, index);
}

const VString& UndoManager::GetRedoDescription(unsigned int index)
{
    return DescriptionAt(m_redoStack, index);
}

bool UndoManager::AddUndoObject(UndoObject* step)
{
    if (step == nullptr)
        return false;
    step->m_pMessagePort = m_pMessagePort;
    // A new action makes the undone steps unreachable. PopAndFire calls AddUndoRef directly
    // instead of this method, since a redo would otherwise wipe the remaining redo steps.
    m_redoStack.clear();
    return AddUndoRef(VObjectRef<UndoObject>(step), m_undoStack);
}

bool UndoManager::AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                                int engine, int pad, int layer, const SValue& value0, const SValue& value1,
                                const SValue& value2)
{
    return AddUndoObject(provider, description, type, engine, pad, layer, -1, -1, -1, value0, value1, value2);
}

bool UndoManager::AddUndoObject(IRedoProvider* provider, const VString& description, MessageType::EMessageType type,
                                int engine, int pad, int layer, int pattern, int track, int step,
                                const SValue& value0, const SValue& value1, const SValue& value2)
{
    VObjectRef<UndoObject> made;
    GetUndoObject(made, provider, description, type, engine, pad, layer, pattern, track, step, value0, value1,
                  value2);
    // When no step could be built, the redo stack is left as it was.
    return made.Get() != nullptr && AddUndoObject(made.Get());
}

void UndoManager::GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                                MessageType::EMessageType type, int engine, int pad, int layer, const SValue& value0,
                                const SValue& value1, const SValue& value2)
{
    GetUndoObject(out, provider, description, type, engine, pad, layer, -1, -1, -1, value0, value1, value2);
}

// out is assigned only at the end, so without a port or a message it keeps what it held.
void UndoManager::GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const VString& description,
                                MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                int track, int step, const SValue& value0, const SValue& value1,
                                const SValue& value2)
{
    V_GUARD_BEGIN
    if (m_pMessagePort == nullptr)
        return;
    Message* message = m_pMessagePort->GetAllocatableMessage(Message::TheClass());
    if (message == nullptr)
        return;
    // Absolute indices: the step restores the same engine and pattern even
    // after the current ones changed.
    ConvertIndicies(engine, pad, layer, pattern, track, step);
    message->SetMessageType(type);
    message->SetIndicies(engine, pad, layer, pattern, track, step);
    message->GetValue0() = value0;
    message->GetValue1() = value1;
    message->GetValue2() = value2;
    VObjectRef<UndoObject> made(UndoObject::New(), true);
    made->m_message = VObjectRef<Message>(message, true);
    made->m_pRedoProvider = provider;
    made->m_description = description;
    out = made;
    V_GUARD_END("GetUndoObject")
}

// Same type, address and description as the given step, but with new values and the provider
// passed in, not the one stored in that step.
void UndoManager::GetUndoObject(VObjectRef<UndoObject>& out, IRedoProvider* provider, const UndoObject& like,
                                const SValue& value0, const SValue& value1, const SValue& value2)
{
    const Message* message = like.m_message.Get();
    if (message == nullptr)
        return;
    GetUndoObject(out, provider, like.m_description, message->GetMessageType(), message->GetEngineIndex(),
                  message->GetPadIndex(), message->GetLayerIndex(), message->GetPatternIndex(),
                  message->GetTrackIndex(), message->GetStepIndex(), value0, value1, value2);
}

void UndoManager::ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->ConvertIndicies(engine, pad, layer, pattern, track, step);
}

void UndoManager::HandleMessage(Message* message)
{
    if (message != nullptr && message->GetMessageType() == MessageType::e_undoRedoComplete)
        m_bWaiting = false;
}

bool UndoManager::AddUndoRef(const VObjectRef<UndoObject>& step, Stack& stack)
{
    if (step.Get() == nullptr)
        return false;
    // At a capacity of 20, the 21st step pushes out the oldest, at the front.
    if (static_cast<int>(stack.size()) >= m_liStepCapacity)
        stack.erase(stack.begin());
    stack.push_back(step);
    return true;
}

// A request made while a checkpoint is pending is dropped, not queued.
void UndoManager::PopAndFire(Stack& stack, Stack& other, bool undo)
{
    V_GUARD_BEGIN
    if (stack.empty() || m_pMessagePort == nullptr || !IsReady())
        return;
    // The step leaves its stack before it runs, so it is replayed only once;
    // once processed its messages belong to the synth and it is only released.
    VObjectRef<UndoObject> step = stack.back();
    stack.pop_back();
    if (step.Get() == nullptr)
        return;
    if (!step->m_description.IsEmpty())
        m_pDisplay->Display(m_pInstrument, step->m_description, undo);
    // Captured before the step runs: the opposite holds the state it replaces.
    if (step->m_pRedoProvider != nullptr) {
        VObjectRef<UndoObject> opposite = step->m_pRedoProvider->GetRedoObject(*step.Get());
        // Without an opposite the step still runs, but it cannot be reversed from the other stack.
        if (opposite.Get() != nullptr) {
            opposite->m_pMessagePort = m_pMessagePort;
            AddUndoRef(opposite, other);
        }
    }
    step->Process();
    // Without a queued checkpoint no answer can come: waiting would leave
    // undo and redo dead for the rest of the session.
    if (step->SendCheckpoint()) {
        m_bWaiting = true;
        m_waitStart = m_clock();
    }
    V_GUARD_END("PopAndFire")
}
