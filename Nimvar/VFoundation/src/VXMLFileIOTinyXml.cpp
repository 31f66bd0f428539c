#include "VFoundation/VXMLFileIOTinyXml.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include "TinyXmlNesting.h"
#include "XmlWriteTree.h"

#include <tinyxml.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// The parser's view of a text: up to its first zero byte, followed by the
// zero bytes that keep the parser (and the nesting scan) inside the buffer.
void FillParserText(std::string& text, const char* bytes, size_t length)
{
    const void* zero = bytes != nullptr ? std::memchr(bytes, 0, length) : nullptr;
    const size_t used = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : length;
    text.clear();
    text.reserve(used + TinyXmlNesting::kPaddingBytes);
    if (used > 0)
        text.assign(bytes, used);
    text.append(TinyXmlNesting::kPaddingBytes, '\0');
}

// Line ends as the parser's own file loading gives them: each CR LF and each
// lone CR become one LF. The text then ends at its first zero byte, and the
// zero bytes the parser needs follow it.
void NormaliseLineEnds(std::string& text)
{
    size_t out = 0;
    for (size_t in = 0; in < text.size() && text[in] != '\0'; ++in)
    {
        if (text[in] == '\r')
        {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        }
        else
            text[out++] = text[in];
    }
    text.resize(out);
    text.append(TinyXmlNesting::kPaddingBytes, '\0');
}

// The whole of a document file, read once, with room for the padding.
bool ReadDocumentFile(const char* path, std::string& text)
{
    VFoundation::VRegularFileReader reader(path);
    if (!reader.IsOpen())
        return false;
    text.assign(static_cast<size_t>(reader.Length()) + TinyXmlNesting::kPaddingBytes, '\0');
    if (!reader.ReadAll(&text[0]))
        return false;
    text.resize(static_cast<size_t>(reader.Length()));
    NormaliseLineEnds(text);
    return true;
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

// One object kept from one document to the next. The host's chunk is
// written to a string and read from one on every call: a write tree, its
// printing room and the parser's copy of the text made anew each time paid
// for a megabyte and more of fresh pages (made, zeroed, given back) beyond
// the writing and reading themselves.
template <typename T>
class Spare
{
public:
    ~Spare() { delete m_kept.exchange(nullptr); }
    std::unique_ptr<T> Take()
    {
        std::unique_ptr<T> kept(m_kept.exchange(nullptr));
        return kept != nullptr ? std::move(kept) : std::make_unique<T>();
    }
    // A second one, while one is kept, is given back, and so is one that
    // holds more than a large state needs (a document of many megabytes).
    void Keep(std::unique_ptr<T> object, size_t bytes)
    {
        T* none = nullptr;
        if (object != nullptr && bytes <= kMostKeptBytes && m_kept.compare_exchange_strong(none, object.get()))
            object.release();
    }

private:
    static constexpr size_t kMostKeptBytes = size_t(8) << 20;
    std::atomic<T*> m_kept{nullptr};
};

Spare<XmlWriteTree> g_spareTree;
Spare<std::string> g_spareParserText;

} // namespace

bool VXMLFileIOTinyXml::ParseBytes(const char* bytes, size_t length)
{
    std::unique_ptr<std::string> text = g_spareParserText.Take();
    FillParserText(*text, bytes, length);
    const bool parsed = Parse(*text);
    const size_t kept = text->capacity();
    g_spareParserText.Keep(std::move(text), kept);
    return parsed;
}

VXMLFileIOTinyXml::VXMLFileIOTinyXml()
{
    VObject::CheckIsNotForbiddenThread();
    m_pDocument = new TiXmlDocument();
}

VXMLFileIOTinyXml::~VXMLFileIOTinyXml()
{
    delete m_pDocument;
    if (m_pTree != nullptr) {
        m_pTree->Reset();
        const size_t kept = m_pTree->KeptBytes();
        g_spareTree.Keep(std::move(m_pTree), kept);
    }
}

bool VXMLFileIOTinyXml::EnterTreeNode(int node)
{
    if (node == XmlWriteTree::kNone)
        return false;
    m_liNode = node;
    return true;
}

bool VXMLFileIOTinyXml::Clear()
{
    m_pIndexedElement = nullptr;
    m_path.clear();
    m_liMode = kModeClosed;
    m_pDocument->Clear();
    m_pDocument->ClearError();
    m_pDocument->SetValue("");
    m_pCurrent = nullptr;
    m_liNode = XmlWriteTree::kNone;
    m_liLevel = 0;
    m_bChildrenPending = false;
    m_pStringTarget = nullptr;
    m_bStringInFileForm = false;
    return true;
}

