#pragma once
// The one place where the application's modal dialogs meet the platform:
// alerts and questions (AlertBox, ConfirmationDialog, DialogYesNo) and the
// file panels (FileDialog). The GUI library installs a back end that shows
// real windows; tests install a scripted one. Until one is installed the
// default answers at once, so a host without a display never blocks: alerts
// are acknowledged, questions get their last button ("Cancel", "No"), file
// panels are cancelled.

#include "VFoundation/VString.h"

#include <string>
#include <vector>

namespace VApplication {

// A warning alert with one or two buttons; the first is the default.
struct SAlert
{
    VString messageText;
    VString informativeText;
    std::vector<std::string> buttons;
};

// One entry of a panel's type list: the text shown, and the extension
// without the dot ("*" for every file).
struct SFileType
{
    VString description;
    std::string extension;
};

// An open panel (files or folders) or a save panel.
struct SFilePanel
{
    enum EKind
    {
        kOpenFile,
        kSaveFile,
        kChooseDirectory
    };
    EKind kind = kOpenFile;
    // The dialog's title.
    VString message;
    VString startingFolder;
    // The name the panel proposes; may be empty.
    VString proposedName;
    // Extensions without the dot, in order; empty: every file may be chosen.
    std::vector<std::string> allowedExtensions;
    // The caller's filters in order, the all-files one included, for a back
    // end that shows a type list (Windows); an open or save panel without
    // any cannot be shown there. Others go by allowedExtensions.
    std::vector<SFileType> fileTypes;
    // Folder panels: the instruction above the folders, and the window that
    // owns the panel (null: none).
    VString prompt;
    void* parentWindow = nullptr;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    bool allowsMultipleSelection = false;
    bool canHideExtension = false;
};

class IDialogBackEnd
{
public:
    virtual ~IDialogBackEnd() = default;
    // Shows the alert until it is answered; the index of the chosen button.
    virtual int RunAlert(const SAlert& alert) = 0;
    // Shows the panel until it is closed: true with the chosen path (the
    // first one, for open panels), false when cancelled.
    virtual bool RunFilePanel(const SFilePanel& panel, VString& chosenPath) = 0;
    // An open panel where several files may be chosen: true with the chosen
    // paths in order. Back ends without one show the single-file panel.
    virtual bool RunFilesPanel(const SFilePanel& panel, std::vector<VString>& chosenPaths)
    {
        VString chosen;
        if (!RunFilePanel(panel, chosen) || chosen.IsEmpty())
            return false;
        chosenPaths.push_back(chosen);
        return true;
    }
};

// Installs a back end (not owned; null restores the platform's, or the
// default).
void SetDialogBackEnd(IDialogBackEnd* backEnd);
// The platform's back end (the GUI library's windows; not owned; null
// removes it). One installed with SetDialogBackEnd comes first.
void SetPlatformDialogBackEnd(IDialogBackEnd* backEnd);
// The installed back end, else the platform's, else the default.
IDialogBackEnd& GetDialogBackEnd();
// The default: the answers a process without a display gets.
IDialogBackEnd& HeadlessDialogBackEnd();

#ifdef _WIN32
// Windows: the platform's back end from the start shows alerts and questions
// in the system's message box, and file panels in the system's common file
// dialogs and folder browser (through the modal-calls table, VModalCalls.h).
// Alerts by their buttons: one: caption "Alert", style 0, owned by the
// application window; "OK" and "Cancel": 0x1001; "Yes" and "No": 0x1004;
// "Yes", "No" and "Cancel": 0x1003. Questions are captioned "Confirm:", owned
// by the foreground window, and give the keyboard focus back afterwards.
// File dialogs are owned by the application window, else the foreground one,
// list the panel's file types, and give the focus back too; a cancel or a
// failure is traced. The folder browser belongs to the panel's parent window.
IDialogBackEnd& MessageBoxDialogBackEnd();

// The message box it shows, replaceable by tests.
class IMessageBox
{
public:
    virtual ~IMessageBox() = default;
    // As MessageBoxW with UTF-8 texts (owner: an HWND); answers the pressed
    // button's id (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int Show(const VString& text, const VString& caption, unsigned style, void* owner) = 0;
};
// Not owned; null restores the system's.
void SetMessageBox(IMessageBox* box);
#endif

} // namespace VApplication
