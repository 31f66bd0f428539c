// The visualiser on the real instrument: its lock rules and texts, when the
// tick redraws, what the snapshot holds while a hit sounds, how each picture
// is laid out on a recording context, and every target drawn on a real
// image surface (written to PNG) with the curve where its values put it.

#include "SynthPanelFixture.h"

#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"

#include "model/voice/Oscillator.h"
#include "model/voice/SH101Filter.h"
#include "model/voice/StateVariableFilter.h"
#include "synth_editor/VizPanel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace VizPanelTests_ {

using brontel::test::SynthPanelFixture;

namespace {

// The panel's size in most tests. The expected call texts spell out numbers that follow from it,
// such as 99 for the bottom row and 250 in the clip rectangle, so a change here means changing
// them as well.
constexpr int kWidth = 250;
constexpr int kHeight = 100;

// Counts the invalidations a watched child sends up.
class InvalidationCounter : public VCtrl::CtrlPanel
{
public:
    using CtrlPanel::Invalidate;
    // The null test matters while watched is still null: without it a call that names no control
    // would match. The base is called in either case, so the invalidation travels on as it would
    // without the counter.
    void Invalidate(const SRect& rect, VCtrl::Ctrl* control) override
    {
        if (control != nullptr && control == watched)
            ++count;
        CtrlPanel::Invalidate(rect, control);
    }
    // The fixture sets this after the panel's Init, so what the panel sends up while it is being
    // initialised is not counted. It is a plain pointer; the fixture's m_viz holds the reference.
    VCtrl::Ctrl* watched = nullptr;
    int count = 0;
};

// A recording context that also keeps each anti-aliased poly-line's points.
class PlotRecorder : public drawtest::RecordingGraphicsContext
{
public:
    // Holds copies of the points, because the arrays belong to the caller and need not outlive the
    // call. Both lists have the same length, the count passed in.
    struct Line
    {
        std::vector<float> xs;
        std::vector<float> ys;
        SColour colour;
        float width = 0.0f;
    };
    void DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour, VCtrl::eLineStyle style,
                             float lineWidth) override
    {
        Line line;
        line.xs.assign(xs, xs + count);
        line.ys.assign(ys, ys + count);
        line.colour = colour;
        line.width = lineWidth;
        lines.push_back(line);
        // The call is passed on so that the base's own record stays complete; the test of an empty
        // curve looks there and not in lines.
        RecordingGraphicsContext::DrawAAPolyLineFloat(xs, ys, count, colour, style, lineWidth);
    }
    std::vector<Line> lines;
};

// What one draw recorded, kept after its context goes.
struct Drawing
{
    std::vector<std::string> calls;
    std::vector<PlotRecorder::Line> lines;
    // The opening bracket is part of the comparison, so DrawLine does not pick up a longer name
    // that starts alike. The order of drawing is kept, which the checks on the first and last line
    // depend on.
    std::vector<std::string> CallsNamed(const std::string& name) const
    {
        std::vector<std::string> named;
        for (const std::string& call : calls)
            if (call.compare(0, name.size() + 1, name + "(") == 0)
                named.push_back(call);
        return named;
    }
};

// Maps a curve value to a row, leaving 2 pixels free at the top and bottom: at height 100 a value
// of 1 gives 2, 0.5 gives 50 and 0 gives 98. The height defaults to that of the fixture's panel.
float YOf(float v, int height = kHeight)
{
    return static_cast<float>(height - 4) * (1.0f - v) + 2.0f;
}

