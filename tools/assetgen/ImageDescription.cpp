/*
 * Turns a line-based drawing description into PNG files. ParseDescription first expands foreach
 * blocks into plain lines, then checks each line against its command's signature and collects the
 * arguments in the order given. RenderImage replays the commands once per frame on a cairo
 * surface, and WritePng stores the result. Draw picks its arguments by position without checking
 * them, so the signatures and Draw's indexes have to change together. Parsing stops at the first
 * bad line, reports its number in the source text and leaves the caller's images unchanged.
 */
#include "ImageDescription.h"

#include "VFoundation/VReplacingFile.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

namespace assetgen {

namespace {

// The argument kinds of each command, in order: n a number, c a colour,
// w a word, t a quoted text.
const std::map<std::string, std::string>& Signatures()
{
    // The length of a string is also the exact argument count: "rect" takes six. Numbers, colours
    // and words are collected separately, so an index in Draw counts numbers alone. In "arc", FROM
    // and TO are numbers 4 and 5 although a colour stands before them.
    static const std::map<std::string, std::string> signatures = {
        {"fill", "nnnnc"},      {"clear", "nnnn"},        {"checker", "nnnnncc"}, {"rect", "nnnnnc"},
        {"roundrect", "nnnnnc"}, {"circle", "nnnc"},       {"ring", "nnnnc"},      {"line", "nnnnnc"},
        {"gradient", "nnnnccw"}, {"text", "nnnct"},         {"arc", "nnnncnn"},     {"spoke", "nnnnncnn"},
        {"scale", "nn"},
    };
    return signatures;
}

// Commands whose fixed arguments are followed by three or more X Y pairs.
const std::map<std::string, std::string>& PointListSignatures()
{
    // These strings cover the fixed part; ParseDescription appends one 'n' per coordinate. The
    // leading number of "outline" is its line width, so its coordinates start at number 1, those
    // of "polygon" at number 0.
    static const std::map<std::string, std::string> signatures = {
        {"polygon", "c"},
        {"outline", "nc"},
    };
    return signatures;
}

constexpr size_t kMaxPolygonPoints = 256;

bool ParseNumber(const std::string& token, double& value)
{
    const char* begin = token.data();
    const char* end = begin + token.size();
    const auto result = std::from_chars(begin, end, value);
    // The whole token has to be used up, so "12px" fails. from_chars also reads "inf" and "nan",
    // which isfinite refuses. The limit of a million keeps later conversions to int in range.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && std::fabs(value) <= 1.0e6;
}

bool ParseColour(const std::string& token, Colour& colour)
{
    if ((token.size() != 7 && token.size() != 9) || token[0] != '#')
        return false;
    // Alpha starts at 255, so the short form #RRGGBB is opaque.
    unsigned components[4] = {0, 0, 0, 255};
    // Steps through pairs of hex digits: i = 1, 3, 5, 7 fill components 0 to 3.
    for (size_t i = 1; i < token.size(); i += 2) {
        const char* begin = token.data() + i;
        const auto result = std::from_chars(begin, begin + 2, components[(i - 1) / 2], 16);
        // from_chars may stop after one digit, as in "1g", so the end position is checked as well
        // as the error code.
        if (result.ec != std::errc() || result.ptr != begin + 2)
            return false;
    }
    colour = Colour{components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, components[3] / 255.0};
    return true;
}

bool IsPlainChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '+' || c == ' ';
}

// A relative path of plain parts, none starting with "." (so never "..")
// or with a space and none ending with a space, ending in ".png".
bool IsImagePath(const std::string& name)
{
    // Five characters are the least that can work: one for the name and four for ".png".
    if (name.size() < 5 || name.size() > 200 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    bool partStart = true;
    char previous = '/';
    for (char c : name) {
        if (c == '/') {
            // partStart is still set after a slash and at the very beginning, so this refuses both
            // "/a.png" and "a//b.png". The check on the previous character refuses a directory
            // name that ends with a space.
            if (partStart || previous == ' ')
                return false;
            partStart = true;
            previous = c;
            continue;
        }
        if (!IsPlainChar(c) || (partStart && (c == '.' || c == ' ')))
            return false;
        partStart = false;
        previous = c;
    }
    return name.back() != '/';
}

// Splits a line into words; a double-quoted text is one word (without its quotes).
bool Tokenise(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    size_t i = 0;
    while (i < line.size()) {
        // Counting the carriage return as space lets files with Windows line ends parse like
        // others.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A comment is a whole line; "#" later on starts a colour.
        if (line[i] == '#' && words.empty())
            break;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            // The words found so far stay in the vectors; Words goes on with them after this
            // failure.
            if (close == std::string::npos)
                return false;
            words.push_back(line.substr(i + 1, close - i - 1));
            // quoted runs parallel to words, one flag per word, so that the parser can tell the
            // text "12" in quotes from the number 12.
            quoted.push_back(true);
            i = close + 1;
            continue;
        }
        // A bare word ends at white space alone, so a quote in the middle of it is an ordinary
        // character.
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        words.push_back(line.substr(i, end - i));
        quoted.push_back(false);
        i = end;
    }
    return true;
}

std::string At(int line, const std::string& message)
{
    return std::to_string(line) + ": " + message;
}

struct SourceLine
{
    // Counts from 1 and stays with the line through foreach expansion, so lines written out
    // several times share a number and an error points at the text the user wrote.
    int number = 0;
    std::string text;
};

// The words of a line, a double-quoted text as one word without its
// quotes; an unterminated quote runs to the end of the line.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::vector<bool> quoted;
    // An open quote is no error at this point: lines passed on from here are tokenised again by
    // ParseDescription, which reports it.
    if (!Tokenise(line, words, quoted))
        words.push_back(line.substr(line.find('"') + 1));
    return words;
}

