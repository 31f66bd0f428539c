#pragma once
// The table of every MIDI-controller and host-parameter binding: where each
// comes from, what it drives, its range, type and focus flag. The panel keeps
// its own copy of the bindings, read from the binding map's published
// snapshot, and never changes the map: every edit goes to the synth as a
// message with a copy of the changed binding, and the synth's
// e_updateBindingChanged brings the copy up to date again.

#include "core/MessagePort.h"
#include "editor/BindingMap.h"
#include "editor/EditorDelegateUser.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlTableView.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

namespace VCtrl {
class CtrlButton;
class CtrlSlider;
}

class MIDIMapPanel : public VCtrl::CtrlPanel,
                     public VCtrl::ICtrlTableViewDataSource,
                     public VCtrl::ICtrlTableViewDelegate,
                     public EditorDelegateUser,
                     public IMessageHandler,
                     public VFoundation::ICmdListener,
                     public VCtrl::ICtrlListener,
                     public VCtrl::CAutoTimerCallback
{
    V_DECLARE_CLASS(MIDIMapPanel)
public:
    static constexpr const char* kSkinSection = "Automation";
    static constexpr const char* kSkinFileName = "AutoMapPanel.skin";
    static constexpr int kRowHeight = 19;

    // The columns, in the order they are added.
    enum EColumn
    {
        e_columnClear = 0,
        e_columnSource,
        e_columnPath,
        e_columnName,
        e_columnMin,
        e_columnMax,
        e_columnType,
        e_columnFocus,
        e_numberOfColumns
    };
    // The row and header menus' commands.
    enum ECommand
    {
        e_commandRemove = 0,
        e_commandInvertColumn,
        e_commandCollapseAll,
        e_commandExpandAll,
        e_commandInvertRange,
        e_commandResetMin,
        e_commandResetMax,
        e_commandResetRange,
    };

    explicit MIDIMapPanel(VClass* pClass = nullptr);
    ~MIDIMapPanel() override;
    static MIDIMapPanel* New() { return new MIDIMapPanel(); }

    void CommandEvent(VFoundation::CmdEvent* event) override;
    void ControlEvent(VCtrl::CtrlEvent* event) override;

    int TableView_NumberOfRowsInTableView(VCtrl::CtrlTableView* table) override;
    VObject* TableView_ObjectValueForTableColumnAndRow(VCtrl::CtrlTableView* table, VCtrl::CtrlTableColumn* column,
                                                       int row) override;
    bool TableView_FloatValueForTableColumnAndRowWithEditControl(VCtrl::CtrlTableView* table,
                                                                 VCtrl::CtrlTableColumn* column, int row,
                                                                 float& value) override;
    void TableView_SetObjectValueForTableColumnAndRow(VCtrl::CtrlTableView* table, VCtrl::CtrlTableColumn* column,
                                                      int row, VObject* value, bool finished) override;
    bool TableView_ShouldSelectRow(VCtrl::CtrlTableView*, int) override { return true; }
    bool TableView_ShouldSelectTableColumn(VCtrl::CtrlTableView*, VCtrl::CtrlTableColumn*) override { return true; }
    bool TableView_ShouldEditTableColumnRow(VCtrl::CtrlTableView* table, VCtrl::CtrlTableColumn* column,
                                            int row) override;
    void TableView_MouseDownInHeaderOfTableColumn(VCtrl::CtrlTableView* table, VCtrl::CtrlTableColumn* column,
                                                  bool leftButton) override;
    void TableView_ShowMenuForRow(VCtrl::CtrlTableView* table, int row, VCtrl::CtrlTableColumn* column) override;

    // Stores the delegate, listens to its port, reads the bindings (in the
    // map's order, not sorted) and the MIDI send options.
    void SetDelegate(IEditorDelegate* delegate) override;
    void HandleMessage(Message* message) override;
    // Follows the last incoming controller to its row.
    void ATC_Tick() override;
    // The row or header menu; row -1 for the header.
    void DoShowMenu(VCtrl::CtrlTableView* table, int row, VCtrl::CtrlTableColumn* column, bool onRow);

    using VCtrl::CtrlPanel::SetRect;
    void SetRect(const SRect& rect) override;
    // Shows or hides the panel, and puts the root into or out of learn mode.
    void SetUserEnableState(bool enabled) override;

    void LoadSkin();
    // The text of a range value (Min or Max) for the binding's target.
    void SetTempTableTextForBinding(const Binding& binding, float value);
    void ResortBindings();

    // ---- what tests and the page look at
    VCtrl::CtrlTableView* GetTable() const { return m_pTable; }
    VCtrl::CtrlTableColumn* GetColumn(int column) const;
    VCtrl::CtrlSlider* GetMinSlider() const { return m_minSlider.Get(); }
    VCtrl::CtrlSlider* GetMaxSlider() const { return m_maxSlider.Get(); }
    const BindingMap::BindingArray& GetBindings() const { return m_bindings; }
    VCtrl::CtrlTableColumn* GetSortColumn() const { return m_pSortColumn; }
    bool IsAscending() const { return m_bAscending; }
    VCtrl::CtrlButton* GetLockButton() const { return m_pLockButton; }
    VCtrl::CtrlButton* GetClearButton() const { return m_pClearButton; }
    VCtrl::CtrlButton* GetSendNotesButton() const { return m_pSendNotesButton; }
    VCtrl::CtrlButton* GetSendCCButton() const { return m_pSendCCButton; }
    VCtrl::CtrlButton* GetSelectButton() const { return m_pSelectButton; }
    VImage* GetCheckDownImage() const { return m_checkDownImage.Get(); }
    VImage* GetCheckUpImage() const { return m_checkUpImage.Get(); }
    VImage* GetClearImage() const { return m_clearImage.Get(); }
    // The text the last text cell asked for.
    const VString& GetTextBuffer() const { return m_text; }

private:
    VCtrl::CtrlTableColumn* AddTableColumn(const char* title, int minWidth, int maxWidth, int alignment);
    void FitTextColumnsToTable();
    VObjectRef<VCtrl::CtrlSlider> RangeSlider(int column);
    int ColumnIndex(const VCtrl::CtrlTableColumn* column) const;
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_bindings.size()); }
    // Empties the copy and fills it again from the binding map.
    void ReadBindings();
    void ReadSendOptions();
    void ShowSortInHeader();
    // The row's binding, copied into a message to the synth.
    void SendBindingMessage(unsigned type, const Binding& binding);
    void SendClearTargetLearn();
    void SendRangeCommand(int command, int row);

    VString m_text;
    VObjectRef<VImage> m_checkDownImage;
    VObjectRef<VImage> m_checkUpImage;
    VObjectRef<VImage> m_clearImage;
    VCtrl::CtrlTableView* m_pTable = nullptr;
    VCtrl::CtrlTableColumn* m_pColumns[e_numberOfColumns] = {};
    VObjectRef<VCtrl::CtrlSlider> m_minSlider;
    VObjectRef<VCtrl::CtrlSlider> m_maxSlider;
    VCtrl::CtrlTableColumn* m_pSortColumn = nullptr;
    bool m_bAscending = true;
    BindingMap::BindingArray m_bindings;
    VCtrl::CtrlButton* m_pLockButton = nullptr;
    VCtrl::CtrlButton* m_pClearButton = nullptr;
    VCtrl::CtrlButton* m_pSendNotesButton = nullptr;
    VCtrl::CtrlButton* m_pSendCCButton = nullptr;
    VCtrl::CtrlButton* m_pSelectButton = nullptr;
    bool m_bRegistered = false;
};
