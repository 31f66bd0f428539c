#pragma once
// The application's modal file dialogs: open a file, save a file (also with
// a forced extension that asks before overwriting), choose a folder; and
// opening a file or folder with its default application. They go through
// the dialog back end (VDialogBackEnd.h). Every text is UTF-8.

#include "application/VDialogBackEnd.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <vector>

namespace VApplication {

class FileDialog
{
public:
    // One file type: an extension without the dot, and its description.
    class FileFilter : public VObject
    {
        V_DECLARE_CLASS(FileFilter)
    public:
        FileFilter(const VString& extension, const VString& description);
        ~FileFilter() override;
        // The all-files filter.
        static FileFilter* New();

        const VString& GetExtension() const { return m_extension; }
        const VString& GetDescription() const { return m_description; }
        // The extension is exactly "*" and the description exactly "All Files".
        bool IsAllFilesFilter() const;

        // Appends a new filter to the list (the list holds it).
        static void GetSingleFilters(VObjectArrayTmpl<FileFilter>& filters, const VString& extension,
                                     const VString& description);
        // True. Windows appends the all-files filter (its type list offers
        // it); elsewhere nothing is added, so the list keeps its restriction.
        static bool GetAllFilesFilter(VObjectArrayTmpl<FileFilter>& filters);

        static const char* const ms_allFilesExtension;
        static const char* const ms_allFilesDescription;

    private:
        VString m_extension;
        VString m_description;
    };
    typedef VObjectArrayTmpl<FileFilter> FileFilterArray;

    // On entry result holds the proposed file name (it may be empty); on
    // success it holds the chosen full path. A folder that is empty or does
    // not exist is replaced by the user's documents folder.

    // Cancelled: false, result unchanged (Windows: empty).
    static bool RunOpenFileDialog(const VString& title, const VString& initialFolder, const FileFilterArray& filters,
                                  VString& result);
    // An existing file as initial path proposes its name in its folder.
    // Cancelled: false, result empty.
    static bool RunSaveFileDialog(const VString& title, const VString& initialPath, const FileFilterArray& filters,
                                  VString& result);
    // A chosen name without "." + the extension (compared with case) gets
    // it; when a file of that name exists the user confirms overwriting it,
    // or the dialog comes back proposing that name in the same folder.
    static bool RunSaveFileDialogWithForcedExtension(const VString& title, const VString& initialPath,
                                                     const FileFilterArray& filters, VString& result,
                                                     const VString& forcedExtension);
    // The prompt and the parent window go to back ends that show them
    // (Windows). Cancelled: false, result empty.
    static bool RunChooseDirectoryDialog(const VString& title, const VString& initialFolder, const VString& prompt,
                                         VString& result, bool mayCreateFolders, void* parentWindow);
    // Several files at once: the chosen paths in order (results is emptied
    // first); false when cancelled or failed.
    static bool RunOpenFilesDialog(const VString& title, const VString& initialFolder, const FileFilterArray& filters,
                                   std::vector<VString>& results);
    // The panels the open and save dialogs above show, for callers that hand
    // them to a dialog runner with a continuation instead of waiting here.
    static SFilePanel OpenFilePanel(const VString& title, const VString& initialFolder,
                                    const FileFilterArray& filters, const VString& proposedName);
    static SFilePanel SaveFilePanel(const VString& title, const VString& initialPath, const FileFilterArray& filters,
                                    const VString& proposedName);
    // A save panel's choice as the forced-extension dialog takes it: the
    // extension appended when the name lacks it. True when that names an
    // existing file, which the user must agree to overwrite
    // (kOverwriteQuestion, "OK" to go on).
    static bool ForceExtension(VString& chosen, const VString& forcedExtension);
    static const char* const kOverwriteQuestion;

    // Opens the file, folder or web address with its default application
    // (VProcessLauncher::OpenWithDefaultApplication, which refuses what
    // VShellOpen::MayOpen refuses); whatever goes wrong on the way is
    // dropped.
    static void OpenFileOnPath(const VString& path);
    // Opens the folder that holds the path (the path itself when it is a
    // folder) in the same way.
    static void RevealFileOnPath(const VString& path);

#ifdef _WIN32
    // Routes the shell's opening (VShellOpen) through the modal-calls table,
    // owned by the application window; false gives it back to the system.
    // The library's start and last stop set it.
    static void RouteShellOpenThroughModalCalls(bool route);
#endif
};

} // namespace VApplication