// Substitute also calls this with single characters to find where a name ends after a "$", so the
// accepted characters define both what may be declared and how far a reference reaches.
bool IsVariableName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Every "$VAR" of the line replaced by its value; false when a "$" names no
// variable of the block.
bool Substitute(const std::string& line, const std::vector<std::string>& variables,
                const std::vector<std::string>& values, std::string& result)
{
    result.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '$') {
            result += line[i++];
            continue;
        }
        // Takes the longest run of name characters: "$X1" looks up "X1" even if the block has a
        // variable "X". A lone "$" gives an empty name, which no variable can have, and so fails.
        size_t end = i + 1;
        while (end < line.size() && IsVariableName(std::string(1, line[end])))
            ++end;
        const std::string name = line.substr(i + 1, end - i - 1);
        size_t v = 0;
        while (v < variables.size() && variables[v] != name)
            ++v;
        if (v == variables.size())
            return false;
        // The value goes straight to the result and is not scanned again, so a "$" in it stays as
        // it is. A value with spaces is inserted without quotes and splits into several words
        // unless the line itself quotes the variable.
        result += values[v];
        i = end;
    }
    return true;
}

// The lines of the description with each foreach block written out once per
// row, every line keeping its own number.
bool ExpandBlocks(const std::string& text, std::vector<SourceLine>& expanded, std::string& error)
{
    std::vector<SourceLine> lines;
    std::istringstream stream(text);
    std::string line;
    for (int number = 1; std::getline(stream, line); ++number)
        lines.push_back({number, line});
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> words = Words(lines[i].text);
        const std::string first = words.empty() ? std::string() : words[0];
        // Blocks consume their own "each" and "end" lines further down, so one that turns up here
        // has no foreach before it.
        if (first == "each" || first == "end") {
            error = At(lines[i].number, "\"" + first + "\" outside a foreach block");
            return false;
        }
        if (first != "foreach") {
            expanded.push_back(lines[i]);
            continue;
        }
        const int start = lines[i].number;
        // Everything after the keyword is a variable name; an "each" row must bring as many
        // values, matched by position.
        const std::vector<std::string> variables(words.begin() + 1, words.end());
        for (const std::string& variable : variables)
            if (!IsVariableName(variable)) {
                error = At(start, "\"" + variable + "\" is not a variable name");
                return false;
            }
        if (variables.empty()) {
            error = At(start, "expected: foreach VAR ...");
            return false;
        }
        std::vector<std::vector<std::string>> rows;
        std::vector<SourceLine> body;
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const std::vector<std::string> inner = Words(lines[j].text);
            const std::string keyword = inner.empty() ? std::string() : inner[0];
            // Leaves j on the "end" line. If the loop runs out instead, j equals the line count,
            // which the check after it reports as a missing end.
            if (keyword == "end")
                break;
            if (keyword == "foreach") {
                error = At(lines[j].number, "a foreach block inside another");
                return false;
            }
            if (keyword == "each") {
                // Rows must come before the first line of the body. The size includes the keyword
                // itself: two variables need three words.
                if (!body.empty() || inner.size() != variables.size() + 1) {
                    error = At(lines[j].number, body.empty() ? "\"each\" takes one value per variable"
                                                             : "\"each\" after the block's first line");
                    return false;
                }
                rows.emplace_back(inner.begin() + 1, inner.end());
                continue;
            }
            // Comments stay out of the written lines.
            const size_t first = lines[j].text.find_first_not_of(" \t\r");
            // A comment may hold a "$" that names no variable, which would make Substitute fail,
            // and it may stand between "each" lines without counting as the start of the body.
            if (first == std::string::npos || lines[j].text[first] != '#')
                body.push_back(lines[j]);
        }
        if (j == lines.size()) {
            error = At(start, "foreach without end");
            return false;
        }
        if (rows.empty()) {
            error = At(start, "foreach without each");
            return false;
        }
        // The whole body is written for one row before the next begins: two rows and a body of
        // three lines give six lines, in the order they are later drawn.
        for (const std::vector<std::string>& row : rows)
            for (const SourceLine& source : body) {
                SourceLine written{source.number, std::string()};
                if (!Substitute(source.text, variables, row, written.text)) {
                    error = At(source.number, "a \"$\" names no variable of the block");
                    return false;
                }
                expanded.push_back(written);
            }
        // Stands on "end" now; the loop's increment moves past it.
        i = j;
    }
    return true;
}

} // namespace

