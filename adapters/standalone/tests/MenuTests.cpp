// The standalone host's menus and menu commands: the menus the plug-in asks
// for in the application's menu bar, the preferences entries, the commands'
// routes, and, in the main window under a display, key equivalents pressed
// for real (XTEST) with and without an editor text box being edited, and a
// shot of the window with a menu open (under the build folder's
// "test-shots").

#include "StandaloneFixture.h"

#include "core/EntryPoints.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"

#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace standalone_test {
namespace MenuTests_ {

using VCtrl::VAppMenu;
using VCtrl::VAppMenuItemModel;
using VCtrl::VAppMenuModel;

// The codes by which SideDispatch recognises a host call of opcode effVendorSpecific: the index
// must be kOvdl, and the value says what ptr is, a vector of menu requests to fill (kMenu) or one
// int command (kMCmd).
constexpr VstInt32 kOvdl = VstFourCharCode('O', 'V', 'D', 'L');
constexpr VstIntPtr kMenu = VstFourCharCode('M', 'e', 'n', 'u');
constexpr VstIntPtr kMCmd = VstFourCharCode('M', 'C', 'm', 'd');

// The fake plug-in's side: its menus ("Preferences" with one item, "Edit"
// with a separator, Shift+Command+Up and Command+S), the commands it was
// handed back, and an editor with one text box.
struct PluginSide
{
    // The fake's own dispatcher, which PreparePlugin saves before it puts SideDispatch in its
    // place. Every call ends there, so it must be set before the host dispatches anything.
    VstIntPtr (*forward)(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) = nullptr;
    // Read at the moment the host asks for menus, so a test has to change it, like fillsFile,
    // before SetupMenuBar.
    bool fillsMenus = true;
    // Adds a File menu of one item.
    bool fillsFile = false;
    std::mutex mutex;
    // Commands as the plug-in numbers them, from 0, not the host's menu tags, which start at
    // 40970. Guarded by the mutex.
    std::vector<int> commands;
    // Holds the plug-in's own reference from effEditOpen to effEditClose. The text box beside it
    // is only borrowed from this root, so both pointers are cleared together.
    VCtrl::CtrlRootVstGui* editor = nullptr;
    VCtrl::CtrlTextBox* textBox = nullptr;

    // Gives a copy, so that a test compares it after the lock is let go while SideDispatch may go
    // on adding.
    std::vector<int> Commands()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commands;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        commands.clear();
    }
};
// A dispatcher is a plain function with nowhere to carry an object, so the current test's side is
// reached through this pointer. It must be set for as long as a host can dispatch.
PluginSide* g_side = nullptr;

