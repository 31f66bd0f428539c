/*
 * Draws a sheet of labelled cells, each trying out one group of drawing calls, and saves it as a
 * PNG to be looked at. WriteSheet starts an off-screen rendering, lets a temporary Sheet draw into
 * its context, finishes the rendering and only then reads the image. Inside Sheet, a cell's method
 * receives the area that Begin returns; Begin has by then closed the cell before, drawn the frame
 * and label, and set origin, clip and font. The cell methods therefore draw from (0, 0) and share
 * one context, whose state they must leave balanced.
 */
#include "GfxSheet.h"

#include "VCtrl/OffscreenGraphicsContext.h"
#ifndef _WIN32
#include "ImageDescription.h"

#include "VCtrl/linux/PlatformCanvas.h"
#endif

#include "application/VFont.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <cmath>
#include <string>

namespace gfxsheet {

namespace {

using namespace VCtrl;
using VApplication::VBitmapFont;
using VApplication::VFont;

// Draw fills six columns and five rows, so the cells reach 1200 x 1000 pixels; kSheetWidth and
// kSheetHeight have to cover that.
constexpr int kCellWidth = 200;
constexpr int kCellHeight = 200;
// The drawing area of a cell starts below its label.
constexpr int kLabelHeight = 22;

const SColour kInk(30, 30, 30);
const SColour kLabelInk(90, 90, 110);
const SColour kCellBorder(200, 200, 210);
const SColour kRed(210, 40, 40);
const SColour kGreen(40, 160, 60);
const SColour kBlue(40, 80, 210);
const SColour kOrange(240, 140, 20);
const SColour kBoxInk(170, 190, 230);

// The result of LoadFont is not passed on, so the caller gets a font object even for a face that
// does not exist. The Fonts cell uses this to show such a face.
VObjectRef<VFont> MakeFont(const char* face, int size)
{
    VObjectRef<VFont> font(new VFont(), true);
    font->LoadFont(face, size, 0.0, VFont::kWeightNormal, true);
    return font;
}

class Sheet
{
public:
    Sheet(GraphicsContext& context, const std::string& imageFolder)
        : m_context(context), m_labelFont(MakeFont("DejaVu Sans", 13)), m_textFont(MakeFont("Arial", 16)),
          m_dejaVu(MakeFont("DejaVu Sans", 16))
    {
        m_checker = LoadImage(imageFolder, "checker16.png");
        m_strip = LoadImage(imageFolder, "strip40x10.png");
        m_frame = LoadImage(imageFolder, "frame32.png");
        m_knob = LoadImage(imageFolder, "knobstrip20x10.png");
        m_digits = LoadImage(imageFolder, "digits60x10.png");
        // Only the digit strip decides whether there is a bitmap font. Without it m_bitmapFont
        // stays null, and the BitmapFont cell prints a message instead.
        if (m_digits.Get() != nullptr) {
            m_bitmapFont.Allocate();
            m_bitmapFont->LoadFont("Digits", 10, 0.0, VFont::kWeightNormal, true);
            m_bitmapFont->SetImage(m_digits);
            m_bitmapFont->SetCharacterRange(' ', '9');
            m_bitmapFont->SetGlyph(' ', 0, 0);
            // The digits stand side by side in the strip, 6 pixels each: '7' starts at x = 42, and
            // '9' ends at 60. The space gets no width, and the characters between it and '0' are
            // in the range but are given no glyph.
            for (char digit = '0'; digit <= '9'; ++digit)
                m_bitmapFont->SetGlyph(digit, (digit - '0') * 6, 6);
        }
    }

    // Begin is evaluated as the argument, so the cell is open before its method runs, and each
    // Begin closes the cell before it. The opaque background has to come first, as it covers the
    // whole sheet.
    void Draw()
    {
        m_context.DrawRectSolid(0, 0, kSheetWidth, kSheetHeight, SColour(250, 250, 252));
        Lines(Begin(0, 0, "DrawLine, DrawAALine, DrawPixel"));
        LineStyles(Begin(1, 0, "dash styles x widths"));
        PolyLines(Begin(2, 0, "poly-lines: int, float, solid"));
        Rectangles(Begin(3, 0, "DrawRect, DrawRectSolid, XY"));
        RoundedRectangles(Begin(4, 0, "rounded rectangles"));
        Ellipses(Begin(5, 0, "ellipses and circles"));

        Arcs(Begin(0, 1, "DrawArc (clockwise)"));
        Gradients(Begin(1, 1, "linear fills"));
        GradientEnds(Begin(2, 1, "gradient not extended"));
        Clips(Begin(3, 1, "clip rect, polygon, arc"));
        DashedState(Begin(4, 1, "dash stays until restore"));
        ArrowLines(Begin(5, 1, "DrawArrowLine"));

        Images(Begin(0, 2, "images: own size, scaled"));
        SubRectangles(Begin(1, 2, "source cells, alpha"));
        Tiled(Begin(2, 2, "DrawImageTiled"));
        EdgeTiled(Begin(3, 2, "DrawImageEdgeTiled"));
        KeyColour(Begin(4, 2, "key colour (knob strip)"));
        HighQuality(Begin(5, 2, "image interpolation"));

        HorizontalAlignment(Begin(0, 3, "text: left, centre, right"));
        VerticalAlignment(Begin(1, 3, "text: top, middle, bottom"));
        Reductions(Begin(2, 3, "reductions to 90 px"), "Master Volume Level");
        Reductions(Begin(3, 3, "reductions to 40 px"), "Snare drum");
        Fonts(Begin(4, 3, "faces and sizes"));
        TextForms(Begin(5, 3, "DrawText forms"));

        BitmapFont(Begin(0, 4, "bitmap font (glyph strip)"));
        Nothing(Begin(1, 4, "no drawing in this context"));
        Origins(Begin(2, 4, "origin offset"));
        Translucent(Begin(3, 4, "translucent colours"));
        FloatLines(Begin(4, 4, "float lines, fractional"));
        Pixels(Begin(5, 4, "pixel grid: 1 px shapes x8"));
        // No further Begin follows the last cell, so it is closed here.
        End();
    }

private:
    // Scales images as a window context does until RestoreState (GDI's
    // stretching already does on Windows).
    void ScaleWithoutFilter()
    {
#ifndef _WIN32
        m_context.GetCanvas()->SetImageInterpolation(ImageInterpolation::None);
#endif
    }

