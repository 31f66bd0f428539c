// Components registered by entry function, their instances with their
// storage, and the host-side calls that send selectors to an instance.

#include <CoreServices/CoreServices.h>

#include <atomic>

#include "AudioUnitStandIn.h"
#include "ComponentCall.h"

namespace AudioUnitStandIn {

enum class RecordKind
{
    Component,
    Instance
};

// Common head of both record types. Since it comes first in each, kind can be read through a
// Component pointer before it is known which record lies behind it.
struct ComponentObject
{
    explicit ComponentObject(RecordKind recordKind) : kind(recordKind) {}
    RecordKind kind;
};

}  // namespace AudioUnitStandIn

struct ComponentRecord : AudioUnitStandIn::ComponentObject
{
    ComponentRecord(const ComponentDescription& desc, AudioUnitStandIn::ComponentEntryFunction function)
        : ComponentObject(AudioUnitStandIn::RecordKind::Component), description(desc), entry(function)
    {
    }
    ComponentDescription description;
    AudioUnitStandIn::ComponentEntryFunction entry;
};

struct ComponentInstanceRecord : AudioUnitStandIn::ComponentObject
{
    explicit ComponentInstanceRecord(ComponentRecord* owner)
        : ComponentObject(AudioUnitStandIn::RecordKind::Instance), component(owner)
    {
    }
    // Not owned: the component has to stay registered for as long as the instance can be sent
    // selectors.
    ComponentRecord* component;
    // Null until SetComponentInstanceStorage is called, normally by the entry while it handles the
    // open selector; CallComponentEntry then hands it back with each selector.
    Handle storage = nullptr;
};

namespace AudioUnitStandIn {

namespace {
// Raised in NewInstance and lowered in DisposeInstance. Relaxed order is enough because the number
// guards no other data.
std::atomic<long> s_liveInstances{0};

// A component, or the component of an instance passed as one.
ComponentRecord* ComponentOf(Component component)
{
    if (component == nullptr)
        return nullptr;
    ComponentObject* object = component;
    // The kind has to be checked before any ComponentRecord field is read, as an instance record
    // has a different layout after the shared head.
    if (object->kind == RecordKind::Instance)
        return reinterpret_cast<ComponentInstanceRecord*>(component)->component;
    return component;
}
}  // namespace

// The record is on the heap and belongs to the caller until UnregisterComponent deletes it.
Component RegisterEntry(const ComponentDescription& description, ComponentEntryFunction entry)
{
    return new ComponentRecord(description, entry);
}

void SetComponentDescription(Component component, const ComponentDescription& description)
{
    ComponentRecord* record = ComponentOf(component);
    if (record != nullptr)
        record->description = description;
}

ComponentInstance NewInstance(Component component)
{
    ComponentRecord* record = ComponentOf(component);
    if (record == nullptr)
        return nullptr;
    s_liveInstances.fetch_add(1, std::memory_order_relaxed);
    return new ComponentInstanceRecord(record);
}

ComponentResult SendOpen(ComponentInstance instance)
{
    return CallSelector(instance, kComponentOpenSelect, instance);
}

// Null is ignored without touching the count, so disposing a pointer that has already been cleared
// is harmless. The unit behind the storage is not destroyed here; that takes the close selector.
void DisposeInstance(ComponentInstance instance)
{
    if (instance == nullptr)
        return;
    s_liveInstances.fetch_sub(1, std::memory_order_relaxed);
    delete instance;
}

long LiveInstanceCount()
{
    return s_liveInstances.load(std::memory_order_relaxed);
}

ComponentResult CallComponentEntry(ComponentInstance instance, ComponentParameters* params)
{
    if (instance == nullptr || instance->component == nullptr || instance->component->entry == nullptr)
        return badComponentInstance;
    // The storage is read at the time of the call, so the open selector arrives with null and
    // later ones with whatever open stored.
    return instance->component->entry(params, instance->storage);
}

}  // namespace AudioUnitStandIn

using AudioUnitStandIn::CallSelector;

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle, Handle, Handle)
{
    ComponentRecord* record = AudioUnitStandIn::ComponentOf(aComponent);
    if (record == nullptr)
        return invalidComponentID;
    if (cd == nullptr)
        return paramErr;
    *cd = record->description;
    return noErr;
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage)
{
    if (aComponentInstance != nullptr)
        aComponentInstance->storage = theStorage;
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance)
{
    return aComponentInstance == nullptr ? nullptr : aComponentInstance->storage;
}

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16, Handle, Handle,
                            Handle)
{
    if (cd == nullptr || componentEntryPoint == nullptr)
        return nullptr;
    // A routine takes its storage as a Handle; the entry function form
    // takes the same pointer untyped.
    return AudioUnitStandIn::RegisterEntry(
        *cd, reinterpret_cast<AudioUnitStandIn::ComponentEntryFunction>(componentEntryPoint));
}

OSErr UnregisterComponent(Component aComponent)
{
    // An instance passed as a Component is refused here, unlike in GetComponentInfo, because
    // deleting it as a ComponentRecord would free the wrong type.
    if (aComponent == nullptr || aComponent->kind != AudioUnitStandIn::RecordKind::Component)
        return invalidComponentID;
    // Instances keep a plain pointer to this record, so they have to be closed or disposed first.
    delete aComponent;
    return noErr;
}

OSErr OpenAComponent(Component comp, ComponentInstance* ci)
{
    if (ci == nullptr)
        return paramErr;
    *ci = AudioUnitStandIn::NewInstance(comp);
    if (*ci == nullptr)
        return invalidComponentID;
    // The instance is written to *ci before open is sent. If open fails, the record is freed and
    // *ci goes back to null, so the caller has nothing to close.
    const ComponentResult result = AudioUnitStandIn::SendOpen(*ci);
    if (result != noErr) {
        AudioUnitStandIn::DisposeInstance(*ci);
        *ci = nullptr;
    }
    return static_cast<OSErr>(result);
}

ComponentInstance OpenComponent(Component aComponent)
{
    ComponentInstance instance = nullptr;
    // The error is dropped; a failed open shows only as the null instance that OpenAComponent
    // leaves.
    OpenAComponent(aComponent, &instance);
    return instance;
}

OSErr CloseComponent(ComponentInstance aComponentInstance)
{
    if (aComponentInstance == nullptr)
        return static_cast<OSErr>(badComponentInstance);
    const ComponentResult result = CallSelector(aComponentInstance, kComponentCloseSelect, aComponentInstance);
    // The record goes whatever the close selector answered, and only afterwards, since the entry
    // needs the storage to find the unit. The caller must not use the instance again, even on an
    // error.
    AudioUnitStandIn::DisposeInstance(aComponentInstance);
    return static_cast<OSErr>(result);
}

SInt32 GetComponentVersion(ComponentInstance aComponentInstance)
{
    // The version and an error share one return value: a null instance yields badComponentInstance
    // rather than a version.
    return CallSelector(aComponentInstance, kComponentVersionSelect);
}
