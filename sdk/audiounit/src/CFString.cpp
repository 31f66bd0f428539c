/*
 * Strings kept as immutable UTF-16 units, with conversion from and to bytes left to DecodeText and
 * EncodeText. Creation from bytes or a C string decodes first and gives null on malformed input,
 * while creation from characters copies the units unchecked. Lengths, indexes and ranges count
 * UTF-16 units, so a character above U+FFFF takes two. Literals take a separate path through a
 * shared table of immortal objects.
 */
#include <CoreFoundation/CFString.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "CFObject.h"
#include "CFStringEncoding.h"

struct __CFString : AudioUnitStandIn::CFObject
{
    __CFString(std::u16string text, bool immortal = false)
        : CFObject(AudioUnitStandIn::kStringTypeId, immortal), units(std::move(text))
    {
    }
    bool Equals(const CFObject& other) const override { return units == static_cast<const __CFString&>(other).units; }
    CFHashCode Hash() const override { return std::hash<std::u16string>()(units); }

    std::u16string units;
};

namespace {

const __CFString* StringOf(CFStringRef string)
{
    return AudioUnitStandIn::As<__CFString>(string, AudioUnitStandIn::kStringTypeId);
}

CFStringRef NewString(std::u16string text)
{
    return new __CFString(std::move(text));
}

}  // namespace

CFTypeID CFStringGetTypeID(void)
{
    return AudioUnitStandIn::kStringTypeId;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean)
{
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0))
        return nullptr;
    std::u16string text;
    // A failed decode can leave part of the text in the local buffer, which is dropped here.
    if (!AudioUnitStandIn::DecodeText(bytes, static_cast<size_t>(numBytes), encoding, text))
        return nullptr;
    return NewString(std::move(text));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding)
{
    if (cStr == nullptr)
        return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), static_cast<CFIndex>(std::strlen(cStr)),
                                   encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (chars == nullptr && numChars > 0))
        return nullptr;
    // Surrogate pairs are not checked; a lone surrogate is stored as it is and makes a later UTF-8
    // conversion fail.
    return NewString(std::u16string(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars)));
}

// Makes a separate object even from a literal, so the caller has a new reference to release.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString)
{
    const __CFString* string = StringOf(theString);
    return string == nullptr ? nullptr : NewString(string->units);
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    const __CFString* string = StringOf(theString);
    return string == nullptr ? 0 : static_cast<CFIndex>(string->units.size());
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx)
{
    const __CFString* string = StringOf(theString);
    // An out-of-range index gives 0, which looks the same as a stored U+0000; compare with
    // CFStringGetLength to tell them apart.
    if (string == nullptr || idx < 0 || static_cast<size_t>(idx) >= string->units.size())
        return 0;
    return string->units[static_cast<size_t>(idx)];
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    const __CFString* string = StringOf(theString);
    if (string == nullptr || buffer == nullptr || range.location < 0 || range.length < 0 ||
        static_cast<size_t>(range.location + range.length) > string->units.size())
        return;
    // The range counts units but memcpy counts bytes: 3 units copy 6 bytes.
    std::memcpy(buffer, string->units.data() + range.location, static_cast<size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    const __CFString* string = StringOf(theString);
    if (string == nullptr || buffer == nullptr || bufferSize <= 0)
        return false;
    std::string bytes;
    // The terminator must fit too, so "abc" needs a bufferSize of 4. Encoding goes to a temporary,
    // so on failure the caller's buffer is unchanged.
    if (!AudioUnitStandIn::EncodeText(string->units, encoding, bytes) ||
        bytes.size() + 1 > static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return true;
}

// The object holds UTF-16 and no byte form a pointer could refer to, so callers have to copy
// through CFStringGetCString.
const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding)
{
    return nullptr;
}

// Leaves out the terminating NUL; a buffer for CFStringGetCString needs one byte more, which the
// callers in CFURL.cpp add.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (length < 0)
        return kCFNotFound;
    // A UTF-16 unit takes at most 3 UTF-8 bytes (a pair takes 4 for 2 units).
    return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions)
{
    const __CFString* a = StringOf(theString1);
    const __CFString* b = StringOf(theString2);
    // Working on copies lets the folding below change units without touching the string objects. A
    // null reference compares as empty text.
    std::u16string left = a != nullptr ? a->units : std::u16string();
    std::u16string right = b != nullptr ? b->units : std::u16string();
    if (compareOptions & kCFCompareCaseInsensitive) {
        // Folds A to Z alone; accented letters keep their case.
        for (std::u16string* text : {&left, &right})
            for (char16_t& unit : *text)
                if (unit >= u'A' && unit <= u'Z')
                    unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    // Order is by unit value: "Z" (0x5A) sorts before "a" (0x61), but after it once folded to "z"
    // (0x7A).
    const int order = left.compare(right);
    return order < 0 ? kCFCompareLessThan : (order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    // One immortal object per literal text, kept for the process's life.
    static std::mutex s_mutex;
    // The map is allocated and not deleted, so literals stay valid while static objects are
    // destroyed at exit.
    static std::map<std::string, std::unique_ptr<__CFString>>* s_constants =
        new std::map<std::string, std::unique_ptr<__CFString>>();
    if (cStr == nullptr)
        return nullptr;
    // The lock spans both lookup and insertion, so two threads asking for the same text get the
    // same object.
    std::lock_guard<std::mutex> lock(s_mutex);
    auto found = s_constants->find(cStr);
    if (found != s_constants->end())
        return found->second.get();
    std::u16string text;
    // Bytes that are not UTF-8 are read again as Mac Roman, which maps every byte value and so
    // succeeds. DecodeText clears text first, so nothing of the failed attempt remains.
    if (!AudioUnitStandIn::DecodeText(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), kCFStringEncodingUTF8,
                                      text))
        AudioUnitStandIn::DecodeText(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr),
                                     kCFStringEncodingMacRoman, text);
    auto made = std::make_unique<__CFString>(std::move(text), true);
    // Taken before the move into the map, which leaves made null.
    const __CFString* result = made.get();
    s_constants->emplace(cStr, std::move(made));
    return result;
}
