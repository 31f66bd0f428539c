// The file dialogs through a scripted back end: the starting folder, the
// allowed types, the forced-extension loop with its overwrite question, the
// cancel results; and opening a path with its default application.

#include "HomeSandbox.h"
#include "ScriptedDialogs.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"

#include "VFoundation/VProcessLauncher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace FileDialogTests_ {

using VApplication::FileDialog;
using VApplication::SFilePanel;
using Filters = FileDialog::FileFilterArray;

namespace {

// Gives the tests a sandboxed home with a "kits" folder and a documents folder, and a dialog
// script. A test queues the answers first, runs the dialog, then checks what each recorded panel
// was asked to show.
class FileDialogs : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        // The folder must really exist: a missing starting folder would be replaced by the
        // documents folder, and the checks on startingFolder would fail.
        m_folder = Sandbox().Root() + "/kits";
        ::mkdir(m_folder.c_str(), 0755);
        ::mkdir(Sandbox().Documents().c_str(), 0755);
    }

    // Builds the path only; a test that needs the file on disk writes it itself.
    std::string Kit(const char* name) const { return m_folder + "/" + name; }

    // The caller owns the returned array and must release it. Both filters name a real extension,
    // so on their own they restrict the panel.
    static Filters* KitFilters()
    {
        Filters* filters = Filters::NewTyped();
        FileDialog::FileFilter::GetSingleFilters(*filters, "brontelkit", "Brontel kit files");
        FileDialog::FileFilter::GetSingleFilters(*filters, "bronteldrum", "Brontel drum files");
        return filters;
    }

    std::string m_folder;
    // Records panels over the whole test, so the indices below count from the test's first dialog.
    dialogs::ScriptedDialogs m_script;
};

// Runs four filter lists through the dialogs: two plain extensions, the same plus an all-files
// filter, an empty extension, and no filters at all. Only the first may restrict the panel; an
// empty list of allowed extensions stands for no restriction.
TEST_F(FileDialogs, AllowedTypesFollowTheFiltersUnlessOneTakesEveryFile)
{
    Filters* filters = KitFilters();
    ASSERT_TRUE(FileDialog::FileFilter::GetAllFilesFilter(*filters));
    // Asking for the all-files filter must not add one to the list.
    EXPECT_EQ(2, filters->Count());

    Filters* withAll = KitFilters();
    // A filter made without arguments is the all-files filter.
    FileDialog::FileFilter* all = FileDialog::FileFilter::New();
    EXPECT_TRUE(all->IsAllFilesFilter());
    withAll->AddObject(all);
    // The array keeps the filter alive from here on; this drops only the test's own reference.
    all->Release();
    // Near misses restrict like any other filter.
    EXPECT_FALSE(FileDialog::FileFilter("*", "All files").IsAllFilesFilter());
    EXPECT_FALSE(FileDialog::FileFilter("**", "All Files").IsAllFilesFilter());

    Filters* noExtension = Filters::NewTyped();
    FileDialog::FileFilter::GetSingleFilters(*noExtension, "", "Anything");
    Filters* none = Filters::NewTyped();

    // One answer for each of the four dialogs below. Their results do not matter, only what the
    // panels were given.
    for (int i = 0; i < 4; ++i)
        m_script.CancelPanel();
    VString result;
    FileDialog::RunOpenFileDialog("Open Kit", m_folder.c_str(), *filters, result);
    FileDialog::RunOpenFileDialog("Open Kit", m_folder.c_str(), *withAll, result);
    FileDialog::RunSaveFileDialog("Save Kit", m_folder.c_str(), *noExtension, result);
    FileDialog::RunSaveFileDialog("Save Kit", m_folder.c_str(), *none, result);
    // Stops the test here on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(4u, m_script.panels.size());
    // The extensions keep the order in which the filters were added.
    EXPECT_EQ((std::vector<std::string>{"brontelkit", "bronteldrum"}), m_script.panels[0].allowedExtensions);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(m_script.panels[i].allowedExtensions.empty()) << i;
    filters->Release();
    withAll->Release();
    noExtension->Release();
    none->Release();
}

