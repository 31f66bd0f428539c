// The binding: defaults and its document form, identity, the type names, the
// stuffer and popper pairs, and the prototype shared between copies.

#include "BindingTestSupport.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "core/Message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace BindingTests_ {

using bindingtest::MakeBinding;

namespace {

// Fixture for the tests that go through a document. The classes are registered before each test,
// since the reader finds them by the names in the text; the XML back end is set only when none is
// there yet, so repeating the call adds no second factory.
class BindingDocument : public ::testing::Test
{
protected:
    void SetUp() override { bindingtest::RegisterDocumentClasses(); }

    // Both helpers use one fixed key, which ends up as the name attribute of the Binding element.
    // A document written by hand in these tests has to carry the same name under "root", or Load
    // returns false.
    static std::string Save(Binding& binding) { return bindingtest::SaveObject(binding, "Auto0Binding0"); }
    static bool Load(const std::string& document, Binding& binding)
    {
        return bindingtest::LoadObject(binding, "Auto0Binding0", document);
    }
};

} // namespace

// The comparison is exact because the float is stored and returned without scaling. The values -1
// and 3.5 lie outside 0 to 1 and show that the stuffer does not clamp to a binding's range.
TEST(BindingValue0, StuffAndReadBack)
{
    Message message;
    for (float value : {0.0f, 0.25f, 1.0f, -1.0f, 3.5f}) {
        Binding::StuffToValue0(value, &message);
        EXPECT_EQ(value, Binding::GetValueFromValue0(&message));
        EXPECT_EQ(SValue::e_float, message.GetValue0().Type());
    }
    // The popper converts by the type it finds: an int 3 comes back as 3.0f. A prototype's value 0
    // can hold an int parameter number, so the popper may meet one.
    message.GetValue0().SetValueToInt(3);
    EXPECT_EQ(3.0f, Binding::GetValueFromValue0(&message));
    EXPECT_EQ(SValue::e_unknown, message.GetValue1().Type()) << "other values are left alone";
}

TEST(BindingValue0, WithoutAMessage)
{
    // Without a message the popper answers 0 and the stuffer does nothing. The second call has no
    // expectation; the test passes by coming back from it.
    EXPECT_EQ(0.0f, Binding::GetValueFromValue0(nullptr));
    Binding::StuffToValue0(0.5f, nullptr);
}

// Runs each stuffer with its own popper. MakeBinding sets the two from the same slot, so a pair
// that disagreed would make a panel show another value than the one it sent.
TEST(BindingValues, EachPopperReturnsWhatItsStufferStored)
{
    struct Pair
    {
        Binding::MessageStuffer stuffer;
        Binding::MessagePopper popper;
        int slot;
    };
    const Pair kPairs[] = {{&Binding::StuffToValue0, &Binding::GetValueFromValue0, 0},
                           {&Binding::StuffToValue1, &Binding::GetValueFromValue1, 1},
                           {&Binding::StuffToValue2, &Binding::GetValueFromValue2, 2}};
    for (const Pair& pair : kPairs) {
        for (float value : {0.0f, 0.3f, 1.0f, -0.75f}) {
            // A fresh message for each value, so a float type found in the slot can only come from
            // this call and not from the round before.
            Message message;
            // 41 plays the part of the parameter number that MakeBinding puts in value 0. The
            // stuffers for values 1 and 2 must leave it there; the one for value 0 overwrites it,
            // which is why the check below skips slot 0.
            message.GetValue0().SetValueToInt(41);
            pair.stuffer(value, &message);
            EXPECT_EQ(value, pair.popper(&message)) << pair.slot;
            const SValue* values[] = {&message.GetValue0(), &message.GetValue1(), &message.GetValue2()};
            EXPECT_EQ(SValue::e_float, values[pair.slot]->Type()) << pair.slot;
            if (pair.slot != 0) {
                EXPECT_EQ(41, message.GetValue0().ValueAsInt()) << "the fixed part stays";
            }
        }
        pair.stuffer(0.5f, nullptr);
        EXPECT_EQ(0.0f, pair.popper(nullptr));
    }

    // The bool pair does not return what went in: the stuffer cuts at 0.5 and the popper knows
    // only 0 and 1. So 0.5 is stored as true and reads 1.0, while 0.49 is stored as false and
    // reads 0.0.
    struct BoolCase
    {
        float value;
        bool stored;
        float read;
    };
    for (const BoolCase& c : {BoolCase{0.5f, true, 1.0f}, BoolCase{0.49f, false, 0.0f}, BoolCase{1.0f, true, 1.0f},
                              BoolCase{0.0f, false, 0.0f}}) {
        Message message;
        Binding::StuffToValue0AsBool(c.value, &message);
        EXPECT_EQ(SValue::e_bool, message.GetValue0().Type()) << c.value;
        EXPECT_EQ(c.stored, message.GetValue0().ValueAsBool()) << c.value;
        EXPECT_EQ(c.read, Binding::GetValueFromValue0AsBool(&message)) << c.value;
    }
    Binding::StuffToValue0AsBool(1.0f, nullptr);
    EXPECT_EQ(0.0f, Binding::GetValueFromValue0AsBool(nullptr));
}

