/*
 * Shows the instrument's bindings as a sortable table and sends the user's edits to the synth. The
 * panel works on m_bindings, its own copy of the delegate's binding map; the table pulls cells
 * from it through the TableView callbacks, and a row number is an index into it. An edit changes
 * the copy and posts a message with a further copy of that binding. A binding-changed message
 * makes the panel read the map afresh and sort again, so row numbers and references into
 * m_bindings hold only until then. Buttons store options and inform the synth, and a timer selects
 * the row of the last controller moved.
 */
#include "editor/MIDIMapPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/RangeCellSlider.h"
#include "editor/RootControl.h"
#include "effects/ParameterConvertor.h"
#include "model/voice/AHDREnvelope.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/SongInfo.h"

#include "application/VApplication.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS_NAMED(MIDIMapPanel, VCtrl::CtrlPanel, "MIDIMapPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MIDIMapPanel)

using VCtrl::CtrlTableColumn;

namespace {

constexpr const char* kButtonImageFolder = "Images/Buttons";
constexpr const char* kClearQuestion = "Are you sure you want to remove all bindings? This cannot be undone!";

// The sort orders: whether a goes before b.
bool CompareBindingsName(const Binding& a, const Binding& b)
{
    // Compares bytes, so upper case goes before lower case: "Zoom" stands before "attack".
    return std::strcmp(a.GetName().GetString(), b.GetName().GetString()) < 0;
}

// Host parameters come first, then MIDI bindings by channel and controller: Host param 5, Ch 1 CC
// 7, Ch 1 CC 74, Ch 2 CC 1. The minor index counts for MIDI alone, so two host bindings of one
// parameter are equal.
bool CompareBindingsLocale(const Binding& a, const Binding& b)
{
    if (a.IsMIDI() != b.IsMIDI())
        return !a.IsMIDI();
    if (a.GetMajorIndex() != b.GetMajorIndex())
        return a.GetMajorIndex() < b.GetMajorIndex();
    return a.IsMIDI() && a.GetMinorIndex() < b.GetMinorIndex();
}

// Bindings with the same path are ordered by name, which keeps the targets of one path in a
// readable order.
bool CompareBindingsPath(const Binding& a, const Binding& b)
{
    const int order = std::strcmp(a.GetPath().GetString(), b.GetPath().GetString());
    return order != 0 ? order < 0 : CompareBindingsName(a, b);
}

// Orders by the type's displayed name and not by its enum value, so the column reads
// alphabetically; equal types fall back to the name.
bool CompareBindingsType(const Binding& a, const Binding& b)
{
    const int order = std::strcmp(Binding::GetNameOfBindingType(a.GetType()), Binding::GetNameOfBindingType(b.GetType()));
    return order != 0 ? order < 0 : CompareBindingsName(a, b);
}

// Every pair equal: the rows keep their order.
bool CompareBindingsRange(const Binding&, const Binding&)
{
    // False for every pair is a valid ordering for std::stable_sort; true would claim that each
    // row goes before the other and break the sort's rules.
    return false;
}

void SetButtonValue(VCtrl::CtrlButton* button, bool value)
{
    if (button == nullptr)
        return;
    button->SetValue(value);
    button->Invalidate();
}

template <class T>
T* ConnectRequired(VCtrl::Ctrl* parent, const char* name, VCtrl::ICtrlListener* listener)
{
    // The same T gives both the class asked for and the cast, so the two cannot drift apart.
    return static_cast<T*>(EditorUtility::ConnectRequired(parent, name, T::TheClass(), listener, "LoadSkin"));
}

} // namespace

MIDIMapPanel::MIDIMapPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set after the registration has returned, so the destructor unregisters only what was
    // registered. A tick that arrives before SetDelegate finds no delegate and returns.
    m_bRegistered = true;
    LoadSkin();
    V_GUARD_END("MIDIMapPanel")
}

MIDIMapPanel::~MIDIMapPanel()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
    EditorUtility::ReleaseSharedRightClickMenu(this);
    // The table holds this panel as data source and delegate. Both pointers are cleared here
    // because the base class is destroyed after this body, and a table still alive then must not
    // call back. The cell editors go first, as the range sliders' caption source also captures the
    // panel.
    if (m_pTable != nullptr) {
        m_pTable->KillColumnEditors();
        m_pTable->SetDataSource(nullptr);
        m_pTable->SetDelegate(nullptr);
    }
}

