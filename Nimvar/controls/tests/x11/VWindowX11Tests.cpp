// Top-level windows against a real server (Xvfb, no window manager): the
// hints and properties the window manager reads, showing, hiding and the
// modal dialog, the geometry, the close button and moves arriving as events,
// and the menu bar strip with an open list, kept as a picture. Skipped
// without DISPLAY.

#include "TimerTestSupport.h"
#include "X11OtherClient.h"

#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"

#include "application/VText.h"
#include "application/VXConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace VWindowX11Tests_ {

using namespace VCtrl;
using VApplication::VXConnection;

namespace {

// Logs each delegate call as text in arrival order, so a test can compare a whole sequence of
// calls at once. It doesn't record which window called: with two windows in play, only the order
// tells their entries apart.
class Recorder : public VWindowDelegate
{
public:
    void WindowOpened(VWindow*) override { calls.push_back("WindowOpened"); }
    void WindowHidden(VWindow*) override { calls.push_back("WindowHidden"); }
    // The answer decides the window's fate: the close button test expects the window to stay
    // mapped on false and to be unmapped on true. The call is logged either way.
    bool WindowClosed(VWindow*) override
    {
        calls.push_back("WindowClosed");
        return allowClose;
    }
    void WindowMoved(const SPoint& point, VWindow*) override
    {
        calls.push_back("WindowMoved " + std::to_string(point.m_x) + "," + std::to_string(point.m_y));
    }
    void WindowCommand(VWindow*, int command) override { calls.push_back("WindowCommand " + std::to_string(command)); }
    // The swap leaves the log empty, so each Take sees only what happened since the last one. A
    // test can also call it just to drop the calls of its setup.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    std::vector<std::string> calls;
    bool allowClose = true;
};

// Fills its rectangle: the content's backdrop in the picture.
class Backdrop : public Ctrl
{
public:
    using Ctrl::Draw;
    // The fill comes before the base Draw, which would otherwise be painted over. The colour 70,
    // 90, 110 is 0x465A6E in hex, the value the menu test reads from the picture beside the open
    // list.
    void Draw(IGraphicsContext& context) override
    {
        context.DrawRectSolid(0, 0, Width(), Height(), SColour(70, 90, 110));
        Ctrl::Draw(context);
    }
};

// A window whose controls are a backdrop and three buttons.
class ButtonWindow : public VWindow
{
public:
    // Runs while InitialiseWindow builds a window made with flags 0; the menu test expects exactly
    // one run by the time Make returns. Windows made with flag 2 have no root control to build on.
    bool CreateControls() override
    {
        ++created;
        CtrlRootVstGui* root = GetRootControl();
        backdrop = new Backdrop();
        backdrop->Init(0, SRect(SPoint(0, 0), root->GetRect().m_size), root, nullptr);
        // Gives up the reference from new once Init has put the control under its parent. The
        // member stays a plain pointer that keeps nothing alive, so it is good only as long as the
        // control tree is.
        backdrop->Release();
        const char* const titles[] = {"Play", "Stop", "Record"};
        for (int i = 0; i < 3; ++i) {
            auto* button = new CtrlButton();
            // The ids are 1 to 3 and the left edges 20, 110 and 200, which leaves gaps of 10 and
            // ends the last button at 280, inside the 320 wide content of the menu test.
            button->Init(i + 1, SRect(20 + i * 90, 140, 80, 28), backdrop, nullptr);
            button->SetText(titles[i]);
            button->Release();
        }
        return true;
    }
    int created = 0;
    Ctrl* backdrop = nullptr;
};

// The buttons under a list box of kits, more of them than it shows.
class ListWindow : public ButtonWindow
{
public:
    // The base has to run first, because it makes the backdrop that the list box is placed on.
    bool CreateControls() override
    {
        ButtonWindow::CreateControls();
        list = new CtrlListBox();
        list->Init(10, SRect(190, 10, 110, 100), backdrop, nullptr);
        list->Release();
        for (const char* kit : {"808", "909", "Acoustic", "Brushes", "Dub", "Electro", "Garage", "House", "Jungle"}) {
            VObjectRef<VApplication::VText> line(VApplication::VText::NewText(), true);
            line->SetText(kit);
            list->GetLines()->AddObject(line.Get());
        }
        // Called after the last line is added, so that the bar is worked out from the full list;
        // the menu test asserts that the box is scrollable.
        list->CalcScrollBar();
        // Index 1 is the second line, "909", whose highlight the menu test looks for.
        list->SetSelection(1, false);
        return true;
    }
    CtrlListBox* list = nullptr;
};

// Takes a property of any type as long as its items are 8 bits wide, so it compares bytes and not
// the type. A property that is absent or has another format gives an empty string. The length of
// 1024 counts 32-bit units, so up to 4096 bytes are read.
std::string Utf8Property(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        value.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return value;
}

// Xlib hands out format 32 items as an array of long, even where long has 64 bits, hence the cast
// to long and not to a 32-bit type. An absent property gives an empty vector, which the decoration
// check relies on. At most 64 items are read.
std::vector<long> LongProperty(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return values;
}

// The handle is an X window id carried in a pointer type. It is converted back to a number and
// must not be dereferenced.
Window WindowOf(VWindow& window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window.GetWindowHandle()));
}

