// The factory drums a new instance starts with: their sounds as engine
// settings, the documents in the factory content and "Defaults.ini", which
// names them in engine order. The disabled test writes the documents into
// the source tree from the table below; the others check the laid-out copies.

#include "EngineTestSupport.h"

#include "core/Paths.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace EngineFactoryDrumsTests_ {

namespace {

using E = Engine;
namespace M = ModulationSources;

// One setting of a drum's sound, addressed by a parameter and the modulation source that feeds it.
// A parameter may have several cells: Kick sets e_pitch once with e_actual for the base, 31/127,
// and once with e_fastEnv for the amount the envelope adds, 0.16. Build hands the three fields
// unchanged to SetEngineParameter.
struct SCell
{
    Engine::EEngineParameters parameter;
    // With e_actual the cell holds the parameter's own base value; with an envelope or velocity
    // source it holds how much that source contributes. Mixing them up still compiles, but turns a
    // base into a modulation depth.
    Defines::EModulationSources source;
    float value;
};

// One row of the table, from which come both the document on disk and the values the tests expect.
// Rows are filled by position, so the field order here must match the order in each initializer.
// The three floats stand next to each other, and swapping two of them compiles without a word.
struct SFactoryDrum
{
    // The subfolder below the Drums folder, and the first part of the drum's line in
    // "Defaults.ini". The writing test creates it as needed, so a new category takes no more than
    // a new string here.
    const char* category;
    // Used twice: as the file name without its extension and as the name stored in the engine,
    // which the loading test compares after reading the document. It must therefore be valid in a
    // file name, and unique within its category, or two rows would write to the same file.
    const char* name;
    // Drums that share a number other than 0 belong together: closed and open hat use 1, the metal
    // pair 2 and the dark pair 3. The rest of the table has 0. A new pair needs a number of its
    // own, or it would join one of these.
    int chokeGroup;
    // Handed to SetTransformerCount as it stands. The three clap rows use 0.25 with a rate of 0.1;
    // the other rows leave the count at 0 with a rate of 0.5. Both values are compared exactly
    // after loading, with no tolerance.
    float transformerCount;
    float transformerRate;
    // The output level at full velocity; see Build.
    float level;
    // Settings that differ from what Initialize leaves behind; a parameter without a cell keeps
    // its initial value. Build applies them in order, so a repeated pair of parameter and source
    // would end with the later value. The output level does not belong here, since Build writes
    // its base and velocity cells afterwards and would replace them.
    std::vector<SCell> cells;
};

// Pitch bases are multiples of 1/127 (key / 127); filter mode 2/9 is the FAT
// filter's two-pole high-pass, 4/9 its two-pole band-pass.
const std::vector<SFactoryDrum>& TheFactoryDrums()
{
    // Built once, on the first call, and shared by the tests through a const reference that stays
    // valid until the program ends. Position matters for the first eight rows: they are the start
    // sound, the lines of "Defaults.ini" and the rows SoundsKeepTheirCharacter picks by number.
    // Add new drums after them. Changing a value here also means writing the documents again,
    // because the loading test compares them byte for byte.
    static const std::vector<SFactoryDrum> drums = {
        {"Kicks", "Kick", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 31.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.16f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_fastEnvDecay, M::e_actual, 0.45f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.3f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.1f}}},
        {"Snares", "Snare", 0, 0.0f, 0.5f, 0.74f,
         {{E::e_pitch, M::e_actual, 54.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.04f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_oscLevel, M::e_actual, 0.7f},
          {E::e_noiseLevel, M::e_actual, 0.75f},
          {E::e_noiseColour, M::e_actual, 0.8f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.6f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.2f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f},
          {E::e_filterCutoff, M::e_actual, 0.86f}}},
        {"Hats", "Closed Hat", 1, 0.0f, 0.5f, 0.615f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.93f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.83f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.1f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Hats", "Open Hat", 1, 0.0f, 0.5f, 0.6f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.92f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.9f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.82f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.28f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Claps", "Clap", 0, 0.25f, 0.1f, 0.62f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.62f},
          {E::e_noisePeak, M::e_actual, 0.35f},
          {E::e_noiseWidth, M::e_actual, 0.7f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_ampEnvDecay, M::e_actual, 0.17f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Percussion", "Rim", 0, 0.0f, 0.5f, 0.9f,
         {{E::e_pitch, M::e_actual, 83.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.7f},
          {E::e_peak, M::e_actual, 0.15f},
          {E::e_rollOff, M::e_actual, 0.5f},
          {E::e_oscLevel, M::e_actual, 0.75f},
          {E::e_noiseLevel, M::e_actual, 0.45f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.3f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_filterRes, M::e_actual, 0.3f},
          {E::e_ampEnvDecay, M::e_actual, 0.08f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Toms", "Low Tom", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 42.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.05f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_noiseLevel, M::e_actual, 0.3f},
          {E::e_noiseColour, M::e_actual, 0.5f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.3f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_outputPan, M::e_actual, 0.42f}}},
        {"Toms", "High Tom", 0, 0.0f, 0.5f, 0.775f,
         {{E::e_pitch, M::e_actual, 49.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.05f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_noiseLevel, M::e_actual, 0.3f},
          {E::e_noiseColour, M::e_actual, 0.55f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.26f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_filterCutoff, M::e_actual, 0.72f},
          {E::e_outputPan, M::e_actual, 0.58f}}},
        // The rest of the library.
        {"Kicks", "Deep Kick", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 26.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.16f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.1f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.4f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"Kicks", "Punch Kick", 0, 0.0f, 0.5f, 0.69f,
         {{E::e_pitch, M::e_actual, 31.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.2f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.25f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.24f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"Kicks", "Long Boom", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 27.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.16f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.1f},
          {E::e_fastEnvDecay, M::e_actual, 0.55f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.55f},
          {E::e_ampEnvCurve, M::e_actual, 0.1f}}},
        {"Kicks", "Click Kick", 0, 0.0f, 0.5f, 0.76f,
         {{E::e_pitch, M::e_actual, 32.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.22f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.1f},
          {E::e_fastEnvDecay, M::e_actual, 0.3f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.26f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"Kicks", "Drive Kick", 0, 0.0f, 0.5f, 0.63f,
         {{E::e_pitch, M::e_actual, 30.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.16f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.62f},
          {E::e_outputDrive, M::e_actual, 0.45f},
          {E::e_fastEnvDecay, M::e_actual, 0.45f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.32f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"Snares", "Tight Snare", 0, 0.0f, 0.5f, 0.74f,
         {{E::e_pitch, M::e_actual, 58.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.04f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_oscLevel, M::e_actual, 0.7f},
          {E::e_noiseLevel, M::e_actual, 0.75f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.6f},
          {E::e_filterCutoff, M::e_actual, 0.86f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.14f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f}}},
        {"Snares", "Fat Snare", 0, 0.0f, 0.5f, 0.72f,
         {{E::e_pitch, M::e_actual, 50.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.04f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_oscLevel, M::e_actual, 0.8f},
          {E::e_noiseLevel, M::e_actual, 0.75f},
          {E::e_noiseColour, M::e_actual, 0.8f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.6f},
          {E::e_filterCutoff, M::e_actual, 0.86f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.26f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f}}},
        {"Snares", "Noise Snare", 0, 0.0f, 0.5f, 0.72f,
         {{E::e_pitch, M::e_actual, 54.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.04f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_oscLevel, M::e_actual, 0.55f},
          {E::e_noiseLevel, M::e_actual, 0.85f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterCutoff, M::e_actual, 0.86f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.2f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f}}},
        {"Snares", "Electro Snare", 0, 0.0f, 0.5f, 0.72f,
         {{E::e_pitch, M::e_actual, 56.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.08f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_oscLevel, M::e_actual, 0.7f},
          {E::e_noiseLevel, M::e_actual, 0.75f},
          {E::e_noiseColour, M::e_actual, 0.9f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterCutoff, M::e_actual, 0.86f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.18f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f}}},
        {"Snares", "Rimshot", 0, 0.0f, 0.5f, 0.72f,
         {{E::e_pitch, M::e_actual, 60.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.04f},
          {E::e_rollOff, M::e_actual, 0.45f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_oscLevel, M::e_actual, 0.7f},
          {E::e_noiseLevel, M::e_actual, 0.7f},
          {E::e_noiseColour, M::e_actual, 0.88f},
          {E::e_noisePeak, M::e_actual, 0.05f},
          {E::e_noiseWidth, M::e_actual, 0.6f},
          {E::e_filterCutoff, M::e_actual, 0.9f},
          {E::e_fastEnvDecay, M::e_actual, 0.35f},
          {E::e_ampEnvDecay, M::e_actual, 0.12f},
          {E::e_ampEnvCurve, M::e_actual, 0.25f}}},
        {"Claps", "Big Clap", 0, 0.25f, 0.1f, 0.6f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.6f},
          {E::e_noisePeak, M::e_actual, 0.35f},
          {E::e_noiseWidth, M::e_actual, 0.7f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_ampEnvDecay, M::e_actual, 0.24f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Claps", "Snap", 0, 0.25f, 0.1f, 0.64f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.75f},
          {E::e_noisePeak, M::e_actual, 0.35f},
          {E::e_noiseWidth, M::e_actual, 0.7f},
          {E::e_filterCutoff, M::e_actual, 0.86f},
          {E::e_ampEnvDecay, M::e_actual, 0.11f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Hats", "Metal Closed Hat", 2, 0.0f, 0.5f, 0.6f,
         {{E::e_pitch, M::e_actual, 100.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.85f},
          {E::e_oscLevel, M::e_actual, 0.35f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.93f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.83f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.1f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Hats", "Metal Open Hat", 2, 0.0f, 0.5f, 0.58f,
         {{E::e_pitch, M::e_actual, 100.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.85f},
          {E::e_oscLevel, M::e_actual, 0.35f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.93f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.83f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.3f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Hats", "Dark Closed Hat", 3, 0.0f, 0.5f, 0.63f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.88f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.11f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Hats", "Dark Open Hat", 3, 0.0f, 0.5f, 0.61f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.88f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.3f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.55f}}},
        {"Cymbals", "Crash", 0, 0.0f, 0.5f, 0.6f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.9f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.95f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvCurve, M::e_actual, 0.15f},
          {E::e_outputPan, M::e_actual, 0.45f}}},
        {"Cymbals", "Ride", 0, 0.0f, 0.5f, 0.58f,
         {{E::e_pitch, M::e_actual, 96.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.9f},
          {E::e_oscLevel, M::e_actual, 0.3f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.92f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.83f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.46f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.6f}}},
        {"Cymbals", "Splash", 0, 0.0f, 0.5f, 0.6f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.92f},
          {E::e_noisePeak, M::e_actual, 0.1f},
          {E::e_noiseWidth, M::e_actual, 0.8f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.82f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.46f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.5f}}},
        {"Toms", "Floor Tom", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 37.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.05f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_noiseLevel, M::e_actual, 0.3f},
          {E::e_noiseColour, M::e_actual, 0.5f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.34f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.36f}}},
        {"Toms", "Mid Tom", 0, 0.0f, 0.5f, 0.78f,
         {{E::e_pitch, M::e_actual, 46.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.05f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_noiseLevel, M::e_actual, 0.3f},
          {E::e_noiseColour, M::e_actual, 0.52f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.28f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.5f}}},
        {"Toms", "Electro Tom Low", 0, 0.0f, 0.5f, 0.76f,
         {{E::e_pitch, M::e_actual, 40.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.12f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.5f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.32f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.44f}}},
        {"Toms", "Electro Tom High", 0, 0.0f, 0.5f, 0.76f,
         {{E::e_pitch, M::e_actual, 47.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.12f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.5f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.28f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.56f}}},
        {"Percussion", "Cowbell", 0, 0.0f, 0.5f, 1.0f,
         {{E::e_pitch, M::e_actual, 80.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.6f},
          {E::e_peak, M::e_actual, 0.15f},
          {E::e_rollOff, M::e_actual, 0.5f},
          {E::e_oscLevel, M::e_actual, 0.75f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.3f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.72f},
          {E::e_filterRes, M::e_actual, 0.2f},
          {E::e_ampEnvDecay, M::e_actual, 0.16f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Percussion", "Clave", 0, 0.0f, 0.5f, 0.95f,
         {{E::e_pitch, M::e_actual, 90.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 0.0f},
          {E::e_stretch, M::e_actual, 0.7f},
          {E::e_peak, M::e_actual, 0.15f},
          {E::e_rollOff, M::e_actual, 0.5f},
          {E::e_oscLevel, M::e_actual, 0.8f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.3f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.78f},
          {E::e_filterRes, M::e_actual, 0.3f},
          {E::e_ampEnvDecay, M::e_actual, 0.05f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"Percussion", "Shaker", 0, 0.0f, 0.5f, 0.62f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.95f},
          {E::e_noiseWidth, M::e_actual, 0.9f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 2.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.85f},
          {E::e_ampEnvAttack, M::e_actual, 0.12f},
          {E::e_ampEnvDecay, M::e_actual, 0.09f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f},
          {E::e_outputPan, M::e_actual, 0.62f}}},
        {"Percussion", "Conga", 0, 0.0f, 0.5f, 0.76f,
         {{E::e_pitch, M::e_actual, 55.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.03f},
          {E::e_rollOff, M::e_actual, 0.3f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_noiseLevel, M::e_actual, 0.1f},
          {E::e_noiseColour, M::e_actual, 0.5f},
          {E::e_filterCutoff, M::e_actual, 0.7f},
          {E::e_fastEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.2f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f},
          {E::e_outputPan, M::e_actual, 0.4f}}},
        {"Percussion", "Woodblock", 0, 0.0f, 0.5f, 0.95f,
         {{E::e_pitch, M::e_actual, 86.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 1.0f},
          {E::e_stretch, M::e_actual, 0.7f},
          {E::e_peak, M::e_actual, 0.15f},
          {E::e_rollOff, M::e_actual, 0.5f},
          {E::e_oscLevel, M::e_actual, 0.8f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.3f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.75f},
          {E::e_filterRes, M::e_actual, 0.3f},
          {E::e_ampEnvDecay, M::e_actual, 0.06f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
        {"FX", "Zap", 0, 0.0f, 0.5f, 0.9f,
         {{E::e_pitch, M::e_actual, 70.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.5f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.8f},
          {E::e_outputDrive, M::e_actual, 0.1f},
          {E::e_fastEnvDecay, M::e_actual, 0.4f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.22f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"FX", "Laser", 0, 0.0f, 0.5f, 0.95f,
         {{E::e_pitch, M::e_actual, 92.0f / 127.0f},
          {E::e_pitch, M::e_fastEnv, 0.6f},
          {E::e_rollOff, M::e_actual, 0.15f},
          {E::e_asymmetry, M::e_actual, 1.0f},
          {E::e_filterCutoff, M::e_actual, 0.85f},
          {E::e_filterRes, M::e_actual, 0.4f},
          {E::e_outputDrive, M::e_actual, 0.1f},
          {E::e_fastEnvDecay, M::e_actual, 0.6f},
          {E::e_fastEnvCurve, M::e_actual, 0.5f},
          {E::e_ampEnvDecay, M::e_actual, 0.3f},
          {E::e_ampEnvCurve, M::e_actual, 0.2f}}},
        {"FX", "Noise Sweep", 0, 0.0f, 0.5f, 0.62f,
         {{E::e_oscLevel, M::e_actual, 0.0f},
          {E::e_noiseLevel, M::e_actual, 0.8f},
          {E::e_noiseColour, M::e_actual, 0.7f},
          {E::e_noiseWidth, M::e_actual, 0.5f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.5f},
          {E::e_filterCutoff, M::e_slowEnv, 0.45f},
          {E::e_filterRes, M::e_actual, 0.5f},
          {E::e_slowEnvDecay, M::e_actual, 0.6f},
          {E::e_ampEnvDecay, M::e_actual, 0.5f},
          {E::e_ampEnvCurve, M::e_actual, 0.1f}}},
        {"FX", "Blip", 0, 0.0f, 0.5f, 1.0f,
         {{E::e_pitch, M::e_actual, 96.0f / 127.0f},
          {E::e_harmonicMode, M::e_actual, 0.0f},
          {E::e_stretch, M::e_actual, 0.7f},
          {E::e_peak, M::e_actual, 0.15f},
          {E::e_rollOff, M::e_actual, 0.5f},
          {E::e_oscLevel, M::e_actual, 0.8f},
          {E::e_noiseLevel, M::e_actual, 0.0f},
          {E::e_noiseColour, M::e_actual, 0.85f},
          {E::e_noisePeak, M::e_actual, 0.3f},
          {E::e_filterType, M::e_actual, 1.0f},
          {E::e_filterMode, M::e_actual, 4.0f / 9.0f},
          {E::e_filterCutoff, M::e_actual, 0.85f},
          {E::e_filterRes, M::e_actual, 0.1f},
          {E::e_ampEnvDecay, M::e_actual, 0.05f},
          {E::e_ampEnvCurve, M::e_actual, 0.3f}}},
    };
    return drums;
}

// The one place that forms a drum's path, such as "Hats/Closed Hat." followed by the engine
// extension. The writer, "Defaults.ini" and both checks on the laid-out files go through it, so
// they agree on the spelling. The result is relative; callers put their own Drums folder in front.
std::string RelativePath(const SFactoryDrum& drum)
{
    // The first operand has to be a std::string, because category and name are plain char pointers
    // and cannot be joined with + by themselves.
    return std::string(drum.category) + "/" + drum.name + "." + Defines::kFileExtensionEngine;
}

// The share of a drum's level that remains at velocity 0; the other 0.585 comes from velocity.
// With the cubed gain described in Build, a hit at velocity 0 has 0.415 * 0.415 * 0.415, about
// 0.071 of the full gain, which is roughly 23 dB down. Changing it alters each document, so they
// must be written again.
constexpr float kLevelAtNoVelocity = 0.415f;
// The first drums of the table are the start sound, in engine order.
constexpr unsigned kStartDrums = 8;

// Turns a table row into a complete engine. The writer saves the result, the loading test uses it
// as the expected engine, and the character test looks at its values directly, so a change here
// reaches all three. The steps go from general to specific: initial state, name and group, Pitch
// default, the row's cells, and last the output level.
void Build(const SFactoryDrum& drum, unsigned index, Engine& engine)
{
    // Comes before the setters, which put the row's values on top of this starting state. The
    // index is the engine slot from 0 to 7; the writer and the loading test derive it from the row
    // in the same way, so both build a drum for the same slot.
    engine.Initialize(index, nullptr);
    engine.SetName(drum.name);
    engine.SetChokeGroup(drum.chokeGroup);
    engine.SetTransformerCount(drum.transformerCount);
    engine.SetTransformerRate(drum.transformerRate);
    // Documents hold the Pitch base as a multiple of 1/127, the default too.
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual,
                              Engine::GetParameterDefaultValue(Engine::e_pitch));
    // Runs after the Pitch default above, so a row with its own Pitch base replaces it: Kick ends
    // at 31/127, while Closed Hat, which has no Pitch cell, keeps the default.
    for (const SCell& cell : drum.cells)
        engine.SetEngineParameter(cell.parameter, cell.source, cell.value);
    // Velocity sets the level: the voice's gain follows the cube of the
    // level, so 41.5 % of it at velocity 0 rising to the whole at 127 puts
    // a hit at velocity 32 about 15 dB below one at 127.
    engine.SetEngineParameter(Engine::e_outputLevel, ModulationSources::e_actual, kLevelAtNoVelocity * drum.level);
    // The two cells add up to the drum's level at full velocity. For Kick with 0.78 the base is
    // 0.415 * 0.78 = 0.3237 and the velocity part 0.585 * 0.78 = 0.4563, together 0.78. At
    // velocity 32 the factor is 0.415 + 0.585 * 32 / 127, about 0.562; cubed that is 0.178, or
    // about -15 dB. Change both cells together, or full velocity no longer gives the level in the
    // table.
    engine.SetEngineParameter(Engine::e_outputLevel, ModulationSources::e_velocity,
                              (1.0f - kLevelAtNoVelocity) * drum.level);
}

// Finds the Drums folder of the source tree from the place of this source file, so the writer
// needs no setting. It depends on the compiler putting a usable path with forward slashes into
// __FILE__; if that path is relative, the test must run from the directory it is relative to.
std::string SourceDrumsFolder()
{
    std::string here = __FILE__;
    // Cuts the file name and the slash before it, leaving the tests folder. The two steps up in
    // the next line lead from "Tvk/model/tests" to "Tvk", where "Resources" is expected, so moving
    // this file to another depth means changing them. Without a slash in the path, rfind returns
    // npos and erase throws std::out_of_range.
    here.erase(here.rfind('/'));
    return here + "/../../Resources/System/Presets/Factory/Drums";
}

// Fixture for the tests below. It points the application support folder at the build tree, so that
// the system presets path leads to the laid-out factory content, and offers the Drums folder
// inside it. The source tree is reached through SourceDrumsFolder instead, which the writing test
// alone uses.
class FactoryDrums : public enginetest::EngineDocumentTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the variable set on the next line is in place last
        // and holds when the test body starts.
        EngineDocumentTest::SetUp();
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    }

    // Asks for the path at each call instead of keeping it in a static, so it is looked up after
    // SetUp has set the variable. The characters are copied into a std::string within the same
    // expression, so the result does not depend on how long the object behind Buffer lives.
    static std::string DrumsFolder() { return std::string(Paths::GetSystemPresetsPath().Buffer()) + "/Factory/Drums"; }
};

// The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are asked for, so a
// normal run does not touch the source tree. Run it after a change to the table, to Build or to
// the document format. The other tests read the laid-out copies, so the content must be laid out
// again before they see the new documents.
TEST_F(FactoryDrums, DISABLED_WriteTheFactoryDrumsIntoTheSourceTree)
{
    const std::string folder = SourceDrumsFolder();
    std::string defaults;
    // Counts rows across the whole table, not within a category. It supplies the engine slot and
    // decides which rows go into "Defaults.ini".
    unsigned index = 0;
    for (const SFactoryDrum& drum : TheFactoryDrums()) {
        std::error_code exists;
        // Many rows share a category, so the folder often exists already, which is no error for
        // create_directory. The overload with an error code does not throw, and the code is
        // deliberately not examined: a folder that could not be made shows up when the document in
        // it is saved. It creates a single level, so the Drums folder itself must exist.
        std::filesystem::create_directory(folder + "/" + drum.category, exists);
        Engine engine;
        // The remainder keeps the slot within 0 to 7 for the rest of the library: row 8, Deep
        // Kick, is built for slot 0 and row 39, Blip, for slot 7. The loading test must use the
        // same rule, since it compares whole files.
        Build(drum, index % kStartDrums, engine);
        const std::string path = folder + "/" + RelativePath(drum);
        ASSERT_TRUE(engine.SaveToFile(VString(path.c_str()))) << path;
        // Compares before it increments, so rows 0 to 7 are added and row 8 is the first left out.
        // The increment has to happen for each row, as the next Build takes its slot from it.
        if (index++ < kStartDrums)
            defaults += RelativePath(drum) + "\n";
    }
    // Written after the loop. A failed save ends the test at the assertion above, so
    // "Defaults.ini" is replaced only once the documents it names have been saved. Each name ends
    // in a newline, the last one included.
    WriteWholeFile(folder + "/Defaults.ini", defaults);
}

// Checks "Defaults.ini" on its own, without loading a drum: the number of lines, their order
// against the table and whether each named document is there. A reordered start sound fails here
// even when the documents themselves are right.
TEST_F(FactoryDrums, DefaultsNameEightDrumsInEngineOrder)
{
    const std::string text = ReadWholeFile(DrumsFolder() + "/Defaults.ini");
    std::vector<std::string> lines;
    // Splits at newlines and accepts a last line with or without one. For "a\nb\n" it takes "a"
    // from 0, "b" from 2, then start is 4, the size of the text, and the loop ends without adding
    // an empty line. A blank line in between does count, and a carriage return would stay in its
    // line and spoil the comparison.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Without a further newline the rest of the text was the last line, so start moves to the
        // end. Adding 1 to npos would wrap around to 0 and read the text again for ever.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    // An assertion rather than an expectation, because a wrong count would make the comparisons by
    // position below meaningless, and a much longer file would index past the table. An empty text
    // gives no lines and stops here too.
    ASSERT_EQ(8u, lines.size()) << text;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(RelativePath(TheFactoryDrums()[i]), lines[i]);
        struct stat info;
        // A return value of 0 from stat means the path exists. This catches a name that matches
        // the table but has no document laid out for it.
        EXPECT_EQ(0, ::stat((DrumsFolder() + "/" + lines[i]).c_str(), &info)) << lines[i];
    }
}

// Takes each row through two routes, built from the table and loaded from the laid-out document,
// and requires the same engine from both. Values are compared first, since they tell which setting
// is off, and the whole file after that. Expectations let the loop go on to report further drums,
// but a document that fails to load ends the test.
TEST_F(FactoryDrums, EachDrumLoadsIntoAnEngineWithItsSound)
{
    unsigned index = 0;
    for (const SFactoryDrum& drum : TheFactoryDrums()) {
        const std::string path = DrumsFolder() + "/" + RelativePath(drum);
        Engine expected;
        Build(drum, index % kStartDrums, expected);

        Engine engine;
        engine.Initialize(index % kStartDrums, nullptr);
        // Set before loading, so that a document that wrote the gain would be noticed. 0.25 is
        // exact in binary floating point, which allows the plain comparison further down.
        engine.SetGain(0.25f);
        ASSERT_TRUE(engine.LoadFromFile(VString(path.c_str()))) << path;
        EXPECT_TRUE(engine.GetName() == drum.name) << path;
        EXPECT_EQ(drum.chokeGroup, engine.GetChokeGroup()) << path;
        EXPECT_EQ(drum.transformerCount, engine.GetTransformerCount()) << path;
        // An exact comparison: the rate of the claps, 0.1, has no exact binary form, so saving and
        // loading must give back the very same float.
        EXPECT_EQ(drum.transformerRate, engine.GetTransformerRate()) << path;
        EXPECT_EQ(0.25f, engine.GetGain()) << "a drum document leaves the mix alone";
        // Visits each pair of parameter and source, not just the cells in the table. A leftover
        // setting in a document, for a parameter the row does not mention, is found as well.
        for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p)
            for (int s = 0; s < Engine::kNumberOfModulationCells; ++s) {
                const auto parameter = static_cast<Engine::EEngineParameters>(p);
                const auto source = static_cast<Defines::EModulationSources>(s);
                // The tolerance is far below one Pitch step, 1/127 or about 0.0079, so a base that
                // is off by a single key still fails. The message names the drum, the parameter
                // and the source, because the loop alone would not show which cell differs.
                EXPECT_NEAR(expected.GetEngineParameter(parameter, source), engine.GetEngineParameter(parameter, source),
                            1e-6f)
                    << drum.name << " " << Engine::ParameterToString(p).Buffer() << "_"
                    << Engine::ModulationParameterToString(s).Buffer();
            }

        // The file is exactly what the table makes.
        EXPECT_EQ(ReadWholeFile(path), SaveAs(expected, "check.bronteldrum")) << path;
        // Moves on after both engines have taken their slot from it, so they share one. The 40
        // rows run through slots 0 to 7 five times.
        ++index;
    }
}

// Guards relations between the sounds instead of exact values, so the table can be tuned freely
// while a kick stays below the toms and a closed hat shorter than an open one. It reads no
// documents; the engines come straight from Build.
TEST_F(FactoryDrums, SoundsKeepTheirCharacter)
{
    const std::vector<SFactoryDrum>& drums = TheFactoryDrums();
    Engine kick, closedHat, openHat, lowTom, highTom;
    // Rows are picked by position: 0 is Kick, 2 and 3 are Closed Hat and Open Hat, 6 and 7 are Low
    // Tom and High Tom. If the first eight rows change places, these numbers must follow.
    Build(drums[0], 0, kick);
    Build(drums[2], 2, closedHat);
    Build(drums[3], 3, openHat);
    Build(drums[6], 6, lowTom);
    Build(drums[7], 7, highTom);
    // Reads the base value without any modulation, so the comparisons below are not affected by
    // envelope or velocity amounts.
    auto base = [](const Engine& engine, Engine::EEngineParameters parameter) {
        return engine.GetEngineParameter(parameter, ModulationSources::e_actual);
    };
    // At present the bases are 31/127, 42/127 and 49/127, about 0.244, 0.331 and 0.386, for kick,
    // low tom and high tom.
    EXPECT_LT(base(kick, Engine::e_pitch), base(lowTom, Engine::e_pitch));
    EXPECT_LT(base(lowTom, Engine::e_pitch), base(highTom, Engine::e_pitch));
    // Holds because of the e_fastEnv cell on Pitch, 0.16 in the Kick row. The check asks whether
    // any modulation is there, not how strong it is.
    EXPECT_TRUE(kick.IsParameterModulated(Engine::e_pitch)) << "the kick sweeps down";
    EXPECT_LT(base(closedHat, Engine::e_ampEnvDecay), base(openHat, Engine::e_ampEnvDecay));
    // Needed besides the equality that follows: two hats that both had 0, as the other drums do,
    // would be equal as well without sharing a group of their own.
    EXPECT_NE(0, closedHat.GetChokeGroup());
    EXPECT_EQ(closedHat.GetChokeGroup(), openHat.GetChokeGroup()) << "the hats choke each other";
    // The closed hat is pure noise: its oscillator level must be exactly 0, and its noise level,
    // 0.8 in the table, has to stay above one half.
    EXPECT_EQ(0.0f, base(closedHat, Engine::e_oscLevel));
    EXPECT_GT(base(closedHat, Engine::e_noiseLevel), 0.5f);
}

} // namespace

} // namespace EngineFactoryDrumsTests_
