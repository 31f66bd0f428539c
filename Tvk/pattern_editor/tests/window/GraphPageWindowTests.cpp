// The real graph page as the editor builds it, in a host's window under
// Xvfb: a sine inserted into a graph shows as filled columns that rise and
// fall with it, and an XTEST click on "Invert" turns the picture over.

#include "PatternPageWindowFixture.h"

#include "model/GraphEngine.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/GraphEditor.h"
#include "pattern_editor/GraphGlobalPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"

#include <vector>

namespace GraphPageWindowTests_ {

using brontel::test::HostWindow;
using brontel::test::PatternPageWindow;

namespace {

// Drives the graph page inside the open editor and compares two views of one graph: the step
// values in the model and the blue column heights read back from the window. OpenGraphPage has to
// succeed first, as it sets m_graphPage and m_slot and gives the pattern the 16 steps on which the
// sampling and the expected peaks rest. After each change the test waits for the model, lets the
// editor settle, and then measures the picture.
constexpr int kSteps = 16;

class GraphPageInEditor : public PatternPageWindow
{
protected:
    // The editor open with its own graph page showing graph 2.
    bool OpenGraphPage()
    {
        if (!OpenPage(nullptr, 48000.0f))
            return false;
        VCtrl::CUILockScope lock;
        TabbedPanel* tabs = m_kriel->GetProductEditor()->GetMainTabs();
        VCtrl::CtrlPanel* second = tabs->PanelCount() > 1 ? tabs->PanelAtIndex(1) : nullptr;
        EXPECT_EQ(3, tabs->PanelCount());
        // The class is checked before the static_cast below, which would not notice a different
        // panel in second place.
        if (second == nullptr || !second->IsKindOfClass(GraphEditor::TheClass()))
            return false;
        m_graphPage = static_cast<GraphEditor*>(second);
        tabs->SelectPanel(second);
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        m_kriel->GetGraphEngine(2)->GetPattern(m_slot)->SetNumberOfSteps(kSteps, true);
        m_graphPage->GetGraphSelection()->SetValue(2);
        // The selection's change event is handed to the page directly, and the track index checked
        // below shows that the graph has switched.
        m_graphPage->ControlEvent(
            VCtrl::CtrlEvent::DefaultCtrlEvent(m_graphPage->GetGraphSelection(), VCtrl::CtrlEvent::kCtrlValCh, 0));
        EXPECT_EQ(2, m_graphPage->GetGraph()->GetTrackIndex());
        return m_graphPage->GetGraph()->GetTrackIndex() == 2;
    }
    float GraphValue(int step)
    {
        return m_kriel->GetGraphEngine(2)->GetPattern(m_slot)->GetTrack(0)->GetStep(step)->GetGraphStatus(
            Step::e_velocity);
    }
    // Filled pixels (the graph's blue) in the middle column of each step.
    std::vector<int> FilledHeights(const char* shot)
    {
        IdleFor(std::chrono::milliseconds(150));
        Shot(shot);
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(m_window.Pixels(pixels)) << shot;
        std::vector<int> heights;
        const SRect graph = m_graphPage->GetGraph()->AbsRect();
        for (int step = 0; step < kSteps; ++step) {
            const int x = graph.m_origin.m_x + GraphEditor::kStepPitch * step + 8;
            int filled = 0;
            for (int y = graph.m_origin.m_y; y < graph.m_origin.m_y + graph.m_size.m_height; ++y) {
                const uint32_t p = m_window.PixelAt(pixels, x, y);
                // Blue must be bright and also clearly above red, so white or grey pixels do not
                // count: at 200 for both, the difference is 0.
                if (HostWindow::Blue(p) > 120 && HostWindow::Blue(p) > HostWindow::Red(p) + 50)
                    ++filled;
            }
            heights.push_back(filled);
        }
        return heights;
    }
    // On a tie the first step wins, so a flat picture would give 0 and fail the checks for 4 and
    // 12.
    static int ArgMax(const std::vector<int>& v) { return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin()); }
    static int ArgMin(const std::vector<int>& v) { return static_cast<int>(std::min_element(v.begin(), v.end()) - v.begin()); }

    GraphEditor* m_graphPage = nullptr;
    int m_slot = 0;
};

TEST_F(GraphPageInEditor, ASineShowsAsItsShapeAndInvertTurnsItOver)
{
    ASSERT_TRUE(OpenGraphPage());
    {
        VCtrl::CUILockScope lock;
        m_graphPage->GetGlobalPanel()->DoInsertAutomation(GraphGlobalPanel::e_sine);
    }
    // One sine cycle over 16 steps peaks a quarter of the way in, at step 4, and bottoms at step
    // 12. Waiting for both extremes keeps the screenshot from being taken too early.
    ASSERT_TRUE(SettleUntil([this] { return GraphValue(4) > 0.99f && GraphValue(12) < 0.01f; }));
    Settle(2);
    const std::vector<int> sine = FilledHeights("graph-page-sine.png");
    EXPECT_EQ(4, ArgMax(sine));
    EXPECT_EQ(12, ArgMin(sine));
    // Step 0 sits at the sine's midpoint, so its column must end between the two extremes.
    EXPECT_GT(sine[4], sine[0]);
    EXPECT_GT(sine[0], sine[12]);

    ASSERT_TRUE(ClickOn(m_graphPage->GetGlobalPanel()->GetButton(GraphGlobalPanel::e_invert)));
    // Inverting swaps the extremes: step 4 falls from about 1 to about 0 and step 12 rises.
    ASSERT_TRUE(SettleUntil([this] { return GraphValue(12) > 0.99f && GraphValue(4) < 0.01f; }));
    Settle(2);
    const std::vector<int> inverted = FilledHeights("graph-page-inverted.png");
    EXPECT_EQ(12, ArgMax(inverted));
    EXPECT_EQ(4, ArgMin(inverted));
}

} // namespace

} // namespace GraphPageWindowTests_
