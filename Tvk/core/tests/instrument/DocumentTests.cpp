// The instrument's documents: the whole state as a file and as the host's
// chunk, the keys it reads with their defaults, the bindings lock, kits,
// single drums and binding maps, and documents that are refused.

#include "InstrumentFixture.h"

#include "BindingTestSupport.h"
#include "DecimalCommaLocale.h"

#include "core/MasterChannel.h"
#include "core/Paths.h"

#include "editor/BindingMap.h"

#include "model/Engine.h"
#include "model/GraphEngine.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace DocumentTests_ {

using brontel::test::InstrumentFixture;
using brontel::test::TestHost;

namespace {

// Shared helpers that treat a state as a plain byte string, so a chunk, a file on disk and a
// second instance's output can be compared for exact equality.
class Documents : public InstrumentFixture
{
protected:
    // Copies the bytes out, so the result stays valid however the instrument changes afterwards.
    // The pointer is not freed here. A length of zero or less, or a null pointer, gives an empty
    // string, which is why tests assert that the result is not empty before relying on it.
    static std::string Chunk(Kriel* kriel)
    {
        void* data = nullptr;
        const VstInt32 length = kriel->getChunk(&data);
        return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), length) : std::string();
    }

    // Expects 0 for every document, including the ones the instrument refuses, so the return value
    // says nothing about acceptance and a test has to look at the state afterwards. The bytes are
    // copied because the call takes a mutable pointer. An empty string is passed as null with
    // length 0.
    static void SetChunk(Kriel* kriel, const std::string& bytes)
    {
        std::string copy = bytes;
        EXPECT_EQ(0, kriel->setChunk(copy.empty() ? nullptr : &copy[0], static_cast<VstInt32>(copy.size())));
    }

    // Binary mode keeps the bytes exact for comparison with a chunk. A file that cannot be opened
    // gives an empty string, not an error.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Replaces any earlier content. The stream is a temporary, so it is flushed and closed by the
    // end of the statement and the document can be loaded as soon as this returns.
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string File(const char* name) { return Sandbox().Documents() + "/" + name; }

    // The base set-up runs before the sandbox is asked for its path. The result of mkdir is
    // ignored, so a folder that already exists does no harm.
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        ::mkdir(Sandbox().Documents().c_str(), 0700);
    }

    // The name is copied out of the local buffer on return. The tests take "None" as the name of a
    // parameter without a binding.
    static std::string HostParameterName(Kriel* kriel, int parameter)
    {
        char name[16] = {};
        kriel->GetBindingMap()->GetHostParameterName(parameter, name);
        return name;
    }
};

} // namespace

TEST_F(Documents, TheWholeStateComesBackInASecondInstance)
{
    UseBuildTreeFactory();
    Kriel* first = Make();
    ASSERT_NE(nullptr, first);
    SetChunk(first, "<root StateVersion=\"2\" CurrentEngine=\"5\" SendMIDINotes=\"false\" SendMIDICCs=\"false\" "
                    "GLFO0Phase=\"0.25\" GLFO0Shape=\"0.75\" GLFO0Sync=\"false\" GLFO0Freq=\"0.125\" "
                    "GLFO1Freq=\"0.875\"/>");
    // These are set after the chunk, so that loading it cannot overwrite them. Together with the
    // chunk's keys they give each checked part a recognisable value.
    first->GetMutableMasterChannel()->SetGain(0.3f);
    first->GetEngine(2)->SetName("Round");
    first->GetEngine(6)->SetGain(0.6f);
    first->GetGraphEngine(3)->SetSlewAmount(4, 0.7f);
    first->GetTimeInfo()->m_bMetronome = true;
    first->GetMetronome()->SetGain(0.4f);

    const std::string path = File("State.brontel");
    // The flag chooses the direction: true writes the document, false reads it. The same holds for
    // the kit, engine and binding map calls below.
    ASSERT_TRUE(first->SerializeState(VString(path.c_str()), true));
    const std::string chunk = Chunk(first);
    EXPECT_EQ(ReadFile(path), chunk) << "the chunk is the preset file's bytes";

    Kriel* second = Make();
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(second->SerializeState(VString(path.c_str()), false));
    EXPECT_EQ(5, second->GetCurrentEngineIndex());
    bool notes = true, controllers = true;
    second->GetMIDISendOptions(notes, controllers);
    EXPECT_FALSE(notes);
    EXPECT_FALSE(controllers);
    const LFOSettings& lfo1 = second->GetGlobalLFOSettings(0);
    EXPECT_FLOAT_EQ(0.25f, lfo1.m_fPhase);
    EXPECT_FLOAT_EQ(0.75f, lfo1.m_fShape);
    EXPECT_FALSE(lfo1.m_bSync);
    EXPECT_FLOAT_EQ(0.125f, lfo1.m_fFrequency);
    EXPECT_FLOAT_EQ(0.875f, second->GetGlobalLFOSettings(1).m_fFrequency);
    // The chunk above never names the sync of the second LFO, so this is its default, carried
    // through the save and the load.
    EXPECT_TRUE(second->GetGlobalLFOSettings(1).m_bSync);
    EXPECT_FLOAT_EQ(0.3f, second->GetMasterChannel()->GetGain());
    EXPECT_STREQ("Round", second->GetEngine(2)->GetName().GetString());
    EXPECT_FLOAT_EQ(0.6f, second->GetEngine(6)->GetGain());
    EXPECT_FLOAT_EQ(0.7f, second->GetGraphEngine(3)->GetSlew(4));
    EXPECT_TRUE(second->GetTimeInfo()->m_bMetronome);
    EXPECT_FLOAT_EQ(0.4f, second->GetMetronome()->GetGain());
    // Everything the document holds: the second instance writes the same bytes.
    EXPECT_EQ(chunk, Chunk(second));
    EXPECT_FALSE(second->IsSynthLocked());
}

