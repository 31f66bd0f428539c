// gfxsheet OUT.png: draws every operation of the drawing interface onto one
// labelled sheet (headless, through an off-screen rendering) and writes it.

#include "GfxSheet.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gfxsheet OUT.png\n");
        return 2;
    }
    std::string error;
    if (!gfxsheet::WriteSheet(GFXSHEET_IMAGES, argv[1], error)) {
        std::fprintf(stderr, "gfxsheet: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
