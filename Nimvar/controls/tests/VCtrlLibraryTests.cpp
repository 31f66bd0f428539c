// The control library's counted start-up and shut-down.

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlPanel.h"

using namespace ctrltest;

namespace {

TEST(VCtrlLibrary, StartsAndStopsAreCounted)
{
    ASSERT_EQ(0, VCtrl::GetInitCount()) << "every suite stops what it started";
    // A stop before any start does nothing.
    VCtrl::UninitializeLibrary();
    EXPECT_EQ(0, VCtrl::GetInitCount());
    EXPECT_FALSE(VCtrl::IsLibraryInitialized());

    StartLibraries();
    VCtrl::InitializeLibrary();
    VCtrl::UninitializeLibrary();
    EXPECT_TRUE(VCtrl::IsLibraryInitialized()) << "two starts and one stop keep the classes";
    auto style = Make<CtrlPanelStyle>();
    EXPECT_STREQ("optSmartTile", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer());
    EXPECT_NE(nullptr, Ctrl::keyString_id);

    VCtrl::UninitializeLibrary();
    EXPECT_FALSE(VCtrl::IsLibraryInitialized());
    EXPECT_EQ(0, VCtrl::GetInitCount());
    EXPECT_STREQ("", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer()) << "class tear-downs ran";
    EXPECT_EQ(nullptr, Ctrl::keyString_id);
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("anything"));

    // A later start sets the classes up again.
    VCtrl::InitializeLibrary();
    EXPECT_STREQ("optSmartTile", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer());
    EXPECT_NE(nullptr, Ctrl::keyString_id);
    VCtrl::UninitializeLibrary();
    EXPECT_FALSE(VCtrl::GetAutoInitForTesting());
}

TEST(VCtrlLibrary, TheClassesBuiltSoFarAreRegisteredWithTheirParents)
{
    StartLibraries();
    const struct
    {
        const char* name;
        const char* parent;
    } classes[] = {
        {"Ctrl", "IComponent"},        {"CtrlPanel", "CtrlView"},  {"CtrlPanelStyle", "CtrlStyle"},
        {"CtrlView", "Ctrl"},          {"CtrlEvent", "VEvent"},    {"GraphicsContext", "VObject"},
        {"OffscreenGraphicsContext", "VObject"}, {"CtrlStyle", "VObject"},
        {"CtrlListBox", "Ctrl"},       {"CtrlListBoxStyle", "CtrlStyle"},
        {"CtrlTableView", "Ctrl"},     {"CtrlTableViewStyle", "CtrlStyle"},
        {"CtrlTableHeaderView", "Ctrl"}, {"CtrlTableColumn", "Ctrl"}, {"CtrlTableHeaderCell", "Ctrl"},
        {"CtrlTreeView", "CtrlView"}, {"CtrlTreeViewStyle", "CtrlStyle"}, {"CtrlAutoScrollBox", "Ctrl"},
        {"CtrlAutoScrollBoxItem", "VObject"},
    };
    for (const auto& c : classes) {
        const VClass* record = VClass::ClassForClassName(c.name);
        ASSERT_NE(nullptr, record) << c.name;
        ASSERT_NE(nullptr, record->Parent()) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
    }
    // Skins make panels and their styles by name.
    VObjectRef<VObject> panel(VClass::ClassForClassName("CtrlPanel")->NewInstance(), true);
    EXPECT_TRUE(panel->IsKindOfClass(CtrlPanel::TheClass()));
    VObjectRef<VObject> style(VClass::ClassForClassName("CtrlPanelStyle")->NewInstance(), true);
    EXPECT_EQ(CtrlPanelStyle::TheClass(), style->Class());
    VCtrl::UninitializeLibrary();
}

TEST(VCtrlLibrary, StartUpRegistersEveryClassOfTheLibrary)
{
    StartLibraries();
    // The registration list, in its order.
    const char* const names[] = {
        "Ctrl", "CtrlButton", "CtrlButtonStyle", "CtrlButtonGroup", "CtrlComboBox", "CtrlKnob", "CtrlKnobStyle",
        "CtrlLabel", "CtrlLabelStyle", "CtrlPanel", "CtrlPanelStyle", "CtrlSlider", "CtrlSliderStyle", "CtrlFader",
        "CtrlFaderStyle", "CtrlFaderAlpha", "CtrlLevelStrip", "CtrlTextBox", "CtrlTextBoxStyle", "CtrlSearchTextBox",
        "CtrlValueBox", "CtrlView", "CtrlImageView", "CtrlImageViewStyle", "CtrlIndicator", "CtrlIndicatorStyle",
        "CtrlListBox", "CtrlListBoxStyle", "CtrlMeter", "CtrlMeterStyle", "CtrlPanSlider", "CtrlPanSliderStyle",
        "CtrlPlot", "CtrlPlotStyle", "CtrlPopupEditBox", "CtrlScrollView", "CtrlScrollViewStyle",
        "CtrlScrollViewSlider", "CtrlTableView", "CtrlTableViewStyle", "CtrlTableHeaderView", "CtrlTableColumn",
        "CtrlTableHeaderCell", "CtrlTreeView", "CtrlTreeViewStyle", "CtrlAutoScrollBox", "CtrlAutoScrollView",
        "VProgressBar", "CtrlToolTip", "CtrlRootVstGui", "CtrlEvent", "GraphicsContext", "VWindow",
        "CtrlOptionMenu", "CtrlOptionMenuItem", "CtrlOptionMenuDivider", "CtrlOptionMenuCheckItem",
        "CtrlOptionMenuStyle", "OffscreenGraphicsContext",
    };
    EXPECT_EQ(59u, sizeof(names) / sizeof(names[0]));
    for (const char* name : names)
        EXPECT_NE(nullptr, VClass::ClassForClassName(name)) << name;
    VCtrl::UninitializeLibrary();
}

} // namespace
