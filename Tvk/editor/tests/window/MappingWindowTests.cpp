// The mapping page in the instrument's editor in a host's window under Xvfb:
// a knob learnt through the transport's learn button shows as a row, its
// range is dragged in the table, the controller drives the instrument
// within it, and the binding map goes to a document and comes back.
// Screenshots are kept under the build folder's "test-shots".

#include "EditorWindowFixture.h"
#include "ScriptedDialogs.h"

#include "core/Paths.h"
#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/HostParamPanel.h"
#include "editor/MIDIMapPanel.h"
#include "editor/MappingPanel.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "model/Engine.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTableView.h"

#include "VFoundation/VFileManager.h"

#include <string>

namespace MappingWindowTests_ {

using brontel::test::EditorWindowFixture;
using brontel::test::TestHost;

namespace {

class MappingWindow : public EditorWindowFixture
{
protected:
    SPoint Centre(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        const SRect r = control->AbsRect();
        return SPoint(r.m_origin.m_x + r.m_size.m_width / 2, r.m_origin.m_y + r.m_size.m_height / 2);
    }
    bool ClickCentre(VCtrl::Ctrl* control, unsigned button = 1)
    {
        const SPoint p = Centre(control);
        return m_window.Click(p.m_x, p.m_y, button);
    }
    // The window point in the middle of a cell.
    SPoint CellPoint(MIDIMapPanel* map, int column, int row)
    {
        VCtrl::CUILockScope lock;
        const SRect r = map->GetColumn(column)->AbsRect();
        return SPoint(r.m_origin.m_x + r.m_size.m_width / 2,
                      r.m_origin.m_y + row * MIDIMapPanel::kRowHeight + MIDIMapPanel::kRowHeight / 2);
    }
    std::string Cell(MIDIMapPanel* map, int column, int row)
    {
        VCtrl::CUILockScope lock;
        VObject* value = map->TableView_ObjectValueForTableColumnAndRow(map->GetTable(), map->GetColumn(column), row);
        return value != nullptr && value->IsKindOfClass(VString::TheClass()) ? static_cast<VString*>(value)->Buffer()
                                                                             : "";
    }
    size_t Rows(MIDIMapPanel* map)
    {
        VCtrl::CUILockScope lock;
        return map->GetBindings().size();
    }
    std::string LabelOf(RootControl* root, VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        for (const auto& entry : root->GetLearnableControls())
            if (entry.ctrl.Get() == control)
                return entry.label.Buffer();
        return "<none>";
    }
    bool Learning(RootControl* root)
    {
        VCtrl::CUILockScope lock;
        return root->GetMIDILearnState();
    }
    VCtrl::Ctrl* LearnTarget(RootControl* root)
    {
        VCtrl::CUILockScope lock;
        return root->GetLearnTarget();
    }
    void RenderBlocks(int blocks, const std::vector<TestHost::MidiEvent>& events = {})
    {
        for (int i = 0; i < blocks; ++i) {
            m_host->Render(256, i == 0 ? events : std::vector<TestHost::MidiEvent>{});
            IdleFor(std::chrono::milliseconds(20));
        }
    }

    // A new instrument with its editor open in the window, started.
    bool OpenEditor(Kriel*& kriel, Editor*& editor)
    {
        kriel = MakeInstrument();
        editor = kriel != nullptr ? kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        IdleFor(std::chrono::milliseconds(400));
        m_host->Start(44100.0f, 256);
        RenderBlocks(2);
        return true;
    }

