// The shipped drums as a player hears them through the real instrument:
// the start sound leaves headroom on every seed at the usual sample rates;
// every library drum follows velocity, hits at a sensible level and keeps
// its category's character, measured on the rendered sound.

#include "KitHost.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "SanitizerBuild.h"
#include "SoundMeasures.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace sm = brontel::test::sound;
// Renders the shipped content through the loaded plugin and measures the result, then checks the
// shipped files themselves. A rendering test calls Start, which loads the plugin and keeps its
// state text in m_start; the test edits copies of that text with KitHost's Set functions or
// StateWith, and Play renders the edited state on a given seed. The kit and preset fixtures repeat
// this for the entries of kFactoryKits. The plain tests towards the end need no plugin and read
// the files under BRONTEL_BUILD_ROOT directly.
constexpr unsigned kBlock = 256;
// At 120 BPM a sixteenth lasts 15 / 120 = 0.125 s, so 16 steps take 2 s and 32 steps take 4 s. The
// render lengths below are chosen against these figures.
constexpr double kTempo = 120.0;
// The kits' and presets' headroom on every seed is the normal build's
// check; under the sanitizers, whose runs look for memory and thread
// faults, two seeds keep those tests quick.
#if defined(BRONTEL_ADDRESS_SANITIZER) || defined(BRONTEL_THREAD_SANITIZER)
constexpr uint32_t kDocumentSeeds = 2;
#else
// Seeds run from 1 up to this number. A preset plays four patterns on each of them, which makes 32
// renders of 2 s.
constexpr uint32_t kDocumentSeeds = 8;
#endif

// Holds what the rendering tests share: the sandboxed environment, the plugin's first state and
// one buffer for each output. The host is not a member, so a test can make a new one for each
// sample rate.
class FactoryContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to happen before Start loads the plugin. It names the same root that DrumPath,
        // KitPath and PresetPath build on.
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            // The buffers get their size here and are not resized afterwards, so the pointers in
            // m_outputs stay valid for the whole test.
            m_data[c].assign(kBlock, 0.0f);
            m_outputs[c] = m_data[c].data();
        }
    }

    // Leaves the host running at this rate and m_start filled. StateWith without a base depends on
    // that, so Start comes first in a test.
    void Start(KitHost& host, float rate)
    {
        std::string error;
        ASSERT_TRUE(host.Load(BRONTEL_PLUGIN_PATH, error)) << error;
        host.Start(rate, kBlock, kTempo);
        // Taken before a test changes anything, so it is the state the plugin starts up with.
        m_start = host.GetState();
        ASSERT_FALSE(m_start.empty());
    }

    // The start kit, or that state, with these slot-0 patterns ("" silent).
    std::string StateWith(const std::vector<std::string>& patterns, const std::string& base = std::string()) const
    {
        // Works on a copy, so m_start and the base can be used again for the next variation.
        std::string state = base.empty() ? m_start : base;
        std::string error;
        // Engines beyond the end of the list get "", so a short list silences the rest instead of
        // leaving their old patterns playing. The check is an EXPECT because ASSERT macros need a
        // function that returns void.
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            EXPECT_TRUE(KitHost::SetPattern(state, e, e < patterns.size() ? patterns[e] : "", error)) << error;
        return state;
    }

    // The state played from the top on the seed: the mid of the master
    // outputs, rendered without allocating, and the peak of either side.
    std::vector<float> Play(KitHost& host, const std::string& state, uint32_t seed, double seconds, double& peak)
    {
        // The state goes in first, then the seed, and playback starts last, so the render begins
        // with both in place.
        host.SetState(state);
        EXPECT_TRUE(host.SetRandomSeed(seed));
        // A minute has 4 * kTempo sixteenths, so a second has kTempo / 15 = 8 of them, and samples
        // per sixteenth times 8 is the sample rate.
        const double rate = host.SamplesPerSixteenth() * kTempo / 15.0;
        // Rounds up to whole blocks, so the result is slightly longer than asked: 2.0 s at 44100
        // Hz is 344.5 blocks, which gives 345 blocks or 88320 samples.
        const unsigned blocks = static_cast<unsigned>(seconds * rate / kBlock) + 1;
        // Sized before the counted section below, where growing the vector would itself register
        // as an allocation.
        std::vector<float> mid(blocks * kBlock);
        peak = 0.0;
        host.Play();
        EXPECT_NO_ALLOCATION({
            for (unsigned b = 0; b < blocks; ++b) {
                host.RenderBlock(m_outputs, kBlock);
                for (unsigned f = 0; f < kBlock; ++f) {
                    // The mid can hide level, since opposite samples of 1 and -1 average to 0.
                    // That is why the peak is taken from the two sides and not from the mid.
                    mid[b * kBlock + f] = 0.5f * (m_outputs[0][f] + m_outputs[1][f]);
                    peak = std::max(peak, static_cast<double>(std::max(std::fabs(m_outputs[0][f]),
                                                                       std::fabs(m_outputs[1][f]))));
                }
            }
        });
        host.Stop();
        return mid;
    }

    // The open hat of engine 3 at the start, the closed one of engine 2 a
    // sixteenth (125 ms at 120 BPM) later: 30 to 75 ms after the closed hit
    // the open one's tail is at least 30 dB below its tail alone.
    void ExpectTheClosedHatChokesTheOpenOne(KitHost& host, const std::string& kit, const std::string& what)
    {
        const double rate = host.SamplesPerSixteenth() * kTempo / 15.0;
        const auto tail = [&](bool closedToo) {
            std::string state = kit;
            std::string error;
            for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
                // Engine 3 has its hit on the first step and engine 2 on the second. In the
                // reference render engine 2 stays silent, and so do the other engines in both
                // renders.
                const char* steps = e == 3 ? "x..............." : e == 2 && closedToo ? ".x.............." : "";
                EXPECT_TRUE(KitHost::SetPattern(state, e, steps, error)) << error;
            }
            double peak = 0.0;
            const std::vector<float> played = Play(host, state, 1, 0.25, peak);
            // The closed hit falls at 0.125 s, so 0.155 s is 30 ms after it and 0.200 s is 75 ms
            // after it. Both lie inside the 0.25 s that were rendered.
            const size_t from = static_cast<size_t>(0.155 * rate), to = static_cast<size_t>(0.200 * rate);
            return sm::Rms(played.data() + from, to - from);
        };
        const double open = tail(false);
        // The reference tail is the divisor below, and an open hat that is already silent by then
        // would prove nothing about choking.
        ASSERT_GT(open, 0.0) << what;
        // -30 dB means that the choked window has at most about 0.032 of the reference RMS. The
        // closed hat's own sound counts towards it too.
        EXPECT_LE(sm::AmplitudeToDb(tail(true) / open), -30.0) << what;
    }

    sandbox::HomeSandbox m_sandbox;
    // The state text read back in Start, the base of the edited states in most rendering tests.
    std::string m_start;
    std::vector<float> m_data[KitHost::kNumberOfOutputs];
    float* m_outputs[KitHost::kNumberOfOutputs] = {};
};

