// The parts of GraphicsContext that only go through the drawing interface:
// image placement, tiling and edge tiling, arrow lines, bitmap-font text,
// and text shortening. The platform's own operations, with construction,
// fonts and plain image copies, are in linux/ and win32/.

#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace VCtrl {

V_DEFINE_CLASS(GraphicsContext, VObject)

VString* GraphicsContext::ms_defaultFontName = nullptr;

namespace {

constexpr const char* kDefaultFaceName = "Arial";

// A UTF-8 continuation byte: never the first byte of a character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the bytes that start a character, so "aé", three bytes in UTF-8, counts as 2.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (char c : text)
        if (!IsContinuationByte(c))
            ++count;
    return count;
}

// The byte offset where the character of that index starts (the length
// when there are not that many).
size_t ByteOffsetOfCharacter(const std::string& text, size_t index)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i]))
            continue;
        if (seen == index)
            return i;
        ++seen;
    }
    return text.size();
}

std::string FirstCharacters(const std::string& text, size_t count)
{
    return text.substr(0, ByteOffsetOfCharacter(text, count));
}

std::string LastCharacters(const std::string& text, size_t count)
{
    const size_t total = CharacterCount(text);
    // The test comes first because the sizes are unsigned: total - count would wrap round when
    // more characters are asked for than there are.
    return count >= total ? text : text.substr(ByteOffsetOfCharacter(text, total - count));
}

void RemoveLastCharacter(std::string& text)
{
    // Continuation bytes sit at the end, so they are popped until the byte that starts the
    // character is gone too. Stopping earlier would leave half a character behind.
    while (!text.empty()) {
        const char last = text.back();
        text.pop_back();
        if (!IsContinuationByte(last))
            return;
    }
}

int MeasuredWidth(IGraphicsContext& measurer, const std::string& text)
{
    SSize size;
    measurer.GetTextExtent(VString(text.c_str()), size);
    return size.m_width;
}

// Alpha as a fraction 0..1 (NaN counts as 0).
float ClampedAlpha(float alpha)
{
    // The negated test is what sends NaN to 0.
    if (!(alpha > 0.0f))
        return 0.0f;
    return std::min(alpha, 1.0f);
}

} // namespace

void GraphicsContext::InitializeClass()
{
    if (ms_defaultFontName == nullptr)
        ms_defaultFontName = VString::NewString(kDefaultFaceName);
}

void GraphicsContext::UninitializeClass()
{
    VString* name = ms_defaultFontName;
    // Cleared before the release, so DefaultFontName falls back to the constant instead of reading
    // a released string.
    ms_defaultFontName = nullptr;
    if (name != nullptr)
        name->Release();
}

const char* GraphicsContext::DefaultFontName()
{
    return ms_defaultFontName != nullptr ? ms_defaultFontName->Buffer() : kDefaultFaceName;
}

// ---- images

void GraphicsContext::DrawImage(VImage* image)
{
    if (image != nullptr)
        DrawImage(image, 0, 0, image->Width(), image->Height(), 0, 0, image->Width(), image->Height());
}

void GraphicsContext::DrawImage(VImage* image, int x, int y)
{
    if (image != nullptr)
        DrawImage(image, x, y, image->Width(), image->Height(), 0, 0, image->Width(), image->Height());
}

void GraphicsContext::DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize,
                                const SPoint& source, const SSize& sourceSize)
{
    if (image == nullptr)
        return;
    // Transparency decides the path: such images are blended at full strength, the others are
    // copied plainly.
    if (image->HasTransparency())
        DrawImageWithAlpha(image, destination.m_x, destination.m_y, destinationSize.m_width,
                           destinationSize.m_height, source.m_x, source.m_y, sourceSize.m_width, sourceSize.m_height,
                           1.0f);
    else
        DrawImage(image, destination.m_x, destination.m_y, destinationSize.m_width, destinationSize.m_height,
                  source.m_x, source.m_y, sourceSize.m_width, sourceSize.m_height);
}

