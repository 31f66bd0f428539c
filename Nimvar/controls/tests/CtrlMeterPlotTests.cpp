// Needle meters and plots: the needle's angle across the scale, the dead
// band and clamping, what a meter draws with and without a style, its redraw
// on the animation tick; the plot's chunked curves, its mapping of values
// into the inset rectangle, its vector and range setters, empty axis ranges,
// and a draw that allocates nothing.

#include "AllocationCounter.h"
#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPlot.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace meterplottest {

using namespace ctrltest;
using drawtest::RecordingGraphicsContext;

// Matches the start of a recorded call, so a test can name the call and its first arguments and
// leave the rest open.
bool HasPrefix(const std::string& text, const std::string& prefix)
{
    // compare cuts the length to what the text has, so a text shorter than the prefix is unequal
    // instead of an error. An empty prefix matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The prefix decides how much is counted: "DrawRect(" with its bracket leaves out
// "DrawRectSolid(", while a bare "DrawText" also counts the DrawTextCentered calls.
int CountPrefixed(const std::vector<std::string>& calls, const std::string& prefix)
{
    int count = 0;
    for (const std::string& call : calls)
        count += HasPrefix(call, prefix) ? 1 : 0;
    return count;
}

// Fixture for the meter tests, and the base of the plot tests. The root is made anew for each test
// and keeps the controls alive that the helpers hand out as plain pointers.
class MeterSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<TestRoot>(SRect(0, 0, 300, 200)); }
    void TearDown() override
    {
        // The root, and with it its hold on the controls, goes before the base class does its own
        // teardown.
        root = VObjectRef<TestRoot>();
        CtrlSuite::TearDown();
    }
    // The local reference ends with this function, so the returned pointer is valid as long as the
    // root keeps the meter as its child. A test must not use it after the root is gone.
    CtrlMeter* AddMeter(CtrlStyle* style, const SRect& rect = SRect(10, 10, 100, 50))
    {
        auto meter = Make<CtrlMeter>(style);
        meter->Init(0, rect, root.Get(), nullptr);
        return meter.Get();
    }
    VObjectRef<CtrlMeterStyle> Style(uint32_t flags)
    {
        return Make<CtrlMeterStyle>(nullptr, nullptr, SColour(0, 0, 0, 255), flags, SColour(255, 255, 255, 255),
                                    SColour(0, 0, 0, 255));
    }
    // A new context for each call, so the returned list holds one drawing and its first and last
    // entries can be checked by position.
    std::vector<std::string> DrawCalls(Ctrl* control)
    {
        RecordingGraphicsContext context;
        control->Draw(context);
        return context.Calls();
    }

    VObjectRef<TestRoot> root;
};