    // A null reference marks an image that is missing. Nothing fails at this point; the cells test
    // for it when they draw.
    static VObjectRef<VImage> LoadImage(const std::string& folder, const char* name)
    {
        return VObjectRef<VImage>(VImage::ImageFromPath(folder.c_str(), name), true);
    }

    // Starts the cell: a frame and its label, then the origin and a clip on
    // its drawing area. Returns the area's size.
    SSize Begin(int column, int row, const char* label)
    {
        // The former cell must be closed first, or its clip would cut off the frame and label
        // drawn next.
        End();
        const int x = column * kCellWidth;
        const int y = row * kCellHeight;
        m_context.SetOriginOffset(SPoint(0, 0));
        m_context.DrawRect(x + 2, y + 2, kCellWidth - 4, kCellHeight - 4, kCellBorder, eLineSolid, 1.0f);
        m_context.SetFont(m_labelFont);
        m_context.DrawText(label, kLabelInk, x + 8, y + 4, kCellWidth - 16, kLabelHeight - 4, eAlignLeft, eAlignMiddle);
        // Saved after the frame and label but before the clip, so that the restore in End lifts
        // the clip again.
        m_context.SaveState();
        m_open = true;
        // The origin is counted from the sheet, not from the previous cell: column 1, row 0 gives
        // (208, 26).
        m_context.SetOriginOffset(SPoint(x + 8, y + kLabelHeight + 4));
        // 184 x 166 pixels. Most cells draw up to x = 180 and so keep a little room before the
        // clip.
        const SSize area(kCellWidth - 16, kCellHeight - kLabelHeight - 12);
        m_context.SetClipRect(0, 0, area.m_width, area.m_height);
        m_context.SetFont(m_textFont);
        return area;
    }

    // May be called with no cell open, as the first Begin does: m_open keeps each RestoreState
    // paired with one SaveState. The origin is reset explicitly and does not depend on what the
    // restore brings back.
    void End()
    {
        if (m_open)
            m_context.RestoreState();
        m_open = false;
        m_context.SetOriginOffset(SPoint(0, 0));
    }

    // Always leaves the text font selected, whatever was set before. A cell using another font
    // must set it again after a caption. The y is the top of a strip 14 pixels high, not a
    // baseline.
    void Caption(int x, int y, const char* text)
    {
        m_context.SetFont(m_labelFont);
        m_context.DrawText(text, kLabelInk, x, y, 180, 14, eAlignLeft, eAlignMiddle);
        m_context.SetFont(m_textFont);
    }

    // Asks for all four images even if the cell uses only one, and writes the message into the
    // cell when one is absent. The digit strip is not included, since BitmapFont checks for its
    // own font. Callers must return on false, before they use an image.
    bool ImagesPresent(const SSize& area)
    {
        if (m_checker.Get() != nullptr && m_strip.Get() != nullptr && m_frame.Get() != nullptr &&
            m_knob.Get() != nullptr)
            return true;
        m_context.DrawText("test images missing", kRed, 0, 0, area.m_width, area.m_height, eAlignCentre, eAlignMiddle);
        return false;
    }

    void Lines(const SSize&)
    {
        // A fan of six lines: the first is level, and the last falls from y = 30 to y = 70 over 80
        // pixels, so a range of slopes can be compared.
        for (int i = 0; i < 6; ++i)
            m_context.DrawLine(0, i * 6, 80, i * 6 + i * 8, kInk, eLineSolid, 1.0f);
        m_context.DrawLine(SPoint(100, 0), SPoint(180, 40), kBlue, eLineSolid, 3.0f);
        m_context.DrawAALine(100, 50, 180, 10, kRed, eLineDashed, 5.0f);
        m_context.DrawLineFloat(0.0f, 100.5f, 180.0f, 70.25f, kGreen, eLineSolid, 2.0f);
        // The dots repeat over three heights, 120, 124 and 128, and the last one is at x = 174.
        for (int i = 0; i < 30; ++i)
            m_context.DrawPixel(i * 6, 120 + (i % 3) * 4, kInk);
        VPoint point(180, 150);
        m_context.DrawPixel(point, 0, kRed);
        Caption(0, 135, "pixels 6 apart; red VPoint");
    }

