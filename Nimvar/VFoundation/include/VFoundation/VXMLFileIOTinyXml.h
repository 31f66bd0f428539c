#pragma once
// The TinyXML back end of VXMLFile. Reading turns each navigation step into a
// search among existing nodes; writing turns it into the creation of a node.
// A document written to a string is built in a tree of its own
// (XmlWriteTree) and printed as TinyXML prints it; a document file is built
// and written by TinyXML.

#include "VFoundation/IXMLFileIO.h"

#include <memory>
#include <string>
#include <vector>

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;
class VString;
class XmlWriteTree;

class VXMLFileIOTinyXml : public IXMLFileIO
{
public:
    // The parser recurses once per nested element: a document nesting deeper
    // than this is refused before it reaches the parser. Real documents stay
    // far below it.
    static constexpr int kMaxNestingDepth = 512;

    VXMLFileIOTinyXml();
    ~VXMLFileIOTinyXml() override;
    VXMLFileIOTinyXml(const VXMLFileIOTinyXml&) = delete;
    VXMLFileIOTinyXml& operator=(const VXMLFileIOTinyXml&) = delete;

    bool OpenFileForRead(const char* path) override;
    bool LoadFile(const char* name, const void* buffer, size_t length) override;
    bool OpenFileForWrite(const char* path) override;
    bool WriteFileToString(VString& target, bool fileForm) override;
    bool ReadFileFromString(const VString& source) override;
    // Writing to a path prints into a temporary file beside the target and
    // renames it over the target only when the whole document was written.
    bool CloseFile() override;
    bool Clear() override;

    bool OpenChildren() override;
    bool CloseChildren() override;
    bool OpenFirstChild() override;
    bool OpenNextSibling() override;
    bool OpenFirstChildElement(const char* name) override;
    bool OpenNextSiblingElement(const char* name) override;
    const char* GetNodeName() override;
    bool OpenFirstChildText() override;
    bool OpenNextSiblingText() override;
    bool CloseChild() override;
    // An element asked for several children by name gets an index of its
    // children's names: a state's engine is asked for some sixty, each one
    // until now a search from its first child.
    bool OpenFirstChildElementNamed(const char* nameValue) override;
    bool OpenNextSiblingElementNamed(const char* nameValue) override;

    bool WriteAttribute(const char* name, const char* value) override;
    bool ReadAttribute(const char* name, const char*& value) override;
    bool WriteText(const char* text) override;
    bool ReadText(const char*& text) override;

    int GetLevel() override { return m_liLevel; }
    int GetMode() override { return m_liMode; }
    bool IsValid() override { return m_pCurrent != nullptr || m_liNode >= 0; }
    int GetNodeType() override;

    // Debugging aid: four blanks, level - 1 times, to standard output.
    virtual void PrintIndent();

private:
    // Parses a text that ends in zero bytes (see TinyXmlNesting).
    bool Parse(const std::string& text);
    // The bytes up to their first zero byte, parsed from a kept copy.
    bool ParseBytes(const char* bytes, size_t length);
    // Reading from the document node after a successful parse; else closed.
    bool EnterParsedDocument(bool parsed);
    bool EnterFirstChild(bool (*accept)(const TiXmlNode*, const char*), const char* name);
    bool MoveToNextSibling(bool (*accept)(const TiXmlNode*, const char*), const char* name);
    bool AppendChildAndEnter(TiXmlNode* node);
    bool AppendSiblingAndEnter(TiXmlNode* node);
    bool SaveToPath();
    // The element's attribute of that name, as TiXmlElement::Attribute finds
    // it; an element with many attributes is looked up through an index.
    const char* FindAttribute(const TiXmlElement* element, const char* name);
    // Whether the document is being written into m_pTree.
    bool InTree() const { return m_liNode >= 0; }
    bool EnterTreeNode(int node);
    bool AppendTreeChild(int type, const char* value);
    bool AppendTreeSibling(int type, const char* value);

    TiXmlDocument* m_pDocument = nullptr;
    TiXmlNode* m_pCurrent = nullptr;
    int m_liMode = kModeClosed;
    int m_liLevel = 0;
    bool m_bChildrenPending = false;
    std::string m_path;
    VString* m_pStringTarget = nullptr;
    bool m_bStringInFileForm = false;
    // The index of an element looked up (empty for one with few attributes,
    // or asked for few names so far): an open-addressed table of its
    // attributes by name, one per level. A load asks an element of the state
    // for hundreds of names, most of them absent, between reads of its children.
    struct IndexedAttribute
    {
        size_t hash = 0;
        const TiXmlAttribute* attribute = nullptr;
    };
    struct AttributeIndex
    {
        const TiXmlElement* element = nullptr;
        unsigned lookups = 0;
        std::vector<IndexedAttribute> slots;
    };
    static constexpr int kIndexedLevels = 8;
    AttributeIndex m_attributeIndex[kIndexedLevels];
    // The element children of one element that carry a name, by that name
    // ignoring case; one per level of the elements being read, so that a
    // child read between two look-ups in its parent keeps the parent's.
    struct NamedChildren
    {
        struct Child
        {
            size_t hash;
            const TiXmlElement* element;
            int next; // the next child of an equal name; -1 for none
        };
        const TiXmlNode* parent = nullptr;
        unsigned lookups = 0;
        bool indexed = false;
        std::vector<Child> children;
        std::vector<int> table; // the first child of each name, open addressing
        int found = -1;         // the child last opened through the index
    };
    NamedChildren* NamedChildrenOf(const TiXmlNode* parent, int level);
    void IndexNamedChildren(NamedChildren& named);
    int FindNamedChild(const NamedChildren& named, const char* nameValue) const;
    void ForgetIndexes();
    NamedChildren m_named[kIndexedLevels];

    // The tree of a document written to a string (kept for the next one),
    // and the current node in it; -1 while the document is TinyXML's.
    std::unique_ptr<XmlWriteTree> m_pTree;
    int m_liNode = -1;
};

class VXMLFileIOTinyXmlFactory : public IXMLFileIOFactory
{
public:
    IXMLFileIO* New() override { return new VXMLFileIOTinyXml(); }
};
