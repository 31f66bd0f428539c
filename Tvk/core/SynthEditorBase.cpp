/*
 * Links a synthesizer plug-in to its on-screen controls: it builds or adopts a control root, or a
 * bare panel when the host embeds the editor, and feeds a status line, two activity indicators and
 * a modal dialog layer. m_pContentCtrl is a borrowed pointer to whichever of the two holds the
 * controls, so code that needs a real root tests m_pCtrlRoot first. Status texts share one clock,
 * which lets a recent parameter text hold off MIDI texts. The indicators stay null until
 * ConnectSkinToCtrls has found them by name. ShutdownCtrlRoot drops the control tree and clears
 * these pointers, and the destructor relies on it.
 */
#include "core/SynthEditorBase.h"

#include "core/SynthBase.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlIndicator.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/ICtrlRoot.h"
#include "VCtrl/OffscreenGraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"
#if defined(__linux__)
#include "VCtrl/linux/CX11Stage.h"
#endif

#include "VFoundation/VException.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VNotification.h"

#include <cstdio>
#include <cstring>
#include <exception>

V_DEFINE_CLASS(SynthEditorBase, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SynthEditorBase)

namespace {

// Packs four characters into one number, first character in the highest byte: "ovdl" gives
// 0x6F76646C. The array reference of size 5 accepts only four characters plus the terminator, and
// the casts to unsigned char stop a character above 127 from sign-extending over the other bytes.
constexpr uint32_t FourChars(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// Asks the host whether the editor lives inside a window of the host's own
// making: only a host that writes a non-zero flag says so.
bool HostWantsEmbeddedEditor(SynthBase* plugIn)
{
    // Without a plug-in there is no host to ask, so the editor gets a root of its own.
    if (plugIn == nullptr)
        return false;
    unsigned char embedded = 0;
    // The call's return value is not used; the answer is the byte, preset to 0 so that a host that
    // leaves it alone counts as a no.
    plugIn->hostVendorSpecific(static_cast<VstInt32>(FourChars("ovdl")), static_cast<VstIntPtr>(FourChars("fuzr")),
                               &embedded, 0.0f);
    return embedded != 0;
}

} // namespace

// Registers the editor with the plug-in, picks embedded or own-root mode, then prepares the dialog
// layer. A root passed in is ignored in embedded mode, where m_pCtrlRoot stays null.
SynthEditorBase::SynthEditorBase(SynthBase* plugIn, VClass* pClass, VCtrl::ICtrlRoot* root)
    : AEffEditor(plugIn), IComponent(pClass != nullptr ? pClass : TheClass(), false, -1), m_stopWatch(true)
{
    if (plugIn != nullptr)
        plugIn->setEditor(this);
    m_pToolTip = new VCtrl::CtrlToolTip();
    if (HostWantsEmbeddedEditor(plugIn)) {
        m_pOwnContentPanel = new VCtrl::CtrlPanel();
        m_pOwnContentPanel->SetRect(0, 0, 0, 0);
        m_pContentCtrl = m_pOwnContentPanel;
    } else {
        if (root != nullptr) {
            // A root of another class gives null here and is replaced below by a new one. An
            // adopted root is retained because ShutdownCtrlRoot releases m_pCtrlRoot without
            // knowing where it came from.
            m_pCtrlRoot = dynamic_cast<VCtrl::CtrlRootVstGui*>(root->GetCtrl());
            if (m_pCtrlRoot != nullptr)
                m_pCtrlRoot->Retain();
        }
        if (m_pCtrlRoot == nullptr)
            m_pCtrlRoot = new VCtrl::CtrlRootVstGui(SRect(0, 0, 0, 0), kOwnRootValue);
        m_pCtrlRoot->SetToolTip(m_pToolTip);
        m_pToolTip->SetShowDelay(kToolTipShowDelay);
        m_pContentCtrl = m_pCtrlRoot;
    }
    VLog::Trace("Setting up dialog panel style...\n");
    VCtrl::CtrlPanelStyle* style = new VCtrl::CtrlPanelStyle();
    style->m_colFill = SColour(kDimRed, kDimGreen, kDimBlue, kDimAlpha);
    m_pDialogLayer = new VCtrl::CtrlPanel(style);
    // Gives up the reference taken by new; AddDialogControl reaches the style later through the
    // panel.
    style->Release();
    // The relay is registered last, under the UI lock, when the members set above are in place;
    // the destructor takes it out first for the same reason.
    VCtrl::CUILockScope lock;
    VCtrl::CStaticTimer::RegisterCallback(&m_hostCallRelay);
}

SynthEditorBase::~SynthEditorBase()
{
    {
        VCtrl::CUILockScope lock;
        // Must come before any teardown, so that the timer cannot call into a half-destroyed
        // editor. The lock is given back before the controls are released.
        VCtrl::CStaticTimer::UnregisterCallback(&m_hostCallRelay);
    }
    // A destructor that throws ends the host's process: a failure here is
    // logged and destruction goes on.
    try {
        if (m_pToolTip != nullptr) {
            // The tool tip is unhooked from its parent while the root still exists, since the root
            // is released only in ShutdownCtrlRoot.
            m_pToolTip->SetParent(static_cast<VCtrl::CtrlRootVstGui*>(nullptr));
            VCtrl::CtrlToolTip* toolTip = m_pToolTip;
            m_pToolTip = nullptr;
            toolTip->Release();
        }
        ShutdownCtrlRoot();
    } catch (const VException& exception) {
        VMethodGuard_LogVException("~SynthEditorBase", exception);
    } catch (const std::exception& exception) {
        VLog::Trace("Unknown Exception in %s\n", "~SynthEditorBase");
        VLog::Trace("%s\n", exception.what());
    } catch (...) {
        VMethodGuard_LogUnknownException("~SynthEditorBase");
    }
    // ShutdownCtrlRoot normally has released this panel and nulled the pointer. This branch
    // matters when an exception left that function early; it cannot release twice, because the
    // pointer is cleared there before the release.
    if (m_pOwnContentPanel != nullptr) {
        m_pOwnContentPanel->Release();
        m_pOwnContentPanel = nullptr;
    }
    m_pContentCtrl = nullptr;
    // The plug-in no longer names an editor that is going.
    if (effect != nullptr && effect->getEditor() == this)
        GetPlugIn()->DetachEditor();
}

// The unchecked cast holds because the constructor accepts only a SynthBase. A null effect stays
// null, so callers test the result.
SynthBase* SynthEditorBase::GetPlugIn() const
{
    return static_cast<SynthBase*>(effect);
}

// Destroys only the window; the root and its controls live on until ShutdownCtrlRoot. Clearing
// systemWindow also keeps DidReceiveMIDIEvent from starting its animation while no window is open.
void SynthEditorBase::close()
{
    V_GUARD_BEGIN
    VLog::VLogContext context("close");
    if (m_pCtrlRoot != nullptr)
        m_pCtrlRoot->GDestroyWindow();
    systemWindow = nullptr;
    V_GUARD_END("close")
}

void SynthEditorBase::idle()
{
    VCtrl::CUILockScope lock;
#if defined(__linux__)
    VCtrl::CX11Stage::Idle();
#elif defined(_WIN32)
    // The host's message loop delivers the window's events and the GUI
    // timer; the idle call flushes what the root has invalidated since.
    if (m_pCtrlRoot != nullptr)
        m_pCtrlRoot->ExtIdle();
#endif
}

// Answers only for the display update. For other kinds it returns false even if gestures or
// automation wait in the plug-in's queue.
bool SynthEditorBase::IsHostCallRecorded(EHostCall call) const
{
    const SynthBase* plugIn = GetPlugIn();
    return call == e_hostCallUpdateDisplay && plugIn != nullptr && plugIn->IsUpdateDisplayRecorded();
}

// Makes the plug-in's waiting gestures and automation as well as the display update, so it must
// run on the host's thread, outside a processing call.
void SynthEditorBase::MakeRecordedHostCalls()
{
    if (SynthBase* plugIn = GetPlugIn())
        plugIn->MakeRecordedHostCalls();
}

void SynthEditorBase::draw(ERect* rect)
{
    if (m_pCtrlRoot == nullptr)
        return;
    // A null rectangle means the whole editor, as given by getRect, which may itself leave the
    // pointer null. The edges are turned into origin and size: left 10 and right 110 become x 10,
    // width 100.
    ERect* area = rect;
    if (area == nullptr)
        getRect(&area);
    if (area == nullptr)
        return;
    m_pCtrlRoot->ExtDraw(SRect(area->left, area->top, area->right - area->left, area->bottom - area->top), nullptr);
}

// Brings the audio indicator in line with the plug-in's running flag, so it also corrects an
// indicator connected after the stream started. A missing plug-in counts as stopped.
void SynthEditorBase::Update()
{
    if (m_pAudioIndicator == nullptr)
        return;
    SynthBase* plugIn = GetPlugIn();
    if (plugIn != nullptr && plugIn->IsAudioRunning())
        m_pAudioIndicator->StartAnimation();
    else
        m_pAudioIndicator->StopAnimation();
}

bool SynthEditorBase::SetCtrlToDefaultValue(VCtrl::Ctrl* control)
{
    // The lookup runs before the null test below, so an override of GetSynthParamForCtrl must cope
    // with a null control. The value -1 means that the control has no parameter.
    const int index = GetSynthParamForCtrl(control);
    if (index == -1)
        return false;
    SynthBase* plugIn = GetPlugIn();
    if (control == nullptr || plugIn == nullptr)
        return false;
    control->SetValue(plugIn->GetDefaultValueForParam(index));
    return true;
}

// Replaces the time source; an empty clock falls back to the stop watch. The restart is needed
// because a start time read from the old source means nothing against the new one.
void SynthEditorBase::SetStatusClock(Clock clock)
{
    m_statusClock = std::move(clock);
    RestartStatusClock();
}

void SynthEditorBase::RestartStatusClock()
{
    if (m_statusClock)
        m_statusRestart = m_statusClock();
    else
        m_stopWatch.StartTimer();
}

// Seconds since the last restart, from the same source that RestartStatusClock used.
double SynthEditorBase::StatusSeconds() const
{
    return m_statusClock ? m_statusClock() - m_statusRestart : m_stopWatch.GetElapsedTime();
}

void SynthEditorBase::StoreStatusText(const char* text)
{
    if (m_pStatusBox != nullptr)
        m_pStatusBox->StoreText(text);
}

// Does not restart the clock itself, so MIDI texts replace one another at once; only a
// name-and-value text from SetContextInfo makes them wait.
void SynthEditorBase::SetMidiInfo(const char* text)
{
    if (m_pStatusBox == nullptr || text == nullptr)
        return;
    // A parameter text shown lately stays up.
    if (StatusSeconds() > kMidiInfoHoldSeconds)
        StoreStatusText(text);
}

void SynthEditorBase::SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control)
{
    SetContextInfo(name, value, control, SPoint(0, 0));
}

