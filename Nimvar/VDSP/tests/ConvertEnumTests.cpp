/*
 * Checks the converter that maps a number to a named item, and the on/off switch built on it.
 * Showing rounds the value to an index and limits it to the list, while reading tries names first
 * and numbers afterwards, and may return -1 for no item. Each item also has a numeric value and an
 * optional stored text, both separate from its index. The tests also cover edits to the list, drag
 * and drawing scales, and lists too short to have any steps.
 */
#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

namespace ConvertEnumTests_ {

using namespace converttest;
using VDSP::VConvertEnum;
using VDSP::VConvertSwitch;

namespace {

class ConvertEnumTest : public ::testing::Test
{
protected:
    ConvertEnumTest()
    {
        // The order matters to the reading test: "BPF" at index 4 comes before "BPF 0dB" at index
        // 5 and is contained in it.
        for (const char* name : {"Bell", "Low Shelf", "High Shelf", "LPF", "BPF", "BPF 0dB", "HPF", "Notch", "Allpass"})
            eq.AppendItem(name);
        three.AppendItem("zero");
        three.AppendItem("one");
        // A value that differs from the index 2 lets the tests tell an item's value from its
        // position.
        three.AppendItem("two", 7.5f);
    }

    VConvertEnum eq;
    VConvertEnum three;
};

// The number is taken as an index, not matched against item values: 2 shows "two" although that
// item's value is 7.5, and 7 shows it only because it is limited to the last index. Halves round
// up, and NaN falls to the first item.
TEST_F(ConvertEnumTest, ShowsTheNearestItemWithinTheList)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{1.5f, "two"}, {2.0f, "two"}, {7.0f, "two"}, {-3.0f, "zero"}, {0.49f, "zero"},
                 {0.5f, "one"}, {kNaN, "zero"}, {kInf, "two"}, {-kInf, "zero"}, {1e30f, "two"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Text(three, c.value)) << c.value;
    // Names are cut one character shorter than the buffer allows.
    EXPECT_EQ("ze", Text(three, 0.0f, kNormal, 0.0f, 4));
    // Length 4 left two characters, so length 2 leaves none, and length 1 must not make the count
    // negative.
    EXPECT_EQ("", Text(three, 0.0f, kNormal, 0.0f, 2));
    EXPECT_EQ("", Text(three, 0.0f, kNormal, 0.0f, 1));
    EXPECT_EQ(3, three.EnumCount());
    EXPECT_EQ(7.5f, three.Val(2));
    EXPECT_EQ(1.0f, three.Val(1));
    // An index past the end reads as 0 rather than as the last item's value.
    EXPECT_EQ(0.0f, three.Val(3));
}

// A match of the whole name wins, ignoring case and spaces, so "bpf 0db" gives 5. Only then is a
// contained name sought, in list order, so "xbpf0dbx" stops at "BPF" and gives 4. What remains is
// a number counted from one, sums included: "2*2" is 4, hence index 3, and "xyz" counts as 0,
// hence -1.
TEST_F(ConvertEnumTest, ReadsNamesThenContainedNamesThenNumbers)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"low shelf", 1.0f}, {"LowShelf", 1.0f}, {"LOW SHELF", 1.0f}, {"bpf 0db", 5.0f},
        {"xbpf0dbx", 4.0f},  {"9", 8.0f},        {"xyz", -1.0f},      {"", -1.0f},
        {" notch\t", 7.0f},  {"0", -1.0f},       {"2*2", 3.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, Value(eq, c.text)) << '"' << c.text << '"';
    EXPECT_EQ(2.0f, Value(three, "3"));
    EXPECT_EQ(-1.0f, Value(three, "0"));
    EXPECT_EQ(-1.0f, Value(three, ""));
}

