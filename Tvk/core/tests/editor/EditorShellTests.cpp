// The editor shell on an instrument made through the library's entry: what
// construction sets up (tool tip, root, dialog layer, the host's embedding
// answer), the dialog layer, the activity indicators, host drawing and close
// through a recording view, the status line, and default values.

#include "InstrumentFixture.h"
#include "TestEditor.h"

#include "core/Kriel.h"
#include "core/SynthEditorBase.h"
#include "editor/Editor.h"
#include "editor/Styles.h"
#include "effects/UndoDisplay.h"
#include "effects/UndoManager.h"

#include "RecordingCanvas.h"
#include "ScriptedDialogs.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlIndicator.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/NativeRootView.h"
#include "VCtrl/OffscreenGraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"

#include "application/VFont.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using brontel::test::InstrumentFixture;
using brontel::test::TestEditor;
using brontel::test::TestHost;

namespace {

// A view that records the host's repaint requests.
class RecordingView : public VCtrl::NativeRootView
{
public:
    // Both records are static because the factory makes the views and the tests never get hold of
    // one. SetUp empties s_repaints but leaves s_live alone, so a test that expects exactly one
    // live view relies on the tests before it having closed theirs.
    static std::vector<SRect> s_repaints;
    static int s_live;
    RecordingView() { ++s_live; }
    ~RecordingView() override { --s_live; }
    // Invalidations are dropped on purpose: s_repaints then holds nothing but what came through
    // RepaintRect, and its size can be checked exactly.
    void InvalidateRect(const SRect&) override {}
    void RepaintRect(const SRect& rect) override { s_repaints.push_back(rect); }
    int32_t GetModifiers() override { return 0; }
    static VCtrl::NativeRootView* Make(void* parent, const SRect&, VCtrl::CtrlRootVstGui*)
    {
        // A parent of 0 yields no view, which is how the tests get a failing open(). Other values
        // are never dereferenced here, so made-up handles such as 7 or 42 will do.
        return parent != nullptr ? new RecordingView() : nullptr;
    }
};
std::vector<SRect> RecordingView::s_repaints;
int RecordingView::s_live = 0;

// Puts RecordingView in place of the real window for each test, so open(), draw() and close() run
// without an X server. The earlier factory is kept and put back, since the setting is global and
// other fixtures in the process use it too.
class EditorShell : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        m_previousFactory = VCtrl::NativeRootView::SetFactory(&RecordingView::Make);
        RecordingView::s_repaints.clear();
    }
    void TearDown() override
    {
        // The base is torn down first, while the recording factory is still set; restoring the
        // factory comes last, the reverse of SetUp.
        InstrumentFixture::TearDown();
        VCtrl::NativeRootView::SetFactory(m_previousFactory);
    }

    // An instrument whose editor is the test editor; the instrument owns it.
    TestEditor* MakeWithEditor(Kriel*& kriel)
    {
        // The instrument goes back through the reference and the editor as the result. When Make()
        // fails the result is null, so callers need to check only the editor before using either.
        kriel = Make();
        if (kriel == nullptr)
            return nullptr;
        // Held just for the construction and let go on return. A test that goes on to touch
        // controls therefore takes the lock again itself.
        VCtrl::CUILockScope lock;
        // The constructor registers the editor with the instrument, so the plain pointer returned
        // here is borrowed: a caller deletes it only to test that very case.
        return new TestEditor(kriel);
    }

    static VCtrl::Ctrl* Child(VCtrl::Ctrl* control, VCtrl::Ctrl* parent, const SRect& rect, const char* name)
    {
        // Init hangs the control under its parent, and the Release below gives up the creator's
        // reference. From then on the parent keeps the control alive, and the returned pointer is
        // good only while the control stays in the tree.
        control->Init(1, rect, parent, nullptr);
        if (name != nullptr)
            control->SetName(name);
        control->Release();
        return control;
    }

    VCtrl::NativeRootView::Factory m_previousFactory = nullptr;
};