// Plays the plug-in's part for menus, commands and the editor, then passes every call on
// unchanged. The fake therefore still records them, which is what lets a test look them up with
// Last().
VstIntPtr SideDispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    PluginSide& side = *g_side;
    if (opcode == effVendorSpecific && index == kOvdl && value == kMenu && ptr != nullptr && side.fillsMenus) {
        auto& requests = *static_cast<std::vector<VCtrl::VAppMenuRequestor>*>(ptr);
        VCtrl::VAppMenuRequestor preferences;
        preferences.m_title = "Preferences";
        // The arguments are title, tag, key, Shift and Command. Tag 3 reaches the menu as 40970 +
        // 3 = 40973, and Command arrives there as kModifierCtrl.
        preferences.m_items.emplace_back("Setup...", 3, ',', false, true);
        VCtrl::VAppMenuRequestor edit;
        edit.m_title = "Edit";
        // The special title is what makes this a separator. It takes position 0 of the menu, so
        // "Next Pattern" is item 1 and "Save" item 2, the position ChooseSave clicks.
        edit.m_items.emplace_back(VAppMenu::kAppMenuSeperator, 0);
        edit.m_items.emplace_back("Next Pattern", 5, 38, true, true);
        // The capital letter comes out as 's' in the finished menu, while the key 38 above is kept
        // as it is.
        edit.m_items.emplace_back("Save", 6, 'S', false, true);
        requests.push_back(preferences);
        requests.push_back(edit);
        // Added last, so File is request 2, after Preferences (0) and Edit (1).
        if (side.fillsFile) {
            VCtrl::VAppMenuRequestor file;
            file.m_title = "File";
            file.m_items.emplace_back("Open...", 1, 'O', false, true);
            requests.push_back(file);
        }
    }
    if (opcode == effVendorSpecific && index == kOvdl && value == kMCmd && ptr != nullptr) {
        std::lock_guard<std::mutex> lock(side.mutex);
        side.commands.push_back(*static_cast<int*>(ptr));
    }
    // ptr is the native parent window. The editor's 420 by 240 agrees with the rectangle
    // StandaloneMenuWindow gives the fake.
    if (opcode == effEditOpen && ptr != nullptr) {
        VCtrl::CUILockScope lock;
        side.editor = new VCtrl::CtrlRootVstGui(SRect(0, 0, 420, 240));
        side.textBox = new VCtrl::CtrlTextBox();
        side.textBox->Init(1, SRect(40, 60, 200, 24), side.editor, nullptr);
        side.textBox->SetText("Kit name");
        // Gives up the creator's reference. From here the root keeps the box alive, and
        // side.textBox is good only until the editor closes.
        side.textBox->Release();
        side.editor->GCreateWindow(ptr, 0, 0, 420, 240);
    }
    // A close without an open editor is passed over. The native window goes before the root's
    // reference is dropped, and the null pointers let a test see that no editor is open.
    if (opcode == effEditClose && side.editor != nullptr) {
        VCtrl::CUILockScope lock;
        side.editor->GDestroyWindow();
        side.editor->Release();
        side.editor = nullptr;
        side.textBox = nullptr;
    }
    return side.forward(effect, opcode, index, value, ptr, opt);
}

// Records the options windows' show calls in place of the windows.
class RoutingHost : public CPAStandalone
{
public:
    void ShowAudioPreferencesWindow() override { shown.push_back("audio"); }
    void ShowMIDIPreferencesWindow() override { shown.push_back("midi"); }
    std::vector<std::string> shown;
};

// A field that is open until the popup removes it.
class StubField : public VCtrl::IPopupEditField
{
public:
    bool GetText(VString&) override { return false; }
    void Remove() override {}
};
// Has the signature SetFieldFactory asks for and ignores its arguments, so an edit can be under
// way without a native text field or a display.
VCtrl::IPopupEditField* MakeStubField(VCtrl::ICtrlRoot*, const SRect&, VCtrl::CtrlTextBox*)
{
    return new StubField();
}

// Keeps the order of the menus, so a comparison checks position as well as presence. Serves both
// the application's bar and the window's menu handler.
std::vector<std::string> Titles(const std::vector<std::shared_ptr<VAppMenuModel>>& menus)
{
    std::vector<std::string> titles;
    for (const auto& menu : menus)
        titles.push_back(menu->m_title);
    return titles;
}

// The preferences are the submenu of the first item in the bar's first menu. Nothing is checked on
// the way, so that menu must exist; it does even when no plug-in has added any. The result is the
// bar's own model and not a copy.
const VAppMenuModel& PreferencesMenu()
{
    const auto& bar = VAppMenu::ApplicationMenuBar();
    return *bar.front()->m_items.front().m_subMenu;
}

class StandaloneMenus : public StandaloneTest
{
protected:
    // The menu bar is shared by the whole process, so it is reset before and after each test. The
    // side is registered first, before any host can reach SideDispatch.
    StandaloneMenus()
    {
        g_side = &side;
        VAppMenu::ResetApplicationMenuBar();
        OneStereoDevice();
    }
    // The order matters: the host may still dispatch while it goes, and SideDispatch then reads
    // g_side. Left to the base class, the host would outlive this class's side member.
    ~StandaloneMenus() override
    {
        host.reset();
        VAppMenu::ResetApplicationMenuBar();
        g_side = nullptr;
    }
    void PreparePlugin(brontel::test::FakePlugin& fake) override
    {
        // Saving comes before replacing. The other way round, forward would be SideDispatch itself
        // and the first call would never return.
        side.forward = fake.effect.dispatcher;
        fake.effect.dispatcher = &SideDispatch;
    }

