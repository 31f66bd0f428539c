/*
 * Parses XML into a tree held in two vectors, moves a cursor through that tree to read or build
 * it, and prints a built tree to a string or a file. Parsing runs two readers side by side:
 * XmlLite judges the document, RawReader reads the same bytes, and XmlLiteTreeBuilder stores a
 * node only when both agree. An open call comes first and sets the mode and the cursor; the
 * navigation calls then search the tree when reading and add to it when writing. CloseFile
 * produces the output and empties the tree.
 */
#include "VFoundation/VXMLFileIOXmlLite.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include "../TinyXmlNesting.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// xmllite.dll, loaded once from the system folder and kept.

using CreateXmlReaderCall = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// The static is set on the first call, and C++ makes other threads wait for it. A failed load is
// remembered as well: null is then the answer for the rest of the process. The module is not
// freed, so the pointer stays valid.
CreateXmlReaderCall ReaderFactory()
{
    static const CreateXmlReaderCall call = [] {
        const HMODULE module = ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr)
            return CreateXmlReaderCall(nullptr);
        return reinterpret_cast<CreateXmlReaderCall>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CreateXmlReader")));
    }();
    return call;
}

// Owns one COM reference and releases it at the end of its scope. It adds no reference of its own:
// Reset and Out take over the one that the creating call returned. Out does not release what is
// already held, so it is meant for an empty ComRef.
template <typename T>
class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    // A copy would release the same reference a second time.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T** Out() { return &m_p; }
    void Reset(T* p)
    {
        if (m_p != nullptr)
            m_p->Release();
        m_p = p;
    }

private:
    T* m_p = nullptr;
};

// Converts in two calls, the first to measure and the second to fill. The length is explicit, so
// no terminator is counted in the result. An empty value succeeds even with a null pointer; an
// unpaired surrogate fails.
bool Utf8FromUtf16(const WCHAR* text, UINT length, std::string& out)
{
    out.clear();
    if (length == 0)
        return true;
    if (text == nullptr)
        return false;
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out.resize(static_cast<size_t>(bytes));
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), &out[0], bytes, nullptr,
                                 nullptr) == bytes;
}

// ---------------------------------------------------------------------------
// The document's own bytes, read as TinyXML reads them. XmlLite says whether
// the document is well formed and gives its nodes; it does not say which
// white space was written as a character reference (TinyXML condenses only
// the written kind in text, and keeps attribute values unnormalised). Each
// node XmlLite gives is matched with the same node read here, and the values
// come from here.