// Three cases in order of priority: a control shows its tool tip text and name and value are
// ignored; a name alone is shown as it stands; a value gives "name value". Only the last restarts
// the clock and so is held against MIDI texts. A control without a provider leaves the line
// unchanged.
void SynthEditorBase::SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control, const SPoint& point)
{
    if (m_pStatusBox == nullptr)
        return;
    if (control != nullptr) {
        VCtrl::ICtrlToolTipProvider* provider = control->GetToolTipProvider();
        if (provider == nullptr)
            return;
        m_contextText = "";
        VCtrl::CToolTipProviderRequest request(control, point, 0, 0);
        SRect placement;
        provider->GetToolTipText(request, m_contextText, placement);
        StoreStatusText(m_contextText.Buffer());
        return;
    }
    if (value == nullptr) {
        if (name != nullptr)
            StoreStatusText(name);
        return;
    }
    RestartStatusClock();
    // The extra byte is for the terminator; snprintf cuts longer texts to kStatusTextLength
    // characters.
    char text[kStatusTextLength + 1];
    std::snprintf(text, sizeof(text), "%s %s", name != nullptr ? name : "", value);
    StoreStatusText(text);
}

// Builds the line from the plug-in's own texts: name "Cutoff", display "50" and label "%" show as
// "Cutoff 50 %". An index outside 0 to GetNumParameters() - 1 is ignored.
void SynthEditorBase::UpdateStatusForParamChange(int index)
{
    SynthBase* plugIn = GetPlugIn();
    if (m_pStatusBox == nullptr || plugIn == nullptr || index < 0 || index >= plugIn->GetNumParameters())
        return;
    constexpr int kTextLength = 64;
    char name[kTextLength] = {};
    char display[2 * kTextLength + 2] = {};
    char label[kTextLength] = {};
    plugIn->getParameterName(index, name);
    plugIn->getParameterDisplay(index, display);
    plugIn->getParameterLabel(index, label);
    // Limits the three texts to 63 characters even if a getter filled 64 without a terminator. The
    // display buffer has 130 bytes because the label is appended to it: 63 + 1 + 63 characters and
    // the terminator need 128.
    name[kTextLength - 1] = display[kTextLength - 1] = label[kTextLength - 1] = '\0';
    if (label[0] != '\0') {
        std::strcat(display, " ");
        std::strcat(display, label);
    }
    SetContextInfo(name, display, nullptr);
}

