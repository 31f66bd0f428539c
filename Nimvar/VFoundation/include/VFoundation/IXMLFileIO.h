#pragma once
// The document back end behind VXMLFile: a tree, a current node inside it and
// a direction (reading an existing tree, or building a new one). VXMLFile
// never touches XML text itself; it only drives one of these.

#include <cstddef>

class VString;

class IXMLFileIO
{
public:
    // Modes (GetMode).
    enum
    {
        kModeClosed = 0,
        kModeReading = 1,
        kModeWriting = 2
    };

    // Node kinds (GetNodeType).
    enum
    {
        kNodeDocument = 0,
        kNodeElement = 1,
        kNodeComment = 2,
        kNodeUnknown = 3,
        kNodeText = 4,
        kNodeDeclaration = 5
    };

    virtual ~IXMLFileIO() {}

    // Opening: every open first discards whatever document was held.
    virtual bool OpenFileForRead(const char* path) = 0;
    // Parses length bytes (up to the first zero byte); name only labels the document.
    virtual bool LoadFile(const char* name, const void* buffer, size_t length) = 0;
    virtual bool OpenFileForWrite(const char* path) = 0;
    // The document goes into target when it is closed: compact, or with
    // fileForm in the indented form a document file is written in.
    virtual bool WriteFileToString(VString& target, bool fileForm) = 0;
    virtual bool ReadFileFromString(const VString& source) = 0;
    // Writes the document out when writing; always clears it afterwards.
    virtual bool CloseFile() = 0;
    virtual bool Clear() = 0;

    // Navigation.
    virtual bool OpenChildren() = 0;
    virtual bool CloseChildren() = 0;
    virtual bool OpenFirstChild() = 0;
    virtual bool OpenNextSibling() = 0;
    // Element names compare ignoring case; null matches any element.
    virtual bool OpenFirstChildElement(const char* name) = 0;
    virtual bool OpenNextSiblingElement(const char* name) = 0;
    // The current node's value (an element's tag, a text node's text); "" when none.
    virtual const char* GetNodeName() = 0;
    virtual bool OpenFirstChildText() = 0;
    virtual bool OpenNextSiblingText() = 0;
    virtual bool CloseChild() = 0;
    // The first element child, then the next element sibling, whose "name"
    // attribute equals nameValue ignoring case (null matches any element).
    // When there is none the first stays on the parent; the second may leave
    // the position on a later sibling (CloseChild returns to the parent).
    virtual bool OpenFirstChildElementNamed(const char* nameValue);
    virtual bool OpenNextSiblingElementNamed(const char* nameValue);

    // Attributes (exact names) of the current element; text of the current text node.
    virtual bool WriteAttribute(const char* name, const char* value) = 0;
    virtual bool ReadAttribute(const char* name, const char*& value) = 0;
    virtual bool WriteText(const char* text) = 0;
    virtual bool ReadText(const char*& text) = 0;

    // State.
    virtual int GetLevel() = 0;
    virtual int GetMode() = 0;
    // A current node exists.
    virtual bool IsValid() = 0;
    virtual int GetNodeType() = 0;

    // Whether the current element's "name" attribute equals nameValue
    // ignoring case (any element for null).
    bool CurrentElementIsNamed(const char* nameValue);
};

// Makes back ends; VXMLFile owns the installed one.
class IXMLFileIOFactory
{
public:
    virtual ~IXMLFileIOFactory() {}
    // A new back end, owned by the caller.
    virtual IXMLFileIO* New() = 0;
};
