/*
 * Turns clicks and menu choices on the pattern keys into messages to the synth, and keeps the
 * keys' look in step with the model. A key event leads to a selection or to the shared menu, whose
 * items come back through CommandEvent with a slot number as their value. Commands that change
 * slot contents record an undo step first and post their message afterwards, while copying reads
 * the model directly into the clipboard. m_menuSourcePattern ties the menu to the key it was
 * opened on: it marks that key and names the source slot for copy, move and swap, so it must stay
 * set until the command has run.
 */
#include "pattern_editor/PatternSelectors.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "editor/EditorUtility.h"
#include "effects/Clipboard.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"
#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "application/VApplication.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <cstdio>

V_DEFINE_CLASS_NAMED(PatternSelectors, VCtrl::CtrlPanel, "PatternSelectors")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(PatternSelectors)

using VCtrl::CtrlOptionMenu;

namespace {

constexpr int kNumberOfDrumEngines = Clipboard::kNumberOfEngines;
constexpr int kNumberOfGraphEngines = Clipboard::kNumberOfGraphEngines;
// Passed in place of a slot number to ask for the current pattern; SetDelegate then reads the real
// slot from the pattern it gets back.
constexpr int kCurrentPattern = 32767;

const char* const kCopyFailedText =
    "Failed to copy the pattern, because there is no free capacity in the clipboard - Is someone else writing to "
    "the same location?";

} // namespace

PatternSelectors::PatternSelectors(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("PatternSelectors")
}

PatternSelectors::~PatternSelectors()
{
    // The shared menu outlives every panel: its items must not name this one.
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

void PatternSelectors::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, true, true);
    EditorUtility::GetImage(m_lockImage, VString("Images/Global"), VString("Lock.png"));
    // Binds the skin's controls Key0 to Key23. The id given to each is its slot number, which
    // ControlEvent reads back and the key itself uses to find its pattern. A control that is not
    // found leaves a null entry, so loops over m_keys must test for it.
    for (int i = 0; i < kNumberOfKeys; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Key%d", i);
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, name, i, PatternSelector::TheClass(), this);
        m_keys[i] = static_cast<PatternSelector*>(found);
    }
    // Until a delegate reports the current slot, the first key stands as the edited one.
    if (m_keys[0] != nullptr) {
        m_keys[0]->SetValue(true);
        UpdateStyles();
    }
    V_GUARD_END("LoadSkin")
}

PatternSelector* PatternSelectors::GetKey(int pattern) const
{
    return pattern >= 0 && pattern < kNumberOfKeys ? m_keys[pattern] : nullptr;
}

void PatternSelectors::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    // The keys look up their patterns through their own delegate pointer, so each of them needs it
    // as well as the panel.
    for (PatternSelector* key : m_keys)
        if (key != nullptr)
            key->SetDelegate(delegate);
    // Comes after the panel has its delegate, because selecting a slot also works out every key's
    // state from the model.
    if (const StepPattern* current = delegate->GetPatternOfCurrentEngine(kCurrentPattern))
        DoSelectPattern(static_cast<int>(current->GetIndexOfPattern()));
    V_GUARD_END("SetDelegate")
}

// ---------------------------------------------------------------------------
// Selection and states

void PatternSelectors::DoSelectPattern(int pattern)
{
    // Makes the keys exclusive: the one at this index goes on and the others off. An index outside
    // 0 to 23 turns them all off. UpdateStyles reads these values, so it has to follow the loop.
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfKeys; ++i)
        if (m_keys[i] != nullptr)
            m_keys[i]->SetValue(i == pattern);
    UpdateStyles();
    Invalidate();
    V_GUARD_END("DoSelectPattern")
}

// A slot counts as filled when any drum engine has something in track 0 of that pattern, or any
// graph engine's pattern there is not empty. The first hit ends the search. The delegate is used
// unchecked, so callers must test it first.
bool PatternSelectors::IsSlotAllocated(int pattern)
{
    for (int e = 0; e < kNumberOfDrumEngines; ++e) {
        const StepPattern* drums = m_pDelegate->GetPatternOfEngine(pattern, e);
        const Track* track = drums != nullptr ? drums->GetTrack(0) : nullptr;
        if (track != nullptr && !track->IsEmpty(false))
            return true;
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g) {
        const GraphEngine* graph = m_pDelegate->GetGraphEngine(g);
        if (graph != nullptr && !graph->IsPatternEmpty(pattern))
            return true;
    }
    return false;
}

