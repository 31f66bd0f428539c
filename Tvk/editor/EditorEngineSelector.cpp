/*
 * Runs the engine buttons, their meters and the right-click menu, translating between the button
 * group and the synth. A click leaves as a select or play message, while the pressed button is set
 * from the delegate's current engine when a selection message comes in. Menu commands carry their
 * engine index with them, so cut, copy, paste and reset act on the button that was clicked, not on
 * the current engine. Paste and reset share one sequence: request the undo step, send the message,
 * clear the engine's load path. The timer refreshes all eight meters from the delegate.
 */
#include "editor/EditorEngineSelector.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "editor/LevelMeters.h"
#include "effects/Clipboard.h"
#include "effects/UndoAllocator.h"
#include "model/Engine.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"

#include "application/VApplication.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <string>

V_DEFINE_CLASS(EditorEngineSelector, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEngineSelector)

EditorEngineSelector::EditorEngineSelector() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadSkin();
    V_GUARD_END("EditorEngineSelector")
}

EditorEngineSelector::~EditorEngineSelector()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    // DoShowMenu fills the shared menu with commands aimed at this panel, so the menu has to be
    // given up before the panel is gone.
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

void EditorEngineSelector::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    // The skin names its meters by engine index, "VU0" to "VU7". The result starts from null on
    // each pass, so a meter that is not found cannot inherit the pointer of the one before. No
    // listener is passed, as meters only display.
    for (int i = 0; i < kNumberOfEngines; ++i) {
        const std::string name = "VU" + std::to_string(i);
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, name.c_str(), 0, VCtrl::CtrlLevelStrip::TheClass(), nullptr);
        m_pMeters[i] = static_cast<VCtrl::CtrlLevelStrip*>(found);
        if (m_pMeters[i] != nullptr)
            m_pMeters[i]->SetValue01(0.0f);
    }
    VCtrl::Ctrl* group = nullptr;
    VCtrl::Ctrl::Connect(&group, this, "SynthButtons", 0, VCtrl::CtrlButtonGroup::TheClass(), this);
    m_pButtonGroup = static_cast<VCtrl::CtrlButtonGroup*>(group);
    // The group's value is used directly as an engine index, both when it is sent in ControlEvent
    // and when it is set in HandleMessage, so the button IDs in the skin must match the engine
    // indices.
    if (m_pButtonGroup != nullptr)
        m_pButtonGroup->SetUseChildIDs(true);
    V_GUARD_END("LoadSkin")
}

void EditorEngineSelector::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    SetDelegateAndListen(delegate, this);
    V_GUARD_END("SetDelegate")
}

// For messages that need nothing but an engine: the other indices go out as -1 and the values as
// 0. Without a delegate the message is dropped.
void EditorEngineSelector::Send(MessageType::EMessageType type, int engine)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(type, engine, -1, -1, -1, -1, -1, SValue(0), SValue(0), SValue(0));
}

void EditorEngineSelector::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pDelegate == nullptr || m_pButtonGroup == nullptr)
        return;
    // The message only signals that the selection changed; the index itself is read from the
    // delegate below.
    if (message->GetMessageType() != MessageType::e_updateSelectedEngineChanged)
        return;
    // Silently: the synth already knows.
    m_pButtonGroup->SetValue(m_pDelegate->GetCurrentEngineIndex());
    m_pButtonGroup->Invalidate();
    V_GUARD_END("HandleMessage")
}

void EditorEngineSelector::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    for (int i = 0; i < kNumberOfEngines; ++i)
        LevelMeters::ShowEngineMean(m_pDelegate, i, m_pMeters[i]);
    V_GUARD_END("ATC_Tick")
}

