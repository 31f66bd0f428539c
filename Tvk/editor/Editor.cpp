/*
 * Builds the instrument's window content once, on the first open, and keeps it across closes while
 * timer callbacks drive it. Initialize and CreateControls load the root skin, connect its controls
 * by name and put the pages into two tab panels. On each tick ATC_Tick claims a pass from the
 * Kriel and has the message port process its messages; HandleMessage turns those into calls on the
 * tabs and pickers. The control pointers kept here point into the control tree and stay null when
 * the skin lacks the control. ShutdownEditor therefore takes the editor off the port before it
 * drops the tree.
 */
#include "editor/Editor.h"


#include "core/ClassRegistration.h"
#include "core/Kriel.h"
#include "core/MemoryManager.h"
#include "core/Paths.h"
#include "editor/EditorEngineMixerChannel.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/HostParamPanel.h"
#include "editor/MappingPanel.h"
#include "editor/MasterControlsPanel.h"
#include "editor/MissingContentPage.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "editor/UtilityControlsPanel.h"
#include "effects/PresetDatabase.h"
#include "effects/PresetPicker.h"
#include "model/Defines.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/GraphEditor.h"
#include "effect_editors/EditorEffectChainPanel.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/TransmodPanel.h"
#include "synth_editor/EasyEditor.h"
#include "synth_editor/VizPanel.h"
#include "core/MasterChannel.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/NativeRootView.h"

#include "application/VApplication.h"
#include "application/VFont.h"
#include "application/VMouse.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

V_DEFINE_CLASS(Editor, SynthEditorBase)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Editor)

namespace {

// A pass waits this long at most for the block under way to end.
constexpr auto kPendingChunkBlockEndWait = std::chrono::milliseconds(5);

// The frame of a titled dialog: the control sits this far in, below the title.
constexpr int kDialogFrameLeft = 5;
constexpr int kDialogFrameTop = 29;
// The extras are the margins on both sides added up: 10 across is 5 left and 5 right, 35 down is
// 29 above and 6 below.
constexpr int kDialogFrameExtraWidth = 10;
constexpr int kDialogFrameExtraHeight = 35;
// One more than the top offset, so the title label and the control share one row of pixels.
constexpr int kDialogTitleHeight = 30;

const SColour kRootLightGrey(211, 211, 211, 255);

} // namespace

// The rectangle stays empty until open sets the editor's size. The constructor that receives the
// root gives up the reference made here.
RootControl* Editor::MakeRoot()
{
    return new RootControl(SRect(0, 0, 0, 0));
}

Editor::Editor(SynthBase* instrument, bool, int) : Editor(instrument, MakeRoot()) {}

Editor::Editor(SynthBase* instrument, RootControl* root)
    : SynthEditorBase(instrument, TheClass(), root), m_pInstrument(instrument), m_rateStopWatch(true)
{
    V_GUARD_BEGIN
    // The base keeps the root it was handed, unless the host embeds the
    // editor: the reference made for it is not the editor's.
    root->Release();
    // Messages then reach no editor handler until the first open, but the
    // hand-over replies get through.
    if (Kriel* kriel = GetKriel())
        if (MessagePort* port = kriel->GetMessagePort())
            port->SetEditorMessagingEnabled(true);
    // The work is split over two timer callbacks: this one handles messages and is marked as not
    // drawing, m_drawingPass is marked as drawing.
    SetTickDivider(1);
    SetPaused(false);
    SetTickDraws(false);
    SetCompletionTarget(this);
    m_drawingPass.SetTickDivider(1);
    m_drawingPass.SetTickDraws(true);
    {
        VCtrl::CUILockScope lock;
        VCtrl::CStaticTimer::RegisterCallback(this);
        VCtrl::CStaticTimer::RegisterCallback(&m_drawingPass);
        // Tells the destructor that both callbacks have to come off the timer.
        m_bRegistered = true;
    }
    // Made here but filled by CreateControls on the first open. An editor that was never opened
    // still has it, and ShutdownEditor releases it.
    m_pMainPanel = new VCtrl::CtrlPanel();
    RestartRateClock();
    V_GUARD_END("Editor")
}

Editor::~Editor()
{
    // A destructor that throws ends the host's process: a failure is logged
    // and destruction goes on.
    try {
        // No pass, on either thread, reaches the editor from here on.
        if (m_bRegistered) {
            // The lock covers just the unregistering and ends with this block; ShutdownEditor
            // below runs without it.
            VCtrl::CUILockScope lock;
            VCtrl::CStaticTimer::UnregisterCallback(&m_drawingPass);
            VCtrl::CStaticTimer::UnregisterCallback(this);
            m_bRegistered = false;
        }
        ShutdownEditor();
    } catch (const VException& exception) {
        VMethodGuard_LogVException("~Editor", exception);
    } catch (...) {
        VMethodGuard_LogUnknownException("~Editor");
    }
}

Kriel* Editor::GetKriel() const
{
    // Gives null when the instrument is null or is not a Kriel, so callers test the result before
    // they use it.
    return dynamic_cast<Kriel*>(m_pInstrument);
}

RootControl* Editor::GetRoot() const
{
    // Null when there is no root or it is of another class. Code that needs only the base root
    // uses GetCtrlRoot instead.
    return dynamic_cast<RootControl*>(GetCtrlRoot());
}

ILearningController* Editor::GetLearningController() const
{
    return GetRoot();
}

VObject* Editor::GetObject()
{
    return this;
}

