/*
 * Lays out and draws a plain text message on a solid background. Layout turns the message into a
 * flat list of lines in which leading spaces stand for indent and an empty string stands for a
 * paragraph gap. Draw decodes that same list, so the two must agree on both conventions and on the
 * spacing constants.
 */
#include "editor/MissingContentPage.h"

#include "editor/Styles.h"

#include "VCtrl/CAlertWindow.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VMethodGuard.h"

namespace {

const SColour kPageColour(28, 30, 34, 255);
const SColour kTextColour(226, 226, 226, 255);
constexpr int kLineGap = 6;
// A paragraph that starts with spaces (the searched folders) keeps that
// much indent per space.
constexpr int kIndentPerSpace = 6;

// A paragraph made only of spaces counts as unindented.
size_t LeadingSpaces(const std::string& paragraph)
{
    const size_t first = paragraph.find_first_not_of(' ');
    return first == std::string::npos ? 0 : first;
}

} // namespace

MissingContentPage::MissingContentPage(const VString& message)
    : m_message(message.Buffer() != nullptr ? message.Buffer() : "")
{
}

// Sets the font on the context and leaves it set, so the last call decides which font Draw uses.
bool MissingContentPage::Layout(VCtrl::IGraphicsContext& context, VApplication::VFont* font, std::vector<std::string>& lines,
                                int& lineHeight)
{
    context.SetFont(font);
    SSize extent;
    context.GetTextExtent("Ag", extent);
    lineHeight = extent.m_height + kLineGap;
    // On a page 600 wide this gives 600 - 96 = 504; a paragraph with two leading spaces then wraps
    // at 504 - 12 = 492.
    const int width = Width() - 2 * kMargin;
    auto measure = [&context](const std::string& text) {
        SSize size;
        context.GetTextExtent(text.c_str(), size);
        return size.m_width;
    };
    // Each paragraph wrapped by itself, its indent kept as leading spaces.
    lines.clear();
    int height = 0;
    size_t start = 0;
    while (start < m_message.size()) {
        const size_t end = m_message.find('\n', start);
        const std::string paragraph =
            m_message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A newline at the very end puts start at the message size, so it adds no further
        // paragraph.
        start = end == std::string::npos ? m_message.size() : end + 1;
        const size_t spaces = LeadingSpaces(paragraph);
        const int indent = static_cast<int>(spaces) * kIndentPerSpace;
        for (const std::string& line : VCtrl::WrapWords(paragraph, width - indent, measure)) {
            // The spaces go in front of every wrapped line, so continuation lines are indented
            // like the first.
            lines.push_back(std::string(spaces, ' ') + line);
            height += lineHeight;
        }
        // Plain paragraphs stand apart; the list of folders stays together.
        const bool nextIndented = start < m_message.size() && m_message[start] == ' ';
        // With one line each, "A", "  b", "  c" become "A", gap, "  b", "  c", gap. The gap after
        // the last paragraph also counts towards the height tested below.
        if (!nextIndented || spaces == 0) {
            lines.emplace_back();
            height += kParagraphGap;
        }
    }
    return height <= Height() - 2 * kMargin;
}

void MissingContentPage::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    context.SaveState();
    context.DrawRectSolid(0, 0, Width(), Height(), kPageColour);
    std::vector<std::string> lines;
    int lineHeight = 0;
    // The editor's medium font, or its smaller one when many folders were searched.
    if (!Layout(context, Styles::ms_defaultMediumFont, lines, lineHeight))
        Layout(context, Styles::ms_defaultFont, lines, lineHeight);
    int y = kMargin;
    for (const std::string& line : lines) {
        if (line.empty()) {
            y += kParagraphGap;
            continue;
        }
        // The indent is drawn as an offset of kIndentPerSpace for each space, so the spaces
        // themselves are cut from the text.
        const size_t spaces = LeadingSpaces(line);
        context.DrawText(line.substr(spaces).c_str(), kTextColour, kMargin + static_cast<int>(spaces) * kIndentPerSpace,
                         y, Width() - 2 * kMargin, lineHeight, VCtrl::eAlignLeft, VCtrl::eAlignTop);
        y += lineHeight;
    }
    context.RestoreState();
    V_GUARD_END("Draw")
}
