#pragma once
// A URL, and opening it (a web address, or a local file or folder) with the
// user's default application. Registering the class initialises the HTTP
// client library (libcurl) for the process.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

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
    // Hands the URL to the desktop's default handler; true whether or not
    // that succeeds.
    bool OpenURLWithDefaultBrowser();
    // With a base: the file name appended to it as a path component, taken as
    // a file path when the base is an existing folder and as a web address
    // otherwise. Without one: the file name as a file path. False only when
    // an exception stopped it (logged with both arguments).
    static bool OpenURLWithDefaultBrowser(const char* base, const char* fileName);

private:
    VString m_text;
};

} // namespace VFoundation

using VFoundation::VURL;
