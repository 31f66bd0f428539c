// The X11 stage against a real server (Xvfb): the library's connection and
// its error handler, root views as child windows of a parent made by a
// second client, event dispatch and painting by the idle entry, the pass on
// the timer's library thread, and the CLIPBOARD service as other clients see
// it. Skipped without DISPLAY.

#include "SelectionClients.h"
#include "TimerTestSupport.h"
#include "X11OtherClient.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"

#include "application/CApplicationRunLoop.h"
#include "application/VMouse.h"
#include "application/VXClipboard.h"
#include "application/VXConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace X11StageTests_ {

using VApplication::VXClipboard;
using VApplication::VXConnection;
using VCtrl::CtrlRootVstGui;
using VCtrl::CUILockScope;
using VCtrl::CX11Stage;
using VCtrl::NativeRootViewX11;

// ThreadSanitizer: cairo takes its own device and display locks in either
// order as surfaces on a connection come and go, and pango matches fonts on a
// glib worker whose hand-over it cannot see; every cairo call here runs under
// the UI lock on one thread. Neither is ours.
extern "C" const char* __tsan_default_suppressions()
{
    // One suppression a line, as kind:pattern. The cairo entry covers lock-order reports alone, so
    // a data race inside cairo would still be reported.
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

namespace {

// A root that records the mouse moves the view gives it.
class RecordingRoot : public CtrlRootVstGui
{
public:
    // The same 120 by 80 that AttachRoot gives the window, so that the child covers the whole view
    // and a motion anywhere in it finds the child.
    RecordingRoot() : CtrlRootVstGui(SRect(0, 0, 120, 80))
    {
        // A root with no child under the pointer would hover (and retain)
        // itself.
        VObjectRef<VCtrl::Ctrl> child(VCtrl::Ctrl::New(), true);
        child->SetRect(0, 0, 120, 80);
        AddChild(child.Get());
    }
    // Notes the point first and then hands the move to the base class, so the usual hover handling
    // still runs and its result is what the view sees.
    bool OnMouseMove(const SPoint& point, int modifiers) override
    {
        moves.push_back(point);
        return CtrlRootVstGui::OnMouseMove(point, modifiers);
    }
    // Points in order of arrival, in the view's own coordinates: a motion sent to the window at
    // (30, 40) is expected here as (30, 40).
    std::vector<SPoint> moves;
};

// Errors that got as far as CountOtherError. The fixture does not reset it, so a test that reads
// it sets it to zero first.
int s_otherErrors = 0;
// Stands in for the handler a host program has installed. It returns, where Xlib's default handler
// would end the process, so a test can provoke an error and go on.
int CountOtherError(Display*, XErrorEvent*)
{
    ++s_otherErrors;
    return 0;
}

// Plays the host on one connection, m_other, while the library uses its own, both on the test's
// thread. The server keeps no order between two connections, so whatever one side makes or sends
// must be synced before the other side relies on it.
class X11Stage : public timertest::TimerTest
{
protected:
    void SetUp() override
    {
        std::string whyNot;
        // Comes before the base class is set up, so that a skipped test has nothing to undo but
        // this null pointer.
        m_other = x11test::OpenOtherClient(&whyNot);
        if (m_other == nullptr)
            GTEST_SKIP() << whyNot;
        timertest::TimerTest::SetUp();
        // From here the stage's work is run step by step through Pump; the tests of the idle entry
        // and the application loop switch this off for their own stretch.
        CX11Stage::SetManualMode(true);
        XSetWindowAttributes attributes = {};
        // Keeps a window manager from reparenting, moving or resizing the parent, which would
        // upset the checks on position and size.
        attributes.override_redirect = True;
        m_parent = XCreateWindow(m_other, DefaultRootWindow(m_other), 10, 10, 300, 200, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(m_other, m_parent);
        // The window must exist on the server before the library's connection names it as a
        // parent.
        XSync(m_other, False);
    }

    // Runs after a skip too. The null check then leaves before the base class's TearDown, whose
    // SetUp was not reached.
    void TearDown() override
    {
        if (m_other == nullptr)
            return;
        {
            // Roots close before the connection they draw on. Some tests have already destroyed a
            // root or shut the connection down, so both calls here must bear being repeated.
            CUILockScope lock;
            // As the editor's close does: it ends the tool tip's timer too.
            for (auto& root : m_roots)
                static_cast<CtrlRootVstGui*>(root.Get())->GDestroyWindow();
            m_roots.clear();
            VXConnection::Shutdown();
        }
        CX11Stage::SetManualMode(false);
        // Comes after the views are gone: destroying a parent destroys its child windows on the
        // server too, and the library would be left holding dead ids.
        XDestroyWindow(m_other, m_parent);
        XCloseDisplay(m_other);
        timertest::TimerTest::TearDown();
    }

    // A root attached to the parent window, under the UI lock as the
    // editor's open call is.
    RecordingRoot* AttachRoot()
    {
        CUILockScope lock;
        // m_roots keeps the root alive until TearDown, so the raw pointer returned stays good even
        // after GDestroyWindow, and tests may still read its moves.
        m_roots.emplace_back(new RecordingRoot(), true);
        RecordingRoot* root = static_cast<RecordingRoot*>(m_roots.back().Get());
        // The void pointer carries the window id itself, not the address of a variable that holds
        // it.
        root->GCreateWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(m_parent)), 5, 6, 120, 80);
        return root;
    }

    // Null when the root has no native view, since a dynamic_cast of null gives null; tests check
    // for that before they use the result.
    static NativeRootViewX11* ViewOf(CtrlRootVstGui* root)
    {
        return dynamic_cast<NativeRootViewX11*>(root->GetNativeView());
    }

    // The stage's parts, as a manual-mode test runs them.
    static int Pump()
    {
        CUILockScope lock;
        // A round trip to the server: events it has already sent are in our queue when this
        // returns. With the XSync in SendMotion, one Pump is enough to deliver a motion.
        VXConnection::Sync();
        const int delivered = CX11Stage::DispatchEvents();
        // Painting follows dispatch, so that damage caused by the events just handled is painted
        // in the same call.
        CX11Stage::PaintWindows();
        CX11Stage::Flush();
        return delivered;
    }

    // Sends a made-up motion without moving the real pointer. Only the fields set here carry
    // values; the rest, such as the root coordinates and the button state, stay zero.
    void SendMotion(Window window, int x, int y)
    {
        XEvent event = {};
        event.xmotion.type = MotionNotify;
        event.xmotion.window = window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.same_screen = True;
        // Without propagation the event goes to clients that selected pointer motion on this very
        // window, and is dropped if there are none.
        XSendEvent(m_other, window, False, PointerMotionMask, &event);
        XSync(m_other, False);
    }

    // Stays null when the test is skipped, which is how TearDown knows.
    Display* m_other = nullptr;
    Window m_parent = None;
    std::vector<VObjectRef<VCtrl::Ctrl>> m_roots;
};

TEST_F(X11Stage, TheConnectionOpensWithTheFirstViewAndClosesWithTheLastPuttingTheHandlerBack)
{
    // Installed before the library opens its connection, so that there is a known handler for it
    // to put back on closing.
    const XErrorHandler before = XSetErrorHandler(&CountOtherError);
    EXPECT_FALSE(VXConnection::IsOpen());
    RecordingRoot* first = AttachRoot();
    ASSERT_NE(nullptr, ViewOf(first));
    EXPECT_TRUE(VXConnection::IsOpen());
    RecordingRoot* second = AttachRoot();
    ASSERT_NE(nullptr, ViewOf(second));
    EXPECT_EQ(2, VXConnection::UserCount());

    // The window: a mapped input-output child of the parent with its depth
    // and visual, announcing XDND version 5.
    const Window window = ViewOf(first)->ViewWindow();
    // Makes sure the requests that create and map the window have reached the server before the
    // other client asks about it.
    Pump();
    XWindowAttributes attributes;
    XWindowAttributes parentAttributes;
    ASSERT_TRUE(XGetWindowAttributes(m_other, window, &attributes));
    ASSERT_TRUE(XGetWindowAttributes(m_other, m_parent, &parentAttributes));
    EXPECT_EQ(InputOutput, attributes.c_class);
    EXPECT_EQ(parentAttributes.depth, attributes.depth);
    EXPECT_EQ(parentAttributes.visual, attributes.visual);
    EXPECT_EQ(IsViewable, attributes.map_state);
    // The position is relative to the parent: the 5 and 6 that AttachRoot passes.
    EXPECT_EQ(5, attributes.x);
    EXPECT_EQ(6, attributes.y);
    EXPECT_EQ(120, attributes.width);
    Window rootWindow = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(m_other, window, &rootWindow, &parent, &children, &count));
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(m_parent, parent);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(m_other, window, XInternAtom(m_other, "XdndAware", False), 0, 1, False,
                                          XA_ATOM, &type, &format, &items, &after, &data));
    ASSERT_EQ(1u, items);
    // Xlib hands out 32-bit property items as longs, even where a long has 64 bits, so the value
    // has to be read through a long pointer.
    EXPECT_EQ(5, static_cast<int>(*reinterpret_cast<long*>(data)));
    XFree(data);

    {
        CUILockScope lock;
        first->GDestroyWindow();
    }
    // One view is left, and that is enough to keep the connection open.
    EXPECT_TRUE(VXConnection::IsOpen());
    {
        CUILockScope lock;
        second->GDestroyWindow();
    }
    EXPECT_FALSE(VXConnection::IsOpen());
    XSync(m_other, False);
    // The lookup fails with BadWindow on m_other. CountOtherError takes it, where the default
    // handler would end the process.
    EXPECT_FALSE(XGetWindowAttributes(m_other, window, &attributes)) << "the view's window outlived it";
    // XSetErrorHandler returns the handler it replaces, so one call both checks that ours was put
    // back and restores the one from before the test.
    EXPECT_EQ(&CountOtherError, XSetErrorHandler(before));
}

