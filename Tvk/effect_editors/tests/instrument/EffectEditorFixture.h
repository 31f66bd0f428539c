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

#include "ScriptedDialogs.h"
#include "SlotPanelCalls.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brontel::test {

// One item of the shared menu as the user sees it; `path` holds the texts
// of the items whose sub-menus lead to it (empty at the top).
struct MenuItem
{
    std::string text;
    int command = -1;
    int value = 0;
    bool enabled = false;
    bool checked = false;
    std::vector<std::string> path;
};

// An effect handed to the synth, as the synth's dispatch saw it.
struct SeenAllocation
{
    int engine = -1;
    unsigned slot = 0;
    int type = -1; // -1: the message carried no effect
    bool push = false;
};

// Notes every EffectAllocationMessage with its effect's type before the
// synth's own tap records the message; blocks run on the test thread.
class AllocationTap : public IMessageHandler
{
public:
    explicit AllocationTap(IMessageHandler& next) : m_next(next) {}
    void HandleMessage(Message* message) override
    {
        if (const auto* allocation = dynamic_cast<const EffectAllocationMessage*>(message)) {
            SeenAllocation seen;
            seen.engine = allocation->GetEngineIndex();
            seen.slot = allocation->GetSlotIndex();
            seen.push = allocation->GetPushFlag();
            if (const Effect* effect = allocation->GetEffect())
                seen.type = static_cast<int>(effect->GetEffectType());
            allocations.push_back(seen);
        }
        m_next.HandleMessage(message);
    }
    std::vector<SeenAllocation> allocations;

private:
    IMessageHandler& m_next;
};

class EffectEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor(kBlock, m_rate);
        ASSERT_NE(nullptr, m_kriel);
        m_kriel->SetSynthMessageTap(&m_allocationTap);
        Styles::InitializeStyles();
        m_host = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_host->SetRect(0, 0, 800, 400);
    }
    void TearDown() override
    {
        // Controls go before the library stops.
        DropEditors();
        m_host = VObjectRef<VCtrl::CtrlPanel>();
        // The editors alert the user to nothing; a test that expects an
        // alert scripts its answer.
        EXPECT_TRUE(m_dialogs.ScriptUsedUp());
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
        EXPECT_TRUE(PostEffectAllocation(*m_kriel, type, engine, slot));
        Settle();
        return m_kriel->GetEffectForIndicies(engine, -1, -1, static_cast<int>(slot));
    }

    // The editor of the type for a slot, driven through the slot panel's calls.
    EditorEffectEditorPanel* Editor(Effect::EEffectType type, int engine, unsigned slot,
                                    EditorEffectEditorPanel::EGUIEffectType gui = EditorEffectEditorPanel::e_engineSlot)
    {
        VObjectRef<EditorEffectEditorPanel> editor =
            MakeSlotEditor(*m_kriel, type, gui, engine, slot, SRect(0, 0, 440, 110), m_host.Get());
        EXPECT_NE(nullptr, editor.Get());
        if (editor.Get() == nullptr)
            return nullptr;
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
        AddMenuItems(Styles::ms_defaultRightClickMenu, {}, items);
        return items;
    }
    static void AddMenuItems(VCtrl::CtrlOptionMenu* menu, const std::vector<std::string>& path,
                             std::vector<MenuItem>& items)
    {
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item == nullptr)
                continue;
            MenuItem one;
            one.text = item->GetText().Buffer();
            one.command = item->GetClickEvent().GetCmdID();
            one.value = item->GetClickEvent().GetValue().GetValue().ValueAsInt();
            one.enabled = item->IsEnabled();
            const auto* check = dynamic_cast<const VCtrl::CtrlOptionMenuCheckItem*>(item);
            one.checked = check != nullptr && check->IsChecked();
            one.path = path;
            items.push_back(one);
            if (item->GetSubMenu() != nullptr) {
                std::vector<std::string> deeper = path;
                deeper.push_back(one.text);
                AddMenuItems(item->GetSubMenu(), deeper, items);
            }
        }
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

    // A fixture that measures sound at another rate sets it in its constructor.
    float m_rate = kRate;
    Kriel* m_kriel = nullptr;
    AllocationTap m_allocationTap{m_synthTap};
    dialogs::ScriptedDialogs m_dialogs;
    VObjectRef<VCtrl::CtrlPanel> m_host;
    std::vector<VObjectRef<EditorEffectEditorPanel>> m_editors;
};

} // namespace brontel::test
