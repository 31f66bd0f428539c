#pragma once
// The images the asset generator draws, read from a description kept in the
// repository. One command per line; a line starting with "#" is a comment;
// numbers are pixels (decimals allowed); colours are #rrggbb or #rrggbbaa:
//
//   image NAME.png WIDTH HEIGHT           starts an image, transparent
//   fill X Y W H COLOUR                   a solid rectangle
//   clear X Y W H                         makes a rectangle transparent again
//   checker X Y W H CELL COLOUR COLOUR    a checker board, first colour top-left
//   rect X Y W H LINEWIDTH COLOUR         an outline drawn inside the rectangle
//   roundrect X Y W H RADIUS COLOUR       a solid rounded rectangle
//   circle CX CY R COLOUR                 a solid circle
//   ring CX CY R LINEWIDTH COLOUR         a circle's outline
//   line X1 Y1 X2 Y2 LINEWIDTH COLOUR     a straight line with butt ends
//   gradient X Y W H COLOUR COLOUR DIR    a rectangle shaded top to bottom
//                                         (DIR "vertical") or left to right
//                                         ("horizontal")
//   text CX CY SIZE COLOUR "TEXT"         bold DejaVu Sans of SIZE pixels,
//                                         centred on (CX, CY)
//   polygon COLOUR X Y X Y X Y ...        a solid closed polygon of 3 to 256
//                                         points
//   outline LINEWIDTH COLOUR X Y X Y ...  the same polygon's outline, with
//                                         round joins
//   arc CX CY R LINEWIDTH COLOUR FROM TO  part of a circle's outline from
//                                         angle FROM to TO (degrees)
//   spoke CX CY R1 R2 LINEWIDTH COLOUR FROM SWEEP
//                                         a line with round ends along the
//                                         radius from R1 to R2 at the angle
//                                         FROM - SWEEP * the frame's value
//   scale SX SY                           the commands after it in the image
//                                         are drawn scaled
//   frames N                              before any drawing: the image is a
//                                         strip of N frames of equal height,
//                                         top to bottom; every command draws
//                                         into each frame, in its own
//                                         coordinates. Frame k holds the value
//                                         1 - k / (N - 1) (0 for one frame),
//                                         so the top frame shows the top of
//                                         the range
//
// Angles are counted counter-clockwise from the positive x axis with y
// pointing up, as on a dial.
//
// A block repeats lines for each row of values:
//
//   foreach VAR VAR ...                   the variables
//   each VALUE VALUE ...                  one row, a value per variable
//   ...                                   lines in which "$VAR" is replaced
//   end                                   by the row's value
//
// Names are file names ending in ".png", in sub-folders separated by "/"
// (each part letters, digits, "-", "_", ".", "+" and spaces, not starting
// with "." or a space nor ending with a space); a name with spaces is
// written in double quotes, in an image line as in an "each" row. Sides run
// from 1 to 4096.

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace assetgen {

struct Colour
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

struct Command
{
    std::string name;
    std::vector<double> numbers;
    std::vector<Colour> colours;
    // The text of "text", the direction of "gradient".
    std::string word;
    int line = 0;
};

struct ImageDescription
{
    std::string name;
    int width = 0;
    int height = 0;
    int frames = 1;
    std::vector<Command> commands;
};

// Reads a whole description; on the first fault, false with the error as
// "LINE: message" (nothing is kept).
bool ParseDescription(const std::string& text, std::vector<ImageDescription>& images, std::string& error);
// The image drawn into a new ARGB32 surface (the caller destroys it), or null.
cairo_surface_t* RenderImage(const ImageDescription& image);
// Writes the surface as a PNG file through a temporary file renamed over
// the target; false when any step failed (the target is left as it was).
bool WritePng(cairo_surface_t* surface, const std::string& path);

constexpr int kMaxSide = 4096;

} // namespace assetgen
