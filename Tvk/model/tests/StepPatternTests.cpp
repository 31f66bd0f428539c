// Step patterns: resolution and time, sync modes, names of copies, the
// editor's moves of selected steps, nudging, copy/swap/reset and the
// pattern's document form.

#include "ModelDocumentTestSupport.h"

#include "model/StepPattern.h"

#include "effects/Convertor.h"

#include "LogTestSupport.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace StepPatternTests_ {

namespace {

// A pattern of 32 steps at index 0 with the given steps on (and selected).
void SwitchOn(StepPattern& pattern, std::initializer_list<int> indices, bool select)
{
    // The returned steps are used without a null check, so the indices must lie inside the
    // allocated array. Selection is set through the pattern, which takes the step index first and
    // the track index second.
    Track* track = pattern.GetMutableTrack(0);
    for (int i : indices) {
        track->GetMutableStep(i)->SetStepOn();
        if (select)
            pattern.SetStepSelectionState(static_cast<unsigned>(i), 0, true);
    }
}

// Walks the allocated array rather than the pattern's step count, so a step left on beyond the end
// of a shortened pattern still shows up. Indices come out in ascending order, and expected lists
// must be sorted the same way.
std::vector<int> OnSteps(const StepPattern& pattern)
{
    std::vector<int> on;
    const Track* track = pattern.GetTrack(0);
    for (int i = 0; i < track->GetNumberOfAllocatedSteps(); ++i)
        if (track->GetStep(i)->IsStepOn())
            on.push_back(i);
    return on;
}

// Reads the editor flag alone, whether or not the step is on. Comparing this list with OnSteps
// shows whether a move carried both.
std::vector<int> SelectedSteps(const StepPattern& pattern)
{
    std::vector<int> selected;
    const Track* track = pattern.GetTrack(0);
    for (int i = 0; i < track->GetNumberOfAllocatedSteps(); ++i)
        if (track->GetStep(i)->IsSelectedInEditor())
            selected.push_back(i);
    return selected;
}

class PatternTest : public ::testing::Test
{
protected:
    // Gives each test its own pattern at index 0, with 32 allocated steps, all off and unselected.
    // Tests that need another length set it first.
    void SetUp() override { m_pattern.Initialize(nullptr, 0); }
    StepPattern m_pattern;
};

using PatternMoves = PatternTest;
using PatternDocument = modeltest::ModelDocumentTest;

} // namespace

TEST(PatternBasics, InitialisedPatternIsDefaulted)
{
    StepPattern fresh;
    EXPECT_STREQ("Pattern 1", fresh.GetNameOfPattern().GetString());
    EXPECT_STREQ("StepPattern", fresh.ClassName());

    StepPattern pattern;
    // The index counts from zero while the default name counts from one, so index 4 gives "Pattern
    // 5". The checks below use this offset throughout.
    pattern.Initialize(nullptr, 4);
    EXPECT_STREQ("Pattern 5", pattern.GetNameOfPattern().GetString());
    EXPECT_EQ(4u, pattern.GetIndexOfPattern());
    EXPECT_EQ(32, pattern.GetNumberOfSteps());
    EXPECT_EQ(32, pattern.GetTrack(0)->GetNumberOfAllocatedSteps());
    EXPECT_EQ(StepPattern::e_resolution16, pattern.GetResolution());
    EXPECT_EQ(StepPattern::e_syncSlave, pattern.GetSyncMode());
    EXPECT_FALSE(pattern.IsMonoModeActive());
    EXPECT_TRUE(pattern.IsDefaulted());

    // The default name depends on the index. "Pattern 6" is a well-formed default name, but not
    // for index 4, so the pattern no longer counts as defaulted.
    pattern.SetNameOfPattern(FixedString("Pattern 6"));
    EXPECT_FALSE(pattern.IsDefaulted());
    pattern.SetNameOfPatternToDefault();
    EXPECT_TRUE(pattern.IsDefaulted());

    struct Change
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(StepPattern&);
    };
    // Each entry alone must make IsDefaulted return false. The graph entry changes a step that
    // stays off, so the test looks at graph values and not just at on states. The last entry
    // differs from the default only in its first letter, so the name comparison respects case.
    const Change kChanges[] = {
        {"step on", [](StepPattern& p) { p.GetMutableTrack(0)->GetMutableStep(3)->SetStepOn(); }},
        {"graph", [](StepPattern& p) { p.GetMutableTrack(0)->GetMutableStep(3)->SetGraphStatus(Step::e_repeats, 0.5f); }},
        {"length", [](StepPattern& p) { p.SetNumberOfSteps(16, true); }},
        {"sync", [](StepPattern& p) { p.SetSyncMode(StepPattern::e_syncGate); }},
        {"resolution", [](StepPattern& p) { p.SetResolution(StepPattern::e_resolution8); }},
        {"mono", [](StepPattern& p) { p.SetMonoModeActive(true); }},
        {"name case", [](StepPattern& p) { p.SetNameOfPattern(FixedString("pattern 5")); }},
    };
    // A new pattern for each change keeps an earlier change from hiding one that goes unnoticed.
    for (const Change& change : kChanges) {
        StepPattern changed;
        changed.Initialize(nullptr, 4);
        change.apply(changed);
        EXPECT_FALSE(changed.IsDefaulted()) << change.what;
    }
    // Mix, lock and amounts of the track do not count.
    pattern.GetMutableTrack(0)->SetGain(0.1f);
    pattern.GetMutableTrack(0)->Lock();
    pattern.GetMutableTrack(0)->SetScaleAmount(0.9f, Step::e_velocity);
    // The pattern's own lock is left out of the comparison too, so a locked pattern can still
    // count as defaulted.
    pattern.Lock();
    EXPECT_TRUE(pattern.IsDefaulted());
}

