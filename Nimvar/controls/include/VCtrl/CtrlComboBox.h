#pragma once
// The drop-down choice: a text box showing the title of the selected entry
// that, when clicked, opens an option menu under itself listing every entry
// with the selected one ticked. Choosing an entry selects it, shows its
// title and sends "ctrlValCh" to the box's listener.

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/ICmdListener.h"

#include <cstdint>

class VImage;

namespace VCtrl {

class CtrlComboBox : public CtrlTextBox, public ICmdListener
{
    V_DECLARE_CLASS(CtrlComboBox)
public:
    // Null styles mean the text box's default (none) and the class-wide
    // default menu style; pClass null means the box's own record.
    CtrlComboBox(CtrlTextBoxStyle* style = nullptr, CtrlOptionMenuStyle* menuStyle = nullptr,
                 VClass* pClass = nullptr);
    ~CtrlComboBox() override;
    static CtrlComboBox* New() { return new CtrlComboBox(); }

    // Opens the list; a disabled box leaves the click to its parents.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    using CtrlTextBox::Draw;
    void Draw(IGraphicsContext& context) override;
    float FloatValue() const override;
    int IntValue() const override;
    using CtrlTextBox::SetValue;
    void SetValue(float value) override;
    void SetValue(int value) override;
    void SetValue(const VString& value) override;
    // Editing the text closes the list.
    void OnBeginEdit() override;
    void OnEndEdit() override;

    // A chosen entry (the item is the event's object value).
    void CommandEvent(CmdEvent* event) override;
    // The colour is not used.
    virtual void AddItem(const char* title, VImage* icon, const SColour& colour);
    virtual void ReplaceItemAtIndex(int index, const char* title, VImage* icon);
    virtual void RemoveAllItems();
    virtual void RemoveItemAtIndex(int index);
    virtual CtrlOptionMenu* GetMenu() const { return m_pMenu; }
    virtual int GetItemCount() const;
    virtual bool SetCurrentSelection(int index);
    virtual int GetIndexOfSelectedItem() const { return m_liSelection; }
    virtual int GetIndexOfItemWithTitle(const char* title) const;
    virtual const char* GetTitleOfSelectedItem() const;
    virtual const char* GetTitleOfItemAtIndex(int index) const;

    bool SetCurrentSelectionMatchingText(const VString& title);
    void SetNumLines(int lines) { m_liNumLines = lines; }
    int GetNumLines() const { return m_liNumLines; }
    CtrlOptionMenuItem* GetItemAtIndex(int index) const;

    // The menu style of boxes built from now on without one; retained.
    static void SetDefaultMenuStyle(CtrlOptionMenuStyle* style);
    static CtrlOptionMenuStyle* GetDefaultMenuStyle() { return ms_defaultMenuStyle; }

    // Shortens the shown title to fit.
    bool m_bShortenTitle = false;

private:
    CtrlOptionMenuItem* NewEntry(const char* title, VImage* icon);
    // An entry's click event holds the entry itself: cleared when the entry
    // leaves the box, so the two do not keep each other alive.
    static void ReleaseEntry(CtrlOptionMenuItem* item);
    void CloseMenu();

    int32_t m_liNumLines = 10;
    int32_t m_liSelection = 0;
    VObjectArrayTmpl<CtrlOptionMenuItem>* m_pItems = nullptr;
    CtrlOptionMenu* m_pMenu = nullptr;

    static CtrlOptionMenuStyle* ms_defaultMenuStyle;
};

} // namespace VCtrl