void PatternSelectors::UpdateStyles()
{
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfKeys; ++i) {
        PatternSelector* key = m_keys[i];
        if (key == nullptr)
            continue;
        // The order of the tests sets the priority: an open menu wins over being edited, which
        // wins over holding data. With the menu open on slot 5 while slot 5 is also edited, the
        // key shows e_selected. The scan through the engines comes last, so it runs only for keys
        // the two cheap tests leave undecided.
        PatternSelector::ESelectorState state = PatternSelector::e_notAllocated;
        if (i == m_menuSourcePattern)
            state = PatternSelector::e_selected;
        else if (key->BoolValue())
            state = PatternSelector::e_editing;
        else if (m_pDelegate != nullptr && IsSlotAllocated(i))
            state = PatternSelector::e_allocated;
        key->SetSelectorState(state);
    }
    V_GUARD_END("UpdateStyles")
}

// Bit i stands for key i, so locks on keys 0 and 3 give 1 + 8 = 9. The 24 keys fit in the 32 bits;
// a larger row would need a wider type here and in m_drawnLocks.
uint32_t PatternSelectors::LockedKeys()
{
    uint32_t locks = 0;
    for (int i = 0; i < kNumberOfKeys; ++i)
        if (IsPatternLocked(i))
            locks |= 1u << i;
    return locks;
}

bool PatternSelectors::IsPatternLocked(int pattern)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return false;
    // Asks the current engine alone, so the locks shown can change when another engine becomes
    // current.
    const StepPattern* found = m_pDelegate->GetPatternOfCurrentEngine(pattern);
    return found != nullptr && found->IsObjectLocked();
    V_GUARD_END("IsPatternLocked")
}

void PatternSelectors::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    CtrlPanel::Draw(context);
    // Stored before the image test on purpose of order: without an image the mask must still be up
    // to date, or HandleMessage would see a difference and ask for a redraw at each pattern update
    // while a lock is set.
    m_drawnLocks = LockedKeys();
    VImage* lock = m_lockImage.Get();
    if (lock == nullptr)
        return;
    for (int i = 0; i < kNumberOfKeys; ++i) {
        if (m_keys[i] == nullptr || (m_drawnLocks & (1u << i)) == 0)
            continue;
        // For a key at x 100 that is 40 wide and a lock 10 wide, the image starts at 100 + 40 - 10
        // - 2 = 128, which leaves 2 pixels to the right edge. Vertically it is centred.
        const SRect& key = m_keys[i]->GetRect();
        // In the key's right corner, clear of its centred number.
        context.DrawImage(lock, key.m_origin.m_x + key.m_size.m_width - lock->Width() - 2,
                          key.m_origin.m_y + (key.m_size.m_height - lock->Height()) / 2);
    }
    V_GUARD_END("Draw")
}

// ---------------------------------------------------------------------------
// Events

void PatternSelectors::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    switch (event->GetEventID()) {
    // The source's id is taken as the slot number, which holds for keys bound in LoadSkin.
    case VCtrl::CtrlEvent::kCtrlValCh:
        DoSendPatternChangeMessage(event->GetSource()->GetID());
        break;
    case VCtrl::CtrlEvent::kMouseRBD:
        DoShowRightClickMenu(event->GetSource()->GetID(), event->GetPoint());
        break;
    // Takes the menu mark off when focus goes, without running a command.
    case VCtrl::CtrlEvent::kLostFocus:
        CloseMenuState();
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void PatternSelectors::CloseMenuState()
{
    // -1 means that no key has its menu open; UpdateStyles then gives the key its ordinary state
    // again.
    m_menuSourcePattern = -1;
    UpdateStyles();
    Invalidate();
}

void PatternSelectors::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedPatternChanged:
        // Only the keys change. Going through DoSendPatternChangeMessage instead would answer the
        // synth's notice with another select message.
        DoSelectPattern(message->GetPatternIndex());
        break;
    case MessageType::e_updatePatternStates:
        UpdateStyles();
        break;
    case MessageType::e_updatePattern:
        // A lock or unlock shows on its key.
        if (LockedKeys() != m_drawnLocks)
            Invalidate();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void PatternSelectors::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    // For copy to, move to and swap with, this is the target slot; for the other commands it is
    // the slot the menu was opened on.
    const int v = event->GetValue().GetValue().ValueAsInt();
    switch (event->GetCmdID()) {
    case e_cut:
        DoCopy(true, v);
        break;
    case e_copy:
        DoCopy(false, v);
        break;
    case e_paste:
        DoPaste(v, true, true);
        break;
    case e_pasteNotes:
        DoPaste(v, false, true);
        break;
    case e_pasteGraph:
        DoPaste(v, true, false);
        break;
    case e_copyTo:
        DoSendSlotCommand("Copied pattern", MessageType::e_copyPatternTo, v);
        break;
    case e_moveTo:
        DoSendSlotCommand("Moved pattern", MessageType::e_movePatternTo, v);
        break;
    case e_swapWith:
        DoSendSlotCommand("Swapped patterns", MessageType::e_swapPatterns, v);
        break;
    case e_clear:
        DoSendClearMessage(v, false);
        break;
    case e_clearAll:
        DoSendClearAllMessage();
        break;
    case e_lock:
        DoSendLockMessage(v);
        break;
    default:
        break;
    }
    // Must come after the switch: DoSendSlotCommand takes its source from m_menuSourcePattern and
    // does nothing once that is -1.
    CloseMenuState();
    V_GUARD_END("CommandEvent")
}