// The order of the steps matters: the controls are connected first, then the table gets its
// columns, the columns get their editors, and the sort state comes last because it points at a
// column.
void MIDIMapPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    // The images are kept as members because the table receives them from the cell callback as
    // bare pointers.
    EditorUtility::GetImage(m_checkDownImage, VString(kButtonImageFolder), VString("FieldCheckDown.png"));
    EditorUtility::GetImage(m_checkUpImage, VString(kButtonImageFolder), VString("FieldCheckUp.png"));
    EditorUtility::GetImage(m_clearImage, VString(kButtonImageFolder), VString("FieldClearUp.png"));

    VCtrl::Ctrl* found = nullptr;
    // No listener is given: the table talks to the panel through the data source and delegate set
    // below.
    VCtrl::Ctrl::Connect(&found, this, "TableView", 0, VCtrl::CtrlTableView::TheClass(), nullptr);
    m_pTable = static_cast<VCtrl::CtrlTableView*>(found);
    m_pLockButton = ConnectRequired<VCtrl::CtrlButton>(this, "Lock", this);
    m_pClearButton = ConnectRequired<VCtrl::CtrlButton>(this, "Clear", this);
    m_pSendNotesButton = ConnectRequired<VCtrl::CtrlButton>(this, "SendNotesButton", this);
    m_pSendCCButton = ConnectRequired<VCtrl::CtrlButton>(this, "SendCCButton", this);
    m_pSelectButton = ConnectRequired<VCtrl::CtrlButton>(this, "Select", this);

    if (m_pLockButton != nullptr) {
        // Restores the button from the stored option, unlocked by default. No lock message is sent
        // to the synth from here; ControlEvent does that when the user changes the button.
        m_pLockButton->SetValue(Options::ReadBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), false));
        m_pLockButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    }
    if (m_pClearButton != nullptr)
        m_pClearButton->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    if (m_pSendNotesButton != nullptr)
        m_pSendNotesButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    if (m_pSendCCButton != nullptr) {
        m_pSendCCButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
        // The user cannot change this button, yet its value still counts: ReadSendOptions sets it,
        // and ControlEvent sends it along when the notes button changes.
        m_pSendCCButton->SetUserEnableState(false);
    }
    if (m_pSelectButton != nullptr) {
        m_pSelectButton->SetValue(Options::ReadBoolean(VString(OptionKeys::kOptionKeySelectMIDIBinding), true));
        m_pSelectButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    }

    // Everything below works on the table, so a skin without one ends the set-up here. The buttons
    // above stay connected, and the later methods test m_pTable for null.
    if (m_pTable == nullptr) {
        VLog::Trace("%s, missing control %s\n", "LoadSkin", "TableView");
        return;
    }
    m_pTable->SetDataSource(this);
    m_pTable->SetDelegate(this);
    m_pTable->m_rowHeight = kRowHeight;
    if (VCtrl::CtrlSlider* bar = m_pTable->GetMutableVSlider())
        bar->SetStyle(VCtrl::CtrlStyle::FindStyleWithName("VerticalScrollbarStyle"));
    if (VCtrl::CtrlSlider* bar = m_pTable->GetMutableHSlider())
        bar->SetStyle(VCtrl::CtrlStyle::FindStyleWithName("HorizontalScrollbarStyle"));

    // Each column is stored under its enum value, which ColumnIndex turns a column pointer back
    // into. The numbers are the narrowest and the widest width; CLEAR and FOCUS have 40 for both
    // and so keep one size.
    m_pColumns[e_columnClear] = AddTableColumn("CLEAR", 40, 40, CtrlTableColumn::kTextAlignCentre);
    m_pColumns[e_columnSource] = AddTableColumn("SOURCE", 80, 180, CtrlTableColumn::kTextAlignLeft);
    m_pColumns[e_columnPath] = AddTableColumn("PATH", 120, 180, CtrlTableColumn::kTextAlignLeft);
    m_pColumns[e_columnName] = AddTableColumn("NAME", 80, 180, CtrlTableColumn::kTextAlignLeft);
    m_pColumns[e_columnMin] = AddTableColumn("MIN", 40, 180, CtrlTableColumn::kTextAlignCentre);
    m_pColumns[e_columnMax] = AddTableColumn("MAX", 40, 180, CtrlTableColumn::kTextAlignCentre);
    m_pColumns[e_columnType] = AddTableColumn("TYPE", 80, 120, CtrlTableColumn::kTextAlignCentre);
    m_pColumns[e_columnFocus] = AddTableColumn("FOCUS", 40, 40, CtrlTableColumn::kTextAlignCentre);
    // Flipped before the fitting below, which adds up the column widths as they stand at that
    // moment.
    for (int column : {e_columnMin, e_columnMax, e_columnType})
        m_pTable->InvertColumnSizeState(m_pColumns[column]);
    FitTextColumnsToTable();

    // The cells' editors: the columns keep them, the panel the two sliders.
    VObjectRef<VCtrl::CtrlButton> clear(
        new VCtrl::CtrlButton(VCtrl::CtrlStyle::FindStyleWithName("TableFieldEditorClearButtonStyle")), true);
    clear->SetRect(SRect(0, 0, 14, 14));
    // Both sliders stay members because HandleMessage compares them with the modal control to
    // recognise a range drag.
    m_minSlider = RangeSlider(e_columnMin);
    m_maxSlider = RangeSlider(e_columnMax);
    VCtrl::CtrlStyle* comboStyle = VCtrl::CtrlStyle::FindStyleWithName("TableFieldEditorComboBoxStyle");
    // The style found by name is cast only after its class is checked; a missing style or one of
    // another kind becomes a null style.
    VObjectRef<VCtrl::CtrlComboBox> combo(
        new VCtrl::CtrlComboBox(comboStyle != nullptr && comboStyle->IsKindOfClass(VCtrl::CtrlTextBoxStyle::TheClass())
                                    ? static_cast<VCtrl::CtrlTextBoxStyle*>(comboStyle)
                                    : nullptr),
        true);
    // Items are added in enum order, so the index of the selected item is the binding type itself.
    // TableView_SetObjectValueForTableColumnAndRow casts it straight back and relies on this.
    for (int type = 0; type < Binding::kNumberOfBindingTypes; ++type)
        combo->AddItem(Binding::GetNameOfBindingType(static_cast<Binding::EBindingType>(type)), nullptr,
                       SColour(0, 0, 0, 255));
    VObjectRef<VCtrl::CtrlButton> check(
        new VCtrl::CtrlButton(VCtrl::CtrlStyle::FindStyleWithName("TableFieldEditorCheckButtonStyle")), true);

    // Pairs a column with the control that edits its cells. The flag untilRelease is set for the
    // two range sliders, whose changes are sent when the edit is finished; the other three send on
    // a call that is not yet finished.
    struct Editor
    {
        int column;
        VCtrl::Ctrl* control;
        bool untilRelease;
    };
    const Editor editors[] = {
        {e_columnClear, clear.Get(), false},         {e_columnMin, m_minSlider.Get(), true},
        {e_columnMax, m_maxSlider.Get(), true},      {e_columnType, combo.Get(), false},
        {e_columnFocus, check.Get(), false},
    };
    // SOURCE, PATH and NAME are absent from the list, so they get no editor;
    // TableView_ShouldEditTableColumnRow refuses them as well.
    for (const Editor& editor : editors) {
        m_pColumns[editor.column]->SetEditable(true);
        m_pColumns[editor.column]->SetEditCtrl(editor.control, editor.untilRelease);
    }

    // The sort state lives in these two members. ResortBindings reads them for the rows and
    // ShowSortInHeader copies them to the table for the arrow, so a change needs both calls to
    // show.
    m_pSortColumn = m_pColumns[e_columnPath];
    m_bAscending = true;
    ShowSortInHeader();
    V_GUARD_END("LoadSkin")
}