class VizPanelTest : public SynthPanelFixture
{
protected:
    // The base runs first because the parent and the instrument come from it. The counter is
    // placed between parent and panel so that the panel's invalidations pass through it. The panel
    // is made from its class record by name, and gets the instrument as its delegate after Init.
    void SetUp() override
    {
        SynthPanelFixture::SetUp();
        m_counter = VObjectRef<InvalidationCounter>(new InvalidationCounter(), true);
        m_counter->Init(99, SRect(0, 0, 800, 400), m_parent.Get(), nullptr);
        VClass* record = VClass::ClassForClassName("VizPanel");
        ASSERT_NE(nullptr, record);
        m_viz = VObjectRef<VizPanel>(dynamic_cast<VizPanel*>(static_cast<VCtrl::Ctrl*>(record->NewInstance())), true);
        ASSERT_NE(nullptr, m_viz.Get());
        m_viz->Init(0, SRect(10, 10, kWidth, kHeight), m_counter.Get(), nullptr);
        m_viz->SetDelegate(m_kriel);
        m_counter->watched = m_viz.Get();
        m_current = m_kriel->GetCurrentEngineIndex();
    }
    void TearDown() override
    {
        // The reverse of SetUp: each child leaves its parent before its reference is dropped, the
        // panel before the counter, and both before the base's own teardown.
        m_counter->RemoveChild(m_viz.Get());
        m_viz = VObjectRef<VizPanel>();
        m_parent->RemoveChild(m_counter.Get());
        m_counter = VObjectRef<InvalidationCounter>();
        SynthPanelFixture::TearDown();
    }
    // Whether one tick invalidated the panel.
    bool Tick()
    {
        // Comparing the counts makes several invalidations within one tick read as a single
        // redraw.
        const int before = m_counter->count;
        m_viz->ATC_Tick();
        return m_counter->count != before;
    }
    // Writes the base value into the engine without calling the panel, so a redraw in the next
    // tick shows that the tick itself found the change.
    void SetBase(Engine::EEngineParameters parameter, float value)
    {
        EngineAt(m_current)->SetEngineParameter(parameter, ModulationSources::e_actual, value);
    }
    // The panel showing a target with its snapshot taken.
    void Show(VizPanel::EVizTargets target)
    {
        // A locked panel ignores SetVizTarget, so the lock has to go first. The tick comes last
        // because it takes the snapshot that the tests read; values set with SetBase must
        // therefore be in place before Show is called.
        m_viz->Unlock();
        m_viz->SetVizTarget(target);
        Tick();
    }
    Drawing Drawn()
    {
        // The context lives only for this call, so its calls and lines are copied out. Its size is
        // taken from the panel, which gives a resized panel a matching context.
        PlotRecorder context;
        context.SetContextSize(SSize(m_viz->Width(), m_viz->Height()));
        m_viz->Draw(context);
        return Drawing{context.Calls(), context.lines};
    }
    static std::string Hex(const SColour& c)
    {
        // Red, green, blue and alpha as two lower-case hex digits each, the same form as in the
        // recorded call texts; an alpha of 80 ends in 50. The nine characters and the terminator
        // fit in the 16.
        char text[16];
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.iRed(), c.iGreen(), c.iBlue(), c.iAlpha());
        return text;
    }

    VObjectRef<InvalidationCounter> m_counter;
    VObjectRef<VizPanel> m_viz;
    int m_current = 0;
};

TEST_F(VizPanelTest, LockingKeepsTheTargetAndNamesIt)
{
    EXPECT_STREQ("Currently unlocked", m_viz->GetLockTargetAsString());
    // Uses up any redraw a new panel still owes, so that the next one can only come from the lock.
    Tick();
    m_viz->LockToVizTarget(VizPanel::e_filter);
    EXPECT_TRUE(m_viz->IsLocked());
    EXPECT_STREQ("Currently locked to filter", m_viz->GetLockTargetAsString());
    EXPECT_TRUE(Tick()) << "locking to another target draws it";
    // While locked, another target is refused outright: the filter stays, no change is marked and
    // the next tick is quiet. The refused target is not kept for later either, as the check after
    // Unlock shows.
    m_viz->SetVizTarget(VizPanel::e_ampEnvelope);
    EXPECT_EQ(VizPanel::e_filter, m_viz->GetVizTarget());
    EXPECT_FALSE(m_viz->HasTargetChanged());
    EXPECT_FALSE(Tick());
    m_viz->LockToVizTarget(VizPanel::e_filter);
    EXPECT_FALSE(m_viz->HasTargetChanged());
    EXPECT_FALSE(Tick()) << "locking to the target shown draws nothing new";
    m_viz->Unlock();
    EXPECT_STREQ("Currently unlocked", m_viz->GetLockTargetAsString());
    EXPECT_EQ(VizPanel::e_filter, m_viz->GetVizTarget());

    // The loop casts the index to a target, so the order of these texts must follow the target
    // numbers 0 to 16.
    const char* const texts[] = {
        "oscillator", "harmonics", "noise", "pre-distortion", "filter", "post-distortion", "sample and hold", "LFO 1",
        "LFO 2", "global LFO 1", "global LFO 2", "fast envelope", "slow envelope", "amp envelope", "input transformer",
        "output", "mixer"};
    for (int target = 0; target < 17; ++target) {
        m_viz->LockToVizTarget(static_cast<VizPanel::EVizTargets>(target));
        EXPECT_EQ(std::string("Currently locked to ") + texts[target], m_viz->GetLockTargetAsString());
    }
    // 17 is the first number after the named targets. For it and for the higher ones the text
    // falls back to unlocked, although a lock was asked for.
    for (int target : {17, 18, 40}) {
        m_viz->LockToVizTarget(static_cast<VizPanel::EVizTargets>(target));
        EXPECT_STREQ("Currently unlocked", m_viz->GetLockTargetAsString()) << target;
    }
}

