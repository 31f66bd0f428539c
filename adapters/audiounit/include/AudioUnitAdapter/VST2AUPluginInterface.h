#pragma once
// What the adapter lends the view bundle (private property 667): the
// component instance, the plug-in made on demand and its in-process host.
// Valid while the Audio Unit instance exists; the caller neither retains
// nor frees it.

#include "VstWrapper/PluginWrapper.h"

#include <CoreServices/CoreServices.h>

class CVST2AUPluginInterface
{
public:
    virtual ~CVST2AUPluginInterface() {}
    virtual void Idle() = 0;
    virtual ComponentInstance _GetComponentInstance() = 0;
    virtual void LoadPluginIfNeeded() = 0;
    // None before the plug-in is loaded.
    virtual VST2AU::CPluginWrapperLite* GetWrapper() = 0;
};
