// The binding map: how each binding type turns source values into messages,
// where the messages go, the lists and their limits, host parameter names,
// effect renumbering, the host-parameter look-up, the document body, the
// hand-over of loaded sets, and the audio-thread paths that must not allocate.

#include "BindingTestSupport.h"
#include "HomeSandbox.h"

#include "AllocationCounter.h"
#include "AudioBlockFloatingPoint.h"

#include "editor/Options.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace BindingMapTests_ {

using bindingtest::MakeBinding;
using bindingtest::Seen;

namespace {

// Gives each test a fresh map connected to a message port, a current selection and a hand-back for
// replaced sets. Tests feed the map controller or host values and read what reached the synth
// through m_wiring, or inspect copies of the stored bindings through Names.
class BindingMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes are registered before the map exists, so documents can be read and written
        // in any test of the fixture.
        bindingtest::RegisterDocumentClasses();
        m_map.reset(new BindingMap(&m_wiring.port, &m_selection, &m_wiring.handBack));
    }

    BindingMap& Map() { return *m_map; }

    // Lists the names in the order CopyBindings delivers them, which lets a test check membership
    // and order in one comparison.
    std::vector<std::string> Names(const BindingMap& map)
    {
        BindingMap::BindingArray copies;
        map.CopyBindings(copies);
        std::vector<std::string> names;
        for (const Binding& binding : copies)
            names.push_back(binding.GetName().GetString());
        return names;
    }
    std::vector<std::string> Names() { return Names(Map()); }

    std::string HostName(int parameter)
    {
        char buffer[16];
        // The 'x' filling makes stray writes visible. A length of at most 7 puts the terminator
        // within the first 8 bytes, and bytes 8 to 15 must still be 'x' afterwards.
        std::memset(buffer, 'x', sizeof buffer);
        Map().GetHostParameterName(parameter, buffer);
        EXPECT_LE(std::strlen(buffer), 7u);
        for (size_t i = 8; i < sizeof buffer; ++i)
            EXPECT_EQ('x', buffer[i]) << "nothing beyond the host's 8 bytes";
        return buffer;
    }

    // The number of messages currently out of the pool. Equal counts before and after a call show
    // that a message taken from the pool has also gone back.
    int PooledMessages() { return m_wiring.port.GetPool(Message::TheClass())->UsedCount(); }

    // Members are destroyed in reverse order, so the map goes first, while the port, the selection
    // and the hand-back it points to still exist. The sandbox is made first and outlasts them all.
    sandbox::HomeSandbox m_sandbox;
    bindingtest::Wiring m_wiring;
    bindingtest::CurrentSelection m_selection;
    std::unique_ptr<BindingMap> m_map;
};

// A binding of the named type on host parameter 3, fed a series of values.
struct Feed
{
    float in;
    bool sends;
    // Checked only when sends is true; the rows that send nothing carry a 0 or another filler
    // here.
    float out;
};

struct ProcessingCase
{
    const char* label;
    Binding::EBindingType type;
    float min;
    float max;
    // The steps go to the same binding one after the other, so its remembered input carries over
    // from step to step.
    std::vector<Feed> steps;
};

} // namespace

TEST_F(BindingMapTest, EachTypeTurnsSourceValuesIntoMessages)
{
    // Latching gives max or min and ignores an input equal to the last one: 0.7 gives 1, a second
    // 0.7 nothing. It compares inputs, not results, so 0.3 after 0.0 sends 0 again. Trigger sends
    // at 1.0 but not at 0.99. The momentary rows alternate 1 and 0 even when the input repeats.
    // Continuous is min + input * (max - min), so 0.75 on -1 to 1 gives 0.5, and inputs outside 0
    // to 1 are limited. An unlisted type passes the value on, repeats included.
    const ProcessingCase kCases[] = {
        {"latching", Binding::e_latching, 0, 1, {{1.0f, true, 1.0f}, {1.0f, false, 0}, {0.0f, true, 0.0f}}},
        {"latching repeat", Binding::e_latching, 0, 1,
         {{0.7f, true, 1.0f}, {0.7f, false, 0}, {0.0f, true, 0.0f}, {0.3f, true, 0.0f}}},
        {"trigger", Binding::e_trigger, 0, 1, {{0.99f, false, 0}, {1.0f, true, 1.0f}, {0.5f, false, 0}}},
        {"momentary", Binding::e_momentary, 0, 1, {{1.0f, true, 1.0f}, {0.0f, true, 0.0f}, {1.0f, true, 1.0f}}},
        {"momentary twice", Binding::e_momentary, 0, 1, {{1.0f, true, 1.0f}, {1.0f, true, 0.0f}}},
        {"continuous", Binding::e_continuous, -1, 1,
         {{0.5f, true, 0.0f}, {0.0f, true, -1.0f}, {1.0f, true, 1.0f}, {0.75f, true, 0.5f}}},
        {"continuous out of range", Binding::e_continuous, 0, 1, {{1.5f, true, 1.0f}, {-3.0f, true, 0.0f}}},
        {"other type", static_cast<Binding::EBindingType>(9), 0, 1, {{0.25f, true, 0.25f}, {0.25f, true, 0.25f}}},
    };
    for (const ProcessingCase& c : kCases) {
        // The lists outlive a case, so they are emptied first; otherwise the previous binding on
        // parameter 3 would be there too.
        Map().RemoveAllBindings();
        Binding binding = MakeBinding(MessageType::e_setEngineGain, 2, "Synth 3", "Gain");
        binding.SetType(c.type);
        binding.SetMin(c.min);
        binding.SetMax(c.max);
        Map().AddHostBinding(3, binding);
        for (const Feed& step : c.steps) {
            // Taken before the value is fed, as the reference for the steps that send nothing.
            const int pooled = PooledMessages();
            Map().ProcessHostAutomation(3, step.in);
            const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
            ASSERT_EQ(step.sends ? 1u : 0u, sent.size()) << c.label << " fed " << step.in;
            if (!step.sends) {
                EXPECT_EQ(pooled, PooledMessages()) << c.label << ": no message taken when nothing is sent";
                continue;
            }
            EXPECT_EQ(MessageType::e_setEngineGain, sent[0].type);
            EXPECT_EQ(2, sent[0].indices[0]);
            EXPECT_EQ(step.out, sent[0].values[0].ValueAsFloat()) << c.label << " fed " << step.in;
            EXPECT_TRUE(sent[0].fromBinding) << c.label;
        }
    }
}