    PluginSide side;
};

TEST_F(StandaloneMenus, ThePluginsMenusJoinTheMenuBarAndItsPreferencesFollowTheOptionsEntries)
{
    CPAStandalone& h = MakeHost();
    h.SetupMenuBar();

    const auto* asked = plugin->Last(effVendorSpecific);
    ASSERT_NE(nullptr, asked);
    EXPECT_EQ(kOvdl, asked->index);
    EXPECT_EQ(kMenu, asked->value);
    // The same address shows that the plug-in fills the host's own list in place, so
    // MenuRequests() afterwards holds what SideDispatch pushed.
    EXPECT_EQ(&h.MenuRequests(), asked->ptr);
    EXPECT_EQ(0.0f, asked->opt);
    ASSERT_NE(nullptr, h.MenuBar());
    EXPECT_STREQ("", h.MenuBar()->Title().Buffer());
    EXPECT_TRUE(dialogs.alerts.empty()) << "a device exists";

    struct Entry
    {
        std::string title;
        bool separator;
        int tag;
        int key;
        int modifiers;
    };
    // Reduces a menu to the fields compared below. No item may be ticked, which is checked here
    // for every menu passed in.
    auto entries = [](const VAppMenuModel& menu) {
        std::vector<Entry> out;
        for (const VAppMenuItemModel& item : menu.m_items) {
            EXPECT_FALSE(item.m_ticked) << item.m_title;
            out.push_back({item.m_title, item.m_separator, item.m_tag, item.m_key, item.m_modifiers});
        }
        return out;
    };
    auto expectEntries = [&](const std::vector<Entry>& expected, const VAppMenuModel& menu) {
        const std::vector<Entry> got = entries(menu);
        // A fatal check inside a lambda leaves only the lambda: on a wrong count the index loop is
        // skipped, but the test goes on.
        ASSERT_EQ(expected.size(), got.size()) << menu.m_title;
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(menu.m_title + " " + std::to_string(i));
            EXPECT_EQ(expected[i].separator, got[i].separator);
            // Only the flag counts for a separator; the title, tag, key and modifiers written in
            // an expected separator are not compared.
            if (expected[i].separator)
                continue;
            EXPECT_EQ(expected[i].title, got[i].title);
            EXPECT_EQ(expected[i].tag, got[i].tag);
            EXPECT_EQ(expected[i].key, got[i].key);
            EXPECT_EQ(expected[i].modifiers, got[i].modifiers);
        }
    };
    const int shiftCtrl = VCtrl::kModifierShift | VCtrl::kModifierCtrl;
    // The host's two entries carry its own tags, 4096 and 8192, with -1 for no key. The plug-in's
    // item follows them with its tag moved up by 40970.
    expectEntries({{"Open Audio Preferences", false, 4096, -1, 0},
                   {"Open MIDI Preferences", false, 8192, -1, 0},
                   {"Setup...", false, 40973, ',', VCtrl::kModifierCtrl}},
                  PreferencesMenu());

    const auto& bar = VAppMenu::ApplicationMenuBar();
    // The plug-in asked for Preferences first, yet the bar has no such title: its items were
    // merged into the submenu checked above, and only Edit became a menu.
    EXPECT_EQ((std::vector<std::string>{"Brontel", "Edit"}), Titles(bar));
    ASSERT_EQ(2u, h.MenuRequests().size());
    EXPECT_EQ(nullptr, h.MenuRequests()[0].m_menu) << "no menu of its own for Preferences";
    const VAppMenu* edit = h.MenuRequests()[1].m_menu;
    ASSERT_NE(nullptr, edit);
    EXPECT_STREQ("Edit", edit->Title().Buffer());
    // The bar and the request share one model, so a change through either is seen in both.
    EXPECT_EQ(bar[1], edit->PlatformMenu());
    // Tags 5 and 6 become 40975 and 40976.
    expectEntries({{"", true, 0, -1, 0},
                   {"Next Pattern", false, 40975, 38, shiftCtrl},
                   {"Save", false, 40976, 's', VCtrl::kModifierCtrl}},
                  *bar[1]);

    // Must undo both halves of SetupMenuBar: the host's own lists and the entries it put in the
    // bar that the process shares.
    h.Uninitialize();
    EXPECT_EQ(nullptr, h.MenuBar());
    EXPECT_TRUE(h.MenuRequests().empty());
    // A host started again finds no entries of this one.
    EXPECT_EQ((std::vector<std::string>{"Brontel"}), Titles(VAppMenu::ApplicationMenuBar()));
    EXPECT_TRUE(PreferencesMenu().m_items.empty());
}

