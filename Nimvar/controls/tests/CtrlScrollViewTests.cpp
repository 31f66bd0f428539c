// Scroll views: which bars a content size calls for and where they go, the
// clamped scroll position, the wheel with and without Alt, bars taken out by
// SetRect, "resized" from the content, forwarded bar events, paging toward a
// held click over timer passes, forced bars over content that fits, the
// automatic scroll, and the style's nested slider styles.

#include "CtrlTestSupport.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"

#include "VFoundation/VXMLFile.h"

#include <string>
#include <vector>

namespace scrollviewtest {

using namespace ctrltest;

// Each test builds its views under a fresh root and calls them directly, so views stacked at the
// same place by a loop do not disturb each other.
class ScrollViewSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<CtrlRootVstGui>(SRect(0, 0, 600, 400)); }
    void TearDown() override
    {
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    // A 300 x 200 view at (10, 10) over content of the given size, built the
    // way the editor's callers build theirs.
    template <class View = CtrlScrollView>
    View* AddView(int contentWidth, int contentHeight, CtrlStyle* style = nullptr)
    {
        // The references here are local, so the returned pointer is borrowed from the root, which
        // keeps the view as its child. The order matters: content is put into an initialized view,
        // moved to the origin, and only then are the bars worked out from its size. Id 7 is also
        // the timer id the automatic scroll answers to.
        auto view = Make<View>(style);
        view->Init(7, SRect(10, 10, 300, 200), root.Get(), &listener);
        auto content = Make<CtrlPanel>();
        content->SetRect(SRect(0, 0, contentWidth, contentHeight));
        view->SetScrollCtrl(content.Get());
        view->SetScrollCtrlPosition(SPoint(0, 0));
        view->UpdateScrollVisibility();
        return view.Get();
    }
    // A bar object exists whether or not it is needed; being shown means being a child of the
    // view. This is separate from IsVisible, which the automatic scroll test checks.
    static bool Shown(CtrlScrollView* view, Ctrl* bar) { return bar->GetParent() == view; }
    // Advances the root's timers by one 40 ms step without waiting for real time.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }

    VObjectRef<CtrlRootVstGui> root;
    RecordingListener listener;
};

