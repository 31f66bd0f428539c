// Drags out of a root view's window under Xvfb, driven by real pointer and
// key events (XTEST): an internal drag that leaves the window becomes an XDND
// file drag. Into a second root view (our own drop target) it drops the
// exported file; a target of another client that refuses, takes the drop
// without finishing or sees Escape, and the bare screen, each end the drag
// with nothing held and the editor as it was. The library's stop removes the
// exported files. Skipped without DISPLAY or XTEST.

#include "HomeSandbox.h"
#include "TimerTestSupport.h"
#include "X11OtherClient.h"

#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/ICtrlDragSource.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"
#include "VCtrl/linux/XdndSource.h"

#include "application/VMouse.h"
#include "application/VXConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Drives real drags over two X connections: m_other injects input through XTEST and owns the
// parent windows and the foreign target, while the library's own connection carries the root
// views. The input helpers post an event, sync it and pump the stage; RunUntil pumps until a
// condition holds. A test drags out with DragOutTo, waits for the target to react, releases the
// button and calls ExpectEndedCleanly, whose own click changes the counters. Roots must go before
// the library stops, and the sandbox home goes last.
extern "C" const char* __tsan_default_suppressions()
{
    // ThreadSanitizer asks this hook for its suppressions, one kind:pattern entry to a line. The
    // race entries mute data-race reports from the named libraries, the deadlock entry lock-order
    // reports from cairo.
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

namespace xdndsourcetest {

using VApplication::VXConnection;
using VCtrl::CDragMapper;
using VCtrl::Ctrl;
using VCtrl::CtrlRootVstGui;
using VCtrl::CUILockScope;
using VCtrl::CX11Stage;
using VCtrl::ICtrlDragSource;
using VCtrl::NativeRootViewX11;

// A name that needs every kind of escape in a URI.
const char kFileName[] = "kick 100% \xC3\xA9's.txt";
const char kObjectText[] = "an exported object\n";

// Starts a drag of its object at every press, as a list line does.
class DragOrigin : public Ctrl, public ICtrlDragSource
{
public:
    // The drag starts at the press itself, without waiting for movement, so a plain click starts
    // one too, which then ends in DragAborted. ExpectEndedCleanly counts on that.
    bool OnMouseLButtonDown(const SPoint&, int) override
    {
        ++presses;
        root->StartDragFromSourceWithObject(this, object.Get());
        return true;
    }
    Ctrl* GetCtrl() override { return this; }
    VApplication::VMouseCursor* GetDragCursor(const ICtrlDragSource*, const VObject*) override
    {
        return VApplication::VMouseCursor::SystemCursor(VApplication::VMouseCursor::kArrowCursor);
    }
    void DragEnded(const VObject*) override { ++ended; }
    void DragAborted(const VObject*) override { ++aborted; }

    CtrlRootVstGui* root = nullptr;
    VObjectRef<VString> object{new VString(kObjectText), true};
    int presses = 0;
    int ended = 0;
    int aborted = 0;
};

// Writes the dragged string into the library's export folder.
class FileExporter : public VCtrl::IFileExportMapper
{
public:
    // An empty return value stands for failure: no export folder, or a stream in error. The path
    // member is set before the file is opened, so it names the attempted file even when the write
    // fails. The cast relies on SetUp registering this mapper for VString's class.
    VString CreateFileFromObject(ICtrlDragSource*, VObject* object, int32_t*) override
    {
        const VString folder = CDragMapper::GetExportFolder();
        if (folder.IsEmpty())
            return VString();
        path = std::string(folder.Buffer()) + "/" + kFileName;
        std::ofstream file(path, std::ios::binary);
        file << static_cast<VString*>(object)->Buffer();
        return file ? VString(path.c_str()) : VString();
    }
    std::string path;
};

// Takes dropped strings (the import mapper makes them from the file names).
class DropCatcher : public Ctrl
{
public:
    bool CanAcceptDraggedObject(const ICtrlDragSource*, const VObject* object) override
    {
        return object != nullptr && object->IsKindOfClass(VString::TheClass());
    }
    bool DragEnter(const ICtrlDragSource*, const VObject*, const SPoint&, int) override
    {
        ++enters;
        return true;
    }
    // Copies the text, so nothing here depends on the object after the drop. What arrives is the
    // file's path, not its contents.
    bool OnDroppedObject(const SPoint&, int, VObject* object, ICtrlDragSource*) override
    {
        dropped.push_back(static_cast<VString*>(object)->Buffer());
        return true;
    }
    int enters = 0;
    std::vector<std::string> dropped;
};

// An XDND target of another client: answers positions with the status a
// case asks for, fetches the data as a target does and records the messages.
struct ForeignTarget
{
    Display* display = nullptr;
    Window window = None;
    bool accepts = false;
    bool finishes = false;
    std::vector<std::string> messages;
    std::string uriList;
    long enterVersion = 0;
    Atom enterType = None;

    Atom AtomOf(const char* name) { return XInternAtom(display, name, False); }

    // The first data word carries the target's own window, which tells the source who answers.
    // With an empty event mask the server delivers to the client that created the source window,
    // whatever it selected.
    void Send(Window source, const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = source;
        event.xclient.message_type = AtomOf(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, source, False, NoEventMask, &event);
    }

    // Drains the queue without blocking, since XNextEvent is reached only while XPending reports
    // events. The drag source handles the answers in a later round of Pump.
    void Serve()
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // A property of None means the owner did not convert. Such an event falls to the type
            // check below and is skipped, and uriList stays empty, so a later position asks again.
            if (event.type == SelectionNotify && event.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // The length counts 32-bit units, so up to 4096 * 4 = 16384 bytes are read. True
                // deletes the property once it has been read to its end.
                XGetWindowProperty(display, window, event.xselection.property, 0, 4096, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data);
                if (data != nullptr) {
                    uriList.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
                continue;
            }
            if (event.type != ClientMessage || event.xclient.window != window)
                continue;
            const char* name = XGetAtomName(display, event.xclient.message_type);
            const std::string type = name != nullptr ? name : "";
            if (name != nullptr)
                XFree(const_cast<char*>(name));
            const Window source = static_cast<Window>(event.xclient.data.l[0]);
            messages.push_back(type);
            if (type == "XdndEnter") {
                // The version sits in the top byte of the word: 5 << 24 is 0x05000000, and the
                // shift and mask give 5 back.
                enterVersion = (event.xclient.data.l[1] >> 24) & 0xFF;
                enterType = static_cast<Atom>(event.xclient.data.l[2]);
            } else if (type == "XdndPosition") {
                // The data comes later, as a SelectionNotify, so positions that arrive before it
                // ask again. The request carries the position's own timestamp.
                if (uriList.empty())
                    XConvertSelection(display, AtomOf("XdndSelection"), AtomOf("text/uri-list"), AtomOf("XDND_DATA"),
                                      window, static_cast<Time>(event.xclient.data.l[3]));
                // A refusal is answered too, with no action. The rectangle words stay zero, so no
                // area is named in which moves need not be reported.
                Send(source, "XdndStatus", accepts ? 1 : 0, 0, 0,
                     accepts ? static_cast<long>(AtomOf("XdndActionCopy")) : 0);
            } else if (type == "XdndDrop" && finishes) {
                // Without finishes nothing follows the drop, and the source has to end through its
                // time-out.
                Send(source, "XdndFinished", 1, static_cast<long>(AtomOf("XdndActionCopy")));
            }
            XFlush(display);
        }
    }

    int Count(const char* type) const
    {
        int count = 0;
        for (const std::string& message : messages)
            count += message == type ? 1 : 0;
        return count;
    }
};

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The URI of the path as the uri-list should carry it.
std::string ExpectedUri(const std::string& path)
{
    // The path is absolute, so its own slash follows the empty host part. kFileName becomes
    // kick%20100%25%20%C3%A9%27s.txt: the two UTF-8 bytes of the accented letter are escaped one
    // by one.
    std::string uri = "file://";
    for (const char c : path) {
        // Unsigned first: isalnum has no defined result for a negative char, and a sign-extended
        // 0xC3 would be formatted as FFFFFFC3 instead of C3.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri.push_back(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

class XdndSourceX11 : public timertest::TimerTest
{
protected:
    // Screen places of the two windows (and of the other client's target).
    static constexpr int kSourceX = 20, kSourceY = 20;
    // The windows do not touch: the source covers x 20 to 219, the drop target x 420 to 619, and
    // the foreign target lies below that one, from y 300. The gap lets a drag leave the source
    // over bare screen before it enters a target.
    static constexpr int kTargetX = 420, kTargetY = 20;
    static constexpr int kForeignX = 420, kForeignY = 300;
    static constexpr int kWidth = 200, kHeight = 150;

    // A skip leaves m_other null, and TearDown, which runs after a skip too, takes that as its
    // sign to do nothing. So the display is closed and cleared before the XTEST skip.
    void SetUp() override
    {
        std::string whyNot;
        m_other = x11test::OpenOtherClient(&whyNot);
        if (m_other == nullptr)
            GTEST_SKIP() << whyNot;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_other, &eventBase, &errorBase, &major, &minor)) {
            XCloseDisplay(m_other);
            m_other = nullptr;
            GTEST_SKIP() << "the server has no XTEST";
        }
        // The sandbox home is in place before the library starts, so that exports land under its
        // cache folder, as the first test checks.
        m_home.reset(new sandbox::HomeSandbox());
        timertest::TimerTest::SetUp();
        VCtrl::InitializeLibrary();
        m_libraryStarted = true;
        CX11Stage::SetManualMode(true);
        VCtrl::XdndSource::SetFinishTimeoutForTesting(0);

        m_sourceParent = MakeParent(kSourceX, kSourceY);
        m_targetParent = MakeParent(kTargetX, kTargetY);
        CUILockScope lock;
        m_source = Attach(m_sourceParent);
        m_origin = new DragOrigin();
        m_origin->root = m_source;
        // Init ties the control to its parent, and the Release after it gives up the creating
        // reference. From then on m_origin is a borrowed pointer that depends on the tree, and
        // DestroyRoots does not clear it. The same goes for m_catcher.
        m_origin->Init(0, SRect(0, 0, kWidth, kHeight), m_source, nullptr);
        m_origin->Release();
        m_source->GetDragMapper()->AddGlobalExportMapper(&m_exporter, VString::TheClass());

        m_target = Attach(m_targetParent);
        m_catcher = new DropCatcher();
        m_catcher->Init(0, SRect(0, 0, kWidth, kHeight), m_target, nullptr);
        m_catcher->Release();
        // The extension picks the mapper: kFileName ends in .txt, so the dropped file reaches
        // DropCatcher as a string.
        m_target->GetDragMapper()->AddGlobalImportMapper(&VCtrl::CStringDragMapper::ms_stringMapper, "txt");
    }

    void TearDown() override
    {
        if (m_other == nullptr)
            return;
        VCtrl::XdndSource::SetFinishTimeoutForTesting(0);
        // A failed assertion can leave button 1 pressed on the server, where it would outlast this
        // test and disturb the next.
        XTestFakeButtonEvent(m_other, 1, False, CurrentTime);
        XSync(m_other, False);
        // The roots close their windows while the library still runs and before the parents go,
        // because destroying an X window destroys its children with it.
        DestroyRoots();
        if (m_libraryStarted)
            VCtrl::UninitializeLibrary();
        CX11Stage::SetManualMode(false);
        if (m_foreign.window != None)
            XDestroyWindow(m_other, m_foreign.window);
        XDestroyWindow(m_other, m_sourceParent);
        XDestroyWindow(m_other, m_targetParent);
        XCloseDisplay(m_other);
        timertest::TimerTest::TearDown();
        m_home.reset();
    }

    Window MakeParent(int x, int y)
    {
        XSetWindowAttributes attributes = {};
        // Override-redirect keeps a window manager from moving or decorating the window, so the
        // fixed screen coordinates hold.
        attributes.override_redirect = True;
        const Window window = XCreateWindow(m_other, DefaultRootWindow(m_other), x, y, kWidth, kHeight, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                            &attributes);
        XMapWindow(m_other, window);
        // The library uses another connection, so the window must exist on the server before its
        // id is handed over.
        XSync(m_other, False);
        return window;
    }

    CtrlRootVstGui* Attach(Window parent)
    {
        m_roots.emplace_back(new CtrlRootVstGui(SRect(0, 0, kWidth, kHeight)), true);
        CtrlRootVstGui* root = static_cast<CtrlRootVstGui*>(m_roots.back().Get());
        root->GCreateWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), 0, 0, kWidth, kHeight);
        return root;
    }

    void DestroyRoots()
    {
        CUILockScope lock;
        // The windows are closed while the references still hold the roots. A second call finds an
        // empty list, so a test may call this ahead of TearDown. SourceView and DraggingOut must
        // not be called afterwards, since m_source is then null.
        for (auto& root : m_roots)
            static_cast<CtrlRootVstGui*>(root.Get())->GDestroyWindow();
        m_roots.clear();
        m_source = nullptr;
        m_target = nullptr;
    }

    // A target window of the other client, announcing XDND version 5.
    void MakeForeignTarget(bool accepts, bool finishes)
    {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        m_foreign.display = m_other;
        m_foreign.accepts = accepts;
        m_foreign.finishes = finishes;
        m_foreign.window = XCreateWindow(m_other, DefaultRootWindow(m_other), kForeignX, kForeignY, kWidth, kHeight,
                                         0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                         &attributes);
        // Xlib takes format-32 data as an array of long, even where long has 64 bits, so this must
        // not be an int.
        const long version = 5;
        XChangeProperty(m_other, m_foreign.window, XInternAtom(m_other, "XdndAware", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(m_other, m_foreign.window);
        XSync(m_other, False);
    }

    // The stage's parts as a manual-mode test runs them, and the other
    // client's target.
    void Pump()
    {
        {
            // Flush comes last, so that messages sent while dispatching are on their way before
            // the other client syncs and serves them. Its answers wait for the next Pump.
            CUILockScope lock;
            VXConnection::Sync();
            CX11Stage::DispatchEvents();
            CX11Stage::PaintWindows();
            CX11Stage::Flush();
        }
        XSync(m_other, False);
        if (m_foreign.window != None)
            m_foreign.Serve();
    }

    // The limit only stops a hang.
    bool RunUntil(const std::function<bool()>& condition, int milliseconds = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void Settle()
    {
        // Several rounds, because a protocol step needs an answer from the other side, and
        // handling that answer takes a further Pump.
        for (int i = 0; i < 5; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_other, DefaultScreen(m_other), x, y, CurrentTime);
        XSync(m_other, False);
        Settle();
    }

    void Button(bool press)
    {
        XTestFakeButtonEvent(m_other, 1, press ? True : False, CurrentTime);
        XSync(m_other, False);
        Settle();
    }

    void Key(KeySym keysym)
    {
        // XTEST takes keycodes, so the keysym goes through the keymap first. Press and release are
        // both posted before the stage is pumped.
        const KeyCode code = XKeysymToKeycode(m_other, keysym);
        XTestFakeKeyEvent(m_other, code, True, CurrentTime);
        XTestFakeKeyEvent(m_other, code, False, CurrentTime);
        XSync(m_other, False);
        Settle();
    }

    NativeRootViewX11* SourceView() { return dynamic_cast<NativeRootViewX11*>(m_source->GetNativeView()); }

    bool DraggingOut()
    {
        CUILockScope lock;
        return SourceView() != nullptr && SourceView()->IsDraggingOut();
    }

    // Presses on the source, moves past the drag threshold inside it, then
    // out of the window and on to the point.
    void DragOutTo(int x, int y)
    {
        // The press is at (120, 95). The first move goes 30 pixels right, still inside, and the
        // next reaches x 260, 40 pixels beyond the edge at 220.
        MoveTo(kSourceX + 100, kSourceY + 75);
        Button(true);
        MoveTo(kSourceX + 130, kSourceY + 75);
        MoveTo(kSourceX + kWidth + 40, kSourceY + 75);
        ASSERT_TRUE(RunUntil([&] { return DraggingOut(); })) << "the drag did not leave the window";
        MoveTo(x, y);
        MoveTo(x + 5, y + 5);
    }

    // Nothing is held once a drag out has ended: the pointer and keyboard
    // grabs, the drag's selection; the source's tree takes clicks again.
    void ExpectEndedCleanly()
    {
        EXPECT_TRUE(RunUntil([&] { return !DraggingOut(); })) << "the drag never ended (waiting for a time-out?)";
        // The server refuses this grab while another client holds the pointer, so success proves
        // that the drag let go. It is undone at once, or the click below would go to this grab and
        // not to the source.
        EXPECT_EQ(GrabSuccess, XGrabPointer(m_other, DefaultRootWindow(m_other), False, ButtonPressMask,
                                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime))
            << "the pointer is still grabbed";
        XUngrabPointer(m_other, CurrentTime);
        EXPECT_EQ(GrabSuccess, XGrabKeyboard(m_other, DefaultRootWindow(m_other), False, GrabModeAsync,
                                             GrabModeAsync, CurrentTime))
            << "the keyboard is still grabbed";
        XUngrabKeyboard(m_other, CurrentTime);
        EXPECT_EQ(static_cast<Window>(None), XGetSelectionOwner(m_other, XInternAtom(m_other, "XdndSelection", False)));
        {
            CUILockScope lock;
            EXPECT_FALSE(m_source->GetDragMapper()->IsActive());
            EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
            EXPECT_STREQ(kObjectText, m_origin->object->Buffer());
        }
        // A click on the source reaches its control as before (and ends as
        // a click: the drag it starts is aborted).
        m_abortedBeforeClick = m_origin->aborted;
        // The click starts and aborts a drag of its own, so the abort count was saved first. Tests
        // compare m_abortedBeforeClick, not the live counter.
        const int presses = m_origin->presses;
        MoveTo(kSourceX + 50, kSourceY + 50);
        Button(true);
        Button(false);
        EXPECT_EQ(presses + 1, m_origin->presses);
        EXPECT_EQ(m_abortedBeforeClick + 1, m_origin->aborted);
    }

    Display* m_other = nullptr;
    std::unique_ptr<sandbox::HomeSandbox> m_home;
    bool m_libraryStarted = false;
    int m_abortedBeforeClick = 0;
    Window m_sourceParent = None;
    Window m_targetParent = None;
    std::vector<VObjectRef<Ctrl>> m_roots;
    CtrlRootVstGui* m_source = nullptr;
    CtrlRootVstGui* m_target = nullptr;
    DragOrigin* m_origin = nullptr;
    DropCatcher* m_catcher = nullptr;
    FileExporter m_exporter;
    ForeignTarget m_foreign;
};

TEST_F(XdndSourceX11, ADragOutDropsTheExportedFileIntoTheOtherWindowAndTheLibrarysStopRemovesIt)
{
    DragOutTo(kTargetX + 100, kTargetY + 75);
    // The release must wait until the target has taken the drag, or there would be nothing to drop
    // on.
    ASSERT_TRUE(RunUntil([&] { return m_catcher->enters > 0; })) << "the other window never took the drag";
    Button(false);
    ASSERT_TRUE(RunUntil([&] { return !m_catcher->dropped.empty() && !DraggingOut(); }));

    ASSERT_EQ(1u, m_catcher->dropped.size());
    const std::string path = m_catcher->dropped[0];
    EXPECT_EQ(m_exporter.path, path);
    EXPECT_EQ(kObjectText, Contents(path));
    const std::string cache = m_home->CacheHome() + "/";
    // With position 0, rfind can match at the start alone, so a result of 0 means that the path
    // begins with the cache folder.
    EXPECT_EQ(0u, path.rfind(cache, 0)) << path << " is not in the user's cache folder";
    struct stat folder;
    ASSERT_EQ(0, ::stat(path.substr(0, path.rfind('/')).c_str(), &folder));
    EXPECT_EQ(0700u, folder.st_mode & 0777u);
    // Needs the live source root, so it runs before DestroyRoots. Its click ends in an abort,
    // which leaves the ended counter at 1.
    ExpectEndedCleanly();
    EXPECT_EQ(1, m_origin->ended);
    EXPECT_EQ(0, m_abortedBeforeClick);

    DestroyRoots();
    VCtrl::UninitializeLibrary();
    // Keeps TearDown from stopping the library a second time.
    m_libraryStarted = false;
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path.substr(0, path.rfind('/'))));
}

