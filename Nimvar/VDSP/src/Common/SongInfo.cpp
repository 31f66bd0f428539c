/*
 * Holds the playback settings in a SongInfo and recomputes the values derived from them when a
 * setting changes. SongInfoSetter does the writing: it borrows a SongInfo through SetSongInfo, and
 * without one the other setters return with no effect. Initialize allocates the voice arrays and
 * block buffers, which SongInfo frees in its destructor. Rate, oversampling and block length
 * depend on each other, so SetOversample ends in SetSampleRate, and SetBlockLength uses the factor
 * those two stored.
 */
#include "VDSP/SongInfo.h"

#include <cmath>

namespace VDSP {

namespace {

// -2*pi*f for the smoothing frequencies 2.5, 5, 10 and 20 Hz.
constexpr float kSmoothFactors[4] = {-15.707964f, -31.415928f, -62.831856f, -125.66371f};
constexpr float kReferenceRate = 44100.0f;
constexpr float kInvReferenceRate = 2.2675737e-05f;
constexpr float kMinBpm = 1e-8f;
constexpr float kInvSixty = 0.016666668f;

// The caller owns the array and frees it with delete[], even when it is empty. The trailing
// parentheses set the elements to 0; without them they would be uninitialised.
float* NewZeroedFloats(int count)
{
    // A negative count would make the allocation throw: treat it as empty.
    const int n = count > 0 ? count : 0;
    return new float[static_cast<size_t>(n)]();
}

// The requested factor halved until the rate fits under the maximum. It stops
// at 1: halving further would give an effective rate and block length of 0.
int32_t EffectiveOversample(int32_t requested, float rate, float maxRate)
{
    int32_t os = requested > 1 ? requested : 1;
    // With 8 requested at 48000 Hz and a maximum of 100000, 384000 and 192000 are too high and
    // 96000 fits, so the result is 2. The shift drops remainders: 3 becomes 1.
    while (os > 1 && static_cast<float>(os) * rate > maxRate)
        os >>= 1;
    return os;
}

} // namespace

SongInfo::SongInfo()
    : m_maxSampleRate(0.0f),
      m_maxVoices(0),
      m_blockLengthMax(0),
      m_initArgument(0),
      m_hostSampleRate(0.0f),
      m_blockLength(0),
      m_sampleRate(0.0f),
      m_invSampleRate(0.0f),
      m_oversampledBlockLength(0),
      m_invOversampledBlockLength(0.0f),
      m_oversample(0),
      m_invOversample(0.0f),
      m_smoothCoef{0.0f, 0.0f, 0.0f, 0.0f},
      m_halfRootRateRatio(0.0f),
      m_invHalfRootRateRatio(0.0f),
      m_refRateRatio(0.0f),
      m_songGate(0.0f),
      m_songPhase(0.0),
      m_bpm(0.0f),
      m_invBpm(0.0f),
      m_beatsPerSecond(0.0f),
      m_secondsPerBeat(0.0f),
      m_tune(0.0f),
      m_invTune(0.0f),
      m_timeSigNumerator(0),
      m_invTimeSigNumerator(0.0f),
      m_timeSigDenominator(0),
      m_invTimeSigDenominator(0.0f),
      m_quarterNotesPerBar(0.0f),
      m_invQuarterNotesPerBar(0.0f),
      m_displayVoice(0),
      m_voiceCount(0),
      m_voiceValues{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      m_auxBuffer(nullptr),
      m_zeroBuffer(nullptr)
{
}

SongInfo::~SongInfo()
{
    for (float*& values : m_voiceValues) {
        delete[] values;
        values = nullptr;
    }
    delete[] m_auxBuffer;
    delete[] m_zeroBuffer;
}

SongInfoSetter::SongInfoSetter() : m_songInfo(nullptr), m_requestedOversample(1) {}

SongInfoSetter::~SongInfoSetter() {}

void SongInfoSetter::SetSongInfo(SongInfo* songInfo)
{
    // A SongInfo set earlier is neither freed nor changed. The oversampling request kept in this
    // object carries over to the new one at its next SetSampleRate.
    m_songInfo = songInfo;
}

void SongInfoSetter::Initialize(int initArgument, int maxVoices, int blockLengthMax,
                                float maxSampleRate)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    info->m_initArgument = initArgument;
    info->m_maxVoices = maxVoices;
    // A new maximum rate affects the oversampling factor only at the next SetSampleRate or
    // SetOversample.
    info->m_maxSampleRate = maxSampleRate;
    for (float*& values : info->m_voiceValues) {
        // Nulling comes before the allocation: if new throws, the destructor finds null and not a
        // pointer already freed.
        delete[] values;
        values = nullptr;
        values = NewZeroedFloats(maxVoices);
    }
    SetBlockLengthMax(blockLengthMax);
}

// Pointers taken earlier to either buffer become invalid, and the new contents start at 0.
void SongInfoSetter::SetBlockLengthMax(int blockLengthMax)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    delete[] info->m_zeroBuffer;
    info->m_zeroBuffer = nullptr;
    delete[] info->m_auxBuffer;
    info->m_auxBuffer = nullptr;
    info->m_blockLengthMax = blockLengthMax;
    info->m_zeroBuffer = NewZeroedFloats(blockLengthMax);
    info->m_auxBuffer = NewZeroedFloats(blockLengthMax);
}

