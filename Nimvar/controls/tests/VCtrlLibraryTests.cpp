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

} // namespace
