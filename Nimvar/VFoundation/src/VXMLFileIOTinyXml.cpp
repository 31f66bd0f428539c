/*
 * Reads and writes XML documents through a cursor that stands on one node and is moved by the open
 * and close calls. Two stores lie behind it: a TinyXML document for reading and for writing to a
 * file, and an XmlWriteTree for writing to a string, so most methods branch on InTree() first. A
 * call that opens a document clears the old state and sets mode, position and level; the cursor
 * calls follow, and CloseFile ends the work. Written output is produced only in CloseFile. While
 * reading, indexes kept per level speed up repeated look-ups of attributes and of children by
 * name, and they hold pointers into the document.
 */
#include "VFoundation/VXMLFileIOTinyXml.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include "TinyXmlNesting.h"
#include "XmlWriteTree.h"

#include <tinyxml.h>

#include <atomic>
#include <cctype>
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
    // Null bytes may come only with length 0: with a longer length the assign below would read
    // from null. LoadFile refuses that case before it gets here.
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
    // Works in place, since out never passes in: each step reads at least as many bytes as it
    // writes. For example "a\r\n\rb" (five bytes) becomes "a\n\nb" (four).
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
    // The padding is allocated now although it is cut off again below: NormaliseLineEnds never
    // lengthens the text, so its own padding fits the room already made and a large file is not
    // copied to a new buffer.
    text.assign(static_cast<size_t>(reader.Length()) + TinyXmlNesting::kPaddingBytes, '\0');
    if (!reader.ReadAll(&text[0]))
        return false;
    text.resize(static_cast<size_t>(reader.Length()));
    NormaliseLineEnds(text);
    return true;
}

// Besides serving as a filter, the address of this function is compared in EnterFirstChild and
// MoveToNextSibling to recognise a request for nodes of any kind.
bool AcceptAny(const TiXmlNode*, const char*) { return true; }

bool AcceptText(const TiXmlNode* node, const char*) { return node->Type() == TiXmlNode::TINYXML_TEXT; }

// A null name accepts every element; otherwise the tag is compared ignoring case.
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
    // The caller's open call has already run as the argument. If it failed, the flag stays set, so
    // the next sibling call tries for a first child again.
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
        // The exchange empties the slot in one step, so two threads asking together can't get the
        // same object: one gets the kept one, the other a new one. A kept object comes with its
        // old content, which the user must reset.
        std::unique_ptr<T> kept(m_kept.exchange(nullptr));
        return kept != nullptr ? std::move(kept) : std::make_unique<T>();
    }
    // A second one, while one is kept, is given back, and so is one that
    // holds more than a large state needs (a document of many megabytes).
    void Keep(std::unique_ptr<T> object, size_t bytes)
    {
        T* none = nullptr;
        // The slot is filled only if it is empty. When the swap succeeds, the slot owns the object
        // and the unique_ptr must let go of it; in the other cases the unique_ptr deletes it on
        // return.
        if (object != nullptr && bytes <= kMostKeptBytes && m_kept.compare_exchange_strong(none, object.get()))
            object.release();
    }

private:
    // 8 MiB, compared with the size the caller passes to Keep.
    static constexpr size_t kMostKeptBytes = size_t(8) << 20;
    std::atomic<T*> m_kept{nullptr};
};

// Shared by every VXMLFileIOTinyXml in the process, whatever its thread; ownership passes through
// Take and Keep, so an object in use is not in its slot.
Spare<XmlWriteTree> g_spareTree;
Spare<std::string> g_spareParserText;

} // namespace

// Parses a copy of the bytes held in the spare buffer. TinyXML copies names and values into its
// nodes, so the buffer can be given back as soon as Parse returns.
bool VXMLFileIOTinyXml::ParseBytes(const char* bytes, size_t length)
{
    std::unique_ptr<std::string> text = g_spareParserText.Take();
    FillParserText(*text, bytes, length);
    const bool parsed = Parse(*text);
    // Read before the move: inside the call's argument list the pointer might already be empty
    // when the capacity is asked for.
    const size_t kept = text->capacity();
    g_spareParserText.Keep(std::move(text), kept);
    return parsed;
}