void SynthEditorBase::AudioStreamStarted()
{
    if (m_pAudioIndicator != nullptr)
        m_pAudioIndicator->StartAnimation();
}

// Stops the MIDI indicator too, which DidReceiveMIDIEvent starts on its own, whether or not audio
// runs.
void SynthEditorBase::AudioStreamStopped()
{
    if (m_pMidiIndicator != nullptr)
        m_pMidiIndicator->StopAnimation();
    if (m_pAudioIndicator != nullptr)
        m_pAudioIndicator->StopAnimation();
}

void SynthEditorBase::DidReceiveMIDIEvent()
{
    if (systemWindow != nullptr && m_pMidiIndicator != nullptr)
        m_pMidiIndicator->StartAnimation();
}

// A missing name returns null and so clears the caller's pointer, while a control of another class
// keeps the current indicator. The class test is what makes the static_cast valid. The caller must
// have checked m_pContentCtrl.
VCtrl::CtrlIndicator* SynthEditorBase::FindIndicator(const char* name, VCtrl::CtrlIndicator* current)
{
    VCtrl::Ctrl* found = m_pContentCtrl->GetChildWithName(name, true);
    if (found == nullptr)
        return nullptr;
    if (!found->IsKindOfClass(VCtrl::CtrlIndicator::TheClass()))
        return current;
    VCtrl::CtrlIndicator* indicator = static_cast<VCtrl::CtrlIndicator*>(found);
    indicator->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    return indicator;
}

