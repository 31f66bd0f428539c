// The library's life with several instruments and threads: the library's
// own start-up sets up everything the instrument needs; instruments share
// the product description, the class registry, the preference store and the
// GUI timer with its library thread; destruction leaves no thread of ours
// behind, also when the library thread waits for the UI lock at that moment;
// no host callback arrives on the library thread; the plug-in module
// unloads for real, leaving neither threads nor memory behind, and loads
// again; and every way a host ends the module (close then unload, unload
// with instances open, process exit, also in the middle of a pass) ends
// the library thread before the module's code goes; a module copied
// without its content opens its editor without blocking the host and
// makes no folders.

#include "HostWindow.h"
#include "TestHost.h"

#include "HomeSandbox.h"
#include "SanitizerBuild.h"

#include "editor/Editor.h"
#include "core/EntryPoints.h"
#include "core/Kriel.h"
#include "core/SynthInfo.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "model/MetronomeVoice.h"
#include "model/VoiceManager.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"
#include "VDSP/VDSPLibrary.h"

#include "application/VApplication.h"
#include "application/VRegistry.h"

#include "VFoundation/VClassCreationOrder.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(BRONTEL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using brontel::test::TestHost;

// cairo takes its own font and device locks in either order while a lone
// module's editor draws its text onto a window; every cairo call runs on one
// thread. Neither lock is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

namespace {

Kriel* InstrumentOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
}

// The limit only stops a hang: a loaded machine may take long for any of these.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::minutes(2))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Standard error of every case is read: with the module's diagnostics on,
// nothing may be reported as made on the audio thread, whichever thread
// the host drives the blocks from.
class Lifecycle : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        sandbox::HomeSandboxTest::SetUp();
        Sandbox().Set("BRONTEL_DEBUG", "1");
        testing::internal::CaptureStderr();
    }
    void UseBuildTreeFactory() { Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT); }
    void TearDown() override
    {
        UninitializeLibraryOnUnload();
        EndStderrCapture();
        sandbox::HomeSandboxTest::TearDown();
    }
    // A death test captures standard error itself, and only one capture may
    // run at a time: such a case ends this one first.
    void EndStderrCapture()
    {
        if (!m_capturing)
            return;
        m_capturing = false;
        const std::string printed = testing::internal::GetCapturedStderr();
        std::fputs(printed.c_str(), stderr);
        size_t reports = 0;
        for (size_t at = printed.find(kAudioThreadReport); at != std::string::npos;
             at = printed.find(kAudioThreadReport, at + 1))
            ++reports;
        EXPECT_EQ(0u, reports) << "objects reported as made on the audio thread";
    }
    bool m_capturing = true;
    static constexpr const char* kAudioThreadReport = "made on the audio thread";
};

} // namespace

