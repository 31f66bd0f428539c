// The window manager's side of a top-level window on synthetic events, with
// the server calls faked: the close button, moves and sizes, focus, iconify
// and restore, and menu key equivalents. No display needed.

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/X11WindowEvents.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace X11WindowEventsTests_ {

using namespace VCtrl;

namespace {

// Events for a different window number must be turned down, which the child window case relies on.
constexpr Window kTopLevel = 0x400001;

class FakeWindowServices : public X11WindowServices
{
public:
    Window TopLevelWindow() override { return kTopLevel; }
    // Hands out 100, 101 and so on in order of first use, and the same number again for a known
    // name. Events built by the tests and the code under test share this table, so their atoms
    // compare equal.
    Atom InternAtom(const char* name) override
    {
        auto found = atoms.find(name);
        if (found != atoms.end())
            return found->second;
        const Atom atom = static_cast<Atom>(atoms.size() + 100);
        atoms[name] = atom;
        return atom;
    }
    int ReadWmState() override { return wmState; }
    bool RootPosition(int* x, int* y) override
    {
        *x = rootX;
        *y = rootY;
        return true;
    }
    // Notes the modifier state of each lookup before answering with the scripted key and text. The
    // copied bytes get no terminating NUL: as with XLookupString, the returned length says how
    // many count.
    int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) override
    {
        lookedUpStates.push_back(event.state);
        *keysym = key;
        const int length = std::min(size, static_cast<int>(text.size()));
        text.copy(buffer, static_cast<size_t>(length));
        return length;
    }

    std::map<std::string, Atom> atoms;
    int wmState = -1;
    int rootX = 0;
    int rootY = 0;
    KeySym key = NoSymbol;
    std::string text;
    std::vector<unsigned int> lookedUpStates;
};

class NotificationLog : public VWindowDelegate
{
public:
    void GainedFocus(VWindow*) override { calls.push_back("GainedFocus"); }
    void LostFocus(VWindow*) override { calls.push_back("LostFocus"); }
    void WindowSized(const SSize& size, VWindow*) override
    {
        calls.push_back("WindowSized " + std::to_string(size.m_width) + "x" + std::to_string(size.m_height));
    }
    void WindowMoved(const SPoint& point, VWindow*) override
    {
        calls.push_back("WindowMoved " + std::to_string(point.m_x) + "," + std::to_string(point.m_y));
    }
    // The answer travels back as the result of NotifyCloseRequest, so a test can play a delegate
    // that refuses.
    bool WindowClosed(VWindow*) override
    {
        calls.push_back("WindowClosed");
        return allowClose;
    }
    void WindowMinimised(VWindow*) override { calls.push_back("WindowMinimised"); }
    void WindowMaximised(VWindow*) override { calls.push_back("WindowMaximised"); }
    void WindowCommand(VWindow*, int command) override { calls.push_back("WindowCommand " + std::to_string(command)); }

    // Empties the log as it returns it, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    bool allowClose = true;
};

class X11WindowEventsTest : public ::testing::Test
{
protected:
    X11WindowEventsTest() : events(services, window) { window.SetWindowDelegate(&log); }

    // The message type names the protocol family and the first data word the actual request; both
    // must match for it to count as a close.
    XEvent CloseRequest()
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = kTopLevel;
        event.xclient.format = 32;
        event.xclient.message_type = services.InternAtom("WM_PROTOCOLS");
        event.xclient.data.l[0] = static_cast<long>(services.InternAtom("WM_DELETE_WINDOW"));
        return event;
    }

    // The synthetic flag decides how x and y are read: an event sent by the window manager carries
    // screen coordinates, while one from the server is relative to the parent window.
    static XEvent Configure(int x, int y, int width, int height, bool synthetic)
    {
        XEvent event = {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.window = kTopLevel;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        event.xconfigure.send_event = synthetic ? True : False;
        return event;
    }

    static XEvent Focus(int type, int mode, int detail)
    {
        XEvent event = {};
        event.xfocus.type = type;
        event.xfocus.window = kTopLevel;
        event.xfocus.mode = mode;
        event.xfocus.detail = detail;
        return event;
    }

    // The order matters: members are built from the top down and destroyed from the bottom up, so
    // events goes before the window it works on, and the window before the log that is its
    // delegate.
    FakeWindowServices services;
    NotificationLog log;
    VWindow window;
    X11WindowEvents events;
};

} // namespace