float Editor::GetDefaultParameterValue(int) const
{
    return 0.0f;
}

// ---------------------------------------------------------------- host side

bool Editor::getRect(ERect** rect)
{
    // The caller gets a pointer to the shared constant rectangle, not a copy, and must not free
    // it. The answer is true even when there was nowhere to store it.
    V_GUARD_BEGIN
    if (rect != nullptr)
        *rect = &Defines::kVSTERect;
    return true;
    V_GUARD_END("getRect")
}

bool Editor::open(void* window)
{
    V_GUARD_BEGIN
    VLog::VLogContext context("open");
    // Remembered before Initialize raises the flag, because PostMessagingInitialized further down
    // must also run on the first open only, and not before the window and the update.
    const bool first = !m_bInitialized;
    if (first) {
        ::StartEditor();
        Initialize();
    }
    SetSystemWindow(window);
    VApplication::SetAppWindow(window);
    bool windowMade = false;
    if (RootControl* root = GetRoot()) {
        root->SetRect(Defines::kEditorSRect);
        root->GCreateWindow(window, GetOffsetX(), GetOffsetY(), Defines::kEditorWidth, Defines::kEditorHeight);
        // A native view is the proof that the window was made. A missing root leaves this false
        // too, and the host is then told that the open failed.
        windowMade = root->GetNativeView() != nullptr;
        if (VCtrl::CtrlToolTip* toolTip = GetToolTip()) {
            toolTip->Initialise(root, window);
            toolTip->SetShowDelay(kToolTipDelay);
            toolTip->m_font = VObjectRef<VApplication::VFont>(Styles::ms_defaultTooltipFont);
            toolTip->m_backgroundColour = SColour(0, 0, 0, kToolTipBackgroundAlpha);
            toolTip->m_borderColour = SColour(0, 0, 0, 0);
            toolTip->m_textColour = SColour(255, 255, 255, 255);
        }
        root->Invalidate();
        root->SetAnimate(true);
        root->SetBackgroundColour(kRootLightGrey);
        ReadDeveloperOptions();
        // The cursor belongs to the window: none, none to set.
        if (windowMade)
            VApplication::VMouse::SetCursor(VApplication::VMouseCursor::SystemCursor(0));
    }
    // Runs on every open, also when the controls already exist from an earlier one, so a reopened
    // window starts from a fresh update and a full redraw.
    update();
    if (first)
        PostMessagingInitialized();
    if (Kriel* kriel = GetKriel())
        kriel->SendAUUpdate();
    // Tick count and clock restart together; the time the window was closed would otherwise lower
    // the first frame rate shown.
    RestartRateClock();
    m_uTickCounter = 0;
    // No window in the host's: the host must not show an empty frame.
    return windowMade;
    V_GUARD_END("open")
}

void Editor::close()
{
    V_GUARD_BEGIN
    RemovePopupMenus();
    // The popup menus are closed first, while the window still exists. Only the window goes here:
    // the control tree and m_bInitialized stay, so the next open skips Initialize.
    if (RootControl* root = GetRoot())
        root->GDestroyWindow();
    VApplication::SetAppWindow(nullptr);
    SetSystemWindow(nullptr);
    SynthEditorBase::close();
    V_GUARD_END("close")
}

void Editor::idle()
{
    SynthEditorBase::idle();
}

void Editor::update()
{
    V_GUARD_BEGIN
    SynthEditorBase::Update();
    // Without an effect or a root there is nothing to redraw; the base update above has run all
    // the same.
    if (effect != nullptr && GetCtrlRoot() != nullptr)
        GetCtrlRoot()->Invalidate();
    V_GUARD_END("update")
}

void Editor::Initialize()
{
    V_GUARD_BEGIN
    VImage::SetCacheEnabled(true);
    // The skin cache is there for the many controls built in the next call, and its content is
    // dropped again right after it.
    VCtrl::Ctrl::EnableSkinCache();
    CreateControls();
    VCtrl::Ctrl::ClearCachedSkins();
    if (Kriel* kriel = GetKriel())
        if (MessagePort* port = kriel->GetMessagePort())
            port->RegisterEditorHandler(Message::TheClass(), this);
    // Comes last, after the controls are built and the handler is registered; from now on open
    // goes straight to making the window.
    m_bInitialized = true;
    V_GUARD_END("Initialize")
}

void Editor::PostMessagingInitialized()
{
    V_GUARD_BEGIN
    if (RootControl* root = GetRoot())
        root->PostInitializeUpdateBindings();
    // Sent after the bindings were brought up to date. The six indices are -1 and the three values
    // 0, so the message singles out no engine, pad, layer, pattern, track or step.
    if (Kriel* kriel = GetKriel())
        kriel->SendMessageToSynth(MessageType::e_controlSurfaceInitialize, -1, -1, -1, -1, -1, -1, SValue(0),
                                  SValue(0), SValue(0));
    V_GUARD_END("PostMessagingInitialized")
}

