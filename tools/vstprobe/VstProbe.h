#pragma once
// vstprobe: loads a VST 2.4 plug-in library, makes the plug-in through its
// entry with a host that records every call, replays the call orders of
// Linux hosts (a scanner, a session, a scanner that asks the category before
// opening), prints what the plug-in answers, closes it and unloads the
// library.

#include <ostream>
#include <string>
#include <vector>

namespace vstprobe {

// The command line without the program name; the report goes to out, errors
// to err. 0 when the plug-in was probed, 2 for a usage error, 1 otherwise.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace vstprobe