TEST_F(FactoryContent, TheStartSoundKeepsHeadroomOnEverySeed)
{
    // Each rate gets a fresh host, and Start replaces m_start with that host's state before the
    // patterns are put into it.
    for (float rate : {44100.0f, 48000.0f}) {
        KitHost host;
        Start(host, rate);
        std::vector<std::string> demo;
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            demo.push_back(KitHost::DemoPattern(e));
        // The same state for every seed: made once, since each pattern set
        // parses and writes the whole state again.
        const std::string state = StateWith(demo);
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            double peak = 0.0;
            const std::vector<float> played = Play(host, state, seed, 2.0, peak);
            // -1 dB is an amplitude of about 0.89, measured on the louder of the two sides.
            EXPECT_LE(sm::AmplitudeToDb(peak), -1.0) << rate << " Hz, seed " << seed;
            // Silence would pass the headroom check, so the render also has to carry sound.
            EXPECT_GT(sm::Rms(played), 1e-3) << rate << " Hz, seed " << seed;
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
        }
    }
}

// The drums of a category folder of the laid-out library, by name.
std::vector<std::string> DrumsOf(const std::string& category)
{
    // A folder that cannot be opened gives an empty list, not an error. The callers notice through
    // their checks on the number or names of drums.
    std::vector<std::string> names;
    const std::string folder = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/" +
                               category;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string extension = ".bronteldrum";
            // The strict comparison drops a file called just ".bronteldrum", which would otherwise
            // give an empty name. "Floor Tom.bronteldrum" becomes "Floor Tom".
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                names.push_back(name.substr(0, name.size() - extension.size()));
        }
        ::closedir(dir);
    }
    // readdir promises no order, and sorting makes the grouping of drums and the failure messages
    // the same on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes a name in the form DrumsOf returns it, without the extension.
std::string DrumPath(const std::string& category, const std::string& name)
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/" + category + "/" +
           name + ".bronteldrum";
}

struct SHit
{
    // The mid signal from Play, kept beside the measures taken from it.
    std::vector<float> sound;
    sm::SMeasures measures;
};

// The character every drum of the category keeps, measured on one hit.
void ExpectCharacterOf(const std::string& category, const sm::SMeasures& m)
{
    // Toms, Percussion and FX match no branch and have no character check here. Toms are compared
    // with each other by the callers instead.
    if (category == "Kicks") {
        EXPECT_GE(m.low, 0.8);
        // A kick that settles at 50 Hz has to measure at least 75 Hz early in the hit.
        EXPECT_GE(m.earlyFundamental, 1.5 * m.fundamental) << "the pitch falls";
    } else if (category == "Snares") {
        EXPECT_GE(m.tone, 0.15);
        EXPECT_GE(m.high, 0.25);
    } else if (category == "Claps") {
        EXPECT_GE(m.bursts, 3);
    } else if (category == "Hats") {
        EXPECT_GT(m.centroid, 6000.0);
    } else if (category == "Cymbals") {
        EXPECT_GT(m.centroid, 5000.0);
        // The library test also caps length40 at 1.2 for cymbals, so a library cymbal has to land
        // between 0.6 and 1.2.
        EXPECT_GE(m.length40, 0.6);
    }
}

