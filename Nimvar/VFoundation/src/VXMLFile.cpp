/*
 * Reads and writes values, flags, images and whole object trees as XML through a back end, m_pIO,
 * that the constructor gets from a shared factory. An open call enters the root element; object
 * calls then open a child element, pass this VXMLFile to the object's SerializeAsXML, and close
 * the child again. The Serialize methods serve both directions, choosing by the back end's mode. A
 * successful open of a first child adds a level that needs one CloseChild, while a step to a
 * sibling stays on the same level. CloseFile leaves the root and ends the document, and the
 * destructor does so for a document still open.
 */
#include "VFoundation/VXMLFile.h"

#include "VFoundation/IXMLFileIO.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include "NumberTextSupport.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <strings.h>

V_DEFINE_CLASS(VXMLFile, VObject)

bool IXMLFileIO::CurrentElementIsNamed(const char* nameValue)
{
    // A null name matches any element, so the named searches below also serve as plain walks over
    // the children.
    if (nameValue == nullptr)
        return true;
    const char* name = nullptr;
    // Case is ignored. An element without a name attribute matches only a null nameValue.
    return ReadAttribute("name", name) && strcasecmp(name, nameValue) == 0;
}

// The child level stays open only on success. When no child has the name, the level is closed
// again, so a caller owes a CloseChild after true and none after false.
bool IXMLFileIO::OpenFirstChildElementNamed(const char* nameValue)
{
    if (!OpenFirstChildElement(nullptr))
        return false;
    if (CurrentElementIsNamed(nameValue) || OpenNextSiblingElementNamed(nameValue))
        return true;
    CloseChild();
    return false;
}

bool IXMLFileIO::OpenNextSiblingElementNamed(const char* nameValue)
{
    // Running out of siblings does not close the level: the caller that opened it must still call
    // CloseChild.
    while (OpenNextSiblingElement(nullptr))
        if (CurrentElementIsNamed(nameValue))
            return true;
    return false;
}

// Owned by the class: setting another factory or clearing it deletes this one. It is consulted
// only when a VXMLFile is constructed.
IXMLFileIOFactory* VXMLFile::ms_xml_io_factory = nullptr;
// Scratch object for colours stored as child elements. It exists between InitializeClass and
// UninitializeClass; while it is null, SerializeColourAttribute skips that form.
VColour* VXMLFile::ms_tempXMLIOCol = nullptr;

namespace {

using NumberTextSupport::CLocaleScope;

// atoi in the C locale, but held in 64 bits (saturating beyond them), so
// that the range of the target type is checked before the value narrows.
long long TextToWideInt(const char* text)
{
    return NumberTextSupport::ReadLongLong(text);
}

// A number the target type cannot hold fails and leaves the target as it was.
template <class T>
bool StoreIfWithin(long long number, long long lowest, long long highest, T& value)
{
    if (number < lowest || number > highest)
        return false;
    value = static_cast<T>(number);
    return true;
}

template <class T>
T Clamped(long long number, long long lowest, long long highest)
{
    // Out-of-range numbers take the nearest bound instead of failing: for 0..65535, 70000 becomes
    // 65535 and -5 becomes 0.
    return static_cast<T>(number < lowest ? lowest : (number > highest ? highest : number));
}

// atof in the C locale.
double TextToDouble(const char* text)
{
    return NumberTextSupport::ReadDouble(text);
}

// Whether an attribute can be read or written through the back end.
bool CanUseAttribute(IXMLFileIO* io, const char* name)
{
    return io != nullptr && name != nullptr && io->IsValid();
}

// Geometry attributes are the values' own text forms. A text that does not
// parse leaves the value as it was.
template <class T>
bool ParseInto(const char* text, T& value, bool (T::*fromString)(const char*))
{
    // Parsing goes into a separate object because fromString may fail after setting some members;
    // value is assigned only once the whole text has parsed.
    T parsed;
    if (!(parsed.*fromString)(text))
        return false;
    value = parsed;
    return true;
}

template <class T>
bool WriteFormattedValue(IXMLFileIO* io, const char* name, const T& value, bool (T::*toString)(char*, int) const)
{
    if (!CanUseAttribute(io, name))
        return false;
    char buffer[VXMLFile::kValueBufferSize - 1];
    // If toString fails, the && stops before the back end is called, so no partly formatted
    // attribute is written.
    return (value.*toString)(buffer, static_cast<int>(sizeof buffer)) && io->WriteAttribute(name, buffer);
}

// A number as the C locale's printf writes it ("%d", "%g", "%.16g"), without
// switching the thread's locale or parsing a format for each value: a
// document holds thousands of them.
template <class T, class... Format>
bool WriteNumber(IXMLFileIO* io, const char* name, T value, Format... format)
{
    if (!CanUseAttribute(io, name))
        return false;
    char buffer[VXMLFile::kValueBufferSize];
    // to_chars adds no terminator, so the range passed ends one byte early to leave room for it.
    // The format pack is empty for integers and carries the notation and precision for
    // floating-point values.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer - 1, value, format...);
    if (written.ec != std::errc())
        return false;
    *written.ptr = '\0';
    return io->WriteAttribute(name, buffer);
}

// Blanks and tabs, an optional sign, decimal digits up to the first non-digit.
// No digits reads 0; a magnitude beyond the type's range fails.
bool TextToLong(const char* text, long& value)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // The negative range reaches one further than the positive. With a 64-bit long the limit is
    // 9223372036854775808 after a minus sign and 9223372036854775807 otherwise.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LONG_MAX) + 1ULL : static_cast<unsigned long long>(LONG_MAX);
    unsigned long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests magnitude * 10 + digit against the limit before computing it, so the product
        // cannot wrap. The same arithmetic with a limit of 127 and magnitude 12: digit 7 gives
        // (127 - 7) / 10 = 12 and passes, digit 8 gives 11 and fails. On failure value has not
        // been touched.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude of LONG_MIN does not fit in a long, so casting and negating cannot produce it
    // and it gets its own case.
    if (negative)
        value = magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
    else
        value = static_cast<long>(magnitude);
    return true;
}

} // namespace

