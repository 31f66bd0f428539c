// The panels' shared meter mapping: a stereo pair's mean on one strip and
// a pair on two partner strips, at LevelToValue's positions.

#include "editor/LevelMeters.h"

#include "VCtrl/CtrlSlider.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace LevelMetersTests_ {

namespace {

struct MeanCase
{
    float left;
    float right;
    float position;
};

TEST(LevelMeters, OneStripShowsTheMeanOfThePair)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MeanCase cases[] = {
        {0.0f, 0.0f, 0.0f},      // silence
        {1.0f, 1.0f, 0.8f},      // 0 dB
        {1.0f, 0.0f, 0.6395f},   // the mean, not the louder side
        {0.5f, 0.5f, 0.6395f},   // -6 dB
        {2.0f, 2.0f, 1.0008f},   // +6 dB
        {nan, 1.0f, 0.0f},       // a NaN level reads as silence
        {-1.0f, -1.0f, 0.0f},    // a negative level is no level
    };
    for (const MeanCase& c : cases) {
        EXPECT_NEAR(c.position, LevelMeters::MeanPosition(c.left, c.right), 1e-4f)
            << c.left << ", " << c.right;
        // A fresh strip rises to the position at once (it shows at most 1).
        VObjectRef<VCtrl::CtrlLevelStrip> meter(new VCtrl::CtrlLevelStrip(), true);
        LevelMeters::ShowMean(meter.Get(), c.left, c.right);
        EXPECT_NEAR(std::min(c.position, 1.0f), meter->GetValue01(), 1e-4f) << c.left << ", " << c.right;
    }
}

TEST(LevelMeters, PairShowsEachSideAndPartnersTheStrips)
{
    VObjectRef<VCtrl::CtrlLevelStrip> left(new VCtrl::CtrlLevelStrip(), true);
    VObjectRef<VCtrl::CtrlLevelStrip> right(new VCtrl::CtrlLevelStrip(), true);
    LevelMeters::Pair(left.Get(), right.Get());
    EXPECT_EQ(right.Get(), left->m_pPartner);
    EXPECT_EQ(left.Get(), right->m_pPartner);

    LevelMeters::ShowPair(left.Get(), right.Get(), 1.0f, 0.5f);
    EXPECT_NEAR(0.8f, left->GetValue01(), 1e-4f);
    EXPECT_NEAR(0.6395f, right->GetValue01(), 1e-4f);

    // Silence lets the bars fall at the strip's own rate down to 0.
    for (int tick = 0; tick < 10; ++tick)
        LevelMeters::ShowPair(left.Get(), right.Get(), 0.0f, 0.0f);
    EXPECT_EQ(0.0f, left->GetValue01());
    EXPECT_EQ(0.0f, right->GetValue01());

    // Missing strips are skipped, and a lone strip gets no partner.
    LevelMeters::ShowPair(nullptr, right.Get(), 1.0f, 1.0f);
    LevelMeters::ShowMean(nullptr, 1.0f, 1.0f);
    VObjectRef<VCtrl::CtrlLevelStrip> lone(new VCtrl::CtrlLevelStrip(), true);
    LevelMeters::Pair(lone.Get(), nullptr);
    EXPECT_EQ(nullptr, lone->m_pPartner);
    EXPECT_NEAR(0.8f, right->GetValue01(), 1e-4f);
}

} // namespace

} // namespace LevelMetersTests_