bool IsTinyWhiteSpace(unsigned char c)
{
    // Wider than the four white space characters of XML: vertical tab and form feed count too.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// XmlLite's value and the raw reading's agree. Wine's XmlLite gives a white
// space character written as a reference as a blank (Windows keeps the
// character): white space matches white space of any kind.
bool SameText(const std::string& xmlLite, const std::string& raw)
{
    // The comparison goes byte by byte, so "a b" agrees with "a" tab "b", but two blanks do not
    // agree with one.
    if (xmlLite.size() != raw.size())
        return false;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (size_t i = 0; i < raw.size(); ++i)
        if (xmlLite[i] != raw[i] && !(space(xmlLite[i]) && space(raw[i])))
            return false;
    return true;
}

// Empty text counts as blank, which FlushText relies on when it decides whether a text node is
// worth adding.
bool IsBlank(const std::string& text)
{
    for (const char c : text)
        if (!IsTinyWhiteSpace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Puts the high bits in the lead byte and six bits in each byte after it: 0xE9 gives C3 A9, and
// 0x20AC gives E2 82 AC. The caller has already ruled out zero, surrogates and values above
// 0x10FFFF.
void AppendUtf8(unsigned long code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One reference at p (an '&'): the five entities and character references.
// TinyXML cuts a character beyond ASCII to one byte unless the document is
// UTF-8 by its byte order mark or declaration: such a document is refused.
bool DecodeReference(const char*& p, const char* end, bool utf8, std::string& out)
{
    // The search ends at the end of this piece of text, so a semicolon in later markup cannot
    // close the reference. Once one is found, p moves past it even if the name then proves
    // unknown; DecodeText gives up in that case.
    const char* semicolon = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
    if (semicolon == nullptr)
        return false;
    const std::string name(p + 1, semicolon);
    p = semicolon + 1;
    static const struct
    {
        const char* name;
        char value;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kEntities)
        if (name == entity.name) {
            out += entity.value;
            return true;
        }
    if (name.size() < 2 || name[0] != '#')
        return false;
    // Lower-case x alone marks a hexadecimal reference. An upper-case X is taken for a decimal
    // digit and fails in the loop below.
    const bool hex = name[1] == 'x';
    const size_t first = hex ? 2 : 1;
    // At most eight digits keep the sum within 32 bits, the size of unsigned long on Windows:
    // FFFFFFFF and 99999999 both fit. The range test after the loop can therefore trust the value.
    if (name.size() <= first || name.size() - first > 8)
        return false;
    unsigned long code = 0;
    for (size_t i = first; i < name.size(); ++i) {
        const char c = name[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        code = code * (hex ? 16 : 10) + digit;
    }
    // "&#xE9;" is 233, so it passes in a UTF-8 document and is refused in any other. Zero and the
    // surrogate range are refused in both.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && !utf8))
        return false;
    AppendUtf8(code, out);
    return true;
}

// The value TinyXML gives (condensed: white space written in the text
// trimmed and each run of it one blank) and the value the XML rules give
// (line ends as one line feed; in an attribute, each written white space
// character a blank).
bool DecodeText(const char* begin, const char* end, bool condensed, bool attribute, bool utf8, std::string& tiny,
                std::string& plain)
{
    tiny.clear();
    plain.clear();
    // The first pass builds the XML value for comparison with XmlLite. Line ends and tabs are
    // changed only where they were typed: in an attribute a typed line feed becomes a blank, while
    // "&#10;" stays a line feed because DecodeReference appends it directly.
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (c == '&') {
            if (!DecodeReference(p, end, utf8, plain))
                return false;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\t') {
            if (c == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            plain += attribute ? ' ' : (c == '\t' ? '\t' : '\n');
        } else
            plain += c;
        ++p;
    }
    // The second pass builds the value that goes into the tree. A typed run of white space is held
    // back as one pending blank and written only when something follows it. For example, "  a", a
    // line feed, then "b&#32;" condenses to "a b " with the last blank kept, since it came from a
    // reference.
    bool space = false;
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (condensed && IsTinyWhiteSpace(static_cast<unsigned char>(c))) {
            // A run before the first output leaves nothing pending, so leading white space
            // disappears; a trailing run stays pending and is not written.
            space = !tiny.empty() || space;
            ++p;
            continue;
        }
        if (space && !tiny.empty())
            tiny += ' ';
        space = false;
        if (c == '&') {
            if (!DecodeReference(p, end, utf8, tiny))
                return false;
            continue;
        }
        tiny += c;
        ++p;
    }
    return true;
}

// Line ends as XmlLite gives them in comments and character data sections.
std::string NormalisedLineEnds(const char* p, const char* end)
{
    // A carriage return with its line feed, or one alone, becomes a single line feed. No
    // references are decoded, because comments and character data sections have none.
    std::string out;
    for (; p < end; ++p) {
        if (*p == '\r') {
            out += '\n';
            if (p + 1 < end && p[1] == '\n')
                ++p;
        } else
            out += *p;
    }
    return out;
}

// The declared encoding, when the declaration names one.
std::string DeclaredEncoding(const std::string& declaration)
{
    const size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return std::string();
    // The first quote after the word decides which quote must close the name, so encoding='utf-8'
    // gives utf-8. A missing or unclosed quote gives the empty string, which callers treat as no
    // encoding named.
    size_t p = declaration.find_first_of("\"'", at);
    if (p == std::string::npos)
        return std::string();
    const size_t close = declaration.find(declaration[p], p + 1);
    return close == std::string::npos ? std::string() : declaration.substr(p + 1, close - p - 1);
}

// Carries both readings of one value: tiny goes into the tree, plain is only compared with what
// XmlLite reports.
struct RawAttribute
{
    std::string name;
    std::string tiny;
    std::string plain;
};

// One piece of markup or text. As with attributes, tiny is for the tree and plain for the
// comparison. The name is filled for tags and instructions, and a declaration keeps its whole
// content in plain. Read clears the fields first, so a node object can be reused.
struct RawNode
{
    enum Kind
    {
        kStartTag,
        kEndTag,
        kText,
        kCData,
        kComment,
        kInstruction,
        kDeclaration
    };
    Kind kind = kText;
    std::string name;
    std::string tiny;
    std::string plain;
    std::vector<RawAttribute> attributes;
    // True for a tag closed by "/>", which has no end tag of its own.
    bool empty = false;
};

// Walks the bytes once from front to back and gives one node per call, with room to look one node
// ahead. It points into the caller's buffer without copying it, so the buffer must outlive the
// reader. It counts open elements but does not match the names of start and end tags; the builder
// compares those names with XmlLite's.
class RawReader
{
public:
    RawReader(const char* text, size_t length) : m_p(text), m_end(text + length)
    {
        // The byte order mark is skipped, since it belongs to no node, and settles that the
        // document is UTF-8.
        if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
            m_p += 3;
            m_utf8 = true;
        }
    }

    // False at the end of the text or where it cannot be read (Failed).
    bool Next(RawNode& node)
    {
        // A node fetched by PeekText comes first, otherwise it would be lost and the two readers
        // would fall out of step.
        if (m_peeked) {
            m_peeked = false;
            node = m_peek;
            return true;
        }
        return Read(node);
    }
    // The next node, left to be read, when it is character data.
    const RawNode* PeekText()
    {
        if (!m_peeked) {
            if (!Read(m_peek))
                return nullptr;
            m_peeked = true;
        }
        // Null can mean that markup is next, that the text has ended, or that reading failed;
        // FlushText tells the last case apart through Failed. Markup fetched here stays in m_peek
        // for the next call of Next.
        return m_peek.kind == RawNode::kText ? &m_peek : nullptr;
    }
    bool Failed() const { return m_failed; }

private:
    // Moving to the end makes later reads return false too, so one failure ends the whole reading.
    // The fixed result lets callers write "return Fail()".
    bool Fail()
    {
        m_failed = true;
        m_p = m_end;
        return false;
    }
    bool StartsWith(const char* prefix) const
    {
        const size_t n = std::strlen(prefix);
        return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, prefix, n) == 0;
    }
    // Bounded by m_end rather than by a terminator, because the buffer need not end in a zero.
    const char* Find(const char* from, const char* what) const
    {
        const size_t n = std::strlen(what);
        for (const char* at = from; at + n <= m_end; ++at)
            if (std::memcmp(at, what, n) == 0)
                return at;
        return nullptr;
    }
    void SkipSpace()
    {
        while (m_p < m_end && IsTinyWhiteSpace(static_cast<unsigned char>(*m_p)))
            ++m_p;
    }
    // Takes everything up to white space or one of / > = <, without judging the characters. A
    // prefix stays in the name, so "a:b" is one name and can match XmlLite's qualified name. An
    // empty name is a failure for the callers.
    bool ReadName(std::string& name)
    {
        const char* start = m_p;
        while (m_p < m_end && !IsTinyWhiteSpace(static_cast<unsigned char>(*m_p)) && *m_p != '/' && *m_p != '>' &&
               *m_p != '=' && *m_p != '<')
            ++m_p;
        name.assign(start, m_p);
        return !name.empty();
    }

    // Loops because white space outside the root yields no node and is passed over. False without
    // Failed means a plain end of the text. The tests for "<" run from the most specific prefix to
    // the general one, and a start tag is what remains.
    bool Read(RawNode& node)
    {
        node.attributes.clear();
        node.name.clear();
        node.tiny.clear();
        node.plain.clear();
        node.empty = false;
        while (m_p < m_end) {
            if (*m_p != '<') {
                const char* start = m_p;
                while (m_p < m_end && *m_p != '<')
                    ++m_p;
                // Depth is zero both before the root opens and after it closes, so stray text is
                // refused in either place.
                if (m_depth == 0) {
                    // Only white space lies outside the root.
                    for (const char* c = start; c < m_p; ++c)
                        if (!IsTinyWhiteSpace(static_cast<unsigned char>(*c)))
                            return Fail();
                    continue;
                }
                node.kind = RawNode::kText;
                return DecodeText(start, m_p, true, false, m_utf8, node.tiny, node.plain) || Fail();
            }
            if (StartsWith("<?"))
                return ReadInstruction(node);
            if (StartsWith("<!--")) {
                // The search begins after the opening mark, so the dashes of "<!-->" cannot serve
                // as its end as well.
                const char* close = Find(m_p + 4, "-->");
                if (close == nullptr)
                    return Fail();
                node.kind = RawNode::kComment;
                node.tiny.assign(m_p + 4, close);
                node.plain = NormalisedLineEnds(m_p + 4, close);
                m_p = close + 3;
                return true;
            }
            if (StartsWith("<![CDATA[")) {
                const char* close = Find(m_p + 9, "]]>");
                if (close == nullptr)
                    return Fail();
                node.kind = RawNode::kCData;
                node.tiny.assign(m_p + 9, close);
                node.plain = NormalisedLineEnds(m_p + 9, close);
                m_p = close + 3;
                return true;
            }
            // Comments and character data also begin with "<!", so this test has to come after
            // theirs. What is left, such as a DOCTYPE, is refused.
            if (StartsWith("<!"))
                return Fail();
            if (StartsWith("</")) {
                m_p += 2;
                node.kind = RawNode::kEndTag;
                if (!ReadName(node.name))
                    return Fail();
                SkipSpace();
                // An end tag at depth zero closes nothing; refusing it keeps the count from going
                // negative.
                if (m_p == m_end || *m_p != '>' || m_depth == 0)
                    return Fail();
                ++m_p;
                --m_depth;
                return true;
            }
            return ReadStartTag(node);
        }
        return false;
    }

    bool ReadInstruction(RawNode& node)
    {
        const char* close = Find(m_p + 2, "?>");
        // TinyXML ends a declaration or an unknown tag at its first '>'.
        if (close == nullptr || std::memchr(m_p, '>', static_cast<size_t>(close - m_p)) != nullptr)
            return Fail();
        const char* content = m_p + 2;
        // The length is checked before three characters are compared, and case does not matter.
        if (close - content >= 3 && strncasecmp(content, "xml", 3) == 0) {
            node.kind = RawNode::kDeclaration;
            node.plain.assign(content, close);
            const std::string encoding = DeclaredEncoding(node.plain);
            // A declaration that names no encoding means UTF-8. The flag affects the references
            // read after this point, which is why the declaration has to be handled as it is met.
            if (encoding.empty() || strcasecmp(encoding.c_str(), "UTF-8") == 0 || strcasecmp(encoding.c_str(), "UTF8") == 0)
                m_utf8 = true;
        } else {
            node.kind = RawNode::kInstruction;
            // The angle brackets go but the question marks stay: "<?go now?>" is stored as "?go
            // now?", with "go" as its name.
            node.tiny.assign(m_p + 1, close + 1);
            const char* target = content;
            while (target < close && !IsTinyWhiteSpace(static_cast<unsigned char>(*target)))
                ++target;
            node.name.assign(content, target);
        }
        m_p = close + 2;
        return true;
    }

    // Reads the name, then attributes until "/>" or ">". Nothing but white space is skipped
    // between the parts, so a missing equals sign or an unquoted value fails.
    bool ReadStartTag(RawNode& node)
    {
        ++m_p;
        node.kind = RawNode::kStartTag;
        if (!ReadName(node.name))
            return Fail();
        for (;;) {
            SkipSpace();
            if (m_p == m_end)
                return Fail();
            if (*m_p == '/') {
                if (m_p + 1 == m_end || m_p[1] != '>')
                    return Fail();
                m_p += 2;
                // The depth is left alone here, since no end tag will come to lower it again.
                node.empty = true;
                return true;
            }
            if (*m_p == '>') {
                ++m_p;
                ++m_depth;
                return true;
            }
            RawAttribute attribute;
            if (!ReadName(attribute.name))
                return Fail();
            SkipSpace();
            if (m_p == m_end || *m_p != '=')
                return Fail();
            ++m_p;
            SkipSpace();
            if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
                return Fail();
            const char quote = *m_p++;
            const char* close = static_cast<const char*>(std::memchr(m_p, quote, static_cast<size_t>(m_end - m_p)));
            // The closing quote must be the same character as the opening one, so a value in
            // double quotes may hold an apostrophe. White space is not condensed in attribute
            // values.
            if (close == nullptr || !DecodeText(m_p, close, false, true, m_utf8, attribute.tiny, attribute.plain))
                return Fail();
            // Each name once (Wine's XmlLite lets a repeated one through).
            for (const RawAttribute& earlier : node.attributes)
                if (earlier.name == attribute.name)
                    return Fail();
            m_p = close + 1;
            node.attributes.push_back(std::move(attribute));
        }
    }

    const char* m_p;
    const char* m_end;
    // Number of elements open at m_p; zero means outside the root.
    int m_depth = 0;
    // Set by the byte order mark or the declaration. Until then, references beyond ASCII are
    // refused.
    bool m_utf8 = false;
    bool m_failed = false;
    bool m_peeked = false;
    // Holds a node still to be read only while m_peeked is true.
    RawNode m_peek;
};

bool HasNonAscii(const char* text, size_t length)
{
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative and
    // pass as ASCII.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
    return false;
}

// TinyXML's entity encoding of names, attribute values and text.
void AppendEncoded(const std::string& text, std::string& out)
{
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // A tab is written as "&#x09;", six characters and a terminator, which fits the
            // buffer. Bytes of 0x80 and above are unsigned here, so UTF-8 sequences go out
            // unchanged.
            if (c < 32) {
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#x%02X;", c);
                out += reference;
            } else
                out += ch;
        }
    }
}