// Creates a column and hands it to the table. The returned pointer is not owned: the local
// reference ends here and the table's own keeps the column alive. Needs m_pTable, which LoadSkin
// has tested before the first call.
CtrlTableColumn* MIDIMapPanel::AddTableColumn(const char* title, int minWidth, int maxWidth, int alignment)
{
    V_GUARD_BEGIN
    VObjectRef<CtrlTableColumn> column(new CtrlTableColumn(), true);
    column->CreateColumnHeaderWithTitle(title);
    column->SetMaxWidth(maxWidth);
    column->SetMinWidth(minWidth);
    column->SetTextAlignment(static_cast<CtrlTableColumn::eTextAlign>(alignment));
    m_pTable->AddTableColumn(column.Get());
    return column.Get();
    V_GUARD_END("AddTableColumn")
    return nullptr;
}

// Builds the slider that edits MIN or MAX. Its caption is the text the cell itself would show, so
// the formatting rules stay in one place. The caption source captures the panel, so the slider
// must not ask for it after the panel is gone.
VObjectRef<VCtrl::CtrlSlider> MIDIMapPanel::RangeSlider(int column)
{
    VObjectRef<RangeCellSlider> slider(
        new RangeCellSlider(VCtrl::CtrlStyle::FindStyleWithName("TableFieldEditorHistogramStyle")), true);
    if (const VCtrl::CtrlStyle* style = m_pTable->GetStyle()) {
        // The column text colour exists only in the table view style, so the class is checked
        // before the cast; other styles get white text.
        const auto* table = style->IsKindOfClass(VCtrl::CtrlTableViewStyle::TheClass())
                                ? static_cast<const VCtrl::CtrlTableViewStyle*>(style)
                                : nullptr;
        slider->SetCaptionLook(style->GetFont(), table != nullptr ? table->m_colColumnText : SColour(255, 255, 255, 255));
    }
    // The cell's own text for the row being edited, which follows the drag.
    slider->SetCaptionSource([this, column]() {
        // Asks for the selected row, which is the one being edited. The drag writes each step into
        // m_bindings, so the text follows it.
        const VObject* value =
            TableView_ObjectValueForTableColumnAndRow(m_pTable, m_pColumns[column], m_pTable->GetSelectedRow());
        // The cell text sits in the shared m_text, so the caption is returned as a string of its
        // own.
        return value != nullptr && value->IsKindOfClass(VString::TheClass()) ? *static_cast<const VString*>(value)
                                                                             : VString("");
    });
    // Made without the second argument, unlike the reference that took over the new slider: this
    // one adds its own share, which keeps the slider alive once the local reference ends.
    return VObjectRef<VCtrl::CtrlSlider>(slider.Get());
}

// Shrinks SOURCE, PATH and NAME so that the columns fit beside the scroll bar. The other columns
// count towards the total but keep their width, and columns that already fit are not widened.
void MIDIMapPanel::FitTextColumnsToTable()
{
    V_GUARD_BEGIN
    // Every column starts on the page beside the vertical scroll bar: the
    // text columns give up their room above their narrowest, each in
    // proportion to what it has.
    VCtrl::CtrlScrollView* view = m_pTable->GetScrollView();
    if (view == nullptr)
        return;
    const int room = view->Width() - view->GetMinSliderDim();
    int total = 0;
    for (CtrlTableColumn* column : m_pColumns)
        total += column->Width();
    // Slack is what the three text columns can give before they reach their narrowest width. At
    // 180 wide each, with limits of 80, 120 and 80, it is 100 + 60 + 100 = 260.
    int slack = 0;
    const int text[] = {e_columnSource, e_columnPath, e_columnName};
    for (int index : text)
        slack += m_pColumns[index]->Width() - m_pColumns[index]->MinWidth();
    const int excess = total - room;
    // Leaves when the columns fit already, and also when nothing can be given up, which keeps the
    // division below from dividing by zero.
    if (excess <= 0 || slack <= 0)
        return;
    for (int index : text) {
        CtrlTableColumn* column = m_pColumns[index];
        const int own = column->Width() - column->MinWidth();
        // Rounded up so that the shares cover the excess. With slack 260 and excess 60, the shares
        // for 100, 60 and 100 are 24, 14 and 24, or 62 in total. Capping the excess at the slack
        // keeps each share within what its column has; a larger excess brings all three to their
        // minimum and leaves the table wider than the page.
        column->SetWidth(column->Width() - (own * std::min(excess, slack) + slack - 1) / slack);
    }
    m_pTable->Update();
    V_GUARD_END("FitTextColumnsToTable")
}

CtrlTableColumn* MIDIMapPanel::GetColumn(int column) const
{
    return column >= 0 && column < e_numberOfColumns ? m_pColumns[column] : nullptr;
}

// Turns a column pointer into its enum value. A null or foreign column gives -1, which matches no
// case in the switches that use it and so ends in their default.
int MIDIMapPanel::ColumnIndex(const CtrlTableColumn* column) const
{
    if (column == nullptr)
        return -1;
    for (int i = 0; i < e_numberOfColumns; ++i)
        if (m_pColumns[i] == column)
            return i;
    return -1;
}

// Copies the sort state to the table's header and does not touch the rows. Without a sort column
// the table is marked as unsorted.
void MIDIMapPanel::ShowSortInHeader()
{
    if (m_pTable == nullptr)
        return;
    m_pTable->m_isSorted = m_pSortColumn != nullptr;
    m_pTable->m_sortColumn = m_pSortColumn;
    m_pTable->m_sortArrowDown = m_bAscending;
    m_pTable->Invalidate();
}

