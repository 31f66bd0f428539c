// The standalone application from the outside: `brontel` from the build tree
// on an X server and a JACK server of the test's own, with a PortMidi whose
// one input plays note 36 every 250 ms preloaded. The test records the
// application's two JACK outputs, closes its window, confirms the quit
// prompt with Return and reads the settings it left. Every wait is for an
// event (a window shown, a prompt taking the keyboard, the process ending);
// its limit only stops a hang.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <jack/jack.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for any loaded machine: reaching it means a hang.
constexpr Clock::duration kHangGuard = std::chrono::minutes(3);

// Polls the condition until it holds; false when the guard ran out.
bool WaitUntil(const std::function<bool()>& condition, Clock::duration limit = kHangGuard)
{
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
            int stdoutFd = -1, const std::string& errorFile = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devnull, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    return pid;
}

// The exit code, or -1 while it runs.
int ExitCode(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit code, or -1 when it was still running at the limit.
int WaitForExit(pid_t pid, Clock::duration limit = kHangGuard)
{
    int code = -1;
    WaitUntil([&] { return (code = ExitCode(pid)) != -1; }, limit);
    return code;
}

// Whether the process has ended; an ended one is forgotten (-1).
bool Ended(pid_t& pid)
{
    if (pid <= 0 || ExitCode(pid) == -1)
        return pid <= 0;
    pid = -1;
    return true;
}

void Kill(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (WaitForExit(pid, std::chrono::seconds(30)) == -1) {
        kill(pid, SIGKILL);
        WaitForExit(pid);
    }
}

Window FindWindowBelow(Display* display, Window parent, const char* title)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        // Under a window manager the window is inside its frame.
        found = FindWindowBelow(display, children[i], title);
        if (found != 0)
            break;
        // The title as window managers read it (UTF-8).
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* name = nullptr;
        if (XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                               AnyPropertyType, &type, &format, &items, &after, &name) == Success &&
            name != nullptr) {
            if (std::string(reinterpret_cast<char*>(name), items) == title)
                found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The application's windows (menus, alerts, tips) come and go while the tree
// is walked: a window gone between the listing and the look at it is no
// error of the test's.
int IgnoreGoneWindow(Display*, XErrorEvent*)
{
    return 0;
}

Window FindWindow(Display* display, Window parent, const char* title)
{
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreGoneWindow);
    const Window found = FindWindowBelow(display, parent, title);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// The window by that title once it is on screen (under a window manager:
// managed, so placed), or 0.
Window FindShownWindow(Display* display, const char* title)
{
    const Window found = FindWindow(display, DefaultRootWindow(display), title);
    if (found == 0)
        return 0;
    XErrorHandler previous = XSetErrorHandler(IgnoreGoneWindow);
    XWindowAttributes attributes = {};
    const bool shown = XGetWindowAttributes(display, found, &attributes) != 0 && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    return shown ? found : 0;
}

// Whether the keyboard's focus is the window or inside it.
bool HasKeyboard(Display* display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XErrorHandler previous = XSetErrorHandler(IgnoreGoneWindow);
    bool inside = false;
    while (focus > PointerRoot && !inside) {
        inside = focus == window;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            break;
        if (children != nullptr)
            XFree(children);
        focus = parent == root ? 0 : parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return inside;
}

// Two input ports that record into fixed buffers on JACK's thread.
struct Recorder
{
    static constexpr size_t kFrames = 48000 * 3;
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    std::atomic<size_t> written{0};
    std::atomic<bool> recording{false};
    jack_port_t* ports[2] = {nullptr, nullptr};

    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* r = static_cast<Recorder*>(arg);
        if (!r->recording.load())
            return 0;
        const auto* a = static_cast<const float*>(jack_port_get_buffer(r->ports[0], frames));
        const auto* b = static_cast<const float*>(jack_port_get_buffer(r->ports[1], frames));
        size_t at = r->written.load();
        for (jack_nframes_t f = 0; f < frames && at < kFrames; ++f, ++at) {
            r->left[at] = a[f];
            r->right[at] = b[f];
        }
        r->written.store(at);
        return 0;
    }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SPointXY
{
    int x, y;
};

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef BRONTEL_SANITIZED_MODULE
        GTEST_SKIP() << "the application runs unsanitised only";
#endif
        // PortAudio opens every OSS node it finds, and no setting of ours
        // hides one: the devices the test expects would not be the only ones.
        if (const std::string node = OssDeviceNode(); !node.empty())
            GTEST_SKIP() << "this machine has the OSS device " << node;
        char pattern[] = "/tmp/brontel-e2e-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        // An ALSA configuration whose one device names a card no machine
        // has (PortAudio's ALSA code fails on a list without any).
        std::ofstream(folder + "/no-devices.conf") << "pcm.brontel_none { type hw card \"brontel_none\" }\n";
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        xvfb = Spawn({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24"}, {}, fds[1]);
        close(fds[1]);
        ASSERT_GT(xvfb, 0);
        // Xvfb writes its display's number once it listens (EOF if it fails).
        char number[32] = {};
        size_t used = 0;
        while (used < sizeof(number) - 1) {
            const ssize_t n = read(fds[0], number + used, 1);
            if (n <= 0 || number[used] == '\n')
                break;
            used += static_cast<size_t>(n);
        }
        close(fds[0]);
        number[used] = '\0';
        ASSERT_GT(used, 0u);
        display = std::string(":") + number;
        // No JACK server runs by this name unless the test starts one.
        server = "brontel-e2e-absent-" + std::to_string(getpid());
    }

    // The first OSS device node PortAudio would open, or "".
    static std::string OssDeviceNode()
    {
        for (int i = 0; i < 100; ++i) {
            const std::string node = i == 0 ? "/dev/dsp" : "/dev/dsp" + std::to_string(i);
            struct stat info = {};
            if (stat(node.c_str(), &info) == 0)
                return node;
        }
        return "";
    }

    void StartJack()
    {
        server = "brontel-e2e-" + std::to_string(getpid());
        jackd = Spawn({"jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"}, {});
        ASSERT_GT(jackd, 0);
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        // Its tries before the server listens would fill the log.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        WaitUntil([this] {
            client = jack_client_open("brontel-e2e", JackNoStartServer, nullptr);
            return client != nullptr || Ended(jackd);
        });
        ASSERT_NE(nullptr, client) << "the JACK server did not start";
        recorder.ports[0] = jack_port_register(client, "in_0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recorder.ports[1] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Recorder::Process, &recorder);
        ASSERT_EQ(0, jack_activate(client));
    }

    // Starts the application and waits for its window on screen. Its only
    // sound devices are JACK's, when the test started a server: ALSA reads
    // a configuration without devices, no sound server is reachable and
    // JACK's server name is the test's own.
    void StartApp()
    {
        const int output = open((folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        app = Spawn({BRONTEL_LAUNCHER},
                    {"DISPLAY=" + display, "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
                     "ALSA_CONFIG_PATH=" + folder + "/no-devices.conf", "PULSE_SERVER=unix:" + folder + "/no-pulse",
                     "HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config", "XDG_DATA_HOME=" + folder + "/data",
                     "XDG_RUNTIME_DIR=" + folder, "LD_PRELOAD=" TEST_KEYS_PORTMIDI},
                    output, folder + "/stderr");
        close(output);
        ASSERT_GT(app, 0);
        appExit = -1;
        window = 0;
        if (x == nullptr)
            x = XOpenDisplay(display.c_str());
        ASSERT_NE(nullptr, x);
        WaitUntil([this] { return (window = FindShownWindow(x, "Brontel")) != 0 || AppEnded(); });
        ASSERT_NE(0u, window) << "no window \"Brontel\": " << ReadAll(folder + "/stderr");
    }

    // Whether the application has ended; its exit code is then appExit.
    bool AppEnded()
    {
        if (app > 0) {
            const int code = ExitCode(app);
            if (code == -1)
                return false;
            appExit = code;
            app = -1;
        }
        return true;
    }

    // Return over the middle of the screen, where the application's prompts open.
    void PressReturn()
    {
        XTestFakeMotionEvent(x, -1, 640, 512, CurrentTime);
        const KeyCode enter = XKeysymToKeycode(x, XK_Return);
        XTestFakeKeyEvent(x, enter, True, CurrentTime);
        XTestFakeKeyEvent(x, enter, False, CurrentTime);
        XFlush(x);
    }

    // Waits for the prompt of that title to take the keyboard, runs the
    // step (if any) while it is up and answers it with Return; false when
    // it did not come or did not go.
    bool AnswerPrompt(const char* title, const std::function<void()>& whileShown = {})
    {
        Window prompt = 0;
        if (!WaitUntil([&] { return ((prompt = FindShownWindow(x, title)) != 0 && HasKeyboard(x, prompt)) || AppEnded(); }) ||
            prompt == 0)
            return false;
        if (whileShown)
            whileShown();
        // One Return answers it; another goes only to a prompt still holding
        // the keyboard a while later (a press it lost).
        auto pressed = Clock::now() - std::chrono::hours(1);
        return WaitUntil([&] {
            if (FindShownWindow(x, title) == 0 || AppEnded())
                return true;
            if (Clock::now() - pressed > std::chrono::seconds(5) && HasKeyboard(x, prompt)) {
                PressReturn();
                pressed = Clock::now();
            }
            return false;
        });
    }

    // Closes the window as a window manager does and confirms the prompt;
    // the application's exit code (-1: no prompt, or still running).
    int Quit(const std::function<void()>& whilePromptShown = {})
    {
        XEvent close = {};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &close);
        XFlush(x);
        return AnswerQuitPrompt(whilePromptShown);
    }

    // Says Yes to the quit prompt and waits for the application to end
    // (closing the audio stream and saving settings are slow on a loaded
    // machine); its exit code (-1: no prompt, or still running).
    int AnswerQuitPrompt(const std::function<void()>& whileShown = {})
    {
        const bool answered = AnswerPrompt("Confirm", whileShown);
        EXPECT_TRUE(answered) << "no quit prompt, or it stayed: " << ReadAll(folder + "/stderr");
        if (!answered || !WaitUntil([this] { return AppEnded(); }))
            return -1;
        return appExit;
    }

    // Answers the no-driver alert that a start without devices shows.
    void AnswerNoDriverAlert()
    {
        ASSERT_TRUE(AnswerPrompt("ALERT!")) << "no alert, or it stayed: " << ReadAll(folder + "/stderr");
    }

    // Starts openbox on the display; false when it is not installed.
    bool StartWindowManager()
    {
        wm = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display, "HOME=" + folder});
        if (wm <= 0)
            return false;
        Display* probe = XOpenDisplay(display.c_str());
        const Atom check = XInternAtom(probe, "_NET_SUPPORTING_WM_CHECK", False);
        bool running = false;
        WaitUntil([&] {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            running = XGetWindowProperty(probe, DefaultRootWindow(probe), check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &items, &after, &data) == Success &&
                      items == 1;
            if (data != nullptr)
                XFree(data);
            return running || Ended(wm);
        });
        XCloseDisplay(probe);
        return running;
    }

    void WriteSettings(const std::string& lines)
    {
        std::system(("mkdir -p '" + folder + "/config/Orvandel'").c_str());
        std::ofstream(folder + "/config/Orvandel/com.Orvandel.Brontel.Standalone.prefs") << lines;
    }

    // The window's client area on the screen.
    SPointXY ClientOrigin()
    {
        int cx = 0, cy = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &cx, &cy, &child);
        return {cx, cy};
    }

    std::string Settings() const
    {
        return ReadAll(folder + "/config/Orvandel/com.Orvandel.Brontel.Standalone.prefs");
    }

    void TearDown() override
    {
        Kill(app);
        if (x != nullptr)
            XCloseDisplay(x);
        if (client != nullptr)
            jack_client_close(client);
        Kill(jackd);
        Kill(wm);
        Kill(xvfb);
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string folder, display, server;
    pid_t xvfb = -1, jackd = -1, app = -1, wm = -1;
    int appExit = -1;
    jack_client_t* client = nullptr;
    Recorder recorder;
    Display* x = nullptr;
    Window window = 0;
};