// ---------------------------------------------------------------------------
// The menu

bool PatternSelectors::ClipboardHoldsPattern()
{
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    // Judged by the copies of drum engine 0 alone. The answer enables or greys all three paste
    // items.
    return clipboard != nullptr && clipboard->m_patternCopies[0]->UsedCount() != 0;
}

void PatternSelectors::DoShowRightClickMenu(int pattern, const SPoint& point)
{
    V_GUARD_BEGIN
    CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(menu);
    VObjectRef<CtrlOptionMenu> copyTo(new CtrlOptionMenu(menu->GetMenuStyle()), true);
    VObjectRef<CtrlOptionMenu> moveTo(new CtrlOptionMenu(menu->GetMenuStyle()), true);
    VObjectRef<CtrlOptionMenu> swapWith(new CtrlOptionMenu(menu->GetMenuStyle()), true);
    // Each item carries the slot number i rather than its place in the submenu, so a slot that is
    // skipped does not shift the ones after it. Without a delegate the three submenus stay empty.
    for (int i = 0; m_pDelegate != nullptr && i < kNumberOfKeys; ++i) {
        const StepPattern* slot = m_pDelegate->GetPatternOfCurrentEngine(i);
        if (slot == nullptr)
            continue;
        // Read as any thread may: the synth may be renaming or swapping the slot.
        char name[FixedString::kBufferSize];
        slot->GetNameOfPattern().CopyTo(name);
        copyTo->AddItem(nullptr, name, CmdEvent(e_copyTo, SValue(i), this), true);
        moveTo->AddItem(nullptr, name, CmdEvent(e_moveTo, SValue(i), this), true);
        swapWith->AddItem(nullptr, name, CmdEvent(e_swapWith, SValue(i), this), true);
    }
    const bool canPaste = ClipboardHoldsPattern();
    const SValue slot(pattern);
    menu->AddItem(nullptr, "Cut", CmdEvent(e_cut, slot, this), true);
    menu->AddItem(nullptr, "Copy", CmdEvent(e_copy, slot, this), true);
    menu->AddItem(nullptr, "Paste", CmdEvent(e_paste, slot, this), canPaste);
    menu->AddItem(nullptr, "Paste notes", CmdEvent(e_pasteNotes, slot, this), canPaste);
    menu->AddItem(nullptr, "Paste graph", CmdEvent(e_pasteGraph, slot, this), canPaste);
    menu->AddDivider();
    menu->AddItem(nullptr, "Clear pattern", CmdEvent(e_clear, slot, this), true);
    menu->AddItem(nullptr, "Clear all patterns", CmdEvent(e_clearAll, slot, this), true);
    menu->AddDivider();
    // Only the label depends on the lock. Both wordings send the same e_lock command, with no
    // wanted state in it.
    menu->AddItem(nullptr, IsPatternLocked(pattern) ? "Unlock pattern" : "Lock pattern",
                  CmdEvent(e_lock, slot, this), true);
    menu->AddDivider();
    menu->AddSubMenu("Swap with...", swapWith.Get(), true, nullptr);
    menu->AddSubMenu("Copy to...", copyTo.Get(), true, nullptr);
    menu->AddSubMenu("Move to...", moveTo.Get(), true, nullptr);
    menu->SetIsAttatchedMenu();
    // Attached to the key it was opened on, or to the panel itself when the skin has no such key.
    menu->Appear(point, 0, GetKey(pattern) != nullptr ? static_cast<VCtrl::Ctrl*>(GetKey(pattern)) : this,
                 kMenuZOrder, 0);
    // Marks the key while its menu is up and holds the source slot for DoSendSlotCommand.
    m_menuSourcePattern = pattern;
    UpdateStyles();
    Invalidate();
    V_GUARD_END("DoShowRightClickMenu")
}

