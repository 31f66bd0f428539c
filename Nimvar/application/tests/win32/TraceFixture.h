#pragma once
// The Windows file tests' trace fixture, leaving the log as the program found
// it: other tests of the program read traces in that state.

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

namespace win32apptest {

class TraceFixture : public win32filetest::TraceFixture
{
protected:
    void SetUp() override
    {
        m_inStartup = VLog::ms_bInStartup.load();
        win32filetest::TraceFixture::SetUp();
    }
    void TearDown() override
    {
        win32filetest::TraceFixture::TearDown();
        VLog::ms_bInStartup.store(m_inStartup);
    }

private:
    bool m_inStartup = true;
};

} // namespace win32apptest