TEST_F(EditorShell, ConstructionRegistersTheEditorAndBuildsTheRootToolTipAndDialogLayer)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    EXPECT_EQ(editor, kriel->getEditor());
    EXPECT_EQ(editor, kriel->GetSynthEditorBase());
    EXPECT_EQ(effFlagsHasEditor, kriel->getAeffect()->flags & effFlagsHasEditor);
    EXPECT_EQ(kriel, editor->getEffect());
    EXPECT_STREQ("SynthEditorBase", SynthEditorBase::TheClass()->Name());
    EXPECT_EQ(VObject::TheClass(), SynthEditorBase::TheClass()->Parent());

    ASSERT_NE(nullptr, editor->GetCtrlRoot());
    EXPECT_FALSE(editor->IsEmbedded());
    EXPECT_EQ(editor->GetCtrlRoot(), editor->GetContentCtrl());
    // GetPanel() hands out an untyped pointer, so the content control is cast to void* for the
    // comparison. It must be the very same object as the root here, as the editor is not embedded.
    EXPECT_EQ(static_cast<void*>(editor->GetContentCtrl()), kriel->GetPanel());
    ASSERT_NE(nullptr, editor->GetToolTip());
    EXPECT_EQ(editor->GetToolTip(), editor->GetCtrlRoot()->GetToolTip());
    EXPECT_EQ(35, editor->GetToolTip()->GetShowDelay());

    VCtrl::CtrlPanelStyle* style = editor->GetDialogLayer()->GetPanelStyle();
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(32, style->m_colFill.iRed());
    EXPECT_EQ(32, style->m_colFill.iGreen());
    EXPECT_EQ(32, style->m_colFill.iBlue());
    EXPECT_EQ(210, style->m_colFill.iAlpha());
    // No background picture exists yet: one appears only once a dialog is shown dimmed, which the
    // dialog test below follows step by step.
    EXPECT_EQ(nullptr, style->m_pImBackground);
    EXPECT_EQ(nullptr, editor->GetDialogLayer()->GetParent());
    EXPECT_EQ(nullptr, editor->GetMidiIndicator());
    EXPECT_EQ(nullptr, editor->GetAudioIndicator());

    // The editor asked the host once whether to embed itself.
    bool asked = false;
    // The matches are or-ed together, so the check passes for one such call or several. The code
    // and the value are both compared in lower case, unlike the upper-case code the host uses when
    // it sets the offsets.
    for (const TestHost::Call& call : Host().Calls())
        asked |= call.opcode == audioMasterVendorSpecific && call.index == VstFourCharCode('o', 'v', 'd', 'l') &&
                 call.value == VstFourCharCode('f', 'u', 'z', 'r');
    EXPECT_TRUE(asked);
}

TEST_F(EditorShell, OnlyAHostThatWritesTheFlagEmbedsTheEditor)
{
    struct Case
    {
        bool embeds;
        VstIntPtr answer;
        bool embedded;
    };
    // The answer itself counts for nothing: only the written flag does.
    for (const Case& c : {Case{false, 0, false}, Case{false, 1, false}, Case{true, 0, true}}) {
        StartLibrary();
        m_hosts.push_back(std::make_unique<TestHost>());
        // Both settings come before Create and before the editor is made, because the constructor
        // is what asks the host. Set afterwards, they would come too late for IsEmbedded().
        m_hosts.back()->SetEmbedsEditor(c.embeds);
        m_hosts.back()->SetVendorSpecificAnswer(c.answer);
        AEffect* effect = m_hosts.back()->Create(&orvandel_vstmain);
        ASSERT_NE(nullptr, effect);
        // The effect's object field is an untyped pointer that was stored as an AudioEffect*. It
        // has to be cast back to that type first and only then down to Kriel; going straight to
        // Kriel could give a wrong address if the base is not at the start of the object.
        Kriel* kriel = static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object));
        VCtrl::CUILockScope lock;
        TestEditor* editor = new TestEditor(kriel);
        EXPECT_EQ(c.embedded, editor->IsEmbedded()) << c.embeds << " " << c.answer;
        if (c.embedded) {
            EXPECT_EQ(nullptr, editor->GetCtrlRoot());
            ASSERT_NE(nullptr, editor->GetContentCtrl());
            EXPECT_EQ(SRect(0, 0, 0, 0), editor->GetContentCtrl()->GetRect());
            // Without a root nothing shows and nothing fails.
            EXPECT_FALSE(editor->open(reinterpret_cast<void*>(1)));
            editor->draw(nullptr);
            // Closing after an open that failed has to be harmless, since a host may send the
            // close regardless.
            editor->close();
            // The plain panel goes with the shut-down (LeakSanitizer sees it).
            editor->ShutdownCtrlRoot();
            EXPECT_EQ(nullptr, editor->GetContentCtrl());
        }
    }
}

// An embedded product editor has no root but made its main panel: shutting
// down releases it, also without an open and when done twice.
TEST_F(EditorShell, AnEmbeddedEditorReleasesItsMainPanelAtShutDown)
{
    StartLibrary();
    m_hosts.push_back(std::make_unique<TestHost>());
    m_hosts.back()->SetEmbedsEditor(true);
    AEffect* effect = m_hosts.back()->Create(&orvandel_vstmain);
    ASSERT_NE(nullptr, effect);
    Kriel* kriel = static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object));
    VCtrl::CUILockScope lock;
    Editor* editor = kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor);
    ASSERT_TRUE(editor->IsEmbedded());
    // This reference adds one of its own, so the count is 2: the editor's and the test's. It also
    // keeps the panel alive after the shut-down, so that the count can still be read.
    VObjectRef<VCtrl::CtrlPanel> panel(editor->GetMainPanel());
    ASSERT_NE(nullptr, panel.Get());
    ASSERT_EQ(2u, panel->RetainCount());
    editor->ShutdownEditor();
    EXPECT_EQ(nullptr, editor->GetMainPanel());
    EXPECT_EQ(1u, panel->RetainCount());
    // The second call finds no main panel and must not release again. One release too many would
    // take the count from 1 to 0 and free the panel under the test's reference.
    editor->ShutdownEditor();
    EXPECT_EQ(1u, panel->RetainCount());
}

