// Steps and tracks: graph values and their limits, row edits, selections,
// step allocation and hand-over, copy/swap/reset, and the document forms.

#include "ModelDocumentTestSupport.h"

#include "model/Step.h"
#include "model/Track.h"

#include "core/MemoryManager.h"
#include "effects/Convertor.h"

#include "AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace StepTrackTests_ {

namespace {

using Item = Step::EStepGraphItems;

// A track of n steps in use, all allocated.
void Fill(Track& track, unsigned n)
{
    // The null second argument allocates without a memory manager. The call also sets the number
    // of steps in use to n, so a test that wants unused steps at the end calls SetNumberOfSteps
    // afterwards.
    track.AllocateSteps(n, nullptr);
}

// Values go to the steps from index 0 upwards. The list must not be longer than the track's array,
// because GetMutableStep answers an index past the end with the shared spare step, and the surplus
// values would land there unnoticed.
void SetVelocities(Track& track, std::initializer_list<float> values)
{
    int i = 0;
    for (float value : values)
        track.GetMutableStep(i++)->SetGraphStatus(Step::e_velocity, value);
}

void SwitchOn(Track& track, std::initializer_list<int> indices, bool select = false)
{
    for (int i : indices) {
        // The step has to be on before it is selected: SetStepSelectionState leaves a step that is
        // off unselected, so the reverse order would lose the selection.
        track.GetMutableStep(i)->SetStepOn();
        if (select)
            track.SetStepSelectionState(static_cast<unsigned>(i), true);
    }
}

using StepDocument = modeltest::ModelDocumentTest;
using TrackDocument = modeltest::ModelDocumentTest;

} // namespace

// ---------------------------------------------------------------------------
// Step

