/*
 * Checks the tagged value SValue and its object wrapper VValue: conversion between types,
 * ownership of the payload, and equality. The conversion table fills a new value through a setter
 * and asks it for each kind of result. The ownership tests follow retain counts and the live
 * counts of classes from step to step, so a leaked or doubly released reference shows as a wrong
 * number. Live counts belong to the whole class, which is why they are compared with a baseline
 * taken at the start of the test and not with zero.
 */
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include "TestProbes.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace ValueTests_ {

using brontel::test::DecimalCommaLocale;

namespace {

// The live count of this class tells whether an object was destroyed, and its name is the text
// that an object value holding a probe converts to.
V_TEST_PROBE_CLASS(ValueProbe)

int ProbesAlive()
{
    return ValueProbe::TheClass()->LiveCount();
}

// Released strings wait in the recycling pool, still alive: count the others.
int StringsInUse()
{
    return VString::TheClass()->LiveCount() - VString::GetRecycledStringsCount();
}

// The temporary string may die at the end of the statement, because a string value keeps a copy of
// its own.
SValue StringValue(const char* text)
{
    SValue value;
    value.SetValueToString(VString(text));
    return value;
}

// Works for string values and for object values that hold a VString; the cast is unchecked, so no
// other object may be passed. Types without an object give null.
const char* TextOf(const SValue& value)
{
    const VObject* object = value.ValueAsObject();
    return object != nullptr ? static_cast<const VString*>(object)->Buffer() : nullptr;
}

int g_pointee = 0;

// One row of the conversion table. The double also serves as the expected float after narrowing,
// so there is no separate field for it.
struct ConversionCase {
    const char* label;
    // Gets a value that is still unknown and gives it its type and payload; the unknown row leaves
    // it alone.
    std::function<void(SValue&)> make;
    uint32_t type;
    bool asBool;
    int asInt;
    double asDouble;
    const char* asText; // null: the target is left as it was
};

} // namespace