TEST_F(EditorShell, ADialogIsCentredFocusedAndDimmedOnlyWhenAsked)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    VCtrl::CtrlRootVstGui* root = editor->GetCtrlRoot();
    VCtrl::CtrlPanel* layer = editor->GetDialogLayer();

    // Nothing shown: removing does nothing.
    editor->RemoveDialogControl();
    EXPECT_EQ(nullptr, layer->GetParent());

    VCtrl::CtrlPanel* dialog = new VCtrl::CtrlPanel();
    // Only the size of this rectangle survives. AddDialogControl replaces the position 5, 5 with
    // the centred one.
    dialog->SetRect(5, 5, 200, 100);
    dialog->SetDisplayName("Confirm");
    editor->AddDialogControl(dialog, false);
    EXPECT_EQ(root, layer->GetParent());
    EXPECT_EQ(root->GetRect(), layer->GetRect());
    EXPECT_EQ(layer, dialog->GetParent());
    // Each size is halved in whole numbers before subtracting. For the 1135 by 640 root: 1135 / 2
    // = 567 less 200 / 2 = 100 gives 467, and 320 less 50 gives 270.
    EXPECT_EQ(SRect(467, 270, 200, 100), dialog->GetRect());
    EXPECT_EQ(dialog, VCtrl::Ctrl::FocusCtrl());
    // Never dimmed: the layer has no picture.
    EXPECT_EQ(nullptr, layer->GetPanelStyle()->m_pImBackground);

    // A name no control of the dialog has leaves it shown.
    editor->RemoveDialogControl(VString("Elsewhere"));
    EXPECT_EQ(root, layer->GetParent());

    // A second dialog replaces the first; dimmed, the layer shows the
    // editor's picture under the dimming.
    VCtrl::CtrlLabel* odd = new VCtrl::CtrlLabel();
    odd->SetRect(0, 0, 201, 51);
    editor->AddDialogControl(odd, true);
    // The replaced dialog has left the tree but is still alive, because the test keeps its
    // creator's reference until the Release at the end. That is why it can be shown a second time
    // further down.
    EXPECT_EQ(nullptr, dialog->GetParent());
    // Odd sizes show where the rounding happens: 51 / 2 is 25, so the top is 320 - 25 = 295.
    // Halving the difference instead, (640 - 51) / 2, would give 294.
    EXPECT_EQ(SRect(467, 295, 201, 51), odd->GetRect());
    VImage* picture = layer->GetPanelStyle()->m_pImBackground;
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(1135, picture->Width());
    EXPECT_EQ(640, picture->Height());
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(picture->CopyARGBPixels(pixels, w, h));
    // An empty spot of the root comes out as an even dark grey.
    const uint32_t pixel = pixels[static_cast<size_t>(320 * w + 500)];
    // The pixel is at row 320, column 500, packed as ARGB with red in bits 16 to 23. For scale,
    // the layer's fill of 32 at alpha 210 blends to about 26 over black and about 71 over white,
    // both inside the bounds checked below.
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    EXPECT_EQ(red, static_cast<int>((pixel >> 8) & 0xFF));
    EXPECT_EQ(red, static_cast<int>(pixel & 0xFF));
    EXPECT_GE(red, 20);
    EXPECT_LE(red, 80);

    // Shown again undimmed, the earlier picture stays.
    editor->AddDialogControl(dialog, false);
    EXPECT_EQ(picture, layer->GetPanelStyle()->m_pImBackground);

    // The name is compared with the display name set on the dialog, not with the control's own
    // name. A match takes the layer off the root, the dialog off the layer and the focus away.
    editor->RemoveDialogControl(VString("Confirm"));
    EXPECT_EQ(nullptr, layer->GetParent());
    EXPECT_EQ(nullptr, dialog->GetParent());
    EXPECT_EQ(nullptr, VCtrl::Ctrl::FocusCtrl());
    dialog->Release();
    odd->Release();
}