TEST_F(BindingMapTest, ControllerAt127ReachesExactlyMaxOnTheAudioThread)
{
    // The last two arguments choose value 1 as the slot that receives the input and put parameter
    // number 4 into value 0. The final check relies on this: the input may not overwrite the
    // number.
    Binding binding = MakeBinding(MessageType::e_setEngineParameter, 1, "Synth 2", "Pitch", 1, 4);
    binding.SetMin(-1.0f);
    binding.SetMax(1.0f);
    Map().AddMIDICCBinding(2, 7, binding);
    // As the owner scales a controller value, under the block's rounding toward -infinity.
    constexpr float kControllerScale = 0.007874016f;
    {
        // The special rounding applies only inside this block, so the checks below run in the
        // normal environment. The factor is about 1/127, and 127 times it may round to just under
        // 1 here; the result must still be exactly max. For 64 the input is about 0.5039, and -1 +
        // 2 * 0.5039 gives 0.0079.
        brontel::test::AudioThreadFloatingPoint environment;
        for (int value : {127, 0, 64})
            Map().ProcessMIDICC(2, 7, static_cast<float>(value) * kControllerScale);
    }
    const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(1.0f, sent[0].values[1].ValueAsFloat());
    EXPECT_EQ(-1.0f, sent[1].values[1].ValueAsFloat());
    EXPECT_NEAR(0.0079f, sent[2].values[1].ValueAsFloat(), 1e-4f);
    EXPECT_EQ(4, sent[0].values[0].ValueAsInt()) << "the parameter number stays";
}

TEST_F(BindingMapTest, TargetModeAddressesTheCurrentEngineAndPattern)
{
    // Has no selection to ask, for the case in which target mode is on but no current engine is
    // known.
    BindingMap withoutDelegate(&m_wiring.port, nullptr, &m_wiring.handBack);
    struct Case
    {
        BindingMap* map;
        bool targetMode;
        bool enterTargetMode;
        int engine, pad, layer, pattern;
    };
    // The prototype addresses engine 4, pad 3, layer 1 and pattern 9. With both flags set, engine
    // and pattern come from the selection (6 and 17), and pad and layer become 0. Without a
    // selection the map puts -2 in engine and pattern and leaves pad and layer. If either flag is
    // off, the prototype's own indices are sent.
    const Case kCases[] = {
        {m_map.get(), true, true, 6, 0, 0, 17},
        {&withoutDelegate, true, true, -2, 3, 1, -2},
        {m_map.get(), true, false, 4, 3, 1, 9},
        {m_map.get(), false, true, 4, 3, 1, 9},
    };
    for (const Case& c : kCases) {
        c.map->RemoveAllBindings();
        Binding binding = MakeBinding(MessageType::e_setStepVelocity, 4, "Synth 5", "Velocity");
        binding.GetMessagePrototype()->SetIndicies(4, 3, 1, 9, 2, 5);
        binding.SetTargetMode(c.targetMode);
        binding.SetEnterTargetMode(c.enterTargetMode);
        c.map->AddHostBinding(0, binding);
        c.map->ProcessHostAutomation(0, 0.5f);
        const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
        ASSERT_EQ(1u, sent.size());
        // Track 2 and step 5 are the same in all four cases: target mode does not touch them.
        const int expected[] = {c.engine, c.pad, c.layer, c.pattern, 2, 5};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(expected[i], sent[0].indices[i]) << "index " << i << ", target mode " << c.targetMode;
    }
}

TEST_F(BindingMapTest, EditorOnlyBindingsGoToTheEditor)
{
    // Editor messages take another way than synth messages: the synth queue must stay empty, and
    // the message shows up only once the editor's tick has delivered it. The trigger type needs
    // the full 1.0 to send.
    Binding undo = MakeBinding(MessageType::e_updateUndo, -1, "Global", "Undo");
    undo.SetType(Binding::e_trigger);
    undo.SetEditorOnly(true);
    Map().AddMIDICCBinding(0, 20, undo);
    Map().ProcessMIDICC(0, 20, 1.0f);
    EXPECT_TRUE(m_wiring.TakeSynthMessages().empty());
    m_wiring.EditorTick();
    ASSERT_EQ(1u, m_wiring.editor.messages.size());
    EXPECT_EQ(MessageType::e_updateUndo, m_wiring.editor.messages[0].type);
    EXPECT_TRUE(m_wiring.editor.messages[0].fromBinding);
}

TEST_F(BindingMapTest, BindingsWithoutPrototypeOrStufferAreSkipped)
{
    // A default binding has no message prototype. The next one has a prototype but no function to
    // put the input into it. The working one is added last, so skipping the first two must not end
    // the walk through the list.
    Binding bare;
    Binding noStuffer = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    noStuffer.SetMessageStuffer(nullptr);
    Binding working = MakeBinding(MessageType::e_setEnginePan, 0, "Synth 1", "Pan");
    for (Binding* binding : {&bare, &noStuffer, &working})
        Map().AddHostBinding(1, *binding);
    EXPECT_EQ(3u, Names().size()) << "stored all the same";
    const int pooled = PooledMessages();
    Map().ProcessHostAutomation(1, 0.5f);
    const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(MessageType::e_setEnginePan, sent[0].type);
    // Checked after the sent message was collected: a message taken for one of the skipped
    // bindings and not given back would raise the count.
    EXPECT_EQ(pooled, PooledMessages());
}

TEST_F(BindingMapTest, AnEmptyPoolDropsTheValueAndKeepsLastInput)
{
    Binding binding = MakeBinding(MessageType::e_muteEngine, 0, "Synth 1", "Mute", 3);
    // Latching is what makes the remembered input visible, since it ignores a value equal to the
    // last one.
    binding.SetType(Binding::e_latching);
    Map().AddHostBinding(2, binding);
    std::vector<Message*> taken;
    // Empties the pool by taking messages until it returns null, so the next value finds none to
    // send with.
    while (Message* message = m_wiring.port.GetMessage(Message::TheClass()))
        taken.push_back(message);
    Map().ProcessHostAutomation(2, 1.0f);
    for (Message* message : taken) {
        m_wiring.port.DisposeOfMessage(message);
        message->Release();
    }
    EXPECT_TRUE(m_wiring.TakeSynthMessages().empty());
    // The same 1.0 again, now with a full pool. Had the dropped value been stored as the last
    // input, latching would take this one as a repeat and send nothing.
    Map().ProcessHostAutomation(2, 1.0f);
    const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(1u, sent.size()) << "the dropped value did not count as processed";
    EXPECT_TRUE(sent[0].values[0].ValueAsBool());
}