// Looks at the windows through a second connection, m_other, so the checks see what the server
// holds and not what VCtrl believes. Requests of the two connections have no common order, so each
// side must be synchronised before the other looks; Make, Pump and Attributes do that. Calls into
// VCtrl are made under the UI lock.
class VWindowX11 : public timertest::TimerTest
{
protected:
    // The connection is opened before the base SetUp, so a skipped test has set up nothing else.
    // GoogleTest still calls TearDown after a skip, which is why TearDown tests m_other first.
    void SetUp() override
    {
        std::string whyNot;
        m_other = x11test::OpenOtherClient(&whyNot);
        if (m_other == nullptr)
            GTEST_SKIP() << whyNot;
        timertest::TimerTest::SetUp();
        // From here on the tests move events and painting along themselves, through Pump. TearDown
        // switches this back for the tests that follow.
        CX11Stage::SetManualMode(true);
        VAppMenu::ResetApplicationMenuBar();
    }

    // Undoes SetUp in an order that matters: the windows go while the connection they were made on
    // is still open, then that connection is shut down, and the observer's own connection and the
    // base class come last.
    void TearDown() override
    {
        if (m_other == nullptr)
            return;
        {
            CUILockScope lock;
            m_windows.clear();
            VXConnection::Shutdown();
        }
        VAppMenu::ResetApplicationMenuBar();
        CX11Stage::SetManualMode(false);
        XCloseDisplay(m_other);
        timertest::TimerTest::TearDown();
    }

    // The fixture owns the window through m_windows and the caller gets a borrowed pointer. The
    // delegate is set before InitialiseWindow, so no call made from there on is missed. A failed
    // initialisation marks the test as failed but still returns the window, so tests assert
    // IsCreated where they depend on it.
    template <class W = VWindow>
    W* Make(int type, const SRect& rect, int flags = 0, const char* title = "Window")
    {
        CUILockScope lock;
        auto* window = new W();
        m_windows.emplace_back(window);
        window->SetWindowDelegate(&m_recorder);
        EXPECT_TRUE(window->InitialiseWindow(CWindowAttributes(title, type, rect, flags), false));
        // Without this the requests that create the window could still be queued when m_other asks
        // about it.
        VXConnection::Sync();
        return window;
    }

    // One full round of event handling. The first sync makes the server carry out what the test
    // sent through m_other; the second waits until the resulting events have reached our
    // connection. Only then is there something to dispatch, and painting follows so that it shows
    // the effect of those events.
    void Pump()
    {
        XSync(m_other, False);
        CUILockScope lock;
        VXConnection::Sync();
        CX11Stage::DispatchEvents();
        CX11Stage::PaintWindows();
        CX11Stage::Flush();
    }