bool VXMLFileIOTinyXml::Parse(const std::string& text)
{
    // A document nesting too deep never reaches the recursive parser.
    if (TinyXmlNesting::NestsDeeperThan(text.c_str(), kMaxNestingDepth))
        return false;
    m_pDocument->Parse(text.c_str());
    return !m_pDocument->Error();
}

bool VXMLFileIOTinyXml::EnterParsedDocument(bool parsed)
{
    if (!parsed)
    {
        Clear();
        return false;
    }
    m_liMode = kModeReading;
    m_pCurrent = m_pDocument;
    m_liLevel = 0;
    return true;
}

bool VXMLFileIOTinyXml::OpenFileForRead(const char* path)
{
    Clear();
    if (path == nullptr)
        return false;
    m_path = path;
    // Read once: the bytes checked are the bytes parsed.
    std::string text;
    if (!ReadDocumentFile(path, text))
        return EnterParsedDocument(false);
    const bool parsed = Parse(text);
    // The document carries the file's path as its name.
    m_pDocument->SetValue(path);
    return EnterParsedDocument(parsed);
}

bool VXMLFileIOTinyXml::LoadFile(const char* name, const void* buffer, size_t length)
{
    Clear();
    if (name != nullptr)
        m_path = name;
    if (buffer == nullptr && length > 0)
        return false;
    const bool parsed = ParseBytes(static_cast<const char*>(buffer), length);
    if (name != nullptr)
        m_pDocument->SetValue(name);
    return EnterParsedDocument(parsed);
}