TEST_F(MeterSuite, TheNeedleSweepsClockwiseFromTheMinimumAndPinsOutsideTheRange)
{
    auto style = Style(0);
    style->m_fMin = -10.0f;
    style->m_fMax = 10.0f;
    CtrlMeter* meter = AddMeter(style.Get());
    // The angle falls from 135 degrees at the minimum to 45 at the maximum: 135 - 90 x (value +
    // 10) / 20. For 5 the fraction is 0.75, which gives 67.5. The values -50 and 1e9 lie outside
    // the range and stop at the two ends.
    const struct
    {
        float value;
        float angle;
    } cases[] = {{-10.0f, 135.0f}, {10.0f, 45.0f}, {0.0f, 90.0f}, {5.0f, 67.5f}, {-50.0f, 135.0f}, {1e9f, 45.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        meter->SetValue(c.value);
        EXPECT_FLOAT_EQ(c.angle, meter->NeedleAngle());
    }
}

TEST_F(MeterSuite, SmallChangesAreDroppedAndAnEmptyRangeShowsMidScale)
{
    CtrlMeter* meter = AddMeter(nullptr);
    meter->SetValue(0.5f);
    EXPECT_FLOAT_EQ(0.5f, meter->FloatValue());
    // The move is measured from the stored value: 0.5009 is 0.0009 away and is dropped, so 0.5
    // stays stored. The next value, 0.502, is 0.002 away from that 0.5 and is taken.
    meter->SetValue(0.5009f);
    EXPECT_FLOAT_EQ(0.5f, meter->FloatValue()) << "a move of 0.001 or less is no change";
    meter->SetValue(0.502f);
    EXPECT_FLOAT_EQ(0.502f, meter->FloatValue());
    // A NaN must not replace the stored value, because the distance from a stored NaN to any later
    // value would be NaN too and no longer comparable.
    meter->SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(0.502f, meter->FloatValue());

    auto style = Style(0);
    // With the minimum equal to the maximum the fraction along the scale would divide by zero. The
    // needle then stands at 90 degrees, whatever value was set.
    style->m_fMin = 3.0f;
    style->m_fMax = 3.0f;
    CtrlMeter* flat = AddMeter(style.Get());
    flat->SetValue(7.0f);
    EXPECT_FLOAT_EQ(90.0f, flat->NeedleAngle());
    // The pivot is in the meter's own coordinates: the middle of the bottom edge of a 100 x 50
    // rectangle. The rectangle's origin (10, 10) does not enter into it.
    EXPECT_EQ(SPoint(50, 50), flat->GetPivotCoord());
}

TEST_F(MeterSuite, WithoutAStyleTheScaleIsDrawnButNoTexts)
{
    CtrlMeter* meter = AddMeter(nullptr);
    // Half of the range puts the needle at 90 degrees, so the needle's end points below are whole
    // numbers: from the pivot (50, 50) up by the radius 50 to (50, 0).
    meter->SetValue(0.5f);
    const std::vector<std::string> calls = DrawCalls(meter);
    // The meter changes the context's state while it draws, so the save must be the first call and
    // the restore the last.
    EXPECT_EQ("SaveState()", calls.front());
    EXPECT_EQ("RestoreState()", calls.back());
    EXPECT_EQ(1, CountPrefixed(calls, "DrawRectSolid(0, 0, 100, 50, #ffffffff)"));
    EXPECT_EQ(1, CountPrefixed(calls, "DrawRect(0, 0, 100, 50, #000000ff"));
    // Arc at 0.95 of the radius 50 about the pivot (50, 50).
    EXPECT_EQ(1, CountPrefixed(calls, "DrawArc(3, 3, 94, 94, 2.3562, 0.7854, #00000032"));
    // Five ticks in faint grey, then the needle straight up and its shadow.
    EXPECT_EQ(5, CountPrefixed(calls, "DrawLine") - 2);
    // The shadow has the same faint colour as the ticks, so six lines match and one is taken off.
    // The needle is black and does not match.
    EXPECT_EQ(5, static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
                  return HasPrefix(c, "DrawLine") && c.find("#00000019, 0, 2)") != std::string::npos;
              })) - 1);
    // Counted from the end because RestoreState is last: the needle, then its shadow, then the
    // restore. The shadow is the same line moved 2 right and 4 down.
    EXPECT_EQ("DrawLine(50, 50, 50, 0, #000000ff, 0, 2)", calls[calls.size() - 3]);
    EXPECT_EQ("DrawLine(52, 54, 52, 4, #00000019, 0, 2)", calls[calls.size() - 2]);
    EXPECT_EQ(0, CountPrefixed(calls, "DrawText"));
}