void VXMLFile::InitializeClass()
{
    // A repeated call keeps the existing object, which would otherwise leak.
    if (ms_tempXMLIOCol == nullptr)
        ms_tempXMLIOCol = new VColour();
}

void VXMLFile::UninitializeClass()
{
    if (ms_tempXMLIOCol != nullptr)
    {
        // Clearing the pointer after the release lets InitializeClass create a new object later
        // and keeps colour reads off the released one.
        ms_tempXMLIOCol->Release();
        ms_tempXMLIOCol = nullptr;
    }
}

VXMLFile::VXMLFile() : VXMLFile(TheClass()) {}

VXMLFile::VXMLFile(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass())
{
    if (ms_xml_io_factory != nullptr)
        m_pIO = ms_xml_io_factory->New();
    // Covers both a missing factory and one whose New returned null. Construction still succeeds;
    // the open and attribute methods then return false because they test m_pIO.
    if (m_pIO == nullptr)
    {
        // A programming error: library start-up installs the factory.
        m_liErrorCode = kErrorXMLLibInitFailed;
        VLog::Trace("VXMLFile - no XML back end installed\n");
    }
}

// A copy gets its own back end from the factory and takes over only the error code. The open
// document, the position in it and the file path stay with the original.
VXMLFile::VXMLFile(const VXMLFile& other) : VXMLFile(other.Class())
{
    m_liErrorCode = other.m_liErrorCode;
}

VXMLFile::~VXMLFile()
{
    if (m_pIO != nullptr)
    {
        // Compares the number of exceptions in flight with the count EnterRoot stored, rather than
        // testing for any exception at all. A document opened with 0 in flight and destroyed with
        // 1 is discarded; one opened and destroyed inside cleanup code that runs during another
        // unwinding sees 1 both times and is closed normally.
        if (m_pIO->GetMode() == IXMLFileIO::kModeWriting && std::uncaught_exceptions() > m_uncaughtExceptionsAtOpen)
        {
            // A half-built document must not replace a good one.
            VLog::Trace("VXMLFile - document discarded: an exception is unwinding\n");
            m_pIO->Clear();
        }
        else if (m_pIO->IsValid())
            CloseFile();
        // Each VXMLFile owns its back end, so it is deleted here whichever way the document ended.
        delete m_pIO;
    }
}

VXMLFile* VXMLFile::New()
{
    return new VXMLFile();
}

VXMLFile* VXMLFile::Copy() const
{
    return new VXMLFile(*this);
}

void VXMLFile::SetIXMLFileIOFactory(IXMLFileIOFactory* factory)
{
    // Installing the current factory again must stop here, or the delete below would destroy the
    // object about to be stored. The class takes ownership of the factory passed in.
    if (ms_xml_io_factory == factory)
        return;
    delete ms_xml_io_factory;
    ms_xml_io_factory = factory;
}

void VXMLFile::ClearIXMLFileIOFactory()
{
    // Back ends already created are not replaced; VXMLFile objects constructed after this get none
    // until another factory is set.
    delete ms_xml_io_factory;
    ms_xml_io_factory = nullptr;
}

IXMLFileIOFactory* VXMLFile::GetIXMLFileIOFactory()
{
    // The pointer is lent: the class still owns the factory and deletes it when it is replaced or
    // cleared.
    return ms_xml_io_factory;
}

// ---------------------------------------------------------------------------
// Opening and closing

bool VXMLFile::Clear()
{
    return m_pIO != nullptr && m_pIO->Clear();
}

// Common second half of the open methods. The back end's own open has already run as the caller's
// argument, and the caller has checked that m_pIO is not null.
bool VXMLFile::EnterRoot(bool opened, const char* rootName)
{
    if (!opened)
    {
        m_liErrorCode = kErrorParsingFailure;
        return false;
    }
    // Baseline for the destructor's decision to keep or discard the document, taken before any
    // element is written.
    if (m_pIO->GetMode() == IXMLFileIO::kModeWriting)
        m_uncaughtExceptionsAtOpen = std::uncaught_exceptions();
    if (!m_pIO->OpenFirstChildElement(rootName))
    {
        // A missing or differently named root counts as a parsing failure only when reading. When
        // writing, false is returned with the code still at kErrorNone, so callers must test the
        // result and not just the error code.
        if (m_pIO->GetMode() == IXMLFileIO::kModeReading)
            m_liErrorCode = kErrorParsingFailure;
        return false;
    }
    return true;
}

bool VXMLFile::OpenFileForRead(const char* path, const char* rootName)
{
    if (m_pIO == nullptr)
        return false;
    // Resets the code before the attempt, so an error left from an earlier document is not
    // reported for this one.
    m_liErrorCode = kErrorNone;
    // A null path is remembered as empty text, but the back end still receives the original
    // pointer.
    m_filePath = path != nullptr ? path : "";
    return EnterRoot(m_pIO->OpenFileForRead(path), rootName);
}

