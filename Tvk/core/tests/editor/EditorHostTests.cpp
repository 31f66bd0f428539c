// The editor in a host's window on a real X server: the host opens a
// top-level window on its own connection, gives its id to effEditOpen and
// drives the editor with effEditIdle from its own 20 ms timer, as Linux
// hosts do. Paces, threads, pictures, close and reopen, a dimmed dialog with
// the undo caption, a host that never idles, and what is left afterwards.

#include "EditorWindowFixture.h"
#include "HostWindow.h"
#include "TestEditor.h"
#include "TestHost.h"

#include "HomeSandbox.h"

#include "core/EntryPoints.h"
#include "core/FixedString.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "editor/Binding.h"
#include "editor/Editor.h"
#include "editor/ILearningController.h"
#include "editor/RootControl.h"
#include "effects/UndoDisplay.h"
#include "effects/UndoManager.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Pango matches fonts on a glib worker thread whose hand-over ThreadSanitizer
// cannot see (glib's locks are futexes in an uninstrumented library), and
// cairo takes its own device and display locks in either order when a
// connection closes; every cairo call here runs under the UI lock on one
// thread. Neither is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

using brontel::test::HostWindow;
using brontel::test::TestEditor;
using brontel::test::TestHost;
using Clock = std::chrono::steady_clock;

namespace {

// Records when each full (drawing) pass of the GUI timer runs.
class PassProbe : public VCtrl::CAutoTimerCallback
{
public:
    PassProbe() { VCtrl::CStaticTimer::RegisterCallback(this); }
    void ATC_Tick() override { times.push_back(Clock::now()); }
    std::vector<Clock::time_point> times;
};

// Counts how often a paint reaches the tree.
class DrawProbe : public VCtrl::Ctrl
{
public:
    using Ctrl::Draw;
    void Draw(VCtrl::IGraphicsContext&) override { draws.fetch_add(1); }
    std::atomic<int> draws{0};
};

// Notes where the names-changed message reaches the editor side; asks the
// host to re-read the parameter names, as the product's editor does, unless
// that editor is there to ask.
class NamesChangedHandler : public IMessageHandler
{
public:
    NamesChangedHandler(Kriel* kriel, bool asksHost) : m_kriel(kriel), m_bAsksHost(asksHost) {}
    void HandleMessage(Message* message) override
    {
        if (message->GetMessageType() != MessageType::e_updateParameterNameChanged)
            return;
        delivered.fetch_add(1);
        if (VCtrl::CTimerPassRunner::IsLibraryThread())
            onLibraryThread.fetch_add(1);
        if (m_bAsksHost)
            m_kriel->updateDisplay();
    }
    std::atomic<int> delivered{0};
    std::atomic<int> onLibraryThread{0};

private:
    Kriel* m_kriel;
    bool m_bAsksHost;
};

// An object the audio thread gives up; notes where it was freed.
class FreedProbe : public FixedString
{
public:
    FreedProbe() : FixedString("probe") {}
    ~FreedProbe() override
    {
        freed.store(true);
        onLibraryThread.store(VCtrl::CTimerPassRunner::IsLibraryThread());
    }
    static std::atomic<bool> freed;
    static std::atomic<bool> onLibraryThread;
};
std::atomic<bool> FreedProbe::freed{false};
std::atomic<bool> FreedProbe::onLibraryThread{false};

int CountCalls(const std::vector<TestHost::Call>& calls, VstInt32 opcode)
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [opcode](const TestHost::Call& call) { return call.opcode == opcode; }));
}

constexpr auto Red = &HostWindow::Red;
constexpr auto Green = &HostWindow::Green;
constexpr auto Blue = &HostWindow::Blue;

class EditorInHostWindow : public brontel::test::EditorWindowFixture
{
protected:
    // With the test editor in place of the instrument's own, or with the
    // instrument's own editor.
    Kriel* MakeInstrument(bool testEditor = true)
    {
        Kriel* kriel = EditorWindowFixture::MakeInstrument();
        if (kriel == nullptr || !testEditor)
            return kriel;
        VCtrl::CUILockScope lock;
        m_editor = new TestEditor(kriel, std::string(BRONTEL_EDITOR_TEST_SKINS) + "/editor-gallery.skin");
        return kriel;
    }

