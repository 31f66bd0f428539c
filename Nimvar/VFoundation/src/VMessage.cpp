/*
 * Implements a message made of an identifier, an optional name and two typed values. Both
 * comparisons look only at the types of the two values, so messages with different contents can
 * still match. Copies carry the identifier and the values; the name stays with the original.
 */
#include "VFoundation/VMessage.h"

namespace VFoundation {

V_DEFINE_CLASS(VMessage, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMessage)

VMessage::VMessage() : VObject(TheClass()) {}

VMessage::VMessage(int32_t identifier, const char* name, const SValue& first, const SValue& second)
    : VObject(TheClass()), m_liIdentifier(identifier), m_first(first), m_second(second)
{
    if (name != nullptr && name[0] != '\0')
        m_pName = VString::NewString(name);
}

VMessage::VMessage(const VMessage& other)
    : VObject(other), m_liIdentifier(other.m_liIdentifier), m_first(other.m_first), m_second(other.m_second)
{
}

VMessage::~VMessage()
{
    if (m_pName != nullptr)
        m_pName->Release();
    m_pName = nullptr;
}

VMessage& VMessage::operator=(const VMessage& other)
{
    if (this != &other) {
        m_liIdentifier = other.m_liIdentifier;
        m_first = other.m_first;
        m_second = other.m_second;
    }
    return *this;
}

bool VMessage::Matches(const VMessage* other) const
{
    if (other == nullptr)
        return false;
    return m_first.Type() == other->m_first.Type() && m_second.Type() == other->m_second.Type();
}

// An unknown type in the other message acts as a wildcard, but not the reverse: a message whose
// first value is unknown accepts only an unknown first value from the other.
bool VMessage::Receivable(const VMessage* other) const
{
    if (other == nullptr)
        return false;
    const bool firstFits = other->m_first.Type() == SValue::e_unknown || other->m_first.Type() == m_first.Type();
    const bool secondFits =
        other->m_second.Type() == SValue::e_unknown || other->m_second.Type() == m_second.Type();
    return firstFits && secondFits;
}

VMessage* VMessage::Copy() const
{
    VMessage* copy = new VMessage();
    *copy = *this;
    return copy;
}

const VString& VMessage::GetName() const
{
    return m_pName != nullptr ? *m_pName : VString::EmptyString();
}

// Resets the identifier to -1 and both values to unknown, while the name is kept.
void VMessage::Clear()
{
    m_liIdentifier = -1;
    m_first.SetValueToUnknown();
    m_second.SetValueToUnknown();
}

} // namespace VFoundation