// Names are matched with their case. "trigger" is therefore unknown and falls back to continuous,
// the answer for an empty or null name too; "continuous" gives the same result whichever way it is
// reached.
TEST(BindingTypes, NamesAndFallbacks)
{
    struct Case
    {
        const char* name;
        Binding::EBindingType type;
    };
    for (const Case& c : {Case{"Continuous", Binding::e_continuous}, Case{"Momentary", Binding::e_momentary},
                          Case{"Latching", Binding::e_latching}, Case{"Trigger", Binding::e_trigger},
                          Case{"continuous", Binding::e_continuous}, Case{"trigger", Binding::e_continuous},
                          Case{"", Binding::e_continuous}}) {
        EXPECT_EQ(c.type, Binding::GetBindingTypeForName(c.name)) << c.name;
    }
    EXPECT_EQ(Binding::e_continuous, Binding::GetBindingTypeForName(nullptr));
    EXPECT_STREQ("Momentary", Binding::GetNameOfBindingType(Binding::e_momentary));
    EXPECT_STREQ("Trigger", Binding::GetNameOfBindingType(Binding::e_trigger));
    // Numbers outside the enumeration are tried on both sides, 7 above and -1 below, because a
    // table lookup checked only at its upper end would read before its start for -1.
    EXPECT_STREQ("Continuous", Binding::GetNameOfBindingType(static_cast<Binding::EBindingType>(7)));
    EXPECT_STREQ("Continuous", Binding::GetNameOfBindingType(static_cast<Binding::EBindingType>(-1)));
}

TEST(BindingIdentity, PrototypeTypeIndicesPathAndNameOnly)
{
    // The two differ in value 0, which holds parameter 7 in one and 9 in the other. As values are
    // not compared, bindings to two parameters of one engine are told apart by path or name alone.
    const Binding a = MakeBinding(MessageType::e_setEngineParameter, 2, "Synth 3", "Decay", 1, 7);
    Binding b = MakeBinding(MessageType::e_setEngineParameter, 2, "Synth 3", "Decay", 1, 9);
    b.SetMin(-1.0f);
    b.SetType(Binding::e_latching);
    b.SetMessageStuffer(&Binding::StuffToValue2);
    b.SetMIDI(false);
    b.SetMajorIndex(4);
    EXPECT_TRUE(a == b) << "values, range, type, functions and source are not compared";

    // Each of the next four differs from the first binding in exactly one compared part: path,
    // name, engine index, message type. "decay" against "Decay" shows that the name is compared
    // with its case.
    Binding otherPath = MakeBinding(MessageType::e_setEngineParameter, 2, "Synth 4", "Decay", 1, 7);
    EXPECT_FALSE(a == otherPath);
    Binding otherName = MakeBinding(MessageType::e_setEngineParameter, 2, "Synth 3", "decay", 1, 7);
    EXPECT_FALSE(a == otherName);
    Binding otherEngine = MakeBinding(MessageType::e_setEngineParameter, 3, "Synth 3", "Decay", 1, 7);
    EXPECT_FALSE(a == otherEngine);
    Binding otherType = MakeBinding(MessageType::e_setEnginePan, 2, "Synth 3", "Decay", 1, 7);
    EXPECT_FALSE(a == otherType);

    Binding bare;
    // This holds even for an object compared with itself, so the operator must not take a short
    // cut on equal addresses. A search by equality cannot find a binding that has no prototype.
    EXPECT_FALSE(bare == bare) << "without prototype a binding equals nothing";
    Binding bareCopy(bare);
    EXPECT_FALSE(bare == bareCopy);
    EXPECT_FALSE(a == bare);
    EXPECT_FALSE(bare == a);
}

