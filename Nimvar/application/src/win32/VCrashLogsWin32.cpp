#include "application/VExceptionHandler.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace VApplication {

namespace {

constexpr const char* kIgnoreMark = "ignore";

struct CrashLogFile
{
    VString folder;
    VString name;

    VString Path() const
    {
        VString path(folder);
        path.AppendPathComponent(name);
        return path;
    }
};

// The name's own dots only: the extension functions also look into folders
// whose names hold a full stop.
bool IsReported(const VString& name)
{
    VString stem(name);
    stem.DeletePathExtension();
    return stem.HasPathExtension(kIgnoreMark);
}

// "x.txt" becomes "x.ignore.txt".
VString ReportedName(const VString& name)
{
    VString marked(name);
    const VString extension = name.GetPathExtension();
    marked.DeletePathExtension();
    marked.AddPathExtension(kIgnoreMark);
    if (name.HasPathExtension())
        marked.AddPathExtension(extension);
    return marked;
}

std::vector<CrashLogFile> NewCrashLogs(const VString& folder)
{
    std::vector<CrashLogFile> logs;
    VObjectRef<VFileInfoArray> listing(VFileInfoArray::New(), true);
    if (!VFileManager::DirectoryContentsAtPath(*listing, folder, nullptr, true, false, true))
        return logs;
    for (int i = 0; i < listing->Count(); ++i) {
        const VString name((*listing)[i]->GetFileName());
        if (!IsReported(name))
            logs.push_back({folder, name});
    }
    return logs;
}

// Empty when the shell cannot name it.
VString DesktopFolder()
{
    VString folder;
    VHostArchitecture::GetShellFolder(CSIDL_DESKTOPDIRECTORY, folder);
    return folder;
}

// True when every log could be offered: the folder was made.
bool CopyToDesktop(const std::vector<CrashLogFile>& logs)
{
    VString target = DesktopFolder();
    if (!target.IsEmpty()) {
        target.AppendPathComponent("Orvandel Crash Logs");
        if (VFileManager::CreateFullDirectoryAtPathWithAttributes(target, 511)) {
            // A failed copy is not reported: the log is marked all the same.
            for (const CrashLogFile& log : logs) {
                VString destination(target);
                destination.AppendPathComponent(log.name);
                VFileManager::CopyFileAtPath(log.Path(), destination);
            }
            return true;
        }
    }
    AlertBox("%s", "Failed to create desktop folder");
    return false;
}

} // namespace

bool VExceptionHandler_CheckForCrashLogs()
{
    VString folder = VApplicationFolders::GetUserDocumentsFolder();
    if (folder.IsEmpty())
        return false;
    folder.AppendPathComponent(kDefaultManufacturerName);
    folder.AppendPathComponent("Crash Logs");

    const std::vector<CrashLogFile> logs = NewCrashLogs(folder);
    if (logs.empty())
        return false;

    char question[512];
    std::snprintf(question, sizeof question,
                  "An Orvandel product crashed recently, creating %d crash logs.  We'd appreciate it if you would "
                  "let us know - can we copy the crash logs to a folder on your desktop?",
                  static_cast<int>(logs.size()));
    const bool copied = DialogYesNo(question) == 0 && CopyToDesktop(logs);

    // Offered once, whatever the answer; a log whose rename fails comes again.
    for (const CrashLogFile& log : logs) {
        VString marked(log.folder);
        marked.AppendPathComponent(ReportedName(log.name));
        VFileManager::RenameFileAtPath(log.Path(), marked);
    }
    return copied;
}

} // namespace VApplication
