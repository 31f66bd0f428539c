// Image files on every platform, natively and under Wine alike: Targa files
// saved and read back to the same pixels, the reader's rules, names found in
// the image folder, and the fuzz targets' seed and regression inputs, which
// each platform's readers must accept or refuse as listed here.

#include "ImageFileSupport.h"

#include "VFoundation/VData.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace ImageFileTableTests_ {

namespace {

namespace fs = std::filesystem;

using imagetest::Argb;
using imagetest::Channel;
using imagetest::DataOf;
using imagetest::MakeTarga;
using imagetest::PixelsOf;
using imagetest::ReadBytes;
using imagetest::TargaOptions;
using imagetest::WriteBytes;

// A folder of its own under the system's temporary folder, removed afterwards.
class ScratchFolder
{
public:
    // Tries up to 100 names made of the clock reading and a counter shared by all instances.
    // create_directory answers false when the folder already exists, so such a name is passed over
    // and the next attempt takes a new serial. If no attempt succeeds, m_path stays empty and File
    // gives plain relative names.
    ScratchFolder()
    {
        static unsigned s_serial = 0;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code error;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const fs::path path = fs::temp_directory_path(error) /
                                  ("brontel-images-" + std::to_string(stamp) + "-" + std::to_string(++s_serial));
            if (!error && fs::create_directory(path, error))
                m_path = path;
        }
    }
    ~ScratchFolder()
    {
        std::error_code error;
        // An empty path means no folder was made, so there is nothing to remove. The overload with
        // an error code reports a failed removal there instead of throwing out of the destructor.
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    // A copy would own the same folder, and the first of the two to go would delete it under the
    // other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path() const { return m_path.u8string(); }
    std::string File(const std::string& name) const { return (m_path / name).u8string(); }

private:
    fs::path m_path;
};

class TargaTable : public ::testing::Test
{
protected:
    // Runs after each test body and before m_folder is destroyed. Tests here change class-wide
    // state, such as the image folder and the cache switch, which would otherwise outlive the
    // fixture object.
    void TearDown() override { VImage::UninitializeClass(); }

    // The bytes decoded into a new image; null when refused.
    static VObjectRef<VImage> Decode(const std::vector<uint8_t>& bytes)
    {
        VObjectRef<VImage> image(VImage::New(), true);
        const bool decoded = VImageIOTarga().ConvertDataToImage(*DataOf(bytes), *image);
        // Checked in both directions: a refusal that leaves a platform image behind fails just as
        // a success without one does. Callers therefore only need to test the returned reference
        // for null.
        EXPECT_EQ(decoded, image->GetImageRef() != nullptr) << "success and a platform image go together";
        return decoded ? image : VObjectRef<VImage>();
    }

    // The image saved to a file of that name and read back from it.
    VObjectRef<VImage> SaveAndRead(VImage& image, const std::string& name)
    {
        // A failed save is recorded but does not stop the helper. The read is still tried, and
        // callers assert that the result is not null.
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(VImageIOTarga().SaveImageToFile(&image, VString(path.c_str())));
        return VObjectRef<VImage>(VImageIOTarga().LoadImageFromFile(path.c_str()), true);
    }

