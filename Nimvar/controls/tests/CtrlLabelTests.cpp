// The label: its caption and redraws, alignment and colours as drawn
// through the recording context, the styles it accepts, and its clicks.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"

#include <string>

namespace CtrlLabelTests_ {

using namespace ctrltest;

namespace {

// A font as the recording context writes it.
std::string FontCall(VFont* font)
{
    // The text is built from the live font, so an expectation keeps matching when the default font
    // changes. The layout has to equal the recording context's own SetFont text character for
    // character, because callers compare whole strings.
    return "SetFont(font:" + std::string(font->GetFaceName().Buffer()) + "/" + std::to_string(font->GetFontSize()) +
           ")";
}

// A fresh context for each call means that only this one draw is counted. The count is checked
// with EXPECT, not ASSERT, because the function returns a value. With no DrawText at all it
// returns an empty string, so the caller's comparison fails too and front() is not called on an
// empty vector.
std::string LabelDrawnText(CtrlLabel& label)
{
    drawtest::RecordingGraphicsContext context;
    label.Draw(context);
    const std::vector<std::string> texts = context.CallsNamed("DrawText");
    EXPECT_EQ(1u, texts.size());
    return texts.empty() ? "" : texts.front();
}

class CtrlLabels : public CtrlSuite
{
};

// A label with no caption has two faces: it draws the placeholder <nil>, while both getters report
// an empty string. Code that reads the caption therefore never sees the placeholder.
TEST_F(CtrlLabels, ACaptionMadeInCodeDrawsNilUntilItIsSet)
{
    auto label = Make<CtrlLabel>();
    label->SetRect(0, 0, 80, 20);
    drawtest::RecordingGraphicsContext context;
    label->Draw(context);
    // The full call list is compared, so the order counts as well: the state is saved before the
    // font is set and restored after the text. In DrawText the four numbers after the colour are
    // the label's rectangle, and the next one is the horizontal alignment, here 0 for left.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", FontCall(Ctrl::GetDefaultFont()),
                                        "DrawText(\"<nil>\", #000000ff, 0, 0, 80, 20, 0, 1)", "RestoreState()"}),
              context.Calls());
    // EXPECT_STREQ tells a null pointer from an empty string, so this also requires a real buffer.
    // StringValue() is dereferenced on the next line and so has to return an object even before a
    // caption is set.
    EXPECT_STREQ("", label->GetText().Buffer());
    EXPECT_STREQ("", label->StringValue()->Buffer());

    label->SetText("Tempo");
    EXPECT_EQ("DrawText(\"Tempo\", #000000ff, 0, 0, 80, 20, 0, 1)", LabelDrawnText(*label));
    EXPECT_STREQ("Tempo", label->GetText().Buffer());
    EXPECT_STREQ("Tempo", label->StringValue()->Buffer());
}

TEST_F(CtrlLabels, OnlyAChangedCaptionOnAVisibleLabelRedraws)
{
    auto root = Make<TestRoot>();
    auto label = Make<CtrlLabel>();
    label->Init(0, SRect(10, 20, 60, 14), root.Get(), nullptr);
    // Whatever Init asked to redraw is dropped here, so the counts below start at zero and come
    // from SetText alone.
    root->invalidated.clear();

    label->SetText("Swing");
    EXPECT_EQ(1u, root->invalidated.size()) << "the first caption";
    label->SetText("Swing");
    EXPECT_EQ(1u, root->invalidated.size()) << "the same caption again";
    label->SetText("Shuffle");
    EXPECT_EQ(2u, root->invalidated.size());
    // The redraw covers the label's whole rectangle, not just the part taken up by the text.
    EXPECT_EQ("[10 20 60 14]", RectText(root->invalidated.back()));

    label->SetVisible(false);
    // Cleared after SetVisible rather than before it, so that a redraw caused by hiding the label
    // is not blamed on SetText.
    root->invalidated.clear();
    label->SetText("Hidden");
    EXPECT_TRUE(root->invalidated.empty());
    EXPECT_STREQ("Hidden", label->GetText().Buffer()) << "the caption still changes";
}

