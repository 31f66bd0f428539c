#pragma once
// Shared by the log, exception and guard tests: a clean logging state per
// test, capture of standard error, and a private temporary folder.

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace logtest {

// Logging switched on, no default log and no exception noted, before and after.
class LogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLog::SetSafeStartup();
        VLog::DestroyDefaultLog();
        VFoundation::ms_bVerbose = true;
        VExceptionManager::SetExceptionHasOccured(false);
    }
    void TearDown() override
    {
        if (m_capturing)
            StopCapture();
        VLog::SetSafeStartup();
        VLog::DestroyDefaultLog();
        VFoundation::ms_bVerbose = true;
    }

    void StartCapture()
    {
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        m_capturing = true;
    }
    std::string StopCapture()
    {
        std::fflush(stderr);
        m_capturing = false;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_capturing = false;
};

// A new folder under the system's temporary folder, its name the prefix and
// a random number ("" when none could be made). mkdtemp is POSIX only.
inline std::string MakeTempFolder(const std::string& prefix)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(seed()));
        if (std::filesystem::create_directory(candidate, error))
            return candidate.generic_string();
    }
    return "";
}

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder
{
public:
    TempFolder() : m_path(MakeTempFolder("brontel-logtest-")) {}
    ~TempFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

} // namespace logtest