TEST_F(Documents, AChunkHandedToASecondInstanceGivesTheSameBytesInAnyLocale)
{
    UseBuildTreeFactory();
    for (const bool comma : {false, true}) {
        // The first pass undoes the locale at once and runs with the usual decimal point. The
        // second keeps the comma, and is skipped on a machine where that locale could not be set.
        brontel::test::DecimalCommaLocale locale;
        if (!comma)
            locale.Restore();
        else if (!locale.IsActive())
            continue;
        Kriel* first = Make();
        ASSERT_NE(nullptr, first);
        // 0.3125 is 5/16, which a float holds exactly, so the written text can be searched for the
        // same digits.
        SetChunk(first, "<root StateVersion=\"2\" CurrentEngine=\"3\" GLFO1Phase=\"0.3125\"/>");
        first->GetMutableMasterChannel()->SetGain(0.333f);
        first->GetEngine(1)->SetGain(0.125f);
        const std::string bytes = Chunk(first);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(0u, bytes.find("<root")) << "no declaration, no byte order mark";
        EXPECT_NE(std::string::npos, bytes.find("0.3125")) << comma;
        EXPECT_EQ(std::string::npos, bytes.find("0,3125")) << comma;

        Kriel* second = Make();
        ASSERT_NE(nullptr, second);
        SetChunk(second, bytes);
        EXPECT_EQ(3, second->GetCurrentEngineIndex());
        EXPECT_FLOAT_EQ(0.333f, second->GetMasterChannel()->GetGain());
        EXPECT_EQ(bytes, Chunk(second)) << "comma locale: " << comma;
        // The chunk reads exactly the bytes it is given: no terminator needed.
        SetChunk(second, bytes + "<garbage");
        // The tail makes the whole text malformed. Whether a reader refuses it or stops after the
        // root element, the state has to equal the bytes loaded just before.
        EXPECT_EQ(bytes, Chunk(second));
        // Gives the next pass a fresh fixture. The set-up has to follow the tear-down, because the
        // test framework tears down once more after the body, and the factory choice is made again
        // for the new fixture.
        TearDown();
        SetUp();
        UseBuildTreeFactory();
    }
}