TEST_F(ScrollViewSuite, TheContentSizeDecidesWhichBarsShowAndWhereTheyGo)
{
    // Bars are 12 thick, so in a 300 x 200 view a vertical bar leaves 288 columns and a horizontal
    // one leaves 188 rows. Content 288 wide still fits beside the vertical bar, while 289 does not
    // and brings in the horizontal bar as well. Content of exactly 300 x 200 needs neither.
    const struct
    {
        int width, height;
        bool horizontal, vertical;
        SRect port;
    } cases[] = {
        {288, 500, false, true, SRect(0, 0, 288, 200)},
        {289, 500, true, true, SRect(0, 0, 288, 188)},
        {300, 200, false, false, SRect(0, 0, 300, 200)},
        {400, 188, true, false, SRect(0, 0, 300, 188)},
        // Under the horizontal bar 200 rows do not fit in 188: both bars.
        {400, 200, true, true, SRect(0, 0, 288, 188)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CtrlScrollView* view = AddView(c.width, c.height);
        EXPECT_EQ(c.horizontal, view->ShouldShowHSlider());
        EXPECT_EQ(c.vertical, view->ShouldShowVSlider());
        EXPECT_EQ(c.horizontal, Shown(view, view->GetHSlider()));
        EXPECT_EQ(c.vertical, Shown(view, view->GetVSlider()));
        EXPECT_EQ(RectText(c.port), RectText(view->GetPort()->GetRect()));
        EXPECT_EQ(view->GetPort(), view->GetScrollCtrl()->GetParent());
    }
    // Content set before the first Init goes into the port as control 3,
    // with the view as its listener.
    auto early = Make<CtrlScrollView>();
    auto content = Make<CtrlPanel>();
    content->SetRect(SRect(0, 0, 100, 900));
    early->SetScrollCtrl(content.Get());
    early->Init(0, SRect(0, 0, 300, 200), root.Get(), nullptr);
    EXPECT_EQ(3, content->GetID());
    EXPECT_EQ(early->GetPort(), content->GetParent());
    EXPECT_EQ(static_cast<ICtrlListener*>(early.Get()), content->GetListener());
    // UpdateScrollVisibility is not called for this view: Init alone must bring in the bar when
    // the content is already there.
    EXPECT_TRUE(Shown(early.Get(), early->GetVSlider()));
    CtrlScrollView* both = AddView(289, 500);
    // With both bars shown each stops 12 short of the corner, so they do not overlap. The slider
    // portion is the port height over the content height, and the port has already lost the
    // horizontal bar's 12 rows.
    EXPECT_EQ("[288 0 12 188]", RectText(both->GetVSlider()->GetRect()));
    EXPECT_EQ("[0 188 288 12]", RectText(both->GetHSlider()->GetRect()));
    EXPECT_EQ(100, both->GetVSlider()->GetZOrder());
    EXPECT_FLOAT_EQ(188.0f / 500.0f, both->GetVSlider()->GetSliderPortion());
    EXPECT_STREQ("ScrollView - vslider", both->GetVSlider()->GetName().Buffer());
    EXPECT_STREQ("ScrollPort", both->GetPort()->GetName().Buffer());
}

TEST_F(ScrollViewSuite, ThePositionIsClampedToTheContentAndMovesTheBars)
{
    CtrlScrollView* view = AddView(600, 1000);
    view->SetScrollCtrlPosition(SPoint(50, 50));
    EXPECT_EQ(SPoint(0, 0), view->GetScrollCtrlPosition());
    view->SetScrollCtrlPosition(SPoint(-10000, -10000));
    // The position is limited by the view's full size, 300 - 600 and 200 - 1000, but the bar
    // values are measured against the port of 288 x 188. The divisors are therefore 600 - 288 =
    // 312 and 1000 - 188 = 812, and the lowest position gives values just under 1.
    EXPECT_EQ(SPoint(300 - 600, 200 - 1000), view->GetScrollCtrlPosition());
    EXPECT_FLOAT_EQ(300.0f / 312.0f, view->GetHSlider()->GetValue01());
    EXPECT_FLOAT_EQ(800.0f / 812.0f, view->GetVSlider()->GetValue01());

    // The bar moved by the user moves the content through the view.
    view->GetVSlider()->SetValueAndSend01(0.5f, SPoint(), 0);
    // Half of the 812 rows of travel is 406, negative because the content moves up as the bar
    // moves down.
    EXPECT_EQ(-406, view->GetScrollCtrlPosition().m_y);
    // Moving the content directly goes around the view, so the bars have to be brought up to date
    // by the next call. 156 of 312 gives 0.5 and 203 of 812 gives 0.25.
    view->GetScrollCtrl()->SetPosition(-156, -203);
    view->UpdateSliderPositionFromScrollCtrl();
    EXPECT_FLOAT_EQ(0.5f, view->GetHSlider()->GetValue01());
    EXPECT_FLOAT_EQ(0.25f, view->GetVSlider()->GetValue01());
}

TEST_F(ScrollViewSuite, TheWheelScrollsVerticallyUnlessAltOrOnlyAHorizontalBar)
{
    // One wheel unit lowers the value by 0.05, from 0.5 to 0.45. Content 188 high fits above the
    // horizontal bar, so there is no vertical bar and the wheel goes sideways with or without Alt.
    const struct
    {
        const char* name;
        int width, height, modifiers;
        float horizontal, vertical;
    } cases[] = {
        {"both bars", 600, 1000, 0, 0.5f, 0.45f},
        {"both bars with Alt", 600, 1000, kModifierAlt, 0.45f, 0.5f},
        {"horizontal only", 600, 188, 0, 0.45f, 0.5f},
        {"horizontal only with Alt", 600, 188, kModifierAlt, 0.45f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtrlScrollView* view = AddView(c.width, c.height);
        // Both bars start in the middle, even one that is not shown, so a change to the wrong bar
        // would be noticed.
        view->GetHSlider()->SetValue01(0.5f);
        view->GetVSlider()->SetValue01(0.5f);
        EXPECT_TRUE(view->OnMouseWheel(SPoint(5, 5), 1.0f, c.modifiers));
        EXPECT_NEAR(c.horizontal, view->GetHSlider()->GetValue01(), 1e-6);
        EXPECT_NEAR(c.vertical, view->GetVSlider()->GetValue01(), 1e-6);
    }
}

TEST_F(ScrollViewSuite, SetRectTakesTheBarsOutAndResizedContentBringsThemBack)
{
    CtrlScrollView* view = AddView(289, 500);
    // The new size leaves 400 - 12 = 388 columns, enough for the content's 289, while its 500 rows
    // exceed 300. SetRect already sizes the port for the vertical bar, but the bar itself stays
    // out until UpdateScrollVisibility runs.
    view->SetRect(SRect(10, 10, 400, 300));
    EXPECT_FALSE(Shown(view, view->GetHSlider()));
    EXPECT_FALSE(Shown(view, view->GetVSlider()));
    EXPECT_EQ("[0 0 388 300]", RectText(view->GetPort()->GetRect())) << "content of 289 x 500 needs only the vertical bar";
    view->UpdateScrollVisibility();
    EXPECT_FALSE(Shown(view, view->GetHSlider()));
    EXPECT_TRUE(Shown(view, view->GetVSlider()));

    Ctrl* content = view->GetScrollCtrl();
    // 800 columns exceed 400 and 200 rows fit in the 288 above the horizontal bar, so the two bars
    // trade places. The resized event is handed to the view directly.
    content->SetRect(SRect(0, 0, 800, 200));
    view->ControlEvent(CtrlEvent::DefaultCtrlEvent(content, CtrlEvent::kResized, 0));
    EXPECT_TRUE(Shown(view, view->GetHSlider()));
    EXPECT_FALSE(Shown(view, view->GetVSlider()));
}

TEST_F(ScrollViewSuite, BarEventsGoOnToTheListenerOnlyWhenForwarded)
{
    CtrlScrollView* view = AddView(600, 1000);
    // Drops whatever building the view may have reported, so the counts below cover the bar's
    // events alone.
    listener.events.clear();
    view->GetVSlider()->SetValueAndSend01(0.25f, SPoint(1, 2), 0);
    EXPECT_TRUE(listener.events.empty());
    view->m_forwardSliderEvents = true;
    view->GetVSlider()->SetValueAndSend01(0.5f, SPoint(1, 2), 0);
    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kCtrlValCh, listener.events[0].id);
    // The listener sees the view as the source, not the bar inside it.
    EXPECT_EQ(view, listener.events[0].source);
    // The content's own events stop at the view.
    view->ControlEvent(CtrlEvent::DefaultCtrlEvent(view->GetScrollCtrl(), CtrlEvent::kCtrlValCh, 0));
    EXPECT_EQ(1u, listener.events.size());
}

TEST_F(ScrollViewSuite, AClickOffTheKnobPagesAtOnceThenAfterTheDelayThenRepeatedly)
{
    CtrlScrollView* view = AddView(288, 5000);
    CtrlScrollViewSlider* bar = view->GetVSlider();
    bar->m_dragAnywhere = false;
    // A page is 95 percent of the visible share: 0.95 * 0.04 = 0.038. With 5000 - 200 = 4800 rows
    // of travel that is 182.4, cut to 182 rows.
    const float page = 0.95f * (200.0f / 5000.0f);
    bar->OnMouseLButtonDown(SPoint(6, 190), 0);
    EXPECT_FLOAT_EQ(page, bar->GetValue01());
    EXPECT_EQ(bar, Ctrl::ModalCtrl());
    EXPECT_EQ(-static_cast<int>(4800.0f * page), view->GetScrollCtrlPosition().m_y);
    std::vector<int> pages;
    float last = bar->GetValue01();
    for (int pass = 1; pass <= 21; ++pass) {
        Pass();
        if (bar->GetValue01() != last)
            pages.push_back(pass);
        last = bar->GetValue01();
    }
    // Pass 13 is where a 500 ms delay runs out. A 50 ms repeat started in that pass is first
    // credited in pass 14, which brings it to 40, so it fires in pass 15 with 80. The remainders
    // 30, 20, 10 and 0 then carry passes 16 to 18, and pass 19 is silent.
    EXPECT_EQ((std::vector<int>{13, 15, 16, 17, 18, 20, 21}), pages);
    // Releasing the button must end both the modal hold and the paging timers.
    bar->OnMouseLButtonUp(SPoint(6, 190), 0);
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
    EXPECT_EQ(0, root->TimerCount());

    // Paging stops once the knob reaches the click; above the knob it pages back.
    CtrlScrollView* short_ = AddView(288, 500);
    CtrlScrollViewSlider* near = short_->GetVSlider();
    near->m_dragAnywhere = false;
    // A page is now 0.95 * 200 / 500 = 0.38, so the value goes 0.38, 0.76 and then stops at 1
    // instead of 1.14. Thirty passes leave ample time for both repeats after the delay.
    near->OnMouseLButtonDown(SPoint(6, 180), 0);
    for (int pass = 0; pass < 30; ++pass)
        Pass();
    EXPECT_FLOAT_EQ(1.0f, near->GetValue01());
    near->OnMouseLButtonUp(SPoint(6, 180), 0);
    // No pass runs before the release, so this is the single immediate page back, from 1 to 0.62.
    near->OnMouseLButtonDown(SPoint(6, 5), 0);
    EXPECT_NEAR(1.0f - 0.95f * 0.4f, near->GetValue01(), 1e-6);
    near->OnMouseLButtonUp(SPoint(6, 5), 0);
}

TEST_F(ScrollViewSuite, AForcedBarOverContentThatFitsTakesTheValueZero)
{
    auto style = Make<CtrlScrollViewStyle>();
    style->SetFlags(CtrlScrollViewStyle::kAlwaysShowHSlider | CtrlScrollViewStyle::kAlwaysShowVSlider);
    CtrlScrollView* view = AddView(100, 50, style.Get());
    EXPECT_TRUE(Shown(view, view->GetHSlider()));
    EXPECT_TRUE(Shown(view, view->GetVSlider()));
    // Content of 100 x 50 is smaller than the port, so there is no travel to divide by. Position
    // and values must stay at 0, whether they come from setting the position or from reading the
    // content back.
    view->SetScrollCtrlPosition(SPoint(-20, -20));
    EXPECT_EQ(SPoint(0, 0), view->GetScrollCtrlPosition());
    EXPECT_EQ(0.0f, view->GetHSlider()->GetValue01());
    EXPECT_EQ(0.0f, view->GetVSlider()->GetValue01());
    view->UpdateSliderPositionFromScrollCtrl();
    EXPECT_EQ(0.0f, view->GetVSlider()->GetValue01());

    // Content of 1000 x 1000 would call for both bars, so the hide flags have to win over the
    // size.
    auto hidden = Make<CtrlScrollViewStyle>();
    hidden->SetFlags(CtrlScrollViewStyle::kAlwaysHideHSlider | CtrlScrollViewStyle::kAlwaysHideVSlider);
    CtrlScrollView* none = AddView(1000, 1000, hidden.Get());
    EXPECT_FALSE(Shown(none, none->GetHSlider()));
    EXPECT_FALSE(Shown(none, none->GetVSlider()));
}

TEST_F(ScrollViewSuite, AnAutomaticScrollReachesTheBottomAndJumpsBackToTheTop)
{
    auto* view = AddView<CtrlAutoScrollView>(288, 1200);
    view->StartAnimation(100.0f, 40);
    EXPECT_FALSE(view->GetVSlider()->IsVisible());
    const float step = 1.0f / 100.0f;
    // Added up step by step like the view's own position, so that both carry the same float
    // rounding; tick * step could differ in the last digits.
    float sum = 0.0f;
    for (int tick = 1; tick <= 100; ++tick) {
        sum += step;
        // The ticks are delivered by hand with the view's id, and no GUI pass runs in between to
        // add more.
        view->OnTimer(view->GetID());
    }
    // The expectations below need 100 rounded steps to end just short of 1. Travel is 1200 - 200 =
    // 1000 rows, and cutting the product to an int may lose one, hence the range from -1000 to
    // -999. The next tick then goes past the end and starts again at the top.
    ASSERT_LT(sum, 1.0f);
    EXPECT_FLOAT_EQ(sum, view->GetPosition());
    EXPECT_EQ(-static_cast<int>(1000.0f * sum), view->GetScrollCtrlPosition().m_y);
    EXPECT_GE(view->GetScrollCtrlPosition().m_y, -1000);
    EXPECT_LE(view->GetScrollCtrlPosition().m_y, -999);
    view->OnTimer(view->GetID());
    EXPECT_EQ(0, view->GetScrollCtrlPosition().m_y);
    view->OnTimer(view->GetID() + 1);
    EXPECT_EQ(0.0f, view->GetPosition()) << "other timers are ignored";
    view->StopAnimation();
    EXPECT_EQ(0, root->TimerCount());
}

TEST_F(ScrollViewSuite, TheStyleReadsItsNestedSliderStylesAndWritesNone)
{
    // The name attribute decides which bar a nested style is for. Red for one and green for the
    // other would reveal a mix-up.
    const char* text = "<root><CtrlScrollViewStyle name=\"sv\" alwaysShowVSlider=\"true\">"
                       "<CtrlSliderStyle name=\"HSliderStyle\" colSlider=\"[r:200 g:0 b:0 a:255]\"/>"
                       "<CtrlSliderStyle name=\"VSliderStyle\" colSlider=\"[r:0 g:200 b:0 a:255]\"/>"
                       "</CtrlScrollViewStyle></root>";
    auto style = Make<CtrlScrollViewStyle>();
    EXPECT_EQ(nullptr, style->m_hSliderStyle);
    ReadStyle(*style, text);
    EXPECT_TRUE(style->HasFlag(CtrlScrollViewStyle::kAlwaysShowVSlider));
    ASSERT_NE(nullptr, style->m_hSliderStyle);
    ASSERT_NE(nullptr, style->m_vSliderStyle);
    EXPECT_EQ(200, style->m_hSliderStyle->m_colSlider.iRed());
    EXPECT_EQ(200, style->m_vSliderStyle->m_colSlider.iGreen());

    // The bars take their nested styles at construction, before any Init.
    auto view = Make<CtrlScrollView>(style.Get());
    EXPECT_EQ(style->m_hSliderStyle, view->GetHSlider()->GetStyle());
    EXPECT_EQ(style->m_vSliderStyle, view->GetVSlider()->GetStyle());

    // The view style's own flag is written but the nested styles are not, so reading this text
    // back would not restore them.
    const std::string written = WriteStyle(*style);
    EXPECT_EQ(std::string::npos, written.find("CtrlSliderStyle")) << written;
    EXPECT_NE(std::string::npos, written.find("alwaysShowVSlider=\"true\"")) << written;
}

} // namespace scrollviewtest
