// Colour values, the colour-text parser, HSV and the named colours.
#include "VFoundation/VColour.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace ColourTests_ {

namespace {

// Expected components as integers, written as they should read after clamping to 0..255.
struct RGBA {
    int r, g, b, a;
};

::testing::AssertionResult HasComponents(const SColour& colour, RGBA expected)
{
    if (colour.iRed() == expected.r && colour.iGreen() == expected.g && colour.iBlue() == expected.b &&
        colour.iAlpha() == expected.a)
        return ::testing::AssertionSuccess();
    // All four components are compared in one check, so the message prints both sets to show which
    // one differs.
    return ::testing::AssertionFailure() << "(" << colour.iRed() << ", " << colour.iGreen() << ", "
                                         << colour.iBlue() << ", " << colour.iAlpha() << ") instead of ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ", "
                                         << expected.a << ")";
}

std::string NameOf(const VColour* colour)
{
    // A null colour, a colour without a name and an empty name all give "". Tests that must tell
    // these apart use HasName or GetName.
    return colour != nullptr && colour->GetName() != nullptr ? colour->GetName()->Buffer() : "";
}

std::string ColourText(const SColour& colour, int form)
{
    // The caller owns the returned string, so its text is copied out before the release. Unknown
    // forms must also return a string object, as the pointer is used unchecked.
    VString* text = colour.GetColourAsString(form);
    std::string result = text->Buffer();
    text->Release();
    return result;
}

// The built-in colours as start-up makes them, in order.
struct NamedColour {
    // Holding the accessor rather than a colour lets the tests call it again after the built-in
    // colours have been released and remade.
    VColour* (*accessor)();
    const char* name;
    RGBA rgba;
};

// The order is part of the check: entry i must be the object at index i of the list after
// start-up. Some entries share components, such as Aqua and Cyan or Light Grey and Silver, yet
// each is a colour of its own with its own name.
const NamedColour kBuiltIn[] = {
    {&VColour::Aqua, "Aqua", {0, 255, 255, 255}},
    {&VColour::Azure, "Azure", {240, 255, 255, 255}},
    {&VColour::Beige, "Beige", {245, 245, 220, 255}},
    {&VColour::Black, "Black", {0, 0, 0, 255}},
    {&VColour::Blue, "Blue", {0, 0, 255, 255}},
    {&VColour::Chartreuse, "Chartreuse", {127, 255, 0, 255}},
    {&VColour::Cyan, "Cyan", {0, 255, 255, 255}},
    {&VColour::DarkGrey, "Dark Grey", {64, 64, 64, 255}},
    {&VColour::Fuchsia, "Fuchsia", {255, 0, 255, 255}},
    {&VColour::Gold, "Gold", {255, 215, 0, 255}},
    {&VColour::Green, "Green", {0, 128, 0, 255}},
    {&VColour::Grey, "Grey", {128, 128, 128, 255}},
    {&VColour::Lavender, "Lavender", {200, 200, 250, 255}},
    {&VColour::LightGrey, "Light Grey", {192, 192, 192, 255}},
    {&VColour::LightBlue, "Light Blue", {128, 128, 255, 255}},
    {&VColour::Lime, "Lime", {0, 255, 0, 255}},
    {&VColour::Magenta, "Magenta", {255, 0, 255, 255}},
    {&VColour::Maroon, "Maroon", {128, 0, 0, 255}},
    {&VColour::Mauve, "Mauve", {200, 192, 200, 255}},
    {&VColour::Navy, "Navy", {0, 0, 128, 255}},
    {&VColour::Olive, "Olive", {128, 128, 0, 255}},
    {&VColour::Orange, "Orange", {255, 128, 0, 255}},
    {&VColour::PaleGreen, "Pale Green", {200, 255, 200, 255}},
    {&VColour::Pink, "Pink", {255, 200, 200, 255}},
    {&VColour::Purple, "Purple", {128, 0, 128, 255}},
    {&VColour::Red, "Red", {255, 0, 0, 255}},
    {&VColour::Silver, "Silver", {192, 192, 192, 255}},
    {&VColour::Slate, "Slate", {112, 128, 144, 255}},
    {&VColour::Teal, "Teal", {0, 128, 128, 255}},
    {&VColour::Transparent, "Transparent", {0, 0, 0, 0}},
    {&VColour::Turquoise, "Turquoise", {72, 209, 204, 255}},
    {&VColour::White, "White", {255, 255, 255, 255}},
    {&VColour::Yellow, "Yellow", {255, 255, 0, 255}},
    {&VColour::OrvandelBlue, "Orvandel Blue", {37, 112, 226, 255}},
    {&VColour::QuendralViolet, "Quendral Violet", {109, 1, 175, 255}},
};

// Start-up state: the class and its list exist and the built-in colours are in it.
class ColourNamed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VColour::TheClass();
        VColour::InitAllNamedColours();
        // An ASSERT, because TearDown and the tests use the list without checking it again.
        ASSERT_NE(nullptr, VColour::GetNamedColoursArray());
    }

    // Takes colours this test added out of the list again.
    void TearDown() override
    {
        // RemoveObject is repeated until it fails, so a colour that is in the list more than once
        // is taken out completely. All removals come before the releases, while the test's
        // references still keep the colours alive.
        for (VColour* colour : m_added)
            while (VColour::GetNamedColoursArray()->RemoveObject(colour)) {
            }
        for (VColour* colour : m_added)
            colour->Release();
    }

    VColour* AddNamed(int r, int g, int b, const char* name)
    {
        // The reference from new is kept in m_added and released by TearDown, so callers must not
        // release the returned colour. The name may be null or empty.
        VColour* colour = new VColour(r, g, b, 255, name);
        m_added.push_back(colour);
        VColour::AddColourNamed(colour);
        return colour;
    }

    std::vector<VColour*> m_added;
};

} // namespace

