// The drum engine: its parameter and source tables, the modulation matrix
// with its flags, the drum, kit and preset document forms, and reset, copy,
// swap and move for hand-over.

#include "EngineTestSupport.h"

#include "AllocationCounter.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace EngineTests_ {

namespace {

using Src = Defines::EModulationSources;

// Shared by the OscLevel and OutputLevel rows below. The tests also expect this number as the gain
// of an engine nobody has set.
constexpr float kGainBase = 0.7937005f;

// One expected row of the engine's parameter table, written out by hand so that a change in the
// engine's own table is noticed.
struct SParameterRow
{
    int index;
    // Also the stem of the document attribute: key, underscore and source key give names such as
    // Pitch_Actual, so renaming a key changes the document format.
    const char* key;
    const char* displayName;
    // Expected in the Actual cell of a new engine. Pitch is 0.5 here, although setting 0.5 through
    // the setter stores 64/127.
    float defaultValue;
};

// Rows follow the parameter index from 0 to 54 without gaps. The table test compares the row count
// with kNumberOfEngineParameters, so a new parameter needs a row here.
const SParameterRow kParameterTable[] = {
    {0, "Pitch", "Pitch", 0.5f},
    {1, "Fine", "Fine tune", 0.5f},
    {2, "Peak", "Harmonic peak", 0.0f},
    {3, "RollOff", "Harmonic roll-off", 1.0f},
    {4, "Stretch", "Harmonic stretch", 1.0f},
    {5, "Asymmetry", "Oscillator shape", 0.5f},
    {6, "Tilt", "Harmonic decay", 0.0f},
    {7, "LFOFM", "LFO1-frequency mod", 0.0f},
    {8, "PWM", "PWM", 0.5f},
    {9, "Sync", "Oscillator sync", 0.0f},
    {10, "HarmonicMode", "Harmonic mode", 0.0f},
    {11, "OscLevel", "Oscillator level", kGainBase},
    {12, "SubOscLevel", "Sub-oscillator level", 0.0f},
    {13, "SubOscOctave", "Sub-oscillator octave", 0.0f},
    {14, "NoiseLevel", "Noise level", 0.0f},
    {15, "NoiseColour", "Noise tone", 0.5f},
    {16, "NoisePeak", "Noise width", 0.2f},
    {17, "NoiseWidth", "Noise stereo width", 1.0f},
    {18, "PFBypass", "Pre filter bypass", 1.0f},
    {19, "PFDrive", "Pre filter drive", 0.0f},
    {20, "PFDriveMode", "Pre filter distortion mode", 0.3f},
    {21, "FilterBypass", "Filter bypass", 1.0f},
    {22, "FilterDrive", "Filter gain", 0.6f},
    {23, "FilterCutoff", "Cutoff", 0.75f},
    {24, "FilterRes", "Resonance", 0.0f},
    {25, "FilterMode", "Filter mode", 0.0f},
    {26, "FilterType", "Filter type", 0.0f},
    {27, "OutputBypass", "Output distortion bypass", 1.0f},
    {28, "OutputDrive", "Output drive", 0.0f},
    {29, "OutputDriveMode", "Output distortion mode", 0.3f},
    {30, "OutputLevel", "Output level", kGainBase},
    {31, "OutputPan", "Output pan", 0.5f},
    {32, "AmpEnvAttack", "Amp env attack", 0.0f},
    {33, "AmpEnvHold", "Amp env hold", 0.0f},
    {34, "AmpEnvDecay", "Amp env decay", 0.5f},
    {35, "AmpEnvCurve", "Amp env curve", 0.1f},
    {36, "FastEnvAttack", "Fast env attack", 0.0f},
    {37, "FastEnvHold", "Fast env hold", 0.0f},
    {38, "FastEnvDecay", "Fast env decay", 0.5f},
    {39, "FastEnvCurve", "Fast env curve", 0.1f},
    {40, "SlowEnvAttack", "Slow env attack", 0.0f},
    {41, "SlowEnvHold", "Slow env hold", 0.0f},
    {42, "SlowEnvDecay", "Slow env decay", 0.5f},
    {43, "SlowEnvCurve", "Slow env curve", 0.1f},
    {44, "LFO1Rate", "LFO1 rate", 0.5f},
    {45, "LFO1Shape", "LFO1 shape", 0.5f},
    {46, "LFO1Phase", "LFO1 phase", 0.5f},
    {47, "LFO1Sync", "LFO1 sync", 1.0f},
    {48, "LFO2Rate", "LFO2 rate", 0.5f},
    {49, "LFO2Shape", "LFO2 shape", 0.5f},
    {50, "LFO2Phase", "LFO2 phase", 0.5f},
    {51, "LFO2Sync", "LFO2 sync", 1.0f},
    {52, "SandHRate", "S+H rate", 0.5f},
    {53, "SandHSlew", "S+H slew", 0.5f},
    {54, "SandHSync", "S+H sync", 1.0f},
};

// One expected row of the modulation source table. The key is the second half of a cell's
// attribute name, as in FilterCutoff_VLFO1, and of polarity names such as Polar_VLFO1.
struct SSourceRow
{
    int index;
    const char* key;
    const char* displayName;
};

// Row 0 stands for the base value itself; rows 1 to 20 are sources whose cells hold modulation
// depths. Several tests rely on this split and start their loops at 1.
const SSourceRow kSourceTable[] = {
    {0, "Actual", "Source"},
    {1, "FastEnv", "Fast envelope"},
    {2, "SlowEnv", "Slow envelope"},
    {3, "Velocity", "Velocity"},
    {4, "Random", "Random"},
    {5, "VLFO1", "Voice LFO1"},
    {6, "VLFO2", "Voice LFO2"},
    {7, "AxVel", "Amp envelope x Velocity"},
    {8, "FxVel", "Fast envelope x Velocity"},
    {9, "Ramp", "Ramp"},
    {10, "SandH", "Sample and Hold"},
    {11, "C1", "Control 1"},
    {12, "C2", "Control 2"},
    {13, "C3", "Control 3"},
    {14, "C4", "Control 4"},
    {15, "GLFO1", "Global LFO1"},
    {16, "GLFO2", "Global LFO2"},
    {17, "Graph1", "Graph1"},
    {18, "Graph2", "Graph2"},
    {19, "Graph3", "Graph3"},
    {20, "Graph4", "Graph4"},
};

// Lets a loop address parameters by table index. It does no range check, which the table test uses
// to pass indices such as 55 and -1.
Engine::EEngineParameters P(int index)
{
    return static_cast<Engine::EEngineParameters>(index);
}

Src S(int index)
{
    return static_cast<Src>(index);
}

// Fixture around one set of changes: MakeDistinct applies them, ExpectSynthParts checks the part
// that every document form holds, and HasPatternEdits checks the part only the preset form holds.
// Gain, pan, output, tempo and swing are left to the tests, since whether they arrive depends on
// the form or the copy call used.
class EngineTest : public enginetest::EngineDocumentTest
{
protected:
    // An engine that differs from a fresh one in every part a document holds.
    static void MakeDistinct(Engine& engine)
    {
        // Sets a base value and a depth on the same parameter, plus a depth alone on Pitch, so
        // that mixing up cells or parameters shows. The Pitch base stays as it was, which matters
        // for the round-trip test.
        engine.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_actual, 0.25f);
        engine.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_vlfo1, -0.5f);
        engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_fastEnv, 0.125f);
        engine.SetModulationSourcePolarState(ModulationSources::e_vlfo1, false);
        engine.SetChokeGroup(2);
        engine.SetLinkGroup(3);
        engine.SetCutsSelf(false);
        engine.SetRetriggersLFO(1, true);
        engine.SetTransformerCount(0.25f);
        engine.SetTransformerRate(0.75f);
        engine.SetControlName(2, "Tone");
        engine.SetControlValue(2, 0.125f);
        engine.SetName("Boom");
        engine.SetGain(0.5f);
        engine.SetPan(0.25f);
        engine.SetOutputLocation(AudioOutputs::e_subOutput3);
        // Gives a tempo multiplier of 3 / 4 = 0.75 against the initial 1, a value that is exact in
        // floating point.
        engine.SetTempoNumerator(3);
        engine.SetTempoDenominator(4);
        engine.SetSwingTemplateDepth(0.5);
        // The current pattern is 6 while the edits below go into pattern 5, so the two cannot be
        // confused.
        engine.GetEngineState().SetCurrentPattern(6);
        // A new pattern has 32 steps. The step switched on next, index 3, lies within the 12 that
        // remain.
        engine.GetPattern(5)->SetNumberOfSteps(12, true);
        engine.GetPattern(5)->GetMutableTrack(0)->GetMutableStep(3)->SetStepOn();
    }

    // Expects the state left by MakeDistinct, whichever way it reached the engine: load, copy,
    // move or swap. The parameter checks include the modulated flags, which are kept beside the
    // depths and have to match them.
    static void ExpectSynthParts(const Engine& engine)
    {
        EXPECT_EQ(0.25f, engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_actual));
        EXPECT_EQ(-0.5f, engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_vlfo1));
        EXPECT_EQ(0.125f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_fastEnv));
        EXPECT_TRUE(engine.IsParameterModulated(Engine::e_filterCutoff));
        EXPECT_TRUE(engine.IsParameterModulated(Engine::e_pitch));
        // Fine has no depth, which rules out a flag that is simply set for every parameter.
        EXPECT_FALSE(engine.IsParameterModulated(Engine::e_fine));
        EXPECT_FALSE(engine.IsModulationSourceUniPolar(ModulationSources::e_vlfo1));
        EXPECT_EQ(2, engine.GetChokeGroup());
        EXPECT_EQ(3, engine.GetLinkGroup());
        EXPECT_FALSE(engine.CutsSelf());
        EXPECT_TRUE(engine.RetriggersLFO(1));
        EXPECT_FALSE(engine.RetriggersLFO(0));
        EXPECT_EQ(0.25f, engine.GetTransformerCount());
        EXPECT_EQ(0.75f, engine.GetTransformerRate());
        EXPECT_TRUE(engine.GetControlName(2) == "Tone");
        EXPECT_EQ(0.125f, engine.GetControlValue(2));
        EXPECT_TRUE(engine.GetName() == "Boom");
    }

    // True only when both the length and the step arrived. A false result can thus mean that
    // either one is missing, not that the pattern is fresh.
    static bool HasPatternEdits(const Engine& engine)
    {
        const StepPattern* pattern = engine.GetPatternUI(5);
        return pattern->GetNumberOfSteps() == 12 && pattern->GetTrack(0)->GetStep(3)->IsStepOn();
    }
};