TEST_F(EditorShell, TheActivityIndicatorsAreFoundOnlyAsIndicators)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    VCtrl::CtrlRootVstGui* root = editor->GetCtrlRoot();

    // Without them every notification does nothing.
    editor->ConnectSkinToCtrls();
    EXPECT_EQ(nullptr, editor->GetMidiIndicator());
    EXPECT_EQ(nullptr, editor->GetAudioIndicator());
    // Run with both indicators missing: resume, suspend, a MIDI event and an update each have to
    // cope with null pointers, as a skin need not contain these controls.
    kriel->resume();
    kriel->suspend();
    editor->DidReceiveMIDIEvent();
    editor->update();

    VCtrl::Ctrl* panel = Child(new VCtrl::CtrlPanel(), root, SRect(0, 0, 300, 100), "strip");
    auto* midi = static_cast<VCtrl::CtrlIndicator*>(
        Child(new VCtrl::CtrlIndicator(), panel, SRect(10, 10, 12, 12), "midiIndicator"));
    // A control of another class under the audio name is not taken.
    Child(new VCtrl::CtrlPanel(), panel, SRect(30, 10, 12, 12), "audioStreamIndicator");
    // The indicators are looked up in this call, so it has to be repeated after every change to
    // the tree. The strip panel lies between them and the root, so the search must go deeper than
    // direct children.
    editor->ConnectSkinToCtrls();
    EXPECT_EQ(midi, editor->GetMidiIndicator());
    EXPECT_EQ(&VCtrl::ToolTipNameProvider::ms_defaultProvider, midi->GetToolTipProvider());
    EXPECT_EQ(nullptr, editor->GetAudioIndicator());

    // MIDI lights only while the window is open.
    editor->DidReceiveMIDIEvent();
    EXPECT_EQ(0.0f, midi->GetLevel());
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(7)));
    editor->DidReceiveMIDIEvent();
    EXPECT_EQ(1.0f, midi->GetLevel());
    // Suspending puts out the MIDI indicator as well, although it was a MIDI event and not the
    // stream that lit it.
    kriel->suspend();
    EXPECT_EQ(0.0f, midi->GetLevel());

    auto* audio = static_cast<VCtrl::CtrlIndicator*>(
        Child(new VCtrl::CtrlIndicator(), panel, SRect(50, 10, 12, 12), "audioStreamIndicator2"));
    audio->SetName("audioStreamIndicator");
    // For a moment two children carry the name. The lookup has to return the earlier one, the
    // plain panel, so that this removes the decoy and leaves the real indicator for the connect
    // that follows.
    panel->RemoveChild(panel->GetChildWithName("audioStreamIndicator", false));
    editor->ConnectSkinToCtrls();
    ASSERT_EQ(audio, editor->GetAudioIndicator());
    kriel->resume();
    EXPECT_EQ(1.0f, audio->GetLevel());
    kriel->suspend();
    EXPECT_EQ(0.0f, audio->GetLevel());
    kriel->resume();
    audio->StopAnimation();
    // With the stream running, an update after the animation was stopped must still leave the
    // indicator at full level.
    editor->update();
    EXPECT_EQ(1.0f, audio->GetLevel());
    editor->close();
}

// Records whether the stream notifications came under the UI lock.
class LockCheckingEditor : public TestEditor
{
public:
    using TestEditor::TestEditor;
    void AudioStreamStarted() override
    {
        m_startedUnderLock = VCtrl::CUILock::IsHeldByCurrentThread();
        TestEditor::AudioStreamStarted();
    }
    void AudioStreamStopped() override
    {
        m_stoppedUnderLock = VCtrl::CUILock::IsHeldByCurrentThread();
        TestEditor::AudioStreamStopped();
    }
    // Both flags start as false, so a notification that never arrives fails the test just like one
    // that arrives without the lock.
    bool m_startedUnderLock = false;
    bool m_stoppedUnderLock = false;
};

TEST_F(EditorShell, SuspendAndResumeFromAnotherThreadReachTheEditorUnderTheUILock)
{
    Kriel* kriel = Make();
    ASSERT_NE(nullptr, kriel);
    LockCheckingEditor* editor = nullptr;
    {
        // The lock must be free again before the thread starts. The notifications take it on that
        // thread, so holding it here through join() would leave the two threads waiting for each
        // other for good.
        VCtrl::CUILockScope lock;
        editor = new LockCheckingEditor(kriel);
    }
    std::thread host([kriel] {
        kriel->resume();
        kriel->suspend();
    });
    // Besides ending the thread, the join orders its writes before the reads below, which is why
    // plain bools are enough in the editor.
    host.join();
    EXPECT_TRUE(editor->m_startedUnderLock);
    EXPECT_TRUE(editor->m_stoppedUnderLock);
    EXPECT_FALSE(VCtrl::CUILock::IsHeldByCurrentThread());
}

