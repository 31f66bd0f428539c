// The tabbed panel on test pages: pages added hidden and disabled over the
// whole panel on layer 1, one page shown at a time with the previous one
// remembered, the tab buttons' value kept equal to the page shown, and the
// buttons' changes selecting pages and passed on to the panel's listener.

#include "EditorResourcesFixture.h"

#include "editor/Styles.h"
#include "editor/TabbedPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace TabbedPanelTests_ {

using VCtrl::CtrlButton;
using VCtrl::CtrlButtonGroup;
using VCtrl::CtrlEvent;
using VCtrl::CtrlPanel;

namespace {

// Drives one panel holding three pages and a group of four tab buttons, then reads the result back
// through the panel's getters and two recording listeners. A click travels from the button to its
// group, from there to the panel that took the group in SetTabButtons, and on to the panel's own
// listener, which notes a HeardEvent. Pages have a separate listener, so a message that reached
// the wrong one would show. The fixture builds fresh controls for each test, but adding the pages
// and attaching the buttons is left to the test, since some checks need the panel without them.
struct HeardEvent
{
    int id;
    VCtrl::Ctrl* source;
};

class RecordingListener : public VCtrl::ICtrlListener
{
public:
    // Copies the ID and the source out of the event, so later checks do not depend on how long the
    // event object lives.
    void ControlEvent(CtrlEvent* event) override { m_heard.push_back({event->EventID(), event->GetSource()}); }
    std::vector<HeardEvent> m_heard;
};

class TabbedPanelTest : public editortest::EditorResourcesFixture
{
protected:
    void SetUp() override
    {
        EditorResourcesFixture::SetUp();
        StartLibrary();
        // The styles are set up before the panel is created, because a new panel is expected to
        // hold the style found under EmptyPanelStyle already.
        Styles::InitializeStyles();
        m_tabs = VObjectRef<TabbedPanel>(new TabbedPanel(), true);
        m_tabs->Init(5, SRect(10, 20, 300, 200), nullptr, &m_tabsListener);
        for (int i = 0; i < 3; ++i) {
            VObjectRef<CtrlPanel> page(new CtrlPanel(), true);
            // The rectangle differs from the panel's in place and size, so a page that AddPanel
            // failed to fit would be noticed.
            page->Init(40 + i, SRect(7, 9, 50, 60), nullptr, &m_pageListener);
            m_pages.push_back(page);
        }
        // Four buttons for three pages: the last one lies outside them.
        m_buttons = VObjectRef<CtrlButtonGroup>(new CtrlButtonGroup(), true);
        m_buttons->Init(0, SRect(0, 0, 400, 20), nullptr, nullptr);
        for (int i = 0; i < 4; ++i) {
            VObjectRef<CtrlButton> button(new CtrlButton(), true);
            // Each button's ID equals its position, so button 1 is expected to select page 1. The
            // group is both parent and listener, which is how a click reaches it.
            button->Init(i, SRect(100 * i, 0, 100, 20), m_buttons.Get(), m_buttons.Get());
            m_tabButton.push_back(button);
        }
        // Runs after the loop, when all four buttons are already children of the group.
        m_buttons->RescanButtons();
    }

    // Drops the references in the reverse of the order they were made, and before the base fixture
    // tears down what SetUp started.
    void TearDown() override
    {
        m_tabButton.clear();
        m_buttons = VObjectRef<CtrlButtonGroup>();
        m_pages.clear();
        m_tabs = VObjectRef<TabbedPanel>();
        EditorResourcesFixture::TearDown();
    }

    void AddAll()
    {
        for (auto& page : m_pages)
            m_tabs->AddPanel(page.Get());
    }
    CtrlPanel* Page(int i) { return m_pages[static_cast<size_t>(i)].Get(); }
    static bool Shown(CtrlPanel* page) { return page->IsVisible() && page->IsEnabled(); }
    // Not the opposite of Shown: a page that is visible but disabled satisfies neither, so the
    // tests ask for the state they mean instead of negating the other.
    static bool Hidden(CtrlPanel* page) { return !page->IsVisible() && !page->IsEnabled(); }
    // A click on a tab button as the button reports it.
    void Click(int button)
    {
        m_tabButton[static_cast<size_t>(button)]->SetPressedAndSend(true, SPoint(5, 5), 0);
    }

