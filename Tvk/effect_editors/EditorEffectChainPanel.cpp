/*
 * Shows one effect chain, an engine's or the master's, as three effect slots with a scroll bar,
 * preset buttons, an active switch and a mix knob. Changes made by the user do not touch the chain
 * on show: they go out as messages to the synth, and the controls are filled again from the chain
 * when an update message comes back. SetIdentity decides which chain is meant, and GetEffectChain
 * looks it up afresh at each use. Loading and clearing a whole chain both go through PostChain. A
 * delegate has to be set before controls or commands have an effect.
 */
#include "effect_editors/EditorEffectChainPanel.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/Paths.h"
#include "editor/EditorUtility.h"
#include "effects/EffectChain.h"
#include "effects/UndoAllocator.h"

#include "application/VApplication.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ToolTipProviders.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS_NAMED(EditorEffectChainPanel, VCtrl::CtrlPanel, "EditorEffectChainPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEffectChainPanel)

namespace {
// Shown by PostChain when the port cannot supply every message a change needs; nothing has been
// posted by then.
constexpr const char* kNoMessageText = "Could not generate an allocation message to setup the new effect!";
}

// A derived class passes its own class object; null falls back to this one. The skin is loaded
// here already, so the controls are in place before SetDelegate and SetIdentity hand anything on
// to them.
EditorEffectChainPanel::EditorEffectChainPanel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("EditorEffectChainPanel")
}

// The port is reached through the delegate, so a delegate that was set must outlive this panel.
// Unregistering comes first, while the slots and the container still exist.
EditorEffectChainPanel::~EditorEffectChainPanel()
{
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->UnregisterEditorHandler(this);
    EditorUtility::ReleaseSharedRightClickMenu(this);
    m_chainDelegates.clear();
    m_fxPanelContainer = VObjectRef<VCtrl::CtrlPanel>();
}

// Two skins are loaded: first the one holding the three slots, into a container of its own, then
// the panel's. After that the container takes the spot the panel's skin reserves for it.
void EditorEffectChainPanel::LoadSkin()
{
    V_GUARD_BEGIN
    auto connect = [this](VCtrl::Ctrl* in, const char* name, int id, VClass* pClass) {
        // Starts as null so that a lookup which writes nothing yields null. That is why the
        // members filled here are checked before use throughout the class.
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, in, name, id, pClass, this);
        return found;
    };
    m_fxPanelContainer = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
    EditorUtility::LoadPanelSkin(*m_fxPanelContainer.Get(), kSkinSection, kSlotsSkinFileName, false, false);
    for (int i = 0; i < 3; ++i) {
        VString name;
        // The skin counts from one while the ids and the array count from zero: i = 0 looks up
        // "FX1Panel" with id 0.
        name.Format("FX%dPanel", i + 1);
        m_effectPanels[i] = static_cast<EditorEffectPanel*>(
            connect(m_fxPanelContainer.Get(), name.Buffer(), i, EditorEffectPanel::TheClass()));
    }
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, true, true);
    m_scrollBar = static_cast<EditorEffectPanelScrollbar*>(
        connect(this, "ScrollBar", e_scrollBar, EditorEffectPanelScrollbar::TheClass()));
    if (m_scrollBar != nullptr)
        m_scrollBar->SetDragDelegate(this);
    m_presetCombo = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetCombo", e_presetCombo, VCtrl::CtrlButton::TheClass()));
    m_presetPrev = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetPrev", e_presetPrev, VCtrl::CtrlButton::TheClass()));
    m_presetNext = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetNext", e_presetNext, VCtrl::CtrlButton::TheClass()));
    m_activeButton =
        static_cast<VCtrl::CtrlButton*>(connect(this, "ActiveButton", e_activeButton, VCtrl::CtrlButton::TheClass()));
    // No particular class is asked for, so the knob is kept as a plain control and used only
    // through the general control calls.
    m_mixKnob = connect(this, "MixKnob", e_mixKnob, nullptr);
    // Their tips read while they are pressed and dragged too.
    for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(m_presetPrev), static_cast<VCtrl::Ctrl*>(m_presetNext)})
        if (control != nullptr)
            control->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    if (m_activeButton != nullptr)
        m_activeButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    if (m_mixKnob != nullptr)
        m_mixKnob->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
    m_modeGroup =
        static_cast<VCtrl::CtrlButtonGroup*>(connect(this, "ModeGroup", e_modeGroup, VCtrl::CtrlButtonGroup::TheClass()));
    // The slots sit where the skin keeps a place for them, else at the top.
    VCtrl::Ctrl* place = nullptr;
    VCtrl::Ctrl::Connect(&place, this, "ScrollView", -1, nullptr, nullptr);
    // The parent has to be read before the placeholder is removed below, since the container is
    // added to that same parent.
    VCtrl::Ctrl* parent = place != nullptr && place->GetParent() != nullptr ? place->GetParent() : this;
    if (place != nullptr) {
        m_fxPanelContainer->SetRect(place->GetRect());
        parent->RemoveChild(place);
    }
    parent->AddChild(m_fxPanelContainer.Get());
    m_fxPanelContainer->SetParent(parent);
    // With -1 no slot counts as shown, so ShowSlot(0) does not take its early return and really
    // sets the visibility of all three slots.
    m_shownSlot = -1;
    ShowSlot(0);
    V_GUARD_END("LoadSkin")
}