    dialogs::ScriptedDialogs m_dialogs;
};

TEST_F(MappingWindow, ALearntKnobShowsAsARowItsRangeLimitsTheControllerAndTheMapGoesToADocumentAndBack)
{
    Kriel* kriel = nullptr;
    Editor* editor = nullptr;
    ASSERT_TRUE(OpenEditor(kriel, editor));

    RootControl* root = editor->GetRoot();
    TabbedPanel* tabs = editor->GetMainTabs();
    ASSERT_NE(nullptr, tabs);
    MappingPanel* page = nullptr;
    EditorPatternEditor* patterns = nullptr;
    {
        VCtrl::CUILockScope lock;
        patterns = dynamic_cast<EditorPatternEditor*>(tabs->PanelAtIndex(0));
        page = dynamic_cast<MappingPanel*>(tabs->PanelAtIndex(2));
    }
    ASSERT_NE(nullptr, patterns);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(static_cast<IHostParamDelegate*>(root), page->GetHostPanel()->GetHostParamTarget());
    EXPECT_EQ(patterns, tabs->GetDisplayedPanel());
    ASSERT_NE(nullptr, patterns->GetSwingPanel());
    VCtrl::CtrlKnob* knob = patterns->GetSwingPanel()->GetDepthKnob();
    ASSERT_NE(nullptr, knob);
    MIDIMapPanel* map = page->GetMapPanel();
    ASSERT_NE(nullptr, map);

    // Learn: the transport's button, a click on the swing knob, controller 7.
    Transport* transport = editor->GetTransport();
    ASSERT_TRUE(ClickCentre(transport->GetLearnButton()));
    ASSERT_TRUE(IdleUntil([&] { return Learning(root); }));
    ASSERT_TRUE(ClickCentre(knob));
    // The controller must come after the click has armed the knob, however
    // slowly a loaded machine delivers it.
    ASSERT_TRUE(IdleUntil([&] { return LearnTarget(root) == knob; }));
    RenderBlocks(2, {TestHost::Midi(0, 0xB0, 7, 64)});
    ASSERT_TRUE(IdleUntil([&] { return Rows(map) == 1; }));
    ASSERT_TRUE(IdleUntil([&] { return LabelOf(root, knob) == "M 1.7"; }));
    IdleFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(ClickCentre(transport->GetLearnButton()));
    ASSERT_TRUE(IdleUntil([&] { return !Learning(root); }));

    {
        VCtrl::CUILockScope lock;
        tabs->SelectPanel(page);
    }
    IdleFor(std::chrono::milliseconds(200));
    EXPECT_EQ("Ch 1 CC 7", Cell(map, MIDIMapPanel::e_columnSource, 0));
    EXPECT_EQ("Global", Cell(map, MIDIMapPanel::e_columnPath, 0));
    EXPECT_EQ("Swing Depth", Cell(map, MIDIMapPanel::e_columnName, 0));
    Shot("mapping-learnt.png");

    // Every column collapsed to fit the page, then MAX dragged from its
    // right end to the middle of its cell.
    {
        VCtrl::CUILockScope lock;
        map->GetTable()->ContractAllColums();
    }
    IdleFor(std::chrono::milliseconds(100));
    const SPoint max = CellPoint(map, MIDIMapPanel::e_columnMax, 0);
    ASSERT_TRUE(m_window.Drag(max.m_x + 18, max.m_y, max.m_x, max.m_y));
    IdleFor(std::chrono::milliseconds(100));
    RenderBlocks(2);
    const BindingMap* bindings = kriel->GetBindingMap();
    auto mapMax = [&] {
        BindingMap::BindingArray copy;
        bindings->CopyBindings(copy);
        return copy.size() == 1 ? copy[0].GetMax() : -1.0f;
    };
    ASSERT_TRUE(IdleUntil([&] { return mapMax() < 0.99f; }));
    const float limit = mapMax();
    EXPECT_NEAR(0.5f, limit, 0.05f);
    Shot("mapping-range.png");

    // Controller 7 at the top reaches the range's top on every engine.
    RenderBlocks(3, {TestHost::Midi(0, 0xB0, 7, 127)});
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        EXPECT_NEAR(limit, kriel->GetEngineUI(e)->GetSwingTemplateDepth(), 1e-6) << e;

    // Saved through the save button.
    const std::string folder = Paths::GetUserPresetsPath().Buffer();
    m_dialogs.ChoosePath(folder + "/Swing");
    ASSERT_TRUE(ClickCentre(page->GetSaveButton()));
    IdleFor(std::chrono::milliseconds(200));
    const std::string saved = folder + "/Swing.brontelbinding";
    ASSERT_TRUE(VFileManager::FileExistsAtPath(VString(saved.c_str())));

    // "Remove mapping" from the row's menu.
    const SPoint name = CellPoint(map, MIDIMapPanel::e_columnName, 0);
    ASSERT_TRUE(m_window.Click(name.m_x, name.m_y, 3));
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return menu->GetParent() != nullptr;
    }));
    IdleFor(std::chrono::milliseconds(100));
    Shot("mapping-row-menu.png");
    VCtrl::Ctrl* remove = nullptr;
    {
        VCtrl::CUILockScope lock;
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->GetItemAtIndex(i)->GetText() == VString("Remove mapping"))
                remove = menu->GetItemAtIndex(i);
    }
    ASSERT_NE(nullptr, remove);
    ASSERT_TRUE(ClickCentre(remove));
    IdleFor(std::chrono::milliseconds(60));
    RenderBlocks(2);
    ASSERT_TRUE(IdleUntil([&] { return Rows(map) == 0; }));

    // Loaded again: the row and, in learn mode, the knob's label come back.
    // Blocks run on this thread here: the load that waits for the synth to
    // lock runs the block it waits for.
    kriel->SetLockLookSleep([this](std::chrono::milliseconds) { m_host->Render(256); });
    m_dialogs.ChoosePath(saved);
    ASSERT_TRUE(ClickCentre(page->GetLoadButton()));
    IdleFor(std::chrono::milliseconds(100));
    RenderBlocks(2);
    ASSERT_TRUE(IdleUntil([&] { return Rows(map) == 1; }));
    EXPECT_EQ("Swing Depth", Cell(map, MIDIMapPanel::e_columnName, 0));
    IdleFor(std::chrono::milliseconds(200));
    Shot("mapping-loaded.png");
    {
        VCtrl::CUILockScope lock;
        tabs->SelectPanel(patterns);
    }
    ASSERT_TRUE(ClickCentre(transport->GetLearnButton()));
    ASSERT_TRUE(IdleUntil([&] { return Learning(root); }));
    EXPECT_TRUE(IdleUntil([&] { return LabelOf(root, knob) == "M 1.7"; }));
    IdleFor(std::chrono::milliseconds(200));
    Shot("mapping-label-back.png");
    EXPECT_TRUE(m_dialogs.alerts.empty());
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
    {
        VCtrl::CUILockScope lock;
        root->SetMIDILearnState(false);
    }
}

