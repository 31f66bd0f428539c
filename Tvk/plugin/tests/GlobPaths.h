#pragma once
// The paths a shell pattern matches, in glob's order (none when nothing matches).

#include <glob.h>

#include <string>
#include <vector>

inline std::vector<std::string> GlobPaths(const std::string& pattern)
{
    std::vector<std::string> paths;
    glob_t found;
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths.push_back(found.gl_pathv[i]);
    ::globfree(&found);
    return paths;
}
