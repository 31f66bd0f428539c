#pragma once
// The song context every module reads: rates, oversampling, block lengths,
// tempo, time signature, tuning, voice limits and a few shared buffers.
// Modules hold a pointer to const SongInfo and never write it; a
// SongInfoSetter is the only writer and keeps every derived value (reciprocals,
// smoothing coefficients, oversampled lengths) consistent with what it was given.
// The tempo and transport fields change with every host block while the
// editor thread reads them, so they are relaxed atomics.

#include "VFoundation/VRelaxed.h"

#include <cstdint>

namespace VDSP {

class SongInfo
{
public:
    SongInfo();
    virtual ~SongInfo();

    // The record owns its buffers: it is never copied.
    SongInfo(const SongInfo&) = delete;
    SongInfo& operator=(const SongInfo&) = delete;

    float m_maxSampleRate;              // highest effective rate, Hz; limits oversampling
    int32_t m_maxVoices;                // voices a polyphonic node creates
    int32_t m_blockLengthMax;           // largest block, frames: length of the shared buffers
    int32_t m_initArgument;             // first argument of Initialize; nothing reads it
    float m_hostSampleRate;             // the host's rate, Hz
    int32_t m_blockLength;              // the host block, frames
    float m_sampleRate;                 // effective rate = host rate x oversampling
    float m_invSampleRate;
    int32_t m_oversampledBlockLength;   // frames a module processes per call
    float m_invOversampledBlockLength;  // per-block linear ramps multiply by this
    int32_t m_oversample;               // effective oversampling factor
    float m_invOversample;
    float m_smoothCoef[4];              // one-pole coefficients for 2.5, 5, 10, 20 Hz
    float m_halfRootRateRatio;          // 0.5 * sqrt(m_sampleRate / 44100)
    float m_invHalfRootRateRatio;
    float m_refRateRatio;               // 44100 / m_sampleRate
    VFoundation::VRelaxed<float> m_songGate; // transport gate, 0 or 1
    VFoundation::VRelaxed<double> m_songPhase; // position in quarter notes
    VFoundation::VRelaxed<float> m_bpm; // at least 1e-8
    VFoundation::VRelaxed<float> m_invBpm;
    VFoundation::VRelaxed<float> m_beatsPerSecond;
    VFoundation::VRelaxed<float> m_secondsPerBeat;
    float m_tune;                       // tuning reference, Hz
    float m_invTune;
    VFoundation::VRelaxed<int32_t> m_timeSigNumerator;
    VFoundation::VRelaxed<float> m_invTimeSigNumerator;
    VFoundation::VRelaxed<int32_t> m_timeSigDenominator;
    VFoundation::VRelaxed<float> m_invTimeSigDenominator;
    VFoundation::VRelaxed<float> m_quarterNotesPerBar;
    VFoundation::VRelaxed<float> m_invQuarterNotesPerBar;
    int32_t m_displayVoice;             // the voice the display curves read
    int32_t m_voiceCount;               // voices in use, at most m_maxVoices
    float* m_voiceValues[6];            // m_maxVoices floats each, zero-filled
    float* m_auxBuffer;                 // m_blockLengthMax floats, zero-filled
    float* m_zeroBuffer;                // m_blockLengthMax zeros for unconnected inputs
};

class SongInfoSetter
{
public:
    SongInfoSetter();
    virtual ~SongInfoSetter();

    SongInfoSetter(const SongInfoSetter&) = delete;
    SongInfoSetter& operator=(const SongInfoSetter&) = delete;

    // Selects the record the following calls write; without one they do nothing.
    void SetSongInfo(SongInfo* songInfo);

    // Allocates the per-voice arrays, then SetBlockLengthMax(blockLengthMax).
    void Initialize(int initArgument, int maxVoices, int blockLengthMax, float maxSampleRate);
    // Reallocates the zero and auxiliary buffers (zero-filled).
    void SetBlockLengthMax(int blockLengthMax);
    // The effective factor is the requested one halved until the effective
    // rate fits under m_maxSampleRate, but never below 1.
    void SetOversample(int factor);
    void SetSampleRate(float rate);
    void SetBlockLength(int blockLength);
    // A tempo below 1e-8 (or not a number) is stored as 1e-8.
    void SetBpm(float bpm);
    void SetTimeSig(int numerator, int denominator);
    void SetTune(float tune);
    void SetSongGate(float gate);
    void SetSongPhase(double phase);
    // Stores min(count, m_maxVoices).
    void SetVoiceCount(int count);

protected:
    SongInfo* m_songInfo;
    int32_t m_requestedOversample;
};

} // namespace VDSP