// ---------------------------------------------------------------------------
// The delegate and the copy

void MIDIMapPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    // The copy is filled before the table updates, because the table takes its row count from it.
    ReadBindings();
    if (m_pTable != nullptr)
        m_pTable->Update();
    ReadSendOptions();
    V_GUARD_END("SetDelegate")
}

// Cleared first, so a missing delegate or map leaves an empty table and not the rows of an earlier
// one. Edits then work on this copy and reach the instrument by message.
void MIDIMapPanel::ReadBindings()
{
    m_bindings.clear();
    const BindingMap* map = m_pDelegate != nullptr ? m_pDelegate->GetBindingMap() : nullptr;
    if (map != nullptr)
        map->CopyBindings(m_bindings);
}

void MIDIMapPanel::ReadSendOptions()
{
    // Both start as true, which is what the buttons show without a delegate or when it leaves a
    // value unset.
    bool notes = true;
    bool controllers = true;
    if (m_pDelegate != nullptr)
        m_pDelegate->GetMIDISendOptions(notes, controllers);
    SetButtonValue(m_pSendNotesButton, notes);
    SetButtonValue(m_pSendCCButton, controllers);
}

void MIDIMapPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateAll:
        // A full update refreshes the two send buttons; the rows wait for a binding-changed
        // message.
        ReadSendOptions();
        break;
    case MessageType::e_updateBindingChanged: {
        // A range drag keeps its own copy until the release.
        VCtrl::Ctrl* modal = VCtrl::Ctrl::ModalCtrl();
        // Reading now would replace the half-dragged min or max with the map's value and could put
        // another binding under the slider. The message is dropped and not kept for later; the end
        // of the drag sends the edited binding.
        if (modal != nullptr && (modal == m_minSlider.Get() || modal == m_maxSlider.Get()))
            return;
        // The copy arrives in the map's order, so the chosen sort has to be applied again after
        // each read.
        ReadBindings();
        ResortBindings();
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Sorts the copy by the current column and direction, then updates the table. Call it after
// m_bindings or the sort state has changed.
void MIDIMapPanel::ResortBindings()
{
    V_GUARD_BEGIN
    if (m_pSortColumn == nullptr)
        return;
    bool (*compare)(const Binding&, const Binding&) = nullptr;
    switch (ColumnIndex(m_pSortColumn)) {
    case e_columnSource:
        compare = &CompareBindingsLocale;
        break;
    case e_columnPath:
        compare = &CompareBindingsPath;
        break;
    case e_columnName:
        compare = &CompareBindingsName;
        break;
    case e_columnType:
        compare = &CompareBindingsType;
        break;
    // MIN and MAX end here. CLEAR and FOCUS cannot become the sort column, as the header handler
    // turns them away.
    default:
        compare = &CompareBindingsRange;
        break;
    }
    // Stable, so equal rows keep the order they stand in.
    std::stable_sort(m_bindings.begin(), m_bindings.end(), compare);
    // Reversing after the sort also turns equal rows round: A, B1, B2 with equal Bs becomes B2,
    // B1, A.
    if (!m_bAscending)
        std::reverse(m_bindings.begin(), m_bindings.end());
    if (m_pTable != nullptr)
        m_pTable->Update();
    V_GUARD_END("ResortBindings")
}

// ---------------------------------------------------------------------------
// Cells

int MIDIMapPanel::TableView_NumberOfRowsInTableView(VCtrl::CtrlTableView*)
{
    // Row n is m_bindings[n], with no filter in between.
    return static_cast<int>(m_bindings.size());
}

// Gives the table a cell's content: an image or a text. Texts are returned as a pointer to the
// single member m_text, which the next call overwrites, so a caller must use or copy one before
// asking for another. A row outside the list or an unknown column gives null.
VObject* MIDIMapPanel::TableView_ObjectValueForTableColumnAndRow(VCtrl::CtrlTableView*, CtrlTableColumn* column,
                                                                 int row)
{
    V_GUARD_BEGIN
    if (!IsRow(row))
        return nullptr;
    const Binding& binding = m_bindings[static_cast<size_t>(row)];
    const bool continuous = binding.GetType() == Binding::e_continuous;
    char text[64];
    switch (ColumnIndex(column)) {
    case e_columnClear:
        return m_clearImage.Get();
    case e_columnSource:
        // Channels and host parameters are stored from 0 and shown from 1, while controller
        // numbers are shown as stored. Major 0 with minor 74 reads "Ch 1 CC 74", and host
        // parameter 4 reads "Host param 5".
        if (binding.IsMIDI())
            std::snprintf(text, sizeof(text), "Ch %d CC %d", binding.GetMajorIndex() + 1, binding.GetMinorIndex());
        else
            std::snprintf(text, sizeof(text), "Host param %d", binding.GetMajorIndex() + 1);
        m_text = VString(text);
        return &m_text;
    case e_columnPath:
        m_text = EditorUtility::OneLineText(VString(binding.GetPath().GetString()));
        return &m_text;
    case e_columnName:
        m_text = VString(binding.GetName().GetString());
        return &m_text;
    case e_columnMin:
    case e_columnMax:
        // A range is shown for continuous bindings; the other types get a dash, and
        // TableView_ShouldEditTableColumnRow keeps their range cells from being edited.
        if (!continuous)
            m_text = VString("-");
        else
            SetTempTableTextForBinding(binding,
                                       ColumnIndex(column) == e_columnMin ? binding.GetMin() : binding.GetMax());
        return &m_text;
    case e_columnType:
        m_text = VString(Binding::GetNameOfBindingType(binding.GetType()));
        return &m_text;
    case e_columnFocus:
        // Two separate questions: GetEnterTargetMode decides whether the cell has a check mark at
        // all, and GetTargetMode whether it is ticked.
        if (binding.GetEnterTargetMode())
            return binding.GetTargetMode() ? m_checkDownImage.Get() : m_checkUpImage.Get();
        m_text = VString("-");
        return &m_text;
    default:
        return nullptr;
    }
    V_GUARD_END("TableView_ObjectValueForTableColumnAndRow")
    return nullptr;
}

// Supplies the number behind a MIN or MAX cell for its edit control, where the cell callback
// supplies the text. False means that the cell has no such number: another column, a row outside
// the list or a binding that is not continuous.
bool MIDIMapPanel::TableView_FloatValueForTableColumnAndRowWithEditControl(VCtrl::CtrlTableView*,
                                                                           CtrlTableColumn* column, int row,
                                                                           float& value)
{
    if (!IsRow(row))
        return false;
    const Binding& binding = m_bindings[static_cast<size_t>(row)];
    if (binding.GetType() != Binding::e_continuous)
        return false;
    switch (ColumnIndex(column)) {
    case e_columnMin:
        value = binding.GetMin();
        return true;
    case e_columnMax:
        value = binding.GetMax();
        return true;
    default:
        return false;
    }
}

// Writes v into m_text in the unit of the control it drives. The message type of the binding's
// prototype picks the formatter, and engine parameters are told apart by their id in a second
// switch. The result lives in m_text, so it is subject to the same overwriting as the cell texts.
void MIDIMapPanel::SetTempTableTextForBinding(const Binding& binding, float v)
{
    V_GUARD_BEGIN
    const VString prefix;
    const Message* prototype = binding.GetMessagePrototype();
    // A binding without a prototype gets -1 and ends in the default, a plain number with three
    // decimals.
    const int type = prototype != nullptr ? static_cast<int>(prototype->GetMessageType()) : -1;
    namespace MT = MessageType;
    switch (type) {
    case MT::e_setMetronomeLevel:
    case MT::e_setEngineGain:
    case MT::e_setMasterChannelGain:
        ToolTipDB15Provider::GetToolTipText(prefix, v, m_text);
        return;
    case MT::e_setFXMix:
    case MT::e_setFXLevel:
    case MT::e_setEngineSwingTemplateDepth:
        VCtrl::ToolTipLongPercentageProvider::GetToolTipText(prefix, v, m_text);
        return;
    case MT::e_setEnginePan:
        VCtrl::ToolTipPanProvider::GetToolTipText(prefix, v, m_text);
        return;
    case MT::e_setEngineSourceValue:
    case MT::e_setGlobalLFOShape:
        m_text = ParameterConvertor::ConvertPercentage(v, prefix);
        return;
    case MT::e_setEngineIPTRate:
        m_text = ParameterConvertor::ConvertRepeaterRate(v, prefix);
        return;
    case MT::e_setEngineIPTCount:
        m_text = ParameterConvertor::ConvertRepeaterCount(v, prefix);
        return;
    case MT::e_setGlobalLFOFreq:
        m_text = ParameterConvertor::ConvertLFORate(true, v, prefix);
        return;
    case MT::e_setGlobalLFOPhase:
        m_text = ParameterConvertor::ConvertPhase(v, prefix);
        return;
    case MT::e_setGlobalLFOSync:
        m_text = ParameterConvertor::ConvertSync(v, prefix);
        return;
    case MT::e_setEngineParameter:
        break;
    default: {
        char text[32];
        std::snprintf(text, sizeof(text), "%0.03f", static_cast<double>(v));
        m_text = VString(text);
        return;
    }
    }

    // An engine parameter, by its id in the prototype's value 0.
    const VDSP::SongInfo* song = m_pDelegate != nullptr ? m_pDelegate->GetSongInfo() : nullptr;
    // Used by the noise colour and envelope conversions; 44100 stands in while there is no song
    // info.
    const float rate = song != nullptr ? song->m_sampleRate : 44100.0f;
    // The prototype is not null here: a null one took the default above and returned, and just the
    // engine parameter case breaks out of that switch.
    const int id = prototype->GetValue0().ValueAsInt();
    switch (id) {
    case 0:
        m_text = ParameterConvertor::ConvertOscillatorPitch(v, false, prefix);
        break;
    case 1:
        m_text = ParameterConvertor::ConvertOscillatorFineTune(v, prefix);
        break;
    case 2:
        m_text = ParameterConvertor::ConvertOscillatorPeak(v, prefix);
        break;
    case 3:
        m_text = ParameterConvertor::ConvertOscillatorRolloff(v, prefix);
        break;
    case 5:
        m_text = ParameterConvertor::ConvertOscillatorShape(v, prefix);
        break;
    case 6:
        m_text = ParameterConvertor::ConvertOscillatorTilt(v, prefix);
        break;
    case 8:
        m_text = ParameterConvertor::ConvertOscillatorPWM(v, prefix);
        break;
    case 9:
        m_text = ParameterConvertor::ConvertOscillatorSync(v, prefix);
        break;
    case 10:
        m_text = ParameterConvertor::ConvertOscillatorHarmonicMode(v, prefix);
        break;
    case 11:
    case 12:
    case 14:
    case 30:
        ToolTipDB15Provider::GetToolTipText(prefix, v, m_text);
        break;
    case 13:
        // Maps 0..1 to the steps 1 to 4, rounding to the nearest third: 0 gives 1, 0.33 gives 2,
        // 0.5 gives 3 and 1 gives 4.
        m_text = ParameterConvertor::ConvertSubOctave(static_cast<int>(3.0f * v + 0.5f) + 1, prefix);
        break;
    case 15:
        m_text = ParameterConvertor::ConvertNoiseColour(v, rate, prefix);
        break;
    case 17:
        m_text = ParameterConvertor::ConvertNoiseWidth(v, prefix);
        break;
    case 18:
    case 21:
    case 27:
        m_text = ParameterConvertor::ConvertBypass(v, prefix);
        break;
    case 19:
    case 28:
        m_text = ParameterConvertor::ConvertDrive(v, prefix);
        break;
    case 20:
    case 29:
        m_text = ParameterConvertor::ConvertDriveMode(v, prefix);
        break;
    case 22:
        m_text = ParameterConvertor::ConvertFilterDrive(v, prefix);
        break;
    case 23:
        m_text = ParameterConvertor::ConvertFilterCutoff(v, prefix);
        break;
    case 25:
        m_text = ParameterConvertor::ConvertFilterMode(false, v, prefix, false);
        break;
    case 26:
        m_text = ParameterConvertor::ConvertFilterType(v, prefix);
        break;
    case 31:
        VCtrl::ToolTipPanProvider::GetToolTipText(prefix, v, m_text);
        break;
    case 32:
    case 33:
    case 34:
        // The first id of each envelope group is subtracted to leave a part number from 0 to 2: id
        // 33 gives 1 here, as do 37 and 41 in the groups below. The three groups differ in their
        // scaling factor.
        m_text = ParameterConvertor::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate,
                                                     static_cast<unsigned>(id - 32), v, prefix);
        break;
    case 36:
    case 37:
    case 38:
        m_text = ParameterConvertor::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate,
                                                     static_cast<unsigned>(id - 36), v, prefix);
        break;
    case 40:
    case 41:
    case 42:
        m_text = ParameterConvertor::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate,
                                                     static_cast<unsigned>(id - 40), v, prefix);
        break;
    case 44:
    case 48:
        m_text = ParameterConvertor::ConvertLFORate(true, v, prefix);
        break;
    case 52:
        m_text = ParameterConvertor::ConvertSAndHRate(true, v, prefix);
        break;
    case 46:
    case 50:
        m_text = ParameterConvertor::ConvertPhase(v, prefix);
        break;
    case 47:
    case 51:
    case 54:
        m_text = ParameterConvertor::ConvertSync(v, prefix);
        break;
    default:
        // An id without a case of its own, such as 4, is shown as a percentage.
        m_text = ParameterConvertor::ConvertPercentage(v, prefix);
        break;
    }
    V_GUARD_END("SetTempTableTextForBinding")
}