// ---------------------------------------------------------------------------
// Tables

TEST_F(EngineTest, ParameterTableGivesKeysDisplayNamesAndDefaults)
{
    // Ends the test early on a mismatch, because the loop below would otherwise pass while leaving
    // parameters unchecked.
    ASSERT_EQ(static_cast<size_t>(Engine::kNumberOfEngineParameters), sizeof kParameterTable / sizeof kParameterTable[0]);
    Engine engine;
    for (const SParameterRow& row : kParameterTable) {
        EXPECT_STREQ(row.key, Engine::ParameterToString(row.index).Buffer()) << row.index;
        EXPECT_STREQ(row.displayName, Engine::ParameterToUserString(row.index).Buffer()) << row.index;
        EXPECT_FLOAT_EQ(row.defaultValue, Engine::GetParameterDefaultValue(P(row.index))) << row.key;
        // Reads from an engine that was constructed but not given an index with Initialize, so the
        // defaults must already be in place by then.
        EXPECT_FLOAT_EQ(row.defaultValue, engine.GetEngineParameter(P(row.index), ModulationSources::e_actual))
            << row.key;
    }
    // The first index past the end, its neighbour, a distant one and a negative one: each gives
    // "Unknown" and a default of 0.
    for (int outside : {55, 56, 1000, -1}) {
        EXPECT_STREQ("Unknown", Engine::ParameterToString(outside).Buffer());
        EXPECT_STREQ("Unknown", Engine::ParameterToUserString(outside).Buffer());
        EXPECT_EQ(0.0f, Engine::GetParameterDefaultValue(P(outside)));
    }
}