TEST(PatternBasics, ResolutionTableAndLengths)
{
    // The column per16th holds steps per sixteenth: 0.25 for "1/4" means one step spans four
    // sixteenths. A triplet has one and a half times the steps of its plain value, as 0.25 becomes
    // 0.375. The value -1 marks resolutions for which no whole count is given.
    struct Case
    {
        int resolution;
        const char* name;
        double per16th;
        int perBeat;
        int perCycle;
    };
    // The last two rows lie outside the enumeration on either side. They fall back to the name and
    // rate of "1/16" but report 4 steps per cycle, where the real entry 8 reports 16, so the
    // fallback is not the same as choosing e_resolution16.
    const Case kCases[] = {
        {0, "1", 0.0625, -1, -1},   {1, "1T", 0.09375, -1, -1}, {2, "1/2", 0.125, -1, 2}, {3, "1/2T", 0.1875, -1, 2},
        {4, "1/4", 0.25, 1, 4},     {5, "1/4T", 0.375, 1, 4},   {6, "1/8", 0.5, 2, 8},    {7, "1/8T", 0.75, 3, 8},
        {8, "1/16", 1.0, 4, 16},    {9, "1/16T", 1.5, 6, 16},   {10, "1/32", 2.0, 8, 32}, {11, "1/32T", 3.0, 12, 32},
        {12, "1/64", 4.0, 16, 64},  {13, "1/64T", 6.0, 24, 64}, {14, "1/16", 1.0, 4, 4},  {-1, "1/16", 1.0, 4, 4}};
    for (const Case& c : kCases) {
        StepPattern pattern;
        pattern.SetResolution(c.resolution);
        // Exact comparison of doubles works here because every rate in the table is a small
        // multiple of a power of two, for example 0.09375 is 3/32.
        EXPECT_EQ(c.per16th, pattern.GetPatternResolutionFloatingPoint()) << c.resolution;
        EXPECT_EQ(c.perBeat, pattern.GetPatternResolutionInStepBeats()) << c.resolution;
        EXPECT_EQ(c.perCycle, pattern.GetPatternResolutionInStepCycles()) << c.resolution;
        EXPECT_STREQ(c.name, StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(c.resolution)));
        // Only resolutions inside the enumeration survive the trip through their name. The value
        // 14 is written as "1/16", which reads back as 8.
        if (c.resolution >= 0 && c.resolution < StepPattern::kNumberOfResolutions) {
            EXPECT_EQ(c.resolution, StepPattern::GetResolutionForName(VString(c.name)));
        }
    }
    // An unknown name, an empty name and a name in the wrong case all give e_resolution16 instead
    // of an error, so a caller can't tell a fallback from a real "1/16".
    EXPECT_EQ(StepPattern::e_resolution16, StepPattern::GetResolutionForName(VString("1/12")));
    EXPECT_EQ(StepPattern::e_resolution16, StepPattern::GetResolutionForName(VString("")));
    EXPECT_EQ(StepPattern::e_resolution16, StepPattern::GetResolutionForName(VString("1/4t")));

    // The length is the step count divided by steps per sixteenth, and a quarter note is four
    // sixteenths. With the defaults that is 32 / 1.0 = 32 sixteenths or 8 quarter notes; 24 steps
    // at 1.5 give 16 sixteenths or 4 quarter notes.
    StepPattern pattern;
    EXPECT_EQ(32.0, pattern.GetPatternLengthIn16ths());
    EXPECT_EQ(8.0, pattern.GetPatternLengthInQN());
    pattern.SetResolution(StepPattern::e_resolution16T);
    pattern.SetNumberOfSteps(24, false);
    EXPECT_EQ(16.0, pattern.GetPatternLengthIn16ths());
    EXPECT_EQ(4.0, pattern.GetPatternLengthInQN());
    pattern.SetResolution(StepPattern::e_resolution32T);
    pattern.SetNumberOfSteps(32, false);
    // 32 / 3 has no exact binary form, so this check allows a few units of rounding where the ones
    // above compare exactly.
    EXPECT_DOUBLE_EQ(32.0 / 3.0, pattern.GetPatternLengthIn16ths());
}

