#pragma once
// The Audio Unit bundle's component entries and its bus description's
// set-up. The bundle registers the music device (AudioUnitAdapter.plist).

#include "AudioUnitAdapter/AUComponentEntry.h"
#include "AudioUnitAdapter/VST2AUPlugin.h"

extern "C" {
ComponentResult CVST2AUPluginEntry(ComponentParameters* params, void* storage);
ComponentResult CVST2AUPluginEntry_Effect(ComponentParameters* params, void* storage);
ComponentResult CVST2AUPluginEntry_MusicEffect(ComponentParameters* params, void* storage);
}

// The product's channel counts and layouts to AU_SetPluginInformation;
// called once at library load, after the libraries have started.
void InitializeAU();
