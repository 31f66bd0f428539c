#pragma once
// The utility menu of the main page: one button that opens the menu of the
// about box, the preferences, resetting the instrument, the default preset
// and the help pages. Owns the about and options panels and shows them as
// dialogs; opens the preferences on the shortcut's message and rests its
// button while MIDI learn is on.

#include "core/MessagePort.h"
#include "editor/DocumentOpener.h"
#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

class AboutPanel;
class IEditorDelegate;
class ISerializationDelegate;
class Kriel;
class OptionsPanel;

namespace VCtrl {
class CtrlButton;
}

class UtilityControlsPanel : public VCtrl::CtrlPanel,
                             public EditorDelegateUser,
                             public VCtrl::ICtrlListener,
                             public VFoundation::ICmdListener,
                             public IMessageHandler
{
    V_DECLARE_CLASS(UtilityControlsPanel)
public:
    enum ECommand
    {
        e_commandAbout = 0,
        e_commandPreferences = 1,
        e_commandShowManual = 2,
        e_commandCredits = 3,
        e_commandShortcuts = 4,
        e_commandQuickStart = 5,
        e_commandFolders = 6,
        e_commandReset = 7,
        e_commandDeveloperConsole = 8,
        e_commandSaveDefaultPreset = 9,
        e_commandClearDefaultPreset = 10,
    };
    // The folders page's name in the user's temporary folder.
    static constexpr const char* kFoldersPageName = "Folders.html";

    UtilityControlsPanel();
    ~UtilityControlsPanel() override;
    static UtilityControlsPanel* New() { return new UtilityControlsPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;
    void CommandEvent(VFoundation::CmdEvent* event) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;

    void LoadSkin();
    void SetKriel(Kriel* kriel);
    // The delegate the default preset is saved through.
    void SetEditorDelegate(IEditorDelegate* delegate) { m_pEditorDelegate = delegate; }

    void ShowKrielMenu();
    void DoResetKriel();
    void DoSavePresetAsDefault();
    void DoClearDefaultPreset();
    // The whole state to the path with the samples inside; says so when
    // that fails.
    static bool SaveDefaultPreset(ISerializationDelegate& delegate, const VString& path);
    void DoOpenManual();
    // Opens the page of the factory root's "Documentation" folder; an
    // alert says when it could not be opened.
    bool OpenDocumentationPage(const char* fileName);
    // Writes the page of the user's folders into the temporary folder and
    // opens it.
    bool OpenFoldersPage();
    // The page of the user's folders, as written; false when it could not be.
    static bool WriteFoldersPage(const VString& path);

    VCtrl::CtrlButton* GetKrielButton() const { return m_pKrielButton; }
    AboutPanel* GetAboutPanel() const { return m_aboutPanel.Get(); }
    OptionsPanel* GetOptionsPanel() const { return m_optionsPanel.Get(); }

private:
    Kriel* m_pKriel = nullptr;
    IEditorDelegate* m_pEditorDelegate = nullptr;
    VCtrl::CtrlButton* m_pKrielButton = nullptr;
    VObjectRef<AboutPanel> m_aboutPanel;
    VObjectRef<OptionsPanel> m_optionsPanel;
    DocumentOpener m_opener;
};
