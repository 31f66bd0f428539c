#pragma once
// The AudioToolbox services the Audio Unit code uses.

#include <AudioToolbox/AudioUnitUtilities.h>