VXMLFileIOTinyXml::VXMLFileIOTinyXml()
{
    VObject::CheckIsNotForbiddenThread();
    // Created once and kept until the destructor; Clear empties it but does not replace it, which
    // is why the other methods use m_pDocument without a null check.
    m_pDocument = new TiXmlDocument();
}

VXMLFileIOTinyXml::~VXMLFileIOTinyXml()
{
    delete m_pDocument;
    // The tree exists only if WriteFileToString was called at least once. It is reset before its
    // size is measured and before another object can take it.
    if (m_pTree != nullptr) {
        m_pTree->Reset();
        const size_t kept = m_pTree->KeptBytes();
        g_spareTree.Keep(std::move(m_pTree), kept);
    }
}

// Moves the cursor only to a node that exists. With kNone the position stays as it was, so a
// failed open in the tree leaves the caller where it stood.
bool VXMLFileIOTinyXml::EnterTreeNode(int node)
{
    if (node == XmlWriteTree::kNone)
        return false;
    m_liNode = node;
    return true;
}

bool VXMLFileIOTinyXml::Clear()
{
    // The indexes are keyed by node address and point into the document, whose nodes are freed
    // below. A later node could get the same address and match a stale index, so they must go with
    // the nodes.
    ForgetIndexes();
    m_path.clear();
    m_liMode = kModeClosed;
    m_pDocument->Clear();
    // The error state and the document's name are not part of its child list, so emptying the
    // children does not reset them.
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

// Expects an empty document and a text that already carries the zero padding. When the nesting
// check refuses the text, no error is set in the document, so callers must go by the return value.
bool VXMLFileIOTinyXml::Parse(const std::string& text)
{
    // A document nesting too deep never reaches the recursive parser.
    if (TinyXmlNesting::NestsDeeperThan(text.c_str(), kMaxNestingDepth))
        return false;
    m_pDocument->Parse(text.c_str());
    return !m_pDocument->Error();
}

// The common end of the three read entries. Failure drops the partly built document and the path
// and leaves the mode closed; success puts the cursor on the document node at level 0, so the root
// element is reached as its child.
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
    // With length 0 a null buffer goes on to the parser, which reports an empty document as an
    // error, so the result is false there too.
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
    // A null buffer is read as an empty text, because strlen needs a valid string.
    const char* bytes = source.Buffer() != nullptr ? source.Buffer() : "";
    return EnterParsedDocument(ParseBytes(bytes, std::strlen(bytes)));
}

// A null path is accepted here and nodes can be added as usual, but CloseFile then returns false
// because SaveToPath finds no path.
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
    // Only the address is kept, and it is used in CloseFile, so the caller's string must live
    // until then. Until CloseFile runs the string is not touched.
    m_pStringTarget = &target;
    m_bStringInFileForm = fileForm;
    m_liMode = kModeWriting;
    // Clear leaves the tree in place, so an object that writes several strings reuses its own tree
    // and asks the spare only the first time.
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
        // When fdopen fails it does not take over the descriptor, so the copy has to be closed
        // here.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool written = m_pDocument->SaveFile(file);
    // The call stands left of && so that it runs even after an earlier step failed; the other way
    // round a failed save would skip fclose and leak the stream. Errors of buffered writes may
    // show up only in these two calls.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    // The replacement is committed only when saving, flushing and closing all succeeded; each
    // failing path returns without Commit.
    return written && target.Commit();
}

