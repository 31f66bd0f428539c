/*
 * Shows a skin in an X11 window of its own, lets it run for a number of timer passes and can save
 * its pixels as PNG. Main parses the arguments, then opens and runs a SkinViewer. Open starts the
 * libraries, reads the skin into a root control, makes the window and registers a timer callback.
 * From then on each Turn waits for X input or a timeout and leaves the work to CX11Stage::Idle.
 * The callback counts the passes, and the waiting loops go by that count. Close takes everything
 * down again and is also called by the destructor.
 */
#include "SkinView.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/IGraphicsContext.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/VApplication.h"
#include "application/VXConnection.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VFoundationLibrary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using VApplication::VXConnection;
using VCtrl::CUILockScope;
using VCtrl::CX11Stage;

namespace skinview {

// ---------------------------------------------------------------------------
// Arguments

namespace {

// Accepts a whole decimal number from 0 to 100000. Empty text leaves end at text, "12a" leaves it
// at the a, and both are refused, as is "-1". An overflowing number comes back from strtol as the
// largest long and fails the upper limit. On refusal value is left as it was.
bool ParseInt(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 100000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits at the first x, so "640x480" gives 640 and 480, and a second x fails as trailing text of
// the height. Each side must be from 1 to 8192. The width may already be written when the height
// is refused, so the outputs count only when the result is true.
bool ParseSize(const char* text, int& width, int& height)
{
    const char* x = std::strchr(text, 'x');
    if (x == nullptr)
        return false;
    const std::string first(text, x);
    return ParseInt(first.c_str(), width) && ParseInt(x + 1, height) && width > 0 && height > 0 && width <= 8192 &&
           height <= 8192;
}

} // namespace

bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    // Starts at 1 to pass over the program's name. An option with a value moves i on by one more,
    // so its value is not taken for the skin.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--size") {
            // hasValue is tested first, so ++i cannot step past the last argument.
            if (!hasValue || !ParseSize(argv[++i], options.width, options.height)) {
                error = "--size wants WxH";
                return false;
            }
        } else if (argument == "--passes") {
            if (!hasValue || !ParseInt(argv[++i], options.passes)) {
                error = "--passes wants a count";
                return false;
            }
        } else if (argument == "--shot") {
            if (!hasValue) {
                error = "--shot wants a file";
                return false;
            }
            // Taken as it stands, even when it begins with a dash.
            options.shot = argv[++i];
        } else if (!argument.empty() && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else if (options.skin.empty()) {
            options.skin = argument;
        } else {
            error = "one skin only";
            return false;
        }
    }
    if (options.skin.empty()) {
        error = "no skin named";
        return false;
    }
    // Without a count the run would last until the window is closed and the shot would wait for
    // that. An explicit "--passes 0" is not negative and stays 0.
    if (!options.shot.empty() && options.passes < 0)
        options.passes = 10;
    return true;
}

// ---------------------------------------------------------------------------
// The recording control

V_DEFINE_CLASS(SkinViewProbe, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SkinViewProbe)

SkinViewProbe::SkinViewProbe() : Ctrl(TheClass(), nullptr) {}

// The list is made at its first use and shared by all probes in the process, so it outlives the
// viewer and keeps old records until someone clears it.
std::vector<std::string>& SkinViewProbe::Log()
{
    static std::vector<std::string> log;
    return log;
}

// A record has three numbers in every case, with 0 for those not needed: key 65 without modifiers
// on probeB gives "probeB: key 65 0 0". Text past 159 characters is cut.
void SkinViewProbe::Record(const char* what, int a, int b, int c)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s: %s %d %d %d", GetName().Buffer(), what, a, b, c);
    Log().push_back(line);
}

bool SkinViewProbe::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    Record("down", point.m_x, point.m_y, modifiers);
    SetFocusCtrl(this);
    // Draw picks its fill by this flag, so each change of it is followed by Invalidate.
    m_bPressed = true;
    Invalidate();
    return true;
}

bool SkinViewProbe::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    Record("up", point.m_x, point.m_y, modifiers);
    m_bPressed = false;
    Invalidate();
    return true;
}

// Only records: the right button changes neither the focus nor the pressed state.
bool SkinViewProbe::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    Record("rdown", point.m_x, point.m_y, modifiers);
    return true;
}

bool SkinViewProbe::OnKeyDown(int key, int modifiers)
{
    Record("key", key, modifiers, 0);
    return true;
}

bool SkinViewProbe::OnKeyUp(int key, int modifiers)
{
    Record("keyup", key, modifiers, 0);
    return true;
}

