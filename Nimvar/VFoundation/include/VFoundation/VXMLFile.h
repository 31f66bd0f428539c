#pragma once
// XML persistence. Every class has one SerializeAsXML(VXMLFile&) that serves
// both directions: it asks IsSaving()/IsLoading() and calls the Serialize...
// operations below, which write the member when saving and read it back when
// loading, so a class's writer and reader cannot drift apart.
//
// VXMLFile keeps a position in a document tree held by a back end
// (IXMLFileIO), formats and parses attribute values (always in the C locale)
// and maps objects to elements through the class registry.
//
// Reading loop for a repeated member:
//     if (file.OpenFirstChildElement("Item")) {
//         do { ...read... } while (file.OpenNextSiblingElement("Item"));
//         file.CloseChild();
//     }

#include "VFoundation/VObject.h"
#include "VFoundation/VRelaxed.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IXMLFileIO;
class IXMLFileIOFactory;
class VColour;
class VImage;
class SColour;
struct SPoint;
struct SRect;

class VXMLFile : public VObject
{
    V_DECLARE_CLASS(VXMLFile)
public:
    // Error codes (GetErrorStr).
    enum
    {
        kErrorNone = 0,
        kErrorXMLLibDisabled = 1,
        kErrorXMLLibInitFailed = 2,
        kErrorBadMode = 3,
        kErrorParsingFailure = 4
    };

    // Modes (GetMode).
    enum
    {
        kModeClosed = 0,
        kModeLoading = 1,
        kModeSaving = 2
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

    // Every formatted attribute value passes through a buffer of this size.
    static constexpr int kValueBufferSize = 64;
    // Strings up to this many bytes are written as the "string" attribute.
    static constexpr uint32_t kShortStringLimit = 10;

    // Needs an installed back-end factory (SetIXMLFileIOFactory).
    VXMLFile();
    // A closed file with a back end of its own; carries the error code only.
    VXMLFile(const VXMLFile& other);
    VXMLFile& operator=(const VXMLFile&) = delete;
    // Closes the file first, so a document being written is saved, unless an
    // exception is unwinding through the destruction: then it is discarded.
    ~VXMLFile() override;

    static VXMLFile* New();
    VXMLFile* Copy() const override;

    // The back-end factory, owned by the class.
    static void SetIXMLFileIOFactory(IXMLFileIOFactory* factory);
    static void ClearIXMLFileIOFactory();
    static IXMLFileIOFactory* GetIXMLFileIOFactory();

    int GetErrorCode() const { return m_liErrorCode; }
    // The path of the document last opened from or for a file (for writing
    // the target, not the temporary file it is built in); "" for a document
    // in memory.
    const char* GetFilePath() const { return m_filePath.c_str(); }

    // Drops the document and position.
    virtual bool Clear();
    // Opening: sets the document up, then enters the root element.
    virtual bool OpenFileForRead(const char* path, const char* rootName);
    virtual bool LoadFile(const char* fileName, const void* buffer, size_t length, const char* rootName);
    virtual bool OpenFileForWrite(const char* path, const char* rootName);
    // The document goes into target when it is closed: TinyXML's compact
    // form, or with fileForm the bytes OpenFileForWrite would store.
    virtual bool WriteFileToString(VString& target, const char* rootName, bool fileForm = false);
    virtual bool ReadFileFromString(const VString& source, const char* rootName);
    // Leaves the root and closes; a document being written is saved (to a
    // temporary file renamed over the target). False when the save failed.
    virtual bool CloseFile();

    // Navigation (element names compare ignoring case; null matches any element).
    virtual bool OpenChildren();
    virtual bool CloseChildren();
    virtual bool OpenFirstChild();
    virtual bool OpenNextSibling();
    virtual bool OpenFirstChildElement(const char* elementName);
    virtual bool OpenNextSiblingElement(const char* elementName);
    // first true: the first child of that name (first becomes false when
    // found); first false: the next sibling of that name.
    virtual bool OpenChildElement(const char* elementName, bool& first);
    // The element whose "name" attribute equals nameValue ignoring case.
    virtual bool OpenFirstChildElement(const char* elementName, const char* nameValue);
    virtual bool OpenNextSiblingElement(const char* elementName, const char* nameValue);
    virtual const char* GetNodeName();
    virtual bool OpenFirstChildText();
    virtual bool OpenNextSiblingText();
    virtual bool CloseChild();