TEST_F(EngineTest, SourceTableGivesKeysAndDisplayNames)
{
    ASSERT_EQ(static_cast<size_t>(Engine::kNumberOfModulationCells), sizeof kSourceTable / sizeof kSourceTable[0]);
    for (const SSourceRow& row : kSourceTable) {
        EXPECT_STREQ(row.key, Engine::ModulationParameterToString(row.index).Buffer()) << row.index;
        EXPECT_STREQ(row.displayName, Engine::ModulationParameterToUserString(row.index).Buffer()) << row.index;
        // Effects look up names through ModulationSources and the engine through its own function,
        // so the two tables must not drift apart.
        EXPECT_STREQ(row.key, ModulationSources::ModulationParameterToString(row.index)) << "effects use the same keys";
    }
    // Unlike parameters, sources outside the table fall back to the name of row 0, so the result
    // alone does not tell a bad index from source 0.
    for (int outside : {21, 22, 500}) {
        EXPECT_STREQ("Actual", Engine::ModulationParameterToString(outside).Buffer());
        EXPECT_STREQ("Actual", Engine::ModulationParameterToUserString(outside).Buffer());
    }
}

TEST_F(EngineTest, DefaultNamesFollowTheEngineIndex)
{
    const char* const names[] = {"Kick", "Snare", "Hihat CL", "Hihat OP", "Cym", "Tom", "Synth", "FX"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(names[i], Engine::GetDefaultNameOfEngine(i).Buffer());
        Engine engine;
        // Initialize sets both the index and the default name that belongs to it.
        engine.Initialize(static_cast<unsigned>(i), nullptr);
        EXPECT_TRUE(engine.GetName() == names[i]);
        EXPECT_EQ(i, engine.GetEngineIndex());
    }
    // Indices outside 0 to 7 get the name of engine 0 instead of an empty one.
    for (int outside : {8, -1, -2, 100})
        EXPECT_STREQ("Kick", Engine::GetDefaultNameOfEngine(outside).Buffer());
}

// ---------------------------------------------------------------------------
// Matrix and flags

TEST_F(EngineTest, PitchBaseKeepsToMultiplesOf127thsButItsDepthsDoNot)
{
    Engine engine;
    // The base is rounded to the nearest 127th: 0.5 * 127 = 63.5 goes to 64, and 0.3 * 127 = 38.1
    // goes to 38. The result is therefore not the value passed in.
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.5f);
    EXPECT_EQ(64.0f / 127.0f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual));
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.3f);
    EXPECT_EQ(38.0f / 127.0f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual));
    // Rounding applies to the Actual cell of Pitch alone. A Pitch depth and the base of Fine keep
    // the exact value.
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_velocity, 0.5f);
    EXPECT_EQ(0.5f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_velocity));
    engine.SetEngineParameter(Engine::e_fine, ModulationSources::e_actual, 0.3f);
    EXPECT_EQ(0.3f, engine.GetEngineParameter(Engine::e_fine, ModulationSources::e_actual));

    // The setter drops the NaN and the earlier 0.3 stays, so a caller gets no sign that nothing
    // was stored.
    engine.SetEngineParameter(Engine::e_fine, ModulationSources::e_actual, std::nanf(""));
    EXPECT_EQ(0.3f, engine.GetEngineParameter(Engine::e_fine, ModulationSources::e_actual))
        << "a value that is not finite is ignored";
}

TEST_F(EngineTest, ModulatedFlagFollowsTheDepthsFromOneMillionthOn)
{
    Engine engine;
    // Below the limit of 1e-6, so the depth does not count as modulation, though the cell is not
    // expected to be exactly 0.
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_random, 1e-7f);
    EXPECT_FALSE(engine.IsParameterModulated(Engine::e_noiseLevel));
    // Exactly at the limit counts, and the sign does not matter.
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_graph4, -1e-6f);
    EXPECT_TRUE(engine.IsParameterModulated(Engine::e_noiseLevel));
    // The flag is worked out over the whole row: with Graph4 back at 0 only the 1e-7 on Random
    // remains, which is too small to keep it set.
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_graph4, 0.0f);
    EXPECT_FALSE(engine.IsParameterModulated(Engine::e_noiseLevel));
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_actual, 0.9f);
    EXPECT_FALSE(engine.IsParameterModulated(Engine::e_noiseLevel)) << "the base value is no depth";

    const std::string text = SaveAs(engine, "tiny.bronteldrum");
    EXPECT_EQ(std::string::npos, text.find("NoiseLevel_Random")) << "a depth below 1e-6 is not written";
    // The base differs from its default of 0, so it is written, while the tiny depth is held to
    // the same limit as the flag.
    EXPECT_NE(std::string::npos, text.find("NoiseLevel_Actual=\"0.9\""));
}

TEST_F(EngineTest, PolarityKeepsScaleAndOffsetInStep)
{
    Engine engine;
    bool unipolar[21];
    float scale[21];
    float offset[21];
    // One source is switched and all 21 are read, so a change that spills over to a neighbour
    // fails as well.
    engine.SetModulationSourcePolarState(ModulationSources::e_glfo2, false);
    engine.GetAllModulationSourceUniPolarStates(unipolar, scale, offset);
    for (int s = 0; s < 21; ++s) {
        const bool bipolar = s == ModulationSources::e_glfo2;
        EXPECT_EQ(!bipolar, unipolar[s]) << s;
        // A unipolar source has scale 1 and offset 0, a bipolar one scale 2 and offset 1. The
        // three arrays must change together, since a reader takes them in one call.
        EXPECT_EQ(bipolar ? 2.0f : 1.0f, scale[s]) << s;
        EXPECT_EQ(bipolar ? 1.0f : 0.0f, offset[s]) << s;
    }
    engine.SetModulationSourcePolarState(ModulationSources::e_glfo2, true);
    EXPECT_TRUE(engine.IsModulationSourceUniPolar(ModulationSources::e_glfo2));
    // The flag array may be null when only scale and offset are wanted; the other two are still
    // filled.
    engine.GetAllModulationSourceUniPolarStates(nullptr, scale, offset);
    EXPECT_EQ(1.0f, scale[ModulationSources::e_glfo2]);
    EXPECT_EQ(0.0f, offset[ModulationSources::e_glfo2]);
}

