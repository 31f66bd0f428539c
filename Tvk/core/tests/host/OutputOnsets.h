#pragma once

// Where the hits of a rendered output start, for tests that count or time
// them: the first frame above a fraction of the run's peak, once the output
// left a quiet stretch below a smaller fraction. Hits that follow each other
// before the last one's tail has died away need a shorter stretch and a
// higher floor.

#include <algorithm>
#include <cmath>
#include <vector>

namespace brontel::test {

inline std::vector<long> OutputOnsets(const std::vector<float>& out, long quietFrames = 2000, float quiet = 0.05f,
                                      float onset = 0.2f)
{
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    std::vector<long> onsets;
    if (peak <= 1e-4f)
        return onsets;
    long stretch = quietFrames;
    bool rising = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const float a = std::fabs(out[i]);
        // A hit begins where the output leaves a quiet stretch, and starts
        // where it then reaches the onset level.
        if (a >= quiet * peak && stretch >= quietFrames)
            rising = true;
        if (rising && a >= onset * peak) {
            onsets.push_back(static_cast<long>(i));
            rising = false;
        }
        stretch = a < quiet * peak ? stretch + 1 : 0;
    }
    return onsets;
}

} // namespace brontel::test
