// The editor's style sheet and root skin as they are shipped: every style
// and colour name the code looks up resolves after InitializeStyles, every
// image the skins name exists, and the root skin builds the named controls
// the editor connects and draws its face (kept as a PNG when GALLERY_SHOTS
// names a folder).

#include "EditorResourcesFixture.h"

#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/MasterControlsPanel.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "editor/UtilityControlsPanel.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effects/PresetPicker.h"

#include "PixelSurface.h"
#include "ScriptedDialogs.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace SkinResourcesTests_ {

using VCtrl::CtrlPanel;

namespace {

// Holds the shipped style sheet, skins and smart control images against what the code asks of
// them. Tables list the names it looks up and the class each must have, scans of the skin text
// find the image files named there, and panels built from the skins show whether the names turn
// into controls. Tests that look up styles or build skins call StartLibrary and then
// InitializeStyles before anything else. RootSkinTest puts one loaded root skin under the tests of
// tabs, controls and drawing.
class SkinResourcesTest : public editortest::EditorResourcesFixture
{
};

// The style names the editor's code looks up, with the class each must have.
struct StyleRow
{
    const char* name;
    // A function and not its result, so that TheClass is called when the test runs and not while
    // the static tables are set up.
    VClass* (*expected)();
};

const StyleRow kLookedUpStyles[] = {
    {"DefaultOptionMenuStyle", &VCtrl::CtrlOptionMenuStyle::TheClass},
    {"EmptyPanelStyle", &VCtrl::CtrlPanelStyle::TheClass},
    {"ModalPanelBackgroundStyle", &VCtrl::CtrlPanelStyle::TheClass},
    {"ModalTitleLabelStyle", &VCtrl::CtrlLabelStyle::TheClass},
    {"MIDIClearButtonStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"PresetImageStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"PresetDrawStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"NextButtonStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"PrevButtonStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"NextLightButtonStyle", &VCtrl::CtrlButtonStyle::TheClass},
    {"PrevLightButtonStyle", &VCtrl::CtrlButtonStyle::TheClass},
};

// The colour names the editor's code looks up, with the alpha each has.
struct ColourRow
{
    const char* name;
    int alpha;
};

// An alpha of 0 is the expected result here: the colour must exist and be fully transparent, which
// is not the same as a missing name.
const ColourRow kLookedUpColours[] = {
    {"Theme-Default", 0},
};

// Returns the whole file, or an empty string if it cannot be opened; a caller that needs content
// has to check for that.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(SkinResourcesTest, EveryStyleAndColourTheCodeLooksUpResolves)
{
    StartLibrary();
    Styles::InitializeStyles();
    for (const StyleRow& row : kLookedUpStyles) {
        VCtrl::CtrlStyle* style = VCtrl::CtrlStyle::FindStyleWithName(row.name);
        ASSERT_NE(nullptr, style) << row.name;
        EXPECT_TRUE(style->IsKindOfClass(row.expected())) << row.name;
    }
    for (const ColourRow& row : kLookedUpColours) {
        const VColour* colour = VColour::GetColourNamed(row.name);
        ASSERT_NE(nullptr, colour) << row.name;
        EXPECT_EQ(row.alpha, colour->iAlpha()) << row.name;
    }
    // The styles that draw with images found them.
    for (const char* name : {"PresetImageStyle", "NextButtonStyle", "PrevButtonStyle", "TabButtonStyle"}) {
        // TabButtonStyle is not in the table above, so this loop is also its only lookup in this
        // test. The cast gives null both for a missing style and for one of another class, and the
        // assertion reports either.
        auto* style = dynamic_cast<VCtrl::CtrlButtonStyle*>(VCtrl::CtrlStyle::FindStyleWithName(name));
        ASSERT_NE(nullptr, style) << name;
        EXPECT_NE(nullptr, style->m_pImUp) << name;
        EXPECT_NE(nullptr, style->m_pImDown) << name;
    }
}

TEST_F(SkinResourcesTest, EveryImageTheSkinsNameIsThere)
{
    const std::regex imageAttribute("\\bim[A-Za-z]*=\"([^\"]+)\"");
    int named = 0;
    for (const char* skin : {"GlobalStyles.skin", "RootSkin.skin"}) {
        const std::string text = ReadText(Resources() + "/" + skin);
        ASSERT_FALSE(text.empty()) << skin;
        for (std::sregex_iterator it(text.begin(), text.end(), imageAttribute), end; it != end; ++it) {
            ++named;
            // Both skins lie directly in the resource folder, so the names in them are resolved
            // from there.
            const std::string path = Resources() + "/" + (*it)[1].str();
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << skin << " names " << (*it)[1].str();
        }
    }
    // A floor over both skins together, so that a pattern which stopped matching cannot pass as
    // "nothing missing".
    EXPECT_GT(named, 10);
}

// A smart control as a skin gives it: class, display name and size.
struct SmartElement
{
    std::string className;
    std::string displayName;
    // Width and height are set together or both stay 0. With 0, SmartSetFault still opens the
    // images but compares no sizes.
    int width = 0;
    int height = 0;
};

// Finds smart controls in the text alone, without building a panel, so it also works on a skin
// fragment. A control that lacks a name or a size is still returned, with those members at their
// defaults, so that the fault check can report it.
std::vector<SmartElement> SmartControlsOf(const std::string& skin)
{
    // Group 1 is the class and group 2 the attributes up to the first closing bracket. The word
    // boundary after the class keeps out longer names, so a tag called SmartKnobRow would not
    // match.
    const std::regex element("<(SmartKnob|SmartFader)\\b([^>]*)>");
    const std::regex displayName("\\bdisplayName=\"([^\"]*)\"");
    // Needs width and height side by side as whole numbers: rect="[x:0 y:0 w:20 h:120]" gives 20
    // and 120.
    const std::regex size("\\bw:([0-9]+) h:([0-9]+)");
    std::vector<SmartElement> found;
    for (std::sregex_iterator it(skin.begin(), skin.end(), element), end; it != end; ++it) {
        SmartElement control;
        control.className = (*it)[1].str();
        const std::string attributes = (*it)[2].str();
        std::smatch match;
        if (std::regex_search(attributes, match, displayName))
            control.displayName = match[1].str();
        if (std::regex_search(attributes, match, size)) {
            control.width = std::stoi(match[1].str());
            control.height = std::stoi(match[2].str());
        }
        found.push_back(control);
    }
    return found;
}

// What is wrong with the image set of a control under the resource folder,
// or nothing: every file is there, the pictures the control's size and the
// strips a whole number of control-high frames.
std::string SmartSetFault(const std::string& resources, const SmartElement& control)
{
    // One image of a set and the size rule it follows. controlSized is read only when strip is
    // false, since a strip has its own rule.
    struct File
    {
        const char* name;
        bool strip;
        bool controlSized;
    };
    const bool knob = control.className == "SmartKnob";
    // The rows with strip set hold frames stacked from top to bottom; the others must have the
    // control's exact size.
    const std::vector<File> files =
        knob ? std::vector<File>{{"DialModBack", false, true}, {"DialNoModBack", false, true}, {"DialTop", true, false},
                                 {"DialModGlow", false, true}, {"DialMod", true, false}}
             : std::vector<File>{{"FaderTrack", false, true}, {"FaderTrackModFill", false, true}};
    const std::string folder = resources + (knob ? "/Images/Smart/Knob/" : "/Images/Smart/Fader/") +
                               control.displayName + "/";
    std::vector<std::string> paths;
    // The first paths are in the order of files, so one index serves both lists in the loop below.
    for (const File& file : files)
        paths.push_back(folder + file.name + ".png");
    // The caps are shared by all faders and are added after the set's own files, which is how the
    // loop tells that they have no size to match.
    if (!knob)
        for (const char* cap :
             {"FaderCap", "FaderModCapUp", "FaderModCapDown", "FaderCapUp", "FaderCapDown", "FaderModPoint"})
            paths.push_back(resources + "/Images/Smart/Fader/Common/" + cap + ".png");
    // Without a name the paths above lack their folder, so the check ends before one of them is
    // opened.
    if (control.displayName.empty())
        return "no display name";
    for (size_t i = 0; i < paths.size(); ++i) {
        // Cairo returns a surface object even when the file cannot be read and keeps the cause in
        // its status. It is therefore destroyed in both cases, after the size has been taken.
        cairo_surface_t* image = cairo_image_surface_create_from_png(paths[i].c_str());
        const bool read = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
        const int width = read ? cairo_image_surface_get_width(image) : 0;
        const int height = read ? cairo_image_surface_get_height(image) : 0;
        cairo_surface_destroy(image);
        if (!read)
            return "no image " + paths[i];
        // From files.size() on the paths are the shared caps, and files[i] would be out of range.
        // A control without a size also stops here, which keeps the remainder below from dividing
        // by 0.
        if (i >= files.size() || control.height <= 0)
            continue;
        // For a 40 x 40 knob, a DialTop of 40 x 1280 fits as 32 frames, while 40 x 1300 leaves a
        // remainder of 20 and fails. DialModBack has to be exactly 40 x 40.
        const bool fits = files[i].strip ? width == control.width && height % control.height == 0
                                         : !files[i].controlSized || (width == control.width && height == control.height);
        if (!fits)
            return paths[i] + " does not fit " + std::to_string(control.width) + " x " +
                   std::to_string(control.height);
    }
    return "";
}

TEST_F(SkinResourcesTest, EverySmartControlOfTheAuthoredSkinsHasItsImageSet)
{
    namespace fs = std::filesystem;
    // The check itself: a name without a set, a control without a name and
    // a set drawn for another size are found.
    const std::vector<SmartElement> strays =
        SmartControlsOf("<SmartKnob name=\"a\" displayName=\"Nowhere\" rect=\"[x:0 y:0 w:40 h:40]\" />"
                        "<SmartFader name=\"b\" rect=\"[x:0 y:0 w:20 h:120]\" />"
                        "<SmartKnob name=\"c\" displayName=\"Large\" rect=\"[x:0 y:0 w:30 h:30]\" />");
    // The second fragment has no displayName. If the scan dropped it, the loop below would never
    // put a nameless control to the check.
    ASSERT_EQ(3u, strays.size());
    for (const SmartElement& stray : strays)
        EXPECT_NE("", SmartSetFault(Resources(), stray)) << stray.displayName;

    int controls = 0;
    // The walk covers the whole source tree, so skins kept outside the resource folder are checked
    // too; their images are still looked for under Resources().
    const fs::path source(BRONTEL_SOURCE_ROOT);
    // The iterator is spelled out because disable_recursion_pending has to be called on it, which
    // a range loop does not allow.
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Folders named build and those starting with a dot are not entered, so skins lying in
        // them are not counted.
        if (it->is_directory() && (name == "build" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->path().extension() != ".skin")
            continue;
        for (const SmartElement& control : SmartControlsOf(ReadText(it->path().string()))) {
            ++controls;
            EXPECT_EQ("", SmartSetFault(Resources(), control))
                << fs::relative(it->path(), source).string() << ": " << control.className << " \""
                << control.displayName << "\"";
        }
    }
    // The window gallery's two knobs and two faders at least.
    EXPECT_GE(controls, 4);
}

TEST_F(SkinResourcesTest, TheStyleSheetIsReadAgainOnlyWhenItsStylesAreGone)
{
    StartLibrary();
    Styles::InitializeStyles();
    // Count and pointer are the baseline: reading the sheet a second time would show as a changed
    // count or as another object under the same name.
    const int styles = VCtrl::CtrlStyle::GetRegisteredStylesArray()->Count();
    VCtrl::CtrlStyle* menu = VCtrl::CtrlStyle::FindStyleWithName(Styles::kDefaultOptionMenuStyleName);
    ASSERT_NE(nullptr, menu);
    // Another root: nothing new to register, the same styles answer.
    Styles::InitializeStyles();
    EXPECT_EQ(styles, VCtrl::CtrlStyle::GetRegisteredStylesArray()->Count());
    EXPECT_EQ(menu, VCtrl::CtrlStyle::FindStyleWithName(Styles::kDefaultOptionMenuStyleName));
    // A skin that empties the registry: the next root reads the sheet again.
    VCtrl::CtrlStyle::ClearAllStyles();
    // From here on styles are looked up by name and no longer compared with menu, since a new
    // reading may put other objects under the old names.
    Styles::InitializeStyles();
    for (const StyleRow& row : kLookedUpStyles)
        EXPECT_NE(nullptr, VCtrl::CtrlStyle::FindStyleWithName(row.name)) << row.name;
    // One of its styles taken out alone is enough to read it again.
    VCtrl::CtrlStyle::UnregisterStyle(VCtrl::CtrlStyle::FindStyleWithName(Styles::kDefaultOptionMenuStyleName));
    // The other styles are still registered at this point, so a test for an empty registry would
    // not notice the one that is gone.
    Styles::InitializeStyles();
    EXPECT_NE(nullptr, VCtrl::CtrlStyle::FindStyleWithName(Styles::kDefaultOptionMenuStyleName));
}

TEST_F(SkinResourcesTest, EveryAuthoredSkinBuildsWithTheProductsClasses)
{
    namespace fs = std::filesystem;
    StartLibrary();
    Styles::InitializeStyles();
    // Collects the alerts raised while the skins load. One object serves the whole loop, so a skin
    // is judged by the entries added since alertsBefore.
    dialogs::ScriptedDialogs dialogs;
    int skins = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Resources())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".skin")
            continue;
        ++skins;
        const std::string relative = fs::relative(entry.path(), Resources()).string();
        // Each skin gets its own root, so controls of one skin never meet those of the next.
        VObjectRef<VCtrl::CtrlRootVstGui> root(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1135, 640)), true);
        VObjectRef<CtrlPanel> panel(new CtrlPanel(), true);
        panel->Init(0, SRect(0, 0, 1135, 640), root.Get(), nullptr);
        const size_t alertsBefore = dialogs.alerts.size();
        EXPECT_TRUE(panel->InitializeSkinFromXMLDefinitionFileNamed(VString(entry.path().string().c_str()), false,
                                                                    false, false))
            << relative;
        // Each alert becomes a failure with its own text. A skin whose load answers true but
        // raised an alert on the way fails too.
        for (size_t i = alertsBefore; i < dialogs.alerts.size(); ++i)
            ADD_FAILURE() << relative << ": " << dialogs.alerts[i].informativeText.Buffer();
        // Empties the root while both objects are still referenced. The locals then go in reverse
        // order, the panel first and the root last.
        root->RemoveAllChildren();
    }
    // The root skin and the panels' own skins.
    EXPECT_GE(skins, 50);
}

