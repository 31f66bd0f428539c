/*
 * Generates an attack-hold-decay level curve sample by sample and draws the same shape for a
 * display. Normalised settings become stage lengths and a curve exponent in Initialize, and each
 * processing call then advances a small state machine through attack, hold, decay and finished,
 * possibly crossing several stages in one buffer. A note needs DoNoteOn first and Initialize after
 * it, because the note-on clears the exponent and decay rate that processing reads. Process and
 * ProcessLargest share the same decay step, so calls to either can be mixed within a note. The
 * display code works from its arguments alone and leaves the running state untouched.
 */
#include "model/voice/AHDREnvelope.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VFoundation/VFloatBufferOps.h"

#include <algorithm>
#include <cmath>

using VoiceMath::Clamp01;
using VoiceMath::FlushTiny;

AHDREnvelope::AHDREnvelope() = default;

AHDREnvelope::~AHDREnvelope() = default;

// The power of 2.5 gives short times more of the control's range: at scale 1 an attack of 0.5 is
// about 1771 ms, against 4 ms at 0 and 10 s at 1.
void AHDREnvelope::ConvertToTimeInSamples(float attack, float hold, float decay, float timeScale, float sampleRate,
                                          float& attackSamples, float& holdSamples, float& decaySamples)
{
    attackSamples = (9996.0f * std::pow(attack, 2.5f) + 4.0f) * 0.001f * timeScale * sampleRate;
    holdSamples = 5.0f * std::pow(hold, 2.5f) * timeScale * sampleRate;
    decaySamples = (9996.0f * std::pow(decay, 2.5f) + 4.0f) * 0.001f * timeScale * sampleRate;
    const float floor = static_cast<float>(kMinSamplesPerStage);
    // At scale 0.05 and 44100 Hz, an attack of 0 gives about 8.8 samples and is raised to 16. The
    // negated comparison also replaces a NaN. Hold has no such floor because a length of zero
    // skips the stage.
    if (!(attackSamples > floor))
        attackSamples = floor;
    if (!(decaySamples > floor))
        decaySamples = floor;
}

float AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(float seconds, int stage, float timeScale, float)
{
    const float t = seconds * 1000.0f;
    float lo;
    float hi;
    if (stage == e_attack || stage == e_decay) {
        lo = 4.0f * timeScale;
        hi = 10000.0f * timeScale;
    } else if (stage == e_hold) {
        lo = 0.0f;
        hi = 5000.0f * timeScale;
    } else {
        return t <= 0.0f ? 0.0f : 1.0f;
    }
    if (t <= lo)
        return 0.0f;
    if (t >= hi)
        return 1.0f;
    // 0.4 is 1 / 2.5 and undoes the power in ConvertToTimeInSamples. The two returns above keep
    // the base between 0 and 1, and with a zero scale they leave no case that divides by hi - lo.
    return std::pow((t - lo) / (hi - lo), 0.4f);
}

void AHDREnvelope::Initialize(float attack, float hold, float decay, float curve, float timeScale)
{
    Initialize(attack, hold, decay, curve, timeScale, VoiceMath::CurrentInputMode());
}

void AHDREnvelope::Initialize(float attack, float hold, float decay, float curve, float timeScale, unsigned mode)
{
    m_mode = mode;
    const float inputs[5] = {Clamp01(attack), Clamp01(hold), Clamp01(decay), timeScale, m_sampleRate};
    // The sample rate is part of the key, so a changed rate recomputes the lengths even when the
    // settings stay the same.
    if (!m_timesKey.Unchanged(inputs, mode)) {
        ConvertToTimeInSamples(inputs[0], inputs[1], inputs[2], timeScale, m_sampleRate, m_times[0], m_times[1],
                               m_times[2]);
        m_reciprocals[0] = 1.0f / m_times[0];
        m_reciprocals[1] = 1.0f / m_times[2];
    }
    m_attackLength = m_times[0];
    m_holdLength = m_times[1];
    m_decayLength = m_times[2];
    const float c = Clamp01(curve);
    // The exponent runs from 1 (straight line) to 10; a curve of 0.5 gives 2.125. It is at least 1
    // for a real curve, which lets BeginCall recognise the 0 left by DoNoteOn.
    m_requestedExponent = 9.0f * c * c * c + 1.0f;
    m_attackReciprocal = m_reciprocals[0];
    m_decayReciprocal = m_reciprocals[1];
}

// The stage lengths are kept, while the exponent and decay reciprocal go to zero as marks that
// Initialize has not yet run for this note.
void AHDREnvelope::DoNoteOn()
{
    m_stage = e_attack;
    m_level = 0.0f;
    m_exponent = 0.0f;
    m_requestedExponent = 0.0f;
    m_attackSlope = 0.0f;
    m_attackAccumulator = 0.0f;
    m_holdCounter = 0;
    m_decayPosition = 0.0f;
    m_decayStep = 0.0f;
    m_attackReciprocal = 0.0f;
    m_decayReciprocal = 0.0f;
}