TEST_F(EngineTest, RemovingModulationClearsDepthsAndKeepsBaseValues)
{
    Engine engine;
    // Fills every cell of two parameters with 0.25, base values included, so that a removal
    // reaching too far is seen.
    for (int p : {2, 23})
        for (int s = 0; s < 21; ++s)
            engine.SetEngineParameter(P(p), S(s), 0.25f);

    engine.RemoveModulationFromParameter(23, ModulationSources::e_ramp);
    EXPECT_EQ(0.0f, engine.GetEngineParameter(P(23), ModulationSources::e_ramp));
    EXPECT_EQ(0.25f, engine.GetEngineParameter(P(23), ModulationSources::e_sandH));
    // A source of -1 means every depth of this parameter. The base in cell 0 survives and the
    // modulated flag is brought up to date.
    engine.RemoveModulationFromParameter(23, -1);
    for (int s = 1; s < 21; ++s)
        EXPECT_EQ(0.0f, engine.GetEngineParameter(P(23), S(s)));
    EXPECT_EQ(0.25f, engine.GetEngineParameter(P(23), ModulationSources::e_actual));
    EXPECT_FALSE(engine.IsParameterModulated(P(23)));
    // Source 0 would address the base value, so the call leaves it alone.
    engine.RemoveModulationFromParameter(2, 0);
    EXPECT_EQ(0.25f, engine.GetEngineParameter(P(2), ModulationSources::e_actual)) << "source 0 is no depth";

    // Works the other way round from the calls above: one source is removed from every parameter.
    engine.RemoveModulationDestinations(ModulationSources::e_c2);
    EXPECT_EQ(0.0f, engine.GetEngineParameter(P(2), ModulationSources::e_c2));
    EXPECT_EQ(0.25f, engine.GetEngineParameter(P(2), ModulationSources::e_c3));
    // Here -1 means every source on every parameter, again sparing the base values.
    engine.RemoveModulationDestinations(-1);
    float cells[21];
    engine.GetAllModulatableParameters(cells, P(2));
    EXPECT_EQ(0.25f, cells[0]);
    for (int s = 1; s < 21; ++s)
        EXPECT_EQ(0.0f, cells[s]) << s;
    // The flag of parameter 2 stays true with all depths at 0. RemoveModulationFromParameter
    // refreshes the flag and RemoveModulationDestinations does not, so code reading the flag after
    // the latter may still treat the parameter as modulated.
    EXPECT_TRUE(engine.IsParameterModulated(P(2))) << "the flags are left as they were";
}

TEST_F(EngineTest, RemovingModulationReachesTheEffectSlots)
{
    Engine engine;
    Effect* slot = engine.GetEffectChain().GetEffect(0);
    ASSERT_NE(nullptr, slot);
    // The slot is given a type first, so that there is a real effect whose parameters can carry
    // depths.
    slot->SetEffectType(Effect::e_distortion, nullptr, false);
    // Two depths from C3, one on a parameter and one on the mix, and a third from Ramp that must
    // survive the first removal.
    slot->SetParameter(0.5f, 1, ModulationSources::e_c3);
    slot->SetMix(0.5f, ModulationSources::e_c3);
    slot->SetParameter(0.5f, 2, ModulationSources::e_ramp);
    engine.RemoveModulationDestinations(ModulationSources::e_c3);
    EXPECT_EQ(0.0f, slot->GetParameter(1, ModulationSources::e_c3));
    EXPECT_EQ(0.0f, slot->GetMix(ModulationSources::e_c3));
    EXPECT_EQ(0.5f, slot->GetParameter(2, ModulationSources::e_ramp));
    // Clears the remaining sources in the slots too, so -1 has the same meaning there as in the
    // engine's own matrix.
    engine.RemoveModulationDestinations(-1);
    EXPECT_EQ(0.0f, slot->GetParameter(2, ModulationSources::e_ramp));
}

TEST_F(EngineTest, ASourceControlIsUsedByAnyParameterDepth)
{
    Engine engine;
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_FALSE(engine.IsSourceControlUsed(c));
    // Controls count from 0 while the sources count from 1, so C3 is control 2. A negative depth
    // is use as well.
    engine.SetEngineParameter(Engine::e_sync, ModulationSources::e_c3, -0.5f);
    EXPECT_TRUE(engine.IsSourceControlUsed(2));
    EXPECT_FALSE(engine.IsSourceControlUsed(3));
    // Only controls 0 to 3 exist; an index past them reports unused.
    EXPECT_FALSE(engine.IsSourceControlUsed(4));
}

TEST_F(EngineTest, ParameterReadsOfTheVoicesDoNotAllocate)
{
    Engine engine;
    // Sized for the 55 parameters and 21 sources, as the calls take bare pointers, and created
    // ahead of the counted block.
    float values[55];
    float cells[21];
    bool unipolar[21];
    float scale[21];
    float offset[21];
    // Collects the results of the reads so that they are used; the final check on it needs only
    // one of them to be positive.
    float sum = 0.0f;
    EXPECT_NO_ALLOCATION({
        engine.GetAllActualParameters(values);
        engine.GetAllModulatableParameters(cells, Engine::e_filterCutoff);
        engine.GetAllModulationSourceUniPolarStates(unipolar, scale, offset);
        sum += engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual);
        sum += engine.GetParameterCells(Engine::e_noiseLevel)[0];
        sum += engine.IsParameterModulated(Engine::e_fine) ? 1.0f : 0.0f;
        sum += engine.GetControlValue(1);
        sum += static_cast<float>(engine.GetTempoMultiplierFloat());
        sum += engine.CutsSelf() ? 1.0f : 0.0f;
        sum += static_cast<float>(engine.GetChokeGroup() + engine.GetLinkGroup());
        engine.GetEngineState().StoreVisualizerParameters(values);
    });
    // StoreVisualizerParameters reads from this array without changing it, so the base values
    // fetched earlier are still there.
    EXPECT_EQ(0.7937005f, values[Engine::e_oscLevel]);
    EXPECT_EQ(0.75f, cells[0]);
    EXPECT_GT(sum, 0.0f);
}

