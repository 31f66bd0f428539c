#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"
#include "application/win32/VModalCalls.h"

#include "VFoundation/VLog.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

namespace VApplication {

namespace {

class SystemMessageBox : public IMessageBox
{
public:
    int Show(const VString& text, const VString& caption, unsigned style, void* owner) override
    {
        // Each string keeps its own UTF-16 form until the call returns.
        const int pressed =
            ::MessageBoxW(static_cast<HWND>(owner), text.GetUTF16String(), caption.GetUTF16String(), style);
        // The owner (the window in front, perhaps another program's) may go
        // before the box is made, which fails it (0, or -1 under Wine): the question is still
        // asked, without an owner, rather than taken as a No.
        if (pressed <= 0 && owner != nullptr)
            return ::MessageBoxW(nullptr, text.GetUTF16String(), caption.GetUTF16String(), style);
        return pressed;
    }
};

SystemMessageBox s_systemBox;
std::atomic<IMessageBox*> s_box{&s_systemBox};

// Hide the read-only box, explorer style, long names, resizable; opening
// wants an existing file, saving asks before overwriting.
constexpr DWORD kOpenStyle = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING;
constexpr DWORD kSaveStyle = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING;
constexpr DWORD kOpenFilesStyle = kOpenStyle | OFN_ALLOWMULTISELECT;
constexpr DWORD kFolderStyle = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
// The file buffers in UTF-16 units, the terminator included.
constexpr size_t kPathBufferUnits = MAX_PATH;
constexpr size_t kFilesBufferUnits = 4096;

const char* const kFilterFailure =
    "[Attempt to open a file dialog has failed because the windows file filter could not be constructed]\n";
const char* const kDialogFailure =
    "[Attempt to open a file dialog has failed during call to GetOpenFileName, please check with windows]\n";
const char* const kTooManyFiles = "[Attempt made to open files dialog with too many files (Buffer too small). Please "
                                  "select fewer files and then try again!]\n";
const char* const kFilesFailure = "[An unknown error has occured while trying to open a files dialog]\n";

std::wstring Wide(const VString& text)
{
    const wchar_t* wide = text.GetUTF16String();
    return wide != nullptr ? std::wstring(wide) : std::wstring();
}

VString Utf8(const wchar_t* text)
{
    VString narrow;
    VString::VStringFromUTF16(text, narrow);
    return narrow;
}

// The system's type list: per type its description with the pattern in
// brackets, then the pattern; each text terminated, and an empty text last.
// Empty when there are no types.
std::wstring TypeList(const std::vector<SFileType>& types)
{
    std::wstring list;
    for (const SFileType& type : types) {
        const std::wstring pattern = L"*." + Wide(VString(type.extension.c_str()));
        list += Wide(type.description) + L" (" + pattern + L")";
        list += L'\0';
        list += pattern;
        list += L'\0';
    }
    if (!list.empty())
        list += L'\0';
    return list;
}

// The window with the keyboard focus gets it back when the dialog closes.
class FocusKeeper
{
public:
    FocusKeeper() : m_focus(::GetFocus()) {}
    ~FocusKeeper()
    {
        if (m_focus != nullptr)
            ::SetFocus(m_focus);
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    HWND m_focus;
};

// One open or save dialog: the request the system gets and its buffers.
class FileRequest
{
public:
    FileRequest(const SFilePanel& panel, size_t bufferUnits, DWORD style)
        : m_types(TypeList(panel.fileTypes)), m_folder(Wide(panel.startingFolder)), m_title(Wide(panel.message)),
          m_buffer(bufferUnits, L'\0')
    {
        m_request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
        m_request.hwndOwner = static_cast<HWND>(GetAppWindow());
        if (m_request.hwndOwner == nullptr)
            m_request.hwndOwner = ::GetForegroundWindow();
        m_request.hInstance = static_cast<HINSTANCE>(GetModuleInstance());
        m_request.lpstrFilter = m_types.c_str();
        m_request.nFilterIndex = 1;
        m_request.lpstrFile = m_buffer.data();
        m_request.nMaxFile = static_cast<DWORD>(bufferUnits);
        m_request.lpstrInitialDir = m_folder.empty() ? nullptr : m_folder.c_str();
        m_request.lpstrTitle = m_title.empty() ? nullptr : m_title.c_str();
        m_request.Flags = style;
    }

