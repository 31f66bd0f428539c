// The Windows sound-file back end under Wine: what the shared tables do not
// cover (the other sample widths, integer reads, clipping, file names the
// mmio open cannot take, saves that keep the old file, the bytes written).

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace SoundFileWin32Tests_ {

namespace {

using namespace VAudio;

// Converts in two calls: the first, without a buffer, returns the size needed, and the second
// fills the string. The length of -1 makes both count the terminating zero, so "a.wav" needs 6
// units and the last resize brings it back to 5.
std::wstring Wide(const std::string& text)
{
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return wide;
}

// The reverse of Wide, with the size counted in UTF-8 bytes: a letter outside ASCII takes two or
// more. For CP_UTF8 the last two arguments have to be null.
std::string Narrow(const std::wstring& text)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// Returns the whole file, or an empty vector if it cannot be opened, which then fails the
// comparison with the expected bytes.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t block[4096];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with 0 bytes, so its result alone would not end the
    // loop.
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), block, block + got);
    ::CloseHandle(file);
    return bytes;
}

// A folder of its own under the temporary folder, with a name that is not
// ASCII; removed afterwards.
class Folder
{
public:
    Folder()
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        static unsigned s_serial = 0;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            // The process ID keeps test programs that run at the same time apart, and the serial
            // separates the folders within one process. GetTempPathW returns a path that ends in a
            // backslash, so none is added.
            const std::wstring path = std::wstring(temp, n) + L"brontel-sounds-\u00e9\u4e2d-" +
                                      std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++s_serial);
            // Creation fails if the name exists, so m_path can only name a folder that this object
            // made. That matters because the destructor deletes everything in it. After 100 failed
            // attempts the path stays empty.
            if (::CreateDirectoryW(path.c_str(), nullptr))
                m_path = path;
        }
    }
    ~Folder() { Remove(m_path); }
    // With a copy, two destructors would remove the same folder, the first while the other object
    // still uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& name) const { return Narrow(m_path) + "\\" + name; }
    std::string Path() const { return Narrow(m_path); }

    // Counts files and direct subfolders without the "." and ".." entries that Windows lists. A
    // temporary file left behind by a save would raise the number.
    int Entries() const
    {
        int n = 0;
        WIN32_FIND_DATAW data;
        const HANDLE find = ::FindFirstFileW((m_path + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return 0;
        do
            n += std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0;
        while (::FindNextFileW(find, &data));
        ::FindClose(find);
        return n;
    }

private:
    static void Remove(const std::wstring& path)
    {
        // An empty path would turn the pattern into "\*", which is the root of the current drive.
        if (path.empty())
            return;
        WIN32_FIND_DATAW data;
        const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                // Subfolders are emptied first, as RemoveDirectoryW takes only an empty folder.
                // The search handle is closed before that call too, since an open one can keep the
                // folder from going away.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    Remove(path + L"\\" + name);
                else
                    ::DeleteFileW((path + L"\\" + name).c_str());
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(path.c_str());
    }

    std::wstring m_path;
};

class SoundFilesWin32 : public ::testing::Test
{
protected:
    // The class is static state of VSound, so it is set before each test here and cleared
    // afterwards, and does not carry over to other tests in the process.
    void SetUp() override { VSound::SetSoundIOClass(VSoundIODefault::TheClass()); }
    void TearDown() override { VSound::SetSoundIOClass(nullptr); }

    // A float sound of those samples (interleaved).
    static VObjectRef<VSound> FloatSound(const std::vector<float>& samples, uint32_t channels)
    {
        VObjectRef<VSound> sound(VSound::New(), true);
        // The length is in frames: 8 samples in 2 channels make 4. The number of samples must be a
        // multiple of channels, because the division rounds down while the copy below takes every
        // sample.
        sound->Init(eAudioFormatFloat, 32, static_cast<uint32_t>(samples.size() / channels), channels, 44100.0f);
        std::memcpy(sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0), samples.data(),
                    samples.size() * sizeof(float));
        return sound;
    }

    Folder m_folder;
};

