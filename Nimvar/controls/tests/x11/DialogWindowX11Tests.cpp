// Alerts and questions as windows against a real server (Xvfb): the nested
// loop shows the dialog transient for the window last used and centred on
// it, fixed in size; synthetic keys, clicks and the close button answer it;
// an alert asked for by a timer callback opens only once the pass is over.
// The alert is kept as a picture. Skipped without DISPLAY.

#include "TimerTestSupport.h"
#include "X11OtherClient.h"
#include "X11Shot.h"

#include "VCtrl/CAlertWindow.h"
#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/VApplication.h"
#include "application/VXConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DialogWindowX11Tests_ {

using namespace VCtrl;
using VApplication::VXConnection;

namespace {

// Takes the window's handle as an X11 window id, so that the second client connection can ask the
// server about the same window.
Window TopOf(VWindow& window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window.GetWindowHandle()));
}

// The dialog's screen rectangle as the server has it.
SRect ServerFrame(Display* display, Window window)
{
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return SRect(x, y, attributes.width, attributes.height);
}

// Tests run a blocking dialog call on the test's own thread and answer it from the step hook that
// OnTurn installs. m_other is a separate connection to the server, so what it reads is the
// server's state and not the library's own idea of it.
class DialogWindowX11 : public timertest::TimerTest
{
protected:
    void SetUp() override
    {
        std::string whyNot;
        // This comes before the base SetUp. When no connection can be opened the skip returns here
        // with m_other still null, and TearDown uses that to tell that nothing else was set up.
        m_other = x11test::OpenOtherClient(&whyNot);
        if (m_other == nullptr)
            GTEST_SKIP() << whyNot;
        timertest::TimerTest::SetUp();
        CX11Stage::SetManualMode(true);
        CDialogRunner::Install();
        // The window the user worked in last: the dialogs' parent.
        CUILockScope lock;
        m_parent = std::make_unique<VWindow>();
        // A failed ASSERT only returns from SetUp. GoogleTest then leaves out the test body but
        // still runs TearDown, which copes with a parent that was created and never initialised.
        ASSERT_TRUE(m_parent->InitialiseWindow(CWindowAttributes("Editor", 0, SRect(0, 0, 600, 400), 0), true));
        m_parent->SetOrigin(200, 150);
        VXConnection::Sync();
        CDialogRunner::NoteUsedView(reinterpret_cast<uintptr_t>(m_parent->GetContentView()));
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp. The base SetUp has not run in that
        // case, so its TearDown is left out as well.
        if (m_other == nullptr)
            return;
        CDialogRunner::SetStepHook(nullptr);
        {
            CUILockScope lock;
            // The window goes before the connection it was made on is shut down, both under the UI
            // lock. The noted view is then set back to 0, so that the next test does not start
            // with the handle of a window that is gone.
            m_parent.reset();
            VXConnection::Shutdown();
        }
        CDialogRunner::NoteUsedView(0);
        CX11Stage::SetManualMode(false);
        XCloseDisplay(m_other);
        timertest::TimerTest::TearDown();
    }

    // Runs the action on the given turn of the dialog's loop; gives up
    // (Escape) after many turns so that a fault cannot hang the test.
    void OnTurn(int turn, std::function<void(CAlertWindow&)> action)
    {
        // Turns count from 1, because the hook increments before it compares. With turn 2 the
        // first call does nothing and the second runs the action. From turn 101 on, each call
        // reports a failure and sends Escape.
        m_turns = 0;
        CDialogRunner::SetStepHook([this, turn, action](CDialogWindow& window) {
            ++m_turns;
            auto* alert = dynamic_cast<CAlertWindow*>(&window);
            ASSERT_NE(nullptr, alert);
            if (m_turns == turn)
                action(*alert);
            else if (m_turns > 100) {
                ADD_FAILURE() << "the dialog was not answered";
                window.HandleKey(CAlertWindow::kKeyEscape);
            }
        });
    }

    static void Click(CAlertWindow& window, int button)
    {
        // The events go straight to the root control in window coordinates, without passing
        // through the server. Press and release share one point, which makes them a click on that
        // button.
        const SPoint centre = window.ButtonRect(button).CenterPoint();
        CtrlRootVstGui* root = window.GetRootControl();
        root->OnMouseLButtonDown(centre, 0);
        root->OnMouseLButtonUp(centre, 0);
    }

    Display* m_other = nullptr;
    std::unique_ptr<VWindow> m_parent;
    int m_turns = 0;
};

// Records whether a dialog could open while it is drawn.
class DrawProbe : public Ctrl
{
public:
    using Ctrl::Draw;
    // The using declaration above keeps this override from hiding the other Draw overloads of the
    // base class.
    void Draw(IGraphicsContext&) override { mayOpen.push_back(CDialogRunner::MayOpenNow()); }
    std::vector<bool> mayOpen;
};

} // namespace