TEST_F(Lifecycle, TheLibrarysStartUpIsAllTheInstrumentNeeds)
{
    UseBuildTreeFactory();
    // Nothing is set up here but through the library's own load entry.
    InitializeLibraryOnLoad();
    ASSERT_TRUE(IsLibraryLoadInitialized());
    EXPECT_TRUE(VDSP::IsLibraryInitialized());
    EXPECT_EQ(2400, ISynthInfo::Get()->GetVstVersion());
    EXPECT_STREQ("Orvandel", ISynthInfo::Get()->GetManufacturerName());
    EXPECT_EQ(18, ISynthInfo::Get()->GetNumOutputs());
    ASSERT_NE(nullptr, VApplication::VRegistry::GetApplicationRegistry());
    EXPECT_STREQ("com.Orvandel.Brontel", VApplication::VRegistry::GetApplicationRegistry()->GetKeyRoot().Buffer());
    // The registered classes of the list that exist so far, with their parents.
    struct Registered
    {
        const char* name;
        const char* parent;
    };
    const Registered kClasses[] = {
        {"FileTypes", "VObject"},       {"Effect", "SelfSerializableObject"},
        {"EffectChain", "SelfSerializableObject"}, {"Engine", "SelfSerializableObject"},
        {"GlobalAux", "VObject"},       {"MasterChannel", "GlobalAux"},
        {"Step", "VObject"},            {"Track", "VObject"},
        {"StepPattern", "SelfSerializableObject"}, {"SwingTemplate", "SelfSerializableObject"},
        {"TabbedPanel", "CtrlPanel"},   {"Cursors", "VObject"},
        {"Binding", "VObject"},         {"VSoundIODefault", "VObject"},
        {"FlashingButton", "CtrlButton"}, {"AutoHideFlashingButton", "FlashingButton"},
        {"SingleFlashButton", "CtrlButton"}, {"SmartKnob", "CtrlKnob"},
        {"SmartFader", "CtrlSlider"},
        {"Ctrl", "IComponent"},         {"CtrlPanel", "CtrlView"},
        {"CtrlPanelStyle", "CtrlStyle"}, {"CtrlEvent", "VEvent"},
        {"InsertablePattern", "SelfSerializableObject"}, {"InsertablePatterns", "VObject"},
        {"EditorPatternEditorTrack", "Ctrl"}, {"EditorPatternEditorPanel", "CtrlPanel"},
        {"PatternSelectors", "CtrlPanel"}, {"PatternSelector", "CtrlButton"},
        {"EditorPatternTrackControls", "CtrlPanel"}, {"EditorPatternEditorGlobalPanel", "CtrlPanel"},
        {"SwingPanel", "CtrlPanel"},    {"GraphSidebar", "CtrlPanel"},
        {"GraphGlobalPanel", "CtrlPanel"}, {"EditorPatternEditor", "CtrlPanel"},
        {"PatternEditorDragInfo", "VObject"},
        {"EditorPatternEditorGraph", "EditorPatternEditorTrack"},
        {"EditorEffectPanel", "CtrlPanel"},
        {"TransmodPanel", "CtrlPanel"}, {"VizPanel", "CtrlPanel"},
        {"SynthSetupPanel", "CtrlPanel"}, {"SynthEditor", "CtrlPanel"}, {"EasyEditorPanel", "CtrlPanel"},
    };
    for (const Registered& c : kClasses) {
        const VClass* record = VClass::ClassForClassName(c.name);
        ASSERT_NE(nullptr, record) << c.name;
        ASSERT_NE(nullptr, record->Parent()) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
    }

    // A document naming a colour reads it.
    const std::string path = Sandbox().Root() + "/colour.xml";
    std::ofstream(path) << "<root Tint=\"Red\"/>";
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
    SColour colour(0, 0, 0);
    file.SerializeColourAttribute("Tint", colour, SColour(1, 2, 3));
    EXPECT_EQ(255, colour.iRed());
    EXPECT_EQ(0, colour.iGreen());
    file.CloseFile();

    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    // The factory kit and the metronome's clicks (which need the sound class).
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        EXPECT_FALSE(kriel->GetLastLoadPathForEngine(e).IsEmpty()) << e;
    MetronomeVoice* metronome = kriel->GetTheVoiceManager()->GetMetronomeVoice();
    ASSERT_NE(nullptr, metronome);
    EXPECT_NE(nullptr, metronome->GetHardSample());
    EXPECT_NE(nullptr, metronome->GetSoftSample());
    host.Start(44100.0f, 256);
    EXPECT_TRUE(VDSP::IsLibraryInitialized());
    host.Render(256);
    host.CloseAndUnload();
}

TEST_F(Lifecycle, TheStartUpMakesTheProductsClassRecordsInTheirListsOrder)
{
    UseBuildTreeFactory();
    InitializeLibraryOnLoad();
    ASSERT_TRUE(IsLibraryLoadInitialized());
    // Skins and documents may name any of these; later classes come after them.
    const std::vector<std::string> kOrder = {
        "Styles", "Editor", "FileTypes", "InsertablePatterns", "Effect", "EffectChain", "Engine", "GlobalAux",
        "MasterChannel", "Step", "Track", "StepPattern", "SwingTemplate", "FlashingButton",
        "AutoHideFlashingButton", "AutoShorteningLabel", "KickButton", "EditorEffectChainPanel",
        "EditorMixerMasterChannel", "EditorEngineSelector", "PatternSelector", "TabbedPanel",
        "UtilityControlsPanel", "Cursors", "EditorEngineMixerChannel", "Binding", "PatternSelectors", "Transport",
        "SwingPanel", "MasterControlsPanel", "SingleFlashButton", "EditorEffectPanel",
        "EditorEffectPanelScrollbar", "TempoBox", "TapTempoBox", "TimedKnob", "SyncTimer", "SynthEditor",
        "SmartKnob", "SmartFader", "TransmodPanel", "EditorPatternEditorGraph", "VizPanel",
        "EditorPatternEditorGlobalPanel", "EditorPatternEditorPanel", "EditorPatternEditorTrack",
        "EditorPatternTrackControls", "EasyEditorPanel", "EasyMasterMixerChannel", "AutoBorderedPanel",
        "GraphSidebar", "MIDIMapPanel", "HostParamPanel", "GraphGlobalPanel", "PresetPicker",
        "AutoBorderedPanelStyle", "SynthSetupPanel", "VSoundIODefault"};
    ASSERT_EQ(58u, kOrder.size());
    std::vector<const VClass*> records;
    for (const std::string& name : kOrder) {
        const VClass* record = VClass::ClassForClassName(name.c_str());
        ASSERT_NE(nullptr, record) << name;
        EXPECT_NE(0u, VFoundation::ClassCreationSequence(record)) << name;
        records.push_back(record);
    }
    // A record's missing ancestors are made just before it, so a class of
    // the list comes earlier when a class before it in the list needs it as
    // a parent.
    std::vector<std::string> expected;
    for (const VClass* record : records) {
        std::vector<std::string> line;
        for (const VClass* c = record; c != nullptr; c = c->Parent())
            if (std::find(kOrder.begin(), kOrder.end(), c->Name()) != kOrder.end() &&
                std::find(expected.begin(), expected.end(), c->Name()) == expected.end())
                line.insert(line.begin(), c->Name());
        expected.insert(expected.end(), line.begin(), line.end());
    }
    std::sort(records.begin(), records.end(), [](const VClass* a, const VClass* b) {
        return VFoundation::ClassCreationSequence(a) < VFoundation::ClassCreationSequence(b);
    });
    std::vector<std::string> made;
    for (const VClass* record : records)
        made.emplace_back(record->Name());
    ASSERT_EQ(expected.size(), made.size());
    const auto first = std::mismatch(expected.begin(), expected.end(), made.begin());
    EXPECT_TRUE(first.first == expected.end())
        << "record " << (first.first - expected.begin()) << " made was " << *first.second << ", expected "
        << *first.first;
}

