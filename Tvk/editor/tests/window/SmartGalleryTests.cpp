// The smart controls and flashing buttons on a real X server (Xvfb), in a
// top-level window of the library's own under a root, read from the
// gallery skin of this folder. A holder does for engine 0's filter cutoff
// what the synth page does for its parameters: values and the depth of
// Graph 1 from the engine's matrix, the live value on each tick, and the
// controls' presses and moves sent to the real instrument's synth as
// parameter changes. The user's drags come through XTEST; the timer is
// ticked by hand. Screenshots are kept under /tmp. Skipped without DISPLAY.

#include "EditorFixture.h"
#include "HostWindow.h"

#include "editor/FlashingButton.h"
#include "editor/SmartFader.h"
#include "editor/SmartKnob.h"
#include "model/Engine.h"
#include "model/EngineState.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/VXConnection.h"

#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace SmartGalleryTests_ {

using brontel::test::EditorFixture;
using brontel::test::HostWindow;
using brontel::test::SeenMessage;

namespace {

// The window, the skin page and the area m_input attaches to all share this size, so the three
// agree on coordinates.
constexpr int kSmartGalleryWidth = 320;
constexpr int kSmartGalleryHeight = 200;
// Where the window lies on the screen: room above it for drags that leave it.
constexpr int kSmartGalleryLeft = 100;
// The ring drag ends at y = -23 in the window, which is 127 on the screen and so still a place the
// pointer can reach.
constexpr int kSmartGalleryTop = 150;
// Row and column of the one matrix cell under test. The same constants build the messages, filter
// the answers and index the live values, so changing one here moves the whole test along.
constexpr Engine::EEngineParameters kHeldParameter = Engine::e_filterCutoff;
constexpr Defines::EModulationSources kHeldSource = ModulationSources::e_graph1;

// The gallery skin in a top-level window of the library's X11 back end.
class SmartGalleryWindow : public VCtrl::VWindow
{
public:
    // Init ties the page to the root before Release drops the creating reference. The page is used
    // long after that, so it relies on the root's hold on it. The result of loading the skin is
    // the result of the whole method.
    bool CreateControls() override
    {
        VCtrl::CtrlRootVstGui* root = GetRootControl();
        page = new VCtrl::CtrlPanel();
        page->Init(0, SRect(0, 0, kSmartGalleryWidth, kSmartGalleryHeight), root, nullptr);
        page->Release();
        return page->InitializeSkinFromXMLDefinitionFileNamed(VString(TVK_EDITOR_TEST_SKINS "/smart-gallery.skin"),
                                                             false, false, false);
    }
    template <class T>
    T* Find(const char* name)
    {
        // The lookup is given T's own class along with the name, which is what justifies the
        // static_cast. Callers take null to mean that no such control was found.
        return static_cast<T*>(page->GetChildWithNameAndClass(name, T::TheClass(), true));
    }
    // Not an owning pointer: use it only while the window exists.
    VCtrl::CtrlPanel* page = nullptr;
};

// What the synth page does with its smart controls, for one parameter of
// engine 0 with Graph 1 selected.
class SmartCutoffHolder : public VCtrl::ICtrlListener, public IMessageHandler, public VCtrl::CAutoTimerCallback
{
public:
    // One message sent to the synth: the part the control named, the matrix column it was mapped
    // to, and the value read from the control at that moment.
    struct Sent
    {
        int part;
        int source;
        float value;
    };

    // Taking the concrete type lets one pointer convert to both of its bases, so no cast between
    // them is needed later. Null is skipped, so the result of Find can be passed straight in.
    template <class T>
    void Hold(T* control)
    {
        if (control == nullptr)
            return;
        m_controls.push_back({control, control});
        control->SetListener(this);
        control->ShouldDrawSecondary(true);
    }
    // The delegate is set first because Refresh reads it. Controls have to be held before this
    // call to get their starting values from it.
    void Attach(IEditorDelegate* delegate)
    {
        m_delegate = delegate;
        Refresh();
    }
    // The controls are raw pointers into the window, so this has to run before the window goes.
    // With the delegate null, Refresh, ATC_Tick and ControlEvent all return early if they are
    // still called.
    void Detach()
    {
        m_controls.clear();
        m_delegate = nullptr;
    }