void Editor::ShutdownEditor()
{
    V_GUARD_BEGIN
    // The port outlives the editor: nothing it delivers may reach an editor
    // whose pages are gone, or one that is itself going.
    if (Kriel* kriel = GetKriel())
        if (MessagePort* port = kriel->GetMessagePort())
            port->UnregisterEditorHandler(this);
    // An embedded editor has no root but still made its main panel.
    if (RootControl* root = GetRoot()) {
        VLog::Trace("Releasing children from root\n");
        root->RemoveAllChildren();
        root->SetOptionMenu(nullptr);
    }
    // These pointers do not own their controls, which go with the tree. Cleared, they make the
    // null checks in HandleMessage hold.
    m_pMainTabs = m_pGlobalTabs = nullptr;
    m_pPresetPicker = m_pKitPicker = m_pDrumPicker = nullptr;
    if (m_pMainPanel != nullptr) {
        VCtrl::CtrlPanel* panel = m_pMainPanel;
        // The member is cleared before the release, so nothing can reach the panel through it
        // while it goes, and a second call finds null and releases nothing twice.
        m_pMainPanel = nullptr;
        panel->Release();
    }
    VLog::Trace("Removing main panel\n");
    V_GUARD_END("ShutdownEditor")
}

// ---------------------------------------------------------------- the tick

void Editor::SetRateClock(Clock clock)
{
    m_rateClock = std::move(clock);
    // Two clocks need not share a starting point, so a new one needs a new restart mark. An empty
    // function brings the stopwatch back into use.
    RestartRateClock();
}

// Must follow the same choice of clock as RateSeconds, or the elapsed time would mix two time
// bases.
void Editor::RestartRateClock()
{
    if (m_rateClock)
        m_rateRestart = m_rateClock();
    else
        m_rateStopWatch.StartTimer();
}

double Editor::RateSeconds() const
{
    // With a clock set, a restart mark of 10.0 and a reading of 12.5 give 2.5 seconds; without one
    // the stopwatch counts from its last start.
    return m_rateClock ? m_rateClock() - m_rateRestart : m_rateStopWatch.GetElapsedTime();
}

// Called from open and again from ATC_Tick at intervals, so a changed option takes effect while
// the editor is open. An option that is not set reads as 0 or false.
void Editor::ReadDeveloperOptions()
{
    RootControl* root = GetRoot();
    if (root == nullptr)
        return;
    root->SetRedrawDebugMode(Options::ReadInteger(VString("DeveloperRainbowMode"), 0));
    root->SetNoConsolidate(Options::ReadBoolean(VString("DeveloperNoConsolidate"), false));
}

void Editor::ATC_Tick()
{
    V_GUARD_BEGIN
    m_uPasses.fetch_add(1, std::memory_order_relaxed);
    // Counted before the claim below, so the frame rate includes ticks that then do no message
    // work. The atomic pass counter above is relaxed because it orders no other data.
    ++m_uTickCounter;
    const double seconds = RateSeconds();
    if (seconds > kOptionsRereadSeconds) {
        if (m_pFrameRateLabel != nullptr) {
            char text[32];
            // Ticks divided by the seconds they took: 50 ticks in 2.5 seconds show as "20.0". The
            // count restarts afterwards, so each figure covers its own interval only.
            std::snprintf(text, sizeof(text), "%.1f", m_uTickCounter / seconds);
            m_pFrameRateLabel->SetText(text);
        }
        m_uTickCounter = 0;
        RestartRateClock();
        ReadDeveloperOptions();
    }
    Kriel* kriel = GetKriel();
    // One pass at a time: an offline render's audio thread may stand in.
    if (kriel == nullptr || !kriel->TryClaimEditorPass())
        return;
    // Gives the claim back however the pass ends, by return or by exception. A claim that stayed
    // behind would make later calls to TryClaimEditorPass fail. It is built only once the claim
    // has been won.
    struct Claim
    {
        Kriel* kriel;
        ~Claim() { kriel->ReleaseEditorPass(); }
    } claim{kriel};
    // A host chunk that came while a block would not end.
    kriel->LoadPendingHostChunk(kPendingChunkBlockEndWait);
    // Memory is cleaned before the messages are processed. Pools are topped up and used messages
    // freed after them, when the handlers have finished with what they were given.
    ATC_Tick_Before_Messages();
    if (MessagePort* port = kriel->GetMessagePort())
        port->ProcessEditorMessages();
    ATC_Tick_After_Messages();
    kriel->ReleaseHandedBackObjects();
    // Never on the library thread: the instrument keeps them for the host's.
    kriel->MakeRecordedHostCalls();
    V_GUARD_END("ATC_Tick")
}

void Editor::ATC_Tick_Before_Messages()
{
    // The memory manager is optional; without one the pass goes on with its messages.
    if (m_pMemoryManager != nullptr)
        m_pMemoryManager->CleanMemory();
}

void Editor::ATC_Tick_After_Messages()
{
    if (m_pMemoryManager != nullptr)
        m_pMemoryManager->DoPoolAllocation();
    // Independent of the memory manager above: disposable messages are freed even when there is
    // none.
    if (Kriel* kriel = GetKriel())
        if (MessagePort* port = kriel->GetMessagePort())
            port->DeallocateDisposableMessages();
}

void Editor::TickDrawingPass()
{
    // Claims no pass and touches only the root, so redrawing does not depend on whether ATC_Tick
    // won its claim.
    V_GUARD_BEGIN
    // Our root keeps no invalidation scope open between events: the redraws
    // collected since the last pass go to the window.
    if (VCtrl::CtrlRootVstGui* root = GetCtrlRoot())
        root->ExtIdle();
    V_GUARD_END("ATC_Tick_After_Messages")
}

void Editor::ATC_Complete()
{
    // Clears the meters in the Kriel, so no level from before stays on show.
    V_GUARD_BEGIN
    if (Kriel* kriel = GetKriel())
        kriel->ClearAllMeters();
    V_GUARD_END("ATC_Complete")
}

