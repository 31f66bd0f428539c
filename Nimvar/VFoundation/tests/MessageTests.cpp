/*
 * Exercises messages, the message lists of a messenger, its table of connections per outlet, and
 * delivery through a single connection record. Two helper classes make the results visible: a
 * messenger that exposes its table and logs arrivals, and a delayer that logs what it is asked to
 * queue. Ownership is checked through reference counts, so the order of releases is part of what
 * the tests assert. A connection record holds both sender and receiver, while the sender's table
 * holds the record; the tests therefore empty the table before releasing the sender. The recycling
 * test changes static state of the record class and ends by tearing it down again.
 */
#include "VFoundation/VMessage.h"
#include "VFoundation/VMessageCenter.h"
#include "VFoundation/VMessenger.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace MessageTests_ {

namespace {

// A messenger whose connection table the tests can read, and that records
// what arrives at its inlets.
class InspectedMessenger : public VMessenger
{
public:
    // The answer is what MessageReceive returns, so passing false gives a receiver that refuses
    // whatever it is sent.
    explicit InspectedMessenger(bool answer = true) : m_answer(answer) {}

    VObjectArray* Table() const { return m_pConnections; }
    // Returns -1 for a missing table, so that it can be told apart from a table that exists with
    // no entries.
    int TableCount() const { return m_pConnections != nullptr ? m_pConnections->Count() : -1; }
    VConnectionArray* Connections(int outlet) const
    {
        if (m_pConnections == nullptr)
            return nullptr;
        // An entry is null for an outlet that was never connected, and the cast keeps it null. The
        // cast is unchecked and relies on the table holding nothing but connection lists.
        return static_cast<VConnectionArray*>(m_pConnections->ObjectAtIndex(outlet));
    }
    // Here -1 covers both a missing table and a null entry, while 0 means that a list exists but
    // holds no records. Tests that must separate the first two cases check TableCount as well.
    int ConnectionCount(int outlet) const
    {
        VConnectionArray* connections = Connections(outlet);
        return connections != nullptr ? connections->Count() : -1;
    }

    // Notes the identifier and value at once instead of keeping the pointer. The identifier is the
    // inlet number only while the call lasts, so a later look at the message would show the
    // sender's own number again.
    bool MessageReceive(VMessage* message) override
    {
        m_received.push_back(message->GetIdentifier());
        m_values.push_back(message->GetFirstValue().ValueAsFloat());
        return m_answer;
    }

    // Gives n sendable and n receivable messages.
    void AddMessages(int n)
    {
        // Identifiers restart at 0 on each call. After AddMessages(3) and AddMessages(2) the
        // identifiers run 0, 1, 2, 0, 1 while the positions run 0 to 4, so tests must address
        // messages by position.
        for (int i = 0; i < n; ++i) {
            VMessage* message = new VMessage(i, nullptr, SValue(0.0f), SValue());
            AddSendableMessage(message);
            AddReceivableMessage(message);
            // The count goes from 1 to 3 through the two adds. This release gives up the local
            // share and leaves the two lists as owners.
            message->Release();
        }
    }

    // Both vectors grow together in MessageReceive, so the same index in each describes the same
    // arrival.
    std::vector<int> m_received;
    std::vector<float> m_values;

private:
    bool m_answer;
};

// A delayer that notes what it is asked to queue.
class RecordingDelayer : public VCommandDelayer
{
public:
    // Queues nothing and delivers nothing; it only claims success. The receiver is noted as a
    // plain pointer without a reference, so it adds nothing to the counts the tests compare. The
    // identifier has to be read here because it goes back to the sender's number after the call.
    bool MessageDelay(VMessenger* receiver, VMessage* message) override
    {
        m_receivers.push_back(receiver);
        m_identifiers.push_back(message->GetIdentifier());
        return true;
    }
    VCriticalSection* GetCriticalSection() override { return nullptr; }

