// Text on the Windows drawing context, read back from a DIB section: where
// each alignment puts a measured text, the 1000-pixel box of the plain
// form, ampersands, measuring, the font a context selects, bitmap fonts
// drawn from their strip, and text shortening over fixed metrics.
// "Liberation Sans" stands for "Arial" under Wine.

#include "DibCanvas.h"

#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TextTests_ {

namespace {

using dibcanvas::Canvas;
using dibcanvas::MakeImage;
using VApplication::VBitmapFont;
using VApplication::VFont;
using namespace VCtrl;

const SColour kInk(0, 0, 0);

std::string Describe(const SRect& r)
{
    return std::to_string(r.m_origin.m_x) + "," + std::to_string(r.m_origin.m_y) + " " +
           std::to_string(r.m_size.m_width) + "x" + std::to_string(r.m_size.m_height);
}

// Draws through a context onto a canvas in memory and reads the pixels back. The font of height 20
// is selected for the tests, which may select another.
class TextTest : public ::testing::Test
{
protected:
    explicit TextTest(int width = 400, int height = 120) : canvas(width, height), font(new VFont(), true)
    {
        context.InitializeWithWindowsContext(nullptr, canvas.Dc());
        // A constructor cannot use the ASSERT macros, because they return from the function, so a
        // font that fails to load is reported and the test goes on.
        EXPECT_TRUE(font->LoadFont("Liberation Sans", 20, 0.0, VFont::kWeightNormal, false));
        context.SetFont(font.Get());
    }

    SSize Extent(const char* text)
    {
        SSize size;
        context.GetTextExtent(text, size);
        return size;
    }
    // The painted bounds of the text drawn alone.
    SRect Drawn(const char* text, int x, int y, int width, int height, eStringHorizontalAlignment horizontal,
                eStringVerticalAlignment vertical)
    {
        canvas.Clear();
        context.DrawText(text, kInk, x, y, width, height, horizontal, vertical);
        return canvas.PaintedBounds();
    }