// The two kinds of panel differ on cancel: an open dialog leaves the result as it was, a folder
// dialog empties it.
TEST_F(FileDialogs, OpenAndFolderPanelsAndTheirCancelResults)
{
    Filters* filters = KitFilters();
    m_script.CancelPanel();
    // The result works both ways: its text going in is the name the panel proposes.
    VString result("Proposed.brontelkit");
    EXPECT_FALSE(FileDialog::RunOpenFileDialog("Open Kit", m_folder.c_str(), *filters, result));
    EXPECT_STREQ("Proposed.brontelkit", result.Buffer());
    ASSERT_EQ(1u, m_script.panels.size());
    const SFilePanel& open = m_script.panels[0];
    EXPECT_EQ(SFilePanel::kOpenFile, open.kind);
    EXPECT_STREQ("Open Kit", open.message.Buffer());
    EXPECT_STREQ(m_folder.c_str(), open.startingFolder.Buffer());
    EXPECT_STREQ("Proposed.brontelkit", open.proposedName.Buffer());
    EXPECT_TRUE(open.canChooseFiles);
    EXPECT_FALSE(open.canChooseDirectories || open.canCreateDirectories || open.allowsMultipleSelection);

    m_script.ChoosePath(Kit("Chosen.brontelkit"));
    EXPECT_TRUE(FileDialog::RunOpenFileDialog("Open Kit", m_folder.c_str(), *filters, result));
    EXPECT_EQ(Kit("Chosen.brontelkit"), result.Buffer());

    // Folders: no types, creating folders as asked; cancel empties the result.
    m_script.CancelPanel();
    // Queued behind the cancel, so the first folder dialog is cancelled and the second gets this
    // path.
    m_script.ChoosePath(m_folder);
    // The result still holds the path chosen above; it is set anew so that the proposed name can
    // be told apart.
    result = "Samples";
    EXPECT_FALSE(FileDialog::RunChooseDirectoryDialog("Choose", m_folder.c_str(), "Pick", result, true, nullptr));
    EXPECT_STREQ("", result.Buffer());
    EXPECT_TRUE(FileDialog::RunChooseDirectoryDialog("Choose", m_folder.c_str(), "Pick", result, false, nullptr));
    EXPECT_EQ(m_folder, result.Buffer());
    ASSERT_EQ(4u, m_script.panels.size());
    // The two open panels come first, so the folder panels are numbers 2 and 3. They differ in
    // whether new folders may be created, true and then false.
    const SFilePanel& choose = m_script.panels[2];
    EXPECT_EQ(SFilePanel::kChooseDirectory, choose.kind);
    EXPECT_STREQ("Samples", choose.proposedName.Buffer());
    EXPECT_TRUE(choose.canChooseDirectories && choose.canCreateDirectories);
    EXPECT_FALSE(choose.canChooseFiles || choose.allowsMultipleSelection);
    EXPECT_TRUE(choose.allowedExtensions.empty());
    EXPECT_FALSE(m_script.panels[3].canCreateDirectories);
    filters->Release();
}

// Three starting folders that cannot be used: an empty string, a path that does not exist, and a
// path that is a file. The open dialog falls back to the documents folder for each.
TEST_F(FileDialogs, MissingFoldersStartInTheDocumentsFolder)
{
    Filters none;
    const std::string kFolders[] = {"", Sandbox().Root() + "/missing", Kit("file.txt")};
    // Written before the loop, so the third path does exist and is turned down for being a file,
    // not for being missing.
    sandbox::WriteFile(Kit("file.txt"), "x");
    for (const std::string& folder : kFolders) {
        m_script.CancelPanel();
        VString result;
        FileDialog::RunOpenFileDialog("Open", folder.c_str(), none, result);
    }
    ASSERT_EQ(3u, m_script.panels.size());
    for (const SFilePanel& panel : m_script.panels)
        EXPECT_EQ(Sandbox().Documents(), panel.startingFolder.Buffer());
}

// A save dialog given a file's path splits it into folder and proposed name, and that name wins
// over the text in the result. Given a folder, it proposes the result's text instead.
TEST_F(FileDialogs, SavingOverAnExistingFileProposesItsNameInItsFolder)
{
    sandbox::WriteFile(Kit("Old.brontelkit"), "kit");
    Filters none;
    m_script.CancelPanel();
    m_script.ChoosePath(Kit("New.brontelkit"));
    // Must not reach the panel, because the path already supplies "Old.brontelkit". After the
    // cancel it must be gone as well.
    VString result("ignored");
    EXPECT_FALSE(FileDialog::RunSaveFileDialog("Save Kit", Kit("Old.brontelkit").c_str(), none, result));
    EXPECT_STREQ("", result.Buffer());
    // The cancelled dialog emptied the result, so a new proposal is needed for the folder case.
    result = "Proposed";
    EXPECT_TRUE(FileDialog::RunSaveFileDialog("Save Kit", m_folder.c_str(), none, result));
    EXPECT_EQ(Kit("New.brontelkit"), result.Buffer());

    ASSERT_EQ(2u, m_script.panels.size());
    const SFilePanel& overFile = m_script.panels[0];
    EXPECT_EQ(SFilePanel::kSaveFile, overFile.kind);
    EXPECT_STREQ(m_folder.c_str(), overFile.startingFolder.Buffer());
    EXPECT_STREQ("Old.brontelkit", overFile.proposedName.Buffer());
    EXPECT_TRUE(overFile.canCreateDirectories && overFile.canHideExtension);
    EXPECT_STREQ("Proposed", m_script.panels[1].proposedName.Buffer());
}

