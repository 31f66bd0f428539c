// The plug-in side of the interface as a host drives it: every opcode
// reaches its operation through the record's dispatcher, texts never exceed
// the host's buffers, and the plug-in's calls reach the host callback.

#include "vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DispatcherTests_ {

namespace {

// One call as the host callback received it. RecordingHost fills it by position, so the members
// must stay in the order opcode, index, value, opt. The ptr argument is left out, as it may point
// to a buffer that is gone by the time a test looks.
struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// Global because the host callback is a plain function with no context argument of its own. SetUp
// empties it, so tests do not see each other's calls.
std::vector<HostCall> g_hostCalls;
VstTimeInfo g_timeInfo;

// Logs the call first and answers afterwards, so opcodes that fall to the default and return 0 are
// recorded too.
VstIntPtr RecordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    g_hostCalls.push_back(HostCall{opcode, index, value, opt});
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        // The address travels back as an integer. A test can therefore check that getTimeInfo
        // returns this very object and not a copy.
        return reinterpret_cast<VstIntPtr>(&g_timeInfo);
    case audioMasterGetVendorString:
        // Writes 12 bytes, the 11 characters and the terminator, so the caller's buffer must hold
        // at least that many.
        std::strcpy(static_cast<char*>(ptr), "Test Vendor");
        return 1;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    case audioMasterProcessEvents:
        return 1;
    default:
        return 0;
    }
}

// Writes texts far longer than any host buffer and records what it is asked.
class ChattyEffect : public AudioEffectX
{
public:
    // Static so that it can still be read after effClose has destroyed the object. It is never
    // reset, so a test compares it with a value taken beforehand.
    static int s_destroyed;

    // Two programs and four parameters set the valid ranges the tests probe: programs 0 to 1,
    // parameters 0 to 3.
    ChattyEffect() : AudioEffectX(RecordingHost, 2, 4)
    {
        setNumInputs(0);
        setNumOutputs(3);
        isSynth();
    }
    ~ChattyEffect() override { ++s_destroyed; }

    void suspend() override { calls += "suspend;"; }
    void resume() override { calls += "resume;"; }
    void open() override { calls += "open;"; }
    void close() override { calls += "close;"; }
    void setProgram(VstInt32 program) override
    {
        calls += "program" + std::to_string(program) + ";";
        // The base class has to store the number, or effGetProgram could not answer 1 after
        // program 1 was selected.
        AudioEffectX::setProgram(program);
    }
    void getParameterName(VstInt32, char* text) override { std::strcpy(text, kLong); }
    void getParameterDisplay(VstInt32, char* text) override { std::strcpy(text, kLong); }
    void getProgramName(char* text) override { std::strcpy(text, kLong); }
    bool getProgramNameIndexed(VstInt32, VstInt32, char* text) override
    {
        std::strcpy(text, kLong);
        return true;
    }
    bool getEffectName(char* text) override
    {
        std::strcpy(text, kLong);
        return true;
    }
    bool getVendorString(char* text) override
    {
        std::strcpy(text, kLong);
        return true;
    }
    bool getProductString(char* text) override
    {
        std::strcpy(text, kLong);
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        // Only pin 1 exists, so the tests have both an accepted and a refused index. The short
        // label is left untouched on purpose: its content shows what the dispatcher put there
        // before the call.
        if (index != 1)
            return false;
        properties->flags = kVstPinIsActive;
        copyString(properties->label, "Out", kVstMaxLabelLen - 1);
        return true;
    }
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* key) override
    {
        // Writes the name only. The key number is the caller's input and must come back unchanged.
        copyString(key->keyName, channel == 9 ? "Drum" : "Key", kVstMaxNameLen - 1);
        return true;
    }
    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
    VstInt32 processEvents(VstEvents* events) override
    {
        eventCount = events->numEvents;
        return 1;
    }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) override
    {
        // The sum depends on all three numbers: index 1, value 2 and opt 3.0 give 6, so losing one
        // of them changes the result.
        return index + value + static_cast<VstIntPtr>(opt);
    }
    // Packs both arguments into one number: index 2 with value 0.5 gives 20.5, index 5 with 0.25
    // gives 50.25.
    void setParameter(VstInt32 index, float value) override { lastParameter = index * 10 + value; }
    // Eighths are exact in binary floating point; parameter 3 reads as 0.375.
    float getParameter(VstInt32 index) override { return static_cast<float>(index) / 8.0f; }
    void setSampleRate(float rate) override
    {
        calls += "rate;";
        AudioEffectX::setSampleRate(rate);
    }

    // 200 characters: more than any host buffer of the interface.
    static constexpr const char* kLong =
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";

    std::string calls;
    // Starts at -1 so that "never called" differs from a call with zero events.
    int eventCount = -1;
    float lastParameter = -1.0f;
};