TEST_F(Documents, StateKeysAreReadWithTheirDefaults)
{
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // Each value here differs from its default, so the outcomes can be told apart: a refused
    // document leaves 4, false, false, 0.125, false, while an accepted one without keys gives 0,
    // true, true, 0.5, true.
    const std::string before = "<root StateVersion=\"2\" CurrentEngine=\"4\" SendMIDINotes=\"false\" "
                               "SendMIDICCs=\"false\" GLFO0Freq=\"0.125\" GLFO0Sync=\"false\"/>";
    // A document and the values expected after loading it over the state above.
    struct Case
    {
        const char* document;
        int currentEngine;
        bool notes;
        bool controllers;
        float lfoFrequency;
        bool lfoSync;
    };
    // A missing version, 1.9, "nan" and "2,5" refuse the whole document, so the engine stays 4 and
    // not 6. With version 2 or 2.5 the document is taken, and each absent or unreadable key falls
    // back to its own default. Engine 7 is accepted, while 8, -2, a number too large for 32 bits
    // and a word all give 0. A frequency of "inf" or "1e400" gives 0.5 without disturbing the keys
    // beside it: in the latter row sync is still read as false.
    const Case kCases[] = {
        {"<root CurrentEngine=\"6\"/>", 4, false, false, 0.125f, false},
        {"<root StateVersion=\"1.9\" CurrentEngine=\"6\"/>", 4, false, false, 0.125f, false},
        {"<root StateVersion=\"nan\" CurrentEngine=\"6\"/>", 4, false, false, 0.125f, false},
        {"<root StateVersion=\"2,5\" CurrentEngine=\"6\"/>", 4, false, false, 0.125f, false},
        {"not a document", 4, false, false, 0.125f, false},
        {"<other StateVersion=\"2\" CurrentEngine=\"6\"/>", 4, false, false, 0.125f, false},
        {"<root StateVersion=\"2.5\" CurrentEngine=\"6\"/>", 6, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" SendMIDINotes=\"false\"/>", 0, false, true, 0.5f, true},
        {"<root StateVersion=\"2\" SendMIDICCs=\"false\"/>", 0, true, false, 0.5f, true},
        {"<root StateVersion=\"2\" CurrentEngine=\"8\"/>", 0, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" CurrentEngine=\"-2\"/>", 0, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" CurrentEngine=\"99999999999\"/>", 0, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" CurrentEngine=\"seven\"/>", 0, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" CurrentEngine=\"7\" GLFO0Freq=\"inf\"/>", 7, true, true, 0.5f, true},
        {"<root StateVersion=\"2\" GLFO0Freq=\"1e400\" GLFO0Sync=\"false\"/>", 0, true, true, 0.5f, false},
        {"<root StateVersion=\"2\" GLFO0Freq=\"0.75\"/>", 0, true, true, 0.75f, true},
    };
    for (const Case& c : kCases) {
        // Every row starts from the same state, otherwise a refused document would show what the
        // previous row left behind.
        SetChunk(kriel, before);
        ASSERT_EQ(4, kriel->GetCurrentEngineIndex());
        SetChunk(kriel, c.document);
        EXPECT_EQ(c.currentEngine, kriel->GetCurrentEngineIndex()) << c.document;
        bool notes = false, controllers = false;
        kriel->GetMIDISendOptions(notes, controllers);
        EXPECT_EQ(c.notes, notes) << c.document;
        EXPECT_EQ(c.controllers, controllers) << c.document;
        EXPECT_FLOAT_EQ(c.lfoFrequency, kriel->GetGlobalLFOSettings(0).m_fFrequency) << c.document;
        EXPECT_EQ(c.lfoSync, kriel->GetGlobalLFOSettings(0).m_bSync) << c.document;
        EXPECT_FALSE(kriel->IsSynthLocked()) << c.document;
    }
}

