// The file dialogs' folder listing and what their buttons lead to, on a
// small folder tree of their own.

#include "VCtrl/CFileDialogModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace FileDialogModelTests_ {

using namespace VCtrl;
using VApplication::SFilePanel;
namespace fs = std::filesystem;

namespace {

// Gives each test a small folder tree of its own on disk. With the "brontelkit" filter the root
// lists as 0 a-folder, 1 b-folder, 2 kit.brontelkit, and the row numbers passed to the model in
// the tests below rest on that order.
class FileDialogModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's tree.
        m_root = (fs::temp_directory_path() / ("file-dialog-model-" + std::to_string(::getpid()))).string();
        // Clears what a run that ended before TearDown may have left under the same id, since a
        // stray entry would shift the rows.
        fs::remove_all(m_root);
        // b-folder is made before a-folder, so a listing in creation order would fail the expected
        // names.
        for (const char* folder : {"b-folder", "a-folder", ".hidden-folder", "a-folder/inner"})
            fs::create_directories(m_root + "/" + folder);
        // Folders come first because deep.brontelkit needs a-folder to exist. Each temporary
        // stream closes at the end of its statement, so the files are complete before a model
        // reads them.
        for (const char* file : {"kit.brontelkit", "notes.txt", ".hidden.brontelkit", "a-folder/deep.brontelkit"})
            std::ofstream(m_root + "/" + file) << "x";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Derives the panel's permissions from its kind: choosing a directory swaps files for folders,
    // and kOpenFile alone may not create folders, which the NewFolder test relies on.
    SFilePanel Panel(SFilePanel::EKind kind, std::vector<std::string> extensions = {}) const
    {
        SFilePanel panel;
        panel.kind = kind;
        panel.startingFolder = m_root.c_str();
        panel.allowedExtensions = std::move(extensions);
        panel.canChooseFiles = kind != SFilePanel::kChooseDirectory;
        panel.canChooseDirectories = kind == SFilePanel::kChooseDirectory;
        panel.canCreateDirectories = kind != SFilePanel::kOpenFile;
        return panel;
    }

    // Marks folders with a trailing slash, so one comparison checks names, order and kind
    // together.
    static std::vector<std::string> Listed(const CFileDialogModel& model)
    {
        std::vector<std::string> names;
        for (const auto& entry : model.Entries())
            names.push_back(entry.folder ? entry.name + "/" : entry.name);
        return names;
    }

    std::string m_root;
};

using Names = std::vector<std::string>;

TEST_F(FileDialogModel, ListsFoldersThenAllowedFilesWithoutHiddenOnes)
{
    // An empty extension list lets every visible file through, while a list that matches nothing
    // still leaves the folders. Choosing a directory lists no files at all.
    const struct
    {
        SFilePanel::EKind kind;
        std::vector<std::string> extensions;
        Names names;
    } cases[] = {
        {SFilePanel::kOpenFile, {"brontelkit"}, {"a-folder/", "b-folder/", "kit.brontelkit"}},
        {SFilePanel::kOpenFile, {"txt", "brontelkit"}, {"a-folder/", "b-folder/", "kit.brontelkit", "notes.txt"}},
        {SFilePanel::kOpenFile, {}, {"a-folder/", "b-folder/", "kit.brontelkit", "notes.txt"}},
        {SFilePanel::kOpenFile, {"wav"}, {"a-folder/", "b-folder/"}},
        {SFilePanel::kChooseDirectory, {}, {"a-folder/", "b-folder/"}},
    };
    for (const auto& c : cases) {
        CFileDialogModel model(Panel(c.kind, c.extensions));
        EXPECT_EQ(m_root, model.Folder());
        EXPECT_EQ(c.names, Listed(model)) << c.extensions.size() << " types";
    }
    // A starting folder that cannot be read: the top.
    SFilePanel missing = Panel(SFilePanel::kOpenFile);
    missing.startingFolder = (m_root + "/missing").c_str();
    EXPECT_EQ("/", CFileDialogModel(missing).Folder());
}

TEST_F(FileDialogModel, EntersFoldersAndGoesUp)
{
    CFileDialogModel model(Panel(SFilePanel::kOpenFile, {"brontelkit"}));
    // Row 2 is kit.brontelkit and row 7 is past the end. Both refusals must leave the folder
    // unchanged, or Enter(0) would not reach a-folder.
    EXPECT_FALSE(model.Enter(2));  // a file
    EXPECT_FALSE(model.Enter(7));
    ASSERT_TRUE(model.Enter(0));
    EXPECT_EQ(m_root + "/a-folder", model.Folder());
    EXPECT_EQ((Names{"inner/", "deep.brontelkit"}), Listed(model));
    ASSERT_TRUE(model.Up());
    EXPECT_EQ(m_root, model.Folder());
    ASSERT_TRUE(model.SetFolder("/"));
    EXPECT_FALSE(model.Up());
}

