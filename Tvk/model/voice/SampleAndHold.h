#pragma once
// The voice's sample-and-hold modulation source: a new random target in 0..1
// at a fixed rate, reached along a power-curve glide set by the slew.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceRandomiser.h"

#include <cstdint>
#include <vector>

class VString;

class SampleAndHold : public SampleRateUser
{
public:
    SampleAndHold();
    ~SampleAndHold() override;

    // Normalised rate to hertz: synced as the LFO; free, 2^(6x - 2): 0.25 .. 16 Hz.
    static float ComputeSampleAndHoldRate(float x, bool synced, float tempo);
    static float ConvertStringToSampleAndHoldRate(const VString& text, bool synced);

    // Period from the rate (Hz) and the slew (0..1); the running step keeps
    // its values and position.
    void Initialize(float rate, float slew);
    // Draws a fresh previous value and target and starts a step.
    void Reset();
    // count values 0..1.
    void Process(float* out, int count);
    // The same count values, none of them written: the state moves as
    // Process moves it, and when count > 1 `largest` becomes the largest of
    // the first count - 1 values (what a slice reads of the source).
    void Advance(int count, float& largest);
    // Advance for a slice whose value nothing reads yet: the state moves
    // alike, and the power of its last run waits for TakeOwedLargest. A
    // later slice of more than one frame replaces what is owed.
    void AdvanceUnread(int count);
    // The largest the last unread slice owes, into largest; nothing when
    // none is owed (a one-frame slice, a reset since, or taken already).
    void TakeOwedLargest(float& largest);
    // count values passed over, none computed: only the steps they would take
    // and their draws move, as Advance moves them. For a voice whose next hit
    // starts the ramp afresh (Reset).
    void SkipSteps(int count);

    // For the visualiser: eight seconds at 44100 Hz (352 800 points) with a
    // generator of its own.
    static void GetDisplayVisualization(float rate, float slew, std::vector<float>& out);

    // For tests and tools: makes the random targets repeatable.
    void SetRandomSeed(uint32_t seed) { m_random.SetFixedSeed(seed); }

    int GetPeriod() const { return m_period; }
    int GetCounter() const { return m_counter; }
    float GetPreviousValue() const { return m_previous; }
    float GetTargetValue() const { return m_target; }
    float GetSlew() const { return m_slew; }

private:
    void StartStep();
    // Advance's work; with defer the last run's ends are kept as owed
    // instead of measured.
    void Move(int count, float& largest, bool defer);

    // The last run of an unread slice: its step and ends, the slew then, and
    // what the runs before it gave.
    struct Owed
    {
        float previous = 0.0f;
        float base = 0.0f;
        float amplitude = 0.0f;
        float slew = 0.0f;
        float first = 0.0f;
        float last = 0.0f;
        float best = 0.0f;
        bool found = false;
        bool open = false;
    };

    VoiceRandomiser m_random;
    int m_counter = 0;
    int m_period = 1000;
    float m_previous = 0.0f;
    float m_target = 0.0f;
    float m_periodReciprocal = 0.001f;
    float m_rampIncrement = 0.001f;
    float m_base = 0.0f;
    float m_amplitude = 0.0f;
    float m_rampPosition = 0.0f;
    float m_slew = 0.0f;
    bool m_rising = true;
    Owed m_owed;
    bool m_owing = false;
};