// Plays each library drum alone on engine 0, once at full and once at low velocity. The measures
// are kept by drum name, because the hat and tom comparisons after the loop need several drums at
// once.
TEST_F(FactoryContent, EveryLibraryDrumKeepsItsCategorysCharacter)
{
    constexpr double kRate = 44100.0;
    KitHost host;
    Start(host, static_cast<float>(kRate));
    // These counts add up to 40, the total that the four-second test expects. A drum added to or
    // removed from the library has to be reflected in both places.
    const std::map<std::string, size_t> expected = {{"Kicks", 6}, {"Snares", 6}, {"Claps", 3}, {"Hats", 6},
                                                     {"Cymbals", 3}, {"Toms", 6}, {"Percussion", 6}, {"FX", 4}};
    // The key is the name without its category, so drum names have to be unique across the whole
    // library.
    std::map<std::string, SHit> hits;
    // One hit of engine 0, the state every drum is set into.
    std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
    // 32 steps last 4 s, so the hit does not come round again within renders of 1.3 s or less.
    patterns[0] = "x" + std::string(31, '.');
    const std::string oneHit = StateWith(patterns);
    for (const auto& [category, count] : expected) {
        const std::vector<std::string> names = DrumsOf(category);
        EXPECT_EQ(count, names.size()) << category;
        for (const std::string& name : names) {
            SCOPED_TRACE(category + "/" + name);
            std::string state = oneHit;
            std::string error;
            ASSERT_TRUE(KitHost::SetDrum(state, 0, DrumPath(category, name), error)) << error;
            double peak = 0.0, soft = 0.0;
            // References into a std::map stay valid while later drums are inserted.
            SHit& hit = hits[name];
            // Long enough for the category's longest ring, no longer.
            const bool rings = category == "Cymbals" || category == "Kicks" || category == "FX";
            hit.sound = Play(host, state, 1, rings ? 1.3 : 0.6, peak);
            hit.measures = sm::MeasureSound(hit.sound, kRate);
            const std::string on = "State=\"true\"";
            // 0.2519685 is 32 / 127. The pattern has a single step switched on, and the attribute
            // goes in right after the first State="true" in the text.
            state.insert(state.find(on) + on.size(), " Velocity=\"0.2519685\"");
            // Only the peak of this soft hit is used, so 0.15 s is enough.
            Play(host, state, 1, 0.15, soft);

            const double peakDb = sm::AmplitudeToDb(peak);
            EXPECT_GE(peakDb, -20.0);
            EXPECT_LE(peakDb, -6.0);
            // A level exactly proportional to velocity would drop by 11.97 dB, since 20 * log10(32
            // / 127) = -11.97. The drum has to respond slightly more steeply than that to pass.
            EXPECT_LE(sm::AmplitudeToDb(soft), peakDb - 12.0) << "velocity 32 against 127";
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(hit.sound.data(), hit.sound.size()));
            // The average of the samples is a constant offset, which adds nothing audible but uses
            // up headroom.
            EXPECT_LT(std::fabs(brontel::test::measure::Mean(hit.sound)), 1e-3);
            // The limits sit 0.1 s below the render lengths of 1.3 s and 0.6 s, so a sound cut off
            // by the end of the render is not taken for one that has ended.
            EXPECT_LT(hit.measures.length40, rings ? 1.2 : 0.5) << "ends well within the render";

            ExpectCharacterOf(category, hit.measures);
        }
    }
    // Open hats ring at least three times as long as their closed partners.
    for (const char* kind : {"", "Metal ", "Dark "}) {
        const std::string closed = std::string(kind) + "Closed Hat", open = std::string(kind) + "Open Hat";
        // Checked first because hits[...] would quietly insert an empty entry for a missing name,
        // and its zero measures would then be compared.
        ASSERT_TRUE(hits.count(closed) && hits.count(open)) << kind;
        EXPECT_GE(hits[open].measures.length40, 3.0 * hits[closed].measures.length40) << open;
    }
    // Each tom set rises, each tom at least 1.15 times the one below.
    for (const std::vector<std::string>& set : {std::vector<std::string>{"Floor Tom", "Low Tom", "Mid Tom", "High Tom"},
                                                std::vector<std::string>{"Electro Tom Low", "Electro Tom High"}})
        for (size_t i = 1; i < set.size(); ++i) {
            ASSERT_TRUE(hits.count(set[i - 1]) && hits.count(set[i])) << set[i];
            // With 1.15 for each step, the High Tom ends up at least 1.15 * 1.15 * 1.15 = 1.52
            // times as high as the Floor Tom.
            EXPECT_GE(hits[set[i]].measures.fundamental, 1.15 * hits[set[i - 1]].measures.fundamental) << set[i];
        }
}

// Every library drum has ended within 4 s of its hit: eight at a time, one
// on each engine with its choke group cleared, silent over the last 100 ms
// before the two bars come round again.
TEST_F(FactoryContent, EveryLibraryDrumEndsWithinFourSeconds)
{
    KitHost host;
    Start(host, 44100.0f);
    std::vector<std::string> paths;
    for (const char* category : {"Kicks", "Snares", "Claps", "Hats", "Cymbals", "Toms", "Percussion", "FX"})
        for (const std::string& name : DrumsOf(category))
            paths.push_back(DrumPath(category, name));
    // Without this an unreadable category folder would just shorten the list, and its drums would
    // go untested.
    ASSERT_EQ(40u, paths.size());
    for (size_t first = 0; first < paths.size(); first += KitHost::kNumberOfEngines) {
        std::vector<std::string> patterns(KitHost::kNumberOfEngines, "x" + std::string(31, '.'));
        std::string state = StateWith(patterns);
        std::string error;
        // The second condition ends the last round early when the number of drums is not a
        // multiple of the number of engines.
        for (unsigned e = 0; e < KitHost::kNumberOfEngines && first + e < paths.size(); ++e)
            ASSERT_TRUE(KitHost::SetDrum(state, e, paths[first + e], error)) << error;
        // The searched text is 13 characters long, so at + 13 is where the value begins, and the
        // replacement runs through its closing quote. With the groups left in place, one drum
        // could cut another short and hide a tail that is too long.
        for (size_t at = state.find(" ChokeGroup=\""); at != std::string::npos; at = state.find(" ChokeGroup=\"", at + 1))
            state.replace(at, state.find('"', at + 13) + 1 - at, " ChokeGroup=\"0\"");
        double peak = 0.0;
        // 3.99 s becomes 688 whole blocks or 176128 samples, still below the 176400 samples at
        // which the 32 steps start again. Asking for 4 s would reach into the repeated hit.
        const std::vector<float> played = Play(host, state, 1, 3.99, peak);
        // The silent stretch starts at sample 171990, which leaves 4138 samples or about 94 ms to
        // examine.
        const size_t end = static_cast<size_t>(3.9 * 44100.0);
        ASSERT_GT(played.size(), end);
        ASSERT_LT(played.size(), static_cast<size_t>(4.0 * 44100.0));
        // Shows that the round sounded at all, because silence from the start would satisfy the
        // next check.
        EXPECT_GT(peak, 0.01) << paths[first];
        EXPECT_LT(sm::Peak(std::vector<float>(played.begin() + end, played.end())), 1e-5)
            << "still sounding at 3.9 s: one of " << paths[first] << " and the next seven";
    }
}