void SongInfoSetter::SetOversample(int factor)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    // The request is kept, not the reduced factor, so a lower rate can restore it: under a maximum
    // of 200000, 4 is cut to 2 at 96000 Hz and is 4 again at 48000.
    m_requestedOversample = factor;
    const int32_t os =
        EffectiveOversample(factor, info->m_hostSampleRate, info->m_maxSampleRate);
    info->m_oversample = os;
    info->m_invOversample = 1.0f / static_cast<float>(os);
    info->m_oversampledBlockLength = info->m_blockLength * os;
    info->m_invOversampledBlockLength = 1.0f / static_cast<float>(info->m_oversampledBlockLength);
    // The rate-dependent values need the new factor too, so they are recomputed from the unchanged
    // host rate.
    SetSampleRate(info->m_hostSampleRate);
}

void SongInfoSetter::SetSampleRate(float rate)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    info->m_hostSampleRate = rate;
    const int32_t os = EffectiveOversample(m_requestedOversample, rate, info->m_maxSampleRate);
    info->m_oversample = os;
    info->m_invOversample = 1.0f / static_cast<float>(os);
    info->m_sampleRate = static_cast<float>(os) * rate;
    info->m_invSampleRate = 1.0f / info->m_sampleRate;
    // The usual one-pole smoothing coefficient, 1 - exp(-2*pi*f / rate), taken at the oversampled
    // rate: 20 Hz at 44100 gives about 0.00285.
    for (int k = 0; k < 4; ++k)
        info->m_smoothCoef[k] = 1.0f - std::exp(kSmoothFactors[k] * info->m_invSampleRate);
    // Half the square root of the rate relative to 44100 Hz: 0.5 at 44100 and 1 at 176400, where
    // m_refRateRatio is 0.25.
    info->m_halfRootRateRatio = std::sqrt(kInvReferenceRate * info->m_sampleRate) * 0.5f;
    info->m_invHalfRootRateRatio = 1.0f / info->m_halfRootRateRatio;
    info->m_refRateRatio = kReferenceRate * info->m_invSampleRate;
    info->m_oversampledBlockLength = info->m_blockLength * os;
    info->m_invOversampledBlockLength = 1.0f / static_cast<float>(info->m_oversampledBlockLength);
}

void SongInfoSetter::SetBlockLength(int blockLength)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    info->m_blockLength = blockLength;
    // SetSampleRate and SetOversample recompute this product with their new factor, so the block
    // length may also be set before them.
    info->m_oversampledBlockLength = blockLength * info->m_oversample;
    info->m_invOversampledBlockLength = 1.0f / static_cast<float>(info->m_oversampledBlockLength);
}

void SongInfoSetter::SetBpm(float bpm)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    // Written so that NaN fails the test as well.
    const float tempo = (bpm >= kMinBpm) ? bpm : kMinBpm;
    // The floor keeps the reciprocals finite. A tempo of 120 gives 2 beats per second and 0.5
    // seconds per beat.
    info->m_bpm = tempo;
    info->m_invBpm = 1.0f / tempo;
    info->m_beatsPerSecond = tempo * kInvSixty;
    info->m_secondsPerBeat = 1.0f / info->m_beatsPerSecond;
}

void SongInfoSetter::SetTimeSig(int numerator, int denominator)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    info->m_timeSigNumerator = numerator;
    info->m_timeSigDenominator = denominator;
    info->m_invTimeSigNumerator = 1.0f / static_cast<float>(numerator);
    info->m_invTimeSigDenominator = 1.0f / static_cast<float>(denominator);
    // A 6/8 bar gives 4 * 0.125 * 6 = 3 quarter notes.
    info->m_quarterNotesPerBar =
        4.0f * info->m_invTimeSigDenominator * static_cast<float>(numerator);
    info->m_invQuarterNotesPerBar = 1.0f / info->m_quarterNotesPerBar;
}

void SongInfoSetter::SetTune(float tune)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    info->m_tune = tune;
    info->m_invTune = 1.0f / tune;
}

void SongInfoSetter::SetSongGate(float gate)
{
    if (m_songInfo != nullptr)
        m_songInfo->m_songGate = gate;
}

void SongInfoSetter::SetSongPhase(double phase)
{
    if (m_songInfo != nullptr)
        m_songInfo->m_songPhase = phase;
}

void SongInfoSetter::SetVoiceCount(int count)
{
    SongInfo* info = m_songInfo;
    if (info == nullptr)
        return;
    // Initialize sizes the voice arrays by m_maxVoices, so the count is capped there; before
    // Initialize the cap is 0. Negative counts pass unchanged.
    info->m_voiceCount = count < info->m_maxVoices ? count : info->m_maxVoices;
}

} // namespace VDSP