TEST_F(DialogWindowX11, NoDialogOpensWhileWindowsArePainted)
{
    CUILockScope lock;
    auto* probe = new DrawProbe();
    CtrlRootVstGui* root = m_parent->GetRootControl();
    probe->Init(7, SRect(0, 0, 50, 50), root, nullptr);
    root->Invalidate();
    // No dialog loop runs in this test, so it passes on the invalidated area, dispatches the
    // events and paints by hand. Without these calls the probe might not be drawn before the
    // checks.
    root->ExtIdle();
    VXConnection::Sync();
    CX11Stage::DispatchEvents();
    CX11Stage::PaintWindows();
    EXPECT_TRUE(CDialogRunner::MayOpenNow());
    // An empty record would equal the empty vector built on the next line, and the test would pass
    // without a single draw. For three draws the comparison is with {false, false, false}.
    ASSERT_FALSE(probe->mayOpen.empty());
    EXPECT_EQ(std::vector<bool>(probe->mayOpen.size(), false), probe->mayOpen);
    probe->Release();
}

TEST_F(DialogWindowX11, KeysClicksAndTheCloseButtonAnswer)
{
    enum Kind { kConfirm, kYesNo };
    struct Case
    {
        const char* name;
        Kind kind;
        std::function<void(CAlertWindow&)> action;
        int answer;  // ConfirmationDialog: 0 true, 1 false
    };
    // The answer is the index of the button: 0 for the first, 1 for the second. The close request
    // has to return false and still count as the second button.
    const Case cases[] = {
        {"Return", kYesNo, [](CAlertWindow& w) { w.GetRootControl()->OnKeyDown(CAlertWindow::kKeyReturn, 0); }, 0},
        {"Escape", kYesNo, [](CAlertWindow& w) { w.GetRootControl()->OnKeyDown(CAlertWindow::kKeyEscape, 0); }, 1},
        {"click OK", kConfirm, [](CAlertWindow& w) { Click(w, 0); }, 0},
        {"click Cancel", kConfirm, [](CAlertWindow& w) { Click(w, 1); }, 1},
        {"click No", kYesNo, [](CAlertWindow& w) { Click(w, 1); }, 1},
        {"close button", kConfirm, [](CAlertWindow& w) { EXPECT_FALSE(w.NotifyCloseRequest()); }, 1},
    };
    for (const Case& c : cases) {
        OnTurn(2, c.action);
        // DialogYesNo gives back the index itself, while ConfirmationDialog gives a bool. For
        // "click Cancel" the answer 1 makes c.answer == 0 false, so the call has to return false.
        if (c.kind == kYesNo)
            EXPECT_EQ(c.answer, VApplication::DialogYesNo("Keep the changes?")) << c.name;
        else
            EXPECT_EQ(c.answer == 0, VApplication::ConfirmationDialog("Overwrite the kit?")) << c.name;
        // The action on turn 2 must end the loop at once. A third turn would mean that the key or
        // click did not answer the dialog.
        EXPECT_EQ(2, m_turns) << c.name;
    }

    // A press that leaves the button before the release chooses nothing.
    OnTurn(2, [](CAlertWindow& w) {
        CtrlRootVstGui* root = w.GetRootControl();
        const SRect ok = w.ButtonRect(0);
        root->OnMouseLButtonDown(ok.CenterPoint(), 0);
        root->OnMouseMove(SPoint(5, 5), 0);
        root->OnMouseLButtonUp(SPoint(5, 5), 0);
        // Checked inside the hook, while the dialog is still up. The Escape after it ends the loop
        // with false, the answer expected below.
        EXPECT_FALSE(w.IsAnswered());
        root->OnKeyDown(CAlertWindow::kKeyEscape, 0);
    });
    EXPECT_FALSE(VApplication::ConfirmationDialog("Overwrite the kit?"));
}

TEST_F(DialogWindowX11, AKeyFromTheServerReachesTheDialog)
{
    OnTurn(2, [this](CAlertWindow& w) {
        // The root's own view: the content window's only child.
        const Window content = static_cast<Window>(reinterpret_cast<uintptr_t>(w.GetContentView()));
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ASSERT_TRUE(XQueryTree(m_other, content, &root, &parent, &children, &count));
        ASSERT_EQ(1u, count);
        // A key event carries a keycode and not a keysym, so XK_Return is translated through the
        // server's keyboard mapping. The child's id is copied into the event before XFree releases
        // the list that XQueryTree allocated.
        XEvent event = {};
        event.xkey.type = KeyPress;
        event.xkey.display = m_other;
        event.xkey.window = children[0];
        event.xkey.root = root;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(m_other, XK_Return);
        XFree(children);
        XSendEvent(m_other, event.xkey.window, False, KeyPressMask, &event);
        // Waits until the server has handled the request, so the event is already on its way to
        // the dialog's connection when the hook returns.
        XSync(m_other, False);
        // Answered by the loop's dispatch, not here.
        EXPECT_FALSE(w.IsAnswered());
    });
    EXPECT_EQ(0, VApplication::DialogYesNo("Keep the changes?"));
}