TEST_F(ConvertEnumTest, SnapsDragsAndDrawsByItemCount)
{
    // Halves snap away from zero, and the result is not limited to the list: index 3 names no item
    // of three.
    EXPECT_EQ(3.0f, three.GetSnapValue(2.5f));
    EXPECT_EQ(-3.0f, three.GetSnapValue(-2.5f));
    EXPECT_EQ(1.0f, three.GetSnapValue(1.2f));

    VConvertSwitch two;
    // A short list drags faster than the base scale of 1/300: the factor 5 is divided by the steps
    // between items, 1 step here and 8 for the nine items of eq.
    EXPECT_FLOAT_EQ(5.0f / 300.0f, two.GetMouseScale(false));
    // The position is squeezed around the middle to a tenth of the first argument: 1 gives 0.45 to
    // 0.55, and 9 starts at 0.5 - 0.45 = 0.05.
    EXPECT_FLOAT_EQ(0.45f, two.GetDisplayPosition(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.55f, two.GetDisplayPosition(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(5.0f / 8.0f / 300.0f, eq.GetMouseScale(true));
    EXPECT_NEAR(0.05f, eq.GetDisplayPosition(9.0f, 0.0f), 1e-6f);

    VConvertEnum eleven;
    for (int i = 0; i < 11; ++i)
        eleven.AppendItem("item");
    // With eleven items the base scale applies again, and the position passes through unchanged.
    EXPECT_FLOAT_EQ(1.0f / 300.0f, eleven.GetMouseScale(false));
    EXPECT_EQ(0.3f, eleven.GetDisplayPosition(10.0f, 0.3f));
}

TEST(ConvertEnum, EmptyAndSingleItemListsStayFinite)
{
    VConvertEnum empty;
    EXPECT_EQ(0, empty.EnumCount());
    EXPECT_EQ("-", Text(empty, 0.0f));
    // ItemName gives null for an index without an item, whereas GetItemName gives an empty string.
    EXPECT_EQ(nullptr, empty.ItemName(0));
    EXPECT_FLOAT_EQ(5.0f / 300.0f, empty.GetMouseScale(false));
    EXPECT_EQ(-1.0f, Value(empty, "anything"));

    VConvertEnum one;
    one.AppendItem("only");
    EXPECT_EQ("only", Text(one, 5.0f));
    // One item has 1 - 1 = 0 steps, so the scale must not divide by the step count; it stays at
    // the two-item value.
    EXPECT_FLOAT_EQ(5.0f / 300.0f, one.GetMouseScale(false));

    one.ClearItems();
    EXPECT_EQ(0, one.EnumCount());
}

// Names can be changed after construction; an item text, where one is set,
// is what the storage form writes.
TEST_F(ConvertEnumTest, ItemsAreEditedInPlace)
{
    three.SetItemName(1, "One Item");
    three.SetItemNameAndText(2, "Two", "two-stored");
    EXPECT_STREQ("One Item", three.GetItemName(1));
    EXPECT_STREQ("", three.GetItemText(1));
    EXPECT_STREQ("two-stored", three.GetItemText(2));
    // Without an item text the storage form falls back to the name.
    EXPECT_EQ("One Item", Text(three, 1.0f, kExact));
    EXPECT_EQ("Two", Text(three, 2.0f));
    EXPECT_EQ("two-stored", Text(three, 2.0f, kExact));
    EXPECT_EQ(1.0f, Value(three, "oneitem"));
    EXPECT_EQ(7.5f, three.Val(2)); // values stay

    // A new name clears the item text.
    three.SetItemName(2, "Deux");
    EXPECT_STREQ("", three.GetItemText(2));
    EXPECT_EQ("Deux", Text(three, 2.0f, kExact));
    three.SetItemNameAndText(0, nullptr, nullptr);
    EXPECT_STREQ("", three.GetItemName(0));

    // An index that names no item changes nothing and reads as empty text.
    for (int index : {-1, 3, 1 << 30}) {
        three.SetItemName(index, "x");
        three.SetItemNameAndText(index, "y", "z");
        EXPECT_STREQ("", three.GetItemName(index)) << index;
        EXPECT_STREQ("", three.GetItemText(index)) << index;
    }
    EXPECT_EQ(3, three.EnumCount());
    EXPECT_STREQ("One Item", three.GetItemName(1));
    EXPECT_STREQ("Deux", three.GetItemName(2));

    // Items appended or cleared later keep names and texts in step.
    three.AppendItem("three");
    EXPECT_STREQ("", three.GetItemText(3));
    three.ClearItems();
    EXPECT_STREQ("", three.GetItemName(0));
    EXPECT_STREQ("", three.GetItemText(0));
}

// Unlike the list it derives from, the switch takes a number as it stands, so "1" is 1 and "0.3"
// stays 0.3, and unknown text gives 0 instead of -1. Contained words count too: "online" is on and
// "OFFSET" is off.
TEST(ConvertEnum, SwitchShowsAndReadsOnAndOff)
{
    VConvertSwitch s;
    EXPECT_EQ(2, s.EnumCount());
    EXPECT_EQ("off", Text(s, 0.49f));
    EXPECT_EQ("on", Text(s, 0.5f));
    EXPECT_EQ("on", Text(s, kInf));
    EXPECT_EQ("off", Text(s, kNaN));
    EXPECT_EQ("o", Text(s, 1.0f, kNormal, 0.0f, 2)); // cut to len - 1
    const struct
    {
        const char* text;
        float value;
    } cases[] = {{"On", 1.0f},  {" on ", 1.0f}, {"online", 1.0f}, {"Off", 0.0f}, {"OFFSET", 0.0f},
                 {"0.3", 0.3f}, {"1", 1.0f},     {"yes", 0.0f},    {"", 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.value, Value(s, c.text)) << '"' << c.text << '"';
}

} // namespace

} // namespace ConvertEnumTests_