// ---------------------------------------------------------------------------
// Sequencing

TEST_F(EngineTest, TempoAndSwingSettersKeepTheirLimits)
{
    Engine engine;
    engine.SetTempoNumerator(3);
    engine.SetTempoDenominator(4);
    EXPECT_EQ(0.75, engine.GetTempoMultiplierFloat());
    // Values outside 1 to 16 are ignored, not moved to the limit: 3 and 4 are still in place after
    // 0 and 17. A denominator of 0 thus cannot reach the division.
    engine.SetTempoNumerator(0);
    engine.SetTempoNumerator(17);
    engine.SetTempoDenominator(0);
    engine.SetTempoDenominator(17);
    EXPECT_EQ(3u, engine.GetTempoNumerator());
    EXPECT_EQ(4u, engine.GetTempoDenominator());
    // Both ends of the range are accepted, giving the largest multiplier, 16 / 1.
    engine.SetTempoNumerator(16);
    engine.SetTempoDenominator(1);
    EXPECT_EQ(16.0, engine.GetTempoMultiplierFloat());

    engine.SetSwingTemplateDepth(0.3);
    // The depth must lie in 0 to 1. NaN is refused too, which matters because it compares false
    // with both limits.
    for (double depth : {-0.1, 1.1, std::nan("")})
        engine.SetSwingTemplateDepth(depth);
    EXPECT_EQ(0.3, engine.GetSwingTemplateDepth());
    engine.SetSwingTemplateDepth(1.0);
    EXPECT_EQ(1.0, engine.GetSwingTemplateDepth());
}

TEST_F(EngineTest, PatternsAreReachedByIndexAndLockedTogether)
{
    Engine engine;
    engine.Initialize(0, nullptr);
    // 23 is the last pattern. Past it the getters return null, so callers with an unchecked index
    // have to test the result.
    EXPECT_NE(nullptr, engine.GetPattern(23));
    EXPECT_EQ(nullptr, engine.GetPattern(24));
    EXPECT_EQ(nullptr, engine.GetPatternUI(100));
    EXPECT_EQ(engine.GetPattern(4), engine.GetPatternUI(4));

    // Creates a mixed state with one pattern locked. The first global call must then lock the rest
    // and not flip each pattern on its own, which would unlock number 3.
    engine.GetPattern(3)->Lock();
    engine.GloballyLockAllPatterns();
    for (unsigned i = 0; i < 24; ++i)
        EXPECT_TRUE(engine.GetPattern(i)->IsObjectLocked()) << "some unlocked: all are locked";
    // Only when all 24 are locked does the same call unlock them, so its effect depends on the
    // state it finds.
    engine.GloballyLockAllPatterns();
    for (unsigned i = 0; i < 24; ++i)
        EXPECT_FALSE(engine.GetPattern(i)->IsObjectLocked()) << "all locked: all are unlocked";

    // The patterns are all unlocked again at this point, so the edit and the clearing are tested
    // without a lock in play.
    engine.GetPattern(7)->GetMutableTrack(0)->GetMutableStep(1)->SetStepOn();
    engine.ClearAllPatterns();
    EXPECT_FALSE(engine.GetPattern(7)->GetTrack(0)->GetStep(1)->IsStepOn());
}

TEST_F(EngineTest, DefaultSwingTemplateIsTheFactoryTemplateNamedDefault)
{
    // Has to be set before the class is initialised below, as the template list is built from that
    // folder.
    m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    // Drops any list left from before, so that InitializeClass builds a new one using the folder
    // just set.
    SwingTemplate::UninitializeClass();
    SwingTemplate::InitializeClass();
    Engine engine;
    engine.Initialize(2, nullptr);
    EXPECT_TRUE(engine.GetSwingTemplate().GetName() == "Default");
    // Takes the list away again, both for the second engine here and so that it does not carry
    // over into later tests.
    SwingTemplate::UninitializeClass();

    Engine unlisted;
    unlisted.Initialize(2, nullptr);
    EXPECT_TRUE(unlisted.GetSwingTemplate().GetName() == "Empty Template") << "no list loads nothing";
}

// ---------------------------------------------------------------------------
// Documents

TEST_F(EngineTest, DrumDocumentHoldsExactlyTheSynthParts)
{
    Engine engine;
    engine.Initialize(1, nullptr);
    // Stored as 38 / 127 and therefore written as 0.299213 in the text below.
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.3f);
    engine.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_vlfo1, -0.5f);
    engine.SetModulationSourcePolarState(ModulationSources::e_vlfo1, false);
    engine.SetChokeGroup(1);
    engine.SetControlValue(3, 0.25f);
    // Compares the whole file, including order and indentation. Only cells that differ from their
    // defaults and sources that are bipolar get an attribute, while the fixed settings are written
    // even when unchanged. Attribute names such as C0Vaue are part of the format and have to stay
    // as spelled here, because reading uses the same names.
    EXPECT_EQ("<root>\n"
              "    <Engine name=\"Engine\" EngVer=\"2\" SynVer=\"2.1\" ChokeGroup=\"1\" LinkGroup=\"0\" "
              "CutsSelf=\"true\" TransformerCount=\"0\" TransformerRate=\"0.5\" C0Vaue=\"0.5\" C1Vaue=\"0.5\" "
              "C2Vaue=\"0.5\" C3Vaue=\"0.25\" RetriggersLFO0=\"false\" RetriggersLFO1=\"false\" "
              "Polar_VLFO1=\"false\" Pitch_Actual=\"0.299213\" FilterCutoff_VLFO1=\"-0.5\">\n"
              "        <EffectChain name=\"EffectChain\" FXVer=\"2.1\" IsActive=\"true\" ChainMix=\"1\">\n"
              "            <FixedString name=\"ChainPresetName\" string=\"Default\" />\n"
              "        </EffectChain>\n"
              "        <FixedString name=\"Name\" string=\"Snare\" />\n"
              "        <FixedString name=\"C0Name\" string=\"C1\" />\n"
              "        <FixedString name=\"C1Name\" string=\"C2\" />\n"
              "        <FixedString name=\"C2Name\" string=\"FxC\" />\n"
              "        <FixedString name=\"C3Name\" string=\"SxC\" />\n"
              "    </Engine>\n"
              "</root>\n",
              SaveAs(engine, "snare.bronteldrum"));
}

