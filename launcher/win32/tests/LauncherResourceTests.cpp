// The launcher's resources, read back from the built program.

#include "LauncherResources.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <gdiplus.h>

#include <string>
#include <vector>

namespace launcherresourcetest {

// The built program loaded for its resources only.
class LauncherResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loaded as data: the program's code does not run and its imports are not resolved.
        m_module = ::LoadLibraryExW(launchertest::Wide(launchertest::Program()).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, m_module) << launchertest::Program();
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp has failed, with the module then still null.
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }

    // A copy of the resource, empty when no such id and type exists, so tests that index into it
    // check the size first.
    std::vector<unsigned char> Bytes(int id, const wchar_t* type) const
    {
        const HRSRC found = ::FindResourceW(m_module, MAKEINTRESOURCEW(id), type);
        const HGLOBAL loaded = found != nullptr ? ::LoadResource(m_module, found) : nullptr;
        const auto* bytes = loaded != nullptr ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
        if (bytes == nullptr)
            return {};
        return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(m_module, found));
    }

    HMODULE m_module = nullptr;
};

// Low byte first, as resources are stored: 0x78, 0x02 give 0x278, or 632. Index at + 1 has to lie
// inside; it is not checked here.
uint32_t Word(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

uint32_t DoubleWord(const std::vector<unsigned char>& bytes, size_t at)
{
    return Word(bytes, at) | Word(bytes, at + 2) << 16;
}

// Skips a name-or-ordinal field of a dialog template; the text when it is one.
std::wstring TemplateText(const std::vector<unsigned char>& bytes, size_t& at)
{
    std::wstring text;
    // 0xFFFF announces a number instead of a text: marker and number take two bytes each, hence 4.
    if (Word(bytes, at) == 0xFFFF) {
        at += 4;
        return L"#";
    }
    while (at + 1 < bytes.size() && Word(bytes, at) != 0) {
        text += static_cast<wchar_t>(Word(bytes, at));
        at += 2;
    }
    // Past the terminating zero word; an empty text thus moves at by 2.
    at += 2;
    return text;
}

TEST_F(LauncherResources, TheSplashDialogIsAHiddenCaptionlessCentredPopUpInMsShellDlg8)
{
    // Type 5 is a dialog. The extended template has its style at 12 and its control count at 16;
    // from 26 on come texts of varying length, which have to be walked in order.
    const std::vector<unsigned char> dialog = Bytes(kSplashDialogId, MAKEINTRESOURCEW(5));
    ASSERT_GT(dialog.size(), 26u);
    // Version 1 followed by 0xFFFF marks an extended template; a plain one would begin with its
    // style.
    ASSERT_EQ(1u, Word(dialog, 0));
    ASSERT_EQ(0xFFFFu, Word(dialog, 2));
    const DWORD style = DoubleWord(dialog, 12);
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP), style & WS_POPUP);
    EXPECT_EQ(static_cast<DWORD>(DS_CENTER | DS_SETFONT), style & (DS_CENTER | DS_SETFONT));
    EXPECT_EQ(0u, style & (WS_CAPTION | WS_VISIBLE));
    EXPECT_EQ(0u, Word(dialog, 16)) << "controls";
    size_t at = 26;
    EXPECT_EQ(L"", TemplateText(dialog, at)) << "menu";
    EXPECT_EQ(L"", TemplateText(dialog, at)) << "class";
    EXPECT_EQ(L"", TemplateText(dialog, at)) << "title";
    // Three empty texts bring at to 32. Point size, weight, italic and character set take 6 bytes,
    // so the font's name starts at 38.
    ASSERT_LT(at + 6, dialog.size());
    EXPECT_EQ(8u, Word(dialog, at));
    at += 6;
    EXPECT_EQ(L"MS Shell Dlg", TemplateText(dialog, at));
}

TEST_F(LauncherResources, TheSplashPictureIsAPngOf632By232AndTheVersionColourThreeBytes)
{
    std::vector<unsigned char> png = Bytes(kSplashPictureId, L"PNG");
    ASSERT_GT(png.size(), 8u);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, png.size());
    ASSERT_NE(nullptr, memory);
    std::memcpy(::GlobalLock(memory), png.data(), png.size());
    ::GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE gives the memory to the stream, so Release frees it and no GlobalFree follows.
    ASSERT_EQ(S_OK, ::CreateStreamOnHGlobal(memory, TRUE, &stream));
    Gdiplus::GpBitmap* bitmap = nullptr;
    UINT width = 0;
    UINT height = 0;
    GUID format = {};
    EXPECT_EQ(Gdiplus::Ok, Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap));
    if (bitmap != nullptr) {
        Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
        Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
        Gdiplus::DllExports::GdipGetImageRawFormat(bitmap, &format);
        // Bitmap, stream and then GDI+ itself: each goes before what it depends on.
        Gdiplus::DllExports::GdipDisposeImage(bitmap);
    }
    stream->Release();
    Gdiplus::GdiplusShutdown(token);
    EXPECT_EQ(632u, width);
    EXPECT_EQ(232u, height);
    EXPECT_TRUE(IsEqualGUID(Gdiplus::ImageFormatPNG, format));

    // The launcher takes these as red, green and blue for the version text.
    EXPECT_EQ((std::vector<unsigned char>{108, 122, 137}), Bytes(kVersionColourId, L"COL"));
}