TEST_F(BindingMapTest, AListHoldsEightAndAStoredTargetMoves)
{
    std::vector<Binding> bindings;
    // Nine different targets: the engine numbers wrap, so the ninth shares engine 0 with the
    // first, but its name differs and keeps it a target of its own.
    for (int i = 0; i < 9; ++i)
        bindings.push_back(MakeBinding(MessageType::e_setEngineGain, i % 8, "Synth", std::to_string(i).c_str()));
    for (Binding& binding : bindings)
        Map().AddMIDICCBinding(1, 10, binding);
    EXPECT_EQ(8u, Names().size());
    EXPECT_EQ(-1, bindings[8].GetMajorIndex()) << "the refused binding is not marked as stored";
    EXPECT_EQ(1, bindings[7].GetMajorIndex());
    EXPECT_EQ(10, bindings[7].GetMinorIndex());
    // Removing "3" frees one place, and the binding refused before now goes to the end of the
    // list.
    Map().RemoveBinding(bindings[3]);
    Map().AddMIDICCBinding(1, 10, bindings[8]);
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "4", "5", "6", "7", "8"}), Names());

    // Learning a bound target elsewhere moves it to the end of its new list.
    Binding again = MakeBinding(MessageType::e_setEngineGain, 1, "Synth", "1");
    Map().AddHostBinding(4, bindings[0]);
    // A separate binding object with the same type, engine, path and name as "1" counts as that
    // target, so "1" leaves the controller list. Controller lists are copied before host lists,
    // hence "0" and "1" at the end of the names.
    Map().AddHostBinding(4, again);
    EXPECT_FALSE(again.IsMIDI());
    EXPECT_EQ(4, again.GetMajorIndex());
    EXPECT_EQ(-1, again.GetMinorIndex());
    EXPECT_EQ((std::vector<std::string>{"2", "4", "5", "6", "7", "8", "0", "1"}), Names());
    EXPECT_EQ("Multi", HostName(4));

    // Learning it into a full list leaves the map without it.
    Binding moved = MakeBinding(MessageType::e_setEngineGain, 2, "Synth", "2");
    // Parameter 4 now holds "0", "1" and "4", and the controller list "2", "5", "6", "7" and "8".
    // Eight fillers then take every place on parameter 7.
    Map().AddHostBinding(4, bindings[4]);
    for (int i = 0; i < 8; ++i) {
        Binding filler = MakeBinding(MessageType::e_setEnginePan, i, "Synth", ("pan" + std::to_string(i)).c_str());
        Map().AddHostBinding(7, filler);
    }
    Map().AddHostBinding(7, moved);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "2"));
    EXPECT_TRUE(moved.IsMIDI()) << "the caller's binding is only marked when stored";
    // "2" was taken out of its old list before the full one refused it. That leaves 4 on the
    // controller, 3 on parameter 4 and 8 on parameter 7.
    EXPECT_EQ(15u, names.size());
}

TEST_F(BindingMapTest, RemovingAllKeepsTheHostValuesAndTheLock)
{
    // Parameters 0 and 31 are the two ends of the host range, so a clearing loop that touched the
    // values would show at either end.
    Map().SetVSTParameter(0, 0.25f);
    Map().SetVSTParameter(31, 0.75f);
    Map().SetBindingsLocked(true);
    Binding binding = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    Map().AddHostBinding(0, binding);
    Map().RemoveAllBindings();
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(0.25f, Map().GetVSTParameter(0));
    EXPECT_EQ(0.75f, Map().GetVSTParameter(31));
    EXPECT_TRUE(Map().IsBindingsLocked());
    EXPECT_EQ("None", HostName(0));
}

TEST_F(BindingMapTest, TheLockStartsFromThePreferences)
{
    // The option is read when a map is made. The fixture's map was built before the write and
    // starts unlocked; the one built after it starts locked.
    EXPECT_FALSE(Map().IsBindingsLocked());
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), true);
    BindingMap locked(&m_wiring.port, nullptr);
    EXPECT_TRUE(locked.IsBindingsLocked());
}

TEST_F(BindingMapTest, HostParameterNames)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* expected;
    };
    // A name has at most 7 characters. A path starting with "Synth" adds "S" and its number, or
    // "?" without one, and leaves 5 for the name. A digit at the end of the name is kept: "Macro
    // 2" becomes "Macr" and "2", and "Filter Env 12" becomes "Filt" and "2". Other paths add
    // nothing, and a lower-case "synth" counts as one of those.
    const Case kCases[] = {
        {"Transport", "Metronome Volume", "Metrono"}, {"Synth 3", "Macro 2", "S3Macr2"},
        {"Synth 1", "Gain", "S1Gain"},                {"Synth 2", "Cutoff", "S2Cutof"},
        {"Synth 8", "Filter Env 12", "S8Filt2"},      {"Synth", "Decay", "S?Decay"},
        {"Master", "Gain", "Gain"},                   {"synth 4", "Pan", "Pan"},
        {"Global", "", ""},
    };
    for (const Case& c : kCases) {
        Map().RemoveAllBindings();
        Binding binding = MakeBinding(MessageType::e_setEngineGain, 0, c.path, c.name);
        Map().AddHostBinding(6, binding);
        EXPECT_EQ(c.expected, HostName(6)) << c.path << " / " << c.name;
    }
    EXPECT_EQ("None", HostName(5));
    Binding second = MakeBinding(MessageType::e_setEnginePan, 0, "Synth 1", "Pan");
    // Two bindings on one parameter have no single name to show, so the host gets "Multi".
    Map().AddHostBinding(6, second);
    EXPECT_EQ("Multi", HostName(6));
    // One below and one above the valid range 0 to 31; both read like a parameter without
    // bindings.
    EXPECT_EQ("None", HostName(-1));
    EXPECT_EQ("None", HostName(32));
    // A null buffer must simply be ignored. Parameter 6 has bindings at this point, so there is a
    // name that would be written.
    Map().GetHostParameterName(6, nullptr);
}

TEST_F(BindingMapTest, EffectRenumberingTouchesOnlyTheReorderedChain)
{
    struct Target
    {
        MessageType::EMessageType type;
        int engine;
        int pad;
        int slot;
        int after;
    };
    // Slot 0 moved to slot 2 of engine 3's chain: new 0, 1, 2 were old 1, 2, 0.
    const Target kTargets[] = {
        {MessageType::e_setFXParameter, 3, -1, 0, 2}, {MessageType::e_setFXMix, 3, -1, 2, 1},
        {MessageType::e_setFXLevel, 3, -1, 1, 0},     {MessageType::e_setFXActive, 3, -1, 7, 7},
        {MessageType::e_setFXParameter, 4, -1, 0, 0}, {MessageType::e_setFXParameter, 3, 1, 0, 0},
        {MessageType::e_setEngineGain, 3, -1, 0, 0},  {MessageType::e_swapFXSlots, 3, -1, 0, 0},
    };
    int n = 0;
    for (const Target& target : kTargets) {
        Binding binding =
            MakeBinding(target.type, target.engine, "Synth", ("fx" + std::to_string(n)).c_str(), 1, target.slot);
        binding.GetMessagePrototype()->SetPadIndex(target.pad);
        // Half of the targets go to host lists and half to controller lists, so the renumbering
        // has to visit both kinds.
        n < 4 ? Map().AddHostBinding(static_cast<unsigned>(n), binding)
              : Map().AddMIDICCBinding(0, static_cast<unsigned>(n), binding);
        ++n;
    }
    // Without a table nothing may change. If this call altered a slot, the results after the real
    // table would be off.
    Map().UpdateEffectMessages(nullptr, 3, -1, -1);
    // Indexed by the new slot and holding the old one, so the map has to look up the old slot's
    // position: old 0 stands at position 2, old 2 at position 1 and old 1 at position 0.
    const int table[] = {1, 2, 0};
    Map().UpdateEffectMessages(table, 3, -1, -1);

    BindingMap::BindingArray copies;
    Map().CopyBindings(copies);
    ASSERT_EQ(8u, copies.size());
    for (const Binding& copy : copies) {
        // The copies come in map order, so the number after "fx" in the name leads back to the row
        // in kTargets.
        const int index = std::stoi(copy.GetName().GetString() + 2);
        EXPECT_EQ(kTargets[index].after, copy.GetMessagePrototype()->GetValue0().ValueAsInt()) << index;
    }
    // Processing sends the new slot.
    Map().ProcessHostAutomation(0, 0.5f);
    const std::vector<Seen> sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(2, sent[0].values[0].ValueAsInt());
}

