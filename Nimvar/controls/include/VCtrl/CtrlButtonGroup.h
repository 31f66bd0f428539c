#pragma once
// A radio group: the buttons placed inside it, ordered by position (x + y)
// or by control id, of which one at most is on. Its value is the selected
// button's index (or id), -1 for none. The group listens to its buttons and
// passes their events on to its own listener with itself as the source and
// the button's index (or id) as the extra code.

#include "VCtrl/CtrlButton.h"

namespace VCtrl {

class CtrlButtonGroup : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlButtonGroup)
public:
    // pClass null means CtrlButtonGroup's own record.
    explicit CtrlButtonGroup(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlButtonGroup() override;
    static CtrlButtonGroup* New() { return new CtrlButtonGroup(); }

    // Each rescans the buttons and answers the base's result.
    bool AddChild(Ctrl* child) override;
    bool RemoveChild(Ctrl* child) override;
    bool RemoveAllChildren() override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // The group's own flag and every button's.
    void SetEnabled(bool enabled) override;
    int IntValue() const override;
    using Ctrl::SetValue;
    // Switches the buttons silently: the one at that index (or with that
    // id) on, every other off.
    void SetValue(int selection) override;

    // Called by the buttons, as their listener.
    void ControlEvent(CtrlEvent* event) override;

    // Stores the choice and rescans.
    int SetUseChildIDs(bool useIDs);
    bool GetUseChildIDs() const { return m_bUseChildIDs; }
    // Rebuilds the button list from the children; answers the number of
    // buttons, 0 without children, -1 when a button could not be listed.
    int RescanButtons();
    int ButtonCount() const;
    CtrlButton* ButtonAtIndex(int index) const;

    // Clicking the selected button deselects it instead of keeping it on.
    bool m_bAllowNoSelection = false;

private:
    bool m_bUseChildIDs = false;
    int32_t m_liSelection = 0;
    VObjectArrayTmpl<CtrlButton>* m_pButtons = nullptr;
};

} // namespace VCtrl
