#pragma once
// The tree a document written to a string is built in, and its printing.
// TinyXML gives every node and attribute an allocation of its own: a saved
// instrument holds some 25,000 of them, which cost more than the rest of the
// save. Here nodes and attributes live in two arrays and their texts in
// blocks that never move, all kept from document to document, and the text
// printed is byte for byte TiXmlPrinter's (the compact or the indented form).
// The tree answers what TinyXML's answers while a document is written:
// appending, going back into nodes already written, replacing an attribute
// or a text.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class XmlWriteTree
{
public:
    // IXMLFileIO's node kinds.
    enum
    {
        kDocument = 0,
        kElement = 1,
        kText = 4
    };
    static constexpr int kNone = -1;

    XmlWriteTree();

    // Only the document node (0), with an empty value, is left.
    void Reset();

    // The new last child of parent (which must hold children), or kNone.
    int AppendChild(int parent, int type, const char* value);
    bool CanHoldChildren(int node) const;

    int Type(int node) const { return m_nodes[static_cast<size_t>(node)].type; }
    int Parent(int node) const { return m_nodes[static_cast<size_t>(node)].parent; }
    int FirstChild(int node) const { return m_nodes[static_cast<size_t>(node)].firstChild; }
    int NextSibling(int node) const { return m_nodes[static_cast<size_t>(node)].next; }
    // Stays valid until the node's value is replaced or the tree is reset.
    const char* Value(int node) const { return m_nodes[static_cast<size_t>(node)].value; }
    void SetValue(int node, const char* value);

    // An attribute of that name is given the new value in its place; any other is added last.
    void SetAttribute(int element, const char* name, const char* value);
    const char* Attribute(int element, const char* name) const;

    // TiXmlPrinter's text of the document: indented by four blanks with a
    // line feed after each line, or (compact) with neither.
    void Print(std::string& out, bool indented) const;
    // Room for the printed text, kept with the tree so that a tree used again
    // prints into memory already made.
    std::string& PrintRoom() { return m_printRoom; }
    // The memory the tree keeps for the next document.
    size_t KeptBytes() const;

private:
    struct Node
    {
        int type = kDocument;
        int parent = kNone;
        int firstChild = kNone;
        int lastChild = kNone;
        int next = kNone;
        int firstAttribute = kNone;
        int lastAttribute = kNone;
        const char* value = "";
    };
    struct AttributeNode
    {
        const char* name;
        const char* value;
        int next;
    };

    // A copy of the text that stays where it is until Reset.
    const char* Store(const char* text);
    void PrintNode(int node, int depth, bool indented, std::string& out) const;

    std::vector<Node> m_nodes;
    std::vector<AttributeNode> m_attributes;
    // Text storage: blocks of kBlockSize (a longer text gets one of its own),
    // filled in turn and kept for the next document.
    static constexpr size_t kBlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_largeTexts;
    size_t m_liBlock = 0;
    size_t m_liBlockUsed = 0;
    // For texts that need TinyXML's entity encoding.
    mutable std::string m_raw;
    mutable std::string m_encoded;
    std::string m_printRoom;
};