    // The listeners are handed out as raw pointers. Declared ahead of the controls, they are
    // destroyed after them.
    RecordingListener m_tabsListener;
    RecordingListener m_pageListener;
    VObjectRef<TabbedPanel> m_tabs;
    std::vector<VObjectRef<CtrlPanel>> m_pages;
    VObjectRef<CtrlButtonGroup> m_buttons;
    std::vector<VObjectRef<CtrlButton>> m_tabButton;
};

TEST_F(TabbedPanelTest, ANewPanelIsEmptyWithTheSheetsEmptyStyle)
{
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("EmptyPanelStyle"), m_tabs->GetStyle());
    // Two null pointers would pass the comparison above, so a missing style is ruled out
    // separately.
    EXPECT_NE(nullptr, m_tabs->GetStyle());
    EXPECT_EQ(0, m_tabs->PanelCount());
    EXPECT_EQ(nullptr, m_tabs->GetDisplayedPanel());
    EXPECT_EQ(nullptr, m_tabs->GetPreviousPanel());
    EXPECT_FALSE(m_tabs->IsShowingDialog());
    EXPECT_TRUE(m_tabs->IsKindOfClass(CtrlPanel::TheClass()));
}

TEST_F(TabbedPanelTest, PagesAreAddedHiddenAndDisabledOverTheWholePanelOnLayerOne)
{
    AddAll();
    ASSERT_EQ(3, m_tabs->PanelCount());
    for (int i = 0; i < 3; ++i) {
        CtrlPanel* page = Page(i);
        EXPECT_EQ(page, m_tabs->PanelAtIndex(i));
        EXPECT_EQ(m_tabs.Get(), page->GetParent());
        // The page set up as (7, 9, 50, 60) takes the panel's size at origin 0, 0: child
        // coordinates, not the panel's own 10, 20.
        EXPECT_EQ(SRect(0, 0, 300, 200), page->GetRect()) << i;
        EXPECT_EQ(1, page->GetZOrder());
        EXPECT_TRUE(Hidden(page)) << i;
        EXPECT_EQ(40 + i, page->GetID());
        EXPECT_EQ(&m_pageListener, page->GetListener());
    }
    EXPECT_EQ(nullptr, m_tabs->GetDisplayedPanel());
    EXPECT_FALSE(m_tabs->IsShowingDialog());
}

