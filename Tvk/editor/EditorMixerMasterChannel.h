#pragma once
// The master channel's mixer strip: its gain fader and output meters. The
// overview page's own form adds a click area that selects the master
// channel there and a selected look.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "editor/ILearningController.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

namespace VCtrl {
class CtrlLevelStrip;
}

class EditorMixerMasterChannel : public VCtrl::CtrlPanel,
                                 public VCtrl::CAutoTimerCallback,
                                 public EditorDelegateUser,
                                 public VCtrl::ICtrlListener,
                                 public IMessageHandler,
                                 public IRedoProvider,
                                 public ILearnDelegate
{
    V_DECLARE_CLASS(EditorMixerMasterChannel)
public:
    static constexpr const char* kSkinSection = "Synth";
    static constexpr const char* kSkinFileName = "MasterMixer.skin";
    enum EControl
    {
        e_gain = 0,
        e_meterLeft = 1,
        e_meterRight = 2,
    };

    // Null means this class's own record.
    explicit EditorMixerMasterChannel(VClass* pClass = nullptr);
    ~EditorMixerMasterChannel() override;
    static EditorMixerMasterChannel* New() { return new EditorMixerMasterChannel(); }

    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding) override;
    virtual void LoadSkin();

    void UpdateChannel();
    // The step that sets the gain back to value; not recorded here.
    VObjectRef<UndoObject> GetUndoObject(VCtrl::Ctrl* control, float value);

    VCtrl::Ctrl* GetGainSlider() const { return m_pGainSlider; }
    VCtrl::CtrlLevelStrip* GetLeftMeter() const { return m_pLeftMeter; }
    VCtrl::CtrlLevelStrip* GetRightMeter() const { return m_pRightMeter; }

protected:
    // Loads a strip skin of the section and binds the controls both skins share.
    void LoadStripSkin(const char* fileName);
    // Tells the strip's own listener that it was used, with the modifiers of
    // the event that did it.
    void NotifyListener(const VCtrl::CtrlEvent& event);

    VCtrl::Ctrl* m_pGainSlider = nullptr;
    VCtrl::CtrlLevelStrip* m_pLeftMeter = nullptr;
    VCtrl::CtrlLevelStrip* m_pRightMeter = nullptr;
};

class EasyMasterMixerChannel : public EditorMixerMasterChannel
{
    V_DECLARE_CLASS(EasyMasterMixerChannel)
public:
    static constexpr const char* kEasySkinFileName = "EasyMasterMixer.skin";
    static constexpr const char* kSelectedStyleName = "SelectedDarkAutoPanelStyle";
    static constexpr const char* kStyleName = "DarkAutoPanelStyle";

    EasyMasterMixerChannel();
    ~EasyMasterMixerChannel() override;
    static EasyMasterMixerChannel* New() { return new EasyMasterMixerChannel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void LoadSkin() override;
    void SetSelectionState(bool selected);

    bool IsSelected() const { return m_bSelected; }
    VCtrl::Ctrl* GetClickPanel() const { return m_pClickPanel; }

private:
    VCtrl::Ctrl* m_pClickPanel = nullptr;
    bool m_bSelected = false;
};