// ---------------------------------------------------------------- messages

void Editor::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(Message::TheClass()))
        return;
    Kriel* kriel = GetKriel();
    // Types without a case are ignored. Each case checks its own target, because a picker or the
    // tabs may be missing from the skin, or no page was built at all.
    switch (message->GetMessageType()) {
    case MessageType::e_resetKriel:
        // Only the preset and kit pickers forget their path here. The drum picker gets its path
        // from the engine, in the case for a changed engine selection.
        if (m_pPresetPicker != nullptr)
            m_pPresetPicker->ResetLastHandledPath();
        if (m_pKitPicker != nullptr)
            m_pKitPicker->ResetLastHandledPath();
        break;
    case MessageType::e_updatePresetLoaded:
        PostPresetLoadedMessages();
        break;
    case MessageType::e_removeDialog:
        RemoveDialogControl();
        break;
    case MessageType::e_updateParameterNameChanged:
        // Recorded on the library thread and made at the next full pass.
        if (m_pInstrument != nullptr)
            m_pInstrument->updateDisplay();
        break;
    case MessageType::e_updateMIDILearnStateChanged: {
        const bool learning = message->GetValue0().ValueAsBool();
        // True switches the pickers off for the time of learning, false switches them on again;
        // pickers the skin did not provide are skipped.
        for (PresetPicker* picker : {m_pPresetPicker, m_pKitPicker, m_pDrumPicker})
            if (picker != nullptr)
                picker->SetEnabled(!learning);
        break;
    }
    case MessageType::e_updateSelectView:
        // Dropped, not kept for later, while the tabs are disabled or show a dialog.
        if (m_pMainTabs != nullptr && m_pMainTabs->IsEnabled() && !m_pMainTabs->IsShowingDialog())
            m_pMainTabs->SelectPanelAtIndex(static_cast<unsigned>(message->GetValue0().ValueAsInt()));
        break;
    case MessageType::e_updateOpenPreset:
        if (m_pPresetPicker != nullptr)
            m_pPresetPicker->StartLoadRequest();
        break;
    case MessageType::e_updateOpenEngine:
        // Engine requests go to the drum picker, for opening here and for saving below; kit and
        // preset requests have pickers of their own.
        if (m_pDrumPicker != nullptr)
            m_pDrumPicker->StartLoadRequest();
        break;
    case MessageType::e_updateOpenKit:
        if (m_pKitPicker != nullptr)
            m_pKitPicker->StartLoadRequest();
        break;
    case MessageType::e_updateSavePreset:
        if (m_pPresetPicker != nullptr)
            m_pPresetPicker->StartSaveRequest();
        break;
    case MessageType::e_updateSaveEngine:
        if (m_pDrumPicker != nullptr)
            m_pDrumPicker->StartSaveRequest();
        break;
    case MessageType::e_updateSaveKit:
        if (m_pKitPicker != nullptr)
            m_pKitPicker->StartSaveRequest();
        break;
    case MessageType::e_updateSelectedEngineChanged:
        // The index is asked of the Kriel and not taken from the message, so a message handled
        // late still follows the engine that is current by then.
        if (m_pDrumPicker != nullptr && kriel != nullptr)
            m_pDrumPicker->UpdateLastHandledPathFromEngine(kriel->GetCurrentEngineIndex());
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Brings the controls in line after a preset load by posting update messages, not by setting
// controls directly. What the messages carry is read first, up to the gain, so the posts that
// share an engine or pattern agree on it.
void Editor::PostPresetLoadedMessages()
{
    V_GUARD_BEGIN
    Kriel* kriel = GetKriel();
    MessagePort* port = kriel != nullptr ? kriel->GetMessagePort() : nullptr;
    if (port == nullptr)
        return;
    const int engine = kriel->GetCurrentEngineIndex();
    const int pattern = kriel->GetCurrentPatternOfCurrentEngineIndex();
    const bool power = kriel->IsEnginesPatternPowerEnabled(engine);
    const TimeInfo* live = kriel->GetTimeInfo();
    // Tempo, metronome and quantise are posted from this local copy, so the later posts do not go
    // back to the live object for them.
    TimeInfo published;
    live->ReadPublishedFields(published);
    // Without a master channel the gain is posted as 0.
    const float gain = kriel->GetMasterChannel() != nullptr ? kriel->GetMasterChannel()->GetGain() : 0.0f;
    // Fills in -1 for the indices no caller here needs. With engine 2, pad 0 and pattern 5 the six
    // go out as 2, 0, -1, 5, -1, -1. A caller that gives no value sends an empty one.
    auto post = [port](MessageType::EMessageType type, int e, int pad, int p, const SValue& value = SValue()) {
        port->PostAllocatableMessageToEditor(type, e, pad, -1, p, -1, -1, value);
    };
    namespace MT = MessageType;
    post(MT::e_updatePattern, engine, 0, pattern);
    post(MT::e_updateAll, -1, -1, -1);
    post(MT::e_updateSelectedEngineChanged, engine, 0, -1, SValue(power));
    post(MT::e_updateSelectedPatternChanged, engine, 0, pattern);
    // The casts settle the type the value travels as, bool for a switch and float for the tempo,
    // whatever type the TimeInfo field has.
    post(MT::e_updateRecordButtonState, -1, -1, -1, SValue(static_cast<bool>(live->m_bRecord)));
    post(MT::e_updatePlayButtonState, -1, -1, -1, SValue(static_cast<bool>(live->m_bPlaying)));
    post(MT::e_updatePatternPosition, -1, -1, -1, SValue(-1));
    post(MT::e_updateSetTempo, -1, -1, -1, SValue(static_cast<float>(published.m_dTempo)));
    post(MT::e_updateMetronomeButtonState, -1, -1, -1, SValue(static_cast<bool>(published.m_bMetronome)));
    post(MT::e_updateQuantizeButtonState, -1, -1, -1, SValue(static_cast<bool>(published.m_bQuantise)));
    post(MT::e_updateMasterGain, -1, -1, -1, SValue(gain));
    post(MT::e_updateBindingChanged, -1, -1, -1);
    post(MT::e_updateParameterNameChanged, -1, -1, -1);
    post(MT::e_updateFullLevelState, engine, -1, -1);
    // The posts above concern the current engine or none in particular; mixer and pattern power
    // are posted for every engine.
    for (int i = 0; i < Defines::kNumberOfEngines; ++i) {
        post(MT::e_updateEngineMixer, i, -1, -1);
        post(MT::e_updateEnginePatternPowerChanged, i, -1, -1, SValue(kriel->IsEnginesPatternPowerEnabled(i)));
    }
    kriel->updateDisplay();
    V_GUARD_END("PostPresetLoadedMessages")
}

// ---------------------------------------------------------------- dialogs and events

void Editor::AddDialogControl(VCtrl::Ctrl* control, const VString& title, bool dim)
{
    V_GUARD_BEGIN
    if (GetCtrlRoot() != nullptr)
        GetCtrlRoot()->Invalidate();
    // The redraw has been asked for by now, even when there is no control to show.
    if (control == nullptr)
        return;
    // An untitled dialog goes to the base as it is; only a title needs the frame and label built
    // below.
    if (title.IsEmpty()) {
        SynthEditorBase::AddDialogControl(control, dim);
        return;
    }
    const int w = control->Width();
    const int h = control->Height();
    VObjectRef<VCtrl::CtrlPanel> frame(
        new VCtrl::CtrlPanel(VCtrl::CtrlStyle::FindStyleWithName("ModalPanelBackgroundStyle")), true);
    // A control of 300 by 200 gets a frame of 310 by 235 and sits at 5, 29 inside it.
    frame->SetRect(0, 0, w + kDialogFrameExtraWidth, h + kDialogFrameExtraHeight);
    // Moves the control into the frame but hands it its own id and listener again, so its events
    // still reach whoever set it up.
    control->Init(control->GetID(), SRect(kDialogFrameLeft, kDialogFrameTop, w, h), frame.Get(),
                  control->GetListener());
    VObjectRef<VCtrl::CtrlLabel> label(
        new VCtrl::CtrlLabel(VCtrl::CtrlStyle::FindStyleWithName("ModalTitleLabelStyle")), true);
    label->SetText(title.Buffer());
    label->Init(0, SRect(kDialogFrameLeft, 0, w, kDialogTitleHeight), frame.Get(), nullptr);
    // The base is given the frame and not the control, so title and content are shown as one
    // dialog.
    SynthEditorBase::AddDialogControl(frame.Get(), dim);
    V_GUARD_END("AddDialogControl")
}

void Editor::RemoveDialogControl()
{
    V_GUARD_BEGIN
    if (GetCtrlRoot() != nullptr)
        GetCtrlRoot()->Invalidate();
    SynthEditorBase::RemoveDialogControl();
    V_GUARD_END("RemoveDialogControl")
}

void Editor::RemoveDialogControl(const VString& name)
{
    V_GUARD_BEGIN
    if (GetCtrlRoot() != nullptr)
        GetCtrlRoot()->Invalidate();
    SynthEditorBase::RemoveDialogControl(name);
    V_GUARD_END("RemoveDialogControl")
}

void Editor::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    // Any event makes its source the context control. Leaving the root then overrides this with
    // blank text and no control, so the last control touched does not stay on show.
    SetContextInfo(nullptr, nullptr, event->GetSource());
    if (event->GetEventID() == VCtrl::CtrlEvent::kMouseExit && event->GetSource() == GetCtrlRoot())
        SetContextInfo(" ", " ", nullptr);
    V_GUARD_END("ControlEvent")
}

