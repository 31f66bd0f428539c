#pragma once
// What the Xvfb gallery tests share: whether there is a display, where a
// shot goes (kept in GALLERY_SHOTS when that names a folder), and a shot
// read back for its size, its colours and single pixels.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace gallery {

inline bool HaveDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0';
}

inline const char* KeptShotsFolder()
{
    const char* folder = std::getenv("GALLERY_SHOTS");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

inline std::string ShotPath(const char* name)
{
    if (const char* folder = KeptShotsFolder())
        return std::string(folder) + "/" + name;
    return "/tmp/" + std::to_string(::getpid()) + "-" + name;
}

inline void Discard(const std::string& path)
{
    if (KeptShotsFolder() == nullptr)
        ::unlink(path.c_str());
}

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// A PNG shot as opaque RGB pixels.
class Picture
{
public:
    explicit Picture(const std::string& path)
    {
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(image);
            m_width = cairo_image_surface_get_width(image);
            m_height = cairo_image_surface_get_height(image);
            const unsigned char* data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            m_pixels.resize(static_cast<size_t>(m_width) * m_height);
            for (int y = 0; y < m_height; ++y)
                for (int x = 0; x < m_width; ++x)
                    m_pixels[static_cast<size_t>(y) * m_width + x] =
                        *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
        }
        cairo_surface_destroy(image);
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    Rgb At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return Rgb{-1000, -1000, -1000};
        const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
        return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }

    // Every channel within the tolerance.
    bool Near(int x, int y, Rgb expected, int tolerance = 12) const
    {
        const Rgb c = At(x, y);
        return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
               std::abs(c.b - expected.b) <= tolerance;
    }

    // Distinct colours of the whole picture.
    size_t ColourCount() const { return std::set<uint32_t>(m_pixels.begin(), m_pixels.end()).size(); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// The WCAG contrast ratio of two colours: 1 for equal ones, 21 for black on white.
inline double ContrastRatio(Rgb first, Rgb second)
{
    auto luminance = [](Rgb c) {
        auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double a = luminance(first) + 0.05;
    const double b = luminance(second) + 0.05;
    return a > b ? a / b : b / a;
}

inline std::string Describe(const Picture& picture, int x, int y)
{
    const Rgb c = picture.At(x, y);
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(c.r) + " " +
           std::to_string(c.g) + " " + std::to_string(c.b);
}

} // namespace gallery
