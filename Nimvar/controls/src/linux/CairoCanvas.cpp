/*
 * Draws paths, images, gradients and text on a Cairo context that it holds a reference to. Line
 * width, caps, dashes, antialiasing and clip go straight to Cairo, whereas colours, alpha and
 * interpolation wait in m_state, since Cairo has one source for fills and strokes alike; SetSource
 * sets it just before the drawing call. SaveState and RestoreState move both halves together. Text
 * runs through one Pango context and layout, made on first use and brought up to date by
 * TextContext and LayoutFor before measuring or drawing.
 */
#include "VCtrl/linux/CairoCanvas.h"

#include "application/VFont.h"

#include "VFoundation/VImage.h"

#include <cairo.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace VCtrl {

namespace {

constexpr double kWholeCircle = 2.0 * M_PI;

} // namespace

// Takes a reference of its own, which the destructor drops; the caller keeps its own.
CairoCanvas::CairoCanvas(cairo_t* context) : m_context(cairo_reference(context)) {}

// cairo_create references the surface, so the caller may drop its reference right after this.
CairoCanvas::CairoCanvas(cairo_surface_t* surface) : m_context(cairo_create(surface)) {}

CairoCanvas::~CairoCanvas()
{
    if (m_pLayout != nullptr)
        g_object_unref(m_pLayout);
    if (m_pTextContext != nullptr)
        g_object_unref(m_pTextContext);
    if (m_pLayoutFont != nullptr)
        pango_font_description_free(m_pLayoutFont);
    if (m_pMetricsFont != nullptr)
        pango_font_description_free(m_pMetricsFont);
    cairo_destroy(m_context);
}

// ---- state

void CairoCanvas::SaveState()
{
    cairo_save(m_context);
    // Pushed in step with cairo_save, so the two stacks have the same depth. Font smoothing is not
    // in m_state and outlives a restore.
    m_savedStates.push_back(m_state);
}

void CairoCanvas::RestoreState()
{
    // An unmatched restore would put the Cairo context in an error state
    // for good, and nothing would draw again.
    if (m_savedStates.empty())
        return;
    cairo_restore(m_context);
    m_state = m_savedStates.back();
    m_savedStates.pop_back();
}

void CairoCanvas::SetFillColour(const CanvasColour& colour)
{
    m_state.fill = colour;
}

void CairoCanvas::SetStrokeColour(const CanvasColour& colour)
{
    m_state.stroke = colour;
}

void CairoCanvas::SetLineWidth(double width)
{
    cairo_set_line_width(m_context, width);
}

void CairoCanvas::SetButtLineCap()
{
    cairo_set_line_cap(m_context, CAIRO_LINE_CAP_BUTT);
}

void CairoCanvas::SetDash(const double* lengths, int count)
{
    if (lengths == nullptr || count <= 0)
        cairo_set_dash(m_context, nullptr, 0, 0.0);
    else
        cairo_set_dash(m_context, lengths, count, 0.0);
}

void CairoCanvas::SetAlpha(double alpha)
{
    m_state.alpha = alpha;
}

void CairoCanvas::SetImageInterpolation(ImageInterpolation interpolation)
{
    m_state.interpolation = interpolation;
}

