// The engine's playback state: its document form, reset, copy and swap, the
// meter levels and the visualiser values.

#include "model/EngineState.h"

#include "ModelDocumentTestSupport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace EngineStateTests_ {

namespace {

// Checks the playback state by writing it, moving it through one operation and reading it back
// through its getters. MakeBusy and ExpectBusy are a matched pair, and ExpectInitial holds the
// values of a new or reset state. Save and Load turn a state into document text and back, which
// covers only part of the fields. The visualiser values are handled apart, through StoreRamp and
// Visualised, because loading clears them while copy, swap and Initialize leave them in place.
class EngineStateTest : public modeltest::ModelDocumentTest
{
protected:
    void SetUp() override
    {
        ModelDocumentTest::SetUp();
        // Registers the class the documents name, once the base set-up has run, so that Load can
        // work with an EngineState element.
        EngineState::TheClass();
    }

    // Slot i receives start + i, so a value read back tells both the slot and the state it came
    // from: with start 100, slot 0 holds 100 and slot 54 holds 154.
    static void StoreRamp(EngineState& state, float start)
    {
        float values[EngineState::kNumberOfVisualizerParameters];
        for (int i = 0; i < EngineState::kNumberOfVisualizerParameters; ++i)
            values[i] = start + static_cast<float>(i);
        state.StoreVisualizerParameters(values);
    }

    // Fetches the whole set and picks one value from it. The index is not checked, so it must stay
    // below kNumberOfVisualizerParameters.
    static float Visualised(const EngineState& state, int index)
    {
        float values[EngineState::kNumberOfVisualizerParameters];
        state.GetVisualizerParameters(values);
        return values[index];
    }

    // Every field of the table set away from its initial value.
    static void MakeBusy(EngineState& state)
    {
        // The values here differ from those in ExpectInitial and are repeated literally in
        // ExpectBusy and in the round-trip test, so a change has to be made in each of them.
        state.SetNeedsResync(true);
        state.SetPhaseResync(3.5);
        state.SetGateEnabled(true);
        state.SetProcessOffset(4.25);
        state.SetLastPlayPosition(-1.0);
        state.SetLastNumberOf16ths(9);
        state.SetIndexOfRecordingStep(7);
        state.SetPatternTriggerPPQPos(12.0);
        state.SetNoteRepeatBase(4);
        // Levels are kept as magnitudes: starting from zero, side 0 becomes 0.25 and side 1
        // becomes 0.75, without the sign.
        state.UpdateLevels(0.25f, -0.75f, 0.0f, 0.0f);
        state.SetPatternPower(false);
        // The positions and the velocity lie inside the limits applied on reading, so a saved busy
        // state comes back unchanged.
        state.SetCurrentPattern(11);
        state.SetCurrentStep(13);
        state.SetCurrentSwingStep(5);
        state.SetFullLevelEnabled(true);
        state.SetFullLevelVelocity(100);
        state.SetNoteEraseEnabled(true);
        state.SetNoteRepeatEnabled(true);
        state.SetPatternZR(5, 2);
        state.SetPatternSP(5, 0.5f);
    }

    // Holds for a new state and for one after Initialize. The visualiser values are left out
    // because Initialize does not touch them.
    static void ExpectInitial(const EngineState& state)
    {
        EXPECT_FALSE(state.NeedsResync());
        EXPECT_EQ(EngineState::kNoPhaseResync, state.GetPhaseResync());
        EXPECT_FALSE(state.NeedsPhaseResync());
        EXPECT_FALSE(state.IsGateEnabled());
        EXPECT_EQ(0.0, state.GetProcessOffset());
        EXPECT_EQ(0.0, state.GetLastPlaybackPosition());
        EXPECT_EQ(-1, state.GetLastNumberOf16ths());
        EXPECT_EQ(0, state.GetIndexOfRecordingStep());
        EXPECT_EQ(0.0, state.GetPatternTriggerPPQPos());
        EXPECT_EQ(1, state.GetNoteRepeatBase());
        EXPECT_EQ(0.0f, state.GetLevel(0));
        EXPECT_EQ(0.0f, state.GetLevel(1));
        EXPECT_TRUE(state.IsPatternPowerOn());
        EXPECT_EQ(0, state.GetCurrentPattern());
        EXPECT_EQ(0, state.GetCurrentStep());
        EXPECT_EQ(0, state.GetCurrentSwingStep());
        EXPECT_FALSE(state.IsFullLevelEnabled());
        EXPECT_EQ(127, state.GetFullLevelVelocity());
        EXPECT_FALSE(state.IsNoteEraseEnabled());
        EXPECT_FALSE(state.IsNoteRepeatEnabled());
        // Valid pattern indices run from 0 to 23, and the two per-pattern values start at
        // different defaults, 1 and 0.
        for (unsigned p = 0; p < 24; ++p) {
            EXPECT_EQ(1, state.GetPatternZR(p));
            EXPECT_EQ(0.0f, state.GetPatternSP(p));
        }
    }

