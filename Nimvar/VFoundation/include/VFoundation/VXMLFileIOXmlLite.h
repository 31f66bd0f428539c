#pragma once
// The Windows back end of VXMLFile, on the system's XmlLite (xmllite.dll,
// loaded when first needed). It answers as the TinyXML back end does: the
// same tree for a document (names, attribute values kept as written, text
// condensed, entities and character references decoded, comments and
// processing instructions as nodes), the same refusals, and the same bytes
// written. XmlLite decides whether a document is well formed; a document it
// reads in a way the tree cannot give as TinyXML would is refused whole.
// Documents are written by the back end itself, in TinyXML's two printed
// forms, byte for byte.

#include "VFoundation/IXMLFileIO.h"

#include <deque>
#include <string>

class VString;

class VXMLFileIOXmlLite : public IXMLFileIO
{
public:
    // As deep as the TinyXML back end reads.
    static constexpr int kMaxNestingDepth = 512;

    VXMLFileIOXmlLite();
    ~VXMLFileIOXmlLite() override;
    VXMLFileIOXmlLite(const VXMLFileIOXmlLite&) = delete;
    VXMLFileIOXmlLite& operator=(const VXMLFileIOXmlLite&) = delete;

    // Whether xmllite.dll and its reader could be loaded.
    static bool IsAvailable();

    bool OpenFileForRead(const char* path) override;
    bool LoadFile(const char* name, const void* buffer, size_t length) override;
    bool OpenFileForWrite(const char* path) override;
    bool WriteFileToString(VString& target, bool fileForm) override;
    bool ReadFileFromString(const VString& source) override;
    // Writing to a path writes a temporary file beside the target and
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

    bool WriteAttribute(const char* name, const char* value) override;
    bool ReadAttribute(const char* name, const char*& value) override;
    bool WriteText(const char* text) override;
    bool ReadText(const char*& text) override;

    int GetLevel() override { return m_liLevel; }
    int GetMode() override { return m_liMode; }
    bool IsValid() override { return m_liCurrent >= 0; }
    int GetNodeType() override;

    // The current element's attributes in document order (for copying a
    // document whose attribute names are not known beforehand).
    int GetAttributeCount();
    bool GetAttributeAt(int index, const char*& name, const char*& value);

private:
    struct Node
    {
        int type = kNodeDocument;
        std::string value;
        int parent = -1;
        int firstChild = -1;
        int lastChild = -1;
        int next = -1;
        int firstAttribute = -1;
        int lastAttribute = -1;
    };
    struct Attribute
    {
        std::string name;
        std::string value;
        int next = -1;
    };
    friend class XmlLiteTreeBuilder;

    // The text up to its first zero byte, parsed into a fresh tree.
    bool Parse(const char* bytes, size_t length);
    bool EnterParsedDocument(bool parsed);
    int AppendNode(int parent, int type, const char* value);
    void SetAttribute(int element, const char* name, const char* value);
    bool CanHoldChildren(int node) const;
    bool EnterFirstChild(int type, const char* name);
    bool MoveToNextSibling(int type, const char* name);
    bool AppendChildAndEnter(int type, const char* value);
    bool AppendSiblingAndEnter(int type, const char* value);
    bool Accepts(int node, int type, const char* name) const;
    // TiXmlPrinter's form (compact, or indented as fileForm asks) and the
    // form TinyXML writes a document file in.
    void PrintForString(std::string& out, bool indented) const;
    void PrintForFile(std::string& out) const;
    void PrintNodeForString(int node, int depth, bool indented, std::string& out) const;
    void PrintNodeForFile(int node, int depth, std::string& out) const;

    // Nodes and attributes never move while the document lives, so the
    // texts handed out stay valid until changed.
    std::deque<Node> m_nodes;
    std::deque<Attribute> m_attributes;
    int m_liCurrent = -1;
    int m_liMode = kModeClosed;
    int m_liLevel = 0;
    bool m_bChildrenPending = false;
    std::string m_path;
    VString* m_pStringTarget = nullptr;
    bool m_bStringInFileForm = false;
};

class VXMLFileIOXmlLiteFactory : public IXMLFileIOFactory
{
public:
    IXMLFileIO* New() override { return new VXMLFileIOXmlLite(); }
};
