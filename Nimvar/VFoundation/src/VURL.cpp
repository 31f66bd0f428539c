/*
 * Holds a URL as text, compares and copies it, and opens it in the default browser. The static
 * open method builds a temporary URL from a base and a file name, either as a file URL or as plain
 * text, and passes it to the member overload. Class initialisation also sets up libcurl for the
 * process.
 */
#include "VFoundation/VURL.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"

#include <curl/curl.h>

#include <cstring>

namespace VFoundation {

V_DEFINE_CLASS(VURL, VObject)

void VURL::InitializeClass()
{
    // Counted by libcurl; its result is not needed here.
    curl_global_init(CURL_GLOBAL_ALL);
}

// No global clean-up: other code in the host process may still use libcurl.
void VURL::UninitializeClass() {}

VURL::VURL() : VObject(TheClass()) {}

VURL::VURL(const VURL& other) : VObject(other), m_text(other.m_text) {}

VURL::~VURL() = default;

VURL* VURL::Copy() const
{
    return new VURL(*this);
}

VURL& VURL::operator=(const VURL& other)
{
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

bool VURL::operator==(const VURL& other) const
{
    // The length test comes first so that memcmp stays within both buffers. The match is bytewise,
    // so case matters.
    return m_text.Length() == other.m_text.Length() &&
           std::memcmp(m_text.Buffer(), other.m_text.Buffer(), m_text.Length()) == 0;
}

bool VURL::IsEqual(const VObject* other) const
{
    return other != nullptr && other->Class() == Class() && *this == *static_cast<const VURL*>(other);
}

bool VURL::InitWithFilePath(const char* path)
{
    m_text = "file:///";
    m_text.Append(path != nullptr ? path : "");
    m_text.ReplaceCharWithChar('\\', '/');
    return true;
}

bool VURL::OpenURLWithDefaultBrowser(const char* base, const char* fileName)
{
    try {
        VURL url;
        if (base != nullptr) {
            VString joined(base);
            joined.AppendPathComponent(fileName);
            // A base that exists as a directory makes a file URL; any other base is taken to be a
            // URL already.
            if (VFileManager::DirectoryExistsAtPath(VString(base)))
                url.InitWithFilePath(joined.Buffer());
            else
                url.SetURLText(joined.Buffer());
        } else {
            url.InitWithFilePath(fileName);
        }
        return url.OpenURLWithDefaultBrowser();
    } catch (...) {
        VLog::Trace("Exception in VURL::OpenURLWithDefaultBrowser\n");
        VLog::Trace("  urlBasePath: %s\n", base != nullptr ? base : "NULL");
        VLog::Trace("  urlFileName: %s\n", fileName != nullptr ? fileName : "NULL");
        return false;
    }
}

} // namespace VFoundation
