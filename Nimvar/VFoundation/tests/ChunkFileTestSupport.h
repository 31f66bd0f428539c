#pragma once
// Shared by the chunk-file and buffer tests: a private file to write through
// a chunk file and to read back, and byte dumps for readable failures.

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

private:
    logtest::TempFolder m_folder;
};

} // namespace chunktest
