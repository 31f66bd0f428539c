// The instrument's own editor through the host's editor calls, on the real
// instrument, with passes ticked by hand and windows that only record what
// the root asks of them.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"

#include "core/HandOverMessages.h"
#include "core/MemoryManager.h"
#include "core/Paths.h"
#include "effects/AllocationManager.h"
#include "editor/MissingContentPage.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "model/Defines.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace EditorLifecycleTests_ {

using brontel::test::EditorFixture;
using brontel::test::Rgba;

namespace {

// Any parent the recording views accept.
void* const kParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4242));

class EditorLifecycle : public EditorFixture
{
protected:
    Kriel* MakeOpenable()
    {
        Kriel* kriel = MakeWithEditor();
        m_editor = EditorOf(kriel);
        return kriel;
    }
    VstIntPtr Open() { return Host().Dispatch(effEditOpen, 0, 0, kParent); }
    VstIntPtr Close() { return Host().Dispatch(effEditClose); }

    drawtest::RecordingViewFactory m_views;
    Editor* m_editor = nullptr;
};

TEST_F(EditorLifecycle, TheHostFindsTheEditorAndItsSizeAndTheComponentFace)
{
    Kriel* kriel = MakeOpenable();
    ASSERT_NE(nullptr, m_editor);
    EXPECT_EQ(effFlagsHasEditor, Host().Effect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(1, Host().Dispatch(effEditGetRect, 0, 0, &rect));
    ASSERT_EQ(&Defines::kVSTERect, rect);
    EXPECT_EQ(0, rect->top);
    EXPECT_EQ(0, rect->left);
    EXPECT_EQ(640, rect->bottom);
    EXPECT_EQ(1135, rect->right);
    // A host that asks without a place for the answer gets nothing.
    EXPECT_EQ(0, Host().Dispatch(effEditGetRect, 0, 0, nullptr));

    VCtrl::Ctrl anyControl;
    EXPECT_EQ(-1, m_editor->GetSynthParamForCtrl(&anyControl));
    EXPECT_EQ(-1, m_editor->GetSynthParamForCtrl(nullptr));
    EXPECT_EQ(nullptr, m_editor->GetCtrlForSynthParam(0));
    EXPECT_EQ(0, m_editor->GetParameterCount());
    EXPECT_EQ(0, m_editor->GetSubComponentCount());
    EXPECT_EQ(0.0f, m_editor->GetParameterValue(3));
    EXPECT_EQ(0.0f, m_editor->GetDefaultParameterValue(3));
    VString name("kept");
    m_editor->GetParameterName(0, name);
    EXPECT_STREQ("kept", name.Buffer());
    EXPECT_EQ(nullptr, m_editor->GetSubComponent(0));
    EXPECT_EQ(nullptr, m_editor->GetParentComponent());
    EXPECT_STREQ("Editor", m_editor->GetComponentName());
    EXPECT_EQ(static_cast<VObject*>(m_editor), m_editor->GetObject());
    EXPECT_EQ(Editor::TheClass(), VClass::ClassForClassName("Editor"));
    EXPECT_EQ(nullptr, Editor::New());
    (void)kriel;
}

TEST_F(EditorLifecycle, TheFirstOpenBuildsOnceAndAnnouncesTheSurfaceOnce)
{
    Kriel* kriel = MakeOpenable();
    ASSERT_NE(nullptr, m_editor);
    // Hand-over replies get through before any window: messaging is on from
    // the start, and the editor's handler is not registered yet.
    EXPECT_TRUE(kriel->GetMessagePort()->IsEditorMessagingEnabled());
    EXPECT_FALSE(m_editor->IsInitialized());
    Pass(false);
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_controlSurfaceInitialize));

    Host().ClearCalls();
    ASSERT_EQ(1, Open());
    EXPECT_TRUE(m_editor->IsInitialized());
    RootControl* root = m_editor->GetRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(Defines::kEditorSRect, root->GetRect());
    ASSERT_EQ(1u, m_views.live.size());
    EXPECT_EQ(kParent, m_views.live[0]->parent);
    EXPECT_EQ(SRect(0, 0, 1135, 640), m_views.live[0]->frame);
    // The window steps.
    VCtrl::CtrlToolTip* toolTip = m_editor->GetToolTip();
    ASSERT_NE(nullptr, toolTip);
    EXPECT_TRUE(toolTip->IsInitialised());
    EXPECT_EQ(5, toolTip->GetShowDelay());
    EXPECT_EQ(Rgba(SColour(0, 0, 0, 180)), Rgba(toolTip->m_backgroundColour));
    EXPECT_EQ(Rgba(SColour(0, 0, 0, 0)), Rgba(toolTip->m_borderColour));
    EXPECT_EQ(Rgba(SColour(255, 255, 255, 255)), Rgba(toolTip->m_textColour));
    EXPECT_EQ(Styles::ms_defaultTooltipFont, toolTip->m_font.Get());
    EXPECT_TRUE(root->GetAnimate());
    EXPECT_EQ(Rgba(SColour(211, 211, 211, 255)), Rgba(root->GetBackgroundColour()));
    EXPECT_TRUE(m_editor->isOpen());
    // The main panel holds the root skin, full size.
    VCtrl::CtrlPanel* mainPanel = m_editor->GetMainPanel();
    ASSERT_NE(nullptr, mainPanel);
    EXPECT_EQ(root, mainPanel->GetParent());
    EXPECT_EQ(Defines::kEditorSRect, mainPanel->GetRect());
    const int builtChildren = mainPanel->ChildCtrlCount();
    EXPECT_EQ(1u, Host().CountOf(audioMasterVendorSpecific)) << "the Audio Unit update";

    // One announcement, with all six indices -1 and three integer zeros.
    Block();
    ASSERT_EQ(1u, m_synthTap.CountOf(MessageType::e_controlSurfaceInitialize));
    for (const brontel::test::SeenMessage& seen : m_synthTap.Seen()) {
        if (seen.type != MessageType::e_controlSurfaceInitialize)
            continue;
        for (int index : seen.indices)
            EXPECT_EQ(-1, index);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(static_cast<int>(SValue::e_int), seen.valueTypes[i]);
            EXPECT_EQ(0, seen.ints[i]);
        }
    }

    // Two option menus open somewhere in the tree: closing takes them away
    // before the window goes.
    VObjectRef<VCtrl::CtrlOptionMenu> first(new VCtrl::CtrlOptionMenu(nullptr), true);
    VObjectRef<VCtrl::CtrlOptionMenu> second(new VCtrl::CtrlOptionMenu(nullptr), true);
    {
        VCtrl::CUILockScope lock;
        first->Init(0, SRect(10, 10, 50, 50), mainPanel, nullptr);
        second->Init(0, SRect(10, 10, 50, 50), root, nullptr);
    }
    EXPECT_EQ(0, Close());
    EXPECT_EQ(nullptr, first->GetParent());
    EXPECT_EQ(nullptr, second->GetParent());
    EXPECT_TRUE(m_views.live.empty());
    EXPECT_EQ(nullptr, root->GetNativeView());
    EXPECT_FALSE(m_editor->isOpen());

    // Open again: a new window over the same tree, nothing rebuilt, no
    // second announcement.
    ASSERT_EQ(1, Open());
    EXPECT_EQ(1u, m_views.live.size());
    EXPECT_EQ(mainPanel, m_editor->GetMainPanel());
    EXPECT_EQ(builtChildren, mainPanel->ChildCtrlCount());
    Passes(3);
    Block();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_controlSurfaceInitialize));
    EXPECT_EQ(0, Close());
}