TEST_F(X11Stage, ErrorsOfOurConnectionAreKeptAndThoseOfOtherClientsPassOn)
{
    const XErrorHandler before = XSetErrorHandler(&CountOtherError);
    s_otherErrors = 0;
    AttachRoot();
    ASSERT_TRUE(VXConnection::IsOpen());
    // Taken as a base, so the checks below look at the increase and do not depend on errors
    // counted earlier.
    const uint64_t ours = VXConnection::ErrorCount();
    {
        CUILockScope lock;
        // A window the host has destroyed: BadWindow on our connection.
        XUnmapWindow(VXConnection::Get(), 0x1fffff0);
        // Requests go out without waiting and errors come back later; the round trip makes sure
        // this one has arrived before the counts are read.
        VXConnection::Sync();
    }
    EXPECT_EQ(ours + 1, VXConnection::ErrorCount());
    EXPECT_EQ(BadWindow, VXConnection::LastErrorCode());
    EXPECT_EQ(0, s_otherErrors);
    // The same bad id on the other connection, so the only difference between the two errors is
    // whose display they belong to.
    XUnmapWindow(m_other, 0x1fffff0);
    XSync(m_other, False);
    EXPECT_EQ(1, s_otherErrors) << "another client's error must reach the handler installed before";
    EXPECT_EQ(ours + 1, VXConnection::ErrorCount());
    XSetErrorHandler(before);
}