TEST_F(EditorShell, DrawAndCloseReachOnlyTheWindow)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    VCtrl::CtrlRootVstGui* root = editor->GetCtrlRoot();
    Child(new VCtrl::CtrlPanel(), root, SRect(0, 0, 100, 100), "page");

    // No window: nothing to repaint.
    editor->draw(nullptr);
    EXPECT_TRUE(RecordingView::s_repaints.empty());
    // A parent of 0 gives no window.
    EXPECT_FALSE(editor->open(nullptr));
    EXPECT_FALSE(editor->isOpen());

    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(42)));
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(1, RecordingView::s_live);
    editor->draw(nullptr);
    // ERect lists top, left, bottom, right, while SRect takes left, top, width, height. So 10, 20,
    // 50, 120 becomes 20, 10, 120 - 20 = 100 and 50 - 10 = 40. A null rectangle stands for the
    // whole editor.
    ERect part{10, 20, 50, 120};
    editor->draw(&part);
    ASSERT_EQ(2u, RecordingView::s_repaints.size());
    EXPECT_EQ(SRect(0, 0, 1135, 640), RecordingView::s_repaints[0]);
    EXPECT_EQ(SRect(20, 10, 100, 40), RecordingView::s_repaints[1]);

    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(0, RecordingView::s_live);
    // Closing destroys the view alone. The root and its children stay, so the next open shows the
    // same controls in a new window.
    EXPECT_EQ(nullptr, root->GetNativeView());
    EXPECT_EQ(root, editor->GetCtrlRoot());
    EXPECT_NE(nullptr, root->GetChildWithName("page", false));

    // Through the dispatcher, under the UI lock, as a host calls it.
    ERect* rect = nullptr;
    // The test already holds the UI lock when it dispatches, so the lock has to let the same
    // thread in again.
    EXPECT_EQ(1, Host().Dispatch(effEditGetRect, 0, 0, &rect));
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(640, rect->bottom);
    EXPECT_EQ(1135, rect->right);
    EXPECT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(43)));
    EXPECT_EQ(0, Host().Dispatch(effEditIdle));
    EXPECT_EQ(0, Host().Dispatch(effEditKeyDown, 'a', 65));
    EXPECT_EQ(0, Host().Dispatch(effEditClose));
    EXPECT_EQ(0, RecordingView::s_live);
    // Parents 42 and 43 count; the attempt with parent 0 does not, since it never got a window.
    EXPECT_EQ(2, editor->Opens());
}

TEST_F(EditorShell, MissingFactoryContentShowsNoAlertInsideTheHostsCalls)
{
    // A modal alert in a pass would hold the host's window until a click:
    // the product's editor says it on its own page instead.
    for (bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "with factory content" : "without");
        if (factory)
            UseBuildTreeFactory();
        dialogs::ScriptedDialogs dialogs;
        Kriel* kriel = nullptr;
        TestEditor* editor = MakeWithEditor(kriel);
        ASSERT_NE(nullptr, editor);
        VCtrl::CUILockScope lock;
        // Runs the timer's callbacks directly on this thread, so a pass happens exactly where the
        // test wants one, with no waiting.
        auto pass = [] { VCtrl::CStaticTimer::Get()->ProcessCallbackList(); };
        // Opened twice with two passes each, so an alert put off to a later pass or to the second
        // opening would be caught too.
        for (int open = 0; open < 2; ++open) {
            ASSERT_TRUE(editor->open(reinterpret_cast<void*>(42)));
            pass();
            pass();
            editor->close();
        }
        EXPECT_TRUE(dialogs.alerts.empty());
    }
}

TEST_F(EditorShell, TheHostSetsTheOffsetsThroughTheVendorCall)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    // The index has to match this code exactly. The third call uses the next higher code, and its
    // 99 must not show up in the offset.
    const VstInt32 ovdl = VstFourCharCode('O', 'V', 'D', 'L');
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl, VstFourCharCode('O', 'f', 'f', 'X'), nullptr, 12.9f));
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl, VstFourCharCode('O', 'f', 'f', 'Y'), nullptr, -7.9f));
    EXPECT_EQ(0, Host().Dispatch(effVendorSpecific, ovdl + 1, VstFourCharCode('O', 'f', 'f', 'X'), nullptr, 99.0f));
    // Fractions are cut towards zero, not rounded down: 12.9 gives 12 and -7.9 gives -7. All three
    // calls answer 0, so only these getters tell an accepted call from an ignored one.
    EXPECT_EQ(12, editor->GetOffsetX());
    EXPECT_EQ(-7, editor->GetOffsetY());
}