TEST_F(Documents, AMalformedOrRefusedChunkKeepsTheState)
{
    UseBuildTreeFactory();
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // A name set by hand makes the state differ from a fresh instance, so a load that reset the
    // engines would show in the bytes.
    kriel->GetEngine(4)->SetName("Kept");
    const std::string bytes = Chunk(kriel);
    ASSERT_FALSE(bytes.empty());
    // The list runs from a document cut in half, through well-formed ones with an unusable
    // version, to an embedded zero byte, a long run of opening brackets and an empty chunk. The
    // zero byte needs the explicit length of 31: 23 for the opening tag, 1 for the zero and 7 for
    // the closing tag. Without it the string would end at the zero.
    const std::string kBad[] = {
        bytes.substr(0, bytes.size() / 2),
        "<root StateVersion=\"1\"><Engine name=\"Engine4\"/></root>",
        // Parsed documents the state load refuses: no version, or none it can read.
        "<root CurrentEngine=\"5\" SendMIDINotes=\"false\"><Engine name=\"Engine4\"/></root>",
        "<root StateVersion=\"nan\" CurrentEngine=\"5\" GLFO1Phase=\"0.5\"/>",
        std::string("<root StateVersion=\"2\">\0</root>", 31),
        std::string(5000, '<'),
        "",
    };
    // The state is not restored between entries. All of them are compared with the same bytes, so
    // damage done by one would also show in those after it.
    for (const std::string& bad : kBad) {
        SetChunk(kriel, bad);
        EXPECT_EQ(bytes, Chunk(kriel)) << bad.substr(0, 60);
        EXPECT_FALSE(kriel->IsSynthLocked());
    }
    // Null pointers in either direction are answered with 0, even when the length claims 100
    // bytes.
    EXPECT_EQ(0, kriel->setChunk(nullptr, 100));
    EXPECT_EQ(0, kriel->getChunk(nullptr));
}

namespace {

// A host whose vendor-string answer asks the instrument for its chunk while
// the instrument is still being built.
VstInt32 g_chunkDuringConstruction = -1;
// Global, like the length above, because the host callback is a plain function that gets no
// context of the test's own.
void* g_chunkData = nullptr;

// Answers the version question with 2400 and everything else with 0. The chunk is asked for only
// once the effect has its dispatcher and its object, since a question may come before the effect
// is filled in. Each vendor question overwrites both globals, so the test sees the last answer.
VstIntPtr ProbeCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetVendorString && effect != nullptr && effect->dispatcher != nullptr &&
        effect->object != nullptr)
        g_chunkDuringConstruction =
            static_cast<VstInt32>(effect->dispatcher(effect, effGetChunk, 0, 0, &g_chunkData, 0.0f));
    return 0;
}

} // namespace

TEST_F(Documents, GetChunkBeforeTheEndOfConstructionAnswersZero)
{
    StartLibrary();
    // -1 means the question was never asked, so the test cannot pass with a 0 that nobody
    // answered. The data pointer likewise starts at a known address that is not null, which shows
    // whether the call wrote to it.
    g_chunkDuringConstruction = -1;
    g_chunkData = &g_chunkDuringConstruction;
    // Calls the plug-in's entry point directly, because the probe has to be the host callback from
    // the first moment of construction.
    AEffect* effect = orvandel_vstmain(&ProbeCallback);
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(0, g_chunkDuringConstruction) << "the host asked during construction";
    EXPECT_EQ(static_cast<void*>(&g_chunkDuringConstruction), g_chunkData) << "data untouched";
    void* data = nullptr;
    // The same request succeeds once construction is over, so the earlier 0 comes from the timing
    // and not from the request.
    EXPECT_GT(effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f), 0);
    EXPECT_NE(nullptr, data);
    // The effect was created here and not through the fixture, so it is closed here. It must not
    // be used after this call.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(Documents, TheBindingsLockKeepsBindingsExceptFromTheDefaultPreset)
{
    Kriel* source = Make();
    ASSERT_NE(nullptr, source);
    Binding binding = bindingtest::MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    // No audio runs: this thread is the synth side.
    source->GetBindingMap()->AddHostBinding(3, binding);
    const std::string named = HostParameterName(source, 3);
    // If the bound name were "None" too, the comparisons below could not tell a kept binding from
    // a loaded one.
    ASSERT_NE("None", named);
    const std::string state = File("Bound.brontel");
    ASSERT_TRUE(source->SerializeState(VString(state.c_str()), true));
    const std::string bindings = File("Bound.brontelbinding");
    ASSERT_TRUE(source->SerializeBindingMap(VString(bindings.c_str()), true));

    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // The lock is set before the load and starts from an instance without this binding, so
    // parameter 3 would change its name if the state's bindings were applied.
    kriel->GetBindingMap()->SetBindingsLocked(true);
    ASSERT_TRUE(kriel->SerializeState(VString(state.c_str()), false));
    EXPECT_EQ("None", HostParameterName(kriel, 3)) << "locked bindings stay";

    const std::string defaultPreset = Paths::GetDefaultPresetPath().Buffer();
    std::string folder = defaultPreset.substr(0, defaultPreset.rfind('/'));
    // Creates each parent in turn, since mkdir makes one level only. For "/a/b" it makes "/a" at i
    // = 2 and "/a/b" at i = 4. Starting at 1 skips the empty path before the leading slash.
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/')
            ::mkdir(folder.substr(0, i).c_str(), 0700);
    // The same bytes that left the binding alone a moment ago are stored under the default
    // preset's path, so only the path can account for the different result.
    WriteFile(defaultPreset, ReadFile(state));
    ASSERT_TRUE(kriel->SerializeState(Paths::GetDefaultPresetPath(), false));
    EXPECT_EQ(named, HostParameterName(kriel, 3)) << "the default preset brings its bindings";
    // Loading past the lock does not release it.
    EXPECT_TRUE(kriel->GetBindingMap()->IsBindingsLocked());

    // The binding document: one "BindingMap" element, read whatever the lock.
    VXMLFile file;
    ASSERT_TRUE(file.OpenFileForRead(bindings.c_str(), "root"));
    ASSERT_TRUE(file.OpenFirstChildElement(nullptr));
    EXPECT_STREQ("BindingMap", file.GetNodeName());
    const char* name = nullptr;
    ASSERT_TRUE(file.ReadAttribute("name", name));
    EXPECT_STREQ("BindingMap", name);
    EXPECT_FALSE(file.OpenNextSiblingElement(nullptr));
    Kriel* third = Make();
    ASSERT_NE(nullptr, third);
    third->GetBindingMap()->SetBindingsLocked(true);
    ASSERT_TRUE(third->SerializeBindingMap(VString(bindings.c_str()), false));
    EXPECT_EQ(named, HostParameterName(third, 3));
}