TEST_F(StandaloneMenus, APluginWithoutMenusStillGetsBothOptionsEntries)
{
    // The request still goes out, but SideDispatch leaves the list empty, so only the host's own
    // two entries can appear.
    side.fillsMenus = false;
    CPAStandalone& h = MakeHost();
    h.SetupMenuBar();
    EXPECT_EQ((std::vector<std::string>{"Brontel"}), Titles(VAppMenu::ApplicationMenuBar()));
    const VAppMenuModel& preferences = PreferencesMenu();
    ASSERT_EQ(2u, preferences.m_items.size());
    EXPECT_EQ("Open Audio Preferences", preferences.m_items[0].m_title);
    EXPECT_EQ("Open MIDI Preferences", preferences.m_items[1].m_title);
    EXPECT_TRUE(h.MenuRequests().empty());
}

TEST_F(StandaloneMenus, TheFileMenuEndsWithQuitOnCtrlQWhichIsTheInstrumentsQuitCommand)
{
    side.fillsFile = true;
    CPAStandalone& h = MakeHost();
    h.SetupMenuBar();
    ASSERT_EQ(3u, h.MenuRequests().size());
    const VAppMenu* file = h.MenuRequests()[2].m_menu;
    ASSERT_NE(nullptr, file);
    const std::vector<VAppMenuItemModel>& items = file->PlatformMenu()->m_items;
    // One item was asked for and three are there: the host adds a separator and Quit behind
    // "Open...".
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ("Open...", items[0].m_title);
    EXPECT_TRUE(items[1].m_separator);
    EXPECT_EQ("Quit", items[2].m_title);
    // Quit is sent like a plug-in item, with tag 40977, so choosing it gives the plug-in command
    // 7.
    EXPECT_EQ(40970 + 7, items[2].m_tag);
    EXPECT_EQ('q', items[2].m_key);
    EXPECT_EQ(VCtrl::kModifierCtrl, items[2].m_modifiers);
    // Other menus get no Quit.
    for (const VAppMenuItemModel& item : h.MenuRequests()[1].m_menu->PlatformMenu()->m_items)
        EXPECT_NE("Quit", item.m_title);
}