TEST_F(EditorShell, TheStatusLineShowsContextAndHoldsParameterTextsAgainstMidi)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    double now = 100.0;
    // The clock reads the local variable by reference, so adding to now moves the editor's time
    // without any real waiting.
    editor->SetStatusClock([&now] { return now; });

    // Without a status box nothing happens.
    editor->SetContextInfo("Name", "Value", nullptr);
    editor->UpdateStatusForParamChange(0);

    VCtrl::CtrlTextBox* box = new VCtrl::CtrlTextBox();
    editor->SetStatusBox(box);
    auto text = [box] { return std::string(box->GetText().Buffer()); };

    struct Case
    {
        const char* name;
        const char* value;
        const char* shown;
    };
    box->StoreText("before");
    // Two nulls leave the earlier text alone, while a null name with a value still gets the
    // separating space, hence \" 12\".
    for (const Case& c : {Case{nullptr, nullptr, "before"}, Case{"Gain", nullptr, "Gain"},
                          Case{"Gain", "-3.0 dB", "Gain -3.0 dB"}, Case{nullptr, "12", " 12"}}) {
        editor->SetContextInfo(c.name, c.value, nullptr);
        EXPECT_EQ(c.shown, text()) << (c.name ? c.name : "-") << " " << (c.value ? c.value : "-");
    }
    // Cut to 255 characters.
    const std::string longValue(400, 'x');
    editor->SetContextInfo("N", longValue.c_str(), nullptr);
    // The uncut text would be 402 characters: the N, a space and 400 times x.
    EXPECT_EQ(255u, text().size());

    // A control answers through its tool-tip provider; one without shows nothing new.
    VCtrl::CtrlPanel* named = new VCtrl::CtrlPanel();
    named->SetDisplayName("Tune");
    // With a control given, the name and value arguments are not used as a fallback: lacking a
    // provider, the control leaves the long text in place.
    editor->SetContextInfo("ignored", "ignored", named);
    EXPECT_EQ(255u, text().size());
    named->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    editor->SetContextInfo(nullptr, nullptr, named);
    EXPECT_EQ("Tune", text());

    // A value restarted the clock: MIDI text waits more than 2 s.
    editor->SetContextInfo("Decay", "10", nullptr);
    // Exactly 2 seconds is still too early, as the comparison is strict; the further 0.01 lets the
    // MIDI text through.
    now += 2.0;
    editor->SetMidiInfo("Note C3");
    EXPECT_EQ("Decay 10", text());
    now += 0.01;
    editor->SetMidiInfo("Note C3");
    EXPECT_EQ("Note C3", text());

    // Parameter changes: -1 and the count do nothing; a parameter shows
    // name, display and label.
    editor->UpdateStatusForParamChange(-1);
    // Valid indices run from 0 to the count minus 1, so the count itself is the first one past the
    // end.
    editor->UpdateStatusForParamChange(kriel->GetNumParameters());
    EXPECT_EQ("Note C3", text());
    char name[64] = {}, display[64] = {}, label[64] = {};
    kriel->getParameterName(3, name);
    kriel->getParameterDisplay(3, display);
    kriel->getParameterLabel(3, label);
    std::string expected = std::string(name) + " " + display;
    // The second space belongs to the label: a parameter without one must not end in a blank.
    if (label[0] != '\0')
        expected += std::string(" ") + label;
    editor->UpdateStatusForParamChange(3);
    EXPECT_EQ(expected, text());

    // Detached before the test's reference goes, so that the editor no longer points at the box
    // when it may be freed.
    editor->SetStatusBox(nullptr);
    box->Release();
    named->Release();
}

TEST_F(EditorShell, ADefaultValueNeedsAHostParameter)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    VCtrl::CtrlKnob* bound = new VCtrl::CtrlKnob();
    VCtrl::CtrlKnob* unbound = new VCtrl::CtrlKnob();
    // The binding is what links the knob to a default value. It works both ways: the editor also
    // finds the knob again from parameter 5.
    editor->BindParam(bound, 5);
    bound->SetValue(0.123f);
    unbound->SetValue(0.456f);
    EXPECT_TRUE(editor->SetCtrlToDefaultValue(bound));
    EXPECT_FLOAT_EQ(kriel->GetDefaultValueForParam(5), bound->FloatValue());
    EXPECT_FALSE(editor->SetCtrlToDefaultValue(unbound));
    EXPECT_FLOAT_EQ(0.456f, unbound->FloatValue());
    EXPECT_EQ(bound, editor->GetCtrlForSynthParam(5));
    bound->Release();
    unbound->Release();
}

TEST_F(EditorShell, AnEditorDestroyedBeforeItsInstrumentIsForgotten)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    {
        VCtrl::CUILockScope lock;
        // The destructor has to sign the editor off. The null pointer and the cleared flag checked
        // below keep the instrument from deleting the editor a second time and the dispatcher from
        // calling into it.
        delete editor;
    }
    EXPECT_EQ(nullptr, kriel->getEditor());
    EXPECT_EQ(0, kriel->getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(0, Host().Dispatch(effEditGetRect, 0, 0, &rect));
}

} // namespace

// ---- the undo caption over the editor

namespace {

// Every character measures 10 pixels.
VCtrl::PlatformCanvas* NewTenPixelMeasuringCanvas()
{
    auto* canvas = new drawtest::RecordingCanvas();
    canvas->SetTextMetrics(10.0, 11.0, 3.0, 0.0, 10.0);
    return canvas;
}

// Replaces real text measuring with a fixed width per character, so the expected caption widths do
// not depend on the fonts installed. The setting is global and is put back after the base fixture
// has gone.
class UndoCaption : public EditorShell
{
protected:
    void SetUp() override
    {
        EditorShell::SetUp();
        m_previousMeasure = VCtrl::GraphicsContext::SetMeasuringCanvasFactory(&NewTenPixelMeasuringCanvas);
    }
    void TearDown() override
    {
        EditorShell::TearDown();
        VCtrl::GraphicsContext::SetMeasuringCanvasFactory(m_previousMeasure);
    }
    static UndoManager* ManagerOf(Kriel* kriel) { return static_cast<UndoManager*>(kriel->GetUndoManager()); }
    static void Ticks(UndoDisplay* caption, int count)
    {
        // Calls the tick directly instead of waiting for the timer, which makes the fade an exact
        // count of steps.
        for (int i = 0; i < count; ++i)
            caption->ATC_Tick();
    }