void Editor::SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control)
{
    // A control and a text exclude each other: with a control the text is emptied, and name and
    // value only go on to the base. Without one, "Gain" and "0.5" make "Gain 0.5", and a null name
    // leaves the text empty.
    m_pContextCtrl = control;
    m_contextText = "";
    if (control == nullptr && name != nullptr) {
        m_contextText = name;
        if (value != nullptr) {
            m_contextText += " ";
            m_contextText += value;
        }
    }
    SynthEditorBase::SetContextInfo(name, value, control);
}

void Editor::CommandEvent(VFoundation::CmdEvent*) {}

void Editor::CommandEvent(VCmdEvent* event)
{
    // The cast selects the other overload. Passing the event on with its own type would call this
    // same function again without end.
    if (event != nullptr)
        CommandEvent(static_cast<VFoundation::CmdEvent*>(event));
}

VCtrl::Ctrl* Editor::GetCtrlForSynthParam(int)
{
    // No control is tied to a parameter by number here; GetSynthParamForCtrl answers -1 to match.
    return nullptr;
}

int Editor::GetSynthParamForCtrl(VCtrl::Ctrl*)
{
    return -1;
}

// ---------------------------------------------------------------- page construction

template <class T>
T* Editor::ConnectControl(VCtrl::Ctrl* parent, const char* name, VCtrl::ICtrlListener* listener, const char* method,
                          bool required)
{
    // Stays null when there is no parent or nothing was connected, and callers get that null back.
    // A trace is written only for controls the skin is required to have.
    VCtrl::Ctrl* found = nullptr;
    if (parent != nullptr)
        VCtrl::Ctrl::Connect(&found, parent, name, 0, T::TheClass(), listener);
    // The editor is built without it: the skin is at fault.
    if (found == nullptr && required)
        VLog::Trace("%s, missing control %s\n", method, name);
    // The cast relies on T::TheClass() having been handed to Connect as the wanted class, so T
    // must name the class the skin creates.
    return static_cast<T*>(found);
}

