/*
 * Implements a mutable byte string that owns one heap buffer, described by a length and a
 * capacity. Text is mainly written through AssignBytes and AppendBytes, which grow the buffer on
 * demand and keep a NUL after the last character, so the C library can read it directly. New takes
 * strings from a shared pool that Release refills. The find methods return an index or -1, the
 * path methods edit text without touching the disk, and the serializers write the text out and
 * read it back.
 */
#include "VFoundation/VString.h"

#include "VFoundation/VCLocale.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VFpuMode.h"
#include "VFoundation/VXMLFile.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

V_DEFINE_CLASS(VString, VObject)

VString* VString::ms_emptyString = nullptr;
// Released strings waiting for reuse. Null before InitializeClass and after UninitializeClass; New
// and Release then do without it.
VObjectRingBufferTmpl<VString>* VString::ms_recycledStrings = nullptr;
bool VString::ms_bRecyclingEnabled = true;

namespace {

constexpr unsigned kRecycledStringsCapacity = 8192;
// Format cuts its result to 2047 characters, one byte being the terminator.
constexpr size_t kFormatBufferSize = 2048;
constexpr uint64_t kBlockSize = 128;

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Case folding of plain ASCII letters only, whatever the process locale.
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Looks at text[i - 1] while i runs from length down to 1, so the unsigned index never wraps below
// zero. Null text counts as not found.
int LastIndexOf(const char* text, size_t length, char c)
{
    if (text == nullptr)
        return -1;
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == c)
            return static_cast<int>(i - 1);
    return -1;
}

// The separator index used by the directory operations: the last '\', else the last '/'.
int LastDirectorySeparator(const char* text, size_t length)
{
    // A backslash wins even when a slash comes later: for "C:\dir/file" the result is 2, not 6.
    const int backslash = LastIndexOf(text, length, '\\');
    return backslash >= 0 ? backslash : LastIndexOf(text, length, '/');
}

// Whichever comes first from the end decides: "a.b/c" has no extension because the slash is met
// before the dot. A trailing dot, as in "name.", counts here, whereas HasNamedPathExtension wants
// at least one character after it.
bool HasAnyPathExtension(const char* text, size_t length)
{
    for (size_t i = length; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '.')
            return true;
        if (c == '/' || c == '\\')
            return false;
    }
    return false;
}

bool HasNamedPathExtension(const char* text, size_t length, const char* extension, bool ignoreCase)
{
    if (text == nullptr || extension == nullptr)
        return false;
    const int dot = LastIndexOf(text, length, '.');
    if (dot < 0 || static_cast<size_t>(dot) + 1 == length)
        return false;
    const int slash = LastIndexOf(text, length, '/');
    if (slash >= 0 && slash > dot)
        return false;
    // The comparison starts after the last dot, so the caller passes "txt"; ".txt" can never
    // match.
    const char* found = text + dot + 1;
    return ignoreCase ? VString::stricmp(found, extension) == 0 : std::strcmp(found, extension) == 0;
}

// Numbers in documents always use '.', so they are read in the C locale.
double ReadDouble(const char* text)
{
    return VFoundation::CLocaleStrtod(text, nullptr);
}

bool PointsInto(const char* pointer, const char* buffer, uint32_t capacity)
{
    if (pointer == nullptr || buffer == nullptr)
        return false;
    // The pointers may belong to different objects, where the built-in comparison has no specified
    // result; std::less and std::less_equal give a total order.
    const std::less_equal<const char*> lessEqual;
    const std::less<const char*> less;
    return lessEqual(buffer, pointer) && less(pointer, buffer + capacity);
}

} // namespace

// ---- class

void VString::InitializeClass()
{
    if (ms_recycledStrings == nullptr)
        ms_recycledStrings = new VObjectRingBufferTmpl<VString>(kRecycledStringsCapacity);
}

void VString::UninitializeClass()
{
    VObjectRingBufferTmpl<VString>* pool = ms_recycledStrings;
    if (pool != nullptr) {
        // Pooled strings are still marked, so these releases destroy them.
        pool->RemoveAllObjects();
        // Cleared before the pool goes, so a string released from here on finds no pool and is not
        // pushed into a dying one.
        ms_recycledStrings = nullptr;
        pool->Release();
    }
    VString* empty = ms_emptyString;
    // Detached before its release. The pool pointer is null by now, so the string goes straight to
    // VObject::Release.
    ms_emptyString = nullptr;
    if (empty != nullptr)
        empty->Release();
}