TEST(BindingCopies, ShareThePrototypeAndFollowItsRenumbering)
{
    Binding original = MakeBinding(MessageType::e_setFXParameter, 3, "Synth 4", "Cutoff", 1, 0);
    // These are set away from their defaults so that the assignment has something to carry. The
    // last input belongs to what a copy takes over, although a document does not keep it.
    original.SetLastInput(0.25f);
    original.SetMIDI(false);
    original.SetMajorIndex(9);
    const Binding copy(original);
    Binding assigned;
    assigned = original;
    EXPECT_EQ(original.GetMessagePrototype(), copy.GetMessagePrototype());
    EXPECT_EQ(original.GetMessagePrototype(), assigned.GetMessagePrototype());
    EXPECT_EQ(0.25f, assigned.GetLastInput());
    EXPECT_FALSE(assigned.IsMIDI());
    EXPECT_EQ(9, assigned.GetMajorIndex());
    EXPECT_EQ(original.GetMessageStuffer(), assigned.GetMessageStuffer());

    // The effect in slot 0 moved to slot 2: the effects now at 0, 1, 2 were in 1, 2, 0.
    const int table[] = {1, 2, 0};
    // The table gives the old slot for each new one, so it is read backwards: old slot 0 stands at
    // index 2, and parameter 0 becomes 2. Renumber a shared prototype once, not once per copy: a
    // second pass would look up 2, find it at index 1 and yield 1.
    BindingMap::UpdateEffectBinding(original, table);
    EXPECT_EQ(2, copy.GetMessagePrototype()->GetValue0().ValueAsInt());
    EXPECT_EQ(SValue::e_int, assigned.GetMessagePrototype()->GetValue0().Type());

    // Another chain's binding keeps its slot.
    Binding elsewhere = MakeBinding(MessageType::e_setFXParameter, 5, "Synth 6", "Cutoff", 1, 0);
    // The binding sits on engine 5. The first call names chain 3 and leaves slot 0 alone; the
    // second names 5 and moves it to 2 through the same table.
    BindingMap::ProcessEffectBinding(elsewhere, table, 3, -1, -1);
    EXPECT_EQ(0, elsewhere.GetMessagePrototype()->GetValue0().ValueAsInt());
    BindingMap::ProcessEffectBinding(elsewhere, table, 5, -1, -1);
    EXPECT_EQ(2, elsewhere.GetMessagePrototype()->GetValue0().ValueAsInt());
}

TEST(BindingNames, KeepTheirFirst63Bytes)
{
    const std::string longName(100, 'n');
    Binding binding;
    binding.SetName(longName.c_str());
    binding.SetPath(longName.c_str());
    EXPECT_EQ(longName.substr(0, 63), binding.GetName().GetString());
    EXPECT_EQ(63u, binding.GetPath().GetLength());
    // The pointer leads into a temporary Binding, which lives until the comparison is done.
    // Keeping it for a later line would leave it dangling.
    EXPECT_STREQ("None", Binding().GetPath().GetString());
    EXPECT_STREQ("Unbound", Binding().GetName().GetString());
}

