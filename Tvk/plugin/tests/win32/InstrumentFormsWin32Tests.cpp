// The instrument's own Windows forms: its menu shortcuts carry the control
// flag and virtual-key codes, the editor's idle call runs the root window's
// idle, a fault inside its guarded audio entries leaves the crash files (in
// a child process), and its registry key root.

#include "BrontelVstEntryWin32.h"

#include "core/SynthEditorBase.h"
#include "core/SynthInfo.h"
#include "editor/KeyboardAccelerator.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "../../../../Nimvar/application/tests/win32/ChildRunWin32.h"
#include "../../../../Nimvar/application/tests/win32/FakeShell.h"
#include "FolderListing.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

namespace InstrumentFormsWin32Tests_ {

using win32filetest::Narrow;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

TEST(InstrumentShortcuts, TheCommandKeyIsControlAndTheKeysAreVirtualKeyCodes)
{
    std::vector<VCtrl::VAppMenuRequestor> requests;
    KeyboardAccelerator accelerator;
    accelerator.Initialize(&requests, nullptr);
    struct Row
    {
        const char* text;
        int key;
        bool shift;
        bool control;
        bool option;
    };
    const Row expected[] = {
        {"Brontel Preferences", VK_OEM_COMMA, false, true, false},
        {"Open preset...", 'O', false, true, false},
        {"Open kit...", 'O', true, true, false},
        {"Open drum...", 'O', false, true, true},
        {"---", -1, false, false, false},
        {"Save preset...", 'S', false, true, false},
        {"Save kit...", 'S', true, true, false},
        {"Save drum...", 'S', false, true, true},
        {"Undo", 'Z', false, true, false},
        {"Redo", 'Z', true, true, false},
        {"Play", VK_SPACE, false, false, false},
        {"Record", 'R', false, false, false},
        {"Metronome", 'M', false, false, false},
        {"Pattern", '1', false, false, false},
        {"Graphs", '2', false, false, false},
        {"Mapping", '3', false, false, false},
    };
    std::vector<VCtrl::VAppMenuRequestorItem> items;
    for (const VCtrl::VAppMenuRequestor& request : requests)
        items.insert(items.end(), request.m_items.begin(), request.m_items.end());
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& row = expected[i];
        const VCtrl::VAppMenuRequestorItem& item = items[i];
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.text, item.m_text.Buffer());
        EXPECT_EQ(row.key, item.m_key);
        EXPECT_EQ(row.shift, item.m_shift);
        EXPECT_EQ(row.control, item.m_control);
        // The command flag stays for the hosts that read it.
        EXPECT_EQ(row.control, item.m_commandKey);
        EXPECT_EQ(row.option, item.m_option);
    }
}

// The shell with nothing of a product's editor.
class BareEditor : public SynthEditorBase
{
public:
    BareEditor() : SynthEditorBase(nullptr, nullptr, nullptr) {}
    VCtrl::Ctrl* GetCtrlForSynthParam(int) override { return nullptr; }
    int GetSynthParamForCtrl(VCtrl::Ctrl*) override { return -1; }
    void CommandEvent(VFoundation::CmdEvent*) override {}
};

TEST(EditorIdle, TheHostsIdleCallRunsTheRootWindowsIdle)
{
    const HWND host = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, host);
    BareEditor* editor = new BareEditor();
    VCtrl::CtrlRootVstGui* root = editor->GetCtrlRoot();
    ASSERT_NE(nullptr, root);
    root->GCreateWindow(host, 0, 0, 100, 80);
    auto* view = dynamic_cast<VCtrl::NativeRootViewWin32*>(root->GetNativeView());
    ASSERT_NE(nullptr, view);
    // A new window waits for full repaints, one per idle pass.
    const int pending = view->PendingFullRepaints();
    ASSERT_GT(pending, 0);
    editor->idle();
    EXPECT_EQ(pending - 1, view->PendingFullRepaints());
    root->GDestroyWindow();
    delete editor;
    ::DestroyWindow(host);
}

TEST(InstrumentDescription, TheRegistryKeyRootIsTheModulesKeyOfTheMaker)
{
    SynthInfo info;
    EXPECT_EQ(std::string("Software\\Orvandel\\") + info.GetModuleName(), info.GetRegistryKeyRoot());
}

// The child cases read their documents folder from here.
constexpr wchar_t kDocumentsVariable[] = L"BRONTEL_AUDIO_GUARD_DOCUMENTS";

LONG WINAPI EndWithTheCode(EXCEPTION_POINTERS* exception)
{
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

// An instrument's record whose object is no object: the block faults
// inside the guarded entry.
TEST(AudioGuardChild, DISABLED_ProcessReplacing)
{
    wchar_t documents[MAX_PATH + 1] = {0};
    ::GetEnvironmentVariableW(kDocumentsVariable, documents, MAX_PATH + 1);
    win32apptest::FakeShell shell({{CSIDL_PERSONAL, Narrow(documents)}});
    ::SetUnhandledExceptionFilter(EndWithTheCode);
    AEffect effect = {};
    effect.object = reinterpret_cast<void*>(static_cast<uintptr_t>(16));
    GuardInstrumentAudioEntries(&effect);
    float left[16] = {0};
    float* outputs[] = {left};
    effect.processReplacing(&effect, nullptr, outputs, 16);
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

TEST(AudioGuard, AFaultInsideABlockLeavesTheCrashFiles)
{
    wchar_t program[MAX_PATH + 1] = {0};
    ASSERT_NE(0u, ::GetModuleFileNameW(nullptr, program, MAX_PATH + 1));
    TempFolder documents;
    // The limit only stops a hang: writing a minidump under Wine is slow.
    const win32apptest::ChildRun run = win32apptest::RunChildCase(
        Narrow(program), "AudioGuardChild.DISABLED_ProcessReplacing", kDocumentsVariable, Wide(documents.Path()),
        300000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode);
    const std::vector<std::string> names = foldertest::Entries(documents.Path() + "\\Orvandel\\Crash Logs");
    ASSERT_EQ(2u, names.size());
    EXPECT_TRUE(foldertest::EndsWith(names[0], " Crash.dmp")) << names[0];
    EXPECT_TRUE(foldertest::EndsWith(names[1], " Crash.txt")) << names[1];
}

} // namespace
} // namespace InstrumentFormsWin32Tests_
