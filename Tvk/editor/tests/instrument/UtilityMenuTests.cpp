// The utility menu, the preferences dialog and the about box on the real
// instrument with its root skin built: what each command sends, stores,
// asks and opens.

#include "EditorFixture.h"
#include "HomeSandbox.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "core/IEditorDelegate.h"
#include "core/Paths.h"
#include "editor/AboutPanel.h"
#include "editor/DocumentOpener.h"
#include "editor/Options.h"
#include "editor/OptionsPanel.h"
#include "editor/Styles.h"
#include "editor/UtilityControlsPanel.h"
#include "effects/IUndoManager.h"
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "VCtrl/CtrlAutoScrollBox.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"

#include "VMusic/VMIDI.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VProcessLauncher.h"

#include <chrono>
#include <climits>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace UtilityMenuTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

// Passed to effEditOpen as the parent window pointer and otherwise only a marker: nothing in these
// tests dereferences it.
void* const kUtilityParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x6565));

// The tests drive the editor by hand: MakeOpened opens it, Command feeds a menu command to the
// utility panel, and Change reports a control's new value to a listener. Effects are read back
// from the scripted dialogs, the recorded launches, the stored options and the two message
// recorders. MakeOpened must come before Command, because m_panel is null until then.
class UtilityMenu : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The replacement launcher only writes down the arguments and reports success, so no help
        // page really opens. It captures this fixture, which is why TearDown has to take it out
        // again.
        VFoundation::VProcessLauncher::SetLaunchFunction([this](const std::vector<std::string>& arguments) {
            m_launches.push_back(arguments);
            return true;
        });
    }
    void TearDown() override
    {
        // The launch function is static and would outlive the fixture. Left in place, a later
        // launch would write to a destroyed m_launches. This also removes the replacement that one
        // of the tests installs itself.
        VFoundation::VProcessLauncher::SetLaunchFunction(nullptr);
        EditorFixture::TearDown();
    }
    // Returns nullptr when there is no editor or the open call is refused, so callers check the
    // result before they touch m_panel.
    Kriel* MakeOpened()
    {
        Kriel* kriel = MakeWithEditor();
        Editor* editor = EditorOf(kriel);
        if (editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, kUtilityParent) != 1)
            return nullptr;
        // The messages that come from opening are worked off before the recorders are cleared
        // below, so a test that counts messages starts from zero.
        Pass();
        Block();
        Pass();
        m_panel = editor->GetUtilityPanel();
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        return kriel;
    }
    // The command number goes in as both the event's id and its value, and the panel handles it
    // directly, without a menu being shown. The event lives on the stack, so it is good only for
    // the duration of the call.
    void Command(int command)
    {
        VFoundation::CmdEvent event(command, SValue(command), m_panel);
        m_panel->CommandEvent(&event);
    }
    // Only announces the change: the caller must have put the new value into the control first.
    // The listener is passed in by the caller and not looked up from the control.
    static void Change(VCtrl::Ctrl* control, VCtrl::ICtrlListener* listener)
    {
        VCtrl::CtrlEvent event(VCtrl::CtrlEvent::kCtrlValCh, 0, 0, 0, 0, control);
        listener->ControlEvent(&event);
    }
    // Builds a fresh list in the order the alerts were raised. Calling back() on the result is
    // valid only when at least one alert has been shown.
    std::vector<std::string> AlertTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& alert : m_dialogs.alerts)
            texts.push_back(alert.informativeText.Buffer());
        return texts;
    }

    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
    // Borrowed from the editor, which is asked for it in MakeOpened; the fixture does not delete
    // it.
    UtilityControlsPanel* m_panel = nullptr;
    // One entry for each recorded launch, with the program's name first and its arguments after
    // it, as in {"xdg-open", path}.
    std::vector<std::vector<std::string>> m_launches;
};

// Dividers become "-", so one vector comparison covers the texts, their order and where the
// dividers stand.
std::vector<std::string> MenuTexts(VCtrl::CtrlOptionMenu* menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu->Count(); ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        texts.push_back(item->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass()) ? "-" : item->GetText().Buffer());
    }
    return texts;
}