bool VXMLFile::LoadFile(const char* fileName, const void* buffer, size_t length, const char* rootName)
{
    if (m_pIO == nullptr)
        return false;
    m_liErrorCode = kErrorNone;
    m_filePath = fileName != nullptr ? fileName : "";
    return EnterRoot(m_pIO->LoadFile(fileName, buffer, length), rootName);
}

bool VXMLFile::OpenFileForWrite(const char* path, const char* rootName)
{
    if (m_pIO == nullptr)
        return false;
    m_liErrorCode = kErrorNone;
    m_filePath = path != nullptr ? path : "";
    return EnterRoot(m_pIO->OpenFileForWrite(path), rootName);
}

bool VXMLFile::WriteFileToString(VString& target, const char* rootName, bool fileForm)
{
    if (m_pIO == nullptr)
        return false;
    m_liErrorCode = kErrorNone;
    // A document held in a string has no file, so the path of an earlier document is dropped.
    m_filePath.clear();
    return EnterRoot(m_pIO->WriteFileToString(target, fileForm), rootName);
}

bool VXMLFile::ReadFileFromString(const VString& source, const char* rootName)
{
    if (m_pIO == nullptr)
        return false;
    m_liErrorCode = kErrorNone;
    m_filePath.clear();
    return EnterRoot(m_pIO->ReadFileFromString(source), rootName);
}

bool VXMLFile::CloseFile()
{
    if (m_pIO == nullptr)
        return false;
    // Leaves the single level that EnterRoot entered. Its result is ignored: the return value
    // reports only the back end's CloseFile.
    m_pIO->CloseChild();
    return m_pIO->CloseFile();
}

// ---------------------------------------------------------------------------
// Navigation

bool VXMLFile::OpenChildren()
{
    return m_pIO != nullptr && m_pIO->OpenChildren();
}

bool VXMLFile::CloseChildren()
{
    return m_pIO != nullptr && m_pIO->CloseChildren();
}

bool VXMLFile::OpenFirstChild()
{
    return m_pIO != nullptr && m_pIO->OpenFirstChild();
}

bool VXMLFile::OpenNextSibling()
{
    return m_pIO != nullptr && m_pIO->OpenNextSibling();
}

bool VXMLFile::OpenFirstChildElement(const char* elementName)
{
    return m_pIO != nullptr && m_pIO->OpenFirstChildElement(elementName);
}

bool VXMLFile::OpenNextSiblingElement(const char* elementName)
{
    return m_pIO != nullptr && m_pIO->OpenNextSiblingElement(elementName);
}

// Lets a loop visit the children with one repeated call: start with first set to true, and later
// calls move to siblings. The flag is cleared only when a child was opened, so after the loop a
// false flag means a level is open and needs CloseChild, while true means there was no child.
bool VXMLFile::OpenChildElement(const char* elementName, bool& first)
{
    if (!first)
        return OpenNextSiblingElement(elementName);
    if (!OpenFirstChildElement(elementName))
        return false;
    first = false;
    return true;
}

bool VXMLFile::NameMatches(const char* nameValue)
{
    // Has no null test of its own; callers must have checked m_pIO.
    return m_pIO->CurrentElementIsNamed(nameValue);
}

bool VXMLFile::OpenFirstChildElement(const char* elementName, const char* nameValue)
{
    if (m_pIO == nullptr)
        return false;
    // When saving there is nothing to search: a new element is made and nameValue becomes its name
    // attribute. In other modes the same arguments select an existing element.
    if (IsSaving())
    {
        if (!m_pIO->OpenFirstChildElement(elementName))
            return false;
        if (nameValue != nullptr)
            m_pIO->WriteAttribute("name", nameValue);
        return true;
    }
    if (!m_pIO->OpenFirstChildElement(elementName))
        return false;
    do
    {
        if (NameMatches(nameValue))
            return true;
    } while (m_pIO->OpenNextSiblingElement(elementName));
    // No child fitted, so the level is closed before returning false; only a true result leaves
    // the caller with a CloseChild to make.
    m_pIO->CloseChild();
    return false;
}

bool VXMLFile::OpenNextSiblingElement(const char* elementName, const char* nameValue)
{
    if (m_pIO == nullptr)
        return false;
    if (IsSaving())
    {
        if (!m_pIO->OpenNextSiblingElement(elementName))
            return false;
        if (nameValue != nullptr)
            m_pIO->WriteAttribute("name", nameValue);
        return true;
    }
    // Passes over elements with other names. When none is left the level remains open for the
    // caller to close, unlike the failed search for a first child.
    while (m_pIO->OpenNextSiblingElement(elementName))
        if (NameMatches(nameValue))
            return true;
    return false;
}

const char* VXMLFile::GetNodeName()
{
    return m_pIO != nullptr ? m_pIO->GetNodeName() : "";
}

bool VXMLFile::OpenFirstChildText()
{
    return m_pIO != nullptr && m_pIO->OpenFirstChildText();
}

bool VXMLFile::OpenNextSiblingText()
{
    return m_pIO != nullptr && m_pIO->OpenNextSiblingText();
}

bool VXMLFile::CloseChild()
{
    return m_pIO != nullptr && m_pIO->CloseChild();
}

// ---------------------------------------------------------------------------
// Raw attributes and text

bool VXMLFile::ReadAttribute(const char* name, const char*& value)
{
    return ReadRawValue(name, value);
}

// Passes on the back end's answer without testing for empty text; the typed readers add that test
// themselves.
bool VXMLFile::ReadRawValue(const char* name, const char*& value)
{
    if (!CanUseAttribute(m_pIO, name))
        return false;
    return m_pIO->ReadAttribute(name, value);
}