    // Outlives the instrument whose port names it.
    std::unique_ptr<NamesChangedHandler> m_namesChanged;
    TestEditor* m_editor = nullptr;
};

TEST_F(EditorInHostWindow, TheHostsIdleDrivesPaintsAndTimerPassesOnItsOwnThread)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    ASSERT_EQ(effFlagsHasEditor, m_host->Effect()->flags & effFlagsHasEditor);

    ERect* rect = nullptr;
    ASSERT_EQ(1, m_host->Dispatch(effEditGetRect, 0, 0, &rect));
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(TestEditor::kWidth, rect->right - rect->left);
    EXPECT_EQ(TestEditor::kHeight, rect->bottom - rect->top);

    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    EXPECT_TRUE(m_editor->SkinLoaded());
    EXPECT_EQ(1, m_window.ChildCount());
    VCtrl::CtrlRootVstGui* root = m_editor->GetCtrlRoot();
    auto* probe = new DrawProbe();
    PassProbe* passes = nullptr;
    {
        VCtrl::CUILockScope lock;
        probe->Init(99, SRect(0, 630, 4, 4), root, nullptr);
        probe->Release();
        passes = new PassProbe();
    }

    m_host->ClearCalls();
    auto passCount = [&] {
        VCtrl::CUILockScope lock;
        return static_cast<int>(passes->times.size());
    };
    IdleFor(std::chrono::milliseconds(1000));
    const int inTheSecond = passCount();
    // A sanitizer build on a busy machine delivers fewer idle calls and
    // longer passes: they keep coming, however slowly.
    EXPECT_TRUE(IdleUntil([&] { return passCount() >= 8; }));
    {
        VCtrl::CUILockScope lock;
        std::vector<Clock::time_point> times = passes->times;
        delete passes;
        // About 25 passes in the second, never two within 40 ms. The probe
        // ticks after the callbacks before it, whose work varies from pass
        // to pass, so its times jitter around the passes' starts.
        EXPECT_LE(inTheSecond, 26);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(times[i] - times[i - 1]).count(),
                      35000)
                << i;
    }
    EXPECT_GT(probe->draws.load(), 0);
    for (const TestHost::Call& call : m_host->Calls())
        EXPECT_EQ(std::this_thread::get_id(), call.thread) << call.opcode;

    Shot("editor-host.png");
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_window.Pixels(pixels));
    // The red pad and the dark page, as the skin has them.
    EXPECT_NEAR(200, Red(m_window.PixelAt(pixels, 170, 230)), 8);
    EXPECT_NEAR(60, Green(m_window.PixelAt(pixels, 170, 230)), 8);
    EXPECT_NEAR(28, Red(m_window.PixelAt(pixels, 30, 500)), 8);

    // Closed: the child window is gone at once, the controls stay.
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
    EXPECT_EQ(0, m_window.ChildCount());
    EXPECT_EQ(nullptr, root->GetNativeView());
    EXPECT_NE(nullptr, root->GetChildWithName("padA", true));
    const int drawsWhileClosed = probe->draws.load();
    IdleFor(std::chrono::milliseconds(120));
    EXPECT_EQ(drawsWhileClosed, probe->draws.load());

    // Open again: a new window over the same tree.
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    EXPECT_EQ(1, m_window.ChildCount());
    EXPECT_EQ(2, m_editor->Opens());
    IdleFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_window.Pixels(pixels));
    EXPECT_NEAR(200, Red(m_window.PixelAt(pixels, 170, 230)), 8);

    // A dimmed dialog and the undo caption over it.
    VCtrl::CtrlPanel* dialog = nullptr;
    UndoDisplay* caption = nullptr;
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlPanelStyle* style = new VCtrl::CtrlPanelStyle();
        style->m_colFill = SColour(240, 240, 240, 255);
        style->m_colBorder = SColour(20, 20, 20, 255);
        dialog = new VCtrl::CtrlPanel(style);
        style->Release();
        dialog->SetRect(0, 0, 300, 120);
        m_editor->AddDialogControl(dialog, true);
        dialog->Release();
        UndoManager* manager = static_cast<UndoManager*>(kriel->GetUndoManager());
        ASSERT_TRUE(manager->AddUndoObject(nullptr, VString("Pad colour"), MessageType::e_playSound, 0, 0, 0,
                                           SValue(), SValue(), SValue()));
        manager->DoUndo();
        caption = manager->GetCaption();
        EXPECT_EQ(root, caption->GetParent());
    }
    IdleFor(std::chrono::milliseconds(200));
    Shot("editor-host-dialog.png");
    ASSERT_TRUE(m_window.Pixels(pixels));
    // The red pad under the dimming, the dialog's light body at its centre
    // left, the dark caption box below the centre.
    EXPECT_LT(Red(m_window.PixelAt(pixels, 170, 230)), 100);
    EXPECT_GT(Red(m_window.PixelAt(pixels, 430, 290)), 200);
    EXPECT_GT(Blue(m_window.PixelAt(pixels, 430, 290)), 200);
    EXPECT_LT(Red(m_window.PixelAt(pixels, 490, 325)), 60);

    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
    EXPECT_EQ(0, m_window.ChildCount());
}