TEST_F(BindingMapTest, HostParameterOfAnEditFollowsTheStufferRules)
{
    // Takes the binding by value, so the marks AddHostBinding sets on its argument land in this
    // copy and the temporaries below can be passed.
    auto bind = [&](unsigned parameter, Binding binding) { Map().AddHostBinding(parameter, binding); };
    // This binding receives its input in value 2, so both value 0 (7) and value 1 (3) belong to
    // its target and have to match.
    Binding byValue2 = MakeBinding(MessageType::e_setEngineParameter, 1, "Synth 2", "Depth", 2, 7);
    byValue2.GetMessagePrototype()->GetValue1().SetValueToInt(3);
    bind(0, byValue2);
    bind(2, MakeBinding(MessageType::e_setEngineParameter, 1, "Synth 2", "Decay", 1, 7));
    // Same target as the binding on parameter 5, but without the function that reads a value back
    // out of a message. The search has to pass over it.
    Binding noPopper = MakeBinding(MessageType::e_setEngineParameter, 1, "Synth 2", "Tone", 1, 9);
    noPopper.SetMessagePopper(nullptr);
    bind(3, noPopper);
    bind(5, MakeBinding(MessageType::e_setEngineParameter, 1, "Synth 2", "Tone", 1, 9));
    bind(8, MakeBinding(MessageType::e_setEngineGain, 1, "Synth 2", "Gain", 0));
    bind(9, MakeBinding(MessageType::e_muteEngine, 1, "Synth 2", "Mute", 3));

    struct Case
    {
        MessageType::EMessageType type;
        int engine;
        SValue value0, value1;
        int expected;
        float popped;
    };
    // The values in front of the input slot decide. Number 9 skips parameter 3 and finds 5. (7, 3)
    // fits parameters 0 and 2, and the lower one wins. With (7, 4) parameter 0 fails on its 3, so
    // 2 is found and 4 is read as the value. Number 8 is bound nowhere, and the last row asks for
    // another engine.
    const Case kCases[] = {
        {MessageType::e_setEngineParameter, 1, SValue(9), SValue(0.4f), 5, 0.4f},
        {MessageType::e_setEngineParameter, 1, SValue(7), SValue(3), 0, 0.0f},
        {MessageType::e_setEngineParameter, 1, SValue(7), SValue(4), 2, 4.0f},
        {MessageType::e_setEngineParameter, 1, SValue(8), SValue(0.5f), -1, 0.0f},
        {MessageType::e_setEngineGain, 1, SValue(0.3f), SValue(), 8, 0.3f},
        {MessageType::e_muteEngine, 1, SValue(true), SValue(), 9, 1.0f},
        {MessageType::e_setEngineGain, 2, SValue(0.3f), SValue(), -1, 0.0f},
    };
    for (const Case& c : kCases) {
        Message message;
        message.SetMessageType(c.type);
        message.SetIndicies(c.engine, -1, -1, -1, -1, -1);
        message.GetValue0() = c.value0;
        message.GetValue1() = c.value1;
        // The value read back for parameter 0 comes from this slot, which explains the 0.0
        // expected in the second row.
        message.GetValue2().SetValueToFloat(0.0f);
        Binding found;
        // found keeps its own reference, so ours can be released and the plain pointer stays
        // usable for the comparison below, which shows that the search filled this message instead
        // of putting another in its place.
        Message* scratch = Message::New();
        found.SetMessagePrototype(scratch);
        scratch->Release();
        const int parameter = Map().GetIndexOfHostBindingWithMatchingPrototype(&message, found);
        EXPECT_EQ(c.expected, parameter) << c.type << " " << c.value0.ValueAsFloat();
        if (parameter < 0)
            continue;
        EXPECT_FALSE(found.IsMIDI());
        EXPECT_EQ(parameter, found.GetMajorIndex());
        ASSERT_NE(nullptr, found.GetMessagePopper());
        EXPECT_EQ(c.popped, found.GetMessagePopper()(&message));
        EXPECT_EQ(scratch, found.GetMessagePrototype()) << "filled in place";
        EXPECT_TRUE(found.GetMessagePrototype()->MatchesOtherMessage(message));
    }
    Binding unused;
    EXPECT_EQ(-1, Map().GetIndexOfHostBindingWithMatchingPrototype(nullptr, unused));

    // The editor's form: same prototype type and indices and the same name, any path.
    Binding decay = MakeBinding(MessageType::e_setEngineParameter, 1, "Elsewhere", "Decay", 1, 99);
    EXPECT_EQ(2, Map().GetIndexOfHostBindingWithMatchingPrototype(decay));
    decay.SetName("Attack");
    EXPECT_EQ(-1, Map().GetIndexOfHostBindingWithMatchingPrototype(decay));
    EXPECT_EQ(-1, Map().GetIndexOfHostBindingWithMatchingPrototype(Binding()));
}

TEST_F(BindingMapTest, IndicesOutsideTheMapChangeNothing)
{
    Binding binding = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    // Each index is one past the last valid one: channels run to 15, controllers to 127 and host
    // parameters to 31. A refused binding keeps its initial marks, MIDI and major index -1.
    Map().AddMIDICCBinding(16, 0, binding);
    Map().AddMIDICCBinding(0, 128, binding);
    Map().AddHostBinding(32, binding);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(binding.IsMIDI());
    EXPECT_EQ(-1, binding.GetMajorIndex());

    // Writes outside the range are dropped and reads there give 0. The loop below shows that they
    // did not land on a neighbouring parameter either.
    Map().SetVSTParameter(32, 0.5f);
    Map().SetVSTParameter(-1, 0.5f);
    EXPECT_EQ(0.0f, Map().GetVSTParameter(32));
    EXPECT_EQ(0.0f, Map().GetVSTParameter(-1));
    for (int i = 0; i < BindingMap::kNumberOfHostParameters; ++i)
        EXPECT_EQ(0.0f, Map().GetVSTParameter(i));

    // The very last controller list. Values for channel 16, controller 128 and host parameter 32
    // must not reach it, while the exact address sends one message.
    Map().AddMIDICCBinding(15, 127, binding);
    Map().ProcessMIDICC(16, 127, 1.0f);
    Map().ProcessMIDICC(15, 128, 1.0f);
    Map().ProcessHostAutomation(32, 1.0f);
    EXPECT_TRUE(m_wiring.TakeSynthMessages().empty());
    Map().ProcessMIDICC(15, 127, 1.0f);
    EXPECT_EQ(1u, m_wiring.TakeSynthMessages().size());
}