TEST_F(MeterSuite, AStyleWithoutMarkingsDrawsNoScaleAndOneWithMarkingsDrawsItsTexts)
{
    // The units text is set but the marking flag is not, which shows that the flag decides and not
    // whether a text is present.
    auto plain = Style(0);
    plain->m_units = "dB";
    const std::vector<std::string> bare = DrawCalls(AddMeter(plain.Get()));
    EXPECT_EQ(0, CountPrefixed(bare, "DrawArc"));
    EXPECT_EQ(0, CountPrefixed(bare, "DrawText"));
    EXPECT_EQ(2, CountPrefixed(bare, "DrawLine")) << "the needle and its shadow only";

    auto marked = Style(CtrlMeterStyle::kUnitMarkings);
    marked->m_units = "dB";
    marked->m_leftRangeText = "-20";
    marked->m_rightRangeText = "0";
    marked->m_colUnits = SColour(0, 0, 255, 255);
    const std::vector<std::string> calls = DrawCalls(AddMeter(marked.Get()));
    EXPECT_EQ(1, CountPrefixed(calls, "DrawArc"));
    // Units above the pivot at 0.8 of the radius; labels at the outer tick ends.
    EXPECT_EQ(1, CountPrefixed(calls, "DrawTextCentered(0, 10, 100, 12, \"dB\", #0000ffff)"));
    // The labels mirror each other in the 100 wide meter: the left one starts 3 from the left
    // edge, the right one ends at 77 + 20 = 97, 3 from the right edge.
    EXPECT_EQ(1, CountPrefixed(calls, "DrawTextCentered(3, 3, 20, 12, \"-20\", #0000ffff)"));
    EXPECT_EQ(1, CountPrefixed(calls, "DrawTextCentered(77, 3, 20, 12, \"0\", #0000ffff)"));

    // Without units the left label is left out.
    marked->m_units = "";
    const std::vector<std::string> noUnits = DrawCalls(AddMeter(marked.Get()));
    EXPECT_EQ(0, CountPrefixed(noUnits, "DrawTextCentered(3, 3"));
    // The right label does not depend on the units text. It is still drawn at the same place.
    EXPECT_EQ(1, CountPrefixed(noUnits, "DrawTextCentered(77, 3"));
}

TEST_F(MeterSuite, ExtremeSkinGeometryStillDrawsDefinedCoordinates)
{
    // In C++, converting a float to an int that cannot hold it is undefined, and so is converting
    // infinity or NaN. Geometry from a style must therefore be limited before it becomes a
    // coordinate.
    auto style = Style(CtrlMeterStyle::kUnitMarkings);
    style->m_fPivotX = 1e30f;
    style->m_fRadius = std::numeric_limits<float>::infinity();
    style->m_fAngleSize = std::numeric_limits<float>::quiet_NaN();
    style->m_units = "x";
    CtrlMeter* meter = AddMeter(style.Get());
    meter->SetValue(0.7f);
    const std::vector<std::string> calls = DrawCalls(meter);
    EXPECT_EQ("RestoreState()", calls.back());
    // The pivot fraction 1e30 ends at the limit of 1000000, which an int holds with room left for
    // adding offsets.
    EXPECT_EQ(1000000, meter->GetPivotCoord().m_x);
}

TEST_F(MeterSuite, AMovedValueRedrawsAtTheNextAnimationTickOnly)
{
    CtrlMeter* meter = AddMeter(nullptr);
    // Init has entered the meter in the root's animation list. Without that entry ATC_Tick would
    // not reach it and a moved needle would stay undrawn.
    ASSERT_NE(root->animated.end(), std::find(root->animated.begin(), root->animated.end(), meter));
    RecordingGraphicsContext context;
    // The first drawing settles whatever the new meter still has pending, and the clear drops the
    // rectangles from adding it, so that what follows comes from SetValue alone.
    meter->Draw(context);
    root->invalidated.clear();
    meter->SetValue(0.3f);
    EXPECT_TRUE(root->invalidated.empty()) << "SetValue only marks the meter";
    root->ATC_Tick();
    EXPECT_EQ(std::vector<std::string>{"[10 10 100 50]"}, RectTexts(root->invalidated));
    // A whole drawing takes the mark away again, so the next tick has nothing to ask for.
    meter->Draw(context);
    root->invalidated.clear();
    root->ATC_Tick();
    EXPECT_TRUE(root->invalidated.empty());
}

