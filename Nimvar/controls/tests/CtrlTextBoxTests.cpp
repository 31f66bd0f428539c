// Text boxes: the text they start with and keep, where their text goes, what
// they draw on the recording context (plain, password, faded, greyed,
// edge-tiled), drops, the search box's clear button, the root's tool tips
// over text being edited and the password mask in tool tips.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VImage.h"

namespace CtrlTextBoxTests_ {

using namespace ctrltest;

namespace {

const SColour kBlack(0, 0, 0, 255);
const SColour kWhite(255, 255, 255, 255);

// EXPECT_NE records the failure but does not stop the test, so with the image missing the caller
// goes on with an empty reference. The drawing test expects the image to be 32 by 32.
VObjectRef<VImage> Frame32()
{
    VObjectRef<VImage> image(VImage::ImageFromPath(VCONTROLS_TEST_IMAGES, "frame32.png"), true);
    EXPECT_NE(nullptr, image.Get()) << "missing test image frame32.png";
    return image;
}

// Each colour is different, so a recorded call shows which one was used: text is 16, 32, 48
// (#102030ff), background 200, 210, 220 (#c8d2dcff) and frame 1, 2, 3 (#010203ff). Change a value
// here and the expected strings in the drawing test must change too.
VObjectRef<CtrlTextBoxStyle> StyleWith(int flags, VImage* image = nullptr)
{
    return Make<CtrlTextBoxStyle>(SColour(16, 32, 48, 255), kBlack, SColour(200, 210, 220, 255),
                                  SColour(1, 2, 3, 255), image, nullptr, nullptr, 0, flags);
}

// Draws once on a fresh context, so nothing from an earlier drawing is included. The rfind call
// with position 0 is a "starts with" test and drops the SetFont calls; the others keep their
// order.
std::vector<std::string> DrawCalls(Ctrl& box)
{
    drawtest::RecordingGraphicsContext context;
    box.Draw(context);
    std::vector<std::string> calls;
    // The font depends on the fonts installed; the rest does not.
    for (const std::string& call : context.Calls())
        if (call.rfind("SetFont", 0) != 0)
            calls.push_back(call);
    return calls;
}

class TextBoxes : public CtrlSuite
{
protected:
    // Init attaches the box to m_root, which then keeps it alive, so the creator's reference can
    // be released at once. The returned pointer is borrowed and holds as long as the box stays a
    // child of the root. Boxes placed by earlier cases of a loop stay there too, which does no
    // harm because these tests call each box directly.
    template <class Box = CtrlTextBox>
    Box* Place(CtrlTextBoxStyle* style, const SRect& rect = SRect(0, 0, 100, 20))
    {
        Box* box = new Box(style);
        box->Init(3, rect, m_root.Get(), &m_listener);
        box->Release();
        return box;
    }
    VObjectRef<TestRoot> m_root = Make<TestRoot>();
    RecordingListener m_listener;
};

TEST_F(TextBoxes, ANewBoxShowsNilAndTheSameTextAgainDoesNotInvalidate)
{
    CtrlTextBox* box = Place(nullptr);
    EXPECT_STREQ("nil", box->GetText().Buffer());
    // Placing the box may have invalidated already, so the counts below start from zero here.
    m_root->invalidated.clear();
    EXPECT_TRUE(box->SetText("abc"));
    EXPECT_EQ(1u, m_root->invalidated.size());
    EXPECT_TRUE(box->SetText("abc"));
    EXPECT_EQ(1u, m_root->invalidated.size());
    // StoreText changes the text without asking for a redraw and leaves the box dirty. The first
    // InvalidateIfDirty sends the one redraw, taking the count from 1 to 2, and clears the mark,
    // so the second call returns false and the count stays at 2.
    EXPECT_TRUE(box->StoreText("def"));
    EXPECT_EQ(1u, m_root->invalidated.size()) << "a stored text waits";
    EXPECT_TRUE(box->InvalidateIfDirty());
    EXPECT_FALSE(box->InvalidateIfDirty());
    EXPECT_EQ(2u, m_root->invalidated.size());
    box->SetValue(-42);
    EXPECT_EQ(-42, box->IntValue());
}

TEST_F(TextBoxes, TheTextRectangleFollowsStyleAndMargins)
{
    // The box is 100 wide. Unstyled, it loses 2 on both sides and keeps 96; with a style it loses
    // 2 on the left only and keeps 98. Only the two flags together remove the margin, either one
    // alone does not. The search box takes 20 more off the unstyled width for its button: 96 - 20
    // = 76.
    const struct
    {
        const char* name;
        bool styled;
        int flags;
        bool search;
        const char* textRect;
    } cases[] = {
        {"unstyled", false, 0, false, "[2 0 96 20]"},
        {"styled", true, 0, false, "[2 0 98 20]"},
        {"no background", true, CtrlTextBoxStyle::kOptNoBackground, false, "[2 0 98 20]"},
        {"no default drawing", true, CtrlStyle::kNoDefaultDrawing, false, "[2 0 98 20]"},
        {"no background, no default drawing", true,
         CtrlTextBoxStyle::kOptNoBackground | CtrlStyle::kNoDefaultDrawing, false, "[0 0 100 20]"},
        {"search box", false, 0, true, "[2 0 76 20]"},
    };
    for (const auto& c : cases) {
        auto style = StyleWith(c.flags);
        CtrlTextBoxStyle* s = c.styled ? style.Get() : nullptr;
        CtrlTextBox* box = c.search ? Place<CtrlSearchTextBox>(s) : Place(s);
        EXPECT_EQ(c.textRect, RectText(box->GetTextRect())) << c.name;
    }
    // The button begins where the text ends, 2 + 76 = 78. In the box 10 wide the same sum would
    // give 10 - 4 - 20 = -14, so the width has to be held at zero.
    auto* search = Place<CtrlSearchTextBox>(nullptr);
    EXPECT_EQ("[78 0 20 20]", RectText(search->GetClearButtonRect()));
    auto* narrow = Place<CtrlSearchTextBox>(nullptr, SRect(0, 0, 10, 20));
    EXPECT_EQ(0, narrow->GetTextRect().m_size.m_width) << "never below zero";
}

TEST_F(TextBoxes, DrawingOnTheRecordingContext)
{
    VObjectRef<VImage> frame = Frame32();
    // Whole vectors are compared, so an extra call or a changed order fails as well. Disabled
    // alpha is a quarter: the image gets 0.25 and the text 255 * 0.25 = 63.75, cut to 63, which is
    // the 3f in #1020303f. Greying instead leaves the text colour alone and lays a
    // half-transparent grey over the whole box, so that rectangle must come after the text.
    const struct
    {
        const char* name;
        int flags;
        bool image;
        bool enabled;
        bool password;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", 0, false, true, false,
         {"DrawRectSolid(0, 0, 100, 20, #c8d2dcff)", "DrawRect(0, 0, 100, 20, #010203ff, 0, 1)",
          "DrawText(\"abc\", #102030ff, 2, 0, 98, 20, 0, 1)"}},
        {"password", CtrlTextBoxStyle::kCenteredText, false, true, true,
         {"DrawRectSolid(0, 0, 100, 20, #c8d2dcff)", "DrawRect(0, 0, 100, 20, #010203ff, 0, 1)",
          "DrawText(\"***\", #102030ff, 2, 0, 98, 20, 1, 1)"}},
        {"faded when disabled", CtrlTextBoxStyle::kOptAlphaDisabled, true, false, false,
         {"DrawImageWithAlpha(image:32x32, 0, 0, 32, 32, 0, 0, 32, 32, 0.25)",
          "DrawText(\"abc\", #1020303f, 2, 0, 98, 20, 0, 1)"}},
        {"greyed when disabled", CtrlTextBoxStyle::kOptGreyOutDisabled | CtrlTextBoxStyle::kOptNoBackground, false,
         false, false,
         {"DrawText(\"abc\", #102030ff, 2, 0, 98, 20, 0, 1)", "DrawRectSolid(0, 0, 100, 20, #808080b4)"}},
        {"greyed only when disabled", CtrlTextBoxStyle::kOptGreyOutDisabled | CtrlStyle::kNoDefaultDrawing, false,
         true, false, {"DrawText(\"abc\", #102030ff, 2, 0, 98, 20, 0, 1)"}},
        {"edge tiled", CtrlTextBoxStyle::kOptSmartTile, true, true, false,
         {"DrawImageEdgeTiled(image:32x32, #c8d2dcff, [0 0 100 20], 5, 1)",
          "DrawText(\"abc\", #102030ff, 2, 0, 98, 20, 0, 1)"}},
    };
    for (const auto& c : cases) {
        auto style = StyleWith(c.flags, c.image ? frame.Get() : nullptr);
        CtrlTextBox* box = Place(style.Get());
        box->SetText("abc");
        box->SetIsPassword(c.password);
        box->SetEnabled(c.enabled);
        EXPECT_EQ(c.calls, DrawCalls(*box)) << c.name;
        EXPECT_STREQ("abc", box->GetText().Buffer()) << "the mask is only drawn";
    }
    // Without a style the box falls back to a white background with black frame and text, and the
    // text width is 96 because both margins apply.
    CtrlTextBox* unstyled = Place(nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 100, 20, #ffffffff)",
                                        "DrawRect(0, 0, 100, 20, #000000ff, 0, 1)",
                                        "DrawText(\"nil\", #000000ff, 2, 0, 96, 20, 0, 1)"}),
              DrawCalls(*unstyled));
}