    // The main value, then the selected source's depth, from the matrix.
    void Refresh()
    {
        Engine* engine = m_delegate != nullptr ? m_delegate->GetEngineUI(0) : nullptr;
        if (engine == nullptr)
            return;
        // The secondary value is handed over as a depth relative to the base, not as an end point.
        // With a base of 0.3 and a depth of 0.2, the knob's GetSecondary gives 0.5.
        const float base = engine->GetEngineParameter(kHeldParameter, ModulationSources::e_actual);
        const float depth = engine->GetEngineParameter(kHeldParameter, kHeldSource);
        for (const Held& held : m_controls) {
            held.smart->SetSmartValue(ISmartControl::ePrimary, base);
            held.smart->SetSmartValue(ISmartControl::eSecondary, depth);
            held.control->Invalidate();
        }
    }

    // The message only says that something changed: its new value is not used. Refresh reads both
    // cells again, so it does not matter which source the change was for.
    void HandleMessage(Message* message) override
    {
        if (message->GetMessageType() == MessageType::e_updateEngineParameter && message->GetEngineIndex() == 0 &&
            message->GetValue0().ValueAsInt() == kHeldParameter)
            Refresh();
    }

    // The value the parameter has now: the sounding voice's, else the base.
    void ATC_Tick() override
    {
        if (m_delegate == nullptr)
            return;
        // Both calls fill the array for the full set of parameters, so it needs the full size
        // although only the entry of kHeldParameter is used.
        float values[EngineState::kNumberOfVisualizerParameters] = {};
        if (m_delegate->IsVoicePlayingOnEngine(0))
            m_delegate->GetEngineState(0)->GetVisualizerParameters(values);
        else
            m_delegate->GetEngineUI(0)->GetAllActualParameters(values);
        for (const Held& held : m_controls)
            held.smart->SetModulationPosition(values[kHeldParameter]);
    }

    // Only a left press and a value change lead to a message. The event's key code carries the
    // part of the control that was touched.
    void ControlEvent(VCtrl::CtrlEvent* event) override
    {
        if (m_delegate == nullptr ||
            (event->EventID() != VCtrl::CtrlEvent::kMouseLBD && event->EventID() != VCtrl::CtrlEvent::kCtrlValCh))
            return;
        for (const Held& held : m_controls) {
            if (held.control != event->GetSource())
                continue;
            const int part = event->GetKeyCode();
            const float value = held.smart->GetValue(static_cast<ISmartControl::EControlPartID>(part));
            // Only eSecondary goes to the Graph 1 column. The other parts, ePrimaryAndSecondary
            // included, are sent as the base value.
            const int source = part == ISmartControl::eSecondary ? kHeldSource : ModulationSources::e_actual;
            // The first index is the engine, and the unused ones are -1. The three values come
            // back in the tap as ints[0] for the parameter, ints[1] for the source and values[2]
            // for the value.
            m_delegate->SendMessageToSynth(MessageType::e_setEngineParameter, 0, -1, -1, -1, -1, -1,
                                           SValue(static_cast<int>(kHeldParameter)), SValue(source), SValue(value));
            sent.push_back({part, source, value});
        }
    }

