// The effect chain panel in the instrument's own editor, in a host's window
// under Xvfb: drum 1's chain holds a Parametric EQ, a Distortion and a
// Delay; an XTEST drag of the strip's first cell onto its third sends the
// move to the synth, and after its answer the strip and the slot panels show
// the new order.

#include "EditorWindowFixture.h"
#include "SlotPanelCalls.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "editor/Editor.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CUILock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace EffectChainWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;

// The slot moves the synth handled, seen on the block's thread.
class SwapTap : public IMessageHandler
{
public:
    // Other message types are ignored, so the stored values come from slot moves alone. If several
    // arrive, the fields keep the last one's values while count shows how many there were.
    void HandleMessage(Message* message) override
    {
        if (message == nullptr || message->GetMessageType() != MessageType::e_swapFXSlots)
            return;
        from.store(message->GetValue0().ValueAsInt());
        to.store(message->GetValue1().ValueAsInt());
        third.store(message->GetValue2().ValueAsInt());
        // Counted last, after the three values are stored, so a reader that sees the new count
        // also sees the values that belong to it.
        count.fetch_add(1);
    }
    std::atomic<int> count{0};
    // -1 is no slot index, so a move that never arrived can't be mistaken for one from slot 0.
    std::atomic<int> from{-1};
    std::atomic<int> to{-1};
    std::atomic<int> third{-1};
};

class EffectChainWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    // The instrument is given a pointer to m_swaps, a member of this fixture, so the tap comes off
    // before the base class tears down. m_kriel is still null when the test failed to make an
    // instrument.
    void TearDown() override
    {
        if (m_kriel != nullptr)
            m_kriel->SetSynthMessageTap(nullptr);
        EditorWindowFixture::TearDown();
    }
    // Alternates audio blocks with idle time, so messages can pass between the synth and the
    // editor in both directions. The default four rounds render 1024 frames, about 21 ms of sound
    // at 48 kHz, and idle for about 80 ms.
    void Settle(int rounds = 4)
    {
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    // Reads the synth's own chain, not the panels, under the UI lock. It takes the lock itself, so
    // the test calls it without holding one.
    std::vector<int> Types()
    {
        VCtrl::CUILockScope lock;
        std::vector<int> types;
        const EffectChain* chain = m_kriel->GetEffectChainForIndicies(0, -1, -1);
        for (unsigned i = 0; i < 3; ++i)
            types.push_back(static_cast<int>(chain->GetEffect(i)->GetEffectType()));
        return types;
    }
    // Counts the pixels that differ between two areas, each taken from its own shot and matched
    // from their top left corners. The size comes from ra alone, so rb must be as large; 0 means
    // the areas look the same.
    int Differing(const std::vector<uint32_t>& a, const SRect& ra, const std::vector<uint32_t>& b,
                  const SRect& rb) const
    {
        int differing = 0;
        for (int y = 0; y < ra.m_size.m_height; ++y)
            for (int x = 0; x < ra.m_size.m_width; ++x)
                differing += m_window.PixelAt(a, ra.m_origin.m_x + x, ra.m_origin.m_y + y) !=
                                     m_window.PixelAt(b, rb.m_origin.m_x + x, rb.m_origin.m_y + y)
                                 ? 1
                                 : 0;
        return differing;
    }

    Kriel* m_kriel = nullptr;
    SwapTap m_swaps;
};