TEST_F(X11Stage, WithoutADisplayNoWindowIsMadeAndNothingFails)
{
    // Copied into a string, because setenv may make the pointer from getenv invalid.
    const std::string saved = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":9999", 1);
    // DISPLAY is wrong only for the time of the attach. The fixture's own connection is already
    // open and is not affected.
    RecordingRoot* root = AttachRoot();
    ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(nullptr, root->GetNativeView());
    EXPECT_FALSE(VXConnection::IsOpen());
    CUILockScope lock;
    // A root without a view must still take the calls an editor makes: they do nothing or answer
    // zero, and closing works as usual.
    root->Invalidate();
    root->ExtIdle();
    EXPECT_EQ(0, root->GetModifiers());
    EXPECT_EQ(0, CX11Stage::DispatchEvents());
    root->GDestroyWindow();
}

TEST_F(X11Stage, ADestroyedParentGivesNoView)
{
    // An id that was real a moment ago. The sync below makes sure the server has forgotten it
    // before the library tries to use it.
    const Window gone = XCreateSimpleWindow(m_other, m_parent, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(m_other, gone);
    XSync(m_other, False);
    CUILockScope lock;
    m_roots.emplace_back(new RecordingRoot(), true);
    auto* root = static_cast<RecordingRoot*>(m_roots.back().Get());
    root->GCreateWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(gone)), 0, 0, 120, 80);
    EXPECT_EQ(nullptr, root->GetNativeView());
    // A failed attach must not keep the connection open when no other view uses it.
    EXPECT_FALSE(VXConnection::IsOpen());
}