TEST_F(BindingMapTest, AnEditedCopyUpdatesTheStoredBindingInPlace)
{
    Binding first = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    Binding second = MakeBinding(MessageType::e_setEnginePan, 0, "Synth 1", "Pan");
    Map().AddMIDICCBinding(3, 4, first);
    Map().AddMIDICCBinding(3, 4, second);

    BindingMap::BindingArray copies;
    Map().CopyBindings(copies);
    ASSERT_EQ(2u, copies.size());
    // The changed major index does not hinder the update: the stored binding is found by its
    // target, not by the indices in the copy, and it keeps its own 3 and 4.
    Binding edited = copies[0];
    edited.SetMin(0.5f);
    edited.SetType(Binding::e_latching);
    edited.SetMajorIndex(9);
    Map().UpdateMatchingBinding(edited);
    // Now marked as a host binding, the copy is looked for among the host lists only, where this
    // target is absent. So the max of 0 is not taken over, and 1 is expected below.
    edited.SetMIDI(false);
    edited.SetMax(0.0f);
    Map().UpdateMatchingBinding(edited); // a host binding's search finds nothing

    copies.clear();
    Map().CopyBindings(copies);
    ASSERT_EQ(2u, copies.size());
    EXPECT_STREQ("Gain", copies[0].GetName().GetString()) << "stays where it was";
    EXPECT_EQ(0.5f, copies[0].GetMin());
    EXPECT_EQ(1.0f, copies[0].GetMax());
    EXPECT_EQ(Binding::e_latching, copies[0].GetType());
    EXPECT_EQ(3, copies[0].GetMajorIndex()) << "keeps the list it is stored in";
    EXPECT_EQ(4, copies[0].GetMinorIndex());
}

TEST_F(BindingMapTest, CopiesComeInMapOrderWithPrototypesOfTheirOwn)
{
    Binding host = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "host0");
    Binding late = MakeBinding(MessageType::e_setEngineGain, 1, "Synth 2", "ch15");
    Binding early = MakeBinding(MessageType::e_setEngineGain, 2, "Synth 3", "ch0cc5");
    Binding later = MakeBinding(MessageType::e_setEngineGain, 3, "Synth 4", "ch0cc6");
    // Added out of order on purpose. The copies have to come by channel, then by controller, with
    // the host lists last, whatever the order of adding.
    Map().AddHostBinding(0, host);
    Map().AddMIDICCBinding(15, 0, late);
    Map().AddMIDICCBinding(0, 6, later);
    Map().AddMIDICCBinding(0, 5, early);

    // Starts with one default binding, named "Unbound", to show that CopyBindings adds to the
    // array and leaves its contents.
    BindingMap::BindingArray copies(1);
    Map().CopyBindings(copies);
    ASSERT_EQ(5u, copies.size()) << "appended, not replaced";
    EXPECT_STREQ("Unbound", copies[0].GetName().GetString());
    EXPECT_STREQ("ch0cc5", copies[1].GetName().GetString());
    EXPECT_STREQ("ch0cc6", copies[2].GetName().GetString());
    EXPECT_STREQ("ch15", copies[3].GetName().GetString());
    EXPECT_STREQ("host0", copies[4].GetName().GetString());
    EXPECT_NE(host.GetMessagePrototype(), copies[4].GetMessagePrototype());
    EXPECT_TRUE(copies[4] == host);

    BindingMap::BindingArray appended;
    // AppendBindings shares the prototypes, unlike CopyBindings, which gives each copy its own;
    // the last check compares the pointers. The second call appends the array to itself, so it
    // grows while it is being read: 5 entries become 10.
    Map().AppendBindings(copies, appended);
    Map().AppendBindings(appended, appended);
    ASSERT_EQ(10u, appended.size());
    EXPECT_EQ(copies[4].GetMessagePrototype(), appended[9].GetMessagePrototype());
}

// ---- the document body

namespace {

// Bindings on host parameter 5 and on channel 2, controller 7, and host value 5 at 0.25.
const char kGoldenDocument[] =
    R"golden(<root>
    <BindingMap name="BindingMap" HostBindingCount5="1" MIDI2CC7BindingCount="1">
        <VObjectArray name="HostParameters" count="32">
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0.25" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
            <VValue type="float" value="0" />
        </VObjectArray>
        <Binding name="Auto5Binding0" Min="0" Max="1" MIDI="false" MajorIndex="5" MinorIndex="-1" TargetMode="false" EnterTargetMode="false" EditorOnly="false">
            <FixedString name="Path" string="Transport" />
            <FixedString name="Name" string="Metronome Volume" />
            <VString name="MessageStuffer">Binding::StuffToValue0</VString>
            <VString name="MessagePopper">Binding::GetValueFromValue0</VString>
            <Message name="MessagePrototype" EngineIndex="-1" PadIndex="-1" LayerIndex="-1" PatternIndex="-1" TrackIndex="-1" StepIndex="-1">
                <VString name="Type">e_setMetronomeLevel</VString>
                <VValue name="MessageValue0" type="unknown" />
                <VValue name="MessageValue1" type="unknown" />
                <VValue name="MessageValue2" type="unknown" />
            </Message>
            <VString name="Type" string="Continuous" />
        </Binding>
        <Binding name="MIDI2CC7Binding0" Min="-1" Max="1" MIDI="true" MajorIndex="2" MinorIndex="7" TargetMode="true" EnterTargetMode="true" EditorOnly="false">
            <FixedString name="Path" string="Synth 3" />
            <FixedString name="Name" string="Decay (LFO 1)" />
            <VString name="MessageStuffer">Binding::StuffToValue2</VString>
            <VString name="MessagePopper">Binding::GetValueFromValue2</VString>
            <Message name="MessagePrototype" EngineIndex="2" PadIndex="-1" LayerIndex="-1" PatternIndex="-1" TrackIndex="-1" StepIndex="-1">
                <VString name="Type">e_setEngineParameter</VString>
                <VValue name="MessageValue0" type="int" value="12" />
                <VValue name="MessageValue1" type="int" value="1" />
                <VValue name="MessageValue2" type="unknown" />
            </Message>
            <VString name="Type" string="Latching" />
        </Binding>
    </BindingMap>
</root>
)golden";

// Drops each line break together with the spaces that follow it, so indentation does not count in
// the comparison. Spaces within a line stay and still have to agree.
std::string WithoutLineBreaks(std::string text)
{
    std::string flat;
    bool skipping = false;
    for (char c : text) {
        if (c == '\n') {
            skipping = true;
            continue;
        }
        if (skipping && c == ' ')
            continue;
        skipping = false;
        flat += c;
    }
    return flat;
}

} // namespace