// Makes one slot visible and hides the other two. An index outside 0 to 2, or the slot already on
// show, changes nothing.
void EditorEffectChainPanel::ShowSlot(int slot)
{
    if (slot < 0 || slot >= 3 || slot == m_shownSlot)
        return;
    // Stored before the scroll bar is told, so a call back into HandleSlotSelected with the same
    // slot ends at the early return instead of going round again.
    m_shownSlot = slot;
    for (int i = 0; i < 3; ++i)
        if (m_effectPanels[i] != nullptr)
            m_effectPanels[i]->SetVisible(i == slot);
    if (m_scrollBar != nullptr)
        m_scrollBar->SetShownCell(slot);
    Invalidate();
}

// Changes the view only: unlike HandleSlotChange it sends nothing to the synth and adds no undo
// step.
void EditorEffectChainPanel::HandleSlotSelected(int slot)
{
    ShowSlot(slot);
}

// The slots get the delegate before this panel starts to listen, so a message that leads to a
// refresh finds slots which already have theirs. Slots the skin did not supply are passed over.
void EditorEffectChainPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr)
            slot->SetDelegate(delegate);
    SetDelegateAndListen(delegate, this);
    V_GUARD_END("SetDelegate")
}

// The engine index counts only for an engine slot; the master chain is asked for with the fixed
// index -3. Without a delegate, or for any other slot type, the result is null, and callers have
// to check for it.
EffectChain* EditorEffectChainPanel::GetEffectChain() const
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return nullptr;
    if (m_guiEffectType == EditorEffectPanel::e_engineSlot)
        return m_pDelegate->GetEffectChainForIndicies(m_engineIndex, -1, -1);
    if (m_guiEffectType == EditorEffectPanel::e_masterSlot)
        return m_pDelegate->GetEffectChainForIndicies(-3, -1, -1);
    return nullptr;
    V_GUARD_END("GetEffectChain")
}

// Null is dropped. There is no check for duplicates, so a delegate added twice is told twice.
void EditorEffectChainPanel::RegisterChainDelegate(IEffectChainDelegate* delegate)
{
    if (delegate != nullptr)
        m_chainDelegates.push_back(delegate);
}

void EditorEffectChainPanel::TellChainDelegates()
{
    const bool master = m_guiEffectType == EditorEffectPanel::e_masterSlot;
    for (IEffectChainDelegate* delegate : m_chainDelegates)
        delegate->ChainVisibilityChanged(master);
}