    // Raw attribute text (attribute names are exact) and text nodes.
    virtual bool ReadAttribute(const char* name, const char*& value);
    virtual bool WriteAttribute(const char* name, const char* value);
    virtual bool ReadText(const char*& text);
    virtual bool WriteText(const char* text);

    virtual int GetLevel();
    virtual int GetMode();
    virtual bool IsValid();
    virtual int GetNodeType();

    // Typed attribute writers.
    virtual bool WriteAttribute(const char* name, const VString& value);
    virtual bool WriteAttribute(const char* name, int value);
    virtual bool WriteAttribute(const char* name, unsigned int value);
    virtual bool WriteAttribute(const char* name, unsigned short value);
    virtual bool WriteAttribute(const char* name, short value);
    virtual bool WriteAttribute(const char* name, char value);
    virtual bool WriteAttribute(const char* name, unsigned char value);
    virtual bool WriteAttribute(const char* name, float value);
    virtual bool WriteAttribute(const char* name, double value);
    virtual bool WriteAttribute(const char* name, bool value);
    virtual bool WriteAttribute(const char* name, long value);

    // Typed attribute readers: an absent or empty attribute fails and leaves
    // the target as it was.
    virtual bool ReadAttribute(const char* name, VString& value);
    virtual bool ReadAttribute(const char* name, int& value);
    virtual bool ReadAttribute(const char* name, unsigned int& value);
    virtual bool ReadAttribute(const char* name, unsigned short& value);
    virtual bool ReadAttribute(const char* name, short& value);
    virtual bool ReadAttribute(const char* name, char& value);
    virtual bool ReadAttribute(const char* name, unsigned char& value);
    virtual bool ReadAttribute(const char* name, float& value);
    virtual bool ReadAttribute(const char* name, double& value);
    virtual bool ReadAttribute(const char* name, bool& value);
    virtual bool ReadAttribute(const char* name, long& value);

    // Both directions. The string form writes only a value that differs from
    // the default and reads the default when the attribute is absent or empty.
    virtual bool SerializeAttribute(const char* name, VString& value, const VString& defaultValue);
    virtual bool SerializeAttribute(const char* name, int& value);
    virtual bool SerializeAttribute(const char* name, unsigned int& value);
    virtual bool SerializeAttribute(const char* name, unsigned short& value);
    virtual bool SerializeAttribute(const char* name, short& value);
    virtual bool SerializeAttribute(const char* name, char& value);
    virtual bool SerializeAttribute(const char* name, unsigned char& value);
    virtual bool SerializeAttribute(const char* name, float& value);
    virtual bool SerializeAttribute(const char* name, double& value);
    virtual bool SerializeAttribute(const char* name, bool& value);
    virtual bool SerializeAttribute(const char* name, long& value);
    // A field another thread reads while this one runs: serialised through a
    // local, stored back only when loading.
    template <typename T>
    bool SerializeAttribute(const char* name, VFoundation::VRelaxed<T>& field)
    {
        T value = field;
        const bool done = SerializeAttribute(name, value);
        if (IsLoading())
            field = value;
        return done;
    }
    template <typename T>
    bool ReadAttribute(const char* name, VFoundation::VRelaxed<T>& field)
    {
        T value = field;
        if (!ReadAttribute(name, value))
            return false;
        field = value;
        return true;
    }

    // Flag bits (mask) of a 32-bit word, written as bool only when they differ
    // from the default; read back, or set from the default when absent.
    virtual bool ReadBoolFlagAttribute(const char* name, uint32_t& flags, uint32_t mask, bool defaultValue);
    virtual bool WriteBoolFlagAttribute(const char* name, uint32_t flags, uint32_t mask, bool defaultValue);
    virtual bool SerializeBoolFlagAttribute(const char* name, uint32_t& flags, uint32_t mask, bool defaultValue);
    virtual bool SerializeBoolAttribute(const char* name, bool& value, bool defaultValue);