TEST(ValueConversion, EveryTypeConvertsByTheTable)
{
    ValueProbe* probe = ValueProbe::New();
    // One third has no finite decimal or binary form. It shows that the double comes back in full
    // while its text is cut to eight digits, 0.33333333.
    const double third = 1.0 / 3.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Truth differs by type. The int -1 is false, but the float -2.5 is true. A char is false for
    // f, F and the digit 0, yet true for NUL, whose number is 0. A string is false for Off, FALSE
    // and 0, and true for "no" and for the empty string.
    const ConversionCase cases[] = {
        {"unknown", [](SValue&) {}, SValue::e_unknown, false, 0, 0.0, "<unknown>"},
        {"bool true", [](SValue& v) { v.SetValueToBool(true); }, SValue::e_bool, true, 1, 1.0, "true"},
        {"bool false", [](SValue& v) { v.SetValueToBool(false); }, SValue::e_bool, false, 0, 0.0, "false"},
        {"char A", [](SValue& v) { v.SetValueToChar('A'); }, SValue::e_char, true, 65, 65.0, "65"},
        {"char f", [](SValue& v) { v.SetValueToChar('f'); }, SValue::e_char, false, 102, 102.0, "102"},
        {"char F", [](SValue& v) { v.SetValueToChar('F'); }, SValue::e_char, false, 70, 70.0, "70"},
        {"char 0", [](SValue& v) { v.SetValueToChar('0'); }, SValue::e_char, false, 48, 48.0, "48"},
        {"char NUL", [](SValue& v) { v.SetValueToChar(0); }, SValue::e_char, true, 0, 0.0, "0"},
        {"char -3", [](SValue& v) { v.SetValueToChar(-3); }, SValue::e_char, true, -3, -3.0, "-3"},
        {"int 5", [](SValue& v) { v.SetValueToInt(5); }, SValue::e_int, true, 5, 5.0, "5"},
        {"int 0", [](SValue& v) { v.SetValueToInt(0); }, SValue::e_int, false, 0, 0.0, "0"},
        {"int -1", [](SValue& v) { v.SetValueToInt(-1); }, SValue::e_int, false, -1, -1.0, "-1"},
        {"float 2.75", [](SValue& v) { v.SetValueToFloat(2.75f); }, SValue::e_float, true, 2, 2.75, "2.75"},
        {"float -2.5", [](SValue& v) { v.SetValueToFloat(-2.5f); }, SValue::e_float, true, -2, -2.5, "-2.5"},
        {"float 0", [](SValue& v) { v.SetValueToFloat(0.0f); }, SValue::e_float, false, 0, 0.0, "0"},
        {"double 1/3", [&](SValue& v) { v.SetValueToDouble(third); }, SValue::e_double, true, 0, third, "0.33333333"},
        {"double -7.9", [](SValue& v) { v.SetValueToDouble(-7.9); }, SValue::e_double, true, -7, -7.9, "-7.9"},
        {"double 5", [](SValue& v) { v.SetValueToDouble(5.0); }, SValue::e_double, true, 5, 5.0, "5"},
        {"double 3e9", [](SValue& v) { v.SetValueToDouble(3e9); }, SValue::e_double, true, INT32_MAX, 3e9,
         "3000000000"},
        {"string 42abc", [](SValue& v) { v.SetValueToString(VString("42abc")); }, SValue::e_string, true, 42, 42.0,
         "42abc"},
        {"string Off", [](SValue& v) { v.SetValueToString(VString("Off")); }, SValue::e_string, false, 0, 0.0, "Off"},
        {"string FALSE", [](SValue& v) { v.SetValueToString(VString("FALSE")); }, SValue::e_string, false, 0, 0.0,
         "FALSE"},
        {"string 0", [](SValue& v) { v.SetValueToString(VString("0")); }, SValue::e_string, false, 0, 0.0, "0"},
        {"string empty", [](SValue& v) { v.SetValueToString(VString("")); }, SValue::e_string, true, 0, 0.0, ""},
        {"string -3.5", [](SValue& v) { v.SetValueToString(VString(" -3.5")); }, SValue::e_string, true, -3, -3.5,
         " -3.5"},
        {"string no", [](SValue& v) { v.SetValueToString(VString("no")); }, SValue::e_string, true, 0, 0.0, "no"},
        {"object null", [](SValue& v) { v.SetValueToObject(nullptr); }, SValue::e_object, false, 0, 0.0, ""},
        {"object probe", [&](SValue& v) { v.SetValueToObject(probe); }, SValue::e_object, true, 0, 0.0,
         "ValueProbe"},
        {"object string",
         [](SValue& v) {
             // The value takes its own reference, so the one from NewString is given back here.
             // The object's text is 12, yet the value converts to the int 0: unlike a string
             // value, an object is not parsed as a number.
             VString* text = VString::NewString("12");
             v.SetValueToObject(text);
             text->Release();
         },
         SValue::e_object, true, 0, 0.0, "12"},
        {"pvoid null", [](SValue& v) { v.SetValueToVoidPointer(nullptr); }, SValue::e_pvoid, false, 0, 0.0, nullptr},
        {"pvoid", [](SValue& v) { v.SetValueToVoidPointer(&g_pointee); }, SValue::e_pvoid, true, 0, 0.0, nullptr},
    };

    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        SValue value;
        c.make(value);
        EXPECT_EQ(c.type, value.Type());
        EXPECT_EQ(c.asBool, value.ValueAsBool());
        // Fractions are dropped toward zero, so 2.75 gives 2 and -7.9 gives -7. A number too large
        // for an int stops at the limit: 3e9 gives INT32_MAX.
        EXPECT_EQ(c.asInt, value.ValueAsInt());
        EXPECT_DOUBLE_EQ(c.asDouble, value.ValueAsDouble());
        EXPECT_FLOAT_EQ(static_cast<float>(c.asDouble), value.ValueAsFloat());
        // The two text forms differ for a type that has no text. The one that fills a target
        // leaves it unchanged, which the marker shows, and the one that returns a string gives an
        // empty one.
        VString target("untouched");
        value.ValueAsString(target);
        EXPECT_STREQ(c.asText != nullptr ? c.asText : "untouched", target.Buffer());
        EXPECT_STREQ(c.asText != nullptr ? c.asText : "", value.ValueAsString().Buffer());
    }

    // Values the table cannot hold.
    SValue value;
    // NaN compares unequal to zero and so counts as true, but it has no integer form and gives 0.
    value.SetValueToDouble(nan);
    EXPECT_TRUE(value.ValueAsBool()) << "NaN is not zero";
    EXPECT_EQ(0, value.ValueAsInt());
    // In C++ a plain cast of an out-of-range double to int is undefined, so the range has to be
    // checked before the cast. Here the result is the lower limit.
    value.SetValueToDouble(-1e12);
    EXPECT_EQ(INT32_MIN, value.ValueAsInt());
    // The nearest float to 0.1 is about 0.1000000015. Rounded to eight digits that is 0.1 again,
    // so the text shows no stray digits.
    value.SetValueToFloat(0.1f);
    EXPECT_EQ(0.1f, value.ValueAsFloat()) << "a float comes back exactly";
    EXPECT_STREQ("0.1", value.ValueAsString().Buffer());
    // Text is held to the same limits: this number needs more than 32 bits and gives INT32_MAX.
    value = StringValue("99999999999");
    EXPECT_EQ(INT32_MAX, value.ValueAsInt());
    probe->Release();
}

