/*
 * Implements integer points and rectangles as plain values (SPoint, SRect) and wraps them,
 * together with sizes, in VObject classes that can be copied, compared, described and stored.
 * Edges are computed in two ways: Right and Bottom wrap in 32 bits, while the containment,
 * intersection and union code works with 64-bit edges and clamps what it stores. Bracketed text is
 * parsed by one reader into a local array, so a malformed text does not leave half-read
 * coordinates behind. VPoint and VRect each hold a shared static instance from InitializeClass
 * until UninitializeClass.
 */
#include "VFoundation/VGeometry.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VString.h"
#include "VFoundation/VStringTokenizer.h"
#include "VFoundation/VXMLFile.h"

#include "NumberTextSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Coordinates wrap like the 32-bit machine arithmetic they model, without
// the undefined behaviour of signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    // Unsigned addition is defined modulo 2^32, so INT32_MAX plus 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Saturates where WrapAdd would wrap: 3000000000 becomes INT32_MAX, not a negative number.
inline int32_t Clamp32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The exact right edge. With x 2000000000 and width 1000000000 it is 3000000000, where Right()
// wraps to -1294967296 and would make comparisons fail.
inline int64_t Right64(const SRect& r)
{
    return static_cast<int64_t>(r.m_origin.m_x) + r.m_size.m_width;
}

inline int64_t Bottom64(const SRect& r)
{
    return static_cast<int64_t>(r.m_origin.m_y) + r.m_size.m_height;
}

using NumberTextSupport::ReadSaturatedInt32;

// Returns 0 for a character that opens nothing, the end of the text included, which the reader
// takes as a malformed text.
char ClosingBracket(char open)
{
    switch (open) {
    case '(':
        return ')';
    case '{':
        return '}';
    case '[':
        return ']';
    default:
        return 0;
    }
}

