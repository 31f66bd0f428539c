/*
 * Connects a skin's numbered buttons, labels them with the plug-in's parameter names and turns a
 * button's value change into a parameter pick. One number i ties this together: it is the suffix
 * of the control's name, its id, its slot in m_pButtons and the parameter index. HandleMessage
 * refreshes the labels on a binding change, and ControlEvent hands the source's id to the target
 * set beforehand.
 */
#include "editor/HostParamPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/SynthBase.h"
#include "core/SynthEditorBase.h"
#include "editor/EditorUtility.h"
#include "editor/ILearningController.h"

#include "VCtrl/CtrlButton.h"

#include "VFoundation/VMethodGuard.h"

#include <cstdio>

V_DEFINE_CLASS_NAMED(HostParamPanel, VCtrl::CtrlPanel, "HostParamPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(HostParamPanel)

HostParamPanel::HostParamPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("HostParamPanel")
}

HostParamPanel::~HostParamPanel() {}

void HostParamPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    for (int i = 0; i < kNumberOfParameters; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Param%d", i);
        VCtrl::Ctrl* found = nullptr;
        // The tag i comes back through GetID in ControlEvent as the parameter number. The slot may
        // be null, so UpdateNames tests each button.
        VCtrl::Ctrl::Connect(&found, this, name, i, VCtrl::CtrlButton::TheClass(), this);
        m_pButtons[i] = static_cast<VCtrl::CtrlButton*>(found);
    }
    V_GUARD_END("LoadSkin")
}

VCtrl::CtrlButton* HostParamPanel::GetParameterButton(int parameter) const
{
    return parameter >= 0 && parameter < kNumberOfParameters ? m_pButtons[parameter] : nullptr;
}

void HostParamPanel::UpdateNames()
{
    V_GUARD_BEGIN
    SynthEditorBase* editor = m_pDelegate != nullptr ? m_pDelegate->GetSynthEditorBase() : nullptr;
    SynthBase* plugIn = editor != nullptr ? editor->GetPlugIn() : nullptr;
    if (plugIn == nullptr)
        return;
    for (int i = 0; i < kNumberOfParameters; ++i) {
        // Room beyond the 8 characters the interface promises.
        char name[kVstMaxParamStrLen * 8] = {};
        plugIn->getParameterName(i, name);
        // Ends the text even if the plug-in filled the whole buffer.
        name[sizeof(name) - 1] = '\0';
        char label[sizeof(name) + 16];
        // The shown number counts from 1: index 0 named Cutoff reads "Cutoff (1)".
        std::snprintf(label, sizeof(label), "%s (%d)", name, i + 1);
        if (m_pButtons[i] != nullptr) {
            m_pButtons[i]->SetText(label);
            m_pButtons[i]->Invalidate();
        }
    }
    V_GUARD_END("UpdateNames")
}

void HostParamPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message != nullptr && message->GetMessageType() == MessageType::e_updateBindingChanged)
        UpdateNames();
    V_GUARD_END("HandleMessage")
}

void HostParamPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    if (event == nullptr || event->GetSource() == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh ||
        m_pHostParamTarget == nullptr)
        return;
    m_pHostParamTarget->SetHostParamTarget(event->GetSource()->GetID());
}