TEST_F(StandaloneMenus, TheInstrumentsMenusAppearInItsOrder)
{
    // With the fake gone, LoadPlugin finds the instrument linked into the test. The support folder
    // has to be set before the library is initialised and the host made, since they may read it
    // from then on.
    brontel::test::FakePlugin::Uninstall();
    home.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    InitializeLibraryOnLoad();
    // The start is done here step by step instead of through MakeHost. The menus come last because
    // the loaded plug-in has to be asked for them.
    host = std::make_unique<CPAStandalone>();
    host->SetQuitting();
    host->OpenSettings();
    host->LoadPlugin();
    ASSERT_NE(nullptr, host->Wrapper()->Plugin()) << "the linked instrument";
    host->InitAudio();
    host->InitMidi();
    host->SetupMenuBar();

    EXPECT_EQ((std::vector<std::string>{"Brontel", "File", "Edit", "Transport", "View"}),
              Titles(VAppMenu::ApplicationMenuBar()));
    const VAppMenuModel& preferences = PreferencesMenu();
    ASSERT_EQ(3u, preferences.m_items.size());
    EXPECT_EQ("Brontel Preferences", preferences.m_items[2].m_title);
    // Tag 40970 is the instrument's command 0, the lowest a menu item can stand for; "Open
    // preset..." below is command 1.
    EXPECT_EQ(40970, preferences.m_items[2].m_tag);
    const VAppMenuModel& file = *VAppMenu::ApplicationMenuBar()[1];
    ASSERT_FALSE(file.m_items.empty());
    EXPECT_EQ("Open preset...", file.m_items[0].m_title);
    EXPECT_EQ(40971, file.m_items[0].m_tag);
    EXPECT_EQ('o', file.m_items[0].m_key);
    // The host has to be gone before the library is taken down. The fixture's destructor then
    // resets a pointer that is already empty.
    host->Uninitialize();
    host.reset();
    UninitializeLibraryOnUnload();
}