// Reads "<open> <label><sep><number> ... <close>" with count numbers, all of
// one separator. Text after the closing bracket is ignored.
bool ReadBracketedNumbers(const char* text, int32_t* values, int count)
{
    // Trace of "[x:10 y:-5]": '[' sets the close to ']', 'x' is skipped as a label, ':' becomes
    // the separator and 10 is stored; then 'y' is skipped, ':' matches, -5 is stored and ']' ends
    // it. Labels may be any character, so "(a=1 b=2)" reads as well, while "[x:1 y=2]" fails on
    // its second separator.
    const char* p = text;
    while (*p == ' ')
        ++p;
    const char close = ClosingBracket(*p);
    if (close == 0)
        return false;
    ++p;
    char separator = 0;
    for (int i = 0; i < count; ++i) {
        while (*p == ' ')
            ++p;
        if (*p == 0) // the label
            return false;
        ++p;
        if (*p == 0)
            return false;
        if (i == 0)
            separator = *p;
        else if (*p != separator)
            return false;
        ++p;
        // The call does not move p, so the sign and digits are stepped over by hand below. A
        // number too large for 32 bits is thus still skipped to its last digit.
        values[i] = ReadSaturatedInt32(p);
        if (*p == '+' || *p == '-')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    while (*p == ' ')
        ++p;
    return *p == close;
}

// Formats into the caller's buffer; on overflow the buffer holds the empty text.
bool FormatInto(char* buffer, int size, int n)
{
    // n is the length snprintf needed without the terminator, so n equal to size is already too
    // long. "[x:1 y:2]" has 9 characters: it fits a buffer of 10 and fails in one of 9.
    if (n < 0 || n >= size) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

const char* NameOrNil(const VObject& object)
{
    const char* name = object.ClassName();
    return name != nullptr ? name : "<nil>";
}

} // namespace

// ---- SPoint

const SPoint SPoint::ms_origin;

SPoint SPoint::operator+(const SPoint& other) const
{
    return SPoint(WrapAdd(m_x, other.m_x), WrapAdd(m_y, other.m_y));
}

SPoint SPoint::operator-(const SPoint& other) const
{
    return SPoint(WrapSub(m_x, other.m_x), WrapSub(m_y, other.m_y));
}

SPoint& SPoint::operator+=(const SPoint& other)
{
    *this = *this + other;
    return *this;
}

SPoint& SPoint::operator-=(const SPoint& other)
{
    *this = *this - other;
    return *this;
}

// For (0,0) and (3,4) the result is 5. The sum of squares is formed in double, and the result is
// narrowed to float at the end.
float SPoint::DistanceFrom(const SPoint& other) const
{
    // Wide enough that far-apart points do not wrap to a meaningless distance.
    const double dx = static_cast<double>(static_cast<int64_t>(m_x) - other.m_x);
    const double dy = static_cast<double>(static_cast<int64_t>(m_y) - other.m_y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// All four edges count as inside: with x 0 and width 10, a point at 10 is in. SRect::ContainsPoint
// leaves the right and bottom edges out.
bool SPoint::IsInRect(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    return x <= m_x && m_x <= static_cast<int64_t>(x) + width && y <= m_y && m_y <= static_cast<int64_t>(y) + height;
}

bool SPoint::PointToString(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return false;
    return FormatInto(buffer, size, std::snprintf(buffer, static_cast<size_t>(size), "[x:%d y:%d]", m_x, m_y));
}

bool SPoint::PointFromString(const char* text)
{
    // A null text leaves the point as it was, whereas a malformed one sets it to (0,0).
    if (text == nullptr)
        return false;
    int32_t values[2] = {0, 0};
    if (!ReadBracketedNumbers(text, values, 2)) {
        m_x = 0;
        m_y = 0;
        return false;
    }
    m_x = values[0];
    m_y = values[1];
    return true;
}

// ---- SRect

const SRect SRect::ms_emptyRect;

void SRect::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_origin.m_x = x;
    m_origin.m_y = y;
    m_size.m_width = width;
    m_size.m_height = height;
}

int32_t SRect::Right() const
{
    return WrapAdd(m_origin.m_x, m_size.m_width);
}

int32_t SRect::Bottom() const
{
    return WrapAdd(m_origin.m_y, m_size.m_height);
}

// The shift drops the half: x 10 and width 5 give 12.
int32_t SRect::MidX() const
{
    return WrapAdd(m_origin.m_x, m_size.m_width >> 1);
}

int32_t SRect::MidY() const
{
    return WrapAdd(m_origin.m_y, m_size.m_height >> 1);
}

// Keeps the origin and changes the width. With the origin at 10, a right edge of 25 gives width
// 15, and one of 5 gives width 0, not -5.
void SRect::SetRight(int32_t r)
{
    m_size.m_width = r > m_origin.m_x ? Clamp32(static_cast<int64_t>(r) - m_origin.m_x) : 0;
}

// Takes differences, not new sizes: 10 by 10 changed by (-15, 5) becomes 0 by 15.
void SRect::Resize(int32_t dw, int32_t dh)
{
    const int64_t width = static_cast<int64_t>(m_size.m_width) + dw;
    const int64_t height = static_cast<int64_t>(m_size.m_height) + dh;
    m_size.m_width = width > 0 ? Clamp32(width) : 0;
    m_size.m_height = height > 0 ? Clamp32(height) : 0;
}

// Left and top edges are inside, right and bottom are not, so a point on the border between two
// adjoining rectangles belongs to one of them. A zero width or height contains no point.
bool SRect::ContainsPoint(int32_t x, int32_t y) const
{
    return m_origin.m_x <= x && x < Right64(*this) && m_origin.m_y <= y && y < Bottom64(*this);
}

// Shared edges are allowed, so a rectangle contains itself.
bool SRect::ContainsRect(const SRect& other) const
{
    return other.m_origin.m_x >= m_origin.m_x && Right64(other) <= Right64(*this) &&
           other.m_origin.m_y >= m_origin.m_y && Bottom64(other) <= Bottom64(*this);
}

// Touching is enough: x ranges 0 to 10 and 10 to 20 intersect here, although IntersectionWithRect
// gives the empty rectangle for them.
bool SRect::RectIntersectsRect(const SRect& other) const
{
    return Right64(other) >= m_origin.m_x && Right64(*this) >= other.m_origin.m_x &&
           Bottom64(other) >= m_origin.m_y && Bottom64(*this) >= other.m_origin.m_y;
}

bool SRect::RectIntersectsRect(const SPoint& origin, const SSize& size) const
{
    return RectIntersectsRect(SRect(origin, size));
}

// Takes the larger origin and the smaller far edge. (0,0,10,10) and (5,5,10,10) give x 5, right 10
// and width 5, and the same vertically, so (5,5,5,5). The result is written after the last read,
// so it may be one of the two inputs.
void SRect::IntersectionWithRect(const SRect& other, SRect& result) const
{
    const int64_t x = m_origin.m_x > other.m_origin.m_x ? m_origin.m_x : other.m_origin.m_x;
    const int64_t y = m_origin.m_y > other.m_origin.m_y ? m_origin.m_y : other.m_origin.m_y;
    const int64_t right = Right64(*this) < Right64(other) ? Right64(*this) : Right64(other);
    const int64_t width = right - x;
    int64_t height = 0;
    if (width > 0) {
        const int64_t bottom = Bottom64(*this) < Bottom64(other) ? Bottom64(*this) : Bottom64(other);
        height = bottom - y;
    }
    if (width > 0 && height > 0)
        result.SetRect(static_cast<int32_t>(x), static_cast<int32_t>(y), Clamp32(width), Clamp32(height));
    else
        result.SetRect(0, 0, 0, 0);
}

SRect SRect::IntersectionWithRect(const SRect& other) const
{
    SRect result;
    IntersectionWithRect(other, result);
    return result;
}

// An empty rectangle is not ignored: (0,0,0,0) joined with (10,10,5,5) gives (0,0,15,15).
// Rectangles far apart can span more than 32 bits, in which case the size is clamped.
SRect SRect::UnionWithRect(const SRect& other) const
{
    const int32_t x = m_origin.m_x < other.m_origin.m_x ? m_origin.m_x : other.m_origin.m_x;
    const int32_t y = m_origin.m_y < other.m_origin.m_y ? m_origin.m_y : other.m_origin.m_y;
    const int64_t right = Right64(*this) > Right64(other) ? Right64(*this) : Right64(other);
    const int64_t bottom = Bottom64(*this) > Bottom64(other) ? Bottom64(*this) : Bottom64(other);
    const int64_t width = right - x;
    const int64_t height = bottom - y;
    return SRect(x, y, width > 0 ? Clamp32(width) : 0, height > 0 ? Clamp32(height) : 0);
}

// Moves the origin in by dx and takes dx off both sides. Nothing stops at zero: width 10 with dx 6
// gives -2, and a negative dx enlarges the rectangle.
void SRect::InsetRect(int32_t dx, int32_t dy, SRect& result) const
{
    result.SetRect(WrapAdd(m_origin.m_x, dx), WrapAdd(m_origin.m_y, dy), WrapSub(WrapSub(m_size.m_width, dx), dx),
                   WrapSub(WrapSub(m_size.m_height, dy), dy));
}

bool SRect::RectToString(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return false;
    return FormatInto(buffer, size,
                      std::snprintf(buffer, static_cast<size_t>(size), "[x:%d y:%d w:%d h:%d]", m_origin.m_x,
                                    m_origin.m_y, m_size.m_width, m_size.m_height));
}

bool SRect::RectFromString(const char* text)
{
    int32_t values[4] = {0, 0, 0, 0};
    // Negative sizes are refused like malformed text. Unlike PointFromString, a null text also
    // resets the value.
    if (text == nullptr || !ReadBracketedNumbers(text, values, 4) || values[2] < 0 || values[3] < 0) {
        SetRect(0, 0, 0, 0);
        return false;
    }
    SetRect(values[0], values[1], values[2], values[3]);
    return true;
}

// ---- VPoint

V_DEFINE_CLASS(VPoint, VObject)

VPoint* VPoint::ms_origin = nullptr;

void VPoint::InitializeClass()
{
    // A repeated call keeps the instance that is already there.
    if (ms_origin == nullptr)
        ms_origin = new VPoint();
}

void VPoint::UninitializeClass()
{
    // The static is cleared before the release, so it does not point at an object that is being
    // destroyed.
    VPoint* origin = ms_origin;
    ms_origin = nullptr;
    if (origin != nullptr)
        origin->Release();
}

VPoint::VPoint() : VObject(TheClass()) {}

VPoint::VPoint(int32_t x, int32_t y) : VObject(TheClass()), m_point(x, y) {}

VPoint::VPoint(const SPoint& point) : VObject(TheClass()), m_point(point) {}

VPoint::VPoint(const VPoint& other) : VObject(other), m_point(other.m_point) {}

VPoint::~VPoint() = default;

VPoint* VPoint::New()
{
    return new VPoint();
}

// Assigns the coordinates alone; the VObject part of the target stays its own.
VPoint& VPoint::operator=(const VPoint& other)
{
    m_point = other.m_point;
    return *this;
}

VPoint* VPoint::Copy() const
{
    VPoint* copy = New();
    copy->m_point = m_point;
    return copy;
}

// The order of the fields is the format: both branches must name them in the same sequence.
void VPoint::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    if (file.IsStoring())
        file << m_point.m_x << m_point.m_y;
    else if (file.IsLoading())
        file >> m_point.m_x >> m_point.m_y;
}

void VPoint::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // Loading starts from (0,0), so coordinates held before the load are not carried over into the
    // new state.
    if (file.IsLoading())
        m_point = SPoint();
    int x = m_point.m_x;
    int y = m_point.m_y;
    file.SerializeAttribute("x", x);
    file.SerializeAttribute("y", y);
    m_point.m_x = x;
    m_point.m_y = y;
}