namespace {

// The first control of that name not inside a tab panel: the pages the tabs
// hold have pickers of their own under the same names (each drum strip's
// "PresetPicker"), which must not become the editor's.
VCtrl::Ctrl* FindOutsideTabs(VCtrl::Ctrl* parent, const char* name)
{
    if (parent == nullptr)
        return nullptr;
    // Depth first, in child order: a match deep inside the first child wins over one that is
    // itself the second child.
    for (int i = 0; i < parent->ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = parent->GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        // The name is compared before the tab check, so a tab panel can be found by its own name
        // although nothing inside it can.
        if (std::strcmp(child->GetName().Buffer(), name) == 0)
            return child;
        if (child->IsKindOfClass(TabbedPanel::TheClass()))
            continue;
        if (VCtrl::Ctrl* found = FindOutsideTabs(child, name))
            return found;
    }
    return nullptr;
}

// Connects a control of the root skin itself as Ctrl::Connect would, id 0
// and no listener.
VCtrl::Ctrl* ConnectRootControl(VCtrl::Ctrl* parent, const char* name, VClass* expected, bool required)
{
    // The class is checked after the search, not during it: if the first control of that name has
    // another class, the result is null and no later one is tried.
    VCtrl::Ctrl* found = FindOutsideTabs(parent, name);
    if (found == nullptr || !found->IsKindOfClass(expected)) {
        // The editor is built without it: the skin is at fault.
        if (required)
            VLog::Trace("%s, missing control %s\n", "CreateIndependantControls", name);
        return nullptr;
    }
    found->SetListener(nullptr);
    found->SetID(0);
    return found;
}

// Pickers are optional, so a missing one leaves no trace in the log. The cast holds because
// ConnectRootControl has checked the class.
PresetPicker* ConnectRootPicker(VCtrl::Ctrl* parent, const char* name)
{
    return static_cast<PresetPicker*>(ConnectRootControl(parent, name, PresetPicker::TheClass(), false));
}

} // namespace

void Editor::CreateControls()
{
    V_GUARD_BEGIN
    RootControl* root = GetRoot();
    Kriel* kriel = GetKriel();
    IEditorDelegate* delegate = kriel;
    if (root != nullptr) {
        // The root gets its delegate and Kriel before any panel or page is built under it. Without
        // a Kriel both are null.
        root->SetDelegate(delegate);
        root->SetKriel(kriel);
    }
    // ShutdownEditor clears the panel, so after it there is nothing left to build into.
    if (m_pMainPanel == nullptr)
        return;
    m_pMainPanel->Init(0, Defines::kEditorSRect, root, nullptr);
    // Without the factory content there are no skins: a plain page says
    // where the content was looked for, and the host's window never waits
    // on an alert.
    const VString missing = Paths::GetMissingFactoryContentMessage();
    if (!missing.IsEmpty()) {
        VObjectRef<MissingContentPage> page(new MissingContentPage(missing), true);
        page->Init(0, Defines::kEditorSRect, m_pMainPanel, nullptr);
        // Tabs, pickers and strips stay null on this way out, which is why the rest of the editor
        // tests them before use.
        return;
    }
    VString path = Paths::GetResourcePath();
    path.AppendPathComponent(kRootSkinName);
    // A failed load is only logged. Building goes on, and each required control that is then not
    // found is logged by name.
    if (!m_pMainPanel->InitializeSkinFromXMLDefinitionFileNamed(path, false, false, false))
        VLog::Trace("%s, Failed to load skin on path %s\n", "CreateControls", path.Buffer());
    CreateMainPanels(m_pMainPanel);
    CreateIndependantControls(m_pMainPanel);
    // Comes last because it looks the visualiser up by name among the controls that the two calls
    // before it built.
    EnterVisualiserMode(root);
    V_GUARD_END("CreateControls")
}

