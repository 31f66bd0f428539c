#pragma once
// An instrument made through the library's own entry, in a sandboxed home,
// with the GUI timer on a clock the test advances (so the editor-side passes
// run only when a test ticks them). The library is started before each test
// and shut down after it, as a host's load and unload would.

#include "TestHost.h"

#include "FakeUIClock.h"
#include "HomeSandbox.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brontel::test {

class InstrumentFixture : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        m_sandboxRoot = Sandbox().System() + "/Orvandel/Brontel";
        ASSERT_TRUE(VCtrl::CTimerPassRunner::SetClock(&m_clock));
    }

    void TearDown() override
    {
        for (auto& host : m_hosts)
            host->CloseAndUnload();
        m_hosts.clear();
        UninitializeLibraryOnUnload();
        VCtrl::CTimerPassRunner::SetClock(nullptr);
    }

    // Factory content from the build tree instead of the empty sandbox.
    void UseBuildTreeFactory() { Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT); }
    // <system>/Orvandel/Brontel of the sandbox.
    std::string SandboxRoot() const { return m_sandboxRoot; }

    void StartLibrary() { InitializeLibraryOnLoad(); }

    // A new instrument through the entry, for a new host.
    Kriel* Make()
    {
        if (!IsLibraryLoadInitialized())
            StartLibrary();
        m_hosts.push_back(std::make_unique<TestHost>());
        AEffect* effect = m_hosts.back()->Create(&orvandel_vstmain);
        return effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
    }
    TestHost& Host(size_t index = 0) { return *m_hosts.at(index); }

    // One non-drawing pass of the GUI timer, as the library thread runs it.
    void Tick()
    {
        VCtrl::CUILockScope lock;
        if (VCtrl::CStaticTimer* timer = VCtrl::CStaticTimer::GetIfExists())
            timer->ProcessNonDrawingCallbackList();
    }

    sandbox::FakeUIClock m_clock;
    std::vector<std::unique_ptr<TestHost>> m_hosts;
    std::string m_sandboxRoot;
};

} // namespace brontel::test
