#pragma once
// The preferences dialog: the documents folder, the note numbering, the
// number of undo stages, the metronome sound, MIDI active sensing, the
// pattern grid's shading and what a double click on a value control does.
// Each change is stored at once; confirming tells the synth about the
// options it follows. Owned by the utility panel.

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VString.h"

class Kriel;

namespace VCtrl {
class CtrlButton;
class CtrlButtonGroup;
class CtrlComboBox;
class CtrlTextBox;
} // namespace VCtrl

class OptionsPanel : public VCtrl::CtrlPanel, public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(OptionsPanel)
public:
    static constexpr int kMinimumUndoStages = 20;
    // Above this the user is asked whether the memory may be spent.
    static constexpr int kLargeUndoStages = 50;
    static constexpr const char* kTitle = "Brontel Preferences";

    OptionsPanel();
    ~OptionsPanel() override;
    static OptionsPanel* New() { return new OptionsPanel(); }

    void ControlEvent(VCtrl::CtrlEvent* event) override;

    void LoadSkin();
    void SetKriel(Kriel* kriel) { m_pKriel = kriel; }
    // Fills the controls from the stored options and opens the dialog.
    void Show();

    // The undo stages typed: a decimal integer with optional sign after
    // leading blanks, 0 for no number; numbers beyond an int are held at its
    // ends, never wrapped.
    static int ParseUndoStages(const char* text);

    bool HaveOptionsChanged() const { return m_bOptionsChanged; }
    VCtrl::CtrlButton* GetConfirmButton() const { return m_pConfirmButton; }
    VCtrl::CtrlButton* GetActiveSensingButton() const { return m_pActiveSensingButton; }
    VCtrl::CtrlButtonGroup* GetMIDIModeGroup() const { return m_pMIDIModeGroup; }
    VCtrl::CtrlTextBox* GetDocumentsPathBox() const { return m_pDocumentsPathBox; }
    VCtrl::CtrlTextBox* GetUndoStagesBox() const { return m_pUndoStagesBox; }
    VCtrl::CtrlButton* GetBrowseButton() const { return m_pBrowseButton; }
    VCtrl::CtrlButton* GetResetPathButton() const { return m_pResetPathButton; }
    VCtrl::CtrlComboBox* GetMetronomeTypeCombo() const { return m_pMetronomeTypeCombo; }
    VCtrl::CtrlComboBox* GetShadingModeCombo() const { return m_pShadingModeCombo; }
    VCtrl::CtrlComboBox* GetDoubleClickCombo() const { return m_pDoubleClickCombo; }

private:
    void DoConfirm();
    void DoBrowse();
    void DoResetPath();
    void DoUndoStages();
    void ShowDocumentsPath(const VString& path);
    static void TellChangesApplyAtNextStart();

    Kriel* m_pKriel = nullptr;
    VCtrl::CtrlButton* m_pConfirmButton = nullptr;
    bool m_bOptionsChanged = false;
    int m_undoStages = kMinimumUndoStages;
    VCtrl::CtrlButton* m_pActiveSensingButton = nullptr;
    VCtrl::CtrlButtonGroup* m_pMIDIModeGroup = nullptr;
    VCtrl::CtrlTextBox* m_pDocumentsPathBox = nullptr;
    VCtrl::CtrlTextBox* m_pUndoStagesBox = nullptr;
    VCtrl::CtrlButton* m_pBrowseButton = nullptr;
    VCtrl::CtrlButton* m_pResetPathButton = nullptr;
    VCtrl::CtrlComboBox* m_pMetronomeTypeCombo = nullptr;
    VCtrl::CtrlComboBox* m_pShadingModeCombo = nullptr;
    VCtrl::CtrlComboBox* m_pDoubleClickCombo = nullptr;
};
