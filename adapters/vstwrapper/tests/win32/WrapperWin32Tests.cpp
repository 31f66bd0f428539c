// The in-process host's Windows parts against the recording plug-in: the
// shared window class, the idle timer and its list, the editor's child
// window and its close, and the message pump of the plug-in's idle request.

#include "WrapperFakes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace WrapperWin32Tests_ {

using brontel::test::AudioUnitOwner;
using brontel::test::FakePlugin;
using brontel::test::StandaloneOwner;
using Wrapper = Vst2Standalone::CPluginWrapperLite;

namespace {

HINSTANCE Module()
{
    return GetModuleHandleA(nullptr);
}

bool ClassRegistered(const char* name)
{
    WNDCLASSA info;
    return GetClassInfoA(Module(), name, &info) != 0;
}

// Dispatches the thread's messages until the condition holds; the limit
// only stops a hang.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

// A wrapper whose Idle calls are counted where the test can still read them
// after the wrapper is gone.
class CountingWrapper : public Wrapper
{
public:
    explicit CountingWrapper(int& idles) : m_idles(idles) {}
    void Idle() override { ++m_idles; }

private:
    int& m_idles;
};

// What the test window's procedure saw, and what it does on a message.
std::vector<std::string> s_seen;
std::function<void(UINT)> s_onMessage;

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP && message < WM_APP + 16) {
        s_seen.push_back("message " + std::to_string(message - WM_APP));
        if (s_onMessage)
            s_onMessage(message);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowsWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const ATOM windowClass = [] {
            WNDCLASSA description = {};
            description.lpfnWndProc = TestWindowProcedure;
            description.hInstance = Module();
            description.lpszClassName = "VstWrapperWin32TestsWindow";
            return RegisterClassA(&description);
        }();
        ASSERT_NE(0, windowClass);
        s_seen.clear();
        s_onMessage = nullptr;
        Wrapper::SetInstanceHandle(Module());
        VST2AU::CPluginWrapperLite::SetInstanceHandle(Module());
        m_fake.effect.flags |= effFlagsHasEditor;
        FakePlugin::Install(&m_fake);
        m_parent = CreateWindowExA(0, "VstWrapperWin32TestsWindow", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                   10, 1200, 720, nullptr, nullptr, Module(), nullptr);
        ASSERT_NE(nullptr, m_parent);
        SetForegroundWindow(m_parent);
        SetFocus(m_parent);
    }
    void TearDown() override
    {
        if (m_wrapper != nullptr) {
            m_wrapper->UnloadPlugin();
            m_wrapper->Release();
        }
        FakePlugin::Uninstall();
        DestroyWindow(m_parent);
        s_onMessage = nullptr;
    }

    // A wrapper with the owner, its plug-in loaded; the calls made so far forgotten.
    Wrapper& Loaded()
    {
        m_wrapper = new CountingWrapper(m_idles);
        m_wrapper->Initialize(nullptr, &m_owner);
        m_wrapper->LoadPlugin("static linked");
        m_fake.calls.clear();
        return *m_wrapper;
    }
    // The child's place in its parent and its size.
    RECT PlaceOf(HWND child)
    {
        RECT place = {};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
        return place;
    }

    FakePlugin m_fake;
    StandaloneOwner m_owner;
    int m_idles = 0;
    Wrapper* m_wrapper = nullptr;
    HWND m_parent = nullptr;
};

} // namespace

// ---- the window class and the idle timer