bool VXMLFileIOTinyXml::ReadFileFromString(const VString& source)
{
    Clear();
    m_path = "inmemory";
    const char* bytes = source.Buffer() != nullptr ? source.Buffer() : "";
    return EnterParsedDocument(ParseBytes(bytes, std::strlen(bytes)));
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

bool VXMLFileIOTinyXml::WriteFileToString(VString& target, bool fileForm)
{
    Clear();
    m_pStringTarget = &target;
    m_bStringInFileForm = fileForm;
    m_liMode = kModeWriting;
    if (m_pTree == nullptr)
        m_pTree = g_spareTree.Take();
    m_pTree->Reset();
    m_liNode = 0;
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
    if (InTree())
    {
        // The pretty printer's defaults (four blanks, LF) are the file
        // writer's layout.
        std::string& printed = m_pTree->PrintRoom();
        m_pTree->Print(printed, m_bStringInFileForm);
        *m_pStringTarget = printed.c_str();
        Clear();
        return true;
    }
    if (m_pCurrent == nullptr)
        return false;
    bool result = true;
    if (m_liMode == kModeWriting)
        result = SaveToPath();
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
    if (InTree())
    {
        // Writing goes back only to nodes of any kind (OpenFirstChild).
        if (accept != &AcceptAny || !EnterTreeNode(m_pTree->FirstChild(m_liNode)))
            return false;
        ++m_liLevel;
        return true;
    }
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
    if (InTree())
        return accept == &AcceptAny && EnterTreeNode(m_pTree->NextSibling(m_liNode));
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

bool VXMLFileIOTinyXml::AppendTreeChild(int type, const char* value)
{
    if (!EnterTreeNode(m_pTree->AppendChild(m_liNode, type, value)))
        return false;
    ++m_liLevel;
    return true;
}

bool VXMLFileIOTinyXml::AppendTreeSibling(int type, const char* value)
{
    const int parent = m_pTree->Parent(m_liNode);
    return parent != XmlWriteTree::kNone && EnterTreeNode(m_pTree->AppendChild(parent, type, value));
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
    if (InTree())
        return name != nullptr && AppendTreeChild(XmlWriteTree::kElement, name);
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
    if (InTree())
        return name != nullptr && AppendTreeSibling(XmlWriteTree::kElement, name);
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return name != nullptr && AppendSiblingAndEnter(new TiXmlElement(name));
    return MoveToNextSibling(&AcceptElement, name);
}

const char* VXMLFileIOTinyXml::GetNodeName()
{
    if (InTree())
        return m_pTree->Value(m_liNode);
    return m_pCurrent != nullptr ? m_pCurrent->Value() : "";
}

bool VXMLFileIOTinyXml::OpenFirstChildText()
{
    if (InTree())
        return AppendTreeChild(XmlWriteTree::kText, "");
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
    if (InTree())
        return AppendTreeSibling(XmlWriteTree::kText, "");
    if (m_pCurrent == nullptr)
        return false;
    if (m_liMode == kModeWriting)
        return AppendSiblingAndEnter(new TiXmlText(""));
    return MoveToNextSibling(&AcceptText, nullptr);
}

bool VXMLFileIOTinyXml::CloseChild()
{
    if (InTree())
    {
        const int parent = m_pTree->Parent(m_liNode);
        if (parent == XmlWriteTree::kNone)
            return false;
        m_liNode = parent;
        --m_liLevel;
        return true;
    }
    if (m_pCurrent == nullptr || m_pCurrent->Parent() == nullptr)
        return false;
    m_pCurrent = m_pCurrent->Parent();
    --m_liLevel;
    return true;
}

bool VXMLFileIOTinyXml::WriteAttribute(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    if (InTree())
    {
        if (m_pTree->Type(m_liNode) != XmlWriteTree::kElement)
            return false;
        m_pTree->SetAttribute(m_liNode, name, value);
        return true;
    }
    if (m_pCurrent == nullptr)
        return false;
    TiXmlElement* element = m_pCurrent->ToElement();
    if (element == nullptr)
        return false;
    if (element == m_pIndexedElement)
        m_pIndexedElement = nullptr;
    element->SetAttribute(name, value);
    return true;
}

bool VXMLFileIOTinyXml::ReadAttribute(const char* name, const char*& value)
{
    if (name == nullptr)
        return false;
    if (InTree())
    {
        const char* text =
            m_pTree->Type(m_liNode) == XmlWriteTree::kElement ? m_pTree->Attribute(m_liNode, name) : nullptr;
        if (text == nullptr)
            return false;
        value = text;
        return true;
    }
    if (m_pCurrent == nullptr)
        return false;
    const TiXmlElement* element = m_pCurrent->ToElement();
    if (element == nullptr)
        return false;
    const char* text = FindAttribute(element, name);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

namespace {

// Elements with fewer attributes are searched one by one.
constexpr size_t kIndexedAttributes = 8;

size_t HashName(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

} // namespace

const char* VXMLFileIOTinyXml::FindAttribute(const TiXmlElement* element, const char* name)
{
    if (element != m_pIndexedElement)
    {
        m_pIndexedElement = element;
        m_attributeIndex.clear();
        size_t count = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
            ++count;
        if (count >= kIndexedAttributes)
        {
            size_t size = 16;
            while (size < 2 * count)
                size *= 2;
            m_attributeIndex.assign(size, nullptr);
            for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
            {
                size_t slot = HashName(a->Name()) & (size - 1);
                // The first of two equal names is the one found, as in a search.
                while (m_attributeIndex[slot] != nullptr && std::strcmp(m_attributeIndex[slot]->Name(), a->Name()) != 0)
                    slot = (slot + 1) & (size - 1);
                if (m_attributeIndex[slot] == nullptr)
                    m_attributeIndex[slot] = a;
            }
        }
    }
    if (m_attributeIndex.empty())
        return element->Attribute(name);
    const size_t mask = m_attributeIndex.size() - 1;
    for (size_t slot = HashName(name) & mask; m_attributeIndex[slot] != nullptr; slot = (slot + 1) & mask)
        if (std::strcmp(m_attributeIndex[slot]->Name(), name) == 0)
            return m_attributeIndex[slot]->Value();
    return nullptr;
}

bool VXMLFileIOTinyXml::WriteText(const char* text)
{
    if (text == nullptr)
        return false;
    if (InTree())
    {
        if (m_pTree->Type(m_liNode) != XmlWriteTree::kText)
            return false;
        m_pTree->SetValue(m_liNode, text);
        return true;
    }
    if (m_pCurrent == nullptr)
        return false;
    TiXmlText* node = m_pCurrent->ToText();
    if (node == nullptr)
        return false;
    node->SetValue(text);
    return true;
}

bool VXMLFileIOTinyXml::ReadText(const char*& text)
{
    if (InTree())
    {
        if (m_pTree->Type(m_liNode) != XmlWriteTree::kText)
            return false;
        text = m_pTree->Value(m_liNode);
        return true;
    }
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
    if (InTree())
        return m_pTree->Type(m_liNode);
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