TEST_F(VizPanelTest, TheTickRedrawsOnlyWhenTheTargetsPictureCanHaveChanged)
{
    struct Row
    {
        const char* what;
        int target;
        int parameter; // -1: none; -2: the repeat count
        float change;
        bool redraw;
    };
    // The rows set a value the picture depends on against one it does not: LFO 2 answers to its
    // own phase but not to the rate of LFO 1. The noise, sample and hold, global LFO and mixer
    // rows change nothing and still expect a redraw.
    const Row rows[] = {
        {"oscillator, its shape", 0, Engine::e_asymmetry, 0.1f, true},
        {"oscillator, the cutoff", 0, Engine::e_filterCutoff, 0.1f, false},
        {"harmonics, the peak", 1, Engine::e_peak, 0.1f, true},
        {"filter, the cutoff", 4, Engine::e_filterCutoff, 0.1f, true},
        {"filter, its type", 4, Engine::e_filterType, 0.3f, true},
        {"filter, the drive", 4, Engine::e_filterDrive, 0.1f, false},
        {"filter, unchanged", 4, -1, 0.0f, false},
        {"LFO 2, its phase", 8, Engine::e_lfo2Phase, 0.1f, true},
        {"LFO 2, LFO 1's rate", 8, Engine::e_lfo1Rate, 0.1f, false},
        {"amp envelope, its decay", 13, Engine::e_ampEnvDecay, 0.1f, true},
        {"noise", 2, -1, 0.0f, true},
        {"sample and hold", 6, -1, 0.0f, true},
        {"global LFO 1", 9, -1, 0.0f, true},
        {"global LFO 2", 10, -1, 0.0f, true},
        {"mixer", 16, -1, 0.0f, true},
        {"output, the level", 15, Engine::e_outputLevel, 0.1f, false},
        {"none, the cutoff", 17, Engine::e_filterCutoff, 0.1f, false},
        {"repeats, a count moved by 1e-6", 14, -2, 1e-6f, true},
        {"repeats, a count moved by less", 14, -2, 0.5e-6f, false},
        {"repeats, the cutoff", 14, Engine::e_filterCutoff, 0.1f, false},
    };
    Engine* engine = EngineAt(m_current);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        engine->SetTransformerCount(0.5f);
        // A detour through another target, 17 for the oscillator and 0 for the rest, makes the
        // row's target count as new even if it was already shown, as it is when the four filter
        // rows follow one another.
        m_viz->SetVizTarget(static_cast<VizPanel::EVizTargets>(row.target == 0 ? 17 : 0));
        m_viz->SetVizTarget(static_cast<VizPanel::EVizTargets>(row.target));
        EXPECT_TRUE(Tick()) << "a new target draws once";
        // Left unchecked because the answer depends on the row. It lets the panel take in the
        // present values before the change is made.
        Tick();
        if (row.parameter >= 0) {
            const float base = engine->GetEngineParameter(static_cast<Engine::EEngineParameters>(row.parameter),
                                                          ModulationSources::e_actual);
            // The value moves towards the middle so that one at either end has room: with a change
            // of 0.1, 1.0 becomes 0.9 and 0.0 becomes 0.1.
            SetBase(static_cast<Engine::EEngineParameters>(row.parameter), base > 0.5f ? base - row.change
                                                                                       : base + row.change);
        } else if (row.parameter == -2) {
            // In float, 0.5 + 1e-6 lands 17 steps of 2^-24 above 0.5, about 1.013e-6, and so
            // reaches the bound. With 0.5e-6 it is 8 steps, about 4.8e-7, and stays below it.
            engine->SetTransformerCount(0.5f + row.change);
        }
        EXPECT_EQ(row.redraw, Tick());
        // A second redraw is expected only from rows that redraw without a parameter. For a
        // changed value the first tick has already taken it in, so the second finds no difference.
        EXPECT_EQ(row.redraw && row.parameter == -1, Tick()) << "and once the change is seen, not again";
    }
}