    // Declared before the context, the canvas is destroyed after it, and so outlives the context
    // that draws on its device context.
    Canvas canvas;
    GraphicsContext context;
    VObjectRef<VFont> font;
};

TEST_F(TextTest, EachAlignmentMovesTheMeasuredTextInsideItsBox)
{
    // Box (20, 10, 300, 80).
    const SSize size = Extent("Abc");
    ASSERT_GT(size.m_width, 20);
    EXPECT_NEAR(20, size.m_height, 1) << "the font's cell height";
    const SRect topLeft = Drawn("Abc", 20, 10, 300, 80, eAlignLeft, eAlignTop);
    ASSERT_GT(topLeft.m_size.m_width, 0);
    // The ink of a glyph need not start exactly at the pen position, hence the two pixels of
    // tolerance.
    EXPECT_NEAR(20, topLeft.m_origin.m_x, 2) << Describe(topLeft);
    EXPECT_GE(topLeft.m_origin.m_y, 10) << Describe(topLeft);
    EXPECT_LE(topLeft.m_origin.m_y + topLeft.m_size.m_height, 10 + size.m_height) << Describe(topLeft);

    // The offsets count from the top left drawing, not from the box, so the glyphs' own side gaps
    // cancel out. A text 40 wide would move by (300 - 40) / 2 = 130 when centred and by 260 when
    // right-aligned.
    const struct
    {
        eStringHorizontalAlignment horizontal;
        eStringVerticalAlignment vertical;
        int dx;
        int dy;
    } rows[] = {
        {eAlignCentre, eAlignTop, (300 - size.m_width) / 2, 0},
        {eAlignRight, eAlignTop, 300 - size.m_width, 0},
        {eAlignLeft, eAlignMiddle, 0, (80 - size.m_height) / 2},
        {eAlignLeft, eAlignBottom, 0, 80 - size.m_height},
        {eAlignCentre, eAlignMiddle, (300 - size.m_width) / 2, (80 - size.m_height) / 2},
        {eAlignRight, eAlignBottom, 300 - size.m_width, 80 - size.m_height},
    };
    for (const auto& row : rows) {
        const SRect drawn = Drawn("Abc", 20, 10, 300, 80, row.horizontal, row.vertical);
        SCOPED_TRACE(std::to_string(row.horizontal) + "/" + std::to_string(row.vertical) + ": " + Describe(drawn));
        EXPECT_NEAR(topLeft.m_origin.m_x + row.dx, drawn.m_origin.m_x, 1);
        EXPECT_NEAR(topLeft.m_origin.m_y + row.dy, drawn.m_origin.m_y, 1);
        // Alignment may move the ink by a rounded pixel but must not change its extent, so the
        // size is compared exactly.
        EXPECT_EQ(topLeft.m_size, drawn.m_size);
    }
}

TEST_F(TextTest, MeasuredWidthIsTheDrawnWidth)
{
    for (const char* text : {"Hello", "Größe", "W", "1234567890", "Master Volume"}) {
        const SSize size = Extent(text);
        const SRect drawn = Drawn(text, 10, 10, 380, 100, eAlignLeft, eAlignTop);
        // The measured width includes the gaps beside the outer glyphs, which paint nothing, so
        // the two may differ by a few pixels.
        EXPECT_NEAR(size.m_width, drawn.m_size.m_width, 3) << text << ": " << Describe(drawn);
        SSize fromString;
        context.GetTextExtent(VString(text), fromString);
        EXPECT_EQ(size, fromString) << text;
    }
}

TEST_F(TextTest, TextIsDrawnInItsColourAndLeavesTheTargetAsItWas)
{
    const SColour red(255, 0, 0);
    VObjectRef<VFont> large(new VFont(), true);
    // At this size the bold stem is wide enough to have pixels in the pure colour; its smoothed
    // edges hold blends and are not counted.
    ASSERT_TRUE(large->LoadFont("Liberation Sans", 60, 0.0, VFont::kWeightBold, false));
    context.SetFont(large.Get());
    // These values can be recognised afterwards: drawing in red needs another text colour, so
    // finding them again shows that DrawText put the settings back.
    SetTextColor(canvas.Dc(), RGB(1, 2, 3));
    SetBkMode(canvas.Dc(), OPAQUE);

    context.DrawText("I", red, 10, 10, 100, 100, eAlignLeft, eAlignTop);
    int solid = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) == 0xFF0000u)
                ++solid;
    EXPECT_GT(solid, 50) << "the stem is solid red";
    EXPECT_EQ(RGB(1, 2, 3), GetTextColor(canvas.Dc()));
    EXPECT_EQ(OPAQUE, GetBkMode(canvas.Dc()));
    // The box's clip is gone again.
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 0 when the device context has no clip region and 1 when it has one; it
    // needs an existing region to copy into.
    EXPECT_EQ(0, GetClipRgn(canvas.Dc(), clip));
    DeleteObject(clip);
}

TEST_F(TextTest, AnAmpersandIsDrawnAsACharacter)
{
    const SRect alone = Drawn("&", 10, 10, 300, 80, eAlignLeft, eAlignTop);
    // Were the ampersand taken as a prefix, it would vanish and the painted width would be 0.
    EXPECT_NEAR(Extent("&").m_width, alone.m_size.m_width, 3) << Describe(alone);
    // Doubled, it is two characters, not an escaped one.
    const SRect single = Drawn("x&x", 10, 10, 300, 80, eAlignLeft, eAlignTop);
    const SRect doubled = Drawn("x&&x", 10, 10, 300, 80, eAlignLeft, eAlignTop);
    // The outer letters are the same in both, so their gaps cancel and the difference is the
    // advance of one ampersand.
    EXPECT_NEAR(Extent("&").m_width, doubled.m_size.m_width - single.m_size.m_width, 1);
    // No underline under the letter after it.
    const SRect spaced = Drawn("x x", 10, 10, 300, 80, eAlignLeft, eAlignTop);
    // With nothing to underline, "x x" gives the plain bottom edge; a line under the second x
    // would lie below it.
    EXPECT_EQ(spaced.m_origin.m_y + spaced.m_size.m_height, single.m_origin.m_y + single.m_size.m_height);
}