    std::vector<Sent> sent;

private:
    // Both pointers are to the same object: one as the event source and paint target, the other
    // for its smart values.
    struct Held
    {
        VCtrl::Ctrl* control;
        SmartControl* smart;
    };
    IEditorDelegate* m_delegate = nullptr;
    std::vector<Held> m_controls;
};

// SetUp builds the instrument, then the window, then connects the holder to both. A test drags
// with m_input, calls Pump to turn the input into control events, then Settle to carry the
// resulting messages to the synth and the answers back.
class SmartGallery : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Skipping comes before anything is started. GoogleTest still calls TearDown after a skip,
        // and m_bStarted, still false, makes it return at once.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no DISPLAY";
        EditorFixture::SetUp();
        m_bStarted = true;
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        // From here the stage's events and painting are driven by Pump. TearDown switches the mode
        // back, as it is set on the class and would outlast this test.
        VCtrl::CX11Stage::SetManualMode(true);
        {
            VCtrl::CUILockScope lock;
            m_window = std::make_unique<SmartGalleryWindow>();
            ASSERT_TRUE(m_window->InitialiseWindow(
                VCtrl::CWindowAttributes("Smart controls", VCtrl::CWindowAttributes::kWindowFixed,
                                         SRect(kSmartGalleryLeft, kSmartGalleryTop, kSmartGalleryWidth,
                                               kSmartGalleryHeight),
                                         0),
                true));
            m_knob = m_window->Find<SmartKnob>("BigKnob");
            ASSERT_NE(nullptr, m_knob);
            m_holder.Hold(m_knob);
            m_holder.Hold(m_window->Find<SmartKnob>("SmallKnob"));
            m_holder.Hold(m_window->Find<SmartFader>("TallFader"));
            m_holder.Hold(m_window->Find<SmartFader>("ShortFader"));
            // The holder is connected after its controls are in place, and Attach comes last so
            // that its Refresh reaches each of them.
            m_kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), &m_holder);
            VCtrl::CStaticTimer::RegisterCallback(&m_holder);
            m_holder.Attach(m_kriel);
        }
        std::string error;
        // The handle is an X11 window id carried in a pointer type, hence the two casts.
        const Window top = static_cast<Window>(reinterpret_cast<uintptr_t>(m_window->GetWindowHandle()));
        ASSERT_TRUE(m_input.Attach(top, kSmartGalleryWidth, kSmartGalleryHeight, error)) << error;
        Pump();
        Pump();
    }
    void TearDown() override
    {
        if (!m_bStarted)
            return;
        {
            VCtrl::CUILockScope lock;
            // The order matters: first the timer and the holder let go of the controls, then the
            // window is destroyed, and only then is the connection it was using shut down.
            VCtrl::CStaticTimer::UnregisterCallback(&m_holder);
            m_holder.Detach();
            m_window.reset();
            VApplication::VXConnection::Shutdown();
        }
        m_input.Close();
        VCtrl::CX11Stage::SetManualMode(false);
        EditorFixture::TearDown();
    }

    // What a host's idle does for the window: its events, then its paint.
    void Pump()
    {
        // The test's input goes through a connection of its own. XSync waits until the server has
        // processed it, so the events are there for the library to fetch below.
        XSync(m_input.Connection(), False);
        VCtrl::CUILockScope lock;
        VApplication::VXConnection::Sync();
        VCtrl::CX11Stage::DispatchEvents();
        if (VCtrl::CtrlRootVstGui* root = m_window->GetRootControl())
            root->ExtIdle();
        // Painting follows event handling and idle, so one pump already shows what its own events
        // changed.
        VCtrl::CX11Stage::PaintWindows();
        VCtrl::CX11Stage::Flush();
        VApplication::VXConnection::Sync();
    }
    // The synth handles what was sent, the editor hears its answers, the
    // window shows the result.
    void Settle()
    {
        Block();
        Pass();
        Pump();
    }
    // The value travels as a message, like a user's change, so neither the matrix nor the knob
    // shows it before Settle.
    void SetCell(Defines::EModulationSources source, float value)
    {
        Send(m_kriel, MessageType::e_setEngineParameter, 0, -1, SValue(static_cast<int>(kHeldParameter)),
             SValue(static_cast<int>(source)), SValue(value));
    }
    float Cell(Defines::EModulationSources source)
    {
        return m_kriel->GetEngine(0)->GetEngineParameter(kHeldParameter, source);
    }
    std::vector<SeenMessage> ParameterChanges() const
    {
        // Tests clear the tap once their SetCell calls have settled, so what is collected here
        // comes from the drag alone.
        std::vector<SeenMessage> changes;
        for (const SeenMessage& seen : m_synthTap.Seen())
            if (seen.type == MessageType::e_setEngineParameter)
                changes.push_back(seen);
        return changes;
    }
    uint32_t Probe(const std::vector<uint32_t>& pixels, int x, int y) const { return m_input.PixelAt(pixels, x, y); }
    // A point of the big knob's ring at a value, in window coordinates.
    static void RingPoint(float value, int& x, int& y)
    {
        // The ring's centre is (40, 40) and its radius 17. The sine is subtracted because y grows
        // downwards: an angle of a quarter turn gives (40, 23), the top of the ring.
        const double angle = SmartKnob::AngleForValue(value);
        x = static_cast<int>(std::floor(40.0 + 17.0 * std::cos(angle)));
        y = static_cast<int>(std::floor(40.0 - 17.0 * std::sin(angle)));
    }
    static bool IsLit(uint32_t pixel)
    {
        // A range around orange: 255, 138, 31 passes, while white fails on green and blue, and a
        // dark pixel on red.
        return HostWindow::Red(pixel) > 200 && HostWindow::Green(pixel) > 100 && HostWindow::Green(pixel) < 170 &&
               HostWindow::Blue(pixel) < 80;
    }

    Kriel* m_kriel = nullptr;
    bool m_bStarted = false;
    std::unique_ptr<SmartGalleryWindow> m_window;
    SmartKnob* m_knob = nullptr;
    SmartCutoffHolder m_holder;
    HostWindow m_input;
};