TEST(ValueConversion, ObjectAndStringPointersOnlyForThoseTypes)
{
    ValueProbe* probe = ValueProbe::New();
    SValue value(static_cast<VObject*>(probe));
    EXPECT_EQ(probe, value.ValueAsObject());
    EXPECT_EQ(probe, value.ValueAsMutableObject());
    // A string value answers with the VString it keeps inside, so a non-null result here does not
    // by itself mean the object type.
    value = StringValue("abc");
    ASSERT_NE(nullptr, value.ValueAsObject());
    EXPECT_STREQ("abc", TextOf(value));
    const SValue others[] = {SValue(), SValue(true), SValue(3), SValue(1.5f)};
    for (const SValue& other : others)
        EXPECT_EQ(nullptr, other.ValueAsObject()) << other.Type();
    // The address is that of a real object, but the pointer type says nothing about what it points
    // to, so no object comes back.
    SValue pointer;
    pointer.SetValueToVoidPointer(probe);
    EXPECT_EQ(nullptr, pointer.ValueAsObject()) << "a pointer is not an object";
    probe->Release();
}

TEST(ValueConversion, NumbersInTextIgnoreTheProcessLocale)
{
    // With a decimal comma in force, C library calls would read 2.5 as 2 and print -0.25 as -0,25.
    // Both directions are tried, for double and for float.
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_DOUBLE_EQ(2.5, StringValue("2.5").ValueAsDouble());
    EXPECT_FLOAT_EQ(2.5f, StringValue("2.5").ValueAsFloat());
    SValue value;
    value.SetValueToDouble(-0.25);
    EXPECT_STREQ("-0.25", value.ValueAsString().Buffer());
    value.SetValueToFloat(1.5f);
    EXPECT_STREQ("1.5", value.ValueAsString().Buffer());
}

TEST(ValueConstruction, ConstructorsPickTheirTypes)
{
    EXPECT_EQ(SValue::e_unknown, SValue().Type());
    EXPECT_EQ(SValue::e_bool, SValue(true).Type());
    EXPECT_EQ(SValue::e_int, SValue(7).Type());
    EXPECT_EQ(SValue::e_float, SValue(7.5f).Type());
    EXPECT_EQ(SValue::e_object, SValue(static_cast<VObject*>(nullptr)).Type());
    EXPECT_FALSE(SValue(static_cast<VObject*>(nullptr)).ValueAsBool());

    EXPECT_STREQ("unknown", SValue::TypeName(SValue::e_unknown));
    EXPECT_STREQ("pvoid", SValue::TypeName(SValue::e_pvoid));
    // The codes start at 0 and this one lies past the last of them, so it has no name.
    EXPECT_EQ(nullptr, SValue::TypeName(10));
    // Entry i of the name table must carry code i; a lookup by index would otherwise return the
    // name of another type.
    for (int i = 0; i < SValue::kTypeCount; ++i)
        EXPECT_EQ(static_cast<uint32_t>(i), SValue::ms_typeNames[i].code) << "code order";
}

// ---- Ownership