int ChattyEffect::s_destroyed = 0;

class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hostCalls.clear();
        m_effect = new ChattyEffect();
        // The tests talk to the plug-in through this record, as a host would, and use m_effect to
        // look at the results.
        m_record = m_effect->getAeffect();
    }
    void TearDown() override
    {
        if (m_effect != nullptr)
            delete m_effect;
    }

    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return m_record->dispatcher(m_record, opcode, index, value, ptr, opt);
    }

    ChattyEffect* m_effect = nullptr;
    AEffect* m_record = nullptr;
};

} // namespace

TEST_F(DispatcherTest, TheRecordDescribesThePlugIn)
{
    EXPECT_EQ(kEffectMagic, m_record->magic);
    EXPECT_EQ(m_effect, m_record->object);
    EXPECT_EQ(2, m_record->numPrograms);
    EXPECT_EQ(4, m_record->numParams);
    EXPECT_EQ(0, m_record->numInputs);
    EXPECT_EQ(3, m_record->numOutputs);
    // Compares the whole word, so a flag that nobody asked for fails here as well.
    EXPECT_EQ(effFlagsIsSynth, m_record->flags);
    EXPECT_EQ(kPlugCategSynth, Dispatch(effGetPlugCategory));
    EXPECT_EQ(kVstVersion, Dispatch(effGetVstVersion));

    m_effect->canProcessReplacing();
    m_effect->programsAreChunks();
    EXPECT_EQ(effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks, m_record->flags);
    // Withdrawing one flag must clear its own bit only; the synth and replacing bits have to
    // survive.
    m_effect->programsAreChunks(false);
    EXPECT_EQ(effFlagsIsSynth | effFlagsCanReplacing, m_record->flags);
}

TEST_F(DispatcherTest, TextsAreCutToTheHostsBufferSizes)
{
    struct Case
    {
        VstInt32 opcode;
        // Counts characters without the terminator, hence the "- 1" on each buffer size in the
        // table.
        size_t maximumLength;
    };
    const Case kCases[] = {
        {effGetParamName, kVstMaxParamStrLen - 1},       {effGetParamDisplay, kVstMaxParamStrLen - 1},
        {effGetProgramName, kVstMaxProgNameLen - 1},     {effGetProgramNameIndexed, kVstMaxProgNameLen - 1},
        {effGetEffectName, kVstMaxEffectNameLen - 1},    {effGetVendorString, kVstMaxVendorStrLen - 1},
        {effGetProductString, kVstMaxProductStrLen - 1},
    };
    for (const Case& c : kCases) {
        // Guard bytes past the host's buffer must survive.
        char buffer[300];
        // The filler is not zero, so strlen stops only at a terminator that was really written.
        // With 300 bytes, even the full 200 characters fit, and a missing cut shows up as a wrong
        // length and not as a write past the array.
        std::memset(buffer, 'G', sizeof(buffer));
        Dispatch(c.opcode, 0, 0, buffer);
        EXPECT_EQ(c.maximumLength, std::strlen(buffer)) << c.opcode;
        // For a host buffer of N bytes the text takes 0 to N - 2 and the terminator N - 1, so
        // maximumLength + 1 is N, the first byte that is not the host's.
        EXPECT_EQ('G', buffer[c.maximumLength + 1]) << c.opcode;
    }
    // Without a buffer nothing is written and nothing fails.
    EXPECT_EQ(0, Dispatch(effGetVendorString, 0, 0, nullptr));
    EXPECT_EQ(0, Dispatch(effGetParamName, 0, 0, nullptr));
}

TEST_F(DispatcherTest, RecordsThePlugInFillsAreClearedFirstAndTerminated)
{
    VstPinProperties pin;
    // Filled with rubbish so that the zero expected in shortLabel can only come from clearing the
    // record before the plug-in is asked.
    std::memset(&pin, 'x', sizeof(pin));
    EXPECT_EQ(1, Dispatch(effGetOutputProperties, 1, 0, &pin));
    EXPECT_STREQ("Out", pin.label);
    EXPECT_EQ(kVstPinIsActive, pin.flags);
    EXPECT_EQ(0, pin.shortLabel[0]);
    EXPECT_EQ(0, Dispatch(effGetOutputProperties, 2, 0, &pin));
    EXPECT_EQ(0, Dispatch(effGetInputProperties, 0, 0, &pin));

    MidiKeyName key;
    std::memset(&key, 0, sizeof(key));
    // Unlike the pin record, this one carries input: the key number set here must still be 36
    // after the call.
    key.thisKeyNumber = 36;
    EXPECT_EQ(1, Dispatch(effGetMidiKeyName, 9, 0, &key));
    EXPECT_STREQ("Drum", key.keyName);
    EXPECT_EQ(36, key.thisKeyNumber);
    EXPECT_EQ(0, Dispatch(effGetMidiKeyName, 9, 0, nullptr));
}

