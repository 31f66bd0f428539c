/*
 * Opens the URL's text through the Windows shell, or through a replacement installed in a
 * process-wide slot. The text is first turned into the name the shell would act on, and
 * VShellOpen::MayOpen judges that name; then the original text is converted to UTF-16 and passed
 * on. A failure code from the shell is turned into a readable reason for the log.
 */
#include "VFoundation/VURL.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VShellOpen.h"

#include "ComForThisThread.h"
#include "Utf16Path.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace VFoundation {

namespace {

VURL::ShellExecuteFunction& InstalledShellExecute()
{
    static VURL::ShellExecuteFunction s_shell;
    return s_shell;
}

intptr_t SystemShellExecute(const wchar_t* url)
{
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result);
}

// The file the shell opens for a "file:" URL: the shell undoes the URL's
// escapes, so the check must look at the same name. Other URLs are checked
// as they stand.
std::string CheckedTarget(const char* url)
{
    static const char kFileScheme[] = "file:";
    if (::_strnicmp(url, kFileScheme, sizeof(kFileScheme) - 1) != 0)
        return url;
    const char* rest = url + sizeof(kFileScheme) - 1;
    int slashes = 0;
    while (*rest == '/' || *rest == '\\') {
        ++rest;
        ++slashes;
    }
    // The | 0x20 folds an ASCII letter to lower case. An empty rest fails the letter test, so
    // rest[1] is not read past the terminator.
    const bool drive = ((rest[0] | 0x20) >= 'a' && (rest[0] | 0x20) <= 'z') && (rest[1] == ':' || rest[1] == '|');
    std::string path = !drive && slashes >= 2 ? "\\\\" : "";
    for (const char* c = rest; *c != 0; ++c) {
        // The third character is looked at only when the second is not the terminator, so a "%" at
        // the end of the text reads nothing beyond it.
        const char escaped[3] = {c[0] == '%' ? c[1] : '\0', c[0] == '%' && c[1] != 0 ? c[2] : '\0', 0};
        // An escaped zero would end the checked name early: it stays as it is.
        const long value = std::isxdigit(static_cast<unsigned char>(escaped[0])) &&
                                   std::isxdigit(static_cast<unsigned char>(escaped[1]))
                               ? std::strtol(escaped, nullptr, 16)
                               : 0;
        if (value != 0) {
            path.push_back(static_cast<char>(value));
            // Skips the two hex digits; the loop's own step passes the last of the three
            // characters.
            c += 2;
        } else {
            path.push_back(*c == '/' ? '\\' : *c);
        }
    }
    if (drive && path.size() > 1 && path[1] == '|')
        path[1] = ':';
    return path;
}


} // namespace

VURL::ShellExecuteFunction VURL::SetShellExecuteFunction(ShellExecuteFunction shell)
{
    // The caller gets the former function back and can restore it later.
    std::swap(InstalledShellExecute(), shell);
    return shell;
}

const char* VURL::ShellErrorReason(intptr_t code)
{
    switch (code) {
    case 2:
        return "The specified file was not found.";
    case 3:
        return "The specified path was not found.";
    case 5:
        return "The operating system denied access to the specified file.";
    case 8:
        return "There was not enough memory to complete the operation.";
    case 26:
        return "A sharing violation occurred.";
    case 27:
        return "The file name association is incomplete or invalid.";
    case 28:
        return "The DDE transaction could not be completed because the request timed out.";
    case 29:
        return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31:
        return "There is no application associated with the given file name extension.";
    default:
        return "";
    }
}

bool VURL::OpenURLWithDefaultBrowser()
{
    const char* text = m_text.Buffer();
    if (text == nullptr || text[0] == 0)
        return false;
    // MayOpen sees the decoded name, but the shell below gets the text as it was written.
    if (!VShellOpen::MayOpen(CheckedTarget(text).c_str()))
        return false;
    std::wstring wide;
    if (!win32::Utf16FromUtf8(text, wide)) {
        VLog::Trace("Refused to open a URL that is not UTF-8\n");
        return false;
    }
    const ShellExecuteFunction& installed = InstalledShellExecute();
    intptr_t result;
    {
        ComForThisThread com;
        result = installed ? installed(wide.c_str()) : SystemShellExecute(wide.c_str());
    }
    if (result > 31)
        return true;
    VLog::Trace("Error opening URL: \"%s\". Reason: %s \n", text, ShellErrorReason(result));
    return false;
}

} // namespace VFoundation