TEST(ValueOwnership, AStringValueOwnsItsOwnCopy)
{
    const int inUse = StringsInUse();
    {
        // The inner scope destroys the values and strings before the final count is compared with
        // the baseline.
        VString source("first");
        SValue value;
        value.SetValueToString(source);
        const VObject* held = value.ValueAsObject();
        ASSERT_NE(nullptr, held);
        EXPECT_NE(&source, held);
        EXPECT_EQ(1u, held->RetainCount());
        // One string is the source and the other is the copy inside the value.
        EXPECT_EQ(inUse + 2, StringsInUse());

        source = "changed";
        EXPECT_STREQ("first", TextOf(value)) << "a copy, not the caller's string";

        // The new text goes into the string already held, so the pointer taken above stays valid.
        // The temporary is not adopted.
        value.SetValueToString(VString("second"));
        EXPECT_EQ(held, value.ValueAsObject()) << "a string value reuses its string object";
        EXPECT_STREQ("second", TextOf(value));

        SValue copy(value);
        EXPECT_NE(value.ValueAsObject(), copy.ValueAsObject());
        EXPECT_STREQ("second", TextOf(copy));
        EXPECT_EQ(1u, copy.ValueAsObject()->RetainCount());
        value.SetValueToString(VString("third"));
        EXPECT_STREQ("second", TextOf(copy)) << "copies do not share the text";

        SValue assigned;
        // Starting as an int, this value has no string to reuse, so the assignment must make one.
        // The later assignment finds one in place and keeps it.
        assigned.SetValueToInt(4);
        assigned = value;
        EXPECT_NE(value.ValueAsObject(), assigned.ValueAsObject());
        EXPECT_STREQ("third", TextOf(assigned));

        // Assigning into a string value reuses the target's own object.
        const VObject* target = assigned.ValueAsObject();
        assigned = copy;
        EXPECT_EQ(target, assigned.ValueAsObject());
        EXPECT_STREQ("second", TextOf(assigned));

        // Source, value, copy and assigned have a string each at this point, so a drop of one
        // means that just the string of the changed value was released.
        const int before = StringsInUse();
        value.SetValueToInt(3);
        EXPECT_EQ(before - 1, StringsInUse()) << "changing the type releases the string";
        EXPECT_EQ(nullptr, value.ValueAsObject());
    }
    EXPECT_EQ(inUse, StringsInUse()) << "every string value released its string";
}

TEST(ValueOwnership, AnObjectValueHoldsOneReference)
{
    const int alive = ProbesAlive();
    ValueProbe* probe = ValueProbe::New();
    {
        SValue value(static_cast<VObject*>(probe));
        // One reference comes from New and one from the value.
        EXPECT_EQ(2u, probe->RetainCount());
        // Setting the object already held must neither add a reference nor lose one.
        value.SetValueToObject(probe);
        EXPECT_EQ(2u, probe->RetainCount()) << "the object already held";

        SValue copy(value);
        EXPECT_EQ(3u, probe->RetainCount()) << "copies share the object";
        EXPECT_EQ(probe, copy.ValueAsObject());
        SValue assigned;
        assigned = copy;
        EXPECT_EQ(4u, probe->RetainCount());
        // Source and target are the same value here, so taking the new reference and dropping the
        // old one must cancel out.
        assigned = assigned;
        EXPECT_EQ(4u, probe->RetainCount()) << "self-assignment";

        // The count went from 1 to 2 with value, 3 with copy and 4 with assigned. Null takes it
        // back to 3, and the type stays object.
        assigned.SetValueToObject(nullptr);
        EXPECT_EQ(3u, probe->RetainCount());
        EXPECT_EQ(SValue::e_object, assigned.Type());
        EXPECT_FALSE(assigned.ValueAsBool());

        // Down to 2 as the copy turns into a float. The assignment below raises it to 3 and the
        // change to unknown brings it back to 2.
        copy.SetValueToFloat(1.0f);
        EXPECT_EQ(2u, probe->RetainCount());
        copy = value;
        copy.SetValueToUnknown();
        EXPECT_EQ(2u, probe->RetainCount());
    }
    EXPECT_EQ(1u, probe->RetainCount()) << "destruction releases";
    probe->Release();
    EXPECT_EQ(alive, ProbesAlive());
}

TEST(ValueOwnership, APointerIsNotOwned)
{
    const int alive = ProbesAlive();
    ValueProbe* probe = ValueProbe::New();
    {
        SValue value;
        // Stores the address without a reference, so the probe must outlive its use by the test's
        // own reference.
        value.SetValueToVoidPointer(probe);
        SValue copy(value);
        EXPECT_EQ(1u, probe->RetainCount());
        EXPECT_TRUE(copy == value);
        // Changing the type must not release the probe, and neither must the destructors at the
        // end of the scope, since no reference was taken for the pointer.
        copy.SetValueToInt(1);
    }
    EXPECT_EQ(1u, probe->RetainCount());
    probe->Release();
    EXPECT_EQ(alive, ProbesAlive());
}