// Draws without scaling, since source and destination share one size. The image must not be null;
// DrawImageTiled checks that before it calls.
void GraphicsContext::DrawImageAtOwnSize(VImage* image, int x, int y, int width, int height, int sx, int sy)
{
    if (image->HasTransparency())
        DrawImageWithAlpha(image, x, y, width, height, sx, sy, width, height, 1.0f);
    else
        DrawImage(image, x, y, width, height, sx, sy, width, height);
}

void GraphicsContext::DrawImageTiled(VImage* image, const SPoint& position, const SSize& area)
{
    // An empty image would never step forward.
    if (image == nullptr || image->Width() <= 0 || image->Height() <= 0)
        return;
    const int64_t w = image->Width();
    const int64_t h = image->Height();
    // Counted in 64 bits, so the last step past a very large area cannot overflow.
    for (int64_t cx = 0; cx < area.m_width; cx += w) {
        for (int64_t cy = 0; cy < area.m_height; cy += h) {
            // The last column and row are cut to what is left: a 10 pixel image over a width of 25
            // is drawn 10, 10 and 5 wide.
            const int tileWidth = static_cast<int>(std::min(w, area.m_width - cx));
            const int tileHeight = static_cast<int>(std::min(h, area.m_height - cy));
            DrawImageAtOwnSize(image, static_cast<int>(position.m_x + cx), static_cast<int>(position.m_y + cy),
                               tileWidth, tileHeight, 0, 0);
        }
    }
}

// Draws a frame from the image's border: the corners once, the strips between them repeated along
// each side. The inside is filled with the colour, not with the image's middle. Nothing is scaled.
void GraphicsContext::DrawImageEdgeTiled(VImage* image, const SColour& fill, const SRect& rect, int edge, float alpha)
{
    if (image == nullptr || image->Width() <= 0 || image->Height() <= 0)
        return;
    const int imageWidth = image->Width();
    const int imageHeight = image->Height();
    const int rx = rect.m_origin.m_x;
    const int ry = rect.m_origin.m_y;
    const int rw = rect.m_size.m_width;
    const int rh = rect.m_size.m_height;
    const int rectRight = rx + rw;
    const int rectBottom = ry + rh;

    // The edges must fit both the image they are read from and the rectangle they are drawn into,
    // so the smaller size sets the limit.
    const int cw = std::min(imageWidth, rw);
    const int ch = std::min(imageHeight, rh);
    SColour fillColour(fill);
    // The fill takes its alpha from the argument, not from the colour passed in. The fraction is
    // cut, so 0.5 becomes 127.
    fillColour.iSetAlpha(static_cast<int>(ClampedAlpha(alpha) * 255.0f));

    int left = edge;
    int right = edge;
    // Edges that would meet or overlap are replaced by halves. When the rectangle is wider than
    // the image, one column is held back to be repeated: image 10, rectangle 30 and edge 6 give
    // left 5 and right 4, leaving 1. A rectangle 8 wide with a wider image gives 4 and 4 with
    // nothing between.
    if (2 * edge >= cw) {
        left = cw / 2;
        right = cw - left - (rw > imageWidth ? 1 : 0);
    }
    int top = edge;
    int bottom = edge;
    // The same split for the height, holding back one row when the rectangle is taller than the
    // image.
    if (2 * edge >= ch) {
        top = ch / 2;
        bottom = ch - top - (rh > imageHeight ? 1 : 0);
    }

    // Only the inside shows: the frame need not be drawn.
    const SRect inner(rx + left, ry + top, rw - left - right, rh - top - bottom);
    if (!inner.ContainsRect(m_visibleRect)) {
        // The four corners, each taken from the matching corner of the image.
        DrawImageWithAlpha(image, rx, ry, left, top, 0, 0, left, top, alpha);
        DrawImageWithAlpha(image, rectRight - right, ry, right, top, imageWidth - right, 0, right, top, alpha);
        DrawImageWithAlpha(image, rx, rectBottom - bottom, left, bottom, 0, imageHeight - bottom, left, bottom, alpha);
        DrawImageWithAlpha(image, rectRight - right, rectBottom - bottom, right, bottom, imageWidth - right,
                           imageHeight - bottom, right, bottom, alpha);

        const int middleWidth = imageWidth - left - right;
        // The strip's width is also the loop's step, so a strip of zero would never end the loop.
        if (middleWidth > 0) {
            for (int px = rx + left; px < rectRight - right; px += middleWidth) {
                // The last piece is shortened so that it stops where the right corner begins.
                const int piece = std::min(rx + rw - right - px, middleWidth);
                DrawImageWithAlpha(image, px, ry, piece, top, left, 0, piece, top, alpha);
                DrawImageWithAlpha(image, px, rectBottom - bottom, piece, bottom, left, imageHeight - bottom, piece,
                                   bottom, alpha);
            }
        }
        // The left and right sides, tiled downwards in the same way between the upper and lower
        // corners.
        const int middleHeight = imageHeight - top - bottom;
        if (middleHeight > 0) {
            for (int py = ry + top; py < rectBottom - bottom; py += middleHeight) {
                const int piece = std::min(ry + rh - bottom - py, middleHeight);
                DrawImageWithAlpha(image, rx, py, left, piece, 0, top, left, piece, alpha);
                DrawImageWithAlpha(image, rectRight - right, py, right, piece, imageWidth - right, top, right, piece,
                                   alpha);
            }
        }
    }

    // Drawn whether or not the frame was skipped, unless the edges leave no inside.
    if (inner.m_size.m_width >= 1 && inner.m_size.m_height >= 1)
        DrawRectSolid(inner.m_origin.m_x, inner.m_origin.m_y, inner.m_size.m_width, inner.m_size.m_height,
                      fillColour);
}