TEST_F(EndToEndTest, PlaysThroughJackAndQuitsFromItsWindow)
{
    StartJack();
    StartApp();
    // The application's outputs, once they exist.
    bool left = false, right = false;
    const bool connected = WaitUntil([&] {
        left = left || jack_connect(client, "PortAudio:out_0", "brontel-e2e:in_0") == 0;
        right = right || jack_connect(client, "PortAudio:out_1", "brontel-e2e:in_1") == 0;
        return (left && right) || AppEnded();
    });
    ASSERT_TRUE(connected) << "no ports PortAudio:out_0 and out_1";
    // Two seconds of sound: eight notes.
    recorder.recording = true;
    const size_t wanted = 2 * 48000;
    WaitUntil([this, wanted] { return recorder.written.load() >= wanted || AppEnded(); });
    recorder.recording = false;
    const size_t frames = recorder.written.load();
    ASSERT_GE(frames, wanted);
    double sum = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_TRUE(std::isfinite(recorder.left[f]) && std::isfinite(recorder.right[f])) << f;
        sum += recorder.left[f] * recorder.left[f] + recorder.right[f] * recorder.right[f];
    }
    EXPECT_GT(std::sqrt(sum / (2.0 * frames)), 1e-3);

    EXPECT_EQ(0, Quit());
    const std::string settings = Settings();
    EXPECT_NE(std::string::npos, settings.find("StandaloneOutDevice\tJACK Audio Connection Kit: system")) << settings;
    EXPECT_NE(std::string::npos, settings.find("StandaloneSampleRate\t44100")) << settings;
    EXPECT_NE(std::string::npos, settings.find("windowX")) << settings;
    EXPECT_NE(std::string::npos, settings.find("windowY")) << settings;
}