TEST_F(Documents, KitDocumentsLoadTheirEnginesAndTheMasterChannelOfTheirVersion)
{
    UseBuildTreeFactory();
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    for (int i = 0; i < Kriel::kNumberOfEngines; ++i)
        kriel->GetEngine(i)->SetName(("Kit drum " + std::to_string(i)).c_str());
    kriel->GetMutableMasterChannel()->SetGain(0.42f);
    const std::string path = File("Saved.brontelkit");
    // With null for the channel and the engines, the save takes the instrument's own.
    ASSERT_TRUE(kriel->SerializeKit(VString(path.c_str()), true, nullptr, nullptr));
    const std::string kit = ReadFile(path);
    ASSERT_NE(std::string::npos, kit.find("KitVer=\"2.1\""));

    // Without the element of engine 3.
    std::string withoutEngine3 = kit;
    // Cuts out one whole element: from the name attribute back to the bracket that opens its tag,
    // then forward to the closing tag. The line break and the four spaces are part of the search,
    // so a closing tag at another depth is not taken for it.
    const size_t named = withoutEngine3.find("name=\"Engine3\"");
    ASSERT_NE(std::string::npos, named);
    const size_t open = withoutEngine3.rfind('<', named);
    const std::string close = "\n    </Engine>";
    const size_t end = withoutEngine3.find(close, named);
    ASSERT_NE(std::string::npos, end);
    withoutEngine3.erase(open, end + close.size() - open);

    std::string version20 = kit;
    // The 12 characters replaced are the attribute with its quotes, so only the version changes
    // and the rest of the kit stays the same.
    version20.replace(version20.find("KitVer=\"2.1\""), 12, "KitVer=\"2.0\"");

    // The gain of a newly built channel, taken from the class so that the test does not repeat the
    // number.
    const float defaultGain = MasterChannel().GetGain();
    struct Case
    {
        std::string text;
        bool loaded;
        int enginesRead;
        float masterGain;
    };
    // Version 2.1 brings its master gain of 0.42. Version 2.0 loads all eight engines but sets the
    // channel to its default gain, although the text still holds 0.42. Without engine 3 the load
    // fails after engines 0, 1 and 2 and leaves the channel at 0.1. What was read before the
    // failure stays in the targets, so a caller that wants all or nothing has to load into spare
    // objects.
    const Case kCases[] = {
        {kit, true, 8, 0.42f},
        {version20, true, 8, defaultGain},
        {withoutEngine3, false, 3, 0.1f},
    };
    for (const Case& c : kCases) {
        WriteFile(path, c.text);
        // New engines for every case, so that names from the previous one cannot pass for loaded
        // ones. The references hold the objects while the plain pointer array is handed to the
        // load.
        VObjectRef<Engine> engines[Kriel::kNumberOfEngines];
        Engine* targets[Kriel::kNumberOfEngines];
        for (int i = 0; i < Kriel::kNumberOfEngines; ++i) {
            engines[i] = VObjectRef<Engine>(new Engine(), true);
            engines[i].Get()->Initialize(static_cast<unsigned>(i), kriel);
            engines[i].Get()->SetName("Untouched");
            targets[i] = engines[i].Get();
        }
        VObjectRef<MasterChannel> master(new MasterChannel(), true);
        // Neither the saved gain nor a value the load would set, so finding it afterwards means
        // the channel was not touched.
        master.Get()->SetGain(0.1f);
        EXPECT_EQ(c.loaded, kriel->SerializeKit(VString(path.c_str()), false, master.Get(), targets))
            << c.enginesRead;
        for (int i = 0; i < Kriel::kNumberOfEngines; ++i)
            EXPECT_STREQ(i < c.enginesRead ? ("Kit drum " + std::to_string(i)).c_str() : "Untouched",
                         targets[i]->GetName().GetString())
                << "engine " << i << " of case " << c.enginesRead;
        EXPECT_FLOAT_EQ(c.masterGain, master.Get()->GetGain()) << c.enginesRead;
    }
}