// Line ends as TinyXML's own file loading gives them.
void NormaliseFileLineEnds(std::string& text)
{
    // Works in place: the write position never passes the read position, so no unread byte is
    // overwritten. The four bytes of "a", carriage return, line feed, "b" shrink to three.
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        } else
            text[out++] = text[in];
    }
    text.resize(out);
}

} // namespace

// ---------------------------------------------------------------------------
// Building the tree: each of XmlLite's nodes matched with the raw one.

class XmlLiteTreeBuilder
{
public:
    // Keeps references to the tree, the reader and the raw reading, so all three must outlive the
    // builder. The tree must already hold its document node at index 0, where building starts.
    XmlLiteTreeBuilder(VXMLFileIOXmlLite& io, IXmlReader* reader, RawReader& raw, size_t length, bool nonAscii)
        : m_io(io), m_reader(reader), m_raw(raw), m_length(length), m_nonAscii(nonAscii)
    {
    }

    // Drives both readers until XmlLite ends or a node disagrees. After a false result the tree
    // may be half built; EnterParsedDocument clears it.
    bool Build()
    {
        XmlNodeType type = XmlNodeType_None;
        HRESULT result;
        // Each node the reader gives takes at least one byte of the text: a
        // reader that goes on beyond that is stuck (Wine's, on an unknown
        // entity at the end of the text).
        size_t nodes = 0;
        // Read gives S_OK for a node, S_FALSE at the end of the input and an error code for a
        // malformed document, so leaving the loop is not yet a success.
        while ((result = m_reader->Read(&type)) == S_OK) {
            if (++nodes > m_length + 2 || !Take(type))
                return false;
        }
        // A root element is a must (Wine's XmlLite reads a document without one).
        if (result != S_FALSE || !FlushText() || m_current != 0 || !m_rootSeen)
            return false;
        // Both readers must end together: a node left over here would be one that XmlLite did not
        // report.
        RawNode rest;
        return !m_raw.Next(rest) && !m_raw.Failed();
    }

private:
    // XmlLite's pointer is good only until the reader moves on, so the text is converted into our
    // own string at once.
    bool Value(std::string& out)
    {
        const WCHAR* text = nullptr;
        UINT length = 0;
        return SUCCEEDED(m_reader->GetValue(&text, &length)) && Utf8FromUtf16(text, length, out);
    }
    bool Name(std::string& out)
    {
        const WCHAR* text = nullptr;
        UINT length = 0;
        return SUCCEEDED(m_reader->GetQualifiedName(&text, &length)) && Utf8FromUtf16(text, length, out);
    }
    // Takes the next raw node whatever its kind and leaves it in m_node, where the caller finds
    // its name and values. A node of another kind is used up as well, but the parse then fails
    // anyway.
    bool NextRaw(RawNode::Kind kind)
    {
        return m_raw.Next(m_node) && m_node.kind == kind;
    }

