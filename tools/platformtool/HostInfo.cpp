/*
 * Prints the library's host report on standard output; given any argument, it prints the usage and
 * returns 2.
 */
#include "Subcommands.h"

#include "VFoundation/VHostInfo.h"

#include <cstdio>

namespace platformtool {

int HostInfo(const Arguments& arguments)
{
    if (!arguments.empty())
        return UsageError("hostinfo takes no arguments");
    VString report;
    VHostArchitecture::DumpFixedHostPropertiesToString(report);
    std::fputs(report.Buffer(), stdout);
    return 0;
}

} // namespace platformtool