TEST(StepBasics, NewStepIsOffUnselectedWithDefaultGraphs)
{
    Step step;
    EXPECT_FALSE(step.IsStepOn());
    EXPECT_FALSE(step.IsSelectedInEditor());
    EXPECT_EQ(1.0f, step.GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(0.0f, step.GetGraphStatus(Step::e_repeats));
    EXPECT_EQ(1.0f, step.GetGraphStatus(Step::e_probability));
    // The graph items run from 0 to 2, so 3 is the first index past them. It reads as 0 instead of
    // touching memory behind the stored values.
    EXPECT_EQ(0.0f, step.GetGraphStatus(static_cast<Item>(3)));
    EXPECT_STREQ("Step", step.ClassName());
    // New hands the caller a reference, which has to be given back with Release, unlike the step
    // on the stack above.
    Step* made = Step::New();
    EXPECT_FALSE(made->IsStepOn());
    made->Release();
}

TEST(StepBasics, GraphValuesAreLimitedAndNaNIsRefused)
{
    Step step;
    step.SetGraphStatus(Step::e_repeats, 1.7f);
    EXPECT_EQ(1.0f, step.GetGraphStatus(Step::e_repeats));
    step.SetGraphStatus(Step::e_velocity, -0.2f);
    EXPECT_EQ(0.0f, step.GetGraphStatus(Step::e_velocity));
    // The value is moved off its default of 1 first. A NaN that was stored, limited to 0 or 1, or
    // turned into the default would then show up as something other than 0.3.
    step.SetGraphStatus(Step::e_probability, 0.3f);
    step.SetGraphStatus(Step::e_probability, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.3f, step.GetGraphStatus(Step::e_probability));
    // Items that do not exist are neither stored nor read.
    step.SetGraphStatus(static_cast<Item>(7), 0.5f);
    // A negative item checks the lower bound as well; testing only against the number of items
    // would let -1 through.
    step.SetGraphStatus(static_cast<Item>(-1), 0.5f);
    step.RevertGraphsToDefault(static_cast<Item>(9));
    EXPECT_EQ(0.0f, step.GetGraphStatus(static_cast<Item>(7)));

    // Reverting takes one item at a time: velocity goes from 0 back to 1 while probability keeps
    // its 0.3.
    step.RevertGraphsToDefault(Step::e_velocity);
    EXPECT_EQ(1.0f, step.GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(0.3f, step.GetGraphStatus(Step::e_probability));
}

TEST(StepBasics, OnOffAndEmptiness)
{
    Step step;
    // Repeats rests at 0, so 0.25 counts as a moved graph. With true, IsEmpty looks at the graphs
    // as well as the on state; with false the on state alone decides, which is why the same step
    // gives both answers.
    step.SetGraphStatus(Step::e_repeats, 0.25f);
    step.SetSelectedInEditor(true);
    EXPECT_FALSE(step.IsEmpty(true)) << "off but a graph moved";
    EXPECT_TRUE(step.IsEmpty(false));

    step.SetStepOn();
    EXPECT_EQ(0.25f, step.GetGraphStatus(Step::e_repeats)) << "switching on touches nothing else";
    EXPECT_TRUE(step.IsSelectedInEditor());
    EXPECT_FALSE(step.IsEmpty(false));

    // Switching off is not the mirror of switching on: it also drops the selection and puts the
    // graphs back to their defaults, so the step is empty even in the strict sense. A caller that
    // wants to keep the graph values must save them first.
    step.SetStepOff();
    EXPECT_FALSE(step.IsSelectedInEditor());
    EXPECT_EQ(0.0f, step.GetGraphStatus(Step::e_repeats));
    EXPECT_TRUE(step.IsEmpty(true));
}

TEST(StepBasics, ItemNamesStylesAndTargets)
{
    struct Case
    {
        const char* name;
        Item item;
    };
    // Volume is accepted as a second name for velocity, and a name that matches nothing falls back
    // to velocity. The lower-case "repeats" row is the one that proves case matters: a match that
    // ignored case would return e_repeats there, while "velocity" gives the same answer either
    // way.
    const Case kCases[] = {{"Velocity", Step::e_velocity}, {"Volume", Step::e_velocity},
                           {"Repeats", Step::e_repeats},    {"Probability", Step::e_probability},
                           {"velocity", Step::e_velocity},  {"repeats", Step::e_velocity},
                           {"", Step::e_velocity}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.item, Step::GetStepGraphItemForName(VString(c.name))) << c.name;

    EXPECT_STREQ("Velocity", Step::GetNameOfStepGraphItem(Step::e_velocity));
    EXPECT_STREQ("Repeats", Step::GetNameOfStepGraphItem(Step::e_repeats));
    EXPECT_STREQ("Probability", Step::GetNameOfStepGraphItem(Step::e_probability));
    // An unknown item yields an empty string and not a null pointer, so the result can be used as
    // a C string without a check.
    EXPECT_STREQ("", Step::GetNameOfStepGraphItem(static_cast<Item>(3)));
    EXPECT_EQ(0, Step::GetStyleOfStepGraphItem(Step::e_velocity));
    EXPECT_EQ(3, Step::GetStyleOfStepGraphItem(Step::e_repeats));
    EXPECT_EQ(0, Step::GetStyleOfStepGraphItem(static_cast<Item>(5)));
    // The range covers the three real items, one index below them and two above; the target is 1
    // for all of them.
    for (int i = -1; i < 5; ++i)
        EXPECT_EQ(1.0f, Step::GetCompressionTarget(static_cast<Item>(i)));
}

TEST(StepBasics, CopySwapAndMove)
{
    Step a;
    a.SetStepOn();
    a.SetSelectedInEditor(true);
    a.SetGraphStatus(Step::e_velocity, 0.4f);
    Step b;
    // The selection is copied along with the on state and the graphs, although it is left out of
    // the saved document.
    b.CopyFrom(a, false);
    EXPECT_TRUE(b.IsStepOn());
    EXPECT_TRUE(b.IsSelectedInEditor());
    EXPECT_EQ(0.4f, b.GetGraphStatus(Step::e_velocity));

    Step c;
    c.SetGraphStatus(Step::e_repeats, 0.9f);
    // Both directions are checked: c takes over the on state and velocity 0.4, and a receives c's
    // off state and repeats 0.9. A one-way copy would fail on a.
    c.SwapWith(a, true);
    EXPECT_TRUE(c.IsStepOn());
    EXPECT_EQ(0.4f, c.GetGraphStatus(Step::e_velocity));
    EXPECT_FALSE(a.IsStepOn());
    EXPECT_EQ(0.9f, a.GetGraphStatus(Step::e_repeats));

    Step d;
    // Moving copies the state and then leaves the source as a cleared step: off, unselected and
    // with default graphs.
    d.MoveFrom(c, false);
    EXPECT_TRUE(d.IsStepOn());
    EXPECT_TRUE(c.IsEmpty(true));
    EXPECT_FALSE(c.IsSelectedInEditor());
}

// StepDocument and TrackDocument are two names for one fixture, so the step and track tests are
// listed under separate suites while sharing the same Save, Load and Count helpers.
TEST_F(StepDocument, WritesOnlyWhatDiffersFromTheDefaults)
{
    Step step;
    // State is written even when it is false, whereas graphs at their defaults are left out. The
    // name comes from the caller, since the step does not hold its own index.
    EXPECT_EQ("<root><Step name=\"S0\" Ver=\"2\" State=\"false\" /></root>", Save(step, "S0"));
    step.SetStepOn();
    step.SetGraphStatus(Step::e_velocity, 0.5f);
    step.SetGraphStatus(Step::e_repeats, 0.25f);
    // Selecting the step must leave no trace in the expected text below.
    step.SetSelectedInEditor(true);
    EXPECT_EQ("<root><Step name=\"S4\" Ver=\"2\" State=\"true\" Velocity=\"0.5\" Repeats=\"0.25\" /></root>",
              Save(step, "S4"));
    // The distance to the default is about 5e-7, below the tolerance of 1e-6, so the attribute is
    // dropped. Reading such a document back gives exactly 1, which means tiny differences do not
    // survive a save.
    step.SetGraphStatus(Step::e_velocity, 0.9999995f);
    EXPECT_EQ(std::string::npos, Save(step).find("Velocity=")) << "within 1e-6 of the default";
}

TEST_F(StepDocument, ReadsDefaultsLimitsAndRefusesRubbish)
{
    struct Case
    {
        const char* attributes;
        bool on;
        float velocity;
        float repeats;
        float probability;
    };
    // Numbers out of range are limited: 4 becomes 1 and -1 becomes 0. Text that is not a finite
    // number gives the default instead, which shows in Repeats="inf": limiting would give 1, but 0
    // is expected. "0.5.5" is refused as a whole and not read as 0.5. An unknown version does not
    // stop the attributes from being read.
    const Case kCases[] = {
        {"State=\"true\"", true, 1.0f, 0.0f, 1.0f},
        {"State=\"true\" Velocity=\"0.5\" Repeats=\"0.75\" Probability=\"0.25\"", true, 0.5f, 0.75f, 0.25f},
        {"Velocity=\"4\" Repeats=\"-1\" Probability=\"2\"", false, 1.0f, 0.0f, 1.0f},
        {"Velocity=\"nan\" Repeats=\"inf\" Probability=\"1e300\"", false, 1.0f, 0.0f, 1.0f},
        {"Velocity=\"half\" Repeats=\"0.5.5\"", false, 1.0f, 0.0f, 1.0f},
        {"Ver=\"9\" Velocity=\"0.125\"", false, 0.125f, 0.0f, 1.0f},
    };
    for (const Case& c : kCases) {
        Step step;
        // Velocity and repeats start at 0.3, a value no row expects. An absent or refused
        // attribute therefore has to put the default back; merely leaving the old value alone
        // would fail.
        step.SetGraphStatus(Step::e_velocity, 0.3f);
        step.SetGraphStatus(Step::e_repeats, 0.3f);
        step.SetSelectedInEditor(true);
        ASSERT_TRUE(Load(std::string("<root><Step name=\"S0\" ") + c.attributes + " /></root>", step, "S0"));
        EXPECT_EQ(c.on, step.IsStepOn()) << c.attributes;
        EXPECT_EQ(c.velocity, step.GetGraphStatus(Step::e_velocity)) << c.attributes;
        EXPECT_EQ(c.repeats, step.GetGraphStatus(Step::e_repeats)) << c.attributes;
        EXPECT_EQ(c.probability, step.GetGraphStatus(Step::e_probability)) << c.attributes;
        EXPECT_TRUE(step.IsSelectedInEditor()) << "the selection is not stored";
    }
}

// ---------------------------------------------------------------------------
// Track

TEST(TrackBasics, NewTrackState)
{
    Track track;
    EXPECT_STREQ("Track", track.ClassName());
    // Unlike Step::New, this factory produces nothing, so code that creates tracks through it has
    // to expect null. The tests construct tracks directly.
    EXPECT_EQ(nullptr, Track::New());
    // The number of steps in use and the number allocated are separate: a new track reports 32
    // steps while its array exists but is empty.
    EXPECT_EQ(32, track.GetNumberOfSteps());
    EXPECT_EQ(0, track.GetNumberOfAllocatedSteps());
    ASSERT_NE(nullptr, track.GetSteps());
    EXPECT_EQ(1.0f, track.GetGain()) << "a new track starts at the top of the gain range";
    EXPECT_FALSE(track.IsObjectLocked());
    for (int i = 0; i < Step::kNumberOfGraphItems; ++i) {
        const Item item = static_cast<Item>(i);
        EXPECT_EQ(0.5f, track.GetRandomisationAmount(item));
        EXPECT_EQ(0.5f, track.GetScaleAmount(item));
        EXPECT_EQ(0.5f, track.GetCompressionAmount(item));
    }
    EXPECT_TRUE(track.IsEmpty(true));

    // Initialising sets the gain to the convertor's base value, not to the constructor's 1. It
    // runs here on an empty array, which it must tolerate.
    track.InitializeSteps();
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, track.GetGain());
}

TEST(TrackBasics, AmountsAreStoredWithoutLimits)
{
    Track track;
    track.SetRandomisationAmount(1.5f, Step::e_repeats);
    track.SetScaleAmount(-2.0f, Step::e_probability);
    track.SetCompressionAmount(0.75f, Step::e_velocity);
    // Writing to an item that does not exist is dropped, and reading it returns the default 0.5. A
    // step answers the same kind of index with 0.
    track.SetScaleAmount(0.9f, static_cast<Item>(3));
    EXPECT_EQ(1.5f, track.GetRandomisationAmount(Step::e_repeats));
    EXPECT_EQ(-2.0f, track.GetScaleAmount(Step::e_probability));
    EXPECT_EQ(0.75f, track.GetCompressionAmount(Step::e_velocity));
    EXPECT_EQ(0.5f, track.GetScaleAmount(static_cast<Item>(3)));
}

TEST(TrackBasics, OutOfRangeAccessLandsInTheSpareStep)
{
    Track track;
    Fill(track, 32);
    // Indices past either end give the same shared step, so callers may use the result without a
    // null check but cannot tell that they missed. GetMutablePointerToStep is the form that
    // reports a bad index, by returning null: 31 is the last valid one here.
    Step* spare = track.GetMutableStep(40);
    EXPECT_EQ(spare, track.GetMutableStep(-1));
    EXPECT_EQ(spare, track.GetStep(32));
    EXPECT_EQ(nullptr, track.GetMutablePointerToStep(32));
    EXPECT_NE(nullptr, track.GetMutablePointerToStep(31));
    track.SetStepSelectionState(99, true);

    // A write through a bad index is not harmless. It leaves the real steps alone at first, but
    // the spare step keeps it and passes it on at the next InitializeSteps.
    spare->SetStepOn();
    for (int i = 0; i < 32; ++i)
        EXPECT_FALSE(track.GetStep(i)->IsStepOn()) << i;
    // Initialising copies the spare step into every step.
    track.InitializeSteps();
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(track.GetStep(i)->IsStepOn()) << i;
}

TEST(TrackBasics, NumberOfStepsStaysWithinTheArray)
{
    struct Case
    {
        unsigned requested;
        int result;
    };
    // Zero and counts above the 32 allocated steps leave the track at 32. The last two values turn
    // negative when converted to a 32-bit int, so they would slip past an upper bound tested after
    // such a conversion; the check has to work on the unsigned value.
    const Case kCases[] = {{0, 32}, {33, 32}, {16, 16}, {1, 1}, {32, 32}, {0xffffffffu, 32}, {0x80000000u, 32}};
    for (const Case& c : kCases) {
        Track track;
        Fill(track, 32);
        track.SetNumberOfSteps(c.requested);
        EXPECT_EQ(c.result, track.GetNumberOfSteps()) << c.requested;
    }
    // The upper bound is the allocated number, here 0, so even 1 is too many and the initial 32
    // stays. Steps must be allocated before the count can be changed.
    Track empty;
    empty.SetNumberOfSteps(1);
    EXPECT_EQ(32, empty.GetNumberOfSteps()) << "an empty array takes no count";
}

TEST(TrackBasics, GraphSpeedChanges)
{
    Track track;
    Fill(track, 8);
    SetVelocities(track, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    // Doubling the speed reads every second step and then starts over: steps 0 to 3 take the
    // values of 0, 2, 4 and 6, and steps 4 to 7 repeat them.
    track.X2Graphs(Step::e_velocity);
    const float x2[8] = {0.0f, 0.2f, 0.4f, 0.6f, 0.0f, 0.2f, 0.4f, 0.6f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(x2[i], track.GetStep(i)->GetGraphStatus(Step::e_velocity)) << i;

    // The previous edit overwrote the row, so the ramp is laid down again before the opposite
    // change is tested.
    SetVelocities(track, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    // Halving the speed stretches the first half over the row. Even steps take the value at half
    // their index, odd ones the mean of two neighbours: step 1 gets (0 + 0.1) / 2 = 0.05. The last
    // step has no partner inside the first half, so step 7 repeats 0.3 and does not become 0.35.
    track.Div2Graphs(Step::e_velocity);
    const float div2[8] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.3f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(div2[i], track.GetStep(i)->GetGraphStatus(Step::e_velocity), 1e-6f) << i;

    // An odd length shows where the pattern restarts. Steps 0, 1 and 2 read 0, 2 and 4, then step
    // 3 begins again at 0 and step 4 reads 2. Wrapping the doubled index by the length would give
    // 6 % 5 = 1 for step 3, and so 0.1 instead of 0.
    Track five;
    Fill(five, 5);
    SetVelocities(five, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f});
    five.X2Graphs(Step::e_velocity);
    const float x2five[5] = {0.0f, 0.2f, 0.4f, 0.0f, 0.2f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(x2five[i], five.GetStep(i)->GetGraphStatus(Step::e_velocity)) << i;

    // Locks do not stop the speed changes.
    track.Lock();
    SetVelocities(track, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    track.X2Graphs(Step::e_velocity);
    EXPECT_FLOAT_EQ(0.2f, track.GetStep(1)->GetGraphStatus(Step::e_velocity));
}

TEST(TrackBasics, LockedTrackIgnoresTheMarkedEdits)
{
    struct Edit
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(Track&);
    };
    const Edit kEdits[] = {
        {"RevertGraphsToDefault", [](Track& t) { t.RevertGraphsToDefault(); }},
        {"RevertGraphsToDefault(item)", [](Track& t) { t.RevertGraphsToDefault(Step::e_velocity); }},
        {"TurnOnAllSteps", [](Track& t) { t.TurnOnAllSteps(); }},
        {"TurnOffAllSteps", [](Track& t) { t.TurnOffAllSteps(); }},
        {"OffsetEditorSelectedStepGraphsBy", [](Track& t) { t.OffsetEditorSelectedStepGraphsBy(-0.3f, Step::e_velocity); }},
        {"DeleteAllNonEditorSelectedSteps", [](Track& t) { t.DeleteAllNonEditorSelectedSteps(); }},
        {"DeleteAllEditorSelectedSteps", [](Track& t) { t.DeleteAllEditorSelectedSteps(); }},
    };
    for (const Edit& edit : kEdits) {
        Track track;
        Fill(track, 8);
        // The starting state is arranged so that each listed edit would change something checked
        // below. Reverting would move step 1, turning all on would reach step 5, turning all off
        // step 0, and the offset would lower step 0. The two deletions would clear step 4 or steps
        // 0 and 2.
        SwitchOn(track, {0, 2}, true);
        SwitchOn(track, {4});
        track.GetMutableStep(1)->SetGraphStatus(Step::e_velocity, 0.5f);
        // The lock comes after the preparation, so only the edit under test runs on a locked
        // track.
        track.Lock();
        edit.apply(track);
        EXPECT_TRUE(track.GetStep(0)->IsStepOn()) << edit.name;
        EXPECT_TRUE(track.GetStep(2)->IsSelectedInEditor()) << edit.name;
        EXPECT_TRUE(track.GetStep(4)->IsStepOn()) << edit.name;
        EXPECT_FALSE(track.GetStep(5)->IsStepOn()) << edit.name;
        EXPECT_EQ(0.5f, track.GetStep(1)->GetGraphStatus(Step::e_velocity)) << edit.name;
        EXPECT_EQ(1.0f, track.GetStep(0)->GetGraphStatus(Step::e_velocity)) << edit.name;
    }
}

TEST(TrackBasics, RowEditsOnAnUnlockedTrack)
{
    Track track;
    Fill(track, 8);
    // Four of the eight steps are in use. Step 6 is switched on beyond them to show which edits
    // stop at the used steps and which run over the whole array.
    track.SetNumberOfSteps(4);
    SwitchOn(track, {0, 1, 2, 6}, false);
    track.SetStepSelectionState(1, true);
    track.SetStepSelectionState(3, true); // off: stays unselected
    EXPECT_FALSE(track.GetStep(3)->IsSelectedInEditor());
    EXPECT_TRUE(track.AreStepsSelectedInTheEditor());

    // The offset is added to the selected step only: 1 - 0.25 = 0.75. The second call would reach
    // -1.25 and is held at 0, so offsetting back up afterwards does not recover the earlier value.
    track.OffsetEditorSelectedStepGraphsBy(-0.25f, Step::e_velocity);
    EXPECT_EQ(0.75f, track.GetStep(1)->GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(1.0f, track.GetStep(0)->GetGraphStatus(Step::e_velocity));
    track.OffsetEditorSelectedStepGraphsBy(-2.0f, Step::e_velocity);
    EXPECT_EQ(0.0f, track.GetStep(1)->GetGraphStatus(Step::e_velocity));

    track.DeleteAllNonEditorSelectedSteps();
    EXPECT_FALSE(track.GetStep(0)->IsStepOn());
    EXPECT_TRUE(track.GetStep(1)->IsStepOn());
    EXPECT_TRUE(track.GetStep(6)->IsStepOn()) << "beyond the used steps";

    // Deleting also restores the graphs: the velocity that was pushed down to 0 above is back at
    // 1.
    track.DeleteAllEditorSelectedSteps();
    EXPECT_FALSE(track.GetStep(1)->IsStepOn());
    EXPECT_EQ(1.0f, track.GetStep(1)->GetGraphStatus(Step::e_velocity));

    // Turning on stops at the used steps, while turning off further down clears the whole array,
    // step 6 included. The two calls are therefore not inverses on a shortened row.
    track.TurnOnAllSteps();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(track.GetStep(i)->IsStepOn());
    EXPECT_FALSE(track.GetStep(5)->IsStepOn());

    track.TurnOffAllSteps();
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(track.GetStep(i)->IsStepOn()) << "every step of the array: " << i;
}

TEST(TrackBasics, SelectionEdits)
{
    Track track;
    Fill(track, 8);
    track.SetNumberOfSteps(6);
    SwitchOn(track, {1, 3, 7});
    // Selecting directly on the step goes around the track's own function. Step 7 is on and
    // selected but lies past the six used steps.
    track.GetMutableStep(7)->SetSelectedInEditor(true);
    EXPECT_FALSE(track.AreStepsSelectedInTheEditor()) << "only used steps count";
    // The result tells whether a used step was selected. Step 7 does not count, and its mark is
    // left in place.
    EXPECT_FALSE(track.ClearEditorSelections());
    EXPECT_TRUE(track.GetStep(7)->IsSelectedInEditor());

    track.GetMutableStep(2)->SetSelectedInEditor(true); // off, but selected
    // Selecting all makes the selection follow the on state: steps 1 and 3 gain it, and step 2,
    // which is off, loses the one it was given by hand.
    track.SelectAllSteps();
    EXPECT_TRUE(track.GetStep(1)->IsSelectedInEditor());
    EXPECT_TRUE(track.GetStep(3)->IsSelectedInEditor());
    EXPECT_FALSE(track.GetStep(2)->IsSelectedInEditor());
    EXPECT_TRUE(track.AreStepsSelectedInTheEditor());

    // Step 1 stays selected after this, so the following clear still has something to remove and
    // returns true.
    track.SetStepSelectionState(3, false);
    EXPECT_FALSE(track.GetStep(3)->IsSelectedInEditor());
    EXPECT_TRUE(track.ClearEditorSelections());
    EXPECT_FALSE(track.AreStepsSelectedInTheEditor());
}

TEST(TrackBasics, EmptinessLooksAtUsedStepsOnly)
{
    Track track;
    Fill(track, 8);
    track.SetNumberOfSteps(4);
    track.GetMutableStep(6)->SetStepOn();
    EXPECT_TRUE(track.IsEmpty(true));
    // The flag works as it does for a single step: a moved graph on an off step counts with true
    // and is ignored with false. Step 6 does not matter in either case because it is past the four
    // used steps.
    track.GetMutableStep(2)->SetGraphStatus(Step::e_probability, 0.5f);
    EXPECT_FALSE(track.IsEmpty(true));
    EXPECT_TRUE(track.IsEmpty(false));
    track.GetMutableStep(3)->SetStepOn();
    EXPECT_FALSE(track.IsEmpty(false));
}

TEST(TrackAllocation, AllocationSetsTheCountGiven)
{
    Track track;
    track.AllocateSteps(16u, nullptr);
    EXPECT_EQ(16, track.GetNumberOfSteps());
    EXPECT_EQ(16, track.GetNumberOfAllocatedSteps());
    // The track can be allocated again in either direction: the array grows from 16 to 32 here and
    // is emptied by the zero request below.
    track.AllocateMaxSteps();
    EXPECT_EQ(32, track.GetNumberOfSteps());
    EXPECT_EQ(32, track.GetNumberOfAllocatedSteps());
    track.AllocateSteps(0u, nullptr);
    EXPECT_EQ(0, track.GetNumberOfAllocatedSteps());

    // The static form fills an array that belongs to no track yet. Negative and zero counts add
    // nothing.
    StepArray* array = StepArray::NewTyped();
    Track::AllocateSteps(*array, -3, nullptr);
    Track::AllocateSteps(*array, 0, nullptr);
    EXPECT_EQ(0, array->Count());
    Track::AllocateSteps(*array, 3, nullptr);
    ASSERT_EQ(3, array->Count());
    // Adding to the array retains the step, so the reference from its creation must have been
    // released. A count of 2 would mean the step outlives the array and leaks.
    EXPECT_EQ(1u, array->ObjectAtIndex(0)->RetainCount()) << "the array holds the only reference";
    array->Release();
}

TEST(TrackAllocation, MemoryManagerRecyclesReturnedSteps)
{
    MemoryManager manager(nullptr);
    Track track;
    // Allocation does not stop at the 32 steps of the model. Forty are used so that the returned
    // array holds more than the pool accepts.
    track.AllocateSteps(40u, &manager);
    ASSERT_EQ(40, track.GetNumberOfAllocatedSteps());
    // One step is made dirty on purpose, so that the later check can tell a recycled step that was
    // cleared from one that was passed on with its old state.
    track.GetMutableStep(3)->SetStepOn();
    track.GetMutableStep(3)->SetGraphStatus(Step::e_velocity, 0.2f);
    const Step* recycled = track.GetStep(3);

    // Hand the array back as the audio thread would, through the old-array reference.
    StepArray* fresh = StepArray::NewTyped();
    Track::AllocateSteps(*fresh, 32, nullptr);
    VObjectRef<StepArray> old;
    // With false the old step states are not copied into the fresh array. The replaced array moves
    // into the caller's reference and is not destroyed inside the call.
    track.SetAllocatedSteps(fresh, old, false);
    fresh->Release();
    StepArray* returned = old.Get();
    // The extra reference keeps the array alive when old lets go of it on the next line.
    // DeleteStepArray takes that reference over, so the test must not release the array itself.
    returned->Retain();
    old.Exchange(nullptr);
    manager.DeleteStepArray(returned);
    EXPECT_EQ(32, manager.GetNumberOfPooledSteps()) << "the pool keeps 32, the other 8 go with the array";

    Track other;
    // The 40 steps are made up of the 32 pooled ones and 8 new ones, which leaves the pool empty.
    other.AllocateSteps(40u, &manager);
    EXPECT_EQ(0, manager.GetNumberOfPooledSteps());
    bool found = false;
    for (int i = 0; i < 40; ++i) {
        // The recycled pointer is only compared, not read through. Finding it proves reuse, and
        // the emptiness check on each step proves that reused ones were cleared.
        const Step* step = other.GetStep(i);
        EXPECT_TRUE(step->IsEmpty(true)) << i;
        found = found || step == recycled;
    }
    EXPECT_TRUE(found) << "pooled steps come first";
}

TEST(TrackAllocation, InstallingAPreparedArray)
{
    Track track;
    Fill(track, 4);
    SwitchOn(track, {1, 3});
    // This raw pointer holds no reference. It stays valid after the exchange because old then
    // keeps the array alive.
    StepArray* current = track.GetSteps();

    StepArray* fresh = StepArray::NewTyped();
    Track::AllocateSteps(*fresh, 8, nullptr);
    VObjectRef<StepArray> old;
    // With true the states of the four existing steps are carried over, and steps 4 to 7 keep the
    // defaults they were allocated with. The number in use follows the size of the new array, from
    // 4 to 8.
    track.SetAllocatedSteps(fresh, old, true);
    EXPECT_EQ(current, old.Get());
    EXPECT_EQ(1u, current->RetainCount()) << "only the caller keeps the old array";
    EXPECT_EQ(fresh, track.GetSteps());
    // One reference belongs to the track and one to the test, which therefore still has to release
    // its own.
    EXPECT_EQ(2u, fresh->RetainCount());
    EXPECT_EQ(8, track.GetNumberOfSteps());
    EXPECT_TRUE(track.GetStep(1)->IsStepOn()) << "copied into the fresh array";
    EXPECT_TRUE(track.GetStep(3)->IsStepOn());
    EXPECT_FALSE(track.GetStep(5)->IsStepOn());
    fresh->Release();

    track.SetAllocatedSteps(nullptr, old, true);
    EXPECT_EQ(current, old.Get()) << "nothing to install: nothing moves";

    // After this the track has no array at all, not just an empty one. Reading a step, turning all
    // off, initialising and testing for emptiness must still work in that state.
    track.ReleaseSteps();
    EXPECT_EQ(nullptr, track.GetSteps());
    EXPECT_EQ(0, track.GetNumberOfAllocatedSteps());
    EXPECT_FALSE(track.GetStep(0)->IsStepOn());
    track.TurnOffAllSteps();
    track.InitializeSteps();
    EXPECT_TRUE(track.IsEmpty(true));
}

TEST(TrackAllocation, HandOverMovesReferencesWithoutAllocating)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    Track track;
    Fill(track, 32);
    // The array and its steps are created before the counted block, since creating them does
    // allocate. Inside the block the replaced array is kept by old, so its steps are not destroyed
    // there either.
    StepArray* fresh = StepArray::NewTyped();
    Track::AllocateSteps(*fresh, 32, nullptr);
    VObjectRef<StepArray> old;
    EXPECT_NO_ALLOCATION({
        track.SetAllocatedSteps(fresh, old, true);
        track.X2Graphs(Step::e_velocity);
        track.Div2Graphs(Step::e_repeats);
        track.TurnOffAllSteps();
    });
    fresh->Release();
}

TEST(TrackCopy, CopyCoversMixLockAmountsAndStepsButNotTheCount)
{
    Track source;
    Fill(source, 32);
    source.SetNumberOfSteps(12);
    source.SetGain(0.25f);
    source.SetMuteStatus(true);
    source.Lock();
    source.SetScaleAmount(0.9f, Step::e_repeats);
    // Step 31 lies beyond the source's 12 used steps, which shows that the copy does not go by the
    // count.
    SwitchOn(source, {5, 31});

    Track target;
    Fill(target, 32);
    // Each track keeps its own array and the step states are copied across. The target needs its
    // own steps beforehand, and its count stays at 32 though the source uses 12.
    target.CopyFrom(source, true);
    EXPECT_EQ(0.25f, target.GetGain());
    EXPECT_TRUE(target.IsMuted());
    EXPECT_TRUE(target.IsObjectLocked());
    EXPECT_EQ(0.9f, target.GetScaleAmount(Step::e_repeats));
    EXPECT_TRUE(target.GetStep(5)->IsStepOn());
    EXPECT_TRUE(target.GetStep(31)->IsStepOn()) << "32 steps are copied, used or not";
    EXPECT_EQ(32, target.GetNumberOfSteps());
    EXPECT_NE(source.GetSteps(), target.GetSteps());

    // CopyStateFrom is much narrower than CopyFrom: the amounts come over, but the lock and the
    // gain stay as they were.
    Track state;
    state.CopyStateFrom(source);
    EXPECT_EQ(0.9f, state.GetScaleAmount(Step::e_repeats));
    EXPECT_FALSE(state.IsObjectLocked());
    EXPECT_EQ(1.0f, state.GetGain());
}

TEST(TrackCopy, SwapExchangesAllButTheLockWhichOnlyComesAcross)
{
    // Both arrangements are needed to pin the rule down. With only B unlocked both tracks end
    // unlocked, with only B locked both end locked, so the result is B's value and not a
    // combination of the two. The caller loses A's lock state.
    for (bool aLocked : {true, false}) {
        Track a;
        Fill(a, 8);
        a.SetGain(0.1f);
        a.SetRandomisationAmount(0.2f, Step::e_velocity);
        SwitchOn(a, {0});
        Track b;
        Fill(b, 16);
        b.SetNumberOfSteps(12);
        b.SetGain(0.6f);
        SwitchOn(b, {9});
        a.SetLockState(aLocked);
        b.SetLockState(!aLocked);
        StepArray* aSteps = a.GetSteps();
        StepArray* bSteps = b.GetSteps();

        // The arrays themselves change owners along with their counts, so no step is copied: A
        // ends with B's 16 steps, 12 of them in use, and B with A's 8.
        a.SwapWith(b, false);
        EXPECT_EQ(!aLocked, a.IsObjectLocked());
        EXPECT_EQ(!aLocked, b.IsObjectLocked()) << "both end with B's lock";
        EXPECT_EQ(bSteps, a.GetSteps());
        EXPECT_EQ(aSteps, b.GetSteps());
        EXPECT_EQ(12, a.GetNumberOfSteps());
        EXPECT_EQ(8, b.GetNumberOfSteps());
        EXPECT_EQ(0.6f, a.GetGain());
        EXPECT_EQ(0.1f, b.GetGain());
        EXPECT_EQ(0.2f, b.GetRandomisationAmount(Step::e_velocity));
        EXPECT_TRUE(a.GetStep(9)->IsStepOn());
        // A count of 1 on each array shows that the exchange neither leaked a reference nor
        // dropped one too many.
        EXPECT_EQ(1u, aSteps->RetainCount());
        EXPECT_EQ(1u, bSteps->RetainCount());
    }
}

TEST(TrackCopy, ResetAndMove)
{
    Track source;
    Fill(source, 16);
    source.SetNumberOfSteps(10);
    source.SetGain(0.2f);
    source.Lock();
    source.SetCompressionAmount(0.1f, Step::e_probability);
    SwitchOn(source, {2});

    Track target;
    Fill(target, 16);
    // The source is copied and then reset, but it keeps its own array, so it can be used again at
    // once without a new allocation.
    target.MoveFrom(source, false);
    EXPECT_TRUE(target.GetStep(2)->IsStepOn());
    EXPECT_EQ(0.1f, target.GetCompressionAmount(Step::e_probability));

    // The reset goes through although the source was locked, and it clears the lock too. The gain
    // ends at the convertor's base value, the same as after InitializeSteps.
    EXPECT_FALSE(source.IsObjectLocked());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, source.GetGain());
    EXPECT_EQ(0.5f, source.GetCompressionAmount(Step::e_probability));
    EXPECT_TRUE(source.IsEmpty(true));
    EXPECT_EQ(10, source.GetNumberOfSteps()) << "reset keeps the count and the array";
    EXPECT_EQ(16, source.GetNumberOfAllocatedSteps());
}

// ---------------------------------------------------------------------------
// Track documents

TEST_F(TrackDocument, GoldenForm)
{
    Track track;
    Fill(track, 32);
    track.SetNumberOfSteps(16);
    track.GetMutableStep(0)->SetStepOn();
    track.GetMutableStep(20)->SetStepOn(); // beyond the used steps: still written
    track.GetMutableStep(20)->SetGraphStatus(Step::e_probability, 0.5f);
    track.GetMutableStep(3)->SetGraphStatus(Step::e_velocity, 0.1f); // off: not written
    // Amounts are written only when they differ from 0.5, so just these two of the nine appear,
    // each under the item's name with a suffix for its kind.
    track.SetRandomisationAmount(0.75f, Step::e_velocity);
    track.SetCompressionAmount(0.25f, Step::e_probability);
    track.SetGain(0.5f);
    // The comparison is exact, so the order of attributes is part of the form. Pan, Mute, Solo and
    // LockState are written although nothing set them here. Steps are stored by name and may have
    // gaps, and the velocity of the off step 3 is lost.
    EXPECT_EQ("<root><Track name=\"Track0\" Ver=\"2.2\" LockState=\"false\" Gain=\"0.5\" Pan=\"0.5\" "
              "Mute=\"false\" Solo=\"false\" NumberOfSteps=\"16\" VelocityRand=\"0.75\" ProbabilityComp=\"0.25\">"
              "<Step name=\"S0\" Ver=\"2\" State=\"true\" />"
              "<Step name=\"S20\" Ver=\"2\" State=\"true\" Probability=\"0.5\" />"
              "</Track></root>",
              Save(track, "Track0"));
}

TEST_F(TrackDocument, RoundTripAndAbsentStepsReset)
{
    Track track;
    Fill(track, 32);
    track.SetNumberOfSteps(24);
    track.GetMutableStep(7)->SetStepOn();
    track.GetMutableStep(7)->SetGraphStatus(Step::e_repeats, 0.5f);
    track.SetScaleAmount(0.3f, Step::e_repeats);
    track.Lock();
    const std::string document = Save(track);

    Track read;
    Fill(read, 32);
    // All 32 steps are filled with other data first. Since off steps are missing from the
    // document, loading has to reset what it does not find, or the old row would shine through.
    for (int i = 0; i < 32; ++i) {
        read.GetMutableStep(i)->SetStepOn();
        read.GetMutableStep(i)->SetGraphStatus(Step::e_velocity, 0.2f);
    }
    ASSERT_TRUE(Load(document, read));
    EXPECT_EQ(24, read.GetNumberOfSteps());
    EXPECT_TRUE(read.IsObjectLocked());
    EXPECT_EQ(0.3f, read.GetScaleAmount(Step::e_repeats));
    EXPECT_EQ(0.5f, read.GetScaleAmount(Step::e_velocity));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(i == 7, read.GetStep(i)->IsStepOn()) << i;
        EXPECT_EQ(i == 7 ? 0.5f : 0.0f, read.GetStep(i)->GetGraphStatus(Step::e_repeats)) << i;
        EXPECT_EQ(1.0f, read.GetStep(i)->GetGraphStatus(Step::e_velocity)) << i;
    }
    for (int i = 24; i < 32; ++i)
        EXPECT_FALSE(read.GetStep(i)->IsStepOn()) << i << ": nothing survives from the previous state";
    Track fresh;
    Fill(fresh, 32);
    ASSERT_TRUE(Load(document, fresh));
    // Saving what was read must give the same text, so repeated saving and loading does not drift.
    EXPECT_EQ(document, Save(fresh));

    Track off;
    Fill(off, 32);
    EXPECT_EQ(0, Count(Save(off), "<Step"));
}

TEST_F(TrackDocument, StepsPastAShortenedRowComeBackOnLoad)
{
    Track track;
    Fill(track, 32);
    track.SetNumberOfSteps(16);
    track.GetMutableStep(3)->SetStepOn();
    track.GetMutableStep(20)->SetStepOn();
    track.GetMutableStep(20)->SetGraphStatus(Step::e_probability, 0.5f);
    const std::string document = Save(track);

    Track read;
    Fill(read, 32);
    ASSERT_TRUE(Load(document, read));
    // The count stays at 16 while step 20 is restored behind it. Loading must therefore not cut
    // off the steps past the count.
    EXPECT_EQ(16, read.GetNumberOfSteps());
    EXPECT_TRUE(read.GetStep(20)->IsStepOn()) << "lengthening the row shows the step again";
    EXPECT_EQ(0.5f, read.GetStep(20)->GetGraphStatus(Step::e_probability));
    EXPECT_EQ(document, Save(read));
}

TEST_F(TrackDocument, ReadingGrowsTheArrayToTheCount)
{
    Track track; // no steps yet
    // The array has to grow before the step children are read. S11 belongs at index 11, the last
    // of the 12 steps, and would have no place in the empty array.
    ASSERT_TRUE(Load("<root><Track NumberOfSteps=\"12\"><Step name=\"S11\" State=\"true\" /></Track></root>", track));
    EXPECT_EQ(12, track.GetNumberOfAllocatedSteps());
    EXPECT_TRUE(track.GetStep(11)->IsStepOn());

    // Here there is no array to grow, so loading has to create one.
    Track released;
    released.ReleaseSteps();
    ASSERT_TRUE(Load("<root><Track NumberOfSteps=\"3\" /></root>", released));
    EXPECT_EQ(3, released.GetNumberOfAllocatedSteps());
}

TEST_F(TrackDocument, CountsAreLimitedAndRubbishIgnored)
{
    struct Case
    {
        const char* count;
        int steps;
    };
    // Numbers are limited to 1 to 32, even one too large for a 64-bit integer, and text that is no
    // number leaves 32. This differs from SetNumberOfSteps, which leaves the count alone when
    // given 0, while a document with 0 yields 1.
    const Case kCases[] = {{"64", 32}, {"0", 1}, {"-5", 1}, {"99999999999999999999", 32}, {"abc", 32}, {"7", 7}};
    for (const Case& c : kCases) {
        Track track;
        ASSERT_TRUE(Load(std::string("<root><Track NumberOfSteps=\"") + c.count + "\" /></root>", track));
        EXPECT_EQ(c.steps, track.GetNumberOfSteps()) << c.count;
        EXPECT_LE(track.GetNumberOfAllocatedSteps(), 32) << c.count;
    }
}

TEST_F(TrackDocument, VersionChoosesBetweenTheTwoStepForms)
{
    // The whole array as one child, as newer documents may hold it.
    const std::string arrayForm =
        "<root><Track Ver=\"2.2\" NumberOfSteps=\"4\">"
        "<VObjectArray name=\"Steps\" count=\"3\">"
        "<Step State=\"true\" /><FixedString string=\"intruder\" /><Step Velocity=\"0.5\" /><Step />"
        "</VObjectArray>"
        "<Step name=\"S3\" State=\"true\" />"
        "</Track></root>";
    Track track;
    Fill(track, 32);
    ASSERT_TRUE(Load(arrayForm, track));
    // The foreign object takes no slot, so the step with velocity 0.5 ends up at index 1. The
    // result has 3 steps although 32 were allocated before and the document asks for 4.
    ASSERT_EQ(3, track.GetNumberOfAllocatedSteps()) << "only steps enter the array";
    EXPECT_TRUE(track.GetStep(0)->IsStepOn());
    EXPECT_EQ(0.5f, track.GetStep(1)->GetGraphStatus(Step::e_velocity));
    // Index 3 is past the end of the loaded array, so this reads the spare step. It being off also
    // shows that S3 was not written there.
    EXPECT_FALSE(track.GetStep(3)->IsStepOn()) << "the array form wins, S3 is not read";

    // Version 2.1 (also under the older key) reads only the step children.
    for (const char* version : {"Ver=\"2.1\"", "TrackVersion=\"2.1\""}) {
        std::string older = arrayForm;
        // The first match is the track's own version, so only that attribute changes and the rest
        // of the document stays identical.
        older.replace(older.find("Ver=\"2.2\""), std::strlen("Ver=\"2.2\""), version);
        Track fromOlder;
        Fill(fromOlder, 32);
        ASSERT_TRUE(Load(older, fromOlder)) << version;
        EXPECT_EQ(32, fromOlder.GetNumberOfAllocatedSteps()) << version;
        // The result is reversed: S3 is now read into index 3, and the array child that had
        // switched step 0 on is passed over.
        EXPECT_TRUE(fromOlder.GetStep(3)->IsStepOn()) << version;
        EXPECT_FALSE(fromOlder.GetStep(0)->IsStepOn()) << version;
    }
}

TEST_F(TrackDocument, AnArrayChildNeverGrowsPastTheModelsSteps)
{
    // Both the stated count and the real number of children are 40, so neither may be taken as the
    // size; the array ends at 32.
    std::string document = "<root><Track><VObjectArray name=\"Steps\" count=\"40\">";
    for (int i = 0; i < 40; ++i)
        document += "<Step State=\"true\" />";
    document += "</VObjectArray></Track></root>";
    Track track;
    ASSERT_TRUE(Load(document, track));
    EXPECT_EQ(32, track.GetNumberOfAllocatedSteps());
}

TEST_F(TrackDocument, AmountsReadWithDefaults)
{
    Track track;
    // These two start away from 0.5, so their absence from the document has to restore the
    // default. NaN gives the default as well.
    track.SetRandomisationAmount(0.9f, Step::e_velocity);
    track.SetScaleAmount(0.9f, Step::e_repeats);
    ASSERT_TRUE(Load("<root><Track RepeatsComp=\"0.125\" ProbabilityRand=\"nan\" /></root>", track));
    EXPECT_EQ(0.5f, track.GetRandomisationAmount(Step::e_velocity));
    EXPECT_EQ(0.5f, track.GetScaleAmount(Step::e_repeats));
    EXPECT_EQ(0.125f, track.GetCompressionAmount(Step::e_repeats));
    EXPECT_EQ(0.5f, track.GetRandomisationAmount(Step::e_probability));
}

} // namespace StepTrackTests_
