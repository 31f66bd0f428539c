// The effect slot panels in the instrument's own editor, in a host's window
// under Xvfb: a test page over the editor holds three slots of drum 1's chain (a Delay, a
// Modulated Filter and an empty one); XTEST clicks open the empty slot's
// type menu and its "Filters" sub-menu and choose "Filter", which records
// the type step, hands the synth the new effect and, after its answer, puts
// the type's editor into the slot.

#include "EditorWindowFixture.h"
#include "EffectChainCalls.h"
#include "SlotPanelCalls.h"

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "editor/Styles.h"
#include "editor/RootControl.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EffectEditors.h"
#include "effects/Effect.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace EffectPanelWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;
using brontel::test::HostWindow;
using brontel::test::TestChainCalls;

// The types of the effects handed to the synth, seen on the block's thread.
class AllocationCount : public IMessageHandler
{
public:
    // Sorts messages by their dynamic type, so other messages, a null one and allocations that
    // carry no effect leave the three values as they were.
    void HandleMessage(Message* message) override
    {
        const auto* allocation = dynamic_cast<const EffectAllocationMessage*>(message);
        if (allocation == nullptr || allocation->GetEffect() == nullptr)
            return;
        // Type and slot are stored before the count goes up, so a reader that sees the new count
        // also sees the values that belong to it.
        lastType.store(static_cast<int>(allocation->GetEffect()->GetEffectType()));
        lastSlot.store(static_cast<int>(allocation->GetSlotIndex()));
        count.fetch_add(1);
    }
    // Atomic because the synth writes them while a block runs and the test reads them. The -1 in
    // the other two means that no allocation has been seen yet.
    std::atomic<int> count{0};
    std::atomic<int> lastType{-1};
    std::atomic<int> lastSlot{-1};
};

// Lays a page with a chain of slot panels over the editor's root. The page is held here by
// reference while it is also a child of the root, so it has to leave the root before the editor
// closes.
class EffectPanelWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    void TearDown() override
    {
        // Null when Open could not make the instrument; then there is nothing to undo but the
        // base's own work.
        if (m_kriel != nullptr) {
            // The tap is a member of this fixture, so the instrument must let go of it before the
            // fixture is destroyed.
            m_kriel->SetSynthMessageTap(nullptr);
            VCtrl::CUILockScope lock;
            // The menu is a shared static, so one left open by a test that stopped early is closed
            // here.
            if (VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu)
                menu->Disappear();
            // The parent is null when Open gave up before adding the page. The page leaves the
            // root first and only then is the reference to it dropped.
            if (m_page.Get() != nullptr && m_page->GetParent() != nullptr)
                m_page->GetParent()->RemoveChild(m_page.Get());
            m_page = VObjectRef<VCtrl::CtrlPanel>();
        }
        EditorWindowFixture::TearDown();
    }

    // Stops at the first step that fails and returns false. What was made by then stays in the
    // members, where TearDown finds it.
    bool Open()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->Start(kRate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        // Both effects go in before the lock is taken, since Install renders and idles. Slot 2
        // gets none, which makes it the empty slot of the first test.
        Install(Effect::e_delay, 0);
        Install(Effect::e_modulatedFilter, 1);
        VCtrl::CUILockScope lock;
        RootControl* root = editor->GetRoot();
        if (root == nullptr)
            return false;
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        const std::string path = std::string(TVK_EFFECT_EDITORS_TEST_SKINS) + "/EffectChainPage.skin";
        if (!m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), true, false, false))
            return false;
        if (!m_chain.Connect(m_page.Get(), nullptr, m_kriel))
            return false;
        // Shown for engine 0, the one Install fills, so the first two panels have effects to show
        // at once.
        m_chain.Show(EditorEffectPanel::e_engineSlot, 0);
        // Over the whole editor, as a root skin of its own would lay them out.
        m_page->SetPosition(0, 60);
        // Parent and child are linked in both directions; TearDown reaches the root again through
        // the page's parent.
        root->AddChild(m_page.Get());
        m_page->SetParent(root);
        root->Invalidate();
        return true;
    }
    void Install(Effect::EEffectType type, unsigned slot)
    {
        // A failed assertion returns from this method only. The caller runs on, with the test
        // already marked as failed.
        ASSERT_TRUE(brontel::test::PostEffectAllocation(*m_kriel, type, 0, slot));
        Settle();
    }
    void Settle(int rounds = 4)
    {
        // Rendering lets the synth take its messages and idling lets the editor take the answers
        // and redraw. The default of 4 rounds gives 1024 frames and at least 80 ms of idling.
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    static SRect Abs(const VCtrl::Ctrl* control)
    {
        // Takes the UI lock itself, so a caller needs none. A null control gives a default
        // rectangle.
        VCtrl::CUILockScope lock;
        return control != nullptr ? control->AbsRect() : SRect();
    }
    // The absolute rectangle of the item with that text in a menu, or empty.
    static SRect ItemRect(VCtrl::CtrlOptionMenu* menu, const char* text)
    {
        VCtrl::CUILockScope lock;
        // The null test stands in the loop's condition, so a missing menu falls through to the
        // empty rectangle. The first item with the text wins; callers check the width before they
        // aim the pointer at it.
        for (int i = 0; menu != nullptr && i < menu->Count(); ++i)
            if (VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i))
                if (item->GetText() == VString(text))
                    return item->AbsRect();
        return SRect();
    }
    int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const SRect& r) const
    {
        // Counts pixels, with the right and bottom edges left out: a rectangle 10 wide at x 5
        // covers columns 5 to 14. Both shots must have the window's present size.
        int differing = 0;
        for (int y = r.m_origin.m_y; y < r.m_origin.m_y + r.m_size.m_height; ++y)
            for (int x = r.m_origin.m_x; x < r.m_origin.m_x + r.m_size.m_width; ++x)
                differing += m_window.PixelAt(a, x, y) != m_window.PixelAt(b, x, y) ? 1 : 0;
        return differing;
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_page;
    TestChainCalls m_chain;
    AllocationCount m_allocations;
};