TEST_F(X11Stage, EventsReachTheirViewAndAreDroppedOnceItIsDestroyed)
{
    RecordingRoot* kept = AttachRoot();
    RecordingRoot* closing = AttachRoot();
    ASSERT_NE(nullptr, ViewOf(kept));
    ASSERT_NE(nullptr, ViewOf(closing));
    const Window keptWindow = ViewOf(kept)->ViewWindow();
    const Window closingWindow = ViewOf(closing)->ViewWindow();
    Pump();

    SendMotion(keptWindow, 30, 40);
    SendMotion(closingWindow, 7, 8);
    Pump();
    // Exactly one move in each root shows that events are told apart by window and not handed to
    // every view.
    ASSERT_EQ(1u, kept->moves.size());
    EXPECT_EQ(SPoint(30, 40), kept->moves[0]);
    ASSERT_EQ(1u, closing->moves.size());
    // Cursors go to the view that had the last pointer event.
    EXPECT_EQ(closingWindow, VApplication::VMouse::GetCursorWindow());

    // Already on its way when the window goes.
    SendMotion(closingWindow, 9, 9);
    {
        CUILockScope lock;
        closing->GDestroyWindow();
    }
    // Queued behind the motion for the dead window, so its arrival shows that dispatch drops that
    // one and carries on with the next.
    SendMotion(keptWindow, 31, 41);
    Pump();
    EXPECT_EQ(1u, closing->moves.size());
    // The moves (30, 40) and (31, 41). The closed root stays at its one move, though its (9, 9)
    // was sent before it was destroyed.
    EXPECT_EQ(2u, kept->moves.size());
    EXPECT_EQ(keptWindow, VApplication::VMouse::GetCursorWindow());
}

TEST_F(X11Stage, TheIdleEntryDispatchesTicksPaintsAndAnswersANestedCallAtOnce)
{
    RecordingRoot* root = AttachRoot();
    NativeRootViewX11* view = ViewOf(root);
    ASSERT_NE(nullptr, view);
    CX11Stage::SetManualMode(false);
    timertest::Probe probe(m_log, "P");
    // Starts as true, so the check for false holds only if the tick really made the nested call
    // and was turned away.
    bool nestedRan = true;
    probe.onTick = [&] { nestedRan = CX11Stage::Idle(); };
    {
        CUILockScope lock;
        VCtrl::CStaticTimer::RegisterCallback(&probe);
    }
    SendMotion(view->ViewWindow(), 12, 13);
    // Nothing has pumped since the attach, so the new window still waits for its first painting.
    EXPECT_TRUE(view->HasDamage());
    {
        CUILockScope lock;
        // Brings the motion into our queue first, so that the Idle call below is sure to find it.
        VXConnection::Sync();
    }
    EXPECT_TRUE(CX11Stage::Idle());
    EXPECT_EQ(1, probe.ticks.load());
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(1u, root->moves.size());
    EXPECT_FALSE(view->HasDamage());
    // Within the period: events still go, no second pass.
    SendMotion(view->ViewWindow(), 14, 15);
    {
        CUILockScope lock;
        VXConnection::Sync();
    }
    EXPECT_TRUE(CX11Stage::Idle());
    // The test clock has not been moved between the two Idle calls, so no new period has begun and
    // the count stays at one.
    EXPECT_EQ(1, probe.ticks.load());
    EXPECT_EQ(2u, root->moves.size());
    {
        CUILockScope lock;
        // The probe lives on this test's stack and has to be taken off the timer before it goes
        // out of scope.
        VCtrl::CStaticTimer::UnregisterCallback(&probe);
    }
    CX11Stage::SetManualMode(true);
}

