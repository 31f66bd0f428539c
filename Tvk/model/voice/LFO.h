#pragma once
// Low-frequency oscillator of the voice (VLFO1, VLFO2) and of the global
// modulation sequencer. The shape morphs through falling saw (0), square
// (0.25), sine (0.5), triangle (0.75) and arcsine wave (1); output 0..1.

#include "model/voice/SampleRateUser.h"

#include <vector>

class VString;

class LFO : public SampleRateUser
{
public:
    LFO();
    ~LFO() override;

    // Normalised rate to hertz: synced, the tempo division's rate at the tempo
    // (BPM); free, 2^(12x - 2): 0.25 Hz .. 1024 Hz.
    static float ComputeLFORate(float x, bool synced, float tempo);
    // A rate text to the normalised value (a division name when synced, hertz otherwise).
    static float ConvertStringToLFORate(const VString& text, bool synced);

    // Stores rate (Hz) and shape (0..1); the phase increment follows the rate.
    void Initialize(float rate, float shape);
    // Sets the phase (cycles, 0..1).
    void Reset(float phase);
    // count values 0..1.
    void Process(float* out, int count);
    // The phase of count values, none of them computed: where Process would
    // leave it.
    void Skip(int count);

    // For the visualiser: two cycles of a 0.25 Hz LFO at 44100 Hz
    // (352 800 points) mapped to 0.1 .. 0.9; the rate is not used.
    static void GetDisplayVisualization(float rate, float shape, float startPhase, std::vector<float>& out);

    // The unclamped waveform at a phase for a shape (what Process writes before limiting).
    static float ComputeWaveform(float phase, float shape);

    float GetRate() const { return m_rate; }
    float GetPhaseIncrement() const { return m_phaseIncrement; }
    float GetPhase() const { return m_phase; }
    float GetShape() const { return m_shape; }

private:
    float m_rate = 440.0f;
    float m_phaseIncrement = 0.0f;
    float m_phase = 0.0f;
    float m_shape = 0.0f;
};
