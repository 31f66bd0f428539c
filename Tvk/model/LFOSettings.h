#pragma once
// The settings of one global LFO as the instrument hands them to the
// modulation sequencer (and keeps them for GLFO1 and GLFO2). Automation
// changes them while the editor reads them, so each field is a relaxed atomic.

#include "VFoundation/VRelaxed.h"

#include <cstdint>

struct LFOSettings
{
    VFoundation::VRelaxed<float> m_fFrequency = 0.5f;
    VFoundation::VRelaxed<float> m_fShape = 0.5f;
    VFoundation::VRelaxed<float> m_fPhase = 0.5f;
    VFoundation::VRelaxed<bool> m_bRetrigger = true;
    VFoundation::VRelaxed<bool> m_bSync = true;
    VFoundation::VRelaxed<int32_t> m_liExtra = 0;
};