    // Reads the server's view of a window. The origins test calls this with the UI lock already
    // held, so the lock has to allow nested use on one thread.
    XWindowAttributes Attributes(Window window)
    {
        XWindowAttributes attributes = {};
        {
            // Our requests reach the server first.
            CUILockScope lock;
            VXConnection::Sync();
        }
        XSync(m_other, False);
        XGetWindowAttributes(m_other, window, &attributes);
        return attributes;
    }

    Display* m_other = nullptr;
    // Windows hold a pointer to this, so it must outlive them. It is declared before m_windows and
    // is therefore destroyed after it.
    Recorder m_recorder;
    std::vector<std::unique_ptr<VWindow>> m_windows;
};

} // namespace

TEST_F(VWindowX11, TypesGiveSizeHintsDecorationsAndAUtf8Title)
{
    // The escaped bytes are an en dash in UTF-8. A title with a character outside ASCII shows
    // whether the bytes arrive unchanged in both name properties.
    const std::string title = "Brontel \xE2\x80\x93 Mixer";
    VWindow* resizable = Make(0, SRect(10, 20, 300, 200), 2, title.c_str());
    VWindow* fixed = Make(1, SRect(10, 20, 300, 200), 2);
    VWindow* bare = Make(3, SRect(10, 20, 300, 200), 2);
    ASSERT_TRUE(resizable->IsCreated() && fixed->IsCreated() && bare->IsCreated());

    EXPECT_EQ(title, Utf8Property(m_other, WindowOf(*resizable), "_NET_WM_NAME"));
    EXPECT_EQ(title, Utf8Property(m_other, WindowOf(*resizable), "WM_NAME"));

    // What each window type should lead to: type 0 can be resized and is decorated, type 1 is
    // fixed and decorated, type 3 is fixed and bare.
    const struct
    {
        VWindow* window;
        bool fixedSize;
        bool decorated;
    } cases[] = {{resizable, false, true}, {fixed, true, true}, {bare, true, false}};
    for (const auto& c : cases) {
        const Window window = WindowOf(*c.window);
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(m_other, window, &hints, &supplied));
        // A window counts as fixed only if both a minimum and a maximum are given; the equal
        // values checked below are what tells a window manager not to offer resizing.
        EXPECT_EQ(c.fixedSize, (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0);
        if (c.fixedSize) {
            EXPECT_EQ(300, hints.min_width);
            EXPECT_EQ(hints.min_width, hints.max_width);
            EXPECT_EQ(200, hints.min_height);
            EXPECT_EQ(hints.min_height, hints.max_height);
        }
        const std::vector<long> motif = LongProperty(m_other, window, "_MOTIF_WM_HINTS");
        // A decorated window is one that carries no Motif hints at all, so the window manager's
        // default applies.
        EXPECT_EQ(c.decorated, motif.empty());
        if (!c.decorated) {
            ASSERT_EQ(5u, motif.size());
            // The first item holds the flags, and 2 says that the decorations item is valid. That
            // is the third item, and 0 there asks for no decorations.
            EXPECT_EQ(2, motif[0]);
            EXPECT_EQ(0, motif[2]);
        }
        const std::vector<long> protocols = LongProperty(m_other, window, "WM_PROTOCOLS");
        ASSERT_EQ(1u, protocols.size());
        // Atoms belong to the server and not to a connection, so the value m_other gets can be
        // compared with the one our connection stored.
        EXPECT_EQ(static_cast<long>(XInternAtom(m_other, "WM_DELETE_WINDOW", False)), protocols[0]);
    }

    // Flag 2: a plain child content window, no control tree.
    EXPECT_EQ(nullptr, fixed->GetRootControl());
    const Window content = static_cast<Window>(reinterpret_cast<uintptr_t>(fixed->GetContentView()));
    const XWindowAttributes attributes = Attributes(content);
    EXPECT_EQ(300, attributes.width);
    EXPECT_EQ(200, attributes.height);
    // Made, not shown.
    EXPECT_EQ(IsUnmapped, Attributes(WindowOf(*fixed)).map_state);
}

