#include "core/FixedString.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>

V_DEFINE_CLASS(FixedString, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(FixedString)

FixedString::FixedString() : VObject(TheClass())
{
    VFoundation::FillRelaxed(m_text, '\0', kBufferSize);
}

FixedString::FixedString(const char* text) : FixedString()
{
    Assign(text);
}

FixedString::FixedString(const VString& text) : FixedString()
{
    Assign(text.Buffer());
}

FixedString::FixedString(const FixedString& other) : FixedString()
{
    *this = other;
}

FixedString::~FixedString() = default;

void FixedString::Assign(const char* text)
{
    if (text == nullptr)
        return;
    // The source may lie in this very buffer.
    char copy[kBufferSize];
    size_t n = strnlen(text, kMaxLength);
    std::memcpy(copy, text, n);
    // Characters, then the terminator, then the length: a reader that sees
    // the new length also sees the text it counts.
    VFoundation::StoreRelaxed(m_text, copy, n);
    m_text[n] = '\0';
    m_length = n;
}

int FixedString::CopyTo(char (&buffer)[kBufferSize]) const
{
    int n = 0;
    while (n < kMaxLength && (buffer[n] = m_text[n]) != '\0')
        ++n;
    // Whatever a rename left beyond the first terminator is not part of the copy.
    for (int i = n; i < kBufferSize; ++i)
        buffer[i] = '\0';
    return n;
}

FixedString& FixedString::operator=(const char* text)
{
    Assign(text);
    return *this;
}

FixedString& FixedString::operator=(const VString& text)
{
    Assign(text.Buffer());
    return *this;
}

VString FixedString::CopyToVString() const
{
    char text[kBufferSize];
    CopyTo(text);
    return VString(text);
}

FixedString& FixedString::operator=(const FixedString& other)
{
    // The other text may change on another thread while it is copied.
    char text[kBufferSize];
    other.CopyTo(text);
    Assign(text);
    return *this;
}

void FixedString::Swap(FixedString& other)
{
    char text[kBufferSize];
    CopyTo(text);
    *this = other;
    other.Assign(text);
}

bool FixedString::operator==(const char* text) const
{
    return text != nullptr && std::strcmp(GetString(), text) == 0;
}

bool FixedString::operator==(const FixedString& other) const
{
    return std::strcmp(GetString(), other.GetString()) == 0;
}

void FixedString::SerializeAsXML(VXMLFile& file)
{
    if (file.IsSaving()) {
        file.WriteAttribute("string", GetString());
        return;
    }
    const char* text = nullptr;
    if (file.ReadAttribute("string", text) && text != nullptr)
        Assign(text);
}
