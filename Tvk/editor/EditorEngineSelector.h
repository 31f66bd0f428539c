/*
 * Declares the engine selector panel and the constants that tie it to its skin. Clicks and menu
 * choices come in through ControlEvent and CommandEvent, and the Do methods turn them into
 * clipboard work or messages to the synth. HandleMessage and ATC_Tick bring state back the other
 * way, to the button group and the meters. The engine index is passed along as an argument
 * throughout, so the panel stores no selection of its own.
 */
#pragma once
// The strip of the eight drum-engine buttons with a meter beside each: a
// click makes the engine current and auditions it, a right click cuts,
// copies, pastes or resets it through the instrument's clipboard. The
// pressed button follows the current engine however it changes.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"

namespace VCtrl {
class CtrlButtonGroup;
class CtrlLevelStrip;
}

class EditorEngineSelector : public VCtrl::CtrlPanel,
                             public VCtrl::ICtrlListener,
                             public VFoundation::ICmdListener,
                             public IMessageHandler,
                             public EditorDelegateUser,
                             public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(EditorEngineSelector)
public:
    static constexpr const char* kSkinSection = "Engines";
    static constexpr const char* kSkinFileName = "EngineSelector.skin";
    // Sizes the meter array and bounds the loops that bind and refresh it.
    static constexpr int kNumberOfEngines = 8;
    static constexpr const char* kCopyFailedAlert = "Failed to copy the engine, because there is no free capacity "
                                                    "in the clipboard - Is someone else writing to the same location?";
    // The values double as indices into the menu's item texts in DoShowMenu, so they must stay
    // contiguous from 0 and in the same order.
    enum ECommand
    {
        e_cut = 0,
        e_copy = 1,
        e_paste = 2,
        e_reset = 3,
    };

    EditorEngineSelector();
    ~EditorEngineSelector() override;
    static EditorEngineSelector* New() { return new EditorEngineSelector(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;
    void ATC_Tick() override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;

    void LoadSkin();
    void DoShowMenu(int engine);
    void DoCopyEngine(bool cut, int engine);
    void DoPasteEngine(int engine);
    void DoResetEngine(int engine);

    VCtrl::CtrlButtonGroup* GetButtonGroup() const { return m_pButtonGroup; }
    // Null has two meanings here: an index outside 0 to 7, or a meter that was not bound from the
    // skin.
    VCtrl::CtrlLevelStrip* GetMeter(int engine) const
    {
        return engine >= 0 && engine < kNumberOfEngines ? m_pMeters[engine] : nullptr;
    }

private:
    void Send(MessageType::EMessageType type, int engine);

    // Zeroed at construction, so GetMeter returns null rather than garbage for a meter not yet
    // bound.
    VCtrl::CtrlLevelStrip* m_pMeters[kNumberOfEngines] = {};
    VCtrl::CtrlButtonGroup* m_pButtonGroup = nullptr;
};
