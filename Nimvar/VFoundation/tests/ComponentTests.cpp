/*
 * Checks how a component names itself, sets and sends parameter values, answers flag questions
 * through its parents and keeps the message lists that connect it to others. The tests drive small
 * subclasses: one holds a table of floats and logs the calls that reach it, the others keep
 * base-class answers or fix the three component flags. A message sent over a connection ends in
 * the receiver's SetParameterValue under the receiver's own parameter number, and in its
 * MessageSend log. The connection tests add mapped floats to both components before connecting
 * them through a message centre.
 */
#include "VFoundation/IComponent.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VMessageCenter.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ComponentTests_ {

namespace {

// A component with a table of named float parameters, children, and a log of
// what reaches SetParameterValue and MessageSend.
class TableComponent : public IComponent
{
public:
    // One logged MessageSend call. The types and the float are copied out, so the log does not
    // depend on the SValue references once the call has returned.
    struct Sent
    {
        int identifier;
        uint32_t firstType;
        float first;
        uint32_t secondType;
    };

    // Keeps name as a bare pointer, so the text must outlive the component; the tests pass
    // literals. There is one value per table name, starting at 0.
    TableComponent(const char* name, std::vector<std::string> names, bool indexed = false, int index = -1,
                   IComponent* parent = nullptr)
        : IComponent(nullptr, indexed, index), m_name(name), m_names(names), m_values(names.size(), 0.0f),
          m_parent(parent)
    {
    }

    int GetParameterCount() const override { return static_cast<int>(m_names.size()); }
    // Writes nothing for an empty table name or an index outside the table.
    void GetParameterName(int index, VString& name) const override
    {
        // Leaving name untouched for an empty entry is what lets the mapped float test see the
        // previous parameter's name repeated.
        if (InRange(index) && !m_names[static_cast<size_t>(index)].empty())
            name = m_names[static_cast<size_t>(index)].c_str();
    }
    float GetParameterValue(int index) const override
    {
        // Counted before the range check, so reads of unknown indexes show up too.
        ++m_reads;
        return InRange(index) ? m_values[static_cast<size_t>(index)] : 0.0f;
    }
    void SetParameterValue(int index, float value) override
    {
        // Logged before the range check, so a test can see that a refused index such as 4 or -1
        // was still passed on.
        m_sets.push_back(index);
        if (InRange(index))
            m_values[static_cast<size_t>(index)] = value;
    }
    int GetSubComponentCount() const override { return static_cast<int>(m_children.size()); }
    IComponent* GetSubComponent(int index) override
    {
        return index >= 0 && index < GetSubComponentCount() ? m_children[static_cast<size_t>(index)] : nullptr;
    }
    const char* GetComponentName() const override { return m_name; }
    IComponent* GetParentComponent() const override { return m_parent; }

    // Replaces the base class's sending with a log, so a change made here travels no further along
    // the component's own connections.
    void MessageSend(int32_t identifier, const SValue& first, const SValue& second) override
    {
        m_sent.push_back({identifier, first.Type(), first.ValueAsFloat(), second.Type()});
    }

    // Stores the pointer without retaining it, so the child must stay alive as long as it can be
    // reached from here.
    void Adopt(IComponent* child) { m_children.push_back(child); }
    // Sets up a starting value without an entry in m_sets. The index must lie inside the table.
    void SetValue(int index, float value) { m_values[static_cast<size_t>(index)] = value; }
    float Value(int index) const { return m_values[static_cast<size_t>(index)]; }
    // Opens the base class's connection table to the tests. They read entry i as the outlet of the
    // sendable message at position i: null when nothing was connected there, else an array of
    // VConnectionTuple.
    VObjectArray* Table() const { return m_pConnections; }