bool VXMLFile::WriteAttribute(const char* name, const char* value)
{
    if (m_pIO == nullptr || name == nullptr || value == nullptr || !m_pIO->IsValid())
        return false;
    return m_pIO->WriteAttribute(name, value);
}

bool VXMLFile::ReadText(const char*& text)
{
    return m_pIO != nullptr && m_pIO->ReadText(text);
}

bool VXMLFile::WriteText(const char* text)
{
    return m_pIO != nullptr && text != nullptr && m_pIO->WriteText(text);
}

int VXMLFile::GetLevel()
{
    return m_pIO != nullptr ? m_pIO->GetLevel() : 0;
}

int VXMLFile::GetMode()
{
    // The back end's mode number is returned as it is, while IsLoading and IsSaving compare it
    // with this class's constants, so the two sets of mode values must stay equal.
    return m_pIO != nullptr ? m_pIO->GetMode() : kModeClosed;
}

bool VXMLFile::IsValid()
{
    return m_pIO != nullptr && m_pIO->IsValid();
}

int VXMLFile::GetNodeType()
{
    return m_pIO != nullptr ? m_pIO->GetNodeType() : kNodeUnknown;
}

// ---------------------------------------------------------------------------
// Typed writers

bool VXMLFile::WriteFormatted(const char* name, const char* format, ...)
{
    if (!CanUseAttribute(m_pIO, name))
        return false;
    char buffer[kValueBufferSize];
    {
        // The scope covers only the formatting, so decimals get a point whatever the thread's
        // locale, and the previous locale is back before the back end is called.
        CLocaleScope cLocale;
        va_list arguments;
        va_start(arguments, format);
        // Text longer than the buffer is cut to fit and still terminated.
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
    }
    return m_pIO->WriteAttribute(name, buffer);
}

bool VXMLFile::WriteAttribute(const char* name, const VString& value)
{
    // A string with no buffer is written as an empty attribute; passing the null pointer on would
    // make the overload above refuse it.
    return WriteAttribute(name, value.Buffer() != nullptr ? value.Buffer() : "");
}

bool VXMLFile::WriteAttribute(const char* name, int value)
{
    return WriteNumber(m_pIO, name, value);
}

bool VXMLFile::WriteAttribute(const char* name, unsigned int value)
{
    // The same 32 bits as a signed number: values from 2^31 print negative.
    return WriteNumber(m_pIO, name, static_cast<int>(value));
}

bool VXMLFile::WriteAttribute(const char* name, unsigned short value)
{
    return WriteNumber(m_pIO, name, static_cast<int>(value));
}

bool VXMLFile::WriteAttribute(const char* name, short value)
{
    return WriteNumber(m_pIO, name, static_cast<int>(value));
}

bool VXMLFile::WriteAttribute(const char* name, char value)
{
    // The step through signed char gives -128..127 even where plain char is unsigned, which is the
    // range the char reader accepts. Byte 0xFF is written as -1.
    return WriteNumber(m_pIO, name, static_cast<int>(static_cast<signed char>(value)));
}

bool VXMLFile::WriteAttribute(const char* name, unsigned char value)
{
    return WriteNumber(m_pIO, name, static_cast<int>(value));
}

// The limit of a million is where "%g" changes notation: 999999 prints as digits, 1000000 as
// "1e+06". Negative zero must avoid the integer path, which would lose its sign, and the sign test
// sends other negative numbers the longer way too. NaN fails the first comparison. Six significant
// digits make 1234567 come out as "1.23457e+06", so large or long values are rounded.
bool VXMLFile::WriteAttribute(const char* name, float value)
{
    // A whole number below a million is its digits in "%g" too, and most
    // floats a document holds (versions, counts, switches) are such.
    if (std::fabs(value) < 1e6f && value == std::trunc(value) && !std::signbit(value))
        return WriteNumber(m_pIO, name, static_cast<int>(value));
    return WriteNumber(m_pIO, name, static_cast<double>(value), std::chars_format::general, 6);
}

bool VXMLFile::WriteAttribute(const char* name, double value)
{
    // Sixteen significant digits write 0.1 as "0.1"; some doubles would need seventeen to read
    // back to exactly the same bits.
    return WriteNumber(m_pIO, name, value, std::chars_format::general, 16);
}

bool VXMLFile::WriteAttribute(const char* name, bool value)
{
    // The literals select the const char* overload, so this does not call itself.
    return WriteAttribute(name, value ? "true" : "false");
}

bool VXMLFile::WriteAttribute(const char* name, long value)
{
    // Widened to long long, not narrowed to int as the smaller types are, so a 64-bit long keeps
    // its full value.
    return WriteNumber(m_pIO, name, static_cast<long long>(value));
}

// ---------------------------------------------------------------------------
// Typed readers: an empty value counts as absent.

#define V_XML_READ_TEXT_OR_FAIL(name, text)                                      \
    const char* text = nullptr;                                                  \
    if (!ReadRawValue(name, text) || text == nullptr || text[0] == '\0')          \
        return false;

bool VXMLFile::ReadAttribute(const char* name, VString& value)
{
    // The macro declares text and returns false from the method when the attribute is absent or
    // empty. That happens before value is touched, so a caller can preset a default.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = text;
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, int& value)
{
    // Out-of-range numbers still succeed: "3000000000" gives 2147483647.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = Clamped<int>(TextToWideInt(text), INT_MIN, INT_MAX);
    return true;
}