// The pointers found here are borrowed, not retained, so this must run again after the skin's
// controls are replaced.
void SynthEditorBase::ConnectSkinToCtrls()
{
    if (m_pContentCtrl == nullptr)
        return;
    m_pMidiIndicator = FindIndicator("midiIndicator", m_pMidiIndicator);
    m_pAudioIndicator = FindIndicator("audioStreamIndicator", m_pAudioIndicator);
}

VString SynthEditorBase::GetModuleName()
{
    SynthBase* plugIn = GetPlugIn();
    return plugIn != nullptr ? plugIn->GetModuleName() : VString();
}

// In embedded mode there is no own root, so the root that the content panel sits in is asked; null
// while it sits in none.
void* SynthEditorBase::GetMessageCenter()
{
    if (m_pCtrlRoot != nullptr)
        return m_pCtrlRoot->GetCtrlRootMessageCenter();
    if (m_pContentCtrl != nullptr) {
        VCtrl::ICtrlRoot* root = m_pContentCtrl->RootCtrlInterface();
        if (root != nullptr)
            return root->GetCtrlRootMessageCenter();
    }
    return nullptr;
}

// Having a parent is the only mark of a shown dialog; the layer itself exists from construction to
// ShutdownCtrlRoot.
bool SynthEditorBase::IsDialogShown() const
{
    return m_pDialogLayer != nullptr && m_pDialogLayer->GetParent() != nullptr;
}

// Spreads the dialog layer over the root and centres the control in it. With dim, a darkened
// snapshot of the root becomes the layer's background; if the offscreen drawing cannot start, the
// dialog is shown without a new one.
void SynthEditorBase::AddDialogControl(VCtrl::Ctrl* control, bool dim)
{
    V_GUARD_BEGIN
    if (m_pDialogLayer == nullptr || control == nullptr)
        return;
    const int w = m_pCtrlRoot != nullptr ? m_pCtrlRoot->Width() : 0;
    const int h = m_pCtrlRoot != nullptr ? m_pCtrlRoot->Height() : 0;
    m_pDialogLayer->Init(0, m_pCtrlRoot != nullptr ? m_pCtrlRoot->GetRect() : SRect(0, 0, 0, 0), m_pCtrlRoot,
                         m_pDialogLayer->GetListener());
    if (dim && m_pCtrlRoot != nullptr) {
        VCtrl::OffscreenGraphicsContext offscreen;
        if (offscreen.StartDrawing(w, h)) {
            VCtrl::GraphicsContext* context = offscreen.GetDrawingContext();
            m_pCtrlRoot->Draw(*context);
            context->DrawRectSolid(0, 0, w, h, SColour(kDimRed, kDimGreen, kDimBlue, kDimAlpha));
            offscreen.StopDrawing();
            VCtrl::CtrlPanelStyle* style = m_pDialogLayer->GetPanelStyle();
            if (style != nullptr && offscreen.GetImage() != nullptr) {
                style->SetBackgroundImage(offscreen.GetImage());
                m_pDialogLayer->SetStyle(style);
            }
        }
    }
    // One dialog at a time: the previous control leaves before the new one is attached.
    m_pDialogLayer->RemoveAllChildren();
    const SRect& own = control->GetRect();
    const int cw = own.m_size.m_width;
    const int ch = own.m_size.m_height;
    // Keeps the control's id, listener and size and changes only position and parent. In a root
    // 800 wide, a control 200 wide gets x = 400 - 100 = 300.
    control->Init(control->GetID(), SRect(w / 2 - cw / 2, h / 2 - ch / 2, cw, ch), m_pDialogLayer,
                  control->GetListener());
    VCtrl::Ctrl::SetFocusCtrl(control);
    if (m_pCtrlRoot != nullptr)
        m_pCtrlRoot->Invalidate();
    V_GUARD_END("AddDialogControl")
}