TEST(ValueOwnership, ReplacingAnObjectWithOneItOwnsIsSafe)
{
    // The value holds the only reference to a VValue that holds the only
    // reference to the probe; taking the probe must not free it on the way.
    const int alive = ProbesAlive();
    const int values = VValue::TheClass()->LiveCount();
    ValueProbe* probe = ValueProbe::New();
    VValue* box = new VValue(SValue(static_cast<VObject*>(probe)));
    probe->Release();
    SValue value(static_cast<VObject*>(box));
    // From here on the raw pointer is good just as long as the value holds the box.
    box->Release();

    // The argument is fetched from the box, and the call then drops the box. The probe must be
    // retained before that release: its count goes from 1 to 2 and, as the box is destroyed, back
    // to 1. The other order would free the probe while it is being stored.
    value.SetValueToObject(box->GetValue().ValueAsMutableObject());
    EXPECT_EQ(values, VValue::TheClass()->LiveCount()) << "the box went";
    ASSERT_EQ(probe, value.ValueAsObject());
    EXPECT_EQ(1u, probe->RetainCount());

    // The same through assignment from a value inside the object released.
    box = new VValue(SValue(static_cast<VObject*>(probe)));
    // The value gives up the probe here, so the new box has the last reference to it again.
    value.SetValueToObject(box);
    box->Release();
    // The right side lives inside the box that this assignment destroys. Its type and payload have
    // to be secured before the old object is released.
    value = box->GetValue();
    EXPECT_EQ(values, VValue::TheClass()->LiveCount());
    EXPECT_EQ(probe, value.ValueAsObject());
    EXPECT_EQ(1u, probe->RetainCount());

    // And a string whose text lives in the object released.
    box = new VValue(VString("inside"));
    // Drops the value's reference to the probe, which was the last one, so the probe ends here.
    value.SetValueToObject(box);
    box->Release();
    // A string needs more than a reference: its text must be copied before the box, and the string
    // within it, goes.
    value = box->GetValue();
    EXPECT_STREQ("inside", TextOf(value));
    value.SetValueToObject(VString::NewString("held"));
    value.ValueAsMutableObject()->Release(); // the value's reference is the only one
    // The argument is the very object the value holds as its payload. The switch from object to
    // string must copy the text before releasing it.
    value.SetValueToString(*static_cast<const VString*>(value.ValueAsObject()));
    EXPECT_EQ(SValue::e_string, value.Type());
    EXPECT_STREQ("held", TextOf(value));

    value.SetValueToUnknown();
    EXPECT_EQ(alive, ProbesAlive());
}

// ---- Equality

TEST(ValueEquality, ByTypeThenByPayload)
{
    ValueProbe* a = ValueProbe::New();
    ValueProbe* b = ValueProbe::New();
    // Two objects with the same text, to show that string objects compare by content. Two probes,
    // by contrast, are equal only if they are the same object.
    VString* textA = VString::NewString("same");
    VString* textB = VString::NewString("same");
    SValue pointerA;
    pointerA.SetValueToVoidPointer(a);
    SValue pointerB;
    pointerB.SetValueToVoidPointer(b);
    SValue charA;
    charA.SetValueToChar('x');
    SValue charB;
    charB.SetValueToChar('x');
    SValue doubleOne;
    doubleOne.SetValueToDouble(1.0);
    // NaN is unequal even to itself, so a value holding it does not equal its own copy.
    SValue nanF(std::numeric_limits<float>::quiet_NaN());
    SValue nanD;
    nanD.SetValueToDouble(std::numeric_limits<double>::quiet_NaN());

    struct Case {
        const char* label;
        SValue left;
        SValue right;
        bool equal;
    };
    // The type is compared before the payload: the int 1 and the float 1.0 differ although they
    // convert alike, and so do a string value and an object value with the same text. Within a
    // type the payload decides, with 0.0 equal to -0.0 as usual for floating point.
    const Case cases[] = {
        {"unknowns", SValue(), SValue(), true},
        {"int and float", SValue(1), SValue(1.0f), false},
        {"bool and int", SValue(true), SValue(1), false},
        {"float and double", SValue(1.0f), doubleOne, false},
        {"bools", SValue(true), SValue(true), true},
        {"bools differ", SValue(true), SValue(false), false},
        {"chars", charA, charB, true},
        {"ints differ", SValue(1), SValue(2), false},
        {"floats", SValue(0.0f), SValue(-0.0f), true},
        {"float NaN", nanF, nanF, false},
        {"double NaN", nanD, nanD, false},
        {"strings equal", StringValue("abc"), StringValue("abc"), true},
        {"strings differ", StringValue("abc"), StringValue("abd"), false},
        {"strings by case", StringValue("abc"), StringValue("ABC"), false},
        {"null objects", SValue(static_cast<VObject*>(nullptr)), SValue(static_cast<VObject*>(nullptr)), true},
        {"null and object", SValue(static_cast<VObject*>(nullptr)), SValue(static_cast<VObject*>(a)), false},
        {"same object", SValue(static_cast<VObject*>(a)), SValue(static_cast<VObject*>(a)), true},
        {"other object", SValue(static_cast<VObject*>(a)), SValue(static_cast<VObject*>(b)), false},
        {"equal string objects", SValue(static_cast<VObject*>(textA)), SValue(static_cast<VObject*>(textB)), true},
        {"string and string object", StringValue("same"), SValue(static_cast<VObject*>(textA)), false},
        {"same pointer", pointerA, pointerA, true},
        {"other pointer", pointerA, pointerB, false},
    };
    for (const Case& c : cases) {
        // Compared in both orders, because the result must not depend on which side a value
        // stands.
        EXPECT_EQ(c.equal, c.left == c.right) << c.label;
        EXPECT_EQ(c.equal, c.right == c.left) << c.label;
    }
    // These give up the test's own references. The table still holds others, which go when it is
    // destroyed at the end of the test.
    textA->Release();
    textB->Release();
    a->Release();
    b->Release();
}