// ---- arrow lines

void GraphicsContext::DrawArrowLine(int x1, int y1, int x2, int y2, int headLength, float headAngleDegrees,
                                    const SColour& colour, eLineStyle style, float lineWidth)
{
    const double a = headAngleDegrees * 3.141592653589793 / 180.0;
    // The head sits at the first point, and theta is the direction from the second point to it.
    // The two strokes run back from the tip, turned by the head angle to either side. With the tip
    // at (100, 50), the tail at (0, 50), length 10 and 30 degrees, they end at (91, 45) and (91,
    // 55).
    const double theta = std::atan2(static_cast<double>(y1 - y2), static_cast<double>(x1 - x2));
    const int px = static_cast<int>(x1 - std::cos(a + theta) * headLength + 0.5);
    const int py = static_cast<int>(y1 - std::sin(a + theta) * headLength + 0.5);
    const int qx = static_cast<int>(x1 - std::cos(theta - a) * headLength + 0.5);
    const int qy = static_cast<int>(y1 - std::sin(theta - a) * headLength + 0.5);
    DrawLine(x1, y1, x2, y2, colour, style, lineWidth);
    DrawLine(x1, y1, px, py, colour, style, lineWidth);
    DrawLine(x1, y1, qx, qy, colour, style, lineWidth);
}

// ---- text through the bitmap font and the boxes of the vector font

int GraphicsContext::BitmapTextWidth(const char* text) const
{
    // Measured as drawn: a character the font lacks takes the space's glyph
    // (the font's own GetWidth would throw out of a paint).
    int width = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        SRect glyph;
        m_pBitmapFont->GetRect(*p, glyph);
        width += glyph.m_size.m_width;
    }
    return width;
}

