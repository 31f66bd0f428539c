// Skins on Windows find the PNG images they name relative to their own
// folder ("Images/..." and "../Images/..."), whichever separators the skin's
// path was given with, and the controls draw those images, not their plain
// fills.

#include "DibCanvas.h"

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/VCtrlLibrary.h"

#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOXmlLite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace SkinImageTests_ {

namespace {

using namespace VCtrl;

using dibcanvas::Canvas;
using win32filetest::TempFolder;
using win32filetest::Wide;
using win32filetest::WriteWholeFile;

// Both colours are 0xRRGGBB with no alpha. The fixture ORs in 0xFF000000 to make opaque pixels,
// while the test compares the bare values with what the canvas returns.
constexpr uint32_t kOrange = 0xFF8000;
constexpr uint32_t kTeal = 0x008080;

// A PNG of straight ARGB pixels (rows top first) in stored, uncompressed
// deflate blocks: the fixture needs no encoder of its own.
std::string PngOf(int width, int height, const std::vector<uint32_t>& pixels)
{
    // PNG scanlines each start with a filter byte, here 0 for no filtering, and store alpha last,
    // so ARGB is reordered to R, G, B, A. A 20 by 10 image gives 10 * (1 + 80) = 810 bytes.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            // The caller must pass at least width * height pixels; the index isn't checked.
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p),
                    static_cast<char>(p >> 24)};
        }
    }
    const auto bigEndian = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length field counts the data alone, but the CRC covers the type as well. An empty chunk
    // such as IEND therefore still carries a CRC.
    const auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : body) {
            crc ^= c;
            // Bitwise CRC-32: the subtraction turns a low bit of 1 into an all-ones mask and 0
            // into zero, so the polynomial is applied only when a 1 is shifted out.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(~crc);
    };
    std::string zlib("\x78\x01", 2);
    // A stored block holds its length in 16 bits, hence the split at 65535 bytes. The block that
    // reaches the end of the data is flagged 1, the ones before it 0.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        zlib += static_cast<char>(at + n == raw.size() ? 1 : 0);
        // Length, then its complement, low byte first, unlike the big-endian PNG fields: 810 is
        // 0x032A and gives 2A 03 D5 FC.
        zlib += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(~n), static_cast<char>(~n >> 8)};
        zlib += raw.substr(at, n);
    }
    // The Adler-32 checksum that ends a zlib stream runs over the raw scanlines, not over the
    // block headers.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    zlib += bigEndian((b << 16) | a);
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end. The first
    // two mean 8 bits per channel and RGBA.
    const std::string header = bigEndian(static_cast<uint32_t>(width)) + bigEndian(static_cast<uint32_t>(height)) +
                               std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// The editor's layout in small: a root skin naming "Images/...", a section's
