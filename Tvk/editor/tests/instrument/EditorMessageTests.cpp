// The editor-bound messages the editor itself handles, its dialogs and its
// context text, on the real instrument with its root skin built.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "editor/RootControl.h"
#include "editor/TabbedPanel.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effects/PresetPicker.h"
#include "core/Paths.h"
#include "model/Defines.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/TransmodPanel.h"
#include "synth_editor/VizPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VObjectRef.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace EditorMessageTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

// Drives a real instrument through a scripted host and checks what its editor does with each
// message posted to it, with dialogs and with context text. A test makes an instrument, opens the
// editor through effEditOpen, posts messages and runs passes that deliver them, then reads the
// editor's controls, the recorded host calls and the file panels asked for. Tests that need a
// different root skin or a marker file first move the factory root into the sandbox, and must do
// so before the open. The parameterised suites at the end repeat one opening for several marker
// files and for several missing controls.
void* const kParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4343));

// Shared base of the plain tests and of both parameterised suites. MakeOpened is for tests content
// with the factory skin; a test that edits the skin calls MakeWithEditor and opens the editor
// itself after the edit.
class EditorMessages : public EditorFixture
{
protected:
    // An instrument whose editor opened once, with the records emptied.
    Kriel* MakeOpened()
    {
        // Failure is reported only by returning null, since a function with a result cannot use
        // the ASSERT macros; callers check the pointer. The instrument is returned but not stored
        // in m_kriel, so the caller assigns it.
        Kriel* kriel = MakeWithEditor();
        m_editor = EditorOf(kriel);
        if (m_editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, kParent) != 1)
            return nullptr;
        // The opening causes traffic of its own. Two passes around one audio block let it run out
        // before the records are cleared, so later counts cover only what the test does.
        Pass();
        Block();
        Pass();
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        Host().ClearCalls();
        return kriel;
    }
    // One message to the editor side, delivered by the next full pass.
    void Deliver(MessageType::EMessageType type, const SValue& value0 = SValue())
    {
        // A failed ASSERT leaves Deliver but not the calling test, which goes on without the pass.
        // The message is posted through m_kriel, so that member must be set before the first call.
        ASSERT_TRUE(m_kriel->GetMessagePort()->PostGlobalMessageToEditor(type, value0));
        Pass();
    }
    // From here on the factory root is a copy in the sandbox, free to change.
    void UseFactoryCopy()
    {
        // Overwriting is allowed, so files already in the sandbox do not stop the copy. The
        // variable that redirects the factory root is set only once the copy is complete.
        std::filesystem::create_directories(SandboxRoot());
        std::filesystem::copy(std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel", SandboxRoot(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, Sandbox().System());
    }
    // From here on the root skin is the factory's with each line replaced
    // by what the edit makes of it (with its line end, or nothing).
    void EditRootSkin(const std::function<std::string(const std::string& line)>& edit)
    {
        // Works only on the copy, so the skin in the build tree stays as it is. Call it before
        // effEditOpen, because the tests count on the open to read the edited skin.
        UseFactoryCopy();
        const std::string skin = SandboxRoot() + "/Resources/" + Editor::kRootSkinName;
        std::string text;
        {
            // The inner scope closes the reader before the same file is opened for writing, which
            // empties it. The whole new text is therefore gathered in memory first.
            std::ifstream in(skin);
            std::string line;
            while (std::getline(in, line))
                text += edit(line);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the editor opens.
        std::ofstream(skin) << text;
    }
    // A bare 10 by 10 panel that serves as a tab page or as a dialog's content; tests recognise it
    // by its address.
    static VObjectRef<VCtrl::CtrlPanel> Page()
    {
        VObjectRef<VCtrl::CtrlPanel> page(new VCtrl::CtrlPanel(), true);
        page->SetRect(0, 0, 10, 10);
        return page;
    }

    drawtest::RecordingViewFactory m_views;
    // Requested file panels collect in its panels list, which the tests read. CancelPanel is
    // called ahead of each message expected to open one, so that the request is answered.
    dialogs::ScriptedDialogs m_dialogs;
    // Deliver posts through this instrument, so a test that delivers messages sets it first.
    Kriel* m_kriel = nullptr;
    Editor* m_editor = nullptr;
};

TEST_F(EditorMessages, TheRootSkinGivesTheTabsTheirButtonsAndThePickersTheirKinds)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    TabbedPanel* mainTabs = m_editor->GetMainTabs();
    TabbedPanel* globalTabs = m_editor->GetGlobalTabs();
    ASSERT_NE(nullptr, mainTabs);
    ASSERT_NE(nullptr, globalTabs);
    ASSERT_NE(nullptr, mainTabs->GetTabButtons());
    EXPECT_STREQ("MainTabButtons", mainTabs->GetTabButtons()->GetName().Buffer());
    // The casts turn each object into its listener base before comparing, so both sides point at
    // the same subobject. The chain runs from the buttons to the main tabs and from the tabs to
    // the editor, while the global tabs report to nobody.
    EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(mainTabs), mainTabs->GetTabButtons()->GetListener());
    EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(m_editor), mainTabs->GetListener());
    ASSERT_NE(nullptr, globalTabs->GetTabButtons());
    EXPECT_STREQ("GlobalTabButtons", globalTabs->GetTabButtons()->GetName().Buffer());
    EXPECT_EQ(nullptr, globalTabs->GetListener());

    struct Row
    {
        PresetPicker* picker;
        PresetDatabase::EPresetDatabaseType kind;
        int engine;
    };
    // The drum row expects -2, which is outside the engine indices counted from 0, while the
    // preset and kit pickers stay at 0. Which drum it shows is checked by path after the loop.
    const Row rows[] = {{m_editor->GetPresetPicker(), PresetDatabase::e_presetTypePreset, 0},
                        {m_editor->GetKitPicker(), PresetDatabase::e_presetTypeKit, 0},
                        {m_editor->GetDrumPicker(), PresetDatabase::e_presetTypeDrum, -2}};
    for (const Row& row : rows) {
        ASSERT_NE(nullptr, row.picker);
        EXPECT_EQ(row.kind, row.picker->GetPresetType());
        EXPECT_EQ(row.engine, row.picker->GetEngineIndex());
        EXPECT_EQ(static_cast<IEditorDelegate*>(m_kriel), row.picker->GetDelegate());
    }
    // The drum picker shows the current engine's drum.
    EXPECT_STREQ(m_kriel->GetLastLoadPathForEngine(m_kriel->GetCurrentEngineIndex()).Buffer(),
                 m_editor->GetDrumPicker()->GetLastHandledPath().Buffer());
    // The effect chain panel shows the current drum's chain.
    EditorEffectChainPanel* chain = m_editor->GetEffectChainPanel();
    ASSERT_NE(nullptr, chain);
    EXPECT_STREQ("FXPanel", chain->GetName().Buffer());
    EXPECT_EQ(static_cast<IEditorDelegate*>(m_kriel), chain->GetDelegate());
    EXPECT_EQ(EditorEffectPanel::e_engineSlot, chain->GetGUIEffectType());
    // Both the panel and its slots carry the engine index, so the panel and one slot are compared
    // with the instrument's current engine.
    EXPECT_EQ(m_kriel->GetCurrentEngineIndex(), chain->GetEngineIndex());
    ASSERT_NE(nullptr, chain->GetSlotPanel(2));
    EXPECT_EQ(m_kriel->GetCurrentEngineIndex(), chain->GetSlotPanel(2)->GetEngineIndex());
    EXPECT_NE(nullptr, chain->GetSlotPanel(2)->GetEffect());
    ASSERT_NE(nullptr, chain->GetScrollBar());
    ASSERT_NE(nullptr, chain->GetModeGroup());
    EXPECT_EQ(0, chain->GetModeGroup()->IntValue());
    // The root knows its instrument and that a test host is not one of ours.
    EXPECT_EQ(m_kriel, m_editor->GetRoot()->GetKriel());
    EXPECT_TRUE(m_editor->GetRoot()->InVSTHost());
}

