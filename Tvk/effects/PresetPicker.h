#pragma once
// The editor's compact document browser: a name button showing the current
// document (a click opens the menu of every document of its kind), a
// previous and a next arrow that step through the current document's
// category, and the open and save dialogs. One picker handles one kind of
// the preset database: whole-state presets, kits or drums; loads and saves
// go through the instrument's allocation manager.
//
// The name follows what is loaded, after every update that may change it: a
// drum picker shows the drum document its engine was loaded from, or the
// drum's own name when none was; a preset or kit picker the document that
// the allocation manager says the loaded state comes from.
//
// The dialogs are requests with a continuation: from a click they open at
// once, from message handling inside a GUI timer pass they open once the
// pass has ended; the picker acts on the answer only while it lives.
//
// The process-wide preset database is made when the class starts up with
// the libraries and deleted by its class shut-down.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/PresetDatabase.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VString.h"

#include <memory>

namespace VCtrl {
class CtrlButton;
}

class PresetPicker : public VCtrl::CtrlPanel,
                     public VCtrl::ICtrlListener,
                     public VFoundation::ICmdListener,
                     public EditorDelegateUser,
                     public IMessageHandler
{
    V_DECLARE_CLASS(PresetPicker)
public:
    // Null outside the library's start-up and shut-down.
    static PresetDatabase* ms_presetDatabase;

    // The arrows' size; the name button starts this far in.
    static constexpr int kArrowWidth = 9;
    static constexpr int kArrowHeight = 11;
    static constexpr int kNameLeft = 20;
    static constexpr const char* kDefaultName = "Default";
    // The display name that selects the light styles.
    static constexpr const char* kLightDisplayName = "Light";

    PresetPicker();
    ~PresetPicker() override;
    static PresetPicker* New() { return new PresetPicker(); }

    // Lays the buttons out: the arrows at the left, centred vertically, the
    // name button filling the rest.
    using CtrlPanel::SetRect;
    void SetRect(const SRect& rect) override;
    // The picker and its three buttons.
    void SetEnabled(bool enabled) override;
    // The control's own keys; the display name "Light" then selects the
    // light styles of the three buttons.
    using CtrlPanel::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;

    // The buttons' value changes: step back, step forward, open the menu.
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    // The menu's commands: 0 loads the path the item carries, 1 to 6 save
    // or load a preset, kit or drum; nothing without a delegate.
    void CommandEvent(CmdEvent* event) override;

    // Stores the delegate and follows the updates its port sends the editor.
    void SetDelegate(IEditorDelegate* delegate) override;
    // Loads, pastes, resets, undo and redo: the name shows what is loaded.
    void HandleMessage(Message* message) override;
    void ShowLoaded();

    // The open and save dialogs of the picker's own kind.
    void StartLoadRequest();
    void StartSaveRequest();

    // Loads the document; on success the picker shows it (and records a
    // drum for its engine). A missing file is reported and nothing changes.
    void DoLoadFileOnPath(const VString& path);
    // Saves the live state as the document, and shows it on success.
    void DoSaveFileToPath(const VString& path);
    void DoLoadItem(PresetDatabase::EPresetDatabaseType kind);
    void DoSaveItem(PresetDatabase::EPresetDatabaseType kind);
    // Loads the next or previous document of the current one's category,
    // wrapping around at both ends.
    void DoMoveToNextPreset(bool forward);
    // The shared right-click menu, filled with the database's load menu,
    // below the name button.
    void DoShowMenu();

    // Forgets the document (a preset or kit also with the allocation
    // manager): "Default" shows.
    void ResetLastHandledPath();
    // Takes the engine's last loaded drum and shows its name, or without one
    // the name of the drum the engine holds ("Default" without either).
    void UpdateLastHandledPathFromEngine(int engine);

    void SetPresetType(PresetDatabase::EPresetDatabaseType kind) { m_kind = kind; }
    PresetDatabase::EPresetDatabaseType GetPresetType() const { return m_kind; }
    void SetEngineIndex(int engine) { m_engineIndex = engine; }
    int GetEngineIndex() const { return m_engineIndex; }
    const VString& GetLastHandledPath() const { return m_lastHandledPath; }
    VCtrl::CtrlButton* GetNameButton() const { return m_pNameButton; }
    VCtrl::CtrlButton* GetNextButton() const { return m_pNextButton; }
    VCtrl::CtrlButton* GetPrevButton() const { return m_pPrevButton; }

    // The name a save dialog may propose for a document name: path
    // separators and control characters replaced, leading dots removed.
    static VString SafeProposedName(const VString& name);

private:
    // The document's name, or "Default" for none.
    static VString NameOf(const VString& path);
    void ShowName(const VString& path);
    // After a load or save of the path went through.
    void TakeHandledPath(const VString& path);
    // A preset or kit picker's document, as the allocation manager keeps it.
    void RecordDocument(const VString& path);
    // The picker as the continuation of a dialog sees it: null once gone.
    std::weak_ptr<PresetPicker*> Token() const { return m_pAlive; }

    PresetDatabase::EPresetDatabaseType m_kind = PresetDatabase::e_presetTypeDrum;
    int m_engineIndex = -2;
    VString m_lastHandledPath;
    VCtrl::CtrlButton* m_pNameButton = nullptr;
    VCtrl::CtrlButton* m_pNextButton = nullptr;
    VCtrl::CtrlButton* m_pPrevButton = nullptr;
    std::shared_ptr<PresetPicker*> m_pAlive;
};