TEST_F(UtilityMenu, TheMenuListsItsCommandsAndTheDeveloperItemOnlyInDeveloperMode)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_panel);
    ASSERT_NE(nullptr, m_panel->GetKrielButton());
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    const std::vector<std::string> plain = {"About", "-", "Preferences", "-", "Reset Brontel",
                                            "Save as default preset", "Clear default preset", "-", "Help"};
    // Both rounds read the same shared menu and compare the full list. If showing the menu added
    // to the old items instead of replacing them, the second round would find the first round's
    // items as well.
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        Options::WriteBoolean(VString("DeveloperMode"), developer);
        m_panel->ShowKrielMenu();
        std::vector<std::string> expected = plain;
        if (developer) {
            expected.push_back("-");
            expected.push_back("Show developer console");
        }
        EXPECT_EQ(expected, MenuTexts(menu));
        VObjectRef<VCtrl::CtrlOptionMenu> help = menu->FindSubMenuNamed(VString("Help"));
        ASSERT_NE(nullptr, help.Get());
        EXPECT_EQ((std::vector<std::string>{"Show manual", "Version and credits", "Keyboard shortcuts", "Quick start",
                                            "Your Brontel folders"}),
                  MenuTexts(help.Get()));
        // The help items carry consecutive command numbers from 2 to 6: "Show manual" is 2, "Quick
        // start" is 5 and "Your Brontel folders" is 6.
        for (int i = 0; i < help->Count(); ++i)
            EXPECT_EQ(2 + i, help->GetItemAtIndex(i)->GetClickEvent().GetCmdID());
    }
    // The developer console, commands above the last and none of them ask,
    // send or open anything.
    for (int command : {8, 11, 12, 1000, -1})
        Command(command);
    // A message to the synth shows up in the tap only once a block has run, so without this the
    // zero count below would prove nothing.
    Block();
    EXPECT_TRUE(m_dialogs.alerts.empty());
    EXPECT_TRUE(m_launches.empty());
    EXPECT_EQ(0u, m_synthTap.Seen().size());
}

TEST_F(UtilityMenu, LearnModeRestsTheButtonAndThePreferencesMessageOpensTheDialog)
{
    Kriel* kriel = MakeOpened();
    ASSERT_NE(nullptr, kriel);
    VCtrl::CtrlButton* button = m_panel->GetKrielButton();
    // The message is only queued here and takes effect in the next Pass. The post itself is
    // asserted, since a refused one would leave the button in its old state for the wrong reason.
    ASSERT_TRUE(kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged,
                                                                    SValue(true)));
    Pass();
    EXPECT_FALSE(button->IsEnabled());
    ASSERT_TRUE(kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged,
                                                                    SValue(false)));
    Pass();
    EXPECT_TRUE(button->IsEnabled());
    ASSERT_TRUE(kriel->GetMessagePort()->PostGlobalMessageToEditor(MessageType::e_updateOpenPrefs));
    Pass();
    // Having a parent is the test for being shown: an open panel hangs in a view, a closed one has
    // a null parent.
    EXPECT_NE(nullptr, m_panel->GetOptionsPanel()->GetParent());
}

TEST_F(UtilityMenu, ResetSendsTheWholeStreamInOrderOrLoadsTheDefaultPreset)
{
    Kriel* kriel = MakeOpened();
    ASSERT_NE(nullptr, kriel);
    // "No" changes nothing.
    m_dialogs.AnswerAlert(1);
    // Answers are queued before the command, because the question is asked while the command runs.
    // Answer 0 stands for "Yes" or "OK" and 1 for "No".
    Command(UtilityControlsPanel::e_commandReset);
    Block();
    EXPECT_EQ(0u, m_synthTap.Seen().size());

    // Gives the reset something to clear: a remembered load path for engine 3 and one undo step.
    // Both are checked further down. The path is only stored as text, so no such file has to
    // exist.
    kriel->SetLastLoadPathForEngine(VString("/somewhere/drum.bronteldrum"), 3);
    kriel->GetUndoManager()->AddUndoObject(nullptr, VString("Changed pattern"), MessageType::e_panic, -1, -1, -1,
                                           SValue(0), SValue(0), SValue(0));
    // Read before the reset, because the stream ends by selecting this same engine again.
    const int current = kriel->GetCurrentEngineIndex();
    m_dialogs.AnswerAlert(0);
    Command(UtilityControlsPanel::e_commandReset);
    Block();
    Pass();
    namespace MT = MessageType;
    // The pairs are message type and first index, with -1 where no single engine is meant. The
    // full list has 4 general messages, 8 engine resets, 4 graph engine resets and 1 selection,
    // which makes 17.
    std::vector<std::pair<int, int>> expected = {{MT::e_panic, -1},
                                                 {MT::e_resetKriel, -1},
                                                 {MT::e_toggleMetronome, -1},
                                                 {MT::e_toggleQuantize, -1}};
    for (int i = 0; i < 8; ++i)
        expected.push_back({MT::e_resetEngine, i});
    for (int i = 0; i < 4; ++i)
        expected.push_back({MT::e_resetGraphEngine, i});
    expected.push_back({MT::e_selectEngine, current});
    std::vector<std::pair<int, int>> seen;
    // Position updates are not part of the reset; one landing between two of its messages would
    // spoil the exact comparison.
    for (const SeenMessage& m : m_synthTap.Seen())
        if (m.type != MT::e_updatePatternPosition)
            seen.push_back({m.type, m.indices[0]});
    // The length is checked before the cut, because resize would pad a list that is too short with
    // zero pairs. Messages after the first 17 are not compared.
    ASSERT_GE(seen.size(), expected.size());
    seen.resize(expected.size());
    EXPECT_EQ(expected, seen);
    // The comparison above covers only type and index, so the value is checked here: the reset has
    // to switch the metronome off and not just flip it.
    for (const SeenMessage& m : m_synthTap.OfType(MT::e_toggleMetronome))
        EXPECT_FALSE(m.bools[0]);
    EXPECT_EQ(1u, m_editorRecorder.CountOf(MT::e_resetKriel));
    EXPECT_TRUE(kriel->GetLastLoadPathForEngine(3).IsEmpty());
    EXPECT_EQ(0, kriel->GetUndoManager()->GetNumUndoSteps());

    // With a default preset only the load runs.
    m_dialogs.AnswerAlert(0);
    Command(UtilityControlsPanel::e_commandSaveDefaultPreset);
    // The file's presence decides which way the next reset goes, so it has to be certain before
    // the reset runs.
    ASSERT_TRUE(sandbox::Exists(Paths::GetDefaultPresetPath().Buffer()));
    m_synthTap.Clear();
    m_dialogs.AnswerAlert(0);
    Command(UtilityControlsPanel::e_commandReset);
    Block();
    Pass();
    // Neither the panic nor the engine resets may appear now, which shows that loading the preset
    // takes the place of the message stream and does not follow it.
    EXPECT_EQ(0u, m_synthTap.CountOf(MT::e_panic));
    EXPECT_EQ(0u, m_synthTap.CountOf(MT::e_resetEngine));
}

