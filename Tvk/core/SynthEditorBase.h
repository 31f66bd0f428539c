#pragma once
// The product-independent base of the plug-in's editor: what the host knows
// as the plug-in's editor. It owns the control root that draws into the
// host's window, a dialog layer that shows one modal control centred over
// the editor (optionally over a dimmed picture of it), the tool tip, the
// skin's activity indicators once connected, and the host-facing editor
// calls. The product's editor derives from it, builds the panels and opens
// the window.
//
// The host's editor calls reach it on the host's GUI thread under the UI
// lock (SynthBase takes it for the editor opcodes).

#include "vst2/AudioEffect.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/IComponent.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"

#include <atomic>
#include <functional>

class SynthBase;

namespace VCtrl {
class Ctrl;
class CtrlIndicator;
class CtrlPanel;
class CtrlRootVstGui;
class CtrlTextBox;
class CtrlToolTip;
class ICtrlRoot;
} // namespace VCtrl

class SynthEditorBase : public AEffEditor,
                        public VCtrl::ICtrlListener,
                        public VFoundation::ICmdListener,
                        public IComponent
{
    V_DECLARE_CLASS(SynthEditorBase)
public:
    static SynthEditorBase* New() { return nullptr; }

    static constexpr int kToolTipShowDelay = 35;
    // The value handed to a root the shell makes itself.
    static constexpr int kOwnRootValue = 8192;
    // The dialog layer's fill and the dimming laid over the editor's picture.
    static constexpr int kDimRed = 32, kDimGreen = 32, kDimBlue = 32, kDimAlpha = 210;
    static constexpr double kMidiInfoHoldSeconds = 2.0;
    static constexpr int kStatusTextLength = 255;

    // Any argument may be null: no plug-in, the shell's own class record, a
    // root made here.
    SynthEditorBase(SynthBase* plugIn, VClass* pClass, VCtrl::ICtrlRoot* root);
    ~SynthEditorBase() override;

    SynthEditorBase(const SynthEditorBase&) = delete;
    SynthEditorBase& operator=(const SynthEditorBase&) = delete;

    // ---- AEffEditor
    // Destroys the root's window only; the controls stay for the next open.
    void close() override;
    // On Linux the host's idle call drives the GUI pass: the X11 stage's
    // events, the timer pass when one is due, painting and a flush. On
    // Windows the host's message loop does that; the idle call runs the
    // root's idle (its window's pending repaints and invalidations).
    void idle() override;

    // ---- the shell's own, in their slot order
    void ControlEvent(VCtrl::CtrlEvent*) override {}
    virtual void Help() {}
    // A null rectangle repaints the whole editor.
    virtual void draw(ERect* rect);
    virtual VstInt32 mouse(VstInt32, VstInt32) { return 0; }
    virtual VstInt32 key(VstInt32) { return 0; }
    virtual void top() {}
    virtual void sleep() {}
    virtual void update() { Update(); }
    // Lights the audio indicator while the plug-in's audio runs.
    virtual void Update();
    virtual void UpdateControlsIfChanged() {}
    virtual VCtrl::Ctrl* GetCtrlForSynthParam(int index) = 0;
    // -1 for a control without a host parameter.
    virtual int GetSynthParamForCtrl(VCtrl::Ctrl* control) = 0;
    virtual bool SetCtrlToDefaultValue(VCtrl::Ctrl* control);
    virtual void* GetCmdEvents() { return nullptr; }
    virtual void SetMidiInfo(const char* text);
    virtual void SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control);
    virtual void SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control, const SPoint& point);
    virtual void UpdateStatusForParamChange(int index);
    virtual void SetOffsetX(int offset) { m_liOffsetX = offset; }
    virtual void SetOffsetY(int offset) { m_liOffsetY = offset; }
    virtual void AudioStreamStarted();
    virtual void AudioStreamStopped();
    virtual void DidReceiveMIDIEvent();
    virtual void ConnectSkinToCtrls();
    void CommandEvent(VFoundation::CmdEvent* event) override = 0;
    virtual VString GetModuleName();
    virtual void* GetMessageCenter();
    // Shows the control centred in the dialog layer; dim lays the layer over
    // a darkened picture of the editor.
    virtual void AddDialogControl(VCtrl::Ctrl* control, bool dim);
    virtual void RemoveDialogControl();
    // Only when the shown dialog holds a control of that display name.
    virtual void RemoveDialogControl(const VString& name);

    // ---- IComponent: the shell is a component without parameters.
    int GetParameterCount() const override { return 0; }
    void GetParameterName(int, VString&) const override {}
    float GetParameterValue(int) const override { return 0.0f; }
    void SetParameterValue(int, float) override {}
    int GetSubComponentCount() const override { return 0; }
    IComponent* GetSubComponent(int) override { return nullptr; }
    IComponent* GetParentComponent() const override { return nullptr; }

    // Releases the dialog layer and the control root.
    void ShutdownCtrlRoot();

    // ---- host calls asked for while messages are delivered
    // The GUI timer's library thread, which runs the passes while the host
    // sends no idle calls, never calls the host: a call asked for there is
    // recorded by the instrument and made at the next full pass, on the
    // host's thread, once however often it was asked for. Any thread.
    enum EHostCall : unsigned { e_hostCallUpdateDisplay = 1u << 0 };
    bool IsHostCallRecorded(EHostCall call) const;

    VCtrl::CtrlRootVstGui* GetCtrlRoot() const { return m_pCtrlRoot; }
    VCtrl::Ctrl* GetContentCtrl() const { return m_pContentCtrl; }
    VCtrl::CtrlPanel* GetDialogLayer() const { return m_pDialogLayer; }
    // Whether a dialog is shown over the editor: while it is, keys and menu
    // commands are kept from the editor's shortcuts. Under the UI lock.
    bool IsDialogShown() const;
    VCtrl::CtrlToolTip* GetToolTip() const { return m_pToolTip; }
    VCtrl::CtrlIndicator* GetMidiIndicator() const { return m_pMidiIndicator; }
    VCtrl::CtrlIndicator* GetAudioIndicator() const { return m_pAudioIndicator; }
    int GetOffsetX() const { return m_liOffsetX; }
    int GetOffsetY() const { return m_liOffsetY; }
    bool IsEmbedded() const { return m_pCtrlRoot == nullptr && m_pContentCtrl != nullptr; }
    SynthBase* GetPlugIn() const;

    // The one-line status display (not owned); null shows nothing.
    void SetStatusBox(VCtrl::CtrlTextBox* box) { m_pStatusBox = box; }
    VCtrl::CtrlTextBox* GetStatusBox() const { return m_pStatusBox; }
    // Seconds since the status text was last restarted; tests give a clock
    // of their own (null: the stop watch).
    typedef std::function<double()> Clock;
    void SetStatusClock(Clock clock);

