// The grid and its rows built from a skin by their class names, wired as the
// page wires them: a template laid over row 0 shows in what the grid paints
// and plays under the host's transport.

#include "PatternGridSkin.h"
#include "PatternRowFixture.h"
#include "TestTemplates.h"
#include "RecordingGraphicsContext.h"

#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace PatternSkinTests_ {

using brontel::test::PatternGridControls;
using brontel::test::AppendTemplate;
using brontel::test::PatternRowFixture;

namespace {

// On, off, off, on, off, off, on, off: over 32 steps, hits at 0, 3, 6, 8, 11 ...
constexpr std::initializer_list<bool> kTresillo = {true, false, false, true, false, false, true, false};

class PatternSkin : public PatternRowFixture
{
};

TEST_F(PatternSkin, AGridWithEightRowsIsBuiltFromASkinByClassName)
{
    VObjectRef<VCtrl::CtrlRootVstGui> root(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1000, 200)), true);
    VObjectRef<VCtrl::CtrlPanel> holder(new VCtrl::CtrlPanel(), true);
    holder->Init(0, SRect(0, 0, 1000, 200), root.Get(), nullptr);
    PatternGridControls skin;
    ASSERT_TRUE(skin.Load(*holder, m_kriel));
    EditorPatternEditorPanel* panel = skin.grid;
    const auto& rows = skin.rows;
    for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i) {
        EXPECT_EQ(panel, rows[i]->GetParent()) << i;
        // Engine 0 at the bottom.
        EXPECT_EQ(140 - 20 * i, rows[i]->GetRect().m_origin.m_y) << i;
    }

    rows[0]->InsertEuclidPattern(AppendTemplate(kTresillo), -1, -1);
    Block();

    // The template repeats: steps 0, 3, 6, 8, 11 ... of row 0, which lies at
    // the grid's bottom; step 1 stays off.
    drawtest::RecordingGraphicsContext context;
    context.SetUpdateRect(SRect(0, 0, 1000, 200));
    context.OffsetOrigin(10, 20);
    panel->Draw(context);
    std::vector<int> bodies;
    for (const std::string& call : context.CallsNamed("DrawImageWithAlpha")) {
        int x = 0;
        int y = 0;
        if (std::sscanf(call.c_str(), "DrawImageWithAlpha(image:31x20, %d, %d,", &x, &y) == 2)
            bodies.push_back(x);
    }
    EXPECT_EQ((std::vector<int>{3, 93, 183, 243, 333, 423, 483, 573, 663, 723, 813, 903}), bodies);

    skin.Unwire();
    holder->SetParent(nullptr);
}

} // namespace

namespace {

// Where a fresh hit starts near a frame: the output's peak over the 256
// frames after it is well above its peak over the 256 frames before.
bool FreshHitNear(const std::vector<float>& out, size_t frame)
{
    float before = 0.0f;
    float after = 0.0f;
    for (size_t i = frame >= 256 ? frame - 256 : 0; i < frame && i < out.size(); ++i)
        before = std::max(before, std::fabs(out[i]));
    for (size_t i = frame; i < frame + 256 && i < out.size(); ++i)
        after = std::max(after, std::fabs(out[i]));
    return after > 2.0f * before + 1e-4f;
}

TEST_F(PatternSkin, AnInsertedTemplatePlaysUnderTheHostTransport)
{
    constexpr long kStep = 6000;
    // The drum's own onset after its start (its attack), from a note of
    // engine 0 at frame 0; then silence.
    Block(static_cast<int>(kStep), {Midi(0, 0x90, 36, 127)});
    const long attack = Onset(Host().Output(0));
    ASSERT_GE(attack, 0);
    m_kriel->GetTheVoiceManager()->KillAllVoices();
    Block(static_cast<int>(kStep));
    ASSERT_EQ(0.0, Rms(0));

    Row(0).InsertEuclidPattern(AppendTemplate(kTresillo), -1, -1);
    Block();
    // 120 BPM, 1/16 steps: 6,000 frames a step; ten steps from the cycle's start.
    SetHostPlaying(true);
    Block(static_cast<int>(kStep * 10));
    const std::vector<float>& out = Host().Output(0);
    ASSERT_EQ(static_cast<size_t>(kStep * 10), out.size());
    // Each hit's onset, measured over the half step either side of its frame,
    // so that a hit that comes early or late shows as well as one on time.
    for (long step : {0, 3, 6, 8}) {
        const long from = std::max(0L, step * kStep - kStep / 2);
        const std::vector<float> around(out.begin() + from, out.begin() + step * kStep + kStep / 2);
        const long onset = Onset(around);
        ASSERT_GE(onset, 0) << step;
        EXPECT_NEAR(static_cast<double>(step * kStep + attack), static_cast<double>(from + onset), 4.0) << step;
        EXPECT_TRUE(FreshHitNear(out, static_cast<size_t>(step * kStep))) << step;
    }
    for (long step : {1, 2, 4, 5, 7, 9})
        EXPECT_FALSE(FreshHitNear(out, static_cast<size_t>(step * kStep))) << step;
}

} // namespace

} // namespace PatternSkinTests_