// Points the panel at another chain. The type and index must be stored before the last two calls,
// because TellChainDelegates and GetEffectChain read them. If the new identity has no chain, the
// mode group and slots still change but the remaining controls keep their old values.
void EditorEffectChainPanel::SetIdentity(EditorEffectPanel::EGUIEffectType guiType, int engine)
{
    V_GUARD_BEGIN
    m_guiEffectType = guiType;
    m_engineIndex = engine;
    if (m_modeGroup != nullptr) {
        m_modeGroup->SetValue(guiType == EditorEffectPanel::e_masterSlot ? 1 : 0);
        m_modeGroup->Invalidate();
    }
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr) {
            slot->SetIdentity(guiType, engine);
            slot->TransmodIndexWasSelected(m_transmodIndex);
        }
    TellChainDelegates();
    UpdateToShowCurrentChain(GetEffectChain());
    V_GUARD_END("SetIdentity")
}

// Copies the chain's state into the controls. A null chain leaves everything as it was, rather
// than blanking the panel.
void EditorEffectChainPanel::UpdateToShowCurrentChain(const EffectChain* chain)
{
    V_GUARD_BEGIN
    if (chain == nullptr)
        return;
    std::vector<VString> names;
    for (unsigned i = 0; i < 3; ++i) {
        const Effect* effect = chain->GetEffect(i);
        if (EditorEffectPanel* slot = m_effectPanels[i]) {
            slot->UpdateToShowCurrentEffect(effect);
            slot->TransmodIndexWasSelected(m_transmodIndex);
        }
        // An entry is added for an empty slot too, so the list always has three names and a name's
        // position is its slot number.
        names.push_back(effect != nullptr && effect->GetEffectType() != Effect::e_noEffect
                            ? Effect::EffectTypeToString(effect->GetEffectType(), true)
                            : VString("No FX"));
    }
    if (m_scrollBar != nullptr)
        m_scrollBar->SetFXNames(names);
    if (m_activeButton != nullptr) {
        // Set without a notification, as this value comes from the chain: otherwise the refresh
        // could return through ControlEvent and be sent to the synth as if the user had clicked.
        m_activeButton->SetValueAndDontSendNotification(chain->IsActive());
        m_activeButton->Invalidate();
    }
    if (m_mixKnob != nullptr) {
        m_mixKnob->SetValue(chain->GetMix());
        m_mixKnob->Invalidate();
    }
    if (m_presetCombo != nullptr) {
        // The chain's preset name may carry folders, of which the button shows only the last part
        // without extension: "Bus/Warm" reads "Warm".
        VString name = chain->GetPresetName().CopyToVString().GetLastPathComponent();
        name.DeletePathExtension();
        m_presetCombo->SetText(name.Buffer());
        m_presetCombo->Invalidate();
    }
    UpdateNextPreviousButtons();
    Invalidate();
    V_GUARD_END("UpdateToShowCurrentChain")
}

// The source is kept as well as passed on, because SetIdentity and UpdateToShowCurrentChain hand
// it to the slots again after they change what a slot shows.
void EditorEffectChainPanel::TransmodIndexWasSelected(int source)
{
    m_transmodIndex = source;
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr)
            slot->TransmodIndexWasSelected(source);
}