struct ForeignCase
{
    const char* name;
    bool accepts;
    bool finishes;
    bool escape;
    bool dropped;
};

TEST_F(XdndSourceX11, ATargetOfAnotherClientSeesTheProtocolAndWhatItRefusesChangesNothing)
{
    const ForeignCase cases[] = {
        {"refusing target", false, false, false, false},
        {"Escape over an accepting target", true, true, true, false},
        {"accepting target that finishes", true, true, false, true},
        {"accepting target that never finishes", true, false, false, true},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The assignment below forgets the window's id, so the last case's window is destroyed
        // first. The fresh target also empties the message log and uriList, so the counts further
        // down belong to this case.
        if (m_foreign.window != None)
            XDestroyWindow(m_other, m_foreign.window);
        m_foreign = ForeignTarget();
        MakeForeignTarget(c.accepts, c.finishes);
        // Past every wait of the test: a finished drop that waited for it
        // never ends in time.
        VCtrl::XdndSource::SetFinishTimeoutForTesting(c.finishes ? 10 * 60 * 1000 : 300);
        // One fixture serves all cases and its counters run on, so each case compares against its
        // own start.
        const int ended = m_origin->ended;
        const int aborted = m_origin->aborted;

        DragOutTo(kForeignX + 100, kForeignY + 75);
        ASSERT_TRUE(RunUntil([&] { return m_foreign.Count("XdndPosition") > 0 && !m_foreign.uriList.empty(); }));
        EXPECT_EQ(5, m_foreign.enterVersion);
        EXPECT_EQ(XInternAtom(m_other, "text/uri-list", False), m_foreign.enterType);
        EXPECT_EQ(ExpectedUri(m_exporter.path) + "\r\n", m_foreign.uriList);
        EXPECT_EQ(kObjectText, Contents(m_exporter.path));
        // Escape comes while the button is still down; the release after it must not turn into a
        // drop.
        if (c.escape)
            Key(XK_Escape);
        Button(false);
        ExpectEndedCleanly();
        EXPECT_EQ(c.dropped ? 1 : 0, m_foreign.Count("XdndDrop"));
        EXPECT_EQ(c.dropped ? 0 : 1, m_foreign.Count("XdndLeave"));
        EXPECT_EQ(1, m_foreign.Count("XdndEnter"));
        // A drag that left the window reports DragEnded even when it was refused or escaped, and
        // the abort count does not move.
        EXPECT_EQ(ended + 1, m_origin->ended);
        EXPECT_EQ(aborted, m_abortedBeforeClick);
        EXPECT_TRUE(m_catcher->dropped.empty());
    }
}

TEST_F(XdndSourceX11, ADragReleasedOverTheBareScreenEndsCleanly)
{
    // The pointer stops at (80, 370) and then (85, 375): below the source, which ends at y 170,
    // and left of the targets, which start at x 420.
    DragOutTo(kSourceX + 60, kSourceY + kHeight + 200);
    Button(false);
    ExpectEndedCleanly();
    EXPECT_EQ(1, m_origin->ended);
    EXPECT_EQ(0, m_abortedBeforeClick);
    EXPECT_EQ(0, m_catcher->enters);
    EXPECT_TRUE(m_catcher->dropped.empty());
}

} // namespace xdndsourcetest
