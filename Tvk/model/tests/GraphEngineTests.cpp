// Graph engines: the per-pattern slews, empty graph patterns, graph steps
// that are always on, and the slews through reset, copy, move, swap and
// documents.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GraphEngineTests_ {

namespace {

// Fixture for the graph engine tests. Its two static helpers work on track 0 alone, which is where
// the tests put their velocity graph values.
class GraphEngineTest : public enginetest::EngineDocumentTest
{
protected:
    // Returns the engine's own step for in-place editing, so a value written through it shows in
    // the next IsPatternEmpty call with no further step.
    static Step* VelocityStep(GraphEngine& graph, unsigned pattern, int step)
    {
        return graph.GetPattern(pattern)->GetMutableTrack(0)->GetMutableStep(step);
    }

    // Walks the allocated steps, not the pattern's current length, so a step beyond the length
    // that is off also fails the check.
    static void ExpectAllStepsOn(const GraphEngine& graph)
    {
        for (unsigned p = 0; p < 24; ++p) {
            const Track* track = graph.GetPatternUI(p)->GetTrack(0);
            for (int i = 0; i < track->GetNumberOfAllocatedSteps(); ++i)
                EXPECT_TRUE(track->GetStep(i)->IsStepOn()) << "pattern " << p << " step " << i;
        }
    }
};

TEST_F(GraphEngineTest, ANewGraphEngineHasTwentyFourEmptyPatternsWithEveryStepOn)
{
    VObjectRef<GraphEngine> graph(GraphEngine::New(), true);
    EXPECT_TRUE(graph->IsKindOfClass(Engine::TheClass()));
    graph->Initialize(0, nullptr);
    for (int p = 0; p < 24; ++p) {
        EXPECT_TRUE(graph->IsPatternEmpty(p)) << p;
        EXPECT_EQ(0.0f, graph->GetSlew(static_cast<unsigned>(p)));
    }
    // An index outside 0..23 reports "not empty", so a false result does not prove that the
    // pattern exists.
    EXPECT_FALSE(graph->IsPatternEmpty(24));
    EXPECT_FALSE(graph->IsPatternEmpty(-1));
    ExpectAllStepsOn(*graph);
}

TEST_F(GraphEngineTest, OnlyValuesWithinThePatternLengthMakeItNonEmpty)
{
    GraphEngine graph;
    graph.Initialize(0, nullptr);
    // With a length of 16 only steps 0..15 count. Step 20 is still allocated and writable, but its
    // value must not affect emptiness.
    graph.GetPattern(2)->SetNumberOfSteps(16, true);
    VelocityStep(graph, 2, 20)->SetGraphStatus(Step::e_velocity, 0.5f);
    EXPECT_TRUE(graph.IsPatternEmpty(2)) << "step 20 lies beyond 16 steps";
    // Step 15 is the last one inside the length. There 1e-7 still counts as zero while 0.01 does
    // not, so emptiness is judged with a tolerance and not by comparing with exact zero.
    VelocityStep(graph, 2, 15)->SetGraphStatus(Step::e_velocity, 1e-7f);
    EXPECT_TRUE(graph.IsPatternEmpty(2));
    VelocityStep(graph, 2, 15)->SetGraphStatus(Step::e_velocity, 0.01f);
    EXPECT_FALSE(graph.IsPatternEmpty(2));
}

TEST_F(GraphEngineTest, SlewsAreStoredAsGivenWithinTheTwentyFourPatterns)
{
    GraphEngine graph;
    graph.SetSlewAmount(3, 1.5f);
    EXPECT_EQ(1.5f, graph.GetSlew(3));
    // Index 24 is one past the end: the write is dropped and the read gives 0. Index 23 is the
    // last valid one, and its negative value comes back unclamped.
    graph.SetSlewAmount(24, 0.5f);
    EXPECT_EQ(0.0f, graph.GetSlew(24));
    graph.SetSlewAmount(23, -0.25f);
    EXPECT_EQ(-0.25f, graph.GetSlew(23));
}

TEST_F(GraphEngineTest, ResetClearsSlewsAndGraphsButInitializeKeepsTheSlews)
{
    GraphEngine graph;
    graph.Initialize(1, nullptr);
    graph.SetSlewAmount(4, 0.5f);
    VelocityStep(graph, 4, 3)->SetGraphStatus(Step::e_velocity, 0.75f);
    // A second Initialize empties the graph values but leaves the slew at 0.5.
    graph.Initialize(1, nullptr);
    EXPECT_EQ(0.5f, graph.GetSlew(4));
    EXPECT_TRUE(graph.IsPatternEmpty(4));

    // Written again because Initialize has just emptied the pattern; otherwise the emptiness
    // checked after ResetState would prove nothing.
    VelocityStep(graph, 4, 3)->SetGraphStatus(Step::e_velocity, 0.75f);
    graph.ResetState(true);
    EXPECT_EQ(0.0f, graph.GetSlew(4));
    EXPECT_TRUE(graph.IsPatternEmpty(4));
    ExpectAllStepsOn(graph);
}

TEST_F(GraphEngineTest, CopyAndMoveCarryTheSlewsSwapLeavesThem)
{
    GraphEngine source;
    source.Initialize(0, nullptr);
    source.SetSlewAmount(7, 0.75f);
    VelocityStep(source, 7, 1)->SetGraphStatus(Step::e_velocity, 0.5f);

    GraphEngine copy;
    copy.Initialize(0, nullptr);
    copy.CopyFrom(source, true);
    EXPECT_EQ(0.75f, copy.GetSlew(7));
    EXPECT_FALSE(copy.IsPatternEmpty(7));

    Engine plain;
    plain.Initialize(0, nullptr);
    // The source is a base Engine without slews, so the 0.75 from the earlier copy has to survive.
    copy.CopyFrom(plain, true);
    EXPECT_EQ(0.75f, copy.GetSlew(7)) << "a plain engine has no slews to give";

    GraphEngine moved;
    moved.Initialize(0, nullptr);
    moved.MoveFrom(source, true);
    EXPECT_EQ(0.75f, moved.GetSlew(7));
    EXPECT_FALSE(moved.IsPatternEmpty(7));
    // The move also clears its source: the slew returns to 0 and pattern 7 becomes empty.
    EXPECT_EQ(0.0f, source.GetSlew(7));
    EXPECT_TRUE(source.IsPatternEmpty(7));

    GraphEngine other;
    other.Initialize(0, nullptr);
    other.SetSlewAmount(7, 0.25f);
    // Before the swap, moved holds the filled pattern 7 and slew 0.75, other an empty one and
    // 0.25. Afterwards the patterns have changed sides while each engine keeps its own slew.
    moved.SwapWith(other, true);
    EXPECT_EQ(0.75f, moved.GetSlew(7));
    EXPECT_EQ(0.25f, other.GetSlew(7));
    EXPECT_TRUE(moved.IsPatternEmpty(7));
    EXPECT_FALSE(other.IsPatternEmpty(7));
}

TEST_F(GraphEngineTest, DocumentsHoldEverySlewAndGraphStepsReadBackOn)
{
    GraphEngine graph;
    graph.Initialize(0, nullptr);
    graph.SetSlewAmount(2, 0.5f);
    graph.SetSlewAmount(7, 0.25f);
    VelocityStep(graph, 9, 4)->SetGraphStatus(Step::e_velocity, 0.5f);
    std::string text = SaveAs(graph, "state.brontel");
    EXPECT_NE(std::string::npos, text.find("<GraphEngine name=\"GraphEngine\" EngVer=\"2\""));
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(std::string::npos, text.find(" Slew" + std::to_string(i) + "=\"")) << i;
    EXPECT_NE(std::string::npos, text.find("Slew0=\"0\" Slew1=\"0\" Slew2=\"0.5\""));

    // A document whose graph steps are off and that has no Slew7.
    const size_t slew7 = text.find(" Slew7=\"0.25\"");
    ASSERT_NE(std::string::npos, slew7);
    text.erase(slew7, std::string(" Slew7=\"0.25\"").size());
    // Each search resumes at the spot just replaced. The new text no longer matches there, so the
    // loop moves on and ends. The 12 is the length of State="true".
    for (size_t at = text.find("State=\"true\""); at != std::string::npos; at = text.find("State=\"true\"", at))
        text.replace(at, 12, "State=\"false\"");

    GraphEngine read;
    read.Initialize(0, nullptr);
    // A nonzero slew is set first, so the 0 expected after loading can only come from the load and
    // not from a fresh engine's default.
    read.SetSlewAmount(7, 0.9f);
    ASSERT_TRUE(LoadAs(read, "state.brontel", text));
    EXPECT_EQ(0.5f, read.GetSlew(2));
    EXPECT_EQ(0.0f, read.GetSlew(7)) << "a missing slew reads as 0";
    EXPECT_FALSE(read.IsPatternEmpty(9));
    ExpectAllStepsOn(read);
}

} // namespace

} // namespace GraphEngineTests_
