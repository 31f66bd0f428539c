#pragma once
// The platform's preference store as VRegistry uses it: string and integer
// values per domain and key, in a per-user and a machine-wide scope, each
// write persisted at once. Names are checked by the caller.

#include <cstdint>
#include <string>

namespace VApplication {
namespace PreferenceStore {

enum class Scope
{
    kCurrentUser,
    kAnyUser
};

struct Value
{
    bool isInteger = false;
    int32_t number = 0;
    std::string text;
};

// The value of the key; false when there is none. A current-user read that
// finds nothing looks in the machine-wide scope.
bool Read(const char* domain, const char* key, Scope scope, Value& value);
// Stores the value under the key; false when it could not be persisted (the
// stored values are then as they were).
bool Write(const char* domain, const char* key, Scope scope, const Value& value);

} // namespace PreferenceStore
} // namespace VApplication
