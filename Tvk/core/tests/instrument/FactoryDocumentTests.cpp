// Every shipped drum, kit and preset read by the instrument's own readers
// and saved again by its writers gives the same bytes, so a misspelt or
// missing key cannot hide in a factory document; a preset leaves the
// transport stopped, recording and the metronome off and the bindings a new
// instance has. Each metronome set loads cleanly.

#include "InstrumentFixture.h"

#include "core/MasterChannel.h"

#include "editor/BindingMap.h"

#include "model/Engine.h"
#include "model/MetronomeVoice.h"


#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using brontel::test::InstrumentFixture;

namespace {

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The documents of that extension below a folder of the laid-out factory root, sorted.
std::vector<std::string> Shipped(const std::string& folder, const std::string& extension)
{
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(
             fs::path(BRONTEL_BUILD_ROOT) / "Orvandel/Brontel/System/Presets/Factory" / folder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class FactoryDocuments : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        UseBuildTreeFactory();
        ::mkdir(Sandbox().Documents().c_str(), 0700);
        m_kriel = Make();
        ASSERT_NE(nullptr, m_kriel);
    }

    std::string Resaved(const char* name) { return Sandbox().Documents() + "/" + name; }

    // The whole binding map as the instrument stores it.
    std::string Bindings(Kriel* kriel)
    {
        const std::string path = Resaved("bindings.brontelbinding");
        EXPECT_TRUE(kriel->SerializeBindingMap(VString(path.c_str()), true));
        return ReadWholeFile(path);
    }

    Kriel* m_kriel = nullptr;
};

TEST_F(FactoryDocuments, EachDrumReadsIntoAnEngineAndSavesTheSameBytes)
{
    const std::vector<std::string> drums = Shipped("Drums", ".bronteldrum");
    EXPECT_EQ(40u, drums.size());
    const std::string again = Resaved("again.bronteldrum");
    for (const std::string& path : drums) {
        ASSERT_TRUE(m_kriel->SerializeEngine(VString(path.c_str()), false, 0, m_kriel->GetEngine(0))) << path;
        ASSERT_TRUE(m_kriel->SerializeEngine(VString(again.c_str()), true, 0, nullptr)) << path;
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(again)) << path;
    }
}

TEST_F(FactoryDocuments, EachKitReadsItsEightEnginesAndMasterAndSavesTheSameBytes)
{
    const std::vector<std::string> kits = Shipped("Kits", ".brontelkit");
    EXPECT_EQ(10u, kits.size());
    const std::string again = Resaved("again.brontelkit");
    for (const std::string& path : kits) {
        EXPECT_NE(std::string::npos, ReadWholeFile(path).find("<root KitVer=\"2.1\">")) << path;
        Engine* engines[Kriel::kNumberOfEngines];
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
            engines[e] = m_kriel->GetEngine(e);
        ASSERT_TRUE(m_kriel->SerializeKit(VString(path.c_str()), false, m_kriel->GetMutableMasterChannel(), engines))
            << path;
        ASSERT_TRUE(m_kriel->SerializeKit(VString(again.c_str()), true, nullptr, nullptr)) << path;
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(again)) << path;
    }
}

TEST_F(FactoryDocuments, EachPresetLoadsStoppedAndSavesTheSameBytes)
{
    const std::vector<std::string> presets = Shipped("Presets", ".brontel");
    EXPECT_EQ(10u, presets.size());
    const std::string fresh = Bindings(m_kriel);
    const std::string again = Resaved("again.brontel");
    for (const std::string& path : presets) {
        ASSERT_TRUE(m_kriel->LoadEntireStateFromFile(VString(path.c_str()), false)) << path;
        const TimeInfo* time = m_kriel->GetTimeInfo();
        EXPECT_FALSE(time->m_bPlaying) << path;
        EXPECT_FALSE(time->m_bRecord) << path;
        EXPECT_FALSE(time->m_bMetronome) << path;
        EXPECT_EQ(fresh, Bindings(m_kriel)) << path;
        ASSERT_TRUE(m_kriel->SerializeState(VString(again.c_str()), true)) << path;
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(again)) << path;
    }
}

// Each metronome set loads both its clicks (a click that fails to load
// leaves the voice without one).
TEST_F(FactoryDocuments, EachMetronomeSetLoadsBothClicks)
{
    namespace fs = std::filesystem;
    std::vector<std::string> sets;
    for (const auto& entry : fs::directory_iterator(fs::path(BRONTEL_BUILD_ROOT) / "Orvandel/Brontel/System/Metronomes"))
        sets.push_back(entry.path().filename().string());
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ((std::vector<std::string>{"Default", "Soft", "Woodblock"}), sets);
    for (const std::string& set : sets) {
        MetronomeVoice voice;
        voice.LoadSamples(VString(set.c_str()));
        ASSERT_NE(nullptr, voice.GetHardSample()) << set;
        ASSERT_NE(nullptr, voice.GetSoftSample()) << set;
        EXPECT_GT(voice.GetHardSample()->GetFrames(), 16u) << set;
        EXPECT_GT(voice.GetSoftSample()->GetFrames(), 16u) << set;
    }
}

} // namespace