// ---- creation and lifetime

VString::VString() : VObject(TheClass())
{
    Allocate(1);
}

VString::VString(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass())
{
    Allocate(1);
}

VString::VString(const char* text) : VObject(TheClass())
{
    if (text != nullptr)
        AssignBytes(text, std::strlen(text));
    else
        AssignBytes("", 0);
}

VString::VString(const char* text, uint32_t n) : VObject(TheClass())
{
    // Without text the string starts empty but roomy: a request for 129 bytes becomes 129 / 128 *
    // 128 + 128 = 256. Otherwise n is only an upper limit, as strnlen stops at an earlier NUL.
    if (text == nullptr || n == 0)
        Allocate(kBlockSize + 1);
    else
        AssignBytes(text, strnlen(text, n));
}

VString::VString(const VString& other) : VObject(TheClass())
{
    // The copy gets a buffer of its own, and its class is VString whatever the class of the
    // source.
    AssignBytes(other.m_text != nullptr ? other.m_text : "", other.m_text != nullptr ? other.m_length : 0);
}

VString::~VString()
{
    FreeMem();
    // Kept across edits of the text: a caller may still hold it.
    delete[] m_pWideText;
}

// Prefers a pooled string, which keeps its old buffer and is only emptied, and falls back to the
// heap when recycling is off or the pool has nothing to give.
VString* VString::New()
{
    VObjectRingBufferTmpl<VString>* pool = ms_recycledStrings;
    if (ms_bRecyclingEnabled && pool != nullptr && pool->UsedCount() > 0) {
        VString* recycled = nullptr;
        if (pool->Pop(&recycled) && recycled != nullptr) {
            recycled->AssignBytes("", 0);
            // If the mark stayed, the next final Release would destroy the string instead of
            // pooling it again.
            recycled->m_bRecycled = false;
            return recycled;
        }
    }
    return new VString();
}

VString* VString::NewString(const char* text)
{
    VString* string = New();
    if (text != nullptr)
        *string = text;
    return string;
}

VString* VString::Copy() const
{
    return NewString(m_text);
}

const VString& VString::EmptyString()
{
    // Created on first use and shared by callers; the reference holds until UninitializeClass
    // releases the string.
    if (ms_emptyString == nullptr)
        ms_emptyString = new VString();
    return *ms_emptyString;
}

// When the last reference is dropped, the string is offered to the pool first. This relies on the
// pool holding a reference of its own: VObject::Release then drops only the caller's, and the
// string lives on. The mark keeps a string that leaves the pool by being released from being
// pushed back in.
void VString::Release() const
{
    VObjectRingBufferTmpl<VString>* pool = ms_recycledStrings;
    if (ms_bRecyclingEnabled && pool != nullptr && RetainCount() == 1 && !m_bRecycled) {
        m_bRecycled = true;
        // The pool did not take it, so the mark is withdrawn and the release below is an ordinary
        // one.
        if (!pool->Push(const_cast<VString*>(this)))
            m_bRecycled = false;
    }
    VObject::Release();
}

int VString::GetRecycledStringsCount()
{
    return ms_recycledStrings != nullptr ? ms_recycledStrings->UsedCount() : 0;
}

void VString::ReleaseAllRecycledStrings()
{
    // Empties the pool but keeps it, so later releases can fill it again.
    if (ms_recycledStrings != nullptr)
        ms_recycledStrings->RemoveAllObjects();
}

// ---- buffer

void VString::Allocate(uint64_t n)
{
    // Discards the text: what remains is an empty, zeroed buffer of at least n bytes. A buffer
    // that is already large enough is reused.
    if (m_capacity < n) {
        // Rounds to the next multiple of 128 strictly above n: 127 gives 128, and 128 gives 256.
        const uint64_t capacity = (n / kBlockSize) * kBlockSize + kBlockSize;
        // Checked before the cast below, since m_capacity has only 32 bits.
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        VObject__CheckIsNotForbiddenThreadID_Release();
        // Allocated before the old buffer is freed, so a failing new leaves the string as it was.
        char* buffer = new char[capacity];
        FreeMem();
        m_text = buffer;
        m_capacity = static_cast<uint32_t>(capacity);
    }
    if (m_text != nullptr)
        std::memset(m_text, 0, m_capacity);
    m_length = 0;
}

