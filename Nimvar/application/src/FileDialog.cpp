/*
 * Runs the open, save and choose-folder dialogs by filling an SFilePanel and handing it to
 * whichever back end GetDialogBackEnd returns. MakePanel sets the fields the kinds share, the
 * panel builders add filters and options, and RunPanel turns the answer into a bool and a path. In
 * the single-path dialogs result is read first as the proposed name and then overwritten with the
 * choice. The last two functions open a path or its folder with the default application and let no
 * exception out.
 */
#include "application/FileDialog.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"
#include "application/VDialogBackEnd.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VProcessLauncher.h"

#include <string>
#include <vector>

namespace VApplication {

// ---- FileDialog

namespace {

// An empty folder, or one that does not exist, becomes the user's documents folder, so a stale
// path still gives the panel a place to start.
VString StartingFolder(const VString& folder)
{
    if (!folder.IsEmpty() && VFileManager::DirectoryExistsAtPath(folder))
        return folder;
    return VApplicationFolders::GetUserDocumentsFolder();
}

// The filters' extensions in order; none (every file) when any filter is the
// all-files filter or none gives an extension.
std::vector<std::string> AllowedExtensions(const FileDialog::FileFilterArray& filters)
{
    std::vector<std::string> extensions;
    for (int i = 0; i < filters.Count(); ++i) {
        const FileDialog::FileFilter* filter = filters.ObjectAtIndex(i);
        if (filter == nullptr)
            continue;
        // One all-files filter lifts the whole restriction, even after other extensions were
        // gathered: "wav" followed by the all-files filter gives an empty list.
        if (filter->IsAllFilesFilter())
            return std::vector<std::string>();
        if (!filter->GetExtension().IsEmpty())
            extensions.push_back(filter->GetExtension().Buffer());
    }
    return extensions;
}

// Unlike AllowedExtensions, this keeps the all-files filter and filters without an extension: each
// non-null filter gives one entry, in the same order.
std::vector<SFileType> FileTypes(const FileDialog::FileFilterArray& filters)
{
    std::vector<SFileType> types;
    for (int i = 0; i < filters.Count(); ++i) {
        const FileDialog::FileFilter* filter = filters.ObjectAtIndex(i);
        if (filter != nullptr) {
            const char* extension = filter->GetExtension().Buffer();
            types.push_back(SFileType{filter->GetDescription(), extension != nullptr ? extension : ""});
        }
    }
    return types;
}

// Fields not set here keep the defaults of SFilePanel until the caller changes them.
SFilePanel MakePanel(SFilePanel::EKind kind, const VString& title, const VString& folder, const VString& proposedName)
{
    SFilePanel panel;
    panel.kind = kind;
    panel.message = title;
    panel.startingFolder = StartingFolder(folder);
    panel.proposedName = proposedName;
    return panel;
}

#ifdef _WIN32
// Windows empties the result of a cancelled open dialog, as of every other.
constexpr bool kOpenCancelEmpties = true;
#else
// A cancelled single-file open leaves the caller's earlier path in place here; the save and folder
// dialogs empty it on either platform.
constexpr bool kOpenCancelEmpties = false;
#endif

// A choice goes into result; a cancel leaves it as it was or empties it.
bool RunPanel(const SFilePanel& panel, VString& result, bool emptyOnCancel)
{
    // The back end writes into a local, so whatever it leaves there on a cancel does not reach
    // result. An accepted panel with an empty path counts as a cancel too.
    VString chosen;
    if (GetDialogBackEnd().RunFilePanel(panel, chosen) && !chosen.IsEmpty()) {
        result = chosen;
        return true;
    }
    if (emptyOnCancel)
        result = "";
    return false;
}

} // namespace

const char* const FileDialog::kOverwriteQuestion = "File specified already exists, would you like to overwrite?";

SFilePanel FileDialog::OpenFilePanel(const VString& title, const VString& initialFolder, const FileFilterArray& filters,
                                     const VString& proposedName)
{
    SFilePanel panel = MakePanel(SFilePanel::kOpenFile, title, initialFolder, proposedName);
    panel.allowedExtensions = AllowedExtensions(filters);
    panel.fileTypes = FileTypes(filters);
    return panel;
}

// The initial path may name a folder or an existing file. An existing "/a/b.wav" starts in "/a"
// and proposes "b.wav" in place of proposedName; a path that does not exist is passed on as a
// folder, which StartingFolder replaces with the documents folder.
SFilePanel FileDialog::SaveFilePanel(const VString& title, const VString& initialPath, const FileFilterArray& filters,
                                     const VString& proposedName)
{
    VString folder(initialPath);
    VString name(proposedName);
    bool isFolder = false;
    if (!initialPath.IsEmpty() && VFileManager::FileExistsAtPath(initialPath, &isFolder) && !isFolder) {
        name = initialPath.GetLastPathComponent();
        folder = initialPath.GetDirectoryComponent();
    }

    SFilePanel panel = MakePanel(SFilePanel::kSaveFile, title, folder, name);
    panel.allowedExtensions = AllowedExtensions(filters);
    panel.fileTypes = FileTypes(filters);
    panel.canCreateDirectories = true;
    panel.canHideExtension = true;
    return panel;
}

// Returns true only when the extension was added here and the new name is already taken, which is
// when the caller still has to ask. With "mid", "song" becomes "song.mid" and "song.txt" becomes
// "song.txt.mid".
bool FileDialog::ForceExtension(VString& chosen, const VString& forcedExtension)
{
    VString suffix(".");
    suffix.Append(forcedExtension.Buffer() != nullptr ? forcedExtension.Buffer() : "");
    // The panel itself asked about an existing file of the chosen name.
    if (chosen.HasSuffix(suffix.Buffer()))
        return false;
    chosen.Append(suffix.Buffer());
    return VFileManager::FileExistsAtPath(chosen);
}

bool FileDialog::RunOpenFileDialog(const VString& title, const VString& initialFolder, const FileFilterArray& filters,
                                   VString& result)
{
    return RunPanel(OpenFilePanel(title, initialFolder, filters, result), result, kOpenCancelEmpties);
}

bool FileDialog::RunSaveFileDialog(const VString& title, const VString& initialPath, const FileFilterArray& filters,
                                   VString& result)
{
    return RunPanel(SaveFilePanel(title, initialPath, filters, result), result, true);
}

bool FileDialog::RunSaveFileDialogWithForcedExtension(const VString& title, const VString& initialPath,
                                                      const FileFilterArray& filters, VString& result,
                                                      const VString& forcedExtension)
{
    VString folder(initialPath);
    // Each round ends in a cancel, which leaves result empty, in a name that needs no question, or
    // in a confirmed overwrite. A refused overwrite goes round again.
    for (;;) {
        if (!RunSaveFileDialog(title, folder, filters, result))
            return false;
        if (!ForceExtension(result, forcedExtension) || ConfirmationDialog(kOverwriteQuestion))
            return true;
        // Back to the same folder, proposing the name with the extension.
        folder = result;
        // The proposal now comes from folder: it holds the full path of the existing file, which
        // SaveFilePanel splits into folder and name.
        result = "";
    }
}

bool FileDialog::RunChooseDirectoryDialog(const VString& title, const VString& initialFolder, const VString& prompt,
                                          VString& result, bool mayCreateFolders, void* parentWindow)
{
    SFilePanel panel = MakePanel(SFilePanel::kChooseDirectory, title, initialFolder, result);
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = mayCreateFolders;
    panel.prompt = prompt;
    panel.parentWindow = parentWindow;
    return RunPanel(panel, result, true);
}

bool FileDialog::RunOpenFilesDialog(const VString& title, const VString& initialFolder, const FileFilterArray& filters,
                                    std::vector<VString>& results)
{
    results.clear();
    SFilePanel panel = OpenFilePanel(title, initialFolder, filters, VString());
    panel.allowsMultipleSelection = true;
    if (GetDialogBackEnd().RunFilesPanel(panel, results) && !results.empty())
        return true;
    // The back end may have added paths before it reported a cancel, so the list is emptied again;
    // true therefore comes with at least one path.
    results.clear();
    return false;
}

void FileDialog::OpenFileOnPath(const VString& path)
{
    // A failed launch ends here, and the caller is not told that nothing opened.
    try {
        VFoundation::VProcessLauncher::OpenWithDefaultApplication(path.Buffer());
    } catch (...) {
    }
}

// For "/a/b.wav" this opens "/a" without selecting the file; a path that is itself a folder is
// opened directly.
void FileDialog::RevealFileOnPath(const VString& path)
{
    try {
        // Never a file browser's command line made from the path: only the
        // folder is opened.
        if (VFileManager::DirectoryExistsAtPath(path))
            OpenFileOnPath(path);
        else
            OpenFileOnPath(path.GetDirectoryComponent());
    } catch (...) {
    }
}

} // namespace VApplication