TEST_F(Documents, ADrumDocumentHoldsOneEngineAndLoadsIntoAnyEngine)
{
    UseBuildTreeFactory();
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    kriel->GetEngine(2)->SetName("Second");
    const std::string path = File("Saved.bronteldrum");
    // For a save without an engine pointer, the index picks the engine to write.
    ASSERT_TRUE(kriel->SerializeEngine(VString(path.c_str()), true, 2, nullptr));
    {
        // The reader lives in its own block, so it is gone before the instrument opens the same
        // path.
        VXMLFile file;
        ASSERT_TRUE(file.OpenFileForRead(path.c_str(), "root"));
        ASSERT_TRUE(file.OpenFirstChildElement(nullptr));
        EXPECT_STREQ("Engine", file.GetNodeName());
        const char* name = nullptr;
        ASSERT_TRUE(file.ReadAttribute("name", name));
        // The name carries no number, unlike "Engine3" in a kit, so the document is not tied to
        // the slot it came from.
        EXPECT_STREQ("Engine", name);
        EXPECT_FALSE(file.OpenNextSiblingElement(nullptr));
    }
    // For a load the engine pointer is the target: the index says 0, yet engine 6 receives the
    // drum. Without a pointer the load is refused, as the next check shows.
    ASSERT_TRUE(kriel->SerializeEngine(VString(path.c_str()), false, 0, kriel->GetEngine(6)));
    EXPECT_STREQ("Second", kriel->GetEngine(6)->GetName().GetString());
    EXPECT_FALSE(kriel->SerializeEngine(VString(path.c_str()), false, 0, nullptr));

    const std::string nine = File("Nine.bronteldrum");
    // Index 9 is past the last of the eight engines. The save has to fail before it creates a
    // file.
    EXPECT_FALSE(kriel->SerializeEngine(VString(nine.c_str()), true, 9, nullptr));
    struct stat info;
    EXPECT_NE(0, ::stat(nine.c_str(), &info)) << "no document written";
}

TEST_F(Documents, SavesThatCannotBeStoredAnswerFalse)
{
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // The parent folders do not exist, and saving does not create them. The last check uses the
    // same path for a load, where the document itself is absent.
    const VString missing((Sandbox().Documents() + "/no/such/folder/x.brontel").c_str());
    EXPECT_FALSE(kriel->SerializeState(missing, true));
    EXPECT_FALSE(kriel->SerializeKit(missing, true, nullptr, nullptr));
    EXPECT_FALSE(kriel->SerializeEngine(missing, true, 0, nullptr));
    EXPECT_FALSE(kriel->SerializeBindingMap(missing, true));
    EXPECT_FALSE(kriel->SerializeState(missing, false));
}