bool VXMLFileIOTinyXml::CloseFile()
{
    if (InTree())
    {
        // The pretty printer's defaults (four blanks, LF) are the file
        // writer's layout.
        std::string& printed = m_pTree->PrintRoom();
        // Printing and handing over must come before Clear, which forgets both the target and its
        // form.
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
    // The document is dropped even when saving failed, so a failed CloseFile can't be retried
    // without building the document again.
    Clear();
    return result;
}

// Moves nothing and does not check that children exist. It only makes the next OpenNextSibling
// call of any kind, element or text act as its OpenFirstChild counterpart.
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

// Takes the first child in document order that the filter accepts. The cursor and level change
// only on success, so after false the caller is still on the parent and must not call CloseChild
// for this open.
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

// Siblings share one depth, so the level is left alone. On failure the cursor stays on the last
// node found.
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

// The new node goes to the end of the parent's children, not next to the current one: with
// children a, b, c and the cursor on a, it lands after c. The top node has no parent, so the call
// fails there.
bool VXMLFileIOTinyXml::AppendTreeSibling(int type, const char* value)
{
    const int parent = m_pTree->Parent(m_liNode);
    return parent != XmlWriteTree::kNone && EnterTreeNode(m_pTree->AppendChild(parent, type, value));
}

// Takes ownership of the node: it is either linked into the document, which will free it, or
// deleted here when the current node can't hold children.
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

// Owns the node in the same way as AppendChildAndEnter. LinkEndChild puts it last among the
// parent's children, and the level stays the same.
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

// The same call creates an element when writing and searches for one when reading. A null name
// means any element in a search but is refused when writing, as a new element needs a tag.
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
    // For a TinyXML node this is its value: the tag of an element, the content of a text, and for
    // the document the name set when it was loaded.
    return m_pCurrent != nullptr ? m_pCurrent->Value() : "";
}

// When writing, the new text node starts empty and WriteText fills it.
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

// Undoes one successful child open. The document node has no parent, so closing fails there and
// the level does not drop below 0.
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
    // Setting an attribute may add one, replace a value or change the "name" that the children's
    // index is hashed by, so both kinds of index are dropped before the change.
    ForgetIndexes();
    element->SetAttribute(name, value);
    return true;
}

// On false the caller's pointer is left unchanged, so a default put there beforehand survives. On
// success it points into the node's own storage and must not be used after the attribute changes
// or the document is cleared.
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
// Look-ups on one element searched one by one before it is indexed.
constexpr unsigned kSearchesBeforeIndex = 4;

// FNV-1a over the name's bytes, each passed through fold first.
template <typename Fold>
size_t HashName(const char* name, Fold fold)
{
    // Unsigned 32-bit arithmetic wraps by definition, so long names are no overflow problem.
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ fold(static_cast<unsigned char>(*name))) * 16777619u;
    return hash;
}

size_t HashName(const char* name)
{
    return HashName(name, [](unsigned char c) { return c; });
}

} // namespace

const char* VXMLFileIOTinyXml::FindAttribute(const TiXmlElement* element, const char* name)
{
    // One index per level: an element read between its children's reads
    // keeps its own.
    if (m_liLevel < 0 || m_liLevel >= kIndexedLevels)
        return element->Attribute(name);
    AttributeIndex& index = m_attributeIndex[m_liLevel];
    // Another element at this level takes over the slot; clearing the vector removes its entries
    // but keeps its memory for the next index.
    if (element != index.element)
    {
        index.element = element;
        index.slots.clear();
        index.lookups = 0;
    }
    // A sibling passed over is asked for its name alone, which leads its
    // attributes: only an element asked again and again is worth an index.
    if (index.slots.empty() && ++index.lookups == kSearchesBeforeIndex)
    {
        // Reached once per element, on the fourth look-up. If the element has too few attributes
        // the table stays empty while the counter runs past 4, so they are not counted again on
        // each later look-up.
        size_t count = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
            ++count;
        if (count >= kIndexedAttributes)
        {
            // A power of two lets a bit mask replace the modulo, and at least twice the count
            // leaves half the slots empty, which ends every probe: 8 attributes get 16 slots, 9
            // get 32.
            size_t size = 16;
            while (size < 2 * count)
                size *= 2;
            index.slots.assign(size, IndexedAttribute());
            for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
            {
                const size_t hash = HashName(a->Name());
                size_t slot = hash & (size - 1);
                // The first of two equal names is the one found, as in a search.
                while (index.slots[slot].attribute != nullptr &&
                       !(index.slots[slot].hash == hash && std::strcmp(index.slots[slot].attribute->Name(), a->Name()) == 0))
                    slot = (slot + 1) & (size - 1);
                if (index.slots[slot].attribute == nullptr)
                    index.slots[slot] = IndexedAttribute{hash, a};
            }
        }
    }
    if (index.slots.empty())
        return element->Attribute(name);
    // Most names asked for are absent: the hashes tell them apart without
    // comparing the texts.
    const size_t hash = HashName(name);
    const size_t mask = index.slots.size() - 1;
    // Walks on from the hash's slot exactly as the filling loop did; the first empty slot proves
    // that the name is absent.
    for (size_t slot = hash & mask; index.slots[slot].attribute != nullptr; slot = (slot + 1) & mask)
        if (index.slots[slot].hash == hash && std::strcmp(index.slots[slot].attribute->Name(), name) == 0)
            return index.slots[slot].attribute->Value();
    return nullptr;
}

