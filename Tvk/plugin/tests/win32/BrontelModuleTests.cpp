// Brontel_64.dll as built, loaded where it lies (its factory content beside
// it): it exports the VST entry under both names and the standalone
// application's entries and nothing else, needs no DLL the system lacks,
// carries the product's version, answers an instrument only to a host that
// reports a VST version, hands out guarded audio entries, and unloads with
// no thread of its own left.

#include "../../../../Nimvar/VFoundation/tests/win32/FileSupportWin32.h"
#include "vst2/Vst2.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace BrontelModuleTests_ {

using win32filetest::Narrow;
using win32filetest::Wide;

namespace {

// Turns the build's forward-slash path into a Windows one under Z:, the drive where Wine by
// default shows the Unix root: "/out/Brontel_64.dll" becomes "Z:\out\Brontel_64.dll".
std::string ModulePath()
{
    std::string path = std::string("Z:") + BRONTEL_MODULE_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// What the host callback answers for audioMasterVersion.
VstIntPtr s_hostVersion = 0;

// Answers 0 to every opcode but the version query, so a test controls the module's view of its
// host through s_hostVersion alone.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? s_hostVersion : 0;
}

// The snapshot lists the threads of the whole system, so entries are filtered by their owning
// process. The set is empty when no snapshot could be taken.
std::set<DWORD> ThreadsOfThisProcess()
{
    std::set<DWORD> threads;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = {};
    // Thread32First fails unless the structure's size is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    ::CloseHandle(snapshot);
    return threads;
}

// The image's data directory entry, or null.
template <typename T>
const T* Directory(HMODULE module, int entry)
{
    // A loaded module's handle is the address its image starts at, so the headers are read in
    // place, and the directory's address, an offset from that start, needs the base added.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[entry];
    return directory.VirtualAddress != 0 ? reinterpret_cast<const T*>(base + directory.VirtualAddress) : nullptr;
}

bool InsideImage(HMODULE module, const void* address)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto* at = static_cast<const BYTE*>(address);
    // The end is exclusive: with the base at 0x10000 and a size of 0x3000, 0x12FFF is inside and
    // 0x13000 is not.
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

class BrontelModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the load, so that a thread the module starts while loading already counts
        // as new.
        m_threadsBefore = ThreadsOfThisProcess();
        m_module = ::LoadLibraryW(Wide(ModulePath()).c_str());
        ASSERT_NE(nullptr, m_module) << ModulePath() << " error " << ::GetLastError();
    }
    void TearDown() override
    {
        // Null when the load failed, since TearDown still runs after a fatal failure in SetUp, or
        // when the test unloaded the module itself.
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }

    // Sets the version before the entry runs, because the entry can query the host during the
    // call. Null also means that "main" is not exported. The caller ends a returned effect with
    // effClose.
    AEffect* CallMain(VstIntPtr hostVersion)
    {
        const auto entry = reinterpret_cast<VstPluginMainProc>(::GetProcAddress(m_module, "main"));
        if (entry == nullptr)
            return nullptr;
        s_hostVersion = hostVersion;
        return entry(&Host);
    }

    HMODULE m_module = nullptr;
    std::set<DWORD> m_threadsBefore;
};

TEST_F(BrontelModule, ItExportsItsEntriesAndNothingElse)
{
    const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(m_module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(nullptr, exports);
    const auto* base = reinterpret_cast<const BYTE*>(m_module);
    // The table holds offsets from the image base, one for each exported name.
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        exported.push_back(reinterpret_cast<const char*>(base + names[i]));
    // In the order of the export table, which is sorted by character code: capitals come before
    // small letters, so "main" is last.
    const std::vector<std::string> expected = {"PostLoadInitialize", "PreUnloadUninitialize", "StandAloneMain",
                                               "VSTPluginMain", "main"};
    EXPECT_EQ(expected, exported);
    // One function under the entry's two names.
    EXPECT_EQ(::GetProcAddress(m_module, "VSTPluginMain"), ::GetProcAddress(m_module, "main"));
}

TEST_F(BrontelModule, ItNeedsNoDllTheSystemLacks)
{
    wchar_t system[MAX_PATH + 1] = {0};
    ASSERT_NE(0u, ::GetSystemDirectoryW(system, MAX_PATH + 1));
    const auto* imports = Directory<IMAGE_IMPORT_DESCRIPTOR>(m_module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(nullptr, imports);
    const auto* base = reinterpret_cast<const BYTE*>(m_module);
    int count = 0;
    // The import table carries no count; a descriptor without a name ends it.
    for (const IMAGE_IMPORT_DESCRIPTOR* import = imports; import->Name != 0; ++import, ++count) {
        const std::string name = reinterpret_cast<const char*>(base + import->Name);
        EXPECT_TRUE(win32filetest::Exists(Narrow(system) + "\\" + name)) << name;
    }
    // An empty table would otherwise pass without one check made.
    EXPECT_GT(count, 0);
}

TEST_F(BrontelModule, ItsVersionResourceIsTheProducts)
{
    const std::wstring path = Wide(ModulePath());
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // On success info points into block, so block has to outlive its use.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    const std::string version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(info->dwFileVersionLS));
    EXPECT_EQ(BRONTEL_MODULE_VERSION, version);
}

TEST_F(BrontelModule, MainAnswersAnInstrumentOnlyToAHostThatReportsAVersion)
{
    EXPECT_EQ(nullptr, CallMain(0));
    // 2400 is how a host reports VST 2.4. Getting an effect here also shows that the null above
    // did not come from a missing entry.
    AEffect* effect = CallMain(2400);
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(VstFourCharCode('V', 's', 't', 'P'), effect->magic);
    EXPECT_EQ(0, effect->numInputs);
    EXPECT_EQ(18, effect->numOutputs);
    EXPECT_EQ(32, effect->numParams);
    // The audio entries are the module's guarded ones.
    EXPECT_TRUE(InsideImage(m_module, reinterpret_cast<const void*>(effect->processReplacing)));
    EXPECT_TRUE(InsideImage(m_module, reinterpret_cast<const void*>(effect->process)));
    // The effect is not to be used after effClose, and the call must come before TearDown unloads
    // the code behind the dispatcher.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(BrontelModule, ItUnloadsWithNoThreadOfItsOwnLeft)
{
    AEffect* effect = CallMain(2400);
    ASSERT_NE(nullptr, effect);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    ASSERT_TRUE(::FreeLibrary(m_module));
    // Keeps TearDown from freeing the module a second time.
    m_module = nullptr;
    // Threads end asynchronously after the unload: the limit only stops a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<DWORD> left;
    do {
        const std::set<DWORD> now = ThreadsOfThisProcess();
        // The difference below is appended, so the last pass's threads must go first.
        left.clear();
        // Both sets are sorted, as set_difference requires. With 4 and 8 before and 4, 8 and 12
        // now, only 12 is left; a thread that has ended since the start does not count.
        std::set_difference(now.begin(), now.end(), m_threadsBefore.begin(), m_threadsBefore.end(),
                            std::back_inserter(left));
        if (left.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < limit);
    EXPECT_TRUE(left.empty()) << left.size() << " threads left";
}

} // namespace
} // namespace BrontelModuleTests_