    // The character data before the next markup: what XmlLite gave of it
    // must be what the raw text holds (a run of blanks it may leave out).
    bool FlushText()
    {
        // With no raw text ahead, XmlLite must have given none either.
        const RawNode* text = m_raw.PeekText();
        if (text == nullptr) {
            const bool none = m_pending.empty();
            m_pending.clear();
            return none && !m_raw.Failed();
        }
        // The second half covers blanks between tags that XmlLite did not report. Text that is not
        // blank has to match in full.
        const bool same = SameText(m_pending, text->plain) || (m_pending.empty() && IsBlank(text->plain));
        m_pending.clear();
        if (!same)
            return false;
        RawNode taken;
        m_raw.Next(taken);
        // Blank text makes no node, not even when the blank was written as a reference. The raw
        // node is taken all the same, so that the markup behind it is next.
        if (!IsBlank(taken.tiny))
            m_io.AppendNode(m_current, IXMLFileIO::kNodeText, taken.tiny.c_str());
        return true;
    }

    // Handles one XmlLite node. Markup first flushes the text gathered before it, because the raw
    // reader meets that text first; only then does NextRaw find the matching markup.
    bool Take(XmlNodeType type)
    {
        std::string value;
        switch (type) {
        case XmlNodeType_Text:
        case XmlNodeType_Whitespace:
            if (!Value(value))
                return false;
            // XmlLite may split one stretch of text into several nodes, while the raw reader gives
            // it whole, so the pieces are joined here. White space outside the root is not
            // gathered, since the raw reader skips it.
            if (m_current != 0)
                m_pending += value;
            return m_current != 0 || type == XmlNodeType_Whitespace;
        case XmlNodeType_Element:
            return FlushText() && TakeElement();
        case XmlNodeType_EndElement: {
            std::string name;
            if (!FlushText() || !NextRaw(RawNode::kEndTag) || !Name(name) || name != m_node.name || m_current == 0)
                return false;
            // Closing an element makes its parent the place for the following nodes.
            m_current = m_io.m_nodes[static_cast<size_t>(m_current)].parent;
            return true;
        }
        case XmlNodeType_CDATA:
            if (!FlushText() || !NextRaw(RawNode::kCData) || !Value(value) || !SameText(value, m_node.plain))
                return false;
            // Character data becomes a text node of its own. Unlike ordinary text it is not
            // condensed and is added even when blank.
            m_io.AppendNode(m_current, IXMLFileIO::kNodeText, m_node.tiny.c_str());
            return true;
        case XmlNodeType_Comment:
            if (!FlushText() || !NextRaw(RawNode::kComment) || !Value(value) || !SameText(value, m_node.plain))
                return false;
            m_io.AppendNode(m_current, IXMLFileIO::kNodeComment, m_node.tiny.c_str());
            return true;
        case XmlNodeType_ProcessingInstruction:
            if (!FlushText() || !NextRaw(RawNode::kInstruction) || !Name(value) || value != m_node.name)
                return false;
            // Only the target name was compared; the stored value is the raw text with its
            // question marks.
            m_io.AppendNode(m_current, IXMLFileIO::kNodeUnknown, m_node.tiny.c_str());
            return true;
        case XmlNodeType_XmlDeclaration: {
            if (!FlushText() || !NextRaw(RawNode::kDeclaration))
                return false;
            // TinyXML reads a document of another declared encoding byte by
            // byte: the same only while every byte is ASCII.
            const std::string encoding = DeclaredEncoding(m_node.plain);
            if (!encoding.empty() && strcasecmp(encoding.c_str(), "UTF-8") != 0 &&
                strcasecmp(encoding.c_str(), "UTF8") != 0 && m_nonAscii)
                return false;
            m_io.AppendNode(m_current, IXMLFileIO::kNodeDeclaration, "");
            return true;
        }
        // Other kinds, a document type among them, refuse the whole document.
        default:
            return false;
        }
    }