// ---------------------------------------------------------------------------
// Commands

void PatternSelectors::DoSendMessage(MessageType::EMessageType type, int pattern)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    Message* message = port != nullptr ? port->GetAllocatableMessage(Message::TheClass()) : nullptr;
    // With no delegate, no port or no message to be had, the command is dropped silently.
    if (message == nullptr)
        return;
    message->SetMessageType(type);
    message->SetIndicies(-2, -1, -1, pattern, -1, -1);
    port->PostMessageToSynth(message);
    // Gives up this method's own hold on the message, which must not be touched afterwards.
    message->Release();
}

void PatternSelectors::DoSendPatternChangeMessage(int pattern)
{
    V_GUARD_BEGIN
    DoSelectPattern(pattern);
    DoSendMessage(MessageType::e_selectPattern, pattern);
    V_GUARD_END("DoSendPatternChangeMessage")
}

void PatternSelectors::DoSendLockMessage(int pattern)
{
    // Unlike the clear commands, this records no undo step of its own.
    DoSendMessage(MessageType::e_lockPattern, pattern);
}

// The undo step is recorded before the message is posted, so that it captures the slot while its
// contents are still there. The two flags choose drum and graph engines: clearing slot 4 captures
// it in the drum engines, and cutting it adds the graph engines.
void PatternSelectors::DoSendClearMessage(int pattern, bool cut)
{
    if (m_pDelegate == nullptr)
        return;
    // A cut also resets the graph engines' slot: its step holds both.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePatternSlotsUndo(VString(cut ? "Cut pattern" : "Clearing pattern"),
                                     UndoAllocator::SlotsAcrossEngines({pattern}, true, cut));
    DoSendMessage(MessageType::e_clearPattern, pattern);
}

void PatternSelectors::DoSendClearAllMessage()
{
    if (m_pDelegate == nullptr)
        return;
    // Every slot is about to change, so the step covers the whole preset instead of single slots.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePresetUndo(VString("Clearing all patterns"));
    DoSendMessage(MessageType::e_clearAllPatterns, 0);
}

void PatternSelectors::DoSendSlotCommand(const char* description, MessageType::EMessageType type, int target)
{
    // The source is the key the menu was opened on and the target comes from the chosen item.
    // Swapping slot 2 with slot 7 records both in the undo step, then posts 2 as the pattern index
    // and 7 as the value.
    const int source = m_menuSourcePattern;
    if (m_pDelegate == nullptr || source == -1)
        return;
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePatternSlotsUndo(VString(description),
                                     UndoAllocator::SlotsAcrossEngines({source, target}, true, false));
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(type, m_pDelegate->GetCurrentEngineIndex(), -1, -1, source, -1, -1, SValue(target),
                                 SValue(0), SValue(0));
}

void PatternSelectors::DoCopy(bool cut, int pattern)
{
    V_GUARD_BEGIN
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    // The slot is checked here because it is cast to unsigned further down, where a negative
    // number would become a huge index.
    if (clipboard == nullptr || pattern < 0 || pattern >= kNumberOfKeys)
        return;
    for (int e = 0; e < kNumberOfDrumEngines; ++e) {
        const StepPattern* source = m_pDelegate->GetPatternOfEngine(pattern, e);
        // A full ring drops this engine's copy; the others go on.
        if (source != nullptr && !clipboard->CopyPattern(*source, e))
            VApplication::AlertBox("%s", kCopyFailedText);
    }
    {
        // The guard lives only for this block, so reading is over before a cut posts its messages.
        // IsSettled is asked before each engine; once it is false, the remaining graph copies in
        // the clipboard keep what they held.
        Kriel::LiveModelCopy reading(dynamic_cast<Kriel*>(m_pDelegate));
        for (int g = 0; reading.IsSettled() && g < kNumberOfGraphEngines; ++g) {
            const GraphEngine* graph = m_pDelegate->GetGraphEngine(g);
            const StepPattern* source = graph != nullptr ? graph->GetPatternUI(static_cast<unsigned>(pattern)) : nullptr;
            if (source == nullptr)
                continue;
            clipboard->m_graphPatternCopies[g].CopyFrom(*source, true);
            clipboard->m_graphPatternCopies[g].AppendCopyFlagToName();
        }
    }
    // Up to this point cut and copy are the same. The clearing follows only after the clipboard
    // has been filled, since the copies are read from the live slot.
    if (!cut)
        return;
    DoSendClearMessage(pattern, true);
    // The clear message is followed by one reset for each graph engine. The undo step recorded in
    // DoSendClearMessage already includes those slots, because it was told that this is a cut.
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        for (int g = 0; g < kNumberOfGraphEngines; ++g)
            port->PostMessageToSynth(MessageType::e_resetGraphEnginePatterns, g, -1, -1, pattern, -1, -1, SValue(0),
                                     SValue(0), SValue(0));
    V_GUARD_END("DoCopy")
}