TEST_F(X11Stage, TheApplicationLoopServesTheWindowsWhileTheConnectionIsOpen)
{
    RecordingRoot* root = AttachRoot();
    NativeRootViewX11* view = ViewOf(root);
    ASSERT_NE(nullptr, view);
    CX11Stage::SetManualMode(false);
    SendMotion(view->ViewWindow(), 21, 22);
    // Short runs of the loop until it has served the motion (the limit only stops a hang).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The loop runs in slices of 20 ms on real time and ends with the first recorded move, so the
    // one-minute limit costs nothing in a good run.
    while (root->moves.empty() && std::chrono::steady_clock::now() < giveUp)
        VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.02);
    EXPECT_EQ(1u, root->moves.size());
    EXPECT_FALSE(view->HasDamage());
    CX11Stage::SetManualMode(true);
    // Without the connection the loop no longer waits on it.
    {
        CUILockScope lock;
        // Closes the connection while the root still has its view attached.
        VXConnection::Shutdown();
    }
    const auto start = std::chrono::steady_clock::now();
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.05);
    // The loop was asked for 50 ms. Two seconds leaves room for a slow machine and still catches a
    // loop stuck on the closed connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(X11Stage, APassOnTheLibraryThreadDispatchesNoEventAndPaintsNothing)
{
    RecordingRoot* root = AttachRoot();
    NativeRootViewX11* view = ViewOf(root);
    ASSERT_NE(nullptr, view);
    SendMotion(view->ViewWindow(), 12, 13);
    {
        CUILockScope lock;
        // Puts the motion in our queue, so the library thread has an event it could wrongly take.
        VXConnection::Sync();
    }
    ASSERT_TRUE(view->HasDamage());

    // Atomic because the tick writes these on the library's thread while the test's thread reads
    // them.
    std::atomic<int> threadTicks{0};
    std::atomic<bool> idleRan{false};
    std::atomic<int> dispatched{0};
    std::atomic<bool> sawConnection{false};
    timertest::Probe quiet(m_log, "Q", false);
    quiet.onTick = [&] {
        // Passes on any other thread are let go, so what is recorded below comes from the
        // library's thread alone.
        if (!VCtrl::CTimerPassRunner::IsLibraryThread())
            return;
        threadTicks.fetch_add(1);
        // Keeps a true result once there is one, so a later refusal cannot hide an earlier run.
        idleRan = idleRan || CX11Stage::Idle();
        dispatched += CX11Stage::DispatchEvents();
        CX11Stage::PaintWindows();
        sawConnection = sawConnection || VXConnection::Get() != nullptr;
    };
    {
        CUILockScope lock;
        VCtrl::CStaticTimer::RegisterCallback(&quiet);
    }
    // The host sends no idle: the thread takes over after five periods.
    for (int ms = 40; ms <= 400 && threadTicks.load() == 0; ms += 40) {
        m_clock.AdvanceMs(40);
        // Waits for the thread to settle before the clock moves again, so each 40 ms step is
        // worked off by itself. There are ten steps at most, and the loop stops at the first tick
        // on the thread.
        ASSERT_TRUE(m_clock.WaitUntilParked([] { return VCtrl::CTimerPassRunner::RunningThreadCount(); }));
    }
    // Without a tick on the library's thread the checks that follow would pass with nothing
    // tested.
    EXPECT_GT(threadTicks.load(), 0);
    EXPECT_FALSE(idleRan.load());
    EXPECT_EQ(0, dispatched.load());
    EXPECT_FALSE(sawConnection.load());
    EXPECT_TRUE(view->HasDamage()) << "the library thread painted";
    EXPECT_TRUE(root->moves.empty()) << "the library thread dispatched an event";
    {
        CUILockScope lock;
        // The callback refers to this test's locals, so it must be gone before they are.
        VCtrl::CStaticTimer::UnregisterCallback(&quiet);
    }
    // The host's thread then gets what was waiting.
    Pump();
    EXPECT_EQ(1u, root->moves.size());
    EXPECT_FALSE(view->HasDamage());
}