    // Compares the tag's name, its form and its attributes before adding anything, so a mismatch
    // leaves no partly filled element behind.
    bool TakeElement()
    {
        std::string name;
        if (!NextRaw(RawNode::kStartTag) || !Name(name) || name != m_node.name)
            return false;
        // Asked while the reader still stands on the element, before the loop below moves it to
        // the attributes.
        const bool empty = m_reader->IsEmptyElement() != FALSE;
        if (empty != m_node.empty)
            return false;
        UINT count = 0;
        if (FAILED(m_reader->GetAttributeCount(&count)) || count != m_node.attributes.size())
            return false;
        if (count > 0) {
            // Marks raw attributes already matched. With equal counts and no raw attribute used
            // twice, every one has a partner once the loop ends.
            std::vector<bool> seen(count, false);
            HRESULT moved = m_reader->MoveToFirstAttribute();
            for (UINT i = 0; i < count; ++i) {
                std::string value;
                if (moved != S_OK || !Name(name) || !Value(value))
                    return false;
                // Matched by name: the order XmlLite gives them in is not promised.
                size_t at = i;
                // The same position is tried first and the search by name runs only when that
                // fails, so attributes in the same order need no search.
                if (m_node.attributes[at].name != name) {
                    for (at = 0; at < count && m_node.attributes[at].name != name; ++at) {
                    }
                }
                // The test for count comes first, since seen and attributes must not be indexed
                // with it.
                if (at == count || seen[at] || !SameText(value, m_node.attributes[at].plain))
                    return false;
                seen[at] = true;
                moved = m_reader->MoveToNextAttribute();
            }
            m_reader->MoveToElement();
        }
        const int element = m_io.AppendNode(m_current, IXMLFileIO::kNodeElement, m_node.name.c_str());
        m_rootSeen = true;
        // The attributes are stored in the order of the document, with the values of the raw
        // reading.
        for (const RawAttribute& attribute : m_node.attributes)
            m_io.SetAttribute(element, attribute.name.c_str(), attribute.tiny.c_str());
        // XmlLite reports no end for an empty element, so it must not become the current one. In
        // "<a><b/><c/></a>" both b and c get a as their parent.
        if (!empty)
            m_current = element;
        return true;
    }

    VXMLFileIOXmlLite& m_io;
    IXmlReader* m_reader;
    RawReader& m_raw;
    const size_t m_length;
    const bool m_nonAscii;
    // Index of the element now open; 0 is the document node, which means outside the root.
    int m_current = 0;
    RawNode m_node;
    // Text given by XmlLite since the last markup, waiting for FlushText.
    std::string m_pending;
    bool m_rootSeen = false;
};

// ---------------------------------------------------------------------------

VXMLFileIOXmlLite::VXMLFileIOXmlLite()
{
    VObject::CheckIsNotForbiddenThread();
    // Creates the document node, so m_nodes[0] exists from construction on.
    Clear();
}

VXMLFileIOXmlLite::~VXMLFileIOXmlLite() = default;

bool VXMLFileIOXmlLite::IsAvailable()
{
    // The first call loads the library; later ones repeat that answer.
    return ReaderFactory() != nullptr;
}

// Returns to the closed state, in which the cursor is -1 and the navigation calls fail. The vector
// is refilled with one document node at once, since other methods use m_nodes[0] without a check.
// Pointers handed out by ReadText, ReadAttribute or GetNodeName are no longer valid afterwards.
bool VXMLFileIOXmlLite::Clear()
{
    m_nodes.clear();
    m_attributes.clear();
    m_nodes.emplace_back();
    m_path.clear();
    m_liMode = kModeClosed;
    m_liCurrent = -1;
    m_liLevel = 0;
    m_bChildrenPending = false;
    m_pStringTarget = nullptr;
    m_bStringInFileForm = false;
    return true;
}

namespace {

// A '<' followed by what may start an element name.
bool HasElementStart(const char* bytes, size_t length)
{
    // Looks at pairs of bytes, so i + 1 must stay within the length; an empty or one-byte text
    // gives false. This is a quick sign and no proof: "<a" inside a comment counts too, and
    // XmlLite then decides.
    for (size_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] != '<')
            continue;
        const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
        if (std::isalpha(next) || next == '_' || next == ':' || next >= 0x80)
            return true;
    }
    return false;
}

} // namespace

// Fills the tree but leaves the mode and the cursor to EnterParsedDocument. The tree must be
// freshly cleared. A null pointer is allowed only with length 0, which is refused as empty.
bool VXMLFileIOXmlLite::Parse(const char* bytes, size_t length)
{
    const void* zero = bytes != nullptr ? std::memchr(bytes, 0, length) : nullptr;
    // The document ends at the first zero byte, if there is one. The upper limit is there because
    // the stream takes its size as a UINT; a longer text would be cut by the cast.
    const size_t used = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : length;
    if (used == 0 || used > UINT(-1))
        return false;
    // Refused where the TinyXML back end refuses a deep document.
    std::string padded(bytes, used);
    // The zero bytes are added to a copy for the nesting check. Both readers get the original
    // bytes, without the padding.
    padded.append(TinyXmlNesting::kPaddingBytes, '\0');
    if (TinyXmlNesting::NestsDeeperThan(padded.c_str(), kMaxNestingDepth))
        return false;

    // Without any element start there is no root: refused before XmlLite
    // sees it (Wine's stops the process on a lone declaration).
    if (!HasElementStart(bytes, used))
        return false;

    const CreateXmlReaderCall create = ReaderFactory();
    ComRef<IXmlReader> reader;
    if (create == nullptr || FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.Out()), nullptr)))
        return false;
    ComRef<IStream> stream;
    stream.Reset(::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes), static_cast<UINT>(used)));
    // The properties are set before the input is attached. Prohibiting a DTD agrees with
    // RawReader, which fails on a DOCTYPE.
    if (stream.Get() == nullptr ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_MaxElementDepth, 2 * kMaxNestingDepth)) ||
        FAILED(reader->SetInput(stream.Get())))
        return false;
    RawReader raw(bytes, used);
    XmlLiteTreeBuilder builder(*this, reader.Get(), raw, used, HasNonAscii(bytes, used));
    return builder.Build();
}

// Turns the result of Parse into the object's state. A failure clears the half-built tree and the
// path; success puts the cursor on the document node, from which the first child can be opened.
bool VXMLFileIOXmlLite::EnterParsedDocument(bool parsed)
{
    if (!parsed) {
        Clear();
        return false;
    }
    m_liMode = kModeReading;
    m_liCurrent = 0;
    m_liLevel = 0;
    return true;
}