TEST_F(FileDialogModel, TheConfirmingButtonChoosesEntersOrAsks)
{
    std::string path;
    CFileDialogModel open(Panel(SFilePanel::kOpenFile, {"brontelkit"}));
    EXPECT_EQ(CFileDialogModel::kNothing, open.Confirm(-1, "", path));
    EXPECT_EQ(CFileDialogModel::kChosen, open.Confirm(2, "", path));
    EXPECT_EQ(m_root + "/kit.brontelkit", path);
    // Entering a folder also answers kNothing, so only the changed Folder() tells it from a button
    // press without effect.
    EXPECT_EQ(CFileDialogModel::kNothing, open.Confirm(1, "", path));
    EXPECT_EQ(m_root + "/b-folder", open.Folder());

    const struct
    {
        const char* name;
        CFileDialogModel::EOutcome outcome;
    } saves[] = {
        {"new.brontelkit", CFileDialogModel::kChosen},
        {"kit.brontelkit", CFileDialogModel::kAskReplace},
        {"", CFileDialogModel::kNothing},
        {"..", CFileDialogModel::kNothing},
        {"sub/name", CFileDialogModel::kNothing},
        {"b-folder", CFileDialogModel::kNothing},
    };
    for (const auto& c : saves) {
        CFileDialogModel save(Panel(SFilePanel::kSaveFile, {"brontelkit"}));
        // Emptied so that a path from an earlier row cannot satisfy the check.
        path.clear();
        EXPECT_EQ(c.outcome, save.Confirm(-1, c.name, path)) << c.name;
        // kAskReplace must fill in the path too, as the caller needs it once the user agrees.
        if (c.outcome != CFileDialogModel::kNothing) {
            EXPECT_EQ(m_root + "/" + c.name, path);
        }
        // Typing "b-folder" does not enter it, unlike selecting its row.
        EXPECT_EQ(m_root, save.Folder());
    }
    // A folder selected in the save dialog is entered.
    CFileDialogModel save(Panel(SFilePanel::kSaveFile, {"brontelkit"}));
    EXPECT_EQ(CFileDialogModel::kNothing, save.Confirm(0, "", path));
    EXPECT_EQ(m_root + "/a-folder", save.Folder());

    CFileDialogModel choose(Panel(SFilePanel::kChooseDirectory));
    // Here a selected folder is the answer and is not entered, so the next call without a
    // selection still yields the root.
    EXPECT_EQ(CFileDialogModel::kChosen, choose.Confirm(1, "", path));
    EXPECT_EQ(m_root + "/b-folder", path);
    EXPECT_EQ(CFileDialogModel::kChosen, choose.Confirm(-1, "", path));
    EXPECT_EQ(m_root, path);
}

TEST_F(FileDialogModel, ADoubleClickEntersAFolderOrChoosesAFile)
{
    std::string path;
    CFileDialogModel open(Panel(SFilePanel::kOpenFile, {"brontelkit"}));
    EXPECT_EQ(CFileDialogModel::kNothing, open.Activate(0, path));
    EXPECT_EQ(m_root + "/a-folder", open.Folder());
    // The rows are now those of a-folder: 0 is inner, 1 is deep.brontelkit.
    EXPECT_EQ(CFileDialogModel::kChosen, open.Activate(1, path));
    EXPECT_EQ(m_root + "/a-folder/deep.brontelkit", path);
    // Saving over a file chosen by a double click asks first.
    CFileDialogModel save(Panel(SFilePanel::kSaveFile, {"brontelkit"}));
    EXPECT_EQ(CFileDialogModel::kAskReplace, save.Activate(2, path));
}

TEST_F(FileDialogModel, NewFoldersGetFreeNamesWhereAllowed)
{
    CFileDialogModel save(Panel(SFilePanel::kSaveFile));
    // NewFolder answers the row of the new entry, or -1 when it makes none.
    const int first = save.NewFolder();
    const int second = save.NewFolder();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Read after both calls, so the first row number must still hold once the second folder is
    // listed.
    EXPECT_EQ("New Folder", save.Entries()[static_cast<size_t>(first)].name);
    EXPECT_EQ("New Folder 2", save.Entries()[static_cast<size_t>(second)].name);
    EXPECT_TRUE(fs::is_directory(m_root + "/New Folder 2"));
    CFileDialogModel open(Panel(SFilePanel::kOpenFile));
    // Refused because Panel leaves canCreateDirectories off for kOpenFile.
    EXPECT_EQ(-1, open.NewFolder());
}

} // namespace

} // namespace FileDialogModelTests_
