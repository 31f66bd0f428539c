// The bundle's load and unload: the library's own image found among the
// loaded images (never the program's), the bundle three folders above its
// executable, the libraries started once and the unit's bus description
// set; an image not found is reported and tried again; unload once; and
// the VST entry under its VST 2.3 name.

#include "LoadedLibrary.h"

#include "AudioUnitAdapter/MachOLibrary.h"

#include "core/EntryPoints.h"
#include "core/SynthInfo.h"

#include "application/VApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MachOLibraryTests_ {

using brontel::autest::kBundleExecutable;
using brontel::autest::kBundleFolder;
using brontel::autest::ListThisLibrary;
using brontel::autest::LoadedLibraryTest;

namespace {

const struct mach_header kOtherHeader = {};

// Gives the bundle's folder as text, or a bracketed word that no expected path equals, so a
// missing bundle shows up as a readable mismatch.
std::string BundlePath(CFBundleRef bundle)
{
    if (bundle == nullptr)
        return "(none)";
    // A Copy function hands its caller a reference, which is released below once the path is
    // written. Kept, it would raise the live object count that the fixture compares at the end.
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    UInt8 path[1024] = {};
    const bool written = url != nullptr && CFURLGetFileSystemRepresentation(url, true, path, sizeof(path));
    if (url != nullptr)
        CFRelease(url);
    return written ? reinterpret_cast<const char*>(path) : "(no path)";
}

// Answers the version question a VST plug-in puts to its host while it is being made. Any other
// opcode gets 0.
VstIntPtr HostOfVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Answers 0 to everything, the version question included, which is the answer that makes both
// entries return null.
VstIntPtr HostOfNoVersion(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

// One list of loaded images in which the library must not be found, with the name shown when the
// case fails.
struct MissingImageCase
{
    const char* name;
    std::vector<AudioUnitStandIn::DyldImage> images;
};

using MachOLibrary = LoadedLibraryTest;

} // namespace

TEST_F(MachOLibrary, LoadFindsTheBundleStartsTheLibrariesAndSetsTheBusDescription)
{
    // Nothing may be started before the load, or the checks below could pass on libraries left
    // over from an earlier test.
    ASSERT_EQ(nullptr, ISynthInfo::Get());
    Load();
    EXPECT_EQ(kBundleFolder, BundlePath(GetMachOBundle()));
    ASSERT_NE(nullptr, ISynthInfo::Get());
    EXPECT_EQ(1, SynthInfoBase::GetInitializeSynthCount());
    EXPECT_EQ(kVstVersion, ISynthInfo::Get()->GetVstVersion());
    EXPECT_STREQ("Brontel", VApplication::GetModuleName().Buffer());
    // The product's bus description: one input bus, nine stereo outputs.
    EXPECT_EQ(0, CVST2AUPluginBase::s_numInputs);
    EXPECT_EQ(18, CVST2AUPluginBase::s_numOutputs);
    EXPECT_EQ(1, CVST2AUPluginBase::s_numInputBuses);
    EXPECT_EQ(9, CVST2AUPluginBase::s_numOutputBuses);
    // Compares addresses, not contents: the adapter refers to the product's own layout array, so
    // that array has to stay alive for as long as units are made.
    EXPECT_EQ(SynthInfo::s_outputChannelLayout, CVST2AUPluginBase::s_outputConfig);
    EXPECT_EQ(nullptr, CVST2AUPluginBase::s_inputConfig);

    // A second load changes nothing and makes nothing.
    const CFBundleRef bundle = GetMachOBundle();
    ISynthInfo* const info = ISynthInfo::Get();
    const long objects = AudioUnitStandIn::LiveCFObjectCount();
    // The bundle, the info object and the live object count were noted before this call. The count
    // would also catch a second bundle reference that is taken and never released, which equal
    // pointers alone would not show.
    InitMachOLibrary();
    EXPECT_EQ(bundle, GetMachOBundle());
    EXPECT_EQ(info, ISynthInfo::Get());
    EXPECT_EQ(1, SynthInfoBase::GetInitializeSynthCount());
    EXPECT_EQ(objects, AudioUnitStandIn::LiveCFObjectCount());

    // TearDown calls this function again for every test, so a second unload must do no harm here
    // either.
    ExitMachOLibrary();
    EXPECT_FALSE(IsMachOLibraryInitialized());
    EXPECT_TRUE(IsMachOLibraryShutDown());
    EXPECT_EQ(nullptr, ISynthInfo::Get());
    EXPECT_EQ(0, SynthInfoBase::GetInitializeSynthCount());
}

TEST_F(MachOLibrary, AnImageNotFoundIsReportedAndTheNextLoadTriesAgain)
{
    // In the second case the header is the library's own but stands first in the list, the place
    // of the host program, and is therefore not accepted. In the last one the header matches but
    // there is no path from which a bundle could be found.
    const MissingImageCase cases[] = {
        {"no images", {}},
        {"only the program, even with this library's header", {{GetMachHeader(), kBundleExecutable}}},
        {"other images only", {{&kOtherHeader, "/host"}, {&kOtherHeader, "/usr/lib/libc.dylib"}}},
        {"this library's image without a path", {{&kOtherHeader, "/host"}, {GetMachHeader(), nullptr}}},
    };
    // The cases run one after another in the same process, so each failed call also has to leave
    // the next one free to try again.
    for (const MissingImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioUnitStandIn::SetDyldImages(c.images);
        testing::internal::CaptureStderr();
        InitMachOLibrary();
        EXPECT_EQ("DIDNT GET THE DYLIB HEADER\n", testing::internal::GetCapturedStderr());
        EXPECT_FALSE(IsMachOLibraryInitialized());
        EXPECT_EQ(nullptr, ISynthInfo::Get());
        EXPECT_EQ(nullptr, GetMachOBundle());
    }
    // The image appears: the next call loads.
    ListThisLibrary();
    testing::internal::CaptureStderr();
    InitMachOLibrary();
    // Only the one message is ruled out here, unlike the exact comparison above, because a load
    // that succeeds may write other text.
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("DIDNT GET THE DYLIB HEADER"));
    EXPECT_TRUE(IsMachOLibraryInitialized());
    EXPECT_NE(nullptr, ISynthInfo::Get());
}