    void LineStyles(const SSize&)
    {
        const eLineStyle styles[] = {eLineSolid, eLineDashed, eLineDotted};
        const float widths[] = {1.0f, 2.0f, 4.0f};
        int y = 4;
        for (eLineStyle style : styles)
            for (float width : widths) {
                m_context.DrawLine(0, y, 180, y, kInk, style, width);
                y += 17;
            }
    }

    void PolyLines(const SSize&)
    {
        const int xs[] = {0, 30, 60, 90, 120, 150, 180};
        const int ys[] = {40, 5, 40, 5, 40, 5, 40};
        m_context.DrawPolyLine(xs, ys, 7, kBlue, eLineSolid, 2.0f);
        // The fourth point repeats the first, so the triangle closes without relying on the call
        // to close it.
        VArray1<SPoint> points(4);
        points[0] = SPoint(10, 60);
        points[1] = SPoint(80, 60);
        points[2] = SPoint(45, 100);
        points[3] = SPoint(10, 60);
        m_context.DrawPolyLine(points, kRed, eLineSolid, 1.0f);
        const int sx[] = {100, 180, 140};
        const int sy[] = {60, 60, 110};
        m_context.DrawPolyLineSolid(sx, sy, 3, kGreen);
        const float fx[] = {0.0f, 40.5f, 80.25f, 120.0f, 180.0f};
        const float fy[] = {150.0f, 120.5f, 150.0f, 125.75f, 150.0f};
        m_context.DrawAAPolyLineFloat(fx, fy, 5, kInk, eLineSolid, 1.5f);
        const float tx[] = {100.0f, 180.0f, 180.0f};
        const float ty[] = {160.0f, 160.0f, 130.0f};
        m_context.DrawAAPolyLineFloatSolid(tx, ty, 3, kOrange);
    }

    void Rectangles(const SSize&)
    {
        m_context.DrawRect(0, 0, 50, 40, kInk, eLineSolid, 1.0f);
        m_context.DrawRect(SRect(60, 0, 50, 40), kBlue, eLineDashed, 1.0f);
        m_context.DrawRect(SPoint(120, 0), SSize(50, 40), kRed, eLineDotted, 2.0f);
        m_context.DrawRectSolid(0, 55, 50, 40, kGreen);
        // The two half-transparent rectangles share x 80..110 and y 70..95, where the red must
        // blend over the blue.
        m_context.DrawRectSolid(SRect(60, 55, 50, 40), SColour(40, 80, 210, 128));
        m_context.DrawRectSolid(SRect(80, 70, 50, 40), SColour(210, 40, 40, 128));
        // The same corners: the outline 10 x 10, the fill 11 x 10.
        m_context.DrawRectSolidXY(10, 120, 20, 130, kOrange);
        m_context.DrawRectXY(10, 120, 20, 130, kInk, eLineSolid, 1.0f);
        m_context.DrawRoundedRectXY(40, 120, 70, 150, kBlue, eLineSolid, 1.0f);
        // An alpha of 0 asks for an outline that cannot be seen; the caption tells the viewer that
        // nothing belongs here.
        m_context.DrawRect(100, 120, 60, 30, SColour(0, 0, 0, 0), eLineSolid, 1.0f);
        Caption(100, 152, "clear: none");
    }

    void RoundedRectangles(const SSize&)
    {
        m_context.DrawRoundedRect(0, 0, 80, 50, 8, kInk, eLineSolid, 1.0f);
        m_context.DrawRoundedRect(100, 0, 80, 50, 16, kBlue, eLineSolid, 3.0f);
        // Passes a width of 4 on purpose: the caption records that this overload strokes 1 wide,
        // unlike the calls above with separate coordinates.
        m_context.DrawRoundedRect(SRect(0, 65, 80, 50), 8, kRed, eLineSolid, 4.0f);
        m_context.DrawRoundedRectSolid(100, 65, 80, 50, 12, kGreen);
        // The radius is half the height of 30, so both ends become half circles.
        m_context.DrawRoundedRectSolid(SRect(0, 130, 180, 30), 15, kOrange);
        Caption(0, 115, "red: SRect form strokes 1 wide");
    }

    void Ellipses(const SSize&)
    {
        m_context.DrawEllipse(0, 0, 60, 60, kInk, eLineSolid, 1.0f);
        m_context.DrawEllipse(70, 0, 100, 50, kBlue, eLineSolid, 1.0f);
        m_context.DrawEllipseSolid(0, 80, 60, 60, kGreen);
        // The same 100 x 50 size as the blue outline above, so that the filled form can be
        // compared with it.
        m_context.DrawEllipseSolid(SRect(70, 80, 100, 50), kRed);
        m_context.DrawEllipseSolid(SPoint(70, 140), SSize(30, 20), kOrange);
        // An outline is always a circle, half the width across.
        m_context.DrawRect(70, 0, 100, 50, kBoxInk, eLineSolid, 1.0f);
        Caption(110, 140, "outline: circle");
    }