TEST(WindowsWrapperClass, TheFirstWrapperRegistersTheClassAndTheLastOneUnregistersIt)
{
    Wrapper::SetInstanceHandle(Module());
    char name[64];
    std::snprintf(name, sizeof(name), "CPluginWrapperWindowClass2_%p", static_cast<void*>(Module()));
    ASSERT_FALSE(ClassRegistered(name));

    Wrapper* first = new Wrapper();
    EXPECT_STREQ(name, Wrapper::WindowClassName());
    WNDCLASSA info = {};
    ASSERT_TRUE(GetClassInfoA(Module(), name, &info));
    EXPECT_EQ(0u, info.style);
    EXPECT_EQ(nullptr, info.hIcon);
    EXPECT_EQ(nullptr, info.hCursor);
    EXPECT_EQ(nullptr, info.hbrBackground);
    EXPECT_EQ(nullptr, info.lpszMenuName);

    Wrapper* second = new Wrapper();
    first->Release();
    EXPECT_TRUE(ClassRegistered(name));
    second->Release();
    EXPECT_FALSE(ClassRegistered(name));
    // Nothing loaded, so no timer ever ran.
    EXPECT_EQ(0u, Wrapper::IdleTimerId());
}

TEST(WindowsWrapperClass, TheTwoFormsRegisterClassesOfTheirOwn)
{
    Wrapper::SetInstanceHandle(Module());
    VST2AU::CPluginWrapperLite::SetInstanceHandle(Module());
    Wrapper* standalone = new Wrapper();
    VST2AU::CPluginWrapperLite* audioUnit = VST2AU::NewPluginWrapper();
    const std::string standaloneClass = Wrapper::WindowClassName();
    const std::string audioUnitClass = VST2AU::CPluginWrapperLite::WindowClassName();
    EXPECT_NE(standaloneClass, audioUnitClass);
    EXPECT_TRUE(ClassRegistered(standaloneClass.c_str()));
    EXPECT_TRUE(ClassRegistered(audioUnitClass.c_str()));
    audioUnit->Release();
    EXPECT_TRUE(ClassRegistered(standaloneClass.c_str()));
    EXPECT_FALSE(ClassRegistered(audioUnitClass.c_str()));
    standalone->Release();
    EXPECT_FALSE(ClassRegistered(standaloneClass.c_str()));
}

TEST(WindowsWrapperIdle, OneTimerIdlesEveryLoadedWrapperAndForgetsADestroyedOne)
{
    Wrapper::SetInstanceHandle(Module());
    FakePlugin firstPlugin;
    FakePlugin secondPlugin;
    StandaloneOwner firstOwner;
    StandaloneOwner secondOwner;
    int firstIdles = 0;
    int secondIdles = 0;
    Wrapper* first = new CountingWrapper(firstIdles);
    Wrapper* second = new CountingWrapper(secondIdles);
    first->Initialize(nullptr, &firstOwner);
    second->Initialize(nullptr, &secondOwner);
    EXPECT_EQ(0u, Wrapper::IdleTimerId());

    FakePlugin::Install(&firstPlugin);
    first->LoadPlugin("static linked");
    const uintptr_t timer = Wrapper::IdleTimerId();
    EXPECT_NE(0u, timer);
    FakePlugin::Install(&secondPlugin);
    second->LoadPlugin("static linked");
    EXPECT_EQ(timer, Wrapper::IdleTimerId());

    EXPECT_TRUE(PumpUntil([&] {
        return firstIdles > 0 && secondIdles > 0 && firstOwner.idleTicks > 0 && secondOwner.idleTicks > 0;
    }));

    first->UnloadPlugin();
    first->Release();
    const int firstIdlesLeft = firstIdles;
    const int firstTicksLeft = firstOwner.idleTicks;
    const int secondTicks = secondOwner.idleTicks;
    EXPECT_TRUE(PumpUntil([&] { return secondOwner.idleTicks >= secondTicks + 3; }));
    EXPECT_EQ(firstIdlesLeft, firstIdles);
    EXPECT_EQ(firstTicksLeft, firstOwner.idleTicks);
    EXPECT_EQ(timer, Wrapper::IdleTimerId());

    second->UnloadPlugin();
    second->Release();
    EXPECT_EQ(0u, Wrapper::IdleTimerId());
    FakePlugin::Uninstall();
}