namespace {

// The main outputs' level over a hit of the first drum, its voices seeded,
// after a few blocks in which level changes glide to their ends.
double HitLevel(TestHost& host)
{
    // 4096 frames, about 93 ms at 44100 Hz, pass before the hit so that a gain still on its way
    // does not colour the measurement.
    host.Render(256 * 16);
    // Seeding comes right before the hit, with the same number for every host, so that levels from
    // different instances can be compared.
    host.Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                  reinterpret_cast<void*>(uintptr_t{7}));
    TestHost::MidiEvent hit;
    // A note-on on the first MIDI channel, note 36 at velocity 120.
    hit.bytes[0] = 0x90;
    hit.bytes[1] = 36;
    hit.bytes[2] = 120;
    host.Render(256 * 32, {hit});
    // Root mean square over both channels. The count includes the samples of each channel, so a
    // constant 0.5 on one side and silence on the other gives about 0.354. No output at all gives
    // 0 instead of a division by zero.
    double sum = 0.0;
    size_t frames = 0;
    for (int c = 0; c < 2; ++c) {
        for (float v : host.Output(c))
            sum += static_cast<double>(v) * v;
        frames += host.Output(c).size();
    }
    return frames > 0 ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
}

} // namespace

// Offline renderers and single-threaded hosts run their blocks and their
// state calls on one thread: a chunk set between two blocks is in when the
// call returns, and the next blocks play it.
TEST_F(Documents, AChunkSetBetweenBlocksOnTheirThreadIsInAtOnce)
{
    UseBuildTreeFactory();
    constexpr float kParameter = 0.584961f, kGain = 0.2f;
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    // How long a load takes on this machine, before any block.
    auto start = std::chrono::steady_clock::now();
    // Loading the instance's own chunk changes nothing that matters here and gives a time that
    // fits the machine, against which the later load is measured.
    SetChunk(kriel, Chunk(kriel));
    const auto quiet = std::chrono::steady_clock::now() - start;
    Host(0).Start(44100.0f, 256);
    kriel->setParameter(0, kParameter);
    kriel->GetMutableMasterChannel()->SetGain(kGain);
    Host(0).Render(256 * 4);
    const std::string chunk = Chunk(kriel);
    // Moves both values away from the chunk's and plays them for a few blocks, so that the load
    // has something real to replace.
    kriel->setParameter(0, 0.346571f);
    kriel->GetMutableMasterChannel()->SetGain(0.9f);
    Host(0).Render(256 * 4);

    start = std::chrono::steady_clock::now();
    SetChunk(kriel, chunk);
    // Asking a thread that waits for this call to lock took most of a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, quiet * 2 + std::chrono::milliseconds(400));
    // Read before another block is rendered, so the values must have been applied within the call
    // itself.
    EXPECT_FLOAT_EQ(kParameter, kriel->getParameter(0));
    EXPECT_FLOAT_EQ(kGain, kriel->GetMasterChannel()->GetGain());
    EXPECT_FALSE(kriel->IsSynthLocked());
    const double level = HitLevel(Host(0));
    // Checked again after the blocks, in case a value set earlier were still waiting and came in
    // over the loaded one.
    EXPECT_FLOAT_EQ(kParameter, kriel->getParameter(0));

    // The same hit from an instance that had the chunk before its first
    // block, and from one at the gain the chunk replaced.
    double expected = 0.0, replaced = 0.0;
    // Instance 1 plays the chunk as it is and gives the expected level. Instance 2 loads the same
    // chunk but goes back to gain 0.9, which is how the hit would sound had the load not reached
    // the audio.
    for (int i = 1; i <= 2; ++i) {
        Kriel* other = Make();
        ASSERT_NE(nullptr, other);
        SetChunk(other, chunk);
        if (i == 2)
            other->GetMutableMasterChannel()->SetGain(0.9f);
        Host(i).Start(44100.0f, 256);
        (i == 1 ? expected : replaced) = HitLevel(Host(i));
    }
    // Silence would make the comparison at the end meaningless, as zero equals zero.
    ASSERT_GT(expected, 1e-4);
    // The two gains must differ in level by more than 30 percent, while the final check allows 0.1
    // percent. A hit played at the old gain therefore cannot pass for the new one.
    ASSERT_GT(std::fabs(replaced - expected), 0.3 * expected) << "the gains sound apart " << replaced;
    EXPECT_NEAR(expected, level, 1e-3 * expected);
}

} // namespace DocumentTests_