// Puts matching hats on engines 2 and 3, the two that the choke helper plays, and leaves the rest
// of the start kit alone. The choke groups stay as SetDrum leaves them, since they are what is
// being tested.
TEST_F(FactoryContent, EachClosedHatChokesItsOpenPartner)
{
    KitHost host;
    Start(host, 44100.0f);
    for (const std::string kind : {"", "Metal ", "Dark "}) {
        std::string state = m_start;
        std::string error;
        EXPECT_TRUE(KitHost::SetDrum(state, 2, DrumPath("Hats", kind + "Closed Hat"), error)) << error;
        EXPECT_TRUE(KitHost::SetDrum(state, 3, DrumPath("Hats", kind + "Open Hat"), error)) << error;
        ExpectTheClosedHatChokesTheOpenOne(host, state, kind + "Closed Hat");
    }
}

// The factory kits, two of each style.
struct SKitName
{
    // Also the name of the folder that holds the kit, and of the one that holds its preset.
    const char* style;
    const char* name;
};
// The first entry has to stay Brontel Classic: the kit test uses kFactoryKits[0] as its level
// reference.
const SKitName kFactoryKits[] = {
    {"Classic", "Brontel Classic"}, {"Classic", "Vintage Box"}, {"Electro", "Robot Funk"},
    {"Electro", "Laser Street"},    {"House", "Deep Floor"},    {"House", "Garage Swing"},
    {"Hip Hop", "Boom Bap"},        {"Hip Hop", "Night Trap"},  {"Techno", "Warehouse"},
    {"Techno", "Steel Works"},
};

// The kit's name without spaces, for its tests' names.
std::string TestNameOf(const ::testing::TestParamInfo<SKitName>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names, and they have to be
    // unique. "Deep Floor" becomes "DeepFloor".
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

std::string KitPath(const SKitName& kit)
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Kits/" + kit.style + "/" +
           kit.name + ".brontelkit";
}

// The value of the named FixedString child of an element, "" without one.
std::string FixedStringOf(const TiXmlElement* parent, const char* name)
{
    // A null parent skips the loop, so a caller can pass on the result of a failed lookup. The
    // first child with the right name decides, and it gives "" when it has no string attribute.
    for (const TiXmlElement* child = parent != nullptr ? parent->FirstChildElement("FixedString") : nullptr;
         child != nullptr; child = child->NextSiblingElement("FixedString"))
        if (const char* called = child->Attribute("name"); called != nullptr && std::string(called) == name)
            return child->Attribute("string") != nullptr ? child->Attribute("string") : "";
    return std::string();
}

// The library category of each drum name.
std::map<std::string, std::string> LibraryCategories()
{
    // A name found in two categories would keep the later one, so this too relies on drum names
    // being unique.
    std::map<std::string, std::string> categories;
    for (const char* category : {"Kicks", "Snares", "Claps", "Hats", "Cymbals", "Toms", "Percussion", "FX"})
        for (const std::string& name : DrumsOf(category))
            categories[name] = category;
    return categories;
}

// The categories each engine's role allows, so that kits fit any preset's patterns.
const std::vector<std::string> kRoles[KitHost::kNumberOfEngines] = {
    {"Kicks"}, {"Snares"}, {"Hats"}, {"Hats"}, {"Claps", "Cymbals"}, {"Percussion"}, {"Toms", "FX"}, {"Toms", "FX"},
};

// Adds the parameter through WithParamInterface because FactoryContent already derives from
// testing::Test, which TestWithParam would bring in a second time.
class FactoryKit : public FactoryContent, public ::testing::WithParamInterface<SKitName>
{
};

