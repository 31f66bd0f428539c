#pragma once
// Shared by the log, exception and guard tests: a clean logging state per
// test, capture of standard error, and a private temporary folder.

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/brontel-logtest-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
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
