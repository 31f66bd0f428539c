#include "TinyXmlNesting.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

// Each step below mirrors how TinyXML 2.6 reads the same bytes: where a tag
// kind ends, which quotes count, how entities and multi-byte characters are
// stepped over, and where the parser gives up. Nesting only grows inside an
// element, so the scan stops wherever the parser would stop.

namespace TinyXmlNesting {

namespace {

enum class Encoding
{
    Unknown, // until the first top-level declaration says otherwise
    Utf8,
    Legacy
};

// The parser's character classes, through the same C library calls (and so
// the same locale) as the parser's own.
bool IsWhiteSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r';
}

bool IsAlpha(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 127 ? std::isalpha(byte) != 0 : true;
}

bool IsAlphaNum(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 127 ? std::isalnum(byte) != 0 : true;
}

int ToLower(int c, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return c < 128 ? std::tolower(c) : c;
    return std::tolower(c);
}

// Whether p starts with tag.
bool StartsWith(const char* p, const char* tag, bool ignoreCase, Encoding encoding)
{
    if (*p == '\0')
        return false;
    while (*p != '\0' && *tag != '\0' &&
           (ignoreCase ? ToLower(*p, encoding) == ToLower(*tag, encoding) : *p == *tag))
    {
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

// White space; in UTF-8, byte order marks and two non-characters count too.
// Null at the end of the text.
const char* SkipWhiteSpace(const char* p, Encoding encoding)
{
    if (p == nullptr || *p == '\0')
        return nullptr;
    if (encoding == Encoding::Utf8)
    {
        while (*p != '\0')
        {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))))
                p += 3;
            else if (IsWhiteSpace(*p))
                ++p;
            else
                break;
        }
    }
    else
    {
        while (*p != '\0' && IsWhiteSpace(*p))
            ++p;
    }
    return *p != '\0' ? p : nullptr;
}