TEST_F(VizPanelTest, TheSnapshotFollowsASoundingVoiceOfTheCurrentDrum)
{
    Engine* engine = EngineAt(m_current);
    ClearModulation(m_current);
    // Full hold and decay are meant to keep the voice sounding through the whole loop, and the
    // assertion inside checks that they do. Once no voice plays, the snapshot holds base values.
    SetBase(Engine::e_ampEnvHold, 1.0f);
    SetBase(Engine::e_ampEnvDecay, 1.0f);
    SetBase(Engine::e_filterCutoff, 0.5f);
    SetBase(Engine::e_lfo1Rate, 0.7f);
    // Source 5 moves the cutoff of the voice, so the voice's value leaves 0.5 while the base value
    // stays there. The two can then be told apart at the end.
    SetDepth(m_current, Engine::e_filterCutoff, 5, 0.4f);
    Show(VizPanel::e_filter);
    float base[Engine::kNumberOfEngineParameters];
    engine->GetAllActualParameters(base);
    EXPECT_TRUE(std::equal(base, base + Engine::kNumberOfEngineParameters, m_viz->Snapshot()))
        << "no voice: the base values";

    Block(kBlock, {Midi(0, 0x90, static_cast<unsigned char>(36 + m_current), 120)});
    // This tick takes the step from the base values to the voice's and is not counted, so the six
    // redraws below come from the modulation alone.
    Tick();
    int redraws = 0;
    std::vector<float> cutoffs;
    for (int i = 0; i < 6; ++i) {
        Block(4 * kBlock);
        ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(m_current));
        redraws += Tick() ? 1 : 0;
        cutoffs.push_back(m_viz->Snapshot()[Engine::e_filterCutoff]);
    }
    EXPECT_EQ(6, redraws) << "the modulated cutoff moves the picture on every tick";
    // Two different values rule out a snapshot frozen at the start of the note, and the comparison
    // with 0.5 rules out the base value.
    EXPECT_NE(cutoffs.front(), cutoffs.back());
    EXPECT_NE(0.5f, cutoffs.back());
}

