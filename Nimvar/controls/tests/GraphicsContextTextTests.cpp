// Text on the recording canvas, whose metrics are fixed (7 pixels per
// character, ascent 11, descent 3, cap height 10): where each alignment puts
// the baseline and the pen, what the other text forms pass on, measuring,
// and bitmap fonts drawn from their glyph strip.

#include "GraphicsContextTestSupport.h"

#include <string>
#include <vector>

namespace GraphicsContextTextTests_ {

using namespace drawtest;
using namespace VCtrl;

namespace {

const SColour kInk(10, 20, 30);

struct AlignmentRow
{
    const char* text;
    int horizontal;
    int vertical;
    // The ink's offset from the pen.
    double inkLeft;
    const char* expected;
};

using Text = RecordedContextTest;

TEST_F(Text, EachAlignmentPlacesBaselineAndPenByTheInkAndTheCapHeight)
{
    const std::vector<AlignmentRow> rows = {
        // Box (10, 20, 100, 40); "Abc" is 21 wide, capitals 10 high.
        {"Abc", eAlignLeft, eAlignTop, 0.0, "text \"Abc\" 10 30"},
        {"Abc", eAlignLeft, eAlignMiddle, 0.0, "text \"Abc\" 10 45"},
        {"Abc", eAlignLeft, eAlignBottom, 0.0, "text \"Abc\" 10 50"},
        {"Abc", eAlignLeft, 5, 0.0, "text \"Abc\" 10 20"},
        // Centred and right-aligned text is taken a tenth wider.
        {"Abc", eAlignCentre, eAlignTop, 0.0, "text \"Abc\" 49 30"},
        {"Abc", eAlignRight, eAlignTop, 0.0, "text \"Abc\" 87 30"},
        {"Abc", 5, eAlignTop, 0.0, "text \"Abc\" 10 30"},
        // Ink starting left of the pen narrows the text, and right
        // alignment keeps that overhang inside the box.
        {"Abc", eAlignCentre, eAlignMiddle, -2.0, "text \"Abc\" 50 45"},
        {"Abc", eAlignRight, eAlignMiddle, -2.0, "text \"Abc\" 88 45"},
        {"Abc", eAlignRight, eAlignMiddle, 3.0, "text \"Abc\" 81 45"},
        {"Abc", eAlignCentre, eAlignMiddle, 3.0, "text \"Abc\" 47 45"},
        // Without ink the text is as wide as the box, capitals 12 high;
        // taken a tenth wider it would start left of the box, so it starts
        // at the box's edge and loses its end instead.
        {"   ", eAlignLeft, eAlignTop, 0.0, "text \"   \" 10 32"},
        {"   ", eAlignCentre, eAlignBottom, 0.0, "text \"   \" 10 48"},
        {"   ", eAlignRight, eAlignMiddle, 0.0, "text \"   \" 10 46"},
    };
    for (const AlignmentRow& row : rows) {
        Canvas().Clear();
        Canvas().SetTextMetrics(7.0, 11.0, 3.0, 0.0, 10.0, row.inkLeft);
        Context().DrawText(row.text, kInk, 10, 20, 100, 40, static_cast<eStringHorizontalAlignment>(row.horizontal),
                           static_cast<eStringVerticalAlignment>(row.vertical));
        EXPECT_EQ((std::vector<std::string>{"save", "clipRect 10 20 100 40", row.expected, "restore"}),
                  Canvas().Described())
            << row.text << " " << row.horizontal << "/" << row.vertical << " ink " << row.inkLeft;
    }
}

TEST_F(Text, HalvesAreTakenBeforeTheyAreAdded)
{
    // Box height 41 and cap height 9: 20 + 20 + 4.
    Canvas().SetTextMetrics(7.0, 11.0, 3.0, 0.0, 9.5);
    Context().DrawText("Abc", kInk, 10, 20, 101, 41, eAlignCentre, eAlignMiddle);
    EXPECT_EQ("text \"Abc\" 49 44", Canvas().Paints()[1]);
}

TEST_F(Text, TheOtherFormsChooseTheirBoxAndAlignment)
{
    // Without a box: from the point to the context's full size, left and top.
    Context().DrawText(5, 6, "Hi", kInk);
    // With a box: the box, left and middle; the point is not used.
    Context().DrawText(5, 6, "Hi", kInk, SRect(10, 20, 100, 40));
    Context().DrawTextCentered(SRect(10, 20, 100, 40), "Abc", kInk);
    EXPECT_EQ((std::vector<std::string>{"clipRect 5 6 200 100", "text \"Hi\" 5 16", "clipRect 10 20 100 40",
                                        "text \"Hi\" 10 45", "clipRect 10 20 100 40", "text \"Abc\" 49 45"}),
              Canvas().Paints());
    EXPECT_TRUE(ColourNear(kInk, Canvas().Ops()[2].Colour(), 0));
}

TEST_F(Text, WithoutABoxTheContextSizeIsTheBox)
{
    Context().SetOriginOffset(SPoint(100, 50));
    Context().DrawText("Abc", kInk, 10, 20, -1, -1, eAlignRight, eAlignBottom);
    // The box (110, 70, 200, 100): the right edge 310, the bottom 170.
    EXPECT_EQ((std::vector<std::string>{"clipRect 110 70 200 100", "text \"Abc\" 287 160"}), Canvas().Paints());
}

TEST_F(Text, NothingIsDrawnForNullTextTextThatIsNotUtf8OrAFontWithoutPlatformFont)
{
    Context().DrawText(nullptr, kInk, 0, 0, 50, 20, eAlignLeft, eAlignTop);
    Context().DrawText(0, 0, nullptr, kInk);
    Context().DrawText(0, 0, nullptr, kInk, SRect(0, 0, 5, 5));
    Context().DrawTextCentered(0, 0, 5, 5, nullptr, kInk);
    EXPECT_TRUE(Canvas().Ops().empty());

    Context().DrawText("caf\xe9", kInk, 0, 0, 50, 20, eAlignLeft, eAlignTop);
    Context().SetFont(nullptr);
    Context().DrawText("Abc", kInk, 0, 0, 50, 20, eAlignLeft, eAlignTop);
    // The box is clipped and restored; nothing is measured or drawn.
    EXPECT_EQ((std::vector<std::string>{"save", "clipRect 0 0 50 20", "restore", "save", "clipRect 0 0 50 20",
                                        "restore"}),
              Canvas().Described());
    EXPECT_EQ(0, Canvas().MeasureCount());
}

TEST_F(Text, MeasuringGivesTheInkWidthAndTheFontsLineHeight)
{
    Canvas().SetTextMetrics(7.0, 11.5, 3.25, 2.0, 10.0, 1.5);
    SSize size(-1, -1);
    Context().GetTextExtent("Abc", size);
    EXPECT_EQ(SSize(21, 16), size);
    Context().GetTextExtent(VString("Abcd"), size);
    EXPECT_EQ(SSize(28, 16), size);

    // No ink, no text and no UTF-8 leave the size alone.
    for (const char* text : {"", "   ", "\xc3", static_cast<const char*>(nullptr)}) {
        size = SSize(3, 4);
        Context().GetTextExtent(text, size);
        EXPECT_EQ(SSize(3, 4), size) << (text != nullptr ? text : "null");
    }
}

class BitmapText : public RecordedContextTest
{
protected:
    BitmapText() : m_font(new VBitmapFont(), true), m_strip(NewFilledImage(40, 10, SColour(1, 2, 3), true), true)
    {
        m_font->LoadFont("Glyph Strip", 10, 0.0, 0, true);
        m_font->SetImage(m_strip);
        m_font->SetCharacterRange(' ', 'D');
        m_font->SetGlyph('A', 0, 10);
        m_font->SetGlyph('B', 10, 10);
        m_font->SetGlyph('C', 20, 10);
        m_font->SetGlyph('D', 30, 6);
        m_font->SetGlyph(' ', 36, 4);
        Context().SetFont(m_font);
    }

