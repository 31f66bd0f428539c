#pragma once
// Image fixtures of the tests on both platforms: Targa files built byte by
// byte, whole files, and a look at the pixels an image ended up with.

#include "VFoundation/VData.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace imagetest {

struct TargaOptions
{
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint8_t descriptor = 8;
    bool signature = true;
    // Pixel bytes left out at the end.
    size_t cutPixelBytes = 0;
};

// A Targa file of the given size and depth around the raw pixel bytes (rows
// bottom first, as stored).
inline std::vector<uint8_t> MakeTarga(uint16_t width, uint16_t height, uint8_t depth,
                                      const std::vector<uint8_t>& pixelBytes, const TargaOptions& options = {})
{
    std::vector<uint8_t> file(18, 0);
    file[0] = options.idLength;
    file[1] = options.colourMapType;
    file[2] = options.imageType;
    file[12] = static_cast<uint8_t>(width);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = depth;
    file[17] = options.descriptor;
    for (uint8_t i = 0; i < options.idLength; ++i)
        file.push_back(static_cast<uint8_t>('a' + i % 26));
    file.insert(file.end(), pixelBytes.begin(), pixelBytes.end() - static_cast<long>(options.cutPixelBytes));
    file.insert(file.end(), 8, 0);
    const char* signature = options.signature ? "TRUEVISION-XFILE." : "NOTAVISION-XFILE.";
    file.insert(file.end(), signature, signature + 18);
    return file;
}

// The bytes as a new data block.
inline VObjectRef<VData> DataOf(const std::vector<uint8_t>& bytes)
{
    VObjectRef<VData> data(new VData(bytes.size()), true);
    if (!bytes.empty())
        std::memcpy(data->Bytes(), bytes.data(), bytes.size());
    return data;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The image's pixels as host-order premultiplied ARGB words, rows top first.
inline std::vector<uint32_t> PixelsOf(const VImage& image)
{
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_TRUE(image.CopyARGBPixels(pixels, width, height));
    return pixels;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xff);
}

} // namespace imagetest