TEST_F(EditorLifecycle, ShuttingDownLogsEmptiesTheRootAndReleasesTheMainPanel)
{
    MakeOpenable();
    ASSERT_EQ(1, Open());
    RootControl* root = m_editor->GetRoot();
    ASSERT_GT(root->ChildCtrlCount(), 0);
    VCtrl::Ctrl::SetFocusCtrl(m_editor->GetMainPanel());
    EXPECT_EQ(0, Close());

    const bool verbose = VFoundation::ms_bVerbose;
    VFoundation::ms_bVerbose = true;
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    {
        VCtrl::CUILockScope lock;
        m_editor->ShutdownEditor();
    }
    std::fflush(stderr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    VFoundation::ms_bVerbose = verbose;
    const size_t releasing = log.find("Releasing children from root\n");
    const size_t removing = log.find("Removing main panel\n");
    ASSERT_NE(std::string::npos, releasing) << log;
    ASSERT_NE(std::string::npos, removing) << log;
    EXPECT_LT(releasing, removing);
    EXPECT_EQ(0, root->ChildCtrlCount());
    EXPECT_EQ(nullptr, m_editor->GetMainPanel());
    EXPECT_EQ(nullptr, VCtrl::Ctrl::FocusCtrl());
    // The passes go on without the tree until the instrument goes.
    Passes(2);
}

// The message classes editor objects listen for (class records are made
// again with each start of the library).
std::array<const VClass*, 2> ListenedClasses()
{
    return {Message::TheClass(), StepRecordMessage::TheClass()};
}

// Every handler of the tree, the editor's own included, registered with the
// port for a class editors listen for.
void CollectListening(VCtrl::Ctrl& control, const MessagePort& port, std::vector<const IMessageHandler*>& out)
{
    if (const auto* handler = dynamic_cast<const IMessageHandler*>(&control))
        for (const VClass* listened : ListenedClasses())
            if (port.CountEditorRegistrations(listened, handler) > 0) {
                out.push_back(handler);
                break;
            }
    for (int i = 0; i < control.ChildCtrlCount(); ++i)
        if (VCtrl::Ctrl* child = control.GetChildAtIndex(i))
            CollectListening(*child, port, out);
}

std::vector<int> Registrations(const MessagePort& port, const std::vector<const IMessageHandler*>& handlers)
{
    std::vector<int> counts;
    for (const IMessageHandler* handler : handlers)
        for (const VClass* listened : ListenedClasses())
            counts.push_back(port.CountEditorRegistrations(listened, handler));
    return counts;
}

// The instrument's own editor-side handlers, for each class they take.
std::vector<int> InstrumentRegistrations(Kriel& kriel, const IMessageHandler* recorder)
{
    const MessagePort& port = *kriel.GetMessagePort();
    const IMessageHandler* memory = kriel.GetMemoryManager();
    const IMessageHandler* allocation = kriel.GetAllocationManager();
    const IMessageHandler* undo = dynamic_cast<const IMessageHandler*>(kriel.GetUndoManager());
    return {port.CountEditorRegistrations(DeallocationMessage::TheClass(), memory),
            port.CountEditorRegistrations(EffectAllocationRequestMessage::TheClass(), memory),
            port.CountEditorRegistrations(TrackAllocationMessage::TheClass(), allocation),
            port.CountEditorRegistrations(Message::TheClass(), allocation),
            port.CountEditorRegistrations(Message::TheClass(), undo),
            port.CountEditorRegistrations(Message::TheClass(), recorder)};
}

TEST_F(EditorLifecycle, AnEditorThatGoesLeavesNoHandlerOnThePort)
{
    Kriel* kriel = MakeOpenable();
    ASSERT_NE(nullptr, m_editor);
    MessagePort& port = *kriel->GetMessagePort();
    const std::vector<int> own = InstrumentRegistrations(*kriel, &m_editorRecorder);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1}), own);

    ASSERT_EQ(1, Open());
    std::vector<const IMessageHandler*> listening{m_editor};
    CollectListening(*m_editor->GetRoot(), port, listening);
    // The editor, its root and the panels of every page.
    EXPECT_GT(listening.size(), 20u);
    EXPECT_EQ(1, port.CountEditorRegistrations(Message::TheClass(), m_editor));
    const std::vector<int> opened = Registrations(port, listening);
    Passes(2);
    EXPECT_EQ(0, Close());
    // A window opened again over the same tree registers nothing more.
    ASSERT_EQ(1, Open());
    Passes(2);
    EXPECT_EQ(0, Close());
    EXPECT_EQ(opened, Registrations(port, listening));

    {
        VCtrl::CUILockScope lock;
        kriel->StopEditor();
    }
    ASSERT_EQ(nullptr, EditorOf(kriel));
    m_editor = nullptr;
    // Only addresses are compared: the handlers are gone.
    EXPECT_EQ(std::vector<int>(opened.size(), 0), Registrations(port, listening));
    EXPECT_EQ(own, InstrumentRegistrations(*kriel, &m_editorRecorder));
}