TEST(PatternBasics, SyncModeNames)
{
    struct Case
    {
        const char* name;
        int mode;
    };
    // Several names lead to the same mode: "Sync" reads as "Slave", "Trigger" as "Slave restart"
    // and "Shot" as "Gate restart". Matching respects case, and whatever isn't recognised becomes
    // mode 0, so "gate" gives slave and not gate.
    const Case kRead[] = {{"Slave", 0},        {"Sync", 0},  {"Slave restart", 1}, {"Trigger", 1},
                          {"Gate", 2},         {"Gate restart", 3}, {"Shot", 3},   {"slave", 0},
                          {"gate", 0},         {"", 0}};
    for (const Case& c : kRead)
        EXPECT_EQ(c.mode, StepPattern::GetSyncModeForName(VString(c.name))) << c.name;
    // Modes outside 0 to 3 are written as "Sync", which reads back as mode 0. The two arrays run
    // in parallel and must keep the same order and length as the loop bound.
    const char* const kWritten[] = {"Slave", "Slave restart", "Gate", "Gate restart", "Sync", "Sync"};
    const int kModes[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(kWritten[i], StepPattern::GetNameOfSyncMode(static_cast<StepPattern::EPatternSyncMode>(kModes[i])));
}

TEST(PatternBasics, NamesOfCopies)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    // A trailing "(Copy)" becomes "(Copy 1)", and a trailing number is raised by one up to 101. A
    // name that already ends in 101, or that has the marker somewhere other than at its end, gets
    // " (Copy 101)" appended. An empty name still gets the suffix with its leading space.
    const Case kCases[] = {
        {"Groove", "Groove (Copy)"},
        {"Groove (Copy)", "Groove (Copy 1)"},
        {"Groove (Copy 1)", "Groove (Copy 2)"},
        {"Groove (Copy 9)", "Groove (Copy 10)"},
        {"Groove (Copy 11)", "Groove (Copy 12)"},
        {"Groove (Copy 100)", "Groove (Copy 101)"},
        {"Groove (Copy 101)", "Groove (Copy 101) (Copy 101)"},
        {"A (Copy) B", "A (Copy) B (Copy 101)"},
        {"", " (Copy)"},
    };
    for (const Case& c : kCases) {
        StepPattern pattern;
        pattern.SetNameOfPattern(FixedString(c.before));
        pattern.AppendCopyFlagToName();
        EXPECT_STREQ(c.after, pattern.GetNameOfPattern().GetString()) << c.before;
    }

    // Sixty characters leave room for three more of the suffix, so 60 + 3 = 63 and only " (C"
    // survives. The suffix is cut, not the name.
    const std::string longName(60, 'x');
    StepPattern pattern;
    pattern.SetNameOfPattern(FixedString(longName.c_str()));
    pattern.AppendCopyFlagToName();
    EXPECT_EQ(longName + " (C", pattern.GetNameOfPattern().GetString()) << "cut to 63 characters";
}

TEST(PatternBasics, LengthAndAllocation)
{
    StepPattern pattern;
    pattern.Initialize(nullptr, 0);
    // The second argument decides whether the track follows. With true the count is passed on to
    // the track, with false only the pattern's own count changes, so the two can differ.
    pattern.SetNumberOfSteps(16, true);
    EXPECT_EQ(16, pattern.GetNumberOfSteps());
    EXPECT_EQ(16, pattern.GetTrack(0)->GetNumberOfSteps());
    pattern.SetNumberOfSteps(40, true);
    EXPECT_EQ(40, pattern.GetNumberOfSteps()) << "the pattern takes any count";
    EXPECT_EQ(16, pattern.GetTrack(0)->GetNumberOfSteps()) << "the track refuses counts above its array";
    pattern.SetNumberOfSteps(8, false);
    EXPECT_EQ(16, pattern.GetTrack(0)->GetNumberOfSteps());

    // Allocation replaces the array and sets the pattern's count with it, so both are 12
    // afterwards, even though the count was 8 and the array held 32.
    pattern.AllocateSteps(12, nullptr);
    EXPECT_EQ(12, pattern.GetNumberOfSteps());
    EXPECT_EQ(12, pattern.GetTrack(0)->GetNumberOfAllocatedSteps());
    EXPECT_EQ(pattern.GetTrack(0), pattern.GetTrack(5)) << "one track whatever the index";
}

