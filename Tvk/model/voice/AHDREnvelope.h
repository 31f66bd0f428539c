#pragma once
// Attack-hold-decay envelope of a drum voice. A voice owns three: the amp
// envelope (scales the voice and decides when it ends) and the fast and slow
// modulation envelopes; they share one time law scaled by a factor.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceMath.h"

#include <vector>

class AHDREnvelope : public SampleRateUser
{
public:
    enum EStage
    {
        e_attack = 0,
        e_hold = 1,
        e_decay = 2,
        e_finished = 3
    };

    static constexpr int kMinSamplesPerStage = 16;
    static constexpr float kAmpEnvelopeScalingFactor = 1.0f;
    static constexpr float kFastEnvelopeScalingFactor = 0.05f;
    static constexpr float kSlowEnvelopeScalingFactor = 0.5f;
    // The decay ends once a sub-block finishes below this level (the voice's noise floor).
    static constexpr float kEndOfDecayLevel = 5e-5f;

    AHDREnvelope();
    ~AHDREnvelope() override;

    // Normalised attack, hold and decay (0..1) to lengths in samples:
    // attack and decay 4 ms .. 10 s times the scale, at least 16 samples;
    // hold 0 .. 5 s times the scale.
    static void ConvertToTimeInSamples(float attack, float hold, float decay, float timeScale, float sampleRate,
                                       float& attackSamples, float& holdSamples, float& decaySamples);
    // The inverse of the time law (without the 16-sample floor) for stage
    // 0, 1 or 2; the last argument is not used.
    static float ConverFromTimeInSecondsToNormalisedFloat(float seconds, int stage, float timeScale, float unused);

    // Sets lengths and curve from normalised values; touches no running state,
    // so it is called before every Process with the modulated parameters.
    void Initialize(float attack, float hold, float decay, float curve, float timeScale);
    // The same with the floating-point mode as VoiceMath::CurrentInputMode
    // read it, for a caller that reads it once for several units.
    void Initialize(float attack, float hold, float decay, float curve, float timeScale, unsigned mode);
    // Restarts at the beginning of the attack.
    void DoNoteOn();
    // Writes count samples and advances the stages. The flag is not used.
    void Process(float* out, int count, bool unused = false);
    // Process for a caller that reads the largest of the first count - 1
    // samples (as nimvarSIMD_VectorMax finds it; left as it is for fewer
    // than two frames). A slice that begins in the decay or after it knows
    // it from the decay's ends and, without samplesRead, writes nothing.
    void ProcessLargest(float* out, int count, float& largest, bool samplesRead);
    bool IsEnvelopeFinished() const { return m_stage == e_finished; }

    // For the visualiser: lead-in zeros, then points values of the curve drawn
    // on the amp envelope's time law (the time scale is not used).
    static void GetDisplayVisualization(float attack, float hold, float decay, float curve, float timeScale,
                                        std::vector<float>& out, int points);

    int GetStage() const { return m_stage; }
    float GetLevel() const { return m_level; }
    float GetAttackLength() const { return m_attackLength; }
    float GetHoldLength() const { return m_holdLength; }
    float GetDecayLength() const { return m_decayLength; }
    float GetCurveExponent() const { return m_requestedExponent; }

private:
    // The decay curve at a position with the current exponent, in the given
    // floating-point mode.
    float DecayLevel(float position, unsigned mode);
    // The exponent and the decay step every call starts from.
    void BeginCall();
    // The next m samples of the decay: y0 + k * slope for k = 1 .. m - 1,
    // then its end y1. Moves the stage on; writes them only when asked.
    struct DecayLine
    {
        float start;
        float slope;
        float end;
    };
    DecayLine Decay(int m);
    static void WriteDecay(float* out, int m, const DecayLine& line);

    int m_stage = e_finished;
    float m_level = 0.0f;
    float m_exponent = 0.0f;
    float m_requestedExponent = 0.0f;
    float m_attackLength = 0.0f;
    float m_holdLength = 0.0f;
    float m_decayLength = 0.0f;
    float m_attackReciprocal = 0.0f;
    float m_decayReciprocal = 0.0f;
    float m_decayStep = 0.0f;
    float m_attackSlope = 0.0f;
    float m_attackAccumulator = 0.0f;
    int m_holdCounter = 0;
    float m_decayPosition = 0.0f;
    // Stage lengths (attack, hold, decay) of the last inputs with the
    // attack's and the decay's reciprocals, and the last decay level computed.
    VoiceMath::InputKey<5> m_timesKey;
    float m_times[3] = {};
    float m_reciprocals[2] = {};
    VoiceMath::InputKey<2> m_levelKey;
    float m_lastLevel = 0.0f;
    // The mode the last Initialize was given: Process runs in the same slice,
    // and reading the control register again costs more than the checks.
    unsigned m_mode = 0;
};