TEST_F(VWindowX11, ShowingHidingAndTheModalDialogTellTheDelegate)
{
    VWindow* main = Make(0, SRect(0, 0, 300, 200), 2);
    VWindow* dialog = Make(1, SRect(0, 0, 200, 100), 2);
    {
        CUILockScope lock;
        EXPECT_TRUE(main->ShowVWindow());
    }
    EXPECT_EQ(IsViewable, Attributes(WindowOf(*main)).map_state);
    EXPECT_TRUE(main->IsVisible());
    {
        CUILockScope lock;
        EXPECT_TRUE(dialog->ShowModalVWindow(main));
    }
    EXPECT_EQ(IsViewable, Attributes(WindowOf(*dialog)).map_state);
    Window transientFor = None;
    ASSERT_TRUE(XGetTransientForHint(m_other, WindowOf(*dialog), &transientFor));
    EXPECT_EQ(WindowOf(*main), transientFor);
    // Comparing whole vectors also fails if a further type or state atom is set beside the
    // expected one.
    EXPECT_EQ(std::vector<long>{static_cast<long>(XInternAtom(m_other, "_NET_WM_WINDOW_TYPE_DIALOG", False))},
              LongProperty(m_other, WindowOf(*dialog), "_NET_WM_WINDOW_TYPE"));
    EXPECT_EQ(std::vector<long>{static_cast<long>(XInternAtom(m_other, "_NET_WM_STATE_MODAL", False))},
              LongProperty(m_other, WindowOf(*dialog), "_NET_WM_STATE"));
    {
        CUILockScope lock;
        EXPECT_TRUE(dialog->HideModalVWindow());
        EXPECT_TRUE(main->HideVWindow());
    }
    EXPECT_EQ(IsUnmapped, Attributes(WindowOf(*dialog)).map_state);
    EXPECT_EQ(IsUnmapped, Attributes(WindowOf(*main)).map_state);
    EXPECT_FALSE(main->IsVisible());
    // The dialog is hidden before its main window, so the log holds two openings followed by two
    // hidings.
    EXPECT_EQ((std::vector<std::string>{"WindowOpened", "WindowOpened", "WindowHidden", "WindowHidden"}),
              m_recorder.Take());
}

TEST_F(VWindowX11, OriginsCountFromTheTopAndAResizeKeepsTheBottomLeftCorner)
{
    VWindow* window = Make(1, SRect(0, 0, 400, 300), 2);
    // Held for the whole test, as nearly every step calls into the window.
    CUILockScope lock;
    window->SetOrigin(100, 50);
    EXPECT_EQ(SPoint(100, 50), window->GetOrigin());
    window->SetSize(500, 200);
    // The bottom edge was at 50 + 300 = 350. With the new height of 200 the top moves to 350 - 200
    // = 150, while x stays at 100.
    EXPECT_EQ(SPoint(100, 150), window->GetOrigin());
    window->SetSize(400, 300);
    window->SetSize(400, 400);
    // Back at height 300 the top is 50 again; at 400 it is 350 - 400 = -50. A negative origin is
    // kept and not clamped to the screen.
    EXPECT_EQ(SPoint(100, -50), window->GetOrigin());
    XWindowAttributes attributes = Attributes(WindowOf(*window));
    EXPECT_EQ(400, attributes.width);
    EXPECT_EQ(400, attributes.height);

    const int screenWidth = DisplayWidth(m_other, DefaultScreen(m_other));
    const int screenHeight = DisplayHeight(m_other, DefaultScreen(m_other));
    window->CenterWindow();
    // The expected value comes from the window class's own formula, so this checks that the real
    // screen and window sizes go into it, not the formula itself.
    EXPECT_EQ(VWindow::CenteredOrigin(SSize(screenWidth, screenHeight), SSize(400, 400)), window->GetOrigin());
}