bool ParseDescription(const std::string& text, std::vector<ImageDescription>& images, std::string& error)
{
    // Filled instead of the caller's vector and swapped in at the end, so a failure halfway leaves
    // images as they were.
    std::vector<ImageDescription> parsed;
    std::vector<SourceLine> lines;
    if (!ExpandBlocks(text, lines, error))
        return false;
    for (const SourceLine& source : lines) {
        const int lineNumber = source.number;
        const std::string& line = source.text;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!Tokenise(line, words, quoted)) {
            error = At(lineNumber, "unterminated text");
            return false;
        }
        // Blank lines and whole-line comments come out of Tokenise without words.
        if (words.empty())
            continue;
        const std::string& name = words[0];
        if (name == "image") {
            double width = 0.0;
            double height = 0.0;
            if (words.size() != 4 || !IsImagePath(words[1]) || !ParseNumber(words[2], width) ||
                !ParseNumber(words[3], height)) {
                error = At(lineNumber, "expected: image NAME.png WIDTH HEIGHT");
                return false;
            }
            // Whole numbers within the limits are established before the casts below, which would
            // otherwise cut off a fraction without notice.
            if (width != std::floor(width) || height != std::floor(height) || width < 1 || height < 1 ||
                width > kMaxSide || height > kMaxSide) {
                error = At(lineNumber, "image sides must be whole numbers from 1 to " + std::to_string(kMaxSide));
                return false;
            }
            for (const ImageDescription& earlier : parsed)
                if (earlier.name == words[1]) {
                    error = At(lineNumber, "image " + words[1] + " described twice");
                    return false;
                }
            ImageDescription image;
            image.name = words[1];
            image.width = static_cast<int>(width);
            image.height = static_cast<int>(height);
            parsed.push_back(image);
            continue;
        }
        if (name == "frames") {
            double frames = 0.0;
            if (parsed.empty() || words.size() != 2 || !ParseNumber(words[1], frames)) {
                error = At(lineNumber, "expected: frames N, inside an image");
                return false;
            }
            ImageDescription& image = parsed.back();
            // The order of these tests matters: values below 1 are caught before the modulo, so it
            // cannot divide by zero. A height of 1280 with 20 frames passes and gives frames of 64
            // rows. Commands already present would have been written for the undivided image,
            // hence the demand for none.
            if (frames != std::floor(frames) || frames < 1 || image.height % static_cast<int>(frames) != 0 ||
                !image.commands.empty() || image.frames != 1) {
                error = At(lineNumber, "frames must divide the image's height, once, before any drawing");
                return false;
            }
            image.frames = static_cast<int>(frames);
            continue;
        }
        auto signature = Signatures().find(name);
        // Decided before signature is pointed at the other map, because the comparison needs the
        // result of the first lookup.
        const bool pointList = signature == Signatures().end() && PointListSignatures().count(name) != 0;
        if (pointList)
            signature = PointListSignatures().find(name);
        else if (signature == Signatures().end()) {
            error = At(lineNumber, "unknown command \"" + name + "\"");
            return false;
        }
        // Drawing commands go to the image described last, so there has to be one.
        if (parsed.empty()) {
            error = At(lineNumber, "\"" + name + "\" before the first image");
            return false;
        }
        // A copy, because a point list extends it to match the line at hand.
        std::string kinds = signature->second;
        if (pointList) {
            // Unsigned, so it wraps to a huge value when the line has too few words. The first
            // test below catches that case before the count is used. A polygon with three points
            // has 8 words, and 8 - 1 - 1 leaves 6 coordinates.
            const size_t coordinates = words.size() - 1 - kinds.size();
            if (words.size() < kinds.size() + 1 + 6 || coordinates % 2 != 0 ||
                coordinates / 2 > kMaxPolygonPoints) {
                error = At(lineNumber, "\"" + name + "\" takes " + std::to_string(kinds.size()) +
                                           " arguments and then 3 to " + std::to_string(kMaxPolygonPoints) +
                                           " points");
                return false;
            }
            // Lets the loop below check coordinates like any other number: a triangle's "c"
            // becomes "cnnnnnn".
            kinds.append(coordinates, 'n');
        } else if (words.size() != kinds.size() + 1) {
            error = At(lineNumber, "\"" + name + "\" takes " + std::to_string(kinds.size()) + " arguments");
            return false;
        }
        Command command;
        command.name = name;
        command.line = lineNumber;
        for (size_t k = 0; k < kinds.size(); ++k) {
            // Word 0 is the command's name, so argument k is word k + 1.
            const std::string& word = words[k + 1];
            bool ok = false;
            switch (kinds[k]) {
            case 'n': {
                double value = 0.0;
                ok = !quoted[k + 1] && ParseNumber(word, value);
                // Stored even when parsing failed; that does no harm, because a bad argument
                // returns below and the command is dropped with it.
                command.numbers.push_back(value);
                break;
            }
            case 'c': {
                Colour colour;
                ok = !quoted[k + 1] && ParseColour(word, colour);
                command.colours.push_back(colour);
                break;
            }
            case 'w':
                ok = !quoted[k + 1] && (word == "vertical" || word == "horizontal");
                command.word = word;
                break;
            case 't':
                // Text must be quoted, while the other kinds must not be. Any content passes, even
                // an empty text.
                ok = quoted[k + 1];
                command.word = word;
                break;
            }
            // A scale of 0 or less would leave nothing to draw with.
            if (name == "scale")
                ok = ok && command.numbers.back() > 0.0;
            if (!ok) {
                error = At(lineNumber, "argument " + std::to_string(k + 1) + " of \"" + name + "\" is not valid: " +
                                           word);
                return false;
            }
        }
        parsed.back().commands.push_back(command);
    }
    images.swap(parsed);
    return true;
}

