// metronome-clicks <folder>: writes each factory metronome sound, "Beat.wav"
// and "Bar.wav", into its own folder of the metronomes folder (made when
// missing).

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
    for (const metronomeclicks::ClickSet& set : metronomeclicks::kClickSets) {
        const std::string folder = std::string(argv[1]) + "/" + set.folder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!metronomeclicks::WriteClicks(folder, set)) {
            std::fprintf(stderr, "metronome-clicks: cannot write the clicks into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
