// The editor's style sheet and root skin as they are shipped: every style
// and colour name the code looks up resolves after InitializeStyles, every
// image the skins name exists, and the root skin builds the named controls
// the editor connects and draws its face (kept as a PNG when GALLERY_SHOTS
// names a folder).

#include "EditorResourcesFixture.h"

#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "effects/PresetPicker.h"

#include "PixelSurface.h"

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

using VCtrl::CtrlPanel;

namespace {

class SkinResourcesTest : public editortest::EditorResourcesFixture
{
};

// The style names the editor's code looks up, with the class each must have.
struct StyleRow
{
    const char* name;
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

const ColourRow kLookedUpColours[] = {
    {"Theme-Default", 0},
};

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
            const std::string path = Resources() + "/" + (*it)[1].str();
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << skin << " names " << (*it)[1].str();
        }
    }
    EXPECT_GT(named, 10);
}

class RootSkinTest : public SkinResourcesTest
{
protected:
    void SetUp() override
    {
        SkinResourcesTest::SetUp();
        StartLibrary();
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
        if (m_root.Get() != nullptr)
            m_root->RemoveAllChildren();
        m_main = VObjectRef<CtrlPanel>();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        SkinResourcesTest::TearDown();
    }

    template <class T>
    T* Find(const char* name)
    {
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
        EXPECT_EQ(group.buttons, found->RescanButtons()) << group.name;
    }
    for (const char* name : {"PresetPicker", "KitPicker", "DrumPicker"})
        EXPECT_NE(nullptr, Find<PresetPicker>(name)) << name;
    // Everything lies inside the editor.
    for (int i = 0; i < m_main->ChildCtrlCount(); ++i) {
        const SRect rect = m_main->GetChildAtIndex(i)->GetRect();
        EXPECT_GE(rect.m_origin.m_x, 0);
        EXPECT_GE(rect.m_origin.m_y, 0);
        EXPECT_LE(rect.m_origin.m_x + rect.m_size.m_width, editor.m_size.m_width);
        EXPECT_LE(rect.m_origin.m_y + rect.m_size.m_height, editor.m_size.m_height);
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
    mainTabs->SetTabButtons(mainButtons);
    globalTabs->SetTabButtons(globalButtons);
    for (int i = 0; i < 3; ++i) {
        VObjectRef<CtrlPanel> page(new CtrlPanel(), true);
        mainTabs->AddPanel(page.Get());
    }
    mainTabs->SelectPanelAtIndex(1);
    globalButtons->SetValue(0);

    VObjectRef<VCtrl::OffscreenGraphicsContext> rendering(new VCtrl::OffscreenGraphicsContext(), true);
    ASSERT_TRUE(rendering->StartDrawing(1135, 640));
    VCtrl::GraphicsContext* context = rendering->GetDrawingContext();
    context->SetUpdateRect(SRect(0, 0, 1135, 640));
    context->SetVisibleRect(SRect(0, 0, 1135, 640));
    m_root->Draw(*context);
    ASSERT_TRUE(rendering->StopDrawing());
    cairo_surface_t* surface = rendering->GetImage()->GetImageRef();
    ASSERT_NE(nullptr, surface);
    if (const char* folder = std::getenv("GALLERY_SHOTS"))
        cairo_surface_write_to_png(surface, (std::string(folder) + "/editor-root-skin.png").c_str());

    using drawtest::ColourAt;
    auto orange = [](const SColour& c) { return c.iRed() > 220 && c.iGreen() > 110 && c.iGreen() < 190 && c.iBlue() < 100; };
    auto dark = [](const SColour& c) { return c.iRed() < 80 && c.iGreen() < 80 && c.iBlue() < 90 && c.iAlpha() == 255; };
    // The accent rails under both tab rows, the background elsewhere.
    EXPECT_TRUE(orange(ColourAt(surface, 600, 385)));
    EXPECT_TRUE(orange(ColourAt(surface, 400, 121)));
    EXPECT_TRUE(dark(ColourAt(surface, 300, 500)));
    EXPECT_TRUE(dark(ColourAt(surface, 5, 300)));
    // The chosen tabs are lit; the others are not.
    EXPECT_TRUE(orange(ColourAt(surface, 8 + 103 + 6, 362 + 16))) << "graph tab";
    EXPECT_TRUE(dark(ColourAt(surface, 8 + 6, 362 + 16))) << "pattern tab";
    EXPECT_TRUE(orange(ColourAt(surface, 8 + 6, 98 + 16))) << "overview tab";
    EXPECT_TRUE(dark(ColourAt(surface, 8 + 103 + 6, 98 + 16))) << "synth tab";
}

} // namespace
