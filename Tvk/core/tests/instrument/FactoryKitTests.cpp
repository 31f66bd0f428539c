// The factory kits: each is eight library drums in the start kit's engine
// roles with a mix of its own, saved by the instrument's kit writer. The
// disabled test writes the documents into the source tree from the table
// below; the other checks that the laid-out copies are what the table makes.

#include "InstrumentFixture.h"

#include "core/MasterChannel.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"

#include "model/Engine.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace FactoryKitTests_ {

using brontel::test::InstrumentFixture;

namespace {

// Builds each kit of a fixed table on a live instrument and saves it as a kit document. One
// routine does the work for both tests: it loads the eight drum documents into the engines, lays
// the table's level and pan over them and has the instrument write the result. One test sends that
// output to the source tree, the other to a scratch file that it compares byte for byte with the
// laid-out kit. The same instrument serves the whole table in turn, so every kit must set the
// drum, gain and pan of all eight engines.
struct SKitDrum
{
    // <category>/<name> of the factory drum library.
    const char* drum;
    // The engine's mix: level in dB from unity, pan 0 (left) to 1 (right).
    float levelDb;
    float pan;
};

struct SFactoryKit
{
    // The folder the kit is filed under, and the first part of its relative path.
    const char* style;
    // The file name without its extension. It must be unique within its style, because the path is
    // all that keeps two kits apart on disk.
    const char* name;
    // Engine order: kick, snare, closed hat, open hat, clap or cymbal,
    // percussion, then two toms or effects.
    SKitDrum drums[Kriel::kNumberOfEngines];
    // Added to every engine's level, so the kit plays about as loud as the
    // others with the master channel at its default.
    float trimDb;
};

const std::vector<SFactoryKit>& TheFactoryKits()
{
    // Every entry has to list a drum for each engine. A shorter list still compiles, but its
    // remaining drum names are null pointers, which Write would append to a string.
    static const std::vector<SFactoryKit> kits = {
        {"Classic",
         "Brontel Classic",
         {{"Kicks/Kick", 0.0f, 0.5f},
          {"Snares/Snare", 0.0f, 0.5f},
          {"Hats/Closed Hat", 0.0f, 0.5f},
          {"Hats/Open Hat", 0.0f, 0.5f},
          {"Claps/Clap", 0.0f, 0.5f},
          {"Percussion/Rim", 0.0f, 0.5f},
          {"Toms/Low Tom", 0.0f, 0.5f},
          {"Toms/High Tom", 0.0f, 0.5f}},
         0.0f},
        {"Classic",
         "Vintage Box",
         {{"Kicks/Punch Kick", 0.0f, 0.5f},
          {"Snares/Tight Snare", 0.0f, 0.5f},
          {"Hats/Closed Hat", -1.0f, 0.6f},
          {"Hats/Open Hat", -1.0f, 0.6f},
          {"Claps/Clap", -1.0f, 0.45f},
          {"Percussion/Cowbell", -3.0f, 0.35f},
          {"Toms/Mid Tom", 0.0f, 0.4f},
          {"Toms/High Tom", 0.0f, 0.6f}},
         0.0f},
        {"Electro",
         "Robot Funk",
         {{"Kicks/Click Kick", 0.0f, 0.5f},
          {"Snares/Electro Snare", 0.0f, 0.5f},
          {"Hats/Metal Closed Hat", -1.0f, 0.6f},
          {"Hats/Metal Open Hat", -1.0f, 0.6f},
          {"Claps/Snap", 0.0f, 0.5f},
          {"Percussion/Clave", -3.0f, 0.35f},
          {"Toms/Electro Tom Low", 0.0f, 0.4f},
          {"Toms/Electro Tom High", 0.0f, 0.6f}},
         1.5f},
        {"Electro",
         "Laser Street",
         {{"Kicks/Drive Kick", 0.0f, 0.5f},
          {"Snares/Noise Snare", 0.0f, 0.5f},
          {"Hats/Metal Closed Hat", -1.0f, 0.4f},
          {"Hats/Metal Open Hat", -1.0f, 0.4f},
          {"Claps/Big Clap", -1.0f, 0.5f},
          {"Percussion/Woodblock", -3.0f, 0.65f},
          {"FX/Zap", -2.0f, 0.35f},
          {"FX/Laser", -3.0f, 0.65f}},
         -3.5f},
        {"House",
         "Deep Floor",
         {{"Kicks/Deep Kick", 0.0f, 0.5f},
          {"Snares/Fat Snare", -1.0f, 0.5f},
          {"Hats/Closed Hat", -1.0f, 0.6f},
          {"Hats/Open Hat", 0.0f, 0.6f},
          {"Claps/Clap", 0.0f, 0.5f},
          {"Percussion/Shaker", -2.0f, 0.4f},
          {"Toms/Floor Tom", 0.0f, 0.4f},
          {"FX/Noise Sweep", -4.0f, 0.5f}},
         -1.0f},
        {"House",
         "Garage Swing",
         {{"Kicks/Punch Kick", 0.0f, 0.5f},
          {"Snares/Tight Snare", -1.0f, 0.5f},
          {"Hats/Dark Closed Hat", 0.0f, 0.6f},
          {"Hats/Dark Open Hat", 0.0f, 0.6f},
          {"Claps/Snap", 0.0f, 0.45f},
          {"Percussion/Shaker", -2.0f, 0.35f},
          {"Toms/Mid Tom", 0.0f, 0.4f},
          {"FX/Blip", -3.0f, 0.65f}},
         0.0f},
        {"Hip Hop",
         "Boom Bap",
         {{"Kicks/Punch Kick", 0.0f, 0.5f},
          {"Snares/Fat Snare", 0.0f, 0.5f},
          {"Hats/Dark Closed Hat", 0.0f, 0.55f},
          {"Hats/Dark Open Hat", 0.0f, 0.55f},
          {"Cymbals/Ride", -4.0f, 0.6f},
          {"Percussion/Rim", -2.0f, 0.45f},
          {"Toms/Low Tom", 0.0f, 0.4f},
          {"Toms/High Tom", 0.0f, 0.6f}},
         0.0f},
        {"Hip Hop",
         "Night Trap",
         {{"Kicks/Long Boom", 0.0f, 0.5f},
          {"Snares/Rimshot", 0.0f, 0.5f},
          {"Hats/Closed Hat", -1.0f, 0.55f},
          {"Hats/Open Hat", -1.0f, 0.55f},
          {"Claps/Big Clap", 0.0f, 0.5f},
          {"Percussion/Conga", -1.0f, 0.4f},
          {"Toms/Electro Tom Low", 0.0f, 0.45f},
          {"FX/Noise Sweep", -4.0f, 0.5f}},
         -3.5f},
        {"Techno",
         "Warehouse",
         {{"Kicks/Drive Kick", 0.0f, 0.5f},
          {"Snares/Noise Snare", -1.0f, 0.5f},
          {"Hats/Metal Closed Hat", -1.0f, 0.6f},
          {"Hats/Metal Open Hat", -1.0f, 0.6f},
          {"Cymbals/Ride", -4.0f, 0.4f},
          {"Percussion/Clave", -3.0f, 0.6f},
          {"Toms/Floor Tom", 0.0f, 0.45f},
          {"FX/Zap", -3.0f, 0.55f}},
         -3.5f},
        {"Techno",
         "Steel Works",
         {{"Kicks/Click Kick", 0.0f, 0.5f},
          {"Snares/Electro Snare", -1.0f, 0.5f},
          {"Hats/Metal Closed Hat", -1.0f, 0.4f},
          {"Hats/Metal Open Hat", -1.0f, 0.4f},
          {"Cymbals/Splash", -4.0f, 0.6f},
          {"Percussion/Cowbell", -4.0f, 0.6f},
          {"Toms/Electro Tom High", 0.0f, 0.45f},
          {"FX/Blip", -3.0f, 0.55f}},
         2.5f},
    };
    return kits;
}

// The mix gain of a level in dB: the gain law is amplitude = 2 x gain^3.
float GainOfDb(float db)
{
    // The law solved for gain: cbrt(amplitude / 2). At 0 dB the amplitude is 1 and the gain about
    // 0.794; at -3.5 dB it is 0.668 and the gain about 0.694. A gain of 1 is reached near +6 dB.
    return std::cbrt(0.5f * std::pow(10.0f, db / 20.0f));
}

std::string RelativePath(const SFactoryKit& kit)
{
    // The style is made a std::string first, since two character pointers cannot be added. The dot
    // is added here, so the extension constant has to come without one.
    return std::string(kit.style) + "/" + kit.name + "." + ProductDefines::kFileExtensionKit;
}

std::string SourceFactoryFolder()
{
    // The path is fixed when the test is compiled, so the kits go to the tree this binary was
    // built from.
    return BRONTEL_SOURCE_FACTORY;
}

std::string ReadWholeFile(const std::string& path)
{
    // Binary mode keeps line endings as stored, which a byte comparison needs. A file that cannot
    // be opened yields an empty string, so a missing kit shows up as a mismatch.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FactoryKits : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        // This has to precede Make, which starts the library if need be, so that the library
        // starts with the build tree's content in place.
        UseBuildTreeFactory();
        m_kriel = Make();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests use
        // the pointer without checking it.
        ASSERT_NE(nullptr, m_kriel);
    }

