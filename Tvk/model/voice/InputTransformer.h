#pragma once
// Turns one drum hit into a burst of repeats: tells the voice, slice by
// slice, where the next repeat falls, and produces a ramp rising over the
// whole burst that the voice uses as a modulation source.

#include "model/voice/SampleRateUser.h"

#include <cmath>
#include <vector>

class InputTransformer : public SampleRateUser
{
public:
    static constexpr int kMaximumRepeats = 12;

    InputTransformer();
    ~InputTransformer() override;

    // count and rate normalised 0..1; called when the voice starts.
    // count gives 0..12 repeats, rate an interval of 10..120 ms.
    void Initialize(float count, float rate);

    // The frame (0 .. frames - 1) within the next frames at which the next
    // repeat falls, or -1. At most one repeat per call; a repeat can fall on
    // frame 0, which leaves the caller an empty slice before it.
    int GetRetriggerTime(unsigned frames);
    // No repeat is left to fall.
    bool AreRepeatsDone() const { return m_repeatsDone > m_repeatCount - 1; }

    // count values of the burst ramp (0 .. 1, then held at 1).
    void Process(float* out, unsigned count);
    // Process would write zeros and move nothing: no burst, or one too long
    // for its ramp to rise.
    bool IsRampZero() const { return m_repeatsDone > m_repeatCount || std::fabs(m_rampIncrement) < 1e-6f; }

    // For the visualiser: 512 curve points of 2.8125 ms each, falling from 1
    // over the burst, and the repeat times in points.
    static void GetDisplayVisualization(float count, float rate, std::vector<float>& curve, std::vector<int>& marks);

    int GetRepeatsDone() const { return m_repeatsDone; }
    int GetRepeatCount() const { return m_repeatCount; }
    int GetFrameCounter() const { return m_frameCounter; }
    int GetInterval() const { return m_interval; }
    float GetRampValue() const { return m_rampValue; }
    float GetRampIncrement() const { return m_rampIncrement; }

private:
    int m_repeatsDone = 0;
    int m_repeatCount = 0;
    int m_frameCounter = 0;  // frames since the last repeat
    int m_interval = 0;      // frames between repeats
    float m_rampValue = 0.0f;
    float m_rampIncrement = 0.0f;
};