    bool HasTypes() const { return !m_types.empty(); }

    // The proposed name, cut to what the buffer holds.
    void Propose(const VString& name)
    {
        const std::wstring wide = Wide(name);
        wide.copy(m_buffer.data(), std::min(wide.size(), m_buffer.size() - 1));
    }

    OPENFILENAMEW* Request() { return &m_request; }
    const wchar_t* Buffer() const { return m_buffer.data(); }

private:
    std::wstring m_types;
    std::wstring m_folder;
    std::wstring m_title;
    std::vector<wchar_t> m_buffer;
    OPENFILENAMEW m_request = {};
};

DWORD LastFileDialogError()
{
    const VModalCalls& calls = GetModalCalls();
    return calls.commDlgExtendedError ? calls.commDlgExtendedError() : ::CommDlgExtendedError();
}

bool RunFileDialog(const SFilePanel& panel, VString& chosenPath)
{
    const bool save = panel.kind == SFilePanel::kSaveFile;
    FileRequest request(panel, kPathBufferUnits, save ? kSaveStyle : kOpenStyle);
    if (!request.HasTypes()) {
        VLog::Trace("%s", kFilterFailure);
        return false;
    }
    if (!panel.proposedName.IsEmpty())
        request.Propose(panel.proposedName);
    BOOL chosen = FALSE;
    {
        FocusKeeper focus;
        const VModalCalls& calls = GetModalCalls();
        chosen = save ? calls.getSaveFileName(request.Request()) : calls.getOpenFileName(request.Request());
    }
    if (!chosen) {
        VLog::Trace("%s", kDialogFailure);
        return false;
    }
    chosenPath = Utf8(request.Buffer());
    return !chosenPath.IsEmpty();
}

bool RunFilesDialog(const SFilePanel& panel, std::vector<VString>& chosenPaths)
{
    FileRequest request(panel, kFilesBufferUnits, kOpenFilesStyle);
    if (!request.HasTypes()) {
        VLog::Trace("%s", kFilterFailure);
        return false;
    }
    BOOL chosen = FALSE;
    {
        FocusKeeper focus;
        chosen = GetModalCalls().getOpenFileName(request.Request());
    }
    if (!chosen) {
        const DWORD error = LastFileDialogError();
        if (error == FNERR_BUFFERTOOSMALL)
            VLog::Trace("%s", kTooManyFiles);
        else if (error != 0)
            VLog::Trace("%s", kFilesFailure);
        return false;
    }
    const wchar_t* buffer = request.Buffer();
    const WORD offset = request.Request()->nFileOffset;
    // One file: the whole path, its name not preceded by a terminator.
    if (offset == 0 || offset >= kFilesBufferUnits || buffer[offset - 1] != L'\0') {
        chosenPaths.push_back(Utf8(buffer));
        return !chosenPaths.back().IsEmpty();
    }
    // Several: the folder, then each name, the list ending with an empty one.
    const VString folder = Utf8(buffer);
    for (const wchar_t* name = buffer + offset; name < buffer + kFilesBufferUnits && *name != 0;
         name += std::wcslen(name) + 1) {
        VString path(folder);
        path.AppendPathComponent(Utf8(name));
        chosenPaths.push_back(path);
    }
    return !chosenPaths.empty();
}

// Selects the starting folder once the browser is up.
int CALLBACK BrowseCallbackProc(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED)
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool RunFolderBrowser(const SFilePanel& panel, VString& chosenPath)
{
    // The browser's new style needs COM on this thread: set up once.
    static bool s_comReady = false;
    if (!s_comReady) {
        ::CoInitialize(nullptr);
        s_comReady = true;
    }
    const std::wstring folder = Wide(panel.startingFolder);
    const std::wstring prompt = Wide(panel.prompt);
    wchar_t displayName[MAX_PATH] = {0};
    BROWSEINFOW request = {};
    request.hwndOwner = static_cast<HWND>(panel.parentWindow);
    request.pszDisplayName = displayName;
    request.lpszTitle = prompt.empty() ? nullptr : prompt.c_str();
    request.ulFlags = kFolderStyle | (panel.canCreateDirectories ? 0 : BIF_NONEWFOLDERBUTTON);
    request.lpfn = &BrowseCallbackProc;
    request.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    const PIDLIST_ABSOLUTE chosen = GetModalCalls().browseForFolder(&request);
    if (chosen == nullptr)
        return false;
    wchar_t path[MAX_PATH] = {0};
    const bool named = ::SHGetPathFromIDListW(chosen, path) != FALSE;
    ::CoTaskMemFree(chosen);
    if (!named)
        return false;
    chosenPath = Utf8(path);
    return !chosenPath.IsEmpty();
}

constexpr unsigned kAlertStyle = MB_OK;
constexpr unsigned kConfirmationStyle = MB_OKCANCEL | MB_SYSTEMMODAL;
constexpr unsigned kYesNoStyle = MB_YESNO | MB_SYSTEMMODAL;
constexpr unsigned kYesNoCancelStyle = MB_YESNOCANCEL | MB_SYSTEMMODAL;

class MessageBoxBackEnd : public IDialogBackEnd
{
public:
    int RunAlert(const SAlert& alert) override
    {
        // The message text is the alert's title on other platforms; the box has its own caption.
        const VString& text = alert.informativeText.IsEmpty() ? alert.messageText : alert.informativeText;
        IMessageBox& box = *s_box.load();
        const size_t buttons = alert.buttons.size();
        if (buttons <= 1) {
            box.Show(text, VString("Alert"), kAlertStyle, GetAppWindow());
            return 0;
        }
        if (buttons >= 3)
            return Answer(Ask(box, text, kYesNoCancelStyle), {IDYES, IDNO});
        if (alert.buttons[0] == "Yes")
            return Answer(Ask(box, text, kYesNoStyle), {IDYES});
        return Answer(Ask(box, text, kConfirmationStyle), {IDOK});
    }

