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
// characters, an empty name) are refused. The Linux form keeps no doubles,
// sub-keys or dictionaries: those operations answer as if nothing were stored.
//
// On Windows the key root is a registry key such as "Software\Orvandel\Brontel"
// and a key names a value directly under it; the trailing flag chooses the
// hive: true HKEY_CURRENT_USER, false HKEY_LOCAL_MACHINE. Strings are REG_SZ,
// integers REG_DWORD, doubles REG_SZ texts with eight decimals. Missing keys
// and values give the default; failed writes change nothing.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <map>

class VDictionary;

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
    // The same on the root made of the maker and module names of the
    // application ("Software\<maker>\<module>" on Windows, "com.<maker>.<module>" on Linux).
    static bool InitApplicationRegistry();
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
    // A double as the text "%.8lf"; reading converts the text (0 for text
    // that is no number).
    void WriteDoubleForKey(const VString& key, double value, bool currentUser = true);
    double ReadDoubleForKey(const VString& key, double defaultValue, bool currentUser = true);
    // Deletes the sub-key of that name under the root (it must have none of
    // its own), or the value; true when deleted.
    bool DeleteKey(const VString& key, bool currentUser = true);
    bool DeleteValue(const VString& key, bool currentUser = true);

    // Absolute key paths "c1/c2/c3/.../cn": domain "com.c1.c2", key
    // "c3. ... .cn". currentUser false addresses the machine-wide value.
    // A path of fewer than three components or over 2047 bytes is refused.
    static void WriteStringForKeyAbsolute(const VString& path, const VString& value, bool currentUser);
    static void ReadStringForKeyAbsolute(const VString& path, VString& result, bool currentUser);
    // Windows: the key "Software\c1\...\c(n-1)" and the value cn. A missing
    // key is made, empty; the value is deleted.
    static void DeleteValueAbsolute(const VString& path, bool currentUser);
    // Windows: every string value of the key "Software\c1\...\cn" by name.
    static std::map<VString, VString> ReadStringValuesForKeyAbsolute(const VString& path, bool currentUser);

    // Windows, machine-wide hive, key paths below it. Reading stores each
    // sub-key's dictionary under the sub-key's full path and each value
    // (REG_DWORD as VValue, REG_SZ as VString) under its name; writing makes
    // a sub-key for each dictionary entry, named by the entry's key.
    static bool ReadKeyIntoDictionary(VDictionary& dictionary, const VString& keyPath);
    static bool ReadValuesIntoDictionary(VDictionary& dictionary, const VString& keyPath);
    static void WriteDictionaryToKey(const VDictionary& dictionary, const VString& keyPath);

#ifndef _WIN32
    // Splits an absolute key path; false when it is refused.
    static bool SplitAbsoluteKeyPath(const VString& path, VString& domain, VString& key);
    // Whether a domain or key name may be used.
    static bool IsValidName(const char* name);
#endif

private:
    VString* m_keyRoot;

    static VRegistry* ms_theRegistry;
};

} // namespace VApplication