    void Arcs(const SSize&)
    {
        // Angles are in radians, while the captions give them in degrees: 1.25 pi is 225 and -0.25
        // pi is -45.
        const float pi = static_cast<float>(M_PI);
        m_context.DrawArc(10, 5, 60, 60, pi, 0.0f, kInk, eLineSolid, 1.0f);
        m_context.DrawArc(SRect(110, 5, 60, 60), 0.0f, pi, kBlue, eLineSolid, 1.0f);
        m_context.DrawArc(SPoint(10, 85), SSize(60, 60), 1.25f * pi, -0.25f * pi, kRed, eLineSolid, 1.0f);
        m_context.DrawArc(110, 85, 60, 60, pi / 2.0f, pi, kGreen, eLineSolid, 1.0f);
        Caption(0, 66, "180 to 0 deg");
        Caption(100, 66, "0 to 180 deg");
        Caption(0, 148, "225 to -45 deg");
        Caption(100, 148, "90 to 180 deg");
    }

    void Gradients(const SSize&)
    {
        m_context.DrawRectLinearFill(0, 0, 180, 40, SPoint(0, 0), SPoint(180, 0), kBlue, kOrange);
        // The gradient's points use the cell's coordinates, not the rectangle's own. For a
        // rectangle from y = 50 to 90 they are therefore 50 and 90, not 0 and 40.
        m_context.DrawRectLinearFill(0, 50, 180, 40, SPoint(0, 50), SPoint(0, 90), SColour(255, 255, 255), kInk);
        // Stops and colours are paired by index, so both arrays need the same length. The stops
        // rise from 0 to 1 and are unevenly spaced, which shows whether they are respected.
        VArray1<float> locations(4);
        VArray1<SColour> colours(4);
        const float stops[] = {0.0f, 0.3f, 0.6f, 1.0f};
        const SColour stopColours[] = {kRed, kOrange, kGreen, kBlue};
        for (int i = 0; i < 4; ++i) {
            locations[i] = stops[i];
            colours[i] = stopColours[i];
        }
        m_context.DrawRoundedRectLinearFill(0, 100, 180, 30, 10, SPoint(0, 100), SPoint(180, 100), locations,
                                            colours);
        m_context.DrawRoundedRectLinearFill(0, 140, 180, 30, 15, SPoint(0, 140), SPoint(0, 170), kGreen, kInk);
    }

    void GradientEnds(const SSize&)
    {
        // Past both ends of the gradient the rectangle stays empty.
        m_context.DrawRect(0, 0, 180, 60, kBoxInk, eLineSolid, 1.0f);
        // The gradient spans only the middle 60 of the 180 pixels. The outline was drawn first to
        // show how far the rectangle itself reaches.
        m_context.DrawRectLinearFill(0, 0, 180, 60, SPoint(60, 0), SPoint(120, 0), kRed, kBlue);
        m_context.DrawRect(0, 80, 180, 60, kBoxInk, eLineSolid, 1.0f);
        m_context.DrawRectLinearFill(0, 80, 180, 60, SPoint(0, 100), SPoint(0, 120), kGreen, kOrange);
        Caption(0, 145, "ends at x 60..120 / y 100..120");
    }

    void Clips(const SSize&)
    {
        m_context.SaveState();
        m_context.SetClipRect(20, 10, 60, 40);
        // The second rectangle narrows the first instead of replacing it: x 20..80 with 0..50
        // leaves 20..50, and y 10..50 with 0..60 leaves 10..50, the 30 x 40 of the caption. As
        // clips only shrink, each example has its own SaveState and RestoreState.
        m_context.SetClipRect(SRect(0, 0, 50, 60));
        m_context.DrawRectSolid(0, 0, 180, 180, kBlue);
        m_context.RestoreState();

        m_context.SaveState();
        VArray1<SPoint> triangle(3);
        triangle[0] = SPoint(100, 60);
        triangle[1] = SPoint(180, 60);
        triangle[2] = SPoint(140, 0);
        m_context.IntersectClipRegion(triangle);
        m_context.DrawRectLinearFill(100, 0, 80, 60, SPoint(100, 0), SPoint(180, 0), kRed, kOrange);
        m_context.RestoreState();

        m_context.SaveState();
        const float pi = static_cast<float>(M_PI);
        m_context.IntersectClipArc(90, 120, 40, pi / 4.0f, -pi / 4.0f, true);
        // The square covers x 40..140 and y 70..170, centred on the point given to the clip, so
        // the visible edge is meant to come from the clip and not from the fill.
        m_context.DrawRectSolid(40, 70, 100, 100, kGreen);
        m_context.RestoreState();
        Caption(0, 60, "two rects: 30x40");
    }

    void DashedState(const SSize&)
    {
        m_context.SaveState();
        // The dashed rectangle has to come first. The two shapes after it ask for a solid line,
        // yet come out dashed, because the dash stays in the context's state. The RestoreState
        // below ends that, and the red circle is solid again.
        m_context.DrawRect(0, 0, 80, 50, kBlue, eLineDashed, 1.0f);
        m_context.DrawEllipse(100, 0, 60, 60, kBlue, eLineSolid, 1.0f);
        m_context.DrawRoundedRect(0, 70, 80, 40, 8, kBlue, eLineSolid, 1.0f);
        m_context.RestoreState();
        m_context.DrawEllipse(100, 80, 60, 60, kRed, eLineSolid, 1.0f);
        Caption(0, 145, "blue dashed; red after restore");
    }

