#pragma once
// The bundle's library as macOS loads it: the loader's image list stand-in
// lists this library's image under a bundle path, InitMachOLibrary starts
// the libraries in a sandboxed home with the factory content of the build
// tree, and the test's end unloads it, leaving no thread of the library's
// behind and no CoreFoundation object alive.

#include "BusDescriptionScope.h"

#include "AudioUnitAdapter/MachOLibrary.h"

#include "HomeSandbox.h"

#include "AudioUnitStandIn.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"
#include "VFoundation/VModuleLocation.h"

#include <gtest/gtest.h>

namespace brontel::autest {

constexpr const char* kBundleExecutable =
    "/Library/Audio/Plug-Ins/Components/Brontel.component/Contents/MacOS/Brontel";
constexpr const char* kBundleFolder = "/Library/Audio/Plug-Ins/Components/Brontel.component";

// Images of a process that loaded the bundle: the host program first.
inline void ListThisLibrary(const char* path = kBundleExecutable)
{
    static const struct mach_header host = {};
    static const struct mach_header other = {};
    AudioUnitStandIn::SetDyldImages({{&host, "/Applications/Host.app/Contents/MacOS/Host"},
                                     {&other, "/usr/lib/libSystem.B.dylib"},
                                     {GetMachHeader(), path}});
}

class LoadedLibraryTest : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        m_threadsAtStart = VCtrl::CTimerPassRunner::ThreadCount();
        m_cfAtStart = AudioUnitStandIn::LiveCFObjectCount();
        AudioUnitStandIn::ResetNullCFReleaseCount();
    }
    void TearDown() override
    {
        ExitMachOLibrary();
        AudioUnitStandIn::ClearDyldImages();
        // The outermost release of the lock joins a library thread told to stop.
        { VCtrl::CUILockScope lock; }
        EXPECT_EQ(m_threadsAtStart, VCtrl::CTimerPassRunner::ThreadCount());
        EXPECT_EQ(m_cfAtStart, AudioUnitStandIn::LiveCFObjectCount());
        EXPECT_EQ(0, AudioUnitStandIn::NullCFReleaseCount());
    }
    // Loads the library as the loader would.
    void Load()
    {
        ListThisLibrary();
        InitMachOLibrary();
        ASSERT_TRUE(IsMachOLibraryInitialized());
    }

    BusDescriptionScope m_busDescription;
    int m_threadsAtStart = 0;
    long m_cfAtStart = 0;
};

} // namespace brontel::autest