void Editor::EnterVisualiserMode(RootControl* root)
{
    if (root == nullptr || m_pMainPanel == nullptr)
        return;
    VString marker = Paths::GetSystemFolderPath();
    marker.AppendPathComponent(kVisualiserMarkerName);
    // With an error code these file checks report trouble as false and do not throw, so a marker
    // that cannot be examined counts as absent.
    std::error_code error;
    if (!std::filesystem::exists(marker.Buffer(), error))
        return;
    auto* visualiser =
        static_cast<VizPanel*>(root->GetChildWithNameAndClass("Visualizer", VizPanel::TheClass(), true));
    // Checked before the cover is made, since a black panel without the visualiser would hide the
    // whole editor.
    if (visualiser == nullptr)
        return;
    // A black panel over the whole editor, the visualiser moved onto it.
    VObjectRef<VCtrl::CtrlPanelStyle> style(new VCtrl::CtrlPanelStyle(), true);
    style->m_colFill = SColour(0, 0, 0, 255);
    style->m_colBorder = SColour(0, 0, 0, 255);
    VObjectRef<VCtrl::CtrlPanel> cover(new VCtrl::CtrlPanel(style.Get()), true);
    cover->Init(0, Defines::kEditorSRect, m_pMainPanel, nullptr);
    // Init with the cover as parent moves the existing control and gives it the full editor size;
    // id and listener stay as they were.
    visualiser->Init(visualiser->GetID(), Defines::kEditorSRect, cover.Get(), visualiser->GetListener());
    std::ifstream file(marker.Buffer());
    // Some platforms let a directory be opened as a file, hence the second test. Either way the
    // visualiser stays in full size and keeps the target it had.
    if (!file.is_open() || std::filesystem::is_directory(marker.Buffer(), error))
        return;
    std::string line;
    std::getline(file, line);
    // White space, a sign, digits; 0 when there are none.
    const long target = std::strtol(line.c_str(), nullptr, 10);
    visualiser->SetVizTarget(static_cast<VizPanel::EVizTargets>(
        std::clamp<long>(target, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

void Editor::CreateMainPanels(VCtrl::CtrlPanel* parent)
{
    V_GUARD_BEGIN
    m_pMainTabs = ConnectControl<TabbedPanel>(parent, "MainTabs", this, "CreateMainPanels", true);
    // The tabs are the listener of their buttons, so they have to be connected first. The editor
    // itself listens to the tabs.
    VCtrl::CtrlButtonGroup* buttons =
        ConnectControl<VCtrl::CtrlButtonGroup>(parent, "MainTabButtons", m_pMainTabs, "CreateMainPanels", true);
    // The pages live in the tabs: without them none is built, since a page
    // let go at once would leave its controls in the root's learn registry.
    if (m_pMainTabs == nullptr)
        return;
    m_pMainTabs->SetTabButtons(buttons);

    // The pages build themselves from their own skins; the tabs keep them.
    IEditorDelegate* delegate = GetKriel();
    // The local references end with this method; what keeps a page alive afterwards is its place
    // in the tabs.
    VObjectRef<EditorPatternEditor> patternEditor(EditorPatternEditor::New(), true);
    VObjectRef<GraphEditor> graphEditor(GraphEditor::New(), true);
    VObjectRef<MappingPanel> mappingPage(MappingPanel::New(), true);
    patternEditor->SetDelegate(delegate);
    graphEditor->SetDelegate(delegate);
    mappingPage->SetDelegate(delegate);
    // The root serves as the target for host parameters. It is null for an editor without one, and
    // the panel is then given null.
    if (HostParamPanel* hostPanel = mappingPage->GetHostPanel())
        hostPanel->SetHostParamTarget(GetRoot());
    m_pMainTabs->AddPanel(patternEditor.Get());
    m_pMainTabs->AddPanel(graphEditor.Get());
    m_pMainTabs->AddPanel(mappingPage.Get());
    // The pattern editor is the page shown at the start. It is selected once all three are in, and
    // their order here sets the index that e_updateSelectView uses.
    m_pMainTabs->SelectPanel(patternEditor.Get());
    V_GUARD_END("CreateMainPanels")
}

void Editor::CreateIndependantControls(VCtrl::CtrlPanel* parent)
{
    V_GUARD_BEGIN
    m_pGlobalTabs = ConnectControl<TabbedPanel>(parent, "GlobalTabs", nullptr, "CreateIndependantControls", true);
    VCtrl::CtrlButtonGroup* buttons = ConnectControl<VCtrl::CtrlButtonGroup>(
        parent, "GlobalTabButtons", m_pGlobalTabs, "CreateIndependantControls", true);
    if (m_pGlobalTabs != nullptr)
        m_pGlobalTabs->SetTabButtons(buttons);

    Kriel* kriel = GetKriel();
    IEditorDelegate* delegate = kriel;
    // Connected before the global pages are made, because CreateGlobalPages reads this member and
    // registers the pages with it.
    m_pEffectChainPanel =
        ConnectControl<EditorEffectChainPanel>(parent, "FXPanel", nullptr, "CreateIndependantControls", true);
    if (m_pEffectChainPanel != nullptr) {
        m_pEffectChainPanel->SetDelegate(delegate);
        // The panel starts on the engine slot of the current engine, or of engine 0 when there is
        // no Kriel to ask.
        m_pEffectChainPanel->SetIdentity(EditorEffectPanel::e_engineSlot,
                                         kriel != nullptr ? kriel->GetCurrentEngineIndex() : 0);
    }
    // The root's own strips: the overview page has a master strip of that
    // name too.
    auto* mixer = static_cast<EditorEngineMixerChannel*>(
        ConnectRootControl(parent, "MixerChannel", EditorEngineMixerChannel::TheClass(), true));
    if (mixer != nullptr)
        mixer->SetDelegate(delegate);
    // Shown by the pages that place it.
    auto* master = static_cast<EditorMixerMasterChannel*>(
        ConnectRootControl(parent, "MasterChannel", EditorMixerMasterChannel::TheClass(), true));
    if (master != nullptr) {
        master->SetDelegate(delegate);
        // Hidden and closed to the user from the start; the pages that receive it through
        // SetMixerPanels decide when it appears.
        master->SetVisible(false);
        master->SetUserEnableState(false);
    }

    // The global pages live in their tabs: without them neither is built, so
    // that no page the tabs do not keep stays a delegate of the chain panel.
    if (m_pGlobalTabs != nullptr)
        CreateGlobalPages(delegate, mixer, master);
    auto* selector =
        ConnectControl<EditorEngineSelector>(parent, "Selector", nullptr, "CreateIndependantControls", true);
    if (selector != nullptr)
        selector->SetDelegate(delegate);
    m_pTransport = ConnectControl<Transport>(parent, "Transport", nullptr, "CreateIndependantControls", true);
    if (m_pTransport != nullptr)
        m_pTransport->SetDelegate(delegate);
    auto* masterControls = ConnectControl<MasterControlsPanel>(parent, "MasterControls", nullptr,
                                                               "CreateIndependantControls", true);
    if (masterControls != nullptr)
        masterControls->SetDelegate(delegate);
    // The one panel here that a skin may leave out without a line in the log.
    m_pUtilityPanel =
        ConnectControl<UtilityControlsPanel>(parent, "UtilityControls", nullptr, "CreateIndependantControls", false);
    if (m_pUtilityPanel != nullptr) {
        m_pUtilityPanel->SetDelegate(delegate);
        m_pUtilityPanel->SetEditorDelegate(delegate);
        m_pUtilityPanel->SetKriel(kriel);
    }
    m_pPresetPicker = ConnectRootPicker(parent, "PresetPicker");
    if (m_pPresetPicker != nullptr) {
        m_pPresetPicker->SetDelegate(delegate);
        m_pPresetPicker->SetPresetType(PresetDatabase::e_presetTypePreset);
        // Preset and kit pickers are set to engine 0 and stay there. The drum picker below takes
        // the path of the current engine, and HandleMessage refreshes it whenever the selection
        // changes.
        m_pPresetPicker->SetEngineIndex(0);
    }
    m_pKitPicker = ConnectRootPicker(parent, "KitPicker");
    if (m_pKitPicker != nullptr) {
        m_pKitPicker->SetDelegate(delegate);
        m_pKitPicker->SetPresetType(PresetDatabase::e_presetTypeKit);
        m_pKitPicker->SetEngineIndex(0);
    }
    m_pDrumPicker = ConnectRootPicker(parent, "DrumPicker");
    if (m_pDrumPicker != nullptr) {
        m_pDrumPicker->SetDelegate(delegate);
        if (kriel != nullptr)
            m_pDrumPicker->UpdateLastHandledPathFromEngine(kriel->GetCurrentEngineIndex());
        m_pDrumPicker->SetPresetType(PresetDatabase::e_presetTypeDrum);
    }
    V_GUARD_END("CreateIndependantControls")
}

void Editor::CreateGlobalPages(IEditorDelegate* delegate, EditorEngineMixerChannel* mixer,
                               EditorMixerMasterChannel* master)
{
    // May be null, as may both strips, when the skin lacks them. The tabs may not: they are used
    // below without a check, and the caller makes sure of them.
    EditorEffectChainPanel* chain = m_pEffectChainPanel;
    // The overview page: the chain panel's first delegate, the first global
    // page, shown at the start.
    VObjectRef<EasyEditor> overview(EasyEditor::New(), true);
    overview->SetEffectChain(chain);
    if (chain != nullptr)
        chain->RegisterChainDelegate(overview.Get());
    overview->SetDelegate(delegate);
    // Both pages get the same two strips, which exist once in the root skin, so a page must not
    // treat them as its own.
    overview->SetMixerPanels(mixer, master);
    m_pGlobalTabs->AddPanel(overview.Get());
    m_pGlobalTabs->SelectPanel(overview.Get());
    // The synth page: told which chain the chain panel shows and given the
    // strips it swaps; its source panel tells the chain panel the source too.
    VObjectRef<SynthEditor> synthEditor(SynthEditor::New(), true);
    if (chain != nullptr)
        chain->RegisterChainDelegate(synthEditor.Get());
    synthEditor->SetDelegate(delegate);
    synthEditor->SetMixerPanels(mixer, master);
    m_pGlobalTabs->AddPanel(synthEditor.Get());
    // The overview is normally on show by now. The synth page is selected only if the tabs still
    // display nothing.
    if (m_pGlobalTabs->GetDisplayedPanel() == nullptr)
        m_pGlobalTabs->SelectPanel(synthEditor.Get());
    // Needs both ends: without the transmod panel or the chain panel the link is left out and the
    // page works without it.
    if (TransmodPanel* transmod = synthEditor->GetTransmodPanel())
        if (chain != nullptr)
            transmod->RegisterTransmodDelegate(chain);
}

void Editor::RemovePopupMenus()
{
    V_GUARD_BEGIN
    VCtrl::CtrlRootVstGui* root = GetCtrlRoot();
    if (root == nullptr)
        return;
    VObjectRef<VCtrl::CtrlArray> menus(new VCtrl::CtrlArray(), true);
    // The menus are collected first and closed afterwards, so closing one cannot upset the walk
    // through the child controls. The last argument extends the search below the root's direct
    // children.
    root->GetChildrenWithClass(VCtrl::CtrlOptionMenu::TheClass(), menus.Get(), true);
    for (int i = 0; i < menus->Count(); ++i)
        if (auto* menu = static_cast<VCtrl::CtrlOptionMenu*>(menus->ObjectAtIndex(i)))
            menu->Disappear();
    menus->RemoveAllObjects();
    V_GUARD_END("RemovePopupMenus")
}
