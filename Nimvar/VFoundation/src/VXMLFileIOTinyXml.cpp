#include "VFoundation/VXMLFileIOTinyXml.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include <tinyxml.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// TinyXML parses and frees the tree recursively, so a hostile document could
// nest deeply enough to exhaust the stack. Real documents stay far below this.
constexpr int kMaxNestingDepth = 512;

// The deepest element nesting of an XML text, found with a light scan that
// honours comments, CDATA sections, declarations and quoted attribute values.
// Ends at the first zero byte, as the parser does.
int NestingDepth(const char* p)
{
    int depth = 0;
    int deepest = 0;
    while (*p != '\0')
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (std::strncmp(p, "<!--", 4) == 0)
        {
            const char* end = std::strstr(p + 4, "-->");
            if (end == nullptr)
                break;
            p = end + 3;
            continue;
        }
        if (std::strncmp(p, "<![CDATA[", 9) == 0)
        {
            const char* end = std::strstr(p + 9, "]]>");
            if (end == nullptr)
                break;
            p = end + 3;
            continue;
        }
        const bool closing = p[1] == '/';
        const bool other = p[1] == '!' || p[1] == '?';
        // Walk the tag to its '>', passing over quoted values.
        ++p;
        char quote = 0;
        bool selfClosing = false;
        while (*p != '\0')
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
                quote = *p;
            else if (*p == '>')
            {
                selfClosing = p[-1] == '/';
                break;
            }
            ++p;
        }
        if (closing)
            depth = depth > 0 ? depth - 1 : 0;
        else if (!other && !selfClosing)
        {
            ++depth;
            if (depth > deepest)
                deepest = depth;
        }
        else if (!other)
            deepest = depth + 1 > deepest ? depth + 1 : deepest;
        if (*p == '\0')
            break;
        ++p;
    }
    return deepest;
}

bool AcceptAny(const TiXmlNode*, const char*) { return true; }

bool AcceptText(const TiXmlNode* node, const char*) { return node->Type() == TiXmlNode::TINYXML_TEXT; }

bool AcceptElement(const TiXmlNode* node, const char* name)
{
    return node->Type() == TiXmlNode::TINYXML_ELEMENT && (name == nullptr || strcasecmp(node->Value(), name) == 0);
}

// Whether new element or text children may hang below the node.
bool CanHoldChildren(const TiXmlNode* node)
{
    return node->Type() == TiXmlNode::TINYXML_DOCUMENT || node->Type() == TiXmlNode::TINYXML_ELEMENT;
}


// After OpenChildren the next sibling asked for is the first child: the
// pending flag is used up once that child is open.
bool TakePendingChild(bool& pending, bool opened)
{
    if (opened)
        pending = false;
    return opened;
}

} // namespace

VXMLFileIOTinyXml::VXMLFileIOTinyXml()
{
    VObject::CheckIsNotForbiddenThread();
    m_pDocument = new TiXmlDocument();
}

VXMLFileIOTinyXml::~VXMLFileIOTinyXml()
{
    delete m_pDocument;
}

bool VXMLFileIOTinyXml::Clear()
{
    m_path.clear();
    m_liMode = kModeClosed;
    m_pDocument->Clear();
    m_pDocument->ClearError();
    m_pDocument->SetValue("");
    m_pCurrent = nullptr;
    m_liLevel = 0;
    m_bChildrenPending = false;
    m_pStringTarget = nullptr;
    return true;
}

bool VXMLFileIOTinyXml::Parse(const char* text)
{
    if (NestingDepth(text) > kMaxNestingDepth)
        return false;
    m_pDocument->Parse(text);
    return !m_pDocument->Error();
}

bool VXMLFileIOTinyXml::OpenFileForRead(const char* path)
{
    Clear();
    if (path == nullptr)
        return false;
    m_path = path;

    // Scan the text for hostile nesting before the parser sees it.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError || NestingDepth(text.c_str()) > kMaxNestingDepth)
    {
        Clear();
        return false;
    }

    if (!m_pDocument->LoadFile(path) || m_pDocument->Error())
    {
        Clear();
        return false;
    }
    m_liMode = kModeReading;
    m_pCurrent = m_pDocument;
    m_liLevel = 0;
    return true;
}

