#pragma once
// A text of at most 63 bytes held inside the object: setting, copying and
// comparing it never allocates, so names can change on the audio thread.
// Each byte and the length are relaxed atomics and a writer stores the
// characters, then the terminator, then the length, so a reader on another
// thread (CopyTo) may see two names mixed during a rename but never reads
// past the buffer: byte 63 is always 0.

#include "VFoundation/VObject.h"
#include "VFoundation/VRelaxed.h"

#include <cstdint>

class VString;
class VXMLFile;

class FixedString : public VObject
{
    V_DECLARE_CLASS(FixedString)
public:
    static constexpr int kBufferSize = 64;
    static constexpr int kMaxLength = kBufferSize - 1;

    FixedString();
    explicit FixedString(const char* text);
    explicit FixedString(const VString& text);
    FixedString(const FixedString& other);
    ~FixedString() override;
    static FixedString* New() { return new FixedString(); }

    // The zero-terminated text, valid while the object lives and is not
    // assigned to; for the thread that writes the text (or one that holds
    // its writer off). Other threads use CopyTo.
    const char* GetString() const { return reinterpret_cast<const char*>(m_text); }
    // The text into buffer, always terminated within it; returns its length.
    int CopyTo(char (&buffer)[kBufferSize]) const;
    // The text as CopyTo reads it, for any thread.
    VString CopyToVString() const;
    // The number of bytes held (at most 63).
    uint64_t GetLength() const { return m_length; }

    // A longer text is cut to its first 63 bytes; null (or a string without
    // a buffer) leaves the object unchanged.
    FixedString& operator=(const char* text);
    FixedString& operator=(const VString& text);
    FixedString& operator=(const FixedString& other);
    // Exchanges the two texts in place: no object is made, so the audio
    // thread may swap names.
    void Swap(FixedString& other);

    // Exact, case-sensitive; null equals nothing.
    bool operator==(const char* text) const;
    bool operator==(const FixedString& other) const;

    // The attribute "string", both directions; a missing attribute keeps the text.
    void SerializeAsXML(VXMLFile& file) override;

private:
    void Assign(const char* text);

    VFoundation::VRelaxed<uint64_t> m_length = 0;
    VFoundation::VRelaxed<char> m_text[kBufferSize];
    static_assert(sizeof(VFoundation::VRelaxed<char>) == 1, "the text is read as plain bytes by its writer");
};