TEST_F(EngineTest, KitDocumentAddsMixAndOutputAndPresetAddsThePatternParts)
{
    Engine engine;
    engine.Initialize(0, nullptr);
    engine.SetGain(0.5f);
    engine.SetOutputLocation(AudioOutputs::e_subOutput2);
    // The file extension alone chooses the document form; the engine is the same for both saves in
    // this test.
    const std::string kit = SaveAs(engine, "kit.BrontelKit");
    // The mix and output attributes follow directly after RetriggersLFO1. In the preset form the
    // tempo and swing attributes come between the two groups.
    EXPECT_NE(std::string::npos, kit.find("RetriggersLFO1=\"false\" Gain=\"0.5\" Pan=\"0.5\" Mute=\"false\" "
                                          "Solo=\"false\" OutputLocation=\"Sub output 2\">"))
        << "the extension is compared ignoring case\n"
        << kit;
    EXPECT_EQ(std::string::npos, kit.find("PattVer"));
    EXPECT_EQ(std::string::npos, kit.find("StepPattern"));

    const std::string preset = SaveAs(engine, "all.brontel");
    EXPECT_NE(std::string::npos, preset.find("RetriggersLFO1=\"false\" PattVer=\"2\" TempoNumerator=\"1\" "
                                             "TempoDenominator=\"1\" SwingTemplateDepth=\"0\" Gain=\"0.5\""));
    // The search text stops before the number and the closing quote, so it matches the patterns
    // whatever their index.
    EXPECT_EQ(24, Count(preset, "<StepPattern name=\"StepPattern"));
    EXPECT_EQ(1, Count(preset, "<EngineState name=\"EngineState\""));
    EXPECT_EQ(1, Count(preset, "<SwingTemplate name=\"SwingTemplate\""));
    // Fixes the order of the children: swing template, engine state, then the patterns by number.
    // Sorting by name would put StepPattern10 before StepPattern9 and fail the last check.
    EXPECT_LT(preset.find("<SwingTemplate"), preset.find("<EngineState"));
    EXPECT_LT(preset.find("<EngineState"), preset.find("name=\"StepPattern0\""));
    EXPECT_LT(preset.find("name=\"StepPattern9\""), preset.find("name=\"StepPattern10\""));
}

TEST_F(EngineTest, EachDocumentKindReadsOnlyItsOwnParts)
{
    Engine source;
    source.Initialize(0, nullptr);
    MakeDistinct(source);
    // The same engine is saved three times, so differences between the texts come from the
    // extension alone.
    const std::string drum = SaveAs(source, "x.bronteldrum");
    const std::string kit = SaveAs(source, "x.brontelkit");
    const std::string preset = SaveAs(source, "x.brontel");

    // The two flags say which optional groups a form carries. The patterns flag also stands for
    // tempo, swing and engine state, which travel with the patterns.
    struct SCase
    {
        const char* name;
        const std::string* text;
        bool mixAndOutput;
        bool patterns;
    } const cases[] = {{"y.bronteldrum", &drum, false, false},
                       {"y.brontelkit", &kit, true, false},
                       {"y.brontel", &preset, true, true}};
    for (const SCase& c : cases) {
        // A new engine for each form, since values left from the previous load would hide a part
        // that was not read.
        Engine engine;
        engine.Initialize(4, nullptr);
        ASSERT_TRUE(LoadAs(engine, c.name, *c.text)) << c.name;
        ExpectSynthParts(engine);
        // Where the form lacks a group, the receiving engine is expected to show its initial
        // values.
        EXPECT_EQ(c.mixAndOutput ? 0.5f : 0.7937005f, engine.GetGain()) << c.name;
        EXPECT_EQ(c.mixAndOutput ? 0.25f : 0.5f, engine.GetPan()) << c.name;
        EXPECT_EQ(c.mixAndOutput ? AudioOutputs::e_subOutput3 : AudioOutputs::e_parent, engine.GetOutputLocation())
            << c.name;
        EXPECT_EQ(c.patterns, HasPatternEdits(engine)) << c.name;
        EXPECT_EQ(c.patterns ? 0.75 : 1.0, engine.GetTempoMultiplierFloat()) << c.name;
        EXPECT_EQ(c.patterns ? 0.5 : 0.0, engine.GetSwingTemplateDepth()) << c.name;
        EXPECT_EQ(c.patterns ? 6 : 0, engine.GetEngineState().GetCurrentPattern()) << c.name;
    }
}

TEST_F(EngineTest, MissingAttributesReadAsDefaultsAndAMissingPatternIsFresh)
{
    Engine source;
    source.Initialize(0, nullptr);
    MakeDistinct(source);
    std::string preset = SaveAs(source, "p.brontel");
    // Cuts everything from the start of pattern 5 up to the start of pattern 6, leaving a
    // well-formed document with 23 patterns.
    const size_t start = preset.find("<StepPattern name=\"StepPattern5\"");
    const size_t end = preset.find("<StepPattern name=\"StepPattern6\"");
    ASSERT_NE(std::string::npos, start);
    preset.erase(start, end - start);

    Engine engine;
    engine.Initialize(0, nullptr);
    // The receiver is changed first in places the document says nothing about, so the defaults
    // checked later must have been put there by the load.
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_actual, 0.9f);
    engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_ramp, 0.9f);
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.1f);
    engine.SetModulationSourcePolarState(ModulationSources::e_sandH, false);
    engine.GetPattern(5)->SetNumberOfSteps(7, true);
    ASSERT_TRUE(LoadAs(engine, "p.brontel", preset));
    EXPECT_EQ(0.0f, engine.GetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_actual));
    EXPECT_EQ(0.0f, engine.GetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_ramp));
    EXPECT_FALSE(engine.IsParameterModulated(Engine::e_noiseLevel));
    // The default 0.5 passes through the same rounding as a set value, 63.5 going up to 64. A new
    // engine that has loaded nothing still holds plain 0.5.
    EXPECT_EQ(64.0f / 127.0f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual))
        << "a missing Pitch base reads as 64/127";
    EXPECT_TRUE(engine.IsModulationSourceUniPolar(ModulationSources::e_sandH)) << "no Polar_SandH: unipolar";
    EXPECT_FALSE(engine.IsModulationSourceUniPolar(ModulationSources::e_vlfo1));
    // The pattern missing from the document must not keep the 7 steps set above, and its index and
    // owner have to be right even though no element supplied them.
    const StepPattern* fresh = engine.GetPatternUI(5);
    EXPECT_EQ(32, fresh->GetNumberOfSteps());
    EXPECT_FALSE(fresh->GetTrack(0)->GetStep(3)->IsStepOn());
    EXPECT_EQ(5u, fresh->GetIndexOfPattern());
    EXPECT_EQ(&engine, fresh->GetOwner());
}