TEST_F(EditorLifecycle, ReportsAfterEditorsCameAndWentReachOnlyTheLivingHandlers)
{
    Kriel* kriel = MakeOpenable();
    ASSERT_NE(nullptr, m_editor);
    MessagePort& port = *kriel->GetMessagePort();
    const int slot = kriel->GetCurrentPatternOfCurrentEngineIndex();
    // Reports that the editor, the pages and the strips all take.
    const auto post = [&] {
        for (const int type : {MessageType::e_resetKriel, MessageType::e_updatePattern,
                               MessageType::e_updateSelectedPatternChanged, MessageType::e_updateEngineMuteSoloState,
                               MessageType::e_updateMIDILearnStateChanged, MessageType::e_updateGraphTrack,
                               MessageType::e_removeDialog})
            ASSERT_TRUE(port.PostMessageToEditor(static_cast<MessageType::EMessageType>(type), 0, -1, -1, slot, -1,
                                                 -1, SValue(false)));
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(1, Open());
        Passes(2);
        EXPECT_EQ(0, Close());
        ASSERT_EQ(1, Open());
        EXPECT_EQ(0, Close());
        VCtrl::CUILockScope lock;
        kriel->StopEditor();
        kriel->StartEditor();
        m_editor = EditorOf(kriel);
        ASSERT_NE(nullptr, m_editor);
    }
    // The third editor is made but never opened: only the instrument's own
    // handlers are registered while the reports are delivered.
    m_editorRecorder.Clear();
    post();
    {
        VCtrl::CUILockScope lock;
        port.ProcessEditorMessages();
    }
    EXPECT_EQ(7u, m_editorRecorder.Seen().size());

    // And once it is opened, through its passes.
    ASSERT_EQ(1, Open());
    m_editorRecorder.Clear();
    post();
    Passes(2);
    EXPECT_EQ(7u, m_editorRecorder.Seen().size());
    EXPECT_EQ(0, Close());
}