void VPoint::GetDescription(VString& out) const
{
    out.Format("[%s] x:%i y:%i", NameOrNil(*this), m_point.m_x, m_point.m_y);
}

bool VPoint::IsEqual(const VObject* other) const
{
    // The classes must be identical, not just related, which also makes the cast below valid.
    if (other == nullptr || other->Class() != Class())
        return false;
    return m_point == static_cast<const VPoint*>(other)->m_point;
}

VString* VPoint::GetPointAsString() const
{
    VString* text = VString::New();
    text->Format("%d,%d", m_point.m_x, m_point.m_y);
    return text;
}

void VPoint::SetPointFromString(const VString& text)
{
    VStringTokenizer tokenizer(text, ',');
    VString token;
    // Negative values become 0 and missing ones stay 0: "12,-7" gives (12,0) and "5" gives (5,0).
    // A negative coordinate written by GetPointAsString therefore does not come back.
    int32_t values[2] = {0, 0};
    for (int i = 0; i < 2 && tokenizer.GetNextToken(token); ++i) {
        const int32_t value = ReadSaturatedInt32(token.Buffer());
        values[i] = value < 0 ? 0 : value;
    }
    m_point.m_x = values[0];
    m_point.m_y = values[1];
}

// ---- VSize

V_DEFINE_CLASS(VSize, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSize)