TEST_F(MeterSuite, ADrawOfOnlyPartOfTheMeterLeavesAMovedValueToTheNextTick)
{
    CtrlMeter* meter = AddMeter(nullptr);
    RecordingGraphicsContext context;
    meter->Draw(context);
    // The update rectangles are in root coordinates, where the meter covers x 10 to 110 and y 10
    // to 60. The second one reaches x = 20 and so touches just a strip of 10 pixels. A drawing
    // that covers less than the meter must not count as showing the new value.
    const struct
    {
        const char* what;
        SRect update;
        bool redrawnAtTheTick;
    } cases[] = {
        {"the top half of the meter", SRect(10, 10, 100, 25), true},
        {"a neighbour's damage just inside its edge", SRect(0, 0, 20, 200), true},
        {"the whole meter", SRect(10, 10, 100, 50), false},
        {"the whole window", SRect(0, 0, 300, 200), false},
        {"everything (no update rectangle)", SRect(), false},
    };
    float value = 0.1f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Steps of 0.1 are far above the 0.001 dead band, so each round really marks the meter.
        value += 0.1f;
        meter->SetValue(value);
        // This tick asks for the redraw and its rectangle is cleared. Anything found after the
        // second tick shows that the drawing in between left the mark standing.
        root->ATC_Tick();
        root->invalidated.clear();
        context.SetUpdateRect(c.update);
        meter->Draw(context);
        root->ATC_Tick();
        EXPECT_EQ(c.redrawnAtTheTick, !root->invalidated.empty());
        // Whatever happened, a whole drawing settles it.
        context.SetUpdateRect(SRect());
        meter->Draw(context);
        root->invalidated.clear();
        root->ATC_Tick();
        EXPECT_TRUE(root->invalidated.empty());
    }
}

// ---------------------------------------------------------------------------
// Plots

// Keeps every curve call's points.
class CurveContext : public RecordingGraphicsContext
{
public:
    using RecordingGraphicsContext::DrawAAPolyLineFloat;
    // The using declaration above keeps the base's other overloads of this name visible, which
    // this override would otherwise hide.
    void DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour, eLineStyle style,
                             float lineWidth) override
    {
        // The entry is made before the points are read, so a call with no points still counts as a
        // curve.
        curves.emplace_back();
        for (int i = 0; i < count; ++i) {
            // Checked for each point of each curve, so any test that draws through this context
            // also fails on an infinite or NaN coordinate.
            EXPECT_TRUE(std::isfinite(xs[i]) && std::isfinite(ys[i]));
            curves.back().push_back({xs[i], ys[i]});
        }
        // Passed on to the base, so that Calls() holds the text of the call next to the points
        // kept here.
        RecordingGraphicsContext::DrawAAPolyLineFloat(xs, ys, count, colour, style, lineWidth);
    }
    std::vector<std::vector<std::pair<float, float>>> curves;
};

// Draws without recording anything, so a draw through it shows the plot's
// own allocations only.
class SilentContext : public IGraphicsContext
{
public:
    SSize& ContextSize() override { return m_size; }
    void GetTextExtent(const VString&, SSize& size) override { size = SSize(); }
    void GetTextExtent(const char*, SSize& size) override { size = SSize(); }
    void ReduceStringToFillTextArea(int, const VString&, VString&, eStringReductionAlgorithm) override {}
    void DrawArrowLine(int, int, int, int, int, float, const SColour&, eLineStyle, float) override {}
    void DrawAAPolyLineFloat(const float*, const float*, int, const SColour&, eLineStyle, float) override
    {
        // Just a count, because keeping points would grow a vector and its allocations would be
        // taken for the plot's.
        ++curves;
    }
    int curves = 0;

private:
    SSize m_size;
};

