/*
 * Checks the plain geometry values (points, sizes, rectangles), their text forms, and the
 * reference-counted objects that wrap them together with the two range classes. The value tests
 * fix the edge rules: which tests of containment include the far edges, what counts as empty, and
 * which operations hold sizes at zero. The text tests write into fixed buffers and parse back,
 * with attention to what a failure leaves behind. The object tests cover equality, copying,
 * descriptions and creation by class name; objects made there with new or by a factory must be
 * released by the test.
 */
#include "VFoundation/VGeometry.h"
#include "VFoundation/VRange.h"
#include "VFoundation/VString.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace GeometryTests_ {

using brontel::test::DecimalCommaLocale;

namespace {

// Comparing rectangles as text makes a failed check print both sets of numbers, in the order x, y,
// width, height.
std::string Text(const SRect& r)
{
    return "(" + std::to_string(r.m_origin.m_x) + ", " + std::to_string(r.m_origin.m_y) + ", " +
           std::to_string(r.m_size.m_width) + ", " + std::to_string(r.m_size.m_height) + ")";
}

// Copies the text out before the local VString is destroyed.
std::string Describe(const VObject& object)
{
    VString text;
    object.GetDescription(text);
    return text.Buffer();
}

// Compares an object with a fresh one of the class made from the arguments.
template <class T, class... Args>
bool EqualsNew(const VObject& object, Args... args)
{
    // A local object, so there is no reference to release. The arguments go to the constructor in
    // its own order.
    const T other(args...);
    return object.IsEqual(&other);
}

} // namespace

// ---- SPoint

TEST(GeometryPoint, ArithmeticAndComparisonAreCoordinateWise)
{
    SPoint a(3, -4);
    const SPoint b(10, 20);
    EXPECT_EQ(SPoint(13, 16), a + b);
    EXPECT_EQ(SPoint(-7, -24), a - b);
    a += b;
    EXPECT_EQ(SPoint(13, 16), a);
    // Works on the result of the line before: (13, 16) less (13, 0) leaves (0, 16).
    a -= SPoint(13, 0);
    EXPECT_EQ(SPoint(0, 16), a);
    // Each of the two pairs differs in one coordinate only, so a comparison that looked at just x
    // or just y would fail one of them.
    EXPECT_TRUE(SPoint(1, 2) != SPoint(1, 3));
    EXPECT_TRUE(SPoint(1, 2) != SPoint(0, 2));
    EXPECT_FALSE(SPoint(1, 2) != SPoint(1, 2));
    EXPECT_EQ(SPoint(0, 0), SPoint::ms_origin);
    EXPECT_EQ(SPoint(0, 0), SPoint());
}

TEST(GeometryPoint, DistanceIsEuclidean)
{
    // A 3-4-5 triangle, here and, with negative differences, on the next line: from (1, 1) to (-2,
    // -3) is -3 across and -4 down.
    EXPECT_FLOAT_EQ(5.0f, SPoint(0, 0).DistanceFrom(SPoint(3, 4)));
    EXPECT_FLOAT_EQ(5.0f, SPoint(1, 1).DistanceFrom(SPoint(-2, -3)));
    EXPECT_FLOAT_EQ(0.0f, SPoint(7, 7).DistanceFrom(SPoint(7, 7)));
    // Far-apart points give their true distance rather than a wrapped square.
    EXPECT_FLOAT_EQ(4.0e9f, SPoint(-2000000000, 0).DistanceFrom(SPoint(2000000000, 0)));
}