TEST_F(TextTest, SettingAFontSelectsItsGdiFontButABitmapFontSelectsNothing)
{
    EXPECT_EQ(static_cast<HGDIOBJ>(font->GetPlatformFont()), GetCurrentObject(canvas.Dc(), OBJ_FONT));
    EXPECT_EQ(font.Get(), context.GetFont());

    VObjectRef<VBitmapFont> bitmapFont(new VBitmapFont(), true);
    context.SetFont(bitmapFont.Get());
    EXPECT_EQ(bitmapFont.Get(), context.GetBitmapFont());
    // The context remembers the bitmap font, but the device context keeps the GDI font selected
    // before.
    EXPECT_EQ(static_cast<HGDIOBJ>(font->GetPlatformFont()), GetCurrentObject(canvas.Dc(), OBJ_FONT));

    VObjectRef<VFont> other(new VFont(), true);
    ASSERT_TRUE(other->LoadFont("Liberation Sans", 12, 0.0, VFont::kWeightBold, false));
    context.SetFont(other.Get());
    EXPECT_EQ(nullptr, context.GetBitmapFont());
    EXPECT_EQ(static_cast<HGDIOBJ>(other->GetPlatformFont()), GetCurrentObject(canvas.Dc(), OBJ_FONT));
    EXPECT_EQ(other.Get(), context.GetFont());
}

class WideTextTest : public TextTest
{
protected:
    // Wide enough for the box to end at 1120 with 180 pixels to its right, where unclipped text
    // would show.
    WideTextTest() : TextTest(1300, 60) {}
};

TEST_F(WideTextTest, ThePlainFormDrawsInAThousandPixelBoxFromItsPoint)
{
    // A short text first, so that the long one needs a larger buffer.
    context.DrawText(0, 0, "ab", kInk);
    const std::string text(3000, 'H');
    ASSERT_GT(Extent(text.c_str()).m_width, 1200);

    canvas.Clear();
    // The offset is added to the point of the call: 20 + 100 gives x 120 and 5 + 10 gives y 15.
    context.SetOriginOffset(SPoint(20, 5));
    context.DrawText(100, 10, text.c_str(), kInk);
    const SRect drawn = canvas.PaintedBounds();
    EXPECT_NEAR(120, drawn.m_origin.m_x, 2) << Describe(drawn);
    EXPECT_GE(drawn.m_origin.m_y, 15) << Describe(drawn);
    // Clipped at x 120 + 1000.
    EXPECT_LE(drawn.m_origin.m_x + drawn.m_size.m_width, 1120) << Describe(drawn);
    // The lower limit shows that the text runs up to the clip; ten pixels are left for a gap
    // between two letters.
    EXPECT_GE(drawn.m_origin.m_x + drawn.m_size.m_width, 1110) << Describe(drawn);

    // Null text draws nothing.
    canvas.Clear();
    context.DrawText(100, 10, nullptr, kInk);
    context.DrawText(nullptr, kInk, 0, 0, 100, 100, eAlignLeft, eAlignTop);
    EXPECT_EQ(SRect(0, 0, 0, 0), canvas.PaintedBounds());
}

// ---- Bitmap fonts