    bool RunFilePanel(const SFilePanel& panel, VString& chosenPath) override
    {
        if (panel.kind == SFilePanel::kChooseDirectory)
            return RunFolderBrowser(panel, chosenPath);
        if (panel.kind == SFilePanel::kOpenFile && panel.allowsMultipleSelection) {
            std::vector<VString> chosen;
            if (!RunFilesDialog(panel, chosen))
                return false;
            chosenPath = chosen.front();
            return true;
        }
        return RunFileDialog(panel, chosenPath);
    }

    bool RunFilesPanel(const SFilePanel& panel, std::vector<VString>& chosenPaths) override
    {
        if (panel.kind != SFilePanel::kOpenFile)
            return IDialogBackEnd::RunFilesPanel(panel, chosenPaths);
        return RunFilesDialog(panel, chosenPaths);
    }

private:
    // The question belongs to whatever window is in front, and the window
    // that had the keyboard focus gets it back.
    static int Ask(IMessageBox& box, const VString& text, unsigned style)
    {
        const HWND focus = ::GetFocus();
        const int pressed = box.Show(text, VString("Confirm:"), style, ::GetForegroundWindow());
        if (focus != nullptr)
            ::SetFocus(focus);
        return pressed;
    }

    // The index of the pressed button among the ids in button order; any
    // other answer (a close) is the last button.
    static int Answer(int pressed, std::initializer_list<int> ids)
    {
        int index = 0;
        for (int id : ids) {
            if (pressed == id)
                return index;
            ++index;
        }
        return index;
    }
};

} // namespace

IDialogBackEnd& MessageBoxDialogBackEnd()
{
    static MessageBoxBackEnd backEnd;
    return backEnd;
}

void SetMessageBox(IMessageBox* box)
{
    s_box.store(box != nullptr ? box : &s_systemBox);
}

} // namespace VApplication
