#pragma once
// The platform's thread-safe conversion of calendar time to local time.

#include <ctime>

namespace VFoundation {

// The local broken-down time of the given time; false when it cannot be had.
bool LocalTime(std::time_t time, std::tm& local);

} // namespace VFoundation