// The strip: A red (10 wide), B green (10), C blue (10), D black (6) and the
// space yellow (4), all 10 high; the font holds ' ' to 'D'.
class BitmapTextTest : public TextTest
{
protected:
    BitmapTextTest() : TextTest(200, 100), bitmapFont(new VBitmapFont(), true)
    {
        strip = MakeImage(40, 10, [](int x, int) {
            if (x < 10)
                return 0xFFFF0000u;
            if (x < 20)
                return 0xFF00FF00u;
            if (x < 30)
                return 0xFF0000FFu;
            if (x < 36)
                return 0xFF000000u;
            return 0xFFFFFF00u;
        });
        bitmapFont->LoadFont("Glyph Strip", 10, 0.0, VFont::kWeightNormal, true);
        bitmapFont->SetImage(strip.Get());
        // 'Z' and 'a' lie beyond this range, and characters inside it such as '!' get no glyph
        // below. The tests use the first two as missing characters.
        bitmapFont->SetCharacterRange(' ', 'D');
        bitmapFont->SetGlyph('A', 0, 10);
        bitmapFont->SetGlyph('B', 10, 10);
        bitmapFont->SetGlyph('C', 20, 10);
        bitmapFont->SetGlyph('D', 30, 6);
        bitmapFont->SetGlyph(' ', 36, 4);
        context.SetFont(bitmapFont.Get());
    }

    // One letter a pixel from x on: R, G, B, K, Y for the strip's colours,
    // '.' for white, '?' for anything else.
    std::string Row(int y, int x, int count) const
    {
        std::string row;
        for (int i = x; i < x + count; ++i) {
            switch (canvas.At(i, y)) {
            case 0xFF0000u:
                row += 'R';
                break;
            case 0x00FF00u:
                row += 'G';
                break;
            case 0x0000FFu:
                row += 'B';
                break;
            case 0x000000u:
                row += 'K';
                break;
            case 0xFFFF00u:
                row += 'Y';
                break;
            case dibcanvas::kWhite:
                row += '.';
                break;
            default:
                row += '?';
            }
        }
        return row;
    }

    VObjectRef<VImage> strip;
    VObjectRef<VBitmapFont> bitmapFont;
};

TEST_F(BitmapTextTest, GlyphsComeFromTheStripAndAMissingCharacterIsTheSpace)
{
    // The run starts at x 5: A fills 5 to 14, the space 15 to 18, B 19 to 28 and D 29 to 34. The
    // glyphs keep the strip's colours, the black ink has no effect on them.
    context.DrawText(5, 6, "AZBD", kInk);
    // A, the space for Z, B and D.
    EXPECT_EQ("....." + std::string(10, 'R') + "YYYY" + std::string(10, 'G') + "KKKKKK.....", Row(6, 0, 40));
    EXPECT_EQ("....." + std::string(10, 'R') + "YYYY" + std::string(10, 'G') + "KKKKKK.....", Row(15, 0, 40));
    EXPECT_EQ(std::string(40, '.'), Row(5, 0, 40));
    EXPECT_EQ(std::string(40, '.'), Row(16, 0, 40));
}

TEST_F(BitmapTextTest, ABoxClipsTheRunAndCentresItVertically)
{
    // From x 5 the run ends at the box's right edge, 15: A only, at y 6 + 5,
    // its last row cut by the box's bottom.
    context.DrawText(5, 6, "AB", kInk, SRect(0, 0, 15, 20));
    EXPECT_EQ("....." + std::string(10, 'R') + std::string(10, '.'), Row(11, 0, 25));
    // The box is 20 high and the glyphs 10, so the run moves down by 5 to y 11. Its rows would be
    // 11 to 20, the box ends after 19, and nine are left.
    EXPECT_EQ(SRect(5, 11, 10, 9), canvas.PaintedBounds());
}

TEST_F(BitmapTextTest, MeasuringAddsTheGlyphsAndThrowsForAMissingCharacter)
{
    SSize size;
    context.GetTextExtent("ABD ", size);
    EXPECT_EQ(SSize(30, 10), size);
    context.GetTextExtent(VString("C"), size);
    EXPECT_EQ(SSize(10, 10), size);

    for (const char* text : {"AZB", "a"}) {
        // Unlike drawing, measuring does not fall back to the space. The exception is caught by
        // hand because its text is compared too.
        try {
            context.GetTextExtent(text, size);
            ADD_FAILURE() << text << " was measured";
        } catch (const VException& exception) {
            EXPECT_STREQ("tried to get bad character from font", exception.DescriptionText().Buffer()) << text;
        }
    }
    EXPECT_THROW(context.GetTextExtent(VString("AZB"), size), VException);
}

