// The effect side of the instrument's own editor, in a host's window under
// Xvfb: every effect type in turn in a slot of drum 1's chain and of the
// master chain, shown through a click on the strip, with every control of
// the chain panel, the slot panel and the type's editor inside the editor,
// inside what its parents show and clear of every other; the plots and
// meters drawn. Then with XTEST input: a Parametric EQ band dragged on its
// plot, the Filter's sections switched, every editor's list opened and its
// last item chosen, a slot copied into another and its presets stepped, and
// the compressors' needles following a drum that plays through them.

#include "EditorWindowFixture.h"
#include "SlotPanelCalls.h"

#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "editor/Editor.h"
#include "editor/RootControl.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "effect_editors/EditorEffectEditorPanel.h"
#include "effect_editors/EditorEffectPanel.h"
#include "effect_editors/EditorEffectPanelScrollbar.h"
#include "effect_editors/EffectEditors.h"
#include "effect_editors/EffectPlotEditors.h"
#include "effects/Effect.h"

#include "editor/SmartKnob.h"
#include "editor/Styles.h"

#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/CUILock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace EffectSideWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;

// Both values go to Install and ShowChain as the engine whose chain is meant. kDrum is also the
// engine number in the play message that sounds the drum.
constexpr int kDrum = 0;
constexpr int kMaster = -3;

// Edges may coincide: in an outer rectangle from 0 to 100, a control 10 wide at x 90 ends at 100
// and passes, while at x 91 it ends at 101 and fails. The same holds downwards.
bool Inside(const SRect& inner, const SRect& outer)
{
    return inner.m_origin.m_x >= outer.m_origin.m_x && inner.m_origin.m_y >= outer.m_origin.m_y &&
           inner.m_origin.m_x + inner.m_size.m_width <= outer.m_origin.m_x + outer.m_size.m_width &&
           inner.m_origin.m_y + inner.m_size.m_height <= outer.m_origin.m_y + outer.m_size.m_height;
}

// The comparison is strict, so neighbours that share an edge are clear of each other: for 0 to 10
// and 10 to 20, the larger left is 10 and the smaller right is 10, and 10 < 10 is false. A
// rectangle with no width or height overlaps nothing.
bool Overlap(const SRect& a, const SRect& b)
{
    return std::max(a.m_origin.m_x, b.m_origin.m_x) <
               std::min(a.m_origin.m_x + a.m_size.m_width, b.m_origin.m_x + b.m_size.m_width) &&
           std::max(a.m_origin.m_y, b.m_origin.m_y) <
               std::min(a.m_origin.m_y + a.m_size.m_height, b.m_origin.m_y + b.m_size.m_height);
}

