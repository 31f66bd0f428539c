#pragma once
// A point in calendar time, with the text form used in logs.

#include "VFoundation/VObject.h"

#include <cstdint>

class VString;

class VDate : public VObject
{
    V_DECLARE_CLASS(VDate)
public:
    // The current time.
    VDate();
    VDate(const VDate& other);
    ~VDate() override;
    static VDate* New() { return new VDate(); }

    virtual bool operator==(const VDate& other) const;
    virtual VDate& operator=(const VDate& other);
    // Same class and equal times.
    bool IsEqual(const VObject* other) const override;

    // Seconds since 1970-01-01 00:00 UTC.
    int64_t Time() const { return m_time; }

    // The current local time in the 24-character form "Thu Dec 12 18:15:00 2024".
    static VString NowAsString();

private:
    int64_t m_time;
};