TEST(ColourValue, ConstructorsClampAndUnpack)
{
    EXPECT_TRUE(HasComponents(SColour(), {0, 0, 0, 255}));
    // Red is in the lowest byte: 0x99 is 153, 0x66 is 102, 0x33 is 51. The top byte, 0x07, is
    // ignored and alpha becomes 255.
    EXPECT_TRUE(HasComponents(SColour(0x07336699u), {153, 102, 51, 255}));
    EXPECT_TRUE(HasComponents(SColour(300, -5, 128, 999), {255, 0, 128, 255}));
    EXPECT_TRUE(HasComponents(SColour(1, 2, 3, -1), {1, 2, 3, 0}));
    const SColour original(10, 20, 30, 40);
    const SColour copy(original);
    EXPECT_TRUE(HasComponents(copy, {10, 20, 30, 40}));

    // The 16-bit record follows every way of setting the components.
    SColour wide(0x07336699u);
    // Each 16-bit channel is the 8-bit component shifted left by eight, so 153 gives 39168.
    EXPECT_EQ(153 << 8, wide.GetRGBColour16().red);
    EXPECT_EQ(102 << 8, wide.GetRGBColour16().green);
    EXPECT_EQ(51 << 8, wide.GetRGBColour16().blue);
    wide.fSetRGB(1.0f, 0.0f, 0.5f);
    EXPECT_EQ(255 << 8, wide.GetRGBColour16().red);
    EXPECT_EQ(0, wide.GetRGBColour16().green);
    // 0.5 × 255 is 127.5, which truncates to 127 before the shift.
    EXPECT_EQ(127 << 8, wide.GetRGBColour16().blue);
    wide.SetColourFromString(VString("1, 2, 3"));
    EXPECT_EQ(1 << 8, wide.GetRGBColour16().red);
    wide = SColour(4, 5, 6);
    EXPECT_EQ(6 << 8, wide.GetRGBColour16().blue);
}