TEST_F(TabbedPanelTest, OnePageIsShownAtATimeAndThePreviousOneIsRemembered)
{
    AddAll();
    m_tabs->SetTabButtons(m_buttons.Get());
    EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(m_tabs.Get()), m_buttons->GetListener());

    m_tabs->SelectPanelAtIndex(1);
    EXPECT_EQ(Page(1), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(1, m_buttons->IntValue());
    m_tabs->SelectPanel(Page(2));
    EXPECT_EQ(Page(2), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(Page(1), m_tabs->GetPreviousPanel());
    EXPECT_EQ(2, m_buttons->IntValue());
    EXPECT_TRUE(Shown(Page(2)));
    EXPECT_TRUE(Hidden(Page(1)));
    EXPECT_TRUE(Hidden(Page(0)));

    // The page shown, selected again either way, changes nothing: not even
    // the buttons' value is set again.
    m_buttons->SetValue(0);
    m_tabs->SelectPanelAtIndex(2);
    m_tabs->SelectPanel(Page(2));
    EXPECT_EQ(Page(1), m_tabs->GetPreviousPanel());
    EXPECT_EQ(0, m_buttons->IntValue());
    EXPECT_TRUE(Shown(Page(2)));

    // Indices outside the pages and pages never added are passed over.
    VObjectRef<CtrlPanel> stranger(new CtrlPanel(), true);
    m_tabs->SelectPanelAtIndex(3);
    // Converts to the largest unsigned value, so the index must be turned away as too large and
    // not slip through as -1.
    m_tabs->SelectPanelAtIndex(static_cast<unsigned int>(-1));
    m_tabs->SelectPanel(stranger.Get());
    m_tabs->SelectPanel(nullptr);
    EXPECT_EQ(Page(2), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(Page(1), m_tabs->GetPreviousPanel());
    // A refused selection must not adopt the page either.
    EXPECT_EQ(nullptr, stranger->GetParent());
    // Selecting from code and setting the buttons' value directly send nothing; only a click is
    // reported to the listener.
    EXPECT_TRUE(m_tabsListener.m_heard.empty());
}

TEST_F(TabbedPanelTest, TabButtonChangesSelectAndAreForwardedFromThePanel)
{
    AddAll();
    m_tabs->SetTabButtons(m_buttons.Get());
    m_tabs->SelectPanelAtIndex(0);

    Click(1);
    EXPECT_EQ(Page(1), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(Page(0), m_tabs->GetPreviousPanel());
    ASSERT_EQ(1u, m_tabsListener.m_heard.size());
    EXPECT_EQ(CtrlEvent::kCtrlValCh, m_tabsListener.m_heard[0].id);
    // The event is sent on with the panel as its source, so the listener never sees the button
    // group behind it.
    EXPECT_EQ(m_tabs.Get(), m_tabsListener.m_heard[0].source);

    // A button outside the pages keeps the page but is still passed on.
    Click(3);
    EXPECT_EQ(Page(1), m_tabs->GetDisplayedPanel());
    EXPECT_TRUE(Shown(Page(1)));
    ASSERT_EQ(2u, m_tabsListener.m_heard.size());
    EXPECT_EQ(m_tabs.Get(), m_tabsListener.m_heard[1].source);

    // Value changes of any other control, and other events of the buttons,
    // are ignored.
    VObjectRef<CtrlButtonGroup> otherGroup(new CtrlButtonGroup(), true);
    CtrlEvent foreign(CtrlEvent::kCtrlValCh, 0, 0, 0, 0, otherGroup.Get());
    m_tabs->ControlEvent(&foreign);
    // Value 2 differs from the page shown, so acting on either of the next two events would bring
    // up page 2.
    m_buttons->SetValue(2);
    CtrlEvent press(CtrlEvent::kMouseLBD, 0, 0, 0, 0, m_buttons.Get());
    m_tabs->ControlEvent(&press);
    CtrlEvent sourceless(CtrlEvent::kCtrlValCh, 0, 0, 0, 0, nullptr);
    m_tabs->ControlEvent(&sourceless);
    EXPECT_EQ(Page(1), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(2u, m_tabsListener.m_heard.size());

    // Without a listener the change still selects.
    m_tabs->SetListener(nullptr);
    Click(0);
    EXPECT_EQ(Page(0), m_tabs->GetDisplayedPanel());
    EXPECT_EQ(2u, m_tabsListener.m_heard.size());
    EXPECT_TRUE(m_pageListener.m_heard.empty());
}

TEST_F(TabbedPanelTest, ReplacedTabButtonsNoLongerSelect)
{
    AddAll();
    m_tabs->SetTabButtons(m_buttons.Get());
    // Attaching the same group twice must leave it attached.
    m_tabs->SetTabButtons(m_buttons.Get());
    EXPECT_EQ(m_buttons.Get(), m_tabs->GetTabButtons());
    VObjectRef<CtrlButtonGroup> other(new CtrlButtonGroup(), true);
    m_tabs->SetTabButtons(other.Get());
    EXPECT_EQ(other.Get(), m_tabs->GetTabButtons());
    CtrlEvent fromOld(CtrlEvent::kCtrlValCh, 0, 0, 0, 0, m_buttons.Get());
    // Gives the old group a value that names a real page. If its event were still accepted, page 1
    // would be displayed instead of none.
    m_buttons->SetValue(1);
    m_tabs->ControlEvent(&fromOld);
    EXPECT_EQ(nullptr, m_tabs->GetDisplayedPanel());
}

} // namespace

} // namespace TabbedPanelTests_
