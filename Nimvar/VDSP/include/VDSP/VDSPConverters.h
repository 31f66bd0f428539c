#pragma once
// Every unit converter of the library.

#include "VDSP/VConvertBeat.h"
#include "VDSP/VConvertDetune.h"
#include "VDSP/VConvertEnum.h"
#include "VDSP/VConvertFrequency.h"
#include "VDSP/VConvertLevel.h"
#include "VDSP/VConvertNumeric.h"
#include "VDSP/VConvertPitch.h"
#include "VDSP/VConvertProportion.h"
#include "VDSP/VConvertTime.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPPortConvert.h"
