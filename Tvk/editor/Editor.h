#pragma once
// The plug-in's editor: what the host opens into its window. The instrument
// makes it once, while it is constructed, and it lives until the instrument
// shuts down. It owns the control tree's root and the full-size main panel
// into which the pages are built from the root skin on the first open;
// closing destroys only the native window.
//
// It is also the editor side's pass. Every pass of the GUI timer, the
// library thread's too, frees what the audio thread handed back, delivers
// the editor-bound messages and frees disposable messages; after the pass it
// clears the meters. Only the passes of the host's idle calls flush the
// root's redraws to the window (a second timer client), so the library
// thread never draws.
//
// Made, opened, closed and destroyed under the UI lock.

#include "core/MessagePort.h"
#include "core/SynthEditorBase.h"

#include "VCtrl/CAutoTimerCallback.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VString.h"

#include <atomic>

class EditorEffectChainPanel;
class EditorEngineMixerChannel;
class IEditorDelegate;
class EditorMixerMasterChannel;
class Kriel;
class MemoryManager;
class PresetPicker;
class ILearningController;
class RootControl;
class SynthBase;
class TabbedPanel;
class Transport;
class UtilityControlsPanel;

namespace VCtrl {
class Ctrl;
class CtrlButtonGroup;
class CtrlPanel;
} // namespace VCtrl

class Editor : public SynthEditorBase, public VCtrl::CAutoTimerCallback, public IMessageHandler
{
    V_DECLARE_CLASS(Editor)
public:
    // Only the instrument makes editors.
    static Editor* New() { return nullptr; }

    static constexpr const char* kRootSkinName = "RootSkin.skin";
    // In the system folder: turns the editor into a full-size visualiser
    // showing the target its first line names.
    static constexpr const char* kVisualiserMarkerName = "VornMode.txt";
    // The tool tip shows after this many idle passes.
    static constexpr int kToolTipDelay = 5;
    static constexpr int kToolTipBackgroundAlpha = 180;
    // The developer options are read again after this long of ticks.
    static constexpr double kOptionsRereadSeconds = 1.0;
    // The preset kinds of the pickers (PresetDatabase's types).
    static constexpr int kPresetPickerKind = 0;
    static constexpr int kKitPickerKind = 1;
    static constexpr int kDrumPickerKind = 2;

    // The two further arguments are not used.
    Editor(SynthBase* instrument, bool unusedFlag, int unusedValue);
    ~Editor() override;

    // ---- AEffEditor
    bool getRect(ERect** rect) override;
    // Builds the pages on the first call; true when the window was made.
    bool open(void* window) override;
    void close() override;
    void idle() override;

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void update() override;
    VCtrl::Ctrl* GetCtrlForSynthParam(int index) override;
    int GetSynthParamForCtrl(VCtrl::Ctrl* control) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;
    void RemoveDialogControl() override;
    void RemoveDialogControl(const VString& name) override;
    void CommandEvent(VCmdEvent* event);

    // ---- the editor's own
    void HandleMessage(Message* message) override;
    void ShutdownEditor();
    void ATC_Tick() override;
    void ATC_Complete() override;
    // A titled control is shown in a frame with the title above it; an
    // empty title shows it unframed.
    void AddDialogControl(VCtrl::Ctrl* control, const VString& title, bool dim);
    using SynthEditorBase::AddDialogControl;

    // ---- IComponent: no parameters, no sub-components
    float GetDefaultParameterValue(int index) const override;
    int GetParameterCount() const override { return 0; }
    void GetParameterName(int, VString&) const override {}
    float GetParameterValue(int) const override { return 0.0f; }
    void SetParameterValue(int, float) override {}
    int GetSubComponentCount() const override { return 0; }
    IComponent* GetSubComponent(int) override { return nullptr; }
    const char* GetComponentName() const override { return "Editor"; }
    VObject* GetObject() override;
    IComponent* GetParentComponent() const override { return nullptr; }

    void Initialize();
    void PostMessagingInitialized();
    void PostPresetLoadedMessages();
    void ATC_Tick_Before_Messages();
    void ATC_Tick_After_Messages();

