/*
 * Checks a component that offers a MIDI part's controllers and keys as 262 numbered parameters: 0
 * to 133 are controllers, 134 to 261 are keys 0 to 127. A value given to a parameter passes
 * through that parameter's mode, is stored as a float, and is written to the part state as a
 * controller number or a key that is on or off. Only a changed value is sent as a message, which a
 * recording subclass catches. Messages received take the same way in, and bad indexes or values
 * must leave everything as it was.
 */
#include "VMusic/VMIDIPartState.h"
#include "VMusic/VMusicLibrary.h"

#include "VFoundation/VMessage.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace PartStateTests_ {

namespace {

// Records what the component sends (the library's messenger sends nothing).
class RecordingPartState : public VMIDIPartStateComponent
{
public:
    struct Sent
    {
        int identifier;
        uint32_t firstType;
        float first;
        uint32_t secondType;
    };
    // Takes the place of the real sending and keeps copies of the plain values, so the records do
    // not depend on how long the two arguments live.
    void MessageSend(int32_t identifier, const SValue& first, const SValue& second) override
    {
        m_sent.push_back({identifier, first.Type(), first.ValueAsFloat(), second.Type()});
    }
    std::vector<Sent> m_sent;
};

std::string Name(const IComponent& component, int index)
{
    // Starts with a text so that an index without a name must clear the string; leaving it
    // untouched would show up as "stale".
    VString name("stale");
    component.GetParameterName(index, name);
    return name.Buffer();
}

class PartState : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VMusic::InitializeLibrary(); }
};

