#pragma once
// The master controls beside the engine selector: the master level meters,
// the song tempo (dragged, typed or tapped), the MIDI activity light, which
// also warns when the audio engine stops processing, and the voice-stolen
// light. The tempo goes to the synth as a message; the synth's tempo
// reports move the box back.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include <ctime>

namespace VCtrl {
class CtrlButton;
class CtrlLevelStrip;
class CtrlStyle;
}
class TapTempoBox;
class TempoBox;

class MasterControlsPanel : public VCtrl::CtrlPanel,
                            public VCtrl::CAutoTimerCallback,
                            public EditorDelegateUser,
                            public IMessageHandler,
                            public VCtrl::ICtrlListener,
                            public IRedoProvider,
                            public ILearnDelegate
{
    V_DECLARE_CLASS(MasterControlsPanel)
public:
    static constexpr const char* kSkinSection = "Global";
    static constexpr const char* kSkinFileName = "MasterControls.skin";
    // Ticks a light stays on after its last trigger.
    static constexpr int kLightTicks = 10;
    // Seconds without an audio block before the MIDI light warns.
    static constexpr double kStalledSeconds = 2.0;

    using WallClock = time_t (*)();

    MasterControlsPanel();
    ~MasterControlsPanel() override;
    static MasterControlsPanel* New() { return new MasterControlsPanel(); }

    void LoadSkin();
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void ATC_Tick() override;
    void HandleMessage(Message* message) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;

    // Ignored while the BPM box holds the mouse.
    void SetTempo(float bpm);
    void SendTempo();

    // The clock the processing warning compares the last block's time with
    // (tests); null restores the system's.
    void SetWallClock(WallClock clock);

    VCtrl::CtrlLevelStrip* GetLeftMeter() const { return m_pLeftMeter; }
    VCtrl::CtrlLevelStrip* GetRightMeter() const { return m_pRightMeter; }
    TempoBox* GetTempoBox() const { return m_pTempoBox; }
    TapTempoBox* GetTapBox() const { return m_pTapBox; }
    VCtrl::CtrlButton* GetMIDILight() const { return m_pMIDILight; }
    VCtrl::CtrlButton* GetVoiceLight() const { return m_pVoiceLight; }
    bool IsProcessingWarningShown() const { return m_bProcessingWarning; }

private:
    void UpdateProcessingWarning();

    VCtrl::CtrlLevelStrip* m_pLeftMeter = nullptr;
    VCtrl::CtrlLevelStrip* m_pRightMeter = nullptr;
    TempoBox* m_pTempoBox = nullptr;
    TapTempoBox* m_pTapBox = nullptr;
    VCtrl::CtrlButton* m_pMIDILight = nullptr;
    VCtrl::CtrlButton* m_pVoiceLight = nullptr;
    int m_liMIDICountdown = 0;
    int m_liVoiceCountdown = 0;
    bool m_bProcessingWarning = false;
    VCtrl::CtrlStyle* m_pNormalStyle = nullptr;
    VCtrl::CtrlStyle* m_pWarningStyle = nullptr;
    WallClock m_wallClock = nullptr;
    bool m_bRegistered = false;
};