TEST_F(UtilityMenu, TheDefaultPresetIsSavedWithSamplesAskedBeforeOverwritingAndCleared)
{
    ASSERT_NE(nullptr, MakeOpened());
    const std::string path = Paths::GetDefaultPresetPath().Buffer();
    const VString key("SaveSamplesWithChunks");
    // Starts from false, so that a save which switches the option on and fails to put it back can
    // be noticed.
    Options::WriteBoolean(key, false);
    // The save makes the user's settings folder when nothing made it before.
    sandbox::HomeSandbox::RemoveTree(Paths::GetUserLocalRootPath().Buffer());
    Command(UtilityControlsPanel::e_commandSaveDefaultPreset);
    ASSERT_TRUE(sandbox::Exists(path));
    // The default given here is true, so a missing key would fail too: false can only come from a
    // stored value.
    EXPECT_FALSE(Options::ReadBoolean(key, true));
    EXPECT_TRUE(m_dialogs.alerts.empty());

    // Over an existing one: "No" leaves file and options alone.
    sandbox::WriteFile(path, "mine");
    m_dialogs.AnswerAlert(1);
    Command(UtilityControlsPanel::e_commandSaveDefaultPreset);
    EXPECT_EQ("mine", sandbox::ReadFile(path));
    EXPECT_EQ("You already have a default preset, do you want to overwrite it?", AlertTexts().back());

    // A failed save says so and still restores the option: a folder stands
    // where the file would go.
    ::unlink(path.c_str());
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    // Two answers for one command: the folder at the path counts as an existing preset, so the
    // overwrite question comes first and gets "Yes", then the failure alert gets "OK".
    m_dialogs.AnswerAlert(0);
    m_dialogs.AnswerAlert(0);
    Command(UtilityControlsPanel::e_commandSaveDefaultPreset);
    EXPECT_EQ("Failed to save file to disk. More information is available in the Run time log", AlertTexts().back());
    EXPECT_FALSE(Options::ReadBoolean(key, true));
    ::rmdir(path.c_str());

    // Clearing asks; "No" keeps it, "Yes" removes it.
    sandbox::WriteFile(path, "mine");
    m_dialogs.AnswerAlert(1);
    Command(UtilityControlsPanel::e_commandClearDefaultPreset);
    EXPECT_TRUE(sandbox::Exists(path));
    m_dialogs.AnswerAlert(0);
    Command(UtilityControlsPanel::e_commandClearDefaultPreset);
    EXPECT_FALSE(sandbox::Exists(path));
    // Five answers were queued in this test. With none left over, each expected question or alert
    // really came up.
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
}