// Loads the shipped root skin into a new 1135 x 640 root for each test. SetUp only records whether
// the load worked, so a test asserts m_loaded before it looks for controls. Find returns plain
// pointers that hold no reference; they must not be used once TearDown has run.
class RootSkinTest : public SkinResourcesTest
{
protected:
    void SetUp() override
    {
        SkinResourcesTest::SetUp();
        StartLibrary();
        // The styles come before the skin, so that style names are registered by the time the skin
        // is read.
        Styles::InitializeStyles();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1135, 640)), true);
        m_main = VObjectRef<CtrlPanel>(new CtrlPanel(), true);
        m_main->Init(0, SRect(0, 0, 1135, 640), m_root.Get(), nullptr);
        VString path(Resources().c_str());
        path.AppendPathComponent("RootSkin.skin");
        m_loaded = m_main->InitializeSkinFromXMLDefinitionFileNamed(path, false, false, false);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, so the root may not have been
        // made yet.
        if (m_root.Get() != nullptr)
            m_root->RemoveAllChildren();
        // The references are dropped by hand, panel before root. Left to the destructor, they
        // would go only after the base TearDown below had finished.
        m_main = VObjectRef<CtrlPanel>();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        SkinResourcesTest::TearDown();
    }

    template <class T>
    T* Find(const char* name)
    {
        // The cast itself checks nothing. It holds because the lookup is asked for T's own class,
        // and a null result stays null. T has to offer a static TheClass().
        return static_cast<T*>(m_main->GetChildWithNameAndClass(name, T::TheClass(), true));
    }

    VObjectRef<VCtrl::CtrlRootVstGui> m_root;
    VObjectRef<CtrlPanel> m_main;
    bool m_loaded = false;
};