void AHDREnvelope::BeginCall()
{
    // Without an Initialize since the note-on the curve would be flat and the
    // slopes infinite or zero: fall back to a linear curve and the shortest
    // stage lengths, so the envelope still runs and ends.
    m_exponent = m_requestedExponent >= 1.0f ? m_requestedExponent : 1.0f;
    const float minimumLength = static_cast<float>(kMinSamplesPerStage);
    // Since lengths outlive a note-on, the fallback uses the decay length of an earlier Initialize
    // if there was one, and 16 samples otherwise.
    m_decayStep = m_decayReciprocal > 0.0f ? m_decayReciprocal
                                            : 1.0f / (m_decayLength > minimumLength ? m_decayLength : minimumLength);
}

// Takes the curve at the two ends of the slice and joins them by a straight line, so a slice needs
// at most two power calls. With a step of 0.001, m = 100 and exponent 2, the level goes from 1 to
// 0.81 with a slope of -0.0019. m must be above zero, as it divides.
AHDREnvelope::DecayLine AHDREnvelope::Decay(int m)
{
    const float p0 = m_decayPosition;
    const float p1 = p0 + static_cast<float>(m) * m_decayStep;
    const float y0 = DecayLevel(p0, m_mode);
    const float y1 = DecayLevel(p1, m_mode);
    const float slope = (y1 - y0) / static_cast<float>(m);
    m_level = y1;
    // The test looks at the slice's end only, and a NaN also finishes. The returned line keeps the
    // unzeroed y1; zeros follow from the next call. A steep curve ends early: with exponent 10 the
    // level passes the limit at about 63% of the decay length.
    if (!(m_level >= kEndOfDecayLevel)) {
        m_stage = e_finished;
        m_level = 0.0f;
    }
    m_decayPosition = p1;
    return {y0, slope, y1};
}

void AHDREnvelope::WriteDecay(float* out, int m, const DecayLine& line)
{
    float last = 0.0f;
    VectorOp::VectorIncrement(out, last, line.start, line.slope, m - 1);
    // The last sample is the computed end rather than the summed one, so rounding in the
    // increments does not carry into the next slice.
    out[m - 1] = line.end;
}

void AHDREnvelope::ProcessLargest(float* out, int count, float& largest, bool samplesRead)
{
    // Attack and hold may change stage inside the buffer, so their largest sample is found by
    // scanning what Process wrote, whatever samplesRead says.
    if (count < 2 || (m_stage != e_decay && m_stage != e_finished)) {
        Process(out, count);
        if (count > 1)
            nimvarSIMD_VectorMax(&largest, out, count - 1);
        return;
    }
    BeginCall();
    if (m_stage == e_finished) {
        if (samplesRead)
            std::fill(out, out + count, 0.0f);
        largest = 0.0f;
        return;
    }
    // The end y1 is not among the samples looked at. The others fall from
    // y0 + slope (k times a slope at or below zero, in any rounding), so
    // that one is the largest; while it is above zero no zero of the other
    // sign can tie with it.
    const DecayLine line = Decay(count);
    const float first = line.start + line.slope;
    const bool known = line.slope <= 0.0f && first > 0.0f;
    // The scan below reads out, so an unknown maximum forces the write even if the caller won't
    // read the samples.
    if (samplesRead || !known)
        WriteDecay(out, count, line);
    if (known)
        largest = first;
    else
        nimvarSIMD_VectorMax(&largest, out, count - 1);
}