bool VXMLFileIOXmlLite::OpenFileForRead(const char* path)
{
    Clear();
    if (path == nullptr)
        return false;
    m_path = path;
    // Read once: the bytes checked are the bytes parsed.
    VFoundation::VRegularFileReader reader(path);
    if (!reader.IsOpen())
        return EnterParsedDocument(false);
    std::string text(static_cast<size_t>(reader.Length()), '\0');
    // An empty file has no buffer to offer and passes null here; Parse then refuses it for its
    // zero length.
    if (!reader.ReadAll(text.empty() ? nullptr : &text[0]))
        return EnterParsedDocument(false);
    // Only this way of loading changes the line ends beforehand; LoadFile and ReadFileFromString
    // parse the bytes as given.
    NormaliseFileLineEnds(text);
    const bool parsed = Parse(text.data(), text.size());
    // The document carries the file's path as its name.
    m_nodes[0].value = path;
    return EnterParsedDocument(parsed);
}

// The tree keeps its own copies of names and values, so the buffer may be freed after the call. A
// null buffer is refused at once if a length comes with it, and by Parse if the length is 0.
bool VXMLFileIOXmlLite::LoadFile(const char* name, const void* buffer, size_t length)
{
    Clear();
    if (name != nullptr)
        m_path = name;
    if (buffer == nullptr && length > 0)
        return false;
    const bool parsed = Parse(static_cast<const char*>(buffer), length);
    if (name != nullptr)
        m_nodes[0].value = name;
    return EnterParsedDocument(parsed);
}

bool VXMLFileIOXmlLite::ReadFileFromString(const VString& source)
{
    Clear();
    m_path = "inmemory";
    // A string without a buffer is read as empty and so fails to parse. The length runs to the
    // first zero byte.
    const char* bytes = source.Buffer() != nullptr ? source.Buffer() : "";
    return EnterParsedDocument(Parse(bytes, std::strlen(bytes)));
}

// Touches no file: the tree is built in memory and written by CloseFile. A null path is accepted
// here and makes CloseFile return false.
bool VXMLFileIOXmlLite::OpenFileForWrite(const char* path)
{
    Clear();
    if (path != nullptr)
        m_path = path;
    m_liMode = kModeWriting;
    m_liCurrent = 0;
    return true;
}

// Remembers the address of target and fills it in CloseFile, so target must live until then.
// Opening something else or calling Clear first drops the address, and target stays unchanged.
bool VXMLFileIOXmlLite::WriteFileToString(VString& target, bool fileForm)
{
    Clear();
    m_pStringTarget = &target;
    m_bStringInFileForm = fileForm;
    m_liMode = kModeWriting;
    m_liCurrent = 0;
    return true;
}

// Ends reading and writing alike. The tree is cleared even when the file could not be written, so
// a failed write cannot be repeated by a second call, which finds no cursor and returns false.
bool VXMLFileIOXmlLite::CloseFile()
{
    if (m_liCurrent < 0)
        return false;
    bool result = true;
    if (m_liMode == kModeWriting) {
        std::string printed;
        if (m_pStringTarget != nullptr) {
            PrintForString(printed, m_bStringInFileForm);
            *m_pStringTarget = printed.c_str();
        } else {
            PrintForFile(printed);
            result = !m_path.empty() && VFoundation::WriteReplacingFile(m_path, printed.data(), printed.size());
        }
    }
    Clear();
    return result;
}

// ---------------------------------------------------------------------------
// The tree

int VXMLFileIOXmlLite::AppendNode(int parent, int type, const char* value)
{
    // Nodes refer to each other by index, because growing the vector may move them. The references
    // below are taken after emplace_back for the same reason. Adding nodes 3 and 5 under node 1
    // gives it firstChild 3 and lastChild 5, and node 3 gets 5 as its next.
    const int added = static_cast<int>(m_nodes.size());
    m_nodes.emplace_back();
    Node& node = m_nodes.back();
    node.type = type;
    node.value = value;
    node.parent = parent;
    Node& owner = m_nodes[static_cast<size_t>(parent)];
    if (owner.lastChild < 0)
        owner.firstChild = added;
    else
        m_nodes[static_cast<size_t>(owner.lastChild)].next = added;
    owner.lastChild = added;
    return added;
}

// Keeps each name once per element: a known name gets the new value and keeps its place, a new one
// goes to the end of the chain. Names are compared exactly, including case.
void VXMLFileIOXmlLite::SetAttribute(int element, const char* name, const char* value)
{
    Node& node = m_nodes[static_cast<size_t>(element)];
    for (int a = node.firstAttribute; a >= 0; a = m_attributes[static_cast<size_t>(a)].next)
        if (m_attributes[static_cast<size_t>(a)].name == name) {
            m_attributes[static_cast<size_t>(a)].value = value;
            return;
        }
    const int added = static_cast<int>(m_attributes.size());
    m_attributes.emplace_back();
    m_attributes.back().name = name;
    m_attributes.back().value = value;
    if (node.lastAttribute < 0)
        node.firstAttribute = added;
    else
        m_attributes[static_cast<size_t>(node.lastAttribute)].next = added;
    node.lastAttribute = added;
}

// Keeps text, comments and the like as leaves when a tree is written.
bool VXMLFileIOXmlLite::CanHoldChildren(int node) const
{
    const int type = m_nodes[static_cast<size_t>(node)].type;
    return type == kNodeDocument || type == kNodeElement;
}

// type kNodeUnknown stands for any node here.
bool VXMLFileIOXmlLite::Accepts(int node, int type, const char* name) const
{
    const Node& n = m_nodes[static_cast<size_t>(node)];
    if (type == kNodeUnknown)
        return true;
    if (n.type != type)
        return false;
    // Element names match without regard to case, unlike attribute names. A null name accepts any
    // element.
    return type != kNodeElement || name == nullptr || strcasecmp(n.value.c_str(), name) == 0;
}

// Searches the direct children for the first match, passing over the others: with children text, a
// and b, asking for element b lands on b. On failure neither the cursor nor the level changes.
bool VXMLFileIOXmlLite::EnterFirstChild(int type, const char* name)
{
    if (m_liCurrent < 0 || m_liMode == kModeClosed)
        return false;
    for (int child = m_nodes[static_cast<size_t>(m_liCurrent)].firstChild; child >= 0;
         child = m_nodes[static_cast<size_t>(child)].next)
        if (Accepts(child, type, name)) {
            m_liCurrent = child;
            ++m_liLevel;
            return true;
        }
    return false;
}