// Every write and read of a float ramp with values beyond full scale, in the
// widths the shared tables leave out and in 16 bits; integers clip where
// libsndfile wraps.
TEST_F(SoundFilesWin32, OtherWidthsAndClipping)
{
    const std::vector<float> written = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 0.25f};
    struct Case
    {
        int32_t format;
        uint32_t depth;
        std::vector<float> read;
    };
    // The expected integers fit a scale of 127 on writing and 128 on reading: 1.0 becomes 127 /
    // 128, and 0.5 becomes 63.5, rounded to 64, which reads as exactly 0.5. Clipping stops at 127
    // above and -128 below, so -1.5 reads as -1.0 while -1.0 itself reads as -127 / 128. 64-bit
    // floats keep values beyond full scale.
    const Case cases[] = {
        {eAudioFormatInteger, 8, {0.0f, 0.5f, -0.5f, 127 / 128.0f, -127 / 128.0f, 127 / 128.0f, -1.0f, 0.25f}},
        {eAudioFormatInteger,
         16,
         {0.0f, 0.5f, -0.5f, 32767 / 32768.0f, -32767 / 32768.0f, 32767 / 32768.0f, -1.0f, 0.25f}},
        {eAudioFormatInteger, 32, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.0f, -1.0f, 0.25f}},
        {eAudioFormatFloat, 64, written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string path = m_folder.File("widths.wav");
        ASSERT_TRUE(FloatSound(written, 2)->SaveToFile(path.c_str(), c.format, c.depth));
        VObjectRef<VSoundIODefault> io(VSoundIODefault::New(), true);
        ASSERT_TRUE(io->Open(path.c_str()));
        EXPECT_EQ(c.depth, io->GetBitDepth());
        EXPECT_EQ(c.format, io->GetFormat());
        std::vector<float> read(written.size());
        // Counts are in frames, so the 4 stereo frames fill all 8 floats.
        ASSERT_EQ(4u, io->ReadFloat32s(0, 4, read.data(), nullptr));
        EXPECT_EQ(c.read, read);
    }
}