void GraphicsContext::DrawText(int x, int y, const char* text, const SColour& colour)
{
    if (text == nullptr)
        return;
    // The bitmap font takes precedence when there is one. The empty rectangle tells DrawBitmapText
    // not to clip or centre.
    if (m_pBitmapFont != nullptr)
        DrawBitmapText(x, y, text, colour, SRect::ms_emptyRect);
    else
        DrawText(text, colour, x, y, -1, -1, eAlignLeft, eAlignTop);
}

void GraphicsContext::DrawText(int x, int y, const char* text, const SColour& colour, const SRect& box)
{
    if (text == nullptr)
        return;
    // With the bitmap font x and y are offsets inside the box, as DrawBitmapText adds the box's
    // origin. The vector font ignores them and places the text by the box alone.
    if (m_pBitmapFont != nullptr)
        DrawBitmapText(x, y, text, colour, box);
    else
        DrawText(text, colour, box.m_origin.m_x, box.m_origin.m_y, box.m_size.m_width, box.m_size.m_height,
                 eAlignLeft, eAlignMiddle);
}

void GraphicsContext::DrawTextCentered(int x, int y, int width, int height, const char* text, const SColour& colour)
{
    if (text == nullptr)
        return;
    if (m_pBitmapFont != nullptr) {
        VImage* glyphs = m_pBitmapFont->GetImage();
        if (glyphs == nullptr)
            return;
        // Centred by the measured width and the glyph image's height: text 40 wide in a width of
        // 100 starts 30 in. Text wider than the area gets a negative offset and sticks out on both
        // sides.
        DrawBitmapText(x + (width - BitmapTextWidth(text)) / 2, y + (height - glyphs->Height()) / 2, text, colour,
                       SRect::ms_emptyRect);
        return;
    }
    DrawText(text, colour, x, y, width, height, eAlignCentre, eAlignMiddle);
}

// Glyphs keep the colours of the font's image, because the colour argument plays no part here.
void GraphicsContext::DrawBitmapText(int x, int y, const char* text, const SColour&, const SRect& box)
{
    if (text == nullptr || m_pBitmapFont == nullptr || m_pBitmapFont->GetImage() == nullptr)
        return;
    VImage* glyphs = m_pBitmapFont->GetImage();
    // Paired with RestoreState at the end, which undoes the clipping. The early return comes
    // before it, so the pair stays balanced.
    SaveState();
    int limit = 9999;
    if (box != SRect::ms_emptyRect) {
        limit = box.m_origin.m_x + box.m_size.m_width;
        SetClipRect(box);
        // Centres the line in the box: a font size of 12 in a height of 20 moves it down by 4.
        y += (box.m_size.m_height - m_pBitmapFont->GetFontSize()) / 2;
    }
    for (const char* p = text; *p != '\0' && x < limit; ++p) {
        SRect glyph;
        m_pBitmapFont->GetRect(*p, glyph);
        DrawImage(glyphs, x + box.m_origin.m_x, y + box.m_origin.m_y, glyph.m_size.m_width, glyph.m_size.m_height,
                  glyph.m_origin.m_x, glyph.m_origin.m_y, glyph.m_size.m_width, glyph.m_size.m_height);
        x += glyph.m_size.m_width;
    }
    RestoreState();
}

void GraphicsContext::GetTextExtent(const VString& text, SSize& size)
{
    GetTextExtent(text.Buffer(), size);
}

// ---- text shortening

void GraphicsContext::ReduceStringToFillTextArea(int width, const VString& text, VString& result,
                                                 eStringReductionAlgorithm algorithm)
{
    ReduceString(*this, width, text, result, algorithm);
}

void GraphicsContext::RemoveCharacters(const char* characters, int count, const VString& text, VString& result)
{
    const size_t setLength = characters != nullptr ? std::strlen(characters) : 0;
    // The count is held to the real length of the set, so the search cannot read past it. A null
    // set or a count of zero or less removes nothing.
    const size_t used = count > 0 ? std::min(setLength, static_cast<size_t>(count)) : 0;
    std::string kept;
    kept.reserve(text.Length());
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char c = text.Buffer()[i];
        // Compares single bytes, so the set should hold ASCII characters only; a byte of a longer
        // character could be taken out of the middle of others.
        if (used == 0 || std::memchr(characters, c, used) == nullptr)
            kept.push_back(c);
    }
    // Written only after the text has been read to the end, so both may be the same object.
    result = kept.c_str();
}