// First reads the kit file to find which library drum each engine starts from, then renders the
// kit. The categories found in the file decide which character checks the rendered hits have to
// meet.
TEST_P(FactoryKit, KeepsTheEngineRolesAndTheLevelsOfTheClassicKit)
{
    constexpr double kRate = 44100.0;
    const std::string path = KitPath(GetParam());
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(path.c_str())) << path;
    const std::map<std::string, std::string> library = LibraryCategories();
    std::string categories[KitHost::kNumberOfEngines];
    for (const TiXmlElement* engine = document.RootElement()->FirstChildElement("Engine"); engine != nullptr;
         engine = engine->NextSiblingElement("Engine")) {
        const std::string called = engine->Attribute("name") != nullptr ? engine->Attribute("name") : "";
        // "Engine2" has 7 characters and gives 2. A name of another length gives the number of
        // engines, and a character below '0' wraps to a huge value, so both fail the range check
        // before e is used as an index.
        const unsigned e = called.size() == 7 ? static_cast<unsigned>(called[6] - '0') : KitHost::kNumberOfEngines;
        ASSERT_LT(e, KitHost::kNumberOfEngines) << called;
        const std::string drum = FixedStringOf(engine, "Name");
        // Has to pass before library.at, which throws for an unknown name.
        ASSERT_EQ(1u, library.count(drum)) << called << " starts from a library drum, not " << drum;
        categories[e] = library.at(drum);
        EXPECT_TRUE(std::find(kRoles[e].begin(), kRoles[e].end(), categories[e]) != kRoles[e].end())
            << called << " holds " << categories[e] << "/" << drum;
        if (e == 2 || e == 3) {
            EXPECT_NE(std::string::npos, drum.find(e == 2 ? "Closed" : "Open")) << drum;
        }
    }

    std::vector<std::string> demo;
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
        demo.push_back(KitHost::DemoPattern(e));
    // Both are taken at 44100 Hz on seed 1, so that the comparison at the end sees the kits and
    // not a difference in rate or seed.
    double rms = 0.0, classicRms = 0.0;
    for (float rate : {44100.0f, 48000.0f}) {
        KitHost host;
        Start(host, rate);
        std::string error;
        std::string kit = m_start, classic = m_start;
        ASSERT_TRUE(KitHost::SetKit(kit, path, error)) << error;
        ASSERT_TRUE(KitHost::SetKit(classic, KitPath(kFactoryKits[0]), error)) << error;
        const std::string demoKit = StateWith(demo, kit);
        for (uint32_t seed = 1; seed <= kDocumentSeeds; ++seed) {
            double peak = 0.0;
            const std::vector<float> played = Play(host, demoKit, seed, 2.0, peak);
            EXPECT_LE(sm::AmplitudeToDb(peak), -1.0) << rate << " Hz, seed " << seed;
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
            if (rate == kRate && seed == 1)
                rms = sm::Rms(played);
        }
        // The 48000 Hz pass checks headroom and bad samples only. The measurements below are made
        // once, at kRate.
        if (rate != kRate)
            continue;
        double peak = 0.0;
        // Plays the same demo patterns as the kit under test, which leaves the drums and their
        // levels as the difference.
        classicRms = sm::Rms(Play(host, StateWith(demo, classic), 1, 2.0, peak));

        // Each engine's single hit keeps the character of its drum's category.
        SHit hits[KitHost::kNumberOfEngines];
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
            SCOPED_TRACE("engine " + std::to_string(e) + ", " + categories[e]);
            std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
            patterns[e] = "x" + std::string(31, '.');
            const bool rings = categories[e] == "Cymbals" || categories[e] == "Kicks" || categories[e] == "FX";
            // The lengths follow the library test: 1.3 s for the categories that ring and 0.6 s
            // for the others.
            hits[e].sound = Play(host, StateWith(patterns, kit), 1, rings ? 1.3 : 0.6, peak);
            hits[e].measures = sm::MeasureSound(hits[e].sound, kRate);
            EXPECT_GT(sm::Rms(hits[e].sound), 1e-4);
            EXPECT_LT(std::fabs(brontel::test::measure::Mean(hits[e].sound)), 1e-3);
            ExpectCharacterOf(categories[e], hits[e].measures);
        }
        // Engine 3 is the open hat and engine 2 the closed one, as the name check above requires.
        EXPECT_GE(hits[3].measures.length40, 3.0 * hits[2].measures.length40) << "the open hat rings longer";
        // Engines 6 and 7 may hold FX instead, where a rising pitch is not asked for, so both have
        // to be toms.
        if (categories[6] == "Toms" && categories[7] == "Toms") {
            EXPECT_GE(hits[7].measures.fundamental, 1.15 * hits[6].measures.fundamental) << "the toms rise";
        }
        ExpectTheClosedHatChokesTheOpenOne(host, kit, "the kit's hats");
    }
    EXPECT_GT(rms, 1e-3);
    // 3 dB either way lets the kit's RMS lie between about 0.71 and 1.41 times the classic kit's.
    // The check before it keeps a silent kit from reaching the logarithm unnoticed.
    EXPECT_NEAR(sm::AmplitudeToDb(rms), sm::AmplitudeToDb(classicRms), 3.0) << "demo RMS against Brontel Classic";
}

// The prefix and TestNameOf together give names such as
// Factory/FactoryKit.KeepsTheEngineRolesAndTheLevelsOfTheClassicKit/DeepFloor.
INSTANTIATE_TEST_SUITE_P(Factory, FactoryKit, ::testing::ValuesIn(kFactoryKits),
                         TestNameOf);

// The factory presets: "<kit> Beat" of each kit, in its style's folder.
std::string PresetPath(const SKitName& kit)
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Presets/" + kit.style + "/" +
           kit.name + " Beat.brontel";
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which the preset test checks for.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FactoryPreset : public FactoryContent, public ::testing::WithParamInterface<SKitName>
{
};

