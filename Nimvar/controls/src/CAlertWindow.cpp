/*
 * Shows an alert's message and informative text above a row of buttons and records which button
 * answered it. The constructor wraps both texts to the fixed width, and those stored lines then
 * decide the content size, the button positions and what the panel draws. CreateControls needs a
 * root control; it puts a panel over the whole content and the buttons inside that panel. Clicks
 * and the Return, Enter and Escape keys all end in Choose, which keeps the first valid answer.
 */
#include "VCtrl/CAlertWindow.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "application/VFont.h"


#include <algorithm>
#include <utility>

namespace VCtrl {

using VApplication::VFont;

namespace {

constexpr int kAlertMessageSize = 14;
constexpr int kAlertInformativeSize = 12;
constexpr int kAlertTextGap = 10;
// Draw advances by these line heights and ContentSize multiplies by them, so the text and the
// space reserved for it stay in step.
constexpr int kAlertMessageLine = 20;
constexpr int kAlertInformativeLine = 17;
// Until a face has measured them.
constexpr int kAlertEstimatedCharacterWidth = 7;

const SColour kAlertBackground(236, 236, 236);
const SColour kAlertText(30, 30, 30);

// The fonts of every alert, made on first use.
VFont* AlertFont(bool message)
{
    // Slot 0 is the informative face and slot 1 the bold message face. Both are made together on
    // the first call, and the pointers are kept for later alerts.
    static VFont* const fonts[2] = {
        [] {
            auto* font = new VFont();
            font->LoadFont(VFont::DefaultFontName(), kAlertInformativeSize, 0, VFont::kWeightNormal, false);
            return font;
        }(),
        [] {
            auto* font = new VFont();
            font->LoadFont(VFont::DefaultFontName(), kAlertMessageSize, 0, VFont::kWeightBold, false);
            return font;
        }(),
    };
    return fonts[message ? 1 : 0];
}

// Appends the pieces of a word too wide for a line by itself.
void SplitAlertWord(const std::string& word, int width, const std::function<int(const std::string&)>& measure,
               std::vector<std::string>& lines, std::string& line)
{
    for (size_t i = 0; i < word.size();) {
        // Whole UTF-8 sequences only.
        size_t next = i + 1;
        // Bytes of the form 10xxxxxx continue a character: for C3 A9 the second byte gives A9 & C0
        // = 80, so both bytes stay in one piece.
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
            ++next;
        const std::string piece = word.substr(i, next - i);
        // An empty line takes its piece unmeasured, so a character wider than the whole width
        // still gets placed. The last piece stays in the line for the caller, and the next word
        // may join it.
        if (!line.empty() && measure(line + piece) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += piece;
        i = next;
    }
}

// Draws the texts and answers Return and Escape.
class AlertPanel : public Ctrl
{
public:
    explicit AlertPanel(CAlertWindow& window) : m_window(window) {}

    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override
    {
        context.DrawRectSolid(0, 0, Width(), Height(), kAlertBackground);
        int y = CAlertWindow::kMargin;
        const int width = Width() - 2 * CAlertWindow::kMargin;
        context.SetFont(AlertFont(true));
        for (const std::string& line : m_window.MessageLines()) {
            context.DrawText(line.c_str(), kAlertText, CAlertWindow::kMargin, y, width, kAlertMessageLine,
                             eAlignLeft, eAlignMiddle);
            y += kAlertMessageLine;
        }
        y += kAlertTextGap;
        context.SetFont(AlertFont(false));
        for (const std::string& line : m_window.InformativeLines()) {
            context.DrawText(line.c_str(), kAlertText, CAlertWindow::kMargin, y, width,
                             kAlertInformativeLine, eAlignLeft, eAlignMiddle);
            y += kAlertInformativeLine;
        }
        Ctrl::Draw(context);
    }

    bool OnKeyDown(int key, int) override { return m_window.HandleKey(key); }

private:
    // Drawing and key handling go through this reference, so the window has to outlive the panel's
    // use of it.
    CAlertWindow& m_window;
};

} // namespace

// Fills each line greedily and treats every line feed as a forced break. Runs of spaces, tabs and
// carriage returns shrink to one space between words and vanish at line starts. The result holds
// at least one line, even for empty text.
std::vector<std::string> WrapWords(const std::string& text, int width,
                                   const std::function<int(const std::string&)>& measure)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            if (paragraph[i] == ' ' || paragraph[i] == '\t' || paragraph[i] == '\r') {
                ++i;
                continue;
            }
            const size_t wordEnd = paragraph.find_first_of(" \t\r", i);
            const std::string word = paragraph.substr(i, wordEnd == std::string::npos ? std::string::npos : wordEnd - i);
            i = wordEnd == std::string::npos ? paragraph.size() : wordEnd;
            // The whole candidate line is measured, space included. At 7 units a character and a
            // width of 70, "one two" takes 49 and fits, but adding "three" makes 91, so "three"
            // starts the next line.
            const std::string joined = line.empty() ? word : line + " " + word;
            if (measure(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            if (measure(word) <= width)
                line = word;
            else
                SplitAlertWord(word, width, measure, lines, line);
        }
        // Pushed even when empty, which keeps blank lines inside the text: "a", two line feeds and
        // "b" give three lines.
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A trailing line feed adds no empty line.
    while (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

CAlertWindow::CAlertWindow(const VApplication::SAlert& alert) : m_alert(alert)
{
    // Guarantees a button 0 for Return to choose.
    if (m_alert.buttons.empty())
        m_alert.buttons.push_back("OK");
    Layout();
}

void CAlertWindow::Layout()
{
    // Measured with the faces the window draws with.
    OffscreenGraphicsContext measuring;
    // The small surface serves only to measure text. If it cannot start, widths are estimated at 7
    // per byte, so "OK" counts as 14.
    GraphicsContext* context = measuring.StartDrawing(8, 8) ? measuring.GetDrawingContext() : nullptr;
    auto measureWith = [context](bool message) {
        return [context, message](const std::string& text) {
            if (context == nullptr)
                return static_cast<int>(text.size()) * kAlertEstimatedCharacterWidth;
            context->SetFont(AlertFont(message));
            SSize size;
            context->GetTextExtent(text.c_str(), size);
            return size.m_width;
        };
    };
    const int width = kWidth - 2 * kMargin;
    // A null buffer is replaced by an empty text below, since a std::string cannot be built from
    // null.
    const char* message = m_alert.messageText.Buffer();
    const char* informative = m_alert.informativeText.Buffer();
    m_messageLines = WrapWords(message != nullptr ? message : "", width, measureWith(true));
    m_informativeLines = WrapWords(informative != nullptr ? informative : "", width, measureWith(false));
    // The measuring lambdas hold the context obtained from this object, so drawing stops only
    // after both texts are wrapped.
    measuring.StopDrawing();
}

SSize CAlertWindow::ContentSize() const
{
    // Two message lines and one informative line give 2 * 20 + 10 + 17 = 67. The gap counts even
    // when the informative text is empty, as in Draw.
    const int text = static_cast<int>(m_messageLines.size()) * kAlertMessageLine + kAlertTextGap +
                     static_cast<int>(m_informativeLines.size()) * kAlertInformativeLine;
    return SSize(kWidth, kMargin + text + kMargin + kButtonHeight + kMargin);
}

// Places buttons from the right edge: index 0 is rightmost, and each further one sits a button
// width plus a gap to its left.
SRect CAlertWindow::ButtonRect(int index) const
{
    const SSize size = ContentSize();
    const int x = size.m_width - kMargin - (index + 1) * kButtonWidth - index * kButtonGap;
    return SRect(x, size.m_height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight);
}

bool CAlertWindow::CreateControls()
{
    CtrlRootVstGui* root = GetRootControl();
    if (root == nullptr)
        return false;
    auto* panel = new AlertPanel(*this);
    panel->Init(1, SRect(SPoint(0, 0), ContentSize()), root, nullptr);
    for (int i = 0; i < ButtonCount(); ++i) {
        // The callback captures the window by pointer and its own index by value, so the window
        // must still exist when a button is pressed.
        auto* button = new CDialogButton(m_alert.buttons[static_cast<size_t>(i)], i == 0, [this, i] { Choose(i); });
        button->Init(2 + i, ButtonRect(i), panel, nullptr);
        button->Release();
    }
    // Return and Escape reach the panel wherever the focus was.
    TakeFocus(panel);
    // Given up last, because the panel is still needed as the buttons' parent and for taking the
    // focus.
    panel->Release();
    return true;
}

// A negative m_answer means unanswered. Later choices and indexes out of range are ignored, so
// Escape after Return leaves the answer at 0.
void CAlertWindow::Choose(int button)
{
    if (m_answer < 0 && button >= 0 && button < ButtonCount())
        m_answer = button;
}

// Return and Enter pick the first button, Escape the last; with a single button all three give 0.
// Other keys return false as unhandled.
bool CAlertWindow::HandleKey(int key)
{
    if (key == kKeyReturn || key == kKeyEnter) {
        Choose(0);
        return true;
    }
    if (key == kKeyEscape) {
        Choose(ButtonCount() - 1);
        return true;
    }
    return false;
}

} // namespace VCtrl