TEST_F(EditorInHostWindow, WithoutIdleTheLibraryThreadDeliversButNeverPaintsNorCallsTheHost)
{
    Kriel* kriel = MakeInstrument(false);
    ASSERT_NE(nullptr, kriel);
    Editor* editor = kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    auto* probe = new DrawProbe();
    MessagePort* port = kriel->GetMessagePort();
    m_namesChanged = std::make_unique<NamesChangedHandler>(kriel, false);
    {
        VCtrl::CUILockScope lock;
        probe->Init(99, SRect(0, 630, 4, 4), editor->GetCtrlRoot(), nullptr);
        probe->Release();
        port->RegisterEditorHandler(Message::TheClass(), m_namesChanged.get());
    }
    // A replay waits for the synth's checkpoint answer, which comes back as
    // an editor-bound message.
    UndoManager* manager = static_cast<UndoManager*>(kriel->GetUndoManager());
    {
        VCtrl::CUILockScope lock;
        ASSERT_TRUE(manager->AddUndoObject(nullptr, VString("Tune"), MessageType::e_playSound, 0, 0, 0, SValue(),
                                           SValue(), SValue()));
        manager->DoUndo();
        EXPECT_FALSE(manager->IsReady());
        // The caption shows over the instrument's own editor.
        ASSERT_NE(nullptr, manager->GetCaption());
        EXPECT_EQ(editor->GetCtrlRoot(), manager->GetCaption()->GetParent());
    }
    FreedProbe::freed.store(false);
    FreedProbe::onLibraryThread.store(false);
    VObjectRef<VObject> given(new FreedProbe(), true);
    m_host->Start(44100.0f, 128);
    m_host->Render(512);
    // What the audio thread sends the editor side: three notices that the
    // parameter names changed and an object it gives up.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(port->PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged));
    kriel->HandBackObject(given);
    const unsigned ticksBefore = editor->GetPassCount();
    m_host->ClearCalls();
    // No idle comes meanwhile: only the library thread can do this.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit && (editor->GetPassCount() < ticksBefore + 5 ||
                                    m_namesChanged->delivered.load() < 3 || !FreedProbe::freed.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The library thread took the passes over: the editor side ticks, the
    // answer and the notices were delivered there and the object freed there.
    EXPECT_GE(editor->GetPassCount(), ticksBefore + 5);
    {
        VCtrl::CUILockScope lock;
        EXPECT_TRUE(manager->IsReady());
    }
    EXPECT_EQ(3, m_namesChanged->delivered.load());
    EXPECT_EQ(3, m_namesChanged->onLibraryThread.load());
    EXPECT_TRUE(FreedProbe::freed.load());
    EXPECT_TRUE(FreedProbe::onLibraryThread.load());
    // Nothing painted, the host never called: its update is only recorded.
    EXPECT_EQ(0, probe->draws.load());
    EXPECT_EQ(0u, m_host->Calls().size());
    EXPECT_TRUE(editor->IsHostCallRecorded(SynthEditorBase::e_hostCallUpdateDisplay));

    // The host starts idling: the passes and the paint come back to it, and
    // the recorded call is made there, once.
    EXPECT_TRUE(IdleUntil([&] {
        return probe->draws.load() > 0 && !editor->IsHostCallRecorded(SynthEditorBase::e_hostCallUpdateDisplay);
    }));
    IdleFor(std::chrono::milliseconds(100));
    EXPECT_GT(probe->draws.load(), 0);
    const std::vector<TestHost::Call> calls = m_host->Calls();
    EXPECT_EQ(1, CountCalls(calls, audioMasterUpdateDisplay));
    for (const TestHost::Call& call : calls)
        EXPECT_EQ(std::this_thread::get_id(), call.thread) << call.opcode;
    EXPECT_FALSE(editor->IsHostCallRecorded(SynthEditorBase::e_hostCallUpdateDisplay));

    // Delivered on the host's thread now, the same notice calls the host at once.
    m_host->ClearCalls();
    ASSERT_TRUE(port->PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged));
    EXPECT_TRUE(IdleUntil([&] {
        return m_namesChanged->delivered.load() == 4 && CountCalls(m_host->Calls(), audioMasterUpdateDisplay) > 0;
    }));
    IdleFor(std::chrono::milliseconds(60));
    EXPECT_EQ(4, m_namesChanged->delivered.load());
    EXPECT_EQ(3, m_namesChanged->onLibraryThread.load());
    EXPECT_EQ(1, CountCalls(m_host->Calls(), audioMasterUpdateDisplay));
    EXPECT_FALSE(editor->IsHostCallRecorded(SynthEditorBase::e_hostCallUpdateDisplay));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Calls the host from inside each full pass and notes how deep passes nest.