TEST_F(RootSkinTest, TheRootSkinBuildsTheTabsAndPickersTheEditorConnects)
{
    ASSERT_TRUE(m_loaded);
    EXPECT_EQ(SRect(0, 0, 1135, 640), m_main->GetRect());
    const SRect editor(0, 0, 1135, 640);
    for (const char* name : {"MainTabs", "GlobalTabs"}) {
        TabbedPanel* tabs = Find<TabbedPanel>(name);
        ASSERT_NE(nullptr, tabs) << name;
        EXPECT_GT(tabs->Width(), 700) << name;
    }
    const struct
    {
        const char* name;
        int buttons;
    } groups[] = {{"MainTabButtons", 3}, {"GlobalTabButtons", 2}};
    for (const auto& group : groups) {
        VCtrl::CtrlButtonGroup* found = Find<VCtrl::CtrlButtonGroup>(group.name);
        ASSERT_NE(nullptr, found) << group.name;
        // The scan has to return the number of buttons the skin gives each row: three main tabs
        // and two global ones.
        EXPECT_EQ(group.buttons, found->RescanButtons()) << group.name;
    }
    for (const char* name : {"PresetPicker", "KitPicker", "DrumPicker"})
        EXPECT_NE(nullptr, Find<PresetPicker>(name)) << name;
    // Everything lies inside the editor.
    for (int i = 0; i < m_main->ChildCtrlCount(); ++i) {
        const SRect rect = m_main->GetChildAtIndex(i)->GetRect();
        EXPECT_GE(rect.m_origin.m_x, 0);
        EXPECT_GE(rect.m_origin.m_y, 0);
        // Compares the right edge, so a control that ends exactly at 1135 still passes. This loop
        // measures the panel's direct children and does not go down into theirs.
        EXPECT_LE(rect.m_origin.m_x + rect.m_size.m_width, editor.m_size.m_width);
        EXPECT_LE(rect.m_origin.m_y + rect.m_size.m_height, editor.m_size.m_height);
    }
}