// Walks through the handled message types one after another on a single open editor, so the order
// matters: each step starts from the state the one before left, and the host calls are cleared
// again before each count.
TEST_F(EditorMessages, EachHandledTypeDoesItsPartAndNothingElse)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    PresetPicker* pickers[] = {m_editor->GetPresetPicker(), m_editor->GetKitPicker(), m_editor->GetDrumPicker()};
    for (PresetPicker* picker : pickers)
        ASSERT_NE(nullptr, picker);

    // Learn mode on disables the three pickers, off enables them.
    Deliver(MessageType::e_updateMIDILearnStateChanged, SValue(true));
    for (PresetPicker* picker : pickers)
        EXPECT_FALSE(picker->IsEnabled());
    Deliver(MessageType::e_updateMIDILearnStateChanged, SValue(false));
    for (PresetPicker* picker : pickers)
        EXPECT_TRUE(picker->IsEnabled());

    // The view selection picks the main tabs' page only while they are enabled.
    TabbedPanel* tabs = m_editor->GetMainTabs();
    // The index of the second page is taken before either is added. With the three pages the
    // editor builds, first lands at 3 and second at 4.
    VObjectRef<VCtrl::CtrlPanel> first = Page(), second = Page();
    // After the pages the editor built itself.
    const int secondIndex = tabs->PanelCount() + 1;
    {
        // Controls are changed directly under the UI lock. The scope ends before Deliver, so the
        // pass runs without the test holding it.
        VCtrl::CUILockScope lock;
        tabs->AddPanel(first.Get());
        tabs->AddPanel(second.Get());
        tabs->SelectPanel(first.Get());
    }
    // The same message is sent twice, first with the tabs disabled and then enabled, so the
    // enabled state is the only thing that can explain the different result.
    tabs->SetEnabled(false);
    Deliver(MessageType::e_updateSelectView, SValue(secondIndex));
    EXPECT_EQ(first.Get(), tabs->GetDisplayedPanel());
    tabs->SetEnabled(true);
    Deliver(MessageType::e_updateSelectView, SValue(secondIndex));
    EXPECT_EQ(second.Get(), tabs->GetDisplayedPanel());
    // Five pages exist by now, at 0 to 4, so 7 is out of range and the displayed page must stay.
    Deliver(MessageType::e_updateSelectView, SValue(7));
    EXPECT_EQ(second.Get(), tabs->GetDisplayedPanel());

    // The parameter names changed: the host re-reads them, once.
    Host().ClearCalls();
    Deliver(MessageType::e_updateParameterNameChanged);
    EXPECT_EQ(1u, Host().CountOf(audioMasterUpdateDisplay));

    // The selected engine changed: the drum picker shows that engine's drum.
    Send(m_kriel, MessageType::e_selectEngine, 3);
    Block();
    Pass();
    ASSERT_EQ(3, m_kriel->GetCurrentEngineIndex());
    Deliver(MessageType::e_updateSelectedEngineChanged);
    EXPECT_STREQ(m_kriel->GetLastLoadPathForEngine(3).Buffer(),
                 m_editor->GetDrumPicker()->GetLastHandledPath().Buffer());

    // The dialog goes on request.
    VObjectRef<VCtrl::CtrlPanel> dialog = Page();
    {
        VCtrl::CUILockScope lock;
        m_editor->AddDialogControl(dialog.Get(), VString(), false);
    }
    // The dialog layer has a parent only while a dialog is up, so its parent tells whether one is
    // shown. It is asserted here to give the null check after the removal a meaning.
    ASSERT_NE(nullptr, m_editor->GetDialogLayer()->GetParent());
    Deliver(MessageType::e_removeDialog);
    EXPECT_EQ(nullptr, m_editor->GetDialogLayer()->GetParent());

    // Types the editor leaves to others change nothing here.
    Host().ClearCalls();
    // Both counters start from nothing: the host calls were just cleared, and no earlier message
    // in this test asks for a file panel.
    Deliver(MessageType::e_displayErrorMessage);
    Deliver(MessageType::e_updateAll);
    EXPECT_EQ(0u, Host().CountOf(audioMasterUpdateDisplay));
    EXPECT_TRUE(m_dialogs.panels.empty());
}