TEST_F(BitmapTextTest, CentredTextIsCentredInItsBoxWhereverTheBoxIs)
{
    // "AB" is 20 x 10.
    const SRect boxes[] = {
        SRect(0, 0, 100, 30), SRect(30, 20, 60, 40), SRect(7, 3, 41, 11), SRect(150, 60, 10, 4), SRect(-4, 50, 30, 30),
    };
    for (const SRect& box : boxes) {
        canvas.Clear();
        context.DrawTextCentered(box, "AB", kInk);
        // An odd remainder is rounded down: in the box 41 wide at x 7 the run starts at 7 + 21 / 2
        // = 17. A box smaller than the text is overrun evenly without clipping: 10 x 4 at (150,
        // 60) puts it at (145, 57).
        const SRect expected(box.m_origin.m_x + (box.m_size.m_width - 20) / 2,
                             box.m_origin.m_y + (box.m_size.m_height - 10) / 2, 20, 10);
        EXPECT_EQ(Describe(expected), Describe(canvas.PaintedBounds())) << Describe(box);
        EXPECT_EQ('R', Row(expected.m_origin.m_y, expected.m_origin.m_x, 1)[0]) << Describe(box);
    }
}

// ---- Shortening text, measured 7 pixels a character

class FixedWidthContext : public GraphicsContext
{
public:
    using GraphicsContext::GetTextExtent;
    // Counts the characters of UTF-8 text by leaving out continuation bytes, whose top two bits
    // are 10, so a letter of two bytes is still 7 wide. The text must not be null.
    void GetTextExtent(const char* text, SSize& size) override
    {
        int characters = 0;
        for (const char* p = text; *p != '\0'; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                ++characters;
        size = SSize(7 * characters, 14);
    }
};

TEST(TextReduction, EachAlgorithmShortensToTheWidth)
{
    // Ten letters measure 70, so at width 64 the nine characters of "abc...hij" fit with 63. At 48
    // "ab...ij" is one pixel too wide and "a...j" with 35 is taken. Truncating to 30 keeps four
    // letters, 28 wide, and one letter stays even at width 0 or below.
    const struct
    {
        eStringReductionAlgorithm algorithm;
        const char* text;
        int width;
        const char* expected;
    } rows[] = {
        {eReduceRemoveLetters, "Resonance", 63, "Resonance"},
        // The vowels make it fit...
        {eReduceRemoveLetters, "Resonance", 35, "Rsnnc"},
        // ...else every group goes, the last one unmeasured.
        {eReduceRemoveLetters, "Resonance", 34, "Rsnn"},
        {eReduceRemoveLetters, "Resonance 2 Q", 1, "Rsnn2Q"},
        // Three characters that do not fit: only the dots.
        {eReduceMiddleEllipsis, "abc", 20, "..."},
        // "ab...ij" is 49: an exact fit ends the search...
        {eReduceMiddleEllipsis, "abcdefghij", 49, "ab...ij"},
        // ...else the widest narrower candidate stays.
        {eReduceMiddleEllipsis, "abcdefghij", 64, "abc...hij"},
        {eReduceMiddleEllipsis, "abcdefghij", 48, "a...j"},
        {eReduceTruncateEnd, "abcdef", 30, "abcd"},
        {eReduceTruncateEnd, "abcdef", 0, "a"},
        {eReduceTruncateEnd, "W", -5, "W"},
    };
    FixedWidthContext context;
    for (const auto& row : rows) {
        // The starting text would show up if the call left the result alone.
        VString result("unchanged");
        context.ReduceStringToFillTextArea(row.width, VString(row.text), result, row.algorithm);
        EXPECT_STREQ(row.expected, result.Buffer()) << row.algorithm << " " << row.text << " " << row.width;
    }
}

} // namespace

} // namespace TextTests_
