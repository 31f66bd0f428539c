// gfxsheet OUT.png IMAGES: draws every operation of the drawing interface
// onto one labelled sheet through the Windows drawing context, with the
// images of the folder IMAGES, and writes it.

#include "GfxSheet.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gfxsheet OUT.png IMAGES\n");
        return 2;
    }
    std::string error;
    if (!gfxsheet::WriteSheet(argv[2], argv[1], error)) {
        std::fprintf(stderr, "gfxsheet: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