TEST_F(PatternTest, EditsRespectThePatternLock)
{
    SwitchOn(m_pattern, {1, 2}, true);
    // The value must differ from the default of 1.0, or RevertGraphsToDefault could slip past the
    // lock without the check below noticing.
    m_pattern.GetMutableTrack(0)->GetMutableStep(1)->SetGraphStatus(Step::e_velocity, 0.5f);
    m_pattern.Lock();
    m_pattern.TurnOffAllSteps();
    m_pattern.RevertGraphsToDefault();
    m_pattern.OffsetEditorSelectedStepGraphsBy(0.2f, Step::e_repeats);
    m_pattern.DeleteAllEditorSelectedSteps();
    m_pattern.DeleteAllNonEditorSelectedSteps();
    EXPECT_EQ((std::vector<int>{1, 2}), OnSteps(m_pattern));
    EXPECT_EQ(0.5f, m_pattern.GetTrack(0)->GetStep(1)->GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(0.0f, m_pattern.GetTrack(0)->GetStep(1)->GetGraphStatus(Step::e_repeats));

    // Speed changes and selections go through without a lock test.
    m_pattern.X2Graphs(0, Step::e_velocity);
    // Doubling takes the velocity from 0.5 to 1.0 although the pattern is still locked.
    EXPECT_EQ(1.0f, m_pattern.GetTrack(0)->GetStep(1)->GetGraphStatus(Step::e_velocity));
    EXPECT_TRUE(m_pattern.ClearEditorSelections());
    // Selecting the whole track picks up only steps that are on: 2 of the 32 here. The selection
    // was cleared just before, so the result can't be left over from SwitchOn.
    m_pattern.SelectAllStepsOnTrack(0);
    EXPECT_EQ((std::vector<int>{1, 2}), SelectedSteps(m_pattern));
    EXPECT_TRUE(m_pattern.AreStepsSelectedInTheEditor());

    m_pattern.UnLock();
    m_pattern.OffsetEditorSelectedStepGraphsBy(0.25f, Step::e_repeats);
    EXPECT_EQ(0.25f, m_pattern.GetTrack(0)->GetStep(2)->GetGraphStatus(Step::e_repeats));
    // Both steps that are on are also selected, so nothing is deleted. This shows that the call
    // spares the selection once the lock is gone.
    m_pattern.DeleteAllNonEditorSelectedSteps();
    EXPECT_EQ((std::vector<int>{1, 2}), OnSteps(m_pattern));
    // Step 1 loses its selection but stays on, which lets the next call remove step 2 and leave
    // step 1.
    m_pattern.SetStepSelectionState(1, 0, false);
    m_pattern.DeleteAllEditorSelectedSteps();
    EXPECT_EQ((std::vector<int>{1}), OnSteps(m_pattern));
    m_pattern.TurnOffAllSteps();
    EXPECT_TRUE(OnSteps(m_pattern).empty());
}

TEST_F(PatternMoves, HorizontalLimitKeepsTheSelectionInsideThePattern)
{
    EXPECT_EQ(0, m_pattern.GetActualHorizontalShift(3)) << "nothing selected";
    // The limits come from the outermost selected steps. Step 30 has one place left before the
    // last index 31, so any move to the right is cut to 1. Step 28 can go left by 28 at most, so
    // -40 becomes -28 and -5 passes unchanged.
    SwitchOn(m_pattern, {28, 30}, true);
    EXPECT_EQ(1, m_pattern.GetActualHorizontalShift(3));
    EXPECT_EQ(1, m_pattern.GetActualHorizontalShift(1));
    EXPECT_EQ(-5, m_pattern.GetActualHorizontalShift(-5));
    EXPECT_EQ(-28, m_pattern.GetActualHorizontalShift(-40));
    EXPECT_EQ(1, m_pattern.GetActualHorizontalShift(0x7fffffff)) << "no overflow";
    // This is the smallest int, written as a subtraction because its magnitude doesn't fit an int
    // literal. Negating it would overflow, so the limit must be found without doing that.
    EXPECT_EQ(-28, m_pattern.GetActualHorizontalShift(-0x7fffffff - 1));
    // The pattern has a single track, so there is nowhere to move vertically.
    EXPECT_EQ(0, m_pattern.GetActualVerticalShift(1));

    m_pattern.SetNumberOfSteps(16, true);
    EXPECT_EQ(0, m_pattern.GetActualHorizontalShift(2)) << "selection beyond the pattern's end";
    EXPECT_EQ(0, m_pattern.GetActualHorizontalShift(-2));

    // The full length is restored first, so that the zero below can come only from the track's
    // lock and not from a selection beyond the end.
    m_pattern.SetNumberOfSteps(32, true);
    m_pattern.GetMutableTrack(0)->Lock();
    EXPECT_EQ(0, m_pattern.GetActualHorizontalShift(1));
}

TEST_F(PatternMoves, ShiftRightAndLeftStopAtTheEnds)
{
    SwitchOn(m_pattern, {28, 30}, true);
    m_pattern.GetMutableTrack(0)->GetMutableStep(28)->SetGraphStatus(Step::e_velocity, 0.25f);
    // The request for 3 is cut to 1, so the whole selection moves by the same amount and keeps its
    // spacing: 28 goes to 29 and 30 to 31.
    m_pattern.ShiftEditorSelectedSteps(3, 0, false);
    EXPECT_EQ((std::vector<int>{29, 31}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{29, 31}), SelectedSteps(m_pattern));
    EXPECT_EQ(0.25f, m_pattern.GetTrack(0)->GetStep(29)->GetGraphStatus(Step::e_velocity));
    // A move without copy returns the vacated step's graphs to their defaults as well as switching
    // it off; 1.0 is the default velocity.
    EXPECT_EQ(1.0f, m_pattern.GetTrack(0)->GetStep(28)->GetGraphStatus(Step::e_velocity));

    StepPattern left;
    left.Initialize(nullptr, 0);
    SwitchOn(left, {2, 6}, true);
    // Step 2 allows only two places to the left, so -5 becomes -2 and the pair lands on 0 and 4,
    // still four apart.
    left.ShiftEditorSelectedSteps(-5, 0, false);
    EXPECT_EQ((std::vector<int>{0, 4}), OnSteps(left));
    EXPECT_EQ((std::vector<int>{0, 4}), SelectedSteps(left));
}

TEST_F(PatternMoves, ShiftWithCopyLeavesTheSourcesOnAndUnselected)
{
    // Steps 0 and 1 are neighbours, so step 1 is both a source and a target. When moving right in
    // place, step 1 has to go before step 0, or the copy arriving from 0 would be taken for a
    // source and lose its selection.
    SwitchOn(m_pattern, {0, 1, 5}, true);
    m_pattern.ShiftEditorSelectedSteps(1, 0, true);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 5, 6}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{1, 2, 6}), SelectedSteps(m_pattern));
    // Now 1, 2 and 6 go to 0, 1 and 5, which are already on, so the on steps stay the same and
    // only the selection moves. In this direction the order has to run from the lowest step
    // upwards.
    m_pattern.ShiftEditorSelectedSteps(-1, 0, true);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 5, 6}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{0, 1, 5}), SelectedSteps(m_pattern));
}