TEST_F(EngineTest, ReadValuesGoThroughTheLimitsAndNonFiniteValuesAreIgnored)
{
    Engine engine;
    engine.Initialize(0, nullptr);
    // Each attribute breaks a rule in its own way: 17 and 0 are outside the tempo range, 1.5 is
    // above the swing limit, 1e999 is too large for a floating-point value, and "x" is no number.
    // Only Pitch is valid, which shows that one bad value does not stop the others from being
    // read.
    ASSERT_TRUE(LoadAs(engine, "odd.brontel",
                       "<root><Engine name=\"Engine\" TempoNumerator=\"17\" TempoDenominator=\"0\" SwingTemplateDepth=\"1.5\" "
                       "Pitch_Actual=\"0.3\" Fine_Actual=\"nan\" Fine_Velocity=\"inf\" TransformerRate=\"-nan\" "
                       "C1Vaue=\"1e999\" ChokeGroup=\"x\"/></root>"));
    // Refused values leave the initial 1 / 1 and depth 0, the same rule the setters follow.
    EXPECT_EQ(1u, engine.GetTempoNumerator());
    EXPECT_EQ(1u, engine.GetTempoDenominator());
    EXPECT_EQ(0.0, engine.GetSwingTemplateDepth());
    EXPECT_EQ(38.0f / 127.0f, engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual));
    EXPECT_EQ(0.5f, engine.GetEngineParameter(Engine::e_fine, ModulationSources::e_actual));
    EXPECT_EQ(0.0f, engine.GetEngineParameter(Engine::e_fine, ModulationSources::e_velocity));
    EXPECT_EQ(0.5f, engine.GetTransformerRate());
    EXPECT_EQ(0.5f, engine.GetControlValue(1));
    EXPECT_EQ(0, engine.GetChokeGroup());

    // The counterpart at the limits: 16 and a swing depth of 1 must be accepted.
    ASSERT_TRUE(LoadAs(engine, "fine.brontel",
                       "<root><Engine name=\"Engine\" TempoNumerator=\"16\" TempoDenominator=\"5\" SwingTemplateDepth=\"1\"/></root>"));
    EXPECT_EQ(16u, engine.GetTempoNumerator());
    EXPECT_EQ(5u, engine.GetTempoDenominator());
    EXPECT_EQ(1.0, engine.GetSwingTemplateDepth());
}

TEST_F(EngineTest, AMalformedDocumentFailsAndLeavesTheEngineAsItWas)
{
    Engine engine;
    engine.Initialize(0, nullptr);
    MakeDistinct(engine);
    // Empty text, text without markup, a document cut off inside a tag, and a well-formed one with
    // the wrong root. The last shows that parsing successfully is not enough.
    for (const char* text : {"", "not xml at all", "<root><Engine ChokeGroup=\"5\"", "<other><Engine/></other>"})
        EXPECT_FALSE(LoadAs(engine, "bad.brontel", text)) << text;
    EXPECT_FALSE(engine.LoadFromFile(VString(PathOf("missing.bronteldrum").c_str())));
    // Reading starts by resetting, so a failure has to be found before the engine is touched;
    // otherwise these values would be gone.
    ExpectSynthParts(engine);
    EXPECT_TRUE(HasPatternEdits(engine));
    EXPECT_EQ(0.5f, engine.GetGain());
}

TEST_F(EngineTest, DocumentsRoundTripThroughEveryForm)
{
    Engine source;
    source.Initialize(0, nullptr);
    // MakeDistinct leaves the Pitch base at 0.5, which no load can reproduce because it comes back
    // as 64/127. Setting it before the first save stores 64/127 in the source, so both texts can
    // agree.
    MakeDistinct(source);
    // A Pitch base a document holds is always a multiple of 1/127.
    source.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.5f);
    for (const char* name : {"r.bronteldrum", "r.brontelkit", "r.brontel"}) {
        const std::string first = SaveAs(source, name);
        Engine read;
        read.Initialize(0, nullptr);
        ASSERT_TRUE(LoadAs(read, name, first));
        // Comparing the two texts covers everything a form writes, including values that have no
        // check in ExpectSynthParts.
        EXPECT_EQ(first, SaveAs(read, name)) << name;
    }
}

// ---------------------------------------------------------------------------
// Reset and hand-over

