/*
 * Runs the settings dialog. The constructor loads the skin and fills the combo boxes, and Show,
 * which needs m_pKriel, copies the stored options into the controls and opens the dialog.
 * ControlEvent then picks the action by the control that changed, and accepted changes are stored
 * straight away, not on confirmation. Confirming only notifies the synth, if m_bOptionsChanged was
 * set, and closes the dialog. m_undoStages holds the undo count last shown, so that an edit can be
 * compared with it.
 */
#include "editor/OptionsPanel.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "editor/Editor.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "model/Defines.h"
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlTextBox.h"

#include "VMusic/VMIDI.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

V_DEFINE_CLASS(OptionsPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(OptionsPanel)

namespace {

// These titles are also the stored values: ControlEvent writes the selected title and Show selects
// by matching it. Changing one leaves settings stored under the old text without a match.
const char* const kDoubleClickModes[] = {"Reset", "Edit"};

// The class handed to the lookup must be T's own, because the static_cast below checks nothing.
template <class T>
T* ConnectNamed(OptionsPanel& panel, const char* name, VCtrl::ICtrlListener* listener)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, &panel, name, 0, T::TheClass(), listener);
    return static_cast<T*>(found);
}

VString IntText(int value)
{
    // Room for the longest 32-bit value, "-2147483648", which takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return VString(text);
}

} // namespace

OptionsPanel::OptionsPanel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("OptionsPanel")
}

OptionsPanel::~OptionsPanel() = default;

void OptionsPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, "Global", "OptionsPanel.skin", false, false);
    m_pConfirmButton = ConnectNamed<VCtrl::CtrlButton>(*this, "ConfirmButton", this);
    // No listener here, so typing in this box stores nothing; the path changes through the browse
    // and reset buttons.
    m_pDocumentsPathBox = ConnectNamed<VCtrl::CtrlTextBox>(*this, "DocumentsPath", nullptr);
    m_pUndoStagesBox = ConnectNamed<VCtrl::CtrlTextBox>(*this, "UndoStages", this);
    m_pBrowseButton = ConnectNamed<VCtrl::CtrlButton>(*this, "BrowseButton", this);
    m_pResetPathButton = ConnectNamed<VCtrl::CtrlButton>(*this, "ResetPathButton", this);
    m_pMIDIModeGroup = ConnectNamed<VCtrl::CtrlButtonGroup>(*this, "MIDIModeGroup", this);
    m_pMetronomeTypeCombo = ConnectNamed<VCtrl::CtrlComboBox>(*this, "MetroType", this);
    m_pShadingModeCombo = ConnectNamed<VCtrl::CtrlComboBox>(*this, "ShadingMode", this);
    m_pActiveSensingButton = ConnectNamed<VCtrl::CtrlButton>(*this, "ActiveSensingButton", this);
    m_pDoubleClickCombo = ConnectNamed<VCtrl::CtrlComboBox>(*this, "DoubleClick", this);

    if (m_pMIDIModeGroup != nullptr)
        m_pMIDIModeGroup->SetUseChildIDs(true);
    const SColour black = *VColour::Black();
    if (m_pMetronomeTypeCombo != nullptr) {
        // Emptied first, so loading the skin again does not list the sounds twice.
        m_pMetronomeTypeCombo->RemoveAllItems();
        // The sounds are the folders of the metronomes folder; loose files
        // there are not sounds.
        VObjectRef<VFileInfoArray> listing =
            VFileManager::DirectoryContentsAtPath(Paths::GetMetronomesPath(), nullptr, true, false);
        // With no listing the combo stays empty.
        if (listing.Get() != nullptr)
            for (int i = 0; i < listing->Count(); ++i) {
                const VFileInfo* info = listing->ObjectAtIndex(i);
                // Names that begin with a dot, such as hidden folders, are left out as well.
                if (info != nullptr && info->IsDirectory() && info->GetFileName() != nullptr &&
                    info->GetFileName()[0] != '.')
                    m_pMetronomeTypeCombo->AddItem(info->GetFileName(), nullptr, black);
            }
    }
    if (m_pShadingModeCombo != nullptr) {
        m_pShadingModeCombo->RemoveAllItems();
        // Items are added in mode order because ControlEvent casts the selected index straight to
        // a shading mode. Sorting or filtering the list would select the wrong mode.
        for (int mode = 0; mode < EditorPatternEditorPanel::kNumberOfShadingModes; ++mode)
            m_pShadingModeCombo->AddItem(EditorPatternEditorPanel::ConvertShadingModeToString(mode).Buffer(),
                                         nullptr, black);
    }
    if (m_pDoubleClickCombo != nullptr) {
        m_pDoubleClickCombo->RemoveAllItems();
        for (const char* mode : kDoubleClickModes)
            m_pDoubleClickCombo->AddItem(mode, nullptr, black);
    }
    V_GUARD_END("LoadSkin")
}

