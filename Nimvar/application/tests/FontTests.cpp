// Fonts: faces on the system and the fall-through when one is missing, the
// platform font at 0.8 x the size and its bold variant, registered fonts,
// the XML form (also under a decimal-comma locale), text measured without a
// display, bitmap fonts, and the recycled texts.

#include "LogTestSupport.h"
#include "XmlTestSupport.h"

#include "application/VFont.h"
#include "application/VText.h"

#include "VFoundation/VException.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

namespace FontTests_ {

using VApplication::VBitmapFont;
using VApplication::VFont;
using VApplication::VFontManager;
using VApplication::VText;

namespace {

// Joins the four channels into one text, so a single comparison covers the alpha too and a failure
// prints them all: SColour(1, 2, 3) gives "1,2,3,255".
std::string Rgba(const SColour& colour)
{
    return std::to_string(colour.iRed()) + "," + std::to_string(colour.iGreen()) + "," +
           std::to_string(colour.iBlue()) + "," + std::to_string(colour.iAlpha());
}

// The XML factory is installed before each test and cleared after it, and the font manager is
// uninitialised too, so a test that registers fonts needs no cleanup of its own. The base fixture
// is set up first and torn down last.
class Fonts : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        VFont::TheClass();
        VFontManager::TheClass();
    }
    void TearDown() override
    {
        VFontManager::UninitializeClass();
        VXMLFile::ClearIXMLFileIOFactory();
        logtest::LogFixture::TearDown();
    }

    // Pango keeps sizes multiplied by PANGO_SCALE (1024), so 16384 comes back as 16.0. The result
    // is 0.0 both for a missing platform font and for one whose size was never set; a test that
    // means the second must first assert that the font is there.
    static double PlatformSize(const VFont& font)
    {
        const PangoFontDescription* platform = font.GetPlatformFont();
        if (platform == nullptr || (pango_font_description_get_set_fields(platform) & PANGO_FONT_MASK_SIZE) == 0)
            return 0.0;
        return static_cast<double>(pango_font_description_get_size(platform)) / PANGO_SCALE;
    }

    static std::string ToXml(VFont& font) { return xmltest::WriteObjectToString(font, "font"); }
    static bool FromXml(const std::string& document, VFont& font)
    {
        return xmltest::ReadObjectFromString(document, font, "font");
    }
};

