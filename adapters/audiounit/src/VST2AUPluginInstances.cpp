// The adapter's three flavours.

#include "VST2AUPluginEditor.h"
#include "VST2AUPluginLifecycle.h"
#include "VST2AUPluginParameters.h"
#include "VST2AUPluginProperties.h"
#include "VST2AUPluginRender.h"
#include "VST2AUPluginState.h"
#include "VST2AUPluginTime.h"

// The member functions are templates defined in the headers above, so these lines generate the
// classes that the exported entry points use.
template class CVST2AUPlugin<CAuEntryPointMusicDeviceBase>;
template class CVST2AUPlugin<CAuEntryPointAUEffectBase>;
template class CVST2AUPlugin<CAuEntryPointAUMIDIEffectBase>;
