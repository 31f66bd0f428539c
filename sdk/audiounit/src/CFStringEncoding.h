#pragma once
// Conversions between the encodings CFString supports and UTF-16.

#include <string>

#include <CoreFoundation/CFString.h>

namespace AudioUnitStandIn {

// False when the bytes are not valid in the encoding or the encoding is
// not supported.
bool DecodeText(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::u16string& out);
// False when a character has no form in the encoding.
bool EncodeText(const std::u16string& text, CFStringEncoding encoding, std::string& out);

}  // namespace AudioUnitStandIn
