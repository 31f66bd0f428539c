// What the editor names as loaded after each load, paste, reset, undo and
// redo: the preset, kit and drum pickers of the editor, and each overview
// strip's picker and header, on the real instrument with its factory
// content.

#include "OverviewFixture.h"

#include "editor/Editor.h"
#include "effects/EffectChain.h"
#include "effects/PresetPicker.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlTextBox.h"

#include <array>
#include <cctype>
#include <functional>
#include <string>

namespace brontel::test {
namespace ShownNamesTests_ {

using Drums = std::array<std::string, 8>;

// Each row of the table below performs one action on the real instrument, lets it settle, and
// compares the names on screen with a preset name, a kit name and eight drum names. Rows run in
// order on one instrument, so each begins from the state its predecessor left. These arrays are
// the base sets; the state after a strip edit is derived from one of them by replacing single
// entries. The index is the engine's, from 0, so "strip 2" in a row's text is element 1.
const Drums kVintageBox = {"Punch Kick", "Tight Snare", "Closed Hat", "Open Hat", "Clap", "Cowbell", "Mid Tom", "High Tom"};
const Drums kWarehouse = {"Drive Kick", "Noise Snare", "Metal Closed Hat", "Metal Open Hat",
                          "Ride",       "Clave",       "Floor Tom",        "Zap"};
// Also the set expected before anything is loaded: the first row pairs it with the preset name
// "Default", later rows with "Brontel Classic Beat".
const Drums kClassic = {"Kick", "Snare", "Closed Hat", "Open Hat", "Clap", "Rim", "Low Tom", "High Tom"};

// The path is relative and takes no leading slash, and it starts with the kind of content:
// "Presets/", "Kits/" or "Drums/".
std::string Factory(const std::string& path)
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/" + path;
}

// Adds the main editor to the overview page, so one action can be checked in both places. Load,
// StripCommand and ClearAllPatterns call the controls directly and settle before they return;
// ExpectShown then reads the result.
class ShownNamesTest : public OverviewFixture
{
protected:
    // What one row of the table expects the editor to show.
    struct Shown
    {
        // Picker names carry neither folder nor extension: "Presets/Classic/Vintage Box
        // Beat.brontel" shows as "Vintage Box Beat".
        std::string preset;
        std::string kit;
        // All eight are listed even when a row changes one drum, so an edit that leaks to another
        // strip fails too.
        Drums drums;
    };