    VCtrl::GraphicsContext::MeasuringCanvasFactory m_previousMeasure = nullptr;
};

TEST_F(UndoCaption, TheWidthFollowsTheTextWithAFloorOf175)
{
    struct Case
    {
        const char* description;
        bool undo;
        int width;
    };
    // "Undo - " and "Redo - " are 7 characters: 70 pixels.
    for (const Case& c : {Case{"", true, 175}, Case{"Cut", true, 175}, Case{"012345678", false, 175},
                          Case{"0123456789", false, 180}, Case{"01234567890123456789012", true, 330}}) {
        StartLibrary();
        VCtrl::CUILockScope lock;
        VObjectRef<UndoDisplay> caption(UndoDisplay::New(), true);
        caption->Display(nullptr, VString(c.description), c.undo);
        // With the prefix, 16 characters measure 160 and stay at the floor of 175, 17 measure 170
        // and give 180, and 30 measure 300 and give 330. The box thus grows somewhat faster than
        // the text.
        EXPECT_EQ(c.width, caption->ComputeWidth()) << c.description;
        EXPECT_EQ(std::string(c.undo ? "Undo - " : "Redo - ") + c.description, caption->GetCaptionText().Buffer());
    }
}

// Drawn for real: the caption's whole text lies inside its box, about as far
// from either side.
TEST_F(EditorShell, TheUndoCaptionDrawsItsWholeTextInsideItsBox)
{
    StartLibrary();
    const std::string folder = std::string(BRONTEL_BUILD_ROOT) + "/test-shots";
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* description;
        const char* shot;
    } cases[] = {{"Changed pattern", "undo-caption-pattern.png"},
                 {"Changed graph 1", "undo-caption-graph.png"},
                 {"Cut", "undo-caption-short.png"},
                 {"Changed patterns' graphs and their swing templates", "undo-caption-long.png"}};
    for (const auto& c : cases) {
        VCtrl::CUILockScope lock;
        VObjectRef<UndoDisplay> caption(UndoDisplay::New(), true);
        caption->Display(nullptr, VString(c.description), true);
        const int width = caption->ComputeWidth();
        caption->SetRect(0, 0, width, UndoDisplay::kHeight);
        VObjectRef<VCtrl::OffscreenGraphicsContext> rendering(new VCtrl::OffscreenGraphicsContext(), true);
        ASSERT_TRUE(rendering->StartDrawing(width, UndoDisplay::kHeight));
        VCtrl::GraphicsContext* context = rendering->GetDrawingContext();
        // Both rectangles cover the whole image, so nothing outside the caption's own drawing can
        // clip the text and distort the margins measured below.
        context->SetUpdateRect(SRect(0, 0, width, UndoDisplay::kHeight));
        context->SetVisibleRect(SRect(0, 0, width, UndoDisplay::kHeight));
        caption->Draw(*context);
        ASSERT_TRUE(rendering->StopDrawing());
        cairo_surface_t* surface = rendering->GetImage()->GetImageRef();
        ASSERT_NE(nullptr, surface);
        // Cairo requires a flush before the pixels are read directly; without it, pending drawing
        // might be missing from the data.
        cairo_surface_flush(surface);
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, (folder + "/" + c.shot).c_str()));
        // The text's columns: white over the black box.
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < UndoDisplay::kHeight; ++y) {
                // Rows are stride bytes apart, which may be more than width * 4. Each pixel is a
                // 32-bit word with red in bits 16 to 23.
                const uint32_t pixel = *reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4);
                // Red above 60 counts as text, which passes over the faintest smoothed edges. One
                // such pixel is enough for a column, so the inner loop stops there.
                if (((pixel >> 16) & 0xff) > 60) {
                    first = first == -1 ? x : first;
                    last = x;
                    break;
                }
            }
        ASSERT_NE(-1, first) << c.description;
        EXPECT_GE(first, 2) << c.description;
        EXPECT_LE(last, width - 3) << c.description;
        // Compares the left margin with the right one. In a box 175 wide, text from column 40 to
        // 133 leaves 40 on the left and 174 - 133 = 41 on the right, a difference of 1.
        EXPECT_LE(std::abs(first - (width - 1 - last)), 3) << c.description << ": " << first << " " << last;
    }
}