    // Pass a state that went through MakeBusy, or that took over its fields by copy or swap.
    // Per-pattern values are checked at index 5 alone, the one MakeBusy sets.
    static void ExpectBusy(const EngineState& state)
    {
        EXPECT_TRUE(state.NeedsResync());
        EXPECT_EQ(3.5, state.GetPhaseResync());
        EXPECT_TRUE(state.IsGateEnabled());
        EXPECT_EQ(4.25, state.GetProcessOffset());
        EXPECT_EQ(-1.0, state.GetLastPlaybackPosition());
        EXPECT_EQ(9, state.GetLastNumberOf16ths());
        EXPECT_EQ(7, state.GetIndexOfRecordingStep());
        EXPECT_EQ(12.0, state.GetPatternTriggerPPQPos());
        EXPECT_EQ(4, state.GetNoteRepeatBase());
        EXPECT_EQ(0.25f, state.GetLevel(0));
        EXPECT_EQ(0.75f, state.GetLevel(1));
        EXPECT_FALSE(state.IsPatternPowerOn());
        EXPECT_EQ(11, state.GetCurrentPattern());
        EXPECT_EQ(13, state.GetCurrentStep());
        EXPECT_EQ(5, state.GetCurrentSwingStep());
        EXPECT_TRUE(state.IsFullLevelEnabled());
        EXPECT_EQ(100, state.GetFullLevelVelocity());
        EXPECT_TRUE(state.IsNoteEraseEnabled());
        EXPECT_TRUE(state.IsNoteRepeatEnabled());
        EXPECT_EQ(2, state.GetPatternZR(5));
        EXPECT_EQ(0.5f, state.GetPatternSP(5));
    }
};

// Compares the full text, so attribute order and number format count too. Run-time fields such as
// the gate or the levels do not appear, nor do per-pattern values that equal their defaults.
TEST_F(EngineStateTest, AFreshStateSavesOnlyTheVersionAndTheEightModeAttributes)
{
    EngineState state;
    EXPECT_EQ("<root><EngineState Ver=\"2\" PatternPower=\"true\" CurrentPattern=\"0\" CurrentStep=\"0\" "
              "CurrentSwingStep=\"0\" FullLevels=\"127\" FullLevelEnabled=\"false\" NoteEraseEnabled=\"false\" "
              "NoteRepeatEnabled=\"false\" /></root>",
              Save(state));
}

TEST_F(EngineStateTest, PerPatternValuesAreSavedOnlyWhereTheyDifferFromTheirDefaults)
{
    EngineState state;
    state.SetPatternZR(5, 2);
    state.SetPatternSP(5, 0.5f);
    // Too close to the default of 0 to count as different, so no P6SP is written and the count of
    // "SP=" below stays at 1.
    state.SetPatternSP(6, 1e-7f);
    const std::string text = Save(state);
    EXPECT_NE(std::string::npos, text.find("P5ZR=\"2\" P5SP=\"0.5\" />"));
    EXPECT_EQ(1, Count(text, "ZR="));
    EXPECT_EQ(1, Count(text, "SP="));

    EngineState read;
    // Starts from a value that is neither saved nor the default, so the 0 expected later can only
    // come from the load.
    read.SetPatternSP(6, 3.0f);
    ASSERT_TRUE(Load(text, read));
    EXPECT_EQ(2, read.GetPatternZR(5));
    EXPECT_EQ(0.5f, read.GetPatternSP(5));
    EXPECT_EQ(0.0f, read.GetPatternSP(6)) << "a missing value reads as its default";
    EXPECT_EQ(1, read.GetPatternZR(4));
}

TEST_F(EngineStateTest, ReadingResetsFirstSoMissingAttributesKeepTheirInitialValues)
{
    EngineState state;
    MakeBusy(state);
    StoreRamp(state, 1.0f);
    // Only two attributes are given. The other checks fail if reading merely overlays the document
    // on the busy state.
    ASSERT_TRUE(Load("<root><EngineState CurrentPattern=\"3\" NoteEraseEnabled=\"true\"/></root>", state));
    EXPECT_EQ(3, state.GetCurrentPattern());
    EXPECT_TRUE(state.IsNoteEraseEnabled());
    EXPECT_EQ(0, state.GetCurrentSwingStep());
    EXPECT_EQ(127, state.GetFullLevelVelocity());
    EXPECT_TRUE(state.IsPatternPowerOn());
    // The gate is not part of the document at all, yet it goes back to false, so the reset covers
    // run-time fields as well.
    EXPECT_FALSE(state.IsGateEnabled());
    EXPECT_EQ(1, state.GetPatternZR(5));
    for (int i = 0; i < EngineState::kNumberOfVisualizerParameters; ++i)
        EXPECT_EQ(0.0f, Visualised(state, i)) << "loading clears the visualiser values";
}

TEST_F(EngineStateTest, RoundTripsTheSavedFieldsAndKeepsReadPositionsInRange)
{
    EngineState state;
    MakeBusy(state);
    EngineState read;
    ASSERT_TRUE(Load(Save(state), read));
    EXPECT_FALSE(read.IsPatternPowerOn());
    EXPECT_EQ(11, read.GetCurrentPattern());
    EXPECT_EQ(13, read.GetCurrentStep());
    EXPECT_EQ(5, read.GetCurrentSwingStep());
    EXPECT_EQ(100, read.GetFullLevelVelocity());
    EXPECT_TRUE(read.IsFullLevelEnabled());
    EXPECT_TRUE(read.IsNoteEraseEnabled());
    EXPECT_TRUE(read.IsNoteRepeatEnabled());
    EXPECT_EQ(2, read.GetPatternZR(5));
    EXPECT_EQ(0.5f, read.GetPatternSP(5));
    EXPECT_FALSE(read.IsGateEnabled()) << "run-time fields are not saved";

    // Loads into the same object again, now with values outside their limits or not readable as
    // numbers.
    ASSERT_TRUE(Load("<root><EngineState CurrentPattern=\"99\" CurrentStep=\"-4\" CurrentSwingStep=\"1000\" "
                     "FullLevels=\"400\" P2SP=\"nan\" P3SP=\"inf\" P4ZR=\"x\"/></root>",
                     read));
    // Integers out of range move to the nearest limit: 99 becomes 23, -4 becomes 0 and 1000
    // becomes 127. Non-finite or unreadable per-pattern values fall back to their defaults
    // instead.
    EXPECT_EQ(23, read.GetCurrentPattern());
    EXPECT_EQ(0, read.GetCurrentStep());
    EXPECT_EQ(127, read.GetCurrentSwingStep());
    EXPECT_EQ(127, read.GetFullLevelVelocity());
    EXPECT_EQ(0.0f, read.GetPatternSP(2));
    EXPECT_EQ(0.0f, read.GetPatternSP(3));
    EXPECT_EQ(1, read.GetPatternZR(4));
}

TEST_F(EngineStateTest, InitializeCopyAndSwapCoverEveryFieldButTheVisualiserValues)
{
    EngineState busy;
    MakeBusy(busy);
    // The three states get ramps starting at 100, 0 and 50, so a visualiser value that travelled
    // with a copy or swap would show.
    StoreRamp(busy, 100.0f);
    EngineState fresh;
    StoreRamp(fresh, 0.0f);

    EngineState copy;
    StoreRamp(copy, 50.0f);
    copy.CopyFrom(busy);
    ExpectBusy(copy);
    EXPECT_EQ(50.0f, Visualised(copy, 0));

    // Has to follow the copy above, since busy holds the initial values from here on.
    fresh.SwapWith(busy);
    ExpectBusy(fresh);
    ExpectInitial(busy);
    EXPECT_EQ(0.0f, Visualised(fresh, 0));
    EXPECT_EQ(100.0f, Visualised(busy, 0));

    fresh.Initialize();
    ExpectInitial(fresh);
    // The ramp in fresh started at 0, so slot 54 still holding 54 shows that Initialize left it
    // alone.
    EXPECT_EQ(54.0f, Visualised(fresh, 54));
}

TEST_F(EngineStateTest, LevelsHoldThePeakOfEachSideUntilCleared)
{
    EngineState state;
    // Both winning values are negative: -0.5 gives 0.5 on side 0 and -0.9 gives 0.9 on side 1, so
    // magnitudes are compared, not signed samples.
    state.UpdateLevels(-0.5f, 0.2f, 0.3f, -0.9f);
    EXPECT_EQ(0.5f, state.GetLevel(0));
    EXPECT_EQ(0.9f, state.GetLevel(1));
    // Quieter input must not lower a held peak; only ClearLevels brings it down.
    state.UpdateLevels(0.1f, 0.1f, -0.1f, 0.1f);
    EXPECT_EQ(0.5f, state.GetLevel(0));
    EXPECT_EQ(0.9f, state.GetLevel(1));
    state.ClearLevels();
    EXPECT_EQ(0.0f, state.GetLevel(0));
    EXPECT_EQ(0.0f, state.GetLevel(1));
}

TEST_F(EngineStateTest, PhaseResyncIsPendingForEveryValueButExactlyMinus999)
{
    EngineState state;
    // The comparison is exact: values 0.0001 to either side of -999 count as pending, and so does
    // 0, which therefore cannot serve as "none".
    for (double phase : {0.0, -998.9999, -999.0001, 5.0}) {
        state.SetPhaseResync(phase);
        EXPECT_TRUE(state.NeedsPhaseResync()) << phase;
    }
    state.SetPhaseResync(-999.0);
    EXPECT_FALSE(state.NeedsPhaseResync());
}

TEST_F(EngineStateTest, AudioThreadOperationsDoNotAllocate)
{
    EngineState state;
    EngineState other;
    // The states and the buffer are made before the counted block, so only the operations
    // themselves are measured.
    float values[EngineState::kNumberOfVisualizerParameters] = {};
    EXPECT_NO_ALLOCATION({
        state.StoreVisualizerParameters(values);
        state.GetVisualizerParameters(values);
        state.UpdateLevels(0.1f, 0.2f, 0.3f, 0.4f);
        state.CopyFrom(other);
        state.SwapWith(other);
        state.Initialize();
    });
}

TEST_F(EngineStateTest, PerPadAndTrackQueriesAnswerConstants)
{
    EngineState state;
    // The setters in this test run before their getters to show that what they are given does not
    // change the answer.
    state.SetPadSuppressed(3, 1);
    EXPECT_EQ(-1, state.GetPadSupression(1));
    EXPECT_FALSE(state.IsNoteOn(0));
    EXPECT_EQ(0, state.GetLastVelocity(0));
    EXPECT_EQ(0, state.GetNoteRepeatCount(0));
    EXPECT_EQ(-1, state.GetGraphRecordLastCC(0, 0));
    EXPECT_FALSE(state.IsEngineSelected());
    state.SetTrackAutomationVisible(true, 0);
    EXPECT_FALSE(state.IsTrackAutomationVisible(0));
    state.SetTrackAutomationType(2, 0);
    EXPECT_EQ(-1, state.GetTrackAutoType(0));
    // New yields no object, so a caller must not dereference its result.
    EXPECT_EQ(nullptr, EngineState::New());
}

} // namespace

} // namespace EngineStateTests_