VSize::VSize() : VObject(TheClass()) {}

VSize::VSize(int32_t width, int32_t height) : VObject(TheClass()), m_size(width, height) {}

VSize::VSize(const SSize& size) : VObject(TheClass()), m_size(size) {}

VSize::VSize(const VSize& other) : VObject(other), m_size(other.m_size) {}

VSize::~VSize() = default;

VSize* VSize::New()
{
    return new VSize();
}

VSize& VSize::operator=(const VSize& other)
{
    m_size = other.m_size;
    return *this;
}

VSize* VSize::Copy() const
{
    VSize* copy = New();
    copy->m_size = m_size;
    return copy;
}

void VSize::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    if (file.IsStoring())
        file << m_size.m_width << m_size.m_height;
    else if (file.IsLoading())
        file >> m_size.m_width >> m_size.m_height;
}

void VSize::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    // The values pass through int locals and are stored again afterwards, so the same lines serve
    // saving and loading. In contrast to VPoint and VRect, loading begins with the current size.
    int width = m_size.m_width;
    int height = m_size.m_height;
    file.SerializeAttribute("width", width);
    file.SerializeAttribute("height", height);
    m_size.m_width = width;
    m_size.m_height = height;
}

void VSize::GetDescription(VString& out) const
{
    out.Format("[%s] width:%i height:%i", NameOrNil(*this), m_size.m_width, m_size.m_height);
}