    // "[r:%d g:%d b:%d a:%d]", written only when it differs from the default.
    virtual bool SerializeColourAttribute(const char* name, SColour& colour, const SColour& defaultColour);

    // Images are written as their name (path) and loaded from it.
    virtual bool ReadImageAttribute(const char* name, VImage*& image);
    virtual bool WriteImageAttribute(const char* name, VImage* image);
    virtual bool SerializeImageAttribute(const char* name, VImage*& image);

    // "[x:%d y:%d w:%d h:%d]" and "[x:%d y:%d]".
    virtual bool ReadRectAttribute(const char* name, SRect& rect);
    virtual bool WriteRectAttribute(const char* name, const SRect& rect);
    virtual bool SerializeRectAttribute(const char* name, SRect& rect);
    virtual bool ReadPointAttribute(const char* name, SPoint& point);
    virtual bool WritePointAttribute(const char* name, const SPoint& point);
    virtual bool SerializePointAttribute(const char* name, SPoint& point);

    // An index into a table of count names, written as the name.
    virtual bool SerializeEnumAttribute(const char* name, int& value, int count, const char* const* names);
    // Writes only a value that differs from the default; reads the default
    // when the attribute is absent, empty or names no entry.
    virtual bool SerializeEnumAttribute(const char* name, int& value, int count, const char* const* names,
                                        int defaultValue);
    virtual bool ReadEnumAttribute(const char* name, int& value, int count, const char* const* names);
    virtual bool WriteEnumAttribute(const char* name, int value, int count, const char* const* names);

    // Objects: one child element per object, named by its class. name (may be
    // null) is the element's "name" attribute.
    virtual bool ReadObject(const char* name, VObject& object);
    virtual bool WriteObject(const char* name, VObject& object);
    virtual bool SerializeObject(const char* name, VObject& object);
    // Reads the first child element whose class is the object's class or one
    // of its bases (or a registered substitute of it).
    virtual bool ReadObject(const char* name, VObject* object);
    // For each n in 0..count-1 what ReadObject(prefix + n as "%d", objects[n])
    // does (a null object is not read), in one pass over the children instead
    // of one pass per n; read[n] tells which were read. Returns how many.
    int ReadNumberedObjects(const char* prefix, VObject* const* objects, bool* read, int count);
    // Whether a child element of that class (or its substitute) exists.
    virtual bool CanReadObject(const char* name, const VClass* pClass);
    virtual bool WriteObject(const char* name, VObject* object);
    virtual bool SerializeObject(const char* name, VObject* object);
    // A new object (the caller's reference) made from the first child element
    // whose class is baseClass or derives from it (any class for null);
    // elements of other registered classes are passed over with a trace line.
    virtual VObject* ReadAndCreateObject(const char* name, const VClass* baseClass);

    virtual const char* GetErrorStr();
    virtual bool IsLoading();
    virtual bool IsSaving();

protected:
    explicit VXMLFile(VClass* pClass);

private:
    // The class name an element stands for: its "class" attribute, else its tag.
    const char* CurrentElementClassName();
    // Whether the current element stands for the object's class, one of its
    // bases, or a registered substitute of its class.
    bool CurrentElementReadsInto(VObject& object);
    void TraceSkippedElement(const char* caller, const char* name, VObject& object);
    bool NameMatches(const char* nameValue);
    bool EnterRoot(bool opened, const char* rootName);
    bool ReadRawValue(const char* name, const char*& value);
    bool WriteFormatted(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

    int32_t m_liErrorCode = kErrorNone;
    IXMLFileIO* m_pIO = nullptr;
    std::string m_filePath;
    // std::uncaught_exceptions() when the document was opened for writing.
    int m_uncaughtExceptionsAtOpen = 0;

    static IXMLFileIOFactory* ms_xml_io_factory;
    static VColour* ms_tempXMLIOCol;
};

// Loads an image file into a member: on success the member's old image is
// released and the new one stored; on failure the member is left as it was.
bool LoadImageFileToMember(const char* path, VImage*& image);