void SkinViewProbe::Draw(VCtrl::IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    // The fill comes first because the frame and the diagonal are drawn over it. The fill shows
    // the pressed state, the frame's colour the focus.
    context.DrawRectSolid(0, 0, width, height, m_bPressed ? SColour(230, 120, 20) : SColour(250, 190, 60));
    context.DrawRect(0, 0, width, height, IsFocused() ? SColour(255, 255, 255) : SColour(20, 20, 20),
                     VCtrl::eLineSolid, 2.0f);
    // A diagonal shows which way up the picture is.
    context.DrawLine(2, 2, width - 3, height - 3, SColour(20, 20, 20), VCtrl::eLineSolid, 1.0f);
}

// ---------------------------------------------------------------------------
// The viewer

namespace {

// Counts passes and, as an editor's tick does, hands the root's pending
// invalidations to the window, so changes made by timers show without input.
class PassCounter : public VCtrl::CAutoTimerCallback
{
public:
    void ATC_Tick() override
    {
        ++passes;
        // Null until Open has made the root, and again once Close has begun to take it down.
        if (root != nullptr)
            root->ExtIdle();
    }
    int passes = 0;
    VCtrl::CtrlRootVstGui* root = nullptr;
};

} // namespace

namespace {

// A skin read with each image it names looked for beside the skin, then
// among the images the build draws. A name found in neither is left to the
// library, which says it cannot load it.
class SkinFile : public VXMLFile
{
public:
    explicit SkinFile(const std::filesystem::path& skinFolder) : m_skinFolder(skinFolder) {}

    // Tries the two folders in order and returns with the first file that loads. A file that
    // exists but does not load is passed over like a missing one. Empty and absolute names go
    // straight to the base class, as there is nothing to look up beside the skin.
    bool ReadImageAttribute(const char* name, VImage*& image) override
    {
        const char* text = nullptr;
        if (!ReadAttribute(name, text))
            return false;
        const std::filesystem::path named = text != nullptr ? text : "";
        if (named.empty() || named.is_absolute())
            return VXMLFile::ReadImageAttribute(name, image);
        for (const std::filesystem::path& folder : {m_skinFolder, std::filesystem::path(GeneratedImageFolder())}) {
            std::error_code failed;
            const std::filesystem::path path = folder / named;
            // An empty folder would leave a path relative to the working directory, so it is
            // skipped. The error_code keeps the check from throwing; a failure counts as not
            // found.
            if (folder.empty() || !std::filesystem::is_regular_file(path, failed))
                continue;
            if (VImage* loaded = VImage::ImageFromFile(path.c_str())) {
                // The old image is released only when a new one is at hand, so the fallback below
                // still gets the caller's image untouched.
                if (image != nullptr)
                    image->Release();
                image = loaded;
                return true;
            }
        }
        return VXMLFile::ReadImageAttribute(name, image);
    }

private:
    std::filesystem::path m_skinFolder;
};

} // namespace

// Holds what lives between Open and Close and is itself the sink for the window's X events. The
// started, counting and window fields tell Close how far Open came, so that it takes down only
// what was set up.
struct SkinViewer::State : public VApplication::IXWindowSink
{
    Display* display = nullptr;
    // The connection's generation when it was acquired; Close hands it back to ReleaseConnection.
    uint32_t generation = 0;
    Window window = None;
    Atom deleteWindow = None;
    // Once set, Turn and Shot refuse to work and the loops built on Turn come to an end.
    bool closed = false;
    int width = 0;
    int height = 0;
    VObjectRef<VCtrl::CtrlRootVstGui> root;
    PassCounter counter;
    bool counting = false;
    bool started = false;

    void HandleXEvent(XEvent& event) override
    {
        // A request to close comes as a client message with the protocol's atom in the first data
        // word. DestroyNotify instead reports a window that is already gone.
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            closed = true;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
            closed = true;
    }
    void ConnectionClosing(Display*) override { closed = true; }
};

SkinViewer::SkinViewer() : m_state(new State()) {}

SkinViewer::~SkinViewer()
{
    Close();
    delete m_state;
}