// Integer reads take the top bits of wider samples (truncating) and widen
// narrower ones by shifting, as libsndfile does; float files are scaled to
// full scale (libsndfile rounds them unscaled, to -1, 0 or 1).
TEST_F(SoundFilesWin32, IntegerReadsConvertAsOnLinux)
{
    // 3.0517578e-05 is 1 / 32768, one step in 16 bits. 1.0e-5 is below half a step there and
    // becomes 0, but 24 bits can still hold it.
    const std::vector<float> written = {1.0f, -1.0f, 0.5f, 3.0517578e-05f, 1.0e-5f, -3.0517578e-05f};
    struct Case
    {
        int32_t format;
        uint32_t depth;
        std::vector<int16_t> shorts;
        std::vector<int32_t> ints;
    };
    // In 24 bits 1.0e-5 is stored as 84: shifted up by 8 it reads as 21504, shifted down it is 0.
    // -1.0 is stored as -8388607, and shifting down rounds towards minus infinity, which gives
    // -32768 and not -32767. The float file gives 21475 for 1.0e-5, as no 24-bit rounding came
    // before.
    const Case cases[] = {
        {eAudioFormatInteger,
         16,
         {32767, -32767, 16384, 1, 0, -1},
         {2147418112, -2147418112, 1073741824, 65536, 0, -65536}},
        {eAudioFormatInteger,
         24,
         {32767, -32768, 16384, 1, 0, -1},
         {2147483392, -2147483392, 1073741824, 65536, 21504, -65536}},
        {eAudioFormatFloat,
         32,
         {32767, -32767, 16384, 1, 0, -1},
         {INT32_MAX, INT32_MIN, 1073741824, 65536, 21475, -65536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string path = m_folder.File("ints.wav");
        ASSERT_TRUE(FloatSound(written, 1)->SaveToFile(path.c_str(), c.format, c.depth));
        VObjectRef<VSoundIODefault> io(VSoundIODefault::New(), true);
        ASSERT_TRUE(io->Open(path.c_str()));
        std::vector<int16_t> shorts(written.size());
        std::vector<int32_t> ints(written.size());
        ASSERT_EQ(written.size(), io->ReadInt16s(0, written.size(), shorts.data(), nullptr));
        ASSERT_EQ(written.size(), io->ReadInt32s(0, written.size(), ints.data(), nullptr));
        EXPECT_EQ(c.shorts, shorts);
        EXPECT_EQ(c.ints, ints);
        // From a frame inside the file, and past its end.
        ASSERT_EQ(2u, io->ReadInt16s(4, 10, shorts.data(), nullptr));
        // The file has 6 frames, so a read of 10 from frame 4 returns 2, placed at the start of
        // the buffer.
        EXPECT_EQ(c.shorts[4], shorts[0]);
        EXPECT_EQ(0u, io->ReadInt16s(7, 1, shorts.data(), nullptr));
        EXPECT_TRUE(io->Close());
        EXPECT_EQ(0u, io->ReadInt16s(0, 1, shorts.data(), nullptr)) << "closed";
    }
}

// The header libsndfile writes for PCM (and a float file's fmt and fact
// chunks); an odd data chunk gets its pad byte.
TEST_F(SoundFilesWin32, WrittenBytes)
{
    const std::string path = m_folder.File("bytes.wav");
    ASSERT_TRUE(FloatSound({0.5f, 0.25f, -0.5f, 0.0f}, 2)->SaveToFile(path.c_str(), eAudioFormatInteger, 16));
    // The RIFF size of 44 is the 52-byte file less its first 8 bytes. 0xAC44 is the rate 44100,
    // and 0x2B110 is 176400 bytes a second, at 4 bytes a frame. The samples are little-endian: 0.5
    // is 0x4000, 0.25 is 0x2000 and -0.5 is 0xC000.
    const std::vector<uint8_t> pcm = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                      4, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0x00, 0x40, 0x00, 0x20,
                                      0x00, 0xC0, 0x00, 0x00};
    EXPECT_EQ(pcm, ReadBytes(path));

    ASSERT_TRUE(FloatSound({0.5f}, 1)->SaveToFile(path.c_str(), eAudioFormatFloat, 32));
    const std::vector<uint8_t> floats = ReadBytes(path);
    // 12 bytes of RIFF header, 26 of fmt, 12 of fact and 12 of data. The fmt body has 18 bytes
    // here instead of the 16 used for PCM.
    ASSERT_EQ(62u, floats.size());
    EXPECT_EQ(0, std::memcmp(floats.data() + 12, "fmt \x12\0\0\0\x03\0\x01\0", 12));
    // Compared by length because the text holds zero bytes. fact gives the one frame, and the last
    // four bytes are 0.5 as a little-endian float.
    EXPECT_EQ(0, std::memcmp(floats.data() + 38, "fact\x04\0\0\0\x01\0\0\0data\x04\0\0\0\0\0\0\x3f", 24));

    ASSERT_TRUE(FloatSound({0.5f}, 1)->SaveToFile(path.c_str(), eAudioFormatInteger, 24));
    const std::vector<uint8_t> odd = ReadBytes(path);
    // 44 bytes of header, 3 of sample and 1 of padding.
    ASSERT_EQ(48u, odd.size());
    EXPECT_EQ(40u, odd[4]) << "the RIFF size counts the pad byte";
    EXPECT_EQ(3u, odd[40]) << "the data size does not";
}

// Names the mmio open cannot take itself (longer than 128 characters, not
// in the ANSI code page) read and write alike.
TEST_F(SoundFilesWin32, LongAndUnicodeNames)
{
    const std::string name = "\xd0\x91\xd0\xb0\xd1\x80 " + std::string(150, 'x') + ".wav";
    const std::string path = m_folder.File(name);
    // Makes sure that the path really is beyond the 128-character limit, whatever the temporary
    // folder is called.
    ASSERT_GT(path.size(), 200u);
    ASSERT_TRUE(FloatSound({0.25f, -0.25f, 0.5f}, 1)->SaveToFile(path.c_str(), eAudioFormatInteger, 16));
    VObjectRef<VSound> back(VSound::New(), true);
    ASSERT_TRUE(back->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0));
    EXPECT_EQ(3u, back->GetLengthInSampleFrames());
    // Exact after 16 bits, because -0.25 is stored as -8192 and read back over 32768.
    EXPECT_EQ(-0.25f, back->GetAudioBuffer()->MutableChanDataAsFloat32s(0)[1]);
    EXPECT_FALSE(back->LoadFromFile(m_folder.File("missing.wav").c_str(), eAudioFormatFloat, 32, 0));
    // The byte 0xFF cannot occur in UTF-8, so this name has no wide form to open.
    EXPECT_FALSE(back->LoadFromFile("\xff\xfe.wav", eAudioFormatFloat, 32, 0)) << "not UTF-8";
    EXPECT_FALSE(back->LoadFromFile(m_folder.Path().c_str(), eAudioFormatFloat, 32, 0)) << "a folder";
    // None of the failed loads touched the sound loaded before them.
    EXPECT_EQ(3u, back->GetLengthInSampleFrames());
}