// ---- the editor's child window

TEST_F(WindowsWrapper, OpenEditorOpensTheEditorInASizedFocusedChildWithoutOffsetCalls)
{
    struct Case
    {
        int32_t x;
        int32_t y;
    };
    for (const Case& c : {Case{0, 0}, Case{12, 7}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Wrapper& wrapper = Loaded();
        ASSERT_TRUE(wrapper.OpenEditor(m_parent, c.x, c.y));
        const HWND child = wrapper.EditorWindow();
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(m_parent, GetParent(child));
        char text[64] = {};
        GetClassNameA(child, text, sizeof(text));
        EXPECT_STREQ(Wrapper::WindowClassName(), text);
        GetWindowTextA(child, text, sizeof(text));
        EXPECT_STREQ("PluginWindow", text);
        EXPECT_EQ(WS_CHILD | WS_VISIBLE, GetWindowLongA(child, GWL_STYLE) & (WS_CHILD | WS_VISIBLE));
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(&wrapper), GetWindowLongPtrA(child, GWLP_USERDATA));

        const RECT place = PlaceOf(child);
        EXPECT_EQ(c.x, place.left);
        EXPECT_EQ(c.y, place.top);
        EXPECT_EQ(1135, place.right - place.left);
        EXPECT_EQ(640, place.bottom - place.top);
        EXPECT_EQ(child, GetFocus());

        EXPECT_EQ((std::vector<VstInt32>{effEditOpen, effEditGetRect, effEditIdle}), m_fake.Opcodes());
        EXPECT_EQ(static_cast<void*>(child), m_fake.calls.at(0).ptr);
        EXPECT_EQ(std::vector<std::string>{"resize 1135 640"}, m_owner.log);
        EXPECT_TRUE(wrapper.IsEditorOpen());

        // Open again: only the size is reported again.
        m_fake.calls.clear();
        ASSERT_TRUE(wrapper.OpenEditor(m_parent, c.x, c.y));
        EXPECT_EQ(child, wrapper.EditorWindow());
        EXPECT_TRUE(m_fake.calls.empty());
        EXPECT_EQ(2u, m_owner.log.size());

        m_wrapper->UnloadPlugin();
        m_wrapper->Release();
        m_wrapper = nullptr;
        m_owner.log.clear();
        EXPECT_FALSE(IsWindow(child));
    }
}

TEST_F(WindowsWrapper, APlugInWithoutAnEditorGetsAChildOfTheStoredSizeAndOnlyAnIdle)
{
    m_fake.effect.flags &= ~effFlagsHasEditor;
    Wrapper& wrapper = Loaded();
    ASSERT_TRUE(wrapper.OpenEditor(m_parent, 0, 0));
    const HWND child = wrapper.EditorWindow();
    ASSERT_TRUE(IsWindow(child));
    EXPECT_TRUE(IsWindowVisible(child));
    const RECT place = PlaceOf(child);
    EXPECT_EQ(0, place.right - place.left);
    EXPECT_EQ(0, place.bottom - place.top);
    EXPECT_EQ(std::vector<VstInt32>{effEditIdle}, m_fake.Opcodes());
    EXPECT_EQ(std::vector<std::string>{"resize 0 0"}, m_owner.log);
}

TEST_F(WindowsWrapper, AChildThatCannotBeMadeIsTracedAndNothingOpens)
{
    Wrapper& wrapper = Loaded();
    ::testing::internal::CaptureStderr();
    // A child window needs a parent.
    EXPECT_FALSE(wrapper.OpenEditor(nullptr, 0, 0));
    const std::string traced = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, traced.find("could not be created")) << traced;
    EXPECT_TRUE(m_fake.calls.empty());
    EXPECT_TRUE(m_owner.log.empty());
    EXPECT_FALSE(wrapper.IsEditorOpen());
    EXPECT_EQ(nullptr, wrapper.EditorWindow());

    // Without a plug-in nothing is made or sent either.
    wrapper.UnloadPlugin();
    m_fake.calls.clear();
    EXPECT_FALSE(wrapper.OpenEditor(m_parent, 0, 0));
    EXPECT_FALSE(wrapper.CloseEditor());
    EXPECT_EQ(nullptr, wrapper.EditorWindow());
    EXPECT_TRUE(m_fake.calls.empty());
}

