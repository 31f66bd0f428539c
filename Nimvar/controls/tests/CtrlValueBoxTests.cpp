// Value boxes: the text shown after Init and after typing (numbers and
// fractions read in the C locale, also under a decimal-comma locale; "nan"
// refused; infinities clamped), integer mode, ranges, drags and the wheel,
// and when the value is sent.

#include "CtrlTestSupport.h"
#include "DecimalCommaLocale.h"

#include "VCtrl/CtrlValueBox.h"

#include <cmath>
#include <limits>

namespace CtrlValueBoxTests_ {

using namespace ctrltest;

namespace {

// Each test gets one root and one listener, shared by the boxes it places. A loop that places a
// box per case therefore takes the box out of the root again, and clears the recorded events where
// it looks at them.
class ValueBoxes : public CtrlSuite
{
protected:
    // The pointer returned is borrowed: the reference from new is dropped after Init, and from
    // then on the box lives through the root, until RemoveChild or the end of the test.
    CtrlValueBox* Place(int extraFlags = 0)
    {
        CtrlTextBoxStyle* defaults = CtrlValueBox::GetDefaultValueBoxStyle();
        // A fresh style repeats the default colours and flags, so extra flags can be added without
        // changing the default style that other boxes use.
        m_style = Make<CtrlTextBoxStyle>(defaults->m_colText, defaults->m_colTextSelected, defaults->m_colBackground,
                                         defaults->m_colBorder, nullptr, nullptr, nullptr, 0,
                                         static_cast<int>(defaults->GetFlags()) | extraFlags);
        CtrlValueBox* box = new CtrlValueBox(m_style.Get());
        box->Init(5, SRect(0, 0, 60, 20), m_root.Get(), &m_listener);
        box->Release();
        return box;
    }
    VObjectRef<TestRoot> m_root = Make<TestRoot>();
    VObjectRef<CtrlTextBoxStyle> m_style;
    RecordingListener m_listener;
};

TEST_F(ValueBoxes, ANewBoxShowsZeroWithThreeDecimals)
{
    VObjectRef<CtrlValueBox> box(new CtrlValueBox(), true);
    EXPECT_EQ(CtrlValueBox::GetDefaultValueBoxStyle(), box->GetStyle());
    EXPECT_EQ(24u, box->GetStyle()->GetFlags());
    // There is no parent and no listener here, so Init must produce the text without either.
    box->Init(1, SRect(0, 0, 60, 20), nullptr, nullptr);
    EXPECT_STREQ("0.000", box->StringValue()->Buffer());
}

// The range is given as passed to SetMinMax, so minimum may be the larger number. The expected
// value is the one after clamping and, in integer mode, after the fraction is dropped.
struct TypedCase
{
    const char* typed;
    double minimum;
    double maximum;
    bool intMode;
    double value;
    const char* shown;
};

// "3/0" and "1e400" both end as infinity and stop at 1. In the reversed range 1 to 0, 5 also
// becomes 1, the larger end, although it is passed as the minimum. Typing "2.9" in integer mode
// gives 2, while SetValue rounds.
const TypedCase kTypedCases[] = {
    {"0.5", 0, 1, false, 0.5, "0.500"},
    {"1/4", 0, 1, false, 0.25, "0.250"},
    {"3/0", 0, 1, false, 1.0, "1.000"},
    {"0/4", 0, 1, false, 0.0, "0.000"},
    {"2", 0, 1, false, 1.0, "1.000"},
    {"-7", 0, 1, false, 0.0, "0.000"},
    {"inf", 0, 1, false, 1.0, "1.000"},
    {"-inf", 0, 1, false, 0.0, "0.000"},
    {"1e400", 0, 1, false, 1.0, "1.000"},
    {"0.75", 1, 0, false, 0.75, "0.750"},
    {"5", 1, 0, false, 1.0, "1.000"},
    {"12", 1, 32, true, 12.0, "12"},
    {"40", 1, 32, true, 32.0, "32"},
    {"2.9", 1, 32, true, 2.0, "2"},
};

TEST_F(ValueBoxes, TypedTextSetsTheValueInTheCLocale)
{
    for (bool comma : {false, true}) {
        // The locale object is made anew in each pass. The first pass undoes it at once; the
        // second skips the table, without failing, if no decimal-comma locale could be set.
        brontel::test::DecimalCommaLocale locale;
        if (!comma)
            locale.Restore();
        else if (!locale.IsActive())
            continue;
        for (const TypedCase& c : kTypedCases) {
            SCOPED_TRACE(std::string(c.typed) + (comma ? " (decimal-comma locale)" : ""));
            CtrlValueBox* box = Place();
            if (c.intMode)
                box->SetIntMode();
            box->SetMinMax(c.minimum, c.maximum);
            // Start away from the expected value so that a change shows.
            box->SetValue(c.value == c.minimum ? c.maximum : c.minimum);
            // True does not mean that the typed number was kept: it is also returned for clamped
            // input and for a refused "nan".
            EXPECT_TRUE(box->SetText(c.typed));
            EXPECT_DOUBLE_EQ(c.value, box->DoubleValue());
            EXPECT_STREQ(c.shown, box->StringValue()->Buffer());
            // The root outlives the loop, so without this the boxes of earlier cases would pile up
            // in it. The pointer must not be used afterwards.
            m_root->RemoveChild(box);
        }
    }
}

TEST_F(ValueBoxes, NanLeavesValueAndTextAsTheyWere)
{
    CtrlValueBox* box = Place();
    box->SetValue(0.5);
    // "NaN/2" goes through the fraction form, where a NaN numerator makes the quotient NaN as
    // well.
    for (const char* typed : {"nan", "-nan", "NaN/2"}) {
        EXPECT_TRUE(box->SetText(typed));
        EXPECT_DOUBLE_EQ(0.5, box->DoubleValue()) << typed;
        EXPECT_STREQ("0.500", box->StringValue()->Buffer()) << typed;
    }
    // The setter has to refuse NaN too: every ordering comparison with NaN is false, so clamping
    // by comparison alone would let it through.
    box->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(0.5, box->DoubleValue());
}

TEST_F(ValueBoxes, IntegerModeRoundsHalfAwayFromZero)
{
    CtrlValueBox* box = Place();
    box->SetIntMode();
    box->SetMinMax(1, 32);
    box->SetValue(32);
    EXPECT_STREQ("32", box->StringValue()->Buffer());
    // The range now reaches below zero, so that rounding can be seen on both sides of it.
    box->SetMinMax(-10, 10);
    // Adding 0.5 and truncating would turn -2.5 into -2, not -3. The last row makes sure that -0.4
    // is shown as "0" and not as "-0".
    const struct
    {
        double value;
        const char* shown;
        int intValue;
    } cases[] = {{2.5, "3", 3}, {-2.5, "-3", -3}, {2.4, "2", 2}, {-0.4, "0", 0}};
    for (const auto& c : cases) {
        box->SetValue(c.value);
        EXPECT_STREQ(c.shown, box->StringValue()->Buffer()) << c.value;
        EXPECT_EQ(c.intValue, box->IntValue()) << c.value;
    }
}

TEST_F(ValueBoxes, RangesAndPositions)
{
    CtrlValueBox* box = Place();
    // Equal ends would leave a range of no width to divide by, so the maximum becomes the minimum
    // plus one, here 6.
    box->SetMinMax(5, 5);
    EXPECT_DOUBLE_EQ(5, box->GetMinimum());
    EXPECT_DOUBLE_EQ(6, box->GetMaximum());
    EXPECT_DOUBLE_EQ(5, box->DoubleValue()) << "the old value is clamped into the new range";
    box->SetValue(5.5);
    // (5.5 - 5) / (6 - 5) = 0.5.
    EXPECT_DOUBLE_EQ(0.5, box->GetPosition());
    box->SetMinMax(10, 0);
    box->SetValue(2.5);
    // The same formula holds with the ends swapped: (2.5 - 10) / (0 - 10) = 0.75.
    EXPECT_DOUBLE_EQ(0.75, box->GetPosition()) << "a reversed range";
    box->SetValue01(1.5);
    // 10 + 1.5 * (0 - 10) = -5, which lies outside the range.
    EXPECT_DOUBLE_EQ(-5, box->DoubleValue()) << "SetValue01 does not clamp";
}

TEST_F(ValueBoxes, DragsAndTheWheelMoveThePosition)
{
    // Negative dy is upwards. 200 pixels cover the whole range, so 100 give 0.5; one wheel unit
    // gives 0.025. Shift divides both by ten.
    const struct
    {
        const char* name;
        int dy;
        float wheel;
        int modifiers;
        double position;
    } cases[] = {
        {"drag up 100", -100, 0, 0, 0.5},
        {"drag up 100 with Shift", -100, 0, kModifierShift, 0.05},
        {"drag up 300 stops at the top", -300, 0, 0, 1.0},
        {"drag down from 0 stays", 50, 0, 0, 0.0},
        {"one wheel unit", 0, 1.0f, 0, 0.025},
        {"one wheel unit with Shift", 0, 1.0f, kModifierShift, 0.0025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_listener.events.clear();
        CtrlValueBox* box = Place(CtrlTextBoxStyle::kDragable);
        if (c.wheel != 0.0f) {
            EXPECT_TRUE(box->OnMouseWheel(SPoint(5, 5), c.wheel, c.modifiers));
        } else {
            // The handlers are called directly, so the point may lie below the box, which is only
            // 20 high. What counts is the distance between press and move.
            box->OnMouseLButtonDown(SPoint(5, 150), c.modifiers);
            // The modal control is static and shared by all controls, so the release has to clear
            // it before the next case starts.
            EXPECT_EQ(box, Ctrl::ModalCtrl());
            box->OnMouseMove(SPoint(5, 150 + c.dy), c.modifiers);
            box->OnMouseLButtonUp(SPoint(5, 150 + c.dy), c.modifiers);
            EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
        }
        EXPECT_NEAR(c.position, box->GetPosition(), 1e-12);
        EXPECT_NEAR(c.position, box->DoubleValue(), 1e-12);
        m_root->RemoveChild(box);
    }
}

TEST_F(ValueBoxes, ValueEventsDuringADragOrOnlyAtTheRelease)
{
    for (bool atRelease : {false, true}) {
        SCOPED_TRACE(atRelease ? "optNoDragSendValue" : "while dragging");
        m_listener.events.clear();
        CtrlValueBox* box =
            Place(CtrlTextBoxStyle::kDragable | (atRelease ? static_cast<int>(CtrlTextBoxStyle::kOptNoDragSendValue) : 0));
        box->OnMouseLButtonDown(SPoint(5, 100), 0);
        for (int y = 90; y >= 50; y -= 10)
            box->OnMouseMove(SPoint(5, y), 0);
        // Copied before the release, so that events sent by the release can be told from those of
        // the drag.
        const std::vector<int32_t> during = m_listener.Ids();
        box->OnMouseLButtonUp(SPoint(5, 50), 0);
        const std::vector<int32_t> ids = m_listener.Ids();
        const int valueEvents = static_cast<int>(std::count(ids.begin(), ids.end(), CtrlEvent::kCtrlValCh));
        if (atRelease) {
            // The press is all the listener hears during the drag; the moves stay silent.
            EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kMouseLBD}, during);
            EXPECT_EQ(1, valueEvents);
            EXPECT_EQ(CtrlEvent::kCtrlValCh, ids.back());
        } else {
            // One event for each of the five moves from 90 to 50, and none added by the release.
            EXPECT_EQ(5, valueEvents);
        }
        // 50 pixels of 200 make 0.25, whichever way the events are sent.
        EXPECT_NEAR(0.25, box->GetPosition(), 1e-12);
        m_root->RemoveChild(box);
    }
}

TEST_F(ValueBoxes, ADisabledOrUndraggableBoxIgnoresDragsAndTheWheel)
{
    CtrlValueBox* fixed = Place();
    fixed->OnMouseLButtonDown(SPoint(5, 100), 0);
    fixed->OnMouseMove(SPoint(5, 0), 0);
    // False reports the wheel as not handled.
    EXPECT_FALSE(fixed->OnMouseWheel(SPoint(5, 5), 1.0f, 0));
    EXPECT_DOUBLE_EQ(0, fixed->DoubleValue());
    // Ends the press on the first box before a second one is placed.
    fixed->OnMouseLButtonUp(SPoint(5, 0), 0);

    CtrlValueBox* disabled = Place(CtrlTextBoxStyle::kDragable);
    disabled->SetEnabled(false);
    // Cleared after disabling, so that only events caused by the input below would count.
    m_listener.events.clear();
    // A disabled box still reports the press as handled, but takes no capture and sends nothing;
    // the wheel is reported as not handled.
    EXPECT_TRUE(disabled->OnMouseLButtonDown(SPoint(5, 100), 0));
    EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
    EXPECT_FALSE(disabled->OnMouseWheel(SPoint(5, 5), 1.0f, 0));
    EXPECT_DOUBLE_EQ(0, disabled->DoubleValue());
    EXPECT_TRUE(m_listener.events.empty());
}

} // namespace

} // namespace CtrlValueBoxTests_
