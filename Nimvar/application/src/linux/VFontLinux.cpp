// Fonts on Linux: Pango font descriptions, faces looked up in fontconfig,
// text measured with PangoCairo on an image surface (no display needed).

#include "application/VFont.h"

#include "../FontPlatform.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VApplication {

namespace {

// Platform fonts are made smaller than the nominal size, as the skins expect.
constexpr double kPlatformSizeFactor = 0.8;

std::mutex s_facesMutex;
std::map<std::string, bool>* s_knownFaces = nullptr;

// Whether any installed font belongs to the family (compared as fontconfig
// compares family names: ignoring case and blanks).
bool FamilyIsInstalled(const FcChar8* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    bool installed = false;
    if (pattern != nullptr && objects != nullptr && FcPatternAddString(pattern, FC_FAMILY, family)) {
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        installed = fonts != nullptr && fonts->nfont > 0;
        if (fonts != nullptr)
            FcFontSetDestroy(fonts);
    }
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    return installed;
}

// The family itself and the families the configuration puts in its place:
// after substitution those carry a strong (or "same") binding, while the
// generic fall-backs every family gets ("sans-serif" and its preferences) are weak.
bool LookUpFace(const char* family)
{
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    std::vector<std::string> candidates;
    if (FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family)) &&
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
            if (value.type == FcTypeString && binding != FcValueBindingWeak)
                candidates.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    FcPatternDestroy(pattern);
    for (const std::string& candidate : candidates)
        if (FamilyIsInstalled(reinterpret_cast<const FcChar8*>(candidate.c_str())))
            return true;
    return false;
}

} // namespace

namespace FontPlatform {

// A Pango description has no baseline angle: the angle is not used.
PangoFontDescription* MakeFont(const char* face, int32_t size, double, int32_t weight)
{
    PangoFontDescription* font = pango_font_description_new();
    if (font == nullptr)
        return nullptr;
    pango_font_description_set_family(font, face != nullptr ? face : "");
    // Sizes are in pixels (device units), as the drawing code measures them.
    if (size > 0)
        pango_font_description_set_absolute_size(font, kPlatformSizeFactor * size * PANGO_SCALE);
    if (weight == VFont::kWeightBold)
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    return font;
}

void ReleaseFont(PangoFontDescription* font)
{
    if (font != nullptr)
        pango_font_description_free(font);
}

// Faces are asked of fontconfig one by one (FaceExists): no list is kept.
void ListFaces(const std::function<void(const char*, const char*)>&) {}

bool FaceExists(const char* family)
{
    if (family == nullptr || family[0] == '\0')
        return false;
    std::lock_guard<std::mutex> lock(s_facesMutex);
    if (s_knownFaces == nullptr)
        s_knownFaces = new std::map<std::string, bool>();
    const auto known = s_knownFaces->find(family);
    if (known != s_knownFaces->end())
        return known->second;
    const bool exists = LookUpFace(family);
    s_knownFaces->emplace(family, exists);
    return exists;
}

void ForgetFaces()
{
    std::lock_guard<std::mutex> lock(s_facesMutex);
    delete s_knownFaces;
    s_knownFaces = nullptr;
}

} // namespace FontPlatform

namespace {

// A layout on a 1 x 1 image surface, so measuring needs no window or display.
class MeasuringLayout
{
public:
    explicit MeasuringLayout(const PangoFontDescription* font)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), m_context(cairo_create(m_surface)),
          m_layout(pango_cairo_create_layout(m_context))
    {
        pango_layout_set_font_description(m_layout, font);
    }
    ~MeasuringLayout()
    {
        g_object_unref(m_layout);
        cairo_destroy(m_context);
        cairo_surface_destroy(m_surface);
    }
    MeasuringLayout(const MeasuringLayout&) = delete;
    MeasuringLayout& operator=(const MeasuringLayout&) = delete;

    PangoLayout* Layout() const { return m_layout; }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_context;
    PangoLayout* m_layout;
};

} // namespace

bool MeasureTextExtent(const VFont& font, const char* text, double& width, double& height)
{
    width = 0.0;
    height = 0.0;
    if (font.GetPlatformFont() == nullptr)
        return false;
    MeasuringLayout measuring(font.GetPlatformFont());
    pango_layout_set_text(measuring.Layout(), text != nullptr ? text : "", -1);
    PangoRectangle logical;
    pango_layout_get_extents(measuring.Layout(), nullptr, &logical);
    width = static_cast<double>(logical.width) / PANGO_SCALE;
    height = static_cast<double>(logical.height) / PANGO_SCALE;
    return true;
}

VString ResolvedFontFamily(const VFont& font)
{
    if (font.GetPlatformFont() == nullptr)
        return VString();
    MeasuringLayout measuring(font.GetPlatformFont());
    PangoContext* context = pango_layout_get_context(measuring.Layout());
    PangoFont* loaded = pango_context_load_font(context, font.GetPlatformFont());
    if (loaded == nullptr)
        return VString();
    PangoFontDescription* description = pango_font_describe(loaded);
    VString family(pango_font_description_get_family(description));
    pango_font_description_free(description);
    g_object_unref(loaded);
    return family;
}

} // namespace VApplication
