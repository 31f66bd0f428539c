// The shipped drums as a player hears them through the real instrument:
// the start sound leaves headroom on every seed at the usual sample rates;
// every library drum follows velocity, hits at a sensible level and keeps
// its category's character, measured on the rendered sound.

#include "KitHost.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "SoundMeasures.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace sm = brontel::test::sound;
constexpr unsigned kBlock = 256;
constexpr double kTempo = 120.0;

class FactoryContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            m_data[c].assign(kBlock, 0.0f);
            m_outputs[c] = m_data[c].data();
        }
    }

    void Start(KitHost& host, float rate)
    {
        std::string error;
        ASSERT_TRUE(host.Load(BRONTEL_PLUGIN_PATH, error)) << error;
        host.Start(rate, kBlock, kTempo);
        m_start = host.GetState();
        ASSERT_FALSE(m_start.empty());
    }

    // The start kit with these slot-0 patterns ("" silent).
    std::string StateWith(const std::vector<std::string>& patterns) const
    {
        std::string state = m_start;
        std::string error;
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            EXPECT_TRUE(KitHost::SetPattern(state, e, e < patterns.size() ? patterns[e] : "", error)) << error;
        return state;
    }

    // The state played from the top on the seed: the mid of the master
    // outputs, rendered without allocating, and the peak of either side.
    std::vector<float> Play(KitHost& host, const std::string& state, uint32_t seed, double seconds, double& peak)
    {
        host.SetState(state);
        EXPECT_TRUE(host.SetRandomSeed(seed));
        const double rate = host.SamplesPerSixteenth() * kTempo / 15.0;
        const unsigned blocks = static_cast<unsigned>(seconds * rate / kBlock) + 1;
        std::vector<float> mid(blocks * kBlock);
        peak = 0.0;
        host.Play();
        EXPECT_NO_ALLOCATION({
            for (unsigned b = 0; b < blocks; ++b) {
                host.RenderBlock(m_outputs, kBlock);
                for (unsigned f = 0; f < kBlock; ++f) {
                    mid[b * kBlock + f] = 0.5f * (m_outputs[0][f] + m_outputs[1][f]);
                    peak = std::max(peak, static_cast<double>(std::max(std::fabs(m_outputs[0][f]),
                                                                       std::fabs(m_outputs[1][f]))));
                }
            }
        });
        host.Stop();
        return mid;
    }

    sandbox::HomeSandbox m_sandbox;
    std::string m_start;
    std::vector<float> m_data[KitHost::kNumberOfOutputs];
    float* m_outputs[KitHost::kNumberOfOutputs] = {};
};

TEST_F(FactoryContent, TheStartSoundKeepsHeadroomOnEverySeed)
{
    for (float rate : {44100.0f, 48000.0f}) {
        KitHost host;
        Start(host, rate);
        std::vector<std::string> demo;
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            demo.push_back(KitHost::DemoPattern(e));
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            double peak = 0.0;
            const std::vector<float> played = Play(host, StateWith(demo), seed, 2.0, peak);
            EXPECT_LE(sm::AmplitudeToDb(peak), -1.0) << rate << " Hz, seed " << seed;
            EXPECT_GT(sm::Rms(played), 1e-3) << rate << " Hz, seed " << seed;
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(played.data(), played.size()));
        }
    }
}

// The drums of a category folder of the laid-out library, by name.
std::vector<std::string> DrumsOf(const std::string& category)
{
    std::vector<std::string> names;
    const std::string folder = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/" +
                               category;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string extension = ".bronteldrum";
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                names.push_back(name.substr(0, name.size() - extension.size()));
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string DrumPath(const std::string& category, const std::string& name)
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/" + category + "/" +
           name + ".bronteldrum";
}

struct SHit
{
    std::vector<float> sound;
    sm::SMeasures measures;
};

