// assetgen DESCRIPTION FOLDER: draws every image of the description with
// Cairo and writes it into the folder (made when missing) as NAME.png, in
// the sub-folders its name gives.

#include "ImageDescription.h"

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen DESCRIPTION FOLDER\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << input.rdbuf();

    std::vector<assetgen::ImageDescription> images;
    std::string error;
    if (!assetgen::ParseDescription(text.str(), images, error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    std::error_code folderError;
    std::filesystem::create_directories(argv[2], folderError);
    for (const assetgen::ImageDescription& image : images) {
        const std::filesystem::path target = std::filesystem::path(argv[2]) / image.name;
        std::filesystem::create_directories(target.parent_path(), folderError);
        const std::string path = target.string();
        cairo_surface_t* surface = assetgen::RenderImage(image);
        const bool written = assetgen::WritePng(surface, path);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        if (!written) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