TEST(ColourValue, SettersClampAndFloatsTruncate)
{
    SColour c;
    // A setter returns the value it stored after clamping, not the one it was given.
    EXPECT_EQ(255, c.iSetRed(256));
    EXPECT_EQ(0, c.iSetGreen(-1));
    EXPECT_EQ(77, c.iSetBlue(77));
    EXPECT_EQ(255, c.iSetAlpha(1000));
    EXPECT_TRUE(HasComponents(c, {255, 0, 77, 255}));
    c.iSetRGB(-10, 128, 999);
    EXPECT_TRUE(HasComponents(c, {0, 128, 255, 255}));
    c.iSetRGBA(1, 2, 3, -4);
    EXPECT_TRUE(HasComponents(c, {1, 2, 3, 0}));

    c.fSetRGB(1.0f, 0.5f, 0.0f);
    c.fSetAlpha(0.5f);
    EXPECT_TRUE(HasComponents(c, {255, 127, 0, 127}));
    // Values outside 0..1 clamp at the nearer end, infinity included, while NaN is stored as 0.
    c.fSetRGB(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN());
    c.fSetAlpha(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(HasComponents(c, {255, 0, 0, 255}));

    // Reading back divides by 255: 51 gives 0.2 and 102 gives 0.4.
    const SColour half(51, 102, 255, 0);
    EXPECT_FLOAT_EQ(0.2f, half.fRed());
    EXPECT_FLOAT_EQ(0.4f, half.fGreen());
    EXPECT_FLOAT_EQ(1.0f, half.fBlue());
    EXPECT_FLOAT_EQ(0.0f, half.fAlpha());
}

TEST(ColourValue, HueSaturationValue)
{
    struct Case {
        RGBA rgba;
        // Hue is a fraction of a full turn, so green is 1/3 and blue 2/3. In the last case red is
        // largest at 200 and the spread is 150: hue is 50 / 150 / 6, about 0.056, saturation 150 /
        // 200 and value 200 / 255. Greys and black have no spread and must give hue and saturation
        // 0.
        float h, s, v;
    } const cases[] = {
        {{128, 128, 128, 255}, 0.0f, 0.0f, 128.0f / 255.0f},
        {{0, 0, 0, 255}, 0.0f, 0.0f, 0.0f},
        {{255, 0, 0, 255}, 0.0f, 1.0f, 1.0f},
        {{0, 255, 0, 255}, 1.0f / 3.0f, 1.0f, 1.0f},
        {{0, 0, 255, 255}, 2.0f / 3.0f, 1.0f, 1.0f},
        {{255, 0, 255, 255}, 5.0f / 6.0f, 1.0f, 1.0f},  // negative before wrapping
        {{255, 255, 0, 255}, 1.0f / 6.0f, 1.0f, 1.0f},
        {{200, 100, 50, 255}, (100.0f - 50.0f) / 150.0f / 6.0f, 150.0f / 200.0f, 200.0f / 255.0f},
    };
    for (const Case& c : cases) {
        const SColour colour(c.rgba.r, c.rgba.g, c.rgba.b, c.rgba.a);
        EXPECT_NEAR(c.h, colour.fH(), 1e-6) << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b;
        EXPECT_NEAR(c.s, colour.fS(), 1e-6) << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b;
        EXPECT_NEAR(c.v, colour.fV(), 1e-6) << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b;
    }
}

TEST(ColourValue, SettingFromHsv)
{
    SColour c;
    // Hue is scaled by 359, so pure blue drifts a little.
    c = SColour(0, 0, 255, 255);
    // Setting the value rebuilds all channels from HSV. Blue's hue of 2/3 × 359 is about 239.3
    // degrees instead of 240, which leaves about 0.011 of green; times 255 that is 2.8, truncated
    // to 2.
    c.fSetV(1.0f);
    EXPECT_TRUE(HasComponents(c, {0, 2, 255, 255}));

    c = SColour(255, 0, 0, 100);
    // Half of 255 truncates to 127, and the alpha of 100 is carried through.
    c.fSetV(0.5f);
    EXPECT_TRUE(HasComponents(c, {127, 0, 0, 100}));

    c = SColour(255, 0, 0, 100);
    c.fSetS(0.0f); // no saturation: white at full value, and opaque
    EXPECT_TRUE(HasComponents(c, {255, 255, 255, 255}));

    // Blue is left unchecked: 359 degrees is one short of pure red, so a little blue remains.
    c.fSetHSVA(1.0f, 1.0f, 1.0f, 1.0f); // h = 1 falls in the last sector
    EXPECT_EQ(255, c.iRed());
    EXPECT_EQ(0, c.iGreen());
    // 1.5 × 359 is 538.5 degrees, which falls in none of the six 60-degree sectors.
    c.fSetHSVA(1.5f, 1.0f, 1.0f, 0.5f); // outside 0..1: black, alpha still set
    EXPECT_TRUE(HasComponents(c, {0, 0, 0, 127}));
    // -0.1 × 359 is -35.9 degrees, about -0.6 of a sector, and truncation toward zero makes that
    // sector 0. Green would then be about -0.6 and clamps to 0, leaving red.
    c.fSetHSVA(-0.1f, 1.0f, 1.0f, 1.0f); // truncates into sector 0; the negative channel clamps
    EXPECT_TRUE(HasComponents(c, {255, 0, 0, 255}));
    // -71.8 degrees is about -1.2 sectors and truncates to -1, which matches no sector, so the
    // result is black.
    c.fSetHSVA(-0.2f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(HasComponents(c, {0, 0, 0, 255}));
    c.fSetHSVA(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(HasComponents(c, {0, 0, 0, 255}));
}

TEST(ColourValue, HsvRoundTripsStayClose)
{
    // The 359 scale moves a channel by at most about 255 × 6 / 360; the
    // truncations by one more.
    for (int r = 0; r <= 255; r += 15) {
        // The steps 15, 17 and 51 all divide 255, so each channel is tested at both 0 and 255 as
        // well as in between.
        for (int g = 0; g <= 255; g += 17) {
            for (int b = 0; b <= 255; b += 51) {
                const SColour original(r, g, b, 200);
                SColour trip(original);
                trip.fSetHSVA(original.fH(), original.fS(), original.fV(), original.fAlpha());
                // 255 × 6 / 360 is 4.25; with the truncation added, a whole-number channel can be
                // off by 5 at most.
                ASSERT_LE(std::abs(trip.iRed() - r), 5) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(trip.iGreen() - g), 5) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(trip.iBlue() - b), 5) << r << "," << g << "," << b;
                // Alpha skips the hue arithmetic, so only the trip through a float and its
                // truncation can cost a step.
                ASSERT_LE(std::abs(trip.iAlpha() - 200), 1);
                // The largest channel keeps the value within a truncation.
                ASSERT_NEAR(original.fV(), trip.fV(), 1.5f / 255.0f) << r << "," << g << "," << b;
            }
        }
    }
    // Greys have no hue to lose.
    for (int grey = 0; grey <= 255; ++grey) {
        SColour trip(grey, grey, grey, 255);
        trip.fSetHSVA(trip.fH(), trip.fS(), trip.fV(), trip.fAlpha());
        // A grey must stay a grey: one step darker is accepted, but the three channels have to
        // move together.
        ASSERT_EQ(trip.iRed(), trip.iGreen());
        ASSERT_EQ(trip.iRed(), trip.iBlue());
        ASSERT_LE(std::abs(trip.iRed() - grey), 1) << grey;
    }
}

TEST(ColourValue, TextForms)
{
    const SColour c(1, 22, 255, 0);
    EXPECT_EQ("1, 22, 255, 0", ColourText(c, 0));
    EXPECT_EQ("[r:1 g:22 b:255 a:0]", ColourText(c, 1));
    // Forms other than 0 and 1 give an empty string rather than null.
    EXPECT_EQ("", ColourText(c, 2));
    EXPECT_EQ("", ColourText(c, -1));
}

TEST_F(ColourNamed, ParserReadsNumbersAndNames)
{
    // This entry shows that a hyphen inside a name does not stop the whole text from being looked
    // up.
    AddNamed(1, 2, 3, "Theme-Default");
    struct Case {
        const char* text;
        RGBA expected;
    } const cases[] = {
        {"255, 128, 0", {255, 128, 0, 255}},
        {"[r:10 g:20 b:30 a:40]", {10, 20, 30, 40}},
        {"10 20 30", {10, 20, 30, 255}},
        {"1,2,3,4,5", {1, 2, 3, 4}},          // tokens after the fourth are ignored
        {"-5, 300, x", {5, 255, 0, 255}},     // signs skipped, clamped, no digits read as 0
        {"255  0 0", {255, 0, 0, 0}},         // the empty token between two spaces is 0
        {"99999999999999999999999, 1, 2", {255, 1, 2, 255}},
        {"Light Grey", {192, 192, 192, 255}},
        {"light grey", {192, 192, 192, 255}},
        {"TRANSPARENT", {0, 0, 0, 0}},
        {"Theme-Default", {1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        // The odd starting value shows up any component the parser fails to set. In particular,
        // three numbers must set alpha to 255 and not leave the 9.
        SColour colour(9, 9, 9, 9);
        colour.SetColourFromString(VString(c.text));
        EXPECT_TRUE(HasComponents(colour, c.expected)) << c.text;
    }
}

TEST_F(ColourNamed, ParserLeavesTheColourForUnknownTexts)
{
    // One or two tokens are taken as a name, so "12 34" is looked up, not found, and changes
    // nothing. The trailing space in "Light Grey " neither adds a third token nor is trimmed away,
    // so that text matches no name.
    const char* const texts[] = {"12 34", "12, 34", "NoSuchColour", "No Such", "", "  ", "Light Grey "};
    for (const char* text : texts) {
        SColour colour(9, 8, 7, 6);
        colour.SetColourFromString(VString(text));
        EXPECT_TRUE(HasComponents(colour, {9, 8, 7, 6})) << "'" << text << "'";
    }
    // Three or more tokens are numbers, even when none is present.
    const char* const numeric[] = {"No Such Colour", "Light  Grey", "a,b,c"};
    for (const char* text : numeric) {
        SColour colour(9, 8, 7, 6);
        colour.SetColourFromString(VString(text));
        EXPECT_TRUE(HasComponents(colour, {0, 0, 0, 255})) << "'" << text << "'";
    }
}

TEST_F(ColourNamed, BothTextFormsReadBack)
{
    const SColour original(12, 0, 255, 77);
    // Both forms write alpha as a fourth number, so 77 has to survive the trip; a text with only
    // three would come back as 255.
    for (int form = 0; form < 2; ++form) {
        SColour back;
        VString* text = original.GetColourAsString(form);
        back.SetColourFromString(*text);
        text->Release();
        EXPECT_TRUE(HasComponents(back, {12, 0, 255, 77})) << "form " << form;
    }
    EXPECT_EQ("[r:255 g:128 b:0 a:255]", ColourText(*VColour::Orange(), 1));
}

TEST_F(ColourNamed, BuiltInColoursMatchTheirTable)
{
    // The release test below walks the table with a fixed 35, so a colour added to the table needs
    // both numbers changed.
    ASSERT_EQ(35u, sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));
    for (const NamedColour& entry : kBuiltIn) {
        VColour* colour = entry.accessor();
        ASSERT_NE(nullptr, colour) << entry.name;
        EXPECT_EQ(entry.name, NameOf(colour));
        EXPECT_TRUE(HasComponents(*colour, entry.rgba)) << entry.name;
        EXPECT_EQ(colour, entry.accessor()) << entry.name << " is made once";
        // The lookup must return the very object the accessor gives, not just a colour with equal
        // components.
        EXPECT_EQ(colour, VColour::GetColourNamed(entry.name)) << entry.name;
    }
}

TEST_F(ColourNamed, LookupIgnoresCaseAndFindsTheFirstEntry)
{
    EXPECT_EQ(VColour::Transparent(), VColour::GetColourNamed("TRANSPARENT"));
    EXPECT_EQ(VColour::OrvandelBlue(), VColour::GetColourNamed("orvandel blue"));
    EXPECT_EQ(nullptr, VColour::GetColourNamed(nullptr));
    EXPECT_EQ(nullptr, VColour::GetColourNamed("Nothing Like It"));

    // Unnamed entries are passed over; a later colour with a built-in name is
    // never found by it.
    AddNamed(1, 1, 1, nullptr);
    AddNamed(2, 2, 2, "");
    // The list is searched from the front and the comparison ignores case, so the built-in Red
    // hides this later "red".
    VColour* shadow = AddNamed(3, 3, 3, "red");
    VColour* user = AddNamed(4, 5, 6, "Theme-Default");
    EXPECT_EQ(VColour::Red(), VColour::GetColourNamed("RED"));
    EXPECT_NE(shadow, VColour::GetColourNamed("red"));
    EXPECT_EQ(user, VColour::GetColourNamed("theme-default"));
    // An entry named "" was added above, yet searching for an empty name must still find nothing.
    EXPECT_EQ(nullptr, VColour::GetColourNamed(""));
}

TEST_F(ColourNamed, ReleasingTheBuiltInsEmptiesTheListAndAccessorsRemakeThem)
{
    // The list object outlives the release of the colours in it, so this pointer stays valid for
    // the whole test.
    VObjectArrayTmpl<VColour>* list = VColour::GetNamedColoursArray();
    VColour::ReleaseAllStaticColours();
    EXPECT_EQ(0, list->Count());
    EXPECT_EQ(nullptr, VColour::GetColourNamed("Red"));

    // An accessor makes its own colour again when it is missing and puts only that one in the
    // list, hence the count of 1.
    VColour* red = VColour::Red();
    ASSERT_NE(nullptr, red);
    EXPECT_TRUE(HasComponents(*red, {255, 0, 0, 255}));
    EXPECT_EQ(1, list->Count());
    EXPECT_EQ(red, VColour::GetColourNamed("red"));
    // Held by its static pointer and the list.
    EXPECT_EQ(2u, red->RetainCount());

    // Start-up order again: the list holds the table's order.
    VColour::ReleaseAllStaticColours();
    VColour::InitAllNamedColours();
    ASSERT_EQ(35, list->Count());
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(kBuiltIn[i].accessor(), list->ObjectAtIndex(i)) << kBuiltIn[i].name;
}

TEST(ColourObject, NamesCopiesAndEquality)
{
    VColour* named = new VColour(0x00ff8040u, "Copper");
    EXPECT_TRUE(HasComponents(*named, {0x40, 0x80, 0xff, 255}));
    EXPECT_EQ("Copper", NameOf(named));
    EXPECT_TRUE(named->HasName());

    // Copy() gives a new object with one reference, owned by the caller, and leaves the name
    // behind. The copy constructor used further down keeps the name.
    VColour* copy = named->Copy();
    EXPECT_TRUE(HasComponents(*copy, {0x40, 0x80, 0xff, 255}));
    EXPECT_FALSE(copy->HasName());
    EXPECT_EQ(VColour::TheClass(), copy->Class());
    EXPECT_EQ(1u, copy->RetainCount());
    EXPECT_TRUE(named->IsEqual(copy)); // names are not compared

    const VColour kept(*named);
    EXPECT_EQ("Copper", NameOf(&kept));
    EXPECT_TRUE(kept.IsEqual(named));

    // Alpha takes part in the comparison: 254 against 255 is enough to make the colours unequal.
    copy->iSetAlpha(254);
    EXPECT_FALSE(named->IsEqual(copy));
    // Null and an object of another class compare as unequal, even when that object is a string
    // holding the colour's name.
    EXPECT_FALSE(named->IsEqual(nullptr));
    VString* text = VString::NewString("Copper");
    EXPECT_FALSE(named->IsEqual(text));
    text->Release();

    // Assignment takes the other's name, or drops its own.
    VColour assigned(1, 2, 3, 4, "Before");
    assigned = kept;
    EXPECT_EQ("Copper", NameOf(&assigned));
    EXPECT_TRUE(HasComponents(assigned, {0x40, 0x80, 0xff, 255}));
    assigned = *copy;
    EXPECT_FALSE(assigned.HasName());
    // Assignment carries over components and name but not the reference count; the target keeps
    // its own count of 1.
    EXPECT_EQ(1u, assigned.RetainCount());

    named->SetName(nullptr);
    EXPECT_FALSE(named->HasName());
    const VColour unnamedCopy(*named);
    EXPECT_EQ(nullptr, unnamedCopy.GetName());

    copy->Release();
    named->Release();

    VColour* fresh = VColour::New();
    EXPECT_TRUE(HasComponents(*fresh, {0, 0, 0, 255}));
    EXPECT_EQ(nullptr, fresh->GetName());
    EXPECT_STREQ("VColour", fresh->ClassName());
    fresh->Release();
    // A colour built from a plain value keeps its alpha, here 8, and starts without a name.
    VColour fromValue(SColour(5, 6, 7, 8));
    EXPECT_TRUE(HasComponents(fromValue, {5, 6, 7, 8}));
    EXPECT_FALSE(fromValue.HasName());
}

} // namespace ColourTests_