// Every control the editor connects from the root skin, with its class.
struct RootControlRow
{
    const char* name;
    VClass* (*expected)();
};

const RootControlRow kRootSkinControls[] = {
    {"MainTabs", &TabbedPanel::TheClass},
    {"MainTabButtons", &VCtrl::CtrlButtonGroup::TheClass},
    {"GlobalTabs", &TabbedPanel::TheClass},
    {"GlobalTabButtons", &VCtrl::CtrlButtonGroup::TheClass},
    {"FXPanel", &EditorEffectChainPanel::TheClass},
    {"MixerChannel", &EditorEngineMixerChannel::TheClass},
    {"MasterChannel", &EditorMixerMasterChannel::TheClass},
    {"Selector", &EditorEngineSelector::TheClass},
    {"Transport", &Transport::TheClass},
    {"MasterControls", &MasterControlsPanel::TheClass},
    {"UtilityControls", &UtilityControlsPanel::TheClass},
    {"PresetPicker", &PresetPicker::TheClass},
    {"KitPicker", &PresetPicker::TheClass},
    {"DrumPicker", &PresetPicker::TheClass},
};

// Counts the controls of that name in the whole tree below parent, without parent itself. It also
// goes on below a match, so a control nested inside another of the same name makes 2. A lookup by
// name returns a single control and would hide such a duplicate.
int CountNamed(VCtrl::Ctrl* parent, const char* name)
{
    int count = 0;
    for (int i = 0; i < parent->ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = parent->GetChildAtIndex(i);
        count += (child->GetName() == name ? 1 : 0) + CountNamed(child, name);
    }
    return count;
}