// Both "-1" and "4294967295" give 0xFFFFFFFF, because the cast keeps the low 32 bits. "4294967296"
// fails and leaves value alone.
bool VXMLFile::ReadAttribute(const char* name, unsigned int& value)
{
    // The writer's signed form of the 32 bits reads, and so does the plain
    // unsigned one; a number that is neither fails.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    return StoreIfWithin(TextToWideInt(text), INT_MIN, UINT_MAX, value);
}

bool VXMLFile::ReadAttribute(const char* name, unsigned short& value)
{
    // Clamps where unsigned int fails: "-1" gives 0 and "70000" gives 65535, both with a true
    // result.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = Clamped<unsigned short>(TextToWideInt(text), 0, USHRT_MAX);
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, short& value)
{
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = Clamped<short>(TextToWideInt(text), SHRT_MIN, SHRT_MAX);
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, char& value)
{
    // "200" fails here although it fits in a byte, since the writer would have stored that byte as
    // -56.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    return StoreIfWithin(TextToWideInt(text), -128, 127, value);
}

bool VXMLFile::ReadAttribute(const char* name, unsigned char& value)
{
    V_XML_READ_TEXT_OR_FAIL(name, text)
    return StoreIfWithin(TextToWideInt(text), 0, 255, value);
}

bool VXMLFile::ReadAttribute(const char* name, float& value)
{
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = static_cast<float>(TextToDouble(text));
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, double& value)
{
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = TextToDouble(text);
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, bool& value)
{
    // Any other non-empty text, "1" included, succeeds with false. Only a missing or empty
    // attribute returns false and keeps the old value.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    value = strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0;
    return true;
}

bool VXMLFile::ReadAttribute(const char* name, long& value)
{
    // An overflowing number sets value to 0 as well as failing, whereas an absent attribute leaves
    // it unchanged; callers that preset a default must tell the two apart.
    V_XML_READ_TEXT_OR_FAIL(name, text)
    if (!TextToLong(text, value))
    {
        value = 0;
        return false;
    }
    return true;
}

#undef V_XML_READ_TEXT_OR_FAIL

// ---------------------------------------------------------------------------
// Both directions

bool VXMLFile::SerializeAttribute(const char* name, VString& value, const VString& defaultValue)
{
    // A value equal to the default is left out of the document, and absence restores it when
    // loading. Saving and loading must therefore pass the same default.
    if (IsSaving())
        return value != defaultValue ? WriteAttribute(name, value) : true;
    if (!ReadAttribute(name, value))
        value = defaultValue;
    return true;
}

// Generates one two-way method for each type listed below; the type of value picks the matching
// writer and reader. Modes other than saving go to the reader.
#define V_XML_SERIALIZE_BY_DIRECTION(Type)                                       \
    bool VXMLFile::SerializeAttribute(const char* name, Type& value)             \
    {                                                                            \
        return IsSaving() ? WriteAttribute(name, value) : ReadAttribute(name, value); \
    }

V_XML_SERIALIZE_BY_DIRECTION(int)
V_XML_SERIALIZE_BY_DIRECTION(unsigned int)
V_XML_SERIALIZE_BY_DIRECTION(unsigned short)
V_XML_SERIALIZE_BY_DIRECTION(short)
V_XML_SERIALIZE_BY_DIRECTION(char)
V_XML_SERIALIZE_BY_DIRECTION(unsigned char)
V_XML_SERIALIZE_BY_DIRECTION(float)
V_XML_SERIALIZE_BY_DIRECTION(double)
V_XML_SERIALIZE_BY_DIRECTION(bool)
V_XML_SERIALIZE_BY_DIRECTION(long)

#undef V_XML_SERIALIZE_BY_DIRECTION

bool VXMLFile::ReadBoolFlagAttribute(const char* name, uint32_t& flags, uint32_t mask, bool defaultValue)
{
    // The flags are updated even when false is returned, because the result only tells whether the
    // attribute was there. With flags 0x5, mask 0x4, a default of false and no attribute, flags
    // become 0x1 and the result is false.
    bool value = defaultValue;
    const bool read = ReadAttribute(name, value);
    if (!read)
        value = defaultValue;
    if (value)
        flags |= mask;
    else
        flags &= ~mask;
    return read;
}

bool VXMLFile::WriteBoolFlagAttribute(const char* name, uint32_t flags, uint32_t mask, bool defaultValue)
{
    // One set bit is enough to count as true, while reading sets or clears the whole mask. With
    // mask 0x6, flags 0x2 are saved as true and load as 0x6, so only a single-bit mask comes back
    // exactly.
    const bool value = (flags & mask) != 0;
    if (value == defaultValue)
        return true;
    return WriteAttribute(name, value);
}

bool VXMLFile::SerializeBoolFlagAttribute(const char* name, uint32_t& flags, uint32_t mask, bool defaultValue)
{
    if (IsSaving())
        return WriteBoolFlagAttribute(name, flags, mask, defaultValue);
    return ReadBoolFlagAttribute(name, flags, mask, defaultValue);
}

bool VXMLFile::SerializeBoolAttribute(const char* name, bool& value, bool defaultValue)
{
    // Borrows the flag code by holding the value in bit 0 of a temporary word.
    uint32_t word = value ? 1u : 0u;
    const bool result = SerializeBoolFlagAttribute(name, word, 1u, defaultValue);
    // Copied back only when loading. If the attribute was absent, value now holds the default and
    // the result is false.
    if (IsLoading())
        value = (word & 1u) != 0;
    return result;
}