TEST_F(DispatcherTest, StreamAndStateOpcodesReachTheirOperations)
{
    Dispatch(effOpen);
    // The rate travels in opt, while the block size, the mains state and the program number travel
    // in value.
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, 256);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effSetProgram, 0, 1);
    // Out of range programs are not passed on.
    Dispatch(effSetProgram, 0, 2);
    Dispatch(effSetProgram, 0, -1);
    // Matching the whole string checks order as well as presence: mains 1 resumes, mains 0
    // suspends, and programs 2 and -1 leave no trace because only 0 and 1 exist.
    EXPECT_EQ("open;rate;resume;suspend;program1;", m_effect->calls);
    EXPECT_FLOAT_EQ(48000.0f, m_effect->getSampleRate());
    EXPECT_EQ(256, m_effect->getBlockSize());
    EXPECT_EQ(1, Dispatch(effGetProgram));

    VstEvents events = {};
    // The event pointers stay null; processEvents above looks at nothing but the count.
    events.numEvents = 2;
    EXPECT_EQ(1, Dispatch(effProcessEvents, 0, 0, &events));
    EXPECT_EQ(2, m_effect->eventCount);
    EXPECT_EQ(0, Dispatch(effProcessEvents, 0, 0, nullptr));

    char capability[] = "receiveVstEvents";
    // One letter too many, so a comparison that only looked at the beginning would wrongly say
    // yes.
    char other[] = "receiveVstEventss";
    EXPECT_EQ(1, Dispatch(effCanDo, 0, 0, capability));
    EXPECT_EQ(-1, Dispatch(effCanDo, 0, 0, other));
    EXPECT_EQ(0, Dispatch(effCanDo, 0, 0, nullptr));
    EXPECT_EQ(1 + 2 + 3, Dispatch(effVendorSpecific, 1, 2, nullptr, 3.0f));

    // With four parameters, 3 is the last valid index; 4 and -1 check both edges.
    EXPECT_EQ(1, Dispatch(effCanBeAutomated, 3));
    EXPECT_EQ(0, Dispatch(effCanBeAutomated, 4));
    EXPECT_EQ(0, Dispatch(effCanBeAutomated, -1));

    // Parameters have function pointers of their own in the record and do not pass through the
    // dispatcher.
    m_record->setParameter(m_record, 2, 0.5f);
    EXPECT_FLOAT_EQ(20.5f, m_effect->lastParameter);
    EXPECT_FLOAT_EQ(0.375f, m_record->getParameter(m_record, 3));
}

TEST_F(DispatcherTest, OpcodesWithoutAnAnswerGiveZero)
{
    // The editor opcodes without an editor, chunks without data, and
    // opcodes nothing here handles.
    ERect* rect = reinterpret_cast<ERect*>(1);
    EXPECT_EQ(0, Dispatch(effEditGetRect, 0, 0, &rect));
    EXPECT_EQ(0, Dispatch(effEditOpen));
    EXPECT_EQ(0, Dispatch(effEditIdle));
    EXPECT_EQ(0, Dispatch(effEditClose));
    EXPECT_EQ(0, Dispatch(effEditKeyDown, 'a'));
    void* data = nullptr;
    EXPECT_EQ(0, Dispatch(effGetChunk, 0, 0, &data));
    EXPECT_EQ(0, Dispatch(effSetChunk, 0, 0, &data));
    // Index, value and opt are all non-zero, so an opcode that merely handed an argument back
    // would not pass as unanswered.
    for (VstInt32 opcode : {9, 16, 22, 38, 42, 53, 62, 69, 70, 73, 74, 200, -5})
        EXPECT_EQ(0, Dispatch(opcode, 1, 1, nullptr, 1.0f)) << opcode;
    EXPECT_EQ(0, m_record->flags & effFlagsHasEditor);
}

