#pragma once
// Integer geometry: points, sizes and rectangles as plain values, and their
// object forms that live in containers and documents. y grows downward.

#include "VFoundation/VObject.h"

#include <cstdint>

struct SPoint
{
public:
    SPoint() : m_x(0), m_y(0) {}
    SPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}
    SPoint(const SPoint& other) = default;
    SPoint& operator=(const SPoint& other) = default;

    bool operator==(const SPoint& other) const { return m_x == other.m_x && m_y == other.m_y; }
    bool operator!=(const SPoint& other) const { return !(*this == other); }
    SPoint operator+(const SPoint& other) const;
    SPoint operator-(const SPoint& other) const;
    SPoint& operator+=(const SPoint& other);
    SPoint& operator-=(const SPoint& other);

    float DistanceFrom(const SPoint& other) const;
    // Both ends included on each axis.
    bool IsInRect(int32_t x, int32_t y, int32_t width, int32_t height) const;

    // "[x:%d y:%d]"; false (and the empty text) when it does not fit.
    bool PointToString(char* buffer, int size) const;
    // Reads "[x:1 y:2]", "(a=1 b=2)", "{x:1y:2}"... False for text that does
    // not parse (the point becomes (0, 0)) or for null (the point is kept).
    bool PointFromString(const char* text);

    static const SPoint ms_origin;

    int32_t m_x;
    int32_t m_y;
};

struct SSize
{
public:
    SSize() : m_width(0), m_height(0) {}
    SSize(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    SSize(const SSize& other) = default;
    SSize& operator=(const SSize& other) = default;

    bool operator==(const SSize& other) const { return m_width == other.m_width && m_height == other.m_height; }
    bool operator!=(const SSize& other) const { return !(*this == other); }

    int32_t m_width;
    int32_t m_height;
};

struct SRect
{
public:
    SRect() = default;
    SRect(int32_t x, int32_t y, int32_t width, int32_t height) : m_origin(x, y), m_size(width, height) {}
    SRect(const SPoint& origin, const SSize& size) : m_origin(origin), m_size(size) {}
    SRect(const SRect& other) = default;
    SRect& operator=(const SRect& other) = default;

    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);

    bool operator==(const SRect& other) const { return m_origin == other.m_origin && m_size == other.m_size; }
    bool operator!=(const SRect& other) const { return !(*this == other); }

    int32_t Right() const;
    int32_t Bottom() const;
    // Halves by arithmetic shift: rounds toward minus infinity.
    int32_t MidX() const;
    int32_t MidY() const;
    SPoint CenterPoint() const { return SPoint(MidX(), MidY()); }

    // Width becomes r - x, or 0 when r does not lie right of x.
    void SetRight(int32_t r);
    // Grows or shrinks; neither side goes below 0.
    void Resize(int32_t dw, int32_t dh);

    // Only a rectangle with both sides 0 is empty; its position does not matter.
    bool IsEmpty() const { return m_size.m_width == 0 && m_size.m_height == 0; }

    // Half-open: the left and top edges belong to the rectangle, the right and bottom do not.
    bool ContainsPoint(int32_t x, int32_t y) const;
    bool ContainsPoint(const SPoint& point) const { return ContainsPoint(point.m_x, point.m_y); }
    // Edges may coincide.
    bool ContainsRect(const SRect& other) const;
    // Touching edges count as intersecting.
    bool RectIntersectsRect(const SRect& other) const;
    bool RectIntersectsRect(const SPoint& origin, const SSize& size) const;

    // The common area, or (0, 0, 0, 0) when there is none (touching edges give none).
    void IntersectionWithRect(const SRect& other, SRect& result) const;
    SRect IntersectionWithRect(const SRect& other) const;
    // From the smaller left and top edges to the larger right and bottom edges.
    SRect UnionWithRect(const SRect& other) const;
    // Moves each edge inward; negative insets grow the rectangle. No clamping.
    void InsetRect(int32_t dx, int32_t dy, SRect& result) const;

    // "[x:%d y:%d w:%d h:%d]"; false (and the empty text) when it does not fit.
    bool RectToString(char* buffer, int size) const;
    // The point text rules with four numbers; width and height must not be
    // negative. On failure (null included) the rectangle becomes (0, 0, 0, 0).
    bool RectFromString(const char* text);

    static const SRect ms_emptyRect;

    SPoint m_origin;
    SSize m_size;
};

class VPoint : public VObject
{
    V_DECLARE_CLASS(VPoint)
public:
    VPoint();
    VPoint(int32_t x, int32_t y);
    explicit VPoint(const SPoint& point);
    VPoint(const VPoint& other);
    ~VPoint() override;
    static VPoint* New();

    VPoint& operator=(const VPoint& other);

    VPoint* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;

    // A new string (the caller's reference) holding "x,y".
    virtual VString* GetPointAsString() const;
    // "x,y": each coordinate read as a whole number, negatives and missing ones giving 0.
    virtual void SetPointFromString(const VString& text);

    const SPoint& GetPoint() const { return m_point; }
    SPoint& GetPoint() { return m_point; }
    void SetPoint(const SPoint& point) { m_point = point; }

    // The shared (0, 0), made with the class; no reference is transferred.
    static VPoint* Origin() { return ms_origin; }

private:
    SPoint m_point;

    static VPoint* ms_origin;
};

class VSize : public VObject
{
    V_DECLARE_CLASS(VSize)
public:
    VSize();
    VSize(int32_t width, int32_t height);
    explicit VSize(const SSize& size);
    VSize(const VSize& other);
    ~VSize() override;
    static VSize* New();

    VSize& operator=(const VSize& other);

    VSize* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;

    const SSize& GetSize() const { return m_size; }
    SSize& GetSize() { return m_size; }
    void SetSize(const SSize& size) { m_size = size; }

private:
    SSize m_size;
};

class VRect : public VObject
{
    V_DECLARE_CLASS(VRect)
public:
    VRect();
    VRect(int32_t x, int32_t y, int32_t width, int32_t height);
    explicit VRect(const SRect& rect);
    VRect(const VRect& other);
    ~VRect() override;
    static VRect* New();

    VRect& operator=(const VRect& other);
    VRect& operator=(const SRect& rect);

    VRect* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;

    const SRect& GetRect() const { return m_rect; }
    SRect& GetRect() { return m_rect; }
    void SetRect(const SRect& rect) { m_rect = rect; }

    // The shared (0, 0, 0, 0), made with the class; no reference is transferred.
    static VRect* EmptyRect() { return ms_emptyRect; }

private:
    SRect m_rect;

    static VRect* ms_emptyRect;
};