    void SetUp() override
    {
        OverviewFixture::SetUp();
        m_editor = EditorOf(m_kriel);
        ASSERT_NE(nullptr, m_editor);
        ASSERT_NE(nullptr, m_editor->GetPresetPicker());
        ASSERT_NE(nullptr, m_editor->GetKitPicker());
        ASSERT_NE(nullptr, m_editor->GetDrumPicker());
    }
    // Reads the button's text, which is what the user sees, not a path held by the picker.
    static std::string NameOf(const PresetPicker* picker) { return picker->GetNameButton()->GetText().Buffer(); }
    void Load(PresetPicker* picker, const std::string& path)
    {
        {
            // The inner braces release the lock before Settle runs.
            VCtrl::CUILockScope lock;
            picker->DoLoadFileOnPath(VString(path.c_str()));
        }
        Settle();
        Settle();
    }
    void StripCommand(int engine, int command)
    {
        // The event is handed straight to the strip, so no menu has to be open. The engine counts
        // from 0.
        VFoundation::CmdEvent event(command, SValue(0), Strip(engine));
        Strip(engine)->CommandEvent(&event);
        Settle();
        Settle();
    }
    void ClearAllPatterns()
    {
        auto* selectors = static_cast<PatternSelectors*>(
            m_root->GetChildWithNameAndClass("PatternSelectors", PatternSelectors::TheClass(), true));
        // A fatal failure here leaves only this helper; the row's name checks still run.
        ASSERT_NE(nullptr, selectors);
        VFoundation::CmdEvent event(PatternSelectors::e_clearAll, SValue(0), selectors);
        selectors->CommandEvent(&event);
        Settle();
        Settle();
    }
    void ExpectShown(const Shown& shown)
    {
        EXPECT_EQ(shown.preset, NameOf(m_editor->GetPresetPicker()));
        EXPECT_EQ(shown.kit, NameOf(m_editor->GetKitPicker()));
        // The editor's drum picker follows the current engine, so its expected name is taken at
        // that index.
        const int current = m_kriel->GetCurrentEngineIndex();
        EXPECT_EQ(shown.drums[static_cast<size_t>(current)], NameOf(m_editor->GetDrumPicker())) << "current " << current;
        // The chain panels name the chain preset of the drum they show.
        for (EditorEffectChainPanel* panel : {m_chain, m_editor->GetEffectChainPanel()}) {
            ASSERT_NE(nullptr, panel);
            // Rows don't list chain presets, so the expected text comes from the engine's own
            // chain. The two panels may show different drums, hence the index is asked of each. A
            // stored "Distortion/Crushed.fxchain" is compared as "Crushed".
            const EffectChain* chain = m_kriel->GetEffectChainForIndicies(panel->GetEngineIndex(), -1, -1);
            ASSERT_NE(nullptr, chain);
            VString name = VString(chain->GetPresetName().GetString()).GetLastPathComponent();
            name.DeletePathExtension();
            EXPECT_STREQ(name.Buffer(), panel->GetPresetCombo()->GetText().Buffer()) << panel->GetEngineIndex();
        }
        for (int e = 0; e < 8; ++e) {
            SCOPED_TRACE(e);
            // The engine's name and the picker's text are checked apart, which tells a wrong load
            // from a picker that was not refreshed.
            EXPECT_EQ(shown.drums[static_cast<size_t>(e)], EngineAt(e)->GetName().GetString());
            EXPECT_EQ(shown.drums[static_cast<size_t>(e)], NameOf(Strip(e)->GetPresetPicker()));
            // The header in capitals.
            std::string header = shown.drums[static_cast<size_t>(e)];
            // std::toupper is undefined for negative values, hence the cast to unsigned char.
            // "Clap" becomes "CLAP".
            for (char& c : header)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(header, Strip(e)->GetNameBox()->GetText().Buffer());
        }
    }

