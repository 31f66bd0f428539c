#pragma once
// The floating-point environment of an audio block: rounding toward negative
// infinity, flush-to-zero and denormals-are-zero. DSP tests run under it so
// they measure what the audio thread computes.

#include "AudioBlockFloatingPoint.h"

#include <gtest/gtest.h>

namespace brontel::test {

// Fixture for DSP tests: every test body runs in the audio block's environment.
class AudioThreadTest : public ::testing::Test
{
private:
    AudioThreadFloatingPoint m_environment;
};

} // namespace brontel::test