TEST_F(VizPanelTest, TheCurvePlotSpreadsOrSamplesItsValuesOverTheWidth)
{
    struct Row
    {
        int values;
        std::vector<std::pair<int, int>> pixelToValue;
    };
    // With fewer values than pixels each gets a whole number of pixels and the last one fills the
    // rest: 250 / 100 is 2, so value 99 runs from pixel 198 to 249; 250 / 3 is 83, so pixel 249
    // stays with value 2. With more values a fixed step is used: 1000 / 250 is 4, so pixel 249
    // shows value 996. Equal counts map one to one.
    const Row rows[] = {
        {100, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {198, 99}, {199, 99}, {200, 99}, {249, 99}}},
        {1000, {{0, 0}, {1, 4}, {2, 8}, {249, 996}}},
        {250, {{0, 0}, {7, 7}, {249, 249}}},
        {3, {{0, 0}, {82, 0}, {83, 1}, {165, 1}, {166, 2}, {249, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.values);
        PlotRecorder context;
        std::vector<float>& curve = m_viz->Curve();
        curve.clear();
        // A rising ramp gives each index a value of its own, so a wrong index shows up as a wrong
        // height.
        for (int i = 0; i < row.values; ++i)
            curve.push_back(static_cast<float>(i) / static_cast<float>(row.values));
        // The plot reads whatever Curve() holds, so filling that directly is enough and no target
        // or tick is needed.
        m_viz->PlotYPositions(context);
        ASSERT_EQ(1u, context.lines.size());
        const PlotRecorder::Line& line = context.lines[0];
        ASSERT_EQ(static_cast<size_t>(kWidth), line.ys.size());
        EXPECT_EQ("#81bde2ff", Hex(line.colour));
        EXPECT_FLOAT_EQ(3.0f, line.width);
        for (const auto& [pixel, value] : row.pixelToValue) {
            EXPECT_FLOAT_EQ(static_cast<float>(pixel), line.xs[static_cast<size_t>(pixel)]);
            EXPECT_FLOAT_EQ(YOf(curve[static_cast<size_t>(value)]), line.ys[static_cast<size_t>(pixel)]) << pixel;
        }
    }
    // An empty curve has no last value to stretch over the width, so the context must not be
    // touched at all.
    PlotRecorder empty;
    m_viz->Curve().clear();
    m_viz->PlotYPositions(empty);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST_F(VizPanelTest, TheEmphasisedPartialIsAFilledRectangleAndTheOthersFadedQuadrilaterals)
{
    SetBase(Engine::e_stretch, 0.5f);
    SetBase(Engine::e_tilt, 0.5f);
    struct Row
    {
        float peak;
        int emphasised;
    };
    for (const Row& row : {Row{0.5f, 4}, Row{0.07f, 0}}) {
        SCOPED_TRACE(row.peak);
        SetBase(Engine::e_peak, row.peak);
        Show(VizPanel::e_harmonics);
        const Drawing context = Drawn();
        const std::vector<std::string> rects = context.CallsNamed("DrawRectSolid");
        const std::vector<std::string> quads = context.CallsNamed("DrawPolyLineSolid");
        const std::vector<std::string> stems = context.CallsNamed("DrawLine");
        ASSERT_EQ(1u, rects.size());
        // There are eight partials: one rectangle for the emphasised one, seven quadrilaterals for
        // the others, and a stem for each of the eight.
        EXPECT_EQ(7u, quads.size());
        ASSERT_EQ(8u, stems.size());
        // Spacing (250 - 10) / 8 = 30, stretched by half: bars of 15 from x = 8.
        const int left = 8 + 15 * row.emphasised;
        // A result of 0 means that the text begins with this call, so only the left edge is fixed:
        // 8 + 60 = 68 for partial 4 and 8 for partial 0. The remaining coordinates are left open.
        EXPECT_EQ(0u, rects[0].find("DrawRectSolid(" + std::to_string(left) + ", ")) << rects[0];
        EXPECT_NE(std::string::npos, rects[0].find("#c8e6f087")) << "highlight at alpha 135: " << rects[0];
        for (const std::string& quad : quads)
            EXPECT_NE(std::string::npos, quad.find("#81bde25a")) << "curve colour at alpha 90: " << quad;
        for (int i = 0; i < 8; ++i) {
            const std::string& stem = stems[static_cast<size_t>(i)];
            EXPECT_EQ(0u, stem.find("DrawLine(" + std::to_string(8 + 15 * i) + ", 99, ")) << stem;
            EXPECT_NE(std::string::npos, stem.find(i == row.emphasised ? "#c8e6f0ff, 0, 3)" : "#81bde2ff, 0, 3)"))
                << stem;
        }
        EXPECT_TRUE(context.lines.empty()) << "no curve plot over the bars";
    }
}

TEST_F(VizPanelTest, TheFilterTypeChoosesTheModelWhoseResponseIsDrawn)
{
    SetBase(Engine::e_filterCutoff, 0.4f);
    SetBase(Engine::e_filterRes, 0.8f);
    SetBase(Engine::e_filterMode, 0.0f);
    struct Row
    {
        float type;
        bool stateVariable;
    };
    // The two values sit on either side of the switch, and 0.5 itself already belongs to the state
    // variable filter.
    for (const Row& row : {Row{0.49f, false}, Row{0.5f, true}}) {
        SCOPED_TRACE(row.type);
        SetBase(Engine::e_filterType, row.type);
        Show(VizPanel::e_filter);
        std::vector<float> positions(kWidth);
        std::vector<float> levels(kWidth);
        // The display functions fill two rows, and only the levels are compared below. Both models
        // get the same snapshot entries, 23 to 25, read after Show, so the type alone decides
        // which curve is expected.
        float* rows[2] = {positions.data(), levels.data()};
        const float* p = m_viz->Snapshot();
        if (row.stateVariable)
            StateVariableFilter::GetDisplayVisualization(rows, kWidth, p[23], p[24], p[25]);
        else
            SH101Filter::GetDisplayVisualization(rows, kWidth, p[23], p[24], p[25]);
        const Drawing context = Drawn();
        ASSERT_EQ(1u, context.lines.size());
        ASSERT_EQ(static_cast<size_t>(kWidth), context.lines[0].ys.size());
        // Every tenth column is compared. The expression is the same mapping as in YOf: a level of
        // 1 lies at row 2 and a level of 0 at row 98.
        for (int i = 0; i < kWidth; i += 10)
            EXPECT_FLOAT_EQ((1.0f - levels[static_cast<size_t>(i)]) * (kHeight - 4) + 2.0f,
                            context.lines[0].ys[static_cast<size_t>(i)])
                << i;
    }
}

TEST_F(VizPanelTest, TheNoiseTracesMirrorEachOtherAndPartAsTheStereoWidthFalls)
{
    // Silent noise: every curve value is the middle, 0.5.
    SetBase(Engine::e_noiseLevel, 0.0f);
    for (float width : {1.0f, 0.6f, 0.0f}) {
        SCOPED_TRACE(width);
        SetBase(Engine::e_noiseWidth, width);
        Show(VizPanel::e_noise);
        const Drawing context = Drawn();
        ASSERT_EQ(3u, context.lines.size()) << "the colour's response, then the two traces";
        EXPECT_EQ("#81bde2ff", Hex(context.lines[0].colour));
        // The offset draws both traces towards the middle. With width 1 it is 0, and the values
        // 0.75 and 0.25 lie at rows 26 and 74; with 0.6 it is 0.1 and they lie at 35.6 and 64.4;
        // with 0 it is 0.25 and both fall on row 50.
        const float o = (1.0f - width) * 0.25f;
        for (size_t t = 1; t < 3; ++t) {
            EXPECT_EQ("#81bde250", Hex(context.lines[t].colour)) << "traces at alpha 80";
            ASSERT_EQ(static_cast<size_t>(kWidth), context.lines[t].ys.size());
        }
        for (size_t i = 0; i < static_cast<size_t>(kWidth); i += 25) {
            EXPECT_NEAR(YOf((0.5f + 1.0f) / 2.0f - o), context.lines[1].ys[i], 1e-4);
            EXPECT_NEAR(YOf((1.0f - 0.5f) / 2.0f + o), context.lines[2].ys[i], 1e-4);
        }
    }
    // The traces use a lowered alpha. If it stayed in the curve colour, the next picture's curve
    // would be faded too.
    EXPECT_EQ("#81bde2ff", Hex(m_viz->CurveColour())) << "the colour comes back after the picture";
}

TEST_F(VizPanelTest, RepeatsAndTheGlobalLFOsMarkersFollowTheirLayout)
{
    // A count of 0 leaves a single line at x = 4, from row 8 down to 96, with no repeats, no
    // dashed line and no curve.
    EngineAt(m_current)->SetTransformerCount(0.0f);
    Show(VizPanel::e_inputTransformer);
    const Drawing none = Drawn();
    EXPECT_EQ((std::vector<std::string>{"DrawLine(4, 8, 4, 96, #c8e6f0ff, 0, 3)"}), none.CallsNamed("DrawLine"));
    EXPECT_TRUE(none.lines.empty());

    EngineAt(m_current)->SetTransformerCount(0.5f);
    Show(VizPanel::e_inputTransformer);
    const std::vector<std::string> lines = Drawn().CallsNamed("DrawLine");
    // The first line, at least one repeat and the dashed line. This stops the test on failure
    // because front and back below need a filled list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("DrawLine(4, 8, 4, 96, #c8e6f0ff, 0, 3)", lines.front());
    EXPECT_NE(std::string::npos, lines.back().find("#c8e6f050, 1, 2)")) << "the dashed line: " << lines.back();
    // The bounds leave out the first line and the dashed one at the end. For the repeats only the
    // foot at row 96, the colour and the last two numbers are fixed; their place and height are
    // left open.
    for (size_t j = 1; j + 1 < lines.size(); ++j)
        EXPECT_NE(std::string::npos, lines[j].find(", 96, #81bde2ff, 0, 2)")) << lines[j];

    // The instrument reports its global LFOs at position 0: the marker's column starts at -1.
    Show(VizPanel::e_globalLFO1);
    // The marker is the curve drawn a second time in the highlight colour, with the clip narrowed
    // to two columns. The equal heights checked below prove this, so the marker lies on the curve
    // wherever its column is.
    const Drawing lfo = Drawn();
    EXPECT_EQ((std::vector<std::string>{"SetClipRect(0, 0, 250, 100)", "SetClipRect(-1, 0, 2, 100)"}),
              lfo.CallsNamed("SetClipRect"));
    ASSERT_EQ(2u, lfo.lines.size());
    EXPECT_EQ("#81bde2ff", Hex(lfo.lines[0].colour));
    EXPECT_EQ("#c8e6f0ff", Hex(lfo.lines[1].colour));
    EXPECT_EQ(lfo.lines[0].ys, lfo.lines[1].ys);

    for (int target : {VizPanel::e_output, VizPanel::e_none}) {
        Show(static_cast<VizPanel::EVizTargets>(target));
        const Drawing empty = Drawn();
        EXPECT_TRUE(empty.lines.empty()) << target;
        EXPECT_TRUE(empty.CallsNamed("DrawLine").empty()) << target;
    }
}

TEST_F(VizPanelTest, APanelWidenedAfterItsStartDrawsOverItsWholeWidth)
{
    m_viz->SetRect(10, 10, 400, kHeight);
    // The buffer has to follow the panel's new width, since each curve now needs 400 points
    // instead of the 250 it had after Init.
    EXPECT_EQ(400u, m_viz->BufferWidth());
    for (int target = 0; target < VizPanel::kNumberOfTargets; ++target) {
        SCOPED_TRACE(target);
        Show(static_cast<VizPanel::EVizTargets>(target));
        const Drawing context = Drawn();
        // A target that draws no poly-line, such as the harmonics, passes through this loop
        // without a check.
        for (const PlotRecorder::Line& line : context.lines)
            EXPECT_EQ(400u, line.ys.size());
    }
    // Narrowing after widening: the number of points follows the present width of 120 and not the
    // 400 that went before.
    m_viz->SetRect(10, 10, 120, kHeight);
    Show(VizPanel::e_oscillator);
    const Drawing narrow = Drawn();
    ASSERT_EQ(1u, narrow.lines.size());
    EXPECT_EQ(120u, narrow.lines[0].ys.size());
}

TEST_F(VizPanelTest, EveryTargetDrawsOnAnImageAndTheCurvesLieWhereTheirValuesPutThem)
{
    // The folder's name comes from the build as a macro. The result of mkdir is ignored because a
    // folder that already exists will do; one that could not be made shows up below as a failed
    // PNG write.
    const std::string folder = TVK_SYNTH_EDITOR_SHOTS;
    ::mkdir(folder.c_str(), 0755);
    SetBase(Engine::e_filterCutoff, 0.45f);
    SetBase(Engine::e_filterRes, 0.6f);
    // 0.8 lies above the switch at 0.5, so the panel draws the state variable filter, the model
    // from which the expected curve is computed below.
    SetBase(Engine::e_filterType, 0.8f);
    EngineAt(m_current)->SetTransformerCount(0.4f);
    for (int target = 0; target < VizPanel::kNumberOfTargets; ++target) {
        SCOPED_TRACE(target);
        Show(static_cast<VizPanel::EVizTargets>(target));
        // A new surface for each target, so the painted pixels that are counted belong to this
        // picture alone.
        drawtest::PixelSurface surface(kWidth, kHeight, true);
        m_viz->Draw(surface.Context());
        // Cairo may hold drawing back, so it is flushed to the image before the pixels are read.
        cairo_surface_flush(surface.Surface());
        const std::string path = folder + "/visualiser-" + std::to_string(target) + ".png";
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface.Surface(), path.c_str()));
        const bool empty = target == VizPanel::e_output || target == VizPanel::e_none;
        EXPECT_EQ(empty, surface.PaintedPixels() == 0) << surface.PaintedPixels();
        if (target != VizPanel::e_oscillator && target != VizPanel::e_filter)
            continue;
        // The curve's expected row per column, from the display functions themselves.
        std::vector<float> expected(kWidth);
        const float* p = m_viz->Snapshot();
        if (target == VizPanel::e_oscillator) {
            std::vector<float> values;
            // Asking for as many values as there are columns makes value i belong to column i,
            // with no spreading or sampling in between.
            Oscillator::GetDisplayVisualization(p[5], p[8], p[9], p[11], p[12], p[13], values, kWidth);
            ASSERT_EQ(static_cast<size_t>(kWidth), values.size());
            for (int i = 0; i < kWidth; ++i)
                expected[static_cast<size_t>(i)] = YOf(values[static_cast<size_t>(i)]);
        } else {
            std::vector<float> positions(kWidth);
            std::vector<float> levels(kWidth);
            float* rows[2] = {positions.data(), levels.data()};
            StateVariableFilter::GetDisplayVisualization(rows, kWidth, p[23], p[24], p[25]);
            for (int i = 0; i < kWidth; ++i)
                expected[static_cast<size_t>(i)] = YOf(levels[static_cast<size_t>(i)]);
        }
        int checked = 0;
        for (int x = 1; x + 1 < kWidth; ++x) {
            const float y = expected[static_cast<size_t>(x)];
            // Columns where the curve moves two rows or more to a neighbour are left out, because
            // the line covers a tall stretch there and its centre says little about the value.
            // Both neighbours are needed, so the loop also leaves out the first and last column.
            if (std::fabs(y - expected[static_cast<size_t>(x - 1)]) >= 2.0f ||
                std::fabs(y - expected[static_cast<size_t>(x + 1)]) >= 2.0f || y < 0.0f || y >= kHeight)
                continue;
            // The line is 3 pixels wide (more on a slope): its centre is the
            // alpha-weighted middle of the column's pixels, each at its own centre.
            double weight = 0.0;
            double sum = 0.0;
            int opaque = 0;
            for (int row = 0; row < kHeight; ++row) {
                const int alpha = surface.Alpha(x, row);
                weight += alpha;
                sum += alpha * (row + 0.5);
                // The colour is judged where the line covers the pixel most, since faint edge
                // pixels carry it less exactly. Of equally opaque pixels the uppermost is kept.
                if (alpha > surface.Alpha(x, opaque))
                    opaque = row;
            }
            ASSERT_GT(weight, 0.0) << "column " << x;
            EXPECT_TRUE(drawtest::ColourNear(surface.Colour(x, opaque), m_viz->CurveColour(), 3)) << x;
            // As an example of the measured centre, full alpha on rows 40, 41 and 42 gives 41.5.
            // It may differ from the expected row by one pixel at most.
            EXPECT_LE(std::fabs(sum / weight - y), 1.0) << "column " << x;
            ++checked;
        }
        // More than 125 columns must have been measured, so the skipping above cannot quietly
        // empty the test.
        EXPECT_GT(checked, kWidth / 2);
    }
}

} // namespace

} // namespace VizPanelTests_