TEST(GeometryPoint, IsInRectIncludesAllFourEdges)
{
    struct Case {
        SPoint point;
        bool inside;
    };
    // Both the near and the far edges count as inside: with x 0 and width 10, the values 0 to 10
    // pass and 11 does not.
    const Case cases[] = {
        {{0, 0}, true},   {{10, 10}, true},  {{10, 5}, true},  {{5, 10}, true},
        {{11, 5}, false}, {{-1, 0}, false},  {{5, 11}, false}, {{5, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, c.point.IsInRect(0, 0, 10, 10)) << c.point.m_x << "," << c.point.m_y;
    // The far edge is INT32_MAX + 4, which does not fit in 32 bits. If it wrapped to a negative
    // number, the point would seem to lie beyond it.
    EXPECT_TRUE(SPoint(INT32_MAX, 0).IsInRect(INT32_MAX - 1, 0, 5, 0)) << "the far edge must not wrap";
}

// ---- SRect

TEST(GeometryRect, EdgesMidpointsAndEmptiness)
{
    // Right is 2 + 10 = 12 and Bottom 3 + 20 = 23; the middle is 2 + 5 = 7 across and 3 + 10 = 13
    // down.
    const SRect r(2, 3, 10, 20);
    EXPECT_EQ(12, r.Right());
    EXPECT_EQ(23, r.Bottom());
    EXPECT_EQ(7, r.MidX());
    EXPECT_EQ(13, r.MidY());
    EXPECT_EQ(SPoint(7, 13), r.CenterPoint());
    // Plain integer division would not do here, as it rounds toward zero: -3 / 2 is -1 in C++,
    // while -2 is expected. In the same way a height of -1 halves to -1, not to 0.
    EXPECT_EQ(-2, SRect(0, 0, -3, 0).MidX()) << "halving rounds toward minus infinity";
    EXPECT_EQ(-1, SRect(0, 0, 0, -1).MidY());

    // Empty means that width and height are both 0. It does not mean "has no area": a rectangle of
    // 0 by 10 is not empty, nor is one with a negative side.
    EXPECT_TRUE(SRect(5, 5, 0, 0).IsEmpty()) << "position does not matter";
    EXPECT_FALSE(SRect(5, 5, 0, 10).IsEmpty()) << "one zero side is not empty";
    EXPECT_FALSE(SRect(0, 0, -1, 0).IsEmpty());
    EXPECT_TRUE(SRect::ms_emptyRect.IsEmpty());
    EXPECT_EQ(SRect(0, 0, 0, 0), SRect::ms_emptyRect);

    EXPECT_EQ(SRect(1, 2, 3, 4), SRect(SPoint(1, 2), SSize(3, 4)));
    EXPECT_TRUE(SRect(1, 2, 3, 4) != SRect(1, 2, 3, 5));
    SRect set;
    set.SetRect(4, 3, 2, 1);
    EXPECT_EQ(SRect(4, 3, 2, 1), set);
}

TEST(GeometryRect, SetRightAndResizeNeverGoBelowZero)
{
    SRect r(10, 0, 5, 5);
    // The left edge stays and the width follows: 25 - 10 = 15. A right edge at 3 would give 3 - 10
    // = -7, which is held at 0.
    r.SetRight(25);
    EXPECT_EQ(SRect(10, 0, 15, 5), r);
    r.SetRight(10);
    EXPECT_EQ(0, r.m_size.m_width) << "r == x";
    r.SetRight(3);
    EXPECT_EQ(0, r.m_size.m_width) << "r left of x";

    SRect s(0, 0, 10, 10);
    // The arguments are added to the size. The width 10 - 15 is held at 0 and the height becomes
    // 15. The calls below continue from there, so the amount cut off is not remembered: adding 4
    // gives a width of 4, not -1.
    s.Resize(-15, 5);
    EXPECT_EQ(SRect(0, 0, 0, 15), s);
    s.Resize(4, -15);
    EXPECT_EQ(SRect(0, 0, 4, 0), s);
    s.Resize(-4, 0);
    EXPECT_EQ(SRect(0, 0, 0, 0), s);
}

TEST(GeometryRect, ContainsPointIsHalfOpen)
{
    const SRect r(0, 0, 10, 10);
    struct Case {
        int x, y;
        bool inside;
    };
    // The left and top edges belong to the rectangle, the right and bottom ones do not: with x 0
    // and width 10, 9 is inside and 10 is outside. Rectangles laid side by side therefore do not
    // share a point.
    const Case cases[] = {
        {0, 0, true},    {9, 9, true},    {10, 5, false}, {5, 10, false},
        {-1, 5, false},  {5, -1, false},  {10, 10, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.inside, r.ContainsPoint(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(c.inside, r.ContainsPoint(SPoint(c.x, c.y))) << c.x << "," << c.y;
    }
    // The same point that ContainsPoint rejects lies in the closed rectangle.
    EXPECT_FALSE(r.ContainsPoint(10, 5));
    EXPECT_TRUE(SPoint(10, 5).IsInRect(0, 0, 10, 10));
    EXPECT_FALSE(SRect(0, 0, 0, 0).ContainsPoint(0, 0)) << "an empty rectangle holds no point";
}

TEST(GeometryRect, ContainsRectAllowsCoincidentEdges)
{
    const SRect r(0, 0, 10, 10);
    struct Case {
        SRect other;
        bool contained;
    };
    // The far edges are compared with equality allowed: 2 + 8 = 10 still fits, 2 + 9 = 11 does
    // not. A rectangle of size zero at (10, 10) counts as contained, although ContainsPoint
    // rejects that same corner.
    const Case cases[] = {
        {{0, 0, 10, 10}, true}, {{2, 2, 8, 8}, true},   {{2, 2, 9, 8}, false}, {{-1, 0, 5, 5}, false},
        {{0, 0, 0, 0}, true},   {{10, 10, 0, 0}, true}, {{5, 5, 5, 6}, false}, {{0, -1, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.contained, r.ContainsRect(c.other)) << Text(c.other);
}

// A pair of rectangles with the expected answers. The flag stands apart from the intersection,
// because two rectangles can intersect and still have an all-zero intersection.
struct RectPairCase {
    SRect a;
    SRect b;
    bool intersects;
    SRect intersection;
    SRect unionRect;
};

// Holds no state; it only ties the test below to the rows of the table, and the test runs once for
// each row.
class GeometryRectPair : public ::testing::TestWithParam<RectPairCase>
{
};

TEST_P(GeometryRectPair, IntersectsIntersectionAndUnion)
{
    const RectPairCase& c = GetParam();
    EXPECT_EQ(c.intersects, c.a.RectIntersectsRect(c.b));
    EXPECT_EQ(c.intersects, c.b.RectIntersectsRect(c.a)) << "symmetric";
    // The form that takes origin and size separately must agree with the one that takes a
    // rectangle.
    EXPECT_EQ(c.intersects, c.a.RectIntersectsRect(c.b.m_origin, c.b.m_size));

    EXPECT_EQ(Text(c.intersection), Text(c.a.IntersectionWithRect(c.b)));
    EXPECT_EQ(Text(c.intersection), Text(c.b.IntersectionWithRect(c.a)));
    // Filled with 99 first, so a call that left the result alone when nothing is shared would be
    // noticed.
    SRect result(99, 99, 99, 99);
    c.a.IntersectionWithRect(c.b, result);
    EXPECT_EQ(Text(c.intersection), Text(result));

    EXPECT_EQ(Text(c.unionRect), Text(c.a.UnionWithRect(c.b)));
    EXPECT_EQ(Text(c.unionRect), Text(c.b.UnionWithRect(c.a)));
}

// Where no area is shared, the intersection is all zeros and does not keep the place of contact:
// for an edge shared at x 10 it is (0, 0, 0, 0), not (10, 0, 0, 5). A union runs from the smallest
// origin to the largest far edge, so a gap is covered too: 11 + 5 gives a width of 16. In the last
// row the largest far edge is -3, left of the origin 0, so the side is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, GeometryRectPair,
    ::testing::Values(
        // Touching edges intersect, yet share no area.
        RectPairCase{{0, 0, 10, 10}, {10, 0, 5, 5}, true, {0, 0, 0, 0}, {0, 0, 15, 10}},
        RectPairCase{{0, 0, 10, 10}, {0, 10, 10, 5}, true, {0, 0, 0, 0}, {0, 0, 10, 15}},
        RectPairCase{{0, 0, 10, 10}, {-5, -5, 5, 5}, true, {0, 0, 0, 0}, {-5, -5, 15, 15}},
        RectPairCase{{0, 0, 10, 10}, {11, 0, 5, 5}, false, {0, 0, 0, 0}, {0, 0, 16, 10}},
        RectPairCase{{0, 0, 10, 10}, {20, 20, 5, 5}, false, {0, 0, 0, 0}, {0, 0, 25, 25}},
        RectPairCase{{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}, {0, 0, 15, 15}},
        RectPairCase{{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, {0, 0, 10, 10}},
        RectPairCase{{0, 0, 10, 10}, {-5, -5, 10, 10}, true, {0, 0, 5, 5}, {-5, -5, 15, 15}},
        // An empty rectangle counts by its position in a union.
        RectPairCase{{0, 0, 10, 10}, {30, 40, 0, 0}, false, {0, 0, 0, 0}, {0, 0, 30, 40}},
        RectPairCase{{5, 5, 0, 0}, {10, 10, 0, 0}, false, {0, 0, 0, 0}, {5, 5, 5, 5}},
        // Negative sizes: the union's sides are clamped at 0.
        RectPairCase{{0, 0, -5, -5}, {0, 0, -3, -3}, false, {0, 0, 0, 0}, {0, 0, 0, 0}}));

TEST(GeometryRect, InsetMovesEveryEdgeWithoutClamping)
{
    const SRect r(0, 0, 10, 10);
    SRect result;
    // The origin moves by the amount and the size shrinks by twice that: 10 - 4 = 6 and 10 - 6 =
    // 4. Negative amounts let the rectangle grow.
    r.InsetRect(2, 3, result);
    EXPECT_EQ(SRect(2, 3, 6, 4), result);
    r.InsetRect(-1, -1, result);
    EXPECT_EQ(SRect(-1, -1, 12, 12), result);
    // 10 - 12 leaves a width of -2. Unlike SetRight and Resize, this does not stop at 0, so
    // callers have to expect negative sizes.
    r.InsetRect(6, 0, result);
    EXPECT_EQ(SRect(6, 0, -2, 10), result);
}

// ---- Text forms

TEST(GeometryText, PointAndRectTextNeedRoomForTheTerminator)
{
    char buffer[64];
    // Old text in the buffer shows that a failed call replaces it with an empty string and does
    // not leave part of the number behind.
    std::strcpy(buffer, "junk");
    EXPECT_FALSE(SPoint(100, 200).PointToString(buffer, 8));
    EXPECT_STREQ("", buffer);
    std::strcpy(buffer, "junk");
    EXPECT_FALSE(SPoint(100, 200).PointToString(buffer, 13)) << "13 characters need 14 bytes";
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(SPoint(100, 200).PointToString(buffer, 14));
    EXPECT_STREQ("[x:100 y:200]", buffer);
    EXPECT_FALSE(SPoint(1, 2).PointToString(nullptr, 10));
    // With a size of 0 or less there is no room even for the terminator, so the buffer must not be
    // touched at all.
    std::strcpy(buffer, "keep");
    EXPECT_FALSE(SPoint(1, 2).PointToString(buffer, 0));
    EXPECT_FALSE(SPoint(1, 2).PointToString(buffer, -5));
    EXPECT_STREQ("keep", buffer);

    EXPECT_TRUE(SRect(-1, 2, 30, 4).RectToString(buffer, sizeof(buffer)));
    EXPECT_STREQ("[x:-1 y:2 w:30 h:4]", buffer);
    // The text has 19 characters, so 19 bytes are one too few and 20 are just enough.
    EXPECT_FALSE(SRect(-1, 2, 30, 4).RectToString(buffer, 19));
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(SRect(-1, 2, 30, 4).RectToString(buffer, 20));
    EXPECT_FALSE(SRect().RectToString(nullptr, 64));
}

TEST(GeometryText, PointFromString)
{
    struct Case {
        const char* text;
        bool ok;
        int x, y;
    };
    // The letters are free and the separator may be ':' or '=', but it must be the same for both
    // numbers, and the closing bracket must match the opening one. Spaces before the text and
    // between the numbers are optional, and whatever follows the closing bracket is ignored.
    const Case cases[] = {
        {"[x:10 y:-20]", true, 10, -20},
        {"(a=1 b=2)", true, 1, 2},
        {"{x:1y:2} rest", true, 1, 2},
        {"   [x:+5 y:6]", true, 5, 6},
        {"[ x:5  y:6 ]", true, 5, 6},
        {"[x:7 y:8]]]", true, 7, 8},
        {"[x: 10 y:20]", false, 0, 0}, // the number must follow the separator
        {"[x:1 y=2]", false, 0, 0},    // the separators differ
        {"[x:1 y:2)", false, 0, 0},    // brackets do not match
        {"<x:1 y:2>", false, 0, 0},
        {"x:1 y:2", false, 0, 0},
        {"[x:1", false, 0, 0},
        {"[x:1 y:2", false, 0, 0},
        {"[x", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at 77, so the expected (0, 0) shows that a text that cannot be read resets the
        // point, even where the first number was good, as in "[x:1 y:2)". A null text behaves
        // differently, see below.
        SPoint p(77, 77);
        EXPECT_EQ(c.ok, p.PointFromString(c.text)) << c.text;
        EXPECT_EQ(SPoint(c.x, c.y), p) << c.text;
    }
    SPoint kept(77, 77);
    EXPECT_FALSE(kept.PointFromString(nullptr));
    EXPECT_EQ(SPoint(77, 77), kept) << "null leaves the point unchanged";
}

TEST(GeometryText, RectFromString)
{
    struct Case {
        const char* text;
        bool ok;
        SRect rect;
    };
    // The rules for points apply to four numbers. A negative origin is accepted, while a negative
    // width or height makes the whole text fail.
    const Case cases[] = {
        {"[x:1 y:2 w:3 h:4]", true, {1, 2, 3, 4}},
        {"[x:+1 y:2 w:3 h:4]", true, {1, 2, 3, 4}},
        {"(a=-1 b=-2 c=0 d=0) tail", true, {-1, -2, 0, 0}},
        {"[x:1 y:2 w:-3 h:4]", false, {0, 0, 0, 0}}, // negative sizes are refused
        {"[x:1 y:2 w:3 h:-4]", false, {0, 0, 0, 0}},
        {"[x:1 y:2 w:3]", false, {0, 0, 0, 0}},
        {"[x:1 y:2 w=3 h:4]", false, {0, 0, 0, 0}},
        {"{x:1 y:2 w:3 h:4]", false, {0, 0, 0, 0}},
        {"", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A failure clears all four numbers, including those already read before the bad one.
        SRect r(9, 9, 9, 9);
        EXPECT_EQ(c.ok, r.RectFromString(c.text)) << c.text;
        EXPECT_EQ(Text(c.rect), Text(r)) << c.text;
    }
    // This differs from PointFromString, which leaves its point alone when the text is null.
    SRect r(9, 9, 9, 9);
    EXPECT_FALSE(r.RectFromString(nullptr));
    EXPECT_EQ(SRect(0, 0, 0, 0), r) << "null clears the rectangle";
}

TEST(GeometryText, WrittenTextReadsBack)
{
    // The extreme values give the longest numbers, up to 11 characters with the sign. Four of
    // those with labels, spaces and brackets come to 57 characters, so 64 bytes are enough for
    // both forms.
    const SPoint points[] = {{0, 0}, {-1, 1}, {INT32_MIN, INT32_MAX}, {123456, -654321}};
    for (const SPoint& p : points) {
        char buffer[64];
        ASSERT_TRUE(p.PointToString(buffer, sizeof(buffer)));
        SPoint back(5, 5);
        EXPECT_TRUE(back.PointFromString(buffer)) << buffer;
        EXPECT_EQ(p, back) << buffer;
    }
    // The sizes are zero or positive on purpose, because RectFromString refuses negative ones and
    // such text would not read back.
    const SRect rects[] = {{0, 0, 0, 0}, {-5, -6, 7, 8}, {INT32_MIN, INT32_MAX, INT32_MAX, 0}};
    for (const SRect& r : rects) {
        char buffer[64];
        ASSERT_TRUE(r.RectToString(buffer, sizeof(buffer)));
        SRect back;
        EXPECT_TRUE(back.RectFromString(buffer)) << buffer;
        EXPECT_EQ(r, back) << buffer;
    }
}

// ---- Object forms

TEST(GeometryObjects, PointListTextReadsWholeNonNegativeNumbers)
{
    struct Case {
        const char* text;
        int x, y;
    };
    // This form is more lenient than the bracketed one: it reports no failure. A negative, missing
    // or unreadable number becomes 0 without spoiling the other, so "abc,5" gives (0, 5), and a
    // third number is ignored.
    const Case cases[] = {
        {"12,34", 12, 34}, {"-5,7", 0, 7}, {"7", 7, 0},       {"", 0, 0},
        {"1,2,3", 1, 2},   {" 3, 4", 3, 4}, {"8,-9", 8, 0},   {"abc,5", 0, 5},
    };
    for (const Case& c : cases) {
        VPoint p(99, 99);
        p.SetPointFromString(VString(c.text));
        EXPECT_EQ(SPoint(c.x, c.y), p.GetPoint()) << c.text;
    }

    // Writing keeps the sign that reading drops: "-3,4" read back by SetPointFromString would give
    // x as 0.
    VPoint p(-3, 4);
    VString* text = p.GetPointAsString();
    EXPECT_STREQ("-3,4", text->Buffer());
    // The string is new and belongs to the caller, who has to release it.
    EXPECT_EQ(1u, text->RetainCount());
    text->Release();
}

TEST(GeometryObjects, DescriptionsUseTheirOwnFormats)
{
    // The exact text counts, with its differences: VRange has no brackets around its name and two
    // spaces before "length". Times are rounded to four decimals, so 0.123456 becomes 0.1235.
    EXPECT_EQ("[VPoint] x:1 y:-2", Describe(VPoint(1, -2)));
    EXPECT_EQ("[VSize] width:3 height:4", Describe(VSize(3, 4)));
    EXPECT_EQ("[VRect] origin: (1,2) size: (3, 4)", Describe(VRect(1, 2, 3, 4)));
    EXPECT_EQ("VRange location: 5  length: -6", Describe(VRange(5, -6)));
    EXPECT_EQ("[VTimeRange] start:1.5000 duration:0.1235", Describe(VTimeRange(1.5, 0.123456)));
}

TEST(GeometryObjects, TimeRangeDescriptionKeepsAPointInADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    // Without such a locale the check below would pass without showing anything, so the test is
    // reported as skipped.
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_EQ("[VTimeRange] start:1.5000 duration:2.0000", Describe(VTimeRange(1.5, 2.0)));
}

TEST(GeometryObjects, EqualityNeedsTheSameClassAndFields)
{
    EXPECT_TRUE(EqualsNew<VPoint>(VPoint(1, 2), 1, 2));
    VPoint p(1, 2);
    VPoint q(1, 3);
    VSize s(1, 2);
    EXPECT_TRUE(p.IsEqual(&p));
    EXPECT_FALSE(p.IsEqual(&q));
    EXPECT_FALSE(p.IsEqual(&s)) << "same numbers, other class";
    EXPECT_FALSE(p.IsEqual(nullptr));

    EXPECT_TRUE(EqualsNew<VSize>(VSize(3, 4), 3, 4));
    // Swapped values catch a comparison that mixes up the fields.
    EXPECT_FALSE(EqualsNew<VSize>(VSize(3, 4), 4, 3));

    VRect r(1, 2, 3, 4);
    EXPECT_TRUE(EqualsNew<VRect>(r, 1, 2, 3, 4));
    EXPECT_FALSE(EqualsNew<VRect>(r, 1, 2, 3, 5));
    EXPECT_FALSE(EqualsNew<VRect>(r, 0, 2, 3, 4));

    EXPECT_TRUE(EqualsNew<VRange>(VRange(1, 2), 1, 2));
    EXPECT_FALSE(EqualsNew<VRange>(VRange(1, 2), 2, 1));

    EXPECT_TRUE(EqualsNew<VTimeRange>(VTimeRange(0.5, 2.0), 0.5, 2.0));
    // The two zeros differ in their sign bit but compare equal as doubles, so the fields must be
    // compared as numbers and not byte by byte.
    EXPECT_TRUE(EqualsNew<VTimeRange>(VTimeRange(0.0, 1.0), -0.0, 1.0)) << "equal as numbers";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VTimeRange t(nan, 1.0);
    // The object is compared with itself, so a shortcut that returns true for the same pointer
    // would break this rule.
    EXPECT_FALSE(t.IsEqual(&t)) << "NaN is equal to nothing";
}

TEST(GeometryObjects, CopiesAreNewObjectsOfTheClassWithTheSameFields)
{
    const VObject* originals[] = {new VPoint(1, 2), new VSize(3, 4), new VRect(5, 6, 7, 8), new VRange(9, 10),
                                  new VTimeRange(11.5, 12.25)};
    for (const VObject* original : originals) {
        // Counted just before the copy, because other objects of the class may be alive. Only the
        // difference matters: one more after Copy, and back to this number once the copy is
        // released.
        const int alive = original->Class()->LiveCount();
        VObject* copy = original->Copy();
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(original, copy);
        EXPECT_EQ(original->Class(), copy->Class());
        EXPECT_EQ(1u, copy->RetainCount());
        EXPECT_TRUE(original->IsEqual(copy)) << original->ClassName();
        EXPECT_EQ(alive + 1, original->Class()->LiveCount());
        copy->Release();
        EXPECT_EQ(alive, original->Class()->LiveCount());
        // The originals are released as the loop goes, so the array must not be used after it.
        original->Release();
    }

    VRange a(1, 2);
    VRange b(3, 4);
    // Assignment copies the fields and returns the object on the left, which keeps chained
    // assignments working.
    VRange& assigned = (b = a);
    EXPECT_EQ(&b, &assigned);
    EXPECT_EQ(1, b.Location());
    EXPECT_EQ(2, b.Length());

    VRect rect;
    // A plain SRect can be assigned to the object directly, as well as another VRect.
    rect = SRect(1, 2, 3, 4);
    EXPECT_EQ(SRect(1, 2, 3, 4), rect.GetRect());
    VRect other(9, 9, 9, 9);
    other = rect;
    EXPECT_EQ(SRect(1, 2, 3, 4), other.GetRect());
}

TEST(GeometryObjects, FactoriesMakeZeroValuesByClassName)
{
    // Called before the lookups by name, so that the test does not depend on an earlier one having
    // used these classes.
    VPoint::TheClass();
    VSize::TheClass();
    VRect::TheClass();
    VRange::TheClass();
    VTimeRange::TheClass();
    // The names and the zero objects below run in parallel: the same index must mean the same
    // class, and the loop's bound of 5 has to change along with them.
    const char* const names[] = {"VPoint", "VSize", "VRect", "VRange", "VTimeRange"};
    const VObject* zeros[] = {new VPoint(0, 0), new VSize(0, 0), new VRect(0, 0, 0, 0), new VRange(0, 0),
                              new VTimeRange(0.0, 0.0)};
    for (int i = 0; i < 5; ++i) {
        VClass* record = VClass::ClassForClassName(names[i]);
        ASSERT_NE(nullptr, record) << names[i];
        EXPECT_EQ(1, record->Version());
        VObject* made = record->NewInstance();
        ASSERT_NE(nullptr, made) << names[i];
        EXPECT_STREQ(names[i], made->ClassName());
        // IsEqual also compares the class, so this confirms both the type and the zero fields of
        // the new object.
        EXPECT_TRUE(zeros[i]->IsEqual(made)) << names[i];
        made->Release();
        zeros[i]->Release();
    }
}

TEST(GeometryObjects, SharedOriginAndEmptyRectExistWithTheirClasses)
{
    // The classes are asked for first, since the shared objects are expected to exist along with
    // them. The test takes no reference to those objects and so releases none.
    VPoint::TheClass();
    VRect::TheClass();
    ASSERT_NE(nullptr, VPoint::Origin());
    ASSERT_NE(nullptr, VRect::EmptyRect());
    EXPECT_EQ(SPoint(0, 0), VPoint::Origin()->GetPoint());
    EXPECT_TRUE(VRect::EmptyRect()->GetRect().IsEmpty());
    EXPECT_EQ(SRect(0, 0, 0, 0), VRect::EmptyRect()->GetRect());
    EXPECT_EQ(VRect::EmptyRect(), VRect::EmptyRect()) << "one shared object";
}

} // namespace GeometryTests_