class CallingBackProbe : public VCtrl::CAutoTimerCallback
{
public:
    explicit CallingBackProbe(Kriel* kriel) : m_kriel(kriel) { VCtrl::CStaticTimer::RegisterCallback(this); }
    void ATC_Tick() override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        ++ticks;
        m_kriel->updateDisplay();
        --depth;
    }
    int depth = 0;
    int deepest = 0;
    int ticks = 0;

private:
    Kriel* m_kriel;
};

TEST_F(EditorInHostWindow, AHostThatCallsBackFromAPassGetsThroughAndItsIdleRunsNoNestedPass)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    int callbacks = 0;
    int rectAnswers = 0;
    m_host->SetCallHook(audioMasterUpdateDisplay, [&] {
        ++callbacks;
        // Both take the UI lock this thread already holds.
        EXPECT_EQ(0, m_host->Dispatch(effEditIdle));
        ERect* rect = nullptr;
        rectAnswers += static_cast<int>(m_host->Dispatch(effEditGetRect, 0, 0, &rect));
    });
    CallingBackProbe* probe = nullptr;
    {
        VCtrl::CUILockScope lock;
        probe = new CallingBackProbe(kriel);
    }
    EXPECT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return probe->ticks >= 3;
    }));
    {
        VCtrl::CUILockScope lock;
        EXPECT_GE(probe->ticks, 3);
        EXPECT_EQ(1, probe->deepest);
        delete probe;
    }
    EXPECT_GE(callbacks, 3);
    EXPECT_EQ(callbacks, rectAnswers);
    m_host->SetCallHook(-1, nullptr);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EditorInHostWindow, AMissingOrDestroyedParentGivesNoWindowAndNoErrorToTheHost)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    // Parent 0.
    EXPECT_EQ(0, m_host->Dispatch(effEditOpen, 0, 0, nullptr));
    EXPECT_FALSE(m_editor->isOpen());
    m_host->Dispatch(effEditIdle);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));

    // The host destroys its window under the open editor, then closes it.
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    IdleFor(std::chrono::milliseconds(100));
    void* gone = m_window.Id();
    m_window.DestroyWindow();
    IdleFor(std::chrono::milliseconds(100));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));

    // A window the host destroyed before the editor opened in it.
    EXPECT_EQ(0, m_host->Dispatch(effEditOpen, 0, 0, gone));
    m_host->Dispatch(effEditIdle);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
    // The errors went nowhere near the host's handler: it is still in place.
    XErrorHandler current = XSetErrorHandler(&HostsOwnErrorHandler);
    EXPECT_EQ(&HostsOwnErrorHandler, current);
}

} // namespace

