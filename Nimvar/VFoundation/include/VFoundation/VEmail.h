#pragma once
// An e-mail with attachments. This platform has no mail service: sending
// does nothing.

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
    // One VFileInfo record per attached file.
    VObjectArray m_attachments;
    // Meaningful only to a mail service; the exception report sets it false.
    bool m_bFlag = false;
};

class VEmail
{
public:
    using SEmailDescription = VFoundation::SEmailDescription;

    // Sends nothing and answers false on this platform.
    static bool SendEmail(const SEmailDescription& description);
};

} // namespace VFoundation

using VFoundation::VEmail;
