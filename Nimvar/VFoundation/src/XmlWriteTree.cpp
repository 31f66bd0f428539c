/*
 * Builds a document as nodes and attributes chained by array index, then prints it depth first.
 * AppendChild and SetAttribute copy their texts through Store and hook each new entry onto the end
 * of its chain, which is the order PrintNode follows. The links are indices, not pointers, so they
 * still hold after an array has grown and moved.
 */
#include "XmlWriteTree.h"

#include <tinyxml.h>

#include <cstring>

namespace {

// Whether TinyXML's encoding would change the text: markup characters,
// quotes and control characters.
bool NeedsEncoding(const char* text)
{
    // Read as unsigned, or the bytes of UTF-8 sequences, 128 and above, would be negative where
    // char is signed and pass for control characters.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; ++c)
        if (*c < 32 || *c == '&' || *c == '<' || *c == '>' || *c == '"' || *c == '\'')
            return true;
    return false;
}

} // namespace

XmlWriteTree::XmlWriteTree()
{
    // Room for a whole instrument's state: growing by copies cost more than
    // the writing itself.
    m_nodes.reserve(8192);
    m_attributes.reserve(32768);
    Reset();
}

void XmlWriteTree::Reset()
{
    m_nodes.clear();
    // Node 0 is the document: a default Node has type kDocument, so AppendChild accepts 0 as a
    // parent at once and Print can start from it.
    m_nodes.emplace_back();
    m_attributes.clear();
    // Large texts are freed here, while the blocks are only rewound by the two lines below and
    // then overwritten.
    m_largeTexts.clear();
    m_liBlock = 0;
    m_liBlockUsed = 0;
}

size_t XmlWriteTree::KeptBytes() const
{
    return m_nodes.capacity() * sizeof(Node) + m_attributes.capacity() * sizeof(AttributeNode) +
           m_blocks.size() * kBlockSize + m_printRoom.capacity();
}

const char* XmlWriteTree::Store(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    // Sending texts above 16384 bytes, terminator included, elsewhere keeps the unused end of a
    // block below that size.
    if (size > kBlockSize / 4) {
        m_largeTexts.emplace_back(new char[size]);
        std::memcpy(m_largeTexts.back().get(), text, size);
        return m_largeTexts.back().get();
    }
    // With 60000 bytes used, a text of 6000 would end at 66000, past 65536, so it starts the next
    // block and 5536 bytes stay unused.
    if (m_liBlock < m_blocks.size() && m_liBlockUsed + size > kBlockSize) {
        ++m_liBlock;
        m_liBlockUsed = 0;
    }
    if (m_liBlock == m_blocks.size())
        m_blocks.emplace_back(new char[kBlockSize]);
    char* stored = m_blocks[m_liBlock].get() + m_liBlockUsed;
    std::memcpy(stored, text, size);
    m_liBlockUsed += size;
    return stored;
}

bool XmlWriteTree::CanHoldChildren(int node) const
{
    const int type = Type(node);
    return type == kDocument || type == kElement;
}

int XmlWriteTree::AppendChild(int parent, int type, const char* value)
{
    if (!CanHoldChildren(parent))
        return kNone;
    const int added = static_cast<int>(m_nodes.size());
    Node node;
    node.type = type;
    node.parent = parent;
    node.value = Store(value);
    m_nodes.push_back(node);
    // Taken only after push_back, which may move the array and would leave an earlier reference
    // dangling.
    Node& owner = m_nodes[static_cast<size_t>(parent)];
    if (owner.lastChild == kNone)
        owner.firstChild = added;
    else
        m_nodes[static_cast<size_t>(owner.lastChild)].next = added;
    owner.lastChild = added;
    return added;
}

void XmlWriteTree::SetValue(int node, const char* value)
{
    m_nodes[static_cast<size_t>(node)].value = Store(value);
}

void XmlWriteTree::SetAttribute(int element, const char* name, const char* value)
{
    Node& node = m_nodes[static_cast<size_t>(element)];
    for (int a = node.firstAttribute; a != kNone; a = m_attributes[static_cast<size_t>(a)].next)
        if (std::strcmp(m_attributes[static_cast<size_t>(a)].name, name) == 0) {
            // The place in the chain, and so in the printed text, is kept. The old value's room is
            // not reclaimed before Reset.
            m_attributes[static_cast<size_t>(a)].value = Store(value);
            return;
        }
    const int added = static_cast<int>(m_attributes.size());
    m_attributes.push_back(AttributeNode{Store(name), Store(value), kNone});
    if (node.lastAttribute == kNone)
        node.firstAttribute = added;
    else
        m_attributes[static_cast<size_t>(node.lastAttribute)].next = added;
    node.lastAttribute = added;
}

const char* XmlWriteTree::Attribute(int element, const char* name) const
{
    for (int a = m_nodes[static_cast<size_t>(element)].firstAttribute; a != kNone;
         a = m_attributes[static_cast<size_t>(a)].next)
        if (std::strcmp(m_attributes[static_cast<size_t>(a)].name, name) == 0)
            return m_attributes[static_cast<size_t>(a)].value;
    // Null means that the attribute is absent; one set to an empty text gives "".
    return nullptr;
}

void XmlWriteTree::Print(std::string& out, bool indented) const
{
    out.clear();
    for (int child = m_nodes[0].firstChild; child != kNone; child = NextSibling(child))
        PrintNode(child, 0, indented, out);
}

void XmlWriteTree::PrintNode(int index, int depth, bool indented, std::string& out) const
{
    const auto indent = [&](int levels) {
        if (indented)
            out.append(static_cast<size_t>(levels) * 4, ' ');
    };
    const auto lineBreak = [&] {
        if (indented)
            out += '\n';
    };
    const auto encoded = [&](const char* text) {
        if (!NeedsEncoding(text)) {
            out += text;
            return;
        }
        // The scratch strings belong to the tree, so two threads must not print the same tree at
        // once, although Print is const.
        m_raw.assign(text);
        m_encoded.clear();
        TiXmlBase::EncodeString(m_raw, &m_encoded);
        out += m_encoded;
    };

    const Node& node = m_nodes[static_cast<size_t>(index)];
    // Text reaches this branch only at the top level or beside siblings; an element's lone text
    // child is written by the element itself.
    if (node.type == kText) {
        indent(depth);
        encoded(node.value);
        lineBreak();
        return;
    }
    indent(depth);
    out += '<';
    out += node.value;
    for (int a = node.firstAttribute; a != kNone; a = m_attributes[static_cast<size_t>(a)].next) {
        const AttributeNode& attribute = m_attributes[static_cast<size_t>(a)];
        out += ' ';
        encoded(attribute.name);
        // The value is encoded as well, so say "hi" is printed as 'say &quot;hi&quot;', in single
        // quotes.
        const char quote = std::strchr(attribute.value, '"') == nullptr ? '"' : '\'';
        out += '=';
        out += quote;
        encoded(attribute.value);
        out += quote;
    }
    // An element without children becomes <a />, but one holding a single empty text has a child
    // and becomes <a></a>.
    if (node.firstChild == kNone) {
        out += " />";
        lineBreak();
        return;
    }
    out += '>';
    // A lone text child goes on the element's line, with no indent or line break.
    if (node.firstChild == node.lastChild && Type(node.firstChild) == kText) {
        encoded(Value(node.firstChild));
    } else {
        lineBreak();
        for (int child = node.firstChild; child != kNone; child = NextSibling(child))
            PrintNode(child, depth + 1, indented, out);
        indent(depth);
    }
    out += "</";
    out += node.value;
    out += '>';
    lineBreak();
}