// A knob picked on the synth page before the mapping page is opened by its
// tab stays the learn target, and a host parameter button binds it.
TEST_F(MappingWindow, ALearnTargetPickedBeforeTheMappingPageIsOpenedBindsToAHostParameter)
{
    Kriel* kriel = nullptr;
    Editor* editor = nullptr;
    ASSERT_TRUE(OpenEditor(kriel, editor));

    RootControl* root = editor->GetRoot();
    TabbedPanel* tabs = editor->GetMainTabs();
    TabbedPanel* global = editor->GetGlobalTabs();
    ASSERT_NE(nullptr, tabs);
    ASSERT_NE(nullptr, global);
    MappingPanel* page = nullptr;
    VCtrl::CtrlPanel* synth = nullptr;
    VCtrl::Ctrl* cutoff = nullptr;
    VCtrl::Ctrl* synthTab = nullptr;
    VCtrl::Ctrl* mappingTab = nullptr;
    {
        VCtrl::CUILockScope lock;
        page = dynamic_cast<MappingPanel*>(tabs->PanelAtIndex(2));
        synth = global->PanelAtIndex(1);
        cutoff = synth != nullptr ? synth->GetChildWithName("FilterCutoff", true) : nullptr;
        synthTab = editor->GetMainPanel()->GetChildWithName("SynthTabButton", true);
        mappingTab = editor->GetMainPanel()->GetChildWithName("MappingTabButton", true);
    }
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, cutoff);
    ASSERT_NE(nullptr, synthTab);
    ASSERT_NE(nullptr, mappingTab);

    ASSERT_TRUE(ClickCentre(editor->GetTransport()->GetLearnButton()));
    ASSERT_TRUE(IdleUntil([&] { return Learning(root); }));
    // Pages changed by their tabs in learn mode, before and after the pick.
    ASSERT_TRUE(ClickCentre(synthTab));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return global->GetDisplayedPanel() == synth;
    }));
    ASSERT_TRUE(ClickCentre(cutoff));
    ASSERT_TRUE(IdleUntil([&] { return LearnTarget(root) == cutoff; }));
    ASSERT_TRUE(ClickCentre(mappingTab));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return tabs->GetDisplayedPanel() == page;
    }));
    EXPECT_EQ(cutoff, LearnTarget(root));
    IdleFor(std::chrono::milliseconds(200));
    Shot("mapping-learn-after-tab.png");

    ASSERT_TRUE(ClickCentre(page->GetHostPanel()->GetParameterButton(0)));
    RenderBlocks(2);
    auto hostBound = [&] {
        BindingMap::BindingArray copy;
        kriel->GetBindingMap()->CopyBindings(copy);
        for (const Binding& b : copy)
            if (!b.IsMIDI() && b.GetMajorIndex() == 0)
                return std::string(b.GetName().GetString());
        return std::string();
    };
    EXPECT_TRUE(IdleUntil([&] { return hostBound() == "Cutoff"; })) << hostBound();
    {
        VCtrl::CUILockScope lock;
        root->SetMIDILearnState(false);
    }
}

} // namespace

} // namespace MappingWindowTests_
