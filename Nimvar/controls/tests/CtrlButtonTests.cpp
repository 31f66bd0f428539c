// Buttons: the press, move and release state machine driven through a root,
// silent setters and sizing, drawing on the recording context, and radio
// groups.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VImage.h"

#include <sstream>
#include <string>
#include <vector>

namespace buttontest {

using namespace ctrltest;
using drawtest::LoadTestImage;
using drawtest::RecordingGraphicsContext;

// Each event as "name(x,y)", with ":value" for a value change read from the
// source when it arrives, and "@code" when the extra code is not 0. Focus
// changes (the root's doing) are left out.
class ValueListener : public ICtrlListener
{
public:
    // Turns each event into text at the moment it arrives, because the source's value may change
    // again before the test looks. Source and text go into parallel lists.
    void ControlEvent(CtrlEvent* event) override
    {
        // Pressing a control also moves the focus; leaving those events out keeps the expected
        // texts to what the button itself reports.
        if (event->EventID() == CtrlEvent::kGotFocus || event->EventID() == CtrlEvent::kLostFocus)
            return;
        std::ostringstream text;
        text << CtrlEvent::TextForEventID(event->EventID()) << "(" << event->GetPoint().m_x << ","
             << event->GetPoint().m_y << ")";
        // A button's value is written as 1 or 0. Other sources give their integer value, which for
        // a group is the selected index or identifier, or -1 for none.
        if (event->EventID() == CtrlEvent::kCtrlValCh && event->GetSource() != nullptr)
            text << ":"
                 << (event->GetSource()->IsKindOfClass(CtrlButton::TheClass())
                         ? (event->GetSource()->BoolValue() ? 1 : 0)
                         : event->GetSource()->IntValue());
        // A code of 0 leaves no mark, so an event about the button at index 0 reads the same as
        // one without a code.
        if (event->GetExtraCode() != 0)
            text << "@" << event->GetExtraCode();
        events.push_back(text.str());
        sources.push_back(event->GetSource());
    }
    // Joins the events with single spaces, in order of arrival. No events give an empty string,
    // which the silent setters are checked against.
    std::string Text() const
    {
        std::string all;
        for (const std::string& e : events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }
    // Both lists are emptied together so that the same index keeps meaning the same event.
    void Clear()
    {
        events.clear();
        sources.clear();
    }
    std::vector<std::string> events;
    // Plain pointers, not references: they are good for comparing while the controls are alive and
    // keep nothing alive themselves.
    std::vector<Ctrl*> sources;
};

class ButtonSuite : public CtrlSuite
{
protected:
    // A real root is used so that window coordinates, mouse capture and the release outside the
    // button take their normal path.
    void SetUp() override { root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100)); }
    void TearDown() override
    {
        // The root goes first, while the listener that its buttons point to still exists.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }

    // A button at (10, 10), 40 x 20, with the listener.
    CtrlButton* AddButton(CtrlStyle* style, Ctrl* parent = nullptr, const SRect& rect = SRect(10, 10, 40, 20))
    {
        auto button = Make<CtrlButton>(style);
        // A null parent means the root. Init attaches the button, and that is what keeps it alive
        // once the local reference ends.
        button->Init(0, rect, parent != nullptr ? parent : root.Get(), &listener);
        return button.Get();
    }

    VObjectRef<CtrlRootVstGui> root;
    ValueListener listener;
};

// ---------------------------------------------------------------------------
// The state machine

enum class Kind { Plain, Momentary, Toggle, SendOnDown };

// One mouse action in window coordinates. The events report the same point relative to the button,
// so (15, 15) appears as (5, 5).
struct Step
{
    char action;  // D down, M move, U up, C double click
    int x;
    int y;
};

// One run of the state machine: the starting value, the actions, and what must be seen after each
// step, in the listener and in the final value.
struct MachineCase
{
    const char* name;
    Kind kind;
    // Set silently before the first step, so it does not show up in the expected events.
    bool initial;
    std::vector<Step> steps;
    // The drawn state after each step.
    std::string pressedTrace;
    // The complete listener text, so an extra event fails the case just as a lacking one does. The
    // number after a value change is the value at that moment.
    std::string events;
    // This can differ from the last reported value: a button that sends on mouse down reports 1 at
    // the press and is off again after the release.
    bool finalValue;
};

// A toggle changes and reports at the press, wherever the release falls. A momentary button
// reports at a release inside, when its value already reads 0. The far edges count as inside: x 50
// is local 40 on a button 40 wide. Without a style no press event is sent, and a change is
// reported only if the mouse moved inside while held and was released inside.
TEST_F(ButtonSuite, PressMoveAndReleaseFollowTheStateMachine)
{
    // The button covers window (10, 10) to (50, 30); local = window - 10.
    const std::vector<MachineCase> cases = {
        {"toggle off, released outside keeps the press's value", Kind::Toggle, false,
         {{'D', 15, 15}, {'M', 100, 80}, {'U', 100, 80}}, "111",
         "mouseLBD(5,5) ctrlValCh(5,5):1 mouseLBU(90,70)", true},
        {"toggle on, clicked inside", Kind::Toggle, true, {{'D', 15, 15}, {'U', 15, 15}}, "00",
         "mouseLBD(5,5) ctrlValCh(5,5):0 mouseLBU(5,5)", false},
        {"momentary dragged out and back reports off once", Kind::Momentary, false,
         {{'D', 15, 15}, {'M', 100, 80}, {'M', 20, 20}, {'U', 20, 20}}, "1010",
         "mouseLBD(5,5) mouseLBU(10,10) ctrlValCh(10,10):0", false},
        {"momentary released outside reports nothing", Kind::Momentary, false,
         {{'D', 15, 15}, {'M', 100, 80}, {'U', 100, 80}}, "100", "mouseLBD(5,5) mouseLBU(90,70)", false},
        {"momentary released on the right edge is inside", Kind::Momentary, false, {{'D', 15, 15}, {'U', 50, 25}},
         "10", "mouseLBD(5,5) mouseLBU(40,15) ctrlValCh(40,15):0", false},
        {"momentary released on the bottom edge is inside", Kind::Momentary, false,
         {{'D', 15, 15}, {'U', 20, 30}}, "10", "mouseLBD(5,5) mouseLBU(10,20) ctrlValCh(10,20):0", false},
        {"send on mouse down reports on at the press, releases silently", Kind::SendOnDown, false,
         {{'D', 15, 15}, {'U', 15, 15}}, "10", "mouseLBD(5,5) ctrlValCh(5,5):1 mouseLBU(5,5)", false},
        {"unstyled, clicked without a move, reports no change", Kind::Plain, false,
         {{'D', 15, 15}, {'U', 15, 15}}, "10", "mouseLBU(5,5)", false},
        {"unstyled, moved inside while held, reports on release inside", Kind::Plain, false,
         {{'D', 15, 15}, {'M', 16, 16}, {'U', 16, 16}}, "110", "mouseLBU(6,6) ctrlValCh(6,6):0", false},
        {"unstyled, moved inside, released outside", Kind::Plain, false,
         {{'D', 15, 15}, {'M', 16, 16}, {'M', 100, 80}, {'U', 100, 80}}, "1100", "mouseLBU(90,70)", false},
        {"double click on a toggle is one more click", Kind::Toggle, false, {{'C', 15, 15}}, "1",
         "mouseLDC(5,5) mouseLBD(5,5) ctrlValCh(5,5):1 mouseLBU(5,5)", true},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for Kind::Plain, so AddButton gets a null style and makes an unstyled
        // button.
        VObjectRef<CtrlButtonStyle> style;
        if (c.kind != Kind::Plain) {
            // A toggle has no flag of its own; it is the absence of kOptMomentary. Sending on
            // mouse down is set together with the momentary flag here.
            const uint32_t flags = c.kind == Kind::Toggle       ? 0u
                                   : c.kind == Kind::SendOnDown ? CtrlButtonStyle::kOptMomentary |
                                                                      CtrlButtonStyle::kOptSendOnMouseDown
                                                                : CtrlButtonStyle::kOptMomentary;
            style = Make<CtrlButtonStyle>(nullptr, nullptr, nullptr, nullptr, flags, nullptr);
        }
        CtrlButton* button = AddButton(style.Get());
        // The button is new in each case, so this gives the toggle cases their starting state
        // without an event.
        button->SetValueAndDontSendNotification(c.initial);
        // Drops whatever was recorded while the button was being set up, so the text starts with
        // the first step.
        listener.Clear();
        std::string trace;
        for (const Step& s : c.steps) {
            // Points go to the root, which finds the button and turns them into local coordinates.
            const SPoint p(s.x, s.y);
            if (s.action == 'D')
                root->OnMouseLButtonDown(p, 0);
            else if (s.action == 'M')
                root->OnMouseMove(p, 0);
            else if (s.action == 'U')
                root->OnMouseLButtonUp(p, 0);
            else
                root->OnMouseLButtonDblClick(p, 0);
            // One character per step, so "1010" means pressed, released by leaving, pressed again
            // on return, and up after the release.
            trace += button->IsPressed() ? '1' : '0';
        }
        EXPECT_EQ(c.pressedTrace, trace);
        EXPECT_EQ(c.events, listener.Text());
        EXPECT_EQ(c.finalValue, button->BoolValue());
        // The capture is shared by all controls. One left behind would send the next case's mouse
        // events to this button.
        EXPECT_EQ(nullptr, Ctrl::ModalCtrl()) << "the release lets the capture go";
        // The next case puts its button in the same place, so this one has to be gone. The pointer
        // must not be used after this line.
        root->RemoveChild(button);
    }
}

TEST_F(ButtonSuite, RightButtonEventsAreHandledOnlyWithAListener)
{
    CtrlButton* button = AddButton(nullptr);
    // Called on the button directly, so the point is already local and is reported as it is.
    EXPECT_TRUE(button->OnMouseRButtonDown(SPoint(3, 4), 0));
    EXPECT_TRUE(button->OnMouseRButtonUp(SPoint(3, 4), 0));
    EXPECT_EQ("mouseRBD(3,4) mouseRBU(3,4)", listener.Text());
    button->SetListener(nullptr);
    // With nobody to tell, the button returns false and does not claim the right button, in either
    // direction.
    EXPECT_FALSE(button->OnMouseRButtonDown(SPoint(3, 4), 0));
    EXPECT_FALSE(button->OnMouseRButtonUp(SPoint(3, 4), 0));
}

TEST_F(ButtonSuite, SettersChangeTheValueSilentlyAndInitSizesStyledButtons)
{
    auto style = Make<CtrlButtonStyle>();
    CtrlButton* button = AddButton(style.Get());
    // The limit is strict: 0.5 stays off and 0.51 turns the button on.
    button->SetValue(0.5f);
    EXPECT_FALSE(button->BoolValue()) << "0.5 itself is off";
    button->SetValue(0.51f);
    EXPECT_TRUE(button->BoolValue());
    EXPECT_STREQ("true", button->StringValue()->Buffer());
    button->SetValueAndDontSendNotification(false);
    // The drawn state follows the value, so a silent change to off also lifts the button.
    EXPECT_FALSE(button->IsPressed());
    button->SetValue(VString("x"));
    EXPECT_TRUE(button->BoolValue());
    EXPECT_EQ(1.0f, button->FloatValue());
    // None of the setters above has sent an event, whatever type they took.
    EXPECT_EQ("", listener.Text());
    // This is the setter that reports. There is no mouse point behind it, so the event carries (0,
    // 0).
    button->SetValueAndSend(0.0f);
    EXPECT_EQ("ctrlValCh(0,0):0", listener.Text());

    // The default of 32 x 32 needs both a style and a size of 0 in both directions. A height of 10
    // is enough to keep the width at 0, and an unstyled button keeps 0 x 0.
    const struct
    {
        bool styled;
        SRect rect;
        SSize size;
    } sizes[] = {
        {true, SRect(5, 6, 0, 0), SSize(32, 32)},
        {true, SRect(5, 6, 0, 10), SSize(0, 10)},
        {false, SRect(5, 6, 0, 0), SSize(0, 0)},
    };
    for (const auto& s : sizes) {
        auto b = Make<CtrlButton>(s.styled ? style.Get() : nullptr);
        // Init works without a parent or listener, which is enough to see the size. The origin
        // stays at the given place.
        b->Init(0, s.rect, nullptr, nullptr);
        EXPECT_EQ(s.size.m_width, b->Width());
        EXPECT_EQ(s.size.m_height, b->Height());
        EXPECT_EQ(5, b->GetRect().m_origin.m_x);
    }
}

TEST_F(ButtonSuite, AStyleCursorIsSetOnEveryMove)
{
    // Replaces the mouse back end for the life of this object, so cursor changes are recorded as
    // text.
    mousetest::ScopedScriptedBackEnd mouse;
    auto style = Make<CtrlButtonStyle>(nullptr, nullptr, nullptr,
                                       VMouseCursor::SystemCursor(VMouseCursor::kHandCursor), 0u, nullptr);
    CtrlButton* button = AddButton(style.Get());
    // Takes away the calls made while the cursor and button were set up, leaving those of the two
    // moves.
    mouse.BackEnd().TakeCalls();
    button->OnMouseMove(SPoint(1, 1), 0);
    button->OnMouseMove(SPoint(2, 1), 0);
    const std::vector<std::string> calls = mouse.BackEnd().TakeCalls();
    size_t themes = 0;
    for (const std::string& call : calls)
        themes += call.rfind("theme", 0) == 0 ? 1 : 0;
    // Two moves inside the same button give two calls, so the cursor is set again on each move and
    // not just on entering. The loop counts the recorded calls that begin with "theme".
    EXPECT_EQ(2u, themes);
}

// ---------------------------------------------------------------------------
// Drawing

// A test image the caller holds one reference to.
VImage* KeepImage(const char* name)
{
    VObjectRef<VImage> image = LoadTestImage(name);
    if (image.Get() != nullptr)
        image->Retain();
    return image.Get();
}

class ButtonDrawing : public ButtonSuite
{
protected:
    // This hides the base class function of the same name, so it has to call it itself, before the
    // images are loaded.
    static void SetUpTestSuite()
    {
        ButtonSuite::SetUpTestSuite();
        up = KeepImage("button60x20up.png");
        down = KeepImage("button60x20down.png");
        over = KeepImage("button60x20over.png");
        disabled = KeepImage("button60x20disabled.png");
        behindUp = KeepImage("button60x20behindup.png");
        behindDown = KeepImage("button60x20behinddown.png");
    }
    static void TearDownTestSuite()
    {
        // Gives back the reference that KeepImage took for each image, before the base class shuts
        // down.
        for (VImage* image : {up, down, over, disabled, behindUp, behindDown})
            image->Release();
        ButtonSuite::TearDownTestSuite();
    }