    void ArrowLines(const SSize&)
    {
        // The four lines run left, right, down, and up to the left, so the heads must turn with
        // the direction.
        m_context.DrawArrowLine(170, 20, 10, 20, 12, 30.0f, kInk, eLineSolid, 1.0f);
        m_context.DrawArrowLine(10, 60, 170, 60, 12, 20.0f, kBlue, eLineSolid, 2.0f);
        m_context.DrawArrowLine(90, 90, 90, 160, 16, 45.0f, kRed, eLineSolid, 1.0f);
        m_context.DrawArrowLine(160, 160, 120, 100, 10, 30.0f, kGreen, eLineDashed, 1.0f);
    }

    void Images(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        m_context.DrawImage(m_checker);
        m_context.DrawImage(m_strip, SPoint(30, 0));
        m_context.DrawImage(m_frame, 80, 0);
        // The enlargements are 16 to 64, 40 x 10 to 100 x 25, and 32 x 32 to 96 x 64; the last
        // stretches width and height by different factors.
        m_context.DrawImageWithAlpha(m_checker, 0, 40, 64, 64, 0, 0, 16, 16, 1.0f);
        m_context.DrawImage(m_strip, SPoint(80, 40), SSize(100, 25), SPoint(0, 0), SSize(40, 10));
        m_context.DrawImageWithAlpha(m_frame, SPoint(80, 75), SSize(96, 64), SPoint(0, 0), SSize(32, 32), 1.0f);
        Caption(0, 150, "x4 checker, 2.5x strip, 3x2 frame");
    }

    void SubRectangles(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        // Each cell of the strip on its own, enlarged; the source rule places
        // the whole strip and the destination clips it.
        for (int cell = 0; cell < 4; ++cell)
            m_context.DrawImageWithAlpha(m_strip, cell * 45, 0, 40, 40, cell * 10, 0, 10, 10, 1.0f);
        // The last value lies above the normal range of 0 to 1 to show how the call treats it.
        // Each sample lies on a dark square, which shows through more the lower the alpha is.
        const float alphas[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f};
        for (int i = 0; i < 5; ++i) {
            m_context.DrawRectSolid(i * 36, 60, 32, 32, kInk);
            // An offset of 8 centres the 16-pixel checker in its 32-pixel square.
            m_context.DrawImageWithAlpha(m_checker, i * 36 + 8, 68, 16, 16, 0, 0, 16, 16, alphas[i]);
            m_context.DrawImageWithAlpha(m_strip, i * 36, 100, 32, 32, 10, 0, 10, 10, alphas[i]);
        }
        Caption(0, 140, "alpha 0, .25, .5, 1, 1.5");
    }

    void Tiled(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        m_context.DrawImageTiled(m_checker, SPoint(0, 0), SSize(180, 70));
        // The area is deliberately no multiple of the 40 x 10 strip: two tiles and 25 pixels
        // across, four tiles and 5 pixels down. The red outline shows whether the cut tiles stay
        // inside.
        m_context.DrawImageTiled(m_strip, SPoint(0, 80), SSize(105, 45));
        m_context.DrawRect(0, 80, 105, 45, kRed, eLineSolid, 1.0f);
        Caption(0, 130, "strip tiled into 105x45");
    }

    void EdgeTiled(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        m_context.DrawImageEdgeTiled(m_frame, SColour(250, 230, 180), SRect(0, 0, 180, 90), 8, 1.0f);
        m_context.DrawImageEdgeTiled(m_frame, SColour(180, 230, 250), SRect(0, 100, 70, 60), 8, 0.5f);
        // The last two calls are the tight cases. A 20 x 20 target leaves 4 pixels between two
        // edges of 8, and an edge of 40 is larger than the 32-pixel frame it is taken from.
        m_context.DrawImageEdgeTiled(m_frame, SColour(200, 200, 200), SRect(90, 100, 20, 20), 8, 1.0f);
        m_context.DrawImageEdgeTiled(m_frame, SColour(200, 200, 200), SRect(120, 100, 60, 60), 40, 1.0f);
    }

    void KeyColour(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        const SColour key(255, 0, 255);
        // The background differs from the key colour, so pixels left out in the lower row show it,
        // while the upper row keeps the key visible.
        m_context.DrawRectSolid(0, 0, 180, 130, SColour(60, 90, 140));
        // Above: the strip as it is; below: the same frames with the key left out.
        m_context.DrawImage(m_knob, 10, 10, 10, 10, 0, 0, 10, 10);
        m_context.DrawImage(m_knob, 30, 10, 10, 10, 10, 0, 10, 10);
        m_context.DrawImage(m_knob, 60, 10);
        m_context.DrawImageWithAlpha(m_knob, 100, 10, 60, 30, 0, 0, 20, 10, 1.0f);
        m_context.DrawImageWithTransparency(m_knob, 10, 60, 10, 10, 0, 0, key);
        m_context.DrawImageWithTransparency(m_knob, SPoint(30, 60), SSize(10, 10), SPoint(10, 0), key);
        m_context.DrawImageWithTransparency(m_knob, 60, 60, 20, 10, 0, 0, key);
        Caption(0, 140, "top: DrawImage; below: keyed");
    }