TEST_F(FactoryContent, EveryLibraryDrumKeepsItsCategorysCharacter)
{
    constexpr double kRate = 44100.0;
    KitHost host;
    Start(host, static_cast<float>(kRate));
    const std::map<std::string, size_t> expected = {{"Kicks", 6}, {"Snares", 6}, {"Claps", 3}, {"Hats", 6},
                                                     {"Cymbals", 3}, {"Toms", 6}, {"Percussion", 6}, {"FX", 4}};
    std::map<std::string, SHit> hits;
    for (const auto& [category, count] : expected) {
        const std::vector<std::string> names = DrumsOf(category);
        EXPECT_EQ(count, names.size()) << category;
        for (const std::string& name : names) {
            SCOPED_TRACE(category + "/" + name);
            std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
            patterns[0] = "x" + std::string(31, '.');
            std::string state = StateWith(patterns);
            std::string error;
            ASSERT_TRUE(KitHost::SetDrum(state, 0, DrumPath(category, name), error)) << error;
            double peak = 0.0, soft = 0.0;
            SHit& hit = hits[name];
            // Long enough for the category's longest ring, no longer.
            const bool rings = category == "Cymbals" || category == "Kicks" || category == "FX";
            hit.sound = Play(host, state, 1, rings ? 1.3 : 0.6, peak);
            hit.measures = sm::MeasureSound(hit.sound, kRate);
            const std::string on = "State=\"true\"";
            state.insert(state.find(on) + on.size(), " Velocity=\"0.2519685\"");
            Play(host, state, 1, 0.15, soft);

            const double peakDb = sm::AmplitudeToDb(peak);
            EXPECT_GE(peakDb, -20.0);
            EXPECT_LE(peakDb, -6.0);
            EXPECT_LE(sm::AmplitudeToDb(soft), peakDb - 12.0) << "velocity 32 against 127";
            EXPECT_EQ(0u, brontel::test::spectrum::CountBadSamples(hit.sound.data(), hit.sound.size()));
            EXPECT_LT(std::fabs(brontel::test::measure::Mean(hit.sound)), 1e-3);
            EXPECT_LT(hit.measures.length40, rings ? 1.2 : 0.5) << "ends well within the render";

            const sm::SMeasures& m = hit.measures;
            if (category == "Kicks") {
                EXPECT_GE(m.low, 0.8);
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
                EXPECT_GE(m.length40, 0.6);
            }
        }
    }
    // Open hats ring at least three times as long as their closed partners.
    for (const char* kind : {"", "Metal ", "Dark "}) {
        const std::string closed = std::string(kind) + "Closed Hat", open = std::string(kind) + "Open Hat";
        ASSERT_TRUE(hits.count(closed) && hits.count(open)) << kind;
        EXPECT_GE(hits[open].measures.length40, 3.0 * hits[closed].measures.length40) << open;
    }
    // Each tom set rises, each tom at least 1.15 times the one below.
    for (const std::vector<std::string>& set : {std::vector<std::string>{"Floor Tom", "Low Tom", "Mid Tom", "High Tom"},
                                                std::vector<std::string>{"Electro Tom Low", "Electro Tom High"}})
        for (size_t i = 1; i < set.size(); ++i) {
            ASSERT_TRUE(hits.count(set[i - 1]) && hits.count(set[i])) << set[i];
            EXPECT_GE(hits[set[i]].measures.fundamental, 1.15 * hits[set[i - 1]].measures.fundamental) << set[i];
        }
}

TEST_F(FactoryContent, EachClosedHatChokesItsOpenPartner)
{
    constexpr double kRate = 44100.0;
    KitHost host;
    Start(host, static_cast<float>(kRate));
    // The open hat on engine 3 at the start, the closed one on engine 2 a
    // sixteenth (125 ms at 120 BPM) later.
    const auto tail = [&](const std::string& kind, bool closedToo) {
        std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
        patterns[3] = "x...............";
        if (closedToo)
            patterns[2] = ".x..............";
        std::string state = StateWith(patterns);
        std::string error;
        EXPECT_TRUE(KitHost::SetDrum(state, 2, DrumPath("Hats", kind + "Closed Hat"), error)) << error;
        EXPECT_TRUE(KitHost::SetDrum(state, 3, DrumPath("Hats", kind + "Open Hat"), error)) << error;
        double peak = 0.0;
        const std::vector<float> played = Play(host, state, 1, 0.25, peak);
        // 30 to 75 ms after the closed hit.
        const size_t from = static_cast<size_t>(0.155 * kRate), to = static_cast<size_t>(0.200 * kRate);
        return sm::Rms(played.data() + from, to - from);
    };
    for (const std::string kind : {"", "Metal ", "Dark "}) {
        const double open = tail(kind, false);
        ASSERT_GT(open, 0.0) << kind;
        EXPECT_LE(sm::AmplitudeToDb(tail(kind, true) / open), -30.0) << kind << "Closed Hat";
    }
}

// Letters, digits, space, "-" and "!" only.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -!") ==
                                std::string::npos;
}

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
        {"Pattern Templates", ".patterntemplate"},
        {"Swing Templates", ".swingtemplate"},
        {"Metronomes", ".wav"},
    };
    for (const auto& [folder, extension] : folders) {
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(system / folder)) {
            const std::string name = entry.path().stem().string();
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
                while (called != nullptr && std::string(called->Attribute("name")) != "Name")
                    called = called->NextSiblingElement("FixedString");
                ASSERT_NE(nullptr, called) << entry.path();
                EXPECT_EQ(name, std::string(called->Attribute("string"))) << entry.path();
            }
        }
        EXPECT_GT(files, 0u) << folder;
    }
}

// Pages of the documentation folder that another generator writes; the
// manual may link them before they are laid out in this tree.
const std::set<std::string> kPagesWrittenElsewhere = {"Shortcuts.html"};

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
    walk(html);
    EXPECT_GE(links.size(), 9u);
    for (const std::string& link : links) {
        EXPECT_EQ(std::string::npos, link.find(':')) << link << ": the manual links only its own files";
        const size_t hash = link.find('#');
        const std::string file = link.substr(0, hash);
        if (hash != std::string::npos && file.empty())
            EXPECT_EQ(1u, ids.count(link.substr(hash + 1))) << link;
        if (file.empty() || kPagesWrittenElsewhere.count(file) != 0)
            continue;
        struct stat info;
        EXPECT_EQ(0, ::stat((folder + "/" + file).c_str(), &info)) << link;
    }
}

} // namespace