TEST_F(LauncherResources, TheIconGroupHolds256To16PixelImagesOf32Bits)
{
    // Type 14 is an icon group: a 6-byte header with the count at 4, then 14 bytes an image, so
    // five images make 76 bytes.
    const std::vector<unsigned char> group = Bytes(kIconGroupId, MAKEINTRESOURCEW(14));
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(1u, Word(group, 2));
    const size_t count = Word(group, 4);
    ASSERT_EQ(6 + 14 * count, group.size());
    std::vector<int> sides;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + 14 * i;
        // The side is kept in one byte, which cannot hold 256; 0 stands for it.
        const int side = group[at] == 0 ? 256 : group[at];
        sides.push_back(side);
        EXPECT_EQ(group[at], group[at + 1]);
        EXPECT_EQ(32u, Word(group, at + 6)) << side;
        // Each image: a 32-bit DIB of its side, twice as high with its mask.
        const std::vector<unsigned char> image = Bytes(static_cast<int>(Word(group, at + 12)), MAKEINTRESOURCEW(3));
        // The group's entry holds the image's size at 8 and its resource id at 12; type 3 is a
        // single icon image.
        ASSERT_EQ(DoubleWord(group, at + 8), image.size()) << side;
        // Offsets into the bitmap header: width at 4, height at 8 (96 for a side of 48) and bits
        // per pixel at 14.
        EXPECT_EQ(static_cast<uint32_t>(side), DoubleWord(image, 4));
        EXPECT_EQ(static_cast<uint32_t>(side * 2), DoubleWord(image, 8));
        EXPECT_EQ(32u, Word(image, 14));
    }
    EXPECT_EQ((std::vector<int>{256, 48, 32, 24, 16}), sides);
    // Beyond the bytes, Windows itself has to be able to build an icon from the group.
    const HICON icon =
        static_cast<HICON>(::LoadImageW(m_module, MAKEINTRESOURCEW(kIconGroupId), IMAGE_ICON, 48, 48, 0));
    EXPECT_NE(nullptr, icon);
    if (icon != nullptr)
        ::DestroyIcon(icon);
}

TEST_F(LauncherResources, TheManifestAsksForTheInvokersRightsWithoutUiAccess)
{
    // Type 24 with id 1 is the manifest Windows reads when it starts a program.
    const std::vector<unsigned char> manifest = Bytes(1, MAKEINTRESOURCEW(24));
    const std::string text(manifest.begin(), manifest.end());
    // The match is on the text as written, so another order of the attributes or other spacing
    // would fail here.
    EXPECT_NE(std::string::npos, text.find("requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"")) << text;
}

TEST_F(LauncherResources, TheVersionIs1420UnderTheLaunchersName)
{
    const std::wstring program = launchertest::Wide(launchertest::Program());
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &bytes));
    // MAKELONG takes the low half first: 4 and 1 make 0x00010004, version 1.4, and the next pair
    // gives 2.0.
    EXPECT_EQ(MAKELONG(4, 1), info->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, 2), info->dwFileVersionLS);
    EXPECT_EQ(info->dwFileVersionMS, info->dwProductVersionMS);
    EXPECT_EQ(info->dwFileVersionLS, info->dwProductVersionLS);
    struct NameRow
    {
        const wchar_t* entry;
        const wchar_t* value;
    };
    const NameRow rows[] = {
        {L"FileVersion", L"1, 4, 2, 0"},           {L"ProductVersion", L"1, 4, 2, 0"},
        {L"ProductName", L"Brontel_64"},          {L"InternalName", L"Brontel_64"},
        {L"OriginalFilename", L"Brontel_64.exe"}, {L"FileDescription", L"Brontel_64"},
    };
    for (const NameRow& row : rows) {
        wchar_t* value = nullptr;
        UINT units = 0;
        // The strings are filed under language and code page: 0409 is US English and 04B0 Unicode.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + row.entry;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &units))
            << row.entry;
        EXPECT_EQ(std::wstring(row.value), std::wstring(value)) << row.entry;
    }
}

} // namespace launcherresourcetest