TEST_F(Lifecycle, CountedStartUpKeepsTheLibrariesUntilTheLastShutDown)
{
    InitializeLibraryOnLoad();
    ISynthInfo* info = ISynthInfo::Get();
    ASSERT_NE(nullptr, info);
    info->InitializeSynth(1234);
    EXPECT_EQ(2400, info->GetVstVersion()) << "later versions are not stored";
    EXPECT_EQ(2, SynthInfoBase::GetInitializeSynthCount());
    info->UninitializeSynth();
    EXPECT_EQ(info, ISynthInfo::Get());
    EXPECT_TRUE(VApplication::IsLibraryInitialized());
    info->UninitializeSynth();
    EXPECT_EQ(nullptr, ISynthInfo::Get());
    EXPECT_FALSE(VApplication::IsLibraryInitialized());
    // The load flag is still set: the unload finds nothing left to release.
    UninitializeLibraryOnUnload();
    EXPECT_TRUE(IsLibraryUnloadDone());
    UninitializeLibraryOnUnload();

    // A second load initialisation after a successful one changes nothing.
    InitializeLibraryOnLoad();
    ISynthInfo* again = ISynthInfo::Get();
    InitializeLibraryOnLoad();
    EXPECT_EQ(again, ISynthInfo::Get());
    EXPECT_EQ(1, SynthInfoBase::GetInitializeSynthCount());
}

TEST_F(Lifecycle, AHostReportingVersionZeroGetsNoInstrument)
{
    InitializeLibraryOnLoad();
    TestHost host;
    host.SetHostVersion(0);
    EXPECT_EQ(nullptr, host.Create(&orvandel_vstmain));
    EXPECT_EQ((std::vector<VstInt32>{audioMasterVersion}), host.Opcodes());
    EXPECT_EQ(nullptr, orvandel_vstmain(nullptr));
}

TEST_F(Lifecycle, FourInstrumentsInTurnsShareTheLibraryAndLeaveNoThread)
{
    InitializeLibraryOnLoad();
    ISynthInfo* info = ISynthInfo::Get();
    std::unique_ptr<TestHost> hosts[4];
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            hosts[i] = std::make_unique<TestHost>();
            ASSERT_NE(nullptr, hosts[i]->Create(&orvandel_vstmain));
            hosts[i]->Start(44100.0f, 128);
            // Destroy the previous one while this one lives.
            if (i > 0 && round % 2 == 0)
                hosts[i - 1]->CloseAndUnload();
        }
        EXPECT_EQ(info, ISynthInfo::Get());
        // The GUI timer's library thread takes over while no idle comes.
        EXPECT_TRUE(WaitFor([] { return VCtrl::CTimerPassRunner::RunningThreadCount() == 1; }));
        for (auto& host : hosts) {
            host->Render(128 * 4);
            host->CloseAndUnload();
        }
        // The last one's release of the UI lock joins the thread.
        EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount()) << "round " << round;
        EXPECT_EQ(nullptr, VCtrl::CStaticTimer::GetIfExists());
    }
}

TEST_F(Lifecycle, TheLastInstrumentGoesWhileTheLibraryThreadWaitsForTheLock)
{
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    ASSERT_TRUE(WaitFor([kriel] { return kriel->GetProductEditor() != nullptr &&
                                         kriel->GetProductEditor()->GetPassCount() > 0; }))
        << "the library thread ticks the editor side";
    {
        VCtrl::CUILockScope lock;
        ASSERT_TRUE(WaitFor([] { return VCtrl::CUILock::WaitingThreadCount() >= 1; }));
        host.CloseAndUnload();
        // Still under our lock: the thread is told to stop, never joined here.
        EXPECT_LE(VCtrl::CTimerPassRunner::ThreadCount(), 1);
    }
    EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());
}