    void HighQuality(const SSize& area)
    {
        if (!ImagesPresent(area))
            return;
        // The sheet is off screen, which scales with the best filter; a
        // window context scales with none (the left-hand column).
        m_context.SaveState();
        ScaleWithoutFilter();
        // The factors are not whole numbers, for instance 20 to 85 is 4.25, so the effect of a
        // filter is easy to see. The second group repeats these draws 95 pixels to the right.
        m_context.DrawImageWithAlpha(m_knob, 0, 0, 85, 42, 0, 0, 20, 10, 1.0f);
        m_context.DrawImageWithAlpha(m_strip, 0, 60, 85, 21, 0, 0, 40, 10, 1.0f);
        m_context.DrawImageWithAlpha(m_checker, 0, 100, 36, 36, 0, 0, 16, 16, 1.0f);
        // Brings back the context's own filter, which the right-hand column needs. On Windows
        // ScaleWithoutFilter does nothing, so there both columns are drawn under the same
        // settings.
        m_context.RestoreState();
        m_context.DrawImageWithAlpha(m_knob, 95, 0, 85, 42, 0, 0, 20, 10, 1.0f);
        m_context.DrawImageWithAlpha(m_strip, 95, 60, 85, 21, 0, 0, 40, 10, 1.0f);
        m_context.DrawImageWithAlpha(m_checker, 95, 100, 36, 36, 0, 0, 16, 16, 1.0f);
        Caption(0, 145, "none");
        Caption(95, 145, "high");
    }

    void HorizontalAlignment(const SSize&)
    {
        const eStringHorizontalAlignment alignments[] = {eAlignLeft, eAlignCentre, eAlignRight};
        for (int i = 0; i < 3; ++i) {
            const int y = i * 52;
            // The outline has exactly the rectangle given to the text, so it shows what the text
            // is aligned to. Three rows of 52 pixels end at y = 148.
            m_context.DrawRect(0, y, 180, 44, kBoxInk, eLineSolid, 1.0f);
            m_context.DrawText("Kick Hat", kInk, 0, y, 180, 44, alignments[i], eAlignMiddle);
        }
    }

    void VerticalAlignment(const SSize&)
    {
        const eStringVerticalAlignment alignments[] = {eAlignTop, eAlignMiddle, eAlignBottom};
        for (int i = 0; i < 3; ++i) {
            const int y = i * 52;
            m_context.DrawRect(0, y, 180, 44, kBoxInk, eLineSolid, 1.0f);
            m_context.DrawText("Snare HHx", kInk, 0, y, 180, 44, eAlignCentre, alignments[i]);
        }
    }

    void Reductions(const SSize&, const char* text)
    {
        // The width is chosen by the text itself: "Snare drum" gets 40, anything else 90. A new
        // text passed from Draw gets 90 unless it is added here, and the cell's label has to
        // agree.
        const int width = std::string(text) == "Snare drum" ? 40 : 90;
        const struct
        {
            eStringReductionAlgorithm algorithm;
            const char* name;
        } reductions[] = {{eReduceRemoveLetters, "letters"},
                          {eReduceMiddleEllipsis, "ellipsis"},
                          {eReduceTruncateEnd, "truncate"}};
        m_context.DrawText(text, kInk, 0, 0, 180, 24, eAlignLeft, eAlignMiddle);
        for (int i = 0; i < 3; ++i) {
            const int y = 34 + i * 44;
            VString reduced;
            m_context.ReduceStringToFillTextArea(width, VString(text), reduced, reductions[i].algorithm);
            m_context.DrawRect(0, y, width, 24, kBoxInk, eLineSolid, 1.0f);
            // Drawn into an area 180 wide, not the reduced width, so a result that is still too
            // long is seen to cross the box. Caption selects the text font again after each round,
            // so all three reductions use the same one.
            m_context.DrawText(reduced.Buffer(), kBlue, 0, y, 180, 24, eAlignLeft, eAlignMiddle);
            // Places the name just right of the box, at x = 98 or 48; the limit of 120 only takes
            // effect for widths above 112.
            Caption(width + 8 > 120 ? 120 : width + 8, y + 24, reductions[i].name);
        }
    }

    void Fonts(const SSize&)
    {
        const int sizes[] = {10, 12, 16, 24};
        int y = 0;
        for (int size : sizes) {
            VObjectRef<VFont> arial = MakeFont("Arial", size);
            m_context.SetFont(arial);
            m_context.DrawText((std::string("Arial ") + std::to_string(size)).c_str(), kInk, 0, y, 180, size + 4,
                               eAlignLeft, eAlignMiddle);
            // Each line takes its font size plus 6, so after 10, 12, 16 and 24 the next text
            // starts at y = 86.
            y += size + 6;
        }
        m_context.SetFont(m_dejaVu);
        m_context.DrawText("DejaVu Sans 16", kBlue, 0, y, 180, 22, eAlignLeft, eAlignMiddle);
        // A face that is not expected to exist, to show what the context draws when it cannot load
        // one.
        VObjectRef<VFont> missing = MakeFont("No Such Face", 16);
        m_context.SetFont(missing);
        m_context.DrawText("missing face 16", kRed, 0, y + 26, 180, 22, eAlignLeft, eAlignMiddle);
        m_context.SetFont(m_textFont);
    }