// Uses the preset file's text twice: parsed, to compare it with the kit of the same name, and
// unchanged as a state for the host. The four patterns are reached by editing that text, not by a
// call on the host.
TEST_P(FactoryPreset, PlaysEachOfItsFourPatternsWithHeadroomOnEverySeed)
{
    const std::string path = PresetPath(GetParam());
    const std::string preset = ReadWholeFile(path);
    ASSERT_FALSE(preset.empty()) << path;
    TiXmlDocument document;
    document.Parse(preset.c_str());
    ASSERT_FALSE(document.Error()) << path;
    const TiXmlElement* time = document.RootElement()->FirstChildElement("TimeInfo");
    ASSERT_NE(nullptr, time);
    EXPECT_STREQ("false", time->Attribute("Metro")) << "the metronome is off";
    // Its engines are the kit's, and every engine swings by a factory template.
    TiXmlDocument kit;
    ASSERT_TRUE(kit.LoadFile(KitPath(GetParam()).c_str()));
    const TiXmlElement* kitEngine = kit.RootElement()->FirstChildElement("Engine");
    // Walks both files in step, so the engines have to appear in the same order in the preset and
    // in the kit.
    for (const TiXmlElement* engine = document.RootElement()->FirstChildElement("Engine"); engine != nullptr;
         engine = engine->NextSiblingElement("Engine"), kitEngine = kitEngine->NextSiblingElement("Engine")) {
        // Stops the test before the loop's own step would follow a null kitEngine.
        ASSERT_NE(nullptr, kitEngine);
        EXPECT_EQ(FixedStringOf(kitEngine, "Name"), FixedStringOf(engine, "Name"));
        EXPECT_STREQ(kitEngine->Attribute("Gain"), engine->Attribute("Gain"));
        EXPECT_NE(nullptr, engine->FirstChildElement("SwingTemplate"));
    }

    KitHost host;
    Start(host, 44100.0f);
    for (unsigned slot = 0; slot < 4; ++slot) {
        // Every engine plays the slot's pattern.
        std::string state = preset;
        const std::string current = "CurrentPattern=\"0\"";
        const std::string chosen = "CurrentPattern=\"" + std::to_string(slot) + "\"";
        // The search goes on behind the inserted text. For slot 0 the replacement equals the text
        // searched for, so starting again at the same place would find it forever.
        for (size_t at = state.find(current); at != std::string::npos; at = state.find(current, at + chosen.size()))
            state.replace(at, current.size(), chosen);
        for (uint32_t seed = 1; seed <= kDocumentSeeds; ++seed) {
            double peak = 0.0;
            const std::vector<float> played = Play(host, state, seed, 2.0, peak);
            EXPECT_LE(sm::AmplitudeToDb(peak), -1.0) << "pattern " << slot + 1 << ", seed " << seed;
            // An empty pattern in one of the four slots would pass the peak check but fails here.
            EXPECT_GT(sm::Rms(played), 1e-3) << "pattern " << slot + 1;
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryPreset, ::testing::ValuesIn(kFactoryKits),
                         TestNameOf);

// Compares complete sets of paths, so a missing kit, a surplus file and a kit in the wrong style
// folder all fail. kFactoryKits has to be extended when a kit is added.
TEST(FactoryKits, TheKitsAndPresetsFoldersHoldTwoOfEachStyle)
{
    namespace fs = std::filesystem;
    std::set<std::string> shipped, expected;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(BRONTEL_BUILD_ROOT) / "Orvandel/Brontel/System/Presets/Factory/Kits"))
        if (entry.is_regular_file())
            shipped.insert(entry.path().string());
    for (const SKitName& kit : kFactoryKits)
        expected.insert(KitPath(kit));
    EXPECT_EQ(expected, shipped);
    shipped.clear();
    expected.clear();
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(BRONTEL_BUILD_ROOT) /
                                                              "Orvandel/Brontel/System/Presets/Factory/Presets"))
        if (entry.is_regular_file())
            shipped.insert(entry.path().string());
    for (const SKitName& kit : kFactoryKits)
        expected.insert(PresetPath(kit));
    EXPECT_EQ(expected, shipped) << "one preset of each kit";
}

// Letters, digits, space, "-" and "!" only.
bool IsPlainName(const std::string& name)
{
    // An empty string has no forbidden character to find, so it needs its own test. A dot is
    // forbidden as well: a stem such as "Kick.2" is rejected.
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -!") ==
                                std::string::npos;
}

// Goes through each content folder and checks names, extensions and, for drums, that the name
// stored inside matches the file's.
TEST(FactoryNames, FoldersHoldTheirOwnKindOfDocumentUnderPlainNames)
{
    namespace fs = std::filesystem;
    const fs::path system = fs::path(BRONTEL_BUILD_ROOT) / "Orvandel/Brontel/System";
    std::vector<std::string> presetFolders;
    for (const auto& entry : fs::directory_iterator(system / "Presets"))
        presetFolders.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"Factory"}, presetFolders);
    const std::pair<const char*, const char*> folders[] = {
        {"Presets/Factory/Drums", ".bronteldrum"},
        {"Presets/Factory/Kits", ".brontelkit"},
        {"Presets/Factory/Presets", ".brontel"},
        {"Pattern Templates", ".patterntemplate"},
        {"Swing Templates", ".swingtemplate"},
        {"Metronomes", ".wav"},
        {"Effects", ".fxpreset"},
        {"Effect Chains", ".fxchain"},
    };
    for (const auto& [folder, extension] : folders) {
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(system / folder)) {
            const std::string name = entry.path().stem().string();
            // Stands before the skip below on purpose, so that the names of subfolders are checked
            // as well as those of files.
            EXPECT_TRUE(IsPlainName(name)) << entry.path();
            if (!entry.is_regular_file() || entry.path().filename() == "Defaults.ini")
                continue;
            ++files;
            EXPECT_EQ(extension, entry.path().extension().string()) << entry.path();
            // A drum is called by its file name.
            if (std::string(extension) == ".bronteldrum") {
                TiXmlDocument drum;
                ASSERT_TRUE(drum.LoadFile(entry.path().c_str())) << entry.path();
                const TiXmlElement* engine = drum.RootElement()->FirstChildElement("Engine");
                ASSERT_NE(nullptr, engine) << entry.path();
                const TiXmlElement* called = engine->FirstChildElement("FixedString");
                // Stops at the FixedString called "Name" or at the end of the list, which the
                // ASSERT after it turns into a failure.
                while (called != nullptr && std::string(called->Attribute("name")) != "Name")
                    called = called->NextSiblingElement("FixedString");
                ASSERT_NE(nullptr, called) << entry.path();
                EXPECT_EQ(name, std::string(called->Attribute("string"))) << entry.path();
            }
        }
        // A folder without files would pass the loop without a single check.
        EXPECT_GT(files, 0u) << folder;
    }
}

