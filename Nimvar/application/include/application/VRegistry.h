#pragma once
// The persistent settings store: string and 32-bit integer values under a key
// in a preference domain (the key root, for example "com.Orvandel.Brontel").
//
// On Linux each domain is one file, "<domain>.prefs", in
// $XDG_CONFIG_HOME/Orvandel/ (default ~/.config/Orvandel/) for the current
// user, and in <first folder of $XDG_CONFIG_DIRS, default /etc/xdg>/Orvandel/
// for every user of the machine. A file is read afresh for every read and
// replaced (temporary file, then rename) by every write. Domain and key names
// that could leave the folder or break the file ("/", "\", "..", control
// characters, an empty name) are refused.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VApplication {

class VRegistry : public VObject
{
    V_DECLARE_CLASS(VRegistry)
public:
    explicit VRegistry(const VString& keyRoot);
    ~VRegistry() override;
    // Not creatable by name.
    static VRegistry* New() { return nullptr; }

    VRegistry(const VRegistry&) = delete;
    VRegistry& operator=(const VRegistry&) = delete;

    const VString& GetKeyRoot() const { return *m_keyRoot; }

    // The application-wide registry: made once with its root (false, and
    // nothing changes, when it exists already), released at library shut-down.
    static bool InitRegistryWithKeyRoot(const VString& keyRoot);
    static void ReleaseApplicationRegistry();
    // Null until InitRegistryWithKeyRoot.
    static VRegistry* GetApplicationRegistry() { return ms_theRegistry; }

    // Member operations on the current user's values of the key root's
    // domain; every write reaches the disk at once. The trailing flag is not used.
    void WriteStringForKey(const VString& key, const VString& value, bool unused = true);
    void WriteIntegerForKey(const VString& key, int32_t value, bool unused = true);
    void ReadStringForKey(const VString& key, const VString& defaultValue, VString& result, bool unused = true);
    VString ReadStringForKey(const VString& key, const VString& defaultValue, bool unused = true);
    // The stored integer; when the key holds none, the default is written
    // under it first and then returned.
    int32_t ReadIntegerForKey(const VString& key, int32_t defaultValue, bool unused = true);

    // Absolute key paths "c1/c2/c3/.../cn": domain "com.c1.c2", key
    // "c3. ... .cn". currentUser false addresses the machine-wide value.
    // A path of fewer than three components or over 2047 bytes is refused.
    static void WriteStringForKeyAbsolute(const VString& path, const VString& value, bool currentUser);
    static void ReadStringForKeyAbsolute(const VString& path, VString& result, bool currentUser);

    // Splits an absolute key path; false when it is refused.
    static bool SplitAbsoluteKeyPath(const VString& path, VString& domain, VString& key);
    // Whether a domain or key name may be used.
    static bool IsValidName(const char* name);

private:
    VString* m_keyRoot;

    static VRegistry* ms_theRegistry;
};

} // namespace VApplication