    // The kit's drums and mix on the instrument, written to that path.
    void Write(const SFactoryKit& kit, const std::string& path)
    {
        const std::string drums = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/";
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e) {
            const SKitDrum& drum = kit.drums[e];
            Engine* engine = m_kriel->GetEngine(e);
            const std::string drumPath = drums + drum.drum + "." + ProductDefines::kFileExtensionEngine;
            // The false asks for reading; the kit call below passes true to write. A failed
            // assertion leaves only this function, and the calling test goes on with the next kit.
            ASSERT_TRUE(m_kriel->SerializeEngine(VString(drumPath.c_str()), false, e, engine)) << drumPath;
            // Set after the drum is loaded, so that the table's mix has the last word. Robot
            // Funk's clave, for example, gets -3 + 1.5 = -1.5 dB, a gain of about 0.749.
            engine->SetGain(GainOfDb(drum.levelDb + kit.trimDb));
            engine->SetPan(drum.pan);
        }
        // No master channel or engines are passed when writing: what is saved is the instrument's
        // own state, as the loop has just left it.
        ASSERT_TRUE(m_kriel->SerializeKit(VString(path.c_str()), true, nullptr, nullptr)) << path;
    }

    // Not owned: the fixture's host closes the instrument in TearDown.
    Kriel* m_kriel = nullptr;
};

// The DISABLED_ prefix keeps this out of normal runs, as it overwrites the kits in the source
// tree. Run it with --gtest_also_run_disabled_tests after changing the table.
TEST_F(FactoryKits, DISABLED_WriteTheFactoryKitsIntoTheSourceTree)
{
    const std::string folder = SourceFactoryFolder() + "/Kits";
    ::mkdir(folder.c_str(), 0755);
    for (const SFactoryKit& kit : TheFactoryKits()) {
        ::mkdir((folder + "/" + kit.style).c_str(), 0755);
        Write(kit, folder + "/" + RelativePath(kit));
    }
}

TEST_F(FactoryKits, EachLaidOutKitIsWhatItsTableMakes)
{
    const std::string laidOut = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Kits/";
    // One scratch file in the sandbox, written over by each kit in turn.
    const std::string check = Sandbox().Documents() + "/check.brontelkit";
    ::mkdir(Sandbox().Documents().c_str(), 0700);
    for (const SFactoryKit& kit : TheFactoryKits()) {
        Write(kit, check);
        EXPECT_EQ(ReadWholeFile(laidOut + RelativePath(kit)), ReadWholeFile(check)) << RelativePath(kit);
    }
}

} // namespace

} // namespace FactoryKitTests_
