// Application menus as the library keeps them on X11: the menu bar model,
// items with tags, ticks, separators and key equivalents, the host's menu
// requests, the menu bar strip's layout and its pointer and key handling,
// and the window's geometry rules. No display needed.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VAppMenuRequestor.h"
#include "VCtrl/VWindow.h"

#include "application/VApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VAppMenuTests_ {

using namespace VCtrl;
using namespace ctrltest;
using drawtest::RecordingGraphicsContext;

namespace {

// Follows a menu from its items to the command it sends. Items appended through VAppMenu fill a
// model, which the application menu bar, a window's menu handler and the drawn menu bar strip
// share. A matching key in a window reaches its delegate, recorded here as a list of tags, while
// the strip turns presses and keys into tags for its own command handler. The application menu bar
// is shared by the whole process, so the fixture resets it around each test. The closing tests
// check window placement arithmetic, style attributes and the window's class record.
class CommandLog : public VWindowDelegate
{
public:
    void WindowCommand(VWindow*, int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

// Menus left over from an earlier test would shift the positions checked here, such as bar[1], so
// the bar is reset on both sides of a test.
class AppMenus : public CtrlSuite
{
protected:
    void SetUp() override { VAppMenu::ResetApplicationMenuBar(); }
    void TearDown() override
    {
        VAppMenu::ResetApplicationMenuBar();
        CtrlSuite::TearDown();
    }
};

// What an item holds when appended with both the shift and the command flag: on this platform the
// command flag becomes Ctrl.
constexpr int kShiftCtrl = kModifierShift | kModifierCtrl;

} // namespace

// The last constructor argument decides whether a menu joins the bar. Four menus are made and two
// have it set, which with the application menu gives three entries, in the order of construction.
TEST_F(AppMenus, TheApplicationMenuComesFirstThenTheMenuBarsMenusInOrder)
{
    VWindow window;
    VAppMenu file("File", 0, nullptr, true);
    VAppMenu loose("Loose", 0, nullptr, false);
    VAppMenu edit("Edit", 0, nullptr, true);
    VAppMenu owned("Owned", 0, &window, false);

    // A reference to the live list, so the preferences entry appended further down shows through
    // it.
    const auto& bar = VAppMenu::ApplicationMenuBar();
    ASSERT_EQ(3u, bar.size());
    EXPECT_EQ(std::string(VApplication::GetModuleName().Buffer()), bar[0]->m_title);
    ASSERT_EQ(1u, bar[0]->m_items.size());
    EXPECT_EQ("Preferences", bar[0]->m_items[0].m_title);
    ASSERT_NE(nullptr, bar[0]->m_items[0].m_subMenu);
    EXPECT_TRUE(bar[0]->m_items[0].m_subMenu->m_items.empty());
    EXPECT_EQ(file.PlatformMenu(), bar[1]);
    EXPECT_EQ(edit.PlatformMenu(), bar[2]);

    // Made but shown nowhere.
    ASSERT_NE(nullptr, loose.PlatformMenu());
    EXPECT_EQ("Loose", loose.PlatformMenu()->m_title);
    // A window's menu without the flag has no menu: appends only count.
    EXPECT_TRUE(owned.IsOwnedByWindow());
    EXPECT_EQ(nullptr, owned.PlatformMenu());
    owned.AppendMenuItem("Ignored", 4, false, -1, false, false, false, false);
    EXPECT_EQ(1, owned.ItemCounter());

    // Preferences entries go to the sub-menu of the application menu, whichever menu they are
    // appended through. The File menu gains no item, and its counter stays at 0.
    file.AppendToPreferencesMenu("Audio Setup", 900, true, ',', false, false, false, true);
    const auto& preferences = bar[0]->m_items[0].m_subMenu->m_items;
    ASSERT_EQ(1u, preferences.size());
    EXPECT_EQ(900, preferences[0].m_tag);
    EXPECT_TRUE(preferences[0].m_ticked);
    EXPECT_EQ(0, file.ItemCounter());
}

// The first menu has no platform menu of its own, yet appending a preferences entry through it
// creates the application menu at position 0. Edit then takes position 1, and the second entry
// joins the same sub-menu behind the first instead of starting another.
TEST_F(AppMenus, PreferencesEntriesAppendedBeforeAnyMenuOfTheBarMakeTheApplicationMenu)
{
    VWindow window;
    VAppMenu bar("", 0, &window, false);
    bar.AppendToPreferencesMenu("Open Audio Preferences", 4096, false, -1, false, false, false, false);
    VAppMenu edit("Edit", 0, &window, true);
    bar.AppendToPreferencesMenu("Open MIDI Preferences", 8192, false, -1, false, false, false, false);

    const auto& menus = VAppMenu::ApplicationMenuBar();
    ASSERT_EQ(2u, menus.size());
    EXPECT_EQ(edit.PlatformMenu(), menus[1]);
    ASSERT_NE(nullptr, menus[0]->m_items[0].m_subMenu);
    const auto& preferences = menus[0]->m_items[0].m_subMenu->m_items;
    ASSERT_EQ(2u, preferences.size());
    EXPECT_EQ(4096, preferences[0].m_tag);
    EXPECT_EQ(8192, preferences[1].m_tag);
    EXPECT_EQ(-1, preferences[0].m_key);
}

TEST_F(AppMenus, ItemsKeepTheirTagsTicksSeparatorsAndKeyEquivalents)
{
    // AppendMenuItem takes the text, the tag and the tick, then the key with its shift, control,
    // option and command flags; a key of -1 means none.
    VAppMenu menu("View", 0, nullptr, false);
    // Ticked, tag 1, appended first; then tag 0 unticked as the second item.
    menu.AppendMenuItem("Grid", 1, true, 'G', false, true, false, false);
    menu.AppendMenuItem("Snap", 0, false, -1, false, false, false, false);
    menu.AppendMenuItem(VAppMenu::kAppMenuSeperator, 0, false, -1, false, false, false, false);
    menu.AppendMenuItem("Zoom In", 10, false, 38, true, false, false, true);
    menu.AppendMenuItem("Pan", 11, false, 37, false, false, true, false);
    menu.AppendMenuItem("Play", 12, false, ' ', false, false, false, false);
    // The separator counts as an item too, so five commands and one separator make 6.
    EXPECT_EQ(6, menu.ItemCounter());

    const auto& items = menu.PlatformMenu()->m_items;
    ASSERT_EQ(6u, items.size());
    // The second append does not untick the item tagged with its position.
    EXPECT_TRUE(items[0].m_ticked);
    EXPECT_TRUE(items[2].m_separator);
    EXPECT_FALSE(menu.PlatformMenu()->m_autoEnable);

    // Letters are stored in lower case and shown in upper case: 'G' becomes 'g' and reads
    // "Ctrl+G". The control flag and the command flag both end up as Ctrl, and the option flag as
    // Alt. Codes 38 and 37 are the up and left arrows and are shown by name.
    const struct
    {
        size_t item;
        int key;
        int modifiers;
        const char* shortcut;
    } expected[] = {
        {0, 'g', kModifierCtrl, "Ctrl+G"},
        {1, -1, 0, ""},
        {3, 38, kShiftCtrl, "Shift+Ctrl+Up"},
        {4, 37, kModifierAlt, "Alt+Left"},
        {5, ' ', 0, "Space"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.key, items[e.item].m_key) << e.item;
        EXPECT_EQ(e.modifiers, items[e.item].m_modifiers) << e.item;
        EXPECT_EQ(e.shortcut, items[e.item].ShortcutText()) << e.item;
    }

    // Items are found by tag, not by position: tag 10 is the item at index 3, and tag 1 is Grid at
    // index 0. Taken as a position, 1 would have meant Snap.
    menu.SetItemChecked(10, true);
    menu.SetItemChecked(1, false);
    EXPECT_TRUE(items[3].m_ticked);
    EXPECT_FALSE(items[0].m_ticked);
}

// Letters match in either case, so Shift has to be told by the modifiers alone: 'S' with Ctrl
// finds Save, and 'S' with Shift and Ctrl finds Save As. A missing or an extra modifier finds
// nothing, apart from the one the table notes.
TEST_F(AppMenus, KeyEquivalentsMatchTheirKeyAndExactlyTheirModifiers)
{
    VAppMenu menu("Edit", 0, nullptr, false);
    menu.AppendMenuItem("Up", 1, false, 38, true, false, false, true);
    menu.AppendMenuItem("Save", 2, false, 'S', false, true, false, false);
    menu.AppendMenuItem("Save As", 3, false, 's', true, false, false, true);
    const VAppMenuModel& model = *menu.PlatformMenu();
    const struct
    {
        int key;
        int modifiers;
        int tag;
    } cases[] = {
        {38, kShiftCtrl, 1},
        {38, kShiftCtrl | kModifierCmd, 1}, // Super is not a menu modifier
        {38, kModifierCtrl, -1},
        {40, kShiftCtrl, -1},
        {'S', kModifierCtrl, 2},
        {'s', kModifierCtrl, 2},
        {'S', kShiftCtrl, 3},
        {'S', kModifierCtrl | kModifierAlt, -1},
        {'S', 0, -1},
    };
    for (const auto& c : cases) {
        const VAppMenuItemModel* found = model.FindKeyEquivalent(c.key, c.modifiers);
        // No match returns null, which is compared as -1; no item in this menu has that tag.
        EXPECT_EQ(c.tag, found != nullptr ? found->m_tag : -1) << c.key << " " << c.modifiers;
    }
}

TEST_F(AppMenus, AKeyEquivalentInTheWindowTellsItsDelegateTheCommand)
{
    VWindow window;
    CommandLog log;
    window.SetWindowDelegate(&log);
    VAppMenu menu("Transport", 0, &window, true);
    menu.AppendMenuItem("Tempo Up", 77, false, 38, true, false, false, true);
    // Creating the handler also attaches it to the window, which is how NotifyKey gets to the
    // menus.
    VAppMenuHandler* handler = CocoaConvert::CreateCocoaMenuHandler(&window);
    ASSERT_EQ(handler, window.GetMenuHandler());
    CocoaConvert::RegisterMenuHandler(handler, &menu);
    // Registering the same menu again adds no second entry; the size stays 1.
    CocoaConvert::RegisterMenuHandler(handler, &menu);
    EXPECT_EQ(1u, handler->Menus().size());

    // Ctrl without Shift is not the shortcut: the key is reported as unhandled and no command is
    // sent, so the log below holds a single 77.
    EXPECT_FALSE(window.NotifyKey(38, kModifierCtrl));
    EXPECT_TRUE(window.NotifyKey(38, kShiftCtrl));
    EXPECT_EQ(std::vector<int>{77}, log.commands);

    // The preferences sub-menu's commands reach the same delegate.
    menu.AppendToPreferencesMenu("Audio", 901, false, 'p', false, false, false, true);
    // The preferences sub-menu hangs under the application menu and not under Transport, so it is
    // registered by a call of its own.
    CocoaConvert::RegisterMenuHandlerForPrefsMenu(handler);
    EXPECT_TRUE(window.NotifyKey('P', kModifierCtrl));
    EXPECT_EQ((std::vector<int>{77, 901}), log.commands);
}

TEST_F(AppMenus, PreferencesAddedBeforeAnyMenuOfTheBarAreKeptAndChosenByTheirKeys)
{
    // A host's order: the window's own menu, its preferences, then the bar's
    // menus; the handler may be registered for the preferences first too.
    VWindow window;
    CommandLog log;
    window.SetWindowDelegate(&log);
    VAppMenuHandler* handler = CocoaConvert::CreateCocoaMenuHandler(&window);
    // No menu of the bar has been made at this point, nor any preferences entry. Entries appended
    // later must still be found by their keys.
    CocoaConvert::RegisterMenuHandlerForPrefsMenu(handler);
    VAppMenu bar("", 0, &window, false);
    bar.AppendToPreferencesMenu("Audio", 901, false, ',', false, false, false, true);
    VAppMenu file("File", 0, &window, true);
    file.AppendToPreferencesMenu("MIDI", 902, false, -1, false, false, false, false);

    const auto& application = VAppMenu::ApplicationMenuBar();
    // The window's own menu is not in the bar, which leaves the application menu and File.
    ASSERT_EQ(2u, application.size());
    const auto& preferences = application[0]->m_items[0].m_subMenu->m_items;
    ASSERT_EQ(2u, preferences.size());
    EXPECT_EQ(901, preferences[0].m_tag);
    EXPECT_EQ(902, preferences[1].m_tag);
    // The comma was appended with the command flag, so it answers to Ctrl.
    EXPECT_TRUE(window.NotifyKey(',', kModifierCtrl));
    EXPECT_EQ(std::vector<int>{901}, log.commands);
}

TEST_F(AppMenus, TheHostsMenuRequestsBecomeTheWindowsMenusInOrder)
{
    // A request item made without arguments has no key and no modifiers, so passing its fields on
    // to AppendMenuItem unchanged gives an item without a shortcut.
    const VAppMenuRequestorItem blank;
    EXPECT_EQ(-1, blank.m_key);
    EXPECT_FALSE(blank.m_shift || blank.m_commandKey || blank.m_option || blank.m_control);
    EXPECT_EQ(nullptr, VAppMenuRequestor().m_menu);

    std::vector<VAppMenuRequestor> requests(2);
    requests[0].m_title = "File";
    requests[0].m_items.emplace_back("Open", 1, 'o', false, true);
    requests[0].m_items.emplace_back(VAppMenu::kAppMenuSeperator, 0);
    requests[0].m_items.emplace_back("Save As", 2, 's', true, true);
    requests[1].m_title = "View";
    requests[1].m_items.emplace_back("Mixer", 3);

    VWindow window;
    VAppMenuHandler* handler = CocoaConvert::CreateCocoaMenuHandler(&window);
    // The menus are held by pointer, so they keep their address when the vector grows, and the
    // plain pointer stored in each request stays valid. The vector is declared after the window,
    // so the menus are destroyed before it.
    std::vector<std::unique_ptr<VAppMenu>> menus;
    for (auto& request : requests) {
        menus.push_back(std::make_unique<VAppMenu>(request.m_title, 0, &window, true));
        request.m_menu = menus.back().get();
        for (const auto& item : request.m_items)
            request.m_menu->AppendMenuItem(item.m_text, item.m_commandId, false, item.m_key, item.m_shift,
                                           item.m_control, item.m_option, item.m_commandKey);
        CocoaConvert::RegisterMenuHandler(handler, request.m_menu);
    }

    const auto& shown = handler->Menus();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("File", shown[0]->m_title);
    EXPECT_EQ("View", shown[1]->m_title);
    ASSERT_EQ(3u, shown[0]->m_items.size());
    EXPECT_TRUE(shown[0]->m_items[1].m_separator);
    // The two flags set on this request arrive as Shift and Ctrl.
    EXPECT_EQ("Shift+Ctrl+S", shown[0]->m_items[2].ShortcutText());
    EXPECT_EQ(3, shown[1]->m_items[0].m_tag);
    EXPECT_EQ(3, requests[0].m_menu->ItemCounter());
}

// Walks one bar through a long sequence in which each step starts from the state the step before
// left, so a step cannot be moved or removed on its own. Tags 1, 2 and 5 tell from the command
// list which item was chosen.
TEST_F(AppMenus, TheMenuBarOpensFollowsThePointerAndKeysAndClosesOnAChoiceEscapeOrAPressOutside)
{
    VAppMenu fileMenu("File", 0, nullptr, false);
    fileMenu.AppendMenuItem("New", 1, false, 'n', false, false, false, true);
    fileMenu.AppendMenuItem(VAppMenu::kAppMenuSeperator, 0, false, -1, false, false, false, false);
    fileMenu.AppendMenuItem("Quit", 2, true, -1, false, false, false, false);
    VAppMenu editMenu("Edit", 0, nullptr, false);
    editMenu.AppendMenuItem("Undo", 5, false, -1, false, false, false, false);

    // The control is 300 by 200, though the strip takes up only the top 20 pixels; the open list
    // is drawn in the room below.
    auto bar = Make<CtrlAppMenuBar>(SRect(0, 0, 300, 200));
    std::vector<int> commands;
    std::vector<SRect> shown;
    bar->SetCommandHandler([&](int tag) { commands.push_back(tag); });
    bar->SetOpenHandler([&](const SRect& list) { shown.push_back(list); });
    bar->SetMenus({fileMenu.PlatformMenu(), editMenu.PlatformMenu()});
    RecordingGraphicsContext context;
    // Both titles have four characters: 4 * 7 + 2 * 8 = 44 pixels wide.
    context.SetTextMetrics(7, 14);
    // Drawn once before any rectangle is read, as the widths checked below rest on this context's
    // text metrics.
    bar->Draw(context);

    // Titles side by side with 8 pixels either side of their text.
    EXPECT_EQ(SRect(0, 0, 44, 20), bar->TitleRect(0));
    EXPECT_EQ(SRect(44, 0, 44, 20), bar->TitleRect(1));

    EXPECT_TRUE(bar->OnMouseLButtonDown(SPoint(10, 10), 0));
    ASSERT_EQ(0, bar->OpenMenu());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(SPoint(0, 20), shown[0].m_origin);
    // The list starts at (0, 20) and its items lie one pixel inside it, hence the origin (1, 21)
    // and a width 2 less than the list's. An ordinary item is 18 high, a separator 7.
    EXPECT_EQ(SRect(1, 21, bar->ListRect().m_size.m_width - 2, 18), bar->ItemRect(0));
    EXPECT_EQ(7, bar->ItemRect(1).m_size.m_height);

    // The open list shows the shortcut and the tick.
    context.ClearCalls();
    bar->Draw(context);
    bool shortcutDrawn = false;
    for (const auto& call : context.CallsNamed("DrawText"))
        shortcutDrawn |= call.find("Ctrl+N") != std::string::npos;
    EXPECT_TRUE(shortcutDrawn);
    // Quit is the one ticked item, and its tick is the one polyline.
    EXPECT_EQ(1u, context.CallsNamed("DrawPolyLine").size());

    // The pointer highlights items, never the separator.
    bar->OnMouseMove(bar->ItemRect(2).CenterPoint(), 0);
    EXPECT_EQ(2, bar->HighlightedItem());
    bar->OnMouseMove(bar->ItemRect(1).CenterPoint(), 0);
    EXPECT_EQ(-1, bar->HighlightedItem());
    // A press on the separator keeps the list open.
    bar->OnMouseLButtonDown(bar->ItemRect(1).CenterPoint(), 0);
    EXPECT_EQ(0, bar->OpenMenu());

    // The arrow keys skip the separator and wrap; Return chooses.
    const struct
    {
        int key;
        int highlight;
    } steps[] = {{40, 0}, {40, 2}, {40, 0}, {38, 2}};
    // The highlight starts at none, left so by the move over the separator. Down gives 0, then 2
    // past the separator, then wraps to 0; Up wraps back to 2.
    for (const auto& step : steps) {
        bar->OnKeyDown(step.key, 0);
        EXPECT_EQ(step.highlight, bar->HighlightedItem()) << step.key;
    }
    // Return sends the tag of the highlighted item, Quit, and closes the list.
    bar->OnKeyDown(13, 0);
    EXPECT_EQ(std::vector<int>{2}, commands);
    EXPECT_EQ(-1, bar->OpenMenu());
    // The open handler is called on closing as well, with an empty rectangle.
    EXPECT_EQ(SRect(), shown.back());

    // Right moves to the next menu; a move over another title switches.
    bar->OnMouseLButtonDown(SPoint(10, 10), 0);
    bar->OnKeyDown(39, 0);
    EXPECT_EQ(1, bar->OpenMenu());
    bar->OnMouseMove(SPoint(10, 10), 0);
    EXPECT_EQ(0, bar->OpenMenu());
    bar->OnKeyDown(27, 0);
    EXPECT_EQ(-1, bar->OpenMenu());

    // A press outside the list closes it without a command; a press on the
    // item chooses it.
    bar->OnMouseLButtonDown(SPoint(50, 10), 0);
    ASSERT_EQ(1, bar->OpenMenu());
    bar->OnMouseLButtonDown(SPoint(250, 150), 0);
    EXPECT_EQ(-1, bar->OpenMenu());
    bar->OnMouseLButtonDown(SPoint(50, 10), 0);
    bar->OnMouseLButtonDown(bar->ItemRect(0).CenterPoint(), 0);
    // Just one tag has been added since Return was pressed, so neither Escape nor the press
    // outside sent a command.
    EXPECT_EQ((std::vector<int>{2, 5}), commands);
    // A press on the open title closes it.
    bar->OnMouseLButtonDown(SPoint(50, 10), 0);
    bar->OnMouseLButtonDown(SPoint(50, 10), 0);
    EXPECT_EQ(-1, bar->OpenMenu());
    // Closed, the bar leaves keys and presses below the strip alone.
    EXPECT_FALSE(bar->OnKeyDown(27, 0));
    EXPECT_FALSE(bar->OnMouseLButtonDown(SPoint(250, 150), 0));
}

TEST(VWindowGeometry, CentringAndResizingFollowTheScreenAndKeepTheBottomLeftCorner)
{
    // Half of the space left over: (1440 - 400) / 2 = 520, and (900 - 301) / 2 = 299.5, which is
    // cut to 299.
    EXPECT_EQ(SPoint(520, 299), VWindow::CenteredOrigin(SSize(1440, 900), SSize(400, 301)));
    EXPECT_EQ(SPoint(0, 0), VWindow::CenteredOrigin(SSize(400, 300), SSize(400, 300)));
    // y grows downwards and the bottom edge stays at 50 + 300 = 350, so the new top is 350 less
    // the new height: 150 for 200, and -50 for 400. This function does not hold the result on the
    // screen.
    const struct
    {
        int newHeight;
        SPoint origin;
    } sizes[] = {{200, SPoint(100, 150)}, {400, SPoint(100, -50)}, {300, SPoint(100, 50)}};
    for (const auto& s : sizes)
        EXPECT_EQ(s.origin, VWindow::OriginKeepingBottomLeft(SPoint(100, 50), 300, s.newHeight)) << s.newHeight;
}

TEST(VWindowGeometry, AnOriginIsMovedAsLittleAsNeededToShowTheWholeWindowAndFrame)
{
    const SSize screen(1280, 1024);
    const SSize window(800, 600);
    const SRect noFrame;
    // The frame's left, top, right and bottom sides.
    const SRect frame(1, 20, 1, 4);
    // Without a frame the furthest origin is (1280 - 800, 1024 - 600) = (480, 424). The frame
    // narrows both ends: at least (1, 20) and at most (1280 - 800 - 1, 1024 - 600 - 4) = (479,
    // 420). A window larger than the screen makes the upper limit negative, and then the lower
    // limit wins.
    const struct
    {
        SPoint asked;
        SSize size;
        SRect sides;
        SPoint placed;
    } cases[] = {
        {SPoint(300, 120), window, noFrame, SPoint(300, 120)},
        {SPoint(500, 0), window, noFrame, SPoint(480, 0)},
        {SPoint(99999, -5000), window, noFrame, SPoint(480, 0)},
        {SPoint(-30, 900), window, noFrame, SPoint(0, 424)},
        {SPoint(0, 0), window, frame, SPoint(1, 20)},
        {SPoint(479, 420), window, frame, SPoint(479, 420)},
        {SPoint(480, 421), window, frame, SPoint(479, 420)},
        // Larger than the screen: its top-left corner stays on it.
        {SPoint(200, 200), SSize(1400, 1100), noFrame, SPoint(0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.placed, VWindow::OriginOnScreen(c.asked, c.size, screen, c.sides))
            << c.asked.m_x << ", " << c.asked.m_y;
}

// Type 0 is the one that adds resizing to the fixed style, and types 3 and 4 have no style at all.
// They still take over the rectangle and the flags, so an empty style alone does not mark an
// unknown type.
TEST(VWindowGeometry, AttributesMapTheTypeToAStyleAndAnUnknownTypeKeepsTheDefaults)
{
    const unsigned int fixed = CWindowAttributes::kStyleTitled | CWindowAttributes::kStyleClosable |
                               CWindowAttributes::kStyleMiniaturisable;
    const struct
    {
        int type;
        unsigned int style;
    } types[] = {{0, fixed | CWindowAttributes::kStyleResizable}, {1, fixed}, {2, fixed}, {3, 0}, {4, 0}};
    for (const auto& t : types) {
        const CWindowAttributes attributes("Title", t.type, SRect(1, 2, 3, 4), 2);
        EXPECT_EQ(t.style, attributes.m_style) << t.type;
        EXPECT_EQ(SRect(1, 2, 3, 4), attributes.m_rect);
        EXPECT_EQ(2, attributes.m_flags);
    }
    // An unknown type ignores the rectangle it is given as well, leaving it empty.
    const CWindowAttributes unknown("Title", 9, SRect(1, 2, 3, 4), 0);
    EXPECT_EQ(SRect(), unknown.m_rect);
    EXPECT_EQ(0u, unknown.m_style);
}

TEST(VWindowGeometry, AWindowIsAClassOfTheLibrary)
{
    // The class record is looked up by name, so the libraries are started before the lookup.
    StartLibraries();
    const VClass* record = VClass::ClassForClassName("VWindow");
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("VObject", record->Parent()->Name());
    EXPECT_EQ(1, record->Version());
    // Constructing the object creates no window on screen. Until then, showing and hiding report
    // failure and the origin reads (0, 0), which lets this run without a display.
    VWindow window;
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.ShowVWindow());
    EXPECT_FALSE(window.HideVWindow());
    EXPECT_EQ(SPoint(0, 0), window.GetOrigin());
    VCtrl::UninitializeLibrary();
}

} // namespace VAppMenuTests_