// A save that ends by exception, as the whole-state save does on its
// error path.
class ThrowingSave : public ISerializationDelegate
{
public:
    // Notes the option before throwing, because by the time the caller sees the exception the
    // option should be back at its old value.
    bool SerializeState(const VString&, bool) override
    {
        sawSamplesOption = Options::ReadBoolean(VString("SaveSamplesWithChunks"), false);
        throw VException(1, nullptr, "disk gone", 0);
    }
    bool SerializeEngine(const VString&, bool, int, Engine*) override { return false; }
    bool SerializeKit(const VString&, bool, MasterChannel*, Engine**) override { return false; }
    bool SerializeBindingMap(const VString&, bool) override { return false; }
    bool sawSamplesOption = false;
};

TEST_F(UtilityMenu, AnExceptionFromTheSaveStillRestoresTheSamplesOption)
{
    ASSERT_NE(nullptr, MakeOpened());
    Options::WriteBoolean(VString("SaveSamplesWithChunks"), false);
    ThrowingSave save;
    // The save delegate is a parameter, so the failing one can be put in directly. The option goes
    // from false to true for the save and back to false, while the exception still travels on to
    // the caller.
    EXPECT_ANY_THROW(UtilityControlsPanel::SaveDefaultPreset(save, Paths::GetDefaultPresetPath()));
    EXPECT_TRUE(save.sawSamplesOption);
    EXPECT_FALSE(Options::ReadBoolean(VString("SaveSamplesWithChunks"), true));
}