TEST_F(BindingMapTest, GoldenDocumentReadsBackToTheSameLists)
{
    Binding metronome = MakeBinding(MessageType::e_setMetronomeLevel, -1, "Transport", "Metronome Volume");
    metronome.SetEnterTargetMode(false);
    Binding decay = MakeBinding(MessageType::e_setEngineParameter, 2, "Synth 3", "Decay (LFO 1)", 2, 12);
    decay.GetMessagePrototype()->GetValue1().SetValueToInt(1);
    decay.SetMin(-1.0f);
    decay.SetType(Binding::e_latching);
    decay.SetTargetMode(true);
    // The remembered input is not part of a document: neither this 0.6 nor the value processed
    // below appears in the text, and after reading it is 0.
    decay.SetLastInput(0.6f);
    Map().AddHostBinding(5, metronome);
    Map().AddMIDICCBinding(2, 7, decay);
    // Processing may not change the stored prototype. The input goes to value 2 of the message
    // that is sent, while the golden text still shows that value with type unknown.
    Map().ProcessMIDICC(2, 7, 1.0f);
    Map().SetVSTParameter(5, 0.25f);
    EXPECT_EQ(WithoutLineBreaks(kGoldenDocument), WithoutLineBreaks(bindingtest::SaveDocument(Map())));

    BindingMap read(&m_wiring.port, &m_selection, &m_wiring.handBack);
    ASSERT_TRUE(bindingtest::LoadDocument(read, kGoldenDocument));
    // Reading alone only prepares the new set; this call makes it the one that processes.
    read.InstallLoadedBindings();
    EXPECT_EQ(0.25f, read.GetVSTParameter(5));
    BindingMap::BindingArray expected;
    BindingMap::BindingArray copies;
    Map().CopyBindings(expected);
    read.CopyBindings(copies);
    ASSERT_EQ(2u, copies.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_TRUE(copies[i] == expected[i]) << i;
        EXPECT_EQ(expected[i].GetMin(), copies[i].GetMin());
        EXPECT_EQ(expected[i].GetType(), copies[i].GetType());
        EXPECT_EQ(expected[i].GetMajorIndex(), copies[i].GetMajorIndex());
        EXPECT_EQ(expected[i].GetTargetMode(), copies[i].GetTargetMode());
        EXPECT_EQ(expected[i].GetMessageStuffer(), copies[i].GetMessageStuffer());
        EXPECT_EQ(0.0f, copies[i].GetLastInput());
    }
    // Entry 0 is the controller binding, since controller lists are copied first. This checks the
    // fixed value 1 that belongs to its target.
    EXPECT_EQ(1, copies[0].GetMessagePrototype()->GetValue1().ValueAsInt());
    EXPECT_EQ("Metrono", [&] {
        char name[8];
        read.GetHostParameterName(5, name);
        return std::string(name);
    }());
    // Saving the map that was read gives the same text again, so a round trip through a document
    // loses and adds nothing.
    EXPECT_EQ(WithoutLineBreaks(kGoldenDocument), WithoutLineBreaks(bindingtest::SaveDocument(read)));
}

TEST_F(BindingMapTest, ADocumentListingABindingTwiceKeepsTheLastOneRead)
{
    // A template with two places: entry fills the first with the element's key and then the second
    // with the min value, which serves to tell the readings apart.
    const std::string binding =
        R"(<Binding name="%s" Min="%s"><FixedString name="Path" string="Synth 1" /><FixedString name="Name" string="Gain" />)"
        R"(<VString name="MessageStuffer">Binding::StuffToValue0</VString><Message name="MessagePrototype" EngineIndex="0">)"
        R"(<VString name="Type">e_setEngineGain</VString></Message></Binding>)";
    auto entry = [&](const char* key, const char* min) {
        std::string text = binding;
        text.replace(text.find("%s"), 2, key);
        text.replace(text.find("%s"), 2, min);
        return text;
    };
    // The same target in one list twice, then again in a MIDI list (read after every host list).
    const std::string document = "<root><BindingMap name=\"BindingMap\" HostBindingCount3=\"2\" "
                                 "MIDI0CC1BindingCount=\"1\" HostBindingCount1=\"1\">" +
                                 entry("MIDI0CC1Binding0", "0.4") + entry("Auto3Binding1", "0.2") +
                                 entry("Auto3Binding0", "0.1") + entry("Auto1Binding0", "0.3") +
                                 entry("Auto3Binding0", "0.9") + "</BindingMap></root>";
    // Lists are read by number, not by place in the text: parameter 1 (0.3), parameter 3 with its
    // entries 0 (0.1) and 1 (0.2), then the controller (0.4). Each reading moves the target to its
    // own list, so one binding with 0.4 remains.
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), document));
    Map().InstallLoadedBindings();
    BindingMap::BindingArray copies;
    Map().CopyBindings(copies);
    ASSERT_EQ(1u, copies.size());
    EXPECT_TRUE(copies[0].IsMIDI());
    EXPECT_EQ(0.4f, copies[0].GetMin());

    // Without the MIDI entry the host list's last reading wins, not the
    // repeated key (only the first element of a key counts).
    std::string hostOnly = document;
    // Spoils the name of the count attribute. Without a count the controller list is taken as
    // empty, although its element is still in the document, and 0.2 from parameter 3 becomes the
    // last reading.
    hostOnly.replace(hostOnly.find("MIDI0CC1BindingCount"), 4, "XXXX");
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), hostOnly));
    Map().InstallLoadedBindings();
    copies.clear();
    Map().CopyBindings(copies);
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ(3, copies[0].GetMajorIndex());
    EXPECT_EQ(0.2f, copies[0].GetMin());
}

