#pragma once
// The editor in a host's window on a real X server (the test runs under
// Xvfb): the host opens a top-level window of the editor's size on its own
// connection, gives its id to effEditOpen and drives the editor with
// effEditIdle every 20 ms, as Linux hosts do. The user's input goes to the
// window through XTEST (HostWindow), and what shows is read back as pixels
// or kept as a PNG file under the build folder's "test-shots".
//
// Without DISPLAY every test of it is skipped.

#include "HostWindow.h"
#include "TestHost.h"

#include "HomeSandbox.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"
#include "editor/Editor.h"
#include "model/Defines.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace brontel::test {

class EditorWindowFixture : public sandbox::HomeSandboxTest
{
protected:
    // The host's own X error handler, which the library must put back.
    static int HostsOwnErrorHandler(Display*, XErrorEvent*) { return 0; }

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no DISPLAY";
        std::string error;
        ASSERT_TRUE(m_window.Open(Defines::kEditorWidth, Defines::kEditorHeight, error)) << error;
        m_bStarted = true;
        // With its factory content the instrument has nothing to alert the
        // user to when its window opens.
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        m_previousHandler = XSetErrorHandler(&HostsOwnErrorHandler);
        ::mkdir(kShotFolder, 0755);
        InitializeLibraryOnLoad();
    }
    void TearDown() override
    {
        if (!m_bStarted)
            return;
        if (m_host) {
            m_host->CloseAndUnload();
            m_host.reset();
        }
        UninitializeLibraryOnUnload();
        // The outermost release of the lock joins a library thread told to stop.
        { VCtrl::CUILockScope lock; }
        EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());
        // The library's connection closed with its last view and put the
        // host's handler back.
        EXPECT_EQ(&HostsOwnErrorHandler, XSetErrorHandler(m_previousHandler));
        m_window.Close();
    }

    // A new instrument through the entry, with its own editor.
    Kriel* MakeInstrument()
    {
        m_host = std::make_unique<TestHost>();
        AEffect* effect = m_host->Create(&orvandel_vstmain);
        return effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
    }

    // The host's timer: effEditIdle every 20 ms for that long.
    void IdleFor(std::chrono::milliseconds span) { m_host->IdleEditorFor(span); }
    template <typename Done>
    bool IdleUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        return m_host->IdleEditorUntil(done, limit);
    }

    std::string Shot(const char* name)
    {
        const std::string path = std::string(kShotFolder) + "/" + name;
        EXPECT_TRUE(m_window.WritePng(path)) << path;
        return path;
    }

    static constexpr const char* kShotFolder = BRONTEL_BUILD_ROOT "/test-shots";
    HostWindow m_window;
    XErrorHandler m_previousHandler = nullptr;
    bool m_bStarted = false;
    std::unique_ptr<TestHost> m_host;
};

} // namespace brontel::test