TEST_F(EditorMessages, OpenAndSaveRequestsStartTheirPickersDialogs)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    struct Row
    {
        MessageType::EMessageType type;
        VApplication::SFilePanel::EKind kind;
        const char* extension;
    };
    // Each document kind appears twice, once to open and once to save. The extension shows that
    // the request reached the right picker: a kit request answered by the preset picker would
    // offer "brontel" instead of "brontelkit".
    const Row rows[] = {
        {MessageType::e_updateOpenPreset, VApplication::SFilePanel::kOpenFile, "brontel"},
        {MessageType::e_updateOpenEngine, VApplication::SFilePanel::kOpenFile, "bronteldrum"},
        {MessageType::e_updateOpenKit, VApplication::SFilePanel::kOpenFile, "brontelkit"},
        {MessageType::e_updateSavePreset, VApplication::SFilePanel::kSaveFile, "brontel"},
        {MessageType::e_updateSaveEngine, VApplication::SFilePanel::kSaveFile, "bronteldrum"},
        {MessageType::e_updateSaveKit, VApplication::SFilePanel::kSaveFile, "brontelkit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The list of panels grows from row to row, so each row expects exactly one more than
        // before and looks at the last entry.
        const size_t before = m_dialogs.panels.size();
        m_dialogs.CancelPanel();
        Deliver(row.type);
        ASSERT_EQ(before + 1, m_dialogs.panels.size());
        EXPECT_EQ(row.kind, m_dialogs.panels.back().kind);
        ASSERT_FALSE(m_dialogs.panels.back().allowedExtensions.empty());
        EXPECT_EQ(row.extension, m_dialogs.panels.back().allowedExtensions.front());
    }
}

TEST_F(EditorMessages, ARootSkinWithoutThePresetPickerBuildsAndItsMessagesDoNothing)
{
    // MakeOpened would open the editor with the unedited skin, so the steps are done one by one:
    // make the instrument, edit the skin, then open.
    Kriel* kriel = MakeWithEditor();
    ASSERT_NE(nullptr, kriel);
    m_kriel = kriel;
    m_editor = EditorOf(kriel);
    ASSERT_NE(nullptr, m_editor);
    // A copy of the factory root whose root skin lacks the preset picker.
    EditRootSkin([](const std::string& line) {
        // Dropping one line removes the whole control only while its element stands on a single
        // line of the skin.
        return line.find("name=\"PresetPicker\"") == std::string::npos ? line + "\n" : std::string();
    });
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kParent));
    Pass();

    EXPECT_EQ(nullptr, m_editor->GetPresetPicker());
    ASSERT_NE(nullptr, m_editor->GetKitPicker());
    ASSERT_NE(nullptr, m_editor->GetMainTabs());
    // The main pages do not depend on the preset picker, so the count is the same three as with
    // the full skin.
    EXPECT_EQ(3, m_editor->GetMainTabs()->PanelCount());
    // No answer is scripted here because no panel may be asked for; the list has to stay empty
    // after both messages.
    for (MessageType::EMessageType type : {MessageType::e_updateOpenPreset, MessageType::e_updateSavePreset}) {
        SCOPED_TRACE(type);
        Deliver(type);
        Pass();
        EXPECT_TRUE(m_dialogs.panels.empty());
    }
    // The kit picker is still there and still asks.
    m_dialogs.CancelPanel();
    Deliver(MessageType::e_updateOpenKit);
    EXPECT_EQ(1u, m_dialogs.panels.size());
}