TEST_F(EditorLifecycle, TheDeveloperOptionsAreReadAgainAfterASecondOfTicks)
{
    MakeOpenable();
    double now = 100.0;
    m_editor->SetRateClock([&now] { return now; });
    ASSERT_EQ(1, Open());
    RootControl* root = m_editor->GetRoot();
    EXPECT_EQ(0, root->GetRedrawDebugMode());
    EXPECT_FALSE(root->GetNoConsolidate());

    ASSERT_TRUE(Options::WriteInteger(VString("DeveloperRainbowMode"), 2));
    ASSERT_TRUE(Options::WriteBoolean(VString("DeveloperNoConsolidate"), true));
    now += 0.6;
    Pass();
    now += 0.4;
    Pass(false);
    EXPECT_EQ(0, root->GetRedrawDebugMode()) << "not yet: exactly a second";
    now += 0.05;
    Pass(false);
    EXPECT_EQ(2, root->GetRedrawDebugMode());
    EXPECT_TRUE(root->GetNoConsolidate());

    // The next second starts from that pass.
    ASSERT_TRUE(Options::WriteInteger(VString("DeveloperRainbowMode"), 0));
    now += 0.9;
    Pass();
    EXPECT_EQ(2, root->GetRedrawDebugMode());
    now += 0.2;
    Pass();
    EXPECT_EQ(0, root->GetRedrawDebugMode());
    EXPECT_EQ(0, Close());
}

TEST_F(EditorLifecycle, TwoInstrumentsWithOpenedEditorsGoCleanly)
{
    Kriel* one = MakeWithEditor();
    Kriel* two = Make();
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    ASSERT_NE(EditorOf(one), EditorOf(two));
    ASSERT_EQ(1, Host(0).Dispatch(effEditOpen, 0, 0, kParent));
    ASSERT_EQ(1, Host(1).Dispatch(effEditOpen, 0, 0, kParent));
    Passes(3);
    EXPECT_EQ(0, Host(0).Dispatch(effEditClose));
    Host(1).Dispatch(effEditIdle);
    // The second goes with its window still open, as a host that quits does.
    Host(1).CloseAndUnload();
    Passes(2);
    Host(0).CloseAndUnload();
    EXPECT_TRUE(m_views.live.empty());
}

} // namespace

