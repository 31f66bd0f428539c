#pragma once
// The library's string: a reference-counted object owning a growable,
// NUL-terminated buffer of 8-bit (UTF-8) characters. Released heap strings
// go back into a lock-free pool, so the usual make/use/release cycle costs
// no heap traffic once the pool is warm.

#include "VFoundation/VObject.h"

#include <cstddef>
#include <cstdint>

template <class T>
class VObjectRingBufferTmpl;

class VString : public VObject
{
    V_DECLARE_CLASS(VString)
public:
    // Empty, with a 128-byte buffer.
    VString();
    // A copy of the text; null gives the empty string.
    VString(const char* text);
    // The first min(n, strlen(text)) characters; never reads past the terminator.
    VString(const char* text, uint32_t n);
    VString(const VString& other);
    ~VString() override;

    // Class factory: a recycled string when the pool holds one, else a new one.
    static VString* New();
    static VString* NewString(const char* text);
    VString* Copy() const override;

    // The shared empty string; no reference is transferred. Never modify it.
    static const VString& EmptyString();

    // The last release of a heap string puts it into the pool (when it has room).
    void Release() const override;

    static int GetRecycledStringsCount();
    static void ReleaseAllRecycledStrings();
    // Library shut-down switches recycling off before it empties the pool.
    static void SetRecyclingEnabled(bool enabled) { ms_bRecyclingEnabled = enabled; }
    static bool IsRecyclingEnabled() { return ms_bRecyclingEnabled; }
    static bool ms_bRecyclingEnabled;

    const char* Buffer() const { return m_text; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    // True while the string sits in the pool.
    bool IsRecycled() const { return m_bRecycled; }

    // Assignment.
    VString& operator=(const VString& other);
    VString& operator=(const char* text);
    VString& operator=(char c);
    VString& operator=(int value);
    // Always with '.' as the decimal point, whatever the process locale.
    VString& operator=(double value);
    // Copies min(n, strlen(text)) characters and terminates after them.
    void Set(const char* text, uint32_t n);

    // Appending.
    void Append(const char* text);
    void Append(char c);
    VString& operator+=(const char* text);
    VString& operator+=(char c);
    VString& operator<<(const char* text);
    VString& operator<<(char c);
    VString& operator<<(const VString& text);
    VString& operator<<(int value);
    // Appends the object's description.
    VString& operator<<(const VObject& object);

    // printf-style; output beyond 2047 characters is cut.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Comparison (case-sensitive).
    virtual bool operator==(const VString& other) const;
    virtual bool operator==(const char* text) const;
    virtual bool operator!=(const VString& other) const;
    virtual bool operator!=(const char* text) const;
    virtual bool operator<(const VString& other) const;
    virtual bool operator<(const char* text) const;
    virtual bool IsEmpty() const;
    bool IsEqual(const VObject* other) const override;

    // Search: byte indices, -1 for "not found".
    int Find(char c) const;
    int FindSubString(const char* needle) const;
    int FindSubStringIgnoringCase(const VString& needle) const;
    int ReverseFindSubString(const VString& needle) const;
    bool HasPrefix(const char* prefix) const;
    bool HasSuffix(const char* suffix) const;
    char GetCharAtIndex(uint32_t index) const;
    bool IsStringAllWhiteSpace() const;

    // Editing.
    void Truncate(uint32_t n);
    char RemoveLastCharacter();
    void ReplaceCharWithChar(char from, char to);
    void UpperCase();
    void LowerCase();
    void StripAllWhiteSpace();
    void Left(uint32_t n, VString& target) const;
    void Right(uint32_t n, VString& target) const;
    VString Left(uint32_t n) const;
    VString Right(uint32_t n) const;
    bool RemovePrefix(const char* prefix, VString& target) const;
    bool RemoveSuffix(const char* suffix, VString& target) const;

    // Paths.
    VString& AppendPathComponent(const char* component);
    VString& AppendPathComponent(const VString& component);
    void AddPathExtension(const char* extension);
    void AddPathExtension(const VString& extension);
    void GetPathExtension(VString& target) const;
    VString GetPathExtension() const;
    bool HasPathExtension() const;
    bool HasPathExtension(const char* extension, bool ignoreCase = false) const;
    void DeletePathExtension();
    void DeleteLastPathComponent();
    void GetDirectoryComponent(VString& target) const;
    VString GetDirectoryComponent() const;
    VString GetLastPathComponent() const;

    // Numbers (read with '.' as the decimal point).
    double ValueAsDouble() const;
    int ValueAsInteger(bool round = false) const;

    // "[ClassName] ".
    void GetDescription(VString& out) const override;
    // XML: a short text as the attribute "string", a longer one as a text child.
    void SerializeAsXML(VXMLFile& file) override;
    // Chunk file: the text in the file's text form (16-bit count, bytes,
    // terminator); loading replaces the text.
    void Serialize(IAIFile& file) override;

    // C-string helpers.
    static size_t strlen(const char* text);
    // A new[]-allocated copy (the caller frees it with delete[]); null for null.
    static char* strdup(const char* text);
    static char* strncpy(char* destination, const char* source, size_t n);
    static int stricmp(const char* a, const char* b);
    static int strnicmp(const char* a, const char* b, size_t n);
    // At most size - 1 characters and a terminator; always true.
    static bool snprintf(char* buffer, size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static bool CStringHasPathExtension(const char* text);
    static bool CStringHasPathExtension(const char* text, const char* extension, bool ignoreCase);
    // Appends a path component in place, cut to fit size bytes with the terminator.
    static void CStringAppendPathComponent(char* buffer, size_t size, const char* component);

#ifdef _WIN32
    // The text in UTF-16, terminated, made afresh on each call and kept by the
    // string until the next call or its end; empty when the text is not UTF-8.
    const wchar_t* GetUTF16String() const;
    // Sets the string to the UTF-8 form of a terminated UTF-16 text; when the
    // text cannot be converted (an unpaired surrogate) it traces why and
    // leaves the string empty.
    static void VStringFromUTF16(const wchar_t* text, VString& target);
#endif

protected:
    // For subclasses: passes their class record to the object model.
    explicit VString(VClass* pClass);

private:
    void Allocate(uint64_t n);
    // Grows to hold n bytes keeping the text, then appends the given bytes
    // (which may lie in the old buffer: it is freed only after the copy).
    void ReAllocate(uint64_t n, const char* appendText = nullptr, size_t appendLength = 0);
    void FreeMem();
    void AssignBytes(const char* text, size_t n);
    void AppendBytes(const char* text, size_t n);

    char* m_text = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    mutable bool m_bRecycled = false;
#ifdef _WIN32
    mutable wchar_t* m_pWideText = nullptr;
#else
    uint32_t* m_pWideText = nullptr;
#endif

    static VString* ms_emptyString;
    static VObjectRingBufferTmpl<VString>* ms_recycledStrings;
};

VString operator+(const VString& left, const VString& right);
VString operator+(const VString& left, const char* right);
VString operator+(const char* left, const VString& right);

// Size narrowing by truncation.
inline uint32_t sizet2ulong(size_t n) { return static_cast<uint32_t>(n); }
inline int32_t sizet2long(size_t n) { return static_cast<int32_t>(n); }
inline uint16_t sizet2ushort(size_t n) { return static_cast<uint16_t>(n); }