TEST_F(EffectChainWindow, DraggingTheFirstCellOntoTheThirdMovesTheSlotToTheEnd)
{
    m_kriel = MakeInstrument();
    ::Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    m_host->Start(kRate, kBlock);
    IdleFor(std::chrono::milliseconds(200));
    const Effect::EEffectType types[3] = {Effect::e_parametricEQ, Effect::e_distortion, Effect::e_delay};
    for (unsigned slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(brontel::test::PostEffectAllocation(*m_kriel, types[slot], 0, slot));
        // Lets each allocation be handled before the next one is posted.
        Settle();
    }
    EditorEffectChainPanel* chain = editor->GetEffectChainPanel();
    ASSERT_NE(nullptr, chain);
    EditorEffectPanelScrollbar* strip = chain->GetScrollBar();
    ASSERT_NE(nullptr, strip);
    // Copied out under the lock, so the later pointer and pixel arithmetic can use it without
    // locking.
    SRect bar;
    {
        VCtrl::CUILockScope lock;
        bar = strip->AbsRect();
        EXPECT_STREQ("PARA EQ", strip->GetName(0).Buffer());
        EXPECT_STREQ("DISTORTION", strip->GetName(1).Buffer());
        EXPECT_STREQ("DELAY", strip->GetName(2).Buffer());
    }
    const int cell = bar.m_size.m_width / 3;
    // Parks the pointer near the bottom left corner before each shot, so hover drawing can't cause
    // a difference between them.
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(6);
    std::vector<uint32_t> before;
    ASSERT_TRUE(m_window.Pixels(before));
    Shot("effect-chain-before.png");

    m_kriel->SetSynthMessageTap(&m_swaps);
    const int y = bar.m_origin.m_y + bar.m_size.m_height / 2;
    // Drags from the middle of one cell to the middle of another: with a bar 300 wide, cell is 100
    // and the drag runs from 50 to 250.
    ASSERT_TRUE(m_window.Drag(bar.m_origin.m_x + cell / 2, y, bar.m_origin.m_x + 2 * cell + cell / 2, y));
    // A move shifts the others down by one. An exchange of the two ends would give Delay,
    // Distortion, Parametric EQ instead.
    const std::vector<int> moved{Effect::e_distortion, Effect::e_delay, Effect::e_parametricEQ};
    // Blocks must be rendered while waiting, since the synth handles the move as it processes
    // audio.
    ASSERT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return Types() == moved;
    }));
    EXPECT_EQ(1, m_swaps.count.load());
    EXPECT_EQ(0, m_swaps.from.load());
    EXPECT_EQ(2, m_swaps.to.load());
    EXPECT_EQ(0, m_swaps.third.load());
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(6);
    std::vector<uint32_t> after;
    ASSERT_TRUE(m_window.Pixels(after));
    Shot("effect-chain-after.png");
    {
        VCtrl::CUILockScope lock;
        IUndoManager* undo = m_kriel->GetUndoManager();
        // Both descriptions read below need a step to exist, hence an assertion that stops the
        // test.
        ASSERT_GE(undo->GetNumUndoSteps(), 2);
        EXPECT_STREQ("Effect Chain Order", undo->GetUndoDescription(0).Buffer());
        EXPECT_STREQ("Re-ordered effect chain", undo->GetUndoDescription(1).Buffer());
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(nullptr, chain->GetSlotPanel(i)->GetEffect());
            EXPECT_EQ(moved[static_cast<size_t>(i)],
                      static_cast<int>(chain->GetSlotPanel(i)->GetEffect()->GetEffectType()))
                << "slot panel " << i;
        }
        EXPECT_STREQ("PARA EQ", strip->GetName(2).Buffer());
    }
    const SRect first(bar.m_origin.m_x, bar.m_origin.m_y, cell, bar.m_size.m_height);
    const SRect third(bar.m_origin.m_x + 2 * cell, bar.m_origin.m_y, cell, bar.m_size.m_height);
    // The Para EQ's cell is lit in both shots, so it can match pixel for pixel in its new place.
    EXPECT_EQ(0, Differing(before, first, after, third)) << "the first cell now stands third";
    EXPECT_GT(Differing(before, first, after, first), 0) << "another cell stands first";
    // The moved Para EQ stays on show, now as the third slot, its cell lit.
    SRect combo;
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(2, chain->GetShownSlot());
        EXPECT_EQ(2, strip->GetShownCell());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i == 2, chain->GetSlotPanel(i)->IsVisible()) << "slot panel " << i;
        combo = chain->GetSlotPanel(2)->GetEffectTypeCombo()->AbsRect();
    }
    // The combo's area was read after the move but is applied to the earlier shot too, which works
    // because the slot panels share one place.
    EXPECT_EQ(0, Differing(before, combo, after, combo)) << "the Para EQ's type combo in the same place";
    // A click on the first cell shows the first slot: the Distortion.
    ASSERT_TRUE(m_window.Click(bar.m_origin.m_x + cell / 2, y));
    // No block is rendered in this wait: showing another slot needs only the editor's idling.
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return chain->GetShownSlot() == 0;
    }));
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(6);
    std::vector<uint32_t> shown;
    ASSERT_TRUE(m_window.Pixels(shown));
    Shot("effect-chain-first-shown.png");
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(0, strip->GetShownCell());
        EXPECT_TRUE(chain->GetSlotPanel(0)->IsVisible());
        EXPECT_FALSE(chain->GetSlotPanel(2)->IsVisible());
        EXPECT_EQ(combo, chain->GetSlotPanel(0)->GetEffectTypeCombo()->AbsRect()) << "the slots share one place";
    }
    EXPECT_GT(Differing(after, combo, shown, combo), 0) << "the type combo shows the Distortion";
    EXPECT_GT(Differing(after, third, shown, third), 0) << "the lit cell moved";
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace EffectChainWindowTests_
