// metronome-clicks <folder>: writes the factory metronome sounds "Beat.wav"
// and "Bar.wav" into the folder (made when missing).

#include "MetronomeClicks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: metronome-clicks <folder>\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (!metronomeclicks::WriteClicks(argv[1])) {
        std::fprintf(stderr, "metronome-clicks: cannot write the clicks into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
