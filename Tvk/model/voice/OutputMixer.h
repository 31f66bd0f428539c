#pragma once
// The last stage of a drum voice: the amp envelope on a 72 dB exponential
// scale, the output level, an equal-power pan and the cut phase (a short
// linear fade used when another voice chokes this one).

class OutputMixer
{
public:
    // 2^-12 as the fast power of two gives it: subtracted from the envelope
    // curve so that an envelope of 0 is silence.
    static const float kAmpFloor;

    OutputMixer();

    // Ends a cut phase. Pan and level keep their values, so a restarted voice
    // glides from them.
    void Reset();
    // Starts a linear fade to silence over n samples; nothing while already
    // cutting or for n = 0.
    void StartCutPhase(unsigned n);
    // The same fade from the delay-th sample of the next Process or Skip on:
    // the frame a choking hit begins at, inside a slice.
    void StartCutPhaseAt(unsigned delay, unsigned n);
    // The gain of a fade started at one of count samples already rendered,
    // applied to them in place (frames owed from an earlier slice), leaving
    // the fade to go on from where they end.
    void CutRendered(float* left, float* right, unsigned count, unsigned n);
    bool DidCutPhaseFinish() const;
    // Samples still to run before a started fade reaches silence, at least
    // as many as it takes; UINT_MAX when no fade is under way.
    unsigned GetCutFramesLeft() const;
    bool IsCutting() const { return m_bCutting; }

    // out = in * envelope curve * level scaling * pan gain * cut gain, with
    // pan (0..1) and level (0..1) gliding from the previous call's values.
    void Process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut,
                 const float* envelope, unsigned count, float pan, float level);
    // The state Process leaves after count samples, without the output: for
    // a voice silent for good, whose next hit glides from these gains.
    void Skip(unsigned count, float pan, float level);

    float GetLeftGain() const { return m_fLeftGain; }
    float GetRightGain() const { return m_fRightGain; }
    float GetLevel() const { return m_fLevel; }
    float GetCutGain() const { return m_fCutGain; }

    // The envelope curve alone: 2^(-12 (1 - e)) - kAmpFloor, never below 0.
    static float EnvelopeToAmplitude(float envelope);

private:
    struct Targets
    {
        float left, right, level;
    };
    // Out-of-range (or NaN) pan and level read as the nearest end.
    static Targets TargetsFor(float pan, float level);
    float m_fLeftGain = 0.0f;
    float m_fRightGain = 0.0f;
    float m_fLevel;
    bool m_bCutting = false;
    float m_fCutGain = 1.0f;
    float m_fCutStep = 1.0f / 32.0f;
    // Samples of the next Process or Skip still at the cut's starting gain.
    unsigned m_uiCutDelay = 0;
};