TEST_F(RootSkinTest, TheRootSkinHoldsEveryControlTheEditorConnectsOnceWithItsClass)
{
    ASSERT_TRUE(m_loaded);
    for (const RootControlRow& row : kRootSkinControls) {
        EXPECT_EQ(1, CountNamed(m_main.Get(), row.name)) << row.name;
        VCtrl::Ctrl* found = m_main->GetChildWithName(row.name, true);
        // The null test and the class test share one expectation, so a missing control fails
        // without being dereferenced and the remaining rows are still checked.
        EXPECT_TRUE(found != nullptr && found->IsKindOfClass(row.expected())) << row.name;
    }
}

TEST_F(RootSkinTest, TheRootSkinDrawsItsFaceWithTheChosenTabLit)
{
    ASSERT_TRUE(m_loaded);
    TabbedPanel* mainTabs = Find<TabbedPanel>("MainTabs");
    VCtrl::CtrlButtonGroup* mainButtons = Find<VCtrl::CtrlButtonGroup>("MainTabButtons");
    TabbedPanel* globalTabs = Find<TabbedPanel>("GlobalTabs");
    VCtrl::CtrlButtonGroup* globalButtons = Find<VCtrl::CtrlButtonGroup>("GlobalTabButtons");
    ASSERT_TRUE(mainTabs != nullptr && mainButtons != nullptr && globalTabs != nullptr && globalButtons != nullptr);
    // The button groups are handed over before a page is selected, because the selection below has
    // to light a button in them.
    mainTabs->SetTabButtons(mainButtons);
    globalTabs->SetTabButtons(globalButtons);
    // One empty page for each of the three main tab buttons, so that index 1 is a valid choice.
    for (int i = 0; i < 3; ++i) {
        VObjectRef<CtrlPanel> page(new CtrlPanel(), true);
        mainTabs->AddPanel(page.Get());
    }
    mainTabs->SelectPanelAtIndex(1);
    // The rows are set in different ways: the main one by selecting a page, which must carry over
    // to its buttons, the global one by the group's value, since no page is added to it here.
    globalButtons->SetValue(0);

    VObjectRef<VCtrl::OffscreenGraphicsContext> rendering(new VCtrl::OffscreenGraphicsContext(), true);
    ASSERT_TRUE(rendering->StartDrawing(1135, 640));
    VCtrl::GraphicsContext* context = rendering->GetDrawingContext();
    // Both rectangles cover the whole face, so no part is left out as lying outside the area to
    // draw.
    context->SetUpdateRect(SRect(0, 0, 1135, 640));
    context->SetVisibleRect(SRect(0, 0, 1135, 640));
    m_root->Draw(*context);
    // Drawing is ended before the image is taken, as the pixels are read straight from its surface
    // below.
    ASSERT_TRUE(rendering->StopDrawing());
    cairo_surface_t* surface = rendering->GetImage()->GetImageRef();
    ASSERT_NE(nullptr, surface);
    // Without the variable no file is written. Whether the writing works has no effect on the
    // test.
    if (const char* folder = std::getenv("GALLERY_SHOTS"))
        cairo_surface_write_to_png(surface, (std::string(folder) + "/editor-root-skin.png").c_str());

    using drawtest::ColourAt;
    // Bands and not exact values, to leave some room for shading. The limits on green mark the
    // hue: 240, 150, 40 passes, while the yellower 240, 220, 40 does not.
    auto orange = [](const SColour& c) { return c.iRed() > 220 && c.iGreen() > 110 && c.iGreen() < 190 && c.iBlue() < 100; };
    // Full alpha is asked for because a pixel that was never painted is all zeros and would
    // otherwise pass as dark.
    auto dark = [](const SColour& c) { return c.iRed() < 80 && c.iGreen() < 80 && c.iBlue() < 90 && c.iAlpha() == 255; };
    // The accent rails under both tab rows, the background elsewhere.
    EXPECT_TRUE(orange(ColourAt(surface, 600, 385)));
    EXPECT_TRUE(orange(ColourAt(surface, 400, 121)));
    EXPECT_TRUE(dark(ColourAt(surface, 300, 500)));
    EXPECT_TRUE(dark(ColourAt(surface, 5, 300)));
    // The chosen tabs are lit; the others are not.
    EXPECT_TRUE(orange(ColourAt(surface, 8 + 103 + 6, 362 + 16))) << "graph tab";
    // x is 8 for the start of the row, 103 for each button further right and 6 into the button; y
    // is 362 plus 16. The first tab is read at 14, 378 and the lit second one at 117, 378.
    EXPECT_TRUE(dark(ColourAt(surface, 8 + 6, 362 + 16))) << "pattern tab";
    // The global row is read at y 114 with the same steps in x. Its value was set to 0, so here
    // the first button is lit and the second dark.
    EXPECT_TRUE(orange(ColourAt(surface, 8 + 6, 98 + 16))) << "overview tab";
    EXPECT_TRUE(dark(ColourAt(surface, 8 + 103 + 6, 98 + 16))) << "synth tab";
}

} // namespace

} // namespace SkinResourcesTests_
