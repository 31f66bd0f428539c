/*
 * Two small value objects, one a pair of 32-bit integers and one a pair of doubles, that take part
 * in copying, comparing, describing and serialising through VObject's virtual methods. The setters
 * store what they are given unchecked, so a negative length or duration is kept.
 */
#pragma once
// An integer range (location and length, e.g. a run of steps) and a time
// range (start and duration in the caller's time unit), as objects.

#include "VFoundation/VObject.h"

#include <cstdint>

class VRange : public VObject
{
    V_DECLARE_CLASS(VRange)
public:
    // Not explicit, so a bare integer converts: 5 becomes VRange(5, 0).
    VRange(int32_t location = 0, int32_t length = 0);
    VRange(const VRange& other);
    ~VRange() override;
    static VRange* New();

    virtual VRange& operator=(const VRange& other);

    VRange* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;

    int32_t Location() const { return m_location; }
    int32_t Length() const { return m_length; }
    // Leaves the length alone, so the end moves too: location 4, length 8 ends at 12; after
    // SetLocation(6) it ends at 14.
    void SetLocation(int32_t location) { m_location = location; }
    void SetLength(int32_t length) { m_length = length; }

private:
    int32_t m_location;
    int32_t m_length;
};

class VTimeRange : public VObject
{
    V_DECLARE_CLASS(VTimeRange)
public:
    VTimeRange(double startTime = 0.0, double duration = 0.0);
    VTimeRange(const VTimeRange& other);
    ~VTimeRange() override;
    static VTimeRange* New();

    VTimeRange& operator=(const VTimeRange& other);

    VTimeRange* Copy() const override;
    void Serialize(IAIFile& file) override;
    void SerializeAsXML(VXMLFile& file) override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;

    double StartTime() const { return m_startTime; }
    double Duration() const { return m_duration; }
    void SetStartTime(double startTime) { m_startTime = startTime; }
    void SetDuration(double duration) { m_duration = duration; }

private:
    // Neither field has an initialiser here, so every constructor must set both.
    double m_startTime;
    double m_duration;
};
