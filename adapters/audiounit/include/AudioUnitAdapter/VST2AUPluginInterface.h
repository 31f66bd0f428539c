#pragma once
// What the adapter lends the view bundle (private property 667): the
// component instance, the plug-in made on demand, its in-process host and
// the editor view object that shows the plug-in's editor. Valid while the
// Audio Unit instance exists; the caller neither retains nor frees it.
//
// The slots' order is the bundle's binary contract with the adapter: new
// operations go at the end.

#include "VstWrapper/PluginWrapper.h"

#include <CoreServices/CoreServices.h>

class VST2AUViewBase;

// The private Audio Unit property that answers the interface: read in the
// global scope, element 0, 8 bytes.
constexpr UInt32 kVST2AUProperty_PluginInterface = 667;

class CVST2AUPluginInterface
{
public:
    virtual ~CVST2AUPluginInterface() {}
    virtual void Idle() = 0;
    // Holds the editor view object (none: destroys the held one).
    virtual void SetEditorObject(VST2AUViewBase* view) = 0;
    // A new editor view object for the native view (an NSView), then held.
    virtual void CreateEditor(void* nativeView) = 0;
    virtual ComponentInstance _GetComponentInstance() = 0;
    virtual void LoadPluginIfNeeded() = 0;
    // None before the plug-in is loaded.
    virtual VST2AU::CPluginWrapperLite* GetWrapper() = 0;
    // The native view goes away: the editor view object that shows in it,
    // if it is still the held one, is destroyed, which closes the editor.
    virtual void EditorViewClosing(void* nativeView) = 0;
};