TEST_F(EditorMessages, TheMixerStripsTheEditorHandsOnAreTheRootSkinsOwn)
{
    m_kriel = MakeWithEditor();
    ASSERT_NE(nullptr, m_kriel);
    m_editor = EditorOf(m_kriel);
    ASSERT_NE(nullptr, m_editor);
    // A root skin whose global tabs come before the strips and hold strips
    // of the same names, as a page placed there would.
    EditRootSkin([](const std::string& line) {
        if (line.find("name=\"GlobalTabs\"") != std::string::npos)
            return std::string();
        if (line.find("name=\"MixerChannel\"") == std::string::npos)
            return line + "\n";
        return "<TabbedPanel name=\"GlobalTabs\" rect=\"[x:8 y:124 w:752 h:234]\">"
               "<CtrlPanel name=\"PageStrips\" rect=\"[x:0 y:0 w:160 h:234]\">"
               "<EditorEngineMixerChannel name=\"MixerChannel\" rect=\"[x:0 y:0 w:80 h:234]\" />"
               "<EditorMixerMasterChannel name=\"MasterChannel\" rect=\"[x:80 y:0 w:80 h:234]\" />"
               "</CtrlPanel></TabbedPanel>\n" +
               line + "\n";
    });
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kParent));
    Pass();

    ASSERT_NE(nullptr, m_editor->GetGlobalTabs());
    VCtrl::Ctrl* main = m_editor->GetMainPanel();
    ASSERT_NE(nullptr, main);
    // Passing true searches below the direct children, which is needed because PageStrips sits
    // inside the tabs.
    VCtrl::Ctrl* pageStrips = main->GetChildWithName("PageStrips", true);
    ASSERT_NE(nullptr, pageStrips) << "the skin's strips inside the tabs were not made";
    // Passing false keeps the search to direct children, so the strip of the same name inside the
    // tabs cannot be returned. The two pointers are asserted to differ, otherwise the checks below
    // would look at one strip twice.
    VCtrl::Ctrl* ownMaster = main->GetChildWithName("MasterChannel", false);
    VCtrl::Ctrl* otherMaster = pageStrips->GetChildWithName("MasterChannel", false);
    ASSERT_NE(nullptr, ownMaster);
    ASSERT_NE(nullptr, otherMaster);
    ASSERT_NE(ownMaster, otherMaster);
    // The editor hid and disabled the root's master strip, not the page's.
    EXPECT_FALSE(ownMaster->IsVisible());
    EXPECT_FALSE(ownMaster->IsEnabled());
    EXPECT_TRUE(otherMaster->IsEnabled());
    // Both global pages are still added.
    EXPECT_EQ(2, m_editor->GetGlobalTabs()->PanelCount());
}

TEST_F(EditorMessages, ASourceChosenOnTheSynthPageReachesTheChainPanelsSlots)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    ASSERT_EQ(2, m_editor->GetGlobalTabs()->PanelCount());
    // The synth page is second among the global pages. The dynamic_cast gives null when another
    // kind of page stands there, so a changed order stops the test here.
    auto* synth = dynamic_cast<SynthEditor*>(m_editor->GetGlobalTabs()->PanelAtIndex(1));
    ASSERT_NE(nullptr, synth);
    TransmodPanel* transmod = synth->GetTransmodPanel();
    ASSERT_NE(nullptr, transmod);
    EditorEffectChainPanel* chain = m_editor->GetEffectChainPanel();
    ASSERT_NE(nullptr, chain);
    // Two different sources are chosen in turn, so a slot that kept 5 from the first round fails
    // in the second, where 2 is expected.
    for (int source : {5, 2}) {
        SCOPED_TRACE(source);
        VCtrl::CtrlButton* button = transmod->GetButton(source);
        ASSERT_NE(nullptr, button);
        auto* group = dynamic_cast<VCtrl::CtrlButtonGroup*>(button->GetParent());
        ASSERT_NE(nullptr, group);
        {
            VCtrl::CUILockScope lock;
            // Imitates a click: the button's group takes the source as its value, then the change
            // event is handed to the panel directly. The event names the group, not the single
            // button, as its control.
            group->SetValue(source);
            VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, 0, 0, 0, group);
            transmod->ControlEvent(&change);
        }
        Pass();
        for (int slot = 0; slot < 3; ++slot) {
            ASSERT_NE(nullptr, chain->GetSlotPanel(slot));
            EXPECT_EQ(source, chain->GetSlotPanel(slot)->GetTransmodIndex()) << slot;
        }
    }
}