TEST_F(VWindowX11, TheCloseButtonAndMovesArriveAsEventsOfTheWindow)
{
    VWindow* window = Make(0, SRect(10, 10, 200, 100), 2);
    {
        CUILockScope lock;
        window->ShowVWindow();
    }
    Pump();
    // Drops the calls made by showing the window, so the lists compared below start empty.
    m_recorder.Take();

    // The message a window manager sends when the close button is pressed. With an empty event
    // mask, XSendEvent delivers it to the client that created the window, which is our connection.
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = WindowOf(*window);
    close.xclient.format = 32;
    close.xclient.message_type = XInternAtom(m_other, "WM_PROTOCOLS", False);
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_other, "WM_DELETE_WINDOW", False));
    m_recorder.allowClose = false;
    XSendEvent(m_other, WindowOf(*window), False, NoEventMask, &close);
    Pump();
    EXPECT_EQ(IsViewable, Attributes(WindowOf(*window)).map_state);
    m_recorder.allowClose = true;
    XSendEvent(m_other, WindowOf(*window), False, NoEventMask, &close);
    Pump();
    EXPECT_EQ(IsUnmapped, Attributes(WindowOf(*window)).map_state);
    EXPECT_FALSE(window->IsVisible());
    // One entry for the refused close and one for the accepted one. The hiding that follows an
    // accepted close is not reported as WindowHidden.
    EXPECT_EQ((std::vector<std::string>{"WindowClosed", "WindowClosed"}), m_recorder.Take());

    // Another client moves it, as a window manager would.
    XMoveWindow(m_other, WindowOf(*window), 60, 70);
    Pump();
    // The window is still unmapped from the close above, and the move is reported all the same.
    EXPECT_EQ(std::vector<std::string>{"WindowMoved 60,70"}, m_recorder.Take());
    EXPECT_EQ(SPoint(60, 70), window->GetRect().m_origin);
}

