#pragma once
// A named, numbered message carrying two tagged values.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <cstdint>

namespace VFoundation {

class VMessage : public VObject
{
    V_DECLARE_CLASS(VMessage)
public:
    // A blank message: no name, identifier -1, both values unknown.
    VMessage();
    // A null or empty name gives a message without a name. Values are copied.
    VMessage(int32_t identifier, const char* name, const SValue& first, const SValue& second);
    // Identifier and values; a copy has no name.
    VMessage(const VMessage& other);
    ~VMessage() override;
    static VMessage* New() { return new VMessage(); }

    // Copies identifier and both values; the name stays as it was.
    VMessage& operator=(const VMessage& other);

    // Both values are of the same types as the other's.
    virtual bool Matches(const VMessage* other) const;
    // Each of the other's values is either unknown or of this message's type.
    virtual bool Receivable(const VMessage* other) const;
    // A blank message assigned from this one: no name.
    VMessage* Copy() const override;

    // The name, or the library's empty string.
    const VString& GetName() const;
    bool HasName() const { return m_pName != nullptr; }
    // Identifier -1 and both values unknown; the name stays.
    void Clear();

    int32_t GetIdentifier() const { return m_liIdentifier; }
    void SetIdentifier(int32_t identifier) { m_liIdentifier = identifier; }
    const SValue& GetFirstValue() const { return m_first; }
    const SValue& GetSecondValue() const { return m_second; }
    SValue& GetFirstValue() { return m_first; }
    SValue& GetSecondValue() { return m_second; }
    void SetFirstValue(const SValue& value) { m_first = value; }
    void SetSecondValue(const SValue& value) { m_second = value; }

private:
    VString* m_pName = nullptr;
    int32_t m_liIdentifier = -1;
    SValue m_first;
    SValue m_second;
};

// The message lists of a messenger.
typedef VObjectArrayTmpl<VMessage> VMessageArray;

} // namespace VFoundation

using VFoundation::VMessage;
using VFoundation::VMessageArray;
