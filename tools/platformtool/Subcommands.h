#pragma once
// platformtool's subcommands: one function each, in a source file of its
// own, listed in main.cpp's table with its usage line. A subcommand gets the
// arguments after its name and returns the exit status: 0 done, 1 failed,
// 2 bad arguments (through UsageError).

#include <string>
#include <vector>

namespace platformtool {

using Arguments = std::vector<std::string>;

// hostinfo: the host report.
int HostInfo(const Arguments& arguments);

// Prints "platformtool: <problem>" (when given) and the usage to standard
// error; returns 2.
int UsageError(const char* problem);

} // namespace platformtool