// skin naming "../Images/...".
class SkinImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOXmlLiteFactory());
        ASSERT_FALSE(VCtrl::IsLibraryInitialized());
        VCtrl::InitializeLibrary();
        ASSERT_FALSE(m_folder.Path().empty());
        ASSERT_TRUE(::CreateDirectoryW(Wide(m_folder.File("Images")).c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(Wide(m_folder.File("Transport")).c_str(), nullptr));
        // Opaque orange on the left, wholly transparent on the right.
        std::vector<uint32_t> up(20 * 10);
        // i % 20 is the column: pixel 9 is orange, 10 is transparent, and 20 starts the next row
        // in orange again.
        for (size_t i = 0; i < up.size(); ++i)
            up[i] = i % 20 < 10 ? 0xFF000000u | kOrange : 0x00000000u;
        ASSERT_TRUE(WriteWholeFile(m_folder.File("Images\\Up.png"), PngOf(20, 10, up)));
        ASSERT_TRUE(WriteWholeFile(m_folder.File("Images\\Back.png"),
                                   PngOf(30, 20, std::vector<uint32_t>(30 * 20, 0xFF000000u | kTeal))));
        // The four placeholders take owner, prefix, owner, prefix, in that order. Style names
        // begin with the owner, so the two skins never define the same name.
        const char* styles = "    <CtrlButtonStyle name=\"%sUp\" imUp=\"%sImages/Up.png\" />\n"
                             "    <CtrlPanelStyle name=\"%sBack\" imBackground=\"%sImages/Back.png\" />\n";
        // The empty prefix writes Root.skin beside Images. With "../" the skin goes into
        // Transport, and its style transportUp names ../Images/Up.png, the same file seen from one
        // folder down.
        for (const char* prefix : {"", "../"}) {
            const std::string owner = prefix[0] == '\0' ? "root" : "transport";
            char lines[512];
            std::snprintf(lines, sizeof lines, styles, owner.c_str(), prefix, owner.c_str(), prefix);
            const std::string skin = "<?xml version=\"1.0\" ?>\n<root>\n" + std::string(lines) +
                                     "    <CtrlButton name=\"button\" style=\"" + owner +
                                     "Up\" rect=\"[x:0 y:0 w:20 h:10]\" />\n"
                                     "    <CtrlPanel name=\"backdrop\" style=\"" +
                                     owner + "Back\" rect=\"[x:0 y:0 w:30 h:20]\" />\n</root>\n";
            ASSERT_TRUE(WriteWholeFile(m_folder.File(owner == "root" ? "Root.skin" : "Transport\\Panel.skin"), skin));
        }
        m_context.InitializeWithWindowsContext(nullptr, m_canvas.Dc());
    }
    void TearDown() override
    {
        // Cached skins and styles are dropped while the library is still initialized, and the file
        // factory goes last.
        m_context.Uninitialize();
        Ctrl::ClearCachedSkins();
        CtrlStyle::ClearAllStyles();
        // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so the state is queried,
        // not assumed.
        if (VCtrl::IsLibraryInitialized())
            VCtrl::UninitializeLibrary();
        VXMLFile::ClearIXMLFileIOFactory();
    }

    // Members are destroyed in reverse order, so the canvas whose DC the context was given
    // outlives the context.
    TempFolder m_folder;
    Canvas m_canvas{40, 30};
    GraphicsContext m_context;
};

TEST_F(SkinImages, ImagesNamedRelativeToTheSkinAreFoundAndDrawn)
{
    std::string forward = m_folder.File("Transport\\Panel.skin");
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    struct Case
    {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"root skin, backslashes", m_folder.File("Root.skin")},
        {"section skin, backslashes", m_folder.File("Transport\\Panel.skin")},
        {"section skin, forward slashes", forward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases load the same file, and its style names repeat. Without clearing, a later case
        // could pass on what an earlier one had loaded.
        Ctrl::ClearCachedSkins();
        CtrlStyle::ClearAllStyles();
        VObjectRef<CtrlPanel> holder(new CtrlPanel(), true);
        ASSERT_TRUE(holder->InitializeSkinFromXMLDefinitionFileNamed(VString(c.path.c_str()), false, false, true));
        // The casts are unchecked and rely on the element types SetUp wrote into the skin. A null
        // result stays null through them and is caught below.
        auto* button = static_cast<CtrlButton*>(holder->GetChildWithName("button", false));
        auto* backdrop = static_cast<CtrlPanel*>(holder->GetChildWithName("backdrop", false));
        ASSERT_TRUE(button != nullptr && backdrop != nullptr);
        ASSERT_NE(nullptr, button->GetButtonStyle());
        ASSERT_NE(nullptr, backdrop->GetPanelStyle());
        // Checking the image pointers before drawing tells an image that wasn't found from one
        // that was found but not drawn.
        EXPECT_NE(nullptr, button->GetButtonStyle()->m_pImUp);
        EXPECT_NE(nullptr, backdrop->GetPanelStyle()->m_pImBackground);

        m_canvas.Clear();
        backdrop->Draw(m_context);
        // Points near opposite corners of the 30 by 20 panel show that the image fills it.
        EXPECT_EQ(kTeal, m_canvas.At(2, 2));
        EXPECT_EQ(kTeal, m_canvas.At(27, 17));

        // The button's transparent half shows what lies under it.
        m_canvas.Clear();
        // Image and button are both 20 by 10, so columns match one to one: x = 9 is the last
        // orange column, while 12 and 19 lie in the transparent half. The canvas was cleared
        // first, so no teal is left beneath.
        button->Draw(m_context);
        EXPECT_EQ(kOrange, m_canvas.At(1, 5));
        EXPECT_EQ(kOrange, m_canvas.At(9, 1));
        EXPECT_EQ(dibcanvas::kWhite, m_canvas.At(12, 5));
        EXPECT_EQ(dibcanvas::kWhite, m_canvas.At(19, 9));
    }
}

} // namespace

} // namespace SkinImageTests_