TEST_F(Fonts, FacesExistWhenFontconfigHasThemOrASubstituteNamedForThem)
{
    struct Case
    {
        const char* name;
        bool exists;
    };
    // These rows depend on the fonts installed. "Arial" may be met by a substitute, and "arial"
    // shows that case does not matter, but the generic "sans-serif" is not accepted as a face.
    const Case cases[] = {
        {"Liberation Sans", true},       {"DejaVu Sans", true}, {"Arial", true},
        {"Courier New", true},           {"arial", true},       {"Brontel Imaginary Grotesk", false},
        {"sans-serif", false},           {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.exists, VFontManager::FontExistsOnSystem(c.name)) << c.name;
    EXPECT_FALSE(VFontManager::FontExistsOnSystem(nullptr));
}

TEST_F(Fonts, MissingFacesFallThroughToTheFirstThatExists)
{
    VFont font;
    EXPECT_STREQ("Arial", font.GetFaceName().Buffer()) << "the default face";
    EXPECT_STREQ("", font.GetRequestedName().Buffer());
    EXPECT_EQ(14, font.GetFontSize());

    // Loading succeeds even though the face is missing: the requested name keeps what was asked
    // for, while the face name tells what was found.
    EXPECT_TRUE(font.LoadFont("Brontel Imaginary Grotesk", 20, 0.0, 0, false));
    EXPECT_STREQ("Brontel Imaginary Grotesk", font.GetRequestedName().Buffer());
    EXPECT_STREQ("Arial", font.GetFaceName().Buffer());
    EXPECT_EQ(20, font.GetFontSize());

    // Size 0 is the default size; the platform keeps its own default size.
    EXPECT_TRUE(font.LoadFont("Verdana", 0, 0.0, 0, true));
    EXPECT_EQ(14, font.GetFontSize());
    // Verdana may or may not be installed, so the expected face is worked out on the spot.
    EXPECT_STREQ(VFontManager::FontExistsOnSystem("Verdana") ? "Verdana" : "Arial", font.GetFaceName().Buffer());
    // Without this, a missing platform font would pass the next check, as PlatformSize gives 0.0
    // for it as well.
    ASSERT_NE(nullptr, font.GetPlatformFont());
    EXPECT_EQ(0.0, PlatformSize(font));
    // The comma operator loads the font before the face name is read, within the one argument.
    EXPECT_STREQ("DejaVu Sans", (font.LoadFont("DejaVu Sans", 10, 0, 0, false), font.GetFaceName().Buffer()));
}

TEST_F(Fonts, ThePlatformFontIsFourFifthsOfTheSizeAndBoldOnlyForWeightOne)
{
    struct Case
    {
        int32_t weight;
        PangoWeight platformWeight;
    };
    // Weight 2 is the telling case: GetWeight still returns 2, yet the platform font is normal, so
    // bold is a match on 1 and not a threshold. The size is 20 x 0.8 = 16.
    for (const Case& c : {Case{0, PANGO_WEIGHT_NORMAL}, Case{1, PANGO_WEIGHT_BOLD}, Case{2, PANGO_WEIGHT_NORMAL}}) {
        SCOPED_TRACE(c.weight);
        VFont font;
        font.LoadFont("Arial", 20, 0.0, c.weight, false);
        ASSERT_NE(nullptr, font.GetPlatformFont());
        EXPECT_DOUBLE_EQ(16.0, PlatformSize(font));
        EXPECT_STREQ("Arial", pango_font_description_get_family(font.GetPlatformFont()));
        EXPECT_EQ(c.platformWeight, pango_font_description_get_weight(font.GetPlatformFont()));
        EXPECT_EQ(c.weight, font.GetWeight());
    }
}

TEST_F(Fonts, TextIsMeasuredOffScreenInTheResolvedFace)
{
    VFont regular;
    regular.LoadFont("Arial", 20, 0.0, 0, false);
    // The platform font still names "Arial"; only resolving it shows the family that is really
    // drawn, here the substitute.
    EXPECT_STREQ("Liberation Sans", VApplication::ResolvedFontFamily(regular).Buffer());

    double shortWidth = 0;
    double height = 0;
    double longWidth = 0;
    ASSERT_TRUE(VApplication::MeasureTextExtent(regular, "Kick", shortWidth, height));
    // Each call overwrites height, so the height checks below look at this second measurement.
    ASSERT_TRUE(VApplication::MeasureTextExtent(regular, "Kick Snare", longWidth, height));
    EXPECT_GT(shortWidth, 10.0);
    EXPECT_GT(longWidth, shortWidth * 1.5);
    EXPECT_GE(height, 16.0) << "a line is at least as tall as the 16-pixel font";
    EXPECT_LT(height, 32.0);

    VFont bold;
    bold.LoadFont("Arial", 20, 0.0, 1, false);
    double boldWidth = 0;
    ASSERT_TRUE(VApplication::MeasureTextExtent(bold, "Kick Snare", boldWidth, height));
    EXPECT_GT(boldWidth, longWidth);

    VFont larger;
    larger.LoadFont("Arial", 40, 0.0, 0, false);
    double largerWidth = 0;
    ASSERT_TRUE(VApplication::MeasureTextExtent(larger, "Kick Snare", largerWidth, height));
    // Size 40 against 20 should double the width; the tolerance allows for scaled widths that are
    // not exactly twice as large.
    EXPECT_NEAR(2.0, largerWidth / longWidth, 0.1);
}

TEST_F(Fonts, RegisteredFontsStandInForTheirName)
{
    VFont* registered = new VFont();
    registered->LoadFont("DejaVu Sans", 11, 0.0, 0, false);
    // Passing true hands the caller's reference to the manager, so the count stays at 1 and this
    // test must not release the font.
    VFontManager::RegisterFont(registered, true);
    EXPECT_EQ(1u, registered->RetainCount()) << "handed over to the manager";
    EXPECT_EQ(registered, VFontManager::FindFontByName("DejaVu Sans"));
    EXPECT_EQ(nullptr, VFontManager::FindFontByName(""));

    VObjectRef<VFont> second(new VFont(), true);
    second->LoadFont("DejaVu Sans", 30, 0.0, 0, false);
    // With false the caller keeps its reference. The name is already taken, so the manager holds
    // nothing of this font and its count stays at 1.
    VFontManager::RegisterFont(second, false);
    EXPECT_EQ(registered, VFontManager::FindFontByName("DejaVu Sans")) << "the first font of a name stays";
    EXPECT_EQ(1u, second->RetainCount());

    // Loading a registered name makes no platform font of its own.
    VFont font;
    font.LoadFont("Arial", 20, 0.0, 0, false);
    // Kept to show that loading a registered name changes face and size but leaves the earlier
    // platform font in place: after the next load it is still the one made for Arial.
    const PangoFontDescription* before = font.GetPlatformFont();
    font.LoadFont("DejaVu Sans", 12, 0.0, 0, false);
    EXPECT_EQ(12, font.GetFontSize());
    EXPECT_STREQ("DejaVu Sans", font.GetFaceName().Buffer());
    EXPECT_EQ(before, font.GetPlatformFont());

    // Substitution swaps the reference only for a registered face.
    VFont* unregistered = new VFont();
    // An unregistered font comes back as it went in, with its one reference still the caller's to
    // release.
    EXPECT_EQ(unregistered, VFontManager::SubstituteNamedFont(unregistered));
    EXPECT_EQ(1u, unregistered->RetainCount());
    unregistered->Release();
    second->Retain(); // the reference handed to SubstituteNamedFont
    // The call uses up the reference passed in and returns one on the registered font: second goes
    // from 2 back to 1, registered from 1 to 2. The caller then owes the release below.
    VFont* substituted = VFontManager::SubstituteNamedFont(second.Get());
    EXPECT_EQ(registered, substituted);
    EXPECT_EQ(2u, registered->RetainCount());
    EXPECT_EQ(1u, second->RetainCount());
    substituted->Release();
    EXPECT_EQ(nullptr, VFontManager::SubstituteNamedFont(nullptr));
}

TEST_F(Fonts, CopiesMakeTheirPlatformFontOnlyForFacesOnTheSystem)
{
    VFont original;
    original.LoadFont("Arial", 18, 0.0, 1, false);
    // Copy returns a reference the caller owns, and true makes the VObjectRef take it over without
    // adding another.
    VObjectRef<VFont> copy(original.Copy(), true);
    EXPECT_EQ(VFont::TheClass(), copy->Class());
    EXPECT_STREQ("Arial", copy->GetFaceName().Buffer());
    EXPECT_EQ(18, copy->GetFontSize());
    ASSERT_NE(nullptr, copy->GetPlatformFont());
    // The copy has a description of its own, so neither font depends on the other's lifetime.
    EXPECT_NE(original.GetPlatformFont(), copy->GetPlatformFont());
    EXPECT_EQ(PANGO_WEIGHT_BOLD, pango_font_description_get_weight(copy->GetPlatformFont()));

    VFont missing;
    missing.LoadFont("Brontel Imaginary Grotesk", 18, 0.0, 0, false);
    VFont missingCopy(missing);
    // The copy reports Arial, a face that exists, and still has no platform font, because the name
    // first asked for is missing. Code that draws with a copy has to allow for null.
    EXPECT_EQ(nullptr, missingCopy.GetPlatformFont());
    EXPECT_STREQ("Arial", missingCopy.GetFaceName().Buffer());
}

TEST_F(Fonts, TheXmlFormWritesOnlyWhatDiffersAndReadsBack)
{
    VFont font;
    font.LoadFont("Liberation Serif", 12, 0.0, 2, false);
    // The zero angle is left out, and weight 2 is written as "normal".
    EXPECT_EQ("<root><VFont name=\"font\" vSize=\"12\" fontName=\"Liberation Serif\" weight=\"normal\" /></root>",
              ToXml(font));

    struct Case
    {
        const char* what;
        const char* element;
        const char* face;
        int32_t size;
        int32_t weight;
        double angle;
        bool platformFont;
    };
    // Each row starts from Liberation Mono, size 9, weight 1. A name alone keeps size 9 and is not
    // checked against the system. A size alone is dropped: 30 ends as the default Arial 14. The
    // weight falls to 0 unless the element says bold, in whatever case, so "heavy" clears it too.
    const Case cases[] = {
        {"name and size load the font", "vSize=\"13\" fontName=\"DejaVu Sans\" weight=\"BOLD\" baselineAngle=\"1.5\"",
         "DejaVu Sans", 13, 1, 1.5, true},
        {"only a name is taken as it stands", "fontName=\"Brontel Imaginary Grotesk\"", "Brontel Imaginary Grotesk", 9,
         0, 0.0, true},
        {"only a size gives the default font", "vSize=\"30\"", "Arial", 14, 0, 0.0, true},
        {"neither changes nothing", "weight=\"heavy\"", "Liberation Mono", 9, 0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VFont read;
        read.LoadFont("Liberation Mono", 9, 0.0, 1, false);
        ASSERT_TRUE(FromXml(std::string("<root><VFont name=\"font\" ") + c.element + " /></root>", read));
        EXPECT_STREQ(c.face, read.GetFaceName().Buffer());
        EXPECT_EQ(c.size, read.GetFontSize());
        EXPECT_EQ(c.weight, read.GetWeight());
        EXPECT_EQ(c.angle, read.GetBaselineAngle());
        EXPECT_EQ(c.platformFont, read.GetPlatformFont() != nullptr);
    }
}

TEST_F(Fonts, TheXmlFormKeepsItsNumbersUnderADecimalCommaLocale)
{
    brontel::test::DecimalCommaLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    VFont font;
    ASSERT_TRUE(FromXml("<root><VFont name=\"font\" vSize=\"16\" fontName=\"Arial\" baselineAngle=\"-22.5\" "
                        "weight=\"bold\" /></root>",
                        font));
    // -22.5 is exact in binary, so plain equality is enough. A parser following the locale would
    // stop at the point and give -22.
    EXPECT_EQ(-22.5, font.GetBaselineAngle());
    const std::string written = ToXml(font);
    // The text itself is checked because a writer and a reader that both used a comma would still
    // agree with each other.
    EXPECT_NE(std::string::npos, written.find("baselineAngle=\"-22.5\"")) << written;
    VFont again;
    ASSERT_TRUE(FromXml(written, again));
    EXPECT_EQ(-22.5, again.GetBaselineAngle());
    EXPECT_EQ(16, again.GetFontSize());
    EXPECT_EQ(1, again.GetWeight());
}

TEST_F(Fonts, BitmapFontsMeasureTheirGlyphsAndRefuseOthers)
{
    VBitmapFont font;
    EXPECT_EQ(VBitmapFont::TheClass(), font.Class());
    EXPECT_TRUE(font.IsKindOfClass(VFont::TheClass()));
    font.LoadFont("Arial", 10, 0.0, 0, false);
    font.SetCharacterRange(32, 126);
    // The numbers are the glyph's left edge in the strip and its width; the height comes from the
    // font size. 'B' at 11 with width 6 therefore gives the rectangle (11, 0, 6, 10).
    font.SetGlyph(' ', 0, 4);
    font.SetGlyph('A', 4, 7);
    font.SetGlyph('B', 11, 6);

    SRect rect;
    font.GetRect('B', rect);
    EXPECT_EQ(SRect(11, 0, 6, 10), rect);
    font.GetRect(10, rect);
    EXPECT_EQ(SRect(0, 0, 4, 10), rect) << "a character outside the font is drawn as the space";
    // Where char is signed, 200 arrives as -56, so this also covers a negative character code.
    font.GetRect(static_cast<char>(200), rect);
    EXPECT_EQ(SRect(0, 0, 4, 10), rect);

    SSize size;
    // 7 + 6 + 4 + 7 = 24, the space counting with its own width.
    EXPECT_EQ(24, font.GetTextExtent("AB A", size));
    EXPECT_EQ(SSize(24, 10), size);
    EXPECT_EQ(0, font.GetWidth(""));

    // Measuring is stricter than GetRect: a newline (10) or tab (9) lies below the range's start
    // at 32 and throws instead of being taken as the space.
    for (const char* text : {"\n", "A\tB"}) {
        SCOPED_TRACE(text);
        try {
            font.GetWidth(text);
            ADD_FAILURE() << "no exception";
        } catch (const VException& exception) {
            EXPECT_EQ(0, exception.Code());
            EXPECT_EQ(&font, exception.Source());
            EXPECT_STREQ("tried to get bad character from font", exception.DescriptionText().Buffer());
            EXPECT_EQ(-1, exception.Stage());
        }
    }

    VObjectRef<VImage> strip(VImage::New(), true);
    font.SetImage(strip);
    VObjectRef<VBitmapFont> copy(font.Copy(), true);
    EXPECT_EQ(strip.Get(), copy->GetImage());
    // One reference each for strip, font and copy: the copy shares the image and does not
    // duplicate it.
    EXPECT_EQ(3u, strip->RetainCount());
    EXPECT_EQ(6, copy->GetWidth('B'));
}

// The pool is static and outlives a test, so this one empties it and sets it up anew at the start,
// and ends by initialising it again for whatever runs next.
TEST(Texts, AReleasedTextWaitsInThePoolWithItsContents)
{
    VText::TheClass();
    VText::ReleaseAllRecycledTexts();
    VText::InitializeClass();

    VText* text = VText::NewText();
    text->SetText("Hat");
    text->SetColour(SColour(1, 2, 3));
    VObjectRef<VObject> attached(VImage::New(), true);
    text->SetObject(attached);
    EXPECT_EQ("0,0,0,255", Rgba(VText().GetColour())) << "new texts are black";

    text->Release();
    EXPECT_EQ(1, VText::GetRecycledTextsCount());
    // Reading through text after its release works only because the pool keeps the object alive.
    EXPECT_TRUE(text->IsRecycled());
    VText* again = VText::NewText();
    EXPECT_EQ(text, again);
    EXPECT_FALSE(again->IsRecycled());
    // Nothing is reset on reuse: text, colour and attached object are those of the last user, so a
    // caller of NewText must set whatever it relies on.
    EXPECT_STREQ("Hat", again->GetText().Buffer());
    EXPECT_EQ("1,2,3,255", Rgba(again->GetColour()));
    EXPECT_EQ(attached.Get(), again->GetObject());

    // A text still held elsewhere is not pooled.
    again->Retain();
    // This release takes the count from 2 to 1 and pools nothing; only the last one, two lines on,
    // does.
    again->Release();
    EXPECT_EQ(0, VText::GetRecycledTextsCount());
    again->Release();
    EXPECT_EQ(1, VText::GetRecycledTextsCount());

    VText::ReleaseAllRecycledTexts();
    EXPECT_EQ(0, VText::GetRecycledTextsCount());
    // Pooled texts hold on to their attached object, which is let go only when the pool is
    // emptied.
    EXPECT_EQ(1u, attached->RetainCount()) << "the pooled text was destroyed";
    // ReleaseAllRecycledTexts removed the pool along with its contents, so this text is not kept
    // on release and must not be touched afterwards.
    VText* unpooled = VText::NewText();
    unpooled->Release();
    EXPECT_EQ(0, VText::GetRecycledTextsCount()) << "no pool, no recycling";
    VText::InitializeClass();
}

} // namespace

} // namespace FontTests_