// A help page that cannot be opened is named in an alert with its folder:
// at once when no opener starts, on a later tick when the opener fails.
TEST_F(UtilityMenu, AHelpPageThatCannotBeOpenedIsNamedInAnAlertWithItsFolder)
{
    ASSERT_NE(nullptr, MakeOpened());
    const std::string docs = std::string(Paths::GetRootPath().Buffer()) + "/Documentation";
    // "OK" for the two alerts to come.
    m_dialogs.AnswerAlert(0);
    m_dialogs.AnswerAlert(0);
    // Replaces the fixture's launcher with one that refuses to start anything, so the alert must
    // be there as soon as the command returns.
    VFoundation::VProcessLauncher::SetLaunchFunction([](const std::vector<std::string>&) { return false; });
    Command(UtilityControlsPanel::e_commandShortcuts);
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    const std::string missing = AlertTexts().back();
    // The full text is compared with what FailureText builds. The page name and the folder are
    // then searched for separately, so the test does not rest on that function alone.
    EXPECT_EQ(DocumentOpener::FailureText(docs + "/Shortcuts.html"), missing);
    EXPECT_NE(std::string::npos, missing.find("\"Shortcuts.html\"")) << missing;
    EXPECT_NE(std::string::npos, missing.find(docs)) << missing;

    // Openers on PATH that end as xdg-open does without a browser, and with success.
    const std::string bin = Sandbox().Root() + "/bin";
    ASSERT_EQ(0, ::mkdir(bin.c_str(), 0700));
    // The script bears the opener's own name, and PATH is reduced to this one folder, so an opener
    // installed on the machine is not picked up. The scripts still run, because they name /bin/sh
    // by its full path and exit is built into the shell.
    const std::string opener = bin + "/" + VFoundation::VProcessLauncher::kOpenerProgram;
    Sandbox().Set("PATH", bin);
    // Without a replacement function the launcher starts real processes again, which the scripts
    // need.
    VFoundation::VProcessLauncher::SetLaunchFunction(nullptr);
    // The alerts field is a running total for the test and not a count per row. The shortcuts page
    // has already raised one, the opener that exits with 3 makes it two, and the successful one
    // leaves it at two.
    const struct
    {
        const char* script;
        int command;
        const char* page;
        size_t alerts;
    } rows[] = {
        {"#!/bin/sh\nexit 3\n", UtilityControlsPanel::e_commandQuickStart, "QuickStart.html", 2},
        {"#!/bin/sh\nexit 0\n", UtilityControlsPanel::e_commandCredits, "Credits.html", 2},
    };
    for (const auto& row : rows) {
        sandbox::WriteFile(opener, row.script);
        ASSERT_EQ(0, ::chmod(opener.c_str(), 0755));
        Command(row.command);
        // Until the opener has ended and a tick has passed.
        ASSERT_TRUE([&] {
            // Polls every 10 ms for at most 400 rounds, about 4 seconds, and stops early once no
            // child is left. The count is read again afterwards, so running out of time makes the
            // assertion fail.
            for (int i = 0; i < 400 && VFoundation::VProcessLauncher::UncollectedChildrenCount() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return VFoundation::VProcessLauncher::UncollectedChildrenCount() == 0;
        }()) << row.page;
        // The failure is reported on a tick, so ticks are run until the alert arrives, about 400
        // ms at most. In the successful row the total is already reached and this loop does not
        // run at all.
        for (int i = 0; i < 40 && m_dialogs.alerts.size() < row.alerts; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Pass();
        }
        // Gives an unwanted alert time to appear. For the successful row these ten ticks are what
        // makes the unchanged count mean something.
        Passes(10);
        ASSERT_EQ(row.alerts, m_dialogs.alerts.size()) << row.page;
    }
    EXPECT_EQ(DocumentOpener::FailureText(docs + "/QuickStart.html"), AlertTexts().back());
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
}

TEST_F(UtilityMenu, HelpPagesOpenThroughTheOpenerWithOneArgument)
{
    ASSERT_NE(nullptr, MakeOpened());
    const std::string docs = std::string(Paths::GetRootPath().Buffer()) + "/Documentation/";
    struct Row
    {
        int command;
        const char* page;
    };
    const Row rows[] = {{2, "Manual.html"}, {3, "Credits.html"}, {4, "Shortcuts.html"}, {5, "QuickStart.html"}};
    for (const Row& row : rows) {
        m_launches.clear();
        Command(row.command);
        // Checked with an assertion because the next line reads the first entry. The path must
        // arrive as one separate argument, not as part of a longer command line.
        ASSERT_EQ(1u, m_launches.size()) << row.page;
        EXPECT_EQ((std::vector<std::string>{"xdg-open", docs + row.page}), m_launches[0]);
    }
    EXPECT_TRUE(sandbox::Exists(docs + "Credits.html"));
    EXPECT_TRUE(sandbox::Exists(docs + "QuickStart.html"));
    // The credits page carries the roll's credits.
    const std::string credits = sandbox::ReadFile(docs + "Credits.html");
    EXPECT_NE(std::string::npos, credits.find("Brontel v1.0.0 build 6"));
    // Lines of a single space are spacers in the roll. They are skipped because a space is found
    // in nearly any page.
    for (const std::string& line : AboutPanel::CreditLines())
        if (line != " ") {
            EXPECT_NE(std::string::npos, credits.find(line)) << line;
        }

    // The folders page: a documents folder whose path holds a space, an "&"
    // and a quote.
    const std::string documents = Sandbox().Root() + "/my docs & \"things\"";
    ASSERT_EQ(0, ::mkdir(documents.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((documents + "/Presets").c_str(), 0700));
    Options::WriteString(VString("LocalDocumentsPath"), VString(documents.c_str()));
    m_launches.clear();
    Command(UtilityControlsPanel::e_commandFolders);
    ASSERT_EQ(1u, m_launches.size());
    ASSERT_EQ(2u, m_launches[0].size());
    EXPECT_EQ("xdg-open", m_launches[0][0]);
    // The folders page is written to disk and its path passed as the second argument, so it can be
    // read from there once the launch is recorded.
    const std::string page = sandbox::ReadFile(m_launches[0][1]);
    // The capture ends at the next quote. A quote from the folder's name left unencoded would cut
    // the link short, and the folder check below would fail on the shortened path.
    const std::regex link("href=\"file://([^\"]*)\"");
    int links = 0;
    bool sawDocuments = false;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
        std::string encoded = (*it)[1].str();
        std::string path;
        // Undoes the percent encoding: "%20" becomes a space and "%26" becomes "&". The bound
        // makes sure two characters follow the percent sign before they are read as hex digits.
        for (size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%' && i + 2 < encoded.size() + 0) {
                path += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                // A bare "&" would begin a character reference in HTML, so it may occur in a link
                // only in its encoded form.
                ASSERT_NE('&', encoded[i]);
                path += encoded[i];
            }
        }
        ++links;
        struct stat info{};
        EXPECT_TRUE(::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << path;
        sawDocuments = sawDocuments || path == documents;
    }
    // With no links the loop above would have checked nothing and still passed, so a minimum is
    // demanded.
    EXPECT_GE(links, 3);
    EXPECT_TRUE(sawDocuments);
    // Looks at the whole page, because the loop sees only the links: the raw name must not stand
    // in the visible text either.
    EXPECT_EQ(std::string::npos, page.find("& \"things"));
}

TEST_F(UtilityMenu, ThePreferencesFillFromTheOptionsAndStoreEachChange)
{
    ASSERT_NE(nullptr, MakeOpened());
    OptionsPanel* options = m_panel->GetOptionsPanel();
    ASSERT_NE(nullptr, options);
    // The controls are looked up once through their common base class, so a missing one stops the
    // test here and not at a null pointer later on.
    for (auto* control : std::initializer_list<VCtrl::Ctrl*>{
             options->GetConfirmButton(), options->GetActiveSensingButton(), options->GetMIDIModeGroup(),
             options->GetDocumentsPathBox(), options->GetUndoStagesBox(), options->GetBrowseButton(),
             options->GetResetPathButton(), options->GetMetronomeTypeCombo(), options->GetShadingModeCombo(),
             options->GetDoubleClickCombo()})
        ASSERT_NE(nullptr, control);
    VCtrl::CtrlComboBox* shading = options->GetShadingModeCombo();
    ASSERT_EQ(4, shading->GetItemCount());
    EXPECT_STREQ("Off", shading->GetTitleOfItemAtIndex(3));
    EXPECT_EQ(2, options->GetDoubleClickCombo()->GetItemCount());
    // Only the sound folders, sorted.
    VCtrl::CtrlComboBox* metronome = options->GetMetronomeTypeCombo();
    for (int i = 0; i < metronome->GetItemCount(); ++i) {
        VString folder = Paths::GetMetronomesPath();
        folder.AppendPathComponent(metronome->GetTitleOfItemAtIndex(i));
        EXPECT_TRUE(VFileManager::DirectoryExistsAtPath(folder)) << folder.Buffer();
        if (i > 0) {
            // Compared as strings, since comparing the raw char pointers would only compare
            // addresses. The strict order also rules out the same folder being listed twice.
            EXPECT_LT(std::string(metronome->GetTitleOfItemAtIndex(i - 1)),
                      std::string(metronome->GetTitleOfItemAtIndex(i)));
        }
    }

    // A stored value below the minimum, as an edited settings file could hold it: the box shows 20
    // instead of 12.
    Options::WriteInteger(VString("MaxUndoSteps"), 12);
    options->Show();
    EXPECT_EQ("20", std::string(options->GetUndoStagesBox()->GetText().Buffer()));

    struct Row
    {
        const char* typed;
        int answer; // -1: no question
        int stored;
        const char* alert;
    };
    const char* const kMinimum = "You must have a minimum of 20 undo stages";
    const char* const kNextStart = "Changes will be applied the next time you start Brontel";
    // The rows run in order, each starting from the value the one before left stored. "No" falls
    // back to 20: the first "60" finds 20 already there and raises no further alert, while the
    // huge number comes after 60, so the fall to 20 is a change and is announced. The second "30"
    // changes nothing and stays silent.
    const Row rows[] = {
        {"5", -1, 20, kMinimum},     {"-5", -1, 20, kMinimum},  {"many", -1, 20, kMinimum},
        {"60", 1, 20, nullptr},      {"60", 0, 60, kNextStart}, {"99999999999999", 1, 20, kNextStart},
        {"30", -1, 30, kNextStart},  {"30", -1, 30, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const size_t before = m_dialogs.alerts.size();
        // Queued in the order they are used up: first the answer to the question about a large
        // number, then the "OK" for the alert that follows.
        if (row.answer >= 0)
            m_dialogs.AnswerAlert(row.answer);
        if (row.alert != nullptr)
            m_dialogs.AnswerAlert(0);
        options->GetUndoStagesBox()->SetText(row.typed);
        Change(options->GetUndoStagesBox(), options);
        EXPECT_EQ(row.stored, Options::ReadInteger(VString("MaxUndoSteps"), 0));
        // The box must be rewritten with the value that was stored, so "many" turns into 20 and
        // does not stay as typed.
        EXPECT_EQ(std::to_string(row.stored), std::string(options->GetUndoStagesBox()->GetText().Buffer()));
        if (row.alert != nullptr) {
            EXPECT_EQ(row.alert, AlertTexts().back());
        }
        // Exact in both directions: "60" with "Yes" adds two dialogs, "60" with "No" adds one and
        // the repeated "30" adds none.
        const size_t asked = before + (row.answer >= 0 ? 1 : 0) + (row.alert != nullptr ? 1 : 0);
        EXPECT_EQ(asked, m_dialogs.alerts.size());
    }
    // Numbers outside the int range stop at its ends. If they wrapped round, a huge entry could
    // come out small or negative and be treated as too low.
    EXPECT_EQ(INT_MAX, OptionsPanel::ParseUndoStages("99999999999999999999999"));
    EXPECT_EQ(INT_MIN, OptionsPanel::ParseUndoStages("-99999999999"));
    EXPECT_EQ(0, OptionsPanel::ParseUndoStages(""));

    // Shading: stored by name and applied at once.
    shading->SetCurrentSelection(3);
    Change(shading, options);
    EXPECT_EQ("Off", std::string(Options::ReadString(VString("PatternEditorShadingMode"), VString()).Buffer()));
    EXPECT_EQ(EditorPatternEditorPanel::e_off, EditorPatternEditorPanel::GetShadingMode());

    // Browse: cancel does nothing, a choice is stored and shown.
    const VString documentsBefore = Options::ReadString(VString("LocalDocumentsPath"), VString("none"));
    m_dialogs.CancelPanel();
    Change(options->GetBrowseButton(), options);
    EXPECT_EQ(std::string(documentsBefore.Buffer()),
              Options::ReadString(VString("LocalDocumentsPath"), VString("none")).Buffer());
    // The chosen path answers the folder panel, and the "OK" after it answers the notice that the
    // change waits for the next start.
    m_dialogs.ChoosePath(Sandbox().Root());
    m_dialogs.AnswerAlert(0);
    Change(options->GetBrowseButton(), options);
    EXPECT_EQ(Sandbox().Root(), Options::ReadString(VString("LocalDocumentsPath"), VString()).Buffer());
    EXPECT_EQ(kNextStart, AlertTexts().back());
    // Reset path: the full default path on "Yes".
    m_dialogs.AnswerAlert(0);
    // The first answer confirms the reset, this one closes the notice that follows it.
    m_dialogs.AnswerAlert(0);
    Change(options->GetResetPathButton(), options);
    EXPECT_EQ(std::string(Paths::GetDefaultKrielUserDocumentsFolder().Buffer()),
              Options::ReadString(VString("LocalDocumentsPath"), VString()).Buffer());

    // Numbering: stored and applied at once.
    options->GetMIDIModeGroup()->SetValue(2);
    m_dialogs.AnswerAlert(0);
    Change(options->GetMIDIModeGroup(), options);
    EXPECT_EQ(2, Options::ReadInteger(VString("MIDINumbering"), 0));
    EXPECT_EQ(eMIDIKeyNamingOctaveMinusOne, VMIDI::GetKeyNamingMode());

    // Confirming tells the synth only after active sensing or the double
    // click changed.
    options->Show();
    m_synthTap.Clear();
    Change(options->GetConfirmButton(), options);
    Block();
    // Undo stages, shading, folder and numbering have all been changed by now, yet none of them is
    // a reason to tell the synth.
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_registryOptionsChanged));
    // Confirming has closed the dialog, so it is shown again before the next change.
    options->Show();
    options->GetDoubleClickCombo()->SetCurrentSelection(1);
    Change(options->GetDoubleClickCombo(), options);
    EXPECT_EQ("Edit", std::string(Options::ReadString(VString("DoubleClickMode"), VString()).Buffer()));
    Change(options->GetConfirmButton(), options);
    Block();
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_registryOptionsChanged));
    EXPECT_EQ(nullptr, options->GetParent());
}