// A name: a letter, '_' or any byte from 127 on, then also digits, '-', '.'
// and ':'. Null when none starts at p.
const char* ReadName(const char* p)
{
    if (p == nullptr || !(IsAlpha(*p) || *p == '_'))
        return nullptr;
    while (*p != '\0' && (IsAlphaNum(*p) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
        ++p;
    return p;
}

// The first bytes of a value as the parser decodes it, up to a zero byte.
class ValueStart
{
public:
    void Add(char c)
    {
        if (m_ended || c == '\0')
            m_ended = true;
        else if (m_length < kKept)
            m_text[m_length++] = c;
    }
    const char* Text() const { return m_text; }

private:
    static constexpr int kKept = 8;
    char m_text[kKept + 1] = {};
    int m_length = 0;
    bool m_ended = false;
};

// An entity at p ('&'): a character reference runs to the first ';' after it
// (over anything, when the last digits are preceded by an 'x' or '#'); the
// five named ones have their length; anything else is the '&' alone. Null
// where the parser fails.
const char* StepOverEntity(const char* p, char* value)
{
    if (p[1] == '#' && p[2] != '\0')
    {
        const bool hex = p[2] == 'x';
        if (hex && p[3] == '\0')
            return nullptr;
        const char* end = std::strchr(p + (hex ? 3 : 2), ';');
        if (end == nullptr)
            return nullptr;
        uint32_t code = 0;
        uint32_t scale = 1;
        for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q)
        {
            uint32_t digit;
            if (*q >= '0' && *q <= '9')
                digit = static_cast<uint32_t>(*q - '0');
            else if (hex && *q >= 'a' && *q <= 'f')
                digit = static_cast<uint32_t>(*q - 'a' + 10);
            else if (hex && *q >= 'A' && *q <= 'F')
                digit = static_cast<uint32_t>(*q - 'A' + 10);
            else
                return nullptr;
            code += scale * digit;
            scale *= hex ? 16 : 10;
        }
        *value = static_cast<char>(code);
        return end + 1;
    }
    static const struct
    {
        const char* text;
        size_t length;
        char value;
    } kNamed[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    for (const auto& named : kNamed)
        if (std::strncmp(named.text, p, named.length) == 0)
        {
            *value = named.value;
            return p + named.length;
        }
    *value = *p;
    return p + 1;
}

// One character of text or of a quoted value: in UTF-8 a lead byte takes
// the bytes its value announces, whatever they are.
const char* StepOverCharacter(const char* p, Encoding encoding, char* value)
{
    *value = *p;
    if (encoding == Encoding::Utf8)
    {
        const unsigned char lead = static_cast<unsigned char>(*p);
        if (lead >= 0xC2 && lead <= 0xDF)
            return p + 2;
        if (lead >= 0xE0 && lead <= 0xEF)
            return p + 3;
        if (lead >= 0xF0 && lead <= 0xF4)
            return p + 4;
    }
    return *p == '&' ? StepOverEntity(p, value) : p + 1;
}

// Text inside an element, up to the next '<'. Null where the parser stops.
const char* StepOverText(const char* p, Encoding encoding)
{
    p = SkipWhiteSpace(p, encoding);
    while (p != nullptr && *p != '\0' && *p != '<')
    {
        char ignored;
        p = IsWhiteSpace(*p) ? p + 1 : StepOverCharacter(p, encoding, &ignored);
    }
    return p != nullptr && *p != '\0' ? p : nullptr;
}

// An attribute: name, '=', then a value in quotes (entities and multi-byte
// characters taken whole) or one without quotes up to white space, '/' or
// '>'. Null where the parser fails; the name is left in *name.
const char* StepOverAttribute(const char* p, Encoding encoding, ValueStart* value, std::string_view* name = nullptr)
{
    const char* start = SkipWhiteSpace(p, encoding);
    p = ReadName(start);
    if (p != nullptr && name != nullptr)
        *name = std::string_view(start, static_cast<size_t>(p - start));
    p = SkipWhiteSpace(p, encoding);
    if (p == nullptr || *p != '=')
        return nullptr;
    p = SkipWhiteSpace(p + 1, encoding);
    if (p == nullptr)
        return nullptr;
    if (*p == '"' || *p == '\'')
    {
        const char quote = *p++;
        while (p != nullptr && *p != '\0' && *p != quote)
        {
            char c;
            p = StepOverCharacter(p, encoding, &c);
            if (value != nullptr)
                value->Add(c);
        }
        if (p == nullptr || *p == '\0' || p[1] == '\0')
            return nullptr;
        return p + 1;
    }
    for (; *p != '\0' && !IsWhiteSpace(*p) && *p != '/' && *p != '>'; ++p)
    {
        if (*p == '"' || *p == '\'')
            return nullptr;
        if (value != nullptr)
            value->Add(*p);
    }
    return *p != '\0' ? p : nullptr;
}

// A declaration ("<?xml"): only its version, encoding and standalone
// attributes are read as attributes, so only their quotes count; anything
// else is passed over up to white space or '>'. The first '>' outside those
// values ends it.
const char* StepOverDeclaration(const char* p, Encoding encoding, ValueStart* encodingValue)
{
    p += 5;
    while (p != nullptr && *p != '\0')
    {
        if (*p == '>')
            return p + 1;
        p = SkipWhiteSpace(p, encoding);
        if (p == nullptr)
            return nullptr;
        if (StartsWith(p, "version", true, encoding) || StartsWith(p, "standalone", true, encoding))
            p = StepOverAttribute(p, encoding, nullptr);
        else if (StartsWith(p, "encoding", true, encoding))
        {
            *encodingValue = ValueStart();
            p = StepOverAttribute(p, encoding, encodingValue);
        }
        else
            while (*p != '\0' && *p != '>' && !IsWhiteSpace(*p))
                ++p;
    }
    return nullptr;
}

// From p to just after the first occurrence of end; null when there is none.
const char* PastNext(const char* p, const char* end)
{
    const char* found = std::strstr(p, end);
    return found != nullptr && found[std::strlen(end)] != '\0' ? found + std::strlen(end) : nullptr;
}

enum class Tag
{
    Declaration,
    Comment,
    CData,
    Element,
    Unknown
};

// What the parser makes of the tag at p ('<').
Tag Identify(const char* p, Encoding encoding)
{
    if (StartsWith(p, "<?xml", true, encoding))
        return Tag::Declaration;
    if (StartsWith(p, "<!--", false, encoding))
        return Tag::Comment;
    if (StartsWith(p, "<![CDATA[", false, encoding))
        return Tag::CData;
    if (StartsWith(p, "<!", false, encoding))
        return Tag::Unknown;
    if (IsAlpha(p[1]) || p[1] == '_')
        return Tag::Element;
    return Tag::Unknown;
}

struct OpenElement
{
    const char* name;
    size_t length;
};

// The attribute names of one element, to find one given twice. Most
// elements have a few: those are compared in a list that keeps its room from
// element to element; a set takes over past that.
class AttributeNames
{
public:
    void Clear()
    {
        m_list.clear();
        m_set.clear();
    }

    // False when the name was there already.
    bool Insert(std::string_view name)
    {
        if (m_list.size() < kListed)
        {
            for (std::string_view listed : m_list)
                if (listed == name)
                    return false;
            m_list.push_back(name);
            return true;
        }
        if (m_set.empty())
            m_set.insert(m_list.begin(), m_list.end());
        return m_set.insert(name).second;
    }

private:
    static constexpr size_t kListed = 32;
    std::vector<std::string_view> m_list;
    std::unordered_set<std::string_view> m_set;
};

} // namespace

bool NestsDeeperThan(const char* text, int limit)
{
    if (text == nullptr)
        return false;
    Encoding encoding = Encoding::Unknown;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        encoding = Encoding::Utf8;

    std::vector<OpenElement> open;
    open.reserve(static_cast<size_t>(limit > 0 ? limit : 0) + 1);
    AttributeNames attributeNames;
    const char* p = SkipWhiteSpace(text, encoding);
    while (p != nullptr)
    {
        if (*p != '<')
        {
            // Text ends the document at the top level.
            if (open.empty())
                return false;
            p = StepOverText(p, encoding);
            continue;
        }
        if (!open.empty() && p[1] == '/')
        {
            // Only the end tag of the open element may follow, white space
            // allowed before its '>'.
            const OpenElement& element = open.back();
            if (std::strncmp(p + 2, element.name, element.length) != 0)
                return false;
            p = SkipWhiteSpace(p + 2 + element.length, encoding);
            if (p == nullptr || *p != '>')
                return false;
            open.pop_back();
            p = SkipWhiteSpace(p + 1, encoding);
            continue;
        }
        switch (Identify(p, encoding))
        {
        case Tag::Declaration:
        {
            ValueStart encodingValue;
            p = StepOverDeclaration(p, encoding, &encodingValue);
            if (p != nullptr && open.empty() && encoding == Encoding::Unknown)
            {
                const char* name = encodingValue.Text();
                encoding = *name == '\0' || StartsWith(name, "UTF-8", true, Encoding::Unknown) ||
                                   StartsWith(name, "UTF8", true, Encoding::Unknown)
                               ? Encoding::Utf8
                               : Encoding::Legacy;
            }
            break;
        }
        case Tag::Comment:
            p = PastNext(p + 4, "-->");
            break;
        case Tag::CData:
            p = PastNext(p + 9, "]]>");
            break;
        case Tag::Unknown:
            p = PastNext(p + 1, ">");
            break;
        case Tag::Element:
        {
            if (static_cast<int>(open.size()) >= limit)
                return true;
            const char* name = SkipWhiteSpace(p + 1, encoding);
            p = ReadName(name);
            if (p == nullptr || *p == '\0')
                return false;
            open.push_back({name, static_cast<size_t>(p - name)});
            // Attributes, up to "/>" (nothing inside) or '>' (content follows);
            // a name given twice ends the parse.
            attributeNames.Clear();
            for (;;)
            {
                p = SkipWhiteSpace(p, encoding);
                if (p == nullptr)
                    return false;
                if (*p == '/')
                {
                    if (p[1] != '>')
                        return false;
                    open.pop_back();
                    p += 2;
                    break;
                }
                if (*p == '>')
                {
                    ++p;
                    break;
                }
                std::string_view attributeName;
                p = StepOverAttribute(p, encoding, nullptr, &attributeName);
                if (p == nullptr || !attributeNames.Insert(attributeName))
                    return false;
            }
            break;
        }
        }
        p = SkipWhiteSpace(p, encoding);
    }
    return false;
}

} // namespace TinyXmlNesting