protected:
    // The window handle the host gave to open; the derived editor sets it.
    void SetSystemWindow(void* window) { systemWindow = window; }
    ERect m_editorRect{0, 0, 0, 0};

private:
    // Ticks on the full passes only (its tick calls the host).
    class HostCallRelay : public VCtrl::CAutoTimerCallback
    {
    public:
        explicit HostCallRelay(SynthEditorBase& editor) : m_editor(editor) {}
        void ATC_Tick() override { m_editor.MakeRecordedHostCalls(); }

    private:
        SynthEditorBase& m_editor;
    };

    void MakeRecordedHostCalls();
    void StoreStatusText(const char* text);
    void RestartStatusClock();
    double StatusSeconds() const;
    VCtrl::CtrlIndicator* FindIndicator(const char* name, VCtrl::CtrlIndicator* current);

    VCtrl::CtrlRootVstGui* m_pCtrlRoot = nullptr;
    VCtrl::Ctrl* m_pContentCtrl = nullptr;
    // The plain panel made in embedded mode (owned).
    VCtrl::Ctrl* m_pOwnContentPanel = nullptr;
    VStopWatch m_stopWatch;
    Clock m_statusClock;
    double m_statusRestart = 0.0;
    VCtrl::CtrlTextBox* m_pStatusBox = nullptr;
    int m_liOffsetX = 0;
    int m_liOffsetY = 0;
    VCtrl::CtrlIndicator* m_pMidiIndicator = nullptr;
    VCtrl::CtrlIndicator* m_pAudioIndicator = nullptr;
    VCtrl::CtrlPanel* m_pDialogLayer = nullptr;
    VCtrl::CtrlToolTip* m_pToolTip = nullptr;
    VString m_contextText;
    HostCallRelay m_hostCallRelay{*this};
};