TEST_F(TextBoxes, DroppedStringsBecomeTheTextOfAnEditableBox)
{
    auto editable = StyleWith(CtrlTextBoxStyle::kOptEditable);
    auto readOnly = StyleWith(0);
    // A box without a style accepts text like an editable one. A string dropped on a read-only box
    // is swallowed: the handler still returns true, but the text stays and no event goes out. An
    // object that is not a string is passed on to the listener as kDroppedObject; a CtrlEvent
    // serves here merely as such an object.
    const struct
    {
        const char* name;
        CtrlTextBoxStyle* style;
        bool string;
        const char* text;
        std::vector<int32_t> events;
    } cases[] = {
        {"editable", editable.Get(), true, "dropped", {CtrlEvent::kCtrlValCh}},
        {"unstyled", nullptr, true, "dropped", {CtrlEvent::kCtrlValCh}},
        {"read-only", readOnly.Get(), true, "nil", {}},
        {"not a string", editable.Get(), false, "nil", {CtrlEvent::kDroppedObject}},
    };
    for (const auto& c : cases) {
        // The listener is shared by all the cases, so what the previous one recorded has to go
        // first.
        m_listener.events.clear();
        CtrlTextBox* box = Place(c.style);
        VObjectRef<VObject> object(c.string ? static_cast<VObject*>(new VString("dropped"))
                                            : static_cast<VObject*>(new CtrlEvent()),
                                   true);
        EXPECT_TRUE(box->OnDroppedObject(SPoint(4, 5), 0, object.Get(), nullptr)) << c.name;
        EXPECT_STREQ(c.text, box->GetText().Buffer()) << c.name;
        EXPECT_EQ(c.events, m_listener.Ids()) << c.name;
        for (const RecordedEvent& e : m_listener.events)
            EXPECT_EQ(SPoint(4, 5).m_y, e.point.m_y) << c.name;
    }
}

