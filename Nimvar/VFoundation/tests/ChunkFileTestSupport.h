#pragma once
// Shared by the chunk-file and buffer tests: the file modes, a private file to
// write through a chunk file and to read back, objects in a chunk of their
// own, and byte dumps for readable failures.

#include "LogTestSupport.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VAIFile.h"
#include "VFoundation/VFile.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace chunktest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRead = IAIFile::kModeRead;
constexpr uint32_t kWrite = IAIFile::kModeWrite;
constexpr uint32_t kSafe = IAIFile::kModeChunkSafe;
constexpr uint32_t kLE = IAIFile::kModeLE;
constexpr uint32_t kPad = IAIFile::kModeEvenPad;

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char item[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof(item), "%02x", bytes[i]);
        if (i > 0)
            text += ' ';
        text += item;
    }
    return text;
}

inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

class ChunkFileFixture : public ::testing::Test
{
protected:
    std::string Path(const char* name = "chunks.bin") const { return m_folder.File(name); }

    // Writes the file through a chunk file opened with kModeWrite | mode and
    // returns its bytes.
    Bytes WriteFile(uint32_t mode, const std::function<void(IAIFile&)>& body)
    {
        VAIFile file;
        EXPECT_TRUE(file.Open(Path().c_str(), IAIFile::kModeWrite | mode));
        body(file);
        EXPECT_TRUE(file.Close());
        return ReadRawFile();
    }

    void WriteRawFile(const Bytes& bytes)
    {
        logtest::WriteWholeFile(Path(), std::string(bytes.begin(), bytes.end()));
    }

    Bytes ReadRawFile() const { return ToBytes(logtest::ReadWholeFile(Path())); }

    void OpenForReading(VAIFile& file, uint32_t mode)
    {
        ASSERT_TRUE(file.Open(Path().c_str(), IAIFile::kModeRead | mode));
    }

    // Writes the object, in its chunk-file form, as the only content of a chunk.
    Bytes WriteObjectChunk(const char* id, VObject& object)
    {
        return WriteFile(0, [&](IAIFile& f) {
            f.OpenChunk(id);
            f << object;
            f.CloseChunk();
        });
    }

    // Reads the object back from that chunk, chunk-safe; it must use the whole chunk.
    void ReadObjectChunk(VObject& object)
    {
        VAIFile file;
        OpenForReading(file, IAIFile::kModeChunkSafe);
        uint32_t id = 0;
        uint32_t length = 0;
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        file >> object;
        EXPECT_EQ(0u, file.ChunkRemaining()) << "the whole chunk was read";
        file.CloseChunk();
        file.Close();
    }

private:
    logtest::TempFolder m_folder;
};

} // namespace chunktest