// Saves a preset and a kit to have files to work with, loads the preset back, and looks in the
// recorder for the editor's announcement. It then makes the announcement directly to count it, and
// finally resets the instrument.
TEST_F(EditorMessages, APresetLoadReannouncesTheStateAndAResetForgetsTheDocuments)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    PresetPicker* preset = m_editor->GetPresetPicker();
    PresetPicker* kit = m_editor->GetKitPicker();
    PresetPicker* drum = m_editor->GetDrumPicker();
    const std::string presetPath = Sandbox().Root() + "/Reload.brontel";
    const std::string kitPath = Sandbox().Root() + "/Reload.brontelkit";
    {
        VCtrl::CUILockScope lock;
        preset->DoSaveFileToPath(VString(presetPath.c_str()));
        kit->DoSaveFileToPath(VString(kitPath.c_str()));
    }
    ASSERT_STREQ(presetPath.c_str(), preset->GetLastHandledPath().Buffer());
    ASSERT_STREQ(kitPath.c_str(), kit->GetLastHandledPath().Buffer());
    // Kept as a copy, because the picker's own path may change with the load and the original is
    // needed again before the reset.
    const VString drumPath = drum->GetLastHandledPath();
    ASSERT_FALSE(drumPath.IsEmpty());

    // Loaded through the allocation manager: the synth's notice makes the
    // editor announce the whole state again.
    m_editorRecorder.Clear();
    {
        VCtrl::CUILockScope lock;
        preset->DoLoadFileOnPath(VString(presetPath.c_str()));
    }
    // The pattern power message of the eighth engine is the last of the announcement, so eight of
    // them mean the run has arrived. The limit of 20 rounds lets a missing announcement end in a
    // failed assertion, not in an endless loop.
    for (int i = 0; i < 20 && m_editorRecorder.CountOf(MessageType::e_updateEnginePatternPowerChanged) < 8; ++i) {
        Block();
        Pass();
    }
    const std::vector<SeenMessage>& seen = m_editorRecorder.Seen();
    size_t at = 0;
    // Stops at the preset-loaded notice, or at the end of the list when there is none; the
    // assertion then fails before anything is read past the end.
    while (at < seen.size() && seen[at].type != MessageType::e_updatePresetLoaded)
        ++at;
    ASSERT_LT(at, seen.size()) << "no preset-loaded notice";
    const int engine = m_kriel->GetCurrentEngineIndex();
    const int pattern = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
    // The type and the index fields checked for one message; -1 means the field is expected to be
    // unset. The engine is compared with indices[0], the pad with indices[1] and the pattern with
    // indices[3].
    struct Expected
    {
        int type;
        int engine;
        int pad;
        int patternIndex;
    };
    namespace MT = MessageType;
    std::vector<Expected> expected = {
        {MT::e_updatePattern, engine, 0, pattern},
        {MT::e_updateAll, -1, -1, -1},
        {MT::e_updateSelectedEngineChanged, engine, 0, -1},
        {MT::e_updateSelectedPatternChanged, engine, 0, pattern},
        {MT::e_updateRecordButtonState, -1, -1, -1},
        {MT::e_updatePlayButtonState, -1, -1, -1},
        {MT::e_updatePatternPosition, -1, -1, -1},
        {MT::e_updateSetTempo, -1, -1, -1},
        {MT::e_updateMetronomeButtonState, -1, -1, -1},
        {MT::e_updateQuantizeButtonState, -1, -1, -1},
        {MT::e_updateMasterGain, -1, -1, -1},
        {MT::e_updateBindingChanged, -1, -1, -1},
        {MT::e_updateParameterNameChanged, -1, -1, -1},
        {MT::e_updateFullLevelState, engine, -1, -1},
    };
    // Each engine adds its mixer message and then its pattern power message. With eight engines
    // that is 14 fixed entries plus 16, the thirty looked for below.
    for (int i = 0; i < Defines::kNumberOfEngines; ++i) {
        expected.push_back({MT::e_updateEngineMixer, i, -1, -1});
        expected.push_back({MT::e_updateEnginePatternPowerChanged, i, -1, -1});
    }
    // The synth's own messages of that block come first; then the thirty,
    // in one run.
    size_t start = at + 1;
    // Slides a window of thirty over the recorded messages and compares types only, so a wrong
    // index is reported for its own entry later and not as a missing run. Without a match start
    // ends too high for the assertion: with 40 messages seen, the last window tried starts at 10,
    // the loop leaves at 11, and 41 is more than 40.
    for (; start + expected.size() <= seen.size(); ++start) {
        bool all = true;
        for (size_t i = 0; i < expected.size() && all; ++i)
            all = seen[start + i].type == expected[i].type;
        if (all)
            break;
    }
    ASSERT_LE(start + expected.size(), seen.size()) << "the thirty messages never came in one run";
    for (size_t i = 0; i < expected.size(); ++i) {
        const SeenMessage& m = seen[start + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, m.type);
        EXPECT_EQ(expected[i].engine, m.indices[0]);
        EXPECT_EQ(expected[i].pad, m.indices[1]);
        EXPECT_EQ(-1, m.indices[2]);
        EXPECT_EQ(expected[i].patternIndex, m.indices[3]);
        EXPECT_EQ(-1, m.indices[4]);
        EXPECT_EQ(-1, m.indices[5]);
    }
    // Offsets 6 and 7 are the places of e_updatePatternPosition and e_updateSetTempo in the
    // expected list. Inserting an entry ahead of them shifts both numbers.
    EXPECT_EQ(-1, seen[start + 6].ints[0]) << "no pattern position";
    EXPECT_NEAR(120.0f, seen[start + 7].values[0], 1e-3f) << "the tempo";
    // The announcement ends with one request to the host to re-read.
    Host().ClearCalls();
    {
        VCtrl::CUILockScope lock;
        // Called directly, so nothing but the announcement is counted. The queue must be read
        // before the next pass, which delivers the thirty messages and empties it.
        m_editor->PostPresetLoadedMessages();
    }
    EXPECT_EQ(1u, Host().CountOf(audioMasterUpdateDisplay));
    EXPECT_EQ(30, m_kriel->GetMessagePort()->GetEditorQueue()->UsedCount());
    Pass();

    // A reset forgets the preset and the kit; the drum stays.
    {
        VCtrl::CUILockScope lock;
        // The drum is loaded again from its saved path, so the state before the reset is known.
        // The assertions that follow make sure all the paths compared are filled, since an already
        // empty path would prove nothing about the reset.
        drum->DoLoadFileOnPath(drumPath);
    }
    Block();
    Pass();
    ASSERT_STREQ(drumPath.Buffer(), drum->GetLastHandledPath().Buffer());
    ASSERT_FALSE(preset->GetLastHandledPath().IsEmpty());
    Deliver(MessageType::e_resetKriel);
    EXPECT_TRUE(preset->GetLastHandledPath().IsEmpty());
    EXPECT_TRUE(kit->GetLastHandledPath().IsEmpty());
    EXPECT_STREQ(drumPath.Buffer(), drum->GetLastHandledPath().Buffer());
}