TEST_F(TextBoxes, TheSearchBoxClearButton)
{
    // Text made only of spaces counts as empty for showing the button.
    const struct
    {
        const char* text;
        bool shown;
    } cases[] = {{"find", true}, {"   ", false}, {"", false}};
    for (const auto& c : cases) {
        m_listener.events.clear();
        auto* box = Place<CtrlSearchTextBox>(nullptr);
        box->SetText(c.text);
        const std::vector<std::string> calls = DrawCalls(*box);
        // The circle is the button rectangle [78 0 20 20] drawn 2 smaller on each side: 78 + 2 =
        // 80, 0 + 2 = 2 and 20 - 4 = 16.
        const bool drawn = std::find(calls.begin(), calls.end(), "DrawEllipseSolid(80, 2, 16, 16, #c8c8c8ff)") !=
                           calls.end();
        EXPECT_EQ(c.shown, drawn) << '"' << c.text << '"';
        // Where the button would be, a click still clears and notifies.
        EXPECT_TRUE(box->OnMouseLButtonDown(SPoint(85, 10), 0));
        EXPECT_TRUE(box->IsPressed());
        EXPECT_TRUE(box->OnMouseLButtonUp(SPoint(85, 10), 0));
        EXPECT_FALSE(box->IsPressed());
        EXPECT_STREQ("", box->GetText().Buffer());
        // The events were cleared before SetText, so setting the text, the press and the release
        // together must give exactly one event, even when the text was already empty.
        EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kCtrlValCh}, m_listener.Ids());
    }
    auto* box = Place<CtrlSearchTextBox>(nullptr);
    box->SetText("keep");
    m_listener.events.clear();
    EXPECT_TRUE(box->OnMouseLButtonUp(SPoint(10, 10), 0));
    EXPECT_STREQ("keep", box->GetText().Buffer()) << "a release elsewhere does nothing";
    EXPECT_TRUE(m_listener.events.empty());
}