TEST_F(PatternMoves, LocksAndNullMovesDoNothing)
{
    SwitchOn(m_pattern, {4}, true);
    // Neither a zero shift nor a purely vertical one has any effect. The pattern's lock and the
    // track's lock are then tried one at a time, because each must be enough to stop a move by
    // itself.
    m_pattern.ShiftEditorSelectedSteps(0, 0, false);
    m_pattern.ShiftEditorSelectedSteps(0, 1, false);
    m_pattern.Lock();
    m_pattern.ShiftEditorSelectedSteps(2, 0, false);
    EXPECT_EQ((std::vector<int>{4}), OnSteps(m_pattern));
    m_pattern.UnLock();
    m_pattern.GetMutableTrack(0)->Lock();
    m_pattern.ShiftEditorSelectedSteps(2, 0, false);
    EXPECT_EQ((std::vector<int>{4}), OnSteps(m_pattern));
}

TEST_F(PatternMoves, MovingOneStep)
{
    // These steps belong to no track, which tests the transfer of a single step without the limits
    // and order of a shift.
    Step source;
    Step target;
    // Only a selected step that is on moves.
    source.SetStepOn();
    m_pattern.DoCopySteps(&source, &target, false);
    EXPECT_FALSE(target.IsStepOn());
    source.SetSelectedInEditor(true);
    source.SetGraphStatus(Step::e_probability, 0.5f);
    // A null on either side is ignored, and so is a step moved onto itself. Without that last rule
    // the step would be emptied as the source of its own move, hence the check that it's still
    // selected.
    m_pattern.DoCopySteps(&source, nullptr, false);
    m_pattern.DoCopySteps(nullptr, &target, false);
    m_pattern.DoCopySteps(&source, &source, false);
    EXPECT_TRUE(source.IsSelectedInEditor());

    // With copy set, the target takes over the on state, the selection and the graphs, while the
    // source gives up only its selection.
    m_pattern.DoCopySteps(&source, &target, true);
    EXPECT_TRUE(target.IsStepOn());
    EXPECT_TRUE(target.IsSelectedInEditor());
    EXPECT_EQ(0.5f, target.GetGraphStatus(Step::e_probability));
    EXPECT_TRUE(source.IsStepOn());
    EXPECT_FALSE(source.IsSelectedInEditor());
    EXPECT_EQ(0.5f, source.GetGraphStatus(Step::e_probability));

    Step moved;
    // The former target can serve as the source because the copy left it on and selected. Without
    // copy it ends up empty.
    m_pattern.DoCopySteps(&target, &moved, false);
    EXPECT_TRUE(moved.IsStepOn());
    EXPECT_TRUE(target.IsEmpty(true));
}

TEST_F(PatternMoves, NudgingRotatesTheUsedSteps)
{
    // Rotation wraps at the used length and not at the 32 allocated steps. With 16 in use, step 15
    // comes round to 0, while 0 and 3 go to 1 and 4. The velocity set on step 15 travels with it.
    m_pattern.SetNumberOfSteps(16, true);
    SwitchOn(m_pattern, {0, 3, 15}, false);
    m_pattern.GetMutableTrack(0)->GetMutableStep(15)->SetGraphStatus(Step::e_velocity, 0.5f);
    m_pattern.NudgePattern(true);
    EXPECT_EQ((std::vector<int>{0, 1, 4}), OnSteps(m_pattern));
    EXPECT_EQ(0.5f, m_pattern.GetTrack(0)->GetStep(0)->GetGraphStatus(Step::e_velocity));
    m_pattern.NudgePattern(false);
    EXPECT_EQ((std::vector<int>{0, 3, 15}), OnSteps(m_pattern));

    // Locks do not stop nudging.
    m_pattern.Lock();
    m_pattern.GetMutableTrack(0)->Lock();
    m_pattern.NudgePattern(false);
    // One place to the left, 0 wraps to 15, 3 goes to 2 and 15 to 14; the list is sorted by index,
    // not by origin.
    EXPECT_EQ((std::vector<int>{2, 14, 15}), OnSteps(m_pattern));
}

TEST_F(PatternMoves, NudgingSelectedStepsWrapsAndOverwrites)
{
    m_pattern.SetNumberOfSteps(16, true);
    SwitchOn(m_pattern, {0, 7}, false);
    SwitchOn(m_pattern, {15}, true);
    // Only step 15 is selected, so it wraps onto step 0 and replaces the unselected step there.
    // Step 7 doesn't take part and stays where it is.
    m_pattern.NudgeSelected(true);
    EXPECT_EQ((std::vector<int>{0, 7}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{0}), SelectedSteps(m_pattern)) << "step 15 landed on step 0";
    EXPECT_FALSE(m_pattern.GetTrack(0)->GetStep(15)->IsStepOn());

    // Going back doesn't restore the replaced step: 0 returns to 15 and leaves position 0 off.
    m_pattern.NudgeSelected(false);
    EXPECT_EQ((std::vector<int>{7, 15}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{15}), SelectedSteps(m_pattern));

    m_pattern.SetStepSelectionState(7, 0, true);
    // With 7 and 15 both selected, 7 goes to 8 and 15 wraps to 0 in the same call.
    m_pattern.NudgeSelected(true);
    EXPECT_EQ((std::vector<int>{0, 8}), OnSteps(m_pattern));
    EXPECT_EQ((std::vector<int>{0, 8}), SelectedSteps(m_pattern));
}