TEST_F(StandaloneMenus, CommandsGoToTheInstrumentOrTheOptionsWindowsOrNowhere)
{
    RoutingHost& h = MakeHost<RoutingHost>();
    struct Case
    {
        int command;
        std::vector<int> sent;
        std::vector<std::string> shown;
    };
    // The instrument owns 40970 to 41225, sent as 0 to 255: 41225 - 40970 = 255. The neighbours
    // 40969 and 41226 reach nothing, as does 4095, one below the audio entry.
    const Case cases[] = {
        {40970, {0}, {}},  {41225, {255}, {}}, {40969, {}, {}},        {41226, {}, {}},
        {4095, {}, {}},    {0, {}, {}},        {4096, {}, {"audio"}}, {8192, {}, {"midi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Both records are emptied, so a row that expects nothing cannot pass or fail on what the
        // row before it left.
        side.Clear();
        h.shown.clear();
        h.WindowCommand(nullptr, c.command);
        EXPECT_EQ(c.sent, side.Commands());
        EXPECT_EQ(c.shown, h.shown);
    }
    // The rows after 41225 send no command, so this is still that row's call, looked at for its
    // form and not its number.
    const auto* sent = plugin->Last(effVendorSpecific);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(kOvdl, sent->index);
    EXPECT_EQ(kMCmd, sent->value);
    EXPECT_EQ(0.0f, sent->opt);

    // While a text box edits, the instrument's commands reach nothing.
    const auto previous = VCtrl::CtrlPopupEditBox::SetFieldFactory(&MakeStubField);
    {
        VCtrl::CUILockScope lock;
        VObjectRef<VCtrl::CtrlRootVstGui> root(new VCtrl::CtrlRootVstGui(SRect(0, 0, 200, 100)), true);
        auto* box = new VCtrl::CtrlTextBox();
        box->Init(1, SRect(10, 10, 100, 20), root.Get(), nullptr);
        box->Release();
        // From here until KillPopUp an edit is under way, and command 0 must be dropped. Command 1
        // is used afterwards, so a late delivery of the first could not be taken for it.
        box->StartEdit();
        side.Clear();
        h.WindowCommand(nullptr, 40970);
        EXPECT_TRUE(side.Commands().empty());
        box->KillPopUp();
        h.WindowCommand(nullptr, 40971);
        EXPECT_EQ(std::vector<int>{1}, side.Commands()) << "the edit is over";
        root->RemoveAllChildren();
    }
    // The factory belongs to the whole process; left in place, later tests would get stub fields
    // instead of real ones.
    VCtrl::CtrlPopupEditBox::SetFieldFactory(previous);

    // Without the in-process host, nothing happens.
    h.UnloadPlugin();
    // Without this the command 1 from the edit above would still be recorded and the check would
    // fail.
    side.Clear();
    h.WindowCommand(nullptr, 40970);
    EXPECT_TRUE(side.Commands().empty());
}

// The whole start with the main window on the display.
class StandaloneMenuWindow : public StandaloneMenus
{
protected:
    // Impl_PostLoadInitialize starts the host and loads the plug-in, so the devices are scripted
    // and the fake is prepared and installed before it. The host is then
    // CPAStandalone::ms_standalone and not the fixture's own.
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        scripted::Midi().devices = {{"Keys", true, false, {}, {}}};
        plugin = std::make_unique<brontel::test::FakePlugin>(0, 2);
        // The order is top, left, bottom, right: 240 high and 420 wide.
        plugin->rect = {0, 0, 240, 420};
        PreparePlugin(*plugin);
        brontel::test::FakePlugin::Install(plugin.get());
        Impl_PostLoadInitialize();
        ASSERT_NE(nullptr, CPAStandalone::ms_standalone);
        m_window = CPAStandalone::ms_standalone->GetPluginWindow();
        ASSERT_NE(nullptr, m_window);
        // The test's own connection to the server, so that its fake input reaches the window by
        // way of the server like any user's.
        m_input = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_input);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_input, &eventBase, &errorBase, &major, &minor))
            GTEST_SKIP() << "the server has no XTEST";
    }
    // GoogleTest calls this even when SetUp skipped or failed, so m_input can still be null here.
    void TearDown() override
    {
        Impl_PreUnloadUninitialize();
        CPAStandalone::ms_standalone = nullptr;
        if (m_input != nullptr)
            XCloseDisplay(m_input);
    }

    // Turns the application's loop in slices of 0.02 seconds and asks the condition after each
    // one, outside the UI lock, so a condition that reads controls takes the lock itself. A
    // condition that is never true makes this a plain wait.
    bool RunUntil(const std::function<bool()>& condition, double seconds = 5.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.02);
            if (condition())
                return true;
        }
        return condition();
    }
    Window TopLevel() const
    {
        VCtrl::CUILockScope lock;
        // The handle is an X window number carried in a pointer, hence the two casts.
        return static_cast<Window>(reinterpret_cast<uintptr_t>(m_window->GetWindowHandle()));
    }
    // The pointer over a point of the window, so that the keys go there.
    void PointAt(int x, int y)
    {
        Window child = 0;
        int rootX = 0, rootY = 0;
        // XTEST moves the pointer in root coordinates, so the window's point is translated first.
        // XSync then waits until the server has handled the motion.
        XTranslateCoordinates(m_input, TopLevel(), DefaultRootWindow(m_input), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_input, -1, rootX, rootY, CurrentTime);
        XSync(m_input, False);
    }
    void Click(int x, int y)
    {
        PointAt(x, y);
        XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
        XSync(m_input, False);
    }
    void PressControlS()
    {
        brontel::test::XTestKeyboard keyboard(m_input);
        // The key code is looked up because it depends on the server's keyboard map; Control is
        // held during the press.
        keyboard.Press(XKeysymToKeycode(m_input, XK_s), true, false);
        XSync(m_input, False);
    }

    // Clicks "Edit" and then "Save", keeping a picture of the open list
    // when a path is given.
    void ChooseSave(const char* shot)
    {
        VCtrl::CtrlAppMenuBar* bar = nullptr;
        SPoint title;
        {
            VCtrl::CUILockScope lock;
            bar = m_window->GetMenuBar();
            ASSERT_NE(nullptr, bar);
            // Title 0 is Edit, the first menu in the window's own bar.
            title = bar->TitleRect(0).CenterPoint();
        }
        Click(title.m_x, title.m_y);
        // OpenMenu gives the position of the open list, or -1 when none is open.
        ASSERT_TRUE(RunUntil([&] {
            VCtrl::CUILockScope lock;
            return bar->OpenMenu() == 0;
        }));
        if (shot != nullptr) {
            // Lets the list be drawn before the picture is taken.
            RunUntil([] { return false; }, 0.3);
            KeepPicture(shot);
        }
        // Emptied once the list is open, so what the caller waits for can only come from the click
        // on Save.
        side.Clear();
        SPoint save;
        {
            VCtrl::CUILockScope lock;
            save = bar->ItemRect(2).CenterPoint();
        }
        Click(save.m_x, save.m_y);
        EXPECT_TRUE(RunUntil([&] {
            VCtrl::CUILockScope lock;
            return bar->OpenMenu() == -1;
        }));
    }
    void KeepPicture(const char* path)
    {
        XSync(m_input, False);
        XWindowAttributes attributes = {};
        XGetWindowAttributes(m_input, TopLevel(), &attributes);
        XImage* image = XGetImage(m_input, TopLevel(), 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Rows are found by the stride, which may be longer than the visible pixels, and the mask
        // drops the top byte, which RGB24 does not use. Cairo needs the flush before such direct
        // writing and the dirty mark after it.
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                    static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        cairo_surface_mark_dirty(surface);
        ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, path));
        cairo_surface_destroy(surface);
        XDestroyImage(image);
    }

    // Borrowed from the host, so it is not to be used once TearDown has uninitialised it.
    VCtrl::VWindow* m_window = nullptr;
    Display* m_input = nullptr;
};

