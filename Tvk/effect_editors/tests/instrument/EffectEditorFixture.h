#pragma once
// The effect editors on the real instrument: a slot filled by an
// EffectAllocationMessage as the slot panel fills it, an editor of the
// slot's type in a test panel that makes the slot panel's calls (identity,
// delegate, Init, first update), and helpers that play the controls' events
// and read back the shared right-click menu.

#include "EditorFixture.h"

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "editor/SmartKnob.h"
#include "editor/Styles.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/Effect.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brontel::test {

// One item of the shared menu as the user sees it.
struct MenuItem
{
    std::string text;
    int command = -1;
    int value = 0;
    bool enabled = false;
};

class EffectEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_host = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_host->SetRect(0, 0, 800, 400);
    }
    void TearDown() override
    {
        // Controls go before the library stops.
        DropEditors();
        m_host = VObjectRef<VCtrl::CtrlPanel>();
        EditorFixture::TearDown();
    }

    // The editors gone, as when their slot panel goes.
    void DropEditors()
    {
        for (VObjectRef<EditorEffectEditorPanel>& editor : m_editors)
            if (m_host.Get() != nullptr)
                m_host->RemoveChild(editor.Get());
        m_editors.clear();
    }

    // The effect of a type in a slot, as the slot panel hands one over.
    Effect* Install(Effect::EEffectType type, int engine, unsigned slot)
    {
        VObjectRef<Effect> effect(Effect::New(), true);
        effect->UpdateSongInfo(m_kriel->GetSongInfo());
        effect->SetEffectType(type, m_kriel->GetSongInfo(), true);
        effect->SetActive(true);
        MessagePort* port = m_kriel->GetMessagePort();
        EffectAllocationMessage* message = port->GetAllocatableMessageOfClass<EffectAllocationMessage>();
        EXPECT_NE(nullptr, message);
        if (message == nullptr)
            return nullptr;
        message->SetIndicies(engine, -1, -1, -1, -1, -1);
        message->SetEffect(effect.Get());
        message->SetSlotIndex(slot);
        message->SetPushFlag(true);
        port->PostMessageToSynth(message);
        message->Release();
        Settle();
        return m_kriel->GetEffectForIndicies(engine, -1, -1, static_cast<int>(slot));
    }

    // The editor of the type for a slot, driven through the slot panel's calls.
    EditorEffectEditorPanel* Editor(Effect::EEffectType type, int engine, unsigned slot,
                                    EditorEffectEditorPanel::EGUIEffectType gui = EditorEffectEditorPanel::e_engineSlot)
    {
        VObjectRef<EditorEffectEditorPanel> editor(EditorEffectEditorPanel::MakeEditorForType(type), true);
        EXPECT_NE(nullptr, editor.Get());
        if (editor.Get() == nullptr)
            return nullptr;
        editor->SetIdentity(gui, engine, slot);
        editor->SetDelegate(m_kriel);
        editor->Init(static_cast<int>(slot), SRect(0, 0, 440, 110), m_host.Get(), nullptr);
        editor->UpdateToMatchEffect(editor->GetEffect(), true);
        m_editors.push_back(editor);
        return editor.Get();
    }

    EditorEffectEditorPanel* InstallWithEditor(Effect::EEffectType type, int engine, unsigned slot,
                                               EditorEffectEditorPanel::EGUIEffectType gui =
                                                   EditorEffectEditorPanel::e_engineSlot)
    {
        Install(type, engine, slot);
        return Editor(type, engine, slot, gui);
    }

    void Settle()
    {
        for (int i = 0; i < 2; ++i) {
            Block();
            Pass();
        }
    }

    static void Event(EditorEffectEditorPanel& editor, VCtrl::Ctrl* control, int id, int part = 0)
    {
        VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0);
        event->SetKeyCode(part);
        editor.ControlEvent(event);
    }

    // The e_setFXParameter messages the synth handled since the last clear.
    std::vector<SeenMessage> SentParameters() const { return m_synthTap.OfType(MessageType::e_setFXParameter); }

    static std::vector<MenuItem> MenuItems()
    {
        std::vector<MenuItem> items;
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item == nullptr)
                continue;
            MenuItem one;
            one.text = item->GetText().Buffer();
            one.command = item->GetClickEvent().GetCmdID();
            one.value = item->GetClickEvent().GetValue().GetValue().ValueAsInt();
            one.enabled = item->IsEnabled();
            items.push_back(one);
        }
        return items;
    }
    // Fires the command of the first item with that text, as a click does.
    static bool Choose(const std::string& text)
    {
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item != nullptr && text == item->GetText().Buffer()) {
                CmdEvent command(item->GetClickEvent());
                if (command.GetListener() != nullptr)
                    command.GetListener()->CommandEvent(&command);
                return true;
            }
        }
        return false;
    }

    float Cell(int engine, unsigned slot, unsigned parameter, int source = 0)
    {
        const Effect* effect = m_kriel->GetEffectForIndicies(engine, -1, -1, static_cast<int>(slot));
        return effect != nullptr ? effect->GetParameter(parameter, static_cast<ModulationSources::EModulationSources>(source))
                                 : -100.0f;
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_host;
    std::vector<VObjectRef<EditorEffectEditorPanel>> m_editors;
};

} // namespace brontel::test