    // The clip of each glyph: where it lands and how wide it is.
    std::vector<std::string> Glyphs() const
    {
        std::vector<std::string> glyphs;
        for (const CanvasOp& op : m_canvas.Ops())
            if (op.kind == "clipRect")
                glyphs.push_back(op.shape);
        return glyphs;
    }

    VObjectRef<VBitmapFont> m_font;
    VObjectRef<VImage> m_strip;
};

TEST_F(BitmapText, GlyphsAreCopiedFromTheStripSideBySide)
{
    ASSERT_EQ(m_font.Get(), Context().GetBitmapFont());
    Context().DrawText(5, 6, "AB", kInk);
    EXPECT_EQ((std::vector<std::string>{"save", "save", "clipRect 5 6 10 10", "image 5 6 40 10 alpha=1", "restore",
                                        "save", "clipRect 15 6 10 10", "image 5 6 40 10 alpha=1", "restore",
                                        "restore"}),
              Canvas().Described());

    // A character the font lacks is drawn as the space.
    Canvas().Clear();
    Context().DrawText(0, 0, "DZA", kInk);
    EXPECT_EQ((std::vector<std::string>{"0 0 6 10", "6 0 4 10", "10 0 10 10"}), Glyphs());
}

TEST_F(BitmapText, ABoxClipsCentresVerticallyAndEndsTheRun)
{
    // From x 5 the run ends at the box's right edge (15): one glyph.
    Context().DrawText(5, 6, "AB", kInk, SRect(0, 0, 15, 20));
    EXPECT_EQ((std::vector<std::string>{"0 0 15 20", "5 11 10 10"}), Glyphs());

    // Glyphs are placed from the box's corner as well.
    Canvas().Clear();
    Context().DrawText(0, 0, "A", kInk, SRect(3, 4, 40, 20));
    EXPECT_EQ((std::vector<std::string>{"3 4 40 20", "3 9 10 10"}), Glyphs());
}

TEST_F(BitmapText, CentredTextUsesTheGlyphWidthsAndTheStripHeight)
{
    Context().DrawTextCentered(0, 0, 100, 30, "AB", kInk);
    EXPECT_EQ((std::vector<std::string>{"40 10 10 10", "50 10 10 10"}), Glyphs());
}

TEST_F(BitmapText, MeasuringAddsTheGlyphsAsDrawnWithoutThrowing)
{
    SSize size;
    Context().GetTextExtent("ABZ", size);
    EXPECT_EQ(SSize(24, 10), size);
    Context().GetTextExtent(VString("D"), size);
    EXPECT_EQ(SSize(6, 10), size);
}

TEST_F(BitmapText, AVectorFontEndsTheBitmapPathAndTheSameFontChangesNothing)
{
    const uint32_t held = m_font->RetainCount();
    Context().SetFont(m_font);
    EXPECT_EQ(held, m_font->RetainCount());

    VObjectRef<VFont> vector(new VFont(), true);
    Context().SetFont(vector);
    EXPECT_EQ(nullptr, Context().GetBitmapFont());
    EXPECT_EQ(vector.Get(), Context().GetFont());
    EXPECT_EQ(held - 2, m_font->RetainCount());
    Context().DrawText(0, 0, "AB", kInk);
    EXPECT_EQ("text \"AB\" 0 10", Canvas().Paints().back());
}

TEST_F(BitmapText, AFontWithoutGlyphStripDrawsNothing)
{
    m_font->SetImage(nullptr);
    Context().DrawText(0, 0, "AB", kInk);
    Context().DrawTextCentered(0, 0, 50, 50, "AB", kInk);
    EXPECT_TRUE(Canvas().Ops().empty());
}

} // namespace

} // namespace GraphicsContextTextTests_
