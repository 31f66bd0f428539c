// The step grid and a graph lane in the instrument's own editor, in a
// host's window under Xvfb: XTEST clicks and drags edit the pattern, the
// host's transport at 120 BPM plays it, and screenshots show it.

#include "EditorWindowFixture.h"
#include "PatternGridSkin.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"

#include "editor/Cursors.h"

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <X11/extensions/Xfixes.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace PatternWindowTests_ {

using brontel::test::EditorWindowFixture;
using brontel::test::HostWindow;
using brontel::test::PatternGridControls;

namespace {

constexpr float kWindowRate = 48000.0f;
constexpr int kWindowBlock = 256;
// 120 BPM, 1/16 steps.
constexpr int kStepFrames = 6000;
constexpr int kLaneTop = 200;
constexpr int kLaneHeight = 100;

// Counts the step and graph messages the synth handles.
class StepTap : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message == nullptr)
            return;
        if (message->GetMessageType() == MessageType::e_setStepOn)
            stepsOn.fetch_add(1);
        if (message->GetMessageType() == MessageType::e_setGraphState)
            graphValues.fetch_add(1);
    }
    std::atomic<int> stepsOn{0};
    std::atomic<int> graphValues{0};
};

class PatternWindow : public EditorWindowFixture
{
protected:
    void TearDown() override
    {
        if (m_kriel != nullptr) {
            m_kriel->SetSynthMessageTap(nullptr);
            VCtrl::CUILockScope lock;
            m_controls.Unwire();
            if (m_lane.Get() != nullptr)
                m_lane->SetDelegate(nullptr);
            if (m_holder.Get() != nullptr)
                m_holder->SetParent(nullptr);
            // Everything of the control library goes before the library does.
            m_lane = VObjectRef<EditorPatternEditorGraph>();
            m_holder = VObjectRef<VCtrl::CtrlPanel>();
            m_controls.areas = VObjectRef<VArray1<SRect>>();
            m_laneAreas = VObjectRef<VArray1<SRect>>();
        }
        EditorWindowFixture::TearDown();
    }

