#pragma once
// Test-only reach into the Audio Unit stand-in: the live CoreFoundation
// object count, the recorded listener notices of AudioToolbox, the
// dynamic loader's image list, and components registered by entry
// function. Never included by code that a macOS build compiles.

#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <mach-o/loader.h>

namespace AudioUnitStandIn {

// ---- CoreFoundation

// Objects made by a Create or Copy call and not yet released to 0 (CFSTR
// constants are not counted).
long LiveCFObjectCount();
// CFRelease(NULL) calls, which crash on macOS.
long NullCFReleaseCount();
void ResetNullCFReleaseCount();

// ---- AudioToolbox listener notices, in call order, process-wide.

enum class NoticeKind
{
    ParameterSet,     // AUParameterSet
    ParameterNotify,  // AUParameterListenerNotify
    Event             // AUEventListenerNotify
};

struct ListenerNotice
{
    NoticeKind kind;
    // The event's type (Event only; kAudioUnitEvent_ParameterValueChange
    // otherwise).
    AudioUnitEventType eventType;
    AudioUnit unit;
    // The parameter, or for a property event the property id.
    AudioUnitParameterID parameterOrProperty;
    AudioUnitScope scope;
    AudioUnitElement element;
    // ParameterSet only.
    AudioUnitParameterValue value;
    UInt32 bufferOffset;
    // ParameterSet only: what the unit's set-parameter selector answered.
    OSStatus setResult;
    const void* sendingListener;
    const void* sendingObject;
};

std::vector<ListenerNotice> RecordedNotices();
void ClearRecordedNotices();

// ---- dyld

struct DyldImage
{
    const struct mach_header* header;
    // nullptr: the image has no path.
    const char* name;
};

// Replaces the loaded-image list (index 0 is the main program). The names
// are copied.
void SetDyldImages(const std::vector<DyldImage>& images);
void ClearDyldImages();

// ---- Component Manager

// An entry as Audio Unit components declare it.
typedef ComponentResult (*ComponentEntryFunction)(ComponentParameters* params, void* storage);

Component RegisterEntry(const ComponentDescription& description, ComponentEntryFunction entry);
void SetComponentDescription(Component component, const ComponentDescription& description);

// An instance that has not been sent the open selector, for tests that
// send it themselves and look at the storage afterwards.
ComponentInstance NewInstance(Component component);
// Sends the open selector (the instance as its one parameter).
ComponentResult SendOpen(ComponentInstance instance);
// Frees an instance record without sending close.
void DisposeInstance(ComponentInstance instance);
// Live component instances (made and not yet disposed or closed).
long LiveInstanceCount();

}  // namespace AudioUnitStandIn