// Answers to messages by reading the chain again, not by taking values out of the message, so
// several updates in a row all end in the chain's current state.
void EditorEffectChainPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateAll:
    case MessageType::e_effectInserted:
        UpdateToShowCurrentChain(GetEffectChain());
        break;
    case MessageType::e_updateEffectChain: {
        const int engine = message->GetEngineIndex();
        // An engine panel takes its own index and -2, any other panel only -3. With m_engineIndex
        // 1, messages for 1 and -2 refresh the panel, while those for 0 and -3 are ignored.
        const bool ours = m_guiEffectType == EditorEffectPanel::e_engineSlot ? (engine == m_engineIndex || engine == -2)
                                                                             : engine == -3;
        if (ours)
            UpdateToShowCurrentChain(GetEffectChain());
        break;
    }
    case MessageType::e_updateMIDILearnStateChanged: {
        const bool learning = message->GetValue0().ValueAsBool();
        for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(m_presetCombo), static_cast<VCtrl::Ctrl*>(m_presetNext),
                                     static_cast<VCtrl::Ctrl*>(m_presetPrev)})
            if (control != nullptr) {
                control->SetEnabled(!learning);
                control->Invalidate();
            }
        break;
    }
    case MessageType::e_updateSelectedEngineChanged:
        // Follows the selected engine only while the mode group stands at 0. At 1 the panel shows
        // the master chain, which does not depend on the selection.
        if (m_modeGroup != nullptr && m_modeGroup->IntValue() == 0 && m_pDelegate != nullptr)
            SetIdentity(EditorEffectPanel::e_engineSlot, m_pDelegate->GetCurrentEngineIndex());
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Turns control changes into messages or preset actions. Without a delegate nothing is handled,
// which lets the branches below use it unchecked.
void EditorEffectChainPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    if (event->GetEventID() == VCtrl::CtrlEvent::kMouseLBD && control == m_scrollBar && m_scrollBar != nullptr) {
        RecordChainStep("Re-ordered effect chain");
        return;
    }
    if (event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    // The same message serves both modes: the mode switch below passes -3 to SetIdentity for the
    // master, so m_engineIndex already addresses the right chain.
    if (control == m_activeButton && m_activeButton != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setFXChainActive, m_engineIndex, -1, -1, -1, -1, -1,
                                        SValue(control->BoolValue()), SValue(0), SValue(0));
    else if (control == m_mixKnob && m_mixKnob != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setFXChainMix, m_engineIndex, -1, -1, -1, -1, -1,
                                        SValue(control->FloatValue()), SValue(0), SValue(0));
    else if (control == m_presetCombo && m_presetCombo != nullptr)
        DoShowPresetMenu();
    else if (control == m_presetPrev && m_presetPrev != nullptr)
        DoLoadPreviousPreset();
    else if (control == m_presetNext && m_presetNext != nullptr)
        DoLoadNextPreset();
    else if (control == m_modeGroup && m_modeGroup != nullptr) {
        if (m_modeGroup->IntValue() == 1)
            SetIdentity(EditorEffectPanel::e_masterSlot, -3);
        else
            SetIdentity(EditorEffectPanel::e_engineSlot, m_pDelegate->GetCurrentEngineIndex());
        TellChainDelegates();
    }
    V_GUARD_END("ControlEvent")
}

// Receives the commands that DoShowPresetMenu puts into its menu items.
void EditorEffectChainPanel::CommandEvent(CmdEvent* event)
{
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    V_GUARD_BEGIN
    if (event->GetCmdID() == e_clearChain) {
        DoClearChain();
    } else if (event->GetCmdID() == e_loadPreset) {
        // Only the listed chain presets are opened.
        const VString path = event->GetValue().GetValue().ValueAsString();
        VObjectArrayTmpl<VString> list;
        // The list is fetched again here, not kept from when the menu opened, so a path no longer
        // listed is quietly ignored.
        FindPresetsAndMatchCurrentName(list);
        for (int i = 0; i < list.Count(); ++i)
            if (*list[i] == path) {
                DoLoadPreset(path);
                break;
            }
    }
    V_GUARD_END("CommandEvent")
}

// Asks for an undo step covering the chain at m_engineIndex. Without an allocator the change goes
// ahead with no step. Call it before the change is posted.
void EditorEffectChainPanel::RecordChainStep(const char* description)
{
    if (UndoAllocator* undo = m_pDelegate != nullptr ? m_pDelegate->GetUndoAllocator() : nullptr)
        undo->CreateEffectChainUndo(VString(description), m_engineIndex, -1, -1);
}