void EditorEngineSelector::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || m_pButtonGroup == nullptr)
        return;
    // The button events below carry the index of the button in their extra code, which is taken as
    // the engine index.
    const bool fromGroup = event->GetSource() == m_pButtonGroup;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kCtrlValCh:
        Send(MessageType::e_selectEngine, m_pButtonGroup->IntValue());
        break;
    // Auditioning hangs on the button release, not on the value change, so clicking the engine
    // that is already current still plays it. With Alt held the click is silent. Releasing button
    // 3 posts e_playSound for engine 3.
    case VCtrl::CtrlEvent::kMouseLBU:
        if (fromGroup && !EditorUtility::IsAltDown(event->GetModifiers())) {
            if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
                port->PostMessageToSynth(MessageType::e_playSound, event->GetExtraCode(), -1, -1, -1, -1, -1,
                                         SValue(127), SValue(0.0f), SValue());
        }
        break;
    case VCtrl::CtrlEvent::kMouseRBU:
        if (fromGroup)
            DoShowMenu(event->GetExtraCode());
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void EditorEngineSelector::DoShowMenu(int engine)
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr || m_pButtonGroup == nullptr)
        return;
    // Holds a reference to the menu until this function returns.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    // The command IDs index this array, so its order has to follow ECommand. Choosing "Paste" on
    // button 5 gives a command with ID 2 and value 5, which CommandEvent turns into
    // DoPasteEngine(5).
    const char* items[] = {"Cut", "Copy", "Paste", "Reset"};
    for (int command = e_cut; command <= e_reset; ++command)
        menu->AddItem(nullptr, items[command], VFoundation::CmdEvent(command, SValue(engine), this), true);
    // Below the button: its left edge, its top plus its height.
    SPoint corner(0, 0);
    // A button at (40, 10) with a height of 20 puts the menu at (40, 30). If the group has no such
    // button, the corner stays at (0, 0).
    if (VCtrl::CtrlButton* button = m_pButtonGroup->ButtonAtIndex(engine)) {
        corner = button->GetRect().m_origin;
        corner.m_y += button->Height();
    }
    menu->Appear(corner, 0, m_pButtonGroup, 0, 0);
    V_GUARD_END("DoShowMenu")
}

void EditorEngineSelector::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    // The engine that DoShowMenu packed into the item, which may differ from the current one.
    const int engine = event->GetValue().GetValue().ValueAsInt();
    switch (event->GetCmdID()) {
    case e_cut: DoCopyEngine(true, engine); break;
    case e_copy: DoCopyEngine(false, engine); break;
    case e_paste: DoPasteEngine(engine); break;
    case e_reset: DoResetEngine(engine); break;
    default: break;
    }
    V_GUARD_END("CommandEvent")
}

void EditorEngineSelector::DoCopyEngine(bool cut, int engine)
{
    V_GUARD_BEGIN
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    // The lookups are chained so that one null check covers a missing delegate, clipboard or
    // engine.
    const Engine* source = clipboard != nullptr ? m_pDelegate->GetEngineUI(engine) : nullptr;
    if (source == nullptr)
        return;
    // The ring's engine is reused; an empty ring (the synth may be holding
    // its engine for a paste) gets a new one, and the synth hands its own
    // back to the editor when it finds the ring full again.
    if (!clipboard->CopyEngine(*source, m_pDelegate->GetCurrentEngineIndex(), m_pDelegate->GetSongInfo()))
        VApplication::AlertBox("%s", kCopyFailedAlert);
    if (cut)
        DoResetEngine(engine);
    V_GUARD_END("DoCopyEngine")
}

void EditorEngineSelector::DoPasteEngine(int engine)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // The undo step comes first, because once the message is out the synth may already be
    // replacing the engine. Without an allocator the paste still goes ahead, but cannot be undone.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateEngineUndo(VString("Pasting engine"), engine);
    Send(MessageType::e_pasteEngine, engine);
    // The drum no longer comes from the engine's document.
    m_pDelegate->SetLastLoadPathForEngine(VString(""), engine);
    V_GUARD_END("DoPasteEngine")
}

void EditorEngineSelector::DoResetEngine(int engine)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateEngineUndo(VString("Resetting engine"), engine);
    Send(MessageType::e_resetEngine, engine);
    // As after a paste, the engine no longer matches the document it was loaded from, so its path
    // is cleared.
    m_pDelegate->SetLastLoadPathForEngine(VString(""), engine);
    V_GUARD_END("DoResetEngine")
}
