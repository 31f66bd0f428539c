/*
 * Sends one message through the MAPISendMail function of a mail library that is loaded for that
 * one call. SendEmail is the way in: it builds the Simple MAPI structures on the stack, finds and
 * loads the library, and turns a thrown failure into false. The library comes from a path kept for
 * the whole process, which SetMailLibraryPath replaces and each send reads afresh. The structures
 * point into the description, so it must stay unchanged until the call returns.
 */
#include "VFoundation/VEmail.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include "Utf16Path.h"

#include <windows.h>

#include <mapi.h>

#include <string>
#include <vector>

namespace VFoundation {

namespace {

// Frees the mail library on every way out.
class LoadedLibrary
{
public:
    explicit LoadedLibrary(const wchar_t* path) : m_module(::LoadLibraryW(path)) {}
    ~LoadedLibrary()
    {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }
    // A copy would free the same module a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module;
};

// Set by tests; empty for the system's.
std::string& MailLibraryPath()
{
    static std::string s_path;
    return s_path;
}

// Simple MAPI takes writable pointers but leaves the texts alone.
char* MapiText(const VString& text)
{
    return const_cast<char*>(text.Buffer() != nullptr ? text.Buffer() : "");
}

bool SendThroughSimpleMapi(const SEmailDescription& description)
{
    std::string address = "SMTP:";
    address += description.m_recipientAddress.Buffer() != nullptr ? description.m_recipientAddress.Buffer() : "";
    MapiRecipDesc recipient = {};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = MapiText(description.m_recipientName);
    // The text holds at least "SMTP:", so its first character can be pointed to even when the
    // description has no address.
    recipient.lpszAddress = &address[0];

    std::vector<MapiFileDesc> files;
    const VObjectArray& attachments = description.m_attachments;
    for (int i = 0; i < attachments.Count(); ++i) {
        const VObject* attachment = attachments.ObjectAtIndex(i);
        // Null entries and objects other than file infos are passed over; the message goes without
        // them.
        if (attachment == nullptr || !attachment->IsKindOfClass(VFileInfo::TheClass()))
            continue;
        char* path = const_cast<char*>(static_cast<const VFileInfo*>(attachment)->GetFileName());
        MapiFileDesc file = {};
        // Not placed in the text.
        file.nPosition = static_cast<ULONG>(-1);
        file.lpszPathName = path;
        file.lpszFileName = path;
        files.push_back(file);
    }

    MapiMessage message = {};
    message.lpszSubject = MapiText(description.m_subject);
    message.lpszNoteText = MapiText(description.m_message);
    message.nRecipCount = 1;
    message.lpRecips = &recipient;
    message.nFileCount = static_cast<ULONG>(files.size());
    // Taken only after the last push_back, since a growing vector moves its elements.
    message.lpFiles = files.empty() ? nullptr : files.data();

    VString libraryPath(MailLibraryPath().c_str());
    if (libraryPath.Length() == 0) {
        libraryPath = VHostArchitecture::GetOSFolder();
        libraryPath.AppendPathComponent("System32\\mapi32.dll");
    }
    // The exception gets no further than SendEmail, whose caller sees false.
    if (!VFileManager::FileExistsAtPath(libraryPath))
        throw VException(5, nullptr, "VEmail::sendEmail", -1);
    const LoadedLibrary library(win32::Utf16FromUtf8(libraryPath.Buffer()).c_str());
    if (library.Module() == nullptr)
        return false;
    // The pointer is good only while the library stays loaded, so the call is made before the
    // guard goes out of scope.
    const auto sendMail = reinterpret_cast<LPMAPISENDMAIL>(
        reinterpret_cast<void*>(::GetProcAddress(library.Module(), "MAPISendMail")));
    if (sendMail == nullptr)
        return false;
    // The client's dialogs always show, whatever the description asks: the
    // user sees every message before it goes.
    return sendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0) == SUCCESS_SUCCESS;
}

} // namespace

void VEmail::SetMailLibraryPath(const char* path)
{
    // Null or empty text brings back the system's library from the next send on.
    MailLibraryPath() = path != nullptr ? path : "";
}

bool VEmail::SendEmail(const SEmailDescription& description)
{
    try {
        return SendThroughSimpleMapi(description);
    } catch (...) {
        return false;
    }
}

} // namespace VFoundation