// Works only with the cursor on a text node, so an element's text has to be opened as a child
// first. The indexes can stay, because they hold no text nodes.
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
    // The tree's type numbers are passed on unmapped, and TinyXML's below are only range checked,
    // so both numberings have to agree with the kNode constants.
    if (InTree())
        return m_pTree->Type(m_liNode);
    if (m_pCurrent == nullptr)
        return kNodeUnknown;
    const int type = m_pCurrent->Type();
    return type >= kNodeDocument && type <= kNodeDeclaration ? type : kNodeUnknown;
}

void VXMLFileIOTinyXml::PrintIndent()
{
    // Starts at 1, so levels 0 and 1 get no indent and level 3 gets eight blanks.
    for (int i = 1; i < m_liLevel; ++i)
        std::fputs("    ", stdout);
}

namespace {

// Names equal ignoring case hash equal (the case is folded as strcasecmp folds it).
size_t HashNameIgnoringCase(const char* name)
{
    // HashName hands over an unsigned char, which keeps the argument in the range tolower accepts
    // even for bytes above 127.
    return HashName(name, [](unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); });
}

// Look-ups in one element searched child by child before its children are indexed.
constexpr unsigned kNamedSearchesBeforeIndex = 2;

} // namespace

void VXMLFileIOTinyXml::ForgetIndexes()
{
    // Clearing the key is enough: the next look-up sees a different node and resets the rest of
    // the entry, while the vectors keep their memory.
    for (AttributeIndex& index : m_attributeIndex)
        index.element = nullptr;
    for (NamedChildren& named : m_named)
        named.parent = nullptr;
}

// Gives the entry for the children of one parent, stored under the parent's level. Going deeper
// uses other entries, so the state found here is still valid when the cursor comes back up. Null
// means the level has no entry and the caller must search plainly.
VXMLFileIOTinyXml::NamedChildren* VXMLFileIOTinyXml::NamedChildrenOf(const TiXmlNode* parent, int level)
{
    if (level < 0 || level >= kIndexedLevels)
        return nullptr;
    NamedChildren& named = m_named[level];
    if (named.parent != parent)
    {
        named.parent = parent;
        named.lookups = 0;
        named.indexed = false;
        named.found = -1;
    }
    return &named;
}

void VXMLFileIOTinyXml::IndexNamedChildren(NamedChildren& named)
{
    named.children.clear();
    for (const TiXmlNode* node = named.parent->FirstChild(); node != nullptr; node = node->NextSibling())
    {
        const TiXmlElement* element = node->ToElement();
        // Children without a "name" attribute are left out, so code that uses the index may read
        // that attribute without a null check.
        const char* name = element != nullptr ? element->Attribute("name") : nullptr;
        if (name != nullptr)
            named.children.push_back(NamedChildren::Child{HashNameIgnoringCase(name), element, -1});
    }
    size_t size = 16;
    while (size < 2 * named.children.size())
        size *= 2;
    named.table.assign(size, -1);
    // The children of one name are chained in document order.
    std::vector<int>& table = named.table;
    // Goes backwards because each child is put in front of its chain. For names "A", "b", "a" the
    // last is stored first, then child 0 finds it, takes next = 2 and replaces it in the slot,
    // giving the chain 0, 2.
    for (int c = static_cast<int>(named.children.size()) - 1; c >= 0; --c)
    {
        NamedChildren::Child& child = named.children[static_cast<size_t>(c)];
        size_t slot = child.hash & (size - 1);
        while (table[slot] >= 0)
        {
            const NamedChildren::Child& first = named.children[static_cast<size_t>(table[slot])];
            if (first.hash == child.hash && strcasecmp(first.element->Attribute("name"), child.element->Attribute("name")) == 0)
                break;
            slot = (slot + 1) & (size - 1);
        }
        // An empty slot holds -1, which then serves as the end of the chain.
        child.next = table[slot];
        table[slot] = c;
    }
    named.indexed = true;
}

