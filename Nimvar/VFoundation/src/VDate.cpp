/*
 * A point in time kept as whole seconds, taken from the system clock on default construction and
 * compared by that number alone. Separately from any instance, the current local time can be
 * rendered as fixed-layout English text.
 */
#include "VFoundation/VDate.h"

#include "VFoundation/VLocalTime.h"
#include "VFoundation/VString.h"

#include <cstdio>
#include <ctime>

V_DEFINE_CLASS(VDate, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDate)

VDate::VDate() : VObject(TheClass()), m_time(static_cast<int64_t>(std::time(nullptr))) {}

VDate::VDate(const VDate& other) : VObject(other), m_time(other.m_time) {}

VDate::~VDate() = default;

bool VDate::operator==(const VDate& other) const
{
    return m_time == other.m_time;
}

VDate& VDate::operator=(const VDate& other)
{
    m_time = other.m_time;
    return *this;
}

bool VDate::IsEqual(const VObject* other) const
{
    // The exact class match is what makes the static_cast below valid.
    if (other == nullptr || other->Class() != Class())
        return false;
    return *this == *static_cast<const VDate*>(other);
}

VString VDate::NowAsString()
{
    // asctime's layout, written out here with fixed English names so that
    // neither the locale nor asctime's shared buffer comes into play.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion to local time yields an empty string.
    if (!VFoundation::LocalTime(now, local))
        return VString();
    // An index outside the name tables falls back to entry 0 instead of reading past their end;
    // the month below is treated the same way.
    const int day = local.tm_wday >= 0 && local.tm_wday < 7 ? local.tm_wday : 0;
    const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    char text[64];
    // The day is padded to width 3 and the year counts from 1900, so day 5 with tm_year 124 gives
    // "Fri Jan  5 09:07:03 2024". Unlike asctime, no newline follows.
    std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[day], kMonths[month], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return VString(text);
}