// ---- VValue

TEST(ValueObject, ConstructorsCopyAndCompare)
{
    // The values and copies below live in an inner scope, so the count must be back at this number
    // after it.
    const int values = VValue::TheClass()->LiveCount();
    {
        EXPECT_EQ(SValue::e_unknown, VValue().GetValue().Type());
        EXPECT_EQ(SValue::e_bool, VValue(true).GetValue().Type());
        EXPECT_EQ(SValue::e_int, VValue(3).GetValue().Type());
        EXPECT_EQ(SValue::e_float, VValue(3.5f).GetValue().Type());
        // A literal without the f suffix is a double and must keep that type instead of being
        // narrowed to float.
        EXPECT_EQ(SValue::e_double, VValue(3.5).GetValue().Type());
        EXPECT_DOUBLE_EQ(3.5, VValue(3.5).GetValue().ValueAsDouble());

        VString source("text");
        VValue text(source);
        EXPECT_EQ(SValue::e_string, text.GetValue().Type());
        EXPECT_NE(&source, text.GetValue().ValueAsObject());
        EXPECT_STREQ("text", TextOf(text.GetValue()));

        VValue fromValue(StringValue("sv"));
        EXPECT_STREQ("sv", TextOf(fromValue.GetValue()));

        // The copy is a new object with one reference, which the test has to release. Its string
        // is a separate object too, yet the two values compare equal.
        VValue* copy = text.Copy();
        EXPECT_EQ(VValue::TheClass(), copy->Class());
        EXPECT_EQ(1u, copy->RetainCount());
        EXPECT_NE(text.GetValue().ValueAsObject(), copy->GetValue().ValueAsObject());
        EXPECT_TRUE(text.IsEqual(copy));
        EXPECT_TRUE(copy->IsEqual(&text));
        copy->Release();

        VValue other(VString("other"));
        EXPECT_FALSE(text.IsEqual(&other));
        VValue copied(text);
        EXPECT_TRUE(copied.IsEqual(&text));
        other = text;
        EXPECT_TRUE(other.IsEqual(&text));
        // Assigning a bare value replaces the content of the wrapper, type included; the string
        // held before is given up.
        other = SValue(5);
        EXPECT_EQ(5, other.GetValue().ValueAsInt());
        EXPECT_FALSE(other.IsEqual(&text));
        EXPECT_FALSE(other.IsEqual(nullptr));
        ValueProbe probe;
        // Equality must check the class before it reads the other object as a VValue, since a
        // probe has no value inside. The null case above has to be caught early in the same way.
        EXPECT_FALSE(VValue().IsEqual(&probe)) << "another class";
    }
    EXPECT_EQ(values, VValue::TheClass()->LiveCount());

    // The class can be found by name and has a factory. The instance it makes holds an unknown
    // value and belongs to the caller, who releases it.
    VClass* record = VClass::ClassForClassName("VValue");
    ASSERT_NE(nullptr, record);
    VObject* made = record->NewInstance();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(SValue::e_unknown, static_cast<VValue*>(made)->GetValue().Type());
    made->Release();
}

} // namespace ValueTests_
