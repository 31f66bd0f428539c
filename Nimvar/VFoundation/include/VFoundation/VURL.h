#pragma once
// A URL, and opening it (a web address, or a local file or folder) with the
// user's default application. Registering the class initialises the HTTP
// client library (libcurl) for the process.
//
// On Windows the URL goes to the shell's "open" after the same check as any
// other shell open (VShellOpen::MayOpen; for a "file:" URL the file it
// names), and a shell answer of 31 or less is logged with its reason.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#ifdef _WIN32
#include <cstdint>
#include <functional>
#endif

namespace VFoundation {

class VURL : public VObject
{
    V_DECLARE_CLASS(VURL)
public:
    VURL();
    VURL(const VURL& other);
    ~VURL() override;
    static VURL* New() { return new VURL(); }
    VURL* Copy() const override;

    virtual VURL& operator=(const VURL& other);
    // The same text, byte for byte.
    virtual bool operator==(const VURL& other) const;
    bool IsEqual(const VObject* other) const override;

    const VString& GetURLText() const { return m_text; }
    void SetURLText(const char* text) { m_text = text; }

    // "file:///" + path, then every '\' becomes '/'. Always true.
    bool InitWithFilePath(const char* path);
    // Hands the URL to the desktop's default handler. Linux: true whether or
    // not that succeeds. Windows: false for an empty URL, one the check
    // refuses or one the shell did not take.
    bool OpenURLWithDefaultBrowser();
    // With a base: the file name appended to it as a path component, taken as
    // a file path when the base is an existing folder and as a web address
    // otherwise. Without one: the file name as a file path. Answers what the
    // open answered, false when an exception stopped it (logged with both
    // arguments).
    static bool OpenURLWithDefaultBrowser(const char* base, const char* fileName);

#ifdef _WIN32
    // The shell's open of a URL (UTF-16): ShellExecuteW's answer as a number,
    // above 31 when the shell took it.
    using ShellExecuteFunction = std::function<intptr_t(const wchar_t* url)>;
    // Replaces it (empty: the system's ShellExecuteW, no owner window);
    // answers the one it replaces. User-interface thread only.
    static ShellExecuteFunction SetShellExecuteFunction(ShellExecuteFunction shell);
    // Why the shell answered a code of 31 or less; empty for codes without one.
    static const char* ShellErrorReason(intptr_t code);
#endif

private:
    VString m_text;
};

} // namespace VFoundation

using VFoundation::VURL;