void VString::ReAllocate(uint64_t n, const char* appendText, size_t appendLength)
{
    // Unlike Allocate, this keeps the present text and adds appendText after it. The caller's n
    // must cover both and the terminator.
    if (m_text == nullptr) {
        Allocate(n);
        if (appendLength > 0) {
            std::memcpy(m_text, appendText, appendLength);
            m_length = static_cast<uint32_t>(appendLength);
        }
        return;
    }
    if (m_capacity < n) {
        // Adds 127 spare bytes without rounding, so a request for 200 yields 327 and small appends
        // that follow need no new buffer.
        const uint64_t capacity = n + kBlockSize - 1;
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        VObject__CheckIsNotForbiddenThreadID_Release();
        // Zero-filled by the trailing parentheses. That supplies the terminator, as only the
        // characters themselves are copied below.
        char* buffer = new char[capacity]();
        std::memcpy(buffer, m_text, m_length);
        const uint32_t length = m_length;
        // Must come before FreeMem: appendText may point into the old buffer, as when a string is
        // appended to itself.
        if (appendLength > 0)
            std::memcpy(buffer + length, appendText, appendLength);
        FreeMem();
        m_text = buffer;
        m_capacity = static_cast<uint32_t>(capacity);
        m_length = static_cast<uint32_t>(length + appendLength);
        return;
    }
    if (appendLength > 0) {
        std::memmove(m_text + m_length, appendText, appendLength);
        m_length += static_cast<uint32_t>(appendLength);
        m_text[m_length] = 0;
    }
}

// Leaves pointer, length and capacity all at zero, so a further call does nothing and the next
// Allocate is sure to get a new buffer.
void VString::FreeMem()
{
    delete[] m_text;
    m_text = nullptr;
    m_length = 0;
    m_capacity = 0;
}

// The text may lie in this string's own buffer: it then fits, so no allocation
// discards it before it is moved.
void VString::AssignBytes(const char* text, size_t n)
{
    // The test is >= to leave a byte for the terminator: a capacity of 128 holds 127 characters.
    // With no buffer at all, even empty text allocates one, which the write of the NUL below
    // needs.
    if (n >= m_capacity)
        Allocate(static_cast<uint64_t>(n) + 1);
    if (n > 0)
        std::memmove(m_text, text, n);
    m_text[n] = 0;
    m_length = static_cast<uint32_t>(n);
}

void VString::AppendBytes(const char* text, size_t n)
{
    if (n == 0)
        return;
    // Summed in 64 bits so that it cannot wrap. With 120 characters in 128 bytes, adding 8 gives
    // 128, which leaves no room for the NUL, so ReAllocate is asked for 129.
    const uint64_t newLength = static_cast<uint64_t>(m_length) + n;
    if (newLength >= m_capacity) {
        ReAllocate(newLength + 1, text, n);
        return;
    }
    std::memmove(m_text + m_length, text, n);
    m_length = static_cast<uint32_t>(newLength);
    m_text[m_length] = 0;
}

// ---- assignment

VString& VString::operator=(const VString& other)
{
    if (&other == this)
        return *this;
    if (other.m_text == nullptr)
        AssignBytes("", 0);
    else
        AssignBytes(other.m_text, other.m_length);
    return *this;
}

VString& VString::operator=(const char* text)
{
    // Null empties the string. Its own buffer needs no copying, since the text is already in
    // place.
    if (text == nullptr)
        AssignBytes("", 0);
    else if (text != m_text)
        AssignBytes(text, std::strlen(text));
    return *this;
}

VString& VString::operator=(char c)
{
    if (c == 0)
        AssignBytes("", 0);
    else
        AssignBytes(&c, 1);
    return *this;
}

VString& VString::operator=(int value)
{
    // The longest int, "-2147483648", takes 11 characters and a NUL.
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%i", value);
    AssignBytes(text, n > 0 ? static_cast<size_t>(n) : 0);
    return *this;
}