TEST_F(TextBoxes, ClicksStartEditingAsTheStyleSays)
{
    // The single-click flag has no effect without kOptEditable, and a disabled box does not open
    // an edit whatever its flags say. An editable box opens on a double click with or without the
    // single-click flag.
    const struct
    {
        const char* name;
        int flags;
        bool enabled;
        bool singleClickEdits;
        bool doubleClickEdits;
    } cases[] = {
        {"plain", 0, true, false, false},
        {"editable", CtrlTextBoxStyle::kOptEditable, true, false, true},
        {"single click", CtrlTextBoxStyle::kOptEditable | CtrlTextBoxStyle::kOptSingleClickEdit, true, true, true},
        {"single click, not editable", CtrlTextBoxStyle::kOptSingleClickEdit, true, false, false},
        {"disabled", CtrlTextBoxStyle::kOptEditable | CtrlTextBoxStyle::kOptSingleClickEdit, false, false, false},
    };
    for (const auto& c : cases) {
        auto style = StyleWith(c.flags);
        CtrlTextBox* box = Place(style.Get());
        box->SetEnabled(c.enabled);
        box->OnMouseLButtonDown(SPoint(1, 1), 0);
        EXPECT_EQ(c.singleClickEdits, box->IsEditing()) << c.name;
        // Closes an edit the single click may have opened, so the double click starts from a box
        // that is not editing. It also runs where no edit was opened.
        box->KillPopUp();
        box->OnMouseLButtonDblClick(SPoint(1, 1), 0);
        EXPECT_EQ(c.doubleClickEdits, box->IsEditing()) << c.name;
        box->KillPopUp();
    }
}

TEST_F(TextBoxes, ToolTipsShowAPasswordBoxsMaskNeverItsText)
{
    CtrlTextBox* box = Place(nullptr);
    box->SetText("hunter2");
    box->SetDisplayName("Key");
    box->SetIsPassword(true);
    VString text;
    SRect placement;
    // The request refers to the box and is reused for all three calls. The last one shows the
    // plain text, so the provider reads the password setting when it is asked and not when the
    // request is made. Each call replaces the contents of text instead of adding to them.
    CToolTipProviderRequest request(box, SPoint(), 0, 0);
    ToolTipTextProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
    EXPECT_STREQ("*******", text.Buffer());
    ToolTipATOLProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
    EXPECT_STREQ("Key - *******", text.Buffer());
    box->SetIsPassword(false);
    ToolTipTextProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
    EXPECT_STREQ("hunter2", text.Buffer());
}

// A suite of its own because these tests need the real CtrlRootVstGui: SetToolTipText in TestRoot
// does nothing.
class TextBoxToolTips : public CtrlSuite
{
};

TEST_F(TextBoxToolTips, TheRootShowsNoToolTipOverTextBeingEdited)
{
    auto root = Make<CtrlRootVstGui>(SRect(0, 0, 300, 200));
    auto tip = Make<CtrlToolTip>();
    root->SetToolTip(tip.Get());
    tip->Initialise(root.Get(), nullptr);
    CtrlTextBox* box = new CtrlTextBox();
    box->Init(1, SRect(10, 10, 100, 20), root.Get(), nullptr);
    box->Release();
    // The point lies inside the box, which covers 10 to 110 across and 10 to 30 down. ASSERT_EQ
    // ends the test if the box is not hovered, as the tool tip checks build on that.
    root->OnMouseMove(SPoint(20, 20), 0);
    ASSERT_EQ(box, root->GetHoverCtrl());
    const VString text("tip");

    root->SetToolTipText(&text, box, ICtrlToolTipProvider::eBelowCentred);
    // A tip may still be waiting to appear, so pending and showing both count as accepted and the
    // test need not wait for a timer.
    EXPECT_TRUE(tip->IsPending() || tip->IsShowing()) << "shown while not editing";

    box->StartEdit();
    EXPECT_FALSE(tip->IsPending() || tip->IsShowing()) << "starting the edit clears it";
    root->SetToolTipText(&text, box, ICtrlToolTipProvider::eBelowCentred);
    EXPECT_FALSE(tip->IsPending() || tip->IsShowing()) << "the box asks while it edits";
    root->SetToolTipText(&text, nullptr, ICtrlToolTipProvider::eBelowCentred);
    EXPECT_TRUE(tip->IsPending() || tip->IsShowing()) << "another control may show one";
    // The same request with no control was accepted just before. With the editing box made modal
    // it is refused, so the root looks at the modal control as well as at the one that asks.
    Ctrl::SetModalCtrl(box);
    root->SetToolTipText(&text, nullptr, ICtrlToolTipProvider::eBelowCentred);
    EXPECT_FALSE(tip->IsPending() || tip->IsShowing()) << "the modal box edits";
    Ctrl::SetModalCtrl(nullptr);
    box->KillPopUp();
    root->SetToolTipText(&text, box, ICtrlToolTipProvider::eBelowCentred);
    EXPECT_TRUE(tip->IsPending() || tip->IsShowing()) << "after the edit";
    root->RemoveAllChildren();
}

} // namespace

} // namespace CtrlTextBoxTests_

