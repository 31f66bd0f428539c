/*
 * Tests what a node does around its voices: creating them once it has a song context, keeping them
 * when that context changes, choosing which ones process, and copying itself without leaning on
 * the source. A small module defined here supplies the awkward cases, with its own converter, mode
 * pointers and counters in its voices. Most tests build a song and a node, call InitializeSongInfo
 * to get voices, then compare the voices' pointers and counters with the node's ports. Nodes are
 * reference counted, and each test releases the ones it makes.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/Mixer/VAmpM.h"
#include "VDSP/VDSPNode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace NodeTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

// A module with a converter of its own, a port whose unit follows another
// port, a port whose mode is a member of the module, and two meters.
class NodeTestModeModule : public VDSPNode
{
    V_DECLARE_CLASS(NodeTestModeModule)
public:
    static NodeTestModeModule* New()
    {
        NodeTestModeModule* node = new NodeTestModeModule();
        // Ports are added after construction because InitializePorts is virtual: called from a
        // base constructor it would not reach this class's version. Creating the module any other
        // way leaves it without ports.
        node->InitializePorts();
        return node;
    }
    NodeTestModeModule* Copy() const override
    {
        // New gives the copy its own ports, converter and mode value; the base assignment then
        // carries over the state of this node. Copying the pointers instead would tie the copy to
        // objects that die with the source.
        NodeTestModeModule* copy = New();
        if (copy != this)
            copy->VDSPNode::operator=(*this);
        return copy;
    }
    // Gives back the reference that the constructor got from VConvertTimeBeat::New.
    ~NodeTestModeModule() override { m_ownTime->Release(); }

    void InitializePorts() override
    {
        VDSPNode::InitializePorts();
        // Sync is created before Time although it takes the later index, because Time is given the
        // address of Sync's value as its mode. Changing Sync therefore changes how Time is
        // converted, with no further call.
        VDSPPortControlIn* sync = new VDSPPortControlIn("Sync", 1, VConvertTimeBeat::ConvertMode::Get());
        AddPort(0, new VDSPPortControlIn("Time", "1/4 note", "1/64 note", "2 note", m_ownTime, sync->GetValuePtr()),
                true);
        AddPort(1, sync, true);
        AddPort(2, new VDSPPortControlIn("Level", 0.5f, 0.0f, 1.0f, sc_double, &m_ownMode), true);
        // Indices restart at 0 for each kind of port, so this does not clash with the control
        // input at 0.
        AddPort(0, new VDSPPortAudioIn("In"), true);
        AddPort(0, new VDSPPortAudioOut("Out"), true);
        AddPort(0, new VDSPPortControlOut("Meter1"), true);
        AddPort(1, new VDSPPortControlOut("Meter2"), true);
    }
    VDSPVoice* CreateVoice(int index) override { return new Voice(this, index); }
    const char* GetDescriptorString() override { return "Orvandel/Test/A-Mode"; }

    class Voice : public VDSPVoiceTmpl<NodeTestModeModule>
    {
    public:
        Voice(VDSPNode* node, int index) : VDSPVoiceTmpl<NodeTestModeModule>(node, index) {}
        void Reset() override
        {
            // The base reset does the real work; the counter only lets a test see that a reset
            // took place.
            VDSPVoice::Reset();
            ++m_resets;
        }
        void ProcessBuffer(const SongInfo* songInfo) override
        {
            // Counts the calls made to this voice, so tests can tell which voices a node ran. The
            // second meter also reports it.
            ++m_blocks;
            const float level = ControlIn(2);
            for (int i = 0; i < songInfo->m_oversampledBlockLength; ++i)
                m_audioOut[0][i] = level * m_audioIn[0][i];
            SetControlOutValue(0, level);
            SetControlOutValue(1, static_cast<float>(m_blocks));
        }
        int m_resets = 0;
        int m_blocks = 0;
    };

    VConvertTimeBeat* m_ownTime;
    PortValue m_ownMode{0.0f};

protected:
    NodeTestModeModule() : VDSPNode(TheClass()), m_ownTime(VConvertTimeBeat::New())
    {
        // Registration tells the base class which converter and mode value belong to this node.
        // The copy test depends on it: ports using these must end up on the copy's own, while
        // shared converters stay shared.
        RegisterOwnedConvert(m_ownTime);
        RegisterOwnedModeValue(&m_ownMode);
    }
};
V_DEFINE_CLASS(NodeTestModeModule, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(NodeTestModeModule)

using ModeVoice = NodeTestModeModule::Voice;

class Nodes : public brontel::test::AudioThreadTest
{
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

TEST_F(Nodes, VoicesExistOnlyAfterTheSongContext)
{
    VAmpM* node = VAmpM::New();
    EXPECT_EQ(1u, node->RetainCount());
    EXPECT_EQ(0, node->GetVoiceCount());
    EXPECT_EQ(nullptr, node->GetSongInfo());
    EXPECT_TRUE(node->IsPoly());
    EXPECT_STREQ("VAmpM", node->GetDisplayName().Buffer());
    EXPECT_EQ(0, node->GetNodeID());
    EXPECT_EQ(3, node->Flags());

    TestSong song;
    // The node reports itself polyphonic until this call; passing the mono type switches that off
    // and creates the single voice.
    node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    EXPECT_FALSE(node->IsPoly());
    EXPECT_EQ(song.Info(), node->GetSongInfo());
    ASSERT_EQ(1, node->GetVoiceCount());
    EXPECT_EQ(0, node->GetVoice(0)->m_index);
    EXPECT_EQ(node, node->GetVoice(0)->m_node);
    node->Release();
}

TEST_F(Nodes, ReinitialisingKeepsTheVoicesAndAllocatesNothing)
{
    TestSong song(44100.0f, 128);
    NodeTestModeModule* node = NodeTestModeModule::New();
    node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    ModeVoice* voice = static_cast<ModeVoice*>(node->GetVoice(0));
    // The voice, its buffer address and its reset count are noted here, to be compared after the
    // context changes.
    const float* buffer = voice->m_audioOutBuffers[0].Data();
    const int resets = voice->m_resets;

    song.SetBlock(64);
    song.SetRate(96000.0f);
    // The block length drops from 128 to 64 and the rate rises, yet the same voice and buffer must
    // remain. Voices are reset, not rebuilt.
    EXPECT_NO_ALLOCATION(node->InitializeSongInfo(song));
    EXPECT_EQ(voice, node->GetVoice(0));
    EXPECT_EQ(buffer, voice->m_audioOutBuffers[0].Data());
    EXPECT_GT(voice->m_resets, resets);
    node->Release();
}

TEST_F(Nodes, VoiceReadsThePortsLiveValues)
{
    TestSong song;
    NodeTestModeModule* node = NodeTestModeModule::New();
    node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    ModeVoice* voice = static_cast<ModeVoice*>(node->GetVoice(0));
    ASSERT_EQ(3, voice->GetControlInCount());
    for (int i = 0; i < 3; ++i) {
        // The voice holds the address of the port's value, not a copy, which is why SetValue below
        // is seen at once without initialising again.
        EXPECT_EQ(node->GetControlIn(i)->GetValuePtr(), voice->m_controlIn[i]);
        EXPECT_EQ(node->GetControlIn(i)->GetValue(), voice->ControlIn(i));
    }
    node->GetControlIn(2)->SetValue(0.75f);
    EXPECT_EQ(0.75f, voice->ControlIn(2));

    // Meters start at zero and are the voice's own storage.
    ASSERT_EQ(2, voice->GetControlOutCount());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0.0f, voice->m_controlOutValues[i].load());
        EXPECT_EQ(&voice->m_controlOutValues[i], voice->m_controlOut[i]);
    }
    // Inputs unbound, outputs on owned buffers of the largest block, zeroed.
    ASSERT_EQ(1, voice->GetAudioInCount());
    EXPECT_EQ(nullptr, voice->m_audioIn[0]);
    ASSERT_EQ(1, voice->m_audioOutBuffers.Count());
    EXPECT_EQ(moduletest::kMaxBlock, voice->m_audioOutBuffers[0].Count());
    EXPECT_EQ(voice->m_audioOutBuffers[0].Data(), voice->m_audioOut[0]);
    for (int i = 0; i < voice->m_audioOutBuffers[0].Count(); ++i)
        ASSERT_EQ(0.0f, voice->m_audioOutBuffers[0][i]);
    node->Release();
}

TEST_F(Nodes, PolyphonyFollowsTheFlagsAndTheContext)
{
    // The last argument sets the number of voices a polyphonic node gets, here 4.
    TestSong song(44100.0f, 64, 256, 4);
    NodeTestModeModule* node = NodeTestModeModule::New();
    node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    ASSERT_EQ(1, node->GetVoiceCount());

    node->SetPoly(true);
    EXPECT_TRUE(node->IsPoly());
    ASSERT_EQ(4, node->GetVoiceCount());
    VDSPNode::VDSPVoice* third = node->GetVoice(2);
    EXPECT_EQ(2, third->m_index);
    EXPECT_EQ(node->GetControlIn(0)->GetValuePtr(), third->m_controlIn[0]);
    // Asking for the mode already in force must not rebuild the voices, so the earlier pointer has
    // to stay valid.
    node->SetPoly(true);
    EXPECT_EQ(third, node->GetVoice(2));

    // A polyphonic node processes every listed voice, a monophonic one only the first.
    std::vector<float> in(256, 1.0f);
    // Audio inputs start unbound and the voice reads from them without a check, so each one is
    // bound before processing.
    for (int v = 0; v < 4; ++v)
        node->GetVoice(v)->SetAudioIn(0, in.data());
    const int32_t indices[] = {3, 1};
    const VoiceInfo list{indices, 2};
    EXPECT_NO_ALLOCATION(node->ProcessBuffer(song, &list));
    EXPECT_EQ(1, static_cast<ModeVoice*>(node->GetVoice(3))->m_blocks);
    EXPECT_EQ(1, static_cast<ModeVoice*>(node->GetVoice(1))->m_blocks);
    EXPECT_EQ(0, static_cast<ModeVoice*>(node->GetVoice(0))->m_blocks);

    node->SetPoly(false);
    EXPECT_FALSE(node->IsPoly());
    ASSERT_EQ(1, node->GetVoiceCount());
    node->GetVoice(0)->SetAudioIn(0, in.data());
    EXPECT_NO_ALLOCATION(node->ProcessBuffer(song, &list));
    // The list {3, 1} does not name voice 0, so the monophonic node runs nothing. The next list,
    // {0, 3}, runs voice 0 once, and the 3 must be harmless although only one voice exists.
    EXPECT_EQ(0, static_cast<ModeVoice*>(node->GetVoice(0))->m_blocks);
    const int32_t first[] = {0, 3};
    const VoiceInfo firstList{first, 2};
    EXPECT_NO_ALLOCATION(node->ProcessBuffer(song, &firstList));
    EXPECT_EQ(1, static_cast<ModeVoice*>(node->GetVoice(0))->m_blocks);
    node->Release();
}

TEST_F(Nodes, NamesIdentityAndDefaults)
{
    VAmpM* amp = VAmpM::New();
    // The display name is the part of the descriptor after the last slash: "Orvandel/Test/A-Mode"
    // gives "A-Mode".
    amp->SetDisplayNameFromDescriptorString();
    EXPECT_STREQ("A-Amp", amp->GetDisplayName().Buffer());
    NodeTestModeModule* mode = NodeTestModeModule::New();
    mode->SetDisplayNameFromDescriptorString();
    EXPECT_STREQ("A-Mode", mode->GetDisplayName().Buffer());
    amp->SetDisplayIdentifier(VString("slot 3"));
    EXPECT_STREQ("slot 3", amp->GetDisplayIdentifier().Buffer());
    amp->SetNodeID(42);
    EXPECT_EQ(42, amp->GetNodeID());
    // This address points at no object. The node may only store it and hand it back, as following
    // it would crash.
    VMidiInRoot* root = reinterpret_cast<VMidiInRoot*>(0x1234);
    amp->SetMidiInRoot(root);
    EXPECT_EQ(root, amp->GetMidiInRoot());
    VString path("/tmp/none");
    EXPECT_FALSE(amp->ImportFile(&path));
    EXPECT_FALSE(amp->HasDisplayVisualisation());
    VArray2<float> curve(2, 8);
    EXPECT_EQ(0, amp->GetDisplayVisualisation(curve, 0));
    // The default conversions must return their input unchanged. Values below 0 and far above 1
    // are included so that clamping would be noticed.
    for (float x : {-3.0f, 0.0f, 0.25f, 1e6f}) {
        EXPECT_EQ(x, amp->ConvertToUnitsFromVal01X(x));
        EXPECT_EQ(x, amp->ConvertToUnitsFromVal01Y(x));
        EXPECT_EQ(x, amp->ConvertToVal01FromUnitsX(x));
        EXPECT_EQ(x, amp->ConvertToVal01FromUnitsY(x));
    }
    mode->Release();
    amp->Release();
}

TEST_F(Nodes, CopyOwnsItsConvertersAndModesAndOutlivesItsSource)
{
    TestSong song;
    NodeTestModeModule* source = NodeTestModeModule::New();
    source->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    source->GetControlIn(0)->SetValue(1.0f);
    source->GetControlIn(2)->SetValue(0.25f);
    source->SetNodeID(7);

    NodeTestModeModule* copy = source->Copy();
    EXPECT_EQ(NodeTestModeModule::TheClass(), copy->Class());
    EXPECT_EQ(7, copy->GetNodeID());
    EXPECT_FLOAT_EQ(1.0f, copy->GetControlIn(0)->GetValue());
    // Its own converter and modes, the shared ones still shared.
    EXPECT_EQ(copy->m_ownTime, copy->GetControlIn(0)->GetConvert());
    // Time's mode must follow the copy's Sync. Still pointing at the source's Sync, it would
    // dangle after the release below.
    EXPECT_EQ(copy->GetControlIn(1)->GetValuePtr(), copy->GetControlIn(0)->GetModePtr());
    EXPECT_EQ(&copy->m_ownMode, copy->GetControlIn(2)->GetModePtr());
    EXPECT_EQ(VConvertTimeBeat::ConvertMode::Get(), copy->GetControlIn(1)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, copy->GetControlIn(2)->GetConvert());
    // The context came along: voices bound to the copy's own ports.
    ASSERT_EQ(1, copy->GetVoiceCount());
    EXPECT_EQ(copy->GetControlIn(2)->GetValuePtr(), copy->GetVoice(0)->m_controlIn[2]);

    source->Release();
    // Nothing of the source is reached any more.
    char text[64] = {};
    copy->GetControlIn(1)->SetValue(1.0f);
    copy->GetControlIn(0)->ConvertToText(0.0f, text, 64);
    EXPECT_STREQ("1/4 note", text);
    std::vector<float> in(128, 2.0f);
    copy->GetVoice(0)->SetAudioIn(0, in.data());
    EXPECT_NO_ALLOCATION(copy->GetVoice(0)->ProcessBuffer(song));
    // Level 0.25 was copied from the source and the input is 2.0, so the output is 0.5. Looking at
    // the last sample shows that the whole block was filled.
    EXPECT_FLOAT_EQ(0.5f, copy->GetVoice(0)->m_audioOut[0][127]);
    copy->Release();
}

TEST_F(Nodes, StatusDumpNamesEveryPort)
{
    TestSong song;
    NodeTestModeModule* node = NodeTestModeModule::New();
    node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    std::ostringstream out;
    node->GetVoice(0)->DumpStatus(out, "> ");
    const std::string dump = out.str();
    for (const char* line : {"> Time control_in (", "> Sync control_in (", "> Level control_in (", "> In audio_in (",
                             "> Meter1 control_out (", "> Meter2 control_out (", "> Out audio_out ("})
        EXPECT_NE(std::string::npos, dump.find(line)) << line;
    int lines = 0;
    for (char c : dump)
        lines += c == '\n' ? 1 : 0;
    // One line per port: three control inputs, one audio input, two meters and one audio output
    // make 7, so extra lines fail as well as missing ones.
    EXPECT_EQ(7, lines);
    node->Release();
}

} // namespace

} // namespace NodeTests_
