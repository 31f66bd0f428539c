/*
 * Base behaviour for components whose float parameters are addressed by index and exposed as
 * messages. AddMappedFloats registers one message per parameter with the parameter index as its
 * identifier, so MessageReceive can turn an incoming identifier straight back into an index.
 * Changes then go through SetParameterValueAndSend, which stores the value and sends it on.
 * Permission queries default to asking the parent component.
 */
#include "VFoundation/IComponent.h"

#include <cmath>

namespace VFoundation {

V_DEFINE_CLASS(ComponentInfo, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(ComponentInfo)

V_DEFINE_CLASS(IComponent, VMessenger)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(IComponent)

// ---- ComponentInfo

ComponentInfo::ComponentInfo(IComponent* component) : VObject(TheClass()), m_pComponent(component) {}

ComponentInfo::~ComponentInfo() = default;

void ComponentInfo::GetLocalName(VString& out) const
{
    if (m_pComponent == nullptr) {
        out = "";
        return;
    }
    m_pComponent->GetLocalName(out);
}

void ComponentInfo::GetDescription(VString& out) const
{
    GetLocalName(out);
}

// ---- IComponent

IComponent::IComponent(VClass* pClass, bool indexed, int index)
    : VMessenger(pClass != nullptr ? pClass : TheClass()), m_bIndexed(indexed), m_liIndex(index)
{
    m_pComponentInfo = new ComponentInfo(this);
}

IComponent::~IComponent()
{
    // The member is cleared before the release, so code run by the release cannot reach the info
    // object through it.
    ComponentInfo* info = m_pComponentInfo;
    m_pComponentInfo = nullptr;
    if (info != nullptr)
        info->Release();
}

int IComponent::GetParameterCount() const
{
    return 0;
}

// Without an override the default is simply the current value, so it moves with the parameter.
float IComponent::GetDefaultParameterValue(int index) const
{
    return GetParameterValue(index);
}

bool IComponent::IsParameterSerializable(int /*index*/) const
{
    return IsComponentSerializable();
}

// The question climbs the parent chain until an override answers; a chain that ends without one
// yields false. The host and MIDI queries below work the same way.
bool IComponent::IsComponentSerializable() const
{
    const IComponent* parent = GetParentComponent();
    return parent != nullptr && parent->IsComponentSerializable();
}

bool IComponent::IsParameterHostMappable(int /*index*/) const
{
    return IsComponentHostMappable();
}

bool IComponent::IsComponentHostMappable() const
{
    const IComponent* parent = GetParentComponent();
    return parent != nullptr && parent->IsComponentHostMappable();
}

bool IComponent::IsParameterMIDIMappable(int /*index*/) const
{
    return IsComponentMIDIMappable();
}

bool IComponent::IsComponentMIDIMappable() const
{
    const IComponent* parent = GetParentComponent();
    return parent != nullptr && parent->IsComponentMIDIMappable();
}

const char* IComponent::GetComponentName() const
{
    return "";
}

VObject* IComponent::GetObject()
{
    return nullptr;
}

void IComponent::GetLocalName(VString& name) const
{
    const char* componentName = GetComponentName();
    if (componentName == nullptr)
        componentName = "";
    // An indexed component named "Osc" with index 2 gives "Osc[2]".
    if (m_bIndexed)
        name.Format("%s[%i]", componentName, m_liIndex);
    else
        name = componentName;
}

void IComponent::SetParameterValueAndSend(int index, float value, bool force)
{
    const float current = GetParameterValue(index);
    const float difference = current - value;
    // With 0.5 stored, 0.75 is set and sent. Another 0.5 is not set, and is sent only when force
    // is true.
    if (std::fabs(difference) >= 1e-6f) {
        SetParameterValue(index, value);
        MessageSend(index, SValue(value), SValue());
    } else if (force) {
        MessageSend(index, SValue(value), SValue());
    }
}

void IComponent::AddMappedFloat(int index, const char* name)
{
    VMessage* message = new VMessage(index, name, SValue(0.0f), SValue());
    AddReceivableMessage(message);
    // The sendable side gets the entry looked up by index on the receivable side, so this must
    // follow the add above.
    AddSendableMessage(GetReceivableMessage(index));
    message->Release();
}

void IComponent::AddMappedFloats(IComponent* other)
{
    if (other == nullptr)
        return;
    if (VMessageArray* receivable = other->GetReceivableMessages())
        AddReceivableMessages(receivable);
    if (VMessageArray* sendable = other->GetSendableMessages())
        AddSendableMessages(sendable);
}

void IComponent::AddMappedFloats()
{
    // Clearing first keeps a repeated call from registering the parameters on top of the earlier
    // ones.
    RemoveMappedFloats();
    // One scratch name for all: a parameter that writes no name keeps the
    // previous parameter's.
    VString name;
    name = "";
    for (int i = 0; i < GetParameterCount(); ++i) {
        GetParameterName(i, name);
        AddMappedFloat(i, name.Buffer());
    }
}

void IComponent::RemoveMappedFloat(int index)
{
    RemoveReceivableMessage(index);
    RemoveSendableMessage(index);
}

void IComponent::RemoveMappedFloats()
{
    RemoveAllMessages(false);
}

void IComponent::RemoveMappedFloatsPreservingConnectionArrays()
{
    RemoveAllMessages(true);
}

bool IComponent::MessageReceive(VMessage* message)
{
    if (message == nullptr)
        return false;
    // Without force, a value that matches the current one is not sent again, so two connected
    // components stop echoing once they agree. The message still counts as handled.
    SetParameterValueAndSend(message->GetIdentifier(), message->GetFirstValue().ValueAsFloat(), false);
    return true;
}

} // namespace VFoundation