TEST_F(Lifecycle, NoHostCallbackArrivesOnTheLibraryThreadWhileAudioAndParametersRun)
{
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    host.Start(44100.0f, 64);
    ASSERT_TRUE(WaitFor([kriel] { return kriel->GetProductEditor()->GetPassCount() > 3; }));

    // An audio thread renders and a host thread automates while the
    // library thread runs the editor side's passes.
    std::atomic<bool> stop{false};
    // Taken inside the thread: a joined thread's id is no longer its own.
    std::thread::id audioId;
    std::thread audio([&] {
        audioId = std::this_thread::get_id();
        for (int i = 0; i < 200 && !stop.load(); ++i) {
            host.Render(64);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread automation([&] {
        AEffect* effect = host.Effect();
        for (int i = 0; i < 2000; ++i) {
            effect->setParameter(effect, i % 32, static_cast<float>(i % 100) / 100.0f);
            char text[16];
            effect->dispatcher(effect, effGetParamDisplay, i % 32, 0, text, 0.0f);
        }
    });
    automation.join();
    audio.join();
    stop.store(true);
    const unsigned ticks = kriel->GetProductEditor()->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return kriel->GetProductEditor()->GetPassCount() > ticks + 2; }));

    const std::thread::id main = std::this_thread::get_id();
    for (const TestHost::Call& call : host.Calls())
        EXPECT_TRUE(call.thread == main || call.thread == audioId || call.thread == std::thread::id())
            << "opcode " << call.opcode;
    host.CloseAndUnload();
    EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());
}

namespace {

// The instrument's state with another current engine, as a host hands it back.
std::string StateWithCurrentEngine(AEffect* effect, int engine)
{
    void* data = nullptr;
    const VstIntPtr length = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    std::string chunk = length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : "";
    const std::string key = "CurrentEngine=\"";
    const size_t at = chunk.find(key);
    if (at != std::string::npos)
        chunk.replace(at + key.size(), chunk.find('"', at + key.size()) - at - key.size(), std::to_string(engine));
    return chunk;
}

void SetChunk(AEffect* effect, std::string chunk)
{
    effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), &chunk[0], 0.0f);
}

} // namespace

TEST_F(Lifecycle, SetChunkAfterResumeWithNoBlockRestoresTheState)
{
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    const std::string state = StateWithCurrentEngine(host.Effect(), 6);
    ASSERT_NE(std::string::npos, state.find("CurrentEngine=\"6\""));
    // Hosts restore a project between resume and their first block.
    host.Start(44100.0f, 64);
    SetChunk(host.Effect(), state);
    EXPECT_EQ(6, kriel->GetCurrentEngineIndex());
    EXPECT_FALSE(kriel->IsSynthLocked());
    host.Render(64 * 4);
    EXPECT_FALSE(kriel->IsSynthLocked());
    host.CloseAndUnload();
}

TEST_F(Lifecycle, SetChunkAndParametersFromAnotherThreadWhileBlocksRun)
{
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    AEffect* effect = host.Effect();
    const std::string states[] = {StateWithCurrentEngine(effect, 3), StateWithCurrentEngine(effect, 5)};
    host.Start(44100.0f, 64);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) {
            host.Render(64);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::thread other([&] {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 200; ++i)
                effect->setParameter(effect, i % 32, static_cast<float>((i + round) % 100) / 100.0f);
            SetChunk(effect, states[round % 2]);
            EXPECT_EQ(round % 2 == 0 ? 3 : 5, kriel->GetCurrentEngineIndex()) << "round " << round;
        }
    });
    other.join();
    stop.store(true);
    audio.join();
    EXPECT_FALSE(kriel->IsSynthLocked());
    EXPECT_EQ(5, kriel->GetCurrentEngineIndex());
    host.CloseAndUnload();
}

namespace {

// The tempo and time signature a whole-state chunk stores, as "tempo n/d".
std::string TimeInfoOfChunk(const std::string& chunk)
{
    const size_t element = chunk.find("<TimeInfo");
    if (element == std::string::npos)
        return "no time info";
    const std::string tag = chunk.substr(element, chunk.find('>', element) - element);
    auto value = [&tag](const char* key) {
        const std::string start = std::string(" ") + key + "=\"";
        const size_t at = tag.find(start);
        return at == std::string::npos ? std::string("?")
                                        : tag.substr(at + start.size(), tag.find('"', at + start.size()) - at - start.size());
    };
    return value("Tempo") + " " + value("TSN") + "/" + value("TSD");
}

std::string ChunkOf(AEffect* effect)
{
    void* data = nullptr;
    const VstIntPtr length = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                         : std::string();
}

} // namespace