// Returns the position of the first child of that name in document order, or -1. The children must
// have been indexed: with an empty table the mask would be meaningless.
int VXMLFileIOTinyXml::FindNamedChild(const NamedChildren& named, const char* nameValue) const
{
    const size_t hash = HashNameIgnoringCase(nameValue);
    const size_t mask = named.table.size() - 1;
    for (size_t slot = hash & mask; named.table[slot] >= 0; slot = (slot + 1) & mask)
    {
        const NamedChildren::Child& first = named.children[static_cast<size_t>(named.table[slot])];
        if (first.hash == hash && strcasecmp(first.element->Attribute("name"), nameValue) == 0)
            return named.table[slot];
    }
    return -1;
}

bool VXMLFileIOTinyXml::OpenFirstChildElementNamed(const char* nameValue)
{
    // The index is used in reading mode only, since the methods that append nodes while writing do
    // not drop the indexes.
    if (nameValue == nullptr || InTree() || m_liMode != kModeReading || m_pCurrent == nullptr)
        return IXMLFileIO::OpenFirstChildElementNamed(nameValue);
    NamedChildren* named = NamedChildrenOf(m_pCurrent, m_liLevel);
    // The first look-up under a parent goes to the base class; the second raises the counter to 2
    // and builds the index. The order matters: once indexed, the counter is no longer touched.
    if (named == nullptr || (!named->indexed && ++named->lookups < kNamedSearchesBeforeIndex))
        return IXMLFileIO::OpenFirstChildElementNamed(nameValue);
    if (!named->indexed)
        IndexNamedChildren(*named);
    const int found = FindNamedChild(*named, nameValue);
    if (found < 0)
        return false;
    // Remembered so that OpenNextSiblingElementNamed can follow the chain from here. A name not
    // found leaves both this and the cursor unchanged.
    named->found = found;
    // The index keeps const pointers, but the nodes belong to this object's own modifiable
    // document.
    m_pCurrent = const_cast<TiXmlElement*>(named->children[static_cast<size_t>(found)].element);
    ++m_liLevel;
    return true;
}

bool VXMLFileIOTinyXml::OpenNextSiblingElementNamed(const char* nameValue)
{
    if (nameValue == nullptr || m_bChildrenPending || InTree() || m_liMode != kModeReading || m_pCurrent == nullptr)
        return IXMLFileIO::OpenNextSiblingElementNamed(nameValue);
    // The cursor is on a child, so the parent's entry lies one level up.
    NamedChildren* named = NamedChildrenOf(m_pCurrent->Parent(), m_liLevel - 1);
    // Only from the child the index opened: the next of its name is chained to it.
    if (named == nullptr || !named->indexed || named->found < 0 ||
        named->children[static_cast<size_t>(named->found)].element != m_pCurrent ||
        strcasecmp(m_pCurrent->ToElement()->Attribute("name"), nameValue) != 0)
        return IXMLFileIO::OpenNextSiblingElementNamed(nameValue);
    const int next = named->children[static_cast<size_t>(named->found)].next;
    if (next < 0)
        return false;
    // Moves the remembered position along with the cursor, so repeated calls walk the whole chain
    // without searching; at its end both stay on the last match.
    named->found = next;
    m_pCurrent = const_cast<TiXmlElement*>(named->children[static_cast<size_t>(next)].element);
    return true;
}