TEST_F(DispatcherTest, TheEditorFlagFollowsTheEditor)
{
    class Editor : public AEffEditor
    {
    public:
        explicit Editor(AudioEffect* effect) : AEffEditor(effect) {}
        bool getRect(ERect** out) override
        {
            *out = &rect;
            return true;
        }
        ERect rect{0, 0, 10, 20};
    };
    Editor* editor = new Editor(m_effect);
    m_effect->setEditor(editor);
    EXPECT_EQ(effFlagsHasEditor, m_record->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(1, Dispatch(effEditGetRect, 0, 0, &rect));
    // The host gets a pointer into the editor itself, so the rectangle is valid only as long as
    // the editor lives.
    EXPECT_EQ(&editor->rect, rect);
    EXPECT_EQ(editor, m_effect->getEditor());
    EXPECT_EQ(m_effect, editor->getEffect());
    // With an editor the host still keeps its keys.
    EXPECT_EQ(0, Dispatch(effEditKeyDown, 'a', 65));
    EXPECT_EQ(0, Dispatch(effEditKeyUp, 'a', 65));
    EXPECT_EQ(0, Dispatch(effSetEditKnobMode, 0, 2));
    m_effect->setEditor(nullptr);
    EXPECT_EQ(0, m_record->flags & effFlagsHasEditor);
}

TEST_F(DispatcherTest, CloseDeletesThePlugIn)
{
    const int before = ChattyEffect::s_destroyed;
    EXPECT_EQ(1, Dispatch(effClose));
    EXPECT_EQ(before + 1, ChattyEffect::s_destroyed);
    // The dispatcher has already deleted the object; without this TearDown would delete it a
    // second time.
    m_effect = nullptr;
}

TEST_F(DispatcherTest, CallsToTheHostCarryTheirOpcodes)
{
    // Drops whatever was recorded since SetUp, so the positions used below count from the first
    // call made here.
    g_hostCalls.clear();
    EXPECT_EQ(&g_timeInfo, m_effect->getTimeInfo(kVstTempoValid));
    EXPECT_EQ(kVstProcessLevelRealtime, m_effect->getCurrentProcessLevel());
    char vendor[kVstMaxVendorStrLen] = {};
    EXPECT_TRUE(m_effect->getHostVendorString(vendor));
    EXPECT_STREQ("Test Vendor", vendor);
    VstEvents events = {};
    EXPECT_TRUE(m_effect->sendVstEventsToHost(&events));
    m_effect->hostVendorSpecific(666, 667, nullptr, 0.0f);
    m_effect->beginEdit(5);
    // Has two effects, both checked below: the plug-in's own setParameter runs, and the host is
    // told through audioMasterAutomate with the same index and value.
    m_effect->setParameterAutomated(5, 0.25f);
    m_effect->endEdit(5);
    EXPECT_EQ(2400, m_effect->getMasterVersion());

    const std::vector<VstInt32> expected = {audioMasterGetTime,     audioMasterGetCurrentProcessLevel,
                                            audioMasterGetVendorString, audioMasterProcessEvents,
                                            audioMasterVendorSpecific,  audioMasterBeginEdit,
                                            audioMasterAutomate,        audioMasterEndEdit,
                                            audioMasterVersion};
    // Must be an ASSERT: with fewer calls than expected, the loop and the fixed positions below
    // would read past the end of the vector.
    ASSERT_EQ(expected.size(), g_hostCalls.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], g_hostCalls[i].opcode) << i;
    EXPECT_EQ(kVstTempoValid, g_hostCalls[0].value);
    EXPECT_EQ(666, g_hostCalls[4].index);
    EXPECT_EQ(667, g_hostCalls[4].value);
    EXPECT_EQ(5, g_hostCalls[6].index);
    EXPECT_FLOAT_EQ(0.25f, g_hostCalls[6].opt);
    EXPECT_FLOAT_EQ(50.25f, m_effect->lastParameter);
}

TEST(CopyString, StopsAtTheLimitAndAlwaysTerminates)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // The limit counts characters without the terminator: 7 of the 8 letters are kept and the
    // terminator takes the last of the 8 bytes.
    AudioEffect::copyString(buffer, "Orvandel", 7);
    EXPECT_STREQ("Orvande", buffer);
    // A null source counts as an empty text, so the earlier content does not remain.
    AudioEffect::copyString(buffer, nullptr, 7);
    EXPECT_STREQ("", buffer);
    AudioEffect::copyString(buffer, "ab", 7);
    EXPECT_STREQ("ab", buffer);
}

} // namespace DispatcherTests_
