#include "core/FixedString.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>
#include <utility>

V_DEFINE_CLASS(FixedString, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(FixedString)

FixedString::FixedString() : VObject(TheClass())
{
    std::memset(m_text, 0, sizeof(m_text));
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
    Assign(other.m_text);
}

FixedString::~FixedString() = default;

void FixedString::Assign(const char* text)
{
    if (text == nullptr)
        return;
    size_t n = strnlen(text, kBufferSize);
    if (n >= static_cast<size_t>(kBufferSize))
        n = kMaxLength;
    // The source may lie in this very buffer.
    std::memmove(m_text, text, n);
    m_text[n] = 0;
    m_length = n;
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

FixedString& FixedString::operator=(const FixedString& other)
{
    Assign(other.m_text);
    return *this;
}

void FixedString::Swap(FixedString& other)
{
    char text[kBufferSize];
    std::memcpy(text, m_text, sizeof(text));
    std::memcpy(m_text, other.m_text, sizeof(text));
    std::memcpy(other.m_text, text, sizeof(text));
    std::swap(m_length, other.m_length);
}

bool FixedString::operator==(const char* text) const
{
    return text != nullptr && std::strcmp(m_text, text) == 0;
}

bool FixedString::operator==(const FixedString& other) const
{
    return std::strcmp(m_text, other.m_text) == 0;
}

void FixedString::SerializeAsXML(VXMLFile& file)
{
    if (file.IsSaving()) {
        file.WriteAttribute("string", static_cast<const char*>(m_text));
        return;
    }
    const char* text = nullptr;
    if (file.ReadAttribute("string", text) && text != nullptr)
        Assign(text);
}