    // A styled button 40 x 30 with the images of the suite.
    VObjectRef<CtrlButtonStyle> ImageStyle(uint32_t flags)
    {
        // The constructor takes the up, down and mouse-over images. kHighlight is always added, so
        // that the button can become highlighted.
        auto style = Make<CtrlButtonStyle>(up, down, over, nullptr, flags | CtrlStyle::kHighlight, nullptr);
        style->m_pImDisabled = disabled;
        // The style's image members count as references it owns. Assigning the pointer directly
        // takes none, so it is added by hand; without it the shared image would be released once
        // too often.
        disabled->Retain();
        return style;
    }
    // Draws into a new context and returns its calls in order. Font selection is dropped, so the
    // expected lists hold just the shapes, images and text.
    std::vector<std::string> DrawCalls(CtrlButton* button)
    {
        RecordingGraphicsContext context;
        button->Draw(context);
        std::vector<std::string> calls;
        for (const std::string& call : context.Calls())
            if (call.rfind("SetFont", 0) != 0)
                calls.push_back(call);
        return calls;
    }

    // Loaded once for the suite and shared by its tests. A test that puts one into a style must
    // add a reference.
    static VImage* up;
    static VImage* down;
    static VImage* over;
    static VImage* disabled;
    static VImage* behindUp;
    static VImage* behindDown;
};

// Static members need these definitions outside the class; they stay null until SetUpTestSuite
// fills them.
VImage* ButtonDrawing::up = nullptr;
VImage* ButtonDrawing::down = nullptr;
VImage* ButtonDrawing::over = nullptr;
VImage* ButtonDrawing::disabled = nullptr;
VImage* ButtonDrawing::behindUp = nullptr;
VImage* ButtonDrawing::behindDown = nullptr;

TEST_F(ButtonDrawing, BodiesFollowStateHighlightAndFlags)
{
    using V = std::vector<std::string>;
    // The first four numbers are the destination, the last four the source. A 60x20 image on a 40
    // x 30 button is cut to the smaller size each way, min(60, 40) by min(20, 30), giving 40 x 20
    // with no stretching.
    const std::string upCut = "DrawImage(image:60x20, 0, 0, 40, 20, 0, 0, 40, 20)";
    const struct
    {
        const char* name;
        uint32_t flags;
        bool pressed;
        bool highlighted;
        bool enabled;
        // The disabled image is drawn at its whole 60 x 20, while the up and down images are cut
        // to 40 x 20. Edge tiling covers the full 40 x 30 instead, with the off or on fill colour
        // passed along.
        V calls;
    } cases[] = {
        {"up image, unscaled, cut to the button", 0, false, false, true, {upCut}},
        {"down image when pressed", 0, true, false, true, {"DrawImage(image:60x20, 0, 0, 40, 20, 0, 0, 40, 20)"}},
        {"disabled image at 0.4", 0, false, false, false,
         {"DrawImageWithAlpha(image:60x20, 0, 0, 60, 20, 0, 0, 60, 20, 0.4)"}},
        {"nothing at all when disabled with optNoDrawDisabled", CtrlButtonStyle::kOptNoDrawDisabled, false, false,
         false, {}},
        {"edge-tiled, fill by the value", CtrlButtonStyle::kOptSmartTile, false, false, true,
         {"DrawImageEdgeTiled(image:60x20, #ffffffff, [0 0 40 30], 30, 1)"}},
        {"edge-tiled when on", CtrlButtonStyle::kOptSmartTile, true, false, true,
         {"DrawImageEdgeTiled(image:60x20, #000000ff, [0 0 40 30], 30, 1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = ImageStyle(c.flags);
        CtrlButton* button = AddButton(style.Get(), nullptr, SRect(0, 0, 40, 30));
        button->SetText("Caption");
        // The child is there to show whether the button goes on to its children after drawing
        // itself.
        auto child = Make<Ctrl>();
        child->Init(0, SRect(1, 1, 2, 2), button, nullptr);
        button->SetPressed(c.pressed, false);
        button->SetHighlighted(c.highlighted);
        button->SetEnabled(c.enabled);
        const V calls = DrawCalls(button);
        // A child draws nothing itself but brackets its parent's pass.
        V body;
        for (const std::string& call : calls)
            if (call != "SaveState()" && call != "RestoreState()")
                body.push_back(call);
        EXPECT_EQ(c.calls, body);
        // The unfiltered list is checked here, because the state calls around the child would show
        // that the children were still visited.
        if (c.flags & CtrlButtonStyle::kOptNoDrawDisabled) {
            EXPECT_TRUE(calls.empty()) << "no children either";
        }
        root->RemoveChild(button);
    }

    // The mouse-over image only while highlighted, and only when off.
    auto style = ImageStyle(0);
    CtrlButton* button = AddButton(style.Get(), nullptr, SRect(0, 0, 40, 30));
    button->SetHighlighted(true);
    // Without this check the image comparison could pass on a button that had refused the
    // highlight.
    ASSERT_TRUE(button->IsHighlighted());
    RecordingGraphicsContext context;
    button->Draw(context);
    EXPECT_EQ(std::vector<std::string>{"DrawImage(image:60x20, 0, 0, 40, 20, 0, 0, 40, 20)"},
              context.CallsNamed("DrawImage"));
    // The member owns a reference, so it is released and then cleared. Leaving the old pointer
    // would let the style draw it and release it again.
    style->m_pImUp->Release();
    style->m_pImUp = nullptr;
    button->SetHighlighted(false);
    EXPECT_TRUE(DrawCalls(button).empty() == false) << "no up image: the plain box";
    root->RemoveChild(button);

    // Disabled without a disabled image: as enabled, unless the style asks
    // to fade; then its own body faded, the plain box framed in the
    // text-disabled colour.
    auto plainOff = ImageStyle(0);
    plainOff->m_pImDisabled->Release();
    plainOff->m_pImDisabled = nullptr;
    CtrlButton* lit = AddButton(plainOff.Get(), nullptr, SRect(0, 0, 40, 30));
    lit->SetEnabled(false);
    // Having no disabled image is not enough to change the look: without the fade flag the
    // ordinary up image appears at full strength.
    EXPECT_EQ(std::vector<std::string>{upCut}, DrawCalls(lit));
    root->RemoveChild(lit);
    auto faded = ImageStyle(CtrlButtonStyle::kOptFadeDisabled);
    faded->m_pImDisabled->Release();
    faded->m_pImDisabled = nullptr;
    faded->m_colTextDisabled = SColour(90, 90, 90, 255);
    CtrlButton* off = AddButton(faded.Get(), nullptr, SRect(0, 0, 40, 30));
    off->SetEnabled(false);
    // The fade uses the same 0.4 as the disabled image, but on the button's own body, so the cut
    // to 40 x 20 applies.
    EXPECT_EQ(std::vector<std::string>{"DrawImageWithAlpha(image:60x20, 0, 0, 40, 20, 0, 0, 40, 20, 0.4)"},
              DrawCalls(off));
    faded->m_pImUp->Release();
    faded->m_pImUp = nullptr;
    // Call 0 is the fill and call 1 the frame. The colour 5a5a5a is the text-disabled colour, 90
    // being 5a in hexadecimal.
    EXPECT_EQ("DrawRect(0, 0, 40, 30, #5a5a5aff, 0, 1)", DrawCalls(off).at(1));
}

TEST_F(ButtonDrawing, WithoutImagesAPlainBoxOrNothing)
{
    auto plain = Make<CtrlButtonStyle>();
    // Three different parts make the colour easy to recognise in the log: 10, 20, 30 is 0a141e.
    plain->m_colFillOn = SColour(10, 20, 30, 255);
    CtrlButton* button = AddButton(plain.Get(), nullptr, SRect(0, 0, 40, 30));
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 40, 30, #ffffffff)",
                                        "DrawRect(0, 0, 40, 30, #000000ff, 0, 1)"}),
              DrawCalls(button));
    button->SetPressed(true, false);
    EXPECT_EQ("DrawRectSolid(0, 0, 40, 30, #0a141eff)", DrawCalls(button).at(0));