TEST_F(UtilityMenu, TheAboutBoxShowsVersionDateAndARollThatMovesOnlyWhileShown)
{
    AboutPanel::SetBuildStrings("Jan  3 2012", "11:08:34");
    Kriel* kriel = MakeOpened();
    ASSERT_NE(nullptr, kriel);
    VObjectRef<AboutPanel> about(AboutPanel::New(), true);
    // The box takes the strings while it is being made, so they can be set back right after New
    // and the date label still shows the given ones. They are static and would otherwise carry
    // over into later tests.
    AboutPanel::SetBuildStrings(nullptr, nullptr);
    about->SetKriel(kriel);
    ASSERT_NE(nullptr, about->GetVersionLabel());
    ASSERT_NE(nullptr, about->GetDateLabel());
    EXPECT_EQ("Brontel v1.0.0 build 6 (64-bit)", std::string(about->GetVersionLabel()->GetText().Buffer()));
    // The two spaces before the 3 are kept: the compiler's own date text pads a one-digit day in
    // the same way.
    EXPECT_EQ("Built on Jan  3 2012 11:08:34", std::string(about->GetDateLabel()->GetText().Buffer()));

    VCtrl::CtrlAutoScrollBox* roll = about->GetRoll();
    ASSERT_NE(nullptr, roll);
    ASSERT_NE(nullptr, roll->GetParent());
    std::vector<std::string> lines;
    for (int i = 0; i < roll->GetItemList()->Count(); ++i) {
        VCtrl::CtrlAutoScrollBoxItem* item = roll->GetItemList()->ObjectAtIndex(i);
        EXPECT_EQ("168 204 226 255", brontel::test::Rgba(item->GetColour()));
        EXPECT_EQ(VApplication::VText::eAlignCentre, item->GetItemPosition());
        lines.push_back(static_cast<VString*>(item->GetObject())->Buffer());
    }
    // One blank line leads, then come the credits, then four remarks after 29, 18, 17 and 16
    // blanks, and 16 blanks close the roll. Apart from the credits that is 1 + 80 + 4 + 16 = 101
    // lines.
    std::vector<std::string> expected = {" "};
    for (const std::string& line : AboutPanel::CreditLines())
        expected.push_back(line);
    const std::pair<int, const char*> remarks[] = {{29, "Thanks for reading this far."},
                                                   {18, "Really? You're still reading?"},
                                                   {17, "Okay, here, have a cookie :-) (*)"},
                                                   {16, "Seriously - enough, go make some music!"}};
    for (const auto& remark : remarks) {
        expected.insert(expected.end(), static_cast<size_t>(remark.first), " ");
        expected.push_back(remark.second);
    }
    expected.insert(expected.end(), 16, " ");
    EXPECT_EQ(expected, lines);

    // Closed, the roll waits; shown, it moves a pixel a tick and starts over
    // at each showing.
    Passes(3);
    EXPECT_EQ(0, roll->GetScrollOffset());
    about->Show();
    EXPECT_NE(nullptr, about->GetParent());
    Passes(3);
    EXPECT_EQ(-3, roll->GetScrollOffset());
    // A press on a label closes the box.
    VCtrl::CtrlEvent press(VCtrl::CtrlEvent::kMouseLBD, 0, 0, 0, 0, about->GetDateLabel());
    // Sent to whatever listener the label itself has, so this also proves that the label is wired
    // up to close the box.
    about->GetDateLabel()->GetListener()->ControlEvent(&press);
    EXPECT_EQ(nullptr, about->GetParent());
    // Closing freezes the offset where it is and does not reset it; going back to 0 is left to the
    // next Show.
    const int offset = roll->GetScrollOffset();
    Passes(2);
    EXPECT_EQ(offset, roll->GetScrollOffset());
    about->Show();
    EXPECT_EQ(0, roll->GetScrollOffset());
    VCtrl::CtrlEvent click(VCtrl::CtrlEvent::kMouseLBD, 0, 0, 0, 0, roll);
    roll->GetListener()->ControlEvent(&click);
    EXPECT_EQ(nullptr, about->GetParent());
}