TEST_F(BindingMapTest, HostileDocumentsAreReadChecked)
{
    std::string entries;
    for (int i = 0; i < 10; ++i)
        entries += "<Binding name=\"Auto2Binding" + std::to_string(i) +
                   "\"><FixedString name=\"Name\" string=\"n" + std::to_string(i) +
                   "\" /><Message name=\"MessagePrototype\"><VString name=\"Type\">e_setEngineGain</VString>"
                   "</Message></Binding>";
    // Apart from parameter 2 no list yields a binding: "1x" is no number, "Auto09Binding0" is not
    // the key for parameter 9, the element with the right key is a string, and channel 16 is past
    // the last one.
    const std::string document =
        "<root><BindingMap name=\"BindingMap\" HostBindingCount2=\"99999999999\" HostBindingCount4=\"1x\" "
        "HostBindingCount9=\"1\" MIDI16CC0BindingCount=\"1\">"
        "<VObjectArray name=\"HostParameters\" count=\"32\"><VValue type=\"float\" value=\"0.5x\" />"
        "<VValue type=\"float\" value=\"2.5\" /><VValue type=\"double\" value=\"-1\" />"
        "<VValue type=\"float\" value=\"nan\" /><VValue type=\"string\" value=\"0.5\" />"
        "<Other type=\"float\" value=\"0.5\" /><VValue type=\"int\" value=\"1\" />"
        "<VValue type=\"object\"><VValue name=\"value\" type=\"float\" value=\"1\" /></VValue>"
        "<VValue type=\"float\" value=\"0.125\" /></VObjectArray>" +
        entries +
        "<Binding name=\"Auto4Binding0\"><FixedString name=\"Name\" string=\"four\" /></Binding>"
        "<Binding name=\"Auto09Binding0\"><FixedString name=\"Name\" string=\"nine\" /></Binding>"
        "<VString name=\"Auto9Binding0\">not a binding</VString>"
        "<Binding name=\"MIDI16CC0Binding0\"><FixedString name=\"Name\" string=\"channel\" /></Binding>"
        "</BindingMap></root>";
    // Nonzero values everywhere first, so a parameter the document does not supply has to be set
    // to 0 by the load and cannot merely have stayed there.
    for (int i = 0; i < BindingMap::kNumberOfHostParameters; ++i)
        Map().SetVSTParameter(i, 0.5f);
    const int valuesMade = VValue::TheClass()->CreatedCount();
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), document));
    EXPECT_EQ(valuesMade, VValue::TheClass()->CreatedCount()) << "a document makes no value objects here";
    Map().InstallLoadedBindings();

    // By position: "0.5x" is no number, 2.5 is limited to 1, -1 to 0, and nan and the string give
    // 0. The element of another class takes no position, so the int 1 is number 5. The nested
    // object gives 0 and 0.125 is number 7.
    const float expected[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.125f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], Map().GetVSTParameter(i)) << i;
    for (int i = 8; i < BindingMap::kNumberOfHostParameters; ++i)
        EXPECT_EQ(0.0f, Map().GetVSTParameter(i)) << i;
    // A huge count is limited, not wrapped, and a list still takes only 8.
    EXPECT_EQ((std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}), Names());

    // Not a document at all: nothing changes.
    EXPECT_FALSE(bindingtest::LoadDocument(Map(), "<root><BindingMap"));
    Map().InstallLoadedBindings();
    EXPECT_EQ(8u, Names().size());
    EXPECT_EQ(1.0f, Map().GetVSTParameter(1));
}

// ---- loads, installs and the hand-over of replaced sets

TEST_F(BindingMapTest, ASaveBetweenALoadAndItsInstallWritesTheLoadedBindings)
{
    Binding old = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Old");
    Map().AddHostBinding(1, old);
    const std::string oldDocument = bindingtest::SaveDocument(Map());

    // A second map that only serves to produce a document different from the first: another
    // binding and another value on the same parameter 1.
    BindingMap other(&m_wiring.port, nullptr);
    Binding loaded = MakeBinding(MessageType::e_setEnginePan, 0, "Synth 1", "Loaded");
    other.AddHostBinding(1, loaded);
    other.SetVSTParameter(1, 0.5f);
    const std::string loadedDocument = bindingtest::SaveDocument(other);

    ASSERT_TRUE(bindingtest::LoadDocument(Map(), loadedDocument));
    // Between load and install, saving, names, host names and host values show the new set
    // already. Otherwise a save at this moment would write the state the user has just replaced.
    EXPECT_EQ(loadedDocument, bindingtest::SaveDocument(Map()));
    EXPECT_EQ((std::vector<std::string>{"Loaded"}), Names());
    EXPECT_EQ("S1Loade", HostName(1));
    EXPECT_EQ(0.5f, Map().GetVSTParameter(1));
    // The synth side still runs the old set until it installs the new one.
    Map().ProcessHostAutomation(1, 0.5f);
    std::vector<Seen> sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(MessageType::e_setEngineGain, sent[0].type);

    Map().InstallLoadedBindings();
    // The same input as before the install now gives the pan message, so the exchange happened in
    // InstallLoadedBindings and not earlier.
    Map().ProcessHostAutomation(1, 0.5f);
    sent = m_wiring.TakeSynthMessages();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(MessageType::e_setEnginePan, sent[0].type);
    EXPECT_EQ(loadedDocument, bindingtest::SaveDocument(Map()));

    // A second load before the install replaces the first one.
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), loadedDocument));
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), oldDocument));
    EXPECT_EQ((std::vector<std::string>{"Old"}), Names());
    Map().InstallLoadedBindings();
    EXPECT_EQ((std::vector<std::string>{"Old"}), Names());
    // The old document was saved before any host value was set, so 0 shows that the values of the
    // dropped first load are gone as well.
    EXPECT_EQ(0.0f, Map().GetVSTParameter(1));
}

TEST_F(BindingMapTest, ReplacedSetsGoBackToTheEditorThread)
{
    // Two loads before an install: the first set waits as the spare, so the
    // set the install replaces has nowhere to stay.
    const std::string empty = bindingtest::SaveDocument(Map());
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    // The second loaded set goes into use. The original one finds the spare's place taken and is
    // handed back, so one set is counted as returned but still alive until the editor's tick.
    Map().InstallLoadedBindings();
    EXPECT_EQ(1, m_wiring.handBack.returned.load());
    const int objectsBefore = VObject::TheClass()->LiveCount();
    m_wiring.EditorTick();
    EXPECT_EQ(objectsBefore - 1, VObject::TheClass()->LiveCount()) << "destroyed on the editor's tick";

    // While the hand-back fails the replaced set waits in the map: the synth
    // side tries again at its next call, and a load frees it on its own thread.
    m_wiring.handBack.refuse = true;
    const int objectsBeforeRefusal = VObject::TheClass()->LiveCount();
    // The first of these loads uses up the spare. The second finds none and makes a set, and the
    // set it pushes out becomes the spare again: one object more in total.
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    EXPECT_EQ(objectsBeforeRefusal + 1, VObject::TheClass()->LiveCount()) << "the spare filled, one set made";
    Map().InstallLoadedBindings();
    EXPECT_EQ(objectsBeforeRefusal + 1, VObject::TheClass()->LiveCount()) << "kept, not freed";
    Binding binding = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Waiting");
    BindingMap source(&m_wiring.port, nullptr);
    source.AddHostBinding(0, binding);
    const std::string document = bindingtest::SaveDocument(source);
    // Counted again because the source map and its binding have added objects since the last
    // count.
    const int objectsWithSource = VObject::TheClass()->LiveCount();
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), document));
    EXPECT_EQ(objectsWithSource, VObject::TheClass()->LiveCount())
        << "the spare loaded, the waiting set kept as the next spare";
    // The replaced set again finds the spare's place taken and the hand-back refusing, so it waits
    // in the map. The binding on parameter 0 works all the same, and the count of returned sets
    // stays at 1.
    Map().InstallLoadedBindings();
    Map().ProcessHostAutomation(0, 1.0f);
    EXPECT_EQ(1u, m_wiring.TakeSynthMessages().size());
    EXPECT_EQ(1, m_wiring.handBack.returned.load());
    m_wiring.handBack.refuse = false;
    Map().InstallLoadedBindings();
    EXPECT_EQ(2, m_wiring.handBack.returned.load()) << "tried again with nothing to install";
    m_wiring.EditorTick();
    EXPECT_EQ(objectsWithSource - 1, VObject::TheClass()->LiveCount());
}