TEST_F(StandaloneMenuWindow, TheMainWindowShowsTheMenusAndRunsTheirCommandsButNotKeysTypedInATextBox)
{
    CPAStandalone& h = *CPAStandalone::ms_standalone;
    {
        VCtrl::CUILockScope lock;
        ASSERT_EQ(2u, h.MenuRequests().size());
        const VAppMenu* edit = h.MenuRequests()[1].m_menu;
        ASSERT_NE(nullptr, edit);
        EXPECT_EQ(m_window, edit->Window());
        ASSERT_NE(nullptr, m_window->GetMenuHandler());
        // Unlike the application's bar, the window shows Preferences as a menu of its own, after
        // Edit.
        EXPECT_EQ((std::vector<std::string>{"Edit", "Preferences"}), Titles(m_window->GetMenuHandler()->Menus()));
        EXPECT_EQ(VCtrl::VWindow::kMenuBarHeight, m_window->MenuBarHeight());
    }
    ASSERT_TRUE(RunUntil([&] { return side.editor != nullptr; }));

    // Command+S over the editor runs the instrument's command. The window
    // takes the keyboard first: another program on the display may hold it.
    PointAt(300, 200);
    XSetInputFocus(m_input, TopLevel(), RevertToPointerRoot, CurrentTime);
    XSync(m_input, False);
    PressControlS();
    // 6 is the tag the plug-in gave "Save".
    EXPECT_TRUE(RunUntil([&] { return side.Commands() == std::vector<int>{6}; }));

    // The same key typed into the editor's text box stays there.
    {
        VCtrl::CUILockScope lock;
        side.textBox->StartEdit();
    }
    // The native field may open only as the loop turns, so the key waits until it is there.
    ASSERT_TRUE(RunUntil([] {
        VCtrl::CUILockScope lock;
        return VCtrl::CtrlTextBox::ms_pPopupEditBox != nullptr &&
               VCtrl::CtrlTextBox::ms_pPopupEditBox->GetField() != nullptr;
    })) << "the edit field is open";
    // The editor sits below the menu bar. Its box covers 40 to 240 across and 60 to 84 down, so
    // (80, 70) lies inside it.
    PointAt(80, VCtrl::VWindow::kMenuBarHeight + 70);
    side.Clear();
    PressControlS();
    // There is no event to wait for when nothing should happen, so the loop gets half a second in
    // which a wrong command would show.
    RunUntil([] { return false; }, 0.5);
    EXPECT_TRUE(side.Commands().empty());

    {
        VCtrl::CUILockScope lock;
        side.textBox->KillPopUp();
    }

    // A choice from the menu runs the command after the pass; the open list
    // is kept as a picture.
    ChooseSave(BRONTEL_BUILD_ROOT "/test-shots/standalone-menus.png");
    EXPECT_TRUE(RunUntil([&] { return side.Commands() == std::vector<int>{6}; }));
}

} // namespace MenuTests_
} // namespace standalone_test