    // The editor open in the host's window with the grid's test skin and a
    // lane for graph engine 1 over its top, every pattern of the current
    // slot empty and 32 steps long.
    bool OpenGrid()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->StartAt120Bpm(kWindowRate, kWindowBlock);
        m_kriel->SetSynthMessageTap(&m_tap);
        {
            VCtrl::CUILockScope lock;
            // The grid lies over the editor's upper half: the synth page
            // there must not show through between its cells.
            if (editor->GetGlobalTabs() != nullptr)
                editor->GetGlobalTabs()->SetVisible(false);
            m_holder = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
            m_holder->Init(0, SRect(0, 0, 1000, 320), editor->GetCtrlRoot(), nullptr);
            // The grid lies over the global pages: hidden, they leave the
            // plain background to show through its off steps.
            if (editor->GetGlobalTabs() != nullptr)
                editor->GetGlobalTabs()->SetVisible(false);
            if (!m_controls.Load(*m_holder, m_kriel))
                return false;
            m_grid = m_controls.grid;
            for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i)
                m_rows[i] = m_controls.rows[static_cast<size_t>(i)];
            m_laneAreas = VObjectRef<VArray1<SRect>>(new VArray1<SRect>(), true);
            EditorPatternEditor::GetStepAreas(*m_laneAreas, 981, kLaneHeight, 32);
            m_lane = VObjectRef<EditorPatternEditorGraph>(new EditorPatternEditorGraph(1), true);
            m_lane->Init(0, SRect(10, kLaneTop, 981, kLaneHeight), m_holder.Get(), nullptr);
            m_lane->SetDelegate(m_kriel);
            m_lane->SetStepAreas(m_laneAreas.Get());
        }
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
            Post(MessageType::e_clearTrack, engine, -1);
            Post(MessageType::e_setPatternStepCount, engine, -1, SValue(32));
        }
        m_host->Render(kWindowBlock);
        Repaint();
        return true;
    }
    void Post(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue())
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, step, v0);
    }
    // What the page does on the synth's reports: repaint the rows and the lane.
    void Repaint()
    {
        {
            VCtrl::CUILockScope lock;
            for (EditorPatternEditorTrack* row : m_rows)
                row->UpdatePositionArrow();
            m_holder->Invalidate();
        }
        IdleFor(std::chrono::milliseconds(120));
    }
    // Idles (the X events reach the controls) and renders a block at a time
    // (the synth takes the messages) until done.
    template <typename Done>
    bool IdleAndRenderUntil(Done done)
    {
        return IdleUntil([&] {
            m_host->Render(kWindowBlock);
            return done();
        });
    }
    // One pattern cycle of `steps` steps from its start, transport running.
    const std::vector<float>& PlayCycle(int steps)
    {
        VstTimeInfo& t = m_host->TimeInfo();
        t.ppqPos = 0.0;
        t.samplePos = 0.0;
        t.flags |= kVstTransportPlaying;
        m_host->Render(static_cast<int64_t>(steps) * kStepFrames);
        t.flags &= ~kVstTransportPlaying;
        // The output of the whole cycle; stopping renders nothing after it.
        m_cycle = m_host->Output(0);
        m_host->Render(kWindowBlock * 40);
        return m_cycle;
    }
    // Where a fresh hit starts: the peak over the frames after is well above
    // the peak before.
    static bool HitAt(const std::vector<float>& out, int step)
    {
        const size_t frame = static_cast<size_t>(step) * kStepFrames;
        float before = 0.0f;
        float after = 0.0f;
        for (size_t i = frame >= 256 ? frame - 256 : 0; i < frame && i < out.size(); ++i)
            before = std::max(before, std::fabs(out[i]));
        for (size_t i = frame; i < frame + 256 && i < out.size(); ++i)
            after = std::max(after, std::fabs(out[i]));
        return after > 2.0f * before + 1e-4f;
    }
    // The first frame from `from` on that reaches a tenth of the peak of
    // the step that starts there, or -1.
    static long Onset(const std::vector<float>& out, long from)
    {
        const size_t begin = static_cast<size_t>(from);
        const size_t end = std::min(out.size(), begin + kStepFrames);
        float peak = 0.0f;
        for (size_t i = begin; i < end; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        for (size_t i = begin; i < end && peak > 0.0f; ++i)
            if (std::fabs(out[i]) >= 0.1f * peak)
                return static_cast<long>(i);
        return -1;
    }
    static std::vector<int> Hits(const std::vector<float>& out, int steps)
    {
        std::vector<int> hits;
        for (int step = 0; step < steps; ++step)
            if (HitAt(out, step))
                hits.push_back(step);
        return hits;
    }
    bool IsOn(int engine, int step)
    {
        const StepPattern* pattern = m_kriel->GetPatternOfEngine(m_slot, engine);
        return pattern != nullptr && pattern->GetTrack(0)->GetStep(step)->IsStepOn();
    }
    // The centre of a step of a row or of the lane, in the window.
    SPoint StepCentre(VCtrl::Ctrl* control, int step, int y)
    {
        const SRect r = control->AbsRect();
        return SPoint(r.m_origin.m_x + 30 * step + 15, r.m_origin.m_y + y);
    }
    uint32_t Probe(const SPoint& p)
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(m_window.Pixels(pixels));
        return pixels.empty() ? 0 : m_window.PixelAt(pixels, p.m_x, p.m_y);
    }
    static int Brightness(uint32_t pixel)
    {
        return HostWindow::Red(pixel) + HostWindow::Green(pixel) + HostWindow::Blue(pixel);
    }

    Kriel* m_kriel = nullptr;
    int m_slot = 0;
    StepTap m_tap;
    VObjectRef<VCtrl::CtrlPanel> m_holder;
    EditorPatternEditorPanel* m_grid = nullptr;
    EditorPatternEditorTrack* m_rows[EditorPatternEditor::kNumberOfRows] = {};
    PatternGridControls m_controls;
    VObjectRef<VArray1<SRect>> m_laneAreas;
    VObjectRef<EditorPatternEditorGraph> m_lane;
    std::vector<float> m_cycle;
};

