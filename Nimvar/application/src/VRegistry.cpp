/*
 * Keeps string and integer settings in PreferenceStore, addressed either by a key under the
 * registry's own root or by an absolute path. The member operations use m_keyRoot as the domain
 * and the current-user scope; the absolute ones first split the path into domain and key and let
 * the caller pick the scope. Both routes check the names before the store is touched, since the
 * store leaves that to its caller. Writes return nothing, and a refused name shows up only in the
 * trace; reads fall back to a default or an empty string.
 */
#include "application/VRegistry.h"

#include "VPreferenceStore.h"

#include "VFoundation/VLog.h"

#include <charconv>
#include <cstring>
#include <string>

namespace VApplication {

namespace {

// Longest absolute key path accepted, in bytes.
constexpr size_t kMaxAbsolutePathLength = 2047;

// Tests for a null buffer only, so an empty string that has a buffer still counts as text and can
// be stored.
bool HasText(const VString& text)
{
    return text.Buffer() != nullptr;
}

// A name may not reach outside the store's folder nor break its files.
bool CheckName(const char* name)
{
    if (VRegistry::IsValidName(name))
        return true;
    VLog::Trace("Error creating OSX key! [%s]\n", name != nullptr ? name : "");
    return false;
}

// Accepts only a whole decimal int32. std::from_chars takes a minus sign but no plus, hence the
// skip: "+42" gives 42, while "42x" fails because parsing stops before the x, and "2147483648"
// fails as out of range. On failure number keeps its value.
bool ParseInteger(const std::string& text, int32_t& number)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    int32_t parsed = 0;
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        return false;
    number = parsed;
    return true;
}

void WriteValue(const VString& domain, const VString& key, PreferenceStore::Scope scope,
                const PreferenceStore::Value& value)
{
    if (!CheckName(domain.Buffer()) || !CheckName(key.Buffer()))
        return;
    PreferenceStore::Write(domain.Buffer(), key.Buffer(), scope, value);
}

bool ReadValue(const VString& domain, const VString& key, PreferenceStore::Scope scope,
               PreferenceStore::Value& value)
{
    if (!CheckName(domain.Buffer()) || !CheckName(key.Buffer()))
        return false;
    return PreferenceStore::Read(domain.Buffer(), key.Buffer(), scope, value);
}

} // namespace

bool VRegistry::IsValidName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    // Two adjacent dots are refused anywhere, so "a..b" fails while "com.maker.app" passes. This
    // also catches empty parts in the names SplitAbsoluteKeyPath joins with dots.
    if (std::strstr(name, "..") != nullptr)
        return false;
    for (const char* c = name; *c != 0; ++c) {
        // Where char is signed, bytes of 0x80 and up would be negative without this cast and be
        // refused as control characters; UTF-8 names depend on it.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// ---- member operations: the key root's domain, the current user

void VRegistry::WriteStringForKey(const VString& key, const VString& value, bool)
{
    if (!HasText(key) || !HasText(value))
        return;
    PreferenceStore::Value stored;
    stored.text = value.Buffer();
    WriteValue(*m_keyRoot, key, PreferenceStore::Scope::kCurrentUser, stored);
}

void VRegistry::WriteIntegerForKey(const VString& key, int32_t value, bool)
{
    if (!HasText(key))
        return;
    PreferenceStore::Value stored;
    stored.isInteger = true;
    stored.number = value;
    WriteValue(*m_keyRoot, key, PreferenceStore::Scope::kCurrentUser, stored);
}

void VRegistry::ReadStringForKey(const VString& key, const VString& defaultValue, VString& result, bool)
{
    // Set first, so that each early return below leaves the default in result.
    result = defaultValue;
    if (!HasText(key))
        return;
    PreferenceStore::Value stored;
    if (!ReadValue(*m_keyRoot, key, PreferenceStore::Scope::kCurrentUser, stored))
        return;
    if (stored.isInteger)
        result = static_cast<int>(stored.number);
    else
        result = stored.text.c_str();
}

VString VRegistry::ReadStringForKey(const VString& key, const VString& defaultValue, bool unused)
{
    VString result;
    ReadStringForKey(key, defaultValue, result, unused);
    return result;
}

int32_t VRegistry::ReadIntegerForKey(const VString& key, int32_t defaultValue, bool)
{
    if (!HasText(key))
        return defaultValue;
    // Checked here rather than through ReadValue, whose false would not tell a bad name from a
    // missing value: a bad name has to return before the write-back below.
    if (!CheckName(m_keyRoot->Buffer()) || !CheckName(key.Buffer()))
        return defaultValue;
    PreferenceStore::Value stored;
    if (PreferenceStore::Read(m_keyRoot->Buffer(), key.Buffer(), PreferenceStore::Scope::kCurrentUser, stored)) {
        if (stored.isInteger)
            return stored.number;
        // Text that holds a number, such as "12", is converted on the way out; the stored entry
        // stays text.
        int32_t number = 0;
        if (ParseInteger(stored.text, number))
            return number;
    }
    // Nothing usable there: the default becomes the stored value.
    WriteIntegerForKey(key, defaultValue);
    return defaultValue;
}

// ---- absolute key paths

bool VRegistry::SplitAbsoluteKeyPath(const VString& path, VString& domain, VString& key)
{
    // "Maker/App/Audio/Rate" becomes domain "com.Maker.App" and key "Audio.Rate". Both outputs are
    // left untouched on failure.
    if (!HasText(path) || path.Length() > kMaxAbsolutePathLength)
        return false;
    std::string components[3];
    int count = 0;
    std::string rest;
    const std::string text(path.Buffer(), path.Length());
    size_t start = 0;
    // The <= lets a trailing slash yield a last, empty component: "A/B/" counts three and gives an
    // empty key, which CheckName then refuses.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string component = text.substr(start, end - start);
        if (count < 2) {
            components[count] = component;
        } else {
            if (count > 2)
                rest += '.';
            rest += component;
        }
        ++count;
        start = end + 1;
    }
    // "A/B" counts two, so it names a domain without a key.
    if (count < 3)
        return false;
    domain.Format("%s.%s.%s", "com", components[0].c_str(), components[1].c_str());
    key = rest.c_str();
    return true;
}