TEST_F(DialogWindowX11, AFixedDialogTransientForAndCentredOnTheWindowLastUsed)
{
    const std::string text =
        "The kit \"Heavy Room\" could not be loaded: one of its samples is missing from the library folder, "
        "and the drum that plays it stays silent until the sample is found again. Choose the sample's new "
        "place in the options panel.";
    OnTurn(3, [&](CAlertWindow& w) {
        const Window dialog = TopOf(w);
        // The dialog's own connection is synced first, so that its pending requests have reached
        // the server before m_other reads hints and geometry. Otherwise the reads below could see
        // an older state.
        VXConnection::Sync();
        XSync(m_other, False);

        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(m_other, dialog, &hints, &supplied));
        const SSize size = w.ContentSize();
        // Equal minimum and maximum sizes are how an X11 window tells the window manager that it
        // cannot be resized.
        EXPECT_EQ(size.m_width, hints.min_width);
        EXPECT_EQ(hints.min_width, hints.max_width);
        EXPECT_EQ(size.m_height, hints.min_height);
        EXPECT_EQ(hints.min_height, hints.max_height);

        Window transientFor = 0;
        ASSERT_TRUE(XGetTransientForHint(m_other, dialog, &transientFor));
        EXPECT_EQ(TopOf(*m_parent), transientFor);

        const SRect parent = ServerFrame(m_other, TopOf(*m_parent));
        const SRect frame = ServerFrame(m_other, dialog);
        // One pixel is allowed because halves are rounded down. With the parent's centre at 200 +
        // 600 / 2 = 500, a dialog 301 wide at x 349 has its centre at 349 + 150 = 499.
        EXPECT_NEAR(parent.m_origin.m_x + parent.m_size.m_width / 2, frame.m_origin.m_x + frame.m_size.m_width / 2,
                    1);
        EXPECT_NEAR(parent.m_origin.m_y + parent.m_size.m_height / 2,
                    frame.m_origin.m_y + frame.m_size.m_height / 2, 1);

        ASSERT_GE(w.InformativeLines().size(), 3u);
        EXPECT_EQ(std::vector<std::string>{"ALERT!"}, w.MessageLines());

        XImage* image = XGetImage(m_other, dialog, 0, 0, static_cast<unsigned>(frame.m_size.m_width),
                                  static_cast<unsigned>(frame.m_size.m_height), AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        // The mask keeps the low 24 bits, so whatever a 32-bit visual holds in the top byte does
        // not affect the comparison.
        auto pixel = [&](const SPoint& p) { return static_cast<uint32_t>(XGetPixel(image, p.m_x, p.m_y)) & 0xFFFFFF; };
        EXPECT_EQ(0xECECECu, pixel(SPoint(3, 3)));                          // the backdrop
        EXPECT_EQ(0xFAFAFAu, pixel(w.ButtonRect(0).CenterPoint() + SPoint(-30, 0))); // the OK button's face
        XDestroyImage(image);
        x11shot::WritePng(m_other, dialog, frame.m_size.m_width, frame.m_size.m_height, "alert-window.png");
        w.GetRootControl()->OnKeyDown(CAlertWindow::kKeyReturn, 0);
    });
    // The text goes in as an argument of "%s", so a percent sign in it would not be taken as a
    // format.
    VApplication::AlertBox("%s", text.c_str());
    EXPECT_EQ(3, m_turns);
}

TEST_F(DialogWindowX11, AnAlertAskedForByATimerCallbackOpensWhenThePassIsOver)
{
    timertest::Probe asking(m_log, "A");
    timertest::Probe later(m_log, "B");
    // Runs inside the timer pass. RequestAlert has to return without showing anything, which is
    // why "asked" is logged before B has ticked and before "shown".
    asking.onTick = [&] {
        CDialogRunner::RequestAlert([] {
            VApplication::SAlert alert;
            alert.messageText = "Confirm";
            alert.informativeText = "Replace the pattern?";
            alert.buttons = {"Yes", "No"};
            return alert;
        }(),
                                    [&](int answer) { m_log.Add("answer " + std::to_string(answer)); });
        m_log.Add("asked");
    };
    OnTurn(2, [&](CAlertWindow& w) {
        m_log.Add("shown");
        EXPECT_FALSE(CStaticTimer::IsPassRunning());
        Click(w, 0);
    });
    CStaticTimer::RegisterCallback(&asking);
    CStaticTimer::RegisterCallback(&later);
    m_clock.AdvanceMs(40);
    EXPECT_TRUE(CTimerPassRunner::Idle());
    // Both probes are locals, so they are unregistered before they go out of scope.
    CStaticTimer::UnregisterCallback(&asking);
    CStaticTimer::UnregisterCallback(&later);
    // The order is the proof: "B" stands before "shown", so the pass went on to its second
    // callback before the dialog opened. A dialog run from within A's tick would log "shown" ahead
    // of "B".
    EXPECT_EQ((std::vector<std::string>{"A", "asked", "B", "shown", "answer 0"}), m_log.Take());
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
}

} // namespace DialogWindowX11Tests_
