/*
 * Converts between UTF-16 and UTF-8, Mac Roman, ASCII and ISO Latin-1. DecodeText and EncodeText
 * clear the output and pick a converter by encoding; the converters append as they go and stop at
 * the first thing they cannot convert. A false result may therefore leave a converted prefix in
 * the output, which the caller should discard. UTF-8 is checked in both directions, so malformed
 * sequences and unpaired surrogates fail instead of being replaced.
 */
#include "CFStringEncoding.h"

namespace AudioUnitStandIn {

namespace {

// Mac Roman 0x80 to 0xFF.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,};

// Reads one sequence per pass: the lead byte gives the first payload bits, the number of
// continuation bytes and the smallest code point that needs that length. For C3 A9 the lead gives
// 3, and (3 << 6) | 0x29 is U+00E9.
bool DecodeUtf8(const UInt8* bytes, size_t length, std::u16string& out)
{
    size_t i = 0;
    while (i < length) {
        const UInt8 lead = bytes[i];
        char32_t code = 0;
        size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
            // The minimum is what exposes an overlong form: C0 80 yields code 0, which is below
            // 0x80.
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            // Reached by a stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and up.
            return false;
        }
        // i is below length, so the subtraction cannot wrap. A sequence cut off by the end of the
        // input is refused before a byte past it is read.
        if (extra > length - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const UInt8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are malformed.
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        // Beyond U+FFFF two units are needed: U+1F600 less 0x10000 is 0xF600, whose top ten bits,
        // 0x3D, give D83D and whose low ten bits, 0x200, give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return true;
}

bool EncodeUtf8(const std::u16string& text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The end of the text is tested before the next unit is read, so a high surrogate in
            // last place fails cleanly.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Reverses the split in DecodeUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra increment skips the low half, which the next pass would otherwise
            // refuse as unpaired.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Three bits go in the lead and six in each byte after it: U+1F600 becomes F0 9F 98
            // 80.
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return true;
}

// Inverts the decoding table by linear search: a match at index k becomes byte 0x80 + k, so the
// first entry, 0x00C4, gives 0x80. A unit that is neither ASCII nor in the table fails the whole
// conversion.
bool EncodeMacRoman(const std::u16string& text, std::string& out)
{
    for (char16_t unit : text) {
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        int found = -1;
        for (int k = 0; k < 128; ++k) {
            if (kMacRomanHigh[k] == unit) {
                found = k;
                break;
            }
        }
        if (found < 0)
            return false;
        out.push_back(static_cast<char>(0x80 + found));
    }
    return true;
}

// Serves encodings whose byte values equal their code points. limit is exclusive: U+00E9 passes
// with 0x100 and fails with 0x80.
bool EncodeSingleByte(const std::u16string& text, char16_t limit, std::string& out)
{
    for (char16_t unit : text) {
        if (unit >= limit)
            return false;
        out.push_back(static_cast<char>(unit));
    }
    return true;
}

}  // namespace

bool DecodeText(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::u16string& out)
{
    // Clearing first lets a caller retry with another encoding into the same string, as
    // __CFStringMakeConstantString does.
    out.clear();
    switch (encoding) {
    case kCFStringEncodingUTF8:
        return DecodeUtf8(bytes, length, out);
    case kCFStringEncodingMacRoman:
        // Bytes 0x80 to 0xFF less 0x80 index 0 to 127, which stays within the table, so this case
        // cannot fail.
        for (size_t i = 0; i < length; ++i)
            out.push_back(bytes[i] < 0x80 ? char16_t(bytes[i]) : kMacRomanHigh[bytes[i] - 0x80]);
        return true;
    case kCFStringEncodingASCII:
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] >= 0x80)
                return false;
            out.push_back(bytes[i]);
        }
        return true;
    case kCFStringEncodingISOLatin1:
        // Latin-1 byte values are the first 256 code points, so widening is the whole conversion.
        for (size_t i = 0; i < length; ++i)
            out.push_back(bytes[i]);
        return true;
    default:
        return false;
    }
}

bool EncodeText(const std::u16string& text, CFStringEncoding encoding, std::string& out)
{
    out.clear();
    switch (encoding) {
    case kCFStringEncodingUTF8:
        return EncodeUtf8(text, out);
    case kCFStringEncodingMacRoman:
        return EncodeMacRoman(text, out);
    case kCFStringEncodingASCII:
        return EncodeSingleByte(text, 0x80, out);
    case kCFStringEncodingISOLatin1:
        return EncodeSingleByte(text, 0x100, out);
    // An unsupported encoding fails with the output already emptied.
    default:
        return false;
    }
}

}  // namespace AudioUnitStandIn