TEST_F(EditorMessages, ATitledDialogIsFramedAndAnUntitledOneShownAsItIs)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    VCtrl::CtrlRootVstGui* root = m_editor->GetCtrlRoot();
    VObjectRef<VCtrl::CtrlPanel> control(new VCtrl::CtrlPanel(), true);
    // The size from which the frame's numbers below follow. The ID of 77 is there to show that
    // framing leaves the control's ID alone.
    control->SetRect(0, 0, 200, 100);
    control->SetID(77);
    {
        VCtrl::CUILockScope lock;
        // An idle run first clears the root's pending repaint, so a dirty root afterwards is the
        // dialog's doing.
        root->ExtIdle();
        m_editor->AddDialogControl(control.Get(), VString("T"), false);
    }
    EXPECT_TRUE(root->IsDirty());
    VCtrl::Ctrl* frame = control->GetParent();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(m_editor->GetDialogLayer(), frame->GetParent());
    // The frame is 10 wider and 35 higher than the 200 by 100 control and is centred in 1135 by
    // 640. With integer division x is 567 - 105 = 462 and y is 320 - 67 = 253.
    EXPECT_EQ(SRect(1135 / 2 - 105, 640 / 2 - 135 / 2, 210, 135), frame->GetRect());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("ModalPanelBackgroundStyle"), frame->GetStyle());
    EXPECT_NE(nullptr, frame->GetStyle());
    // The control lies 5 in from the left and 29 down. The title above it is 30 high, so the two
    // overlap by one row.
    EXPECT_EQ(SRect(5, 29, 200, 100), control->GetRect());
    EXPECT_EQ(77, control->GetID());
    ASSERT_EQ(2, frame->ChildCtrlCount());
    VCtrl::Ctrl* title = frame->GetChildAtIndex(1);
    ASSERT_TRUE(title->IsKindOfClass(VCtrl::CtrlLabel::TheClass()));
    EXPECT_STREQ("T", title->GetText().Buffer());
    EXPECT_EQ(SRect(5, 0, 200, 30), title->GetRect());
    EXPECT_EQ(0, title->GetID());
    EXPECT_EQ(nullptr, title->GetListener());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("ModalTitleLabelStyle"), title->GetStyle());

    // Removed by name: the root repaints.
    control->SetDisplayName("Dialog");
    {
        VCtrl::CUILockScope lock;
        root->ExtIdle();
        m_editor->RemoveDialogControl(VString("Other"));
    }
    EXPECT_NE(nullptr, m_editor->GetDialogLayer()->GetParent()) << "another name leaves it";
    // The root is dirty although "Other" matched nothing: the idle run came just before that call,
    // so asking for a removal is enough to cause a repaint.
    EXPECT_TRUE(root->IsDirty());
    {
        VCtrl::CUILockScope lock;
        m_editor->RemoveDialogControl(VString("Dialog"));
    }
    EXPECT_EQ(nullptr, m_editor->GetDialogLayer()->GetParent());

    // No title: the control itself, centred, no frame.
    VObjectRef<VCtrl::CtrlPanel> plain(new VCtrl::CtrlPanel(), true);
    plain->SetRect(0, 0, 200, 100);
    {
        VCtrl::CUILockScope lock;
        m_editor->AddDialogControl(plain.Get(), VString(), false);
    }
    EXPECT_EQ(m_editor->GetDialogLayer(), plain->GetParent());
    // Without a frame only the control's own size counts, so it lands at x 567 - 100 = 467 and y
    // 320 - 50 = 270.
    EXPECT_EQ(SRect(1135 / 2 - 100, 640 / 2 - 50, 200, 100), plain->GetRect());
    {
        VCtrl::CUILockScope lock;
        root->ExtIdle();
        // Called without a name, it removes the dialog although this control was never given a
        // display name.
        m_editor->RemoveDialogControl();
    }
    EXPECT_TRUE(root->IsDirty());
    EXPECT_EQ(nullptr, m_editor->GetDialogLayer()->GetParent());
}