TEST(PatternCopy, CopySwapMoveAndResetLeaveLockOwnerAndIndexAlone)
{
    StepPattern source;
    // Every setting is moved away from its default and the lock is set last, so that each copy
    // below shows both what it carried over and that it left the lock behind. A locked source can
    // still be read.
    source.Initialize(nullptr, 2);
    source.SetNameOfPattern(FixedString("Source"));
    source.SetNumberOfSteps(12, true);
    source.SetResolution(StepPattern::e_resolution8T);
    source.SetSyncMode(StepPattern::e_syncGate);
    source.SetMonoModeActive(true);
    source.GetMutableTrack(0)->GetMutableStep(3)->SetStepOn();
    source.GetMutableTrack(0)->SetScaleAmount(0.7f, Step::e_repeats);
    source.GetMutableTrack(0)->SetGain(0.2f);
    source.Lock();

    StepPattern state;
    state.Initialize(nullptr, 5);
    // Takes over the name, length, resolution, sync mode, mono mode and the track's amounts. The
    // lock and the index remain those of the receiver.
    state.CopyStateFrom(source);
    EXPECT_STREQ("Source", state.GetNameOfPattern().GetString());
    EXPECT_EQ(12, state.GetNumberOfSteps());
    EXPECT_EQ(StepPattern::e_resolution8T, state.GetResolution());
    EXPECT_EQ(StepPattern::e_syncGate, state.GetSyncMode());
    EXPECT_TRUE(state.IsMonoModeActive());
    EXPECT_EQ(0.7f, state.GetTrack(0)->GetScaleAmount(Step::e_repeats));
    EXPECT_FALSE(state.GetTrack(0)->GetStep(3)->IsStepOn()) << "the steps are not part of the state";
    EXPECT_FALSE(state.IsObjectLocked());
    EXPECT_EQ(5u, state.GetIndexOfPattern());

    StepPattern copy;
    copy.Initialize(nullptr, 6);
    copy.CopyFrom(source, true);
    EXPECT_TRUE(copy.GetTrack(0)->GetStep(3)->IsStepOn());
    EXPECT_EQ(0.2f, copy.GetTrack(0)->GetGain());
    EXPECT_FALSE(copy.IsObjectLocked());
    EXPECT_EQ(6u, copy.GetIndexOfPattern());

    StepPattern other;
    other.Initialize(nullptr, 7);
    // Names travel as plain text, so the pattern at index 6 is now called "Pattern 8". The indices
    // themselves stay in place.
    other.SwapWith(copy, false);
    EXPECT_STREQ("Source", other.GetNameOfPattern().GetString());
    EXPECT_STREQ("Pattern 8", copy.GetNameOfPattern().GetString());
    EXPECT_TRUE(other.GetTrack(0)->GetStep(3)->IsStepOn());
    EXPECT_EQ(32, copy.GetNumberOfSteps());
    EXPECT_EQ(7u, other.GetIndexOfPattern());

    StepPattern moved;
    moved.Initialize(nullptr, 1);
    // The source's lock doesn't prevent it from being emptied. After the move it is reset, and its
    // name is rebuilt from its own index 2 as "Pattern 3".
    moved.MoveFrom(source, false);
    EXPECT_TRUE(moved.GetTrack(0)->GetStep(3)->IsStepOn());
    EXPECT_TRUE(source.IsObjectLocked()) << "the pattern's own lock stays";
    EXPECT_STREQ("Pattern 3", source.GetNameOfPattern().GetString());
    EXPECT_EQ(32, source.GetNumberOfSteps());
    EXPECT_EQ(StepPattern::e_resolution16, source.GetResolution());
    EXPECT_EQ(StepPattern::e_syncSlave, source.GetSyncMode());
    EXPECT_TRUE(source.IsEmpty(true));
    EXPECT_TRUE(source.IsMonoModeActive()) << "resetting does not touch the mono mode";
    EXPECT_EQ(2u, source.GetIndexOfPattern());
}

TEST(PatternCopy, InitializeClearsTheTrackLockButKeepsThePatternsOwn)
{
    StepPattern pattern;
    pattern.Initialize(nullptr, 3);
    pattern.Lock();
    pattern.GetMutableTrack(0)->Lock();
    pattern.GetMutableTrack(0)->GetMutableStep(0)->SetStepOn();
    pattern.SetResolution(StepPattern::e_resolution4);
    // IsDefaulted ignores locks, so the two locks are checked separately before it.
    pattern.ResetState(true);
    EXPECT_TRUE(pattern.IsObjectLocked());
    EXPECT_FALSE(pattern.GetTrack(0)->IsObjectLocked());
    EXPECT_TRUE(pattern.IsDefaulted());
}

// ---------------------------------------------------------------------------
// Documents

TEST_F(PatternDocument, DefaultPatternWritesNoTrack)
{
    StepPattern pattern;
    pattern.Initialize(nullptr, 0);
    // The name attribute comes from the second argument of Save; the next test omits it and gets
    // none. The index is stored nowhere except through the default name.
    EXPECT_EQ("<root><StepPattern name=\"StepPattern0\" Ver=\"2\" LockState=\"false\" PatternSteps=\"32\" "
              "MonoModeActive=\"false\" SyncMode=\"Slave\" Resolution=\"1/16\">"
              "<FixedString name=\"PatternName\" string=\"Pattern 1\" />"
              "</StepPattern></root>",
              Save(pattern, "StepPattern0"));
}