// Each row scripts one full run of the loop. In the row that chooses "Taken" and then "Other", the
// extension makes the first "Taken.brontel", which exists; answer 1 declines, the panel opens
// again, and "Other.brontel" is free, so the run saves after one question.
TEST_F(FileDialogs, ForcedExtensionIsAddedOnceAndAnExistingFileIsConfirmed)
{
    Filters none;
    // The only file on disk that can clash. Nothing is saved by the dialogs themselves, so the
    // rows do not affect one another.
    sandbox::WriteFile(Kit("Taken.brontel"), "old");
    const struct
    {
        std::vector<std::string> chosen; // panel answers in turn ("" cancels)
        std::vector<int> answers;        // overwrite question answers (0 OK, 1 Cancel)
        bool saved;
        // What the result must hold afterwards; empty whenever the dialog was cancelled, even
        // after a declined overwrite.
        std::string result;
        size_t questions;
    } cases[] = {
        {{Kit("Fresh")}, {}, true, Kit("Fresh.brontel"), 0},
        // Already carries the extension: the panel asked about it itself.
        {{Kit("Taken.brontel")}, {}, true, Kit("Taken.brontel"), 0},
        // Another letter case is not the extension.
        {{Kit("Fresh.BRONTEL")}, {}, true, Kit("Fresh.BRONTEL.brontel"), 0},
        {{Kit("Taken")}, {0}, true, Kit("Taken.brontel"), 1},
        // Declined: back to the same folder with the full name; then another name.
        {{Kit("Taken"), Kit("Other")}, {1}, true, Kit("Other.brontel"), 1},
        {{Kit("Taken"), ""}, {1}, false, "", 1},
        {{""}, {}, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen[0] + " -> " + c.result);
        // A fresh script for each row, so its panel and alert records start empty and the indices
        // below always mean this row's first dialog.
        dialogs::ScriptedDialogs script;
        for (const std::string& path : c.chosen) {
            if (path.empty())
                script.CancelPanel();
            else
                script.ChoosePath(path);
        }
        for (int answer : c.answers)
            script.AnswerAlert(answer);
        // Proposed by the first panel only; a second panel must propose the declined name with its
        // extension.
        VString result("Kit");
        EXPECT_EQ(c.saved, FileDialog::RunSaveFileDialogWithForcedExtension("Save Preset", m_folder.c_str(), none,
                                                                             result, "brontel"));
        EXPECT_EQ(c.result, result.Buffer());
        // Catches a loop that ends too early and leaves a queued panel or alert answer untaken.
        EXPECT_TRUE(script.ScriptUsedUp());
        // Must hold before alerts[0] is read, and also shows that no question was asked in the
        // rows that expect none.
        ASSERT_EQ(c.questions, script.alerts.size());
        if (c.questions > 0) {
            EXPECT_STREQ("File specified already exists, would you like to overwrite?",
                         script.alerts[0].informativeText.Buffer());
        }
        EXPECT_STREQ("Kit", script.panels[0].proposedName.Buffer());
        EXPECT_STREQ(m_folder.c_str(), script.panels[0].startingFolder.Buffer());
        // Only the rows that decline the overwrite reach a second panel, and both chose "Taken",
        // so one expected name serves for both.
        if (script.panels.size() > 1) {
            EXPECT_STREQ("Taken.brontel", script.panels[1].proposedName.Buffer());
            EXPECT_STREQ(m_folder.c_str(), script.panels[1].startingFolder.Buffer());
        }
    }
}