bool VSize::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    return m_size == static_cast<const VSize*>(other)->m_size;
}

// ---- VRect

V_DEFINE_CLASS(VRect, VObject)

VRect* VRect::ms_emptyRect = nullptr;

void VRect::InitializeClass()
{
    if (ms_emptyRect == nullptr)
        ms_emptyRect = new VRect();
}

void VRect::UninitializeClass()
{
    // Same order as for VPoint: clear the static, then release.
    VRect* empty = ms_emptyRect;
    ms_emptyRect = nullptr;
    if (empty != nullptr)
        empty->Release();
}

VRect::VRect() : VObject(TheClass()) {}

VRect::VRect(int32_t x, int32_t y, int32_t width, int32_t height) : VObject(TheClass()), m_rect(x, y, width, height)
{
}

VRect::VRect(const SRect& rect) : VObject(TheClass()), m_rect(rect) {}

VRect::VRect(const VRect& other) : VObject(other), m_rect(other.m_rect) {}

VRect::~VRect() = default;

VRect* VRect::New()
{
    return new VRect();
}

VRect& VRect::operator=(const VRect& other)
{
    m_rect = other.m_rect;
    return *this;
}

VRect& VRect::operator=(const SRect& rect)
{
    m_rect = rect;
    return *this;
}

VRect* VRect::Copy() const
{
    VRect* copy = New();
    copy->m_rect = m_rect;
    return copy;
}

void VRect::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    // A point, then a size.
    if (file.IsStoring())
        file << m_rect.m_origin.m_x << m_rect.m_origin.m_y << m_rect.m_size.m_width << m_rect.m_size.m_height;
    else if (file.IsLoading())
        file >> m_rect.m_origin.m_x >> m_rect.m_origin.m_y >> m_rect.m_size.m_width >> m_rect.m_size.m_height;
}

void VRect::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsLoading())
        m_rect = SRect();
    // The four values go through a plain array and return in one SetRect, in the order x, y,
    // width, height.
    int values[4] = {m_rect.m_origin.m_x, m_rect.m_origin.m_y, m_rect.m_size.m_width, m_rect.m_size.m_height};
    file.SerializeAttribute("x", values[0]);
    file.SerializeAttribute("y", values[1]);
    file.SerializeAttribute("width", values[2]);
    file.SerializeAttribute("height", values[3]);
    m_rect.SetRect(values[0], values[1], values[2], values[3]);
}

void VRect::GetDescription(VString& out) const
{
    out.Format("[VRect] origin: (%i,%i) size: (%i, %i)", m_rect.m_origin.m_x, m_rect.m_origin.m_y,
               m_rect.m_size.m_width, m_rect.m_size.m_height);
}

bool VRect::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    return m_rect == static_cast<const VRect*>(other)->m_rect;
}