// Starts behind the current node, so repeated calls visit the matches in order. When none is left,
// the cursor stays on the last one, still below the parent, and the level is the same.
bool VXMLFileIOXmlLite::MoveToNextSibling(int type, const char* name)
{
    if (m_liCurrent < 0 || m_liMode == kModeClosed)
        return false;
    for (int sibling = m_nodes[static_cast<size_t>(m_liCurrent)].next; sibling >= 0;
         sibling = m_nodes[static_cast<size_t>(sibling)].next)
        if (Accepts(sibling, type, name)) {
            m_liCurrent = sibling;
            return true;
        }
    return false;
}

// The new node becomes current, so calls that follow fill it or add below it.
bool VXMLFileIOXmlLite::AppendChildAndEnter(int type, const char* value)
{
    if (m_liCurrent < 0 || !CanHoldChildren(m_liCurrent))
        return false;
    m_liCurrent = AppendNode(m_liCurrent, type, value);
    ++m_liLevel;
    return true;
}

bool VXMLFileIOXmlLite::AppendSiblingAndEnter(int type, const char* value)
{
    // The document node has no parent and thus gets no sibling. The new node goes to the end of
    // the parent's list, which is directly behind the current one only if that was the last.
    const int parent = m_liCurrent >= 0 ? m_nodes[static_cast<size_t>(m_liCurrent)].parent : -1;
    if (parent < 0 || !CanHoldChildren(parent))
        return false;
    m_liCurrent = AppendNode(parent, type, value);
    return true;
}

// ---------------------------------------------------------------------------
// Navigation

namespace {

// After OpenChildren the next sibling asked for is the first child.
bool TakePendingChild(bool& pending, bool opened)
{
    // The flag drops only if a child was really entered. After a failed try the cursor still
    // stands on the parent, and the next call looks for a first child again.
    if (opened)
        pending = false;
    return opened;
}

} // namespace

// Moves nothing yet. It lets a caller use one loop: the first OpenNextSiblingElement enters the
// first matching child, and the following calls move on from there.
bool VXMLFileIOXmlLite::OpenChildren()
{
    m_bChildrenPending = true;
    return true;
}

bool VXMLFileIOXmlLite::CloseChildren()
{
    if (m_bChildrenPending)
        return true;
    return CloseChild();
}

bool VXMLFileIOXmlLite::OpenFirstChild()
{
    return EnterFirstChild(kNodeUnknown, nullptr);
}

bool VXMLFileIOXmlLite::OpenNextSibling()
{
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChild());
    return MoveToNextSibling(kNodeUnknown, nullptr);
}

// The mode decides the meaning: writing adds a new element and needs a name, while reading looks
// for an existing one, where a null name takes any.
bool VXMLFileIOXmlLite::OpenFirstChildElement(const char* name)
{
    if (m_liCurrent < 0)
        return false;
    if (m_liMode == kModeWriting)
        return name != nullptr && AppendChildAndEnter(kNodeElement, name);
    return EnterFirstChild(kNodeElement, name);
}

bool VXMLFileIOXmlLite::OpenNextSiblingElement(const char* name)
{
    // Must come before the sibling branches, because with the flag set the cursor is still on the
    // parent and a sibling would land one level too high.
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChildElement(name));
    if (m_liCurrent < 0)
        return false;
    if (m_liMode == kModeWriting)
        return name != nullptr && AppendSiblingAndEnter(kNodeElement, name);
    return MoveToNextSibling(kNodeElement, name);
}

// Returns the node's value, which is the name for an element, the content for text and the given
// path or name for a loaded document. The pointer goes into the tree and lasts only until the tree
// changes.
const char* VXMLFileIOXmlLite::GetNodeName()
{
    return m_liCurrent >= 0 ? m_nodes[static_cast<size_t>(m_liCurrent)].value.c_str() : "";
}

bool VXMLFileIOXmlLite::OpenFirstChildText()
{
    if (m_liCurrent < 0)
        return false;
    // Adds an empty text node, which WriteText then fills.
    if (m_liMode == kModeWriting)
        return AppendChildAndEnter(kNodeText, "");
    return EnterFirstChild(kNodeText, nullptr);
}

bool VXMLFileIOXmlLite::OpenNextSiblingText()
{
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChildText());
    if (m_liCurrent < 0)
        return false;
    if (m_liMode == kModeWriting)
        return AppendSiblingAndEnter(kNodeText, "");
    return MoveToNextSibling(kNodeText, nullptr);
}

// The document node has a negative parent index, so the cursor cannot climb out of the tree.
bool VXMLFileIOXmlLite::CloseChild()
{
    if (m_liCurrent < 0 || m_nodes[static_cast<size_t>(m_liCurrent)].parent < 0)
        return false;
    m_liCurrent = m_nodes[static_cast<size_t>(m_liCurrent)].parent;
    --m_liLevel;
    return true;
}

// ---------------------------------------------------------------------------
// Attributes and text

bool VXMLFileIOXmlLite::WriteAttribute(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr || m_liCurrent < 0 ||
        m_nodes[static_cast<size_t>(m_liCurrent)].type != kNodeElement)
        return false;
    SetAttribute(m_liCurrent, name, value);
    return true;
}

// Leaves value untouched when the name is not found, so a caller may set a default beforehand. On
// success it points into the tree and must be copied if it is to outlive a change there.
bool VXMLFileIOXmlLite::ReadAttribute(const char* name, const char*& value)
{
    if (name == nullptr || m_liCurrent < 0 || m_nodes[static_cast<size_t>(m_liCurrent)].type != kNodeElement)
        return false;
    for (int a = m_nodes[static_cast<size_t>(m_liCurrent)].firstAttribute; a >= 0;
         a = m_attributes[static_cast<size_t>(a)].next)
        if (m_attributes[static_cast<size_t>(a)].name == name) {
            value = m_attributes[static_cast<size_t>(a)].value.c_str();
            return true;
        }
    return false;
}

int VXMLFileIOXmlLite::GetAttributeCount()
{
    int count = 0;
    if (m_liCurrent >= 0)
        for (int a = m_nodes[static_cast<size_t>(m_liCurrent)].firstAttribute; a >= 0;
             a = m_attributes[static_cast<size_t>(a)].next)
            ++count;
    return count;
}

