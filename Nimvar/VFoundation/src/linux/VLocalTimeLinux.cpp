/*
 * Breaks a time into local calendar fields through the reentrant localtime_r.
 */
#include "VFoundation/VLocalTime.h"

#include <time.h>

namespace VFoundation {

bool LocalTime(std::time_t time, std::tm& local)
{
    return ::localtime_r(&time, &local) != nullptr;
}

} // namespace VFoundation