// On failure error holds the reason, and whatever was set up stays until Close or the destructor.
// A second call before Close is refused, also after a failed one.
bool SkinViewer::Open(const Options& options, std::string& error)
{
    State& state = *m_state;
    if (state.started) {
        error = "already open";
        return false;
    }
    // The libraries in the plug-in's order; Close stops them again.
    VFoundation::InitializeLibrary();
    VApplication::InitializeLibrary();
    VCtrl::InitializeLibrary();
    // Set before the steps that can fail, so that Close stops the libraries after a failed Open
    // too.
    state.started = true;
    // Called before the skin is read, so that the probe's class exists when a skin names it.
    SkinViewProbe::TheClass();
    // Held to the end of Open, so that no GUI pass sees the root, window and callback half set up.
    CUILockScope lock;
    state.root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 100, 100)), true);
    state.counter.root = state.root.Get();
    std::error_code failed;
    // Made absolute because a bare "a.skin" has an empty parent path, which would leave no folder
    // to look for images in.
    const std::filesystem::path skin = std::filesystem::absolute(options.skin, failed);
    VObjectRef<VXMLFile> file(new SkinFile(skin.parent_path()), true);
    // A failed step skips the ones after it, while CloseFile runs in either case.
    const bool read = !failed && file->OpenFileForRead(skin.c_str(), "root") &&
                      state.root->InitializeSkinFromXMLDefinitionFile(file.Get());
    file->CloseFile();
    if (!read) {
        error = "cannot read the skin " + options.skin;
        return false;
    }
    // A size of 0 means none was given; the root has the skin's own size only after the skin has
    // been read, so this cannot come earlier.
    state.width = options.width > 0 ? options.width : state.root->Width();
    state.height = options.height > 0 ? options.height : state.root->Height();

    state.display = CX11Stage::AcquireConnection();
    if (state.display == nullptr) {
        error = "no X display";
        return false;
    }
    state.generation = VXConnection::Generation();
    Display* display = state.display;
    XSetWindowAttributes attributes = {};
    // This mask brings DestroyNotify to the sink; client messages arrive without any mask.
    attributes.event_mask = StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    state.window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(state.width),
                                 static_cast<unsigned>(state.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask | CWBackPixel, &attributes);
    XStoreName(display, state.window, "skinview");
    state.deleteWindow = VXConnection::InternAtom("WM_DELETE_WINDOW");
    // Without this protocol a window manager may cut the whole connection when the user closes the
    // window, instead of sending a message.
    XSetWMProtocols(display, state.window, &state.deleteWindow, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        // A fixed size, as the editor's window has.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = state.width;
        hints->min_height = hints->max_height = state.height;
        XSetWMNormalHints(display, state.window, hints);
        XFree(hints);
    }
    // Registered before the window is mapped, so that the sink misses none of its events.
    VXConnection::RegisterWindow(state.window, &state);
    XMapWindow(display, state.window);
    // The pointer argument carries the window's id itself, not the address of a variable that
    // holds it.
    state.root->GCreateWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(state.window)), 0, 0, state.width,
                              state.height);
    if (state.root->GetNativeView() == nullptr) {
        error = "the root view could not be made";
        return false;
    }
    VCtrl::CStaticTimer::RegisterCallback(&state.counter);
    state.counting = true;
    // Waits until the server has handled the requests, so another connection can already find the
    // window when Open returns.
    XSync(display, False);
    return true;
}

bool SkinViewer::Turn(int maxWaitMs)
{
    State& state = *m_state;
    if (state.closed || state.display == nullptr)
        return false;
    const int fd = VXConnection::FileDescriptor();
    bool queued = false;
    {
        // The lock covers only the look at the queue and is let go before the wait, so other
        // threads are not held up by a sleeping viewer.
        CUILockScope lock;
        queued = VXConnection::Get() != nullptr && XPending(VXConnection::Get()) > 0;
    }
    // Events that Xlib has already read no longer make the socket readable, so a poll now would
    // sleep with work at hand.
    if (!queued && fd >= 0) {
        pollfd descriptor = {fd, POLLIN, 0};
        ::poll(&descriptor, 1, maxWaitMs);
    }
    // Runs after a timeout as well, since timers and painting are due without any input.
    CX11Stage::Idle();
    // Looked at again, because the pass just run may have delivered the close.
    return !state.closed;
}

void SkinViewer::Sync()
{
    CUILockScope lock;
    VXConnection::Sync();
}

int SkinViewer::Passes() const
{
    return m_state->counter.passes;
}

// The condition is tested before the first turn, so one that already holds costs no wait. It is
// tested once more at the deadline or after a close, since the last turn may have fulfilled it.
// Turns are kept to 10 ms so that the condition is looked at often.
bool SkinViewer::RunUntil(const std::function<bool()>& condition, int seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp || !Turn(10))
            return condition();
    }
    return true;
}

bool SkinViewer::OpenPainted(const std::string& skin, std::string& error)
{
    Options options;
    options.skin = skin;
    if (!Open(options, error))
        return false;
    RunUntil([this] { return Passes() >= 2; });
    return true;
}

void SkinViewer::RunPasses(int passes)
{
    // Counted from now: with 7 passes already run, RunPasses(3) turns until 10.
    const int until = Passes() + passes;
    RunUntil([&] { return Passes() >= until; });
}