TEST_F(EngineTest, ResetBringsEveryPartBackButKeepsTheIndex)
{
    Engine engine;
    engine.Initialize(3, nullptr);
    MakeDistinct(engine);
    // Adds a lock, which MakeDistinct does not set, so that the reset is seen to release it.
    engine.GetPattern(2)->Lock();
    engine.ResetState(true);
    EXPECT_EQ(3, engine.GetEngineIndex());
    // The name returns to the default for index 3 and not to that of engine 0, so the reset
    // depends on the index being kept.
    EXPECT_TRUE(engine.GetName() == "Hihat OP");
    EXPECT_EQ(0.75f, engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_actual));
    EXPECT_EQ(1.0, engine.GetTempoMultiplierFloat());
    EXPECT_EQ(0.0, engine.GetSwingTemplateDepth());
    EXPECT_EQ(0, engine.GetChokeGroup());
    EXPECT_EQ(0, engine.GetLinkGroup());
    EXPECT_TRUE(engine.CutsSelf());
    EXPECT_FALSE(engine.RetriggersLFO(1));
    EXPECT_EQ(0.0f, engine.GetTransformerCount());
    EXPECT_EQ(0.5f, engine.GetTransformerRate());
    EXPECT_TRUE(engine.GetControlName(2) == "FxC");
    EXPECT_EQ(0.5f, engine.GetControlValue(2));
    EXPECT_TRUE(engine.IsModulationSourceUniPolar(ModulationSources::e_vlfo1));
    EXPECT_FALSE(engine.IsParameterModulated(Engine::e_filterCutoff));
    EXPECT_EQ(0.7937005f, engine.GetGain());
    EXPECT_EQ(AudioOutputs::e_parent, engine.GetOutputLocation());
    EXPECT_EQ(0, engine.GetEngineState().GetCurrentPattern());
    EXPECT_FALSE(engine.GetPattern(2)->IsObjectLocked());
    EXPECT_FALSE(HasPatternEdits(engine));
}

TEST_F(EngineTest, CopyTakesEveryPartAndMoveLeavesTheSourceReset)
{
    Engine source;
    source.Initialize(0, nullptr);
    MakeDistinct(source);

    Engine audioOnly;
    audioOnly.Initialize(1, nullptr);
    // Takes the sound, mix and output but no sequencing: the gain arrives, while patterns and
    // tempo stay as they were.
    audioOnly.CopyAudioPartsFrom(source, true, true);
    ExpectSynthParts(audioOnly);
    EXPECT_EQ(0.5f, audioOnly.GetGain());
    EXPECT_FALSE(HasPatternEdits(audioOnly));
    EXPECT_EQ(1.0, audioOnly.GetTempoMultiplierFloat());

    Engine patternsOnly;
    patternsOnly.Initialize(1, nullptr);
    // The complement of the audio copy: patterns, tempo and engine state arrive, and the name
    // keeps the default of index 1.
    patternsOnly.CopyPatternPartsFrom(source, true);
    EXPECT_TRUE(HasPatternEdits(patternsOnly));
    EXPECT_EQ(0.75, patternsOnly.GetTempoMultiplierFloat());
    EXPECT_EQ(6, patternsOnly.GetEngineState().GetCurrentPattern());
    EXPECT_TRUE(patternsOnly.GetName() == "Snare");

    Engine kitOnly;
    kitOnly.Initialize(1, nullptr);
    // This call changes nothing in the receiver, so code that wants a kit's sound has to use
    // CopyAudioPartsFrom.
    kitOnly.CopyKitPartsFrom(source, true);
    EXPECT_TRUE(kitOnly.GetName() == "Snare") << "kit parts copy nothing";

    Engine moved;
    moved.Initialize(1, nullptr);
    // Comes last because it empties the source, which the copies above still needed.
    moved.MoveFrom(source, true);
    ExpectSynthParts(moved);
    EXPECT_TRUE(HasPatternEdits(moved));
    EXPECT_EQ(AudioOutputs::e_subOutput3, moved.GetOutputLocation());
    EXPECT_EQ(1, moved.GetEngineIndex()) << "the index belongs to the slot";
    // The source ends up reset, under the default name of its own index 0, and can be used again
    // without another Initialize.
    EXPECT_TRUE(source.GetName() == "Kick");
    EXPECT_FALSE(HasPatternEdits(source));
    EXPECT_EQ(0, source.GetChokeGroup());
}

TEST_F(EngineTest, SwapExchangesEveryPartAndRecomputesTheReceiversFlags)
{
    Engine loaded;
    loaded.Initialize(0, nullptr);
    MakeDistinct(loaded);
    Engine live;
    live.Initialize(0, nullptr);
    // A mark on the live engine that must leave with the swap and turn up in the other one.
    live.SetEngineParameter(Engine::e_tilt, ModulationSources::e_random, 0.5f);

    live.SwapWith(loaded, true);
    ExpectSynthParts(live);
    EXPECT_TRUE(HasPatternEdits(live));
    EXPECT_EQ(0.5f, live.GetGain());
    EXPECT_EQ(0.75, live.GetTempoMultiplierFloat());
    EXPECT_EQ(0.5, live.GetSwingTemplateDepth());
    EXPECT_EQ(6, live.GetEngineState().GetCurrentPattern());
    // The flag for Tilt was true before the swap. It must be worked out again from the depths just
    // received, or the voices would go on treating Tilt as modulated.
    EXPECT_FALSE(live.IsParameterModulated(Engine::e_tilt));

    EXPECT_TRUE(loaded.GetName() == "Kick");
    // Checks the depth itself and not the flag of the engine that was passed in; the swap is only
    // held to refreshing the receiver's flags.
    EXPECT_EQ(0.5f, loaded.GetEngineParameter(Engine::e_tilt, ModulationSources::e_random));
    EXPECT_EQ(0, loaded.GetChokeGroup());
    EXPECT_FALSE(HasPatternEdits(loaded));
    EXPECT_EQ(1.0, loaded.GetTempoMultiplierFloat());
}

TEST_F(EngineTest, HandOverOnTheAudioThreadDoesNotAllocate)
{
    Engine loaded;
    loaded.Initialize(0, nullptr);
    MakeDistinct(loaded);
    Engine live;
    live.Initialize(0, nullptr);
    // Building and filling both engines may allocate and happens beforehand. Each step then leaves
    // the distinct parts in the engine the next one reads from: live after the swap, loaded after
    // the copy.
    EXPECT_NO_ALLOCATION(live.SwapWith(loaded, true));
    ExpectSynthParts(live);
    EXPECT_NO_ALLOCATION(loaded.CopyFrom(live, true));
    ExpectSynthParts(loaded);
    EXPECT_NO_ALLOCATION(live.MoveFrom(loaded, true));
    ExpectSynthParts(live);
}

} // namespace

} // namespace EngineTests_
