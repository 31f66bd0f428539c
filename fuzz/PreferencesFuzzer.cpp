// The preference store's file reader: the input is the per-user file of the
// product's domain; every key it names is read, then one value is written.
//
// Properties beyond "no crash": a write keeps every other key's value as it
// read before, and the written key reads back the value written.

#include "FuzzSupport.h"

#include "VPreferenceStore.h"

#include "VFoundation/VString.h"

#include <sys/stat.h>

#include <iterator>
#include <set>
#include <utility>
#include <vector>
#include <string>

using namespace brontel::fuzz;
using VApplication::PreferenceStore::Read;
using VApplication::PreferenceStore::Scope;
using VApplication::PreferenceStore::Value;
using VApplication::PreferenceStore::Write;

namespace {

constexpr const char* kDomain = "com.Orvandel.Brontel";

// The keys the lines name (a line "s<TAB>key<TAB>..." or "i<TAB>key<TAB>...").
std::set<std::string> KeysNamed(const std::string& text)
{
    std::set<std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.size() > 2 && line[1] == '\t') {
            const size_t tab = line.find('\t', 2);
            const std::string key = line.substr(2, tab == std::string::npos ? std::string::npos : tab - 2);
            // Keys reach the store as C strings: one with a NUL inside names a shorter key.
            if (key.find('\0') == std::string::npos)
                keys.insert(key);
        }
        start = end + 1;
    }
    return keys;
}

std::string Show(bool found, const Value& value)
{
    if (!found)
        return "(none)";
    return value.isInteger ? "i " + std::to_string(value.number) : "s " + value.text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::mkdir((Sandbox() + "/config/Orvandel").c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    WriteSandboxFile("config/Orvandel/com.Orvandel.Brontel.prefs", data + 1, size - 1);

    std::set<std::string> keys = KeysNamed(text);
    // The written key: one the file names (picked by the first byte), or a new one.
    std::string written = "FuzzWritten";
    if (!keys.empty() && (data[0] & 0x80) != 0) {
        auto at = keys.begin();
        std::advance(at, data[0] % keys.size());
        // Names are the caller's to check: only a plain one is written.
        if (at->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
                std::string::npos &&
            !at->empty())
            written = *at;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& key : keys) {
        Value value;
        const bool found = Read(kDomain, key.c_str(), Scope::kCurrentUser, value);
        values.emplace_back(key, Show(found, value));
    }

    Value value;
    value.isInteger = (data[0] & 1) != 0;
    value.number = data[0] * 1000 - 7;
    // Values come from C strings: no NUL inside.
    for (char c : text.substr(0, 40))
        if (c != '\0')
            value.text += c;
    if (!Write(kDomain, written.c_str(), Scope::kCurrentUser, value))
        return 0;
    Value back;
    const bool found = Read(kDomain, written.c_str(), Scope::kCurrentUser, back);
    Check(found && Show(true, back) == Show(true, value), "a written value reads back differently",
          Show(true, value), Show(found, back));
    for (const auto& [key, shown] : values) {
        if (key == written)
            continue;
        Value now;
        const bool still = Read(kDomain, key.c_str(), Scope::kCurrentUser, now);
        Check(Show(still, now) == shown, ("a write changed another key: " + key).c_str(), shown, Show(still, now));
    }
    return 0;
}
