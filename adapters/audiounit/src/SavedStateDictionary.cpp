/*
 * Converts between the adapter's saved state and the property-list dictionary a host stores.
 * Writing makes the seven values first and builds the dictionary only when none is missing;
 * reading checks the version and the type of what it uses before handing out the chunk. The other
 * keys are written but not consulted when reading.
 */
#include "SavedStateDictionary.h"

#include <cstdint>

namespace VST2AUPluginDetail {

namespace {

constexpr int kKeyCount = 7;

CFNumberRef NewNumber(SInt32 value)
{
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
}

} // namespace

CFDictionaryRef NewSavedStateDictionary(const SavedState& state)
{
    UInt8 uniqueID[8] = {};
    // An identifier of 0x41424344 is stored as 44 43 42 41 followed by four zero bytes.
    for (int i = 0; i < 4; ++i)
        uniqueID[i] = static_cast<UInt8>(state.uniqueID >> (8 * i));
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, state.programName.c_str(), kCFStringEncodingUTF8);
    // A name that is no UTF-8 text is saved empty rather than left out.
    if (name == nullptr)
        name = CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);

    // Keys and values are matched by position, so the two arrays must keep the same order.
    const void* keys[kKeyCount] = {CFSTR("version"), CFSTR("data"),         CFSTR("name"),   CFSTR("unique_id"),
                                   CFSTR("type"),    CFSTR("subtype"),      CFSTR("manufacturer")};
    const void* values[kKeyCount] = {
        NewNumber(kSavedStateVersion),
        CFDataCreate(kCFAllocatorDefault, state.chunk, static_cast<CFIndex>(state.chunkSize)),
        name,
        CFDataCreate(kCFAllocatorDefault, uniqueID, sizeof(uniqueID)),
        NewNumber(static_cast<SInt32>(state.type)),
        NewNumber(static_cast<SInt32>(state.subtype)),
        NewNumber(static_cast<SInt32>(state.manufacturer))};
    bool complete = true;
    // The dictionary's callbacks retain what they are given and cannot take a null, so one failed
    // value means no dictionary at all.
    for (const void* value : values)
        complete = complete && value != nullptr;
    CFDictionaryRef dictionary =
        complete ? CFDictionaryCreate(kCFAllocatorDefault, keys, values, kKeyCount, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks)
                 : nullptr;
    // The dictionary holds its own references.
    for (const void* value : values)
        if (value != nullptr)
            CFRelease(value);
    return dictionary;
}

bool SavedChunk(CFPropertyListRef state, const UInt8*& bytes, uint32_t& length)
{
    if (state == nullptr || CFGetTypeID(state) != CFDictionaryGetTypeID())
        return false;
    CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(state);
    SInt32 version = 0;
    const void* versionValue = CFDictionaryGetValue(dictionary, CFSTR("version"));
    // The type is checked before the cast, since a host may pass a dictionary from elsewhere. A
    // missing or mistyped version counts as 0, which fails the comparison below.
    if (versionValue == nullptr || CFGetTypeID(versionValue) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(versionValue), kCFNumberSInt32Type, &version))
        version = 0;
    if (version != kSavedStateVersion)
        return false;
    const void* dataValue = CFDictionaryGetValue(dictionary, CFSTR("data"));
    if (dataValue == nullptr || CFGetTypeID(dataValue) != CFDataGetTypeID())
        return false;
    CFDataRef data = static_cast<CFDataRef>(dataValue);
    const CFIndex size = CFDataGetLength(data);
    const UInt8* pointer = CFDataGetBytePtr(data);
    // The upper limit keeps the 32-bit length below from being cut short.
    if (size <= 1 || pointer == nullptr || static_cast<uint64_t>(size) > UINT32_MAX)
        return false;
    // The outputs are written only on success. The pointer leads into the dictionary's data
    // without a copy, so the caller must keep the dictionary while using it.
    bytes = pointer;
    length = static_cast<uint32_t>(size);
    return true;
}

} // namespace VST2AUPluginDetail