// --- CLIPBOARD -------------------------------------------------------------

// Asks for CLIPBOARD as target on the other connection, with our side served
// by the stage's dispatch in between; the bytes, or nothing when refused.
bool OtherClientReads(Display* other, Atom target, std::string& text, Atom& type)
{
    // Both clients share this thread, so the reader has to call back into our side while it waits;
    // otherwise nobody would answer the request. The callback also runs when the library's
    // connection is already closed and another process serves the text.
    return selectiontest::OtherClientReads(
        other, "CLIPBOARD", target,
        [] {
            CUILockScope lock;
            VXConnection::Sync();
            CX11Stage::DispatchEvents();
            CX11Stage::Flush();
        },
        text, type);
}

TEST_F(X11Stage, AnotherClientReadsOurTextAsUtf8AndAsLatin1)
{
    AttachRoot();
    {
        CUILockScope lock;
        // An e acute, two bytes in UTF-8, and a euro sign, three bytes: the first exists in
        // Latin-1 and the second does not.
        ASSERT_TRUE(VXClipboard::SetText("caf\xc3\xa9 \xe2\x82\xac"));
    }
    EXPECT_TRUE(VXClipboard::OwnsText());
    std::string text;
    Atom type = None;
    ASSERT_TRUE(OtherClientReads(m_other, XInternAtom(m_other, "UTF8_STRING", False), text, type));
    EXPECT_EQ(XInternAtom(m_other, "UTF8_STRING", False), type);
    EXPECT_EQ("caf\xc3\xa9 \xe2\x82\xac", text);
    ASSERT_TRUE(OtherClientReads(m_other, XA_STRING, text, type));
    EXPECT_EQ(XA_STRING, type);
    // The e acute becomes the single byte E9. The euro sign has no Latin-1 code and turns into a
    // question mark.
    EXPECT_EQ("caf\xe9 ?", text);
    ASSERT_TRUE(OtherClientReads(m_other, XInternAtom(m_other, "TARGETS", False), text, type));
    EXPECT_EQ(XA_ATOM, type);
    // Three targets are on offer. The reader gets atoms as longs, so that is 24 bytes where a long
    // has eight.
    EXPECT_EQ(3 * sizeof(long), text.size());
    // What we do not offer is refused.
    EXPECT_FALSE(OtherClientReads(m_other, XInternAtom(m_other, "image/png", False), text, type));
    // And we read our own text without a round trip.
    CUILockScope lock;
    std::string ours;
    ASSERT_TRUE(VXClipboard::GetText(ours));
    EXPECT_EQ("caf\xc3\xa9 \xe2\x82\xac", ours);
}