// Replaces the chain's name and all three effects, and with a loaded chain its active state and
// mix as well; null for loaded leaves those two alone. It is all or nothing: every message is
// obtained before the first is posted. Returns false without a port, silently, or when a message
// is lacking, with an alert. The caller must keep the effects alive during the call.
bool EditorEffectChainPanel::PostChain(const char* name, const EffectChain* loaded, Effect* const effects[3],
                                       const char* step)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port == nullptr)
        return false;
    // Holds the messages in the order they will be posted: name, active, mix, then slots 0 to 2. A
    // load takes 1 + 2 + 3 = 6 of them, a clear 1 + 3 = 4.
    std::vector<Message*> taken;
    auto take = [&](const VClass* kind) {
        Message* message = port->GetAllocatableMessage(kind);
        if (message != nullptr) {
            message->SetIndicies(m_engineIndex, -1, -1, -1, -1, -1);
            taken.push_back(message);
        }
        return message;
    };
    bool complete = true;
    if (Message* message = take(Message::TheClass())) {
        message->SetMessageType(MessageType::e_setFXChainName);
        VObjectRef<FixedString> text(new FixedString(name), true);
        message->GetValue0() = SValue(text.Get());
    } else {
        complete = false;
    }
    if (loaded != nullptr && complete) {
        Message* active = take(Message::TheClass());
        Message* mix = take(Message::TheClass());
        // Both are requested before either is checked. If just one arrived it is already in the
        // list, so the failure path releases it.
        complete = active != nullptr && mix != nullptr;
        if (complete) {
            active->SetMessageType(MessageType::e_setFXChainActive);
            active->GetValue0() = SValue(loaded->IsActive());
            // The two spare values are zero, matching what ControlEvent sends for the same message
            // types.
            active->GetValue1() = SValue(0);
            active->GetValue2() = SValue(0);
            mix->SetMessageType(MessageType::e_setFXChainMix);
            mix->GetValue0() = SValue(loaded->GetMix());
            mix->GetValue1() = SValue(0);
            mix->GetValue2() = SValue(0);
        }
    }
    for (unsigned slot = 0; slot < 3 && complete; ++slot) {
        auto* message = static_cast<EffectAllocationMessage*>(take(EffectAllocationMessage::TheClass()));
        complete = message != nullptr;
        if (complete) {
            message->SetEffect(effects[slot]);
            message->SetSlotIndex(slot);
        }
    }
    // Posting only the part at hand could leave a new name over old effects, so all messages taken
    // so far are given back and the chain stays as it is.
    if (!complete) {
        for (Message* message : taken)
            message->Release();
        VApplication::AlertBox("%s", kNoMessageText);
        return false;
    }
    // Recorded only once nothing can be lacking, so a failed attempt leaves no undo step, and
    // ahead of the first post, so the step precedes the change it has to undo.
    RecordChainStep(step);
    for (Message* message : taken) {
        port->PostMessageToSynth(message);
        message->Release();
    }
    return true;
}

// Clearing means putting a new effect of type e_noEffect into each slot and naming the chain
// "Default". The active state and the mix are left as they are.
void EditorEffectChainPanel::DoClearChain()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // These references keep the new effects alive until PostChain has returned; the array beside
    // them holds only plain pointers.
    VObjectRef<Effect> empty[3];
    Effect* effects[3] = {};
    for (int slot = 0; slot < 3; ++slot) {
        empty[slot] = VObjectRef<Effect>(Effect::New(), true);
        empty[slot]->UpdateSongInfo(m_pDelegate->GetSongInfo());
        empty[slot]->SetEffectType(Effect::e_noEffect, m_pDelegate->GetSongInfo(), true);
        effects[slot] = empty[slot].Get();
    }
    PostChain("Default", nullptr, effects, "Cleared effect chain");
    V_GUARD_END("DoClearChain")
}