TEST_F(SmartGallery, ADragOnTheKnobsRingSetsGraphOnesDepthAndLightsTheRingBetweenBothEnds)
{
    SetCell(ModulationSources::e_actual, 0.3f);
    SetCell(kHeldSource, 0.0f);
    Settle();
    EXPECT_NEAR(0.3f, m_knob->GetValue(ISmartControl::ePrimary), 1e-6f);
    EXPECT_NEAR(0.0f, m_knob->GetValue(ISmartControl::eSecondary), 1e-6f);
    m_synthTap.Clear();

    // From the ring's lowest point 80 pixels up (out of the window, the
    // knob holds the pointer): 0.4 of movement, of which the detent on the
    // main value keeps 0.1.
    ASSERT_TRUE(m_input.Drag(40, 57, 40, -23));
    // This pump makes the drag into control events, and so into messages. Settle alone would run
    // the synth's block before there was anything to handle.
    Pump();
    Settle();

    std::vector<int> parts;
    for (const SmartCutoffHolder::Sent& sent : m_holder.sent)
        parts.push_back(sent.part);
    // Two presses and at least two moves. It is an ASSERT because parts[0] and parts[1] are read
    // next.
    ASSERT_GE(parts.size(), 4u);
    EXPECT_EQ(ISmartControl::eSecondary, parts[0]);
    EXPECT_EQ(0, parts[1]) << "the knob's own press follows";
    for (size_t i = 2; i < parts.size(); ++i)
        EXPECT_EQ(ISmartControl::eSecondary, parts[i]) << i;
    const std::vector<SeenMessage> changes = ParameterChanges();
    ASSERT_EQ(m_holder.sent.size(), changes.size());
    float last = 0.0f;
    for (const SeenMessage& change : changes) {
        EXPECT_EQ(0, change.indices[0]);
        EXPECT_EQ(kHeldParameter, change.ints[0]);
        if (change.ints[1] == kHeldSource) {
            EXPECT_GE(change.values[2], last - 1e-6f) << "the depth only grows on the way up";
            last = change.values[2];
        } else {
            // This branch takes the knob's own press, whose part 0 the holder maps to the base.
            EXPECT_NEAR(0.3f, change.values[2], 1e-6f) << "the main value stays";
        }
    }
    EXPECT_NEAR(0.3f, last, 1e-5f);
    EXPECT_NEAR(last, Cell(kHeldSource), 1e-6f) << "the matrix holds the last depth after the block";
    EXPECT_NEAR(0.3f, Cell(ModulationSources::e_actual), 1e-6f);
    // The end of the lit range is base plus depth: 0.3 + 0.3.
    EXPECT_NEAR(0.6f, m_knob->GetSecondary(), 1e-5f);

    const std::string shot = "/tmp/smart-gallery-ring.png";
    // The picture is written before the pixels are checked, so it is there to look at when a check
    // fails.
    ASSERT_TRUE(m_input.WritePng(shot)) << shot;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_input.Pixels(pixels));
    // Lit between 0.3 and 0.6, the dark track outside them.
    for (float inside : {0.36f, 0.45f, 0.54f}) {
        // The points stay 0.06 or more inside the ends at 0.3 and 0.6, and those of the next loop
        // at least 0.1 outside, so a soft edge does not decide the result.
        int x = 0, y = 0;
        RingPoint(inside, x, y);
        EXPECT_TRUE(IsLit(Probe(pixels, x, y))) << "inside at " << inside << " (" << x << ", " << y << ") "
                                                << std::hex << Probe(pixels, x, y);
    }
    for (float outside : {0.05f, 0.2f, 0.7f, 0.95f}) {
        int x = 0, y = 0;
        RingPoint(outside, x, y);
        EXPECT_FALSE(IsLit(Probe(pixels, x, y))) << "outside at " << outside << " (" << x << ", " << y << ") "
                                                 << std::hex << Probe(pixels, x, y);
    }
}