TEST_F(CtrlLabels, AlignmentFollowsTheStyleFlagsAndCentredWins)
{
    auto label = Make<CtrlLabel>();
    label->SetRect(0, 0, 50, 16);
    label->SetText("Pan");
    struct Case
    {
        uint32_t flags;
        int horizontal;
    };
    // The two flags are separate bits and can be set together. The last case sets both and expects
    // centre, which fixes the precedence: a label is right-aligned only when the centre flag is
    // off.
    const Case cases[] = {
        {0, eAlignLeft},
        {CtrlLabelStyle::kCenteredText, eAlignCentre},
        {CtrlLabelStyle::kRightAlignText, eAlignRight},
        {CtrlLabelStyle::kCenteredText | CtrlLabelStyle::kRightAlignText, eAlignCentre},
    };
    for (const Case& c : cases) {
        auto style = Make<CtrlLabelStyle>();
        style->SetFlags(c.flags);
        // The same label is reused with a new style in each case, so the alignment has to follow
        // the style now held and not one remembered from an earlier case.
        label->SetStyle(style.Get());
        EXPECT_EQ("DrawText(\"Pan\", #000000ff, 0, 0, 50, 16, " + std::to_string(c.horizontal) + ", 1)",
                  LabelDrawnText(*label))
            << c.flags;
    }
}

TEST_F(CtrlLabels, ACaptionWiderThanTheLabelKeepsItsStartAndEndsInAnEllipsis)
{
    // 7 pixels per character: "ELECTRO TOM HIGH" is 112 wide.
    auto label = Make<CtrlLabel>();
    label->SetText("ELECTRO TOM HIGH");
    struct Case
    {
        int width;
        uint32_t flags;
        const char* shown;
    };
    // At 78 pixels 11 characters fit (77 pixels). The dots take three, which leaves eight:
    // "ELECTRO" and its space. An exact fit at 112 is not cut. At 20 even the dots, 21 wide, do
    // not fit, yet they are still drawn. Right-aligned and centred labels lose their end as well,
    // never their start.
    const Case cases[] = {
        {112, CtrlLabelStyle::kRightAlignText, "ELECTRO TOM HIGH"},
        {78, CtrlLabelStyle::kRightAlignText, "ELECTRO ..."},
        {78, CtrlLabelStyle::kCenteredText, "ELECTRO ..."},
        {78, 0, "ELECTRO ..."},
        {20, CtrlLabelStyle::kRightAlignText, "..."},
    };
    for (const Case& c : cases) {
        auto style = Make<CtrlLabelStyle>();
        style->SetFlags(c.flags);
        label->SetStyle(style.Get());
        label->SetRect(0, 0, c.width, 16);
        const std::string drawn = LabelDrawnText(*label);
        // Only the start of the call is compared, so colour and alignment are left open. The
        // closing quote is part of the search, so a caption with extra characters after the
        // expected ones fails.
        EXPECT_EQ(0u, drawn.find(std::string("DrawText(\"") + c.shown + "\"")) << c.width << " " << drawn;
    }
}

TEST_F(CtrlLabels, HighlightPicksTheStyleColourButASetColourWins)
{
    auto root = Make<TestRoot>();
    VObjectRef<VFont> font(new VFont(), true);
    font->LoadFont("DejaVu Sans", 9, 0.0, VFont::kWeightNormal, false);
    // The first colour is the normal one and the second the highlighted one. In the recorded calls
    // they appear as hex: 10, 20, 30 is 0a141e and 200, 100, 0 is c86400.
    auto style = Make<CtrlLabelStyle>(font.Get(), SColour(10, 20, 30, 255), SColour(200, 100, 0, 255));
    style->SetFlags(CtrlStyle::kHighlight);
    auto label = Make<CtrlLabel>(style.Get());
    label->Init(0, SRect(0, 0, 40, 12), root.Get(), nullptr);
    root->invalidated.clear();
    label->SetText("Mix");

    drawtest::RecordingGraphicsContext context;
    label->Draw(context);
    // Index 1 is the call straight after SaveState(), where the label sets its font.
    EXPECT_EQ(FontCall(font.Get()), context.Calls()[1]) << "the style's own font";
    EXPECT_EQ("DrawText(\"Mix\", #0a141eff, 0, 0, 40, 12, 0, 1)", LabelDrawnText(*label));
    label->SetHighlighted(true);
    EXPECT_EQ("DrawText(\"Mix\", #c86400ff, 0, 0, 40, 12, 0, 1)", LabelDrawnText(*label));

    // SetHighlighted may have asked for a redraw, so the list is emptied first and only SetColour
    // is measured. A caller that recolours a visible label has to ask for the redraw itself.
    root->invalidated.clear();
    label->SetColour(SColour(0, 255, 0, 255));
    EXPECT_TRUE(root->invalidated.empty()) << "setting the colour does not redraw";
    EXPECT_EQ("DrawText(\"Mix\", #00ff00ff, 0, 0, 40, 12, 0, 1)", LabelDrawnText(*label));
    // The label was highlighted when its colour was set. Turning the highlight off must not bring
    // back the style's 0a141e: the label's own colour wins in both states.
    label->SetHighlighted(false);
    EXPECT_EQ("DrawText(\"Mix\", #00ff00ff, 0, 0, 40, 12, 0, 1)", LabelDrawnText(*label));
}

