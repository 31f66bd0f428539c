// The editor's shared look and helpers: the default fonts and the shared
// right-click menu as the libraries start them, the global style sheet that
// every control root loads (with and without the file), named colours, the
// modifier tests, the tool-tip refresh and image loading.

#include "EditorResourcesFixture.h"

#include "editor/EditorUtility.h"
#include "editor/Styles.h"

#include "application/VFont.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace StylesTests_ {

using VApplication::VFont;
using VCtrl::Ctrl;
using VCtrl::CtrlPanel;

namespace {

// Adds nothing to the fixture and only gives these tests their own suite name. Each test calls
// StartLibrary itself, which leaves room to remove or add resource files beforehand.
class StylesTest : public editortest::EditorResourcesFixture
{
};

// Compares channel by channel with checks that do not stop the test, so one run names every
// channel that is off and, through the label, the colour it belongs to.
void ExpectColour(const SColour& expected, const SColour& actual, const char* what)
{
    EXPECT_EQ(expected.iRed(), actual.iRed()) << what;
    EXPECT_EQ(expected.iGreen(), actual.iGreen()) << what;
    EXPECT_EQ(expected.iBlue(), actual.iBlue()) << what;
    EXPECT_EQ(expected.iAlpha(), actual.iAlpha()) << what;
}

TEST_F(StylesTest, TheLibraryStartMakesTheFiveFontsAndTheMenuInItsEightColours)
{
    StartLibrary();
    // Name, size and weight are checked for each font; the tool-tip font is the one row with
    // weight 1.
    const struct
    {
        VFont* font;
        int size;
        int weight;
    } fonts[] = {
        {Styles::ms_defaultLargeFont, 32, 0}, {Styles::ms_defaultMediumFont, 20, 0},
        {Styles::ms_defaultTooltipFont, 14, 1}, {Styles::ms_defaultFont, 12, 0},
        {Styles::ms_defaultFontBold, 14, 0},
    };
    for (const auto& row : fonts) {
        // Stops the test on a missing font, since the next lines read through the pointer.
        ASSERT_NE(nullptr, row.font);
        EXPECT_STREQ("Verdana", row.font->GetRequestedName().Buffer());
        EXPECT_EQ(row.size, row.font->GetFontSize());
        EXPECT_EQ(row.weight, row.font->GetWeight());
    }

    ASSERT_NE(nullptr, Styles::ms_defaultRightClickMenu);
    // The menu hands out its style by the base type. The cast yields null for any other kind of
    // style, and the check below then ends the test before the colour fields are read.
    auto* style = dynamic_cast<VCtrl::CtrlOptionMenuStyle*>(Styles::ms_defaultRightClickMenu->GetStyle());
    ASSERT_NE(nullptr, style);
    ExpectColour(*VColour::DarkGrey(), style->m_colBorder, "border");
    ExpectColour(*VColour::White(), style->m_colFill, "fill");
    ExpectColour(*VColour::Black(), style->m_colText, "text");
    ExpectColour(*VColour::White(), style->m_colHighlightText, "highlighted text");
    ExpectColour(*VColour::LightGrey(), style->m_colDisabledText, "disabled text");
    ExpectColour(*VColour::DarkGrey(), style->m_colSubMenuArrow, "sub-menu arrow");
    ExpectColour(*VColour::Blue(), style->m_colHighlight, "highlight");
    ExpectColour(*VColour::LightGrey(), style->m_colDivider, "divider");
}

TEST_F(StylesTest, InitializingStylesLoadsTheSheetAndGivesTheMenusItsOptionMenuStyle)
{
    StartLibrary();
    // Clearing the default font first means that finding it set again below can only be the work
    // of InitializeStyles.
    Ctrl::SetDefaultFont(nullptr);
    Styles::InitializeStyles();

    EXPECT_EQ(Styles::ms_defaultFont, Ctrl::GetDefaultFont());
    // One style object is shared by the registry, the right-click menu and the combo boxes. The
    // checks compare pointers rather than contents, so an equal copy would fail.
    VCtrl::CtrlStyle* sheetStyle = VCtrl::CtrlStyle::FindStyleWithName("DefaultOptionMenuStyle");
    ASSERT_NE(nullptr, sheetStyle);
    EXPECT_TRUE(sheetStyle->IsKindOfClass(VCtrl::CtrlOptionMenuStyle::TheClass()));
    EXPECT_EQ(sheetStyle, Styles::ms_defaultRightClickMenu->GetStyle());
    EXPECT_EQ(sheetStyle, VCtrl::CtrlComboBox::GetDefaultMenuStyle());

    ExpectColour(SColour(0, 0, 0, 0), Styles::GetNamedColour(VString("Theme-Default")), "Theme-Default");
    // An unknown name gives opaque white. That is what makes the transparent black above
    // meaningful: it shows that Theme-Default was found and not merely defaulted.
    ExpectColour(SColour(255, 255, 255, 255), Styles::GetNamedColour(VString("NoSuchColourAnywhere")), "unknown");

    // Every further root finds the sheet and the colour in place and adds
    // nothing to the registries.
    const int colours = VColour::GetNamedColoursArray()->Count();
    Styles::InitializeStyles();
    EXPECT_EQ(colours, VColour::GetNamedColoursArray()->Count());
    EXPECT_EQ(sheetStyle, VCtrl::CtrlStyle::FindStyleWithName("DefaultOptionMenuStyle"));
    EXPECT_EQ(sheetStyle, Styles::ms_defaultRightClickMenu->GetStyle());
    ExpectColour(SColour(255, 255, 255, 255), Styles::GetNamedColour(VString("")), "empty name");

    // A menu too tall to show whole scrolls on its own dark face, with a
    // scroll bar drawn as the editor's others are.
    auto* menuStyle = static_cast<VCtrl::CtrlOptionMenuStyle*>(sheetStyle);
    // The static cast above rests on the class check made earlier in this test. The nested styles
    // are still checked for null before they are read.
    ASSERT_NE(nullptr, menuStyle->m_scrollViewStyle.Get());
    const SColour face = menuStyle->m_scrollViewStyle->m_colFill;
    EXPECT_EQ(menuStyle->m_colFill.iRed(), face.iRed());
    EXPECT_EQ(menuStyle->m_colFill.iGreen(), face.iGreen());
    EXPECT_EQ(menuStyle->m_colFill.iBlue(), face.iBlue());
    ASSERT_NE(nullptr, menuStyle->m_scrollViewStyle->m_vSliderStyle);
    // Only the red channel is tested, and against a rough limit, so the shades can be tuned as
    // long as the track stays below 64 and the thumb above it.
    EXPECT_LT(menuStyle->m_scrollViewStyle->m_vSliderStyle->m_colFill.iRed(), 64) << "a dark track";
    EXPECT_GT(menuStyle->m_scrollViewStyle->m_vSliderStyle->m_colSlider.iRed(), 64) << "a lighter thumb";
}

TEST_F(StylesTest, WithoutTheStyleSheetTheMenusHaveNoStyleAndStillWork)
{
    // The file has to go before the library starts and the styles are initialised, so that neither
    // step can read it.
    RemoveResource("GlobalStyles.skin");
    StartLibrary();
    Styles::InitializeStyles();

    EXPECT_EQ(nullptr, VCtrl::CtrlStyle::FindStyleWithName("DefaultOptionMenuStyle"));
    // In this test as in the one before, the menu ends up with whatever the lookup by name gives:
    // the sheet's style there, null here.
    EXPECT_EQ(nullptr, Styles::ms_defaultRightClickMenu->GetStyle());
    EXPECT_EQ(nullptr, VCtrl::CtrlComboBox::GetDefaultMenuStyle());
    // The colour is the same as with the sheet in place, so it does not depend on the file; a
    // missing name would have come back opaque white.
    ExpectColour(SColour(0, 0, 0, 0), Styles::GetNamedColour(VString("Theme-Default")), "Theme-Default");

    // The shared menu is used as the panels use it, on the library's look.
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    // No results are checked in these steps. They pass by running to the end while the menu has no
    // style of its own, including removing items twice and adding one that is disabled.
    menu->RemoveAllItems();
    menu->AddItem(nullptr, "One", CmdEvent(1, SValue(0), nullptr), true);
    menu->AddDivider();
    menu->AddItem(nullptr, "Two", CmdEvent(2, SValue(0), nullptr), false);
    menu->RemoveAllItems();
    VObjectRef<VCtrl::CtrlComboBox> combo(new VCtrl::CtrlComboBox(), true);
    combo->AddItem("First", nullptr, SColour(0, 0, 0, 255));
    // Filling a combo box must not install a default menu style as a side effect.
    EXPECT_EQ(nullptr, VCtrl::CtrlComboBox::GetDefaultMenuStyle());
}

// Needs no fixture, because the functions work on the plain number they are given.
TEST(EditorUtility, ModifierWordsAreReadBitByBit)
{
    // Ctrl stands for the command key where the desktop keeps Super.
#if defined(__APPLE__)
    constexpr bool kCtrlIsCommand = false;
#else
    constexpr bool kCtrlIsCommand = true;
#endif
    // Ties the platform choice made above to the constant in the header, so that a disagreement
    // stops the build instead of failing single rows.
    static_assert(kCtrlIsCommand == EditorUtility::kCtrlStandsForCommand);
    const struct
    {
        int word;
        bool shift;
        bool alt;
        // Bit 8 counts on every platform, bit 2 only where Ctrl stands for the command key. Word 6
        // is 2 + 4, so it has Alt and a result that depends on the platform, while 15 includes 8
        // and is true everywhere.
        bool nonContiguous;
    } rows[] = {
        {0, false, false, false}, {1, true, false, false},  {2, false, false, kCtrlIsCommand},
        {3, true, false, kCtrlIsCommand}, {4, false, true, false},  {8, false, false, true},
        {9, true, false, true},   {15, true, true, true}, {6, false, true, kCtrlIsCommand},  {12, false, true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.shift, EditorUtility::IsShiftDown(row.word)) << row.word;
        EXPECT_EQ(row.alt, EditorUtility::IsAltDown(row.word)) << row.word;
        EXPECT_EQ(row.nonContiguous, EditorUtility::IsNonContiguousSelectDown(row.word)) << row.word;
    }
}

// A root that counts the tool-tip refreshes it is asked for.
class CountingRoot : public VCtrl::CtrlRootVstGui
{
public:
    CountingRoot() : CtrlRootVstGui(SRect(0, 0, 400, 300)) {}
    // Counts without calling the base, so a request has no other effect.
    void UpdateFocusCtrlToolTip() override { ++m_refreshes; }
    int m_refreshes = 0;
};

TEST_F(StylesTest, TheToolTipIsRefreshedOnlyWhenTheFocusLiesOnTheControlOrInsideIt)
{
    StartLibrary();
    VObjectRef<CountingRoot> root(new CountingRoot(), true);
    // Builds a panel under the given parent and returns the reference that keeps it for the test.
    // A null parent makes a panel that belongs to no root.
    auto make = [](Ctrl* parent) {
        VObjectRef<CtrlPanel> panel(new CtrlPanel(), true);
        panel->Init(0, SRect(0, 0, 50, 50), parent, nullptr);
        return panel;
    };
    // The tree is root, strip, inner, knob, with sibling directly under the root; loose and
    // looseChild form a second tree without one.
    VObjectRef<CtrlPanel> strip = make(root.Get());
    VObjectRef<CtrlPanel> inner = make(strip.Get());
    VObjectRef<CtrlPanel> knob = make(inner.Get());
    VObjectRef<CtrlPanel> sibling = make(root.Get());
    VObjectRef<CtrlPanel> loose = make(nullptr);
    VObjectRef<CtrlPanel> looseChild = make(loose.Get());

    const struct
    {
        Ctrl* control;
        Ctrl* focus;
        // Focus two levels down still counts for the strip, but focus on a parent does not count
        // for its child. In the last row the focus is inside the control, yet there is no root to
        // ask, so the count stays 0.
        int refreshes;
    } rows[] = {
        {strip.Get(), strip.Get(), 1},  {strip.Get(), knob.Get(), 1},   {strip.Get(), inner.Get(), 1},
        {strip.Get(), sibling.Get(), 0}, {knob.Get(), strip.Get(), 0},  {strip.Get(), nullptr, 0},
        {nullptr, strip.Get(), 0},       {loose.Get(), looseChild.Get(), 0},
    };
    for (const auto& row : rows) {
        Ctrl::SetFocusCtrl(row.focus);
        // Reset after the focus has moved, so that a refresh caused by the move itself is not
        // counted.
        root->m_refreshes = 0;
        EditorUtility::UpdateToolTipIfChildOf(row.control);
        // The label is the row's index in the table, found by pointer subtraction.
        EXPECT_EQ(row.refreshes, root->m_refreshes) << (&row - rows);
    }
    // The focus is shared by all controls, so it is cleared before the panels of this test go
    // away.
    Ctrl::SetFocusCtrl(nullptr);
    root->RemoveAllChildren();
}

TEST_F(StylesTest, ImagesAreReadFromTheResourceFolderAndHeldOnce)
{
    namespace fs = std::filesystem;
    // Puts an image directly in the resource folder, for the lookup with an empty sub-folder name
    // below.
    fs::copy_file(Resources() + "/Images/Global/TabButtonUp.png", Resources() + "/Probe.png");
    StartLibrary();
    // The cache setting is shared by the whole process, so it is remembered here and put back at
    // the end. With the cache off, no cached reference can add to the retain counts checked below.
    const bool cached = VImage::IsCacheEnabled();
    VImage::SetCacheEnabled(false);

    VObjectRef<VImage> image;
    EditorUtility::GetImage(image, VString(""), VString("Probe.png"));
    ASSERT_NE(nullptr, image.Get());
    EXPECT_EQ(100, image->Width());
    EXPECT_EQ(1u, image->RetainCount());

    // A new image replaces the one held, which is given back.
    VObjectRef<VImage> earlier = image;
    // A second reference keeps the first image alive past its replacement. Its count then falls
    // from 2 to 1, which shows that GetImage gave up the old reference, and the new image is held
    // exactly once.
    EXPECT_EQ(2u, earlier->RetainCount());
    EditorUtility::GetImage(image, VString("Images/Global"), VString("TabButtonDown.png"));
    ASSERT_NE(nullptr, image.Get());
    EXPECT_NE(earlier.Get(), image.Get());
    EXPECT_EQ(1u, image->RetainCount());
    EXPECT_EQ(1u, earlier->RetainCount());

    // A file that cannot be read leaves the reference empty.
    EditorUtility::GetImage(image, VString("Images/Global"), VString("NoSuchImage.png"));
    EXPECT_EQ(nullptr, image.Get());
    // This file does exist, but under Images/Global. An empty sub-folder name must not lead to a
    // search through the folders below.
    EditorUtility::GetImage(image, VString(""), VString("TabButtonUp.png"));
    EXPECT_EQ(nullptr, image.Get()) << "only the resource folder itself is read without a sub-folder";

    VImage::SetCacheEnabled(cached);
}

} // namespace

} // namespace StylesTests_