// ---------------------------------------------------------------------------
// Editing

bool MIDIMapPanel::TableView_ShouldEditTableColumnRow(VCtrl::CtrlTableView*, CtrlTableColumn* column, int row)
{
    // Decides whether an edit may start. Each path that allows one first cancels a pending target
    // learn; a refusal leaves the learn as it is.
    V_GUARD_BEGIN
    if (!IsRow(row))
        return false;
    const Binding& binding = m_bindings[static_cast<size_t>(row)];
    switch (ColumnIndex(column)) {
    case e_columnClear:
    case e_columnType:
        SendClearTargetLearn();
        return true;
    case e_columnFocus: {
        const Message* prototype = binding.GetMessagePrototype();
        // The cell must have a check mark to toggle. Bindings that set a graph value may show one
        // but cannot be switched here; a missing prototype does not prevent the edit.
        if (!binding.GetEnterTargetMode() ||
            (prototype != nullptr && prototype->GetMessageType() == MessageType::e_setInstoGraphValue))
            return false;
        SendClearTargetLearn();
        return true;
    }
    case e_columnMin:
    case e_columnMax:
        if (binding.GetType() != Binding::e_continuous)
            return false;
        SendClearTargetLearn();
        return true;
    default:
        return false;
    }
    V_GUARD_END("TableView_ShouldEditTableColumnRow")
    return false;
}