void PatternSelectors::DoPaste(int pattern, bool graphs, bool notes)
{
    V_GUARD_BEGIN
    if ((!graphs && !notes) || m_pDelegate == nullptr)
        return;
    const char* description = graphs && notes ? "Pasting pattern and graph" : (graphs ? "Pasting graph" : "Pasting pattern");
    // Captures just the half that will be overwritten: drum slots for notes, graph slots for
    // graphs, or both. It has to precede the messages below.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePatternSlotsUndo(VString(description), UndoAllocator::SlotsAcrossEngines({pattern}, notes, graphs));
    // Selects the target slot first, so that the pasted pattern is the one being edited.
    DoSendPatternChangeMessage(pattern);
    // The notes need one message that names the slot, while the graphs are sent value by value
    // from the clipboard.
    if (notes) {
        if (MessagePort* port = m_pDelegate->GetMessagePort())
            port->PostMessageToSynth(MessageType::e_pastePattern, -2, -1, -1, pattern, -1, -1, SValue(0), SValue(0),
                                     SValue(0));
    }
    if (graphs)
        DoPasteGraphs(pattern);
    V_GUARD_END("DoPaste")
}

void PatternSelectors::DoPasteGraphs(int pattern)
{
    // Relies on DoPaste having checked the delegate.
    Clipboard* clipboard = m_pDelegate->GetClipboard();
    MessagePort* port = m_pDelegate->GetMessagePort();
    if (clipboard == nullptr || port == nullptr)
        return;
    // Without a message to give, the rest of the graph paste is skipped.
    auto post = [&](MessageType::EMessageType type, int g, int track, int step, const SValue& value) {
        Message* message = port->GetAllocatableMessage(Message::TheClass());
        // The false result makes the loop below return at once, leaving the graph values not yet
        // sent as they were.
        if (message == nullptr)
            return false;
        message->SetMessageType(type);
        message->SetIndicies(g, -1, -1, pattern, track, step);
        message->GetValue0() = value;
        port->PostMessageToSynth(message);
        message->Release();
        return true;
    };
    // Each graph engine gets one message for every step of its copy, then its resolution and its
    // step count. A copy with 16 steps therefore takes 16 + 2 = 18 messages.
    for (int g = 0; g < kNumberOfGraphEngines; ++g) {
        const StepPattern& copy = clipboard->m_graphPatternCopies[g];
        const Track* track = copy.GetTrack(0);
        const int n = copy.GetNumberOfSteps();
        for (int i = 0; i < n; ++i) {
            const Step* step = track != nullptr ? track->GetStep(i) : nullptr;
            // The graph's value for a step is read from that step's velocity in track 0. A missing
            // track or step is sent as 0, so it overwrites the old value rather than leaving it.
            const float value = step != nullptr ? step->GetGraphStatus(Step::e_velocity) : 0.0f;
            if (!post(MessageType::e_setGraphState, g, 0, i, SValue(value)))
                return;
        }
        // Sent even when the copy has no steps, in which case the count is 0.
        if (!post(MessageType::e_setGraphStepLength, g, -1, -1, SValue(copy.GetResolution())) ||
            !post(MessageType::e_setGraphStepCount, g, -1, -1, SValue(n)))
            return;
    }
}

// Builds the counterpart of an undo step from the step's own message: same type, same indices and
// same description, with the first value inverted as a boolean. A step that carries true yields a
// redo that carries false. The result is empty when the step has no message or there is no undo
// manager.
VObjectRef<UndoObject> PatternSelectors::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (manager == nullptr || message == nullptr)
        return redo;
    manager->GetUndoObject(redo, this, step.m_description, message->GetMessageType(), message->GetEngineIndex(),
                           message->GetPadIndex(), message->GetLayerIndex(), message->GetPatternIndex(),
                           message->GetTrackIndex(), message->GetStepIndex(),
                           SValue(!message->GetValue0().ValueAsBool()), SValue(0), SValue(0));
    V_GUARD_END("GetRedoObject")
    return redo;
}