TEST_F(SmartGallery, ADragNearTheKnobsCentreMovesTheBaseValueAndKeepsTheDepth)
{
    SetCell(ModulationSources::e_actual, 0.3f);
    SetCell(kHeldSource, 0.2f);
    Settle();
    EXPECT_NEAR(0.5f, m_knob->GetSecondary(), 1e-6f);
    m_synthTap.Clear();

    // 40 pixels up from beside the centre: 0.2 on the main value.
    ASSERT_TRUE(m_input.Drag(41, 42, 41, 2));
    Pump();
    Settle();

    // At least the press and two moves, none of which may touch the depth.
    ASSERT_GE(m_holder.sent.size(), 3u);
    EXPECT_EQ(ISmartControl::ePrimaryAndSecondary, m_holder.sent[0].part);
    for (const SmartCutoffHolder::Sent& sent : m_holder.sent) {
        EXPECT_NE(ISmartControl::eSecondary, sent.part);
        EXPECT_EQ(ModulationSources::e_actual, sent.source);
    }
    for (const SeenMessage& change : ParameterChanges())
        EXPECT_EQ(ModulationSources::e_actual, change.ints[1]) << "no depth is sent";
    EXPECT_NEAR(0.5f, m_holder.sent.back().value, 1e-5f);
    EXPECT_NEAR(0.5f, Cell(ModulationSources::e_actual), 1e-5f);
    EXPECT_NEAR(0.2f, Cell(kHeldSource), 1e-6f) << "the depth cell keeps its value";
    EXPECT_NEAR(0.7f, m_knob->GetSecondary(), 1e-5f);

    const std::string shot = "/tmp/smart-gallery-centre.png";
    ASSERT_TRUE(m_input.WritePng(shot)) << shot;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_input.Pixels(pixels));
    int x = 0, y = 0;
    // The lit range moved from 0.3–0.5 to 0.5–0.7. So 0.6 is lit only after the move, and 0.4 was
    // lit only before it.
    RingPoint(0.6f, x, y);
    EXPECT_TRUE(IsLit(Probe(pixels, x, y))) << "the ring moved with the base value";
    RingPoint(0.4f, x, y);
    EXPECT_FALSE(IsLit(Probe(pixels, x, y))) << "and left the old start";
}

TEST_F(SmartGallery, TheFlashingButtonsShowTheirHighlightAtAGivenTick)
{
    FlashingButton* pulse = m_window->Find<FlashingButton>("Pulse");
    AutoHideFlashingButton* hidden = m_window->Find<AutoHideFlashingButton>("Hidden");
    SingleFlashButton* once = m_window->Find<SingleFlashButton>("Once");
    ASSERT_TRUE(pulse != nullptr && hidden != nullptr && once != nullptr);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_input.Pixels(pixels));
    // A point on the auto-hide button, taken before any flash. Its white face would give a red of
    // 255.
    const uint32_t page = Probe(pixels, 150, 165);
    EXPECT_LT(HostWindow::Red(page), 40) << "the hidden button shows the page: " << std::hex << page;

    {
        VCtrl::CUILockScope lock;
        pulse->DoStartFlashing();
        hidden->DoStartFlashing();
        once->DoFlash();
    }
    // The alphas expected below belong to this number of passes, so the two have to be changed
    // together.
    Passes(6);
    Pump();
    EXPECT_EQ(60, pulse->OverlayAlpha());
    EXPECT_EQ(60, hidden->OverlayAlpha());
    EXPECT_EQ(160, once->OverlayAlpha());
    const std::string shot = "/tmp/smart-gallery-flash.png";
    ASSERT_TRUE(m_input.WritePng(shot)) << shot;
    ASSERT_TRUE(m_input.Pixels(pixels));
    // The highlight colour over the buttons' white face at its alpha, left
    // of the caption and clear of the rounded corners.
    const struct
    {
        int x, y, alpha;
        const char* what;
    } spots[] = {{26, 165, 60, "pulse"}, {121, 165, 60, "auto-hide"}, {216, 165, 160, "single flash"}};
    for (const auto& spot : spots) {
        const uint32_t pixel = Probe(pixels, spot.x, spot.y);
        // The highlight is 255, 138, 31 mixed over white, so red stays at 255. At alpha 60 green
        // is about 227 and blue 202; at alpha 160 they are about 182 and 115.
        const double a = spot.alpha / 255.0;
        EXPECT_NEAR(255.0, HostWindow::Red(pixel), 3) << spot.what;
        EXPECT_NEAR(255.0 + (138.0 - 255.0) * a, HostWindow::Green(pixel), 4) << spot.what;
        EXPECT_NEAR(255.0 + (31.0 - 255.0) * a, HostWindow::Blue(pixel), 4) << spot.what;
    }
    // The pulse's corner is round, the single flash's square.
    EXPECT_EQ(0xFFFFFFu, Probe(pixels, 21, 151) & 0xFFFFFFu) << "pulse corner";
    // A corner left uncovered would be white, with a blue of 255. The highlight at alpha 160
    // brings it to about 115, well under the limit.
    const uint32_t square = Probe(pixels, 211, 151);
    EXPECT_LT(HostWindow::Blue(square), 200) << "single flash corner " << std::hex << square;
}

} // namespace

} // namespace SmartGalleryTests_