// Takes an edit into the local copy and sends it on. The value is the editing control itself,
// hence the class check before the cast. When a message goes out depends on finished: type, focus
// and clear send while it is false, min and max once it is true.
void MIDIMapPanel::TableView_SetObjectValueForTableColumnAndRow(VCtrl::CtrlTableView* table, CtrlTableColumn* column,
                                                                int row, VObject* value, bool finished)
{
    V_GUARD_BEGIN
    if (!IsRow(row) || value == nullptr || !value->IsKindOfClass(VCtrl::Ctrl::TheClass()))
        return;
    Binding& binding = m_bindings[static_cast<size_t>(row)];
    VCtrl::Ctrl* editor = static_cast<VCtrl::Ctrl*>(value);
    switch (ColumnIndex(column)) {
    case e_columnType: {
        if (!editor->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
            return;
        const int type = static_cast<VCtrl::CtrlComboBox*>(editor)->GetIndexOfSelectedItem();
        // Rejects an empty selection and keeps the cast below within the enum.
        if (type < 0 || type >= Binding::kNumberOfBindingTypes)
            return;
        binding.SetType(static_cast<Binding::EBindingType>(type));
        if (!finished)
            SendBindingMessage(MessageType::e_bindingChanged, binding);
        break;
    }
    case e_columnMin:
        binding.SetMin(editor->FloatValue());
        // Dragging from 0 to 0.3 changes the copy at each step, so the cell and caption follow,
        // but the synth is sent just the final 0.3.
        if (finished)
            SendBindingMessage(MessageType::e_bindingChanged, binding);
        break;
    case e_columnMax:
        binding.SetMax(editor->FloatValue());
        if (finished)
            SendBindingMessage(MessageType::e_bindingChanged, binding);
        break;
    case e_columnFocus:
        binding.SetTargetMode(editor->FloatValue() >= 0.5f);
        if (!finished)
            SendBindingMessage(MessageType::e_bindingChanged, binding);
        break;
    case e_columnClear:
        // The row is not erased here. It stays in the copy until a binding-changed message has the
        // map read again.
        if (!finished)
            SendBindingMessage(MessageType::e_removeBinding, binding);
        break;
    default:
        return;
    }
    // Redraws for the changed cell. The rows are not sorted again here, so an edited row keeps its
    // place for now.
    if (table != nullptr)
        table->Invalidate();
    V_GUARD_END("TableView_SetObjectValueForTableColumnAndRow")
}

void MIDIMapPanel::TableView_MouseDownInHeaderOfTableColumn(VCtrl::CtrlTableView* table, CtrlTableColumn* column,
                                                            bool leftButton)
{
    V_GUARD_BEGIN
    if (!leftButton) {
        // A header has no row, so -1 is passed and the menu leaves out the item for removing a
        // mapping.
        DoShowMenu(table, -1, column, false);
        return;
    }
    const int index = ColumnIndex(column);
    if (index == -1 || index == e_columnClear || index == e_columnFocus)
        return;
    // A click on the current sort column turns the direction round, while another column starts
    // ascending. With PATH ascending, a click on NAME sorts by name ascending and a second one
    // descending.
    if (column == m_pSortColumn) {
        m_bAscending = !m_bAscending;
    } else {
        m_pSortColumn = column;
        m_bAscending = true;
    }
    ShowSortInHeader();
    ResortBindings();
    V_GUARD_END("TableView_MouseDownInHeaderOfTableColumn")
}

void MIDIMapPanel::TableView_ShowMenuForRow(VCtrl::CtrlTableView* table, int row, CtrlTableColumn* column)
{
    V_GUARD_BEGIN
    DoShowMenu(table, row, column, true);
    V_GUARD_END("TableView_ShowMenuForRow")
}

void MIDIMapPanel::DoShowMenu(VCtrl::CtrlTableView*, int row, CtrlTableColumn* column, bool onRow)
{
    V_GUARD_BEGIN
    if (row >= static_cast<int>(m_bindings.size()) || (onRow && row < 0))
        return;
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference of its own to the shared menu while it is filled and shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    auto add = [&](const char* text, int command, const SValue& value) {
        // The event is addressed to this panel and comes back in CommandEvent, with the value
        // naming the row or column it concerns.
        menu->AddItem(nullptr, text, VFoundation::CmdEvent(command, value, this), true);
    };
    if (onRow) {
        add("Remove mapping", e_commandRemove, SValue(row));
        menu->AddDivider();
    }
    const int index = ColumnIndex(column);
    // A column at its minimum width counts as collapsed. Both texts send the same command, which
    // flips the state, so the text just tells which way it will go.
    if (column != nullptr && index != e_columnClear && index != e_columnFocus)
        add(column->Width() == column->MinWidth() ? "Expand column" : "Collapse column", e_commandInvertColumn,
            SValue(static_cast<VObject*>(column)));
    add("Collapse all columns", e_commandCollapseAll, SValue(0));
    add("Expand all columns", e_commandExpandAll, SValue(0));
    menu->AddDivider();
    add("Invert range", e_commandInvertRange, SValue(row));
    add("Reset min", e_commandResetMin, SValue(row));
    add("Reset max", e_commandResetMax, SValue(row));
    add("Reset min and max", e_commandResetRange, SValue(row));
    // Without a root there is no mouse position and the menu does not appear; the learn is
    // cancelled below in either case.
    if (VCtrl::ICtrlRoot* root = RootCtrlInterface())
        menu->Appear(root->GetMouseDownPoint(this), 0, this, 0, 0);
    // A pending learn ends whenever the menu is asked for, whichever item is chosen.
    SendClearTargetLearn();
    V_GUARD_END("DoShowMenu")
}

void MIDIMapPanel::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    const int command = event->GetCmdID();
    switch (command) {
    case e_commandRemove: {
        const int row = event->GetValue().GetValue().ValueAsInt();
        // The row is checked again on arrival, since the list may have shrunk after the menu was
        // built.
        if (IsRow(row))
            SendBindingMessage(MessageType::e_removeBinding, m_bindings[static_cast<size_t>(row)]);
        break;
    }
    case e_commandInvertColumn: {
        // The object is compared by address with the panel's own columns, and the matching column
        // is the one used. A pointer that matches none has no effect.
        VObject* object = event->GetValue().GetValue().ValueAsMutableObject();
        for (CtrlTableColumn* column : m_pColumns)
            if (column != nullptr && static_cast<VObject*>(column) == object && m_pTable != nullptr)
                m_pTable->InvertColumnSizeState(column);
        break;
    }
    case e_commandCollapseAll:
        if (m_pTable != nullptr)
            m_pTable->ContractAllColums();
        break;
    case e_commandExpandAll:
        if (m_pTable != nullptr)
            m_pTable->ExpandAllColumns();
        break;
    case e_commandInvertRange:
    case e_commandResetMin:
    case e_commandResetMax:
    case e_commandResetRange:
        SendRangeCommand(command, event->GetValue().GetValue().ValueAsInt());
        break;
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// Changes the range in the local copy first and then sends the whole binding, as a cell edit does.
void MIDIMapPanel::SendRangeCommand(int command, int row)
{
    // The header menu's items name no row: nothing to change.
    if (!IsRow(row))
        return;
    Binding& binding = m_bindings[static_cast<size_t>(row)];
    switch (command) {
    case e_commandInvertRange: {
        // Saved before SetMin overwrites it: 0.2 to 0.9 becomes 0.9 to 0.2. A min above the max is
        // how an inverted range is stored, so code that reads one must not assume an order.
        const float min = binding.GetMin();
        binding.SetMin(binding.GetMax());
        binding.SetMax(min);
        break;
    }
    case e_commandResetMin:
        binding.SetMin(0.0f);
        break;
    case e_commandResetMax:
        binding.SetMax(1.0f);
        break;
    // Resetting both is the one command left, as CommandEvent passes just these four on.
    default:
        binding.SetMin(0.0f);
        binding.SetMax(1.0f);
        break;
    }
    SendBindingMessage(MessageType::e_bindingChanged, binding);
}

// ---------------------------------------------------------------------------
// Messages to the synth

void MIDIMapPanel::SendBindingMessage(unsigned type, const Binding& binding)
{
    // Without a delegate, a port or a message to fill, nothing is sent and the change stays in the
    // local copy.
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    Message* message = port != nullptr ? port->GetAllocatableMessage(Message::TheClass()) : nullptr;
    if (message == nullptr)
        return;
    // The synth gets its own binding object, so later edits or a re-read of m_bindings do not
    // touch what is under way.
    VObjectRef<Binding> copy(new Binding(binding), true);
    message->SetMessageType(static_cast<MessageType::EMessageType>(type));
    // The indices and the two unused values are set as well, so nothing the message held before
    // travels along.
    message->SetIndicies(-1, -1, -1, -1, -1, -1);
    // The local reference ends with this method; from then on the message's value has to keep the
    // binding alive.
    message->GetValue0() = SValue(copy.Get());
    message->GetValue1() = SValue();
    message->GetValue2() = SValue();
    port->PostMessageToSynth(message);
    // Gives up this method's hold on the message, so it comes after the posting and the message
    // must not be used below it.
    message->Release();
}

// Cancels a pending target learn. Called before a cell edit is allowed and after a context menu
// was asked for, so that a controller moved during the edit is not taken as a learn.
void MIDIMapPanel::SendClearTargetLearn()
{
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_clearTargetLearnBinding, -1, -1, -1, -1, -1, -1, SValue(0),
                                        SValue(0), SValue(0));
}

// ---------------------------------------------------------------------------
// Buttons

void MIDIMapPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh ||
        m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    if (source == m_pLockButton) {
        // The state goes to the stored options, from which LoadSkin restores the button, and to
        // the synth, which applies it.
        const bool locked = m_pLockButton->FloatValue() >= 0.5f;
        Options::WriteBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), locked);
        m_pDelegate->SendMessageToSynth(MessageType::e_lockBindings, -1, -1, -1, -1, -1, -1, SValue(locked),
                                        SValue(0), SValue(0));
    } else if (source == m_pSelectButton) {
        // Stored but not sent: ATC_Tick reads the button directly.
        Options::WriteBoolean(VString(OptionKeys::kOptionKeySelectMIDIBinding),
                              m_pSelectButton->FloatValue() >= 0.5f);
    } else if (source == m_pClearButton) {
        // Zero is the answer yes; any other result leaves the bindings alone.
        if (VApplication::DialogYesNo(kClearQuestion) != 0)
            return;
        m_pDelegate->SendMessageToSynth(MessageType::e_removeAllBindings, -1, -1, -1, -1, -1, -1, SValue(0),
                                        SValue(0), SValue(0));
    } else if ((source == m_pSendNotesButton || source == m_pSendCCButton) && m_pSendNotesButton != nullptr &&
               m_pSendCCButton != nullptr) {
        // Either button sends and stores both states, because the message carries the pair. That
        // is why the branch requires both buttons to exist.
        const bool notes = m_pSendNotesButton->FloatValue() >= 0.5f;
        const bool controllers = m_pSendCCButton->FloatValue() >= 0.5f;
        if (MessagePort* port = m_pDelegate->GetMessagePort())
            port->PostGlobalMessageToSynth(MessageType::e_registryMIDIOptionsChanged, SValue(notes),
                                           SValue(controllers), SValue());
        // The options are written even when there is no port to post to.
        Options::WriteBoolean(VString(OptionKeys::kOptionKeySendMIDINotes), notes);
        Options::WriteBoolean(VString(OptionKeys::kOptionKeySendMIDICCs), controllers);
    }
    V_GUARD_END("ControlEvent")
}