void CairoCanvas::SetAntialias(bool on)
{
    cairo_set_antialias(m_context, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CairoCanvas::SetFontSmoothing(bool on)
{
    // Remembered even without a text context, since TextContext applies it when it makes one.
    m_bFontSmoothing = on;
    if (m_pTextContext == nullptr)
        return;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, on ? CAIRO_ANTIALIAS_SUBPIXEL : CAIRO_ANTIALIAS_GRAY);
    // Outlines as the face draws them: hinting would snap capitals to whole
    // pixels and move them off the cap height that places the baseline.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // A layout that already exists picks these up through pango_layout_context_changed in
    // LayoutFor.
    pango_cairo_context_set_font_options(m_pTextContext, options);
    cairo_font_options_destroy(options);
}

void CairoCanvas::SetSource(const CanvasColour& colour)
{
    // The canvas alpha multiplies the colour's own: 0.5 on a colour of alpha 0.5 draws at 0.25.
    // Cairo takes the channels unpremultiplied here.
    cairo_set_source_rgba(m_context, colour.red, colour.green, colour.blue, colour.alpha * m_state.alpha);
}

// ---- paths

void CairoCanvas::BeginPath()
{
    cairo_new_path(m_context);
}

void CairoCanvas::MoveTo(double x, double y)
{
    cairo_move_to(m_context, x, y);
}

void CairoCanvas::LineTo(double x, double y)
{
    cairo_line_to(m_context, x, y);
}

void CairoCanvas::AddArc(double centreX, double centreY, double radius, double angle1, double angle2, bool negative)
{
    // Cairo reduces an arc of radius 0 to its centre point, and a negative radius is treated
    // alike.
    radius = std::max(radius, 0.0);
    if (negative)
        cairo_arc_negative(m_context, centreX, centreY, radius, angle1, angle2);
    else
        cairo_arc(m_context, centreX, centreY, radius, angle1, angle2);
}

void CairoCanvas::AddRect(double x, double y, double width, double height)
{
    cairo_rectangle(m_context, x, y, width, height);
}

void CairoCanvas::ClosePath()
{
    cairo_close_path(m_context);
}

void CairoCanvas::FillPath()
{
    SetSource(m_state.fill);
    cairo_set_fill_rule(m_context, CAIRO_FILL_RULE_WINDING);
    // Filling uses up the path, as stroking does, so a shape that needs both has to be built
    // twice.
    cairo_fill(m_context);
}

void CairoCanvas::StrokePath()
{
    SetSource(m_state.stroke);
    cairo_stroke(m_context);
}

void CairoCanvas::FillEllipseInRect(double x, double y, double width, double height)
{
    cairo_new_path(m_context);
    // A flat rectangle holds no ellipse (and a zero scale would break the context).
    if (!(width > 0.0) || !(height > 0.0))
        return;
    cairo_save(m_context);
    cairo_translate(m_context, x + width / 2.0, y + height / 2.0);
    // The unit circle becomes the ellipse: a box of 40 by 30 at (10, 20) gives the centre (30, 35)
    // and scales 20 and 15. The path outlives cairo_restore, because Cairo does not save it with
    // the state, so the fill runs without the scale.
    cairo_scale(m_context, width / 2.0, height / 2.0);
    cairo_arc(m_context, 0.0, 0.0, 1.0, 0.0, kWholeCircle);
    cairo_restore(m_context);
    FillPath();
}

void CairoCanvas::ClipToPath()
{
    // Cuts the current clip down to the path and uses the path up; RestoreState is the way back to
    // the wider clip.
    cairo_clip(m_context);
}

void CairoCanvas::ClipToRect(double x, double y, double width, double height)
{
    cairo_new_path(m_context);
    cairo_rectangle(m_context, x, y, width, height);
    cairo_clip(m_context);
}

// ---- images and gradients

void CairoCanvas::DrawImage(const VImage& image, double x, double y, double width, double height)
{
    cairo_surface_t* surface = image.GetImageRef();
    const int imageWidth = image.Width();
    const int imageHeight = image.Height();
    if (surface == nullptr || imageWidth <= 0 || imageHeight <= 0 || !(width > 0.0) || !(height > 0.0))
        return;
    cairo_save(m_context);
    cairo_new_path(m_context);
    cairo_rectangle(m_context, x, y, width, height);
    // Needed because the padded pattern below has no end: without the clip, cairo_paint_with_alpha
    // would cover the whole surface.
    cairo_clip(m_context);
    cairo_translate(m_context, x, y);
    cairo_scale(m_context, width / imageWidth, height / imageHeight);
    cairo_set_source_surface(m_context, surface, 0.0, 0.0);
    cairo_pattern_t* pattern = cairo_get_source(m_context);
    // The filter belongs to the pattern that cairo_set_source_surface has just made, so it does
    // not carry over to later images.
    cairo_pattern_set_filter(pattern, m_state.interpolation == ImageInterpolation::High ? CAIRO_FILTER_BEST
                                                                                         : CAIRO_FILTER_NEAREST);
    // The edge pixels carry on to the rectangle's edge instead of fading out.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(m_context, m_state.alpha);
    cairo_restore(m_context);
}

void CairoCanvas::DrawLinearGradient(const CanvasColour* colours, const double* locations, int count, double x0,
                                     double y0, double x1, double y1)
{
    if (colours == nullptr || locations == nullptr || count < 1)
        return;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (int i = 0; i < count; ++i)
        cairo_pattern_add_color_stop_rgba(gradient, locations[i], colours[i].red, colours[i].green, colours[i].blue,
                                          colours[i].alpha * m_state.alpha);
    // Nothing is painted before the start point or past the end point; between them cairo_paint
    // fills the whole current clip, so the caller has to clip to the shape first.
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_NONE);
    cairo_set_source(m_context, gradient);
    cairo_paint(m_context);
    cairo_pattern_destroy(gradient);
}

// ---- text

PangoContext* CairoCanvas::TextContext()
{
    if (m_pTextContext == nullptr) {
        m_pTextContext = pango_cairo_create_context(m_context);
        // Has to follow the assignment, as SetFontSmoothing returns early while m_pTextContext is
        // null.
        SetFontSmoothing(m_bFontSmoothing);
    } else {
        // The transformation or target settings may have changed since the last text.
        pango_cairo_update_context(m_context, m_pTextContext);
    }
    return m_pTextContext;
}