bool VXMLFileIOXmlLite::GetAttributeAt(int index, const char*& name, const char*& value)
{
    if (m_liCurrent < 0 || index < 0)
        return false;
    for (int a = m_nodes[static_cast<size_t>(m_liCurrent)].firstAttribute; a >= 0;
         a = m_attributes[static_cast<size_t>(a)].next)
        if (index-- == 0) {
            name = m_attributes[static_cast<size_t>(a)].name.c_str();
            value = m_attributes[static_cast<size_t>(a)].value.c_str();
            return true;
        }
    return false;
}

// Replaces the node's text instead of adding to it, and works only on a text node, such as one
// just made by OpenFirstChildText.
bool VXMLFileIOXmlLite::WriteText(const char* text)
{
    if (text == nullptr || m_liCurrent < 0 || m_nodes[static_cast<size_t>(m_liCurrent)].type != kNodeText)
        return false;
    m_nodes[static_cast<size_t>(m_liCurrent)].value = text;
    return true;
}

bool VXMLFileIOXmlLite::ReadText(const char*& text)
{
    if (m_liCurrent < 0 || m_nodes[static_cast<size_t>(m_liCurrent)].type != kNodeText)
        return false;
    text = m_nodes[static_cast<size_t>(m_liCurrent)].value.c_str();
    return true;
}

// Without a cursor the answer is kNodeUnknown, which is also the type of a stored processing
// instruction.
int VXMLFileIOXmlLite::GetNodeType()
{
    return m_liCurrent >= 0 ? m_nodes[static_cast<size_t>(m_liCurrent)].type : kNodeUnknown;
}

// ---------------------------------------------------------------------------
// Printing, as TinyXML prints: written trees hold elements and text only.

void VXMLFileIOXmlLite::PrintForString(std::string& out, bool indented) const
{
    out.clear();
    for (int child = m_nodes[0].firstChild; child >= 0; child = m_nodes[static_cast<size_t>(child)].next)
        PrintNodeForString(child, 0, indented, out);
}

namespace {

void AppendAttributeText(const std::string& name, const std::string& value, std::string& out)
{
    out += ' ';
    AppendEncoded(name, out);
    // A value holding a double quote is put in single quotes, and its quotes are still encoded:
    // say "hi" becomes 'say &quot;hi&quot;'. Either way the value cannot close its own quotes
    // early.
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    out += '=';
    out += quote;
    AppendEncoded(value, out);
    out += quote;
}

} // namespace

// Calls itself for the children, one depth further each time. When indented, an element a holding
// an empty b prints as "<a>", then b on its own line behind four blanks, then "</a>". Otherwise it
// all stays on one line. Nodes other than text and elements print nothing.
void VXMLFileIOXmlLite::PrintNodeForString(int index, int depth, bool indented, std::string& out) const
{
    const auto indent = [&](int levels) {
        if (indented)
            out.append(static_cast<size_t>(levels) * 4, ' ');
    };
    const auto lineBreak = [&] {
        if (indented)
            out += '\n';
    };
    const Node& node = m_nodes[static_cast<size_t>(index)];
    if (node.type == kNodeText) {
        indent(depth);
        AppendEncoded(node.value, out);
        lineBreak();
        return;
    }
    if (node.type != kNodeElement)
        return;
    indent(depth);
    out += '<';
    out += node.value;
    for (int a = node.firstAttribute; a >= 0; a = m_attributes[static_cast<size_t>(a)].next)
        AppendAttributeText(m_attributes[static_cast<size_t>(a)].name, m_attributes[static_cast<size_t>(a)].value, out);
    if (node.firstChild < 0) {
        out += " />";
        lineBreak();
        return;
    }
    out += '>';
    // A lone text child goes on the element's line, with no indent or line break.
    if (node.firstChild == node.lastChild && m_nodes[static_cast<size_t>(node.firstChild)].type == kNodeText) {
        AppendEncoded(m_nodes[static_cast<size_t>(node.firstChild)].value, out);
    } else {
        lineBreak();
        for (int child = node.firstChild; child >= 0; child = m_nodes[static_cast<size_t>(child)].next)
            PrintNodeForString(child, depth + 1, indented, out);
        indent(depth);
    }
    out += "</";
    out += node.value;
    out += '>';
    lineBreak();
}

// The line feed after each top-level node is added here, because PrintNodeForFile does not end its
// output with one.
void VXMLFileIOXmlLite::PrintForFile(std::string& out) const
{
    out.clear();
    for (int child = m_nodes[0].firstChild; child >= 0; child = m_nodes[static_cast<size_t>(child)].next) {
        PrintNodeForFile(child, 0, out);
        out += '\n';
    }
}

// TinyXML's file printer puts a line break before each child that is not
// text, and none after text.
void VXMLFileIOXmlLite::PrintNodeForFile(int index, int depth, std::string& out) const
{
    const Node& node = m_nodes[static_cast<size_t>(index)];
    if (node.type == kNodeText) {
        AppendEncoded(node.value, out);
        return;
    }
    if (node.type != kNodeElement)
        return;
    out.append(static_cast<size_t>(depth) * 4, ' ');
    out += '<';
    out += node.value;
    for (int a = node.firstAttribute; a >= 0; a = m_attributes[static_cast<size_t>(a)].next)
        AppendAttributeText(m_attributes[static_cast<size_t>(a)].name, m_attributes[static_cast<size_t>(a)].value, out);
    if (node.firstChild < 0) {
        out += " />";
        return;
    }
    out += '>';
    if (node.firstChild == node.lastChild && m_nodes[static_cast<size_t>(node.firstChild)].type == kNodeText) {
        AppendEncoded(m_nodes[static_cast<size_t>(node.firstChild)].value, out);
    } else {
        for (int child = node.firstChild; child >= 0; child = m_nodes[static_cast<size_t>(child)].next) {
            // With text x followed by an empty b inside a, the text stays right behind "<a>", b
            // starts a new line, and "</a>" gets its own line. The indented string form would put
            // x on a line of its own.
            if (m_nodes[static_cast<size_t>(child)].type != kNodeText)
                out += '\n';
            PrintNodeForFile(child, depth + 1, out);
        }
        out += '\n';
        out.append(static_cast<size_t>(depth) * 4, ' ');
    }
    out += "</";
    out += node.value;
    out += '>';
}