TEST_F(VWindowX11, AWindowWithMenusShowsTheStripAboveItsContentAndAnOpenList)
{
    ListWindow* window = nullptr;
    VAppMenu file("File", 0, nullptr, true);
    VAppMenu edit("Edit", 0, nullptr, true);
    VAppMenu view("View", 0, nullptr, true);
    file.AppendMenuItem("New Kit", 1, false, 'n', false, false, false, true);
    file.AppendMenuItem("Open Kit...", 2, false, 'o', false, false, false, true);
    file.AppendMenuItem(VAppMenu::kAppMenuSeperator, 0, false, -1, false, false, false, false);
    file.AppendMenuItem("Auto Save", 3, true, -1, false, false, false, false);
    // This entry is what the Shift, Control and Up key press at the end of the test must reach; it
    // then reports command 4.
    file.AppendMenuItem("Next Pattern", 4, false, 38, true, false, false, true);
    edit.AppendMenuItem("Undo", 10, false, 'z', false, false, false, true);
    view.AppendMenuItem("Mixer", 20, false, -1, false, false, false, false);
    // Flags 0 gives the window a control tree, so ListWindow builds its backdrop, buttons and list
    // box. The content is 320 by 200.
    window = Make<ListWindow>(1, SRect(40, 40, 320, 200), 0, "Menus");
    ASSERT_TRUE(window->IsCreated());
    EXPECT_EQ(1, window->created);
    {
        CUILockScope lock;
        VAppMenuHandler* handler = CocoaConvert::CreateCocoaMenuHandler(window);
        CocoaConvert::RegisterMenuHandler(handler, &file);
        CocoaConvert::RegisterMenuHandler(handler, &edit);
        CocoaConvert::RegisterMenuHandler(handler, &view);
        window->ShowVWindow();
    }
    // The window grew by the strip; the content keeps its size below it.
    EXPECT_EQ(VWindow::kMenuBarHeight, window->MenuBarHeight());
    const XWindowAttributes top = Attributes(WindowOf(*window));
    EXPECT_EQ(320, top.width);
    // 200 of content and 20 for the strip. Sample points below therefore add 20 to a y position in
    // the content.
    EXPECT_EQ(220, top.height);
    const XWindowAttributes content =
        Attributes(static_cast<Window>(reinterpret_cast<uintptr_t>(window->GetContentView())));
    EXPECT_EQ(20, content.y);
    EXPECT_EQ(200, content.height);

    CtrlAppMenuBar* bar = window->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    // The bar sits in a root control of its own, apart from the one that holds the content.
    auto* barRoot = static_cast<CtrlRootVstGui*>(bar->GetParent());
    // Both root controls need their idle call before Pump paints the windows, since neither covers
    // the other's controls.
    auto paint = [&] {
        {
            CUILockScope lock;
            window->GetRootControl()->ExtIdle();
            barRoot->ExtIdle();
        }
        Pump();
    };
    paint();
    {
        CUILockScope lock;
        bar->Open(0);
    }
    paint();
    XSync(m_other, False);

    // Taking the image of the top window includes its mapped child windows, so the strip and the
    // content come out in one picture. The window has to be mapped and on the screen for this.
    XImage* image = XGetImage(m_other, WindowOf(*window), 0, 0, 320, 220, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, image);
    // Drops what lies above the 24 colour bits, so that values compare as 0xRRGGBB.
    auto pixel = [&](int x, int y) { return static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF; };
    const SRect list = bar->ListRect();
    ASSERT_GT(list.m_size.m_width, 0);
    EXPECT_EQ(0xECECECu, pixel(300, 5));                                    // the strip
    EXPECT_EQ(0x3465A4u, pixel(2, 3));                                      // the open title
    EXPECT_EQ(0xFAFAFAu, pixel(list.m_origin.m_x + 3, list.m_origin.m_y + 2)); // the list
    EXPECT_EQ(0x465A6Eu, pixel(list.m_origin.m_x + list.m_size.m_width + 5, 60)); // content beside it
    // The first button starts at 20, 140 in the content, so this point is 2 pixels in from its top
    // left corner, clear of its title.
    EXPECT_EQ(0xFFFFFFu, pixel(22, 20 + 142));                              // a button
    // The list box right of the open list: its fill, its selected second
    // line and the bar of a list longer than the box.
    ASSERT_NE(nullptr, window->list);
    ASSERT_TRUE(window->list->IsScrollable());
    const SColour grey = CtrlListBox::ms_defaultHighlightColour;
    // Taken from the list box's own default and packed in the order that pixel returns, so the
    // check follows a change of that colour.
    const uint32_t highlight = (uint32_t(grey.iRed()) << 16) | (uint32_t(grey.iGreen()) << 8) | uint32_t(grey.iBlue());
    EXPECT_LT(list.m_origin.m_x + list.m_size.m_width, 190) << "the open list leaves the list box uncovered";
    // Strip 20, box top 10, inset 2, four lines of 13 and 6 more give y = 90, within the fifth
    // line. The selected line below is one line down instead of four, at y = 51.
    EXPECT_EQ(0xFFFFFFu, pixel(190 + 90, 20 + 10 + 2 + 4 * 13 + 6));        // an unselected line's fill
    EXPECT_EQ(highlight, pixel(190 + 90, 20 + 10 + 2 + 1 * 13 + 6));        // the selected line
    EXPECT_EQ(0x000000u, pixel(190, 20 + 50));                              // the box's border

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 220);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo wants a flush before its pixels are written directly and mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(surface);
    // Each row starts at a multiple of the stride, which is in bytes and may be larger than 320
    // pixels take up.
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 320; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixel(x, y);
    cairo_surface_mark_dirty(surface);
    // Without the variable the picture goes to the current directory. It is left there after the
    // test.
    const char* folder = std::getenv("BRONTEL_SCREENSHOTS");
    const std::string path = std::string(folder != nullptr ? folder : ".") + "/menu-bar-window.png";
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, path.c_str()));
    cairo_surface_destroy(surface);
    XDestroyImage(image);

    // A choice closes the list and tells the delegate once the dispatch is
    // over (it may destroy the window, and the bar with it).
    EXPECT_EQ(std::vector<std::string>{"WindowOpened"}, m_recorder.Take());
    {
        CUILockScope lock;
        // Item 1 is the second entry of the File list, "Open Kit...", which carries command 2.
        bar->OnMouseLButtonDown(bar->ItemRect(1).CenterPoint(), 0);
    }
    EXPECT_EQ(-1, bar->OpenMenu());
    EXPECT_TRUE(m_recorder.Take().empty());
    Pump();
    EXPECT_EQ(std::vector<std::string>{"WindowCommand 2"}, m_recorder.Take());

    // A key equivalent typed in the content, as the root's view passes it on.
    XEvent key = {};
    key.xkey.type = KeyPress;
    key.xkey.display = m_other;
    key.xkey.window = static_cast<Window>(reinterpret_cast<uintptr_t>(window->GetContentView()));
    key.xkey.root = DefaultRootWindow(m_other);
    key.xkey.same_screen = True;
    key.xkey.state = ShiftMask | ControlMask;
    // Events carry keycodes, which depend on the server's keyboard mapping, so the code is looked
    // up from the key symbol.
    key.xkey.keycode = XKeysymToKeycode(m_other, XK_Up);
    XSendEvent(m_other, key.xkey.window, False, KeyPressMask, &key);
    Pump();
    EXPECT_EQ(std::vector<std::string>{"WindowCommand 4"}, m_recorder.Take());
}