    void TextForms(const SSize&)
    {
        m_context.DrawRect(0, 0, 180, 40, kBoxInk, eLineSolid, 1.0f);
        m_context.DrawTextCentered(SRect(0, 0, 180, 40), "centred", kInk);
        m_context.DrawRect(0, 50, 180, 40, kBoxInk, eLineSolid, 1.0f);
        m_context.DrawText(0, 0, "in box", kBlue, SRect(0, 50, 180, 40));
        m_context.DrawText(0, 110, "at (0, 110)", kRed);
        // The byte 0xFF never occurs in valid UTF-8. The space after it also ends the hex escape;
        // a hex digit in its place would be read as part of the number.
        m_context.DrawText("bad \xff UTF-8 draws nothing", kRed, 0, 140, 180, 20, eAlignLeft, eAlignMiddle);
        SSize extent;
        // Measured in the same font as the centred word at the top. The box is then centred on x =
        // 90, so a width of 50 would start at 65.
        m_context.GetTextExtent("centred", extent);
        m_context.DrawRect(90 - extent.m_width / 2, 150, extent.m_width, extent.m_height, kOrange, eLineSolid, 1.0f);
        Caption(0, 130, "below: extent of \"centred\"");
    }

    void BitmapFont(const SSize& area)
    {
        if (m_bitmapFont.Get() == nullptr) {
            m_context.DrawText("glyph strip missing", kRed, 0, 0, area.m_width, area.m_height, eAlignCentre,
                               eAlignMiddle);
            return;
        }
        m_context.DrawImage(m_digits, 0, 0);
        m_context.SetFont(m_bitmapFont);
        // The glyphs keep their own colour whatever the call asks for.
        m_context.DrawText(0, 20, "0123456789", kRed);
        m_context.DrawRect(0, 40, 40, 30, kBoxInk, eLineSolid, 1.0f);
        // Ten digits of 6 pixels need 60, but the box is 40 wide: six digits fit, and the seventh
        // is cut after 4 pixels.
        m_context.DrawText(0, 0, "9876543210", kRed, SRect(0, 40, 40, 30));
        m_context.DrawRect(0, 80, 180, 30, kBoxInk, eLineSolid, 1.0f);
        m_context.DrawTextCentered(SRect(0, 80, 180, 30), "2024", kRed);
        SSize size;
        // Must be measured before the text font is selected again, or the caption would give the
        // size in the wrong font.
        m_context.GetTextExtent("0123456789", size);
        m_context.SetFont(m_textFont);
        Caption(0, 120, ("extent " + std::to_string(size.m_width) + " x " + std::to_string(size.m_height)).c_str());
        Caption(50, 50, "boxed, cut at 40");
    }

    void Nothing(const SSize&)
    {
        // The calls come before the box is drawn and use red, so any mark they did leave would
        // stand out.
        m_context.DrawGrid(0, 0, 180, 100, kRed, 10);
        m_context.DrawBezier(0.0f, 0.0f, 60.0f, 100.0f, 120.0f, 0.0f, 180.0f, 100.0f, kRed, eLineSolid, 3.0f);
        m_context.MoveTo(0, 0);
        m_context.LineTo(180, 100);
        m_context.SetColour(kRed);
        m_context.DrawRect(0, 0, 180, 100, kBoxInk, eLineDashed, 1.0f);
        Caption(0, 105, "DrawGrid, DrawBezier,");
        Caption(0, 120, "MoveTo, LineTo, SetColour:");
        Caption(0, 135, "the box stays empty");
    }

    void Origins(const SSize&)
    {
        // The origin already holds the cell's place on the sheet, so the steps are added to it:
        // (408, 826) becomes (468, 871) for the second shape. It is put back before the caption,
        // which would otherwise move with the last shape.
        const SPoint origin = m_context.GetOriginOffset();
        for (int i = 0; i < 3; ++i) {
            m_context.SetOriginOffset(SPoint(origin.m_x + i * 60, origin.m_y + i * 45));
            // The colour runs from (40, 80, 200) to (200, 80, 80). A fourth shape would take red
            // to 280, past the range of a channel.
            m_context.DrawRoundedRectSolid(0, 0, 50, 35, 6, SColour(40 + i * 80, 80, 200 - i * 60));
            m_context.DrawText("(0, 0)", SColour(255, 255, 255), 0, 0, 50, 35, eAlignCentre, eAlignMiddle);
        }
        m_context.SetOriginOffset(origin);
        Caption(0, 140, "one shape at three origins");
    }