TEST_F(EditorMessages, TheContextTextFollowsTheControlAndBlanksWhenTheMouseLeavesTheRoot)
{
    m_kriel = MakeOpened();
    ASSERT_NE(nullptr, m_kriel);
    VCtrl::Ctrl* control = m_editor->GetMainPanel()->GetChildWithName("MainTabButtons", true);
    ASSERT_NE(nullptr, control);
    VObjectRef<VCtrl::CtrlEvent> event(new VCtrl::CtrlEvent(VCtrl::CtrlEvent::kCtrlValCh, 0, 0, 0, 0, control), true);
    // Events are handed straight to the editor, with no pass between, so each check sees the
    // direct effect of one event.
    m_editor->ControlEvent(event.Get());
    EXPECT_EQ(control, m_editor->GetContextCtrl());
    // Leaving any other control keeps it.
    VObjectRef<VCtrl::CtrlEvent> leaveControl(
        new VCtrl::CtrlEvent(VCtrl::CtrlEvent::kMouseExit, 0, 0, 0, 0, control), true);
    m_editor->ControlEvent(leaveControl.Get());
    EXPECT_EQ(control, m_editor->GetContextCtrl());
    VObjectRef<VCtrl::CtrlEvent> leaveRoot(
        new VCtrl::CtrlEvent(VCtrl::CtrlEvent::kMouseExit, 0, 0, 0, 0, m_editor->GetCtrlRoot()), true);
    m_editor->ControlEvent(leaveRoot.Get());
    EXPECT_EQ(nullptr, m_editor->GetContextCtrl());
    // The blank text is three spaces, not an empty string.
    EXPECT_STREQ("   ", m_editor->GetContextText().Buffer());
    // An event without a control changes nothing.
    VObjectRef<VCtrl::CtrlEvent> empty(new VCtrl::CtrlEvent(VCtrl::CtrlEvent::kCtrlValCh), true);
    m_editor->ControlEvent(empty.Get());
    EXPECT_STREQ("   ", m_editor->GetContextText().Buffer());
}

} // namespace

namespace {

// The marker file's content; null: no file, "/": a folder in its place.
struct MarkerRow
{
    const char* content;
    // True when the visualiser should end up alone on the cover at full editor size.
    bool moved;
    // The target shown; -1: the one a tree without the file shows.
    int target;
};

// Takes the whole fixture from EditorMessages and adds only the row each run reads with GetParam.
class VisualiserMode : public EditorMessages, public testing::WithParamInterface<MarkerRow>
{
};

TEST_P(VisualiserMode, TheMarkerFileMovesTheVisualiserOntoABlackCover)
{
    const MarkerRow row = GetParam();
    Kriel* kriel = MakeWithEditor();
    ASSERT_NE(nullptr, kriel);
    m_editor = EditorOf(kriel);
    ASSERT_NE(nullptr, m_editor);
    // The marker goes into a copy of the factory root, never the build tree's.
    UseFactoryCopy();
    // Checks that the redirection has taken hold before anything is written; otherwise the marker
    // would land in the real factory folder.
    ASSERT_EQ(SandboxRoot() + "/System", std::string(Paths::GetSystemFolderPath().Buffer()));
    VString path = Paths::GetSystemFolderPath();
    path.AppendPathComponent(Editor::kVisualiserMarkerName);
    std::filesystem::create_directories(Paths::GetSystemFolderPath().Buffer());
    // The null check has to come first, since building a std::string from a null pointer is
    // undefined.
    if (row.content != nullptr && std::string(row.content) == "/")
        std::filesystem::create_directory(path.Buffer());
    else if (row.content != nullptr)
        std::ofstream(path.Buffer()) << row.content;
    // The marker is in place before the open, because the cover and target are judged on this
    // first opening.
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kParent));
    Pass();

    VCtrl::CtrlPanel* main = m_editor->GetMainPanel();
    ASSERT_NE(nullptr, main);
    auto* visualiser = static_cast<VizPanel*>(
        m_editor->GetRoot()->GetChildWithNameAndClass("Visualizer", VizPanel::TheClass(), true));
    ASSERT_NE(nullptr, visualiser);
    // The cover is expected as the main panel's last child, which puts it after the other
    // controls. In a row that moves nothing this is just whatever control comes last, and the
    // visualiser must not be inside it.
    VCtrl::Ctrl* cover = main->GetChildAtIndex(main->ChildCtrlCount() - 1);
    // The file alone chooses the target: the instrument's first look stays otherwise.
    const int target = row.target >= 0 ? row.target : static_cast<int>(VizPanel::e_oscillator);
    EXPECT_EQ(target, static_cast<int>(visualiser->GetVizTarget()));
    if (!row.moved) {
        EXPECT_NE(cover, visualiser->GetParent());
        EXPECT_NE(SRect(Defines::kEditorSRect), visualiser->GetRect());
        return;
    }
    ASSERT_EQ(cover, visualiser->GetParent());
    EXPECT_EQ(SRect(Defines::kEditorSRect), cover->GetRect());
    EXPECT_EQ(SRect(Defines::kEditorSRect), visualiser->GetRect());
    auto* style = dynamic_cast<VCtrl::CtrlPanelStyle*>(cover->GetStyle());
    ASSERT_NE(nullptr, style);
    // One sum checks all three channels: colour parts are not negative, so it is 0 only when each
    // of them is.
    EXPECT_EQ(0, style->m_colFill.iRed() + style->m_colFill.iGreen() + style->m_colFill.iBlue());
    EXPECT_EQ(255, style->m_colFill.iAlpha());
}

