#pragma once
// The Component Manager as Audio Units use it: components and their
// instances, the entry's parameter block and selectors, component
// descriptions, instance storage, and the result codes it reports.

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef SInt32 ComponentResult;

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;

typedef struct ComponentDescription
{
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
} ComponentDescription;

// The block a component's entry receives. The parameters of a call lie in
// params[], one long per parameter, the last parameter first (params[0] is
// the last one); a parameter's value sits in the low bytes of its long.
// The open selector's one parameter is the new component instance.
typedef struct ComponentParameters
{
    UInt8 flags;
    UInt8 paramSize;  // bytes of params[] in use
    SInt16 what;      // the selector
    UInt32 padding;
    long params[1];
} ComponentParameters;

typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* cp, Handle componentStorage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

// Selectors every component answers.
enum
{
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kComponentRegisterSelect = -5,
    kComponentTargetSelect = -6,
    kComponentUnregisterSelect = -7,
    kComponentGetMPWorkFunctionSelect = -8,
    kComponentExecuteWiredActionSelect = -9,
    kComponentGetPublicResourceSelect = -10
};

// Result codes.
enum
{
    unimpErr = -4,
    paramErr = -50,
    fnfErr = -43,
    memFullErr = -108,
    invalidComponentID = -3000
};
enum
{
    badComponentInstance = (SInt32)0x80008001,
    badComponentSelector = (SInt32)0x80008002
};

// The description the component was registered with. Accepts a component
// or a component instance (cast to Component), as the Component Manager
// does. The three handles are not filled (pass NULL).
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon);

// The pointer a component keeps with an instance, handed to its entry with
// every call after open.
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);
Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance);

// Registers an entry under a description; the component lives until
// UnregisterComponent.
Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16 global,
                            Handle componentName, Handle componentInfo, Handle componentIcon);
OSErr UnregisterComponent(Component aComponent);

// Makes an instance and sends it the open selector; on failure the
// instance is gone and *ci is NULL.
OSErr OpenAComponent(Component comp, ComponentInstance* ci);
ComponentInstance OpenComponent(Component aComponent);
// Sends the close selector and disposes of the instance.
OSErr CloseComponent(ComponentInstance aComponentInstance);
// The version selector's answer.
SInt32 GetComponentVersion(ComponentInstance aComponentInstance);

#ifdef __cplusplus
}
#endif