void VRegistry::WriteStringForKeyAbsolute(const VString& path, const VString& value, bool currentUser)
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    if (!HasText(value))
        return;
    VString domain;
    VString key;
    if (!SplitAbsoluteKeyPath(path, domain, key)) {
        VLog::Trace("Error creating OSX key! [%s]\n", path.Buffer() != nullptr ? path.Buffer() : "");
        return;
    }
    PreferenceStore::Value stored;
    stored.text = value.Buffer();
    WriteValue(domain, key, currentUser ? PreferenceStore::Scope::kCurrentUser : PreferenceStore::Scope::kAnyUser,
               stored);
}

void VRegistry::ReadStringForKeyAbsolute(const VString& path, VString& result, bool currentUser)
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    // Cleared before the split, so a bad path, a refused name and a missing value all give an
    // empty string.
    result = "";
    VString domain;
    VString key;
    if (!SplitAbsoluteKeyPath(path, domain, key)) {
        VLog::Trace("Error creating OSX key! [%s]\n", path.Buffer() != nullptr ? path.Buffer() : "");
        return;
    }
    PreferenceStore::Value stored;
    if (!ReadValue(domain, key,
                   currentUser ? PreferenceStore::Scope::kCurrentUser : PreferenceStore::Scope::kAnyUser, stored))
        return;
    if (stored.isInteger)
        result = static_cast<int>(stored.number);
    else
        result = stored.text.c_str();
}

// ---- what this store does not keep: answered as if nothing were stored

void VRegistry::WriteDoubleForKey(const VString&, double, bool) {}

double VRegistry::ReadDoubleForKey(const VString&, double defaultValue, bool)
{
    return defaultValue;
}

// Takes no action and reports false, so entries written through the operations above stay
// readable.
bool VRegistry::DeleteKey(const VString&, bool)
{
    return false;
}

bool VRegistry::DeleteValue(const VString&, bool)
{
    return false;
}

void VRegistry::DeleteValueAbsolute(const VString&, bool) {}

std::map<VString, VString> VRegistry::ReadStringValuesForKeyAbsolute(const VString&, bool)
{
    return std::map<VString, VString>();
}

bool VRegistry::ReadKeyIntoDictionary(VDictionary&, const VString&)
{
    return false;
}

bool VRegistry::ReadValuesIntoDictionary(VDictionary&, const VString&)
{
    return false;
}

void VRegistry::WriteDictionaryToKey(const VDictionary&, const VString&) {}

} // namespace VApplication