    ScratchFolder m_folder;
};

// Follows each image through three generations: decoded from hand-made bytes, saved and read once,
// then saved and read again. The first trip may cost an opaque colour one step, the second must
// cost nothing.
TEST_F(TargaTable, SavedImagesReadBackWithTheirPixels)
{
    struct Case
    {
        const char* what;
        uint16_t width, height;
        uint8_t depth;
        // In file order: blue, green, red and, with 32 bits, alpha for each pixel, bottom row
        // first. The length must be width x height x depth / 8, so 3 x 2 at 32 bits takes 24
        // bytes.
        std::vector<uint8_t> stored;
        // Translucent images come back exactly; opaque colours may lose one
        // step to the reader's division by 256.
        bool exact;
    };
    const Case cases[] = {
        {"32 bits, a different alpha in every pixel",
         3,
         2,
         32,
         {200, 100, 50, 128, 255, 255, 255, 255, 9, 8, 7, 0, 10, 20, 30, 1, 77, 66, 55, 254, 1, 2, 3, 4},
         true},
        {"24 bits", 3, 2, 24, {0, 1, 2, 127, 128, 129, 253, 254, 255, 10, 20, 30, 40, 50, 60, 255, 0, 255}, false},
        {"8 bits", 2, 1, 8, {0, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VObjectRef<VImage> first = Decode(MakeTarga(c.width, c.height, c.depth, c.stored));
        ASSERT_NE(nullptr, first.Get());
        const std::vector<uint32_t> original = PixelsOf(*first);

        const VObjectRef<VImage> second = SaveAndRead(*first, "first.tga");
        ASSERT_NE(nullptr, second.Get());
        EXPECT_EQ(c.width, second->Width());
        EXPECT_EQ(c.height, second->Height());
        EXPECT_TRUE(second->HasTransparency()) << "written with 32 bits";
        const std::vector<uint32_t> readBack = PixelsOf(*second);
        ASSERT_EQ(original.size(), readBack.size());
        if (c.exact) {
            EXPECT_EQ(original, readBack);
        } else {
            // The saved file has an alpha byte even for 24-bit and 8-bit sources, so the image
            // reports transparency while each of its pixels is still opaque.
            EXPECT_TRUE(second->HasOnlyOpaquePixels());
            for (size_t i = 0; i < original.size(); ++i) {
                EXPECT_EQ(255, Channel(readBack[i], 24)) << i;
                for (int shift : {0, 8, 16}) {
                    // Together with the next check this allows a loss of one step and no gain: an
                    // original 200 may come back as 200 or 199, but not as 201 or 198.
                    EXPECT_LE(Channel(readBack[i], shift), Channel(original[i], shift)) << i << " " << shift;
                    EXPECT_GE(Channel(readBack[i], shift) + 1, Channel(original[i], shift)) << i << " " << shift;
                }
            }
        }

        // Compared with readBack and not with the original, so a loss that crept in again on each
        // save would show here even for the opaque cases.
        const VObjectRef<VImage> third = SaveAndRead(*second, "second.tga");
        ASSERT_NE(nullptr, third.Get());
        EXPECT_EQ(readBack, PixelsOf(*third)) << "a second save and read changes nothing";
    }
}

TEST_F(TargaTable, FilesAreWrittenBottomRowFirstBetweenTheHeaderAndTheFooter)
{
    // Bottom row stored first: alpha 10 and 20, then the top row, 30 and 40.
    const VObjectRef<VImage> image = Decode(MakeTarga(2, 2, 32, {1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40}));
    ASSERT_NE(nullptr, image.Get());
    const std::vector<uint32_t> pixels = PixelsOf(*image);
    ASSERT_EQ(4u, pixels.size());
    EXPECT_EQ(30, Channel(pixels[0], 24)) << "the top row comes first in the image";

    // The same image goes to the same file name twice, so the second save must replace the first
    // file completely; leftover bytes would break the size check.
    for (bool transparency : {true, false}) {
        SCOPED_TRACE(transparency);
        image->SetTransparency(transparency);
        const std::string path = m_folder.File("layout.tga");
        ASSERT_TRUE(VImageIOTarga().SaveImageToFile(image, VString(path.c_str())));
        const std::vector<uint8_t> bytes = ReadBytes(path);
        // Header of 18 bytes, 2 x 2 pixels of 4 bytes each, and a footer of 26 bytes: 60 in all,
        // with nothing between the parts.
        ASSERT_EQ(18u + 16u + 26u, bytes.size());
        // The offsets are those MakeTarga fills in: image type, low bytes of width and height,
        // depth and descriptor. The other header bytes must be written as zero.
        std::vector<uint8_t> header(18, 0);
        header[2] = 2;
        header[12] = 2;
        header[14] = 2;
        header[16] = 32;
        header[17] = 8;
        EXPECT_EQ(header, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18));
        // The array includes the terminating null, so sizeof gives 18. With the 8 zero bytes
        // before it the footer comes to 26.
        const char signature[] = "TRUEVISION-XFILE.";
        std::vector<uint8_t> footer(8, 0);
        footer.insert(footer.end(), signature, signature + sizeof(signature));
        EXPECT_EQ(footer, std::vector<uint8_t>(bytes.end() - 26, bytes.end()));
        // Without transparency every pixel is written opaque.
        const std::vector<uint8_t> alphas = {bytes[21], bytes[25], bytes[29], bytes[33]};
        // The alphas are the fourth byte of each pixel: 18 + 3 = 21, then every 4 bytes. They
        // stand in file order, so the bottom row's 10 and 20 come before the top row's 30 and 40.
        const std::vector<uint8_t> expected =
            transparency ? std::vector<uint8_t>({10, 20, 30, 40}) : std::vector<uint8_t>(4, 255);
        EXPECT_EQ(expected, alphas);
    }
}

TEST_F(TargaTable, TheReaderAcceptsAndRefusesByTheFormatsRules)
{
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    // The 18 copied bytes start at 25 and end exactly at 43, so the file ends with a full
    // signature while being one byte shorter than an 18-byte header plus a 26-byte footer.
    std::vector<uint8_t> tooShort(43, 0);
    std::memcpy(tooShort.data() + 25, "TRUEVISION-XFILE.", 18);
    std::vector<uint8_t> otherEnding = MakeTarga(1, 1, 32, pixel);
    // Overwrites the dot and the null that end the signature. The file must still be accepted, so
    // the reader's match may only cover the 16 characters before them.
    otherEnding[otherEnding.size() - 2] = 'x';
    otherEnding[otherEnding.size() - 1] = '?';
    // Builds a 1 x 1 file with 32 bits from default options after one change, so that the changed
    // field is what the reader has to refuse.
    auto with = [&](auto change) {
        TargaOptions options;
        change(options);
        return MakeTarga(1, 1, 32, pixel, options);
    };
    // 32768 x 32768 x 4 bytes is 2^32, which wraps to 0 in 32 bits.
    std::vector<uint8_t> wrapping = MakeTarga(1, 1, 32, pixel);
    // A high byte of 0x80 over a low byte of 0 makes 0x8000, which is 32768. The file holds a
    // single pixel, so a size wrapped to 0 would seem to fit in it.
    wrapping[13] = 0x80;
    wrapping[15] = 0x80;
    wrapping[12] = wrapping[14] = 0;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // The size cases sit on either side of the limits: 32767 is the longest side taken and 32768
    // is refused. In 4097 x 2048 both sides are within that limit, so only the pixel count,
    // 8390656, can refuse it.
    const Case cases[] = {
        {"43 bytes", tooShort, false},
        {"the signature followed by any two bytes", otherEnding, true},
        {"no signature", with([](TargaOptions& o) { o.signature = false; }), false},
        {"pixels cut short of the header's size", with([](TargaOptions& o) { o.cutPixelBytes = 1; }), false},
        {"a colour map", with([](TargaOptions& o) { o.colourMapType = 1; }), false},
        {"run-length pixels", with([](TargaOptions& o) { o.imageType = 10; }), false},
        {"16-bit pixels", MakeTarga(1, 1, 16, {1, 2}), false},
        {"sizes whose product wraps in 32 bits", wrapping, false},
        {"a side beyond the limit", MakeTarga(32768, 1, 8, std::vector<uint8_t>(32768, 9)), false},
        {"the longest side", MakeTarga(32767, 1, 8, std::vector<uint8_t>(32767, 9)), true},
        {"more pixels than the limit", MakeTarga(4097, 2048, 8, std::vector<uint8_t>(4097 * 2048, 9)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Does not go through Decode, because the verdict and the presence of the platform image
        // are each compared with the expected answer.
        VObjectRef<VImage> image(VImage::New(), true);
        EXPECT_EQ(c.accepted, VImageIOTarga().ConvertDataToImage(*DataOf(c.bytes), *image));
        EXPECT_EQ(c.accepted, image->GetImageRef() != nullptr);
    }
}

TEST_F(TargaTable, PixelsArePremultipliedAndOnlyThirtyTwoBitFilesHaveTransparency)
{
    // White at alpha 128 gives 255 x 128 / 256 = 127.5, cut to 127. Dividing by 255 would give 128
    // and fail this check.
    const VObjectRef<VImage> half = Decode(MakeTarga(1, 1, 32, {255, 255, 255, 128}));
    ASSERT_NE(nullptr, half.Get());
    EXPECT_TRUE(half->HasTransparency());
    EXPECT_EQ(std::vector<uint32_t>{Argb(128, 127, 127, 127)}, PixelsOf(*half));

    // The stored bytes 10, 20, 30 are blue, green and red, so the expected word names them in
    // reverse.
    const VObjectRef<VImage> opaque = Decode(MakeTarga(2, 1, 24, {10, 20, 30, 0, 0, 0}));
    ASSERT_NE(nullptr, opaque.Get());
    EXPECT_FALSE(opaque->HasTransparency());
    EXPECT_TRUE(opaque->HasOnlyOpaquePixels());
    EXPECT_EQ((std::vector<uint32_t>{Argb(255, 30, 20, 10), Argb(255, 0, 0, 0)}), PixelsOf(*opaque));
    const VObjectRef<VImage> again = SaveAndRead(*opaque, "opaque.tga");
    ASSERT_NE(nullptr, again.Get());
    EXPECT_TRUE(again->HasOnlyOpaquePixels()) << "saved opaque, read back opaque";
}

TEST_F(TargaTable, RelativeNamesAreFoundInTheImageFolderAndCachedUnderTheFoundPath)
{
    const std::string sub = m_folder.File("knobs");
    ASSERT_TRUE(VFileManager::CreateDirectoryAtPathWithAttributes(VString(sub.c_str()), 0700));
    WriteBytes(m_folder.File("knobs") + VFileManager::HostFileSystemPathComponentSeparator() + "big.tga",
               MakeTarga(1, 1, 8, {5}));
    // The image folder is the parent of knobs, so the relative name below must keep its own
    // subfolder when it is looked up there.
    VImage::SetDefaultImageResourcePath(m_folder.Path().c_str());
    VImage::SetCacheEnabled(true);

    VObjectRef<VImage> image(VImageIOTarga().LoadImageFromFile("knobs/big.tga"), true);
    ASSERT_NE(nullptr, image.Get());
    VString found(m_folder.Path().c_str());
    found.AppendPathComponent("knobs").AppendPathComponent("big.tga");
    // The cache key must be the full path that was found. With the relative name as key, a later
    // change of the image folder could bring up an image from the old one.
    EXPECT_EQ(image.Get(), VImage::FindImageInCacheWithName(found.Buffer()));
    EXPECT_EQ(nullptr, VImage::FindImageInCacheWithName("knobs/big.tga"));

    VObjectRef<VImage> byPath(VImage::ImageFromFile(found.Buffer()), true);
    EXPECT_EQ(image.Get(), byPath.Get()) << "the found path names the cached image";
    EXPECT_EQ(nullptr, VImageIOTarga().LoadImageFromFile("knobs/missing.tga"));
}

// ---- outside input

// What the readers make of every seed and regression input of the image fuzz
// targets: the same on every platform.
struct Verdict
{
    // Serves twice: it names the subfolder that holds the input and selects the reader in
    // ReadWithTargetsReader.
    const char* target;
    const char* folder;
    const char* name;
    bool accepted;
};
// The test compares this table with the folders in both directions, so adding, renaming or
// deleting an input file needs the same change here.
const Verdict kVerdicts[] = {
    {"fuzz_image_tga", "corpus", "argb-2x2.tga", true},
    {"fuzz_image_tga", "corpus", "grey-2x3.tga", true},
    {"fuzz_image_tga", "corpus", "rgb-3x2.tga", true},
    {"fuzz_image_png", "corpus", "grey-4x2.png", true},
    {"fuzz_image_png", "corpus", "palette-2x2.png", true},
    {"fuzz_image_png", "corpus", "rgb-3x1.png", true},
    {"fuzz_image_png", "corpus", "rgba-2x2.png", true},
    {"fuzz_image_png", "regressions", "huge-ztxt-length.png", false},
    {"fuzz_image_jpeg", "corpus", "colour-8x8.jpg", true},
    {"fuzz_image_jpeg", "corpus", "grey-16x8.jpg", true},
    {"fuzz_image_jpeg", "regressions", "marker-cuts-data-of-40-million-pixels.jpg", false},
    {"fuzz_image_jpeg", "regressions", "several-start-of-frame-markers.jpg", false},
    {"fuzz_image_jpeg", "regressions", "short-file-declaring-50-million-pixels.jpg", false},
};

fs::path FuzzFolder()
{
    std::string folder = BRONTEL_FUZZ_FOLDER;
#ifdef _WIN32
    // The cross build's source tree, as Wine shows it on drive Z:.
    if (!folder.empty() && folder[0] == '/')
        folder = "Z:" + folder;
#endif
    return fs::u8path(folder);
}

// Any target other than the first two goes to the JPEG reader, so a new target needs its own
// branch here as well as a place in the test's list of folders.
VImage* ReadWithTargetsReader(const std::string& target, const std::string& path)
{
    if (target == "fuzz_image_tga")
        return VImageIOTarga().LoadImageFromFile(path.c_str());
    if (target == "fuzz_image_png")
        return VImageIOPNG().LoadImageFromFile(path.c_str());
    return VImageIOJPEG().LoadImageFromFile(path.c_str());
}

// Works in two stages: first the table and the folders must name the same files, then each listed
// file is read and its outcome compared with the verdict.
TEST(ImageInput, EverySeedAndRegressionInputIsAcceptedOrRefusedAsListed)
{
    std::set<std::string> listed;
    for (const Verdict& v : kVerdicts)
        listed.insert(std::string(v.target) + "/" + v.folder + "/" + v.name);
    std::set<std::string> present;
    for (const char* target : {"fuzz_image_tga", "fuzz_image_png", "fuzz_image_jpeg"})
        for (const char* folder : {"corpus", "regressions"}) {
            // A target may have no folder of that kind. With the error code the iteration is then
            // empty instead of throwing, and the set comparison decides whether something is
            // amiss.
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(FuzzFolder() / folder / target, error))
                present.insert(std::string(target) + "/" + folder + "/" + entry.path().filename().u8string());
        }
    EXPECT_EQ(listed, present) << "a new input needs its verdict here";

    // The verdicts have to come from the readers themselves, not from an image kept by an earlier
    // load.
    VImage::SetCacheEnabled(false);
    for (const Verdict& v : kVerdicts) {
        SCOPED_TRACE(std::string(v.folder) + "/" + v.name);
        // On disk the kind of folder comes before the target, while the keys of the two sets above
        // put the target first.
        const std::string path = (FuzzFolder() / v.folder / v.target / v.name).u8string();
        ::testing::internal::CaptureStderr();
        // What the reader prints to stderr is captured and dropped, since complaints about refused
        // inputs are expected here.
        VObjectRef<VImage> image(ReadWithTargetsReader(v.target, path), true);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(v.accepted, image.Get() != nullptr);
        if (image.Get() != nullptr) {
            EXPECT_NE(nullptr, image->GetImageRef());
            EXPECT_GT(image->Width(), 0);
            // An accepted input must also keep to the size limits, so a reader that let an
            // oversized image through would fail even if its verdict matched.
            EXPECT_TRUE(VFoundation::IsWithinImageLimits(image->Width(), image->Height()));
        }
    }
}

} // namespace

} // namespace ImageFileTableTests_