// Only WAV here; a save that cannot write every frame keeps the old file
// and leaves no temporary file.
TEST_F(SoundFilesWin32, SavesKeepTheOldFileAndOnlyWav)
{
    VObjectRef<VSoundIODefault> io(VSoundIODefault::New(), true);
    // The extension counts in either case, and it must be that of the last part of the path: a
    // folder called "folder.wav" does not make the file in it a WAV file.
    EXPECT_TRUE(io->SupportsFilesWithExtension("C:\\Sounds\\Click.WAV"));
    EXPECT_FALSE(io->SupportsFilesWithExtension("x.aiff"));
    EXPECT_FALSE(io->SupportsFilesWithExtension("x.aif"));
    EXPECT_FALSE(io->SupportsFilesWithExtension("folder.wav/file"));

    const std::string path = m_folder.File("keep.wav");
    ASSERT_TRUE(FloatSound({0.5f, 0.5f}, 1)->SaveToFile(path.c_str(), eAudioFormatInteger, 16));
    const std::vector<uint8_t> before = ReadBytes(path);
    VObjectRef<VSound> sound(VSound::New(), true);
    sound->Init(eAudioFormatInteger, 24, 50, 1, 44100.0f);
    EXPECT_FALSE(sound->SaveToFile(path.c_str(), eAudioFormatInteger, 16)) << "no writer for 24-bit buffers";
    // With a float buffer the format can be written again, so the failures that follow come from
    // the extension, the folder that does not exist and the sample rate of 0.
    sound->Init(eAudioFormatFloat, 32, 50, 1, 44100.0f);
    EXPECT_FALSE(sound->SaveToFile(m_folder.File("x.aiff").c_str(), eAudioFormatInteger, 16));
    EXPECT_FALSE(sound->SaveToFile(m_folder.File("no\\such.wav").c_str(), eAudioFormatFloat, 32));
    sound->SetSampleRate(0.0f);
    EXPECT_FALSE(sound->SaveToFile(m_folder.File("norate.wav").c_str(), eAudioFormatFloat, 32));
    EXPECT_EQ(before, ReadBytes(path));
    // Only keep.wav is left: the refused saves created neither their targets nor a temporary file
    // that stayed.
    EXPECT_EQ(1, m_folder.Entries());
}

} // namespace

} // namespace SoundFileWin32Tests_