TEST_F(FileDialogs, OpeningAPathStartsTheOpenerWithItAndDropsFailures)
{
    std::vector<std::vector<std::string>> launches;
    // Stands in for the real launch, so no program is started. It holds a reference to launches
    // and must not be called once that vector is gone.
    VFoundation::VProcessLauncher::SetLaunchFunction([&launches](const std::vector<std::string>& arguments) {
        launches.push_back(arguments);
        return true;
    });
    // Spaces, the semicolon and the tilde must arrive inside one argument: the name is handed over
    // whole, not split or expanded as a shell command line would be.
    FileDialog::OpenFileOnPath(Kit("My Kit; rm -rf ~.brontelkit").c_str());
    FileDialog::OpenFileOnPath(m_folder.c_str());
    ASSERT_EQ(2u, launches.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", Kit("My Kit; rm -rf ~.brontelkit")}), launches[0]);
    EXPECT_EQ((std::vector<std::string>{"xdg-open", m_folder}), launches[1]);

    // A launch that throws must not reach the caller of OpenFileOnPath.
    VFoundation::VProcessLauncher::SetLaunchFunction([](const std::vector<std::string>&) -> bool {
        throw std::runtime_error("no desktop");
    });
    EXPECT_NO_THROW(FileDialog::OpenFileOnPath(m_folder.c_str()));
    // The setting is not tied to the fixture, so the throwing function is taken out before other
    // tests run.
    VFoundation::VProcessLauncher::SetLaunchFunction(nullptr);
}

TEST_F(FileDialogs, PanelsCarryTheTypeListPromptAndOwnerAndSeveralFilesComeBackInOrder)
{
    Filters* filters = KitFilters();
    FileDialog::FileFilter* all = FileDialog::FileFilter::New();
    filters->AddObject(all);
    all->Release();
    // Answers for the four dialogs below, in their order: save, folder, and two runs for several
    // files.
    m_script.CancelPanel();
    m_script.ChoosePath(m_folder);
    m_script.ChoosePath(Kit("One.brontelkit"));
    m_script.CancelPanel();

    VString result;
    FileDialog::RunSaveFileDialog("Save Kit", m_folder.c_str(), *filters, result);
    // Only the address of this variable is used, to see that the owner is passed through
    // unchanged.
    int owner = 0;
    EXPECT_TRUE(FileDialog::RunChooseDirectoryDialog("Choose", m_folder.c_str(), "Pick", result, true, &owner));
    // The old entry must disappear: a chosen path replaces the list rather than being added to it.
    std::vector<VString> several = {VString("left over")};
    EXPECT_TRUE(FileDialog::RunOpenFilesDialog("Open Kits", m_folder.c_str(), *filters, several));
    ASSERT_EQ(1u, several.size());
    EXPECT_EQ(Kit("One.brontelkit"), several[0].Buffer());
    EXPECT_FALSE(FileDialog::RunOpenFilesDialog("Open Kits", m_folder.c_str(), *filters, several));
    // Cancelling empties the list, whereas the dialog for a single file keeps its result.
    EXPECT_TRUE(several.empty());

    ASSERT_EQ(4u, m_script.panels.size());
    // The panel still lists all three types in filter order, although an all-files filter among
    // them lifts the restriction on extensions.
    const std::vector<VApplication::SFileType>& types = m_script.panels[0].fileTypes;
    ASSERT_EQ(3u, types.size());
    EXPECT_STREQ("Brontel kit files", types[0].description.Buffer());
    EXPECT_EQ("brontelkit", types[0].extension);
    EXPECT_EQ("bronteldrum", types[1].extension);
    EXPECT_STREQ("All Files", types[2].description.Buffer());
    EXPECT_EQ("*", types[2].extension);
    EXPECT_STREQ("Pick", m_script.panels[1].prompt.Buffer());
    EXPECT_EQ(&owner, m_script.panels[1].parentWindow);
    EXPECT_TRUE(m_script.panels[2].allowsMultipleSelection);
    EXPECT_EQ(SFilePanel::kOpenFile, m_script.panels[2].kind);
    EXPECT_EQ(3u, m_script.panels[2].fileTypes.size());
    filters->Release();
}

// For a file the opener gets the folder around it; for a folder it gets the folder itself. Both
// calls here therefore launch with the same path.
TEST_F(FileDialogs, RevealingAPathOpensTheFolderThatHoldsIt)
{
    std::vector<std::vector<std::string>> launches;
    VFoundation::VProcessLauncher::SetLaunchFunction([&launches](const std::vector<std::string>& arguments) {
        launches.push_back(arguments);
        return true;
    });
    sandbox::WriteFile(Kit("Old.brontelkit"), "kit");
    FileDialog::RevealFileOnPath(Kit("Old.brontelkit").c_str());
    FileDialog::RevealFileOnPath(m_folder.c_str());
    // Taken out before the checks, so that a failed assertion cannot leave behind a function that
    // refers to the local launches.
    VFoundation::VProcessLauncher::SetLaunchFunction(nullptr);
    ASSERT_EQ(2u, launches.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", m_folder}), launches[0]);
    EXPECT_EQ((std::vector<std::string>{"xdg-open", m_folder}), launches[1]);
}

} // namespace

} // namespace FileDialogTests_