// Reads a leading whole number and ignores what follows it, limiting the result to the int range.
// " +0042x" gives 42, "-5" gives -5, "abc" and null give 0, and "99999999999" gives INT_MAX.
int OptionsPanel::ParseUndoStages(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    // The cast matters because isdigit is undefined for negative char values, which plain char can
    // hold for accented letters.
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    // Stops before the last digit, so "000" still leaves one "0" to convert.
    while (*text == '0' && std::isdigit(static_cast<unsigned char>(text[1])))
        ++text;
    const char* end = text;
    while (std::isdigit(static_cast<unsigned char>(*end)))
        ++end;
    long long value = 0;
    const auto result = std::from_chars(text, end, value);
    // On overflow from_chars leaves value at 0, so the error code has to be tested as well as the
    // size. Past this line value is at most INT_MAX and can be negated without overflow.
    if (result.ec == std::errc::result_out_of_range || value > INT_MAX)
        return negative ? INT_MIN : INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

// Reads everything from the store again on each opening, so changes made elsewhere show up.
// Without m_pKriel nothing is filled or opened.
void OptionsPanel::Show()
{
    V_GUARD_BEGIN
    if (m_pKriel == nullptr)
        return;
    // From here on the flag covers only changes made during this opening of the dialog.
    m_bOptionsChanged = false;
    using namespace OptionKeys;
    ShowDocumentsPath(Options::ReadString(VString(kOptionKeyLocalPath), Paths::GetUserLocalDocumentsPath()));
    // ReadInteger stores its default when the key holds no number, so merely opening the dialog
    // can write 1 here.
    if (m_pMIDIModeGroup != nullptr)
        m_pMIDIModeGroup->SetValue(Options::ReadInteger(VString(kOptionKeyMIDINumbering), 1));
    if (m_pMetronomeTypeCombo != nullptr)
        m_pMetronomeTypeCombo->SetCurrentSelectionMatchingText(
            Options::ReadString(VString(kOptionKeyMetronomeSounds), VString("Default")));
    // Set without notification, because an event would reach ControlEvent, store the value again
    // and mark the options as changed.
    if (m_pActiveSensingButton != nullptr)
        m_pActiveSensingButton->SetValueAndDontSendNotification(
            Options::ReadBoolean(VString(kOptionKeySendActiveSensing), false));
    if (m_pShadingModeCombo != nullptr)
        m_pShadingModeCombo->SetCurrentSelectionMatchingText(
            Options::ReadString(VString(kOptionKeyPatternEditorShadingMode), VString("Fixed")));
    if (m_pDoubleClickCombo != nullptr)
        m_pDoubleClickCombo->SetCurrentSelectionMatchingText(
            Options::ReadString(VString(kOptionKeyDoubleClickMode), VString("Reset")));
    // A stored count below the minimum is shown as the minimum, but the store is not corrected
    // here.
    m_undoStages = std::max(Options::ReadInteger(VString(kOptionKeyMaxUndoSteps), kMinimumUndoStages),
                            kMinimumUndoStages);
    // m_undoStages is already set, so if the box reports this text as a change, DoUndoStages finds
    // the same count and returns.
    if (m_pUndoStagesBox != nullptr)
        m_pUndoStagesBox->SetText(IntText(m_undoStages).Buffer());
    if (Editor* editor = m_pKriel->GetProductEditor())
        editor->AddDialogControl(this, VString(kTitle), true);
    V_GUARD_END("Show")
}

void OptionsPanel::ShowDocumentsPath(const VString& path)
{
    if (m_pDocumentsPathBox == nullptr)
        return;
    m_pDocumentsPathBox->SetText(path.Buffer());
    m_pDocumentsPathBox->Invalidate();
}

void OptionsPanel::TellChangesApplyAtNextStart()
{
    VApplication::AlertBox("Changes will be applied the next time you start %s", Defines::kName);
}

void OptionsPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    using namespace OptionKeys;
    VCtrl::Ctrl* source = event->GetSource();
    // The source was checked for null above, so a control the skin did not provide cannot match
    // any of these comparisons.
    if (source == m_pConfirmButton) {
        DoConfirm();
    } else if (source == m_pBrowseButton) {
        DoBrowse();
    } else if (source == m_pResetPathButton) {
        DoResetPath();
    } else if (source == m_pMIDIModeGroup) {
        const int numbering = m_pMIDIModeGroup->IntValue();
        // Only numbers within the enum's range reach the converter, where they take effect at
        // once; the number is stored either way.
        if (numbering >= eMIDIKeyNamingOctaveZero && numbering <= eMIDIKeyNamingOctaveMinusOne)
            VMIDIConvert::SetKeyNamingMode(static_cast<eMIDIKeyNamingMode>(numbering));
        Options::WriteInteger(VString(kOptionKeyMIDINumbering), numbering);
        TellChangesApplyAtNextStart();
    } else if (source == m_pUndoStagesBox) {
        DoUndoStages();
    } else if (source == m_pMetronomeTypeCombo) {
        // Only the titles the combo was filled with, the sound folders found.
        if (const char* title = m_pMetronomeTypeCombo->GetTitleOfSelectedItem()) {
            Options::WriteString(VString(kOptionKeyMetronomeSounds), VString(title));
            TellChangesApplyAtNextStart();
        }
    } else if (source == m_pShadingModeCombo) {
        const int mode = m_pShadingModeCombo->GetIndexOfSelectedItem();
        const char* title = m_pShadingModeCombo->GetTitleOfSelectedItem();
        // The index must be a valid mode before the cast below, and the title must exist because
        // the setting is stored as text.
        if (title == nullptr || mode < 0 || mode >= EditorPatternEditorPanel::kNumberOfShadingModes)
            return;
        Options::WriteString(VString(kOptionKeyPatternEditorShadingMode), VString(title));
        EditorPatternEditorPanel::SetShadingMode(static_cast<EditorPatternEditorPanel::EPatternEditorShadingMode>(mode));
        // Every grid draws with the mode at its next redraw.
        if (m_pKriel != nullptr)
            if (Editor* editor = m_pKriel->GetProductEditor())
                if (VCtrl::Ctrl* main = editor->GetMainPanel())
                    main->Invalidate();
    } else if (source == m_pActiveSensingButton) {
        Options::WriteBoolean(VString(kOptionKeySendActiveSensing), m_pActiveSensingButton->BoolValue());
        // The value is stored already; the flag makes DoConfirm pass it on to the synth.
        m_bOptionsChanged = true;
    } else if (source == m_pDoubleClickCombo) {
        if (const char* title = m_pDoubleClickCombo->GetTitleOfSelectedItem()) {
            Options::WriteString(VString(kOptionKeyDoubleClickMode), VString(title));
            m_bOptionsChanged = true;
        }
    }
    V_GUARD_END("ControlEvent")
}