TEST_F(CtrlLabels, AStyleOfAnotherClassLeavesTheLabelWithout)
{
    auto panelStyle = Make<CtrlPanelStyle>();
    panelStyle->SetFlags(CtrlStyle::kHighlight);
    // A panel style is accepted as an argument but not kept, so GetStyle() gives null and the
    // label behaves as if it had no style.
    auto label = Make<CtrlLabel>(panelStyle.Get());
    EXPECT_EQ(nullptr, label->GetStyle());

    // Right alignment and odd colours are chosen so that anything left over from this style would
    // show in the draw below, as 010203 or as a different alignment number.
    auto labelStyle = Make<CtrlLabelStyle>(nullptr, SColour(1, 2, 3, 255), SColour(4, 5, 6, 255));
    labelStyle->SetFlags(CtrlLabelStyle::kRightAlignText);
    label->SetStyle(labelStyle.Get());
    EXPECT_EQ(labelStyle.Get(), label->GetStyle());
    label->SetStyle(panelStyle.Get());
    EXPECT_EQ(nullptr, label->GetStyle()) << "a wrong style drops the one held";
    label->SetRect(0, 0, 30, 10);
    label->SetText("x");
    drawtest::RecordingGraphicsContext context;
    label->Draw(context);
    EXPECT_EQ((std::vector<std::string>{"SaveState()", FontCall(Ctrl::GetDefaultFont()),
                                        "DrawText(\"x\", #000000ff, 0, 0, 30, 10, 0, 1)", "RestoreState()"}),
              context.Calls())
        << "black, the default font, left-aligned";
}

TEST_F(CtrlLabels, ClicksAreHandledAndOnlyPressesCarryThePoint)
{
    auto label = Make<CtrlLabel>();
    label->SetRect(0, 0, 40, 12);
    // Without a listener every click is still handled.
    EXPECT_TRUE(label->OnMouseLButtonDown(SPoint(3, 4), 0));
    EXPECT_TRUE(label->OnMouseLButtonUp(SPoint(3, 4), 0));
    EXPECT_TRUE(label->OnMouseRButtonDown(SPoint(3, 4), 0));
    EXPECT_TRUE(label->OnMouseLButtonDblClick(SPoint(3, 4), 0));
    // Returning false leaves the event to others. A right press is taken, but its release is not.
    EXPECT_FALSE(label->OnMouseRButtonUp(SPoint(3, 4), 0)) << "the right release is not the label's";

    RecordingListener listener;
    label->SetListener(&listener);
    // Each call gets its own point and its own modifier value, so a swapped or stale field shows
    // up in the comparison below.
    EXPECT_TRUE(label->OnMouseLButtonDown(SPoint(3, 4), 1));
    EXPECT_TRUE(label->OnMouseLButtonUp(SPoint(5, 6), 2));
    EXPECT_TRUE(label->OnMouseLButtonDblClick(SPoint(7, 8), 4));
    EXPECT_TRUE(label->OnMouseRButtonDown(SPoint(9, 10), 8));
    // This has to be an ASSERT: the loop below indexes four events, and a shorter list would be
    // read past its end.
    ASSERT_EQ((std::vector<int32_t>{CtrlEvent::kMouseLBD, CtrlEvent::kMouseLBU, CtrlEvent::kMouseLDC,
                                    CtrlEvent::kMouseRBD}),
              listener.Ids());
    // The release at (5, 6) and the double click at (7, 8) are reported with (0, 0), so a listener
    // cannot take a position from them. The modifiers are passed on for all four events.
    const SPoint points[] = {SPoint(3, 4), SPoint(0, 0), SPoint(0, 0), SPoint(9, 10)};
    const int32_t modifiers[] = {1, 2, 4, 8};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i], listener.events[i].point) << i;
        EXPECT_EQ(modifiers[i], listener.events[i].modifiers) << i;
        EXPECT_EQ(label.Get(), listener.events[i].source) << i;
    }
}

} // namespace

} // namespace CtrlLabelTests_
