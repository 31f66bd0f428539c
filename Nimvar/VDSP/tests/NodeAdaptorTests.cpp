/*
 * Tests VDSPNodeAdaptor, the host that turns a registry index into running module nodes and routes
 * a stereo signal through them. Small probe modules with different input and output counts are
 * registered in a temporary registry, and their voices encode in the output which input received
 * which channel. SetEffect has to come before processing, since it makes the nodes: two for a
 * module that handles one channel, one for a module that takes both. The tests then follow
 * buffers, parameters, reference counts and resets through the adaptor, and finish with the real
 * module catalogue.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/Mixer/VAmpM.h"
#include "VDSP/Mixer/VStereoMixer.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace NodeAdaptorTests_ {

using namespace VDSP;
using moduletest::ScopedRegistry;
using moduletest::TestSong;

namespace {

// Routing probes: output k of a voice is
//   gain * (in0 + 10 in1 + 100 in2 + 1000 in3) + 10000 k,
// so a constant left input of 1 and right input of 2 show which channel
// reached which input. "Seen" reports the gain times the block length.
class RouteVoice : public VDSPNode::VDSPVoice
{
public:
    using VDSPVoice::VDSPVoice;
    // With gain 1, left 1 and right 2 on two inputs, output 0 is 1 + 20 = 21 and output 1 is
    // 10021. Each input has its own decimal digit, so a swapped or missing channel changes a
    // recognisable place.
    void ProcessBuffer(const SongInfo* songInfo) override
    {
        // Read afresh for each block, so a new block length in the song context takes effect
        // without making the node again.
        const int frames = songInfo->m_oversampledBlockLength;
        // Read once per block. The threaded test relies on this: a gain changed in the middle of a
        // block must not split that block's output.
        const float gain = ControlIn(0);
        // Four weights, so a probe module may have at most four audio inputs.
        static const float kWeights[4] = {1.0f, 10.0f, 100.0f, 1000.0f};
        for (int k = 0; k < GetAudioOutCount(); ++k) {
            for (int i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (int j = 0; j < GetAudioInCount(); ++j)
                    sum += kWeights[j] * m_audioIn[j][i];
                m_audioOut[k][i] = gain * sum + 10000.0f * static_cast<float>(k);
            }
        }
        // Among the probes RouteSide alone has a meter, so the others must skip this write.
        if (GetControlOutCount() > 0)
            SetControlOutValue(0, gain * static_cast<float>(frames));
        ++m_blocks;
    }
    // Counts calls so that tests can compare the number before and after an action.
    void Reset() override { ++m_resets; }
    int m_blocks = 0;
    int m_resets = 0;
};

#define ROUTE_MODULE(Cls, Ins, Outs, Meters)                                                         \
    class Cls : public VDSPNode                                                                      \
    {                                                                                                \
        V_DECLARE_CLASS(Cls)                                                                         \
    public:                                                                                          \
        static Cls* New()                                                                            \
        {                                                                                            \
            Cls* node = new Cls();                                                                   \
            node->InitializePorts();                                                                 \
            return node;                                                                             \
        }                                                                                            \
        void InitializePorts() override                                                              \
        {                                                                                            \
            VDSPNode::InitializePorts();                                                             \
            AddPort(0, new VDSPPortControlIn("Gain", 1.0f, 0.0f, 2.0f, sc_double), true);           \
            AddPort(1, new VDSPPortControlIn("Mix", "50%", "0%", "100%", sc_percentage), true);     \
            for (int i = 0; i < (Ins); ++i)                                                          \
                AddPort(i, new VDSPPortAudioIn(("In" + std::to_string(i)).c_str()), true);           \
            for (int i = 0; i < (Outs); ++i)                                                         \
                AddPort(i, new VDSPPortAudioOut(("Out" + std::to_string(i)).c_str()), true);         \
            for (int i = 0; i < (Meters); ++i)                                                       \
                AddPort(i, new VDSPPortControlOut("Seen"), true);                                    \
        }                                                                                            \
        VDSPVoice* CreateVoice(int index) override { return new RouteVoice(this, index); }         \
        const char* GetDescriptorString() override { return "Orvandel/Test/A-" #Cls; }              \
                                                                                                     \
    protected:                                                                                       \
        Cls() : VDSPNode(TheClass()) {}                                                              \
    };                                                                                               \
    V_DEFINE_CLASS(Cls, VDSPNode)                                                                    \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Cls)

// The numbers are audio inputs, audio outputs and meters. Those with one input, or with two inputs
// and one output, are hosted as a pair of nodes; RouteStereo and RouteSide run as a single node.
ROUTE_MODULE(RouteMono, 1, 1, 0)
ROUTE_MODULE(RouteFilter, 2, 1, 0)
ROUTE_MODULE(RouteStereo, 2, 2, 0)
ROUTE_MODULE(RouteSide, 4, 2, 1)
ROUTE_MODULE(RouteWide, 1, 2, 0)

// Not a module at all: a registry entry may name any class.
class RouteNotANode : public VObject
{
    V_DECLARE_CLASS(RouteNotANode)
public:
    static RouteNotANode* New() { return new RouteNotANode(); }
    RouteNotANode() : VObject(TheClass()) {}
};
V_DEFINE_CLASS(RouteNotANode, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(RouteNotANode)

enum RouteEntry
{
    // These are registry indices, so their order must match the order of registration in SetUp.
    // The last one is both the number of entries and the first index out of range.
    kMono,
    kFilter,
    kStereo,
    kSide,
    kWide,
    kNoClass,
    kNotANode,
    kEntries
};

class Host : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    void SetUp() override
    {
        // Registration order gives the index: this entry becomes 0 and "Object" becomes 6. Keep it
        // in step with RouteEntry.
        VDSPNodeAdaptor::AddStaticEffectType("Mono", RouteMono::TheClass());
        VDSPNodeAdaptor::AddStaticEffectType("Filter", RouteFilter::TheClass());
        VDSPNodeAdaptor::AddStaticEffectType("Stereo", RouteStereo::TheClass());
        VDSPNodeAdaptor::AddStaticEffectType("Side", RouteSide::TheClass());
        VDSPNodeAdaptor::AddStaticEffectType("Wide", RouteWide::TheClass());
        VDSPNodeAdaptor::AddStaticEffectType("Nothing", nullptr);
        VDSPNodeAdaptor::AddStaticEffectType("Object", RouteNotANode::TheClass());
    }

    // The cast is unchecked and holds just for the probe modules, whose CreateVoice returns a
    // RouteVoice.
    static RouteVoice* VoiceOf(VDSPNode* node) { return static_cast<RouteVoice*>(node->GetVoice(0)); }

    // As a member it exists before SetUp runs, so the probes are registered in the temporary list,
    // and the saved registry returns when the fixture is destroyed.
    ScopedRegistry m_registry;
};

TEST_F(Host, RegistryEntriesAreNumberedInOrder)
{
    // Fatal on a mismatch, because the lines below dereference entries by index.
    ASSERT_EQ(kEntries, VDSPNodeAdaptor::GetStaticEffectTypeCount());
    EXPECT_STREQ("Side", VDSPNodeAdaptor::GetStaticEffectType(kSide)->m_name.Buffer());
    EXPECT_EQ(RouteSide::TheClass(), VDSPNodeAdaptor::GetStaticEffectType(kSide)->m_class);
    // An entry with a null class still exists, unlike an index out of range, which gives no entry
    // at all.
    EXPECT_EQ(nullptr, VDSPNodeAdaptor::GetStaticEffectType(kNoClass)->m_class);
    EXPECT_EQ(nullptr, VDSPNodeAdaptor::GetStaticEffectType(kEntries));
    EXPECT_EQ(nullptr, VDSPNodeAdaptor::GetStaticEffectType(-1));
    // Storage: 16 entries at the first append, doubled when full.
    EXPECT_EQ(16, VDSPNodeAdaptor::ms_node_list->Capacity());
    // Adds ten entries to the seven present. The seventeenth no longer fits in 16 places and
    // forces the doubling to 32.
    for (int i = kEntries; i < 17; ++i)
        VDSPNodeAdaptor::AddStaticEffectType("More", nullptr);
    EXPECT_EQ(32, VDSPNodeAdaptor::ms_node_list->Capacity());
}

TEST_F(Host, SwitchingModulesMakesAndReleasesNodes)
{
    TestSong song;
    VDSPNodeAdaptor host;
    EXPECT_EQ(-1, host.GetEffectIndex());
    EXPECT_EQ(nullptr, host.GetNode());

    // Indices outside the registry change nothing.
    host.SetEffect(kEntries, song, true);
    host.SetEffect(-1, song, true);
    EXPECT_EQ(-1, host.GetEffectIndex());
    EXPECT_EQ(nullptr, host.GetNode());
    // Without the registry the adaptor's own (empty) list is used.
    host.SetEffect(kMono, song, false);
    EXPECT_EQ(nullptr, host.GetNode());

    host.SetEffect(kMono, song, true);
    VDSPNode* mainNode = host.GetNode();
    VDSPNode* secondNode = host.GetSecondNode();
    ASSERT_NE(nullptr, mainNode);
    ASSERT_NE(nullptr, secondNode);
    EXPECT_EQ(RouteMono::TheClass(), mainNode->Class());
    EXPECT_EQ(RouteMono::TheClass(), secondNode->Class());
    // The adaptor holds the one reference, which the release checks further down build on.
    EXPECT_EQ(1u, mainNode->RetainCount());
    EXPECT_FALSE(mainNode->IsPoly());
    EXPECT_EQ(1, mainNode->GetVoiceCount());
    EXPECT_EQ(song.Info(), secondNode->GetSongInfo());

    // The same index again keeps the very same nodes, not re-initialised.
    const int resets = VoiceOf(mainNode)->m_resets;
    host.SetEffect(kMono, song, true);
    EXPECT_EQ(mainNode, host.GetNode());
    EXPECT_EQ(secondNode, host.GetSecondNode());
    EXPECT_EQ(resets, VoiceOf(mainNode)->m_resets);

    // A single-node module replaces both; the replaced ones are released once.
    mainNode->Retain();
    // The test's own references keep the replaced nodes alive for inspection. The count goes from
    // 2 back to 1 if the host lets go exactly once; a second release would have destroyed them.
    secondNode->Retain();
    host.SetEffect(kStereo, song, true);
    EXPECT_EQ(1u, mainNode->RetainCount());
    EXPECT_EQ(1u, secondNode->RetainCount());
    mainNode->Release();
    secondNode->Release();
    EXPECT_EQ(RouteStereo::TheClass(), host.GetNode()->Class());
    EXPECT_EQ(nullptr, host.GetSecondNode());

    // An entry without a class, or with a class that makes no node, empties the slot.
    host.SetEffect(kNoClass, song, true);
    // The index moves on even though no node was made, so a valid index does not imply a node:
    // callers have to check GetNode.
    EXPECT_EQ(kNoClass, host.GetEffectIndex());
    EXPECT_EQ(nullptr, host.GetNode());
    host.SetEffect(kNotANode, song, true);
    EXPECT_EQ(nullptr, host.GetNode());
    EXPECT_EQ(nullptr, host.GetSecondNode());
}

// One module shape, whether it needs a second node, and the constant level expected in each output
// channel.
struct RouteCase
{
    const char* what;
    int entry;
    bool dual;
    // Expected outputs for left = 1, right = 2, gain 1.
    float left;
    float right;
};

// Every routing of the host on the block lengths and rates the instrument uses.
TEST_F(Host, RoutesEachModuleShapeOnEveryBlockAndRate)
{
    // In a pair, both channels come from output 0 of their own node, so the 10000 offset of a
    // second output is absent. That is why the module with one input and two outputs yields plain
    // 1 and 2.
    const RouteCase cases[] = {
        // One input: dual mono through the two-channel routing.
        {"mono", kMono, true, 1.0f, 2.0f},
        // Two inputs, one output: dual mono, each node's second input its own channel again.
        {"filter", kFilter, true, 1.0f + 10.0f, 2.0f + 20.0f},
        // Two in, two out: one node.
        {"stereo", kStereo, false, 1.0f + 20.0f, 10000.0f + 1.0f + 20.0f},
        // Four in, two out: the side chain is the main pair again.
        {"side chain", kSide, false, 1.0f + 20.0f + 100.0f + 2000.0f, 10000.0f + 2121.0f},
        // One in, two out: still one input per channel, so a pair.
        {"one in two out", kWide, true, 1.0f, 2.0f},
    };
    const int blocks[] = {1, 64, 128, moduletest::kMaxBlock};
    const float rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
    // The buffers are allocated here at full size, outside the part that is checked for
    // allocations.
    std::vector<float> left(moduletest::kMaxBlock, 1.0f);
    std::vector<float> right(moduletest::kMaxBlock, 2.0f);
    std::vector<float> outLeft(moduletest::kMaxBlock);
    std::vector<float> outRight(moduletest::kMaxBlock);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    for (const RouteCase& c : cases) {
        for (float rate : rates) {
            // Declared before the host, so the context outlives the nodes that keep a pointer to
            // it.
            TestSong song(rate, 128);
            VDSPNodeAdaptor host;
            host.SetEffect(c.entry, song, true);
            ASSERT_NE(nullptr, host.GetNode());
            EXPECT_EQ(c.dual, host.GetSecondNode() != nullptr) << c.what;
            for (int block : blocks) {
                SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(rate) + " Hz, " + std::to_string(block));
                // Changes the length on the live context; the nodes are not initialised again
                // between block lengths.
                song.SetBlock(block);
                // No route produces -1, so this marker reveals frames that were not written as
                // well as frames written past the block.
                std::fill(outLeft.begin(), outLeft.end(), -1.0f);
                std::fill(outRight.begin(), outRight.end(), -1.0f);
                EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, outputs, song));
                for (int i = 0; i < block; ++i) {
                    // Exact comparison is fine here, since whole numbers of this size are
                    // represented exactly in a float.
                    ASSERT_EQ(c.left, outLeft[static_cast<size_t>(i)]) << "frame " << i;
                    ASSERT_EQ(c.right, outRight[static_cast<size_t>(i)]) << "frame " << i;
                }
                // Frames beyond the block are not touched.
                if (block < moduletest::kMaxBlock) {
                    // Checks the first frame after the block. At the largest block that index
                    // would lie past the end of the vector, hence the condition.
                    EXPECT_EQ(-1.0f, outLeft[static_cast<size_t>(block)]);
                    EXPECT_EQ(-1.0f, outRight[static_cast<size_t>(block)]);
                }
            }
        }
    }
}

TEST_F(Host, InputsAndOutputsReachTheRightVoices)
{
    TestSong song(44100.0f, 16);
    // The samples do not matter in this test: it compares the addresses the voices were given.
    float l[16] = {}, r[16] = {}, ol[16] = {}, orr[16] = {};
    const float* inputs[2] = {l, r};
    float* outputs[2] = {ol, orr};

    VDSPNodeAdaptor filter;
    filter.SetEffect(kFilter, song, true);
    EXPECT_NO_ALLOCATION(filter.ProcessStereo(inputs, outputs, song));
    RouteVoice* a = VoiceOf(filter.GetNode());
    RouteVoice* b = VoiceOf(filter.GetSecondNode());
    // The voice gets the caller's buffer itself, not a copy. The node of a pair takes its channel
    // on both inputs, as no separate side chain was passed.
    EXPECT_EQ(l, a->m_audioIn[0]);
    EXPECT_EQ(l, a->m_audioIn[1]);
    EXPECT_EQ(ol, a->m_audioOut[0]);
    EXPECT_EQ(r, b->m_audioIn[0]);
    EXPECT_EQ(r, b->m_audioIn[1]);
    EXPECT_EQ(orr, b->m_audioOut[0]);

    // Process42 directly with a distinct side-chain pair.
    float sl[16] = {}, sr[16] = {};
    // The order is main left, main right, side left, side right.
    const float* four[4] = {l, r, sl, sr};
    EXPECT_NO_ALLOCATION(filter.Process42(four, outputs, song));
    EXPECT_EQ(sl, a->m_audioIn[1]);
    EXPECT_EQ(sr, b->m_audioIn[1]);
    // The two-channel routing of a pair leaves the second inputs where they were.
    EXPECT_NO_ALLOCATION(filter.Process22(inputs, outputs, song));
    // Process22 sets the first input of each node and nothing more. The second still points at the
    // side-chain buffer of the earlier call, so that buffer has to stay alive while processing
    // goes on.
    EXPECT_EQ(l, a->m_audioIn[0]);
    EXPECT_EQ(sl, a->m_audioIn[1]);
    EXPECT_EQ(sr, b->m_audioIn[1]);
    // A pair never routed before reads silence there rather than nothing.
    VDSPNodeAdaptor fresh;
    fresh.SetEffect(kFilter, song, true);
    EXPECT_NO_ALLOCATION(fresh.Process22(inputs, outputs, song));
    // Compares with the context's own zero buffer, which gives the voice something valid to read
    // on an input that was not routed.
    EXPECT_EQ(song.Info()->m_zeroBuffer, VoiceOf(fresh.GetNode())->m_audioIn[1]);
    EXPECT_EQ(song.Info()->m_zeroBuffer, VoiceOf(fresh.GetSecondNode())->m_audioIn[1]);

    VDSPNodeAdaptor side;
    side.SetEffect(kSide, song, true);
    EXPECT_NO_ALLOCATION(side.Process42(four, outputs, song));
    RouteVoice* s = VoiceOf(side.GetNode());
    // A single node with four inputs takes the four buffers in the order given, without splitting
    // them by channel.
    EXPECT_EQ(l, s->m_audioIn[0]);
    EXPECT_EQ(r, s->m_audioIn[1]);
    EXPECT_EQ(sl, s->m_audioIn[2]);
    EXPECT_EQ(sr, s->m_audioIn[3]);
    EXPECT_EQ(ol, s->m_audioOut[0]);
    EXPECT_EQ(orr, s->m_audioOut[1]);
}

TEST_F(Host, MissingBuffersAndEmptySlots)
{
    TestSong song(44100.0f, 64);
    std::vector<float> right(64, 2.0f);
    std::vector<float> outLeft(64, -1.0f);
    std::vector<float> outRight(64, -1.0f);
    // A null left pointer stands for an input that is not connected.
    const float* inputs[2] = {nullptr, right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    // An empty slot leaves the outputs as they are.
    VDSPNodeAdaptor empty;
    EXPECT_NO_ALLOCATION(empty.ProcessStereo(inputs, outputs, song));
    EXPECT_EQ(-1.0f, outLeft[0]);
    EXPECT_EQ(-1.0f, outRight[63]);

    // A missing input reads as silence.
    VDSPNodeAdaptor host;
    host.SetEffect(kStereo, song, true);
    EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, outputs, song));
    // The left channel adds nothing and the right gives 10 * 2 = 20; the second output is 10000
    // higher.
    EXPECT_EQ(20.0f, outLeft[10]);
    EXPECT_EQ(10020.0f, outRight[63]);

    // A missing output leaves the voice writing its own buffer.
    float* oneOutput[2] = {outLeft.data(), nullptr};
    EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, oneOutput, song));
    // The previous call had bound this output to outRight, so the check also shows that the old
    // pointer is replaced and not left in place.
    EXPECT_EQ(VoiceOf(host.GetNode())->m_audioOutBuffers[1].Data(), VoiceOf(host.GetNode())->m_audioOut[1]);
}

TEST_F(Host, ParametersReachBothNodesOfAPair)
{
    TestSong song(44100.0f, 32);
    VDSPNodeAdaptor host;
    // With no module loaded, reads give zero or null and the write below has nothing to act on.
    EXPECT_EQ(0.0f, host.GetParameter(0));
    EXPECT_EQ(nullptr, host.GetParameterPort(0));
    EXPECT_EQ(0.0f, host.GetOutParameter(0));
    host.SetParameter(0, 1.0f);

    host.SetEffect(kMono, song, true);
    // Parameters are normalised: 0.25 of the range 0 to 2 is a gain of 0.5, and both nodes need it
    // or the two channels would differ in level.
    host.SetParameter(0, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, host.GetNode()->GetControlIn(0)->GetValue());
    EXPECT_FLOAT_EQ(0.5f, host.GetSecondNode()->GetControlIn(0)->GetValue());
    EXPECT_FLOAT_EQ(0.25f, host.GetParameter(0));
    // The port handed out belongs to the main node, not to the second one.
    EXPECT_EQ(host.GetNode()->GetControlIn(1), host.GetParameterPort(1));
    // The module has two parameters, so 2 is the first index past the end.
    for (int bad : {-1, 2, 100}) {
        host.SetParameter(bad, 0.5f);
        EXPECT_EQ(0.0f, host.GetParameter(bad));
        EXPECT_EQ(nullptr, host.GetParameterPort(bad));
    }
    // No meters on this module.
    EXPECT_EQ(0.0f, host.GetOutParameter(0));

    VDSPNodeAdaptor side;
    side.SetEffect(kSide, song, true);
    side.SetParameter(0, 0.75f);
    std::vector<float> in(32, 0.0f), out(32);
    const float* inputs[2] = {in.data(), in.data()};
    // Both channels may share one buffer, as the audio is not examined here, just the meter.
    float* outputs[2] = {out.data(), out.data()};
    EXPECT_NO_ALLOCATION(side.ProcessStereo(inputs, outputs, song));
    // The voice sets the meter while it processes, so a block has to run first. A parameter of
    // 0.75 gives a gain of 1.5, and times 32 frames that makes 48.
    EXPECT_FLOAT_EQ(1.5f * 32.0f, side.GetOutParameter(0));
    EXPECT_EQ(0.0f, side.GetOutParameter(1));
    EXPECT_EQ(0.0f, side.GetOutParameter(-1));
}

TEST_F(Host, ParameterTextsDescribeAValueWithoutSettingIt)
{
    TestSong song;
    VDSPNodeAdaptor host;
    SParameterInfo info;
    // Fills the strings with characters and no terminator, so a field that the call leaves alone
    // cannot pass for an empty string.
    std::memset(&info, 'x', sizeof info);
    info.m_value = 0.125f;
    host.GetParameterInformationForSpecifiedValue(0, info, 1.0f);
    // An index of -1 tells the caller that there is no such parameter, and the texts are emptied
    // with it.
    EXPECT_EQ(-1, info.m_index);
    EXPECT_STREQ("", info.m_name);
    EXPECT_STREQ("", info.m_text);

    host.SetEffect(kMono, song, true);
    host.GetParameterInformationForSpecifiedValue(1, info, 0.3f);
    EXPECT_EQ(1, info.m_index);
    EXPECT_FLOAT_EQ(0.3f, info.m_value);
    EXPECT_STREQ("Mix", info.m_name);
    // The text is made from the value passed in, 0.3, while the port itself stays at its default
    // of one half, as checked below.
    EXPECT_STREQ("30 %", info.m_text);
    EXPECT_FLOAT_EQ(0.5f, host.GetParameter(1));

    // The structure still holds "Mix" from the call before, so this shows that stale content is
    // cleared.
    host.GetParameterInformationForSpecifiedValue(2, info, 0.3f);
    EXPECT_EQ(-1, info.m_index);
    EXPECT_STREQ("", info.m_name);

    // Long names are cut to 63 characters.
    const std::string longName(100, 'n');
    host.GetNode()->GetControlIn(0)->SetName(longName.c_str());
    host.GetParameterInformationForSpecifiedValue(0, info, 0.5f);
    // Building a std::string from the field stops at its terminator, so equality proves that the
    // cut name is still terminated.
    EXPECT_EQ(longName.substr(0, 63), std::string(info.m_name));
    // The node and port held during the call are given back.
    EXPECT_EQ(1u, host.GetNode()->RetainCount());
    EXPECT_EQ(1u, host.GetNode()->GetControlIn(0)->RetainCount());
}

TEST_F(Host, SwapResetAndNewContexts)
{
    TestSong song(44100.0f, 64);
    VDSPNodeAdaptor a;
    VDSPNodeAdaptor b;
    a.SetEffect(kMono, song, true);
    // One adaptor holds a pair and the other a single node, so the swap also has to exchange a
    // filled second slot with an empty one.
    b.SetEffect(kSide, song, true);
    VDSPNode* aMain = a.GetNode();
    VDSPNode* aSecond = a.GetSecondNode();
    VDSPNode* bMain = b.GetNode();
    a.SwapNodes(b);
    EXPECT_EQ(kSide, a.GetEffectIndex());
    EXPECT_EQ(kMono, b.GetEffectIndex());
    EXPECT_EQ(bMain, a.GetNode());
    EXPECT_EQ(nullptr, a.GetSecondNode());
    EXPECT_EQ(aMain, b.GetNode());
    EXPECT_EQ(aSecond, b.GetSecondNode());
    // Ownership moves with the pointers, so the counts stay at one after the swap.
    EXPECT_EQ(1u, aMain->RetainCount());
    EXPECT_EQ(1u, bMain->RetainCount());

    // Reset: every voice through the node, then voice 0 once more.
    const int before = VoiceOf(aMain)->m_resets;
    b.Reset();
    EXPECT_EQ(before + 2, VoiceOf(aMain)->m_resets);
    EXPECT_EQ(before + 2, VoiceOf(aSecond)->m_resets);

    // A new context re-initialises both nodes in place, each keeping its mode.
    TestSong other(96000.0f, 32);
    // Remembered to show below that the new context keeps the existing voice and does not create
    // another.
    RouteVoice* voice = VoiceOf(aSecond);
    b.InitializeSongInfo(other);
    EXPECT_EQ(other.Info(), aMain->GetSongInfo());
    EXPECT_EQ(other.Info(), aSecond->GetSongInfo());
    EXPECT_EQ(voice, VoiceOf(aSecond));
    EXPECT_FALSE(aSecond->IsPoly());
}

// The editor writes parameters while the audio thread processes: the values
// arrive whole and the race checker sees no race.
TEST_F(Host, ParametersChangeWhileProcessing)
{
    TestSong song(48000.0f, 128);
    VDSPNodeAdaptor host;
    // The four-input module runs as one node, so the left output alone shows the gain: with inputs
    // of 1 it is 1111 times the gain.
    host.SetEffect(kSide, song, true);
    std::vector<float> in(128, 1.0f), outLeft(128), outRight(128);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::atomic<bool> done{false};
    // Makes the loop below wait until the editor thread is really running, so that the two
    // overlap.
    std::atomic<bool> started{false};
    std::thread editor([&] {
        int i = 0;
        started.store(true);
        while (!done.load()) {
            // Alternates between full and zero, which are gains of 2 and 0, beginning with full.
            host.SetParameter(0, (i++ & 1) != 0 ? 0.0f : 1.0f);
            (void)host.GetParameter(0);
            (void)host.GetOutParameter(0);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    // Mismatches are counted and checked after the join. A fatal assertion inside the loop would
    // return with the thread still joinable, and destroying such a std::thread ends the program.
    int odd = 0;
    for (int block = 0; block < 2000; ++block) {
        EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, outputs, song));
        // Each block saw one whole value of the gain throughout: 0, 2 or the default 1.
        const float first = outLeft[0];
        // The possible levels are 0, 1111 and 2222. Comparing the first with the last frame
        // catches a gain that changed within the block.
        if (!(first == 0.0f || first == 1111.0f || first == 2.0f * 1111.0f) || outLeft[127] != first)
            ++odd;
    }
    // The flag has to be set before the join, or the editor would loop forever and the join would
    // not return.
    done.store(true);
    editor.join();
    EXPECT_EQ(0, odd);
}

// The catalogue as the effect slot registers it: type t is entry t - 1.
TEST_F(Host, CatalogueRegistryOfTwentyEightTypes)
{
    // Nested inside the fixture's registry, so the catalogue starts from an empty list and its
    // first module gets index 0. On leaving the test the probe list is put back before the fixture
    // restores its own saved one.
    ScopedRegistry registry;
    RegisterModuleCatalogue();
    ASSERT_EQ(kModuleCatalogueCount, VDSPNodeAdaptor::GetStaticEffectTypeCount());
    TestSong song;
    VDSPNodeAdaptor host;
    // The count itself is the first index out of range, so the slot stays unset.
    host.SetEffect(kModuleCatalogueCount, song, true);
    EXPECT_EQ(-1, host.GetEffectIndex());
    host.SetEffect(0, song, true);
    ASSERT_NE(nullptr, host.GetNode());
    EXPECT_EQ(VAmpM::TheClass(), host.GetNode()->Class());
    // The amplifier has one audio input, so it is hosted as a pair, while the stereo mixer below
    // handles both channels in a single node.
    ASSERT_NE(nullptr, host.GetSecondNode());
    host.SetEffect(1, song, true);
    EXPECT_EQ(VStereoMixer::TheClass(), host.GetNode()->Class());
    EXPECT_EQ(nullptr, host.GetSecondNode());
    EXPECT_STREQ("Stereo Width", VDSPNodeAdaptor::GetStaticEffectType(1)->m_name.Buffer());
    EXPECT_STREQ("Tin Can Verb", VDSPNodeAdaptor::GetStaticEffectType(27)->m_name.Buffer());
}

} // namespace

} // namespace NodeAdaptorTests_

#undef ROUTE_MODULE