TEST_F(EndToEndTest, WithoutAnyDeviceItSaysSoAndStillQuits)
{
    StartApp();
    // The no-driver alert comes up over the window; Return answers it.
    AnswerNoDriverAlert();
    EXPECT_EQ(0, Quit());
    const std::string settings = Settings();
    EXPECT_NE(std::string::npos, settings.find("StandaloneOutDevice\t ")) << settings;
    EXPECT_NE(std::string::npos, settings.find("windowX")) << settings;
    // The sound libraries' complaints about the missing devices stay off the terminal.
    EXPECT_EQ("", ReadAll(folder + "/stdout"));
    EXPECT_EQ("", ReadAll(folder + "/stderr"));
}

TEST_F(EndToEndTest, CtrlQAsksAndQuitsWithoutAWindowManager)
{
    StartApp();
    AnswerNoDriverAlert();
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode q = XKeysymToKeycode(x, XK_q);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, q, True, CurrentTime);
    XTestFakeKeyEvent(x, q, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XFlush(x);
    EXPECT_EQ(0, AnswerQuitPrompt());
    EXPECT_NE(std::string::npos, Settings().find("windowX")) << Settings();
}

TEST_F(EndToEndTest, TheWindowComesBackWhereItWasWithAndWithoutAWindowManager)
{
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "openbox" : "no window manager");
        if (managed && !StartWindowManager())
            GTEST_SKIP() << "openbox is not installed";
        // Partly off the right edge: the first start moves it wholly on-screen.
        WriteSettings("i\twindowX\t1000\ni\twindowY\t120\n");
        int savedX = -1, savedY = -1;
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(start);
            StartApp();
            AnswerNoDriverAlert();
            // Read while the quit prompt is up: the application has taken its
            // position by then, and a window manager has handled every move
            // asked before it showed the prompt.
            SPointXY shown = {-1, -1};
            XWindowAttributes attributes = {};
            ASSERT_EQ(0, Quit([&] {
                shown = ClientOrigin();
                XGetWindowAttributes(x, window, &attributes);
            }));
            EXPECT_LE(shown.x + attributes.width, 1280);
            EXPECT_GE(shown.x, 0);
            if (start > 0) {
                EXPECT_EQ(savedX, shown.x);
                EXPECT_EQ(savedY, shown.y);
            }
            const std::string settings = Settings();
            const size_t xAt = settings.find("i\twindowX\t");
            const size_t yAt = settings.find("i\twindowY\t");
            ASSERT_NE(std::string::npos, xAt) << settings;
            ASSERT_NE(std::string::npos, yAt) << settings;
            savedX = std::atoi(settings.c_str() + xAt + 10);
            savedY = std::atoi(settings.c_str() + yAt + 10);
            EXPECT_EQ(shown.x, savedX) << settings;
            EXPECT_EQ(shown.y, savedY) << settings;
        }
    }
}

} // namespace