TEST_F(UtilityMenu, AnAboutSkinWithoutItsViewMakesTheRollButShowsItNowhere)
{
    Kriel* kriel = MakeOpened();
    ASSERT_NE(nullptr, kriel);
    // A factory root of its own whose about skin lacks "AboutView".
    const std::string system = Sandbox().Root() + "/other-system";
    const std::string root = system + "/Orvandel/Brontel";
    // mkdir makes one level at a time, so parents stand before their children, and the empty
    // string makes the top folder itself.
    for (const char* folder : {"", "/Orvandel", "/Orvandel/Brontel", "/Orvandel/Brontel/System",
                               "/Orvandel/Brontel/System/Presets", "/Orvandel/Brontel/Resources",
                               "/Orvandel/Brontel/Resources/About"})
        ASSERT_EQ(0, ::mkdir((system + folder).c_str(), 0700)) << folder;
    sandbox::WriteFile(root + "/Resources/About/AboutPanel.skin",
                       "<?xml version=\"1.0\" ?>\n<root><CtrlPanel name=\"AboutPanel\" rect=\"[x:0 y:0 w:200 h:100]\">"
                       "<CtrlLabel name=\"VersionLabel\" rect=\"[x:0 y:0 w:200 h:18]\" text=\" \" />"
                       "</CtrlPanel></root>\n");
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, system);
    // The skin is found through the variable set above, so the box has to be made before the usual
    // factory folder is put back on the next line.
    VObjectRef<AboutPanel> about(AboutPanel::New(), true);
    UseBuildTreeFactory();
    ASSERT_NE(nullptr, about->GetRoll());
    EXPECT_EQ(nullptr, about->GetRoll()->GetParent());
    // The fixed lines alone come to 101, so more than 100 means that the roll was filled
    // completely even though it has no view to sit in.
    EXPECT_GT(about->GetRoll()->GetItemList()->Count(), 100);
    // The skin names no date label, so the box must cope with a null one in SetKriel, in Show and
    // in the ticks that follow.
    EXPECT_EQ(nullptr, about->GetDateLabel());
    about->SetKriel(kriel);
    ASSERT_NE(nullptr, about->GetVersionLabel());
    EXPECT_EQ("Brontel v1.0.0 build 6 (64-bit)", std::string(about->GetVersionLabel()->GetText().Buffer()));
    about->Show();
    Passes(2);
    EXPECT_NE(nullptr, about->GetParent());
    VCtrl::CtrlEvent press(VCtrl::CtrlEvent::kMouseLBD, 0, 0, 0, 0, about.Get());
    // With no date label and a roll that is not on display, the press goes to the box itself,
    // which must close on it too.
    about->ControlEvent(&press);
    EXPECT_EQ(nullptr, about->GetParent());
}

} // namespace

} // namespace UtilityMenuTests_
