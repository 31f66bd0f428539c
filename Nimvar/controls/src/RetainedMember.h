#pragma once
// The library's setters of retained members (the object already held
// changes nothing; otherwise the new one is retained and the old released)
// and the class-wide strings that class set-ups make and tear-downs release.

#include "VFoundation/VString.h"

#include <cstddef>

namespace VCtrl {

// Stores the value in the member; the old object is released after the
// member is set, so its destruction already sees the new value.
template <class T>
void ExchangeRetained(T*& member, T* value)
{
    if (value == member)
        return;
    if (value != nullptr)
        value->Retain();
    T* previous = member;
    member = value;
    if (previous != nullptr)
        previous->Release();
}

// Releases the member and leaves it null.
template <class T>
void ReleaseRetained(T*& member)
{
    ExchangeRetained<T>(member, nullptr);
}

// One class-wide string and its text.
struct ClassString
{
    VString** slot;
    const char* text;
};

inline void MakeClassStrings(const ClassString* strings, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        *strings[i].slot = VString::NewString(strings[i].text);
}

inline void ReleaseClassStrings(const ClassString* strings, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ReleaseRetained(*strings[i].slot);
}

template <size_t N>
void MakeClassStrings(const ClassString (&strings)[N])
{
    MakeClassStrings(strings, N);
}

template <size_t N>
void ReleaseClassStrings(const ClassString (&strings)[N])
{
    ReleaseClassStrings(strings, N);
}

} // namespace VCtrl