TEST_F(X11WindowEventsTest, TheCloseButtonAsksTheDelegateAndOtherClientMessagesAreNotTheWindows)
{
    log.allowClose = false;
    // True means only that the event was the window's own; the delegate's refusal does not change
    // it. The answer itself comes from NotifyCloseRequest below.
    EXPECT_TRUE(events.HandleEvent(CloseRequest()));
    EXPECT_EQ(std::vector<std::string>{"WindowClosed"}, log.Take());
    EXPECT_FALSE(window.NotifyCloseRequest());
    // Throws away the refused request, so the single WindowClosed expected at the end is the
    // allowed one, and the two messages that follow have added nothing.
    log.Take();
    log.allowClose = true;
    EXPECT_TRUE(window.NotifyCloseRequest());

    XEvent other = CloseRequest();
    // Same message type as a close request, with only the protocol in the first data word
    // different.
    other.xclient.data.l[0] = static_cast<long>(services.InternAtom("_NET_WM_PING"));
    EXPECT_FALSE(events.HandleEvent(other));
    XEvent wrongFormat = CloseRequest();
    // In format 8 the data is a row of bytes, so the first long must not be read as an atom.
    wrongFormat.xclient.format = 8;
    EXPECT_FALSE(events.HandleEvent(wrongFormat));
    EXPECT_EQ(std::vector<std::string>{"WindowClosed"}, log.Take());
}

TEST_F(X11WindowEventsTest, ConfigureNotifyUpdatesTheRectangleAndTellsOnlyWhatChanged)
{
    // The first step's event says (5, 6), yet the window must end up at (30, 40), the position
    // given here.
    services.rootX = 30;
    services.rootY = 40;
    // The steps build on each other, as each is compared with the rectangle the one before left
    // behind. The second repeats it and tells nothing, the third changes only the position and the
    // fourth only the size. When both change, the size is told first.
    const struct
    {
        XEvent event;
        SRect rect;
        std::vector<std::string> calls;
    } steps[] = {
        // A real event's position is relative to the parent: the screen
        // position is asked for.
        {Configure(5, 6, 400, 300, false), SRect(30, 40, 400, 300), {"WindowSized 400x300", "WindowMoved 30,40"}},
        {Configure(30, 40, 400, 300, true), SRect(30, 40, 400, 300), {}},
        {Configure(120, 80, 400, 300, true), SRect(120, 80, 400, 300), {"WindowMoved 120,80"}},
        {Configure(120, 80, 500, 250, true), SRect(120, 80, 500, 250), {"WindowSized 500x250"}},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(events.HandleEvent(step.event));
        EXPECT_EQ(step.rect, window.GetRect());
        EXPECT_EQ(step.calls, log.Take());
    }
    XEvent child = Configure(0, 0, 10, 10, true);
    // A configure event of a different window leaves the rectangle alone and is reported as not
    // handled.
    child.xconfigure.window = kTopLevel + 1;
    EXPECT_FALSE(events.HandleEvent(child));
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(X11WindowEventsTest, FocusIsToldOnceWhenItEntersOrLeavesTheWindowNotWhenItMovesWithinIt)
{
    // The focus state carries over from step to step. The NotifyVirtual focus-in tells nothing
    // because the window already has the focus, and the last focus-out tells nothing because the
    // loss was told one step earlier. The grab and pointer events in between must not count as a
    // loss, or LostFocus would come too early.
    const struct
    {
        XEvent event;
        const char* call;
    } steps[] = {
        {Focus(FocusIn, NotifyNormal, NotifyNonlinear), "GainedFocus"},
        // Into our own child window and back.
        {Focus(FocusOut, NotifyNormal, NotifyInferior), nullptr},
        {Focus(FocusIn, NotifyNormal, NotifyInferior), nullptr},
        {Focus(FocusIn, NotifyNormal, NotifyVirtual), nullptr},
        {Focus(FocusOut, NotifyGrab, NotifyNonlinear), nullptr},
        {Focus(FocusOut, NotifyNormal, NotifyPointer), nullptr},
        {Focus(FocusOut, NotifyNormal, NotifyNonlinearVirtual), "LostFocus"},
        {Focus(FocusOut, NotifyNormal, NotifyNonlinear), nullptr},
    };
    for (const auto& step : steps) {
        // An event that tells the delegate nothing still counts as handled.
        EXPECT_TRUE(events.HandleEvent(step.event));
        const std::vector<std::string> expected =
            step.call != nullptr ? std::vector<std::string>{step.call} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.Take()) << step.event.xfocus.detail;
    }
}