VString& VString::operator=(double value)
{
    // Large enough for the integral value of any finite double, sign included.
    char text[400];
    char* end = text;
    // Infinity and NaN fail this test because fmod gives NaN for them; they take the other branch,
    // where the text has no dot and nothing is trimmed.
    if (std::fmod(value, 1.0) == 0.0) {
        // Written by hand so that negative zero gives "0" and not "-0".
        if (value == 0.0) {
            *end++ = '0';
        } else {
            end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 0).ptr;
        }
    } else {
        end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 8).ptr;
        const char* dot = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(end - text)));
        // Drops trailing zeros but keeps one digit after the dot: 2.5 goes from "2.50000000" to
        // "2.5", and 0.000000001 from "0.00000000" to "0.0".
        if (dot != nullptr)
            while (end - dot > 2 && end[-1] == '0')
                --end;
    }
    AssignBytes(text, static_cast<size_t>(end - text));
    return *this;
}

void VString::Set(const char* text, uint32_t n)
{
    if (text == nullptr) {
        AssignBytes("", 0);
        return;
    }
    // Given its own buffer, the string is shortened in place. With n at or beyond the capacity
    // there is nothing to cut, as the text is shorter than that.
    if (text == m_text) {
        if (n < m_capacity) {
            m_length = static_cast<uint32_t>(strnlen(m_text, n));
            m_text[m_length] = 0;
        }
        return;
    }
    AssignBytes(text, strnlen(text, n));
}

// ---- appending

void VString::Append(const char* text)
{
    if (text != nullptr)
        AppendBytes(text, std::strlen(text));
}

void VString::Append(char c)
{
    // A NUL is ignored; stored, it would count in m_length while C string functions stopped in
    // front of it.
    if (c != 0)
        AppendBytes(&c, 1);
}

VString& VString::operator+=(const char* text)
{
    Append(text);
    return *this;
}

VString& VString::operator+=(char c)
{
    Append(c);
    return *this;
}

VString& VString::operator<<(const char* text)
{
    Append(text);
    return *this;
}

VString& VString::operator<<(char c)
{
    Append(c);
    return *this;
}

VString& VString::operator<<(const VString& text)
{
    // Also works for a string appended to itself: the length is passed by value, and ReAllocate
    // copies before it frees.
    if (text.m_text != nullptr)
        AppendBytes(text.m_text, text.m_length);
    return *this;
}

VString& VString::operator<<(int value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof(text), "%i", value);
    if (n > 0)
        AppendBytes(text, static_cast<size_t>(n));
    return *this;
}

VString& VString::operator<<(const VObject& object)
{
    // Collected separately because GetDescription may overwrite its argument, as VString's own
    // does through Format, and the text gathered so far must survive.
    VString description;
    object.GetDescription(description);
    return *this << description;
}