bool SkinViewer::Shot(const std::string& path, std::string& error)
{
    State& state = *m_state;
    CUILockScope lock;
    Display* display = VXConnection::Get();
    if (display == nullptr || state.closed) {
        error = "no window";
        return false;
    }
    // Lets the drawing sent so far reach the window, and errors of earlier requests arrive before
    // the count is taken below.
    XSync(display, False);
    const uint64_t errors = VXConnection::ErrorCount();
    XImage* image = XGetImage(display, state.window, 0, 0, static_cast<unsigned>(state.width),
                              static_cast<unsigned>(state.height), AllPlanes, ZPixmap);
    // X errors reach the program through a handler and not through the return value, so the error
    // count is compared as well as the pointer.
    if (image == nullptr || VXConnection::ErrorCount() != errors) {
        if (image != nullptr)
            XDestroyImage(image);
        error = "the window's pixels cannot be read";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, state.width, state.height);
    // Cairo wants a flush before its pixels are written directly and a mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Each channel scaled from its mask to 8 bits, whatever the visual's layout.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        // With no bit set the loop below would never end.
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const unsigned long max = mask >> shift;
        // Adding half of max rounds to the nearest value. With the mask 0xF800 shift is 11 and max
        // is 31: a channel of 31 gives 255, and 16 gives (4080 + 15) / 31 = 132.
        return static_cast<uint32_t>((((pixel & mask) >> shift) * 255u + max / 2) / max);
    };
    for (int y = 0; y < state.height; ++y) {
        // Rows start at multiples of the stride cairo reports, which need not be the width times
        // 4.
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < state.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // An RGB24 pixel is one 32-bit word with red in bits 16 to 23, green in 8 to 15 and
            // blue in 0 to 7.
            row[x] = (channel(pixel, image->red_mask) << 16) | (channel(pixel, image->green_mask) << 8) |
                     channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Passes are counted by the timer callback; nextPass only limits how long a turn may wait. A
// negative count runs until the window closes. Closing it early gives 0 and skips the shot, while
// a shot that fails gives 1.
int SkinViewer::Run(const Options& options)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextPass = Clock::now();
    while (options.passes < 0 || Passes() < options.passes) {
        // With 15 ms to go the turn waits up to 15. Past the deadline the difference is negative,
        // which poll would take as waiting without limit, so it is raised to 0.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextPass - Clock::now()).count();
        if (!Turn(static_cast<int>(std::max<long long>(0, wait))))
            return 0;
        // The next deadline counts from now and not from the old one, so a slow turn is not
        // followed by a burst of short waits to catch up.
        if (Clock::now() >= nextPass)
            nextPass = Clock::now() + std::chrono::milliseconds(40);
    }
    if (!options.shot.empty()) {
        std::string error;
        if (!Shot(options.shot, error)) {
            std::fprintf(stderr, "skinview: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

// Each step checks its own flag or handle and resets it, so a second call, such as the
// destructor's after an explicit Close, skips what is already undone.
void SkinViewer::Close()
{
    State& state = *m_state;
    {
        CUILockScope lock;
        // The callback goes first, so that no tick reaches the root while it is being destroyed.
        if (state.counting)
            VCtrl::CStaticTimer::UnregisterCallback(&state.counter);
        state.counting = false;
        state.counter.root = nullptr;
        // The root's view lies inside the X window, so it goes before that window does.
        if (state.root.Get() != nullptr)
            state.root->GDestroyWindow();
        state.root = VObjectRef<VCtrl::CtrlRootVstGui>();
        if (state.window != None) {
            if (Display* display = VXConnection::Get()) {
                VXConnection::UnregisterWindow(state.window);
                // With closed set the window may be gone already, and destroying it again would be
                // an X error.
                if (!state.closed)
                    XDestroyWindow(display, state.window);
            }
            state.window = None;
            CX11Stage::ReleaseConnection(state.generation);
        }
        state.display = nullptr;
    }
    // Outside the block above, so that the UI lock is released before the library it comes from
    // stops. The order is the reverse of Open's.
    if (state.started) {
        state.started = false;
        VCtrl::UninitializeLibrary();
        VApplication::UninitializeLibrary();
        VFoundation::UninitializeLibrary(false, false, true);
    }
}

// None, which is 0, before the window is made and after Close.
unsigned long SkinViewer::TopWindow() const
{
    return m_state->window;
}

VCtrl::CtrlRootVstGui* SkinViewer::Root() const
{
    return m_state->root.Get();
}

const char* GeneratedImageFolder()
{
    // A macro, so the folder is fixed when the program is compiled.
    return SKINVIEW_IMAGES;
}

// Gives 2 for arguments that are refused, 1 when the skin cannot be opened or the shot fails, and
// 0 otherwise.
int Main(int argc, const char* const* argv)
{
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr,
                     "skinview: %s\nusage: skinview SKIN [--size WxH] [--passes N] [--shot out.png]\n"
                     "  images named by the skin: beside it, else in %s\n",
                     error.c_str(), GeneratedImageFolder());
        return 2;
    }
    SkinViewer viewer;
    if (!viewer.Open(options, error)) {
        std::fprintf(stderr, "skinview: %s\n", error.c_str());
        return 1;
    }
    return viewer.Run(options);
}

} // namespace skinview