TEST_F(Lifecycle, GetChunkWhileBlocksRunWritesTheTimeInfoOfOneBlock)
{
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    AEffect* effect = host.Effect();
    const std::string stopped = ChunkOf(effect);
    ASSERT_EQ("120 4/4", TimeInfoOfChunk(stopped));
    // Nothing runs: the same bytes every time.
    EXPECT_EQ(stopped, ChunkOf(effect));
    host.Start(44100.0f, 64);

    // Every block the host changes tempo and time signature together.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            VstTimeInfo& time = host.TimeInfo();
            time.flags = kVstTempoValid | kVstTimeSigValid;
            time.tempo = i % 2 == 0 ? 90.0 : 150.0;
            time.timeSigNumerator = i % 2 == 0 ? 3 : 7;
            time.timeSigDenominator = i % 2 == 0 ? 4 : 8;
            host.Render(64);
            blocks.fetch_add(1);
        }
    });
    int changes = 0;
    std::string last = "120 4/4";
    // Until the audio thread has changed it twice, however slowly it runs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < 300 || (changes < 2 && std::chrono::steady_clock::now() < giveUp); ++i) {
        const std::string seen = TimeInfoOfChunk(ChunkOf(effect));
        EXPECT_TRUE(seen == "120 4/4" || seen == "90 3/4" || seen == "150 7/8") << seen;
        changes += seen != last ? 1 : 0;
        last = seen;
    }
    stop.store(true);
    audio.join();
    EXPECT_LE(2, changes);
    // After the last block the chunk holds what it took from the host.
    const std::string expected = blocks.load() % 2 == 1 ? "90 3/4" : "150 7/8";
    const std::string after = ChunkOf(effect);
    EXPECT_EQ(expected, TimeInfoOfChunk(after));
    EXPECT_EQ(after, ChunkOf(effect));
    host.CloseAndUnload();
}

namespace {

int ProcessThreadCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(tasks);
    }
    return count;
}

// Keeps every library loaded now except the plug-in module itself, as a host
// that uses those libraries itself would: the audio and desktop libraries the
// module pulls in (JACK's client library among them) leave their own static
// objects behind when they are unloaded, and those are not the module's.
void KeepLibrariesOtherThan(const char* modulePath)
{
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    char module[PATH_MAX] = {};
    if (::realpath(modulePath, module) == nullptr)
        return;
    for (const std::string& name : names) {
        char resolved[PATH_MAX] = {};
        if (::realpath(name.c_str(), resolved) != nullptr && std::strcmp(resolved, module) == 0)
            continue;
        if (void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            ::dlclose(handle);
    }
}

} // namespace

TEST_F(Lifecycle, ThePluginModuleUnloadsAndLoadsAgain)
{
    // The module finds its factory content beside itself.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, nullptr);
    const int threadsBefore = ProcessThreadCount();
    for (int round = 0; round < 2; ++round) {
        TestHost first;
        std::string error;
        AEffect* effect = first.LoadAndCreate(BRONTEL_PLUGIN_PATH, error);
        ASSERT_NE(nullptr, effect) << error;
        if (round == 0)
            KeepLibrariesOtherThan(BRONTEL_PLUGIN_PATH);
        EXPECT_EQ(0x7242764F, effect->uniqueID);
        // The pads are named after the factory kit's drums.
        MidiKeyName key = {};
        key.thisKeyNumber = 36;
        first.Dispatch(effGetMidiKeyName, 0, 0, &key);
        EXPECT_STREQ("Kick", key.keyName);
        first.Start(44100.0f, 128);
        first.Render(128 * 4);

        // Three more from the same module, each made before the previous
        // one goes, the first one living throughout.
        void* module = ::dlopen(BRONTEL_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, module);
        auto entry = reinterpret_cast<VstPluginMainProc>(::dlsym(module, "VSTPluginMain"));
        ::dlclose(module);
        ASSERT_NE(nullptr, entry);
        std::unique_ptr<TestHost> previous;
        for (int i = 0; i < 3; ++i) {
            auto next = std::make_unique<TestHost>();
            ASSERT_NE(nullptr, next->Create(entry)) << "instrument " << i;
            next->Start(44100.0f, 64);
            next->Render(64 * 2);
            if (previous)
                previous->CloseAndUnload();
            previous = std::move(next);
        }
        previous->CloseAndUnload();

        first.Stop();
        first.Dispatch(effClose);
        EXPECT_TRUE(first.UnloadLibrary()) << "round " << round;
        // The last instrument and the unload leave no thread of ours, and
        // the libraries' shut-downs free everything their start-ups made.
        EXPECT_TRUE(WaitFor([threadsBefore] { return ProcessThreadCount() <= threadsBefore; }))
            << ProcessThreadCount() << " threads, " << threadsBefore << " before, round " << round;
#if defined(BRONTEL_ADDRESS_SANITIZER)
        EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "round " << round;
#endif
    }
}