TEST_F(MachOLibrary, TheBundleIsThreeFoldersAboveTheExecutable)
{
    // Three names are taken off the end: X, MacOS and Contents, which leaves the folder
    // X.component.
    ListThisLibrary("/Users/me/Library/Audio/Plug-Ins/Components/X.component/Contents/MacOS/X");
    InitMachOLibrary();
    EXPECT_EQ("/Users/me/Library/Audio/Plug-Ins/Components/X.component", BundlePath(GetMachOBundle()));
}

TEST_F(MachOLibrary, UnloadRunsOnceAndOnlyAfterALoad)
{
    // Without a load the clean-up is only marked as done.
    ExitMachOLibrary();
    EXPECT_TRUE(IsMachOLibraryShutDown());
    EXPECT_FALSE(IsMachOLibraryInitialized());

    // A load after an unload starts everything again, although the shut-down mark was already set
    // by the call above.
    Load();
    ExitMachOLibrary();
    ASSERT_EQ(nullptr, ISynthInfo::Get());
    // Libraries started again by another user stay up through a second unload.
    InitializeSynthInfo();
    // From here the start count of 1 belongs to the test itself and not to the bundle's load. An
    // unload that ran its clean-up twice would take it to 0.
    ISynthInfo::Get()->InitializeSynth(kVstVersion);
    ExitMachOLibrary();
    ASSERT_NE(nullptr, ISynthInfo::Get());
    EXPECT_EQ(1, SynthInfoBase::GetInitializeSynthCount());
    EXPECT_TRUE(IsMachOLibraryShutDown());
    // The test undoes its own start, in the reverse order, since the unload in TearDown leaves
    // these libraries up.
    ISynthInfo::Get()->UninitializeSynth();
    UninitializeSynthInfo();
}

TEST_F(MachOLibrary, TheOldVstEntryMakesTheInstrumentForAHostThatReportsAVersion)
{
    Load();
    // Both entry names refuse the host that reports version 0, so neither of them is a way around
    // the check.
    EXPECT_EQ(nullptr, main_macho(&HostOfNoVersion));
    EXPECT_EQ(nullptr, orvandel_vstmain(&HostOfNoVersion));
    AEffect* effect = main_macho(&HostOfVersion);
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(kEffectMagic, effect->magic);
    EXPECT_EQ(18, effect->numOutputs);
    // Closing makes the effect delete itself, so the pointer is dead afterwards. It has to happen
    // before TearDown unloads the library.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace MachOLibraryTests_