namespace {

void SetColour(cairo_t* context, const Colour& colour)
{
    cairo_set_source_rgba(context, colour.red, colour.green, colour.blue, colour.alpha);
}

void RoundedRectPath(cairo_t* context, double x, double y, double width, double height, double radius)
{
    // Limits the radius to half the shorter side, so opposite corners cannot overlap: 40 by 20
    // with a radius of 15 is drawn with 10. A negative radius becomes 0 and gives square corners.
    radius = std::max(0.0, std::min(radius, std::min(width, height) / 2.0));
    // Keeps the first arc from being joined by a line to an earlier current point. Between the
    // arcs, which run clockwise from the top right, cairo adds the straight edges itself.
    cairo_new_sub_path(context);
    cairo_arc(context, x + width - radius, y + radius, radius, -M_PI / 2.0, 0.0);
    cairo_arc(context, x + width - radius, y + height - radius, radius, 0.0, M_PI / 2.0);
    cairo_arc(context, x + radius, y + height - radius, radius, M_PI / 2.0, M_PI);
    cairo_arc(context, x + radius, y + radius, radius, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(context);
}

void DrawText(cairo_t* context, const Command& command)
{
    PangoLayout* layout = pango_cairo_create_layout(context);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
    // An absolute size is in device units, so the number means pixels before any scale and does
    // not depend on a font resolution.
    pango_font_description_set_absolute_size(font, command.numbers[2] * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, command.word.c_str(), -1);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    SetColour(context, command.colours[0]);
    // Centres the visible glyphs, not the line box, on the given point. With ink.x = 1 and a width
    // of 20, centring on 32 starts the layout at 21, so the ink runs from 22 to 42.
    cairo_move_to(context, command.numbers[0] - ink.x - ink.width / 2.0, command.numbers[1] - ink.y - ink.height / 2.0);
    pango_cairo_show_layout(context, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

double Radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

// Draws one command inside its own save and restore, so colour, clip, operator and line style do
// not leak into the next. The current path is not part of what cairo saves, so it is cleared
// separately. frameValue matters to "spoke" alone.
void Draw(cairo_t* context, const Command& command, double frameValue)
{
    const std::vector<double>& n = command.numbers;
    cairo_save(context);
    cairo_new_path(context);
    if (command.name == "fill") {
        cairo_rectangle(context, n[0], n[1], n[2], n[3]);
        SetColour(context, command.colours[0]);
        cairo_fill(context);
    } else if (command.name == "clear") {
        cairo_rectangle(context, n[0], n[1], n[2], n[3]);
        // Sets the covered pixels to full transparency; filling with a transparent colour under
        // the default operator would change nothing.
        cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
        cairo_fill(context);
    } else if (command.name == "checker") {
        const double cell = n[4];
        // A cell of 0 would keep the loops below from ending, and cells under one pixel would need
        // very many steps, so such sizes draw nothing.
        if (cell >= 1.0) {
            cairo_rectangle(context, n[0], n[1], n[2], n[3]);
            // Cells at the right and bottom edges may stick out and are cut here: a width of 20
            // with cells of 8 starts columns at 0, 8 and 16, and the last shows 4 pixels.
            cairo_clip(context);
            for (int row = 0; row * cell < n[3]; ++row)
                for (int column = 0; column * cell < n[2]; ++column) {
                    cairo_rectangle(context, n[0] + column * cell, n[1] + row * cell, cell, cell);
                    SetColour(context, command.colours[(row + column) % 2]);
                    cairo_fill(context);
                }
        }
    } else if (command.name == "rect") {
        // A stroke lies half on each side of its path, so the path moves inwards by half the line
        // width. With x 0, width 20 and a line of 2 it runs from 1 to 19, and the outer edge is
        // exactly 0 to 20.
        const double half = n[4] / 2.0;
        cairo_rectangle(context, n[0] + half, n[1] + half, n[2] - n[4], n[3] - n[4]);
        cairo_set_line_width(context, n[4]);
        SetColour(context, command.colours[0]);
        cairo_stroke(context);
    } else if (command.name == "roundrect") {
        RoundedRectPath(context, n[0], n[1], n[2], n[3], n[4]);
        SetColour(context, command.colours[0]);
        cairo_fill(context);
    } else if (command.name == "circle") {
        cairo_arc(context, n[0], n[1], std::max(0.0, n[2]), 0.0, 2.0 * M_PI);
        SetColour(context, command.colours[0]);
        cairo_fill(context);
    } else if (command.name == "ring") {
        cairo_arc(context, n[0], n[1], std::max(0.0, n[2]), 0.0, 2.0 * M_PI);
        cairo_set_line_width(context, n[3]);
        SetColour(context, command.colours[0]);
        cairo_stroke(context);
    } else if (command.name == "line") {
        cairo_move_to(context, n[0], n[1]);
        cairo_line_to(context, n[2], n[3]);
        cairo_set_line_width(context, n[4]);
        cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
        SetColour(context, command.colours[0]);
        cairo_stroke(context);
    } else if (command.name == "gradient") {
        const bool vertical = command.word == "vertical";
        // The axis keeps one coordinate fixed, so colour changes along the other alone; the first
        // colour sits at the top or left, the second at the far side.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(n[0], n[1], vertical ? n[0] : n[0] + n[2],
                                                                vertical ? n[1] + n[3] : n[1]);
        for (int i = 0; i < 2; ++i) {
            const Colour& colour = command.colours[static_cast<size_t>(i)];
            cairo_pattern_add_color_stop_rgba(gradient, i, colour.red, colour.green, colour.blue, colour.alpha);
        }
        cairo_rectangle(context, n[0], n[1], n[2], n[3]);
        cairo_set_source(context, gradient);
        cairo_fill(context);
        cairo_pattern_destroy(gradient);
    } else if (command.name == "text") {
        DrawText(context, command);
    } else if (command.name == "arc") {
        // Cairo's angles run clockwise (y down): a dial's angle a is -a there.
        // Numbers: CX CY R LINEWIDTH FROM TO.
        if (n[5] < n[4])
            cairo_arc(context, n[0], n[1], std::max(0.0, n[2]), Radians(-n[4]), Radians(-n[5]));
        else
            cairo_arc_negative(context, n[0], n[1], std::max(0.0, n[2]), Radians(-n[4]), Radians(-n[5]));
        // The branch above keeps the path going from FROM to TO whichever is larger. FROM 225 and
        // TO -45 become cairo angles -225 and 45, a clockwise sweep of 270 degrees over the top.
        cairo_set_line_width(context, n[3]);
        SetColour(context, command.colours[0]);
        cairo_stroke(context);
    } else if (command.name == "spoke") {
        // Numbers: CX CY R1 R2 LINEWIDTH FROM SWEEP.
        const double angle = Radians(n[5] - n[6] * frameValue);
        // The angle runs counter-clockwise from the right, hence the minus on y, which grows
        // downwards. With FROM 225 and SWEEP 270, a frame value of 0 gives 225 degrees, 0.5 gives
        // 90, straight up, and 1 gives -45.
        cairo_move_to(context, n[0] + n[2] * std::cos(angle), n[1] - n[2] * std::sin(angle));
        cairo_line_to(context, n[0] + n[3] * std::cos(angle), n[1] - n[3] * std::sin(angle));
        cairo_set_line_width(context, n[4]);
        cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
        SetColour(context, command.colours[0]);
        cairo_stroke(context);
    } else if (command.name == "polygon" || command.name == "outline") {
        const bool outline = command.name == "outline";
        // Skips the line width that comes first in an outline's numbers.
        const size_t first = outline ? 1 : 0;
        cairo_move_to(context, n[first], n[first + 1]);
        for (size_t i = first + 2; i + 1 < n.size(); i += 2)
            cairo_line_to(context, n[i], n[i + 1]);
        cairo_close_path(context);
        SetColour(context, command.colours[0]);
        if (outline) {
            cairo_set_line_width(context, n[0]);
            // Round joins keep sharp corners from growing long spikes.
            cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(context);
        } else {
            cairo_fill(context);
        }
    }
    cairo_restore(context);
}

// Adapts the file writer to cairo's stream callback. The closure is a pointer to the descriptor,
// so that int must outlive the write.
cairo_status_t WriteToDescriptor(void* closure, const unsigned char* data, unsigned int length)
{
    const int fd = *static_cast<const int*>(closure);
    return VFoundation::WriteAllToDescriptor(fd, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

// The caller owns the returned surface and has to destroy it. Null means that the surface could
// not be created or that some drawing step failed.
cairo_surface_t* RenderImage(const ImageDescription& image)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Cairo reports failure through the status of a non-null error surface, so the pointer itself
    // says nothing.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* context = cairo_create(surface);
    const int frameHeight = image.height / image.frames;
    for (int frame = 0; frame < image.frames; ++frame) {
        // Runs from 1 in the top frame down to 0 in the bottom one: five frames get 1, 0.75, 0.5,
        // 0.25 and 0. A single frame gets 0, which also avoids a division by zero.
        const double value = image.frames > 1 ? 1.0 - static_cast<double>(frame) / (image.frames - 1) : 0.0;
        cairo_save(context);
        cairo_rectangle(context, 0, frame * frameHeight, image.width, frameHeight);
        // Commands use coordinates relative to their frame. The clip is set before the translation
        // and keeps drawing that sticks out from spilling into neighbouring frames.
        cairo_clip(context);
        cairo_translate(context, 0, frame * frameHeight);
        for (const Command& command : image.commands) {
            // Applied here and not in Draw, whose restore would undo it at once. It affects the
            // commands after it, multiplies with earlier scales and ends with the frame's restore,
            // so each frame starts unscaled.
            if (command.name == "scale")
                cairo_scale(context, command.numbers[0], command.numbers[1]);
            else
                Draw(context, command, value);
        }
        cairo_restore(context);
    }
    // A cairo context keeps its first error and ignores later drawing, so one check after all
    // frames is enough. It must be read before the context is destroyed.
    const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(context);
    cairo_surface_flush(surface);
    if (!drawn) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// Accepts null, so the result of RenderImage can be passed on unchecked. The surface is not
// destroyed here and stays with the caller.
bool WritePng(cairo_surface_t* surface, const std::string& path)
{
    if (surface == nullptr)
        return false;
    VFoundation::VReplacingFile file(path);
    if (!file.IsOpen())
        return false;
    // A local copy, because the stream callback takes the descriptor by address.
    int fd = file.Descriptor();
    // Cairo passes the encoded image on in pieces; a failed piece comes back as a write error, and
    // the file is then abandoned instead of committed.
    if (cairo_surface_write_to_png_stream(surface, &WriteToDescriptor, &fd) != CAIRO_STATUS_SUCCESS) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

} // namespace assetgen