TEST_F(PatternDocument, GoldenFormWithATrack)
{
    StepPattern pattern;
    pattern.Initialize(nullptr, 1);
    pattern.SetNumberOfSteps(16, true);
    pattern.SetSyncMode(StepPattern::e_syncGateRestart);
    pattern.SetResolution(StepPattern::e_resolution32T);
    pattern.SetMonoModeActive(true);
    pattern.Lock();
    // The pattern's lock doesn't guard direct access to a step through the track, so this still
    // takes effect.
    pattern.GetMutableTrack(0)->GetMutableStep(2)->SetStepOn();
    // Only the step that is on is written, and it lists no graph values because they are at their
    // defaults. The comparison is on text, so a change in attribute order or number format fails
    // here too.
    EXPECT_EQ("<root><StepPattern Ver=\"2\" LockState=\"true\" PatternSteps=\"16\" MonoModeActive=\"true\" "
              "SyncMode=\"Gate restart\" Resolution=\"1/32T\">"
              "<FixedString name=\"PatternName\" string=\"Pattern 2\" />"
              "<Track name=\"Track0\" Ver=\"2.2\" LockState=\"false\" Gain=\"0.793701\" Pan=\"0.5\" Mute=\"false\" "
              "Solo=\"false\" NumberOfSteps=\"16\"><Step name=\"S2\" Ver=\"2\" State=\"true\" /></Track>"
              "</StepPattern></root>",
              Save(pattern));
}

TEST_F(PatternDocument, RoundTripThroughAFile)
{
    logtest::TempFolder folder;
    StepPattern pattern;
    pattern.Initialize(nullptr, 0);
    pattern.SetNameOfPattern(FixedString("Four on the floor"));
    pattern.SetResolution(StepPattern::e_resolution8);
    for (int i : {0, 4, 8, 12})
        pattern.GetMutableTrack(0)->GetMutableStep(i)->SetStepOn();
    pattern.GetMutableTrack(0)->GetMutableStep(8)->SetGraphStatus(Step::e_velocity, 0.75f);
    const VString path(folder.File("groove.xml").c_str());
    ASSERT_TRUE(pattern.SaveToFile(path));

    StepPattern read;
    // Index 9 gives a different name and no steps that are on, so whatever matches afterwards came
    // from the file. The saved texts can be equal because the index isn't written.
    read.Initialize(nullptr, 9);
    ASSERT_TRUE(read.LoadFromFile(path));
    EXPECT_STREQ("Four on the floor", read.GetNameOfPattern().GetString());
    EXPECT_EQ(StepPattern::e_resolution8, read.GetResolution());
    EXPECT_EQ((std::vector<int>{0, 4, 8, 12}), OnSteps(read));
    EXPECT_EQ(0.75f, read.GetTrack(0)->GetStep(8)->GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(Save(pattern), Save(read));
}

TEST_F(PatternDocument, StepsThatAreOffKeepNoTrackAlive)
{
    // Steps that are off are not written, so their graph values alone must
    // not make the track worth writing: the save would read back without it.
    const char* const kDocuments[] = {
        "<root><StepPattern><Track name=\"Track0\"><Step name=\"S0\" Velocity=\"0.5\" /></Track></StepPattern></root>",
        "<root><StepPattern PatternSteps=\"16\"><Track name=\"Track0\" NumberOfSteps=\"16\">"
        "<Step name=\"S12\" State=\"*rue\" Repeats=\"0.25\" /></Track></StepPattern></root>",
    };
    // The reference is the first saved text and not the input, since the input holds steps that
    // saving drops. Saving, reading and saving again must give the same text.
    for (const char* document : kDocuments) {
        StepPattern pattern;
        ASSERT_TRUE(Load(document, pattern)) << document;
        const std::string saved = Save(pattern);
        StepPattern read;
        ASSERT_TRUE(Load(saved, read)) << saved;
        EXPECT_EQ(saved, Save(read)) << document;
    }
}

TEST_F(PatternDocument, OlderNamesReadAndAreWrittenInTheNewForm)
{
    struct Case
    {
        const char* attributes;
        int sync;
        int resolution;
        const char* written;
    };
    // The numbers are the enumeration values for sync mode and resolution. The row without
    // attributes expects the defaults, and "1/12" shows an unknown resolution becoming "1/16" both
    // in the model and in the saved form.
    const Case kCases[] = {
        {"SyncMode=\"Sync\" Resolution=\"1/8T\"", 0, 7, "SyncMode=\"Slave\" Resolution=\"1/8T\""},
        {"SyncMode=\"Trigger\"", 1, 8, "SyncMode=\"Slave restart\" Resolution=\"1/16\""},
        {"SyncMode=\"Shot\" Resolution=\"1/12\"", 3, 8, "SyncMode=\"Gate restart\" Resolution=\"1/16\""},
        {"SyncMode=\"slave\" Resolution=\"1T\"", 0, 1, "SyncMode=\"Slave\" Resolution=\"1T\""},
        {"", 0, 8, "SyncMode=\"Slave\" Resolution=\"1/16\""},
    };
    for (const Case& c : kCases) {
        StepPattern pattern;
        pattern.Initialize(nullptr, 0);
        // Starting from values that no row expects proves that a missing attribute is set to its
        // default on reading rather than left as it was.
        pattern.SetSyncMode(StepPattern::e_syncGate);
        pattern.SetResolution(StepPattern::e_resolution4);
        ASSERT_TRUE(Load(std::string("<root><StepPattern ") + c.attributes + " /></root>", pattern)) << c.attributes;
        EXPECT_EQ(c.sync, pattern.GetSyncMode()) << c.attributes;
        EXPECT_EQ(c.resolution, pattern.GetResolution()) << c.attributes;
        EXPECT_NE(std::string::npos, Save(pattern).find(c.written)) << c.attributes;
    }
}

TEST_F(PatternDocument, ReadingPreparesTheTrack)
{
    // A pattern without steps gets a row of the stored length.
    StepPattern empty;
    ASSERT_TRUE(Load("<root><StepPattern PatternSteps=\"20\" /></root>", empty));
    EXPECT_EQ(20, empty.GetNumberOfSteps());
    EXPECT_EQ(20, empty.GetTrack(0)->GetNumberOfAllocatedSteps());
    EXPECT_EQ(20, empty.GetTrack(0)->GetNumberOfSteps());

    // A pattern with enough steps is cleared: an absent track reads as an empty track.
    StepPattern full;
    full.Initialize(nullptr, 0);
    full.GetMutableTrack(0)->GetMutableStep(5)->SetStepOn();
    full.GetMutableTrack(0)->SetGain(0.1f);
    // The stored length of 16 fits into the existing 32 steps, so the array isn't reallocated. The
    // steps are switched off and the gain goes back to its base value.
    ASSERT_TRUE(Load("<root><StepPattern PatternSteps=\"16\" /></root>", full));
    EXPECT_TRUE(OnSteps(full).empty());
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, full.GetTrack(0)->GetGain());
    EXPECT_EQ(32, full.GetTrack(0)->GetNumberOfAllocatedSteps());

    struct Case
    {
        const char* steps;
        int expected;
    };
    // Counts are held between 1 and 32: 0 and -4 become 1, and 33 becomes 32. A number too large
    // for a 32-bit int and a text that isn't a number both end at 32.
    const Case kCases[] = {{"0", 1}, {"-4", 1}, {"33", 32}, {"4000000000", 32}, {"many", 32}};
    for (const Case& c : kCases) {
        StepPattern pattern;
        pattern.Initialize(nullptr, 0);
        ASSERT_TRUE(Load(std::string("<root><StepPattern PatternSteps=\"") + c.steps + "\" /></root>", pattern));
        EXPECT_EQ(c.expected, pattern.GetNumberOfSteps()) << c.steps;
        EXPECT_LE(pattern.GetTrack(0)->GetNumberOfAllocatedSteps(), 32) << c.steps;
    }
}