    Editor* m_editor = nullptr;
};

TEST_F(ShownNamesTest, EachActionIsFollowedByTheNamesOfWhatIsLoaded)
{
    PresetPicker* preset = m_editor->GetPresetPicker();
    PresetPicker* kit = m_editor->GetKitPicker();
    const std::string vintage = Factory("Presets/Classic/Vintage Box Beat.brontel");
    const std::string classic = Factory("Presets/Classic/Brontel Classic Beat.brontel");
    const std::string warehouse = Factory("Kits/Techno/Warehouse.brontelkit");
    // The sets build on each other in row order: strip 2 gets the snare, strip 5 its pasted copy,
    // strip 4 the dark hat.
    Drums pasted = kClassic;
    pasted[1] = "Fat Snare";
    Drums pastedTwice = pasted;
    pastedTwice[4] = "Fat Snare";
    Drums darkHat = pastedTwice;
    darkHat[3] = "Dark Open Hat";
    // Starts from pastedTwice and not from darkHat, because the drum load on strip 4 has been
    // undone by the time strip 3 is reset.
    Drums reset = pastedTwice;
    reset[2] = "Hihat CL";

    struct Row
    {
        const char* action;
        std::function<void()> act;
        Shown shown;
    };
    const Row rows[] = {
        {"load a chain preset on the current drum",
         [&] {
             {
                 VCtrl::CUILockScope lock;
                 m_editor->GetEffectChainPanel()->DoLoadPreset(
                     VString((std::string(BRONTEL_BUILD_ROOT) +
                              "/Orvandel/Brontel/System/Effect Chains/Distortion/Crushed.fxchain")
                                 .c_str()));
             }
             Settle();
             Settle();
             // ExpectShown only compares this box with the chain's own name, so it would also pass
             // if the load had changed neither. The literal name rules that out.
             EXPECT_STREQ("Crushed", m_editor->GetEffectChainPanel()->GetPresetCombo()->GetText().Buffer());
         },
         {"Default", "Default", kClassic}},
        {"load a preset", [&] { Load(preset, vintage); }, {"Vintage Box Beat", "Default", kVintageBox}},
        {"load a kit", [&] { Load(kit, warehouse); }, {"Vintage Box Beat", "Warehouse", kWarehouse}},
        {"undo the kit", [&] { Replay(false); }, {"Vintage Box Beat", "Default", kVintageBox}},
        {"redo the kit", [&] { Replay(true); }, {"Vintage Box Beat", "Warehouse", kWarehouse}},
        {"load another preset", [&] { Load(preset, classic); }, {"Brontel Classic Beat", "Default", kClassic}},
        {"undo the preset", [&] { Replay(false); }, {"Vintage Box Beat", "Warehouse", kWarehouse}},
        {"redo the preset", [&] { Replay(true); }, {"Brontel Classic Beat", "Default", kClassic}},
        // A drum load right after a preset load shares its undo step.
        {"load a drum on strip 2",
         [&] { Load(Strip(1)->GetPresetPicker(), Factory("Drums/Snares/Fat Snare.bronteldrum")); },
         {"Brontel Classic Beat", "Default", pasted}},
        {"undo the preset and the drum", [&] { Replay(false); }, {"Vintage Box Beat", "Warehouse", kWarehouse}},
        {"redo them", [&] { Replay(true); }, {"Brontel Classic Beat", "Default", pasted}},
        {"paste it onto strip 5",
         [&] {
             // Strips 2 and 5 by index: the copied snare replaces "Clap" at element 4.
             StripCommand(1, EasyEditorPanel::e_copy);
             StripCommand(4, EasyEditorPanel::e_paste);
         },
         {"Brontel Classic Beat", "Default", pastedTwice}},
        {"load a drum on strip 4",
         [&] { Load(Strip(3)->GetPresetPicker(), Factory("Drums/Hats/Dark Open Hat.bronteldrum")); },
         {"Brontel Classic Beat", "Default", darkHat}},
        {"undo the drum", [&] { Replay(false); }, {"Brontel Classic Beat", "Default", pastedTwice}},
        {"redo the drum", [&] { Replay(true); }, {"Brontel Classic Beat", "Default", darkHat}},
        {"undo the drum again", [&] { Replay(false); }, {"Brontel Classic Beat", "Default", pastedTwice}},
        {"undo the paste", [&] { Replay(false); }, {"Brontel Classic Beat", "Default", pasted}},
        {"redo the paste", [&] { Replay(true); }, {"Brontel Classic Beat", "Default", pastedTwice}},
        {"reset strip 3", [&] { StripCommand(2, EasyEditorPanel::e_reset); }, {"Brontel Classic Beat", "Default", reset}},
        {"clear all patterns", [&] { ClearAllPatterns(); }, {"Brontel Classic Beat", "Default", reset}},
        {"undo the clear", [&] { Replay(false); }, {"Brontel Classic Beat", "Default", reset}},
        {"undo the reset", [&] { Replay(false); }, {"Brontel Classic Beat", "Default", pastedTwice}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        // Moves the clock on before the action, so that edits of different rows are not merged by
        // time. The drum load on strip 2 still joins the preset's step, and its undo row therefore
        // expects both to be gone.
        Later();
        row.act();
        // Checked twice: at once, for names set by the action itself, and again after more passes
        // than one refresh period, for a periodic refresh that might put an old name back.
        ExpectShown(row.shown);
        // The strips' own refresh agrees.
        Passes(EasyEditorPanel::kPickerRefreshTicks + 1);
        ExpectShown(row.shown);
    }
    // A load that raised an alert would show up here even if the names happened to match.
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

} // namespace ShownNamesTests_
} // namespace brontel::test