    // ---- page construction
    void CreateControls();
    void CreateMainPanels(VCtrl::CtrlPanel* parent);
    void EnterVisualiserMode(RootControl* root);
    void CreateIndependantControls(VCtrl::CtrlPanel* parent);
    // The overview and synth pages in the global tabs, which must exist.
    void CreateGlobalPages(IEditorDelegate* delegate, EditorEngineMixerChannel* mixer,
                           EditorMixerMasterChannel* master);
    // Every open option menu in the tree closes.
    void RemovePopupMenus();

    void SetMemoryManager(MemoryManager* manager) { m_pMemoryManager = manager; }
    RootControl* GetRoot() const;
    // The root's learn registry; null before a root exists.
    ILearningController* GetLearningController() const;
    VCtrl::CtrlPanel* GetMainPanel() const { return m_pMainPanel; }
    TabbedPanel* GetMainTabs() const { return m_pMainTabs; }
    TabbedPanel* GetGlobalTabs() const { return m_pGlobalTabs; }
    PresetPicker* GetPresetPicker() const { return m_pPresetPicker; }
    PresetPicker* GetKitPicker() const { return m_pKitPicker; }
    PresetPicker* GetDrumPicker() const { return m_pDrumPicker; }
    UtilityControlsPanel* GetUtilityPanel() const { return m_pUtilityPanel; }
    Transport* GetTransport() const { return m_pTransport; }
    EditorEffectChainPanel* GetEffectChainPanel() const { return m_pEffectChainPanel; }
    bool IsInitialized() const { return m_bInitialized; }
    // The status text the context information shows.
    const VString& GetContextText() const { return m_contextText; }
    VCtrl::Ctrl* GetContextCtrl() const { return m_pContextCtrl; }

    // Every pass so far; any thread may read it.
    unsigned GetPassCount() const { return m_uPasses.load(std::memory_order_relaxed); }
    // Seconds on the clock that paces the re-reading of the developer
    // options; tests give their own (null: the stop watch).
    void SetRateClock(Clock clock);

    // The context information as the editor keeps it.
    void SetContextInfo(const char* name, const char* value, VCtrl::Ctrl* control) override;
    using SynthEditorBase::SetContextInfo;

private:
    // The drawing part of each pass: the root's redraws reach the window.
    class DrawingPass : public VCtrl::CAutoTimerCallback
    {
    public:
        explicit DrawingPass(Editor& editor) : m_editor(editor) {}
        void ATC_Tick() override { m_editor.TickDrawingPass(); }

    private:
        Editor& m_editor;
    };

    Editor(SynthBase* instrument, RootControl* root);
    static RootControl* MakeRoot();
    void TickDrawingPass();
    // "DeveloperRainbowMode" and "DeveloperNoConsolidate" into the root.
    void ReadDeveloperOptions();
    void RestartRateClock();
    double RateSeconds() const;
    // Connect, and a note in the log when the root skin lacks the control.
    template <class T>
    T* ConnectControl(VCtrl::Ctrl* parent, const char* name, VCtrl::ICtrlListener* listener, const char* method,
                      bool required);
    Kriel* GetKriel() const;

    SynthBase* m_pInstrument = nullptr;
    VCtrl::CtrlPanel* m_pMainPanel = nullptr;
    TabbedPanel* m_pMainTabs = nullptr;
    TabbedPanel* m_pGlobalTabs = nullptr;
    PresetPicker* m_pPresetPicker = nullptr;
    PresetPicker* m_pKitPicker = nullptr;
    PresetPicker* m_pDrumPicker = nullptr;
    UtilityControlsPanel* m_pUtilityPanel = nullptr;
    Transport* m_pTransport = nullptr;
    EditorEffectChainPanel* m_pEffectChainPanel = nullptr;
    VCtrl::Ctrl* m_pFrameRateLabel = nullptr;
    bool m_bInitialized = false;
    MemoryManager* m_pMemoryManager = nullptr;
    VStopWatch m_rateStopWatch;
    Clock m_rateClock;
    double m_rateRestart = 0.0;
    unsigned m_uTickCounter = 0;
    std::atomic<unsigned> m_uPasses{0};
    bool m_bRegistered = false;
    VString m_contextText;
    VCtrl::Ctrl* m_pContextCtrl = nullptr;
    DrawingPass m_drawingPass{*this};
};