void SynthEditorBase::RemoveDialogControl()
{
    if (m_pDialogLayer == nullptr || m_pDialogLayer->GetParent() == nullptr)
        return;
    // Without an own root, the layer is taken off through whatever parent it has.
    if (m_pCtrlRoot != nullptr)
        m_pCtrlRoot->RemoveChild(m_pDialogLayer);
    else
        m_pDialogLayer->GetParent()->RemoveChild(m_pDialogLayer);
    m_pDialogLayer->RemoveAllChildren();
    // AddDialogControl gave the focus to the dialog's control, which has just been removed.
    VCtrl::Ctrl::SetFocusCtrl(nullptr);
    if (m_pCtrlRoot != nullptr)
        m_pCtrlRoot->Invalidate();
}

// Closes the dialog only if it holds a control with that display name, so a request meant for one
// dialog leaves another standing.
void SynthEditorBase::RemoveDialogControl(const VString& name)
{
    if (m_pDialogLayer == nullptr || m_pDialogLayer->GetParent() == nullptr)
        return;
    if (m_pDialogLayer->GetChildWithDisplayName(name.Buffer(), true) != nullptr)
        RemoveDialogControl();
}

// Takes the control tree down from the dialog layer to the root. Pointers are tested and cleared
// before their release, so a second call finds nothing to release and code running during a
// release sees null. Afterwards AddDialogControl does nothing.
void SynthEditorBase::ShutdownCtrlRoot()
{
    VLog::Trace("Releasing Dialog Panel...\n");
    if (m_pDialogLayer != nullptr) {
        VCtrl::CtrlPanel* layer = m_pDialogLayer;
        m_pDialogLayer = nullptr;
        if (layer->GetParent() != nullptr)
            layer->GetParent()->RemoveChild(layer);
        layer->Release();
    }
    VLog::Trace("Shutting down notifications...\n");
    if (m_pCtrlRoot != nullptr) {
        // Registrations are keyed by the root's address, so they go while the root still exists;
        // left behind, they would refer to a released object.
        VNotificationCenter* center = VNotificationCenter::DefaultCenter();
        if (center != nullptr)
            center->RemoveAllNotificationsWithQualifier(m_pCtrlRoot);
    }
    VLog::Trace("Shutting down message center...\n");
    VLog::Trace("Releasing ctrlRoot...\n");
    if (m_pCtrlRoot != nullptr) {
        VCtrl::CtrlRootVstGui* root = m_pCtrlRoot;
        m_pCtrlRoot = nullptr;
        // The alias is cleared only if it names the root about to go; the panel below is handled
        // the same way.
        if (m_pContentCtrl == root)
            m_pContentCtrl = nullptr;
        root->Release();
    }
    // The plain panel of embedded mode goes with the root it stands for.
    if (m_pOwnContentPanel != nullptr) {
        VCtrl::Ctrl* panel = m_pOwnContentPanel;
        m_pOwnContentPanel = nullptr;
        if (m_pContentCtrl == panel)
            m_pContentCtrl = nullptr;
        panel->Release();
    }
    // Both were borrowed from the tree released above; null makes the stream and MIDI
    // notifications harmless from here on.
    m_pMidiIndicator = nullptr;
    m_pAudioIndicator = nullptr;
    VLog::Trace("disposed of CtrlRoot...\n");
}