TEST_F(X11Stage, MalformedRequestsAreRefusedOrIgnoredWithoutHarm)
{
    AttachRoot();
    Window owner = None;
    {
        CUILockScope lock;
        ASSERT_TRUE(VXClipboard::SetText("kept"));
        // The library's own window behind the selection, needed here to send it requests that no
        // well-behaved client would make.
        owner = XGetSelectionOwner(VXConnection::Get(), VXConnection::InternAtom("CLIPBOARD"));
    }
    const Atom clipboard = XInternAtom(m_other, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(m_other, "UTF8_STRING", False);
    struct Case
    {
        const char* name;
        Window requestor;
        Atom selection;
        Atom target;
        Atom property;
    };
    // Each row has one thing wrong with it. With no property the target can serve as the property
    // name, as old clients expect, so that row leaves out both.
    const Case cases[] = {
        {"no requestor", None, clipboard, utf8, XA_PRIMARY},
        {"a requestor that does not exist", 0x1ffff00, clipboard, utf8, XA_PRIMARY},
        {"another selection", m_parent, XA_PRIMARY, utf8, XA_PRIMARY},
        {"no property and no target", m_parent, clipboard, None, None},
        {"an unknown target", m_parent, clipboard, XA_INTEGER, XA_PRIMARY},
    };
    for (const Case& c : cases) {
        XEvent event = {};
        event.xselectionrequest.type = SelectionRequest;
        event.xselectionrequest.owner = owner;
        event.xselectionrequest.requestor = c.requestor;
        event.xselectionrequest.selection = c.selection;
        event.xselectionrequest.target = c.target;
        event.xselectionrequest.property = c.property;
        event.xselectionrequest.time = CurrentTime;
        // With an empty event mask the server delivers to the client that created the window,
        // whatever events it has selected.
        XSendEvent(m_other, owner, False, NoEventMask, &event);
        XSync(m_other, False);
        Pump();
        SCOPED_TRACE(c.name);
        // A bad request must not cost us the selection; after the loop a proper request checks
        // that the text is still served.
        EXPECT_TRUE(VXClipboard::OwnsText());
    }
    std::string text;
    Atom type = None;
    EXPECT_TRUE(OtherClientReads(m_other, utf8, text, type));
    EXPECT_EQ("kept", text);
}

// Owns CLIPBOARD with the text and serves it until killed: another process,
// since our read waits for the answer.
pid_t StartOwnerProcess(const std::string& text, Atom answerAs)
{
    // The cases below pass None for an owner of UTF-8 text and XA_STRING for one that offers
    // Latin-1 only.
    return selectiontest::StartOwnerProcess("CLIPBOARD", text, answerAs);
}

using selectiontest::StopProcess;

TEST_F(X11Stage, WeReadAnotherOwnersTextInUtf8)
{
    AttachRoot();
    struct Case
    {
        const char* name;
        std::string offered;
        Atom as;
        std::string expected;
    };
    // In Latin-1 the bytes FC and DF become C3 BC and C3 9F. A byte FF cannot occur in UTF-8 and
    // is replaced by U+FFFD, the bytes EF BF BD, with the letters around it kept.
    const Case cases[] = {
        {"UTF-8", "gr\xc3\xbc\xc3\x9f", None, "gr\xc3\xbc\xc3\x9f"},
        {"Latin-1 only", "gr\xfc\xdf", XA_STRING, "gr\xc3\xbc\xc3\x9f"},
        {"invalid UTF-8", "a\xff" "b", None, "a\xef\xbf\xbd" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t owner = StartOwnerProcess(c.offered, c.as);
        ASSERT_GT(owner, 0);
        std::string text;
        bool read = false;
        {
            CUILockScope lock;
            read = VXClipboard::GetText(text);
        }
        // Stopped before the checks, since a failed ASSERT leaves the test and the process would
        // live on as the clipboard's owner.
        StopProcess(owner);
        ASSERT_TRUE(read);
        EXPECT_EQ(c.expected, text);
        // Reading another client's text must not make us its owner.
        EXPECT_FALSE(VXClipboard::OwnsText());
    }
}

// A clipboard manager: owns CLIPBOARD_MANAGER; asked for SAVE_TARGETS it
// fetches CLIPBOARD as UTF-8 from its owner, answers, then owns CLIPBOARD
// itself and serves the text until killed.
pid_t StartManagerProcess()
{
    // Shared with the serving callback, which holds its own reference, so the text saved by one
    // request is still there for later ones.
    auto text = std::make_shared<std::string>();
    return selectiontest::StartClientProcess(
        [](Display* display, Window window) {
            XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False), window, CurrentTime);
        },
        [text](Display* display, Window window, const XSelectionRequestEvent& request) {
            const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
            const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
            const Atom saved = XInternAtom(display, "SAVED", False);
            if (request.selection == XInternAtom(display, "CLIPBOARD_MANAGER", False) &&
                request.target == XInternAtom(display, "SAVE_TARGETS", False)) {
                // The text is fetched before the request is answered: the answer tells the asking
                // client that it may go, and its text would go with it.
                XConvertSelection(display, clipboard, utf8, saved, window, CurrentTime);
                XEvent answer;
                do {
                    XNextEvent(display, &answer);
                } while (answer.type != SelectionNotify);
                Atom property = None;
                // None means the owner refused. The property then stays None, and the manager
                // passes the refusal on in its own answer.
                if (answer.xselection.property != None) {
                    Atom type = None;
                    int format = 0;
                    unsigned long count = 0, after = 0;
                    unsigned char* bytes = nullptr;
                    // The length counts units of four bytes, so up to 256 KiB are read; True
                    // deletes the property once it has been read to its end.
                    XGetWindowProperty(display, window, saved, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                                       &count, &after, &bytes);
                    if (bytes != nullptr) {
                        text->assign(reinterpret_cast<char*>(bytes), count);
                        XFree(bytes);
                    }
                    property = request.property;
                }
                selectiontest::Reply(display, request, property);
                XSetSelectionOwner(display, clipboard, window, CurrentTime);
            } else if (request.selection == clipboard && request.target == utf8) {
                // The data is in place on the requestor's window before the reply announces it.
                XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
                selectiontest::Reply(display, request, request.property);
            } else {
                selectiontest::Reply(display, request, None);
            }
        });
}