    // The style is changed while the button uses it. The button reads its flags at each drawing,
    // so no new setup is needed.
    plain->SetValueForFlag(true, CtrlButtonStyle::kOptNoGraphics);
    button->SetText("Hidden");
    plain->SetValueForFlag(true, CtrlButtonStyle::kOptDrawText);
    // optNoGraphics outweighs optDrawText: neither the box nor the caption is drawn.
    EXPECT_TRUE(DrawCalls(button).empty());

    // Without a style: the box and the caption, white on black when pressed.
    CtrlButton* bare = AddButton(nullptr, nullptr, SRect(0, 0, 40, 30));
    bare->SetText("Go");
    // An unstyled button has no flags to ask, so its caption appears without optDrawText.
    bare->SetPressed(true, false);
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 40, 30, #000000ff)",
                                        "DrawRect(0, 0, 40, 30, #000000ff, 0, 1)",
                                        "DrawTextCentered(0, 0, 40, 30, \"Go\", #ffffffff)"}),
              DrawCalls(bare));
}

TEST_F(ButtonDrawing, CaptionsPatchesJustificationReductionAndArrow)
{
    using V = std::vector<std::string>;
    // The recording context measures 7 pixels a character.
    const struct
    {
        const char* name;
        uint32_t flags;
        int textOffset;
        const char* text;
        bool pressed;
        // "Synthesiser" is 11 characters or 77 pixels, too wide for 60. The middle reduction
        // leaves "Sy...er" at 49, the end one "Synthesi" at 56. With both, the second starts again
        // from the full caption. A left-justified text at offset 4 keeps 60 - 4 = 56 pixels. The
        // arrow is 10 wide and 7 high, and ends 3 pixels before the right edge.
        V calls;
    } cases[] = {
        {"no optDrawText, no caption", 0, 0, "Play", false, {}},
        {"centred", CtrlButtonStyle::kOptDrawText, 0, "Play", false,
         {"DrawTextCentered(0, 0, 60, 20, \"Play\", #000000ff)"}},
        {"left-justified at the offset", CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kOptTextLeftJustify, 4,
         "Play", false, {"DrawText(\"Play\", #000000ff, 4, 0, 56, 20, 0, 1)"}},
        {"middle ellipsis", CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kSmartShortenText, 0,
         "Synthesiser", false,
         {"ReduceStringToFillTextArea(60, \"Synthesiser\", 1)", "DrawTextCentered(0, 0, 60, 20, \"Sy...er\", #000000ff)"}},
        {"both reductions: the end one wins",
         CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kSmartShortenText | CtrlButtonStyle::kSmartReduceText, 0,
         "Synthesiser", true,
         {"ReduceStringToFillTextArea(60, \"Synthesiser\", 1)", "ReduceStringToFillTextArea(60, \"Synthesiser\", 2)",
          "DrawTextCentered(0, 0, 60, 20, \"Synthesi\", #ffffffff)"}},
        {"drop arrow in the text colour", CtrlButtonStyle::kOptDrawText | CtrlButtonStyle::kOptDrawDropArrow, 0, "A",
         false,
         {"DrawTextCentered(0, 0, 60, 20, \"A\", #000000ff)",
          "DrawPolyLineSolid([(47, 7) (57, 7) (52, 14) (47, 7)], #000000ff)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same image serves as up and down, so the body is one call in both states and can be
        // stripped the same way.
        auto style = Make<CtrlButtonStyle>(up, up, nullptr, nullptr, c.flags, nullptr);
        style->m_liTextOffset = c.textOffset;
        CtrlButton* button = AddButton(style.Get(), nullptr, SRect(0, 0, 60, 20));
        button->SetText(c.text);
        button->SetPressed(c.pressed, false);
        V calls = DrawCalls(button);
        // Erasing the first element of an empty list is undefined, so the body must be known to be
        // there.
        ASSERT_FALSE(calls.empty());
        calls.erase(calls.begin());  // the body
        EXPECT_EQ(c.calls, calls);
        root->RemoveChild(button);
    }

    // The behind-text patch: text width + 6 wide, the button's height.
    auto style = Make<CtrlButtonStyle>(up, down, nullptr, nullptr, CtrlButtonStyle::kOptDrawText, nullptr);
    style->m_pImBehindTextUp = behindUp;
    // As with the other images, the style needs a reference of its own beside the suite's.
    behindUp->Retain();
    style->m_pImBehindTextDown = behindDown;
    behindDown->Retain();
    CtrlButton* button = AddButton(style.Get(), nullptr, SRect(0, 0, 60, 20));
    button->SetText("Play");
    RecordingGraphicsContext context;
    button->Draw(context);
    // "Play" is 4 * 7 = 28 wide, so the patch is 34 and starts at (60 - 34) / 2 = 13. The source
    // starts at 13 as well, so the patch lines up with the body image below it.
    EXPECT_EQ((V{"DrawImage(image:60x20, 0, 0, 60, 20, 0, 0, 60, 20)",
                 "DrawImage(image:60x20, 13, 0, 34, 20, 13, 0, 34, 20)"}),
              context.CallsNamed("DrawImage"));
    // Several flags can be switched in one call by joining them.
    style->SetValueForFlag(true, CtrlButtonStyle::kOptTextLeftJustify | CtrlButtonStyle::kOptSmartTile);
    style->m_liTextOffset = 5;
    button->SetPressed(true, false);
    RecordingGraphicsContext tiled;
    button->Draw(tiled);
    // Left-justified text at 5 puts the patch 3 pixels further left, at 2, still 28 + 6 = 34 wide.
    EXPECT_EQ((V{"SetClipRect(2, 0, 34, 20)"}), tiled.CallsNamed("SetClipRect"));
    // The patch is tiled over the whole button and held to the text by the clip, so its tiles
    // match those of the body. Both calls therefore look alike.
    EXPECT_EQ((V{"DrawImageEdgeTiled(image:60x20, #000000ff, [0 0 60 20], 30, 1)",
                 "DrawImageEdgeTiled(image:60x20, #000000ff, [0 0 60 20], 30, 1)"}),
              tiled.CallsNamed("DrawImageEdgeTiled"));
    // An offset from a hostile skin is held within 16 bits instead of
    // overflowing the box sums.
    style->m_liTextOffset = -2147483647 - 1;
    RecordingGraphicsContext far;
    button->Draw(far);
    // The patch starts 3 pixels before the text, so -32770 means that the offset was held at
    // -32767. The width stays 34.
    EXPECT_EQ(V{"SetClipRect(-32770, 0, 34, 20)"}, far.CallsNamed("SetClipRect"));
}

// ---------------------------------------------------------------------------
// Groups

class ButtonGroups : public ButtonSuite
{
protected:
    // A group at (0, 0, 200, 100) in the root with buttons at the given
    // places (30 x 20 each), all of one momentary style.
    CtrlButtonGroup* MakeGroup(const std::vector<SPoint>& places)
    {
        auto group = Make<CtrlButtonGroup>();
        group->Init(0, SRect(0, 0, 200, 100), root.Get(), &listener);
        // One style for the whole group, kept in the fixture so that tests can look at its flags
        // afterwards.
        style = Make<CtrlButtonStyle>();
        for (size_t i = 0; i < places.size(); ++i) {
            auto button = Make<CtrlButton>(style.Get());
            button->SetName(("b" + std::to_string(i)).c_str());
            // Identifiers run from 10 in the order of creation, which sets them apart from
            // indexes. The buttons have no listener of their own; the group passes their events
            // on.
            button->Init(static_cast<int>(10 + i), SRect(places[i].m_x, places[i].m_y, 30, 20), group.Get(),
                         nullptr);
        }
        // Each button was placed after it joined the group.
        group->RescanButtons();
        return group.Get();
    }
    // The names in the group's own order, which may differ from the order in which the buttons
    // were added.
    std::string Order(CtrlButtonGroup* group)
    {
        std::string names;
        for (int i = 0; i < group->ButtonCount(); ++i)
            names += group->ButtonAtIndex(i)->GetName().Buffer();
        return names;
    }
    // One digit per button in the group's order, so "010" means that the second one is on.
    std::string States(CtrlButtonGroup* group)
    {
        std::string states;
        for (int i = 0; i < group->ButtonCount(); ++i)
            states += group->ButtonAtIndex(i)->BoolValue() ? '1' : '0';
        return states;
    }
    // A press and release at one place through the root. The group starts at (0, 0), so window and
    // group coordinates are the same.
    void Click(int x, int y)
    {
        root->OnMouseLButtonDown(SPoint(x, y), 0);
        root->OnMouseLButtonUp(SPoint(x, y), 0);
    }

    VObjectRef<CtrlButtonStyle> style;
};

TEST_F(ButtonGroups, OrderByPositionOrByIdAndGroupingMakesTheStyleAToggle)
{
    auto sharedOutside = Make<CtrlButton>();
    CtrlButtonGroup* group = MakeGroup({SPoint(30, 20), SPoint(0, 40), SPoint(100, 0)});
    // This button is not in the group but shares its style. The change to a toggle is made on the
    // style, so it reaches every button that uses it.
    sharedOutside->SetStyle(style.Get());
    // The key is x + y: b1 has 0 + 40, b0 has 30 + 20 and b2 has 100 + 0.
    EXPECT_EQ("b1b0b2", Order(group)) << "keys 40, 50, 100";
    EXPECT_FALSE(style->HasFlag(CtrlButtonStyle::kOptMomentary)) << "the shared style now toggles";
    // Switching to identifiers sorts the group again at once and returns the number of buttons, as
    // RescanButtons does.
    EXPECT_EQ(3, group->SetUseChildIDs(true));
    EXPECT_EQ("b0b1b2", Order(group));
    // A group without children is allowed and counts 0.
    EXPECT_EQ(0, Make<CtrlButtonGroup>()->RescanButtons());
}

TEST_F(ButtonGroups, ARescanClampsTheSelectionToTheLastButton)
{
    auto group = Make<CtrlButtonGroup>();
    auto s = Make<CtrlButtonStyle>();
    for (int i = 0; i < 3; ++i) {
        auto button = Make<CtrlButton>(s.Get());
        button->Init(0, SRect(i * 40, 0, 30, 20), nullptr, nullptr);
        // SetParent joins the button to the group after Init without a parent. The group then
        // holds it when the local reference ends.
        button->SetParent(group.Get());
    }
    // The group accepts a selection it has no button for. It is the next rescan that brings 5 down
    // to 2, the last of three.
    group->SetValue(5);
    EXPECT_EQ("000", States(group.Get())) << "a selection past the buttons turns all off";
    EXPECT_EQ(3, group->RescanButtons());
    EXPECT_EQ(2, group->IntValue());
    EXPECT_EQ("001", States(group.Get()));
    // -1 stands for no selection and must pass the clamp unchanged.
    group->SetValue(-1);
    EXPECT_EQ(3, group->RescanButtons());
    EXPECT_EQ(-1, group->IntValue()) << "no selection stays none";
    EXPECT_EQ("000", States(group.Get()));
}

TEST_F(ButtonGroups, ClicksSelectAndReportWithTheGroupAsSource)
{
    CtrlButtonGroup* group = MakeGroup({SPoint(0, 0), SPoint(40, 0), SPoint(80, 0)});
    // A new group starts with its first button selected.
    EXPECT_EQ("100", States(group));
    listener.Clear();

    Click(45, 5);
    EXPECT_EQ("010", States(group));
    EXPECT_EQ(1, group->IntValue());
    // Points are in the group's coordinates, (45, 5), not in those of the button at x 40. The code
    // after @ is the button's index. The change comes before the release because grouped buttons
    // are toggles.
    EXPECT_EQ("mouseLBD(45,5)@1 ctrlValCh(45,5):1@1 mouseLBU(45,5)@1", listener.Text());
    for (Ctrl* source : listener.sources)
        EXPECT_EQ(group, source);

    // The selected button stays selected and no change is reported.
    listener.Clear();
    Click(45, 5);
    EXPECT_EQ("010", States(group));
    EXPECT_EQ("mouseLBD(45,5)@1 mouseLBU(45,5)@1", listener.Text());

    // With allow-no-selection it deselects: selection and code -1.
    group->m_bAllowNoSelection = true;
    listener.Clear();
    Click(45, 5);
    EXPECT_EQ("000", States(group));
    EXPECT_EQ(-1, group->IntValue());
    // The press and the release still name the clicked button, index 1. The change carries the new
    // selection, -1, both as value and as code.
    EXPECT_EQ("mouseLBD(45,5)@1 ctrlValCh(45,5):-1@-1 mouseLBU(45,5)@1", listener.Text());

    // By ids the code is the id; enter and exit pass through unchanged.
    group->SetUseChildIDs(true);
    listener.Clear();
    Click(85, 5);
    // The third button was made with identifier 10 + 2 = 12. The selection, the value and the
    // event codes all switch from index to identifier together.
    EXPECT_EQ(12, group->IntValue());
    EXPECT_EQ("001", States(group));
    EXPECT_EQ("mouseLBD(85,5)@12 ctrlValCh(85,5):12@12 mouseLBU(85,5)@12", listener.Text());
    listener.Clear();
    CtrlButton* first = group->ButtonAtIndex(0);
    // Handed straight to the group as if the button had sent it. The source stays the button and
    // no code is added, unlike the events of a click.
    group->ControlEvent(CtrlEvent::DefaultCtrlEvent(first, CtrlEvent::kMouseEnter, 0));
    EXPECT_EQ("mouseEnter(0,0)", listener.Text());
    EXPECT_EQ(first, listener.sources.at(0));

    // Disabling the group disables its buttons.
    group->SetEnabled(false);
    EXPECT_FALSE(first->IsEnabled());
}

} // namespace buttontest