    // Indexes given to SetParameterValue, in call order, including those outside the table.
    std::vector<int> m_sets;
    std::vector<Sent> m_sent;
    // Mutable because GetParameterValue is const and still has to count.
    mutable int m_reads = 0;

private:
    // Tests the sign before callers cast to size_t, where -1 would become a huge index.
    bool InRange(int index) const { return index >= 0 && index < GetParameterCount(); }

    const char* m_name;
    std::vector<std::string> m_names;
    std::vector<float> m_values;
    // Not retained; the tests declare a parent before its children, so it is destroyed after them.
    IComponent* m_parent;
    std::vector<IComponent*> m_children;
};

// Keeps every default of the base class that is not abstract.
class BareComponent : public IComponent
{
public:
    // The parent is the sole link a flag question can climb; without one the base class has to
    // answer by itself.
    BareComponent(bool indexed, int index, IComponent* parent = nullptr)
        : IComponent(nullptr, indexed, index), m_parent(parent)
    {
    }
    void GetParameterName(int, VString&) const override {}
    float GetParameterValue(int) const override { return 0.0f; }
    void SetParameterValue(int, float) override {}
    int GetSubComponentCount() const override { return 0; }
    IComponent* GetSubComponent(int) override { return nullptr; }
    IComponent* GetParentComponent() const override { return m_parent; }

private:
    IComponent* m_parent;
};

// A root that answers its three component questions as told.
class FlaggedRoot : public BareComponent
{
public:
    // Has no parent and overrides all three questions, so a climb up the parent chain ends here
    // with known answers.
    FlaggedRoot(bool serializable, bool hostMappable, bool midiMappable)
        : BareComponent(false, -1), m_serializable(serializable), m_host(hostMappable), m_midi(midiMappable)
    {
    }
    bool IsComponentSerializable() const override { return m_serializable; }
    bool IsComponentHostMappable() const override { return m_host; }
    bool IsComponentMIDIMappable() const override { return m_midi; }

private:
    bool m_serializable, m_host, m_midi;
};

std::string LocalName(const IComponent& component)
{
    // Filled beforehand, so a GetLocalName that left the string alone would be caught instead of
    // passing as an empty name.
    VString name("stale");
    component.GetLocalName(name);
    return name.Buffer();
}

// ---- records, names and the component info

TEST(Component, ClassRecordsAreAbstractAndChainedToTheMessenger)
{
    EXPECT_STREQ("VMessenger", IComponent::TheClass()->Parent()->Name());
    EXPECT_STREQ("VObject", ComponentInfo::TheClass()->Parent()->Name());
    // An abstract class has a record but can make no instance, so the generic constructor answers
    // null.
    EXPECT_EQ(nullptr, IComponent::TheClass()->NewInstance());
    EXPECT_EQ(nullptr, ComponentInfo::TheClass()->NewInstance());

    BareComponent component(false, -1);
    EXPECT_STREQ("IComponent", component.ClassName());
    EXPECT_TRUE(component.IsKindOfClass(VMessenger::TheClass()));
    // BareComponent overrides neither of these two, so 0 and the empty text are the base class's
    // own answers.
    EXPECT_EQ(0, component.GetParameterCount());
    EXPECT_STREQ("", component.GetComponentName());
}

TEST(Component, LocalNameAddsTheIndexOnlyWhenIndexed)
{
    struct Case
    {
        const char* name;
        bool indexed;
        int index;
        const char* expected;
    };
    // The index is printed as given, even -1, and an unindexed component ignores it: an empty name
    // with index 7 gives an empty text, not [7].
    const Case cases[] = {
        {"Pad", true, 3, "Pad[3]"},
        {"", true, 0, "[0]"},
        {"Pad", false, 3, "Pad"},
        {"", false, 7, ""},
        {"Knob", true, -1, "Knob[-1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TableComponent component(c.name, {}, c.indexed, c.index);
        EXPECT_EQ(c.expected, LocalName(component));
        EXPECT_EQ(c.indexed, component.IsIndexed());
        EXPECT_EQ(c.index, component.GetIndex());
    }
    BareComponent bare(false, -1);
    EXPECT_EQ("", LocalName(bare)) << "the base name is empty";
    BareComponent bareIndexed(true, 0);
    EXPECT_EQ("[0]", LocalName(bareIndexed));
}

TEST(Component, InfoDescribesItsOwnComponentAndGoesWithIt)
{
    // Compared as a difference, so infos of components that live outside this test do not disturb
    // the count.
    const int liveBefore = ComponentInfo::TheClass()->LiveCount();
    // Made on the heap so that Release can destroy it, and its info with it, in the middle of the
    // test.
    TableComponent* component = new TableComponent("Pad", {}, true, 2);
    ComponentInfo* info = component->GetComponentInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(component, info->GetComponent());
    EXPECT_EQ(liveBefore + 1, ComponentInfo::TheClass()->LiveCount());
    VString name, description;
    info->GetLocalName(name);
    info->GetDescription(description);
    EXPECT_STREQ("Pad[2]", name.Buffer());
    EXPECT_STREQ("Pad[2]", description.Buffer());

    TableComponent other("Other", {});
    EXPECT_NE(info, other.GetComponentInfo()) << "never shared";
    component->Release();
    // Two infos existed beyond the start, one for each component. The first went with its
    // component, which leaves one; info must not be used from here on.
    EXPECT_EQ(liveBefore + 1, ComponentInfo::TheClass()->LiveCount()) << "only the other's is left";

    ComponentInfo orphan(nullptr);
    VString empty("stale");
    // Without a component the name is emptied, not left as it was.
    orphan.GetLocalName(empty);
    EXPECT_STREQ("", empty.Buffer());
}

// ---- values and defaults

TEST(Component, DefaultValueIsTheCurrentValueAtThatMoment)
{
    TableComponent component("C", {"a", "b"});
    component.SetValue(1, 0.3f);
    // No default is stored: the answer is 0.3 now and 0.8 after the value changes below, so a
    // caller who wants a fixed default must keep it itself.
    EXPECT_FLOAT_EQ(0.3f, component.GetDefaultParameterValue(1));
    component.SetValue(1, 0.8f);
    EXPECT_FLOAT_EQ(0.8f, component.GetDefaultParameterValue(1));
    EXPECT_FLOAT_EQ(0.0f, component.GetDefaultParameterValue(0));
    const int readsBefore = component.m_reads;
    // Index 5 is not filtered out by the base class; the question goes to GetParameterValue, which
    // answers 0 for it.
    EXPECT_FLOAT_EQ(0.0f, component.GetDefaultParameterValue(5)) << "the class's answer for an unknown index";
    EXPECT_FLOAT_EQ(0.0f, component.GetDefaultParameterValue(-1));
    // Indexes 5 and -1 each add one read, which gives the 2.
    EXPECT_EQ(readsBefore + 2, component.m_reads) << "each default asks for the value";
}

TEST(Component, SettingAndSendingNeedsADifferenceOfOneMillionthOrForce)
{
    // Setting and sending are expected separately, because a forced call with an unchanged value
    // sends without setting.
    struct Case
    {
        const char* what;
        float current;
        float value;
        bool force;
        bool sets;
        bool sends;
    };
    // The bound is inclusive: a difference of exactly this much counts as a change. The rows at
    // the bound have 0 on one side, so the subtraction is exact and rounding cannot push them
    // across it.
    const float kStep = 1e-6f;
    const Case cases[] = {
        {"equal, not forced", 0.5f, 0.5f, false, false, false},
        {"equal, forced: sends only", 0.5f, 0.5f, true, false, true},
        {"just below the step", 0.0f, 0.99e-6f, false, false, false},
        {"just below the step, forced", 0.0f, 0.99e-6f, true, false, true},
        {"exactly the step upwards", 0.0f, kStep, false, true, true},
        {"exactly the step downwards", kStep, 0.0f, false, true, true},
        {"a clear change", 0.25f, 0.75f, false, true, true},
        {"a clear change, forced: sends once", 0.25f, 0.75f, true, true, true},
        {"negative values", -0.5f, -0.25f, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableComponent component("C", {"p0", "p1"});
        // Goes around SetParameterValue, so the log holds just what the call under test adds.
        component.SetValue(1, c.current);
        component.SetParameterValueAndSend(1, c.value, c.force);
        EXPECT_EQ(c.sets ? std::vector<int>{1} : std::vector<int>{}, component.m_sets);
        EXPECT_FLOAT_EQ(c.sets ? c.value : c.current, component.Value(1));
        ASSERT_EQ(c.sends ? 1u : 0u, component.m_sent.size());
        if (c.sends) {
            EXPECT_EQ(1, component.m_sent[0].identifier);
            EXPECT_EQ(SValue::e_float, component.m_sent[0].firstType);
            // In the forced row just below the step, the stored value stays 0 while 0.99e-6 is
            // sent.
            EXPECT_FLOAT_EQ(c.value, component.m_sent[0].first) << "the new value is sent, even unset";
            EXPECT_EQ(SValue::e_unknown, component.m_sent[0].secondType);
        }
    }
}

TEST(Component, IndexOutsideTheTableIsTheClassesToRefuse)
{
    TableComponent component("C", {"p0"});
    // Parameters 4 and -1 both read as 0, so 1.0 counts as a change and goes on to
    // SetParameterValue, where the class drops it.
    component.SetParameterValueAndSend(4, 1.0f, false);
    component.SetParameterValueAndSend(-1, 1.0f, false);
    EXPECT_EQ((std::vector<int>{4, -1}), component.m_sets) << "passed on as given";
    EXPECT_FLOAT_EQ(0.0f, component.Value(0));
    EXPECT_FLOAT_EQ(0.0f, component.GetParameterValue(4));
}

TEST(Component, ReceivedMessageSetsTheParameterItNumbers)
{
    TableComponent component("C", {"a", "b", "c"});
    struct Case
    {
        const char* what;
        int identifier;
        SValue first;
        std::vector<float> after;
    };
    SValue text;
    text.SetValueToString(VString("0.5"));
    // One component lives through all rows, so their order matters. Parameter 0, for example,
    // rises to 1 in the bool row and stays there until the unknown value sets it back to 0.
    const Case cases[] = {
        {"integer 1 on parameter 2", 2, SValue(1), {0.0f, 0.0f, 1.0f}},
        {"the same value again", 2, SValue(1.0f), {0.0f, 0.0f, 1.0f}},
        {"a bool", 0, SValue(true), {1.0f, 0.0f, 1.0f}},
        {"a text", 1, text, {1.0f, 0.5f, 1.0f}},
        {"an unknown value reads as 0", 0, SValue(), {0.0f, 0.5f, 1.0f}},
        {"a number beyond the table", 7, SValue(0.25f), {0.0f, 0.5f, 1.0f}},
        {"a blank message's number", -1, SValue(0.25f), {0.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VMessage message(c.identifier, nullptr, c.first, SValue());
        // True means that the message was taken, not that a value changed; numbers 7 and -1 match
        // no parameter and still give true.
        EXPECT_TRUE(component.MessageReceive(&message)) << "taken in every case";
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.after[static_cast<size_t>(i)], component.Value(i)) << i;
    }
    EXPECT_FALSE(component.MessageReceive(nullptr));
}

// ---- flags and the component tree

TEST(Component, FlagsFollowTheParentChainAndAreFalseWithoutOne)
{
    // Has neither a parent nor an override, so each question ends at the base class's false.
    BareComponent orphan(false, -1);
    for (int index : {0, 5, -1}) {
        EXPECT_FALSE(orphan.IsParameterSerializable(index));
        EXPECT_FALSE(orphan.IsParameterHostMappable(index));
        EXPECT_FALSE(orphan.IsParameterMIDIMappable(index));
    }
    EXPECT_FALSE(orphan.IsComponentSerializable());
    EXPECT_FALSE(orphan.IsComponentHostMappable());
    EXPECT_FALSE(orphan.IsComponentMIDIMappable());

    const bool patterns[][3] = {{true, false, true}, {false, true, false}, {true, true, true}, {false, false, false}};
    for (const auto& p : patterns) {
        FlaggedRoot root(p[0], p[1], p[2]);
        BareComponent child(true, 0, &root);
        // Two levels deep, so the answer has to climb through child, which overrides none of the
        // flags, before it reaches root.
        BareComponent grandchild(true, 1, &child);
        const IComponent* descendants[] = {&child, &grandchild};
        for (const IComponent* c : descendants) {
            EXPECT_EQ(p[0], c->IsComponentSerializable());
            EXPECT_EQ(p[1], c->IsComponentHostMappable());
            EXPECT_EQ(p[2], c->IsComponentMIDIMappable());
            // The parameter questions give the component's answer whatever the index, so 99 and -1
            // need no such parameter to exist.
            for (int index : {0, 3, 99, -1}) {
                EXPECT_EQ(p[0], c->IsParameterSerializable(index));
                EXPECT_EQ(p[1], c->IsParameterHostMappable(index));
                EXPECT_EQ(p[2], c->IsParameterMIDIMappable(index));
            }
        }
    }
}

TEST(Component, SubComponentsAreReachedThroughTheClass)
{
    TableComponent root("Root", {});
    // Passing &root sets only the upward link; the Adopt calls below set the downward one. Both
    // have to be made for the tree to be walked in either direction.
    TableComponent padA("Pad", {"level"}, true, 0, &root);
    TableComponent padB("Pad", {"level"}, true, 1, &root);
    root.Adopt(&padA);
    root.Adopt(&padB);
    ASSERT_EQ(2, root.GetSubComponentCount());
    EXPECT_EQ(&padB, root.GetSubComponent(1));
    EXPECT_EQ(nullptr, root.GetSubComponent(2));
    EXPECT_EQ(nullptr, root.GetSubComponent(-1));
    EXPECT_EQ(&root, root.GetSubComponent(0)->GetParentComponent());
    EXPECT_EQ("Pad[1]", LocalName(*root.GetSubComponent(1)));
    EXPECT_EQ(nullptr, root.GetParentComponent());
    // Only a class with an object behind it (a control, the editor) names one.
    EXPECT_EQ(nullptr, root.GetObject());
}

// ---- mapped floats

TEST(ComponentMappedFloats, OneSharedMessagePerParameterAndNoDuplicatesOnRepeat)
{
    TableComponent component("C", {"Cutoff", "", "Drive"});
    // The second round must find the messages already there: the counts stay at 3 instead of
    // growing to 6.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        component.AddMappedFloats();
        ASSERT_EQ(3, component.GetReceivableMessageCount());
        ASSERT_EQ(3, component.GetSendableMessageCount());
        const char* names[] = {"Cutoff", "Cutoff", "Drive"}; // a parameter without a name keeps the previous one
        for (int i = 0; i < 3; ++i) {
            VMessage* message = component.GetReceivableMessage(i);
            ASSERT_NE(nullptr, message);
            EXPECT_EQ(message, component.GetSendableMessage(i)) << "one object in both lists";
            EXPECT_EQ(i, message->GetIdentifier());
            EXPECT_EQ(SValue::e_float, message->GetFirstValue().Type());
            EXPECT_FLOAT_EQ(0.0f, message->GetFirstValue().ValueAsFloat());
            EXPECT_EQ(SValue::e_unknown, message->GetSecondValue().Type());
            EXPECT_STREQ(names[i], message->GetName().Buffer());
            // The getters add no reference, so one count for each list is all there is.
            EXPECT_EQ(2u, message->RetainCount()) << "the two lists and no one else";
        }
    }

    TableComponent unnamedFirst("U", {"", "Second"});
    unnamedFirst.AddMappedFloats();
    // No earlier name exists to carry over, so the first message stays without one.
    EXPECT_FALSE(unnamedFirst.GetReceivableMessage(0)->HasName());
    EXPECT_STREQ("Second", unnamedFirst.GetReceivableMessage(1)->GetName().Buffer());

    BareComponent none(false, -1);
    none.AddMappedFloats();
    // Without parameters the lists are not even created, so callers have to expect null and not
    // just an empty list.
    EXPECT_EQ(nullptr, none.GetReceivableMessages());
    EXPECT_EQ(nullptr, none.GetSendableMessages());
}

TEST(ComponentMappedFloats, SingleFloatTakesTheReceivableAtItsOwnPosition)
{
    TableComponent component("C", {});
    component.AddMappedFloat(0, "Zero");
    component.AddMappedFloat(1, nullptr);
    // Messages were added in order 0, 1, so the receivable at position 1 is number 1 and both
    // lists share it.
    EXPECT_EQ(component.GetReceivableMessage(1), component.GetSendableMessage(1));
    EXPECT_FALSE(component.GetReceivableMessage(1)->HasName());

    // Out of order, the sendable list gets whatever stands at that position.
    TableComponent sparse("S", {});
    // Message 5 becomes the first receivable, at position 0. The sendable side then looks at
    // position 5, finds nothing and stores null, so its count is still 1.
    sparse.AddMappedFloat(5, "Five");
    ASSERT_EQ(1, sparse.GetReceivableMessageCount());
    EXPECT_EQ(5, sparse.GetReceivableMessage(0)->GetIdentifier());
    ASSERT_EQ(1, sparse.GetSendableMessageCount());
    EXPECT_EQ(nullptr, sparse.GetSendableMessage(0));
}

TEST(ComponentMappedFloats, TakingOverAnotherComponentsListsSharesThem)
{
    TableComponent source("Source", {"a", "b"});
    source.AddMappedFloats();
    TableComponent taker("Taker", {"x"});
    taker.AddMappedFloats();
    taker.AddMappedFloats(&source);
    // The lists themselves are shared, not copied, so a change made through one component shows in
    // the other. The taker's own x is no longer in them.
    EXPECT_EQ(source.GetReceivableMessages(), taker.GetReceivableMessages());
    EXPECT_EQ(source.GetSendableMessages(), taker.GetSendableMessages());
    EXPECT_EQ(2, taker.GetSendableMessageCount());

    TableComponent keeper("Keeper", {"k"});
    keeper.AddMappedFloats();
    VMessageArray* own = keeper.GetReceivableMessages();
    TableComponent empty("Empty", {});
    keeper.AddMappedFloats(&empty);
    EXPECT_EQ(own, keeper.GetReceivableMessages()) << "nothing to take: the own lists stay";
    keeper.AddMappedFloats(nullptr);
    EXPECT_EQ(own, keeper.GetReceivableMessages());
}

TEST(ComponentMappedFloats, RemovingOneFloatMovesTheLaterOnesAndTheirConnections)
{
    // Both live on the heap because the test follows the receiver's reference count, which has to
    // be back at 1 once the connections are gone.
    TableComponent* sender = new TableComponent("Sender", {"a", "b", "c"});
    TableComponent* receiver = new TableComponent("Receiver", {"x", "y", "z"});
    sender->AddMappedFloats();
    receiver->AddMappedFloats();
    VMessageCenter* centre = new VMessageCenter(1);
    // Connects the sender's outlet 2 to the receiver's parameter 0, so the removal below has a
    // connection behind it that must move.
    ASSERT_TRUE(centre->ConnectImmediate(sender, 2, nullptr, receiver, 0));
    // Kept by pointer, so the message can be recognised after its position changes from 2 to 1.
    VMessage* third = sender->GetSendableMessage(2);

    sender->RemoveMappedFloat(1);
    EXPECT_EQ(2, sender->GetReceivableMessageCount());
    EXPECT_EQ(2, sender->GetSendableMessageCount());
    EXPECT_EQ(third, sender->GetSendableMessage(1));
    EXPECT_EQ(third, sender->GetReceivableMessage(1));
    // The table had entries 0 to 2 and loses the middle one. Entry 0 was never connected and stays
    // null; the connection from outlet 2 now sits in entry 1.
    ASSERT_EQ(2, sender->Table()->Count());
    EXPECT_EQ(nullptr, sender->Table()->ObjectAtIndex(0));
    EXPECT_EQ(1, static_cast<VObjectArray*>(sender->Table()->ObjectAtIndex(1))->Count());

    sender->RemoveMappedFloat(9); // nothing there
    EXPECT_EQ(2, sender->GetSendableMessageCount());

    sender->RemoveMappedFloatsPreservingConnectionArrays();
    EXPECT_EQ(nullptr, sender->GetReceivableMessages());
    EXPECT_EQ(nullptr, sender->GetSendableMessages());
    ASSERT_NE(nullptr, sender->Table());
    // The outlet's array survives but is emptied, which is how the receiver gets its reference
    // back while the table stays.
    EXPECT_EQ(0, static_cast<VObjectArray*>(sender->Table()->ObjectAtIndex(1))->Count());
    EXPECT_EQ(1u, receiver->RetainCount());

    // The lists were dropped above and have to exist again before an outlet can be connected.
    sender->AddMappedFloats();
    ASSERT_TRUE(centre->ConnectImmediate(sender, 0, nullptr, receiver, 1));
    sender->RemoveMappedFloats();
    // Unlike the preserving variant, this one removes the table along with the lists and the
    // connections.
    EXPECT_EQ(nullptr, sender->Table());
    EXPECT_EQ(nullptr, sender->GetSendableMessages());
    EXPECT_EQ(1u, receiver->RetainCount());

    centre->Release();
    sender->Release();
    receiver->Release();
}

TEST(ComponentMappedFloats, ConnectedOutletSetsTheReceiversParameter)
{
    TableComponent* sender = new TableComponent("Sender", {"a"});
    TableComponent* receiver = new TableComponent("Receiver", {"x", "y", "z"});
    sender->AddMappedFloats();
    receiver->AddMappedFloats();
    VMessageCenter* centre = new VMessageCenter(1);
    ASSERT_TRUE(centre->ConnectImmediate(sender, 0, nullptr, receiver, 2));

    // The path is table, then outlet, then connection: entry 0 belongs to outlet 0, and its first
    // element is the tuple that points at the receiver.
    VObjectArray* outlet = static_cast<VObjectArray*>(sender->Table()->ObjectAtIndex(0));
    VConnectionTuple* connection = static_cast<VConnectionTuple*>(outlet->ObjectAtIndex(0));
    VMessage message(0, nullptr, SValue(0.3f), SValue());
    // Sent through the connection directly, because the sender's own MessageSend just logs here.
    EXPECT_TRUE(connection->MessageSend(&message));
    // The message carries number 0, but the connection was made to parameter 2, so that is the one
    // set. It held 0, so 0.3 counts as a change and is passed on as well.
    EXPECT_FLOAT_EQ(0.3f, receiver->Value(2));
    EXPECT_EQ((std::vector<int>{2}), receiver->m_sets);
    ASSERT_EQ(1u, receiver->m_sent.size()) << "the receiver passes the change on";
    EXPECT_EQ(2, receiver->m_sent[0].identifier);

    // Takes the connection down first, so the releases below drop the last references.
    sender->RemoveMappedFloats();
    centre->Release();
    sender->Release();
    receiver->Release();
}

} // namespace

} // namespace ComponentTests_