class PlotSuite : public MeterSuite
{
protected:
    CtrlPlot* AddPlot(const SRect& rect = SRect(0, 0, 100, 50))
    {
        auto plot = Make<CtrlPlot>();
        // The listener is a member of this class and is destroyed before the base's members.
        // TearDown has dropped the root by then, so no plot held by the root outlives it.
        plot->Init(0, rect, root.Get(), &listener);
        return plot.Get();
    }
    static VObjectRef<VFloatVector> Vector(const std::vector<float>& values)
    {
        auto vector = Make<VFloatVector>(0u);
        vector->SetElements(values.data(), static_cast<uint32_t>(values.size()));
        return vector;
    }
    // Values evenly spaced from 0 to 1: Ramp(4) gives 0, 1/3, 2/3, 1. It needs n of at least 2,
    // since n = 1 would divide zero by zero.
    static VObjectRef<VFloatVector> Ramp(int n)
    {
        std::vector<float> values;
        for (int i = 0; i < n; ++i)
            values.push_back(static_cast<float>(i) / static_cast<float>(n - 1));
        return Vector(values);
    }
    RecordingListener listener;
};

TEST_F(PlotSuite, ALongCurveIsDrawnInChunksThatShareTheirEndPoints)
{
    CtrlPlot* plot = AddPlot();
    auto xs = Ramp(600);
    auto ys = Ramp(600);
    VObjectRef<VColour> green(new VColour(0, 128, 0, 255, nullptr), true);
    plot->SetXVector(xs.Get());
    plot->AddYVector(ys.Get(), green.Get());
    CurveContext context;
    plot->Draw(context);
    // A chunk holds at most 256 points and repeats the last point of the one before, so that no
    // gap shows between them: 256, then 255 new, then 89 new, which makes 600. The third chunk has
    // 90 with its repeated point.
    ASSERT_EQ(3u, context.curves.size());
    EXPECT_EQ(256u, context.curves[0].size());
    EXPECT_EQ(256u, context.curves[1].size());
    EXPECT_EQ(90u, context.curves[2].size());
    EXPECT_EQ(context.curves[0].back(), context.curves[1].front());
    EXPECT_EQ(context.curves[1].back(), context.curves[2].front());
    // (0, 0) at the bottom left, (1, 1) at the top right.
    EXPECT_EQ(std::make_pair(0.0f, 50.0f), context.curves[0].front());
    EXPECT_EQ(std::make_pair(100.0f, 0.0f), context.curves[2].back());
    EXPECT_EQ(3, CountPrefixed(context.Calls(), "DrawAAPolyLineFloat"));
    // Without a style the line is solid and 3 wide. The curve's colour is the one given with its Y
    // vector.
    EXPECT_NE(std::string::npos, context.CallsNamed("DrawAAPolyLineFloat")[0].find("#008000ff, 0, 3)"));
}

TEST_F(PlotSuite, TheInsetNarrowsThePlottingRectangleAndAShortYVectorGoesOnAtZero)
{
    CtrlPlot* plot = AddPlot();
    auto style = Make<CtrlPlotStyle>();
    // The inset leaves x from 5 to 95 and y from 5 to 45. The point (0, 1) maps to (5, 5). The X
    // vector decides the length, so the two missing Y values count as 0 and lie on the bottom edge
    // at 45.
    style->m_liPlotRectInset = 5;
    style->m_liLineWidth = 2;
    plot->SetStyle(style.Get());
    auto xs = Vector({0.0f, 0.5f, 1.0f});
    auto ys = Vector({1.0f});
    VObjectRef<VColour> blue(new VColour(0, 0, 255, 255, nullptr), true);
    plot->SetXVector(xs.Get());
    plot->AddYVector(ys.Get(), blue.Get());
    CurveContext context;
    plot->Draw(context);
    ASSERT_EQ(1u, context.curves.size());
    const std::vector<std::pair<float, float>> expected = {{5.0f, 5.0f}, {50.0f, 45.0f}, {95.0f, 45.0f}};
    EXPECT_EQ(expected, context.curves[0]);
}