// Saves a colour as one attribute such as "[r:255 g:0 b:0 a:255]", or writes nothing if all four
// components equal the default. Loading tries that attribute first, then a child element, then
// falls back to the default, and returns true in all three cases.
bool VXMLFile::SerializeColourAttribute(const char* name, SColour& colour, const SColour& defaultColour)
{
    if (!CanUseAttribute(m_pIO, name))
        return false;
    if (IsSaving())
    {
        if (colour.iRed() == defaultColour.iRed() && colour.iGreen() == defaultColour.iGreen() &&
            colour.iBlue() == defaultColour.iBlue() && colour.iAlpha() == defaultColour.iAlpha())
            return true;
        return WriteFormatted(name, "[r:%d g:%d b:%d a:%d]", colour.iRed(), colour.iGreen(), colour.iBlue(),
                              colour.iAlpha());
    }
    // With no document open for either direction, colour is left alone and the call fails.
    if (!IsLoading())
        return false;

    const char* text = nullptr;
    if (ReadRawValue(name, text))
    {
        colour.SetColourFromString(VString(text));
        return true;
    }
    if (ms_tempXMLIOCol != nullptr)
    {
        // Components the element leaves out keep the member's values, not
        // those of an earlier read.
        ms_tempXMLIOCol->iSetRGBA(colour.iRed(), colour.iGreen(), colour.iBlue(), colour.iAlpha());
        // The second form is a child element with this name that reads into a VColour. ReadObject
        // returns to the current element whether or not it finds one.
        if (ReadObject(name, ms_tempXMLIOCol))
        {
            colour.iSetRGBA(ms_tempXMLIOCol->iRed(), ms_tempXMLIOCol->iGreen(), ms_tempXMLIOCol->iBlue(),
                            ms_tempXMLIOCol->iAlpha());
            return true;
        }
    }
    colour.iSetRGBA(defaultColour.iRed(), defaultColour.iGreen(), defaultColour.iBlue(), defaultColour.iAlpha());
    return true;
}

bool LoadImageFileToMember(const char* path, VImage*& image)
{
    VImage* loaded = VImage::ImageFromFile(path);
    if (loaded == nullptr)
        return false;
    // The old image is released only once its replacement exists. The member then holds the
    // reference that ImageFromFile returned; no further one is taken.
    if (image != nullptr)
        image->Release();
    image = loaded;
    return true;
}

// True means that the attribute was present, not that an image was loaded.
bool VXMLFile::ReadImageAttribute(const char* name, VImage*& image)
{
    const char* text = nullptr;
    if (!ReadRawValue(name, text))
        return false;
    // A file that cannot be loaded keeps the old image.
    LoadImageFileToMember(text, image);
    return true;
}

bool VXMLFile::WriteImageAttribute(const char* name, VImage* image)
{
    if (!CanUseAttribute(m_pIO, name))
        return false;
    // No image is a valid state: nothing is written and the call succeeds. On loading, the absent
    // attribute gives false and leaves the member as it was.
    if (image == nullptr)
        return true;
    // The name saved here is what ReadImageAttribute later passes to ImageFromFile as a path.
    return WriteAttribute(name, image->GetName());
}

bool VXMLFile::SerializeImageAttribute(const char* name, VImage*& image)
{
    return IsSaving() ? WriteImageAttribute(name, image) : ReadImageAttribute(name, image);
}

bool VXMLFile::ReadRectAttribute(const char* name, SRect& rect)
{
    const char* text = nullptr;
    // False covers both a missing attribute and text that does not parse; rect keeps its value
    // either way.
    return ReadRawValue(name, text) && ParseInto(text, rect, &SRect::RectFromString);
}

bool VXMLFile::WriteRectAttribute(const char* name, const SRect& rect)
{
    return WriteFormattedValue(m_pIO, name, rect, &SRect::RectToString);
}

bool VXMLFile::SerializeRectAttribute(const char* name, SRect& rect)
{
    return IsSaving() ? WriteRectAttribute(name, rect) : ReadRectAttribute(name, rect);
}

bool VXMLFile::ReadPointAttribute(const char* name, SPoint& point)
{
    const char* text = nullptr;
    return ReadRawValue(name, text) && ParseInto(text, point, &SPoint::PointFromString);
}

bool VXMLFile::WritePointAttribute(const char* name, const SPoint& point)
{
    return WriteFormattedValue(m_pIO, name, point, &SPoint::PointToString);
}

bool VXMLFile::SerializePointAttribute(const char* name, SPoint& point)
{
    return IsSaving() ? WritePointAttribute(name, point) : ReadPointAttribute(name, point);
}

bool VXMLFile::ReadEnumAttribute(const char* name, int& value, int count, const char* const* names)
{
    const char* text = nullptr;
    if (!ReadRawValue(name, text) || text[0] == '\0' || names == nullptr)
        return false;
    // The value is the index of the matching name, ignoring case. Null entries are gaps and are
    // passed over, and with duplicate names the lowest index wins.
    for (int i = 0; i < count; ++i)
        if (names[i] != nullptr && strcasecmp(names[i], text) == 0)
        {
            value = i;
            return true;
        }
    return false;
}

bool VXMLFile::WriteEnumAttribute(const char* name, int value, int count, const char* const* names)
{
    if (!CanUseAttribute(m_pIO, name))
        return false;
    // An index outside 0..count-1 or one that falls on a gap has no text form, so nothing is
    // written.
    if (names == nullptr || value < 0 || value >= count || names[value] == nullptr)
        return false;
    char buffer[kValueBufferSize];
    std::snprintf(buffer, sizeof buffer, "%s", names[value]);
    return m_pIO->WriteAttribute(name, buffer);
}