TEST_F(UndoCaption, AReplayShowsTheCaptionBelowTheCentreAndFadesItOut)
{
    Kriel* kriel = nullptr;
    TestEditor* editor = MakeWithEditor(kriel);
    ASSERT_NE(nullptr, editor);
    VCtrl::CUILockScope lock;
    UndoManager* manager = ManagerOf(kriel);
    UndoDisplay* caption = manager->GetCaption();
    ASSERT_NE(nullptr, caption);
    EXPECT_FALSE(caption->IsEnabled());

    // Closed editor: the text and level change, nothing shows.
    ASSERT_TRUE(manager->AddUndoObject(nullptr, VString("Cut"), MessageType::e_playSound, 0, 0, 0, SValue(),
                                       SValue(), SValue()));
    manager->DoUndo();
    EXPECT_STREQ("Undo - Cut", caption->GetCaptionText().Buffer());
    EXPECT_FLOAT_EQ(1.5f, caption->GetFadeLevel());
    EXPECT_EQ(nullptr, caption->GetParent());
    // Without a parent the ticks do not fade the caption, so the level waits at 1.5.
    Ticks(caption, 3);
    EXPECT_FLOAT_EQ(1.5f, caption->GetFadeLevel());

    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(9)));
    VCtrl::CtrlRootVstGui* root = editor->GetCtrlRoot();
    caption->Display(kriel, VString("Cut"), true);
    EXPECT_EQ(root, caption->GetParent());
    // The left edge is 567 - 175 / 2 = 567 - 87 = 480. The top edge, not the middle, sits on the
    // centre line at 320.
    EXPECT_EQ(SRect(480, 320, 175, 50), caption->GetRect());
    EXPECT_EQ(caption, VCtrl::Ctrl::FocusCtrl());

    // 14 ticks at full strength, 160 after 20, gone on the 43rd.
    Ticks(caption, 14);
    // The checks fit a level falling 0.035 a tick and an alpha of 200 times the level, capped at
    // 1. After 14 ticks the level is 1.01, so 200; after 20 it is 0.8, so 160; after 42 it is
    // 0.03; the 43rd takes it below 0.
    EXPECT_EQ(200, caption->CurrentAlpha());
    Ticks(caption, 6);
    EXPECT_EQ(160, caption->CurrentAlpha());
    Ticks(caption, 22);
    EXPECT_EQ(root, caption->GetParent());
    Ticks(caption, 1);
    EXPECT_EQ(nullptr, caption->GetParent());
    EXPECT_LE(caption->GetFadeLevel(), 0.0f);

    // A second replay while the first fades: one caption, the second text,
    // full strength again.
    caption->Display(kriel, VString("Paste"), false);
    Ticks(caption, 10);
    caption->Display(kriel, VString("Delete Pattern 12"), true);
    EXPECT_FLOAT_EQ(1.5f, caption->GetFadeLevel());
    EXPECT_STREQ("Undo - Delete Pattern 12", caption->GetCaptionText().Buffer());
    int shown = 0;
    for (int i = 0; i < root->ChildCtrlCount(); ++i)
        shown += root->GetChildAtIndex(i) == caption ? 1 : 0;
    EXPECT_EQ(1, shown);
    // The caption has 24 characters and a box of 260, so the left edge is 567 less half of that,
    // 437. The box is placed anew when the text changes during a fade.
    EXPECT_EQ(SRect(567 - 130, 320, 260, 50), caption->GetRect());

    // Hidden, the caption keeps its level; shown again, it fades on.
    root->SetVisible(false);
    Ticks(caption, 5);
    EXPECT_FLOAT_EQ(1.5f, caption->GetFadeLevel());
    root->SetVisible(true);
    Ticks(caption, 1);
    EXPECT_LT(caption->GetFadeLevel(), 1.5f);

    editor->close();
}

} // namespace

namespace {

TEST_F(EditorShell, TheDefaultFontsLiveFromStartToStop)
{
    StartLibrary();
    struct Case
    {
        VApplication::VFont* font;
        int size;
        int weight;
    };
    // The list copies the static pointers when the loop begins, so the library must already be
    // started; built earlier, it would hold nulls.
    for (const Case& c : {Case{Styles::ms_defaultLargeFont, 32, 0}, Case{Styles::ms_defaultMediumFont, 20, 0},
                          Case{Styles::ms_defaultTooltipFont, 14, 1}, Case{Styles::ms_defaultFont, 12, 0},
                          Case{Styles::ms_defaultFontBold, 14, 0}}) {
        ASSERT_NE(nullptr, c.font);
        EXPECT_STREQ("Verdana", c.font->GetRequestedName().Buffer());
        EXPECT_EQ(c.size, c.font->GetFontSize());
        EXPECT_EQ(c.weight, c.font->GetWeight());
    }
    // The shared right-click menu: empty, not tokenising, with its own style.
    ASSERT_NE(nullptr, Styles::ms_defaultRightClickMenu);
    EXPECT_FALSE(Styles::ms_defaultRightClickMenu->GetTokenise());
    EXPECT_NE(nullptr, dynamic_cast<VCtrl::CtrlOptionMenuStyle*>(Styles::ms_defaultRightClickMenu->GetStyle()));
    // Stopping the library has to reset the pointers as well as free the objects, or code running
    // before the next start would see stale addresses.
    UninitializeLibraryOnUnload();
    EXPECT_EQ(nullptr, Styles::ms_defaultMediumFont);
    EXPECT_EQ(nullptr, Styles::ms_defaultFontBold);
    EXPECT_EQ(nullptr, Styles::ms_defaultRightClickMenu);
    // A second start makes them again.
    StartLibrary();
    EXPECT_NE(nullptr, Styles::ms_defaultMediumFont);
}

} // namespace