TEST_F(PartState, ParametersAreNamedAfterControllersAndKeys)
{
    VMIDIPartStateComponent state;
    // 134 controllers and 128 keys.
    EXPECT_EQ(262, state.GetParameterCount());
    const struct
    {
        int index;
        const char* name;
    } cases[] = {
        {0, "Bank Select"}, {7, "Volume (coarse)"}, {20, "Controller 20"}, {127, "Poly operationVelocity"},
        {131, "PitchBend"}, {133, "PolyPress"},     {134, "note000"},       {200, "note066"},
        {261, "note127"},   {262, ""},              {-1, ""},               {100000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, Name(state, c.index)) << c.index;
    EXPECT_STREQ("MidiAutomation", state.GetComponentName());
    VString local;
    state.GetLocalName(local);
    EXPECT_STREQ("MidiAutomation", local.Buffer());
    // The component stands alone: no object behind it, no parent and no children.
    EXPECT_EQ(nullptr, state.GetObject());
    EXPECT_EQ(0, state.GetSubComponentCount());
    EXPECT_EQ(nullptr, state.GetSubComponent(0));
    EXPECT_EQ(nullptr, state.GetParentComponent());
    EXPECT_FALSE(state.IsParameterMIDIMappable(7));
}

TEST_F(PartState, EveryComponentSharesOneMessagePerParameter)
{
    VMIDIPartStateComponent first;
    VMIDIPartStateComponent second;
    // The lists are compared by address: both components must point to the same ones, not to equal
    // copies.
    EXPECT_EQ(first.GetReceivableMessages(), second.GetReceivableMessages());
    EXPECT_EQ(first.GetSendableMessages(), second.GetSendableMessages());
    ASSERT_EQ(262, first.GetSendableMessageCount());
    ASSERT_EQ(262, first.GetReceivableMessageCount());
    // The first controller, the pitch bend, the first key and the last key, which are the ends of
    // both ranges and the one parameter with its own default.
    for (int index : {0, 131, 134, 261}) {
        const VMessage* message = first.GetSendableMessage(index);
        ASSERT_NE(nullptr, message);
        EXPECT_EQ(message, first.GetReceivableMessage(index));
        EXPECT_EQ(index, message->GetIdentifier());
        EXPECT_EQ(SValue::e_float, message->GetFirstValue().Type());
        EXPECT_EQ(SValue::e_unknown, message->GetSecondValue().Type());
    }

    // The class tear-down drops the shared lists; a live component keeps its
    // own reference, and the next one makes them anew.
    VMIDIPartStateComponent::UninitializeClass();
    EXPECT_EQ("note066", Name(first, 200));
    VMIDIPartStateComponent third;
    EXPECT_EQ("note066", Name(third, 200));
    // The first component still holds the old list, so its address cannot have been used again and
    // different pointers really mean different lists.
    EXPECT_NE(first.GetSendableMessages(), third.GetSendableMessages());
}

TEST_F(PartState, StartsAtTheMIDIDefaults)
{
    VMIDIPartStateComponent state;
    for (int index = 0; index < 262; ++index) {
        // Pitch bend rests in the middle of its 14-bit range: 0.5 * 16383 = 8191.5, which is
        // stored as 8192.
        EXPECT_EQ(index == 131 ? 0.5f : 0.0f, state.GetParameterValue(index)) << index;
        // Keys toggle; everything else is plain.
        EXPECT_EQ(index >= 134, state.GetToggled(index)) << index;
    }
    const VMIDIPartState& part = state.GetPartState();
    EXPECT_EQ(8192, part.GetControllerValue(131));
    EXPECT_EQ(0, part.GetControllerValue(7));
    EXPECT_FALSE(part.GetNoteState(60));
    // Both change flags start out set, although nothing has been assigned yet.
    EXPECT_TRUE(part.ControllersChanged());
    EXPECT_TRUE(part.NotesChanged());
    EXPECT_EQ(8192, state.GetInitialPartState().GetControllerValue(131));
}

TEST_F(PartState, ControllerValuesAreNormalisedAndStoredBack)
{
    // Values are scaled from 1 to the maximum, not from 0: 64 becomes (64 - 1) / 126 = 0.5, and 0
    // and 1 both become 0. What is stored is computed back from the parameter over the full range,
    // so it can differ from the input: 32 gives 31 / 126, and that times 127 is 31.2, stored as
    // 31. For pitch bend, 8192 gives 8191 / 16382 = 0.5 and returns as 8192.
    const struct
    {
        int index;
        int16_t value;
        float parameter;
        int16_t stored;
    } cases[] = {
        {7, 64, 0.5f, 64},
        {7, 1, 0.0f, 0},
        {7, 0, 0.0f, 0},
        {7, 127, 1.0f, 127},
        {7, -5, 0.0f, 0},
        {7, 300, 1.0f, 127}, // beyond what MIDI carries: its largest value
        {74, 32, 31.0f / 126.0f, 31},
        {131, 16383, 1.0f, 16383},
        {131, 8192, 0.5f, 8192},
        {131, 0, 0.0f, 0},
        {131, 32767, 1.0f, 16383},
        {133, 64, 0.5f, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "SetCCValue(" << c.index << ", " << c.value << ")");
        VMIDIPartStateComponent state;
        state.SetCCValue(c.index, c.value);
        EXPECT_FLOAT_EQ(c.parameter, state.GetParameterValue(c.index));
        EXPECT_EQ(c.stored, state.GetPartState().GetControllerValue(c.index));
    }

    // Parameters 134 and up are keys, not controllers; nothing changes.
    for (int index : {134, 200, 261, 262, -1}) {
        // A recording component, so that a message sent for a refused index would be noticed as
        // well.
        RecordingPartState state;
        state.SetCCValue(index, 100);
        EXPECT_TRUE(state.m_sent.empty()) << index;
        EXPECT_EQ(0.0f, state.GetParameterValue(index));
    }
}

TEST_F(PartState, ModesShapeTheValueAndOnlyChangesAreSent)
{
    // Toggle compares each input with the one before, not with the stored value: in the held row
    // 0.6 flips it on, 0.9 is no new rise, 0.4 only falls, and 0.5 rises again and flips it off.
    // Switch gives 1 from 0.5 upwards. In the plain row 0.2500001 counts as unchanged and is not
    // sent; the value check there cannot tell it from 0.25, as EXPECT_FLOAT_EQ allows a few
    // rounding steps.
    const struct
    {
        const char* name;
        int index;
        VMIDIPartStateComponent::eMode mode;
        std::vector<float> inputs;
        std::vector<float> values;
        std::vector<bool> sent;
    } cases[] = {
        // Key 60: on, stays on, off.
        {"toggle key", 194, VMIDIPartStateComponent::kModeToggle, {1.0f, 0.0f, 1.0f}, {1, 1, 0}, {true, false, true}},
        // Only a rise through 0.5 flips it.
        {"toggle held", 194, VMIDIPartStateComponent::kModeToggle, {0.6f, 0.9f, 0.4f, 0.5f}, {1, 1, 1, 0},
         {true, false, false, true}},
        {"switch", 7, VMIDIPartStateComponent::kModeSwitch, {0.49f, 0.5f, 0.7f, 0.2f}, {0, 1, 1, 0},
         {false, true, false, true}},
        {"plain", 7, VMIDIPartStateComponent::kModePlain, {0.25f, 0.25f, 0.2500001f, 1.0f},
         {0.25f, 0.25f, 0.2500001f, 1.0f}, {true, false, false, true}},
        {"plain key", 200, VMIDIPartStateComponent::kModePlain, {0.3f, 0.0f}, {0.3f, 0.0f}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPartState state;
        state.SetMode(c.index, c.mode);
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "input " << i << ": " << c.inputs[i]);
            // Counted before each input, so every step is judged by its own message alone.
            const size_t before = state.m_sent.size();
            state.SetParameterValueAndSend(c.index, c.inputs[i]);
            EXPECT_FLOAT_EQ(c.values[i], state.GetParameterValue(c.index));
            // Has to stop on a mismatch, because back() below needs at least one record.
            ASSERT_EQ(before + (c.sent[i] ? 1 : 0), state.m_sent.size());
            if (c.sent[i]) {
                // The value after the mode, not the one given.
                EXPECT_EQ(c.index, state.m_sent.back().identifier);
                EXPECT_EQ(SValue::e_float, state.m_sent.back().firstType);
                EXPECT_FLOAT_EQ(c.values[i], state.m_sent.back().first);
                EXPECT_EQ(SValue::e_unknown, state.m_sent.back().secondType);
            }
            // A key is on for any value above 0, so 0.3 in plain mode is enough. Controllers store
            // the rounded value: 0.25 * 127 = 31.75 becomes 32.
            if (c.index >= 134) {
                EXPECT_EQ(c.values[i] > 0.0f, state.GetPartState().GetNoteState(c.index - 134));
            } else {
                EXPECT_EQ(std::lround(c.values[i] * 127.0f), state.GetPartState().GetControllerValue(c.index));
            }
        }
    }
}