TEST_F(PlotSuite, VectorsChangeSilentlyWhileRangesRedrawAndANullColourAddsNothing)
{
    CtrlPlot* plot = AddPlot(SRect(10, 20, 100, 50));
    auto xs = Ramp(4);
    // Drops what adding the plot asked for, so the empty list checked below speaks for the vector
    // calls alone.
    root->invalidated.clear();
    plot->SetXVector(xs.Get());
    plot->AddYVector(xs.Get(), nullptr);
    EXPECT_EQ(0, plot->CurveCount());
    VObjectRef<VColour> red(new VColour(255, 0, 0, 255, nullptr), true);
    plot->AddYVector(xs.Get(), red.Get());
    // The same vector may be added twice and makes two curves. Nothing looks for duplicates.
    plot->AddYVector(xs.Get(), red.Get());
    EXPECT_EQ(2, plot->CurveCount());
    plot->ClearYVectors();
    EXPECT_EQ(0, plot->CurveCount());
    EXPECT_TRUE(root->invalidated.empty());
    // Each range setter asks for a redraw of its own, which gives two rectangles. After changing
    // vectors the caller has to ask for the redraw.
    plot->SetYAxisRange(-1.0, 1.0);
    plot->SetXAxisRange(0.0, 2.0);
    EXPECT_EQ(2u, root->invalidated.size());

    // A press tells the listener and still reaches the parent.
    EXPECT_FALSE(plot->OnMouseLButtonDown(SPoint(3, 4), 1));
    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kMouseLBD, listener.events[0].id);
}

TEST_F(PlotSuite, AnEmptyAxisRangeDrawsNoCurveAndOverflowingValuesNeverReachTheContext)
{
    CtrlPlot* plot = AddPlot();
    auto xs = Ramp(10);
    VObjectRef<VColour> red(new VColour(255, 0, 0, 255, nullptr), true);
    plot->SetXVector(xs.Get());
    plot->AddYVector(xs.Get(), red.Get());
    // The second and third cases have a range of zero width. The last x range is not empty, but 1
    // / 1e-45 is far above the largest float, about 3.4e38, so it has to be treated like an empty
    // one.
    const struct
    {
        double xMin, xMax, yMin, yMax;
        size_t curves;
    } cases[] = {
        {0.0, 1.0, 0.0, 1.0, 1},
        {0.5, 0.5, 0.0, 1.0, 0},
        {0.0, 1.0, 2.0, 2.0, 0},
        {0.0, 1e-45, 0.0, 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xMax);
        plot->SetXAxisRange(c.xMin, c.xMax);
        plot->SetYAxisRange(c.yMin, c.yMax);
        CurveContext context;
        plot->Draw(context);
        EXPECT_EQ(c.curves, context.curves.size());
    }
    // Values so large that the mapping overflows are left out of the curve.
    plot->SetXAxisRange(0.0, 1.0);
    plot->SetYAxisRange(0.0, 1.0);
    // Times the plot's height of 50, the value 3e38 no longer fits a float. That one point is
    // dropped and the other nine stay together in a single curve.
    auto huge = Vector({0.0f, 3e38f, 1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    // AddYVector appends, so the old curve must go first or two curves would be drawn.
    plot->ClearYVectors();
    plot->AddYVector(huge.Get(), red.Get());
    CurveContext context;
    plot->Draw(context);
    ASSERT_EQ(1u, context.curves.size());
    EXPECT_EQ(9u, context.curves[0].size());
}

TEST_F(PlotSuite, DrawingAllocatesNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counting in this build";
    CtrlPlot* plot = AddPlot();
    auto xs = Ramp(1000);
    VObjectRef<VColour> red(new VColour(255, 0, 0, 255, nullptr), true);
    plot->SetXVector(xs.Get());
    plot->AddYVector(xs.Get(), red.Get());
    plot->AddYVector(xs.Get(), red.Get());
    SilentContext context;
    // One drawing beforehand, so that anything set up on first use is done before allocations are
    // counted.
    plot->Draw(context);
    context.curves = 0;
    EXPECT_NO_ALLOCATION(plot->Draw(context));
    // Each chunk after the first adds 255 new points, so 1000 points take 256 + 255 + 255 + 234,
    // four chunks. Two curves make eight, which also shows that the measured drawing really drew.
    EXPECT_EQ(8, context.curves);
}

} // namespace meterplottest