TEST_F(WindowsWrapper, ClosingTheChildClosesTheEditorAndALaterOpenMakesANewChild)
{
    Wrapper& wrapper = Loaded();
    ASSERT_TRUE(wrapper.OpenEditor(m_parent, 0, 0));
    const HWND child = wrapper.EditorWindow();
    m_fake.calls.clear();

    SendMessageA(child, WM_CLOSE, 0, 0);
    EXPECT_EQ(std::vector<VstInt32>{effEditClose}, m_fake.Opcodes());
    EXPECT_FALSE(wrapper.IsEditorOpen());
    EXPECT_EQ(nullptr, wrapper.EditorWindow());
    EXPECT_FALSE(IsWindow(child));

    m_fake.calls.clear();
    ASSERT_TRUE(wrapper.OpenEditor(m_parent, 0, 0));
    EXPECT_TRUE(IsWindow(wrapper.EditorWindow()));
    EXPECT_EQ((std::vector<VstInt32>{effEditOpen, effEditGetRect, effEditIdle}), m_fake.Opcodes());

    // CloseEditor destroys the child too.
    const HWND second = wrapper.EditorWindow();
    m_fake.calls.clear();
    EXPECT_TRUE(wrapper.CloseEditor());
    EXPECT_EQ(std::vector<VstInt32>{effEditClose}, m_fake.Opcodes());
    EXPECT_FALSE(IsWindow(second));
}

// ---- the plug-in's idle request

TEST_F(WindowsWrapper, AnIdleRequestPumpsPostedMessagesButNotFromInsideItself)
{
    Loaded();
    const HWND window = m_parent;
    // The timer's ticks idle the wrapper too, each with the owner's tick.
    const auto requestIdles = [this] { return m_idles - m_owner.idleTicks; };
    PostMessageA(window, WM_APP + 1, 0, 0);
    EXPECT_EQ(0, m_fake.CallHost(audioMasterIdle));
    EXPECT_EQ(std::vector<std::string>{"message 1"}, s_seen);
    EXPECT_EQ(1, requestIdles());
    EXPECT_EQ(std::vector<std::string>{"yield"}, m_owner.log);

    // Inside the pump, message 2 posts message 3 and asks for idle again.
    s_seen.clear();
    m_owner.log.clear();
    const int idlesBefore = requestIdles();
    s_onMessage = [&](UINT message) {
        if (message != WM_APP + 2)
            return;
        PostMessageA(window, WM_APP + 3, 0, 0);
        m_fake.CallHost(audioMasterIdle);
        s_seen.push_back("message 2 done");
    };
    PostMessageA(window, WM_APP + 2, 0, 0);
    m_fake.CallHost(audioMasterIdle);
    // Message 3 waits for the outer pump, or for the loop here when that
    // pump's time ran out first.
    ASSERT_TRUE(PumpUntil([] { return s_seen.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"message 2", "message 2 done", "message 3"}), s_seen);
    // The inner request only yields.
    EXPECT_EQ(idlesBefore + 1, requestIdles());
    EXPECT_EQ((std::vector<std::string>{"yield", "yield"}), m_owner.log);
}

TEST_F(WindowsWrapper, AQuitMessageEndsTheIdlePumpAndStaysQueued)
{
    Loaded();
    PostQuitMessage(7);
    EXPECT_EQ(0, m_fake.CallHost(audioMasterIdle));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, message.wParam);
}

} // namespace WrapperWin32Tests_
