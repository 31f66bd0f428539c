// assetgen DESCRIPTION FOLDER: draws every image of the description with
// Cairo and writes it into the folder (made when missing) as NAME.png, in
// the sub-folders its name gives.
// assetgen --icon DESCRIPTION FILE.ico: draws the description's images (square,
// at most 256 pixels a side) and writes them, in their order, as one icon file.

#include "IconFile.h"
#include "ImageDescription.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

bool ReadDescription(const char* path, std::vector<assetgen::ImageDescription>& images)
{
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", path);
        return false;
    }
    std::ostringstream text;
    text << input.rdbuf();
    std::string error;
    if (!assetgen::ParseDescription(text.str(), images, error)) {
        std::fprintf(stderr, "%s:%s\n", path, error.c_str());
        return false;
    }
    return true;
}

int WriteIconFile(const char* description, const char* target)
{
    std::vector<assetgen::ImageDescription> images;
    if (!ReadDescription(description, images))
        return 1;
    std::vector<cairo_surface_t*> surfaces;
    for (const assetgen::ImageDescription& image : images)
        surfaces.push_back(assetgen::RenderImage(image));
    const bool written = assetgen::WriteIcon(surfaces, target);
    for (cairo_surface_t* surface : surfaces) {
        if (surface != nullptr)
            cairo_surface_destroy(surface);
    }
    if (!written) {
        std::fprintf(stderr, "assetgen: cannot write the icon %s\n", target);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0)
        return WriteIconFile(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen DESCRIPTION FOLDER\n       assetgen --icon DESCRIPTION FILE.ico\n");
        return 2;
    }
    std::vector<assetgen::ImageDescription> images;
    if (!ReadDescription(argv[1], images))
        return 1;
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
