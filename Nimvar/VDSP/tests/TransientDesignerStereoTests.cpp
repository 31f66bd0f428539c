/*
 * Checks the stereo transient designer node at three levels: its ports and class record, the calls
 * it makes on its engine, and the sound and meter it gives. Rig drives voice 0: it sets the node
 * up for a song, puts values on the control ports and feeds whole blocks, so a new port value
 * reaches the engine with the next ProcessBuffer. CountingEngine takes the real engine's place
 * where the calls themselves are the subject. Other tests run the real engine and compare it
 * exactly with the mono node or with an engine used alone. A rig releases its node at its end; a
 * test that makes a node without a rig releases it itself.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FX/VDSPTransientDesigner.h"
#include "VDSP/FX/VDSPTransientDesignerS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TransientDesignerStereoTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class TransientDesignerStereo : public brontel::test::AudioThreadTest
{
protected:
    // Runs once before the first test of the suite, so the library is up before a test makes a
    // node or looks up a class record.
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

constexpr float kRate = 48000.0f;
constexpr int kPeriod = 6000;  // a hit every 0.125 s

// Decaying 150 Hz hits at the given level.
std::vector<float> Hits(int frames, float level = 0.5f)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (size_t i = 0; i < s.size(); ++i) {
        // Time restarts at 0 with each hit, so a hit begins on a sine zero. The one before it has
        // faded to exp(-0.125 / 0.03), about 1.6 % of its level, when it is cut off: a step of
        // roughly 0.008 at level 0.5.
        const double t = static_cast<double>(i % kPeriod) / kRate;
        s[i] = static_cast<float>(level * std::exp(-t / 0.03) * std::sin(2.0 * M_PI * 150.0 * t));
    }
    return s;
}

// Records what the node asks of its engine.
class CountingEngine : public TransientDesigner
{
public:
    // Calls are kept in order with their arguments, so a test can check how often set-up ran as
    // well as with what.
    void Configure(float sampleRate, int channels) override { configures.emplace_back(sampleRate, channels); }
    int GetParameterCount() override { return TDImpl::kParameterCount; }
    // Gives 0 whatever was set. A node that compared its ports with this would resend each port
    // standing at 0.5; EngineUpdatesAndBlocks expects it to compare with what it last sent
    // instead.
    float GetParameter(int) override { return 0.0f; }
    float GetParameterValue(int) override { return 0.0f; }
    void GetParameterName(int, char*, int) override {}
    void GetParameterDisplay(int, char*, int) override {}
    // The six set-up calls grow this vector, and clear() keeps its capacity. Recording a few
    // changes later therefore allocates nothing inside ProcessBuffer, which Rig::Run checks for
    // allocations.
    void SetParameter(int index, float value01) override { sets.emplace_back(index, value01); }
    void SetParameterValue(int, float) override {}
    float ConvertParameter01ToParameterValue(int, float value01) override { return value01; }
    float ConvertParameterValueToParameter01(int, float value) override { return value; }
    // Writes no samples: only the pointers and sizes of the latest call are kept, which is enough
    // to show that the node hands over the port buffers themselves in channel order.
    void Process(float** outputs, const float* const* inputs, int frames, int channels) override
    {
        ++processes;
        lastOutputs[0] = outputs[0];
        lastOutputs[1] = outputs[1];
        lastInputs[0] = inputs[0];
        lastInputs[1] = inputs[1];
        lastFrames = frames;
        lastChannels = channels;
    }
    int GetOutputParameterCount() override { return 1; }
    float GetOutputParameter(int index) override { return index == 0 ? meter : 0.0f; }

    std::vector<std::pair<float, int>> configures;
    std::vector<std::pair<int, float>> sets;
    int processes = 0;
    float* lastOutputs[2] = {nullptr, nullptr};
    const float* lastInputs[2] = {nullptr, nullptr};
    int lastFrames = 0, lastChannels = 0;
    float meter = 0.375f;
};

// The node around an engine of the test's choosing.
class NodeWithEngine : public VDSPTransientDesignerS
{
public:
    explicit NodeWithEngine(TransientDesigner* engine) : VDSPTransientDesignerS(engine, nullptr) { InitializePorts(); }
};

// Voice 0 of a node fed whole signals block by block.
struct Rig
{
    // The song carries the rate and block size and has to exist before InitializeSongInfo reads
    // it. The voice is fetched only after that call.
    Rig(VDSPNode* node, int block) : song(kRate, block), block(block), node(node)
    {
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = node->GetVoice(0);
    }
    // The voice pointer came from the node and is not used past this point. Tests that hand a node
    // to a Rig must not release it again.
    ~Rig() { node->Release(); }

    // The array reference fixes the length: the tests' float[6] tables bind only while
    // kParameterCount is 6. The values go to the ports, and the engine hears of them in the next
    // block.
    void Set(const float (&values)[TDImpl::kParameterCount])
    {
        for (int i = 0; i < TDImpl::kParameterCount; ++i)
            node->GetControlIn(i)->SetValue(values[i]);
    }

    // One input per audio input port; the meter after each block is kept.
    void Run(const std::vector<const std::vector<float>*>& in)
    {
        // The first input sets the length, so the other inputs must be at least as long.
        const size_t frames = in[0]->size();
        out.assign(in.size(), std::vector<float>(frames, 0.0f));
        meters.clear();
        // Only whole blocks run. Frames left over at the end keep the zeros from the assign above.
        for (size_t at = 0; at + static_cast<size_t>(block) <= frames; at += static_cast<size_t>(block)) {
            for (size_t c = 0; c < in.size(); ++c) {
                // Buffer pointers move on with each block, so both ports are set again before
                // ProcessBuffer. Several ports may read the same input vector.
                voice->SetAudioIn(static_cast<int>(c), in[c]->data() + at);
                voice->SetAudioOut(static_cast<int>(c), out[c].data() + at);
            }
            // Only the node's own work is inside the check; the push_back below may allocate.
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            meters.push_back(voice->m_controlOut[0]->load());
        }
    }

    TestSong song;
    int block;
    VDSPNode* node;
    VDSPNode::VDSPVoice* voice;
    std::vector<std::vector<float>> out;
    std::vector<float> meters;
};

TEST_F(TransientDesignerStereo, PortsDescriptorAndClassRecord)
{
    VDSPTransientDesignerS* node = VDSPTransientDesignerS::New();
    struct Control
    {
        const char* name;
        float value;
        VDSPPortConvert* shared;  // null: the node's own converter for that parameter
    };
    // In port order, which is also the engine's parameter order. Two percentages and the switch
    // use converters shared between nodes; the decibel parameters need one that knows this node's
    // engine.
    const Control controls[] = {
        {"WetMix", 1.0f, VDSPPortArray::sc_percentage},
        {"Attack", 0.5f, nullptr},
        {"Sustain", 0.5f, nullptr},
        {"Gain", 0.5f, nullptr},
        {"Sensitivity", 0.5f, VDSPPortArray::sc_percentage},
        {"Linked", 1.0f, VDSPPortArray::sc_switch},
    };
    // Fatal on a wrong count, because the loop below indexes ports 0 to 5.
    ASSERT_EQ(6, node->GetControlInCount());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(controls[i].name);
        VDSPPortControlIn* port = node->GetControlIn(i);
        EXPECT_STREQ(controls[i].name, port->Name());
        EXPECT_EQ(controls[i].value, port->GetValue());
        EXPECT_EQ(0.0f, port->GetMin());
        EXPECT_EQ(1.0f, port->GetMax());
        if (controls[i].shared != nullptr) {
            EXPECT_EQ(controls[i].shared, port->GetConvert());
        } else {
            // The cast gives null for a converter of another type, so the ASSERT stops the test
            // before its fields are read.
            auto* convert = dynamic_cast<VDSPTransientDesignerConvertParam*>(port->GetConvert());
            ASSERT_NE(nullptr, convert);
            EXPECT_EQ(node->GetEngine(), convert->m_engine);
            EXPECT_EQ(i, convert->m_index);
        }
    }
    ASSERT_EQ(1, node->GetControlOutCount());
    EXPECT_STREQ("Meter", node->GetControlOut(0)->Name());
    ASSERT_EQ(2, node->GetAudioInCount());
    ASSERT_EQ(2, node->GetAudioOutCount());
    EXPECT_STREQ("In1", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("In2", node->GetAudioIn(1)->Name());
    EXPECT_STREQ("Out1", node->GetAudioOut(0)->Name());
    EXPECT_STREQ("Out2", node->GetAudioOut(1)->Name());

    // The sustain text is the engine's own display.
    char text[64];
    node->GetControlIn(2)->ConvertToText(0.5f, text, sizeof text);
    // Under downward rounding 0.5 - 0.5 is minus zero, which prints with its sign, so both
    // spellings count as neutral.
    EXPECT_TRUE(std::string(text) == "0.00 dB" || std::string(text) == "-0.00 dB") << text;

    EXPECT_STREQ("Orvandel/FX/A-TransientDesignerS", node->GetDescriptorString());
    EXPECT_EQ(nullptr, node->Copy());

    // Assignment takes the values; the ports keep this node's own converters.
    VDSPTransientDesignerS* other = VDSPTransientDesignerS::New();
    // Both values differ from the defaults, 0.5 and 1.0, so an assignment that skipped a port
    // would show.
    node->GetControlIn(1)->SetValue(0.8f);
    node->GetControlIn(5)->SetValue(0.0f);
    *other = *node;
    EXPECT_EQ(0.8f, other->GetControlIn(1)->GetValue());
    EXPECT_EQ(0.0f, other->GetControlIn(5)->GetValue());
    // A converter taken over from the source node would show the wrong engine's settings, and
    // would keep pointing at that engine after the source is released.
    EXPECT_EQ(other->GetEngine(),
              static_cast<VDSPTransientDesignerConvertParam*>(other->GetControlIn(1)->GetConvert())->m_engine);
    other->Release();
    node->Release();

    // Made by class name, like every node.
    VClass* record = VClass::ClassForClassName("VDSPTransientDesignerS");
    ASSERT_NE(nullptr, record);
    // The parent is VDSPNode itself, not the mono designer's class.
    EXPECT_EQ(VDSPNode::TheClass(), record->Parent());
    VObject* made = record->NewInstance();
    auto* byName = VObjectCastExact<VDSPTransientDesignerS>(made);
    ASSERT_NE(nullptr, byName);
    // An instance made through the record must already have its ports, without any further call
    // from the caller.
    EXPECT_EQ(2, byName->GetAudioInCount());
    made->Release();
}

// What the engine is told: set-up for two channels with every parameter at
// 0.5, then only values that moved by 1e-6 or more since they were last sent.
TEST_F(TransientDesignerStereo, EngineUpdatesAndBlocks)
{
    auto* engine = new CountingEngine();
    Rig rig(new NodeWithEngine(engine), 64);
    // Rig's constructor has run InitializeSongInfo by now, and that has to configure the engine
    // exactly once.
    ASSERT_EQ(1u, engine->configures.size());
    EXPECT_EQ(kRate, engine->configures[0].first);
    EXPECT_EQ(2, engine->configures[0].second);
    ASSERT_EQ(6u, engine->sets.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::make_pair(i, 0.5f), engine->sets[static_cast<size_t>(i)]);

    // The first block sends the ports that differ from the set-up values.
    engine->sets.clear();
    std::vector<float> in1(64, 0.25f), in2(64, -0.25f);
    // A value the engine never reports, so the 0.375 read after the block must have come from the
    // engine.
    rig.voice->SetControlOutValue(0, -1.0f);
    rig.Run({&in1, &in2});
    // WetMix and Linked default to 1.0 while set-up sent 0.5. The other four ports stand at 0.5
    // already and stay unsent.
    EXPECT_EQ((std::vector<std::pair<int, float>>{{0, 1.0f}, {5, 1.0f}}), engine->sets);
    EXPECT_EQ(1, engine->processes);
    EXPECT_EQ(rig.out[0].data(), engine->lastOutputs[0]);
    EXPECT_EQ(rig.out[1].data(), engine->lastOutputs[1]);
    EXPECT_EQ(in1.data(), engine->lastInputs[0]);
    EXPECT_EQ(in2.data(), engine->lastInputs[1]);
    EXPECT_EQ(64, engine->lastFrames);
    EXPECT_EQ(2, engine->lastChannels);
    EXPECT_EQ(0.375f, rig.meters[0]);

    struct Change
    {
        int port;
        float from, to;
        bool sent;
    };
    // Each row moves one port from a value already sent to a new one. Floats just above 0.5 are
    // about 6e-8 apart, so 0.5 + 1e-6 rounded to nearest lies 17 steps up, 1.013e-6 away, and is
    // sent. The rows at 0 test the limit without that rounding: 9e-7 stays unsent, 1e-6 goes out.
    const Change changes[] = {
        {2, 0.5f, 0.5f, false},        {2, 0.5f, 0.5f + 4e-7f, false}, {2, 0.5f, 0.5f + 1e-6f, true},
        {3, 0.5f, 0.5f - 1e-6f, true}, {0, 0.0f, 9e-7f, false},        {0, 0.0f, 1e-6f, true},
        {4, 0.2f, 0.9f, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE("port " + std::to_string(c.port) + " to " + std::to_string(c.to));
        // This first block makes from the last sent value. It works only if from equals that value
        // already or differs from it by 1e-6 or more, so mind the order of rows that share a port.
        rig.node->GetControlIn(c.port)->SetValue(c.from);
        rig.Run({&in1, &in2});
        engine->sets.clear();
        rig.node->GetControlIn(c.port)->SetValue(c.to);
        rig.Run({&in1, &in2});
        if (c.sent)
            EXPECT_EQ((std::vector<std::pair<int, float>>{{c.port, c.to}}), engine->sets);
        else
            EXPECT_TRUE(engine->sets.empty());
    }

    // Small steps are measured from the value last sent, so they add up.
    rig.node->GetControlIn(1)->SetValue(0.5f);
    rig.Run({&in1, &in2});
    engine->sets.clear();
    rig.node->GetControlIn(1)->SetValue(0.5f + 6e-7f);
    rig.Run({&in1, &in2});
    EXPECT_TRUE(engine->sets.empty());
    // Only 6e-7 above the previous port value, but 1.2e-6 above the 0.5 last sent. Comparing with
    // the previous block's port value would never send a slow ramp.
    rig.node->GetControlIn(1)->SetValue(0.5f + 12e-7f);
    rig.Run({&in1, &in2});
    EXPECT_EQ((std::vector<std::pair<int, float>>{{1, 0.5f + 12e-7f}}), engine->sets);

    // Without song information nothing runs.
    const int processes = engine->processes;
    // The voice still has its buffers from the last Run, so the missing song is the only reason
    // not to process.
    rig.voice->ProcessBuffer(nullptr);
    EXPECT_EQ(processes, engine->processes);
}

TEST_F(TransientDesignerStereo, WithoutAnEngineNothingRuns)
{
    // Set-up inside Rig must also cope with the null engine, not just ProcessBuffer.
    Rig rig(new NodeWithEngine(nullptr), 64);
    std::vector<float> in(64, 0.5f);
    rig.voice->SetControlOutValue(0, 0.25f);
    rig.voice->SetAudioIn(0, in.data());
    rig.voice->SetAudioIn(1, in.data());
    // A marker value shows whether anything was written. Rig::Run would hide that, since it fills
    // the outputs with zeros first.
    std::vector<float> out(64, 7.0f);
    rig.voice->SetAudioOut(0, out.data());
    // Both outputs share one buffer, so a write to either channel shows in the same comparison.
    rig.voice->SetAudioOut(1, out.data());
    rig.voice->ProcessBuffer(rig.song);
    EXPECT_EQ(std::vector<float>(64, 7.0f), out);
    EXPECT_EQ(0.25f, rig.voice->m_controlOut[0]->load());
}

TEST_F(TransientDesignerStereo, SetUpLeavesEveryParameterAtHalf)
{
    Rig rig(VDSPTransientDesignerS::New(), 128);
    TransientDesigner* engine = static_cast<VDSPTransientDesignerS*>(rig.node)->GetEngine();
    // The WetMix and Linked ports already hold 1.0 here; the engine stays at 0.5 until a block has
    // run.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0.5f, engine->GetParameter(i)) << i;
    // A new rate sets the engine up again.
    rig.node->GetControlIn(2)->SetValue(0.9f);
    std::vector<float> silence(128, 0.0f);
    rig.Run({&silence, &silence});
    EXPECT_EQ(0.9f, engine->GetParameter(2));
    rig.song.SetRate(96000.0f);
    // The port still holds 0.9, yet the engine goes back to 0.5, because port values are sent by
    // blocks and not by set-up.
    rig.node->InitializeSongInfo(rig.song);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0.5f, engine->GetParameter(i)) << i;
}

// With equal port values, the same signal on both inputs comes out of each
// output exactly as the mono module gives it, whether the channels share one
// detector or each has its own; the meter is the mono module's too.
TEST_F(TransientDesignerStereo, IdenticalChannelsMatchTheMonoModule)
{
    struct Case
    {
        const char* name;
        int block;
        float settings[6];  // wet, attack, sustain, gain, sensitivity, linked
        float later[6];     // from the middle on
    };
    const Case cases[] = {
        {"attack up, linked", 128, {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {"attack up, apart", 128, {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f}},
        {"sustain cut, linked", 100, {0.5f, 0.3f, 0.0f, 0.8f, 0.9f, 1.0f}, {0.5f, 0.3f, 0.0f, 0.8f, 0.9f, 1.0f}},
        {"gliding settings, apart", 64, {1.0f, 0.0f, 1.0f, 0.4f, 0.2f, 0.0f}, {0.7f, 1.0f, 0.2f, 0.6f, 1.0f, 0.0f}},
        {"linking switched on midway", 256, {1.0f, 0.9f, 0.1f, 0.5f, 0.5f, 0.0f}, {1.0f, 0.9f, 0.1f, 0.5f, 0.5f, 1.0f}},
    };
    const std::vector<float> hits = Hits(8 * kPeriod);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig stereo(VDSPTransientDesignerS::New(), c.block);
        Rig mono(VDSPTransientDesigner::New(), c.block);
        // Rounded down to whole blocks, so that no frame is lost where the settings change. With
        // blocks of 256: 24000 / 256 gives 93 blocks, 23808 frames.
        const size_t half = hits.size() / 2 / static_cast<size_t>(c.block) * static_cast<size_t>(c.block);
        const std::vector<float> first(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(half));
        const std::vector<float> second(hits.begin() + static_cast<std::ptrdiff_t>(half), hits.end());
        std::vector<float> monoOut, stereoOut[2], monoMeters, stereoMeters;
        for (int part = 0; part < 2; ++part) {
            const std::vector<float>& in = part == 0 ? first : second;
            // The same two nodes run both parts, so detector states carry over and the later
            // settings arrive while the signal is in full flow.
            stereo.Set(part == 0 ? c.settings : c.later);
            mono.Set(part == 0 ? c.settings : c.later);
            stereo.Run({&in, &in});
            mono.Run({&in});
            // Run starts its outputs and meters afresh, so each part is collected before the next
            // one replaces it.
            monoOut.insert(monoOut.end(), mono.out[0].begin(), mono.out[0].end());
            for (int ch = 0; ch < 2; ++ch)
                stereoOut[ch].insert(stereoOut[ch].end(), stereo.out[static_cast<size_t>(ch)].begin(),
                                     stereo.out[static_cast<size_t>(ch)].end());
            monoMeters.insert(monoMeters.end(), mono.meters.begin(), mono.meters.end());
            stereoMeters.insert(stereoMeters.end(), stereo.meters.begin(), stereo.meters.end());
        }
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < monoOut.size(); ++i)
                ASSERT_EQ(monoOut[i], stereoOut[ch][i]) << "channel " << ch << ", frame " << i;
        EXPECT_EQ(monoMeters, stereoMeters);

        // The settings do shape the signal, so the match means something.
        double shaped = 0.0;
        for (size_t i = 0; i < monoOut.size(); ++i)
            shaped = std::fmax(shaped, std::fabs(static_cast<double>(monoOut[i]) - hits[i]));
        // The frames that Run leaves at zero cannot meet this alone: with blocks of 256 the last
        // 128 are unprocessed, but the hit there is below 0.009.
        EXPECT_GT(shaped, 0.01);
    }
}

// Hits on the left, a steady tone on the right, onsets lifted: linked, the
// right channel follows the left's detector and swells at each hit; apart,
// its own steady level leaves its gain alone.
TEST_F(TransientDesignerStereo, LinkingSharesTheLeftDetectorWithTheRight)
{
    const int frames = 8 * kPeriod;
    const std::vector<float> left = Hits(frames);
    std::vector<float> right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        right[static_cast<size_t>(i)] = static_cast<float>(0.03 * std::sin(2.0 * M_PI * 1000.0 * i / kRate));

    // The right channel's gain in dB over a window of each hit from the fourth on.
    auto rightGainDb = [&](const std::vector<float>& out, int from, int to) {
        // Input and output energy are summed over all windows before dividing, so the result is an
        // average gain. Index 4 starts at frame 24000, which leaves half a second for glides and
        // detector states to settle.
        double num = 0.0, den = 0.0;
        for (int hit = 4; hit < 8; ++hit)
            for (int i = from; i < to; ++i) {
                const size_t k = static_cast<size_t>(hit * kPeriod + i);
                num += static_cast<double>(out[k]) * out[k];
                den += static_cast<double>(right[k]) * right[k];
            }
        return 10.0 * std::log10(num / den);
    };
    // In frames at 48 kHz: the first 5 ms of a hit, and 62.5 to about 121 ms after its start.
    const int onsetEnd = 240, tailFrom = 3000, tailTo = 5800;
    for (float linked : {1.0f, 0.0f}) {
        SCOPED_TRACE(linked);
        Rig rig(VDSPTransientDesignerS::New(), 128);
        // Only Attack leaves neutral, so any gain on the right comes from detected onsets and not
        // from make-up gain or sustain.
        rig.Set({1.0f, 1.0f, 0.5f, 0.5f, 0.5f, linked});
        rig.Run({&left, &right});
        const double onset = rightGainDb(rig.out[1], 0, onsetEnd);
        const double tail = rightGainDb(rig.out[1], tailFrom, tailTo);
        if (linked > 0.5f) {
            EXPECT_GT(onset, 2.0);
            // The lift must also fade between hits; a constant gain would pass the line above but
            // not this one.
            EXPECT_GT(onset, tail + 1.5);
        } else {
            // A tenth of a decibel allows an amplitude change of about 1.2 %.
            EXPECT_NEAR(0.0, onset, 0.1);
            EXPECT_NEAR(0.0, tail, 0.1);
        }
        EXPECT_TRUE(moduletest::AllFinite(rig.out[0]) && moduletest::AllFinite(rig.out[1]));
    }
}

// After a silent block the meter is what the engine reports for silence,
// whatever the meter showed before.
TEST_F(TransientDesignerStereo, MeterAfterASilentBlock)
{
    const float settings[][6] = {
        {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f},
        {1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f},
        {1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f},
    };
    const std::vector<float> silence(256, 0.0f);
    bool someAboveZero = false;
    for (const auto& s : settings) {
        SCOPED_TRACE(std::to_string(s[1]) + " / " + std::to_string(s[2]));
        // The engine alone, set up as the node sets it up.
        std::unique_ptr<TransientDesigner> engine(CreateNewTransientDesigner());
        // The order copies the node's: configure, all parameters to 0.5, then the real settings.
        // The first block then starts its glides from the same values as the node's.
        engine->Configure(kRate, 2);
        for (int i = 0; i < 6; ++i)
            engine->SetParameter(i, 0.5f);
        for (int i = 0; i < 6; ++i)
            engine->SetParameter(i, s[i]);
        std::vector<float> out1(256), out2(256);
        float* outs[2] = {out1.data(), out2.data()};
        const float* ins[2] = {silence.data(), silence.data()};
        // One block of 256 frames, as in the rig below, so both engines have run equally long when
        // their meters are read.
        engine->Process(outs, ins, 256, 2);
        const float forSilence = engine->GetOutputParameter(0);
        EXPECT_TRUE(std::isfinite(forSilence));
        // Without one setting that reports above zero, a node that merely cleared its meter would
        // pass all the comparisons.
        someAboveZero = someAboveZero || forSilence > 0.0f;

        Rig rig(VDSPTransientDesignerS::New(), 256);
        rig.Set(s);
        // A leftover meter value that has to be overwritten even though the input is silent.
        rig.voice->SetControlOutValue(0, 0.9f);
        rig.Run({&silence, &silence});
        EXPECT_EQ(forSilence, rig.meters[0]);
        EXPECT_EQ(std::vector<float>(256, 0.0f), rig.out[0]);
        EXPECT_EQ(std::vector<float>(256, 0.0f), rig.out[1]);
    }
    // Cutting the sustain shows on the meter even in silence.
    EXPECT_TRUE(someAboveZero);
}

TEST_F(TransientDesignerStereo, RobustnessSweep)
{
    // The cast makes the lambda return the base pointer, and each call makes a new node.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VDSPTransientDesignerS::New()); }, 2000.0f);
}

} // namespace

} // namespace TransientDesignerStereoTests_