TEST_F(Lifecycle, HostParametersSetOnAnotherThreadReachTheBindingsWhileBlocksRun)
{
    UseBuildTreeFactory();
    InitializeLibraryOnLoad();
    TestHost host;
    Kriel* kriel = InstrumentOf(host.Create(&orvandel_vstmain));
    ASSERT_NE(nullptr, kriel);
    host.Start(44100.0f, 64);
    {
        // Parameter 3 sets the metronome level; the kit plays while it moves.
        VObjectRef<Binding> binding(new Binding(), true);
        VObjectRef<Message> prototype(new Message(), true);
        prototype->SetMessageType(MessageType::e_setMetronomeLevel);
        binding->SetMessagePrototype(prototype.Get());
        binding->SetMessageStuffer(&Binding::StuffToValue0);
        binding->SetMessagePopper(&Binding::GetValueFromValue0);
        kriel->GetBindingMap()->AddHostBinding(3, *binding);
    }
    host.TimeInfo().tempo = 120.0;
    host.TimeInfo().flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<TestHost::MidiEvent> hits = {{0, {0x90, 36, 100}}, {32, {0x90, 38, 100}}};
        while (!done.load())
            host.Render(64 * 4, hits);
    });
    std::thread automation([&] {
        AEffect* effect = host.Effect();
        for (int i = 0; i < 3000; ++i)
            effect->setParameter(effect, 3, static_cast<float>(i % 100) / 100.0f);
        effect->setParameter(effect, 3, 0.625f);
    });
    automation.join();
    done.store(true);
    audio.join();
    // The last value arrives with the next block.
    host.Render(64);
    EXPECT_EQ(0.625f, kriel->GetMetronome()->GetGain());
    EXPECT_FLOAT_EQ(0.625f, kriel->getParameter(3));
    host.CloseAndUnload();
}

namespace {

// A child process that ends with instruments the host never closed leaks
// them by design: its leak check at exit is skipped.
bool s_leaksByDesign = false;

} // namespace

#if defined(BRONTEL_ADDRESS_SANITIZER)
extern "C" int __lsan_is_turned_off()
{
    return s_leaksByDesign ? 1 : 0;
}
#endif

namespace {

// How a host ends one use of the module.
struct Ending
{
    const char* id;
    int instances;
    // Bit i set: instance i gets effClose before the unload; the others are
    // still open when the module goes.
    unsigned closed;
    bool newestFirst;
    int rounds;
    // Rounds per process (and per test case, so that ctest spreads them):
    // instruments left open stay in memory, some 13 MB each, until their
    // process ends.
    int roundsPerProcess;
};

// 200 loads in all, most of them of one instrument: a sanitizer makes each
// instrument cost a lot more than the module's load.
const Ending kEndings[] = {
    {"OneClosedThenUnloaded", 1, 0b1, false, 90, 15},
    {"OneNeverClosed", 1, 0b0, false, 60, 10},
    {"ThreeClosedOldestFirst", 3, 0b111, false, 12, 6},
    {"ThreeClosedNewestFirst", 3, 0b111, true, 12, 6},
    {"ThreeTheMiddleOneNeverClosed", 3, 0b101, false, 14, 7},
    {"ThreeNoneClosed", 3, 0b000, true, 12, 4},
};

// The rounds one process runs of an ending.
int RoundsInOneProcess(const Ending& ending)
{
#if defined(BRONTEL_THREAD_SANITIZER)
    // A load of the module costs up to half a second here: a third of the
    // rounds, which still meet every way of ending with the thread ticking;
    // the optimised build runs them all.
    return std::max(1, ending.roundsPerProcess / 3);
#elif defined(BRONTEL_ADDRESS_SANITIZER)
    // A memory error of an ending shows in its first round: one round per
    // process still meets every way of ending, with the thread ticking in
    // each ending's round 0.
    (void)ending;
    return 1;
#else
    return ending.roundsPerProcess;
#endif
}

// One process's rounds of one way of ending.
struct Batch
{
    const Ending* ending;
    int firstRound;
};

std::vector<Batch> Batches()
{
    std::vector<Batch> batches;
    for (const Ending& ending : kEndings)
        for (int first = 0; first < ending.rounds; first += ending.roundsPerProcess)
            batches.push_back({&ending, first});
    return batches;
}

// The case's name in test listings.
std::string NameOf(const Batch& batch)
{
    return std::string(batch.ending->id) + "From" + std::to_string(batch.firstRound);
}

void PrintTo(const Batch& batch, std::ostream* out)
{
    *out << NameOf(batch);
}

unsigned TicksOf(AEffect* effect)
{
    const Kriel* kriel = InstrumentOf(effect);
    return kriel != nullptr && kriel->GetProductEditor() != nullptr ? kriel->GetProductEditor()->GetPassCount() : 0;
}

// Runs in a child process: loads the module, opens, idles and ends it this
// way, round after round, the library thread ticking in some rounds.
// Answers what went wrong, or nothing.
std::string LoadAndEndTheModule(const Ending& ending, int firstRound, int rounds)
{
    s_leaksByDesign = true;
    // A sanitizer's helper thread starts with a process's first thread: it
    // belongs in the count before.
    std::thread([] {}).join();
    const int threadsBefore = ProcessThreadCount();
    char where[160];
    for (int round = firstRound; round < firstRound + rounds; ++round) {
        std::snprintf(where, sizeof where, "round %d: ", round);
        std::vector<std::unique_ptr<TestHost>> hosts;
        hosts.push_back(std::make_unique<TestHost>());
        std::string error;
        if (hosts[0]->LoadAndCreate(BRONTEL_PLUGIN_PATH, error) == nullptr)
            return where + error;
        void* module = ::dlopen(BRONTEL_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        auto entry = reinterpret_cast<VstPluginMainProc>(::dlsym(module, "VSTPluginMain"));
        ::dlclose(module);
        for (int i = 1; i < ending.instances; ++i) {
            hosts.push_back(std::make_unique<TestHost>());
            if (hosts.back()->Create(entry) == nullptr)
                return where + std::string("no instrument");
        }
        for (auto& host : hosts) {
            host->Start(44100.0f, 64);
            host->Render(64);
            host->Dispatch(effEditIdle);
        }
        // Every so often the library thread has taken over and ticks as the
        // module goes.
        if (round % 17 == 0 &&
            !WaitFor([&hosts] { return TicksOf(hosts.back()->Effect()) > 0; }))
            return where + std::string("the library thread never ticked");
        for (int n = 0; n < ending.instances; ++n) {
            const int i = ending.newestFirst ? ending.instances - 1 - n : n;
            if ((ending.closed >> i) & 1u) {
                hosts[static_cast<size_t>(i)]->Stop();
                hosts[static_cast<size_t>(i)]->Dispatch(effClose);
            } else {
                hosts[static_cast<size_t>(i)]->Abandon();
            }
        }
        if (!hosts[0]->UnloadLibrary())
            return where + std::string("the module stayed loaded");
        // The unload joined the thread: none is left, at the latest once the
        // kernel has reaped it.
        if (!WaitFor([threadsBefore] { return ProcessThreadCount() <= threadsBefore; }))
            return where + std::to_string(ProcessThreadCount()) + " threads, " + std::to_string(threadsBefore) +
                   " before";
    }
    return std::string();
}

// Runs in a child process: the module stays loaded and the process exits
// the moment the library thread starts a pass.
void ExitWhileTheLibraryThreadTicks()
{
    s_leaksByDesign = true;
    TestHost host;
    std::string error;
    AEffect* effect = host.LoadAndCreate(BRONTEL_PLUGIN_PATH, error);
    if (effect == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(2);
    }
    host.Start(44100.0f, 64);
    host.Render(64);
    if (!WaitFor([effect] { return TicksOf(effect) > 0; })) {
        std::fputs("the library thread never ticked\n", stderr);
        std::_Exit(3);
    }
    const unsigned ticks = TicksOf(effect);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TicksOf(effect) == ticks && std::chrono::steady_clock::now() < giveUp) {
    }
    std::exit(0);
}

} // namespace