// Every stored preset name of a shipped document is "Default", empty, or a
// "$S$" reference of at most 63 characters naming a shipped file: an effect
// slot's in its type's folder of "Effects", a chain's in "Effect Chains".
TEST(FactoryNames, StoredPresetNamesAreDefaultOrReferencesToShippedFiles)
{
    namespace fs = std::filesystem;
    const fs::path system = fs::path(BRONTEL_BUILD_ROOT) / "Orvandel/Brontel/System";
    // Other files, such as the .wav files of the metronomes, are not parsed.
    const std::set<std::string> documents = {".bronteldrum", ".brontelkit", ".brontel", ".fxpreset", ".fxchain",
                                             ".swingtemplate", ".patterntemplate"};
    size_t read = 0, names = 0;
    for (const auto& entry : fs::recursive_directory_iterator(system)) {
        if (!entry.is_regular_file() || documents.count(entry.path().extension().string()) == 0)
            continue;
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile(entry.path().c_str())) << entry.path();
        ++read;
        // A std::function because the lambda has to call itself by name. The parent is handed down
        // since TinyXML elements are visited here from the top, and an effect's type is read from
        // the element above its name.
        const std::function<void(const TiXmlElement*, const TiXmlElement*)> walk = [&](const TiXmlElement* element,
                                                                                       const TiXmlElement* parent) {
            for (; element != nullptr; element = element->NextSiblingElement()) {
                for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
                    // The length limit applies to the whole attribute value, with the "$S$"
                    // included, and to attributes of whatever name.
                    if (std::string(a->Value()).find("$S$") != std::string::npos) {
                        EXPECT_LE(std::string(a->Value()).size(), 63u) << entry.path() << ": " << a->Value();
                    }
                    EXPECT_EQ(std::string::npos, std::string(a->Value()).find("$U$"))
                        << entry.path() << " names the user's folders: " << a->Value();
                }
                const char* called = element->Attribute("name");
                const char* text = element->Attribute("string");
                if (std::string(element->Value()) == "FixedString" && called != nullptr && text != nullptr &&
                    (std::string(called) == "PresetName" || std::string(called) == "ChainPresetName")) {
                    ++names;
                    const std::string name = text;
                    if (name.empty() || name == "Default")
                        continue;
                    // rfind from position 0 can match only at the very start, so this asks whether
                    // the name begins with "$S$/".
                    ASSERT_EQ(0u, name.rfind("$S$/", 0)) << entry.path() << ": " << name;
                    const bool chain = std::string(called) == "ChainPresetName";
                    const char* type = parent != nullptr ? parent->Attribute("EffectType") : nullptr;
                    // A null type would otherwise go into the path below. Chains do not need one,
                    // because their files are looked up without a type folder.
                    ASSERT_TRUE(chain || type != nullptr) << entry.path() << ": " << name;
                    // substr(4) drops "$S$/". "$S$/Warm" under an element with EffectType="Delay"
                    // would become Effects/Delay/Warm.fxpreset, and as a chain name Effect
                    // Chains/Warm.fxchain.
                    const fs::path file = chain ? system / "Effect Chains" / (name.substr(4) + ".fxchain")
                                                : system / "Effects" / type / (name.substr(4) + ".fxpreset");
                    EXPECT_TRUE(fs::is_regular_file(file)) << entry.path() << ": " << name;
                }
                walk(element->FirstChildElement(), element);
            }
        };
        walk(document.RootElement(), nullptr);
    }
    // These lower bounds catch a walk that finds almost nothing, as after a change of element or
    // attribute names, and would then pass without checking much.
    EXPECT_GT(read, 100u);
    EXPECT_GT(names, 100u);
}

// The chain of an owner element in a state ("" without one), as text.
std::string ChainOf(const std::string& state, const char* owner, const char* name)
{
    TiXmlDocument document;
    document.Parse(state.c_str());
    const TiXmlElement* root = document.RootElement();
    for (const TiXmlElement* e = root != nullptr ? root->FirstChildElement(owner) : nullptr; e != nullptr;
         e = e->NextSiblingElement(owner))
        if (e->Attribute("name") != nullptr && std::string(e->Attribute("name")) == name)
            if (const TiXmlElement* chain = e->FirstChildElement("EffectChain")) {
                // Both sides of a comparison are parsed and printed the same way, so indentation
                // in the original text does not matter. The order of attributes and elements still
                // does.
                TiXmlPrinter printer;
                chain->Accept(&printer);
                return printer.CStr();
            }
    return std::string();
}