TEST_F(BindingMapTest, LoadsReuseTheReplacedSet)
{
    // Sets the install replaced are kept for the next load: after the first
    // load nothing goes back to the editor and no set is made or freed.
    Binding gain = MakeBinding(MessageType::e_setEngineGain, 0, "Synth 1", "Gain");
    Binding pan = MakeBinding(MessageType::e_setEnginePan, 1, "Synth 2", "Pan");
    BindingMap source(&m_wiring.port, nullptr);
    source.AddHostBinding(0, gain);
    source.AddMIDICCBinding(2, 7, pan);
    const std::string full = bindingtest::SaveDocument(source);
    source.RemoveAllBindings();
    source.AddHostBinding(5, pan);
    const std::string other = bindingtest::SaveDocument(source);
    source.RemoveAllBindings();
    const std::string empty = bindingtest::SaveDocument(source);

    // The first load has to make a set, and the install keeps the replaced one as the spare. From
    // here on the two take turns, so the object count taken next must not change any more.
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), full));
    Map().InstallLoadedBindings();
    m_wiring.EditorTick();
    const int objects = VObject::TheClass()->LiveCount();
    // A reused set holds only what its own document named, whatever it held before.
    const std::string documents[] = {other, full, empty, full, other, full};
    for (const std::string& document : documents) {
        ASSERT_TRUE(bindingtest::LoadDocument(Map(), document));
        EXPECT_EQ(objects, VObject::TheClass()->LiveCount()) << "the spare was loaded";
        Map().InstallLoadedBindings();
        m_wiring.EditorTick();
        EXPECT_EQ(document, bindingtest::SaveDocument(Map()));
        Map().ProcessHostAutomation(5, 1.0f);
        Map().ProcessHostAutomation(0, 1.0f);
        Map().ProcessMIDICC(2, 7, 1.0f);
        // All three addresses are fed each time: the full document answers on parameter 0 and on
        // the controller, the other one on parameter 5 alone, the empty one nowhere. A leftover
        // binding would raise the number.
        EXPECT_EQ(document == empty ? 0u : document == other ? 1u : 2u, m_wiring.TakeSynthMessages().size());
    }
    EXPECT_EQ(0, m_wiring.handBack.returned.load());
    EXPECT_EQ(objects, VObject::TheClass()->LiveCount());
}

TEST_F(BindingMapTest, WithoutAMemoryDelegateLoadsKeepOneReplacedSet)
{
    BindingMap map(&m_wiring.port, nullptr);
    const std::string empty = bindingtest::SaveDocument(map);
    // Counted before the first load. Round one makes a set and keeps the replaced one; rounds two
    // and three reuse what is kept, so the total ends one higher instead of three.
    const int objectsBefore = VObject::TheClass()->LiveCount();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bindingtest::LoadDocument(map, empty));
        map.InstallLoadedBindings();
    }
    EXPECT_EQ(objectsBefore + 1, VObject::TheClass()->LiveCount()) << "one replaced set is kept for the next load";
}

TEST_F(BindingMapTest, AudioThreadPathsNeitherAllocateNorFree)
{
    // Everything that needs memory is prepared before the counting starts: the bindings, the
    // edited copy, the message and the document. What is counted then comes from the map's own
    // calls.
    std::vector<Binding> bindings;
    for (int i = 0; i < 8; ++i)
        bindings.push_back(MakeBinding(MessageType::e_setFXParameter, 3, "Synth 4", std::to_string(i).c_str(), 1, 0));
    Binding learnt = MakeBinding(MessageType::e_setEngineGain, 3, "Synth 4", "Gain");
    learnt.SetType(Binding::e_momentary);
    Binding edited(learnt);
    edited.SetMIDI(false);
    edited.SetMin(-0.5f);
    Message edit;
    edit.SetMessageType(MessageType::e_setEngineGain);
    edit.SetIndicies(3, -1, -1, -1, -1, -1);
    Binding found;
    const int table[] = {2, 0, 1};
    const std::string empty = bindingtest::SaveDocument(Map());
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));

    const unsigned violations = VObject::ForbiddenThreadViolationCount();
    // Names the current thread as one that may not create objects, so the test thread stands in
    // for the audio thread. The mark is lifted for the two loads, which may create a set, and put
    // back afterwards.
    VObject::SetForbiddenObjectCreationThreadID(reinterpret_cast<void*>(pthread_self()));
    brontel::test::AllocationCounter counter;
    // The replaced set becomes the spare.
    Map().InstallLoadedBindings();
    const long keptAllocations = counter.Count();
    const long keptFrees = counter.FreeCount();
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    // Two loads: the spare is full, so the next install hands the replaced set back.
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    ASSERT_TRUE(bindingtest::LoadDocument(Map(), empty));
    VObject::SetForbiddenObjectCreationThreadID(reinterpret_cast<void*>(pthread_self()));
    brontel::test::AllocationCounter afterLoads;
    Map().InstallLoadedBindings();
    // Eight bindings fill the controller list. learnt goes to parameter 7, then to the full list,
    // which refuses it after its old place is gone, and then to parameter 7 again. So adding,
    // refusing and moving are all covered by the count.
    for (Binding& binding : bindings)
        Map().AddMIDICCBinding(4, 74, binding);
    Map().AddHostBinding(7, learnt);
    Map().AddMIDICCBinding(4, 74, learnt);
    Map().AddHostBinding(7, learnt);
    for (float value : {0.0f, 0.5f, 1.0f})
        Map().ProcessMIDICC(4, 74, value);
    Map().ProcessHostAutomation(7, 1.0f);
    // edited is marked as a host binding and so matches learnt on parameter 7. Its min of -0.5
    // shows up in found below, which proves that the search read the updated binding.
    Map().UpdateMatchingBinding(edited);
    Map().UpdateEffectMessages(table, 3, -1, -1);
    const int parameter = Map().GetIndexOfHostBindingWithMatchingPrototype(&edit, found);
    Map().RemoveBinding(bindings[2]);
    Map().HuntDownAndKillPreviousBindings(learnt);
    Map().RemoveAllBindings();
    // Both counts are read before the checks, which may allocate themselves.
    const long allocations = afterLoads.Count();
    const long frees = afterLoads.FreeCount();
    VObject::SetForbiddenObjectCreationThreadID(nullptr);

    EXPECT_EQ(0, keptAllocations);
    EXPECT_EQ(0, keptFrees);
    EXPECT_EQ(0, allocations);
    EXPECT_EQ(0, frees);
    EXPECT_EQ(violations, VObject::ForbiddenThreadViolationCount()) << "no object made";
    EXPECT_EQ(7, parameter);
    EXPECT_EQ(-0.5f, found.GetMin());
    // The one set handed back comes from the install after the two loads; the first install kept
    // its replaced set as the spare.
    EXPECT_EQ(1, m_wiring.handBack.returned.load());
    // Three controller values for eight bindings, and one message from parameter 7. Emptying the
    // map afterwards does not take back messages already sent.
    EXPECT_EQ(3u * 8u + 1u, m_wiring.TakeSynthMessages().size());
}

} // namespace BindingMapTests_