// Each batch a case of its own, so that ctest runs them side by side.
class ModuleEnding : public Lifecycle, public ::testing::WithParamInterface<Batch>
{
};

TEST_P(ModuleEnding, JoinsTheLibraryThreadBeforeTheCodeGoes)
{
    EndStderrCapture();
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Ending& ending = *GetParam().ending;
    const int first = GetParam().firstRound;
    // In a child: instruments left open are the host's leak, and a thread
    // running on unloaded code would take the whole program with it.
    EXPECT_EXIT(
        {
            const std::string failure = LoadAndEndTheModule(ending, first, RoundsInOneProcess(ending));
            std::fprintf(stderr, "%s\n", failure.empty() ? "all rounds ended cleanly" : failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "all rounds ended cleanly");
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ModuleEnding, ::testing::ValuesIn(Batches()),
                         [](const ::testing::TestParamInfo<Batch>& info) { return NameOf(info.param); });

TEST_F(Lifecycle, AProcessExitingWithTheModuleLoadedInTheMiddleOfAPassEndsCleanly)
{
    EndStderrCapture();
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 4; ++run)
        EXPECT_EXIT(ExitWhileTheLibraryThreadTicks(), ::testing::ExitedWithCode(0), "") << "run " << run;
}

namespace {

// A host's call on its GUI thread; anything near this is a hang (a modal
// loop waiting for a click), whatever the machine's load.
constexpr auto kHostCallLimit = std::chrono::minutes(1);
// How long the editor may take to paint its page on a loaded machine.
constexpr auto kPageShownLimit = std::chrono::minutes(2);
// A modal loop inside a host call would wait for a click forever: the child
// ends on this alarm instead, after every limit above.
constexpr unsigned kLoneModuleAlarmSeconds = 600;
constexpr const char* kMissingContentNotice = "Brontel cannot find its factory content";

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Runs in a child process: the copy of the module without its content is
// loaded, its editor opened in a host window, idled as a host does and
// closed, each host call timed. Answers what went wrong, or nothing.
std::string OpenTheLoneModulesEditor(const std::string& module, const std::string& printed,
                                     const std::string& shot)
{
    s_leaksByDesign = true;
    ::alarm(kLoneModuleAlarmSeconds);
    brontel::test::HostWindow window;
    std::string error;
    if (!window.Open(1135, 640, error))
        return "no host window: " + error;
    // What the module prints goes to a file, to be counted.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    FILE* file = std::freopen(printed.c_str(), "w", stderr);
    if (file == nullptr)
        return "standard error cannot be redirected";
    std::string failure;
    auto timed = [&failure](const char* call, const std::function<void()>& make) {
        const auto start = std::chrono::steady_clock::now();
        make();
        const auto took = std::chrono::steady_clock::now() - start;
        if (took > kHostCallLimit && failure.empty())
            failure = std::string(call) + " took " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms";
    };
    TestHost host;
    AEffect* effect = nullptr;
    timed("the load", [&] { effect = host.LoadAndCreate(module, error); });
    if (effect == nullptr)
        failure = "no instrument: " + error;
    if (failure.empty()) {
        VstIntPtr opened = 0;
        timed("effEditOpen", [&] { opened = host.Dispatch(effEditOpen, 0, 0, window.Id()); });
        if (opened != 1 && failure.empty())
            failure = "effEditOpen answered " + std::to_string(opened);
        // A dark page with light text on it, not the blank grey panel. A
        // slow machine may take many passes to paint it: idle on until it
        // shows, as a host would.
        std::string shown;
        auto pageShown = [&window, &shown]() {
            std::vector<uint32_t> pixels;
            if (!window.Pixels(pixels))
                return false;
            size_t dark = 0, light = 0;
            for (uint32_t pixel : pixels) {
                const int sum = brontel::test::HostWindow::Red(pixel) + brontel::test::HostWindow::Green(pixel) +
                                brontel::test::HostWindow::Blue(pixel);
                dark += sum < 3 * 80 ? 1 : 0;
                light += sum > 3 * 160 ? 1 : 0;
            }
            shown = std::to_string(dark) + " dark and " + std::to_string(light) + " light pixels of " +
                    std::to_string(pixels.size());
            return dark >= pixels.size() * 8 / 10 && light >= 500;
        };
        bool pageWasShown = false;
        const auto giveUp = std::chrono::steady_clock::now() + kPageShownLimit;
        for (int i = 0; failure.empty() && !pageWasShown && std::chrono::steady_clock::now() < giveUp; ++i) {
            timed("effEditIdle", [&] { host.Dispatch(effEditIdle); });
            std::this_thread::sleep_for(TestHost::kEditorIdlePeriod);
            pageWasShown = i >= 40 && i % 10 == 0 && pageShown();
        }
        if (failure.empty() && !pageWasShown)
            failure = "the editor shows no message on a dark page: " + shown;
        if (failure.empty() && !window.WritePng(shot))
            failure = "no picture of the editor";
        timed("effEditClose", [&] { host.Dispatch(effEditClose); });
        timed("effClose", [&] { host.CloseAndUnload(); });
    }
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    const std::string text = sandbox::ReadFile(printed);
    if (failure.empty() && CountOf(text, kMissingContentNotice) != 1)
        failure = "the notice was printed " + std::to_string(CountOf(text, kMissingContentNotice)) +
                  " times:\n" + text;
    return failure;
}

} // namespace

TEST_F(Lifecycle, AModuleWithoutItsContentOpensItsEditorWithoutBlockingTheHostAndMakesNoFolders)
{
    EndStderrCapture();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "no DISPLAY";
    // The module looks beside itself: a folder of its own without the content.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, nullptr);
    Sandbox().Set("BRONTEL_DEBUG", nullptr);
    const std::string folder = Sandbox().Root() + "/plugins";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string module = folder + "/Brontel.so";
    {
        std::ifstream in(BRONTEL_PLUGIN_PATH, std::ios::binary);
        std::ofstream out(module, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.good());
    }
    const std::string shots = std::string(BRONTEL_BUILD_ROOT) + "/test-shots";
    ::mkdir(shots.c_str(), 0755);
    const std::string printed = Sandbox().Root() + "/printed.txt";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again, in a sandbox of its own: it looks at
    // its folders itself.
    EXPECT_EXIT(
        {
            std::string failure = OpenTheLoneModulesEditor(module, printed, shots + "/lone-module-editor.png");
            // Nothing beside the module, nothing in the user's data folder.
            if (failure.empty() && sandbox::ListTree(folder) != std::vector<std::string>{"Brontel.so"})
                failure = std::to_string(sandbox::ListTree(folder).size()) + " entries beside the module";
            if (failure.empty() && sandbox::Exists(Sandbox().DataHome()))
                failure = "made the user's data folder " + Sandbox().DataHome();
            sandbox::HomeSandbox::RemoveTree(Sandbox().Root());
            std::fprintf(stderr, "%s\n", failure.empty() ? "no host call blocked, no folder made" : failure.c_str());
            std::exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no host call blocked, no folder made");
}