namespace CtrlTextBoxTests_ {

// A field clicked last keeps typed keys from the host's shortcuts, whether
// the click started an edit or a double click is still needed; a press that
// nothing takes gives them back. A box that types nothing keeps none.
TEST_F(TextBoxes, AClickedFieldHoldsKeysFromTheHostUntilAClickElsewhere)
{
    // Both cases use this root, so the click elsewhere must give the keys back in the first case
    // for the opening check of the second to pass.
    auto root = Make<CtrlRootVstGui>(SRect(0, 0, 300, 200));
    const struct
    {
        const char* name;
        int flags;
        bool holds;
    } cases[] = {
        {"double click edits", CtrlTextBoxStyle::kOptEditable, true},
        {"plain", 0, false},
    };
    for (const auto& c : cases) {
        auto style = StyleWith(c.flags);
        CtrlTextBox* box = new CtrlTextBox(style.Get());
        box->Init(1, SRect(10, 10, 100, 20), root.Get(), &m_listener);
        box->Release();
        EXPECT_FALSE(root->HoldsKeysFromHost()) << c.name;
        root->OnMouseLButtonDown(SPoint(20, 20), 0);
        root->OnMouseLButtonUp(SPoint(20, 20), 0);
        EXPECT_FALSE(box->IsEditing()) << c.name;
        EXPECT_EQ(c.holds, root->HoldsKeysFromHost()) << c.name;
        // Inside the 300 by 200 root but outside the box, so no control takes the press.
        root->OnMouseLButtonDown(SPoint(250, 150), 0);
        root->OnMouseLButtonUp(SPoint(250, 150), 0);
        EXPECT_FALSE(root->HoldsKeysFromHost()) << c.name;
        root->RemoveChild(box);
    }
    // TearDown clears the focus too, but only after root, a local of this test, has been
    // destroyed.
    Ctrl::SetFocusCtrl(nullptr);
}

} // namespace CtrlTextBoxTests_

namespace CtrlTextBoxTests_ {

// A single click on a box that a double click edits says so in a tool tip,
// after the box's own text when it has one; a box a single click edits
// opens at once and needs no hint.
TEST_F(TextBoxToolTips, ASingleClickOnABoxADoubleClickEditsSaysHowToEdit)
{
    const struct
    {
        const char* name;
        int flags;
        bool named;
        const char* hint;
    } cases[] = {
        {"double click edits", CtrlTextBoxStyle::kOptEditable, false, "Double-click to type"},
        {"named", CtrlTextBoxStyle::kOptEditable, true, "Tempo: double-click to type"},
        {"single click edits", CtrlTextBoxStyle::kOptEditable | CtrlTextBoxStyle::kOptSingleClickEdit, false, ""},
    };
    for (const auto& c : cases) {
        // A new root and tip for each case, so a tip left pending by one case cannot count as
        // shown in the next.
        auto root = Make<CtrlRootVstGui>(SRect(0, 0, 300, 200));
        auto tip = Make<CtrlToolTip>();
        root->SetToolTip(tip.Get());
        tip->Initialise(root.Get(), nullptr);
        auto style = StyleWith(c.flags);
        RecordingListener listener;
        CtrlTextBox* box = new CtrlTextBox(style.Get());
        box->Init(1, SRect(10, 10, 100, 20), root.Get(), &listener);
        box->Release();
        // With a name and a provider that shows it, the hint follows the name and a colon and
        // starts in lower case; without them it stands alone with a capital.
        if (c.named) {
            box->SetDisplayName("Tempo");
            box->SetToolTipProvider(&ToolTipNameProvider::ms_defaultProvider);
        }
        root->OnMouseMove(SPoint(20, 20), 0);
        root->OnMouseLButtonDown(SPoint(20, 20), 0);
        root->OnMouseLButtonUp(SPoint(20, 20), 0);
        const bool shown = tip->IsPending() || tip->IsShowing();
        // A tip counts only while the box is not editing. For the single-click case the expected
        // value is false, which the edit opened by the press already satisfies.
        EXPECT_EQ(c.hint[0] != '\0', shown && !box->IsEditing()) << c.name;
        if (c.hint[0] != '\0')
            EXPECT_STREQ(c.hint, tip->GetTipText().Buffer()) << c.name;
        box->KillPopUp();
        Ctrl::SetFocusCtrl(nullptr);
        // The box was given the address of listener, which is declared after root and so is
        // destroyed before it. Removing the box here, with the edit closed and the focus cleared,
        // keeps it from staying under the root past that point.
        root->RemoveChild(box);
    }
}

} // namespace CtrlTextBoxTests_