TEST_F(X11Stage, TextWeOwnGoesToAClipboardManagerWhenTheConnectionCloses)
{
    const Atom clipboard = XInternAtom(m_other, "CLIPBOARD", False);
    // Without a manager the text goes with the connection.
    AttachRoot();
    {
        CUILockScope lock;
        ASSERT_TRUE(VXClipboard::SetText("gone"));
        VXConnection::Shutdown();
    }
    XSync(m_other, False);
    // The server clears a selection when the window that owns it goes, and closing the connection
    // takes that window with it.
    EXPECT_EQ(static_cast<Window>(None), XGetSelectionOwner(m_other, clipboard));

    // Started only now, so that the first half ran without a manager from this test.
    const pid_t manager = StartManagerProcess();
    ASSERT_GT(manager, 0);
    AttachRoot();
    {
        CUILockScope lock;
        ASSERT_TRUE(VXClipboard::SetText("kept \xe2\x82\xac"));
        // Has to hand the text over before it closes, so our side must go on answering while the
        // manager fetches it.
        VXConnection::Shutdown();
    }
    EXPECT_FALSE(VXClipboard::OwnsText());
    std::string text;
    Atom type = None;
    // Our connection is closed by now, so the bytes can only come from the manager's copy.
    const bool read = OtherClientReads(m_other, XInternAtom(m_other, "UTF8_STRING", False), text, type);
    StopProcess(manager);
    ASSERT_TRUE(read);
    EXPECT_EQ("kept \xe2\x82\xac", text);
}

TEST_F(X11Stage, AnOwnerThatNeverAnswersGivesNothingAfterOneSecond)
{
    AttachRoot();
    // The other connection owns CLIPBOARD and never reads its events.
    const Window silent = XCreateSimpleWindow(m_other, DefaultRootWindow(m_other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_other, XInternAtom(m_other, "CLIPBOARD", False), silent, CurrentTime);
    XSync(m_other, False);
    // Filled beforehand to show that a failed read leaves the caller's string alone.
    std::string text = "untouched";
    const auto start = std::chrono::steady_clock::now();
    bool read = true;
    {
        CUILockScope lock;
        // This blocks the one thread that could serve m_other, so the request is sure to stay
        // unanswered.
        read = VXClipboard::GetText(text);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(read);
    EXPECT_EQ("untouched", text);
    // It waits its second, and then gives up rather than hanging.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    // The lower bound allows 10 ms for rounding between clocks; this one is wide, so that a busy
    // machine does not fail the test.
    EXPECT_LT(waited, std::chrono::minutes(1));
    XDestroyWindow(m_other, silent);
}

} // namespace

} // namespace X11StageTests_