bool VXMLFile::SerializeEnumAttribute(const char* name, int& value, int count, const char* const* names)
{
    return IsSaving() ? WriteEnumAttribute(name, value, count, names) : ReadEnumAttribute(name, value, count, names);
}

bool VXMLFile::SerializeEnumAttribute(const char* name, int& value, int count, const char* const* names,
                                      int defaultValue)
{
    if (IsSaving())
        return value != defaultValue ? WriteEnumAttribute(name, value, count, names) : true;
    // Unknown text is treated like a missing attribute: both give the default and a true result.
    if (!ReadEnumAttribute(name, value, count, names))
        value = defaultValue;
    return true;
}

// ---------------------------------------------------------------------------
// Objects

const char* VXMLFile::CurrentElementClassName()
{
    const char* className = nullptr;
    // A class attribute takes precedence over the tag. Without one the tag itself is the class
    // name, which is how WriteObject writes its elements.
    if (m_pIO->ReadAttribute("class", className) && className != nullptr)
        return className;
    return m_pIO->GetNodeName();
}

bool VXMLFile::ReadObject(const char* name, VObject& object)
{
    return ReadObject(name, &object);
}

bool VXMLFile::WriteObject(const char* name, VObject& object)
{
    return WriteObject(name, &object);
}

bool VXMLFile::SerializeObject(const char* name, VObject& object)
{
    return SerializeObject(name, &object);
}

// Fills an existing object from the first child that has the right name and a fitting class. The
// search restarts at the first child on each call, so with duplicate names repeated calls read the
// same element.
bool VXMLFile::ReadObject(const char* name, VObject* object)
{
    if (object == nullptr || m_pIO == nullptr || !m_pIO->IsValid() || !IsLoading())
        return false;
    // An empty name means any name, matching WriteObject, which writes no name attribute for it.
    if (name != nullptr && name[0] == '\0')
        name = nullptr;
    // The name first: looking up the class costs more, and most siblings
    // passed over are of the right class with another name.
    if (!m_pIO->OpenFirstChildElementNamed(name))
        return false;
    do
    {
        if (CurrentElementReadsInto(*object))
        {
            // The object reads with its own element as the current one and must return with that
            // element current again, or the CloseChild below would leave the wrong level.
            object->SerializeAsXML(*this);
            m_pIO->CloseChild();
            return true;
        }
        // Skips are traced only in a search by name; without one, passing elements of other
        // classes is ordinary.
        if (name != nullptr)
            TraceSkippedElement("ReadObject", name, *object);
    } while (m_pIO->OpenNextSiblingElementNamed(name));
    m_pIO->CloseChild();
    return false;
}

bool VXMLFile::CurrentElementReadsInto(VObject& object)
{
    const char* className = CurrentElementClassName();
    // Nearly every element names the object's own class: that needs no
    // search of the registry (thousands of steps in a state).
    const char* ownName = object.ClassName();
    if (className != nullptr && ownName != nullptr && std::strcmp(className, ownName) == 0)
        return true;
    // The element may name a base class of the object: one of class VObject reads into a VColour,
    // but one of class VColour does not read into a plain VObject.
    const VClass* record = VClass::ClassForClassName(className);
    if (record != nullptr && object.IsKindOfClass(record))
        return true;
    // Last, a class name that has a registered substitute is accepted if the substitute is the
    // object's own class. Case is ignored, but base classes are not considered here.
    const VClass* substitute = VClass::GetClassSubstitution(className);
    return substitute != nullptr && object.ClassName() != nullptr &&
           strcasecmp(substitute->Name(), object.ClassName()) == 0;
}

void VXMLFile::TraceSkippedElement(const char* caller, const char* name, VObject& object)
{
    // Must run while the skipped element is still current, since the class name is taken from it.
    VLog::Trace("VXMLFile::%s - Skipped element '%s' of class '%s': expected a %s\n", caller, name,
                CurrentElementClassName(), object.ClassName() != nullptr ? object.ClassName() : "?");
}

namespace
{

// The number a name continues with when it is written as "%d" writes a
// number 0..limit-1 (no sign, no leading zero) and nothing follows; else -1.
int PrintedIndex(const char* text, int limit)
{
    // Refuses a leading zero so that an index has one spelling: "0" is accepted, "07" is not.
    if (*text < '0' || *text > '9' || (text[0] == '0' && text[1] != '\0'))
        return -1;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        // Checking after each digit keeps value below limit before the next multiplication, so a
        // long run of digits cannot overflow. With limit 12, "7" gives 7 and "12" gives -1; "3a"
        // passes here but fails the end test.
        if (value >= limit)
            return -1;
    }
    return *text == '\0' ? static_cast<int>(value) : -1;
}

} // namespace

// Fills many objects in one pass over the children, using the number after the prefix as the array
// index, instead of starting a search for each object. Both arrays must have count entries.
int VXMLFile::ReadNumberedObjects(const char* prefix, VObject* const* objects, bool* read, int count)
{
    // Cleared before the early returns, so the caller can rely on the flags even when nothing
    // could be read.
    for (int n = 0; n < count; ++n)
        read[n] = false;
    if (prefix == nullptr || count <= 0 || m_pIO == nullptr || !m_pIO->IsValid() || !IsLoading())
        return 0;
    if (!m_pIO->OpenFirstChildElement(nullptr))
        return 0;
    const size_t prefixLength = std::strlen(prefix);
    int taken = 0;
    do
    {
        const char* name = nullptr;
        // In this do-while loop, continue goes to the condition and so moves on to the next
        // sibling. The prefix is compared without regard to case.
        if (!m_pIO->ReadAttribute("name", name) || name == nullptr || strncasecmp(name, prefix, prefixLength) != 0)
            continue;
        const int n = PrintedIndex(name + prefixLength, count);
        // The first readable element for an index wins and later duplicates are ignored. With
        // prefix "Knob" and count 4, "knob2" fills slot 2, while "knob4" gives -1 and is passed
        // over.
        if (n < 0 || read[n] || objects[n] == nullptr)
            continue;
        // A refused element leaves read[n] false, so a later sibling with the same name can still
        // fill the slot.
        if (!CurrentElementReadsInto(*objects[n]))
        {
            TraceSkippedElement("ReadNumberedObjects", name, *objects[n]);
            continue;
        }
        // Reading an object leaves the position on its element.
        objects[n]->SerializeAsXML(*this);
        read[n] = true;
        ++taken;
    } while (m_pIO->OpenNextSiblingElement(nullptr));
    m_pIO->CloseChild();
    return taken;
}

