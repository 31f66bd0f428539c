// The instrument's own editor in a host's window under Xvfb: what the first
// open shows, and a click on a tab button through XTEST.

#include "EditorWindowFixture.h"

#include "editor/MappingPanel.h"
#include "editor/RootControl.h"
#include "editor/TabbedPanel.h"
#include "effects/PresetPicker.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <cstdlib>
#include <vector>

namespace EditorWindowTests_ {

// cairo takes its own font and device locks in either order while it draws
// text onto a window; every cairo call here runs on one thread. Neither lock
// is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

using brontel::test::EditorWindowFixture;
using brontel::test::HostWindow;

namespace {

class EditorWindow : public EditorWindowFixture
{
protected:
    // Opens the instrument's editor in the host's window and idles until it
    // painted.
    Editor* OpenEditor()
    {
        Kriel* kriel = MakeInstrument();
        Editor* editor = kriel != nullptr ? kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        IdleFor(std::chrono::milliseconds(300));
        return editor;
    }
    // The colour at a point of the window now.
    uint32_t Probe(int x, int y)
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(m_window.Pixels(pixels));
        return pixels.empty() ? 0 : m_window.PixelAt(pixels, x, y);
    }
    static void ExpectNear(uint32_t pixel, int red, int green, int blue, int tolerance, const char* what)
    {
        EXPECT_NEAR(red, HostWindow::Red(pixel), tolerance) << what;
        EXPECT_NEAR(green, HostWindow::Green(pixel), tolerance) << what;
        EXPECT_NEAR(blue, HostWindow::Blue(pixel), tolerance) << what;
    }
    static VObjectRef<VCtrl::CtrlPanel> ColouredPage(int red, int green, int blue)
    {
        VObjectRef<VCtrl::CtrlPanelStyle> style(new VCtrl::CtrlPanelStyle(), true);
        style->m_colFill = SColour(red, green, blue, 255);
        style->m_colBorder = SColour(red, green, blue, 255);
        VObjectRef<VCtrl::CtrlPanel> page(new VCtrl::CtrlPanel(style.Get()), true);
        page->SetRect(0, 0, 10, 10);
        return page;
    }
};

TEST_F(EditorWindow, TheFirstOpenShowsTheBackgroundBothTabGroupsAndThePickers)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(1, m_window.ChildCount());
    ASSERT_NE(nullptr, editor->GetPresetPicker());
    Shot("editor-root.png");
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_window.Pixels(pixels));
    auto at = [&](int x, int y) { return m_window.PixelAt(pixels, x, y); };

    // The root background's grey gradient between the panels' places: the
    // gap beside the global pages and the right margin further down.
    ExpectNear(at(765, 200), 38, 41, 47, 6, "background beside the pages");
    ExpectNear(at(1131, 500), 30, 33, 37, 6, "background at the right margin");
    // Each tab group: the first button's face below its text, the last
    // one's likewise; one of them is the orange of a selected tab or both
    // the grey of tabs not selected, never the background.
    struct Tab
    {
        int x, y;
        const char* what;
    };
    const Tab tabs[] = {{12, 117, "overview tab"}, {200, 117, "synth tab"},
                        {12, 381, "pattern tab"},  {300, 381, "mapping tab"}};
    for (const Tab& tab : tabs) {
        const uint32_t pixel = at(tab.x, tab.y);
        const bool up = std::abs(HostWindow::Red(pixel) - 0x2b) < 12 && std::abs(HostWindow::Blue(pixel) - 0x35) < 12;
        const bool down = HostWindow::Red(pixel) > 230 && HostWindow::Green(pixel) > 120 && HostWindow::Blue(pixel) < 90;
        EXPECT_TRUE(up || down) << tab.what << " " << std::hex << pixel;
    }
    // The pickers: the name field's dark face and the light grey arrows.
    struct Picker
    {
        PresetPicker* picker;
        const char* what;
    };
    const Picker pickers[] = {{editor->GetPresetPicker(), "preset picker"},
                              {editor->GetKitPicker(), "kit picker"},
                              {editor->GetDrumPicker(), "drum picker"}};
    for (const Picker& p : pickers) {
        ASSERT_NE(nullptr, p.picker) << p.what;
        const SRect r = p.picker->AbsRect();
        ExpectNear(at(r.m_origin.m_x + PresetPicker::kNameLeft + 2, r.m_origin.m_y + 13), 0x1f, 0x23, 0x28, 10,
                   p.what);
        ExpectNear(at(r.m_origin.m_x + 3, r.m_origin.m_y + r.m_size.m_height / 2), 0xaa, 0xb3, 0xbd, 30, p.what);
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EditorWindow, AClickOnTheMappingTabButtonShowsTheMappingPageInTheNextShot)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    TabbedPanel* tabs = editor->GetMainTabs();
    ASSERT_NE(nullptr, tabs);
    ASSERT_NE(nullptr, tabs->GetTabButtons());
    VObjectRef<VCtrl::CtrlPanel> blue = ColouredPage(30, 60, 210);
    // The pattern, graph and mapping pages are the editor's own; this one follows.
    ASSERT_EQ(3, tabs->PanelCount());
    {
        VCtrl::CUILockScope lock;
        tabs->AddPanel(blue.Get());
        tabs->SelectPanel(blue.Get());
    }
    IdleFor(std::chrono::milliseconds(200));
    const SRect area = tabs->AbsRect();
    const int px = area.m_origin.m_x + area.m_size.m_width / 2;
    const int py = area.m_origin.m_y + area.m_size.m_height / 2;
    Shot("editor-tabs-first.png");
    ExpectNear(Probe(px, py), 30, 60, 210, 8, "the page shown first");

    // The third button of the main tab group: the mapping page's.
    VCtrl::Ctrl* third = tabs->GetTabButtons()->GetChildWithName("MappingTabButton", true);
    ASSERT_NE(nullptr, third);
    const SRect button = third->AbsRect();
    ASSERT_TRUE(m_window.Click(button.m_origin.m_x + button.m_size.m_width / 2,
                               button.m_origin.m_y + button.m_size.m_height / 2));
    EXPECT_TRUE(IdleUntil([&] { return tabs->GetDisplayedPanel() == tabs->PanelAtIndex(2); }));
    EXPECT_TRUE(tabs->GetDisplayedPanel()->IsKindOfClass(MappingPanel::TheClass()));
    IdleFor(std::chrono::milliseconds(120));
    Shot("editor-tabs-second.png");
    const uint32_t shown = Probe(px, py);
    EXPECT_FALSE(std::abs(HostWindow::Red(shown) - 30) <= 8 && std::abs(HostWindow::Green(shown) - 60) <= 8 &&
                 std::abs(HostWindow::Blue(shown) - 210) <= 8)
        << "the added page still shows";
    EXPECT_EQ(2, tabs->GetTabButtons()->IntValue());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace EditorWindowTests_