    void Translucent(const SSize&)
    {
        // The three shapes overlap near x 90..100, so the drawing order decides the mixed colours
        // there.
        m_context.DrawRectSolid(0, 0, 100, 70, SColour(210, 40, 40, 140));
        m_context.DrawEllipseSolid(50, 30, 90, 90, SColour(40, 80, 210, 140));
        m_context.DrawRoundedRectSolid(90, 10, 90, 60, 10, SColour(40, 160, 60, 140));
        m_context.DrawLine(0, 140, 180, 100, SColour(0, 0, 0, 100), eLineSolid, 8.0f);
    }

    void FloatLines(const SSize&)
    {
        // Each line lies 10.25 pixels below the one before, so the fractions run through 0, .25,
        // .5 and .75 twice: the third line is at 25.5.
        for (int i = 0; i < 8; ++i) {
            const float offset = i * 0.25f;
            m_context.DrawLineFloat(0.0f, 5.0f + i * 10 + offset, 180.0f, 5.0f + i * 10 + offset, kInk, eLineSolid,
                                    1.0f);
        }
        const float xs[] = {0.0f, 30.5f, 60.25f, 90.75f, 120.0f, 150.5f, 180.0f};
        const float ys[] = {150.0f, 95.0f, 150.0f, 100.5f, 150.0f, 110.25f, 150.0f};
        m_context.DrawAAPolyLineFloat(xs, ys, 7, kBlue, eLineSolid, 1.0f);
        Caption(0, 82, "offsets 0, .25, .5, ... px");
    }

    void Pixels(const SSize&)
    {
        // A 1-pixel outline, line and circle, read at eight times their size
        // from a small rendering of their own.
        OffscreenGraphicsContext small;
        // If the small rendering cannot start or finish, the cell keeps its label and stays empty;
        // the rest of the sheet is still drawn.
        if (!small.StartDrawing(22, 16, 0, 0))
            return;
        GraphicsContext& context = *small.GetDrawingContext();
        context.DrawRect(1, 1, 6, 5, kRed, eLineSolid, 1.0f);
        context.DrawRectSolid(1, 8, 6, 5, kBlue);
        context.DrawLine(9, 1, 13, 5, kInk, eLineSolid, 1.0f);
        context.DrawEllipse(8, 7, 8, 8, kGreen, eLineSolid, 1.0f);
        context.DrawPixel(19, 2, kInk);
        // The image is taken from the small rendering only after it has been finished.
        if (!small.StopDrawing())
            return;
        m_context.SaveState();
        // Without this, enlarging would blur neighbouring pixels into one another, and single
        // pixels could not be counted.
        ScaleWithoutFilter();
        // 22 x 16 becomes 176 x 128, so the pixel at (19, 2) fills x 152..160 and y 16..24.
        m_context.DrawImageWithAlpha(small.GetImage(), 0, 0, 176, 128, 0, 0, 22, 16, 1.0f);
        m_context.RestoreState();
        // The bounds are included so that the right and bottom edges get a line too, one more than
        // there are pixels.
        for (int x = 0; x <= 176; x += 8)
            m_context.DrawLine(x, 0, x, 128, SColour(0, 0, 0, 30), eLineSolid, 1.0f);
        for (int y = 0; y <= 128; y += 8)
            m_context.DrawLine(0, y, 176, y, SColour(0, 0, 0, 30), eLineSolid, 1.0f);
    }

    // Borrowed from the caller, so the context must outlive the Sheet.
    GraphicsContext& m_context;
    VObjectRef<VFont> m_labelFont;
    VObjectRef<VFont> m_textFont;
    VObjectRef<VFont> m_dejaVu;
    VObjectRef<VImage> m_checker;
    VObjectRef<VImage> m_strip;
    VObjectRef<VImage> m_frame;
    VObjectRef<VImage> m_knob;
    VObjectRef<VImage> m_digits;
    // Null unless the digit strip was loaded; test it before use.
    VObjectRef<VBitmapFont> m_bitmapFont;
    // True from Begin's SaveState until End has restored it.
    bool m_open = false;
};

} // namespace

#ifndef _WIN32
bool WritePng(const VImage& image, const std::string& path)
{
    return assetgen::WritePng(image.GetImageRef(), path);
}
#endif

// Returns false and fills error if the rendering cannot start or finish, or the file cannot be
// written; on success error is left as it was. Missing test images do not count as a failure, as
// they only show up as messages in their cells.
bool WriteSheet(const std::string& imageFolder, const std::string& path, std::string& error)
{
    OffscreenGraphicsContext rendering;
    if (!rendering.StartDrawing(kSheetWidth, kSheetHeight, 0, 0)) {
        error = std::string("cannot start the rendering: ") + rendering.GetError().Buffer();
        return false;
    }
    // The Sheet is a temporary and is gone at the end of this statement, so its reference to the
    // context is no longer held when the drawing is stopped.
    Sheet(*rendering.GetDrawingContext(), imageFolder).Draw();
    // The order matters: the rendering is stopped first, then its image is tested, because the
    // image is dereferenced below.
    if (!rendering.StopDrawing() || rendering.GetImage() == nullptr) {
        error = std::string("cannot finish the rendering: ") + rendering.GetError().Buffer();
        return false;
    }
    if (!WritePng(*rendering.GetImage(), path)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace gfxsheet
