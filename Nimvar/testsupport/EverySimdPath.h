#pragma once
// Runs a test's body once on each vector path of the kernels (VDSP/SimdPath.h)
// that this processor runs, the path active before restored after, and says
// which paths it skipped. Needs the VDSP library.

#include "VDSP/SimdPath.h"

#include <gtest/gtest.h>

#include <iostream>

namespace brontel::test {

template <class Body>
void ForEverySimdPath(Body body)
{
    const VDSP::SimdPath active = VDSP::ActiveSimdPath();
    for (int p = 0; p < VDSP::kSimdPathCount; ++p) {
        const VDSP::SimdPath path = static_cast<VDSP::SimdPath>(p);
        if (!VDSP::UseSimdPath(path)) {
            std::cout << "[  SKIPPED ] the " << VDSP::SimdPathName(path) << " path: this processor lacks it\n";
            continue;
        }
        SCOPED_TRACE(testing::Message() << "the " << VDSP::SimdPathName(path) << " path");
        body(path);
        if (testing::Test::HasFatalFailure())
            break;
    }
    VDSP::UseSimdPath(active);
}

} // namespace brontel::test