TEST_F(PartState, ControllerValuesRoundHalfAwayFromZero)
{
    VMIDIPartStateComponent state;
    // The value is scaled by 127, or by 16383 for pitch bend, then rounded: 0.5 gives 63.5 and so
    // 64, 0.1 gives 12.7 and so 13. Values outside 0 to 1 end at the limits, and 1e30 must do so
    // before it is turned into a 16-bit number.
    const struct
    {
        int index;
        float value;
        int16_t stored;
    } cases[] = {
        {7, 0.5f, 64},           {7, 31.5f / 127.0f, 32}, {7, 0.1f, 13}, {131, 0.5f, 8192},
        {131, 1.0f, 16383},      {7, 2.0f, 127},          {7, -1.0f, 0}, {131, 1e30f, 16383},
    };
    for (const auto& c : cases) {
        state.SetParameterValue(c.index, c.value);
        EXPECT_EQ(c.stored, state.GetPartState().GetControllerValue(c.index)) << c.index << " " << c.value;
    }
}

TEST_F(PartState, IndexesOutsideTheParametersChangeNothing)
{
    RecordingPartState state;
    // Never touched, so it serves as the reference for the comparison at the end.
    const VMIDIPartStateComponent fresh;
    // Includes the first index past the end, a negative one as large as the whole count, and one
    // so large that scaling it to a byte offset could overflow 32 bits.
    for (int index : {262, 300, -1, -262, 1 << 30}) {
        SCOPED_TRACE(index);
        state.SetParameterValue(index, 1.0f);
        state.SetParameterValueAndSend(index, 1.0f);
        state.SetMode(index, VMIDIPartStateComponent::kModeSwitch);
        state.SetToggled(index, true);
        state.AddMappedFloat(index, "x", VMIDIPartStateComponent::kModeSwitch);
        EXPECT_EQ(0.0f, state.GetParameterValue(index));
        EXPECT_FALSE(state.GetToggled(index));
        EXPECT_EQ(VMIDIPartStateComponent::kModePlain, state.GetMode(index));
        EXPECT_EQ("", Name(state, index));
        VMessage message(index, nullptr, SValue(1.0f), SValue());
        // False means the message was not for this component.
        EXPECT_FALSE(state.MessageReceive(&message));
    }
    EXPECT_FALSE(state.MessageReceive(nullptr));
    EXPECT_TRUE(state.m_sent.empty());
    // Reads all valid parameters, so a bad index that was wrapped or clamped into the range would
    // be found wherever it landed.
    for (int index = 0; index < 262; ++index)
        EXPECT_EQ(fresh.GetParameterValue(index), state.GetParameterValue(index)) << index;
    for (int index = 0; index < 134; ++index)
        EXPECT_EQ(fresh.GetPartState().GetControllerValue(index), state.GetPartState().GetControllerValue(index));
}

TEST_F(PartState, MessagesForParametersSetThem)
{
    RecordingPartState state;
    // Carries an integer on purpose: it is converted to 1.0 and sets the controller to its full
    // 127.
    VMessage volume(7, nullptr, SValue(1), SValue());
    EXPECT_TRUE(state.MessageReceive(&volume));
    EXPECT_EQ(1.0f, state.GetParameterValue(7));
    EXPECT_EQ(127, state.GetPartState().GetControllerValue(7));
    // Keys start in toggle mode, so 1.0 switches key 194 - 134 = 60 on.
    VMessage key(194, nullptr, SValue(1.0f), SValue());
    EXPECT_TRUE(state.MessageReceive(&key));
    EXPECT_TRUE(state.GetPartState().GetNoteState(60));
    EXPECT_EQ(2u, state.m_sent.size());
    EXPECT_TRUE(state.MessageReceive(&key)) << "taken even when nothing changes";
    // The repeated 1.0 is no new rise, so the key stays on and nothing is sent.
    EXPECT_EQ(2u, state.m_sent.size());
}

TEST_F(PartState, ValuesThatAreNotNumbersAreIgnored)
{
    RecordingPartState state;
    // Starts from 0.5 so that ignoring a bad value can be told from resetting to 0. This is also
    // the one message counted at the end.
    state.SetParameterValueAndSend(7, 0.5f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        state.SetParameterValueAndSend(7, bad);
        // Key 60 in toggle mode: infinity is above 0.5 and would flip it if it were not turned
        // away first.
        state.SetParameterValueAndSend(194, bad);
    }
    EXPECT_EQ(0.5f, state.GetParameterValue(7));
    EXPECT_EQ(64, state.GetPartState().GetControllerValue(7));
    EXPECT_EQ(0.0f, state.GetParameterValue(194));
    EXPECT_EQ(1u, state.m_sent.size());
}

} // namespace

} // namespace PartStateTests_
