/*
 * Immutable byte buffers behind CFDataRef. Creation copies the caller's bytes into a vector, and
 * the accessors read that vector through a type-checked cast, so a null reference or another
 * type's object gives length 0, a null pointer or no copy. Equality and hash both work on the
 * contents.
 */
#include <CoreFoundation/CFData.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CFObject.h"

struct __CFData : AudioUnitStandIn::CFObject
{
    explicit __CFData(std::vector<UInt8> data) : CFObject(AudioUnitStandIn::kDataTypeId), bytes(std::move(data)) {}
    bool Equals(const CFObject& other) const override { return bytes == static_cast<const __CFData&>(other).bytes; }
    CFHashCode Hash() const override
    {
        // Goes through a string because the standard library has no hash for a byte vector; equal
        // contents give equal hashes.
        return std::hash<std::string>()(std::string(bytes.begin(), bytes.end()));
    }

    std::vector<UInt8> bytes;
};

namespace {

const __CFData* DataOf(CFDataRef data)
{
    return AudioUnitStandIn::As<__CFData>(data, AudioUnitStandIn::kDataTypeId);
}

}  // namespace

CFTypeID CFDataGetTypeID(void)
{
    return AudioUnitStandIn::kDataTypeId;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    if (length < 0 || (bytes == nullptr && length > 0))
        return nullptr;
    return new __CFData(std::vector<UInt8>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef theData)
{
    const __CFData* data = DataOf(theData);
    return data == nullptr ? 0 : static_cast<CFIndex>(data->bytes.size());
}

// The pointer leads into the object and must not be used after the object is gone; empty data
// gives null.
const UInt8* CFDataGetBytePtr(CFDataRef theData)
{
    const __CFData* data = DataOf(theData);
    return data == nullptr || data->bytes.empty() ? nullptr : data->bytes.data();
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer)
{
    const __CFData* data = DataOf(theData);
    // A range may stop exactly at the end: with 4 bytes, location 1 and length 3 are copied, while
    // length 4 copies nothing.
    if (data == nullptr || buffer == nullptr || range.location < 0 || range.length < 0 ||
        static_cast<size_t>(range.location + range.length) > data->bytes.size())
        return;
    std::memcpy(buffer, data->bytes.data() + range.location, static_cast<size_t>(range.length));
}
