// The pattern keys in the instrument's own editor in a host's window under
// Xvfb, built from their product skin as the page will build them: XTEST
// clicks and the shared menu, blocks rendered between the host's idle calls
// with the host's transport running, screenshots kept under test-shots.

#include "PatternPageWindowFixture.h"
#include "PatternSlotText.h"

#include "core/Kriel.h"
#include "editor/TabbedPanel.h"
#include "effects/Clipboard.h"
#include "effects/IUndoManager.h"
#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/PatternSelectors.h"
#include "editor/Styles.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace PatternKeysWindowTests_ {

using brontel::test::HostWindow;

namespace {

class PatternKeysWindow : public brontel::test::PatternPageWindow
{
protected:
    static constexpr double kStepFrames = 44100.0 * 60.0 / 120.0 / 4.0;

    bool OpenWithKeys()
    {
        if (!OpenPage("PatternKeysPage.skin", 44100.0f))
            return false;
        {
            VCtrl::CUILockScope lock;
            m_keys = Find<PatternSelectors>("PatternSelectors");
            if (m_keys == nullptr)
                return false;
            m_keys->SetDelegate(m_kriel);
        }
        Settle();
        return true;
    }
    // Opens the key's menu with a right click and clicks the item of that text.
    bool ChooseFromMenu(int key, const char* text)
    {
        if (!ClickOn(m_keys->GetKey(key), 3))
            return false;
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        if (!SettleUntil([&] { return m_keys->GetMenuSourcePattern() == key && menu->GetParent() != nullptr; }))
            return false;
        for (int i = 0; i < menu->Count(); ++i) {
            VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
            if (item->GetText() == text) {
                const SPoint at = CentreOf(item);
                m_window.Click(at.m_x, at.m_y);
                return SettleUntil([&] { return m_keys->GetMenuSourcePattern() == -1; });
            }
        }
        return false;
    }
    StepPattern& Drum(int engine, int slot) { return *m_kriel->GetEngine(engine)->GetPattern(slot); }
    StepPattern& Graph(int graph, int slot) { return *m_kriel->GetGraphEngine(graph)->GetPattern(slot); }
    static std::string Image(const StepPattern& p) { return brontel::test::PatternSlotText(p); }
    std::vector<std::string> SlotImages(int slot)
    {
        std::vector<std::string> images;
        for (int e = 0; e < 8; ++e)
            images.push_back(Image(Drum(e, slot)));
        for (int g = 0; g < 4; ++g)
            images.push_back(Image(Graph(g, slot)));
        return images;
    }
    // One bar of slot from its start with the transport running: the step
    // and onset frame of every hit, from the kick's own output pair.
    std::vector<long> HitsOfSlot(int slot)
    {
        VstTimeInfo& t = m_host->TimeInfo();
        t.flags &= ~kVstTransportPlaying;
        m_kriel->SendMessageToSynth(MessageType::e_selectPattern, -2, -1, -1, slot, -1, -1, SValue(), SValue(), SValue());
        Settle(2);
        t.ppqPos = 0.0;
        t.samplePos = 0.0;
        t.flags |= kVstTransportPlaying;
        m_host->Render(static_cast<int64_t>(16 * kStepFrames));
        t.flags &= ~kVstTransportPlaying;
        const std::vector<float>& out = m_host->Output(0);
        std::vector<long> hits;
        for (int step = 0; step < 16; ++step) {
            const size_t from = static_cast<size_t>(step * kStepFrames);
            float before = 0.0f, peak = 0.0f;
            for (size_t i = from >= 200 ? from - 200 : 0; i < from; ++i)
                before = std::max(before, std::fabs(out[i]));
            size_t onset = 0;
            for (size_t i = from; i < from + 2000 && i < out.size(); ++i)
                peak = std::max(peak, std::fabs(out[i]));
            if (peak < 2.0f * before + 1e-3f)
                continue;
            for (size_t i = from; i < from + 2000; ++i)
                if (std::fabs(out[i]) >= 0.1f * peak) {
                    onset = i;
                    break;
                }
            hits.push_back(static_cast<long>(onset));
        }
        return hits;
    }