void GraphicsContext::ReduceString(IGraphicsContext& measurer, int width, const VString& text, VString& result,
                                   eStringReductionAlgorithm algorithm)
{
    // Copied before result is written, so text and result may be the same object. A null buffer
    // counts as empty text.
    const std::string original(text.Buffer() != nullptr ? text.Buffer() : "");
    if (width >= MeasuredWidth(measurer, original)) {
        result = original.c_str();
        return;
    }

    if (algorithm == eReduceRemoveLetters) {
        // Each group goes only when the text still does not fit; after the
        // last one nothing is left to try, so nothing is measured.
        static const char* const kLetterGroups[] = {"aeiuo", "qxz", "jkvwy", "bfhu", "acgimop"};
        // White space goes first, then the letter groups in order: "Master Volume" becomes
        // "MasterVolume", then "MstrVlm". The groups are lower case, so capitals stay.
        VString reduced(original.c_str());
        reduced.StripAllWhiteSpace();
        if (width >= MeasuredWidth(measurer, reduced.Buffer())) {
            result = reduced;
            return;
        }
        const int groups = static_cast<int>(sizeof(kLetterGroups) / sizeof(kLetterGroups[0]));
        for (int group = 0; group < groups; ++group) {
            VString next;
            RemoveCharacters(kLetterGroups[group], static_cast<int>(std::strlen(kLetterGroups[group])), reduced, next);
            reduced = next;
            if (group == groups - 1 || width >= MeasuredWidth(measurer, reduced.Buffer()))
                break;
        }
        result = reduced;
        return;
    }

    if (algorithm == eReduceTruncateEnd) {
        std::string truncated(original);
        for (;;) {
            const int measured = MeasuredWidth(measurer, truncated);
            // Stops at one character even if that is still too wide, so the result can exceed the
            // width but is not emptied.
            if (truncated.empty() || CharacterCount(truncated) < 2 || width >= measured)
                break;
            RemoveLastCharacter(truncated);
        }
        result = truncated.c_str();
        return;
    }

    if (algorithm == eReduceEndEllipsis) {
        size_t high = CharacterCount(original);
        size_t low = 0;
        // Halves the gap between a count that fits and one taken as too long. With 10 characters
        // of which 6 fit, it tries 5, 7 and 6 and keeps 6. If none fits, low stays 0 and only the
        // dots are left, even if they are too wide.
        while (high > low + 1) {
            const size_t middle = (high + low) / 2;
            if (MeasuredWidth(measurer, FirstCharacters(original, middle) + "...") <= width)
                low = middle;
            else
                high = middle;
        }
        result = (FirstCharacters(original, low) + "...").c_str();
        return;
    }

    // The middle ellipsis: a binary search for the most characters kept at
    // each end that still fit.
    size_t high = CharacterCount(original) / 2;
    size_t low = 0;
    while (high > low + 1) {
        const size_t middle = (high + low) / 2;
        const std::string candidate = FirstCharacters(original, middle) + "..." + LastCharacters(original, middle);
        const int measured = MeasuredWidth(measurer, candidate);
        // An exact fit cannot be bettered, so the search ends early.
        if (measured == width) {
            result = candidate.c_str();
            return;
        }
        if (measured < width)
            low = middle;
        else
            high = middle;
    }
    // If three characters fit at each end, "Oscillator" becomes "Osc...tor".
    result = (FirstCharacters(original, low) + "..." + LastCharacters(original, low)).c_str();
}

} // namespace VCtrl