// Fills the list with the chain's presets and returns the position of the current one, or -1. A -1
// does not mean an empty list: the presets are listed even if the current name cannot be expanded
// or matches none of them. Only without a chain does the list stay empty for certain.
int EditorEffectChainPanel::FindPresetsAndMatchCurrentName(VObjectArrayTmpl<VString>& list) const
{
    V_GUARD_BEGIN
    list.RemoveAllObjects();
    const EffectChain* chain = GetEffectChain();
    if (chain == nullptr)
        return -1;
    chain->FindPresets(list);
    VString current;
    // The chain stores a short reference while the list holds full paths, so the name has to be
    // expanded before the two can be compared.
    if (!EffectChain::DoExpandFXPath(chain->GetPresetName().CopyToVString(), current))
        return -1;
    for (int i = 0; i < list.Count(); ++i)
        if (*list[i] == current)
            return i;
    return -1;
    V_GUARD_END("FindPresetsAndMatchCurrentName")
}

void EditorEffectChainPanel::UpdateNextPreviousButtons()
{
    V_GUARD_BEGIN
    VObjectArrayTmpl<VString> list;
    FindPresetsAndMatchCurrentName(list);
    const EffectChain* chain = GetEffectChain();
    // Stepping needs somewhere to go: with one preset listed, or with the chain switched off, both
    // buttons are disabled.
    const bool enable = chain != nullptr && list.Count() >= 2 && chain->IsActive();
    for (VCtrl::CtrlButton* button : {m_presetPrev, m_presetNext})
        if (button != nullptr) {
            button->SetEnabled(enable);
            button->Invalidate();
        }
    V_GUARD_END("UpdateNextPreviousButtons")
}

// Fills the shared menu and opens it under the preset button. The choice arrives later in
// CommandEvent, so nothing is loaded or cleared here.
void EditorEffectChainPanel::DoShowPresetMenu()
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    const EffectChain* chain = GetEffectChain();
    if (menu == nullptr || chain == nullptr)
        return;
    // Keeps a reference to the menu while it is being filled and shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    EditorEffectPanel::AddGreyedSaveItems(*menu, {"Save preset"}, this);
    menu->AddItem(nullptr, "Clear chain", CmdEvent(e_clearChain, SValue(), this), true);
    VObjectArrayTmpl<VString> list;
    FindPresetsAndMatchCurrentName(list);
    VString current;
    // The result is not needed: if the name cannot be expanded, the menu still opens with the
    // presets that were found.
    EffectChain::DoExpandFXPath(chain->GetPresetName().CopyToVString(), current);
    EditorEffectPanel::AddPresetItems(*menu, list, current, Paths::GetUserEffectsChainPath(),
                                      Paths::GetSystemEffectsChainPath(), e_loadPreset, this);
    menu->SetIsAttatchedMenu();
    SPoint below(0, 0);
    // The lower left corner of the button, in the coordinates of its parent, which is therefore
    // the control handed to Appear. A button at (40, 10) with height 20 gives (40, 30). Without a
    // button the menu opens at this panel's origin.
    if (m_presetCombo != nullptr)
        below = SPoint(m_presetCombo->GetRect().m_origin.m_x,
                       m_presetCombo->GetRect().m_origin.m_y + m_presetCombo->Height());
    menu->Appear(below, 0, m_presetCombo != nullptr ? m_presetCombo->GetParent() : this, 0, 0);
    V_GUARD_END("DoShowPresetMenu")
}

