#pragma once
// The panel at the left of a track row: the engine's name (a click selects
// the engine, a double click selects every step of the row) and the mute
// and solo buttons of the row's track in the current slot, with undo. Model
// changes go to the synth as messages.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CtrlPanel.h"

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
}
class StepPattern;

class EditorPatternTrackControls : public VCtrl::CtrlPanel,
                                   public VCtrl::ICtrlListener,
                                   public EditorDelegateUser,
                                   public IMessageHandler,
                                   public IRedoProvider
{
    V_DECLARE_CLASS(EditorPatternTrackControls)
public:
    static constexpr const char* kSkinFileName = "TrackControls.skin";
    static constexpr const char* kLabelStyleName = "StandardLightLabelRightAlignedBoldStyle";
    enum EControl { e_selectArea = 0, e_mute = 1, e_solo = 2 };

    explicit EditorPatternTrackControls(unsigned trackIndex = 0, VClass* pClass = nullptr);
    ~EditorPatternTrackControls() override;
    static EditorPatternTrackControls* New() { return new EditorPatternTrackControls(0); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void HandleMessage(Message* message) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;

    void LoadSkin();
    void SetTrackIndex(unsigned index);
    unsigned GetTrackIndex() const { return m_trackIndex; }
    void UpdateTrackName();
    void DoUpdate();
    // Records the flag the button is about to change.
    void StartUndo(VCtrl::Ctrl* control);

    VCtrl::CtrlLabel* GetSelectArea() const { return m_pSelectArea; }
    VCtrl::CtrlButton* GetMuteButton() const { return m_pMuteButton; }
    VCtrl::CtrlButton* GetSoloButton() const { return m_pSoloButton; }

private:
    const StepPattern* RowPattern();
    void Post(MessageType::EMessageType type, int pattern, int track, const SValue& v0 = SValue(),
              const SValue& v1 = SValue(), const SValue& v2 = SValue());

    VCtrl::CtrlLabel* m_pSelectArea = nullptr;
    VCtrl::CtrlButton* m_pMuteButton = nullptr;
    VCtrl::CtrlButton* m_pSoloButton = nullptr;
    unsigned m_trackIndex;
};