namespace {

// A timer client whose tick fails.
class FailingTick : public VCtrl::CAutoTimerCallback
{
public:
    void ATC_Tick() override
    {
        ++ticks;
        throw VException(1, nullptr, "FailingTick", -1);
    }
    int ticks = 0;
};

TEST_F(EditorLifecycle, AFailureInsideTheHostsEditorCallsIsLoggedAndGoesNoFurther)
{
    MakeOpenable();
    ASSERT_EQ(1, Open());
    FailingTick failing;
    {
        VCtrl::CUILockScope lock;
        VCtrl::CStaticTimer::RegisterCallback(&failing);
    }
    // The host's idle runs a full pass: the failure ends it, not the host.
    for (int i = 0; i < 3 && failing.ticks == 0; ++i) {
        m_clock.AdvanceMs(100);
        EXPECT_NO_THROW(Host().Dispatch(effEditIdle));
    }
    EXPECT_GT(failing.ticks, 0);
    const unsigned passes = m_editor->GetPassCount();
    m_clock.AdvanceMs(100);
    EXPECT_NO_THROW(Host().Dispatch(effEditIdle));
    EXPECT_GT(m_editor->GetPassCount(), passes) << "the passes go on";
    {
        VCtrl::CUILockScope lock;
        VCtrl::CStaticTimer::UnregisterCallback(&failing);
    }
    EXPECT_EQ(0, Close());
}

// The page's pixels drawn off screen at the editor's size, as 0xAARRGGBB.
std::vector<uint32_t> DrawnPage(MissingContentPage& page)
{
    std::vector<uint32_t> pixels;
    VCtrl::OffscreenGraphicsContext offscreen;
    if (!offscreen.StartDrawing(Defines::kEditorWidth, Defines::kEditorHeight))
        return pixels;
    page.Draw(*offscreen.GetDrawingContext());
    offscreen.StopDrawing();
    int32_t width = 0, height = 0;
    if (offscreen.GetImage() != nullptr)
        offscreen.GetImage()->CopyARGBPixels(pixels, width, height);
    return pixels;
}

TEST_F(EditorLifecycle, WithoutTheFactoryContentTheEditorShowsWhereItLookedOnAPlainPage)
{
    MakeOpenable();
    ASSERT_NE(nullptr, m_editor);
    // From here on the content is looked for in the empty sandbox only; the
    // editor is built on its first open.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, Sandbox().System());
    ASSERT_EQ(1, Open());
    VCtrl::CtrlPanel* mainPanel = m_editor->GetMainPanel();
    ASSERT_NE(nullptr, mainPanel);
    ASSERT_EQ(1, mainPanel->ChildCtrlCount()) << "no control of the skins is built";
    auto* page = dynamic_cast<MissingContentPage*>(mainPanel->GetChildAtIndex(0));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(Defines::kEditorSRect, page->GetRect());
    const std::string message = Paths::GetMissingFactoryContentMessage().Buffer();
    EXPECT_EQ(message, page->GetMessage());
    EXPECT_NE(std::string::npos, message.find("    " + Sandbox().System() + "/Orvandel/Brontel\n")) << message;
    EXPECT_EQ(nullptr, m_editor->GetMainTabs());
    EXPECT_EQ(nullptr, m_editor->GetPresetPicker());
    // The passes and the messages go on around the page.
    Passes(3);
    Block();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_controlSurfaceInitialize));
    EXPECT_EQ(0, Close());
}

TEST_F(EditorLifecycle, TheMissingContentPageWrapsEveryLineInsideItsMargins)
{
    // Long folder names without a space, and enough of them to need the
    // smaller font.
    std::string message = "Brontel cannot find its factory content; these folders were searched:\n";
    for (int i = 0; i < 14; ++i)
        message += "    /" + std::string(160, static_cast<char>('a' + i)) + "/Orvandel/Brontel\n";
    message += "Copy the Orvandel folder that comes with Brontel.so beside the plug-in.\n";
    MakeOpenable();
    VObjectRef<MissingContentPage> page(new MissingContentPage(VString(message.c_str())), true);
    VCtrl::CUILockScope lock;
    page->SetRect(Defines::kEditorSRect);
    const std::vector<uint32_t> pixels = DrawnPage(*page.Get());
    ASSERT_EQ(static_cast<size_t>(Defines::kEditorWidth * Defines::kEditorHeight), pixels.size());
    const int margin = MissingContentPage::kMargin;
    int textPixels = 0, outside = 0;
    for (int y = 0; y < Defines::kEditorHeight; ++y)
        for (int x = 0; x < Defines::kEditorWidth; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y * Defines::kEditorWidth + x)];
            const int sum = static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
            if (sum < 3 * 128)
                continue;
            ++textPixels;
            if (x < margin || x >= Defines::kEditorWidth - margin || y < margin / 2 ||
                y >= Defines::kEditorHeight - margin / 2)
                ++outside;
        }
    EXPECT_GT(textPixels, 2000);
    EXPECT_EQ(0, outside) << "text pixels outside the margins";
    // The page itself is dark from edge to edge.
    EXPECT_LT(static_cast<int>((pixels[0] >> 16) & 0xFF), 64);
    EXPECT_LT(static_cast<int>((pixels.back() >> 16) & 0xFF), 64);
}

} // namespace

} // namespace EditorLifecycleTests_