bool VXMLFileIOTinyXml::LoadFile(const char* name, const void* buffer, size_t length)
{
    Clear();
    if (name != nullptr)
        m_path = name;
    if (buffer == nullptr && length > 0)
        return false;
    // The text ends at the first zero byte, or after length bytes.
    std::string text(static_cast<const char*>(buffer), length);
    if (!Parse(text.c_str()))
    {
        Clear();
        return false;
    }
    if (name != nullptr)
        m_pDocument->SetValue(name);
    m_liMode = kModeReading;
    m_pCurrent = m_pDocument;
    return true;
}

bool VXMLFileIOTinyXml::ReadFileFromString(const VString& source)
{
    Clear();
    m_path = "inmemory";
    if (!Parse(source.Buffer() != nullptr ? source.Buffer() : ""))
    {
        Clear();
        return false;
    }
    m_liMode = kModeReading;
    m_pCurrent = m_pDocument;
    return true;
}

bool VXMLFileIOTinyXml::OpenFileForWrite(const char* path)
{
    Clear();
    if (path != nullptr)
        m_path = path;
    m_liMode = kModeWriting;
    m_pCurrent = m_pDocument;
    return true;
}

bool VXMLFileIOTinyXml::WriteFileToString(VString& target)
{
    Clear();
    m_pStringTarget = &target;
    m_liMode = kModeWriting;
    m_pCurrent = m_pDocument;
    return true;
}

bool VXMLFileIOTinyXml::SaveToPath()
{
    if (m_path.empty())
        return false;

    VReplacingFile target(m_path);
    if (!target.IsOpen())
        return false;
    // The descriptor stays the replacing file's: stdio writes through a copy.
    const int fd = ::dup(target.Descriptor());
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (file == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool written = m_pDocument->SaveFile(file);
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    return written && target.Commit();
}

bool VXMLFileIOTinyXml::CloseFile()
{
    if (m_pCurrent == nullptr)
        return false;
    bool result = true;
    if (m_liMode == kModeWriting)
    {
        if (m_pStringTarget != nullptr)
        {
            TiXmlPrinter printer;
            printer.SetStreamPrinting();
            m_pDocument->Accept(&printer);
            *m_pStringTarget = printer.CStr();
        }
        else
            result = SaveToPath();
    }
    Clear();
    return result;
}

bool VXMLFileIOTinyXml::OpenChildren()
{
    m_bChildrenPending = true;
    return true;
}

bool VXMLFileIOTinyXml::CloseChildren()
{
    if (m_bChildrenPending)
        return true;
    return CloseChild();
}

bool VXMLFileIOTinyXml::EnterFirstChild(bool (*accept)(const TiXmlNode*, const char*), const char* name)
{
    if (m_pCurrent == nullptr || m_liMode == kModeClosed)
        return false;
    for (TiXmlNode* child = m_pCurrent->FirstChild(); child != nullptr; child = child->NextSibling())
        if (accept(child, name))
        {
            m_pCurrent = child;
            ++m_liLevel;
            return true;
        }
    return false;
}

bool VXMLFileIOTinyXml::MoveToNextSibling(bool (*accept)(const TiXmlNode*, const char*), const char* name)
{
    if (m_pCurrent == nullptr || m_liMode == kModeClosed)
        return false;
    for (TiXmlNode* sibling = m_pCurrent->NextSibling(); sibling != nullptr; sibling = sibling->NextSibling())
        if (accept(sibling, name))
        {
            m_pCurrent = sibling;
            return true;
        }
    return false;
}

bool VXMLFileIOTinyXml::AppendChildAndEnter(TiXmlNode* node)
{
    if (m_pCurrent == nullptr || !CanHoldChildren(m_pCurrent))
    {
        delete node;
        return false;
    }
    m_pCurrent = m_pCurrent->LinkEndChild(node);
    ++m_liLevel;
    return true;
}

bool VXMLFileIOTinyXml::AppendSiblingAndEnter(TiXmlNode* node)
{
    TiXmlNode* parent = m_pCurrent != nullptr ? m_pCurrent->Parent() : nullptr;
    if (parent == nullptr || !CanHoldChildren(parent))
    {
        delete node;
        return false;
    }
    m_pCurrent = parent->LinkEndChild(node);
    return true;
}

bool VXMLFileIOTinyXml::OpenFirstChild()
{
    return EnterFirstChild(&AcceptAny, nullptr);
}

bool VXMLFileIOTinyXml::OpenNextSibling()
{
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChild());
    return MoveToNextSibling(&AcceptAny, nullptr);
}

