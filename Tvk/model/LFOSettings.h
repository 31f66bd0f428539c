#pragma once
// The settings of one global LFO as the instrument hands them to the
// modulation sequencer (and keeps them for GLFO1 and GLFO2).

struct LFOSettings
{
    float m_fFrequency = 0.5f;
    float m_fShape = 0.5f;
    float m_fPhase = 0.5f;
    bool m_bRetrigger = true;
    bool m_bSync = true;
    int m_liExtra = 0;
};