TEST_F(X11WindowEventsTest, IconifyAndRestoreFollowTheWindowManagersState)
{
    XEvent property = {};
    property.xproperty.type = PropertyNotify;
    property.xproperty.window = kTopLevel;
    property.xproperty.atom = services.InternAtom("WM_STATE");
    // Only a change between 3 and 1 is told. The first 1 finds a window that was not iconified,
    // and the second 3 is a repeat. The -1 must leave the remembered state alone: the 1 after it
    // is still told as a restore, through WindowMaximised.
    const struct
    {
        int state;
        std::vector<std::string> calls;
    } steps[] = {
        {1, {}}, {3, {"WindowMinimised"}}, {3, {}}, {-1, {}}, {1, {"WindowMaximised"}},
    };
    for (const auto& step : steps) {
        // A property event says only that the property changed, not its value, so the state has to
        // be in place before the event is handled.
        services.wmState = step.state;
        EXPECT_TRUE(events.HandleEvent(property));
        EXPECT_EQ(step.calls, log.Take()) << step.state;
    }
    property.xproperty.atom = services.InternAtom("_NET_WM_NAME");
    EXPECT_FALSE(events.HandleEvent(property));
}

TEST_F(X11WindowEventsTest, AKeyInTheWindowChoosesTheMenuItemWithThatKeyEquivalent)
{
    VAppMenu menu("View", 0, &window, true);
    menu.AppendMenuItem("Up", 38, false, 38, true, false, false, true);
    menu.AppendMenuItem("Save", 19, false, 'S', false, false, false, true);
    // Ties the menu to the window, so a chosen item comes back to the window's delegate as
    // WindowCommand with the item's number.
    CocoaConvert::RegisterMenuHandler(CocoaConvert::CreateCocoaMenuHandler(&window), &menu);

    XEvent key = {};
    key.xkey.type = KeyPress;
    key.xkey.window = kTopLevel;
    key.xkey.state = ShiftMask | ControlMask;
    services.key = XK_Up;
    EXPECT_TRUE(events.HandleEvent(key));
    EXPECT_EQ(std::vector<std::string>{"WindowCommand 38"}, log.Take());
    // The lookup sees the key without Control, so Ctrl+S is still S.
    EXPECT_EQ(static_cast<unsigned int>(ShiftMask), services.lookedUpStates.back());

    // Three key events follow and only the first may choose an item: s with Control matches the
    // item registered under a capital S. The same key without Control, and Control pressed by
    // itself with no text, are handled but choose nothing, so a single WindowCommand 19 is logged.
    key.xkey.state = ControlMask;
    services.key = XK_s;
    services.text = "s";
    EXPECT_TRUE(events.HandleEvent(key));
    key.xkey.state = 0;
    EXPECT_TRUE(events.HandleEvent(key));
    services.key = XK_Control_L;
    services.text.clear();
    key.xkey.state = ControlMask;
    EXPECT_TRUE(events.HandleEvent(key));
    EXPECT_EQ(std::vector<std::string>{"WindowCommand 19"}, log.Take());
    // The menu is a local variable while the menu bar belongs to the whole application, so the bar
    // is reset while the menu still exists.
    VAppMenu::ResetApplicationMenuBar();
}

TEST(X11WindowEventsDestruction, ADelegateMayDestroyTheWindowWhileItIsTold)
{
    // Closing and sizing with a delegate that deletes the window at once.
    class Destroyer : public VWindowDelegate
    {
    public:
        // After the delete only the delegate's own counter is touched. The caller gets its answer
        // from a window that no longer exists, so it must not use its members once this returns.
        bool WindowClosed(VWindow* window) override
        {
            delete window;
            ++told;
            return true;
        }
        void WindowSized(const SSize&, VWindow* window) override
        {
            delete window;
            ++told;
        }
        // Only counts, since it must not be reached: a call here would bring the total to 3.
        void WindowMoved(const SPoint&, VWindow*) override { ++told; }
        int told = 0;
    } destroyer;
    for (int round = 0; round < 2; ++round) {
        // Allocated with new because the delegate deletes it; each round needs a window of its
        // own.
        auto* window = new VWindow();
        window->SetWindowDelegate(&destroyer);
        if (round == 0) {
            EXPECT_TRUE(window->NotifyCloseRequest());
        } else {
            // A new position and size in one call, so the window is deleted by the size
            // notification while the move is still to come.
            window->NotifyFrame(SRect(10, 20, 300, 200));
        }
    }
    // The move of the destroyed window is not told.
    EXPECT_EQ(2, destroyer.told);
}

} // namespace X11WindowEventsTests_