// Rectangles that don't meet give an empty one and not a negative size: for 0 to 10 and 15 to 20,
// left is 15 and right is 10, and the width is clamped from -5 to 0.
SRect Intersection(const SRect& a, const SRect& b)
{
    const int left = std::max(a.m_origin.m_x, b.m_origin.m_x);
    const int top = std::max(a.m_origin.m_y, b.m_origin.m_y);
    const int right = std::min(a.m_origin.m_x + a.m_size.m_width, b.m_origin.m_x + b.m_size.m_width);
    const int bottom = std::min(a.m_origin.m_y + a.m_size.m_height, b.m_origin.m_y + b.m_size.m_height);
    return SRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Text for failure messages: class, name, then position and size in the editor. It reads live
// geometry, and its callers here hold the GUI lock around it.
std::string Describe(VCtrl::Ctrl* control)
{
    std::ostringstream text;
    text << control->ClassName() << " \"" << control->GetName().Buffer() << "\" [" << control->AbsRect().m_origin.m_x
         << "," << control->AbsRect().m_origin.m_y << " " << control->Width() << "x" << control->Height() << "]";
    return text.str();
}

// The visible controls below a control, each checked against the editor
// and what its parents show.
void Collect(VCtrl::Ctrl* parent, const SRect& shown, const SRect& editor, std::vector<VCtrl::Ctrl*>& controls,
             std::vector<std::string>& faults)
{
    // Depth first, a parent before its children. The control the walk starts from is not itself
    // added, and faults are gathered as text so that one bad control doesn't hide the next.
    for (int i = 0; i < parent->ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = parent->GetChildAtIndex(i);
        // A hidden child drops out with all that is below it, so the parts of a hidden group are
        // neither checked nor counted as shown.
        if (child == nullptr || !child->IsVisible())
            continue;
        const SRect rect = child->AbsRect();
        if (!Inside(rect, editor))
            faults.push_back(Describe(child) + " leaves the editor");
        if (!Inside(rect, shown))
            faults.push_back(Describe(child) + " leaves what " + Describe(parent) + " shows");
        // Added even when it was just reported, so that a misplaced control still takes part in
        // the caller's overlap check.
        controls.push_back(child);
        // The visible area shrinks at each level. If the panel shows x 0 to 100 and a child spans
        // 80 to 120, the grandchildren are held to 80 to 100, and one at 105 is reported although
        // it lies inside its own parent.
        Collect(child, Intersection(shown, rect), editor, controls, faults);
    }
}

// Distinct colours in a rectangle of the window's pixels.
size_t Colours(const brontel::test::HostWindow& window, const std::vector<uint32_t>& pixels, const SRect& rect)
{
    // A set keeps one entry for each value, so its size is the number of different colours. An
    // empty rectangle gives 0.
    std::set<uint32_t> seen;
    for (int y = 0; y < rect.m_size.m_height; ++y)
        for (int x = 0; x < rect.m_size.m_width; ++x)
            seen.insert(window.PixelAt(pixels, rect.m_origin.m_x + x, rect.m_origin.m_y + y));
    return seen.size();
}

// Counts the pixels of the rectangle whose value is not the same in two pictures of the window.
// Any change counts as one, however slight, so callers compare the count with a threshold and not
// with zero.
int Differing(const brontel::test::HostWindow& window, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
              const SRect& rect)
{
    int differing = 0;
    for (int y = 0; y < rect.m_size.m_height; ++y)
        for (int x = 0; x < rect.m_size.m_width; ++x)
            differing += window.PixelAt(a, rect.m_origin.m_x + x, rect.m_origin.m_y + y) !=
                                 window.PixelAt(b, rect.m_origin.m_x + x, rect.m_origin.m_y + y)
                             ? 1
                             : 0;
    return differing;
}

// The left button pressed or let go through XTEST where the pointer is.
void FakeButton(bool down)
{
    // Each call uses a connection of its own to the X server. The button's state belongs to the
    // server, so a press made here lasts after the connection closes, until a later call lets it
    // go.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent at
    // once. XSync then waits until the server has handled it, so the connection isn't closed ahead
    // of the request.
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// The shared steps of the tests. Open has to succeed first, as the other helpers use the chain
// panel it finds without a check. A usual test then installs an effect, shows its slot, rests the
// pointer and looks at controls or pixels. Helpers take the GUI lock just while they read
// controls, and let it go before they click or idle.
class EffectSideWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    // At 48000 frames a second a block of 256 lasts about 5.3 ms, so tests that need sound to pass
    // render many of them.
    static constexpr int kBlock = 256;

    // Returns false instead of asserting, because the fatal gtest macros work in void functions
    // only; each test wraps the call in ASSERT_TRUE.
    bool Open()
    {
        m_kriel = MakeInstrument();
        m_editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        // The host window's id is the parent the editor opens in, and the dispatch has to answer
        // 1. A null instrument or editor stops here, before the audio is started.
        if (m_editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->Start(kRate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        m_chain = m_editor->GetEffectChainPanel();
        // The strip and the mode buttons are checked here once, since ShowSlot and ShowChain use
        // them directly.
        return m_chain != nullptr && m_chain->GetScrollBar() != nullptr && m_chain->GetModeGroup() != nullptr;
    }
    // Audio blocks and GUI idling take turns, so a change that has to pass through both sides gets
    // several chances. The default of 4 rounds renders 1024 frames, about 21 ms of sound, and
    // idles for 80 ms.
    void Settle(int rounds = 4)
    {
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    // The drum's or the master's chain, through a click on its mode button.
    void ShowChain(int engine)
    {
        // A fatal assertion in this helper ends the helper and not the test that called it; the
        // failure is recorded and the test goes on with its next line.
        VCtrl::Ctrl* button = nullptr;
        {
            VCtrl::CUILockScope lock;
            // The group's first child is the drum button and the second the master's. The button
            // is looked up under the lock, which is gone again before the click.
            button = m_chain->GetModeGroup()->GetChildAtIndex(engine == kMaster ? 1 : 0);
        }
        ASSERT_NE(nullptr, button);
        ASSERT_TRUE(ClickCentre(button));
        const auto wanted = engine == kMaster ? EditorEffectPanel::e_masterSlot : EditorEffectPanel::e_engineSlot;
        // The click takes effect while the window idles, so the panel is polled until it reports
        // the wanted chain. The lock is taken anew for each poll.
        ASSERT_TRUE(IdleUntil([&] {
            VCtrl::CUILockScope lock;
            return m_chain->GetGUIEffectType() == wanted;
        }));
    }
    // That slot on show, through a click on its cell of the strip.
    void ShowSlot(int slot)
    {
        SRect cell;
        {
            VCtrl::CUILockScope lock;
            // The cell's rectangle is relative to the strip, while the click needs window
            // coordinates, so the strip's own origin is added. A cell at x 10, 20 wide, in a strip
            // at x 600 is clicked at 600 + 10 + 10 = 620.
            cell = m_chain->GetScrollBar()->GetCellRect(slot);
            const SRect strip = m_chain->GetScrollBar()->AbsRect();
            cell.m_origin.m_x += strip.m_origin.m_x;
            cell.m_origin.m_y += strip.m_origin.m_y;
        }
        ASSERT_TRUE(m_window.Click(cell.m_origin.m_x + cell.m_size.m_width / 2,
                                   cell.m_origin.m_y + cell.m_size.m_height / 2));
        ASSERT_TRUE(IdleUntil([&] {
            VCtrl::CUILockScope lock;
            return m_chain->GetShownSlot() == slot;
        }));
    }
    // The type in the slot, once its panel shows the type's editor.
    EditorEffectEditorPanel* Install(Effect::EEffectType type, int engine, unsigned slot)
    {
        // Posting merely asks for the effect. It is in place once the slot's panel holds an editor
        // of that type, and that is what the wait below looks for.
        if (!brontel::test::PostEffectAllocation(*m_kriel, type, engine, slot))
            return nullptr;
        // Kept outside the wait so that the last editor read is at hand afterwards. It is read
        // again at each poll because the slot may still show the editor of the type it had before.
        EditorEffectEditorPanel* editor = nullptr;
        IdleUntil([&] {
            // A block is rendered at each poll, so the posted change can move on through the audio
            // side while the window idles.
            m_host->Render(kBlock);
            VCtrl::CUILockScope lock;
            editor = m_chain->GetSlotPanel(static_cast<int>(slot))->GetEditorPanel();
            return editor != nullptr && editor->GetEffectType() == type;
        });
        // The type is tested once more because the wait's own result is not used: after a timeout
        // the pointer may be null or belong to the former type, and the caller then gets null.
        return editor != nullptr && editor->GetEffectType() == type ? editor : nullptr;
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        // A picture that could not be taken is recorded as a failure without ending the test, as
        // this function returns a value.
        EXPECT_TRUE(m_window.Pixels(pixels));
        return pixels;
    }
    // An item of the shared menu a right click opened, clicked.
    bool Choose(const char* text)
    {
        // One menu serves the whole editor. It has a parent just while it is open, so the wait
        // below is for the right click to have opened it.
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        if (!IdleUntil([&] {
                VCtrl::CUILockScope lock;
                return menu->GetParent() != nullptr;
            }))
            return false;
        IdleFor(std::chrono::milliseconds(60));
        VCtrl::Ctrl* item = nullptr;
        {
            VCtrl::CUILockScope lock;
            // Matched by its exact text, so the test doesn't depend on the item's place in the
            // menu. With no match the item stays null and false is returned.
            for (int i = 0; i < menu->Count(); ++i)
                if (menu->GetItemAtIndex(i)->GetText() == VString(text))
                    item = menu->GetItemAtIndex(i);
        }
        if (item == nullptr || !ClickCentre(item))
            return false;
        IdleFor(std::chrono::milliseconds(80));
        return true;
    }
    // The pointer off every control, and the editor given time to draw.
    void Rest()
    {
        // A point near the lower left corner: 2 from the left and 2 above the bottom edge. With
        // the pointer parked there, pictures taken before and after a change don't differ through
        // a control under the pointer.
        ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
        Settle(3);
    }

    // These three are null until Open has filled them, and nothing in this class deletes them.
    Kriel* m_kriel = nullptr;
    ::Editor* m_editor = nullptr;
    EditorEffectChainPanel* m_chain = nullptr;
};

TEST_F(EffectSideWindow, EveryTypeInADrumsAndTheMastersChainFitsTheEditorAndDraws)
{
    ASSERT_TRUE(Open());
    int types = 0;
    for (const int engine : {kDrum, kMaster}) {
        ShowChain(engine);
        // Runs over the enumeration by number, from 1 up to e_tinCanVerb. A type added after that
        // one is not covered until this bound and the count at the end are moved.
        for (int t = 1; t <= static_cast<int>(Effect::e_tinCanVerb); ++t) {
            const auto type = static_cast<Effect::EEffectType>(t);
            // Spreads the types over three slots: type 1 goes to slot 1, type 2 to slot 2, type 3
            // to slot 0, and type 4 to slot 1 again, where it replaces type 1. So slots are also
            // seen changing from one type to another.
            const unsigned slot = static_cast<unsigned>(t % 3);
            const std::string what =
                std::string(engine == kMaster ? "master " : "drum ") + Effect::EffectTypeToString(type, false).Buffer();
            EditorEffectEditorPanel* editor = Install(type, engine, slot);
            ASSERT_NE(nullptr, editor) << what;
            ShowSlot(static_cast<int>(slot));
            Rest();

            std::vector<VCtrl::Ctrl*> controls;
            // Filled under the lock and reported after it, so one pass names all the faults of a
            // type together.
            std::vector<std::string> faults;
            std::vector<SRect> drawn; // plots and meters
            {
                VCtrl::CUILockScope lock;
                EditorEffectPanel* panel = m_chain->GetSlotPanel(static_cast<int>(slot));
                ASSERT_TRUE(panel->IsHierarchyVisible()) << what;
                EXPECT_EQ(static_cast<int>(slot), m_chain->GetScrollBar()->GetShownCell()) << what;
                const SRect whole = m_editor->GetMainPanel()->AbsRect();
                // With the main panel at 0, 0 and of the full editor size, a control's absolute
                // rectangle can be used directly as a place in the window's pixels, as is done
                // below for the plots and meters.
                ASSERT_EQ(SRect(0, 0, Defines::kEditorWidth, Defines::kEditorHeight), whole);
                // The chain panel beside the pages and the mixer strip, clear of them.
                const SRect chainRect = m_chain->AbsRect();
                EXPECT_TRUE(Inside(chainRect, whole)) << what;
                for (int i = 0; i < m_editor->GetMainPanel()->ChildCtrlCount(); ++i) {
                    VCtrl::Ctrl* other = m_editor->GetMainPanel()->GetChildAtIndex(i);
                    if (other != m_chain && other->IsVisible()) {
                        EXPECT_FALSE(Overlap(other->AbsRect(), chainRect)) << Describe(other) << " " << what;
                    }
                }
                // Starts from the chain panel's own rectangle, so whatever it holds has to lie
                // inside both the panel and the editor.
                Collect(m_chain, chainRect, whole, controls, faults);
                // Each parameter control is among those shown.
                for (unsigned i = 0; i < editor->GetNumControls(); ++i) {
                    VCtrl::Ctrl* control = editor->GetControl(i);
                    ASSERT_NE(nullptr, control) << what << " control " << i;
                    const bool hidden = !control->IsVisible();
                    // The Vari-EQ's gain goes with the band types that have one.
                    EXPECT_TRUE(!hidden || type == Effect::e_variEQ) << what << " control " << i;
                    // Exactly one entry is wanted: 0 means that the control, or a parent of it, is
                    // hidden or hangs elsewhere, and 2 that the walk met it twice.
                    EXPECT_TRUE(hidden || std::count(controls.begin(), controls.end(), control) == 1)
                        << what << " control " << i;
                }
                // The casts bring the different control classes to one pointer type, which a
                // braced list in a range loop needs. A control added here with another static type
                // needs the cast too.
                for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(panel->GetEffectTypeCombo()),
                                             static_cast<VCtrl::Ctrl*>(panel->GetPresetCombo()),
                                             static_cast<VCtrl::Ctrl*>(panel->GetMixKnob()), panel->GetOutputKnob(),
                                             static_cast<VCtrl::Ctrl*>(panel->GetActiveButton()),
                                             static_cast<VCtrl::Ctrl*>(panel->GetNextPresetButton()),
                                             static_cast<VCtrl::Ctrl*>(panel->GetLastPresetButton()),
                                             static_cast<VCtrl::Ctrl*>(panel->GetNameLabel())})
                    EXPECT_EQ(1, std::count(controls.begin(), controls.end(), control)) << what;
                for (size_t a = 0; a < controls.size(); ++a)
                    for (size_t b = a + 1; b < controls.size(); ++b) {
                        VCtrl::Ctrl* first = controls[a];
                        VCtrl::Ctrl* second = controls[b];
                        // A parent naturally covers its own children, so pairs in which one lies
                        // below the other are left out. What remains are siblings and controls of
                        // different branches.
                        if (first->IsADescendent(second) || second->IsADescendent(first))
                            continue;
                        if (Overlap(first->AbsRect(), second->AbsRect()))
                            faults.push_back(Describe(first) + " overlaps " + Describe(second));
                    }
                // The casts find out what the editor really is: an editor without a plot or meter
                // adds nothing, and the others add the one rectangle that has to show some
                // drawing.
                if (auto* plotted = dynamic_cast<EditorEffectPlotPanel*>(editor))
                    drawn.push_back(plotted->GetPlot()->AbsRect());
                if (auto* channel = dynamic_cast<EditorEffectChannelComp*>(editor))
                    drawn.push_back(channel->GetMeter()->AbsRect());
                if (auto* bus = dynamic_cast<EditorEffectBusComp*>(editor))
                    drawn.push_back(bus->GetMeter()->AbsRect());
            }
            for (const std::string& fault : faults)
                ADD_FAILURE() << what << ": " << fault;
            // The types that are expected to have a plot or a meter, listed by hand. The count
            // below checks the list against the casts in both directions, so a new type with a
            // plot has to be added here.
            const bool graphic = type == Effect::e_filter || type == Effect::e_parametricEQ ||
                                 type == Effect::e_djEQ || type == Effect::e_variEQ ||
                                 type == Effect::e_channelCompressor || type == Effect::e_busCompressor;
            EXPECT_EQ(graphic ? 1u : 0u, drawn.size()) << what;
            // Taken once the lock is released. Each plot or meter must then show at least three
            // colours; a face with one other colour, two in all, is not enough.
            const std::vector<uint32_t> pixels = Pixels();
            for (const SRect& rect : drawn)
                EXPECT_GT(Colours(m_window, pixels, rect), 2u) << what << " draws its face and more";
            std::string name = what;
            // Spaces become hyphens for the file name: "master A B" is saved as
            // effect-side-master-A-B.png.
            std::replace(name.begin(), name.end(), ' ', '-');
            Shot(("effect-side-" + name + ".png").c_str());
            ++types;
        }
    }
    EXPECT_EQ(2 * static_cast<int>(Effect::e_tinCanVerb), types);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EffectSideWindow, DraggingAParametricEQBandOnItsPlotMovesItsCurveAndItsParameters)
{
    ASSERT_TRUE(Open());
    auto* editor = dynamic_cast<EditorEffectParaEQ*>(Install(Effect::e_parametricEQ, kDrum, 1));
    ASSERT_NE(nullptr, editor);
    ShowSlot(1);
    Rest();
    SRect plot;
    // The effect's six parameters as they stand before the drag. Index 1 is the low band's
    // frequency and index 2 its gain; the rest serve to show that the drag leaves them alone.
    float before[6] = {};
    {
        VCtrl::CUILockScope lock;
        plot = editor->GetPlot()->AbsRect();
        for (unsigned i = 0; i < 6; ++i)
            before[i] = editor->GetEffect()->GetParameter(i, ModulationSources::e_actual);
    }
    const std::vector<uint32_t> flat = Pixels();
    Shot("effect-side-para-eq-before.png");

    // The low bell's handle, where the bell stands at 0 dB, up and to the
    // left: to about 150 Hz and +12 dB.
    SPoint handle;
    {
        VCtrl::CUILockScope lock;
        // The handle's centre is relative to the editor panel, so the panel's absolute origin is
        // added to get the point where the pointer has to press.
        ASSERT_TRUE(editor->GetHandleCentre(0, handle));
        const SRect at = editor->AbsRect();
        handle = SPoint(handle.m_x + at.m_origin.m_x, handle.m_y + at.m_origin.m_y);
    }
    EXPECT_NEAR(plot.m_origin.m_y + plot.m_size.m_height / 2, handle.m_y, 2) << "0 dB at half height";
    const int x0 = handle.m_x;
    const int y0 = handle.m_y;
    // Multiplied before dividing, since 29 / 100 alone is 0 in whole numbers. For a plot 300 wide
    // at x 10 this gives 10 + 87 = 97; for one 100 high at y 50 the next line gives 70, which is
    // 30 above the middle.
    const int x1 = plot.m_origin.m_x + plot.m_size.m_width * 29 / 100;
    const int y1 = plot.m_origin.m_y + plot.m_size.m_height * 2 / 10;
    ASSERT_TRUE(m_window.Drag(x0, y0, x1, y1));
    float after[6] = {};
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        VCtrl::CUILockScope lock;
        for (unsigned i = 0; i < 6; ++i)
            after[i] = editor->GetEffect()->GetParameter(i, ModulationSources::e_actual);
        // Waits both for the band to be let go, which a negative index shows, and for the new gain
        // to have reached the effect. The values of the last poll stay in the array for the checks
        // below.
        return editor->GetDraggedBand() < 0 && after[2] > before[2] + 0.2f;
    }));
    Rest();
    const std::vector<uint32_t> raised = Pixels();
    Shot("effect-side-para-eq-after.png");

    EXPECT_LT(after[1], before[1]) << "the low bell's frequency went down";
    EXPECT_GT(after[2], before[2] + 0.2f) << "its gain went up";
    for (unsigned i : {0u, 3u, 4u, 5u})
        EXPECT_FLOAT_EQ(before[i], after[i]) << "parameter " << i << " stays";
    // The curve left its flat line: the upper half of the plot changed, and
    // the knobs show the new values.
    const SRect upper(plot.m_origin.m_x + 2, plot.m_origin.m_y + 2, plot.m_size.m_width - 4, plot.m_size.m_height / 2 - 4);
    // The compared area stops 2 pixels above the middle: for a plot 100 high it covers rows 2 to
    // 47, with 0 dB at row 50. So the flat line itself is left out, and what differs comes from
    // the raised curve and handle.
    EXPECT_GT(Differing(m_window, flat, raised, upper), 20);
    {
        VCtrl::CUILockScope lock;
        // The knobs have to follow a change made on the plot: they hold the same values as the
        // effect does.
        EXPECT_NEAR(after[2], editor->GetControl(2)->FloatValue(), 1e-4f);
        EXPECT_NEAR(after[1], editor->GetControl(1)->FloatValue(), 1e-4f);
        // The handle went where the band was dropped.
        SPoint moved;
        ASSERT_TRUE(editor->GetHandleCentre(0, moved));
        const SRect at = editor->AbsRect();
        // Three pixels are allowed for rounding on the way from pixel to parameter value and back.
        EXPECT_NEAR(x1, moved.m_x + at.m_origin.m_x, 3);
        EXPECT_NEAR(y1, moved.m_y + at.m_origin.m_y, 3);
        // The band's two parameters, each its own undo step.
        ASSERT_GE(m_kriel->GetUndoManager()->GetNumUndoSteps(), 2);
        // The texts count from one: engine 0 reads as Synth 1, and slot 1 as FX 2.
        EXPECT_STREQ("Synth 1 Parametric EQ FX 2\n Low gain", m_kriel->GetUndoManager()->GetUndoDescription(0).Buffer());
        EXPECT_STREQ("Synth 1 Parametric EQ FX 2\n Low frequency",
                     m_kriel->GetUndoManager()->GetUndoDescription(1).Buffer());
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EffectSideWindow, SwitchingTheFiltersSectionsChangesItsResponse)
{
    ASSERT_TRUE(Open());
    auto* editor = dynamic_cast<EditorEffectFilter*>(Install(Effect::e_filter, kDrum, 2));
    ASSERT_NE(nullptr, editor);
    ShowSlot(2);
    Rest();
    VCtrl::Ctrl* hp = nullptr;
    VCtrl::Ctrl* lp = nullptr;
    SRect plot;
    {
        VCtrl::CUILockScope lock;
        // Controls 0 and 2 are the switches of the two sections, and the parameters have the same
        // indices. A value of 0.5 or more counts as on.
        hp = editor->GetControl(0);
        lp = editor->GetControl(2);
        plot = editor->GetPlot()->AbsRect();
    }
    ASSERT_TRUE(hp != nullptr && lp != nullptr);
    auto state = [&] {
        VCtrl::CUILockScope lock;
        return std::make_pair(editor->GetEffect()->GetParameter(0, ModulationSources::e_actual) >= 0.5f,
                              editor->GetEffect()->GetParameter(2, ModulationSources::e_actual) >= 0.5f);
    };
    auto curves = [&] {
        VCtrl::CUILockScope lock;
        return editor->GetPlot()->CurveCount();
    };
    std::vector<uint32_t> shown = Pixels();
    const std::pair<bool, bool> start = state();
    // Each click flips one section; the plot follows with that curve.
    for (VCtrl::Ctrl* button : {hp, lp, hp}) {
        const std::pair<bool, bool> was = state();
        ASSERT_TRUE(ClickCentre(button));
        std::pair<bool, bool> now = was;
        EXPECT_TRUE(IdleUntil([&] {
            m_host->Render(kBlock);
            now = state();
            return now != was;
        }));
        // Just the clicked section may flip, and the other has to keep its state; both are checked
        // after each click.
        EXPECT_EQ(button == hp ? !was.first : was.first, now.first);
        EXPECT_EQ(button == lp ? !was.second : was.second, now.second);
        Rest();
        // One curve for each section that is on, so 0, 1 or 2.
        EXPECT_EQ((now.first ? 1 : 0) + (now.second ? 1 : 0), curves());
        const std::vector<uint32_t> next = Pixels();
        // Compared with the picture before this click and not with the first one, since a later
        // click may bring back an earlier response.
        EXPECT_GT(Differing(m_window, shown, next, plot), 20) << "the response changed";
        shown = next;
    }
    EXPECT_NE(start, state());
    Shot("effect-side-filter-switched.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Every list of a type's editor opens whole inside the editor, and its last
// item, clicked, reaches the effect as the parameter's top value.
TEST_F(EffectSideWindow, EveryEditorsListOpensWholeAndItsLastItemIsChosenByAClick)
{
    ASSERT_TRUE(Open());
    // A type and the index of the parameter that its editor shows as a list. An index that leads
    // to another kind of control fails at the cast to a combo box below.
    struct Case
    {
        Effect::EEffectType type;
        unsigned parameter;
    };
    const Case kCases[] = {
        {Effect::e_distortion, 0},   {Effect::e_ringMod, 1},     {Effect::e_modulatedFilter, 0},
        {Effect::e_channelCompressor, 3}, {Effect::e_variEQ, 0}, {Effect::e_phaser, 1},
        {Effect::e_filter303, 1},    {Effect::e_filterHoover, 1}, {Effect::e_filterGrandad, 1},
        {Effect::e_filterFatty, 1},  {Effect::e_filterGenius, 1}, {Effect::e_filterJapan, 1},
    };
    const SRect whole(0, 0, Defines::kEditorWidth, Defines::kEditorHeight);
    for (const Case& c : kCases) {
        const std::string what = Effect::EffectTypeToString(c.type, false).Buffer();
        EditorEffectEditorPanel* editor = Install(c.type, kDrum, 0);
        ASSERT_NE(nullptr, editor) << what;
        Rest();
        auto* combo = dynamic_cast<VCtrl::CtrlComboBox*>(editor->GetControl(c.parameter));
        ASSERT_NE(nullptr, combo) << what;
        ASSERT_TRUE(ClickCentre(combo)) << what;
        VCtrl::CtrlOptionMenu* menu = combo->GetMenu();
        // Open means that the menu has a parent and holds as many items as the combo box, so a
        // menu that is still being filled is not read too early.
        ASSERT_TRUE(IdleUntil([&] {
            VCtrl::CUILockScope lock;
            return menu->GetParent() != nullptr && menu->Count() == combo->GetItemCount();
        })) << what;
        IdleFor(std::chrono::milliseconds(60));
        VCtrl::Ctrl* last = nullptr;
        {
            VCtrl::CUILockScope lock;
            // Checks each item and leaves the pointer at the last one, which is clicked once the
            // lock is released. Being inside the editor matters for that click too, as it goes to
            // the item's centre.
            for (int i = 0; i < menu->Count(); ++i) {
                VCtrl::Ctrl* item = menu->GetItemAtIndex(i);
                ASSERT_NE(nullptr, item) << what << " item " << i;
                EXPECT_TRUE(item->IsHierarchyVisible()) << what << " item " << i;
                EXPECT_TRUE(Inside(item->AbsRect(), whole)) << what << " item " << i << " " << Describe(item);
                last = item;
            }
        }
        std::string name = what;
        std::replace(name.begin(), name.end(), ' ', '-');
        Shot(("effect-side-list-" + name + ".png").c_str());
        ASSERT_TRUE(ClickCentre(last)) << what;
        EXPECT_TRUE(IdleUntil([&] {
            m_host->Render(kBlock);
            VCtrl::CUILockScope lock;
            // Parameters are read here on a scale that ends at 1, so the last item has to arrive
            // as 1 within a thousandth, however many items the list has.
            return std::fabs(editor->GetEffect()->GetParameter(c.parameter, ModulationSources::e_actual) - 1.0f) < 1e-3f;
        })) << what;
        IdleFor(std::chrono::milliseconds(500)); // no double click with the next
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// With one slot on show at a time, an effect copied from one slot is pasted
// into another shown through the strip, whose preset arrows then step it.
TEST_F(EffectSideWindow, ASlotCopiedIsPastedIntoAnotherShownThroughTheStripAndStepsItsPresets)
{
    ASSERT_TRUE(Open());
    ASSERT_NE(nullptr, Install(Effect::e_delay, kDrum, 0));
    ShowSlot(0);
    Rest();
    EditorEffectPanel* first = nullptr;
    EditorEffectPanel* third = nullptr;
    {
        VCtrl::CUILockScope lock;
        // The slots' panels are looked up once and kept through the test. Their effects are asked
        // for afresh at each use, since pasting puts a new one in.
        first = m_chain->GetSlotPanel(0);
        third = m_chain->GetSlotPanel(2);
    }
    // Button 3 is the right button, which opens the shared menu that Choose then works on.
    ASSERT_TRUE(ClickCentre(first->GetNameLabel(), 3));
    ASSERT_TRUE(Choose("Copy"));
    ShowSlot(2);
    Rest();
    // Half a second between clicks, so that this one is not joined to an earlier one as a double
    // click.
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(third->GetNameLabel(), 3));
    ASSERT_TRUE(Choose("Paste"));
    // An empty slot answers e_noEffect, so the wait can ask safely before the paste has arrived.
    auto typeOf = [&](EditorEffectPanel* panel) {
        VCtrl::CUILockScope lock;
        return panel->GetEffect() != nullptr ? panel->GetEffect()->GetEffectType() : Effect::e_noEffect;
    };
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        return typeOf(third) == Effect::e_delay;
    }));
    Rest();
    Shot("effect-side-pasted.png");
    std::string before;
    {
        VCtrl::CUILockScope lock;
        EXPECT_TRUE(third->GetNextPresetButton()->IsHierarchyVisible());
        EXPECT_TRUE(third->GetNextPresetButton()->IsEnabled()) << "the Delay has presets to step through";
        // A copy of the name and not a reference to it, as it is compared after the step has
        // changed the preset.
        before = third->GetEffect()->GetPresetName().GetString();
    }
    IdleFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(ClickCentre(third->GetNextPresetButton()));
    EXPECT_TRUE(IdleUntil([&] {
        m_host->Render(kBlock);
        VCtrl::CUILockScope lock;
        return third->GetEffect() != nullptr && before != third->GetEffect()->GetPresetName().GetString();
    })) << before;
    // Copying must leave the source as it was: the first slot still has its Delay.
    EXPECT_EQ(Effect::e_delay, typeOf(first));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// While held and moved with real input, the chain's mix reads its value in
// the tip, and the slot's mix, held on its ring, the selected source's depth.
TEST_F(EffectSideWindow, AHeldMixReadsItsValueAndAHeldRingItsDepth)
{
    ASSERT_TRUE(Open());
    ASSERT_NE(nullptr, Install(Effect::e_delay, kDrum, 0));
    ShowSlot(0);
    VCtrl::Ctrl* chainMix = nullptr;
    VCtrl::Ctrl* slotMix = nullptr;
    {
        VCtrl::CUILockScope lock;
        // As the modulation source panel does when a source is chosen.
        m_chain->TransmodIndexWasSelected(5);
        chainMix = m_chain->GetMixKnob();
        slotMix = m_chain->GetSlotPanel(0)->GetMixKnob();
    }
    ASSERT_TRUE(chainMix != nullptr && slotMix != nullptr);
    Rest();
    struct Case
    {
        VCtrl::Ctrl* knob;
        int offset; // from the centre, left: the slot's mix is held on its ring
        const char* starts;
    };
    // The chain's mix is held at its centre and so reads a value, the slot's mix 11 pixels to the
    // left and so reads a depth. The expected texts tell the two apart.
    for (const Case& c : {Case{chainMix, 0, "Chain mix: "}, Case{slotMix, -11, "Mix depth: "}}) {
        SCOPED_TRACE(c.starts);
        const SPoint centre = Centre(c.knob);
        const int x = centre.m_x + c.offset;
        // The pointer goes to its place first, because the faked press lands wherever it stands.
        ASSERT_TRUE(m_window.MovePointer(x, centre.m_y));
        IdleFor(std::chrono::milliseconds(60));
        FakeButton(true);
        IdleFor(std::chrono::milliseconds(60));
        // Ten steps of 2 pixels, down to 20 below the start, with a pause after each so that the
        // editor sees a movement and not one jump.
        for (int dy = 2; dy <= 20; dy += 2) {
            ASSERT_TRUE(m_window.MovePointer(x, centre.m_y + dy));
            IdleFor(std::chrono::milliseconds(40));
        }
        // Copied while the button is still down, as the tip belongs to the held knob, and checked
        // after the release.
        std::string shown;
        bool showing = false;
        {
            VCtrl::CUILockScope lock;
            VCtrl::CtrlToolTip* tip = m_editor->GetRoot()->GetToolTip();
            ASSERT_NE(nullptr, tip);
            showing = tip->IsShowing();
            shown = tip->GetTipText().Buffer();
        }
        FakeButton(false);
        IdleFor(std::chrono::milliseconds(60));
        EXPECT_TRUE(showing);
        // Found at position 0 means that the tip starts with the text; one found further on, or
        // not at all, fails.
        EXPECT_EQ(0u, shown.find(c.starts)) << shown;
        Rest();
    }
    {
        VCtrl::CUILockScope lock;
        const Effect* delay = m_chain->GetSlotPanel(0)->GetEffect();
        EXPECT_LT(delay->GetMix(static_cast<ModulationSources::EModulationSources>(5)), 0.0f)
            << "the ring went down from the knob";
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EffectSideWindow, TheCompressorsNeedlesMoveWhileADrumPlaysThroughThem)
{
    ASSERT_TRUE(Open());
    // Both compressors are in place before either is watched. The drum's is installed while the
    // drum's chain is on show, and the master's after a switch to its own chain.
    ASSERT_NE(nullptr, Install(Effect::e_channelCompressor, kDrum, 0));
    ShowChain(kMaster);
    ASSERT_NE(nullptr, Install(Effect::e_busCompressor, kMaster, 0));
    for (const int engine : {kDrum, kMaster}) {
        ShowChain(engine);
        ShowSlot(0);
        Rest();
        // Looked up afresh under the lock each time: an update still on its
        // way may build the slot's editor again.
        auto meterNow = [&]() -> VCtrl::CtrlMeter* {
            EditorEffectEditorPanel* editor = m_chain->GetSlotPanel(0)->GetEditorPanel();
            if (auto* channel = dynamic_cast<EditorEffectChannelComp*>(editor))
                return channel->GetMeter();
            if (auto* bus = dynamic_cast<EditorEffectBusComp*>(editor))
                return bus->GetMeter();
            // Null while the slot shows no editor or another kind of editor. The loop below then
            // skips that one reading.
            return nullptr;
        };
        SRect face;
        {
            VCtrl::CUILockScope lock;
            VCtrl::CtrlMeter* meter = meterNow();
            ASSERT_NE(nullptr, meter) << engine;
            face = meter->AbsRect();
        }
        // Hits of the kick, a block at a time, the needle read between, until
        // it has stood in four places and been drawn moved: a loaded machine
        // idles less between blocks (two minutes were seen under the thread
        // checker on two busy cores), so the limit only stops a hang.
        std::set<int> positions;
        // The picture before the first hit, against which all later ones are compared.
        std::vector<uint32_t> first = Pixels();
        int differing = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        // At least six hits are played. After that the loop ends as soon as there are four needle
        // positions and more than 20 changed pixels, or when the limit is reached. Each hit
        // renders 13 blocks, 3328 frames or about 69 ms of sound.
        for (int hit = 0; hit < 6 || ((positions.size() < 4 || differing <= 20) &&
                                      std::chrono::steady_clock::now() < limit);
             ++hit) {
            // Auditioned as the drum strip does: a note by MIDI makes its drum
            // the current one, which turns the chain panel back to that drum.
            m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_playSound, kDrum, -1, -1, -1, -1, -1,
                                                          SValue(120), SValue(0.0f), SValue(true));
            // One block before the readings start, so that the posted hit can be taken up by the
            // audio side.
            m_host->Render(kBlock);
            for (int block = 0; block < 12; ++block) {
                m_host->Render(kBlock);
                IdleFor(std::chrono::milliseconds(20));
                VCtrl::CUILockScope lock;
                if (VCtrl::CtrlMeter* meter = meterNow())
                    positions.insert(static_cast<int>(meter->FloatValue() * 1000.0f));
            }
            const std::vector<uint32_t> now = Pixels();
            // The largest difference is kept, so a needle that has fallen back to its rest by the
            // next picture does not undo what was already seen.
            differing = std::max(differing, Differing(m_window, first, now, face));
        }
        {
            VCtrl::CUILockScope lock;
            // Shows that the hits did not turn the panel to the other chain, which would have put
            // the other compressor's needle under test.
            EXPECT_EQ(engine == kMaster ? EditorEffectPanel::e_masterSlot : EditorEffectPanel::e_engineSlot,
                      m_chain->GetGUIEffectType())
                << "the needle read is the chain's own, chain " << engine;
        }
        EXPECT_GE(positions.size(), 4u) << "the needle follows the compressor, chain " << engine;
        EXPECT_GT(differing, 20) << "and is drawn where it stands, chain " << engine;
        Shot(engine == kMaster ? "effect-side-bus-comp-playing.png" : "effect-side-chan-comp-playing.png");
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace EffectSideWindowTests_