TEST_F(PatternDocument, MalformedDocumentsChangeNothing)
{
    StepPattern source;
    source.Initialize(nullptr, 0);
    source.SetNameOfPattern(FixedString("Broken beat"));
    source.SetNumberOfSteps(16, true);
    source.SetResolution(StepPattern::e_resolution32);
    for (int i : {1, 5, 9})
        source.GetMutableTrack(0)->GetMutableStep(i)->SetStepOn();
    const std::string document = Save(source);

    StepPattern target;
    // The target differs from the source in name, length, resolution and steps, so even a partial
    // read would change its saved text.
    target.Initialize(nullptr, 3);
    target.GetMutableTrack(0)->GetMutableStep(2)->SetStepOn();
    const std::string before = Save(target);

    // Every cut of the document short of the whole is refused as a whole.
    for (size_t length = 0; length < document.size(); ++length) {
        VXMLFile file;
        // A refused text goes straight on to the next length. SerializeObject is reached only if a
        // cut document was accepted, which is itself the failure reported below.
        if (!file.ReadFileFromString(VString(document.substr(0, length).c_str()), "root"))
            continue;
        file.SerializeObject(nullptr, target);
        file.CloseFile();
        ADD_FAILURE() << "a document cut at " << length << " was read";
    }
    EXPECT_EQ(before, Save(target));

    // Random damage never crashes; whatever is read stays inside the model's limits.
    std::mt19937 random(1234);
    // The fixed seed keeps a failure repeatable. Each round overwrites up to three characters with
    // markup, digits or letters, so the length stays the same while tags, quotes and numbers
    // break.
    for (int round = 0; round < 300; ++round) {
        std::string damaged = document;
        for (int edits = 0; edits < 3; ++edits)
            damaged[random() % damaged.size()] = " <>\"=/0123456789-.aS"[random() % 20];
        StepPattern pattern;
        pattern.Initialize(nullptr, 0);
        // The result is ignored on purpose, since a damaged text may be either refused or read. In
        // both cases the pattern must keep its counts within 1 to 32, and the array must not grow.
        Load(damaged, pattern);
        EXPECT_GE(pattern.GetNumberOfSteps(), 1);
        EXPECT_LE(pattern.GetNumberOfSteps(), 32);
        EXPECT_LE(pattern.GetTrack(0)->GetNumberOfAllocatedSteps(), 32);
        EXPECT_GE(pattern.GetTrack(0)->GetNumberOfSteps(), 1);
        EXPECT_LE(pattern.GetTrack(0)->GetNumberOfSteps(), 32);
    }
}

} // namespace StepPatternTests_