TEST_F(BindingDocument, DefaultBindingReadsBackAsDefault)
{
    Binding original;
    const std::string document = Save(original);
    EXPECT_EQ(std::string::npos, document.find("MessagePrototype")) << "no prototype, none written";
    EXPECT_EQ(std::string::npos, document.find("version=")) << document;
    EXPECT_NE(std::string::npos, document.find("<Binding name=\"Auto0Binding0\"")) << document;

    Binding read;
    // The target starts with values that are not defaults, so the defaults found after loading
    // come from the reading and not from the constructor.
    read.SetMin(5.0f);
    read.SetName("Old");
    read.SetType(Binding::e_trigger);
    ASSERT_TRUE(Load(document, read));
    EXPECT_EQ(Binding::e_continuous, read.GetType());
    EXPECT_EQ(0.0f, read.GetMin());
    EXPECT_EQ(1.0f, read.GetMax());
    EXPECT_STREQ("None", read.GetPath().GetString());
    EXPECT_STREQ("Unbound", read.GetName().GetString());
    EXPECT_TRUE(read.IsMIDI());
    EXPECT_EQ(-1, read.GetMajorIndex());
    EXPECT_EQ(-1, read.GetMinorIndex());
    EXPECT_TRUE(read.GetEnterTargetMode());
    EXPECT_FALSE(read.GetTargetMode());
    EXPECT_FALSE(read.IsEditorOnly());
    EXPECT_EQ(nullptr, read.GetMessageStuffer());
    EXPECT_EQ(nullptr, read.GetMessagePopper());
    // The original has no prototype and so equals nothing. That is why the fields are compared one
    // by one here instead of with ==.
    ASSERT_NE(nullptr, read.GetMessagePrototype()) << "reading always leaves a prototype";
    EXPECT_EQ(MessageType::e_noMessage, read.GetMessagePrototype()->GetMessageType());
    EXPECT_EQ(-1, read.GetMessagePrototype()->GetEngineIndex());
}

TEST_F(BindingDocument, EveryFieldTravels)
{
    Binding original = MakeBinding(MessageType::e_setEngineParameter, 4, "Synth 5", "Macro 2", 2, 11);
    original.GetMessagePrototype()->GetValue1().SetValueToInt(3);
    original.SetMin(-1.0f);
    original.SetMax(0.5f);
    original.SetType(Binding::e_momentary);
    original.SetTargetMode(true);
    original.SetEnterTargetMode(false);
    original.SetEditorOnly(true);
    original.SetMIDI(false);
    original.SetMajorIndex(12);
    original.SetLastInput(0.75f);
    const std::string document = Save(original);
    // The functions are stored by their qualified names, so these strings are part of the document
    // form: renaming a function in the code must not change the text written for it.
    EXPECT_NE(std::string::npos, document.find(">Binding::StuffToValue2<")) << document;
    EXPECT_NE(std::string::npos, document.find(">Binding::GetValueFromValue2<")) << document;
    EXPECT_NE(std::string::npos, document.find("<VString name=\"Type\" string=\"Momentary\" />")) << document;

    Binding read;
    ASSERT_TRUE(Load(document, read));
    // Equality covers only the prototype's type and indices, the path and the name. The remaining
    // fields and the values need the separate checks that follow.
    EXPECT_TRUE(read == original);
    EXPECT_EQ(-1.0f, read.GetMin());
    EXPECT_EQ(0.5f, read.GetMax());
    EXPECT_EQ(Binding::e_momentary, read.GetType());
    EXPECT_TRUE(read.GetTargetMode());
    EXPECT_FALSE(read.GetEnterTargetMode());
    EXPECT_TRUE(read.IsEditorOnly());
    EXPECT_FALSE(read.IsMIDI());
    EXPECT_EQ(12, read.GetMajorIndex());
    EXPECT_EQ(0.0f, read.GetLastInput()) << "not stored";
    EXPECT_EQ(&Binding::StuffToValue2, read.GetMessageStuffer());
    EXPECT_EQ(&Binding::GetValueFromValue2, read.GetMessagePopper());
    EXPECT_EQ(11, read.GetMessagePrototype()->GetValue0().ValueAsInt());
    EXPECT_EQ(3, read.GetMessagePrototype()->GetValue1().ValueAsInt());
}

