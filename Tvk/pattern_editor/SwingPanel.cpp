/*
 * Shows the current engine's swing depth and template, and turns edits of the two controls into
 * messages to the synth. LoadSkin connects the controls and fills the combo; SetDelegate then
 * starts the listening, and Update copies the engine's values into the controls at that point and
 * again when a matching message arrives. Edits enter through ControlEvent: a depth is posted as a
 * plain number, while a template is first loaded from its file and posted as an object. The
 * combo's items and m_paths must keep the same order, because the chosen index is what links an
 * item to its file.
 */
#include "pattern_editor/SwingPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/Paths.h"
#include "editor/EditorUtility.h"
#include "editor/Binding.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"
#include "model/SwingTemplate.h"
#include "pattern_editor/PatternSelectors.h"

#include "application/VApplication.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS_NAMED(SwingPanel, VCtrl::CtrlPanel, "SwingPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SwingPanel)

namespace {

const char* const kDepthDescription = "Swing depth";

} // namespace

SwingPanel::SwingPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("SwingPanel")
}

SwingPanel::~SwingPanel()
{
    // Takes back the knob that SetDelegate offered for learning, since that offer names this panel
    // as the one to ask for a binding.
    WithdrawLearnables();
}

void SwingPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, false, false);
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "SwingDepth", e_depth, VCtrl::CtrlKnob::TheClass(), this);
    m_pDepthKnob = static_cast<VCtrl::CtrlKnob*>(found);
    // Reset between the two lookups, so that a second one that finds nothing cannot leave the
    // knob's pointer in m_pTemplateCombo.
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "SwingType", e_template, VCtrl::CtrlComboBox::TheClass(), this);
    m_pTemplateCombo = static_cast<VCtrl::CtrlComboBox*>(found);
    if (m_pDepthKnob != nullptr)
        m_pDepthKnob->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
    // Has to come after the combo is connected; without the combo it would fill only m_paths.
    FillTemplateCombo();
    V_GUARD_END("LoadSkin")
}

void SwingPanel::FillTemplateCombo()
{
    m_paths.clear();
    // Null entries are skipped, so an index counts positions in m_paths and not in the process's
    // list. The copy is made even when the skin gave no combo, and a null list leaves it empty.
    if (const VObjectArrayTmpl<VString>* paths = SwingTemplate::ms_swingTemplatePaths)
        for (int i = 0; i < paths->Count(); ++i)
            if (const VString* one = paths->ObjectAtIndex(i))
                m_paths.push_back(one->Buffer());
    if (m_pTemplateCombo == nullptr)
        return;
    m_pTemplateCombo->RemoveAllItems();
    for (const std::string& one : m_paths) {
        // The file name without its folder and extension.
        std::string title = VString(one.c_str()).GetLastPathComponent().Buffer();
        // Only the last extension goes: "Late.v2.swingtemplate" becomes "Late.v2". A dot in first
        // place is kept, as cutting there would leave an empty title.
        const size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0)
            title.erase(dot);
        m_pTemplateCombo->AddItem(title.c_str(), nullptr, SColour(0, 0, 0, 255));
    }
    m_pTemplateCombo->SetNumLines(1000);
    m_pTemplateCombo->SetValue(0);
}

void SwingPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    Update();
    // Only the knob is offered, which is why GetBindingForControl need not look at the control it
    // is given.
    AddLearnables({m_pDepthKnob}, this);
    V_GUARD_END("SetDelegate")
}

void SwingPanel::Update()
{
    V_GUARD_BEGIN
    const Engine* engine = m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_pDelegate->GetCurrentEngineIndex()) : nullptr;
    // Without a delegate or an engine the controls keep what they last showed.
    if (engine == nullptr)
        return;
    if (m_pDepthKnob != nullptr) {
        m_pDepthKnob->SetValue(static_cast<float>(engine->GetSwingTemplateDepth()));
        m_pDepthKnob->Invalidate();
    }
    if (m_pTemplateCombo != nullptr) {
        // The engine holds the template itself and no list index, so the item is found by name.
        // That works when the template's name equals the file name without its extension, which is
        // the title FillTemplateCombo gave the item.
        m_pTemplateCombo->SetCurrentSelection(
            m_pTemplateCombo->GetIndexOfItemWithTitle(engine->GetSwingTemplate().GetName().GetString()));
        m_pTemplateCombo->Invalidate();
    }
    V_GUARD_END("Update")
}

void SwingPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateAll:
    case MessageType::e_updatePresetLoaded:
    case MessageType::e_updateEngineSwing:
        Update();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Needs a delegate, which ControlEvent has checked before it calls this. Without a message port
// the depth is dropped.
void SwingPanel::PostDepth(float depth)
{
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(MessageType::e_setEngineSwingTemplateDepth, m_pDelegate->GetCurrentEngineIndex(), -1,
                                 -1, -1, -1, -1, SValue(depth));
}

void SwingPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    // The source is known to be non-null here, so this is false when the skin gave no knob. Each
    // use of m_pDepthKnob below stands behind this flag and needs no null check of its own.
    const bool knob = control == m_pDepthKnob;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLDC:
        if (!knob)
            break;
        PostDepth(0.0f);
        m_pDepthKnob->SetValue(0.0f);
        m_pDepthKnob->Invalidate();
        break;
    case VCtrl::CtrlEvent::kMouseLBD:
        if (!knob)
            break;
        // The undo step is taken on the button press, while the knob still holds the old depth.
        // The value changes that follow add no steps, so a whole drag is undone at once.
        if (IUndoManager* manager = m_pDelegate->GetUndoManager()) {
            VObjectRef<UndoObject> step;
            manager->GetUndoObject(step, this, VString(kDepthDescription), MessageType::e_setEngineSwingTemplateDepth,
                                   m_pDelegate->GetCurrentEngineIndex(), -1, -1, SValue(m_pDepthKnob->FloatValue()),
                                   SValue(0), SValue(0));
            // The reference is filled by the call above and is added only if it came back set.
            if (step.Get() != nullptr)
                manager->AddUndoObject(step.Get());
        }
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (knob)
            PostDepth(m_pDepthKnob->FloatValue());
        else
            SetSwingTemplate(control->IntValue());
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void SwingPanel::SetSwingTemplate(int index)
{
    DoSendSwingTemplateChangedMessage(index);
}

void SwingPanel::DoSendSwingTemplateChangedMessage(int index)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // With five paths the indices 0 to 4 pass; -1 and 5 end up here. The process's list is built
    // anew first, then this panel's copy, and Update last, so that the selection is looked up
    // among the new items.
    if (index < 0 || index >= static_cast<int>(m_paths.size())) {
        VApplication::AlertBox("Failed to find swing template in the collection. Refreshing the template list now - "
                               "has something else deleted the file?");
        SwingTemplate::UninitializeClass();
        SwingTemplate::InitializeClass();
        FillTemplateCombo();
        Update();
        return;
    }
    const std::string& path = m_paths[static_cast<size_t>(index)];
    VObjectRef<SwingTemplate> loaded(SwingTemplate::New(), true);
    // The file is read before a message is asked for, so a failed load leaves the synth's template
    // unchanged.
    if (!loaded->LoadFromFile(VString(path.c_str()))) {
        VApplication::AlertBox("Failed to load swing template on path\n%s\nHas something else deleted the file?",
                               path.c_str());
        return;
    }
    MessagePort* port = m_pDelegate->GetMessagePort();
    Message* message = port != nullptr ? port->GetAllocatableMessage(Message::TheClass()) : nullptr;
    if (message == nullptr)
        return;
    message->SetMessageType(MessageType::e_setEngineSwingTemplate);
    message->SetIndicies(m_pDelegate->GetCurrentEngineIndex(), -1, -1, -1, -1, -1);
    message->GetValue0() = SValue(loaded.Get());
    port->PostMessageToSynth(message);
    // Gives up this method's reference; the message must not be used after this.
    message->Release();
    V_GUARD_END("DoSendSwingTemplateChangedMessage")
}

void SwingPanel::GetBindingForControl(const VCtrl::Ctrl*, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    VObjectRef<Binding> made(new Binding(), true);
    made->SetPath("Global");
    made->SetName("Swing Depth");
    made->SetType(Binding::e_continuous);
    made->SetMin(0.0f);
    made->SetMax(1.0f);
    made->SetMessageStuffer(&Binding::StuffToValue0);
    made->SetMessagePopper(&Binding::GetValueFromValue0);
    VObjectRef<Message> prototype(new Message(), true);
    // The same message type that PostDepth sends, so a learned controller and the knob change the
    // same setting. The engine index is the one current when the binding is made, or 0 without a
    // delegate.
    prototype->SetMessageType(MessageType::e_setEngineSwingTemplateDepth);
    prototype->SetIndicies(m_pDelegate != nullptr ? m_pDelegate->GetCurrentEngineIndex() : 0, -1, -1, -1, -1, -1);
    made->SetMessagePrototype(prototype.Get());
    binding = made;
    V_GUARD_END("GetBindingForControl")
}

// Builds the opposite of an undo step from what the knob shows now. If a drag went from 0.2 to
// 0.6, the step holds 0.2 and the redo made here holds 0.6. The indices come from the step's
// message and not from the current engine, so the redo reaches the engine the step was made for. A
// step of another message type yields an empty reference.
VObjectRef<UndoObject> SwingPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr || m_pDepthKnob == nullptr ||
        message->GetMessageType() != MessageType::e_setEngineSwingTemplateDepth)
        return redo;
    manager->GetUndoObject(redo, this, VString(kDepthDescription), message->GetMessageType(),
                           message->GetEngineIndex(), message->GetPadIndex(), message->GetLayerIndex(),
                           message->GetPatternIndex(), message->GetTrackIndex(), message->GetStepIndex(),
                           SValue(m_pDepthKnob->FloatValue()), SValue(0), SValue(0));
    V_GUARD_END("GetRedoObject")
    return redo;
}