// The delegate deletes the window from inside its own command call, so the menu bar that led to
// the call goes too. The test passes if the command arrives once and the fixture's list is empty
// afterwards.
TEST_F(VWindowX11, ADelegateThatDestroysTheWindowOnAMenuChoiceIsSafe)
{
    VAppMenu file("File", 0, nullptr, true);
    file.AppendMenuItem("Quit", 99, false, -1, false, false, false, false);
    VWindow* window = Make(0, SRect(0, 0, 200, 120));
    class Closer : public VWindowDelegate
    {
    public:
        void WindowCommand(VWindow*, int command) override
        {
            commands.push_back(command);
            // Deletes the window that is making this call. Nothing here may touch the VWindow
            // argument after this line.
            windows->clear();
        }
        std::vector<std::unique_ptr<VWindow>>* windows = nullptr;
        std::vector<int> commands;
    } closer;
    // Points at the fixture's own list, so TearDown later finds it empty and doesn't delete the
    // window a second time.
    closer.windows = &m_windows;
    CtrlAppMenuBar* bar = nullptr;
    {
        CUILockScope lock;
        // Replaces the recorder that Make installed, so the command goes to closer alone.
        window->SetWindowDelegate(&closer);
        CocoaConvert::RegisterMenuHandler(CocoaConvert::CreateCocoaMenuHandler(window), &file);
        window->ShowVWindow();
        bar = window->GetMenuBar();
        ASSERT_NE(nullptr, bar);
        bar->Open(0);
        bar->OnKeyDown(40, 0);
    }
    Pump();
    // Return reaches the bar's own view through the server.
    auto* barView = dynamic_cast<NativeRootViewX11*>(static_cast<CtrlRootVstGui*>(bar->GetParent())->GetNativeView());
    ASSERT_NE(nullptr, barView);
    XEvent key = {};
    key.xkey.type = KeyPress;
    key.xkey.display = m_other;
    // The key goes to the bar's view and not to the content window, unlike the key equivalent in
    // the test above.
    key.xkey.window = barView->ViewWindow();
    key.xkey.root = DefaultRootWindow(m_other);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(m_other, XK_Return);
    XSendEvent(m_other, key.xkey.window, False, KeyPressMask, &key);
    Pump();
    // From the Pump above on, window, bar and barView point to destroyed objects, so only closer
    // and m_windows are read.
    EXPECT_EQ(std::vector<int>{99}, closer.commands);
    EXPECT_TRUE(m_windows.empty());
}

} // namespace VWindowX11Tests_