// The flag is not cleared here, as Show does that at the next opening. Without a message port the
// synth is not told, but the dialog still closes.
void OptionsPanel::DoConfirm()
{
    if (m_pKriel == nullptr)
        return;
    if (m_bOptionsChanged)
        if (MessagePort* port = m_pKriel->GetMessagePort())
            Options::PostOptionsChangedToSynth(*port);
    if (Editor* editor = m_pKriel->GetProductEditor())
        editor->RemoveDialogControl();
}

void OptionsPanel::DoBrowse()
{
    char title[256];
    std::snprintf(title, sizeof(title), "Please choose a new %s documents folder", Defines::kName);
    VString chosen;
    // A cancelled dialog or an empty choice leaves the stored path and the box as they were.
    if (!VApplication::FileDialog::RunChooseDirectoryDialog(VString(title), Paths::GetUserLocalDocumentsPath(),
                                                            VString(title), chosen, false, nullptr) ||
        chosen.IsEmpty())
        return;
    Options::WriteString(VString(OptionKeys::kOptionKeyLocalPath), chosen);
    TellChangesApplyAtNextStart();
    // The box shows the new stored folder from now on, although the user has just been told it
    // applies at the next start.
    ShowDocumentsPath(chosen);
}

void OptionsPanel::DoResetPath()
{
    const VString folder = Paths::GetDefaultKrielUserDocumentsFolder();
    char question[2048];
    // A very long path is cut short in the question only; the full folder is what gets stored.
    std::snprintf(question, sizeof(question), "Are you sure you want to reset the Documents path to %s?",
                  folder.Buffer());
    // DialogYesNo answers 0 for yes, so any other result cancels the reset.
    if (VApplication::DialogYesNo(question) != 0)
        return;
    // The default folder is written out as a path and the key is kept, so later reads return this
    // text and not their own default.
    Options::WriteString(VString(OptionKeys::kOptionKeyLocalPath), folder);
    TellChangesApplyAtNextStart();
    ShowDocumentsPath(folder);
}