    PatternSelectors* m_keys = nullptr;
};

TEST_F(PatternKeysWindow, AClickedKeyBecomesCurrentEverywhereAndShowsTheEditingFace)
{
    ASSERT_TRUE(OpenWithKeys());
    m_host->TimeInfo().flags |= kVstTransportPlaying;
    ASSERT_TRUE(ClickOn(m_keys->GetKey(5)));
    EXPECT_TRUE(SettleUntil([&] { return m_kriel->GetCurrentPatternOfCurrentEngineIndex() == 5; }));
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(5, m_kriel->GetEngineState(e)->GetCurrentPattern()) << e;
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(5, m_kriel->GetGraphEngine(g)->GetEngineState().GetCurrentPattern()) << g;
    Settle(4);
    Shot("pattern-keys-5.png");
    EXPECT_EQ(PatternSelector::e_editing, m_keys->GetKey(5)->GetSelectorState());
    // The editing face's orange, left of the key's number, and the empty
    // face's grey on key 6.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_window.Pixels(pixels));
    const SRect five = m_keys->GetKey(5)->AbsRect();
    const uint32_t on = m_window.PixelAt(pixels, five.m_origin.m_x + 5, five.m_origin.m_y + 15);
    EXPECT_GT(HostWindow::Red(on), 220) << std::hex << on;
    EXPECT_NEAR(138, HostWindow::Green(on), 30) << std::hex << on;
    EXPECT_LT(HostWindow::Blue(on), 90) << std::hex << on;
    const SRect six = m_keys->GetKey(6)->AbsRect();
    const uint32_t off = m_window.PixelAt(pixels, six.m_origin.m_x + 5, six.m_origin.m_y + 15);
    EXPECT_LT(HostWindow::Red(off), 120) << std::hex << off;
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(PatternKeysWindow, CopyPasteUndoAndSwapThroughTheKeysMenus)
{
    ASSERT_TRUE(OpenWithKeys());
    // Slot 1: a kick figure and nothing else; slot 4 distinct in every engine.
    for (int e = 0; e < 8; ++e)
        for (int slot : {1, 4})
            for (int i = 0; i < 32; ++i) {
                Step* s = Drum(e, slot).GetMutableTrack(0)->GetMutablePointerToStep(i);
                if ((e == 0 && slot == 1 && (i == 0 || i == 3 || i == 8 || i == 13)) || (slot == 4 && (i + e) % 5 == 0)) {
                    s->SetStepOn();
                    s->SetGraphStatus(Step::e_velocity, 1.0f);
                } else {
                    s->SetStepOff();
                }
            }
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 16; ++i)
            Graph(g, 4).GetMutableTrack(0)->GetMutablePointerToStep(i)->SetGraphStatus(Step::e_velocity,
                                                                                        0.05f * (i + g));
    const std::vector<std::string> four = SlotImages(4);
    const std::vector<std::string> one = SlotImages(1);

    ASSERT_TRUE(ChooseFromMenu(1, "Copy"));
    EXPECT_EQ(1, m_kriel->GetClipboard()->m_patternCopies[0]->UsedCount());
    ASSERT_TRUE(ChooseFromMenu(4, "Paste"));
    EXPECT_TRUE(SettleUntil([&] { return Image(Drum(0, 4)) == Image(Drum(0, 1)); }));
    Shot("pattern-keys-pasted.png");

    const std::vector<long> fromOne = HitsOfSlot(1);
    const std::vector<long> fromFour = HitsOfSlot(4);
    ASSERT_EQ(4u, fromOne.size());
    ASSERT_EQ(fromOne.size(), fromFour.size());
    // The same hits; a voice's noise may move an onset by a frame or two.
    for (size_t i = 0; i < fromOne.size(); ++i)
        EXPECT_NEAR(fromOne[i], fromFour[i], 4) << i;

    // One undo brings slot 4 back in every drum engine and graph engine.
    {
        VCtrl::CUILockScope lock;
        EXPECT_STREQ("Pasting pattern and graph", m_kriel->GetUndoManager()->GetUndoDescription(0).Buffer());
        m_kriel->GetUndoManager()->DoUndo();
    }
    EXPECT_TRUE(SettleUntil([&] { return SlotImages(4) == four; }));
    EXPECT_EQ(four, SlotImages(4));

    // Swap 1 with 4, then undo: both slots as they were in all engines.
    {
        VCtrl::CUILockScope lock;
        m_keys->DoShowRightClickMenu(1, SPoint(3, 3));
        CmdEvent swap(PatternSelectors::e_swapWith, SValue(4), m_keys);
        m_keys->CommandEvent(&swap);
    }
    EXPECT_TRUE(SettleUntil([&] { return Image(Drum(0, 1)) == four[0] && Image(Drum(7, 4)) == one[7]; }));
    {
        VCtrl::CUILockScope lock;
        m_kriel->GetUndoManager()->DoUndo();
    }
    EXPECT_TRUE(SettleUntil([&] { return SlotImages(1) == one && SlotImages(4) == four; }));
    EXPECT_EQ(one, SlotImages(1));
    EXPECT_EQ(four, SlotImages(4));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace PatternKeysWindowTests_
