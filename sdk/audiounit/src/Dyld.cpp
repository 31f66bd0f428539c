// The dynamic loader's image list, as a test sets it, and the link
// editor's header symbols.

#include <mach-o/dyld.h>
#include <mach-o/ldsyms.h>

#include <mutex>
#include <string>

#include "AudioUnitStandIn.h"

namespace AudioUnitStandIn {

namespace {

struct StoredImage
{
    const struct mach_header* header;
    bool hasName;
    std::string name;
};

std::mutex& ImageMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::vector<StoredImage>& Images()
{
    static std::vector<StoredImage> s_images;
    return s_images;
}

}  // namespace

void SetDyldImages(const std::vector<DyldImage>& images)
{
    std::lock_guard<std::mutex> lock(ImageMutex());
    Images().clear();
    for (const DyldImage& image : images)
        Images().push_back(
            StoredImage{image.header, image.name != nullptr, image.name != nullptr ? image.name : std::string()});
}

void ClearDyldImages()
{
    SetDyldImages({});
}

}  // namespace AudioUnitStandIn

extern "C" {
const struct mach_header_64 _mh_bundle_header = {MH_MAGIC_64, 0, 0, MH_BUNDLE, 0, 0, 0, 0};
const struct mach_header_64 _mh_dylib_header = {MH_MAGIC_64, 0, 0, MH_DYLIB, 0, 0, 0, 0};
const struct mach_header_64 _mh_execute_header = {MH_MAGIC_64, 0, 0, MH_EXECUTE, 0, 0, 0, 0};
}

uint32_t _dyld_image_count(void)
{
    std::lock_guard<std::mutex> lock(AudioUnitStandIn::ImageMutex());
    return static_cast<uint32_t>(AudioUnitStandIn::Images().size());
}

const struct mach_header* _dyld_get_image_header(uint32_t image_index)
{
    std::lock_guard<std::mutex> lock(AudioUnitStandIn::ImageMutex());
    const auto& images = AudioUnitStandIn::Images();
    return image_index < images.size() ? images[image_index].header : nullptr;
}

// The name stays valid until the list is set again, as a loaded image's
// name stays valid while it is loaded.
const char* _dyld_get_image_name(uint32_t image_index)
{
    std::lock_guard<std::mutex> lock(AudioUnitStandIn::ImageMutex());
    const auto& images = AudioUnitStandIn::Images();
    if (image_index >= images.size() || !images[image_index].hasName)
        return nullptr;
    return images[image_index].name.c_str();
}

intptr_t _dyld_get_image_vmaddr_slide(uint32_t)
{
    return 0;
}
