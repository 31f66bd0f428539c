/*
 * Drives one freshly made node per pair of rate and block size, twelve in all, through eight
 * control settings, and checks its output after each setting. The caller supplies the factory and
 * the peak limit, so the same loop serves the equaliser and the compressor tests. One generator
 * with a fixed seed feeds both the noise and the random settings, which keeps a failing run
 * repeatable.
 */
#pragma once
// Robustness sweep for the equaliser and dynamics modules: every control
// at its minimum, middle and maximum and in random combinations, at the
// instrument's rates and block sizes; outputs and meters must stay finite
// and bounded, and processing must not allocate.

#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "VDSP/VDSPNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dynamicstest {

template <class MakeNode>
void RobustnessSweep(MakeNode makeNode, float bound, int frames = 8192)
{
    uint32_t seed = 12345u;
    auto random01 = [&seed] {
        seed = seed * 196314163u + 907633515u;
        // Keeps the upper 24 of 32 bits, which a float holds exactly, so the result lies in [0, 1)
        // and never rounds up to 1.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Noise with a loud tone burst and silence: every detector path runs.
    std::vector<float> signal(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const float noise = random01() * 2.0f - 1.0f;
        const float tone = static_cast<float>(std::sin(0.05 * i));
        // With 8192 frames: tone at 1.5 for 0 to 2047, noise within 0.5 up to 4095, then silence
        // to the end.
        signal[static_cast<size_t>(i)] = i < frames / 2 ? (i < frames / 4 ? 1.5f * tone : 0.5f * noise) : 0.0f;
    }

    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int block : {1, 64, 4096}) {
            moduletest::TestSong song(rate, block);
            VDSP::VDSPNode* node = makeNode();
            node->InitializeSongInfo(song, VDSP::VDSPNode::kNodeTypeMono);
            VDSP::VDSPNode::VDSPVoice* voice = node->GetVoice(0);
            std::vector<std::vector<float>> outs(static_cast<size_t>(node->GetAudioOutCount()),
                                                 std::vector<float>(static_cast<size_t>(frames)));
            const int controls = node->GetControlInCount();
            for (int setting = 0; setting < 8; ++setting) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block) + ", setting " +
                             std::to_string(setting));
                for (int c = 0; c < controls; ++c) {
                    VDSP::VDSPPortControlIn* port = node->GetControlIn(c);
                    // Settings 3 to 7 draw a new random position for each control.
                    const float t = setting == 0 ? 0.0f : setting == 1 ? 0.5f : setting == 2 ? 1.0f : random01();
                    port->SetValue(port->GetMin() + t * (port->GetMax() - port->GetMin()));
                }
                node->Reset();
                voice->Reset();
                bool finite = true;
                float peak = 0.0f;
                // Only whole blocks run: 8192 frames give two of 4096, while a count below 4096
                // would leave the largest block size unprocessed.
                for (int at = 0; at + block <= frames; at += block) {
                    for (int i = 0; i < node->GetAudioInCount(); ++i)
                        voice->SetAudioIn(i, signal.data() + at);
                    for (int o = 0; o < node->GetAudioOutCount(); ++o)
                        voice->SetAudioOut(o, outs[static_cast<size_t>(o)].data() + at);
                    EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
                    for (int m = 0; m < node->GetControlOutCount(); ++m)
                        finite = finite && std::isfinite(voice->m_controlOut[m]->load());
                }
                for (const std::vector<float>& out : outs)
                    for (float s : out) {
                        finite = finite && std::isfinite(s);
                        // std::fmax drops a NaN operand, so the peak alone would miss one; the
                        // finite flag catches it.
                        peak = std::fmax(peak, std::fabs(s));
                    }
                EXPECT_TRUE(finite);
                EXPECT_LT(peak, bound);
            }
            node->Release();
        }
    }
}

} // namespace dynamicstest