void VString::Format(const char* format, ...)
{
    // Formatted on the stack first, so arguments may point into this string's own text.
    char text[kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", arguments);
    va_end(arguments);
    if (n < 0)
        text[0] = 0;
    // Measured again instead of using n, which is the length the uncut result would have had.
    AssignBytes(text, std::strlen(text));
}

VString operator+(const VString& left, const VString& right)
{
    VString result(left);
    result << right;
    return result;
}

VString operator+(const VString& left, const char* right)
{
    VString result(left);
    result << right;
    return result;
}

VString operator+(const char* left, const VString& right)
{
    VString result(left);
    result << right;
    return result;
}

// ---- comparison and search

bool VString::operator==(const VString& other) const
{
    if (m_length != other.m_length)
        return false;
    // The length test comes first because the text may be null when both lengths are zero.
    return m_length == 0 || std::memcmp(m_text, other.m_text, m_length) == 0;
}

bool VString::operator==(const char* text) const
{
    // Null equals no string, not even an empty one, so operator!= with null is true.
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    if (length != m_length)
        return false;
    return length == 0 || std::memcmp(m_text, text, length) == 0;
}

bool VString::operator!=(const VString& other) const
{
    return !(*this == other);
}

bool VString::operator!=(const char* text) const
{
    return !(*this == text);
}

bool VString::operator<(const VString& other) const
{
    // Compares byte values, so upper case ASCII letters sort before lower case ones. A string
    // without a buffer sorts as empty text.
    return std::strcmp(m_text != nullptr ? m_text : "", other.m_text != nullptr ? other.m_text : "") < 0;
}

bool VString::operator<(const char* text) const
{
    if (text == nullptr)
        return false;
    return std::strcmp(m_text != nullptr ? m_text : "", text) < 0;
}

bool VString::IsEmpty() const
{
    return m_length == 0;
}

bool VString::IsEqual(const VObject* other) const
{
    // The classes must be identical: an object of a derived class is unequal even with the same
    // text. The check also makes the cast below valid.
    if (other == nullptr || other->Class() != Class())
        return false;
    return *this == *static_cast<const VString*>(other);
}

int VString::Find(char c) const
{
    if (m_text == nullptr || c == 0)
        return -1;
    const void* found = std::memchr(m_text, c, m_length);
    return found != nullptr ? static_cast<int>(static_cast<const char*>(found) - m_text) : -1;
}

int VString::FindSubString(const char* needle) const
{
    // An empty needle is not found here. FindSubStringIgnoringCase gives 0 for it in a non-empty
    // string, and ReverseFindSubString gives the length.
    if (needle == nullptr || needle[0] == 0 || m_text == nullptr)
        return -1;
    if (std::strlen(needle) > m_length)
        return -1;
    const char* found = std::strstr(m_text, needle);
    return found != nullptr ? static_cast<int>(found - m_text) : -1;
}

int VString::FindSubStringIgnoringCase(const VString& needle) const
{
    if (m_text == nullptr || m_length == 0)
        return -1;
    const uint32_t needleLength = needle.m_text != nullptr ? needle.m_length : 0;
    if (needleLength == 0)
        return 0;
    if (needleLength > m_length)
        return -1;
    for (uint32_t start = 0; start + needleLength <= m_length; ++start) {
        uint32_t i = 0;
        // Folds only ASCII letters on both sides; other bytes must match exactly.
        while (i < needleLength && AsciiUpper(m_text[start + i]) == AsciiUpper(needle.m_text[i]))
            ++i;
        if (i == needleLength)
            return static_cast<int>(start);
    }
    return -1;
}

int VString::ReverseFindSubString(const VString& needle) const
{
    const uint32_t needleLength = needle.m_text != nullptr ? needle.m_length : 0;
    if (needleLength == 0)
        return static_cast<int>(m_length);
    if (m_text == nullptr || needleLength > m_length)
        return -1;
    // start runs one above the real index so the unsigned loop can end at zero. Looking for "bc"
    // in "abcabc", it begins at 6 - 2 + 1 = 5, compares at 4 and returns 4.
    for (uint32_t start = m_length - needleLength + 1; start > 0; --start)
        if (std::memcmp(m_text + start - 1, needle.m_text, needleLength) == 0)
            return static_cast<int>(start - 1);
    return -1;
}

bool VString::HasPrefix(const char* prefix) const
{
    // Null is no prefix, while the empty text is a prefix of every string. HasSuffix follows the
    // same rules.
    if (prefix == nullptr)
        return false;
    const size_t length = std::strlen(prefix);
    if (length > m_length)
        return false;
    return length == 0 || std::memcmp(m_text, prefix, length) == 0;
}

bool VString::HasSuffix(const char* suffix) const
{
    if (suffix == nullptr)
        return false;
    const size_t length = std::strlen(suffix);
    if (length > m_length)
        return false;
    return length == 0 || std::memcmp(m_text + m_length - length, suffix, length) == 0;
}

char VString::GetCharAtIndex(uint32_t index) const
{
    // An index past the end gives NUL instead of reading the buffer.
    return index < m_length ? m_text[index] : 0;
}

bool VString::IsStringAllWhiteSpace() const
{
    // Empty text passes, since no character speaks against it.
    for (uint32_t i = 0; i < m_length; ++i)
        if (!IsWhiteSpace(m_text[i]))
            return false;
    return true;
}

// ---- editing

void VString::Truncate(uint32_t n)
{
    // Can only shorten. The buffer keeps its capacity for later appends.
    if (n < m_length) {
        m_text[n] = 0;
        m_length = n;
    }
}

char VString::RemoveLastCharacter()
{
    if (m_length == 0)
        return 0;
    const char last = m_text[--m_length];
    m_text[m_length] = 0;
    return last;
}

void VString::ReplaceCharWithChar(char from, char to)
{
    if (from == 0 || m_text == nullptr)
        return;
    for (uint32_t i = 0; i < m_length; ++i)
        if (m_text[i] == from)
            m_text[i] = to;
    // A NUL written into the text ends it there; the length must say so.
    if (to == 0)
        m_length = static_cast<uint32_t>(std::strlen(m_text));
}

void VString::UpperCase()
{
    // Bytes outside a-z are left alone, so multibyte UTF-8 characters survive.
    for (uint32_t i = 0; i < m_length; ++i)
        m_text[i] = AsciiUpper(m_text[i]);
}

void VString::LowerCase()
{
    for (uint32_t i = 0; i < m_length; ++i)
        m_text[i] = AsciiLower(m_text[i]);
}

void VString::StripAllWhiteSpace()
{
    // Compacts in place: kept never passes i, so no character is overwritten before it is read.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_length; ++i)
        if (!IsWhiteSpace(m_text[i]))
            m_text[kept++] = m_text[i];
    if (m_text != nullptr)
        m_text[kept] = 0;
    m_length = kept;
}

void VString::Left(uint32_t n, VString& target) const
{
    if (m_text == nullptr) {
        target.AssignBytes("", 0);
        return;
    }
    target.AssignBytes(m_text, n < m_length ? n : m_length);
}

void VString::Right(uint32_t n, VString& target) const
{
    if (m_text == nullptr) {
        target.AssignBytes("", 0);
        return;
    }
    // A count beyond the length yields the whole text. The target may be this same string, because
    // AssignBytes moves overlapping bytes and text from its own buffer always fits.
    const uint32_t count = n < m_length ? n : m_length;
    target.AssignBytes(m_text + m_length - count, count);
}

VString VString::Left(uint32_t n) const
{
    VString result;
    Left(n, result);
    return result;
}

VString VString::Right(uint32_t n) const
{
    VString result;
    Right(n, result);
    return result;
}

bool VString::RemovePrefix(const char* prefix, VString& target) const
{
    // A match guarantees the prefix is no longer than the text, so the subtraction below cannot
    // wrap. Without one the target is left untouched.
    if (!HasPrefix(prefix))
        return false;
    Right(m_length - static_cast<uint32_t>(std::strlen(prefix)), target);
    return true;
}

bool VString::RemoveSuffix(const char* suffix, VString& target) const
{
    // The same guard as in RemovePrefix: taking ".tmp" off "name.tmp" asks Left for 8 - 4 = 4
    // characters.
    if (!HasSuffix(suffix))
        return false;
    Left(m_length - static_cast<uint32_t>(std::strlen(suffix)), target);
    return true;
}

// ---- paths

VString& VString::AppendPathComponent(const char* component)
{
    if (component == nullptr)
        return *this;
    // Appending the separator may move the buffer the component lies in.
    if (PointsInto(component, m_text, m_capacity)) {
        const VString copy(component);
        // The copy has a buffer of its own, so this call goes no deeper than one level.
        return AppendPathComponent(copy.m_text);
    }
    if (m_length > 0) {
        const char last = m_text[m_length - 1];
        // Adds a separator only when neither side brings one. Existing ones are not merged: "a/"
        // and "/b" give "a//b". An empty component still adds a trailing separator to "a".
        if (last != '/' && last != '\\' && component[0] != '/' && component[0] != '\\')
            Append(VFileManager::HostFileSystemPathComponentSeparator());
    }
    Append(component);
    return *this;
}

VString& VString::AppendPathComponent(const VString& component)
{
    return AppendPathComponent(component.m_text);
}

void VString::AddPathExtension(const char* extension)
{
    if (extension == nullptr)
        return;
    // Appending the dot would overwrite the terminator, and perhaps move the buffer, that an
    // extension inside this text depends on.
    if (PointsInto(extension, m_text, m_capacity)) {
        const VString copy(extension);
        AddPathExtension(copy.m_text);
        return;
    }
    // "txt" and ".txt" therefore give the same result.
    if (extension[0] != '.')
        Append('.');
    Append(extension);
}

void VString::AddPathExtension(const VString& extension)
{
    AddPathExtension(extension.m_text);
}

void VString::GetPathExtension(VString& target) const
{
    const int dot = LastIndexOf(m_text, m_length, '.');
    if (dot < 0) {
        target.AssignBytes("", 0);
        return;
    }
    // Takes what follows the last dot, without the dot itself; for "name." that is zero
    // characters.
    target.AssignBytes(m_text + dot + 1, m_length - static_cast<uint32_t>(dot) - 1);
}

VString VString::GetPathExtension() const
{
    VString result;
    GetPathExtension(result);
    return result;
}

bool VString::HasPathExtension() const
{
    return m_text != nullptr && HasAnyPathExtension(m_text, m_length);
}

bool VString::HasPathExtension(const char* extension, bool ignoreCase) const
{
    return HasNamedPathExtension(m_text, m_length, extension, ignoreCase);
}

void VString::DeletePathExtension()
{
    const int dot = LastIndexOf(m_text, m_length, '.');
    const int slash = LastIndexOf(m_text, m_length, '/');
    // A dot at index 0 starts a name, so ".cfg" stays whole. A dot before the last slash belongs
    // to a directory, so "a.b/c" stays too.
    if (dot > 0 && slash < dot && static_cast<uint32_t>(dot) < m_length)
        Truncate(static_cast<uint32_t>(dot));
}

void VString::DeleteLastPathComponent()
{
    // The separator goes as well: "dir/file" becomes "dir" and "/file" becomes empty. Text without
    // a separator is left as it is.
    const int separator = LastDirectorySeparator(m_text, m_length);
    if (separator >= 0)
        Truncate(static_cast<uint32_t>(separator));
}

void VString::GetDirectoryComponent(VString& target) const
{
    const int separator = LastDirectorySeparator(m_text, m_length);
    // Both a missing separator and one at the very start give an empty directory.
    if (separator <= 0) {
        target.AssignBytes("", 0);
        return;
    }
    size_t count = static_cast<size_t>(separator);
    // Keeps the separator after a drive colon: "C:\a" gives "C:\", since "C:" alone would mean the
    // current directory of that drive.
    if (m_text[separator - 1] == ':')
        ++count;
    target.AssignBytes(m_text, count);
}

VString VString::GetDirectoryComponent() const
{
    VString result;
    GetDirectoryComponent(result);
    return result;
}

VString VString::GetLastPathComponent() const
{
    VString result;
    if (m_text == nullptr)
        return result;
    // Looks only for the host's separator, while the directory operations accept both kinds. Text
    // ending in it has an empty last component.
    const int separator = LastIndexOf(m_text, m_length, VFileManager::HostFileSystemPathComponentSeparator());
    if (separator < 0)
        result.AssignBytes(m_text, m_length);
    else
        result.AssignBytes(m_text + separator + 1, m_length - static_cast<uint32_t>(separator) - 1);
    return result;
}

// ---- numbers

double VString::ValueAsDouble() const
{
    return m_text != nullptr ? ReadDouble(m_text) : 0.0;
}

int VString::ValueAsInteger(bool round) const
{
    if (m_text == nullptr)
        return 0;
    // strtol stops at the first character that does not fit, so "12.9" gives 12 and text without a
    // number gives 0.
    if (!round)
        return static_cast<int>(std::strtol(m_text, nullptr, 10));
    // Volatile keeps the sum inside the rounding-mode scope.
    volatile double sum = 0.0;
    {
        // Rounding the sum down keeps a value just below one half, such as 0.49999999999999994,
        // from reaching 1.0 and coming back as 1.
        VFpuMode mode(VFpuMode::eRoundDown);
        sum = ReadDouble(m_text) + 0.5;
    }
    const double value = sum;
    // Only NaN differs from itself. It would slip through both range tests below, and converting
    // it to int is undefined.
    if (value != value)
        return 0;
    if (value >= 2147483648.0)
        return INT_MAX;
    // The cast drops the fraction, so anything above this limit, -2147483648.5 for instance, still
    // fits an int.
    if (value <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(value);
}

void VString::GetDescription(VString& out) const
{
    const char* name = ClassName();
    out.Format("[%s] ", name != nullptr ? name : "");
}

// ---- C strings

size_t VString::strlen(const char* text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

char* VString::strdup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    // The caller owns the copy and must free it with delete[], not with free as for the C
    // library's strdup.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char* VString::strncpy(char* destination, const char* source, size_t n)
{
    if (destination == nullptr || source == nullptr)
        return destination;
    // As with the standard function, a source of n or more characters leaves the destination
    // without a terminator.
    return std::strncpy(destination, source, n);
}

int VString::stricmp(const char* a, const char* b)
{
    return strnicmp(a, b, SIZE_MAX);
}

int VString::strnicmp(const char* a, const char* b, size_t n)
{
    // Null compares as empty text on either side, so two nulls are equal.
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    for (size_t i = 0; i < n; ++i) {
        // Taken as unsigned, so bytes from 0x80 up sort after ASCII whether or not plain char is
        // signed.
        const int ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const int cb = static_cast<unsigned char>(AsciiLower(b[i]));
        // Stops at the first difference or at a shared NUL. This is what lets stricmp pass
        // SIZE_MAX as its limit.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

bool VString::snprintf(char* buffer, size_t size, const char* format, ...)
{
    // The result is true on every path, so it tells nothing about cut or failed output.
    if (buffer == nullptr || size == 0)
        return true;
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(buffer, size, format != nullptr ? format : "", arguments);
    va_end(arguments);
    if (n < 0)
        buffer[0] = 0;
    return true;
}

bool VString::CStringHasPathExtension(const char* text)
{
    return text != nullptr && HasAnyPathExtension(text, std::strlen(text));
}

bool VString::CStringHasPathExtension(const char* text, const char* extension, bool ignoreCase)
{
    if (text == nullptr)
        return false;
    return HasNamedPathExtension(text, std::strlen(text), extension, ignoreCase);
}

void VString::CStringAppendPathComponent(char* buffer, size_t size, const char* component)
{
    if (buffer == nullptr || component == nullptr || size == 0)
        return;
    size_t length = strnlen(buffer, size);
    // No terminator within size: the last byte is sacrificed for one, so length stays at most size
    // - 1 and the room computed below cannot wrap.
    if (length >= size) {
        length = size - 1;
        buffer[length] = 0;
    }
    // Measured before the separator is written, which may overwrite the terminator of a component
    // lying in the buffer.
    const size_t componentLength = std::strlen(component);
    // memmove: the component may lie in the buffer itself.
    auto put = [&](const char* text, size_t n) {
        // Output that does not fit is cut, always leaving a byte for the NUL: with size 8, "dir"
        // and "file" give "dir/fil".
        const size_t room = size - 1 - length;
        const size_t count = n < room ? n : room;
        std::memmove(buffer + length, text, count);
        length += count;
        buffer[length] = 0;
    };
    if (length > 0) {
        const char last = buffer[length - 1];
        if (last != '/' && last != '\\' && component[0] != '/' && component[0] != '\\') {
            const char separator = VFileManager::HostFileSystemPathComponentSeparator();
            put(&separator, 1);
        }
    }
    put(component, componentLength);
}

void VString::Serialize(IAIFile& file)
{
    if (file.IsStoring()) {
        file << static_cast<const char*>(m_text);
    } else if (file.IsLoading()) {
        char* text = nullptr;
        file >> &text;
        // The loaded array belongs to this method. The assignment copies it, the pointer then
        // frees it, and a null text empties the string.
        std::unique_ptr<char[]> owned(text);
        *this = text;
    }
}

void VString::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        // Short text goes into an attribute and longer text into a child; loading tries them in
        // the same order.
        if (m_length <= VXMLFile::kShortStringLimit)
            file.WriteAttribute("string", *this);
        else if (file.OpenFirstChildText())
        {
            file.WriteText(m_text != nullptr ? m_text : "");
            file.CloseChild();
        }
    }
    else if (file.IsLoading())
    {
        const char* text = nullptr;
        if (file.ReadAttribute("string", text))
            *this = text;
        else if (file.OpenFirstChildText())
        {
            // A child without readable text loads as an empty string, so the old contents never
            // remain.
            if (!file.ReadText(text))
                text = "";
            *this = text;
            file.CloseChild();
        }
        else
            *this = "";
    }
}
