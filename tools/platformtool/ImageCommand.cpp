// platformtool image: any image file the libraries read, written as Targa.

#include "PlatformCommands.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

int ImageUsage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "platformtool image: %s\n", problem);
    std::fputs("usage: platformtool image <in.png|in.jpg|in.tga> <out.tga>\n", stderr);
    return 2;
}

// Names that are not full paths are looked up in the image-resource folder,
// so a path given on the command line is made absolute first.
std::string Absolute(const char* path)
{
    if (path[0] == '/')
        return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return std::string(folder) + "/" + path;
}

} // namespace

int RunImageCommand(int argc, char** argv)
{
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0')
        return ImageUsage(argc < 3 ? "an input and an output file are needed" : "too many arguments");
    const VString output(argv[2]);
    if (!output.HasPathExtension("tga", true))
        return ImageUsage("the output is a Targa file (.tga)");

    const std::string input = Absolute(argv[1]);
    VObjectRef<VImage> image(VImage::ImageFromFile(input.c_str()), true);
    if (image.Get() == nullptr) {
        std::fprintf(stderr, "platformtool image: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!VImageIOTarga().SaveImageToFile(image, output)) {
        std::fprintf(stderr, "platformtool image: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d x %d%s -> %s\n", image->Width(), image->Height(), image->HasTransparency() ? " with alpha" : "",
                argv[2]);
    return 0;
}