void AHDREnvelope::Process(float* out, int count, bool)
{
    BeginCall();
    if (count <= 0)
        return;
    const float minimumLength = static_cast<float>(kMinSamplesPerStage);

    const float attackTarget = 1.0f / (m_attackLength > minimumLength ? m_attackLength : minimumLength);
    // The slope itself glides to its target over the call, which softens the start and changes of
    // attack time. With length 16 and count 4, the first call's slopes are 1/64 to 4/64 and reach
    // 0.15625, so full level comes at sample 18 instead of 16.
    const float slopeIncrement = (attackTarget - m_attackSlope) / static_cast<float>(count);

    int i = 0;
    if (m_stage == e_attack) {
        if (m_level >= 1.0f) {
            m_stage = e_hold;
            m_holdCounter = 0;
        } else {
            // The chain in locals: a store to out could alias the members,
            // which would then go through memory at every sample.
            float slope = m_attackSlope;
            float accumulator = m_attackAccumulator;
            float level = m_level;
            while (i < count) {
                slope += slopeIncrement;
                accumulator += slope;
                level = accumulator;
                // The sample that crosses 1 is written as summed and can lie slightly above 1;
                // only the stored level is limited.
                out[i++] = accumulator;
                if (level >= 1.0f) {
                    m_stage = e_hold;
                    m_holdCounter = 0;
                    level = 1.0f;
                    break;
                }
            }
            m_attackSlope = slope;
            m_attackAccumulator = accumulator;
            m_level = level;
        }
        if (i >= count)
            return;
    }

    if (m_stage == e_hold) {
        // Catches a zero hold, a hold that ended exactly with the previous buffer, and one that
        // Initialize has since shortened to the samples already counted.
        if (m_holdLength <= static_cast<float>(m_holdCounter)) {
            m_stage = e_decay;
            m_decayPosition = 0.0f;
        } else {
            int counter = m_holdCounter;
            const float holdLength = m_holdLength;
            while (i < count) {
                ++counter;
                out[i++] = 1.0f;
                if (holdLength <= static_cast<float>(counter)) {
                    // With no samples left the stage stays at hold, and the next call decides
                    // again with the length then set. A fractional length rounds up: 2.5 holds for
                    // three samples.
                    if (i < count) {
                        m_stage = e_decay;
                        m_decayPosition = 0.0f;
                    }
                    break;
                }
            }
            m_holdCounter = counter;
            m_level = 1.0f;
            if (i >= count)
                return;
        }
    }

    // The returns above guarantee at least one remaining sample here, and the decay takes all the
    // rest as a single line.
    if (m_stage == e_decay) {
        const int m = count - i;
        WriteDecay(out + i, m, Decay(m));
        return;
    }

    for (; i < count; ++i)
        out[i] = 0.0f;
}

float AHDREnvelope::DecayLevel(float position, unsigned mode)
{
    // A slice starts where the last one ended: its first level is most often
    // the last one's end.
    const float inputs[2] = {position, m_exponent};
    // One result is remembered, so Decay must ask for the start before the end: the end then stays
    // for the next slice. The exponent is in the key, so a changed curve restarts the slice from a
    // new level at the same position. Limiting the position to 1 keeps the base from going
    // negative, where a fractional power is NaN.
    if (!m_levelKey.Unchanged(inputs, mode))
        m_lastLevel = FlushTiny(std::pow(1.0f - (position < 1.0f ? position : 1.0f), m_exponent));
    return m_lastLevel;
}

void AHDREnvelope::GetDisplayVisualization(float attack, float hold, float decay, float curve, float,
                                           std::vector<float>& out, int points)
{
    if (points <= 0)
        return;
    constexpr float kRate = 44100.0f;
    float attackSamples;
    float holdSamples;
    float decaySamples;
    ConvertToTimeInSamples(Clamp01(attack), Clamp01(hold), Clamp01(decay), 1.0f, kRate, attackSamples, holdSamples,
                           decaySamples);
    const float c = Clamp01(curve);
    // This repeats the exponent law of Initialize and has to change with it for the drawing to
    // match the sound.
    const float exponent = 1.0f + 9.0f * c * c * c;

    // A stage takes (seconds + 1) / 36 of the width, so even a very short one stays visible. The
    // longest settings take 11, 6 and 11 parts, 28 of the 36.
    auto rateFactor = [](float seconds) {
        const float s = seconds + 1.0f;
        return 36.0f / (s > 1e-7f ? s : 1e-7f);
    };
    const float rA = rateFactor(attackSamples / kRate);
    const float rD = rateFactor(decaySamples / kRate);
    const float wA = 1.0f / rA;
    const float wH = 1.0f / rateFactor(holdSamples / kRate);
    const float wD = 1.0f / rD;
    const float step = 1.0f / static_cast<float>(points);

    // The lead-in comes on top of points: 130 points get 10 zeros before them, and anything under
    // 39 gets 2. Both are appended after whatever out already holds.
    const int leadIn = points / 13 < 3 ? 2 : points / 13;
    out.insert(out.end(), static_cast<size_t>(leadIn), 0.0f);

    int stage = e_attack;
    float x = step;
    for (int p = 0; p < points; ++p) {
        if (p > 0)
            x += step;
        float v = 0.0f;
        switch (stage) {
        case e_attack:
            v = x * rA;
            if (v >= 1.0f || x >= wA) {
                v = 1.0f;
                stage = e_hold;
                // x restarts for each stage and gains one step before the next point, so every
                // stage begins one step in, as the attack does.
                x = 0.0f;
            }
            break;
        case e_hold:
            v = 1.0f;
            if (x >= wH) {
                stage = e_decay;
                x = 0.0f;
            }
            break;
        case e_decay: {
            const float r = x * rD;
            v = std::pow(1.0f - (r < 1.0f ? r : 1.0f), exponent);
            if (!(v > 0.0f) || x >= wD) {
                v = 0.0f;
                stage = e_finished;
            }
            break;
        }
        default:
            v = 0.0f;
            break;
        }
        out.push_back(v);
    }
}
