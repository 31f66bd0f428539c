// What every smart control shares, on a bare control that counts its
// redraws: the values table, the tool tip by drag mode, the zones of the knob
// and the fader, and the detent of a dragged end.

#include "editor/SmartControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace SmartControlTests_ {

namespace {

// A control without a picture: redraw requests are merely counted. The using lines open the base
// class's drag and zone helpers to the tests, which can then run a drag without mouse events.
class CountingSmartControl : public SmartControl
{
public:
    void Redraw() override { ++redraws; }
    using SmartControl::FaderZone;
    using SmartControl::KnobZone;
    using SmartControl::MoveBy;
    using SmartControl::PartForDragMode;
    using SmartControl::StartDrag;
    // Writes the mode straight into the base's field, standing in for the zone choice a mouse
    // press would make.
    void SetDragMode(EDragMode mode) { m_dragMode = mode; }
    // The primary must go first, because the secondary is stored as primary plus depth at the time
    // it is set. Set(0.4, 0.3) leaves the secondary at 0.7; in the other order the depth would be
    // added to the old primary.
    void Set(float primary, float depth)
    {
        SetSmartValue(ePrimary, primary);
        SetSmartValue(eSecondary, depth);
    }
    int redraws = 0;
};

// Setting the primary leaves the secondary where it is: from 0.4 and 0.7, a new primary 0.6 still
// reads 0.7 beside it, so the depth shrinks to 0.1.
TEST(SmartControlValues, SettingAndReadingByPart)
{
    struct Case
    {
        const char* name;
        ISmartControl::EControlPartID part;
        // Read by part: an absolute position for the primary, but a distance from the primary for
        // the secondary.
        float value;
        float primary, secondary, marker;
        // A new primary redraws, and so does the marker it moves.
        int redraws;
    };
    // Each case starts from primary 0.4, depth 0.3, marker 0.4.
    const Case cases[] = {
        {"both parts change nothing", ISmartControl::ePrimaryAndSecondary, 0.9f, 0.4f, 0.7f, 0.4f, 0},
        {"a zero depth puts the secondary on the primary silently", ISmartControl::eSecondary, 0.0f, 0.4f, 0.4f,
         0.4f, 0},
        {"a depth adds to the primary unclamped", ISmartControl::eSecondary, 0.8f, 0.4f, 1.2f, 0.4f, 1},
        {"the primary takes the marker along", ISmartControl::ePrimary, 0.6f, 0.6f, 0.7f, 0.6f, 2},
        {"a primary outside the range is kept, the marker clamped", ISmartControl::ePrimary, 1.5f, 1.5f, 0.7f,
         1.0f, 2},
        {"the same primary redraws nothing", ISmartControl::ePrimary, 0.4f, 0.4f, 0.7f, 0.4f, 0},
        {"any other part sets the primary", static_cast<ISmartControl::EControlPartID>(0), 0.2f, 0.2f, 0.7f, 0.2f,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSmartControl control;
        control.Set(0.4f, 0.3f);
        // Drops the redraws caused by the starting values, so the count belongs to the one call
        // under test.
        control.redraws = 0;
        control.SetSmartValue(c.part, c.value);
        EXPECT_FLOAT_EQ(c.primary, control.GetPrimary());
        EXPECT_FLOAT_EQ(c.secondary, control.GetSecondary());
        EXPECT_FLOAT_EQ(c.marker, control.GetModulationPosition());
        EXPECT_EQ(c.redraws, control.redraws);
    }
}

TEST(SmartControlValues, GetValueGivesTheFullDepthAndTheClampedPrimary)
{
    CountingSmartControl control;
    EXPECT_EQ(0.0f, control.GetValue(ISmartControl::ePrimary)) << "nothing set yet";
    EXPECT_EQ(0.0f, control.GetValue(ISmartControl::eSecondary));
    control.Set(1.25f, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, control.GetValue(ISmartControl::eSecondary));
    EXPECT_FLOAT_EQ(1.0f, control.GetValue(ISmartControl::ePrimary));
    EXPECT_FLOAT_EQ(1.0f, control.GetValue(ISmartControl::ePrimaryAndSecondary));
    EXPECT_FLOAT_EQ(1.0f, control.GetValue(static_cast<ISmartControl::EControlPartID>(0)));
    control.Set(-0.5f, -0.25f);
    EXPECT_FLOAT_EQ(0.0f, control.GetValue(ISmartControl::ePrimary));
    // Depths may be negative: -0.5 - 0.25 is stored as -0.75, and the difference is -0.25 although
    // the primary reads as 0.
    EXPECT_FLOAT_EQ(-0.25f, control.GetValue(ISmartControl::eSecondary));
}

// The redraw count runs through the whole test, so each expected number includes the steps before
// it.
TEST(SmartControlValues, TheMarkerIsClampedAndIgnoresTinyChanges)
{
    CountingSmartControl control;
    control.SetModulationPosition(5e-7f);
    EXPECT_EQ(0.0f, control.GetModulationPosition());
    EXPECT_EQ(0, control.redraws);
    // The marker stays at 0 after clamping, yet the requested -2 differs from 0 by more than the
    // tolerance, so a redraw is counted.
    control.SetModulationPosition(-2.0f);
    EXPECT_EQ(0.0f, control.GetModulationPosition());
    EXPECT_EQ(1, control.redraws) << "a change is judged before clamping";
    control.SetModulationPosition(0.5f);
    control.SetModulationPosition(0.5f + 5e-7f);
    EXPECT_FLOAT_EQ(0.5f, control.GetModulationPosition());
    EXPECT_EQ(2, control.redraws);
    control.SetModulationPosition(3.0f);
    EXPECT_EQ(1.0f, control.GetModulationPosition());
    EXPECT_EQ(3, control.redraws);
    control.ShouldDrawSecondary(true);
    control.SetPolarState(true);
    EXPECT_TRUE(control.GetDrawSecondary());
    EXPECT_TRUE(control.GetPolarState());
    // Turning on the depth display and the polar state adds one redraw each, from 3 to 5.
    EXPECT_EQ(5, control.redraws);
}

// The stored secondary is 0.7 + 0.6 = 1.3, so the tip for the secondary shows it clamped to 1.0.
// With no drag the tip shows the primary but the part is 0. A mode outside the list gives 0 for
// both.
TEST(SmartControlValues, TheToolTipShowsTheDraggedEnd)
{
    CountingSmartControl control;
    control.Set(0.7f, 0.6f);
    const struct
    {
        SmartControl::EDragMode mode;
        float value;
        int part;
    } cases[] = {
        {SmartControl::eDragNone, 0.7f, 0},
        {SmartControl::eDragPrimary, 0.7f, ISmartControl::ePrimary},
        {SmartControl::eDragBoth, 0.7f, ISmartControl::ePrimaryAndSecondary},
        {SmartControl::eDragSecondary, 1.0f, ISmartControl::eSecondary},
        {static_cast<SmartControl::EDragMode>(7), 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        control.SetDragMode(c.mode);
        EXPECT_FLOAT_EQ(c.value, control.GetFloatValueForToolTip());
        EXPECT_EQ(c.part, CountingSmartControl::PartForDragMode(c.mode));
    }
}

// Kinds 0 and 3 share one cursor. In the table a type of -1 marks a kind that must be refused,
// here the values just outside the list, 5 and -1.
TEST(SmartControlValues, EachCursorKindSelectsItsCursor)
{
    const struct
    {
        int kind;
        int type;
    } cases[] = {{0, Cursors::AndModulateRotary}, {1, Cursors::ModulateRotary}, {2, Cursors::ModulateUpDown},
                 {3, Cursors::AndModulateRotary}, {4, Cursors::AndModulateUpDown}, {5, -1}, {-1, -1}};
    for (const auto& c : cases) {
        // Starts outside the real types and is compared only when the call reports a known kind.
        Cursors::ECursorType type = Cursors::ECursorType(-1);
        const bool known = SmartControl::CursorTypeForModCursor(static_cast<SmartControl::EModCursor>(c.kind), type);
        EXPECT_EQ(c.type >= 0, known) << c.kind;
        if (known) {
            EXPECT_EQ(c.type, type) << c.kind;
        }
    }
}

// The zone goes by distance from the centre (20, 20), not by a square: (25, 25) is about 7.1 away
// and still centre, (26, 26) is about 8.5 away and ring. Exactly 8 pixels, as at (28, 20), already
// counts as ring. The corner (0, 0) does too, so the ring has no outer edge within the control.
// Alt changes the result in the centre only.
TEST(SmartControlZones, TheKnobsRingMovesTheDepthAndItsCentreTheMainValue)
{
    CountingSmartControl knob;
    knob.Set(0.5f, 0.2f);
    const int kAlt = 4;
    // Without the depth shown every point drags both.
    EXPECT_EQ(SmartControl::eDragBoth, knob.KnobZone(0, 0, 40, 40, kAlt));
    EXPECT_EQ(SmartControl::eDragBoth, knob.KnobZone(20, 20, 40, 40, 0));
    knob.ShouldDrawSecondary(true);
    const struct
    {
        int x, y, modifiers;
        SmartControl::EDragMode zone;
    } cases[] = {
        {20, 20, 0, SmartControl::eDragBoth},      {20, 20, kAlt, SmartControl::eDragPrimary},
        {27, 20, 0, SmartControl::eDragBoth},      {28, 20, 0, SmartControl::eDragSecondary},
        {20, 12, kAlt, SmartControl::eDragSecondary}, {26, 26, 0, SmartControl::eDragSecondary},
        {25, 25, 0, SmartControl::eDragBoth},      {0, 0, 0, SmartControl::eDragSecondary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.zone, knob.KnobZone(c.x, c.y, 40, 40, c.modifiers)) << c.x << "," << c.y;
}

// A height stands for 1 - y' / 101. With the primary at 0.5 and the secondary at 0.8, y' = 30 is
// about 0.703, nearer to 0.8, so the depth is dragged. With no visible depth the distance from the
// main cap decides: y' = 32 is about 0.183 away and picks the depth, y' = 33 is about 0.173 away
// and does not.
TEST(SmartControlZones, TheFaderPicksTheNearerCapOrTheDepthFarFromTheMainCap)
{
    // A 20 x 120 fader: the caps travel L = 101 pixels, y' = y - 6.
    const int kAlt = 4;
    const struct
    {
        const char* name;
        bool shown;
        float primary, depth;
        int y, modifiers;
        SmartControl::EDragMode zone;
    } cases[] = {
        {"depth hidden", false, 0.5f, 0.3f, 0, 0, SmartControl::eDragBoth},
        {"on the main cap", true, 0.5f, 0.3f, 6 + 50, 0, SmartControl::eDragBoth},
        {"on the main cap with Alt", true, 0.5f, 0.3f, 6 + 50, kAlt, SmartControl::eDragPrimary},
        {"nearer the modulation cap", true, 0.5f, 0.3f, 6 + 30, 0, SmartControl::eDragSecondary},
        {"no visible depth, near the main cap", true, 0.5f, 0.0f, 6 + 40, 0, SmartControl::eDragBoth},
        {"no visible depth, 0.175 away", true, 0.5f, 0.0f, 6 + 32, 0, SmartControl::eDragSecondary},
        {"no visible depth, just inside 0.175", true, 0.5f, 0.0f, 6 + 33, 0, SmartControl::eDragBoth},
        {"both clamped to the top hide the depth", true, 1.2f, 0.3f, 6 - 12, 0, SmartControl::eDragBoth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSmartControl fader;
        // For the last row both ends, 1.2 and 1.5, clamp to 1, so the depth cannot be seen
        // although it is 0.3.
        fader.Set(c.primary, c.depth);
        fader.ShouldDrawSecondary(c.shown);
        EXPECT_EQ(c.zone, fader.FaderZone(10, c.y, 20, 120, c.modifiers));
    }
}

// The hold is 0.1 wide, 20 knob pixels, and is then taken off the travel. At -80 pixels the raw
// value is 0.4 and the end is still held at 0.5; at -82 it is 0.39, and adding 0.1 back gives
// 0.49, so the end leaves without a jump. At -300 the result falls below the range and is clamped
// to 0.
TEST(SmartControlDrags, ADraggedEndStopsOnTheOtherEndForTwoDetents)
{
    // The secondary dragged down from 0.8 toward the primary at 0.5, in
    // knob pixels (200 to the unit).
    const struct
    {
        int pixels;
        float secondary;
    } cases[] = {
        {0, 0.8f}, {-20, 0.7f}, {-60, 0.5f}, {-61, 0.5f}, {-70, 0.5f}, {-80, 0.5f}, {-82, 0.49f}, {-100, 0.4f},
        {-300, 0.0f},
    };
    for (const auto& c : cases) {
        CountingSmartControl knob;
        knob.Set(0.5f, 0.3f);
        knob.SetDragMode(SmartControl::eDragSecondary);
        // Records the ends as they stand now, so it has to follow Set.
        knob.StartDrag();
        knob.MoveBy(static_cast<float>(c.pixels) / 200.0f, true);
        EXPECT_NEAR(c.secondary, knob.GetSecondary(), 1e-5) << c.pixels;
        EXPECT_FLOAT_EQ(0.5f, knob.GetPrimary());
    }
    // Without the detent (a fader with Shift) the end passes straight on.
    CountingSmartControl fader;
    fader.Set(0.5f, 0.3f);
    fader.SetDragMode(SmartControl::eDragSecondary);
    // The control is reused, so each new pair of values needs its own start; otherwise the move
    // would be measured from the previous drag.
    fader.StartDrag();
    fader.MoveBy(-0.35f, false);
    EXPECT_NEAR(0.45f, fader.GetSecondary(), 1e-6);
    // The primary dragged up stops on the secondary the same way.
    fader.Set(0.2f, 0.3f);
    fader.SetDragMode(SmartControl::eDragPrimary);
    fader.StartDrag();
    fader.MoveBy(0.35f, true);
    EXPECT_NEAR(0.5f, fader.GetPrimary(), 1e-6);
    // The offset counts from the start of the drag, not from the last move: 0.2 + 0.45 - 0.1 =
    // 0.55.
    fader.MoveBy(0.45f, true);
    EXPECT_NEAR(0.55f, fader.GetPrimary(), 1e-6);
}

// Both ends are at 0, so a single end dragged by 0.1 is still within the hold on the other one and
// stays at 0. Dragging both has no end to stop on and moves each by 0.1.
TEST(SmartControlDrags, BeforeTheHoldersFirstValuesADragStartsFromZero)
{
    const struct
    {
        SmartControl::EDragMode mode;
        float primary, secondary;
    } cases[] = {
        {SmartControl::eDragBoth, 0.1f, 0.1f},
        {SmartControl::eDragPrimary, 0.0f, 0.0f},
        {SmartControl::eDragSecondary, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CountingSmartControl control;
        EXPECT_EQ(0.0f, control.GetPrimary());
        EXPECT_EQ(0.0f, control.GetSecondary());
        EXPECT_EQ(0.0f, control.GetModulationPosition());
        // A move without a press starts from the drag-start values as built.
        control.SetDragMode(c.mode);
        control.MoveBy(0.1f, true);
        EXPECT_NEAR(c.primary, control.GetPrimary(), 1e-6);
        EXPECT_NEAR(c.secondary, control.GetSecondary(), 1e-6);
    }
}

// Starts at 0.6 and 0.9, and each offset is applied to those values. At 0.8 the primary would be
// 1.4 and is clamped to 1.0; the secondary is then the clamped primary plus the depth, 1.3. At
// -0.9 the same rule gives 0 and 0.3, so the depth survives both limits.
TEST(SmartControlDrags, DraggingBothKeepsTheDepthAndClampsOnlyThePrimary)
{
    CountingSmartControl control;
    control.Set(0.6f, 0.3f);
    control.SetDragMode(SmartControl::eDragBoth);
    control.StartDrag();
    control.MoveBy(0.1f, true);
    EXPECT_NEAR(0.7f, control.GetPrimary(), 1e-6);
    EXPECT_NEAR(1.0f, control.GetSecondary(), 1e-6);
    control.MoveBy(0.3f, true);
    EXPECT_NEAR(0.9f, control.GetPrimary(), 1e-6);
    EXPECT_NEAR(1.2f, control.GetSecondary(), 1e-6) << "the secondary is not clamped";
    control.MoveBy(0.8f, true);
    EXPECT_FLOAT_EQ(1.0f, control.GetPrimary());
    EXPECT_NEAR(1.3f, control.GetSecondary(), 1e-6);
    EXPECT_NEAR(0.3f, control.GetValue(ISmartControl::eSecondary), 1e-6);
    control.MoveBy(-0.9f, true);
    EXPECT_FLOAT_EQ(0.0f, control.GetPrimary());
    EXPECT_NEAR(0.3f, control.GetSecondary(), 1e-6);
}

} // namespace

} // namespace SmartControlTests_
