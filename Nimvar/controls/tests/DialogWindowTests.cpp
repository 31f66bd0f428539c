// The alert's word wrapping and keys, and dialogs asked for during a pass:
// queued with their continuation, opened by the host's pass runner once the
// pass is over, answered headless when the library stops. No display here:
// the requests get the headless answers (the X11 tests show the windows).

#include "TimerTestSupport.h"

#include "VCtrl/CAlertWindow.h"
#include "VCtrl/CDialogRunner.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"
#include "application/VXConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DialogWindowTests_ {

using namespace VCtrl;

namespace {

// Ten pixels a byte.
int TenEach(const std::string& text)
{
    // Bytes are counted, not characters, so "é" measures 20 and two of them fill a line of 40.
    return static_cast<int>(text.size()) * 10;
}

using Lines = std::vector<std::string>;

// The measuring function is passed in, so wrapping can be checked with plain arithmetic and needs
// neither a font nor a display.
TEST(DialogWrapWords, BreaksByMeasuredWords)
{
    struct Case
    {
        const char* text;
        int width;
        Lines lines;
    };
    // Empty text still gives one empty line, and an empty line between two newlines is kept, but a
    // newline at the end adds none. After a broken word, wrapping goes on as usual: "ij xy" would
    // be 50 wide, so "xy" moves to a line of its own.
    const Case cases[] = {
        {"", 100, {""}},
        {"short", 100, {"short"}},
        // "one two" is 70 wide: fits exactly.
        {"one two three", 70, {"one two", "three"}},
        {"one two three", 69, {"one", "two", "three"}},
        {"  spaced   out  ", 100, {"spaced out"}},
        {"first\nsecond line", 60, {"first", "second", "line"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"trailing\n", 100, {"trailing"}},
        // A word wider than the line is broken where it must be.
        {"abcdefghij xy", 40, {"abcd", "efgh", "ij", "xy"}},
        // Never inside a UTF-8 sequence: "é" is two bytes.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 40, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, WrapWords(c.text, c.width, TenEach)) << '"' << c.text << "\" in " << c.width;
}

TEST(DialogWrapWords, LongTextFillsLinesToTheWidth)
{
    // Each word is followed by a space, the last one too, which is why the final comparison cuts
    // one character off. A line holds 20 bytes: "word0 word1 word2" is 170 wide, and "word3" would
    // make it 230.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + " ";
    const Lines lines = WrapWords(text, 200, TenEach);
    // Stops here if the text was hardly wrapped, as the checks below would then prove little.
    ASSERT_GT(lines.size(), 5u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(TenEach(lines[i]), 200);
        // Each line but the last is full: the next word would not fit.
        if (i + 1 < lines.size()) {
            // If the next line is a single word, find returns npos and substr takes the whole
            // line.
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(TenEach(lines[i] + " " + next), 200) << lines[i];
        }
        joined += (i == 0 ? "" : " ") + lines[i];
    }
    // Joining the lines with single spaces must give the text back, so no word is lost, repeated
    // or moved.
    EXPECT_EQ(text.substr(0, text.size() - 1), joined);
}

// The order of the buttons matters: an answer is the index of the button in this list.
VApplication::SAlert Alert(const char* message, const char* text, std::vector<std::string> buttons)
{
    VApplication::SAlert alert;
    alert.messageText = message;
    alert.informativeText = text;
    alert.buttons = std::move(buttons);
    return alert;
}

TEST(DialogAlertWindow, ReturnChoosesTheFirstButtonEscapeTheLast)
{
    struct Case
    {
        std::vector<std::string> buttons;
        int key;
        int answer;
    };
    // An answer of -1 means none yet. With one button, Return and Escape both give 0, since the
    // first button is also the last. The letter 'n' is no shortcut for "No".
    const Case cases[] = {
        {{"OK"}, CAlertWindow::kKeyReturn, 0},
        {{"OK"}, CAlertWindow::kKeyEscape, 0},
        {{"OK", "Cancel"}, CAlertWindow::kKeyReturn, 0},
        {{"OK", "Cancel"}, CAlertWindow::kKeyEnter, 0},
        {{"OK", "Cancel"}, CAlertWindow::kKeyEscape, 1},
        {{"Yes", "No"}, CAlertWindow::kKeyEscape, 1},
        {{"Yes", "No"}, 'n', -1},
    };
    for (const Case& c : cases) {
        auto* window = new CAlertWindow(Alert("Confirm", "Sure?", c.buttons));
        // HandleKey returns true just when the key answered the alert.
        EXPECT_EQ(c.answer >= 0, window->HandleKey(c.key));
        EXPECT_EQ(c.answer, window->Answer()) << c.buttons.size() << " buttons, key " << c.key;
        // The first answer stands.
        window->Choose(0);
        window->HandleKey(CAlertWindow::kKeyEscape);
        // After 'n' there was no answer, so Choose(0) sets 0 and the Escape that follows, which
        // alone would give 1, changes nothing. After an Escape that gave 1, Choose(0) changes
        // nothing either.
        EXPECT_EQ(c.answer >= 0 ? c.answer : 0, window->Answer());
        window->Release();
    }
}

TEST(DialogAlertWindow, LaysOutTextAboveButtonsFirstOnTheRight)
{
    // 600 letters without a space force breaks inside the word, so the text takes several lines at
    // any sensible glyph width.
    const std::string text(600, 'x');
    auto* window = new CAlertWindow(Alert("ALERT!", (text + " end").c_str(), {"OK", "Cancel"}));
    EXPECT_EQ(Lines{"ALERT!"}, window->MessageLines());
    ASSERT_GE(window->InformativeLines().size(), 3u);
    const SSize size = window->ContentSize();
    EXPECT_EQ(CAlertWindow::kWidth, size.m_width);
    const SRect first = window->ButtonRect(0);
    const SRect second = window->ButtonRect(1);
    // The buttons are placed from the right margin leftwards, so button 0 touches the margin and
    // button 1 ends to the left of it.
    EXPECT_EQ(size.m_width - CAlertWindow::kMargin, first.m_origin.m_x + first.m_size.m_width);
    EXPECT_LT(second.m_origin.m_x + second.m_size.m_width, first.m_origin.m_x);
    EXPECT_EQ(size.m_height - CAlertWindow::kMargin, first.m_origin.m_y + first.m_size.m_height);
    // More text, a taller window.
    auto* shorter = new CAlertWindow(Alert("ALERT!", "end", {"OK"}));
    EXPECT_LT(shorter->ContentSize().m_height, size.m_height);
    shorter->Release();
    window->Release();
}

// The stage's manual mode and the dialog runner are static state, so SetUp switches them on for
// each test and TearDown puts them back. Continuations often capture a test's locals by reference;
// such a request must be answered before the test body returns, because TearDown would answer it
// after those locals are gone.
class DialogRequests : public timertest::TimerTest
{
protected:
    void SetUp() override
    {
        timertest::TimerTest::SetUp();
        {
            // These answers are the ones of a process without windows.
            CUILockScope lock;
            VApplication::VXConnection::Shutdown();
        }
        CX11Stage::SetManualMode(true);
        CDialogRunner::Install();
    }
    void TearDown() override
    {
        // Comes first, so that no request is left in the queue for the next test.
        CDialogRunner::AnswerWaitingHeadless();
        CX11Stage::SetManualMode(false);
        timertest::TimerTest::TearDown();
    }

    // The host's idle call once a period has passed.
    void HostPass()
    {
        // The clock is moved by hand, so no test has to sleep for a pass to fall due.
        m_clock.AdvanceMs(40);
        EXPECT_TRUE(CTimerPassRunner::Idle());
    }
};

TEST_F(DialogRequests, AQuestionAskedInAPassIsAnsweredAfterItsLastCallback)
{
    timertest::Probe asking(m_log, "A");
    timertest::Probe later(m_log, "B");
    asking.onTick = [&] {
        // The question is asked on the first tick only; the tick is already counted when onTick
        // runs.
        if (asking.ticks.load() != 1)
            return;
        EXPECT_FALSE(CDialogRunner::MayOpenNow());
        // Inside a pass this just queues the request and returns. That is why "asked" and the
        // whole of B come before the answer in the log.
        CDialogRunner::RequestAlert(Alert("Confirm", "Replace?", {"Yes", "No"}),
                                    [&](int answer) { m_log.Add("answer " + std::to_string(answer)); });
        m_log.Add("asked");
    };
    // The callbacks run in the order in which they are registered, A before B.
    CStaticTimer::RegisterCallback(&asking);
    CStaticTimer::RegisterCallback(&later);
    HostPass();
    // No display: the headless answer, "No".
    EXPECT_EQ((std::vector<std::string>{"A", "asked", "B", "answer 1"}), m_log.Take());
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
    // The probes are locals, so they are unregistered before they go out of scope.
    CStaticTimer::UnregisterCallback(&asking);
    CStaticTimer::UnregisterCallback(&later);
}

TEST_F(DialogRequests, AnAlertInAPassLogsAtOnceAndShowsAfterIt)
{
    timertest::Probe alerting(m_log, "A");
    alerting.onTick = [&] {
        // The callback runs again in the HostPass below; without this check it would queue a
        // second alert there.
        if (alerting.ticks.load() == 1)
            VApplication::AlertBox("Undo manager is unresponsive");
    };
    CStaticTimer::RegisterCallback(&alerting);
    {
        CUILockScope lock;
        // Runs the callbacks directly, under the lock taken here and not through the host's idle
        // call.
        FullPass();
        // Outside the host's idle call nothing opens it: it waits.
        EXPECT_EQ(1, CDialogRunner::WaitingCount());
    }
    HostPass();
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
    CStaticTimer::UnregisterCallback(&alerting);
}

TEST_F(DialogRequests, WaitingRequestsGetTheHeadlessAnswersWhenTheLibraryStops)
{
    // Declared outside the callback because the continuations write to it long after onTick has
    // returned.
    std::vector<int> answers;
    timertest::Probe asking(m_log, "A");
    asking.onTick = [&] {
        CDialogRunner::RequestAlert(Alert("Confirm", "Overwrite?", {"OK", "Cancel"}),
                                    [&](int answer) { answers.push_back(answer); });
        CDialogRunner::RequestAlert(Alert("ALERT!", "Failed", {"OK"}), [&](int answer) { answers.push_back(answer); });
        VApplication::SFilePanel panel;
        panel.message = "Load kit";
        CDialogRunner::RequestFilePanel(panel, [&](bool chosen, const std::string& path) {
            // The three numbers tell the outcomes apart: 10 for a chosen file, 20 for a cancel
            // with an empty path, 30 for a cancel that still carries a path.
            answers.push_back(chosen ? 10 : path.empty() ? 20 : 30);
        });
    };
    CStaticTimer::RegisterCallback(&asking);
    {
        CUILockScope lock;
        FullPass();
    }
    CStaticTimer::UnregisterCallback(&asking);
    // The pass is over and nothing has opened the requests, so all three are still waiting,
    // unanswered.
    EXPECT_EQ(3, CDialogRunner::WaitingCount());
    EXPECT_TRUE(answers.empty());
    // Answers the queue before it returns, in the order of the requests.
    CDialogRunner::Uninstall();
    // "Cancel", "OK", and the file dialog cancelled.
    EXPECT_EQ((std::vector<int>{1, 0, 20}), answers);
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
}

TEST_F(DialogRequests, OutsideAPassAQuestionIsAnsweredAtOnce)
{
    int answer = -1;
    EXPECT_TRUE(CDialogRunner::MayOpenNow());
    CDialogRunner::RequestAlert(Alert("Confirm", "Sure?", {"Yes", "No"}), [&](int chosen) { answer = chosen; });
    // The continuation has already run when RequestAlert returns, so the local it captured holds
    // the answer. The index 1 is "No".
    EXPECT_EQ(1, answer);
    // DialogYesNo returns a button index, so 1 is "No", while ConfirmationDialog returns a bool
    // and gives false for the same refusal.
    EXPECT_EQ(1, VApplication::DialogYesNo("Sure?"));
    EXPECT_FALSE(VApplication::ConfirmationDialog("Sure?"));
}

} // namespace

} // namespace DialogWindowTests_