TEST_F(BindingDocument, TypeSevenIsWrittenAsContinuousAndUnknownFunctionsAsEmpty)
{
    Binding original = MakeBinding(MessageType::e_panic, -1, "Global", "Panic");
    original.SetType(static_cast<Binding::EBindingType>(7));
    original.SetMessageStuffer(nullptr);
    const std::string document = Save(original);
    EXPECT_NE(std::string::npos, document.find("<VString name=\"Type\" string=\"Continuous\" />")) << document;
    EXPECT_NE(std::string::npos, document.find("<VString name=\"MessageStuffer\" string=\"\" />")) << document;

    // A name that is none of the eight leaves the function as it was.
    std::string misspelt = document;
    // The search text must be in the document: if it were not, find would return npos and replace
    // would throw. Only the case changes, which is enough to make the name unknown.
    misspelt.replace(misspelt.find("Binding::GetValueFromValue0"), std::strlen("Binding::GetValueFromValue0"),
                     "binding::getvaluefromvalue0");
    Binding read;
    // Preset to another popper, so that a function left alone can be told from one that was
    // cleared or set to the popper in the document.
    read.SetMessagePopper(&Binding::GetValueFromValue1);
    ASSERT_TRUE(Load(misspelt, read));
    EXPECT_EQ(&Binding::GetValueFromValue1, read.GetMessagePopper());
    EXPECT_EQ(nullptr, read.GetMessageStuffer());
}

TEST_F(BindingDocument, NumbersAreReadChecked)
{
    Binding read;
    // Set beforehand because a number that cannot be read keeps the field's present value: Min
    // stays -0.5 and does not become 0.25 or the default 0.
    read.SetMin(-0.5f);
    read.SetMax(0.75f);
    read.SetMajorIndex(3);
    ASSERT_TRUE(Load("<root><Binding name=\"Auto0Binding0\" Min=\"0.25x\" Max=\"inf\" MajorIndex=\"99999999999\" "
                     "MinorIndex=\"-7\"><Message name=\"MessagePrototype\" EngineIndex=\"99999999999\" "
                     "PadIndex=\"2x\"><VValue name=\"MessageValue0\" type=\"float\" value=\"nan\" />"
                     "<VValue name=\"MessageValue1\" type=\"string\" value=\"text\" />"
                     "<VValue name=\"MessageValue2\" type=\"object\"><VString name=\"value\">made</VString>"
                     "</VValue></Message></Binding></root>",
                     read));
    EXPECT_EQ(-0.5f, read.GetMin()) << "trailing text counts as absent";
    EXPECT_EQ(0.75f, read.GetMax()) << "a value that is not finite counts as absent";
    EXPECT_EQ(127, read.GetMajorIndex()) << "limited, not wrapped";
    // The other end of the same limit: -7 is raised to -1, as 99999999999 is lowered to 127 for
    // the major index.
    EXPECT_EQ(-1, read.GetMinorIndex());
    const Message* prototype = read.GetMessagePrototype();
    ASSERT_NE(nullptr, prototype);
    // 99999999999 less 23 times 2^32 is 1215752191, a positive int that would pass for a real
    // index. The limit gives INT_MAX instead.
    EXPECT_EQ(INT_MAX, prototype->GetEngineIndex()) << "limited, not wrapped to 1215752191";
    // "2x" counts as absent, so the pad index keeps -1, the value of a new prototype, and not the
    // 2 that a lenient parser would take.
    EXPECT_EQ(-1, prototype->GetPadIndex());
    EXPECT_EQ(SValue::e_unknown, prototype->GetValue0().Type());
    EXPECT_EQ(SValue::e_unknown, prototype->GetValue1().Type()) << "texts are not taken into a prototype";
    EXPECT_EQ(SValue::e_unknown, prototype->GetValue2().Type()) << "nor objects";
}

} // namespace BindingTests_
