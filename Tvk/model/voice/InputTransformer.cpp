/*
 * Counts frames towards evenly spaced repeats and builds a ramp that spans them all. Initialize
 * derives the repeat count, interval and ramp step from the current sample rate, so the rate must
 * be set first. GetRetriggerTime and Process then advance separate state, the frame counter and
 * the ramp value, across successive calls.
 */
#include "model/voice/InputTransformer.h"

#include <cmath>

InputTransformer::InputTransformer() = default;

InputTransformer::~InputTransformer() = default;

void InputTransformer::Initialize(float count, float rate)
{
    m_repeatsDone = 0;
    m_repeatCount = static_cast<int>(std::round(count * static_cast<float>(kMaximumRepeats)));
    if (m_repeatCount < 0)
        m_repeatCount = 0;
    else if (m_repeatCount > kMaximumRepeats)
        m_repeatCount = kMaximumRepeats;
    m_frameCounter = 0;

    const float intervalMs = rate * rate * 110.0f + 10.0f;
    // Rate times milliseconds, then divided by 1000: exact whenever the
    // product is, so 120 ms at 44100 Hz is 5292 frames whatever the rounding mode.
    const double frames = static_cast<double>(m_sampleRate) * static_cast<double>(intervalMs) / 1000.0;
    // The fraction is dropped: rate 0.5 gives 37.5 ms, at 44100 Hz 1653.75 and so 1653 frames. The
    // range test keeps the cast defined and turns a NaN into 0.
    m_interval = frames > 0.0 && frames < 2147483647.0 ? static_cast<int>(frames) : 0;

    m_rampValue = 0.0f;
    m_rampIncrement = 0.0f;
    if (m_repeatCount > 0 && m_interval > 0)
        m_rampIncrement = 1.0f / (static_cast<float>(m_repeatCount) * static_cast<float>(m_interval));
}

int InputTransformer::GetRetriggerTime(unsigned frames)
{
    if (AreRepeatsDone() || frames == 0)
        return -1;
    // The answer k is the length of the slice before the repeat: exactly k
    // frames are counted, and the repeat's own frame starts the next count.
    for (unsigned k = 0; k < frames; ++k) {
        // Tested before counting, so an interval of 3 returns 3 from a slice of 8, and a further
        // call with the remaining 5 returns 3 again.
        if (m_frameCounter >= m_interval) {
            ++m_repeatsDone;
            m_frameCounter = 0;
            return static_cast<int>(k);
        }
        ++m_frameCounter;
    }
    return -1;
}

void InputTransformer::Process(float* out, unsigned count)
{
    if (IsRampZero()) {
        for (unsigned i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        out[i] = m_rampValue;
        float next = m_rampValue + m_rampIncrement;
        // Rounding in the repeated additions could carry the sum past 1; the negated test below
        // also catches a NaN.
        if (next > 1.0f)
            next = 1.0f;
        else if (!(next >= 0.0f))
            next = 0.0f;
        m_rampValue = next;
    }
}

void InputTransformer::GetDisplayVisualization(float count, float rate, std::vector<float>& curve,
                                               std::vector<int>& marks)
{
    const int n = static_cast<int>(std::round(count * static_cast<float>(kMaximumRepeats)));
    if (n <= 0)
        return;
    const float intervalMs = (std::exp2(rate) - 1.0f) * 110.0f + 10.0f;
    constexpr int kPoints = 512;
    constexpr float kMsPerPoint = 2.8125f;
    // One point's share of the burst: 12 repeats of 120 ms last 1440 ms, which is all 512 points.
    const float decrease = kMsPerPoint / (static_cast<float>(n) * intervalMs);
    float value = 1.0f;
    for (int i = 0; i < kPoints; ++i) {
        curve.push_back(value);
        value -= decrease;
        if (value < 0.0f)
            value = 0.0f;
    }
    for (int k = 1; k <= n; ++k)
        marks.push_back(static_cast<int>(static_cast<float>(k) * intervalMs * 0.35555556f));
}