// The rows fix how the first line is read. "3" gives 3; "  +7 stray" gives 7, so leading blanks, a
// plus sign and trailing text are accepted and the 1 on the next line is ignored. An empty first
// line gives 0 even with a 5 below it, as does an empty file. A folder in the marker's place still
// moves the visualiser but keeps the usual target.
INSTANTIATE_TEST_SUITE_P(Editor, VisualiserMode,
                         testing::Values(MarkerRow{nullptr, false, -1}, MarkerRow{"3\n", true, 3},
                                         MarkerRow{"  +7 stray\n1\n", true, 7}, MarkerRow{"\n5\n", true, 0},
                                         MarkerRow{"", true, 0}, MarkerRow{"/", true, -1}));


// A root skin without one of the controls the editor connects: the editor
// opens with the rest, its messages and a second opening change nothing of
// what is left, and the view commands still pick the main pages in order.
class MissingRootControl : public EditorMessages, public testing::WithParamInterface<const char*>
{
};

TEST_P(MissingRootControl, TheEditorOpensWithTheRest)
{
    const std::string name = GetParam();
    m_kriel = MakeWithEditor();
    ASSERT_NE(nullptr, m_kriel);
    m_editor = EditorOf(m_kriel);
    ASSERT_NE(nullptr, m_editor);
    // The element goes, with what it holds when it holds anything.
    std::string closing;
    // The closing tag is captured by reference and carries state from one line to the next, which
    // works because EditRootSkin passes the lines in file order. While it is set, lines are
    // dropped up to and including the one that holds the tag.
    EditRootSkin([&](const std::string& line) {
        if (!closing.empty()) {
            if (line.find(closing) != std::string::npos)
                closing.clear();
            return std::string();
        }
        if (line.find("name=\"" + name + "\"") == std::string::npos)
            return line + "\n";
        // An element not closed on its own line holds others. For a line starting with
        // <TabbedPanel name=... the text from after "<" to the first space is "TabbedPanel", so
        // closing becomes "</TabbedPanel>". The first such tag ends the removal, so the element
        // must not hold another of the same class.
        if (line.find("/>") == std::string::npos) {
            const size_t open = line.find('<') + 1;
            closing = "</" + line.substr(open, line.find(' ', open) - open) + ">";
        }
        return std::string();
    });
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kParent));
    Pass();
    Block();
    Pass();
    ASSERT_NE(nullptr, m_editor->GetMainPanel());
    // Confirms the edit really took the control away; without this a name misspelt in the list
    // would pass as a normal opening.
    EXPECT_EQ(nullptr, m_editor->GetMainPanel()->GetChildWithName(name.c_str(), false));

    // Each comparison expects a control to be there exactly when it is not the one removed, so one
    // set of checks serves all the names.
    const bool mainTabs = name != "MainTabs";
    const bool globalTabs = name != "GlobalTabs";
    EXPECT_EQ(mainTabs, m_editor->GetMainTabs() != nullptr);
    EXPECT_EQ(globalTabs, m_editor->GetGlobalTabs() != nullptr);
    EXPECT_EQ(name != "FXPanel", m_editor->GetEffectChainPanel() != nullptr);
    EXPECT_EQ(name != "Transport", m_editor->GetTransport() != nullptr);
    EXPECT_EQ(name != "UtilityControls", m_editor->GetUtilityPanel() != nullptr);
    EXPECT_EQ(name != "KitPicker", m_editor->GetKitPicker() != nullptr);
    EXPECT_EQ(name != "DrumPicker", m_editor->GetDrumPicker() != nullptr);
    if (globalTabs) {
        EXPECT_EQ(2, m_editor->GetGlobalTabs()->PanelCount());
    }

    // The messages the editor handles reach what is there.
    m_dialogs.CancelPanel();
    for (MessageType::EMessageType type :
         {MessageType::e_updateSelectedEngineChanged, MessageType::e_updateParameterNameChanged,
          MessageType::e_updateMIDILearnStateChanged, MessageType::e_updateOpenKit}) {
        SCOPED_TRACE(type);
        // The learn message carries false, which leaves the pickers enabled; the other types go
        // out with an empty value.
        Deliver(type, SValue(type == MessageType::e_updateMIDILearnStateChanged ? SValue(false) : SValue()));
    }
    if (mainTabs) {
        TabbedPanel* tabs = m_editor->GetMainTabs();
        ASSERT_EQ(3, tabs->PanelCount());
        // The order 2, 0, 1 makes each page differ from the one before, so a message that switched
        // nothing would be noticed.
        for (int page : {2, 0, 1}) {
            Deliver(MessageType::e_updateSelectView, SValue(page));
            EXPECT_EQ(tabs->PanelAtIndex(page), tabs->GetDisplayedPanel()) << page;
        }
    }
    // Closing and opening again must not add the pages a second time, so the count has to stay at
    // three and not become six.
    Host().Dispatch(effEditClose, 0, 0, nullptr);
    ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kParent));
    Pass();
    if (mainTabs) {
        EXPECT_EQ(3, m_editor->GetMainTabs()->PanelCount());
    }
}

// Some names, such as Selector and MasterControls, have no getter compared in the test. For these
// it shows that the control is gone and that the others, the messages and the second opening still
// work.
INSTANTIATE_TEST_SUITE_P(Editor, MissingRootControl,
                         testing::Values("MainTabs", "MainTabButtons", "GlobalTabs", "GlobalTabButtons", "FXPanel",
                                         "MixerChannel", "MasterChannel", "Selector", "Transport", "MasterControls",
                                         "UtilityControls", "PresetPicker", "KitPicker", "DrumPicker"));

} // namespace

} // namespace EditorMessageTests_
