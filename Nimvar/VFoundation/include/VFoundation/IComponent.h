#pragma once
// The parameter interface of everything a user, a host or a MIDI controller
// addresses by parameter number: a messenger with numbered float parameters,
// names, defaults, a parent and sub-components, and per-parameter flags.

#include "VFoundation/VMessenger.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VFoundation {

class IComponent;

// Describes a component by its local name; holds it without a reference.
class ComponentInfo : public VObject
{
    V_DECLARE_CLASS(ComponentInfo)
public:
    explicit ComponentInfo(IComponent* component = nullptr);
    ~ComponentInfo() override;
    // Not made by class name.
    static ComponentInfo* New() { return nullptr; }

    ComponentInfo(const ComponentInfo&) = delete;
    ComponentInfo& operator=(const ComponentInfo&) = delete;

    // The component's local name; empty without a component.
    void GetLocalName(VString& out) const;
    void GetDescription(VString& out) const override;

    IComponent* GetComponent() const { return m_pComponent; }

private:
    IComponent* m_pComponent;
};

class IComponent : public VMessenger
{
    V_DECLARE_CLASS(IComponent)
public:
    // pClass null means "IComponent". An indexed component is one of a
    // numbered set of like components.
    IComponent(VClass* pClass, bool indexed, int index);
    ~IComponent() override;
    // Abstract.
    static IComponent* New() { return nullptr; }

    IComponent(const IComponent&) = delete;
    IComponent& operator=(const IComponent&) = delete;

    virtual int GetParameterCount() const;
    virtual void GetParameterName(int index, VString& name) const = 0;
    virtual float GetParameterValue(int index) const = 0;
    virtual void SetParameterValue(int index, float value) = 0;
    // The current value unless a class knows better.
    virtual float GetDefaultParameterValue(int index) const;
    // Each parameter answers as its component, and each component as its
    // parent (false without one), unless a class overrides them.
    virtual bool IsParameterSerializable(int index) const;
    virtual bool IsComponentSerializable() const;
    virtual bool IsParameterHostMappable(int index) const;
    virtual bool IsComponentHostMappable() const;
    virtual bool IsParameterMIDIMappable(int index) const;
    virtual bool IsComponentMIDIMappable() const;
    virtual int GetSubComponentCount() const = 0;
    virtual IComponent* GetSubComponent(int index) = 0;
    // Empty here.
    virtual const char* GetComponentName() const;
    // The object that stands behind the component (a control, the editor,
    // the instrument); null here.
    virtual VObject* GetObject();
    virtual IComponent* GetParentComponent() const = 0;
    // The component name, followed by "[index]" when indexed.
    virtual void GetLocalName(VString& name) const;
    // Sets the parameter and sends its message when the value differs by at
    // least 1e-6; with force, sends (without setting) when it does not.
    virtual void SetParameterValueAndSend(int index, float value, bool force);
    // One message (identifier index, float 0) received and sent as parameter index.
    virtual void AddMappedFloat(int index, const char* name);
    // Takes over (shares) the other component's message lists.
    virtual void AddMappedFloats(IComponent* other);
    // One mapped float per parameter, named after it.
    virtual void AddMappedFloats();
    virtual void RemoveMappedFloat(int index);
    virtual void RemoveMappedFloats();
    virtual void RemoveMappedFloatsPreservingConnectionArrays();

    // A message for parameter n sets parameter n from its first value.
    bool MessageReceive(VMessage* message) override;

    ComponentInfo* GetComponentInfo() const { return m_pComponentInfo; }
    bool IsIndexed() const { return m_bIndexed; }
    int GetIndex() const { return m_liIndex; }

private:
    ComponentInfo* m_pComponentInfo = nullptr;
    bool m_bIndexed;
    int32_t m_liIndex;
};

} // namespace VFoundation

using VFoundation::ComponentInfo;
using VFoundation::IComponent;