// ---------------------------------------------------------------------------
// Following incoming controllers

void MIDIMapPanel::ATC_Tick()
{
    // Runs on the timer and selects the row bound to the controller last reported by the delegate.
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    int channel = -1;
    // Called ahead of the visibility tests, so the delegate is asked on each tick even while the
    // panel is hidden.
    const int controller = m_pDelegate->GetLastMIDICCDetails(channel);
    if (!IsVisible() || !IsHierarchyVisible())
        return;
    // A skin without the Select button counts as following switched on.
    if (m_pSelectButton != nullptr && m_pSelectButton->FloatValue() < 0.5f)
        return;
    if (controller == -1 || channel == -1 || m_pTable == nullptr)
        return;
    // MIDI channels are 0 to 15 here, so a higher number marks a host parameter, whose index then
    // comes in controller. Channel 0 with controller 74 matches the row "Ch 1 CC 74".
    const bool host = channel > 15;
    for (size_t row = 0; row < m_bindings.size(); ++row) {
        const Binding& binding = m_bindings[row];
        const bool match = host ? !binding.IsMIDI() && binding.GetMajorIndex() == controller
                                : binding.IsMIDI() && binding.GetMajorIndex() == channel &&
                                      binding.GetMinorIndex() == controller;
        if (match) {
            // The first match in the current sort order wins, so with several bindings on one
            // controller the sort decides which row is selected.
            m_pTable->SetSelectedRowAndScrollToMakeItVisible(static_cast<int>(row), true);
            return;
        }
    }
    V_GUARD_END("ATC_Tick")
}

// ---------------------------------------------------------------------------
// Showing

void MIDIMapPanel::SetRect(const SRect& rect)
{
    // Passes the rectangle on to the overload with four numbers, so both ways of setting it end in
    // the same code.
    V_GUARD_BEGIN
    SetRect(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height);
    V_GUARD_END("SetRect")
}

// Ties MIDI learn to the panel's enabled state. The root is switched first and the editor side is
// told afterwards, so the root has the new state before the message is posted.
void MIDIMapPanel::SetUserEnableState(bool enabled)
{
    V_GUARD_BEGIN
    CtrlPanel::SetUserEnableState(enabled);
    // The root interface may be missing or of another class; the cast then gives null and the
    // learn state is left alone, while the message below is still posted.
    if (RootControl* root = dynamic_cast<RootControl*>(RootCtrlInterface()))
        root->SetMIDILearnState(enabled);
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged, SValue(enabled), SValue(),
                                        SValue());
    V_GUARD_END("SetUserEnableState")
}