PangoLayout* CairoCanvas::LayoutFor(const PangoFontDescription* font, const char* text)
{
    PangoContext* context = TextContext();
    if (m_pLayout == nullptr) {
        m_pLayout = pango_layout_new(context);
        // One line, as the text stands: line breaks do not start new lines.
        pango_layout_set_single_paragraph_mode(m_pLayout, TRUE);
    } else {
        pango_layout_context_changed(m_pLayout);
    }
    // The font is compared by value and kept as a copy, so the caller's description need not
    // outlive the call.
    if (m_pLayoutFont == nullptr || !pango_font_description_equal(m_pLayoutFont, font)) {
        if (m_pLayoutFont != nullptr)
            pango_font_description_free(m_pLayoutFont);
        m_pLayoutFont = pango_font_description_copy(font);
        pango_layout_set_font_description(m_pLayout, m_pLayoutFont);
    }
    if (m_layoutText != text) {
        m_layoutText = text;
        pango_layout_set_text(m_pLayout, m_layoutText.c_str(), static_cast<int>(m_layoutText.size()));
    }
    return m_pLayout;
}

bool CairoCanvas::MeasureText(const VApplication::VFont& font, const char* text, TextInkBounds& ink)
{
    const PangoFontDescription* description = font.GetPlatformFont();
    if (description == nullptr || text == nullptr)
        return false;
    // The line belongs to the layout and holds until the next LayoutFor changes it, so it is used
    // up at once.
    PangoLayoutLine* line = pango_layout_get_line_readonly(LayoutFor(description, text), 0);
    if (line == nullptr)
        return false;
    PangoRectangle inked;
    // The ink box is relative to the start of the baseline, with y growing downwards: a capital 8
    // pixels high gives an ink.y of about -8. Pango counts 1024 units to the pixel, so 12288
    // becomes 12.0.
    pango_layout_line_get_extents(line, &inked, nullptr);
    if (inked.width <= 0 || inked.height <= 0)
        return false;
    ink.x = static_cast<double>(inked.x) / PANGO_SCALE;
    ink.y = static_cast<double>(inked.y) / PANGO_SCALE;
    ink.width = static_cast<double>(inked.width) / PANGO_SCALE;
    ink.height = static_cast<double>(inked.height) / PANGO_SCALE;
    return true;
}

bool CairoCanvas::GetFontMetrics(const VApplication::VFont& font, TextFontMetrics& metrics)
{
    const PangoFontDescription* description = font.GetPlatformFont();
    if (description == nullptr)
        return false;
    if (m_pMetricsFont != nullptr && pango_font_description_equal(m_pMetricsFont, description)) {
        metrics = m_metrics;
        return true;
    }
    PangoContext* context = TextContext();
    PangoFontMetrics* fontMetrics = pango_context_get_metrics(context, description, nullptr);
    PangoFont* loaded = pango_context_load_font(context, description);
    if (fontMetrics == nullptr || loaded == nullptr) {
        if (fontMetrics != nullptr)
            pango_font_metrics_unref(fontMetrics);
        if (loaded != nullptr)
            g_object_unref(loaded);
        return false;
    }
    TextFontMetrics found;
    found.ascent = static_cast<double>(pango_font_metrics_get_ascent(fontMetrics)) / PANGO_SCALE;
    found.descent = static_cast<double>(pango_font_metrics_get_descent(fontMetrics)) / PANGO_SCALE;
    const double lineHeight = static_cast<double>(pango_font_metrics_get_height(fontMetrics)) / PANGO_SCALE;
    // A line height of 18 with ascent 12 and descent 3 leaves 3; a height of 0, Pango's sign for
    // unknown, gives 0.
    found.leading = std::max(0.0, lineHeight - found.ascent - found.descent);
    // The face's own cap height (estimated from its "H" when the face does
    // not say), in Pango units: Pango scales its HarfBuzz fonts that way.
    hb_position_t capHeight = 0;
    // The HarfBuzz font belongs to the loaded font, so it is read before that is released.
    hb_ot_metrics_get_position_with_fallback(pango_font_get_hb_font(loaded), HB_OT_METRICS_TAG_CAP_HEIGHT,
                                             &capHeight);
    found.capHeight = static_cast<double>(capHeight) / PANGO_SCALE;
    pango_font_metrics_unref(fontMetrics);
    g_object_unref(loaded);

    if (m_pMetricsFont != nullptr)
        pango_font_description_free(m_pMetricsFont);
    m_pMetricsFont = pango_font_description_copy(description);
    m_metrics = found;
    metrics = found;
    return true;
}

void CairoCanvas::DrawText(const VApplication::VFont& font, const char* text, const CanvasColour& colour, double x,
                           double baselineY)
{
    const PangoFontDescription* description = font.GetPlatformFont();
    if (description == nullptr || text == nullptr)
        return;
    PangoLayoutLine* line = pango_layout_get_line_readonly(LayoutFor(description, text), 0);
    if (line == nullptr)
        return;
    cairo_new_path(m_context);
    // Pango sets the line's baseline at the current point, not its top.
    cairo_move_to(m_context, x, baselineY);
    SetSource(colour);
    pango_cairo_show_layout_line(m_context, line);
    // Leaves no current point behind for the next shape to join on to.
    cairo_new_path(m_context);
}

} // namespace VCtrl
