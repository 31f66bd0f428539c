#pragma once
// The results files the native build writes and the Windows test programs
// are held to: one "name<TAB>result" line per input, results by digest.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace xmlresults {

// FNV-1a, 64 bits, in hexadecimal.
inline std::string Digest(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Every line's result by its name; none when the file is missing.
template <typename Path>
std::map<std::string, std::string> Read(const Path& path)
{
    std::map<std::string, std::string> results;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            results[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return results;
}

} // namespace xmlresults