TEST_F(PatternWindow, AClickOnAStepPlaysItAndUndoSilencesIt)
{
    ASSERT_TRUE(OpenGrid());
    const SPoint step4 = StepCentre(m_rows[0], 4, 10);
    const SPoint step5 = StepCentre(m_rows[0], 5, 10);
    auto stepsDiffer = [&] { return std::abs(Brightness(Probe(step4)) - Brightness(Probe(step5))); };
    // Both off, once the editor has painted.
    EXPECT_TRUE(IdleUntil([&] { return stepsDiffer() < 20; }));
    ASSERT_TRUE(m_window.Click(step4.m_x, step4.m_y));
    ASSERT_TRUE(IdleAndRenderUntil([&] { return m_tap.stepsOn.load() > 0; }));
    EXPECT_EQ(1, m_tap.stepsOn.load());
    EXPECT_TRUE(IsOn(0, 4));
    EXPECT_FALSE(IsOn(0, 3));

    const std::vector<float> out = PlayCycle(32);
    EXPECT_EQ((std::vector<int>{4}), Hits(out, 32));
    float before = 0.0f;
    for (size_t i = 0; i < 4 * kStepFrames; ++i)
        before = std::max(before, std::fabs(out[i]));
    EXPECT_EQ(0.0f, before) << "nothing before the step";

    Repaint();
    EXPECT_TRUE(IdleUntil([&] { return stepsDiffer() > 60; }))
        << "the step's body shows";
    Shot("pattern-step-on.png");

    {
        VCtrl::CUILockScope lock;
        m_kriel->GetUndoManager()->DoUndo();
    }
    m_host->Render(kWindowBlock);
    EXPECT_FALSE(IsOn(0, 4));
    EXPECT_TRUE(Hits(PlayCycle(32), 32).empty());

    // The drum's own attack, from a hit on step 0, places the onset of the
    // clicked step's hit.
    Post(MessageType::e_setStepOn, 0, 0, SValue(1.0f));
    m_host->Render(kWindowBlock);
    const long attack = Onset(PlayCycle(1), 0);
    ASSERT_GE(attack, 0);
    EXPECT_NEAR(4 * kStepFrames, Onset(out, 4 * kStepFrames) - attack, 4);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(PatternWindow, ARightDragSilencesStepsAndTheArrowSetsTheLength)
{
    ASSERT_TRUE(OpenGrid());
    for (int step = 0; step < 32; ++step)
        Post(MessageType::e_setStepOn, 0, step, SValue(1.0f));
    m_host->Render(kWindowBlock);
    Repaint();
    const SPoint from = StepCentre(m_rows[0], 0, 10);
    const SPoint to = StepCentre(m_rows[0], 7, 10);
    ASSERT_TRUE(m_window.Drag(from.m_x, from.m_y, to.m_x, to.m_y, 3));
    ASSERT_TRUE(IdleAndRenderUntil([&] { return !IsOn(0, 7); }));
    for (int step = 0; step < 8; ++step)
        EXPECT_FALSE(IsOn(0, step)) << step;
    EXPECT_TRUE(IsOn(0, 8));
    std::vector<int> hits = Hits(PlayCycle(16), 16);
    EXPECT_EQ((std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}), hits);
    Repaint();
    Shot("pattern-erased.png");

    // Only step 0 on; the arrow dragged onto step 5: the hit every 5 steps.
    Post(MessageType::e_clearTrack, 0, -1);
    Post(MessageType::e_setStepOn, 0, 0, SValue(1.0f));
    m_host->Render(kWindowBlock);
    Repaint();
    const SRect arrow = m_rows[0]->GetPositionArrowRect();
    const SRect row = m_rows[0]->AbsRect();
    const SPoint target = StepCentre(m_rows[0], 5, 10);
    ASSERT_TRUE(m_window.Drag(row.m_origin.m_x + arrow.m_origin.m_x + 4, row.m_origin.m_y + 10, target.m_x,
                              target.m_y));
    ASSERT_TRUE(IdleAndRenderUntil([&] {
        const StepPattern* p = m_kriel->GetPatternOfEngine(m_slot, 0);
        return p != nullptr && p->GetNumberOfSteps() == 5 && !m_rows[0]->IsArrowDragged();
    }));
    EXPECT_EQ((std::vector<int>{0, 5, 10, 15}), Hits(PlayCycle(20), 20));
    Repaint();
    Shot("pattern-length-5.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(PatternWindow, AFreehandDragOnTheLaneDrawsTheCurve)
{
    ASSERT_TRUE(OpenGrid());
    // High on steps 0 to 7, then low on 8 to 15.
    const SRect lane = m_lane->AbsRect();
    const int high = lane.m_origin.m_y + 15;
    const int low = lane.m_origin.m_y + 80;
    ASSERT_TRUE(m_window.Drag(lane.m_origin.m_x + 15, high, lane.m_origin.m_x + 7 * 30 + 15, high));
    ASSERT_TRUE(m_window.Drag(lane.m_origin.m_x + 8 * 30 + 15, low, lane.m_origin.m_x + 15 * 30 + 15, low));
    ASSERT_TRUE(IdleAndRenderUntil([&] {
        const StepPattern* p = m_kriel->GetPatternOfGraphEngine(m_slot, 1);
        return p != nullptr && p->GetTrack(0)->GetStep(15)->GetGraphStatus(Step::e_velocity) > 0.1f;
    }));
    const StepPattern* graph = m_kriel->GetPatternOfGraphEngine(m_slot, 1);
    for (int step = 0; step < 8; ++step)
        EXPECT_NEAR(0.85f, graph->GetTrack(0)->GetStep(step)->GetGraphStatus(Step::e_velocity), 0.011f) << step;
    for (int step = 8; step < 16; ++step)
        EXPECT_NEAR(0.2f, graph->GetTrack(0)->GetStep(step)->GetGraphStatus(Step::e_velocity), 0.011f) << step;
    EXPECT_GT(m_tap.graphValues.load(), 16);
    // Under the curve the fill, above it the background: a probe just
    // below each drawn height differs from one well above it, once painted.
    auto curveShows = [&](int step) {
        const float value = step < 8 ? 0.85f : 0.2f;
        const int curve = lane.m_origin.m_y + 3 + static_cast<int>(96.0f * (1.0f - value));
        const SPoint below(lane.m_origin.m_x + 30 * step + 15, curve + 6);
        const SPoint above(lane.m_origin.m_x + 30 * step + 15, std::max(lane.m_origin.m_y + 2, curve - 8));
        return std::abs(Brightness(Probe(below)) - Brightness(Probe(above))) > 40;
    };
    Repaint();
    EXPECT_TRUE(IdleUntil([&] { return curveShows(2) && curveShows(5) && curveShows(10) && curveShows(13); },
                          std::chrono::milliseconds(3000)));
    Shot("graph-lane.png");
    for (int step : {2, 5, 10, 13})
        EXPECT_TRUE(curveShows(step)) << step;

    // Engine 0's output level follows Graph 2 with depth -1: with a hit on
    // every step, the hits under the low half of the curve are the louder.
    m_kriel->SendMessageToSynth(MessageType::e_setEngineParameter, 0, -1, -1, -1, -1, -1,
                                SValue(static_cast<int>(Engine::e_outputLevel)), SValue(18), SValue(-1.0f));
    for (int step = 0; step < 16; ++step)
        Post(MessageType::e_setStepOn, 0, step, SValue(1.0f));
    Post(MessageType::e_setPatternStepCount, 0, -1, SValue(16));
    m_host->Render(kWindowBlock);
    const std::vector<float>& out = PlayCycle(16);
    auto peakOf = [&](int first, int last) {
        float peak = 0.0f;
        for (size_t i = static_cast<size_t>(first) * kStepFrames; i < static_cast<size_t>(last + 1) * kStepFrames; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        return peak;
    };
    const float highHalf = peakOf(1, 7);
    const float lowHalf = peakOf(9, 15);
    EXPECT_GT(highHalf, 0.0f);
    EXPECT_GT(lowHalf, 1.5f * highHalf) << highHalf << " " << lowHalf;

    // The same curve with the pattern's slew at 1, for looking at.
    m_kriel->GetGraphEngine(1)->SetSlewAmount(static_cast<unsigned>(m_slot), 1.0f);
    Repaint();
    Shot("graph-lane-slew.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// The cursor the server shows, kept as a PNG file for looking at.
struct ShownCursor
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

ShownCursor ReadShownCursor(const std::string& png)
{
    ShownCursor shown;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return shown;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        shown.width = image->width;
        shown.height = image->height;
        for (int i = 0; i < image->width * image->height; ++i)
            shown.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
        XFree(image);
    }
    XCloseDisplay(display);
    if (shown.width > 0) {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, shown.width);
        std::vector<unsigned char> data(static_cast<size_t>(stride * shown.height));
        for (int y = 0; y < shown.height; ++y)
            std::memcpy(&data[static_cast<size_t>(y * stride)], &shown.pixels[static_cast<size_t>(y * shown.width)],
                        static_cast<size_t>(shown.width) * 4);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, shown.width,
                                                                       shown.height, stride);
        cairo_surface_write_to_png(surface, png.c_str());
        cairo_surface_destroy(surface);
    }
    return shown;
}

bool ShowsCursor(const ShownCursor& shown, Cursors::ECursorType type)
{
    VApplication::VMouseCursor* cursor = Cursors::GetCursor(type);
    const VApplication::VCursorImage* image = cursor != nullptr ? cursor->GetPlatformCursor() : nullptr;
    return image != nullptr && image->width == shown.width && image->height == shown.height &&
           image->pixels == shown.pixels;
}

TEST_F(PatternWindow, ThePointerShowsEachToolsCursor)
{
    ASSERT_TRUE(OpenGrid());
    const struct
    {
        SPoint at;
        Cursors::ECursorType type;
        bool own;
        const char* shot;
    } kPlaces[] = {
        {StepCentre(m_rows[3], 6, 10), Cursors::Multi, true, "cursor-row.png"},
        {StepCentre(m_lane.Get(), 6, 50), Cursors::Pen, true, "cursor-lane.png"},
        {SPoint(m_rows[3]->AbsRect().m_origin.m_x + m_rows[3]->GetPositionArrowRect().m_origin.m_x + 3,
                m_rows[3]->AbsRect().m_origin.m_y + 10),
         Cursors::Multi, false, "cursor-arrow.png"},
    };
    for (const auto& place : kPlaces) {
        ASSERT_TRUE(m_window.MovePointer(place.at.m_x - 3, place.at.m_y));
        IdleFor(std::chrono::milliseconds(60));
        ASSERT_TRUE(m_window.MovePointer(place.at.m_x, place.at.m_y));
        IdleFor(std::chrono::milliseconds(100));
        const ShownCursor shown = ReadShownCursor(std::string(kShotFolder) + "/" + place.shot);
        ASSERT_GT(shown.width, 0) << place.shot;
        EXPECT_EQ(place.own, ShowsCursor(shown, place.type)) << place.shot;
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace PatternWindowTests_