// Every factory chain loads through the instrument's state reader into the
// snare's chain and the master's, comes back from the instrument as it was
// shipped, and plays the demo beat cleanly without allocating.
TEST_F(FactoryContent, EveryChainLoadsIntoAnEnginesAndTheMastersChain)
{
    namespace fs = std::filesystem;
    KitHost host;
    Start(host, 44100.0f);
    std::vector<std::string> demo;
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
        demo.push_back(KitHost::DemoPattern(e));
    // Each chain is put into a fresh copy of this state, so nothing carries over from the chain
    // before it.
    const std::string start = StateWith(demo);
    size_t chains = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(BRONTEL_BUILD_ROOT) /
                                                              "Orvandel/Brontel/System/Effect Chains")) {
        if (!entry.is_regular_file())
            continue;
        ++chains;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::string state = start, shipped = start, error;
        ASSERT_TRUE(KitHost::SetChain(state, 1, path, error)) << error;
        ASSERT_TRUE(KitHost::SetChain(state, KitHost::kMasterChain, path, error)) << error;
        // Keeps the text as it was handed to the host, for comparison with what the host gives
        // back.
        shipped = state;
        host.SetState(state);
        const std::string loaded = host.GetState();
        const std::string expected = ChainOf(shipped, "Engine", "Engine1");
        // ChainOf returns "" when it finds no chain, and two empty results would compare as equal.
        ASSERT_NE("", expected);
        EXPECT_EQ(expected, ChainOf(loaded, "Engine", "Engine1"));
        EXPECT_EQ(ChainOf(shipped, "MasterChannel", "MasterChannel"), ChainOf(loaded, "MasterChannel", "MasterChannel"));

        double peak = 0.0;
        // Plays the state the instrument wrote, not the one it was given, so its own output has to
        // load again too.
        const std::vector<float> played = Play(host, loaded, 1, 0.5, peak);
        EXPECT_GT(sm::Rms(played), 1e-4);
        EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
    }
    EXPECT_EQ(12u, chains);
}

// TinyXML reads the page as XML, so an unclosed tag fails at loading. The walk then gathers ids
// and links, and the links are checked afterwards.
TEST(FactoryManual, ParsesAsXhtmlAndEveryRelativeLinkNamesAShippedFile)
{
    const std::string folder = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Documentation";
    TiXmlDocument manual;
    ASSERT_TRUE(manual.LoadFile((folder + "/Manual.html").c_str())) << manual.ErrorDesc();
    const TiXmlElement* html = manual.RootElement();
    ASSERT_NE(nullptr, html);
    EXPECT_STREQ("html", html->Value());
    ASSERT_NE(nullptr, html->Attribute("xmlns"));
    EXPECT_STREQ("http://www.w3.org/1999/xhtml", html->Attribute("xmlns"));
    ASSERT_NE(nullptr, html->FirstChildElement("body"));

    std::set<std::string> ids;
    std::vector<std::string> links;
    const std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (; element != nullptr; element = element->NextSiblingElement()) {
            if (const char* id = element->Attribute("id"))
                ids.insert(id);
            for (const char* attribute : {"href", "src"})
                if (const char* link = element->Attribute(attribute))
                    links.push_back(link);
            walk(element->FirstChildElement());
        }
    };
    // Finishes before a link is looked at, because a link may point to an id further down the
    // page.
    walk(html);
    EXPECT_GE(links.size(), 9u);
    for (const std::string& link : links) {
        // A colon would mean a scheme such as http: or mailto:, which a relative link does not
        // have.
        EXPECT_EQ(std::string::npos, link.find(':')) << link << ": the manual links only its own files";
        const size_t hash = link.find('#');
        // Without a "#" the position is npos and the whole link is the file. "#tempo" gives an
        // empty file and the id "tempo", which has to exist on this page.
        const std::string file = link.substr(0, hash);
        if (hash != std::string::npos && file.empty()) {
            EXPECT_EQ(1u, ids.count(link.substr(hash + 1))) << link;
        }
        // With an empty name the stat below would look at the folder itself and succeed.
        if (file.empty())
            continue;
        struct stat info;
        EXPECT_EQ(0, ::stat((folder + "/" + file).c_str(), &info)) << link;
    }
}

// The help pages describe the editor as built: none of the features it
// lacks, and the metronome sets the preferences offer.
TEST(FactoryManual, TheHelpPagesNameOnlyWhatTheEditorHas)
{
    const std::string root = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel";
    for (const char* page : {"Manual.html", "QuickStart.html"}) {
        std::ifstream file(root + "/Documentation/" + page);
        ASSERT_TRUE(file.good()) << page;
        std::stringstream text;
        text << file.rdbuf();
        const std::string body = text.str();
        // The phrases are searched for exactly as written, capitals included. One of them has to
        // leave this list when the editor gains the feature it describes.
        for (const char* absent : {"pads along the side", "up to 64 steps", "has its own swing", "its own template",
                                   "bindings are locked", "dragging edits steps", "Keyboard and mouse shortcuts",
                                   "note repeat", "doubled and halved", "the mixer for"})
            EXPECT_EQ(std::string::npos, body.find(absent)) << page << ": " << absent;
    }
    std::ifstream manual(root + "/Documentation/Manual.html");
    std::stringstream text;
    text << manual.rdbuf();
    int sets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/System/Metronomes")) {
        ++sets;
        // The name has to appear in the manual as it is on disk, extension included where there is
        // one. A manual that cannot be opened leaves the text empty and fails here.
        EXPECT_NE(std::string::npos, text.str().find(entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(3, sets);
}

} // namespace
