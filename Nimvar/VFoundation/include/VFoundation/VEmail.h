#pragma once
// An e-mail with attachments. Linux has no mail service: sending does
// nothing. On Windows the message goes to the system's mail client through
// Simple MAPI (the Windows folder's System32\mapi32.dll, loaded for each
// message), always with the client's log-on and composition dialogs, so that
// nothing is mailed without the user seeing it.

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

namespace VFoundation {

struct SEmailDescription
{
    // All strings and the attachment list empty.
    SEmailDescription();
    SEmailDescription(const SEmailDescription&) = delete;
    SEmailDescription& operator=(const SEmailDescription&) = delete;

    VString m_recipientAddress;
    VString m_recipientName;
    VString m_subject;
    VString m_message;
    // One VFileInfo record per attached file, named by its full path; null
    // entries are passed over.
    VObjectArray m_attachments;
    // Asks for no dialogs; not honoured, the dialogs are always shown. The
    // exception report sets it false.
    bool m_bFlag = false;
};

class VEmail
{
public:
    using SEmailDescription = VFoundation::SEmailDescription;

    // True when the mail client took the message; false on Linux, without the
    // mail library, and when the user closed the client without sending.
    // User-interface thread: blocks while the client's dialog is open.
    static bool SendEmail(const SEmailDescription& description);

#ifdef _WIN32
    // The mail library's full path (UTF-8) in place of the Windows folder's
    // System32\mapi32.dll; null or empty restores that. User-interface thread.
    static void SetMailLibraryPath(const char* path);
#endif
};

} // namespace VFoundation

using VFoundation::VEmail;