bool VXMLFileIOTinyXml::OpenFirstChildElement(const char* name)
{
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return name != nullptr && AppendChildAndEnter(new TiXmlElement(name));
    return EnterFirstChild(&AcceptElement, name);
}

bool VXMLFileIOTinyXml::OpenNextSiblingElement(const char* name)
{
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChildElement(name));
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return name != nullptr && AppendSiblingAndEnter(new TiXmlElement(name));
    return MoveToNextSibling(&AcceptElement, name);
}

const char* VXMLFileIOTinyXml::GetNodeName()
{
    return m_pCurrent != nullptr ? m_pCurrent->Value() : "";
}

bool VXMLFileIOTinyXml::OpenFirstChildText()
{
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return AppendChildAndEnter(new TiXmlText(""));
    return EnterFirstChild(&AcceptText, nullptr);
}

bool VXMLFileIOTinyXml::OpenNextSiblingText()
{
    if (m_bChildrenPending)
        return TakePendingChild(m_bChildrenPending, OpenFirstChildText());
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return AppendSiblingAndEnter(new TiXmlText(""));
    return MoveToNextSibling(&AcceptText, nullptr);
}

bool VXMLFileIOTinyXml::CloseChild()
{
    if (m_pCurrent == nullptr || m_pCurrent->Parent() == nullptr)
        return false;
    m_pCurrent = m_pCurrent->Parent();
    --m_liLevel;
    return true;
}

bool VXMLFileIOTinyXml::WriteAttribute(const char* name, const char* value)
{
    if (m_pCurrent == nullptr || name == nullptr || value == nullptr)
        return false;
    TiXmlElement* element = m_pCurrent->ToElement();
    if (element == nullptr)
        return false;
    element->SetAttribute(name, value);
    return true;
}

bool VXMLFileIOTinyXml::ReadAttribute(const char* name, const char*& value)
{
    if (m_pCurrent == nullptr || name == nullptr)
        return false;
    const TiXmlElement* element = m_pCurrent->ToElement();
    if (element == nullptr)
        return false;
    const char* text = element->Attribute(name);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

bool VXMLFileIOTinyXml::WriteText(const char* text)
{
    if (m_pCurrent == nullptr || text == nullptr)
        return false;
    TiXmlText* node = m_pCurrent->ToText();
    if (node == nullptr)
        return false;
    node->SetValue(text);
    return true;
}

bool VXMLFileIOTinyXml::ReadText(const char*& text)
{
    if (m_pCurrent == nullptr)
        return false;
    const TiXmlText* node = m_pCurrent->ToText();
    if (node == nullptr)
        return false;
    text = node->Value();
    return true;
}

int VXMLFileIOTinyXml::GetNodeType()
{
    if (m_pCurrent == nullptr)
        return kNodeUnknown;
    const int type = m_pCurrent->Type();
    return type >= kNodeDocument && type <= kNodeDeclaration ? type : kNodeUnknown;
}

void VXMLFileIOTinyXml::PrintIndent()
{
    for (int i = 1; i < m_liLevel; ++i)
        std::fputs("    ", stdout);
}
