#pragma once
// The overview page as the opened editor builds it on the real instrument:
// the page, its strips and master strip, the shared chain panel and the two
// mixer strips looked up from the tree; helpers that click, play control
// events, read the shared menu and render one drum's hit.

#include "MixerPanelFixture.h"

#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/Styles.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "model/Engine.h"
#include "synth_editor/EasyEditor.h"
#include "synth_editor/EasyEditorPanel.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace brontel::test {

class OverviewFixture : public MixerPanelFixture<EasyEditor>
{
protected:
    void SetUp() override
    {
        MixerPanelFixture<EasyEditor>::SetUp();
        ASSERT_NE(nullptr, MakeOpened("EasyPanel"));
        m_page = m_panel;
        m_chain = static_cast<EditorEffectChainPanel*>(
            m_root->GetChildWithNameAndClass("FXPanel", EditorEffectChainPanel::TheClass(), true));
        m_engineMixer = m_root->GetChildWithNameAndClass("MixerChannel", EditorEngineMixerChannel::TheClass(), true);
        // The editor's master strip, not the page's own of the same name.
        VObjectRef<VCtrl::CtrlArray> masters(new VCtrl::CtrlArray(), true);
        m_root->GetChildrenWithClass(EditorMixerMasterChannel::TheClass(), masters.Get(), true);
        for (int i = 0; i < masters->Count(); ++i) {
            auto* master = static_cast<VCtrl::Ctrl*>(masters->ObjectAtIndex(i));
            if (!master->IsKindOfClass(EasyMasterMixerChannel::TheClass()))
                m_masterMixer = master;
        }
        masters->RemoveAllObjects();
        ASSERT_NE(nullptr, m_chain);
        ASSERT_NE(nullptr, m_engineMixer);
        ASSERT_NE(nullptr, m_masterMixer);
    }

    EasyEditorPanel* Strip(int engine) const { return m_page->GetStrip(engine); }
    Engine* EngineAt(int engine) const { return m_kriel->GetEngineUI(engine); }

    static void Event(VCtrl::ICtrlListener& listener, VCtrl::Ctrl* control, int id, const SPoint& point = SPoint(0, 0))
    {
        VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0);
        event->SetPoint(point);
        listener.ControlEvent(event);
    }
    // A press on a strip's click area, or on the master strip's.
    void ClickStrip(int engine) { Event(*Strip(engine), Strip(engine)->GetClickPanel(), VCtrl::CtrlEvent::kMouseLBD); }
    void ClickMaster()
    {
        EasyMasterMixerChannel* master = m_page->GetMasterStrip();
        Event(*master, master->GetClickPanel(), VCtrl::CtrlEvent::kMouseLBD);
    }
    // The selected drum strip, -3 for the master, -1 for none; -2 when the
    // strips disagree (more than one selected).
    int Selection() const
    {
        int selected = -1;
        int count = 0;
        const VCtrl::CtrlStyle* chosen = VCtrl::CtrlStyle::FindStyleWithName(EasyEditorPanel::kSelectedStyleName);
        for (int n = 0; n < EasyEditor::kNumberOfStrips; ++n)
            if (Strip(n)->GetStyle() == chosen) {
                selected = n;
                ++count;
            }
        if (m_page->IsMasterSelected()) {
            selected = -3;
            ++count;
        }
        return count > 1 ? -2 : selected;
    }
    // Makes the next undo step a step of its own.
    void Later() { m_now += 10.0; }
    std::string UndoText(unsigned index = 0) { return m_undo->GetUndoDescription(index).Buffer(); }

    // The master pair of that many blocks, kept.
    std::vector<float> RenderLeft(int blocks, int channel = 0)
    {
        std::vector<float> out;
        for (int i = 0; i < blocks; ++i) {
            Block();
            const std::vector<float>& block = Host().Output(channel);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // The voices' random sources on a fixed seed from the next block on.
    void Seed() { Host().Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'), reinterpret_cast<void*>(static_cast<uintptr_t>(7))); }
    // One hit of the engine from silence, as output channel's samples.
    std::vector<float> Hit(int engine, int channel = 0, int blocks = 20)
    {
        RenderLeft(40);
        Seed();
        Block();
        SendToSynth(MessageType::e_playSound, engine, SValue(127));
        return RenderLeft(blocks, channel);
    }
    static double RmsOf(const std::vector<float>& out)
    {
        double sum = 0.0;
        for (float v : out)
            sum += static_cast<double>(v) * v;
        return out.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(out.size()));
    }
    static double Db(double value) { return 20.0 * std::log10(value + 1e-12); }

    std::vector<std::string> MenuTexts() const
    {
        std::vector<std::string> texts;
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i)
            if (VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i))
                texts.push_back(item->GetText().Buffer() != nullptr ? item->GetText().Buffer() : "");
        return texts;
    }
    // Fires the command of the item with that text, as a click does.
    static bool Choose(const std::string& text)
    {
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item != nullptr && item->GetText().Buffer() != nullptr && text == item->GetText().Buffer()) {
                CmdEvent command(item->GetClickEvent());
                if (command.GetListener() != nullptr)
                    command.GetListener()->CommandEvent(&command);
                return true;
            }
        }
        return false;
    }

    EasyEditor* m_page = nullptr;
    EditorEffectChainPanel* m_chain = nullptr;
    VCtrl::Ctrl* m_engineMixer = nullptr;
    VCtrl::Ctrl* m_masterMixer = nullptr;
};

} // namespace brontel::test