namespace {

// Answers one engine gain target for any control.
class GainLearnDelegate : public ILearnDelegate
{
public:
    void GetBindingForControl(const VCtrl::Ctrl*, VObjectRef<Binding>& binding) override
    {
        VObjectRef<Binding> made(new Binding(), true);
        made->SetPath("Synth 1");
        made->SetName("Gain");
        made->SetMessageStuffer(&Binding::StuffToValue0);
        made->SetMessagePopper(&Binding::GetValueFromValue0);
        VObjectRef<Message> prototype(new Message(), true);
        prototype->SetMessageType(MessageType::e_setEngineGain);
        prototype->SetIndicies(0, -1, -1, -1, -1, -1);
        made->SetMessagePrototype(prototype.Get());
        binding = made;
    }
};

} // namespace

TEST_F(EditorInHostWindow, AHostBindingReportedWithoutIdleReachesTheHostAsOneGestureOnceIdleStarts)
{
    Kriel* kriel = MakeInstrument(false);
    ASSERT_NE(nullptr, kriel);
    Editor* editor = kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    RootControl* root = editor->GetRoot();
    ASSERT_NE(nullptr, root);
    GainLearnDelegate delegate;
    auto* control = new DrawProbe();
    {
        VCtrl::CUILockScope lock;
        control->Init(98, SRect(0, 600, 20, 20), root, nullptr);
        control->Release();
        root->AddLearnableControl(control, &delegate, false);
        // Picked in learn mode and bound to host parameter 6.
        root->SetMIDILearnState(true);
        root->OnMouseLButtonDown(SPoint(10, 610), 0);
        root->OnMouseLButtonUp(SPoint(10, 610), 0);
        ASSERT_EQ(control, root->GetLearnTarget());
        root->SetHostParamTarget(6);
    }
    m_host->Start(44100.0f, 128);
    m_host->Render(256);
    // The binding is applied as the host resumes, before any block, and
    // its report of the bound value may reach the host there already.
    bool reportedOnResume = false;
    for (const TestHost::Call& call : m_host->Calls())
        reportedOnResume = reportedOnResume || (call.index == 6 && call.opcode == audioMasterAutomate);
    m_host->ClearCalls();
    // No idle: the library thread delivers the synth's report and records
    // the gesture it asks for.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit && !kriel->HasRecordedHostCalls())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(kriel->HasRecordedHostCalls());
    EXPECT_EQ(0u, m_host->Calls().size());

    EXPECT_TRUE(IdleUntil([&] { return !kriel->HasRecordedHostCalls(); }));
    IdleFor(std::chrono::milliseconds(60));
    std::vector<TestHost::Call> gesture;
    for (const TestHost::Call& call : m_host->Calls()) {
        EXPECT_EQ(std::this_thread::get_id(), call.thread) << call.opcode;
        if (call.index == 6 && (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate ||
                                call.opcode == audioMasterEndEdit))
            gesture.push_back(call);
    }
    // The synth's own report of the bound value (unless the resume made
    // it), then the editor's gesture.
    if (!reportedOnResume) {
        ASSERT_FALSE(gesture.empty());
        EXPECT_EQ(audioMasterAutomate, gesture.front().opcode);
        gesture.erase(gesture.begin());
    }
    ASSERT_EQ(3u, gesture.size());
    EXPECT_EQ(audioMasterBeginEdit, gesture[0].opcode);
    EXPECT_EQ(audioMasterAutomate, gesture[1].opcode);
    EXPECT_FLOAT_EQ(kriel->getParameter(6), gesture[1].opt);
    EXPECT_EQ(audioMasterEndEdit, gesture[2].opcode);
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(-1, root->GetOpenHostEdit());
        root->RemoveLearnableControl(control, false);
        root->SetMIDILearnState(false);
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

namespace {

// Asks for host calls from the pass it runs in.
class GestureProbe : public VCtrl::CAutoTimerCallback
{
public:
    explicit GestureProbe(Kriel* kriel) : m_kriel(kriel)
    {
        // Ticked by the library thread's passes too.
        SetTickDraws(false);
        VCtrl::CStaticTimer::RegisterCallback(this);
    }
    void ATC_Tick() override
    {
        if (!VCtrl::CTimerPassRunner::IsLibraryThread() || done.load())
            return;
        m_kriel->updateDisplay();
        m_kriel->beginEdit(2);
        // More automation than the queue holds: the oldest values go.
        for (int i = 0; i < SynthBase::kRecordedCallCapacity + 8; ++i)
            m_kriel->SendAutomationToHost(i % 2 == 0 ? 2 : 3, static_cast<float>(i) / 100.0f, false);
        m_kriel->endEdit(2);
        m_kriel->updateDisplay();
        done.store(true);
    }
    std::atomic<bool> done{false};

private:
    Kriel* m_kriel;
};

} // namespace

TEST_F(EditorInHostWindow, HostCallsAskedForOnTheLibraryThreadWaitInOrderAndAFullQueueKeepsTheGestures)
{
    Kriel* kriel = MakeInstrument(false);
    ASSERT_NE(nullptr, kriel);
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    m_host->ClearCalls();
    std::unique_ptr<GestureProbe> probe;
    {
        VCtrl::CUILockScope lock;
        probe = std::make_unique<GestureProbe>(kriel);
    }
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit && !probe->done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(probe->done.load());
    EXPECT_EQ(0u, m_host->Calls().size());
    SynthBase::RecordedHostCall waiting[SynthBase::kRecordedCallCapacity];
    const int count = kriel->CopyRecordedHostCalls(waiting, SynthBase::kRecordedCallCapacity);
    ASSERT_EQ(SynthBase::kRecordedCallCapacity, count);
    EXPECT_EQ(SynthBase::RecordedHostCall::e_beginEdit, waiting[0].kind);
    EXPECT_EQ(SynthBase::RecordedHostCall::e_endEdit, waiting[count - 1].kind);
    EXPECT_EQ(2, waiting[count - 1].index);
    // The newest values of both parameters are kept.
    EXPECT_FLOAT_EQ(0.71f, waiting[count - 2].value);
    EXPECT_FLOAT_EQ(0.70f, waiting[count - 3].value);

    EXPECT_TRUE(IdleUntil([&] { return !kriel->HasRecordedHostCalls(); }));
    {
        VCtrl::CUILockScope lock;
        probe.reset();
    }
    const std::vector<TestHost::Call> calls = m_host->Calls();
    EXPECT_EQ(1, CountCalls(calls, audioMasterUpdateDisplay));
    std::vector<TestHost::Call> edits;
    for (const TestHost::Call& call : calls)
        if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate ||
            call.opcode == audioMasterEndEdit)
            edits.push_back(call);
    ASSERT_EQ(static_cast<size_t>(SynthBase::kRecordedCallCapacity), edits.size());
    EXPECT_EQ(audioMasterBeginEdit, edits.front().opcode);
    EXPECT_EQ(audioMasterEndEdit, edits.back().opcode);
    EXPECT_FLOAT_EQ(0.71f, edits[edits.size() - 2].opt);
    for (const TestHost::Call& call : calls)
        EXPECT_EQ(std::this_thread::get_id(), call.thread) << call.opcode;
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}