// Runs for each change of the undo box. The typed count is corrected if needed, shown again and
// stored.
void OptionsPanel::DoUndoStages()
{
    // Raised to the minimum as in Show, so both compare counts in the same form.
    const int stored =
        std::max(Options::ReadInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), kMinimumUndoStages),
                 kMinimumUndoStages);
    int stages = ParseUndoStages(m_pUndoStagesBox->GetText().Buffer());
    // Nothing to do when the number equals the one last shown or the one in the store; this also
    // skips the question about large counts.
    if (stages == m_undoStages || stages == stored)
        return;
    if (stages < kMinimumUndoStages) {
        VApplication::AlertBox("You must have a minimum of %d undo stages", kMinimumUndoStages);
        stages = kMinimumUndoStages;
    } else if (stages > kLargeUndoStages &&
               VApplication::DialogYesNo("Are you sure you want this many undo stages? This can dramatically "
                                         "increase memory usage!") != 0) {
        // Declining falls back to the minimum, not to the count that was set before.
        stages = kMinimumUndoStages;
    }
    // Kept so the restart notice appears only for a real change: with the minimum already set,
    // typing a lower number corrects the box and stores the minimum again, but gives no notice.
    const int old = m_undoStages;
    m_undoStages = stages;
    // Writes the accepted number back, so text such as "+0042x" turns into "42". m_undoStages is
    // updated first, so a change reported by this call would be ignored.
    m_pUndoStagesBox->SetText(IntText(stages).Buffer());
    m_pUndoStagesBox->Invalidate();
    Options::WriteInteger(VString(OptionKeys::kOptionKeyMaxUndoSteps), stages);
    if (stages != old)
        TellChangesApplyAtNextStart();
}