// Reads the file into a separate chain, so a file that fails to load leaves the live one
// untouched. The live chain is only read from; its new content reaches it through PostChain.
void EditorEffectChainPanel::DoLoadPreset(const VString& path)
{
    V_GUARD_BEGIN
    const EffectChain* live = GetEffectChain();
    if (m_pDelegate == nullptr || live == nullptr)
        return;
    VObjectRef<EffectChain> loaded(EffectChain::New(), true);
    loaded->UpdateSongInfo(m_pDelegate->GetSongInfo());
    if (!loaded->LoadFromFile(path)) {
        VApplication::AlertBox("%s", "Failed to load the preset from the supplied file - possibly it is corrupt?");
        return;
    }
    VString reference;
    if (!EffectChain::DoShortenFXPath(path, reference) || reference.Length() == 0) {
        // A reference that does not fit would name no preset, or another.
        reference = path.GetLastPathComponent();
        reference.DeletePathExtension();
    }
    Effect* effects[3] = {};
    float defaults[Effect::kNumberOfParameters] = {};
    for (unsigned slot = 0; slot < 3; ++slot) {
        effects[slot] = loaded->GetEffect(slot);
        // The loaded effect takes over the default parameters of the live effect in the same slot,
        // so they carry on across the load.
        live->GetEffect(slot)->GetDefaultParametersForEffect(defaults);
        effects[slot]->SetDefaultParametersForEffect(defaults);
    }
    // The effects belong to the loaded chain, whose reference lasts until this call is over.
    // Passing the chain itself makes its active state and mix go out too.
    PostChain(reference.Buffer(), loaded.Get(), effects, "Loaded Effect Chain preset");
    V_GUARD_END("DoLoadPreset")
}

// Loads the neighbour of the current preset. An empty list ends in an alert, as there would be no
// element to pick.
void EditorEffectChainPanel::StepPreset(bool next)
{
    V_GUARD_BEGIN
    VObjectArrayTmpl<VString> list;
    const int current = FindPresetsAndMatchCurrentName(list);
    if (list.Count() == 0) {
        VApplication::AlertBox("%s", EditorEffectPanel::kScanFailedText);
        return;
    }
    // The current position can be -1 when the chain's name matches no listed preset, so
    // StepPresetIndex has to accept that value as well.
    DoLoadPreset(*list[EditorEffectPanel::StepPresetIndex(current, list.Count(), next)]);
    V_GUARD_END("StepPreset")
}

void EditorEffectChainPanel::DoLoadPreviousPreset()
{
    StepPreset(false);
}

void EditorEffectChainPanel::DoLoadNextPreset()
{
    StepPreset(true);
}

// Moves an effect to another slot. A drop on the slot it came from is no change and is neither
// recorded nor sent.
void EditorEffectChainPanel::HandleSlotChange(int from, int to)
{
    V_GUARD_BEGIN
    if (from == to || m_pDelegate == nullptr)
        return;
    // The undo object holds the reverse move: dragging from 0 to 2 sends (0, 2) and stores (2, 0).
    if (IUndoManager* manager = m_pDelegate->GetUndoManager())
        manager->AddUndoObject(this, VString("Effect Chain Order"), MessageType::e_swapFXSlots, m_engineIndex, -1, -1,
                               SValue(to), SValue(from), SValue(0));
    m_pDelegate->SendMessageToSynth(MessageType::e_swapFXSlots, m_engineIndex, -1, -1, -1, -1, -1, SValue(from),
                                    SValue(to), SValue(0));
    // The effect on show stays on show where it now stands.
    int layout[3] = {0, 1, 2};
    // Entry k of the layout tells which former slot now stands at k. If it comes back as {1, 2, 0}
    // while slot 0 was shown, the match is at k = 2 and the view moves there. An effect that kept
    // its place gives its own index, on which ShowSlot does nothing.
    EffectChain::GetLayoutWhenEffectIsMoved(from, to, layout);
    for (int k = 0; k < 3; ++k)
        if (layout[k] == m_shownSlot) {
            ShowSlot(k);
            break;
        }
    V_GUARD_END("HandleSlotChange")
}

// Builds the redo for a slot move and returns an empty reference for other message types, or
// without a message or an undo manager.
VObjectRef<UndoObject> EditorEffectChainPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr || message->GetMessageType() != MessageType::e_swapFXSlots)
        return redo;
    // The move back of the move back.
    manager->GetUndoObject(redo, this, step, message->GetValue1(), message->GetValue0(), SValue(0));
    V_GUARD_END("GetRedoObject")
    return redo;
}