// Looks ahead without reading. The class must be pClass itself or have it as substitute; an
// element naming a base class does not count here, although ReadObject would accept it.
bool VXMLFile::CanReadObject(const char* name, const VClass* pClass)
{
    if (pClass == nullptr || m_pIO == nullptr || !m_pIO->IsValid() || !IsLoading())
        return false;
    if (name != nullptr && name[0] == '\0')
        name = nullptr;
    if (!m_pIO->OpenFirstChildElement(nullptr))
        return false;
    do
    {
        const char* className = CurrentElementClassName();
        bool classMatches = strcasecmp(className, pClass->Name()) == 0;
        if (!classMatches)
        {
            const VClass* substitute = VClass::GetClassSubstitution(className);
            classMatches = substitute != nullptr && strcasecmp(substitute->Name(), pClass->Name()) == 0;
        }
        if (classMatches && NameMatches(name))
        {
            // Closes the level on success too, so the position is back at the parent and a
            // following read finds the element again.
            m_pIO->CloseChild();
            return true;
        }
    } while (m_pIO->OpenNextSiblingElement(nullptr));
    m_pIO->CloseChild();
    return false;
}

// True means that the element was created; results of the writes inside it are not checked.
bool VXMLFile::WriteObject(const char* name, VObject* object)
{
    if (object == nullptr || m_pIO == nullptr || !m_pIO->IsValid() || object->ClassName() == nullptr)
        return false;
    if (!m_pIO->OpenFirstChildElement(object->ClassName()))
        return false;
    if (name != nullptr && name[0] != '\0')
        m_pIO->WriteAttribute("name", name);
    // Version 1 or lower is left out, so an element without the attribute says the version was not
    // above 1. Name and version go onto the element before the object adds its own content.
    const int version = object->Class()->Version();
    if (version > 1)
        WriteAttribute("version", version);
    object->SerializeAsXML(*this);
    m_pIO->CloseChild();
    return true;
}

bool VXMLFile::SerializeObject(const char* name, VObject* object)
{
    if (!IsValid())
        return false;
    if (IsSaving())
        return WriteObject(name, object);
    if (IsLoading())
        return ReadObject(name, object);
    return false;
}

// Creates the object from the class the element names, and the caller must release it. Elements
// with another name, an unknown class or a class outside baseClass are passed over; a null
// baseClass accepts any class.
VObject* VXMLFile::ReadAndCreateObject(const char* name, const VClass* baseClass)
{
    if (m_pIO == nullptr || !m_pIO->IsValid() || !IsLoading())
        return nullptr;
    if (name != nullptr && name[0] == '\0')
        name = nullptr;
    if (!m_pIO->OpenFirstChildElement(nullptr))
        return nullptr;
    do
    {
        if (!NameMatches(name))
            continue;
        const char* className = CurrentElementClassName();
        VClass* record = VClass::ClassForClassName(className);
        if (record == nullptr)
        {
            VLog::Trace("VXMLFile::ReadAndCreateObject - No class for className '%s'\n", className);
            continue;
        }
        if (baseClass != nullptr && !record->IsSubClassOfClass(baseClass))
        {
            VLog::Trace("VXMLFile::ReadAndCreateObject - Skipped element of class '%s': expected a %s\n", className,
                        baseClass->Name());
            continue;
        }
        VObject* object = record->NewInstance();
        // A failed NewInstance ends the search with a null result; later siblings are not tried.
        if (object != nullptr)
        {
            try
            {
                object->SerializeAsXML(*this);
            }
            catch (...)
            {
                // The caller will not receive the half-read object, so its reference is given up
                // before the exception travels on.
                object->Release();
                throw;
            }
        }
        m_pIO->CloseChild();
        return object;
    } while (m_pIO->OpenNextSiblingElement(nullptr));
    m_pIO->CloseChild();
    return nullptr;
}

// ---------------------------------------------------------------------------
// State

const char* VXMLFile::GetErrorStr()
{
    // The texts are literals, so callers must not free them. Codes without a case give "Unknown".
    switch (m_liErrorCode)
    {
    case kErrorNone:
        return "None";
    case kErrorXMLLibDisabled:
        return "XML lib disabled";
    case kErrorXMLLibInitFailed:
        return "XML lib init failed";
    case kErrorBadMode:
        return "Bad mode";
    case kErrorParsingFailure:
        return "Parsing failure";
    default:
        return "Unknown";
    }
}

bool VXMLFile::IsLoading()
{
    // Without a back end GetMode reports closed, so neither this nor IsSaving holds, and methods
    // that need a direction must allow for that third state.
    return GetMode() == kModeLoading;
}

bool VXMLFile::IsSaving()
{
    return GetMode() == kModeSaving;
}
