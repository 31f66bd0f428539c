#pragma once
// The synth page's side panels on the real instrument: each panel made as
// the page's skin makes it, in a test parent, given the instrument as its
// delegate; recording transmod delegates; helpers that play control events,
// read the shared right-click menu and render MIDI hits.

#include "EditorFixture.h"

#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "editor/Styles.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace brontel::test {

// Notes every source it is told, with its own name, into a shared log.
class RecordingTransmodDelegate : public ITransmodDelegate
{
public:
    RecordingTransmodDelegate(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void TransmodIndexWasSelected(int source) override { m_log.push_back(m_name + ":" + std::to_string(source)); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

struct ShownItem
{
    std::string text;
    int command = -1;
    int value = 0;
    bool enabled = false;
    bool checked = false;
};

class SynthPanelFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_parent = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_parent->SetRect(0, 0, 800, 400);
    }
    void TearDown() override
    {
        // Controls go before the library stops.
        for (VObjectRef<VCtrl::Ctrl>& panel : m_panels)
            m_parent->RemoveChild(panel.Get());
        m_panels.clear();
        m_parent = VObjectRef<VCtrl::CtrlPanel>();
        EditorFixture::TearDown();
    }

    // A panel of a class made by name, as a skin makes it, in the parent,
    // with the instrument as its delegate.
    template <class Panel>
    Panel* Make(const char* className, const SRect& rect)
    {
        VClass* record = VClass::ClassForClassName(className);
        EXPECT_NE(nullptr, record) << className;
        if (record == nullptr)
            return nullptr;
        VObjectRef<VCtrl::Ctrl> made(static_cast<VCtrl::Ctrl*>(record->NewInstance()), true);
        auto* panel = dynamic_cast<Panel*>(made.Get());
        EXPECT_NE(nullptr, panel);
        if (panel == nullptr)
            return nullptr;
        panel->Init(static_cast<int>(m_panels.size()), rect, m_parent.Get(), nullptr);
        panel->SetDelegate(m_kriel);
        m_panels.push_back(made);
        return panel;
    }

    void Settle()
    {
        for (int i = 0; i < 2; ++i) {
            Block();
            Pass();
        }
    }

    static void Event(VCtrl::ICtrlListener& listener, VCtrl::Ctrl* control, int id, int extra = 0,
                      const SPoint& point = SPoint(0, 0))
    {
        VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0);
        event->SetExtraCode(extra);
        event->SetPoint(point);
        listener.ControlEvent(event);
    }

    static std::vector<ShownItem> MenuItems()
    {
        std::vector<ShownItem> items;
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item == nullptr)
                continue;
            ShownItem one;
            one.text = item->GetText().Buffer() != nullptr ? item->GetText().Buffer() : "";
            one.command = item->GetClickEvent().GetCmdID();
            one.value = item->GetClickEvent().GetValue().GetValue().ValueAsInt();
            one.enabled = item->IsEnabled();
            const auto* check = dynamic_cast<const VCtrl::CtrlOptionMenuCheckItem*>(item);
            one.checked = check != nullptr && check->IsChecked();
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
            if (item != nullptr && item->GetText().Buffer() != nullptr && text == item->GetText().Buffer()) {
                CmdEvent command(item->GetClickEvent());
                if (command.GetListener() != nullptr)
                    command.GetListener()->CommandEvent(&command);
                return true;
            }
        }
        return false;
    }

    Engine* EngineAt(int index) const { return m_kriel->GetEngineUI(index); }
    IUndoManager* Undo() const { return m_kriel->GetUndoManager(); }

    // Every depth of the engine's parameters and effect slots gone.
    void ClearModulation(int engine)
    {
        m_kriel->SendMessageToSynth(MessageType::e_removeModDestinations, engine, -1, -1, -1, -1, -1, SValue(-1),
                                    SValue(), SValue());
        Settle();
    }
    void SetDepth(int engine, Engine::EEngineParameters parameter, int source, float depth)
    {
        EngineAt(engine)->SetEngineParameter(parameter, static_cast<Defines::EModulationSources>(source), depth);
    }

    // The first two outputs' energy-weighted level (dB) over [from, to) of
    // the last render.
    double LevelDb(int channel, size_t from = 0, size_t to = SIZE_MAX) const
    {
        const double rms = Rms(channel, from, to);
        return 20.0 * std::log10(rms + 1e-12);
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_parent;
    std::vector<VObjectRef<VCtrl::Ctrl>> m_panels;
};

} // namespace brontel::test