    std::vector<VMessenger*> m_receivers;
    std::vector<int> m_identifiers;
};

// The VString is a temporary that is gone before the value is returned, so the result has to carry
// the text by itself.
SValue StringValue(const char* text)
{
    SValue value;
    value.SetValueToString(VString(text));
    return value;
}

// ---- messages

TEST(Message, BlankMessageHasNoNameNoNumberAndUnknownValues)
{
    VMessage* message = VMessage::New();
    EXPECT_STREQ("VMessage", message->ClassName());
    EXPECT_FALSE(message->HasName());
    EXPECT_TRUE(message->GetName().IsEmpty());
    EXPECT_EQ(-1, message->GetIdentifier());
    EXPECT_EQ(SValue::e_unknown, message->GetFirstValue().Type());
    EXPECT_EQ(SValue::e_unknown, message->GetSecondValue().Type());
    message->Release();

    // Goes through the class registry by name instead of VMessage::New. The identifier of -1 shows
    // that this route yields the same blank state.
    VObject* byName = VClass::ClassForClassName("VMessage")->NewInstance();
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(-1, static_cast<VMessage*>(byName)->GetIdentifier());
    byName->Release();
}

TEST(Message, FullConstructorCopiesValuesAndNamesOnlyWithText)
{
    SValue first = StringValue("text");
    VMessage named(3, "Gain", first, SValue(2));
    // Changing the source afterwards is what proves the copy: if the message referred to the
    // caller's value, it would now read as the integer 9 and not as "text".
    first.SetValueToInt(9);
    EXPECT_TRUE(named.HasName());
    EXPECT_STREQ("Gain", named.GetName().Buffer());
    EXPECT_EQ(3, named.GetIdentifier());
    EXPECT_STREQ("text", named.GetFirstValue().ValueAsString().Buffer());
    EXPECT_EQ(2, named.GetSecondValue().ValueAsInt());

    // Empty text and a null pointer are both treated as having no name, and GetName stays usable
    // in either case.
    VMessage empty(1, "", SValue(1.0f), SValue());
    EXPECT_FALSE(empty.HasName());
    VMessage null(1, nullptr, SValue(1.0f), SValue());
    EXPECT_FALSE(null.HasName());
    EXPECT_TRUE(null.GetName().IsEmpty());
}

TEST(Message, CopiesCarryNumberAndValuesButNeverTheName)
{
    VMessage original(7, "Cutoff", SValue(0.25f), SValue(true));

    // Copy hands its caller a reference of its own, which is given up below.
    VMessage* copy = original.Copy();
    EXPECT_STREQ("VMessage", copy->ClassName());
    EXPECT_FALSE(copy->HasName());
    EXPECT_EQ(7, copy->GetIdentifier());
    EXPECT_FLOAT_EQ(0.25f, copy->GetFirstValue().ValueAsFloat());
    EXPECT_EQ(SValue::e_bool, copy->GetSecondValue().Type());
    copy->Release();

    VMessage constructed(original);
    EXPECT_FALSE(constructed.HasName());
    EXPECT_EQ(7, constructed.GetIdentifier());

    // The target starts with a name so that an assignment which touched it would show. The
    // identifier goes from 1 to 7 and the first value becomes a float, but "Kept" stays.
    VMessage target(1, "Kept", SValue(), SValue());
    target = original;
    EXPECT_STREQ("Kept", target.GetName().Buffer()) << "assignment leaves the name";
    EXPECT_EQ(7, target.GetIdentifier());
    EXPECT_EQ(SValue::e_float, target.GetFirstValue().Type());

    // Clear goes back to the blank state of identifier -1 and two unknown values, with the name as
    // the one exception.
    target.Clear();
    EXPECT_STREQ("Kept", target.GetName().Buffer()) << "clearing leaves the name";
    EXPECT_EQ(-1, target.GetIdentifier());
    EXPECT_EQ(SValue::e_unknown, target.GetFirstValue().Type());
    EXPECT_EQ(SValue::e_unknown, target.GetSecondValue().Type());
}

// Matches wants both pairs of types to be equal and ignores the values. Receivable is looser, but
// in one direction only: an unknown in the argument is accepted, an unknown in the message being
// asked is not a wildcard. For (float, int) asked about (float, unknown), Matches is false and
// Receivable is true; for (unknown, unknown) asked about (float, unknown), both are false.
TEST(Message, MatchingComparesBothTypesAndReceivingAcceptsUnknowns)
{
    struct Case
    {
        const char* what;
        SValue mineFirst, mineSecond, otherFirst, otherSecond;
        bool matches, receivable;
    };
    // The literal picks the type: 1.0f makes a float, 1 an integer, true a bool, and no argument
    // an unknown. Dropping a suffix here would change what a row tests.
    const Case cases[] = {
        {"same types, different values", SValue(1.0f), SValue(1), SValue(9.0f), SValue(5), true, true},
        {"unknowns are receivable by anything", SValue(1.0f), SValue(1), SValue(), SValue(), false, true},
        {"unknown second only", SValue(1.0f), SValue(1), SValue(2.0f), SValue(), false, true},
        {"float not receivable by int", SValue(1), SValue(), SValue(1.0f), SValue(), false, false},
        {"second value of another type", SValue(1), SValue(true), SValue(2), SValue(3), false, false},
        {"two unknown messages", SValue(), SValue(), SValue(), SValue(), true, true},
        {"blank receiver refuses typed values", SValue(), SValue(), SValue(1.0f), SValue(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VMessage mine(0, nullptr, c.mineFirst, c.mineSecond);
        VMessage other(1, nullptr, c.otherFirst, c.otherSecond);
        EXPECT_EQ(c.matches, mine.Matches(&other));
        EXPECT_EQ(c.receivable, mine.Receivable(&other));
    }
    // A null argument is answered with false, even by a blank message that would accept another
    // blank one.
    VMessage any;
    EXPECT_FALSE(any.Matches(nullptr));
    EXPECT_FALSE(any.Receivable(nullptr));
}

// ---- message lists

TEST(Messenger, LookupsOutsideTheListsAnswerNull)
{
    VMessenger* messenger = VMessenger::New();
    EXPECT_STREQ("VMessenger", messenger->ClassName());
    // Index 0 belongs in this loop because the messenger has no lists yet, so even the first
    // position must answer null.
    for (int index : {-1, 0, 1}) {
        EXPECT_EQ(nullptr, messenger->GetReceivableMessage(index));
        EXPECT_EQ(nullptr, messenger->GetSendableMessage(index));
    }
    EXPECT_EQ(nullptr, messenger->GetReceivableMessages());
    EXPECT_EQ(nullptr, messenger->GetSendableMessages());
    EXPECT_EQ(0, messenger->GetReceivableMessageCount());
    EXPECT_EQ(0, messenger->GetSendableMessageCount());
    EXPECT_FALSE(messenger->RemoveReceivableMessage(0));
    EXPECT_FALSE(messenger->RemoveSendableMessage(0));

    VMessage* message = new VMessage(0, "Only", SValue(0.0f), SValue());
    EXPECT_TRUE(messenger->AddReceivableMessage(message));
    EXPECT_TRUE(messenger->AddSendableMessage(message));
    // One share is the test's own and one belongs to each of the two lists.
    EXPECT_EQ(3u, message->RetainCount());
    // With one entry only position 0 is valid. Position 1 checks the boundary just past the end,
    // and 2 lies clear of it.
    for (int index : {-1, 1, 2}) {
        EXPECT_EQ(nullptr, messenger->GetReceivableMessage(index)) << index;
        EXPECT_EQ(nullptr, messenger->GetSendableMessage(index)) << index;
    }
    EXPECT_EQ(message, messenger->GetReceivableMessage(0));
    EXPECT_EQ(message, messenger->GetSendableMessage(0));
    EXPECT_EQ(1, messenger->GetReceivableMessageCount());
    EXPECT_EQ(1, messenger->GetSendableMessageCount());

    EXPECT_FALSE(messenger->RemoveReceivableMessage(1));
    EXPECT_TRUE(messenger->RemoveReceivableMessage(0));
    EXPECT_EQ(0, messenger->GetReceivableMessageCount());
    EXPECT_NE(nullptr, messenger->GetReceivableMessages()) << "an emptied list stays";
    // Removing a single message empties the list but keeps the list object; this call drops the
    // object too, which is why the getter answers null afterwards.
    EXPECT_TRUE(messenger->RemoveReceivableMessages());
    EXPECT_EQ(nullptr, messenger->GetReceivableMessages());
    // The sendable list still holds the message at this point, so its count falls from 2 to 1 only
    // if the messenger releases that list on destruction.
    messenger->Release();
    EXPECT_EQ(1u, message->RetainCount());
    message->Release();
}

TEST(Messenger, ListsHandedOverAreSharedNotCopied)
{
    VMessenger* first = VMessenger::New();
    VMessenger* second = VMessenger::New();
    VMessage* message = new VMessage(0, "Shared", SValue(0.0f), SValue());
    first->AddReceivableMessage(message);
    first->AddSendableMessage(message);
    // These pointers are borrowed. The counts checked below are therefore the messengers' shares
    // alone.
    VMessageArray* receivable = first->GetReceivableMessages();
    VMessageArray* sendable = first->GetSendableMessages();

    // The second messenger takes the list object itself and adds a reference, giving one share per
    // messenger.
    EXPECT_TRUE(second->AddReceivableMessages(receivable));
    EXPECT_TRUE(second->AddSendableMessages(sendable));
    EXPECT_EQ(receivable, second->GetReceivableMessages());
    EXPECT_EQ(sendable, second->GetSendableMessages());
    EXPECT_EQ(2u, receivable->RetainCount());

    // A change through one messenger shows in the other.
    second->RemoveReceivableMessage(0);
    // The removal went through the second messenger, yet the first one sees an empty list, because
    // there is only one list between them.
    EXPECT_EQ(0, first->GetReceivableMessageCount());
    EXPECT_TRUE(second->AddReceivableMessages(receivable)) << "the same list again changes nothing";
    EXPECT_EQ(2u, receivable->RetainCount());
    // Passing null is a valid way to let go: the second messenger gives up its share and the first
    // remains the sole owner.
    EXPECT_TRUE(second->AddSendableMessages(nullptr));
    EXPECT_EQ(nullptr, second->GetSendableMessages());
    EXPECT_EQ(1u, sendable->RetainCount());

    second->Release();
    EXPECT_EQ(1u, receivable->RetainCount());
    first->Release();
    message->Release();
}

TEST(Messenger, BaseMessengerTakesNoMessages)
{
    VMessenger messenger;
    VMessage message(0, nullptr, SValue(1.0f), SValue());
    EXPECT_FALSE(messenger.MessageReceive(&message));
    // There is no list and no table to send through, so these two sends pass simply by returning.
    // The second form takes the values directly instead of a message object.
    messenger.MessageSend(&message);
    messenger.MessageSend(0, SValue(1.0f), SValue());
}

TEST(Messenger, NameIsMadeOnFirstUseOrShared)
{
    VMessenger* messenger = VMessenger::New();
    // Reading the name of an unnamed messenger gives empty text without creating a string, as the
    // null pointer on the next check shows.
    EXPECT_STREQ("", messenger->GetMessengerName());
    EXPECT_EQ(nullptr, messenger->GetMessengerNamePtr());
    messenger->SetMessengerName("Pad");
    EXPECT_STREQ("Pad", messenger->GetMessengerName());
    // Null text is stored as empty text and does not need a check by the caller.
    messenger->SetMessengerName(nullptr);
    EXPECT_STREQ("", messenger->GetMessengerName());

    VString* shared = VString::NewString("Shared");
    messenger->SetMessengerNamePtr(shared);
    EXPECT_EQ(shared, messenger->GetMessengerNamePtr());
    // The messenger retains the string it is given, so the count is the test's share plus the
    // messenger's.
    EXPECT_EQ(2u, shared->RetainCount());
    messenger->SetMessengerName("Renamed");
    EXPECT_STREQ("Renamed", shared->Buffer()) << "the text goes into the held string";
    // A null pointer drops the held string altogether, after which the name reads as empty again.
    messenger->SetMessengerNamePtr(nullptr);
    EXPECT_EQ(1u, shared->RetainCount());
    EXPECT_STREQ("", messenger->GetMessengerName());
    shared->Release();
    messenger->Release();
}

// ---- connections

TEST(MessengerConnections, ConnectingAFarOutletGrowsTheTableWithEmptyEntries)
{
    InspectedMessenger* sender = new InspectedMessenger();
    InspectedMessenger* receiver = new InspectedMessenger();
    RecordingDelayer delayer;

    // Outlets index the table directly, so reaching outlet 5 takes entries 0 to 5, six in all. The
    // five before it stay null and no lists are made for them.
    VObjectRef<VConnectionTuple> record = sender->AddConnection(5, receiver, 2, &delayer);
    ASSERT_NE(nullptr, record.Get());
    ASSERT_EQ(6, sender->TableCount());
    for (int outlet = 0; outlet < 5; ++outlet)
        EXPECT_EQ(nullptr, sender->Connections(outlet)) << outlet;
    ASSERT_EQ(1, sender->ConnectionCount(5));
    EXPECT_EQ(record.Get(), sender->Connections(5)->ObjectAtIndex(0));
    EXPECT_EQ(sender, record->GetSender());
    EXPECT_EQ(5, record->GetOutlet());
    EXPECT_EQ(receiver, record->GetReceiver());
    EXPECT_EQ(2, record->GetInlet());
    EXPECT_EQ(&delayer, record->GetDelayer());
    EXPECT_EQ(2u, record->RetainCount()) << "the list's and the caller's";
    EXPECT_EQ(2u, receiver->RetainCount()) << "a connection holds its receiver";

    // A negative outlet gives back a null record and must leave the table as it was.
    EXPECT_EQ(nullptr, sender->AddConnection(-1, receiver, 0, nullptr).Get());
    EXPECT_EQ(6, sender->TableCount());

    sender->RemoveAllConnections();
    EXPECT_EQ(-1, sender->TableCount());
    EXPECT_EQ(1u, record->RetainCount()) << "only the caller's reference is left";
    // The record outlives the table through this reference and keeps holding sender and receiver
    // until it goes. The two counts can fall to 1 only after this step.
    record.Exchange(nullptr);
    EXPECT_EQ(1u, receiver->RetainCount());
    EXPECT_EQ(1u, sender->RetainCount());
    sender->Release();
    receiver->Release();
}

TEST(MessengerConnections, RemovingTakesTheNewestMatchAndIgnoresTheDelayer)
{
    InspectedMessenger* sender = new InspectedMessenger();
    InspectedMessenger* receiver = new InspectedMessenger();
    InspectedMessenger* other = new InspectedMessenger();
    RecordingDelayer delayer;

    // The list now reads older, unrelated, newer. Two records agree on receiver and inlet, and the
    // one between them shows whether the search skips what does not match.
    VObjectRef<VConnectionTuple> older = sender->AddConnection(0, receiver, 1, nullptr);
    VObjectRef<VConnectionTuple> unrelated = sender->AddConnection(0, other, 1, nullptr);
    VObjectRef<VConnectionTuple> newer = sender->AddConnection(0, receiver, 1, nullptr);

    // Each of these four calls differs from a stored connection in one respect and must come back
    // empty without disturbing the list.
    EXPECT_EQ(nullptr, sender->RemoveConnection(0, receiver, 2, nullptr).Get()) << "other inlet";
    EXPECT_EQ(nullptr, sender->RemoveConnection(1, receiver, 1, nullptr).Get()) << "outlet beyond the table";
    EXPECT_EQ(nullptr, sender->RemoveConnection(-1, receiver, 1, nullptr).Get());
    EXPECT_EQ(nullptr, receiver->RemoveConnection(0, receiver, 1, nullptr).Get()) << "no table";

    // The records were added without a delayer, yet passing one still finds a match. The search
    // takes index 2, the newest, and leaves older and unrelated in their order.
    VObjectRef<VConnectionTuple> removed = sender->RemoveConnection(0, receiver, 1, &delayer);
    EXPECT_EQ(newer.Get(), removed.Get());
    ASSERT_EQ(2, sender->ConnectionCount(0));
    EXPECT_EQ(older.Get(), sender->Connections(0)->ObjectAtIndex(0));
    EXPECT_EQ(unrelated.Get(), sender->Connections(0)->ObjectAtIndex(1));
    EXPECT_EQ(older.Get(), sender->RemoveConnection(0, receiver, 1, nullptr).Get());
    EXPECT_EQ(nullptr, sender->RemoveConnection(0, receiver, 1, nullptr).Get());

    sender->RemoveAllConnections();
    // The loop goes over addresses so that it clears the references themselves and not copies.
    // Both newer and removed hold the same record, and both must let go before the receiver's
    // count can return to 1.
    for (VObjectRef<VConnectionTuple>* ref : {&older, &unrelated, &newer, &removed})
        ref->Exchange(nullptr);
    EXPECT_EQ(1u, receiver->RetainCount());
    sender->Release();
    receiver->Release();
    other->Release();
}

TEST(MessengerConnections, RemovingAnOutletMovesTheLaterOutletsDown)
{
    InspectedMessenger* sender = new InspectedMessenger();
    InspectedMessenger* receiver = new InspectedMessenger();
    sender->AddMessages(3);
    // The returned reference is dropped at once, leaving the table as the record's owner.
    sender->AddConnection(0, receiver, 0, nullptr);
    sender->AddConnection(1, receiver, 1, nullptr);
    VObjectRef<VConnectionTuple> third = sender->AddConnection(2, receiver, 2, nullptr);
    VMessage* lastMessage = sender->GetSendableMessage(2);

    // Messages and table entries are matched by position, so taking out position 1 must shift
    // both. Message 2 becomes message 1, and its connections have to move with it or they would
    // fire for the wrong outlet.
    EXPECT_TRUE(sender->RemoveSendableMessage(1));
    EXPECT_EQ(2, sender->GetSendableMessageCount());
    EXPECT_EQ(lastMessage, sender->GetSendableMessage(1));
    ASSERT_EQ(2, sender->TableCount());
    ASSERT_EQ(1, sender->ConnectionCount(1));
    EXPECT_EQ(third.Get(), sender->Connections(1)->ObjectAtIndex(0)) << "outlet 2's connections are now outlet 1's";

    // An outlet without a table entry has nothing to move.
    sender->AddMessages(2);
    EXPECT_EQ(4, sender->GetSendableMessageCount());
    // There are four messages but only two table entries, so position 3 has a message to remove
    // and no connections; the table must keep its size.
    EXPECT_TRUE(sender->RemoveSendableMessage(3));
    EXPECT_EQ(2, sender->TableCount());
    EXPECT_FALSE(sender->RemoveSendableMessage(7));

    // Without a table only the message list counts.
    InspectedMessenger* plain = new InspectedMessenger();
    plain->AddMessages(2);
    EXPECT_TRUE(plain->RemoveSendableMessage(0));
    // One of the two messages is already gone, which makes position 1 out of range.
    EXPECT_FALSE(plain->RemoveSendableMessage(1));

    sender->RemoveAllConnections();
    third.Exchange(nullptr);
    sender->Release();
    receiver->Release();
    plain->Release();
}

TEST(MessengerConnections, RemovingAllMessagesPreservesOrDropsTheTable)
{
    for (bool preserve : {true, false}) {
        SCOPED_TRACE(preserve ? "preserve" : "drop");
        InspectedMessenger* sender = new InspectedMessenger();
        InspectedMessenger* receiver = new InspectedMessenger();
        sender->AddMessages(3);
        sender->AddConnection(0, receiver, 0, nullptr);
        // Outlet 1 is left unconnected on purpose. The table becomes list, null, list, and the
        // preserve case checks that this shape survives.
        sender->AddConnection(2, receiver, 1, nullptr);
        sender->AddConnection(2, receiver, 2, nullptr);
        // Kept for comparison by address, to tell an emptied list from a newly made one.
        VConnectionArray* outletTwo = sender->Connections(2);

        EXPECT_TRUE(sender->RemoveAllMessages(preserve));
        EXPECT_EQ(nullptr, sender->GetSendableMessages());
        EXPECT_EQ(nullptr, sender->GetReceivableMessages());
        if (preserve) {
            ASSERT_EQ(3, sender->TableCount());
            EXPECT_EQ(0, sender->ConnectionCount(0));
            EXPECT_EQ(nullptr, sender->Connections(1)) << "empty entries stay empty";
            EXPECT_EQ(outletTwo, sender->Connections(2)) << "the same list, emptied";
            EXPECT_EQ(0, sender->ConnectionCount(2));
        } else {
            EXPECT_EQ(-1, sender->TableCount());
        }
        // Three records each held the receiver, so the count was 4. It must be back at 1 in both
        // modes, since preserving keeps the lists but not the records in them.
        EXPECT_EQ(1u, receiver->RetainCount()) << "the connections are gone either way";
        // In the drop case the table is already gone, so this also checks that a repeated removal
        // does no harm.
        sender->RemoveAllConnections();
        sender->Release();
        receiver->Release();
    }
}

TEST(MessengerConnections, MinimumTableSizeFillsMissingOrEmptyEntriesOnce)
{
    InspectedMessenger* messenger = new InspectedMessenger();
    messenger->SetMinConnectionsArraySize(0);
    EXPECT_EQ(-1, messenger->TableCount()) << "0 makes nothing";

    messenger->SetMinConnectionsArraySize(3);
    ASSERT_EQ(3, messenger->TableCount());
    std::vector<VConnectionArray*> lists;
    // Unlike a far connection, which leaves null entries behind, a minimum size puts an empty list
    // in each position, made with a grow size of 16.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(nullptr, messenger->Connections(i));
        EXPECT_EQ(0, messenger->ConnectionCount(i));
        EXPECT_EQ(16, messenger->Connections(i)->GetGrowSize());
        lists.push_back(messenger->Connections(i));
    }
    messenger->SetMinConnectionsArraySize(3);
    // The size is a lower bound: asking for 2 when there are 3 neither shrinks the table nor
    // replaces its lists.
    messenger->SetMinConnectionsArraySize(2);
    ASSERT_EQ(3, messenger->TableCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lists[static_cast<size_t>(i)], messenger->Connections(i)) << "unchanged";

    // A table made by a far connection gets its empty entries filled.
    InspectedMessenger* receiver = new InspectedMessenger();
    InspectedMessenger* sparse = new InspectedMessenger();
    sparse->AddConnection(1, receiver, 0, nullptr);
    VConnectionArray* kept = sparse->Connections(1);
    // The table was null, list. Growing it to 4 must fill entry 0 as well as the new 2 and 3,
    // while entry 1 keeps its list and its record.
    sparse->SetMinConnectionsArraySize(4);
    ASSERT_EQ(4, sparse->TableCount());
    EXPECT_NE(nullptr, sparse->Connections(0));
    EXPECT_EQ(kept, sparse->Connections(1));
    EXPECT_EQ(1, sparse->ConnectionCount(1));
    EXPECT_NE(nullptr, sparse->Connections(3));

    sparse->RemoveAllConnections();
    sparse->Release();
    receiver->Release();
    // This messenger has only empty lists, so no record refers back to it and a plain release is
    // enough.
    messenger->Release();
}

// ---- delivery through one connection

TEST(ConnectionTuple, DeliveryCarriesTheInletAsIdentifierOnlyDuringTheCall)
{
    InspectedMessenger* sender = new InspectedMessenger();
    InspectedMessenger* receiver = new InspectedMessenger(true);
    VObjectRef<VConnectionTuple> direct = sender->AddConnection(0, receiver, 4, nullptr);
    VMessage message(11, "Level", SValue(0.75f), SValue());

    // The message leaves with identifier 11, arrives as inlet 4 and is 11 again when the call
    // returns. Without that restoring step, one message sent over several connections would not
    // come back unchanged.
    EXPECT_TRUE(direct->MessageSend(&message));
    ASSERT_EQ(1u, receiver->m_received.size());
    EXPECT_EQ(4, receiver->m_received[0]);
    EXPECT_FLOAT_EQ(0.75f, receiver->m_values[0]);
    EXPECT_EQ(11, message.GetIdentifier());

    InspectedMessenger* refusing = new InspectedMessenger(false);
    VObjectRef<VConnectionTuple> refused = sender->AddConnection(0, refusing, 1, nullptr);
    EXPECT_FALSE(refused->MessageSend(&message)) << "the receiver's answer is passed on";
    // The identifier has to be restored after a refusal too, not only after success.
    EXPECT_EQ(11, message.GetIdentifier());

    RecordingDelayer delayer;
    VObjectRef<VConnectionTuple> delayed = sender->AddConnection(0, receiver, 6, &delayer);
    // With a delayer set, the record passes it the receiver and a message numbered with inlet 6,
    // and returns the delayer's answer. The receiver's log therefore stays at one entry.
    EXPECT_TRUE(delayed->MessageSend(&message));
    ASSERT_EQ(1u, delayer.m_identifiers.size());
    EXPECT_EQ(6, delayer.m_identifiers[0]);
    EXPECT_EQ(receiver, delayer.m_receivers[0]);
    EXPECT_EQ(1u, receiver->m_received.size()) << "nothing delivered directly";
    EXPECT_EQ(11, message.GetIdentifier());
    // A null message is refused, even though this delayer would have answered true.
    EXPECT_FALSE(delayed->MessageSend(nullptr));

    sender->RemoveAllConnections();
    for (VObjectRef<VConnectionTuple>* ref : {&direct, &refused, &delayed})
        ref->Exchange(nullptr);
    sender->Release();
    receiver->Release();
    refusing->Release();
}

TEST(ConnectionTuple, SetHoldsBothMessengersAndMatchesOnAllFour)
{
    VConnectionTuple* record = VConnectionTuple::NewConnectionTuple();
    EXPECT_EQ(1u, record->RetainCount());
    // Until Set is called, outlet and inlet are -1, which no valid connection uses.
    EXPECT_EQ(-1, record->GetOutlet());
    EXPECT_EQ(-1, record->GetInlet());
    VMessenger* a = VMessenger::New();
    VMessenger* b = VMessenger::New();

    record->Set(a, 1, b, 2, nullptr);
    EXPECT_EQ(2u, a->RetainCount());
    // Only the numbers change here. The new outlet and inlet must be taken over although both
    // messengers are the ones already held.
    record->Set(a, 3, b, 4, nullptr);
    EXPECT_EQ(2u, a->RetainCount()) << "the same messenger again is not retained twice";
    // The short form compares receiver and inlet; the long form adds sender and outlet, and one
    // difference among the four is enough to fail.
    EXPECT_TRUE(record->Matches(b, 4));
    EXPECT_FALSE(record->Matches(a, 4));
    EXPECT_TRUE(record->Matches(a, 3, b, 4));
    EXPECT_FALSE(record->Matches(a, 3, b, 2));
    EXPECT_FALSE(record->Matches(b, 3, b, 4));

    // The two messengers swap roles, so each is released from one place and retained in the other.
    // The counts must end where they started.
    record->Set(b, 0, a, 0, nullptr);
    EXPECT_EQ(2u, a->RetainCount());
    EXPECT_EQ(2u, b->RetainCount());
    record->Release();
    EXPECT_EQ(1u, a->RetainCount());
    EXPECT_EQ(1u, b->RetainCount());
    a->Release();
    b->Release();

    VObject* byName = VClass::ClassForClassName("VConnectionTuple")->NewInstance();
    ASSERT_NE(nullptr, byName);
    byName->Release();
}

TEST(ConnectionTuple, RecyclingPoolsOnlyTheLastReleaseAndHandsRecordsOutAgain)
{
    // Pool and flag are static and shared by all records, so the test stops here if something else
    // has already set them.
    ASSERT_FALSE(VConnectionTuple::ms_bRecyclingEnabled.load()) << "off unless an owner turns it on";
    ASSERT_EQ(nullptr, VConnectionTuple::ms_pRecyclePool);
    VConnectionTuple::TheClass();
    // Room for a single record makes it easy to reach both outcomes, pooled and destroyed.
    VConnectionTuple::ms_pRecyclePool = new VObjectRingBufferTmpl<VConnectionTuple>(1);
    VConnectionTuple::ms_bRecyclingEnabled = true;

    VMessenger* messenger = VMessenger::New();
    VConnectionTuple* record = VConnectionTuple::NewConnectionTuple();
    record->Set(messenger, 1, messenger, 2, nullptr);
    // The extra reference makes the next release not the last one, so the record must stay in use
    // with its sender intact.
    record->Retain();
    record->Release();
    EXPECT_FALSE(record->IsPooled()) << "a record someone still holds is not pooled";
    EXPECT_EQ(messenger, record->GetSender());

    const int liveBefore = VConnectionTuple::TheClass()->LiveCount();
    record->Release();
    // The live count drops only on destruction. An unchanged count after the last release means
    // the record went into the pool.
    EXPECT_EQ(liveBefore, VConnectionTuple::TheClass()->LiveCount()) << "pooled, not destroyed";
    EXPECT_EQ(1u, messenger->RetainCount()) << "emptied on the way into the pool";
    EXPECT_EQ(1, VConnectionTuple::ms_pRecyclePool->UsedCount());

    // A second record finds the pool full and is destroyed.
    VConnectionTuple* other = VConnectionTuple::NewConnectionTuple();
    EXPECT_EQ(record, other) << "the pooled record comes back first";
    EXPECT_FALSE(other->IsPooled());
    EXPECT_EQ(-1, other->GetOutlet());
    // The pool was emptied by the previous request, so this one has to be a new object and raises
    // the live count by one.
    VConnectionTuple* fresh = VConnectionTuple::NewConnectionTuple();
    EXPECT_NE(record, fresh);
    // This record takes the only place in the pool. The next release then finds it full and
    // destroys the new record, which brings the live count back to its earlier value.
    other->Release();
    fresh->Release();
    EXPECT_EQ(liveBefore, VConnectionTuple::TheClass()->LiveCount());

    // Tear-down turns recycling off and destroys what is pooled.
    VConnectionTuple::UninitializeClass();
    EXPECT_FALSE(VConnectionTuple::ms_bRecyclingEnabled.load());
    EXPECT_EQ(nullptr, VConnectionTuple::ms_pRecyclePool);
    // The earlier count was taken while the record was alive, so one less means the pooled record
    // was really destroyed.
    EXPECT_EQ(liveBefore - 1, VConnectionTuple::TheClass()->LiveCount());
    messenger->Release();
}

} // namespace

} // namespace MessageTests_
