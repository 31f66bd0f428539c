/*
 * Keeps strings, 32-bit integers and doubles in the Windows registry and moves whole key trees
 * between the machine hive and dictionaries. Keys are addressed in three ways: names under the
 * object's root key, '/'-separated paths below "Software", and backslash paths in the machine hive
 * for the dictionary walks. Each call converts its names to UTF-16 and opens its own keys through
 * OpenKey, whose destructor closes them, so no handle outlives a call. The value types are strict:
 * a string read does not find an integer, nor the reverse, and doubles travel as text.
 */
#include "application/VRegistry.h"

#include "VFoundation/VCLocale.h"
#include "VFoundation/VDictionary.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VValue.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace VApplication {

namespace {

// The longest absolute key accepted, in bytes.
constexpr size_t kMaxAbsoluteKeyLength = 2047;
// What the member reads take: 259 characters and the terminator.
constexpr DWORD kMemberStringBytes = 520;
// What the absolute reads take: 2047 characters and the terminator.
constexpr DWORD kAbsoluteStringBytes = 4096;
// Names of sub-keys and values met by the dictionary walks, and their data.
constexpr DWORD kDictionaryNameCharacters = 16383;
// In bytes, unlike the name limit above, which counts characters.
constexpr DWORD kDictionaryDataBytes = 16383;
// Names and data met by the listing of string values.
constexpr DWORD kListingNameCharacters = 2048;
// In bytes: room for 1023 characters and the terminator.
constexpr DWORD kListingDataBytes = 2048;

HKEY Hive(bool currentUser)
{
    return currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The UTF-16 form of a name, from a private copy: the application registry's
// root may be read on several threads at once. False for text that is not UTF-8.
bool WideName(const VString& text, std::wstring& wide)
{
    const VString copy(text);
    wide = copy.GetUTF16String();
    // An empty result means a failed conversion only when the source had text. An empty name is
    // valid, since the registry uses it for a key's default value.
    return !wide.empty() || copy.Length() == 0;
}

// Closes the key when it goes.
class OpenKey
{
public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    // A copy would close the same handle twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    // Fails when the key does not exist and creates nothing. Neither Open nor Create closes a
    // handle already held, so an object serves for one successful call.
    bool Open(HKEY hive, const std::wstring& path, REGSAM access)
    {
        return ::RegOpenKeyExW(hive, path.c_str(), 0, access, &m_key) == ERROR_SUCCESS;
    }
    // Opens the key if it exists, otherwise makes it together with any missing keys along the
    // path.
    bool Create(HKEY hive, const std::wstring& path, REGSAM access)
    {
        return ::RegCreateKeyExW(hive, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &m_key,
                                 nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The registry counts bytes and expects the terminator among them: "abc" is stored as (3 + 1) * 2
// = 8 bytes.
bool SetString(HKEY key, const std::wstring& name, const std::wstring& text)
{
    return ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The bits are stored unchanged, so -1 goes in as 0xFFFFFFFF and the cast in ReadIntegerForKey
// turns it back into -1.
bool SetInteger(HKEY key, const std::wstring& name, int32_t value)
{
    const DWORD data = static_cast<DWORD>(value);
    return ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) ==
           ERROR_SUCCESS;
}

// A REG_SZ value of at most capacity bytes (terminator included) in UTF-8;
// false when it is missing, longer, of another type or not convertible.
bool QueryString(HKEY key, const std::wstring& name, DWORD capacity, VString& result)
{
    // Zeroed and one character longer, so that data stored without its
    // terminator still ends.
    std::vector<wchar_t> text(capacity / sizeof(wchar_t) + 1, 0);
    DWORD type = 0;
    // Goes in as the room offered and comes back as the bytes stored. The buffer is one character
    // larger than what is offered: 520 bytes give 261 characters. A longer value makes the query
    // fail, so text is never cut short.
    DWORD size = capacity;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return false;
    VString converted;
    VString::VStringFromUTF16(text.data(), converted);
    // Text that was there but converted to nothing is a failed conversion; a stored empty string
    // has a zero first character and passes.
    if (converted.IsEmpty() && text[0] != 0)
        return false;
    // Assigned only on success, so on every failure the caller's string keeps what it held.
    result = converted;
    return true;
}

// "Software", then a backslash and each component of the '/'-separated path;
// the last component is left out (and given as the value name) unless the
// whole path names the key.
bool AbsoluteKey(const VString& path, bool lastIsValue, std::wstring& key, std::wstring& valueName)
{
    // With lastIsValue, "Vendor/App/Size" gives the key "Software\Vendor\App" and the value name
    // "Size"; without it, all three components go into the key and the value name is empty.
    std::string components(path.Buffer(), path.Length());
    std::string text = "Software";
    std::string last;
    size_t start = 0;
    for (;;) {
        const size_t end = components.find('/', start);
        const std::string component = components.substr(start, end == std::string::npos ? end : end - start);
        // A path without any '/' ends here in the first round: the value then lies directly under
        // "Software".
        if (end == std::string::npos && lastIsValue) {
            last = component;
            break;
        }
        text += '\\';
        text += component;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Counts the UTF-8 bytes of the key, "Software" included; the value name is not part of the
    // sum.
    if (text.size() > kMaxAbsoluteKeyLength)
        return false;
    return WideName(VString(text.c_str()), key) && WideName(VString(last.c_str()), valueName);
}

VString ChildPath(const VString& path, const wchar_t* name)
{
    VString child;
    VString::VStringFromUTF16(name, child);
    return path + "\\" + child;
}

} // namespace

// ---- values under the root

void VRegistry::WriteStringForKey(const VString& key, const VString& value, bool currentUser)
{
    // Text that does not convert, or a root that cannot be opened, drops the write; the caller is
    // not told.
    std::wstring root, name, text;
    if (!WideName(*m_keyRoot, root) || !WideName(key, name) || !WideName(value, text))
        return;
    OpenKey opened;
    // Creating rather than opening lets the first write make the root key.
    if (opened.Create(Hive(currentUser), root, KEY_WRITE))
        SetString(opened.Get(), name, text);
}

// Stored as a REG_DWORD, which ReadIntegerForKey finds and ReadStringForKey answers with its
// default.
void VRegistry::WriteIntegerForKey(const VString& key, int32_t value, bool currentUser)
{
    std::wstring root, name;
    if (!WideName(*m_keyRoot, root) || !WideName(key, name))
        return;
    OpenKey opened;
    if (opened.Create(Hive(currentUser), root, KEY_WRITE))
        SetInteger(opened.Get(), name, value);
}

// Doubles are stored as text with eight decimals, so 1.5 becomes "1.50000000" and anything finer
// is rounded away. The inner block ends the locale scope before the registry is touched.
void VRegistry::WriteDoubleForKey(const VString& key, double value, bool currentUser)
{
    VString text;
    {
        const VFoundation::VCLocaleScope cLocale;
        text.Format("%.8lf", value);
    }
    WriteStringForKey(key, text, currentUser);
}

// The result is set on every path. The chained conditions matter: the key is opened only once both
// names have converted, and queried only once it is open. A text too long for kMemberStringBytes
// counts as missing and gives the default.
void VRegistry::ReadStringForKey(const VString& key, const VString& defaultValue, VString& result, bool currentUser)
{
    std::wstring root, name;
    OpenKey opened;
    VString stored;
    if (WideName(*m_keyRoot, root) && WideName(key, name) && opened.Open(Hive(currentUser), root, KEY_READ) &&
        QueryString(opened.Get(), name, kMemberStringBytes, stored))
        result = stored;
    else
        result = defaultValue;
}

VString VRegistry::ReadStringForKey(const VString& key, const VString& defaultValue, bool currentUser)
{
    VString result;
    ReadStringForKey(key, defaultValue, result, currentUser);
    return result;
}

int32_t VRegistry::ReadIntegerForKey(const VString& key, int32_t defaultValue, bool currentUser)
{
    std::wstring root, name;
    OpenKey opened;
    if (!WideName(*m_keyRoot, root) || !WideName(key, name) || !opened.Open(Hive(currentUser), root, KEY_READ))
        return defaultValue;
    DWORD value = 0;
    DWORD type = 0;
    // A value longer than four bytes fails the query and a shorter one is caught by the size test
    // below, so a partly filled number is never returned.
    DWORD size = sizeof(value);
    if (::RegQueryValueExW(opened.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return defaultValue;
    return static_cast<int32_t>(value);
}

// The default takes the same path through text as a stored number, so it too comes back with eight
// decimals: a default of 1/3 is handed on as "0.33333333".
double VRegistry::ReadDoubleForKey(const VString& key, double defaultValue, bool currentUser)
{
    VString defaultText;
    {
        const VFoundation::VCLocaleScope cLocale;
        defaultText.Format("%.8lf", defaultValue);
    }
    return ReadStringForKey(key, defaultText, currentUser).ValueAsDouble();
}

bool VRegistry::DeleteKey(const VString& key, bool currentUser)
{
    std::wstring root, name;
    // An empty name would name the root itself.
    if (key.Length() == 0 || !WideName(*m_keyRoot, root) || !WideName(key, name))
        return false;
    OpenKey opened;
    // RegDeleteKeyW removes the key with its values but refuses one that still has sub-keys; that
    // case returns false.
    return opened.Open(Hive(currentUser), root, KEY_READ) && ::RegDeleteKeyW(opened.Get(), name.c_str()) == ERROR_SUCCESS;
}

// Unlike DeleteKey, this accepts an empty name, which stands for the root key's default value. The
// root is opened, not created, so a missing one gives false.
bool VRegistry::DeleteValue(const VString& key, bool currentUser)
{
    std::wstring root, name;
    if (!WideName(*m_keyRoot, root) || !WideName(key, name))
        return false;
    OpenKey opened;
    return opened.Open(Hive(currentUser), root, KEY_SET_VALUE) &&
           ::RegDeleteValueW(opened.Get(), name.c_str()) == ERROR_SUCCESS;
}

// ---- absolute paths below "Software"

void VRegistry::ReadStringForKeyAbsolute(const VString& path, VString& result, bool currentUser)
{
    // There is no default here: when the key or value cannot be read, the result keeps its earlier
    // content and only a trace line tells. Callers that need a fallback put it into the result
    // first.
    std::wstring key, name;
    OpenKey opened;
    if (!AbsoluteKey(path, true, key, name) || !opened.Open(Hive(currentUser), key, KEY_READ)) {
        VLog::Trace("VRegistry::ReadStringForKeyAbsolute: Registry read error, key not found.");
        return;
    }
    if (!QueryString(opened.Get(), name, kAbsoluteStringBytes, result))
        VLog::Trace("VRegistry::ReadStringForKeyAbsolute: Registry read error, value not found.");
}

void VRegistry::WriteStringForKeyAbsolute(const VString& path, const VString& value, bool currentUser)
{
    std::wstring key, name, text;
    OpenKey opened;
    if (!AbsoluteKey(path, true, key, name) || !WideName(value, text) ||
        !opened.Create(Hive(currentUser), key, KEY_WRITE)) {
        VLog::Trace("VRegistry::WriteStringForKeyAbsolute: Registry read error, key not found.");
        return;
    }
    SetString(opened.Get(), name, text);
}

void VRegistry::DeleteValueAbsolute(const VString& path, bool currentUser)
{
    std::wstring key, name;
    OpenKey opened;
    if (!AbsoluteKey(path, true, key, name) || !opened.Create(Hive(currentUser), key, KEY_WRITE)) {
        VLog::Trace("VRegistry::DeleteValueAbsolute: Registry read error, key not found.");
        return;
    }
    ::RegDeleteValueW(opened.Get(), name.c_str());
}

// Here the whole path names the key. An empty map can mean a path that was refused, a key that
// could not be opened, or a key without string values.
std::map<VString, VString> VRegistry::ReadStringValuesForKeyAbsolute(const VString& path, bool currentUser)
{
    std::map<VString, VString> values;
    std::wstring key, unused;
    OpenKey opened;
    if (!AbsoluteKey(path, false, key, unused) || !opened.Create(Hive(currentUser), key, KEY_READ))
        return values;
    std::vector<wchar_t> name(kListingNameCharacters + 1);
    std::vector<wchar_t> data(kListingDataBytes / sizeof(wchar_t) + 1);
    for (DWORD index = 0;; ++index) {
        // Data may be stored without its terminator; without this reset the tail of the previous
        // value would show behind a shorter one.
        std::fill(data.begin(), data.end(), 0);
        // Both lengths are overwritten with the sizes found, so they must be set again each round
        // or the next value would meet too small a buffer.
        DWORD nameLength = kListingNameCharacters;
        DWORD dataSize = kListingDataBytes;
        DWORD type = 0;
        if (::RegEnumValueW(opened.Get(), index, name.data(), &nameLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(data.data()), &dataSize) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        VString valueName;
        VString text;
        VString::VStringFromUTF16(name.data(), valueName);
        VString::VStringFromUTF16(data.data(), text);
        // The key's default value, if set, appears under the empty name.
        values[valueName] = text;
    }
    return values;
}

// ---- dictionaries, machine-wide

bool VRegistry::ReadKeyIntoDictionary(VDictionary& dictionary, const VString& keyPath)
{
    // Walks depth first: each sub-key becomes a nested dictionary, then the key's own values join
    // the same dictionary. False means that this key could not be opened; a failure further down
    // is not passed up.
    std::wstring key;
    OpenKey opened;
    if (!WideName(keyPath, key) || !opened.Open(HKEY_LOCAL_MACHINE, key, KEY_READ))
        return false;
    std::vector<wchar_t> name(kDictionaryNameCharacters + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = kDictionaryNameCharacters + 1;
        const LONG status =
            ::RegEnumKeyExW(opened.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        // The full path, not the bare name, is the child's key in the dictionary: sub-key "B" of
        // "A" is filed under "A\B", while values are filed under their bare names.
        const VString childPath = ChildPath(keyPath, name.data());
        VDictionary* child = new VDictionary();
        // The result is not looked at, so a sub-key that cannot be opened is still entered, as an
        // empty dictionary.
        ReadKeyIntoDictionary(*child, childPath);
        dictionary.SetObjectForKey(child, &childPath);
        // Gives up this function's own reference; the dictionary is counted on to hold one itself.
        child->Release();
    }
    ReadValuesIntoDictionary(dictionary, keyPath);
    return true;
}

bool VRegistry::ReadValuesIntoDictionary(VDictionary& dictionary, const VString& keyPath)
{
    std::wstring key;
    OpenKey opened;
    if (!WideName(keyPath, key) || !opened.Open(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE))
        return false;
    std::vector<wchar_t> name(kDictionaryNameCharacters + 1);
    std::vector<BYTE> data(kDictionaryDataBytes + sizeof(wchar_t));
    for (DWORD index = 0;; ++index) {
        std::fill(data.begin(), data.end(), 0);
        DWORD nameLength = kDictionaryNameCharacters + 1;
        DWORD dataSize = kDictionaryDataBytes;
        DWORD type = 0;
        const LONG status =
            ::RegEnumValueW(opened.Get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A value too large for the buffers is left out and the walk goes on to the next index.
        if (status != ERROR_SUCCESS)
            continue;
        VString valueName;
        VString::VStringFromUTF16(name.data(), valueName);
        // Only four-byte REG_DWORD and REG_SZ values are taken over; other types leave no entry.
        if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
            DWORD number = 0;
            // Copied rather than read through a cast pointer, since the buffer is declared as
            // plain bytes.
            std::memcpy(&number, data.data(), sizeof(number));
            VValue* value = new VValue(static_cast<int>(number));
            dictionary.SetObjectForKey(value, &valueName);
            value->Release();
        } else if (type == REG_SZ) {
            VString* text = VString::New();
            VString::VStringFromUTF16(reinterpret_cast<const wchar_t*>(data.data()), *text);
            dictionary.SetObjectForKey(text, &valueName);
            text->Release();
        }
    }
    return true;
}

// Adds to what the key already holds: entries of the same name are replaced, others stay. Failures
// are passed over silently, and an empty dictionary creates no key at this level.
void VRegistry::WriteDictionaryToKey(const VDictionary& dictionary, const VString& keyPath)
{
    std::wstring key;
    if (!WideName(keyPath, key))
        return;
    for (int index = 0; index < dictionary.Count(); ++index) {
        const VString* entryKey = dynamic_cast<const VString*>(dictionary.KeyAtIndex(index));
        const VObject* value = dictionary.ValueAtIndex(index);
        std::wstring name;
        // Only entries with a string key can name a value or sub-key; the rest are skipped.
        if (entryKey == nullptr || value == nullptr || !WideName(*entryKey, name))
            continue;
        // The sub-key is created before the recursion, so an empty child dictionary still leaves
        // its key behind. The same path is kept in two forms, UTF-16 for the registry call and
        // UTF-8 for the recursion.
        if (const VDictionary* child = dynamic_cast<const VDictionary*>(value)) {
            OpenKey created;
            const VString childPath = keyPath + "\\" + *entryKey;
            if (created.Create(HKEY_LOCAL_MACHINE, key + L"\\" + name, KEY_WRITE))
                WriteDictionaryToKey(*child, childPath);
            continue;
        }
        OpenKey opened;
        if (!opened.Create(HKEY_LOCAL_MACHINE, key, KEY_WRITE))
            continue;
        std::wstring text;
        // Objects that are neither a dictionary, a string nor a VValue are ignored.
        if (const VString* string = dynamic_cast<const VString*>(value)) {
            if (WideName(*string, text))
                SetString(opened.Get(), name, text);
        } else if (const VValue* number = dynamic_cast<const VValue*>(value)) {
            // Whatever number the VValue holds, it is written as an integer, the form
            // ReadValuesIntoDictionary turns back into a VValue.
            SetInteger(opened.Get(), name, number->GetValue().ValueAsInt());
        }
    }
}

} // namespace VApplication
