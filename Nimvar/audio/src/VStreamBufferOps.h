/*
 * Both functions reach a sample through a channel's own pointer and a step between frames: 1 for
 * planar data, the channel count for interleaved. When every step is 1 the work goes to the bulk
 * vector routines, otherwise to a plain loop. A channel without float data is skipped.
 */
#pragma once
// Clearing and summing float stream buffers on the audio thread, in either
// layout: nothing allocates.

#include "VAudio/VAudioBuffer.h"

#include "VFoundation/VFloatBufferOps.h"

#include <algorithm>
#include <cstdint>

namespace VAudio {

inline void ClearStreamSamples(VAudioBuffer& buffer)
{
    const uint32_t channels = buffer.GetChannels();
    const uint32_t frames = buffer.GetFrames();
    // Interleaved stereo gives a step of 2, so frame 3 of a channel is samples[6]; interleaved
    // mono gives 1 and takes the bulk path.
    const uint32_t step = buffer.IsInterleaved() ? channels : 1;
    for (uint32_t c = 0; c < channels; ++c) {
        float* samples = buffer.MutableChanDataAsFloat32s(c);
        if (samples == nullptr)
            continue;
        if (step == 1) {
            nimvarSIMD_ZeroBuffer(samples, static_cast<int>(frames));
            continue;
        }
        for (uint32_t k = 0; k < frames; ++k)
            samples[k * step] = 0.0f;
    }
}

// Adds the source into the target channel by channel, over the frames and
// channels both hold.
inline void AccumulateStreamSamples(VAudioBuffer& target, VAudioBuffer& source)
{
    const uint32_t channels = std::min(target.GetChannels(), source.GetChannels());
    const uint32_t frames = std::min(target.GetFrames(), source.GetFrames());
    // Each step uses its own buffer's channel count, not the shared minimum: a mono source added
    // to an interleaved stereo target steps 1 and 2.
    const uint32_t targetStep = target.IsInterleaved() ? target.GetChannels() : 1;
    const uint32_t sourceStep = source.IsInterleaved() ? source.GetChannels() : 1;
    for (uint32_t c = 0; c < channels; ++c) {
        float* to = target.MutableChanDataAsFloat32s(c);
        const float* from = source.MutableChanDataAsFloat32s(c);
        if (to == nullptr || from == nullptr)
            continue;
        if (targetStep == 1 && sourceStep == 1) {
            VFoundation::VectorAccumulate(from, to, static_cast<int>(frames));
            continue;
        }
        for (uint32_t k = 0; k < frames; ++k)
            to[k * targetStep] += from[k * sourceStep];
    }
}

} // namespace VAudio