// Walks the whole path of a choice, from pointer to menu, undo step, synth and back to the slot's
// editor, then compares shots taken before and after it.
TEST_F(EffectPanelWindow, ClickingFilterInTheEmptySlotsTypeMenuPutsAFilterEditorThere)
{
    ASSERT_TRUE(Open());
    Settle(10);
    EditorEffectPanel* empty = m_chain.slots[2];
    {
        VCtrl::CUILockScope lock;
        // The slot must start without an editor, or the wait for a Filter editor further down
        // would prove nothing. The two filled slots show that panels pick an editor to match the
        // type.
        ASSERT_EQ(nullptr, empty->GetEditorPanel());
        ASSERT_NE(nullptr, dynamic_cast<EditorEffectDelay*>(m_chain.slots[0]->GetEditorPanel()));
        ASSERT_NE(nullptr, dynamic_cast<EditorEffectModFilter*>(m_chain.slots[1]->GetEditorPanel()));
    }
    const SRect area = Abs(empty->GetEffectArea());
    const SRect combo = Abs(empty->GetEffectTypeCombo());
    // The pointer is parked in the same corner before both compared shots, so that hovering does
    // not show up as a difference.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(4);
    std::vector<uint32_t> before;
    ASSERT_TRUE(m_window.Pixels(before));
    Shot("effect-slots-before.png");

    ASSERT_TRUE(m_window.Click(combo.m_origin.m_x + combo.m_size.m_width / 2,
                               combo.m_origin.m_y + combo.m_size.m_height / 2));
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    // The menu object is shared and exists before the click, so its pointer says nothing. A parent
    // shows that it is up, and the 7 entries that the type list has been filled in.
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return menu->GetParent() != nullptr && menu->Count() == 7;
    }));
    const SRect shown = Abs(menu);
    EXPECT_NEAR(combo.m_origin.m_x, shown.m_origin.m_x, 4) << "at the combo's left edge";
    EXPECT_NEAR(combo.m_origin.m_y + combo.m_size.m_height, shown.m_origin.m_y, 8) << "just below it";
    const SRect filters = ItemRect(menu, "Filters");
    ASSERT_GT(filters.m_size.m_width, 0);
    // Resting on the item is enough to open the sub-menu, so there is no click here.
    ASSERT_TRUE(m_window.MovePointer(filters.m_origin.m_x + 10, filters.m_origin.m_y + filters.m_size.m_height / 2));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return menu->GetOpenSubMenu() != nullptr;
    }));
    Settle(2);
    Shot("effect-slots-type-menu.png");

    IUndoManager* undo = m_kriel->GetUndoManager();
    {
        VCtrl::CUILockScope lock;
        // Clears whatever Open recorded, so that the single step expected below can only come from
        // the choice.
        undo->DoForceClear();
    }
    // Set after Open has installed its two effects; otherwise they would be counted along with the
    // chosen one.
    m_kriel->SetSynthMessageTap(&m_allocations);
    const SRect filter = ItemRect(menu->GetOpenSubMenu(), "Filter");
    ASSERT_GT(filter.m_size.m_width, 0);
    ASSERT_TRUE(m_window.MovePointer(filter.m_origin.m_x + 10, filter.m_origin.m_y + filter.m_size.m_height / 2));
    Settle(2);
    ASSERT_TRUE(m_window.Click(filter.m_origin.m_x + 10, filter.m_origin.m_y + filter.m_size.m_height / 2));
    // Each try renders a block, because the synth takes the new effect and answers only as blocks
    // run. The lock is taken after the render and released again before the next try.
    ASSERT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        VCtrl::CUILockScope lock;
        return dynamic_cast<EditorEffectFilter*>(empty->GetEditorPanel()) != nullptr;
    }));
    {
        VCtrl::CUILockScope lock;
        ASSERT_EQ(1, undo->GetNumUndoSteps());
        // The text counts from one: engine 0 reads as 1 and slot 2 as 3.
        EXPECT_STREQ("Synth 1 FX 3 type", undo->GetUndoDescription(0).Buffer());
    }
    EXPECT_EQ(1, m_allocations.count.load());
    EXPECT_EQ(static_cast<int>(Effect::e_filter), m_allocations.lastType.load());
    EXPECT_EQ(2, m_allocations.lastSlot.load());
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(6);
    std::vector<uint32_t> after;
    ASSERT_TRUE(m_window.Pixels(after));
    Shot("effect-slots-after.png");
    // More than a twentieth of the area must change, so a few stray pixels do not pass: an area of
    // 400 by 100 needs over 2000.
    EXPECT_GT(Differing(before, after, area), area.m_size.m_width * area.m_size.m_height / 20)
        << "the editor fills the slot's area";
    // A slot the choice must not touch, compared over the same two shots.
    const SRect first = Abs(m_chain.slots[0]->GetEffectArea());
    EXPECT_EQ(0, Differing(before, after, first)) << "the Delay's slot stays as it was";
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Follows one click on the switch to the synth's effect, the undo list and the look of the preset
// arrow.
TEST_F(EffectPanelWindow, ClickingTheSwitchRecordsItsStepAndSwitchesTheDelayOff)
{
    ASSERT_TRUE(Open());
    Settle(10);
    EditorEffectPanel* delay = m_chain.slots[0];
    const SRect button = Abs(delay->GetActiveButton());
    IUndoManager* undo = m_kriel->GetUndoManager();
    {
        VCtrl::CUILockScope lock;
        undo->DoForceClear();
        // The effect has to start switched on, as the click only toggles it.
        ASSERT_TRUE(delay->GetActiveButton()->BoolValue());
    }
    const SRect next = Abs(delay->GetNextPresetButton());
    // How far the arrow stands out from what lies around it.
    auto arrowContrast = [&] {
        std::vector<uint32_t> pixels;
        if (!m_window.Pixels(pixels))
            return -1;
        // Each pixel becomes the sum of its channels, 0 to 765, and the result is the brightest
        // less the darkest. With a ground of 40 per channel and an arrow of 200 that is 600 - 120
        // = 480. The start values lie at the opposite ends, so the first pixel replaces both.
        int low = 3 * 255, high = 0;
        for (int y = next.m_origin.m_y; y < next.m_origin.m_y + next.m_size.m_height; ++y)
            for (int x = next.m_origin.m_x; x < next.m_origin.m_x + next.m_size.m_width; ++x) {
                const uint32_t p = m_window.PixelAt(pixels, x, y);
                const int b = HostWindow::Red(p) + HostWindow::Green(p) + HostWindow::Blue(p);
                low = std::min(low, b);
                high = std::max(high, b);
            }
        return high - low;
    };
    const int lit = arrowContrast();
    ASSERT_TRUE(delay->GetNextPresetButton()->IsEnabled());
    // A styled button reports its press, so the step is taken before the change.
    ASSERT_TRUE(m_window.Click(button.m_origin.m_x + button.m_size.m_width / 2,
                               button.m_origin.m_y + button.m_size.m_height / 2));
    // Waits for the synth's own effect to go inactive, not for the button, which could change
    // without any message arriving.
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return !m_kriel->GetEffectForIndicies(0, -1, -1, 0)->IsActive();
    }));
    // The preset arrows of a switched-off effect look as disabled as they are.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(4);
    Shot("effect-slot-switched-off.png");
    EXPECT_FALSE(delay->GetNextPresetButton()->IsEnabled());
    // The arrow must lose more than a quarter of its contrast: from 480 it has to fall below 360.
    EXPECT_LT(arrowContrast(), lit * 3 / 4) << lit;
    // Taken after the last idling and held to the end of the body, so undo list and button are
    // read in one state.
    VCtrl::CUILockScope lock;
    ASSERT_EQ(1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Synth 1 DELAY Active", undo->GetUndoDescription(0).Buffer());
    EXPECT_FALSE(delay->GetActiveButton()->BoolValue());
}

} // namespace

} // namespace EffectPanelWindowTests_
