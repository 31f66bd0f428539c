#pragma once
// A panel that holds several pages and shows one at a time, switched by a
// group of tab buttons that may sit anywhere in the skin. The panel listens
// to the buttons and keeps their value equal to the index of the page shown.

#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <vector>

class TabbedPanel : public VCtrl::CtrlPanel, public VCtrl::ICtrlListener
{
    V_DECLARE_CLASS(TabbedPanel)
public:
    TabbedPanel();
    ~TabbedPanel() override;
    static TabbedPanel* New() { return new TabbedPanel(); }

    // Retains the group and becomes its listener.
    void SetTabButtons(VCtrl::CtrlButtonGroup* buttons);
    // Appends the page, fills the panel with it on layer 1, hidden and
    // disabled until it is selected.
    void AddPanel(VCtrl::CtrlPanel* panel);
    // Shows the page at the index; nothing outside the pages or for the
    // page already shown.
    void SelectPanelAtIndex(unsigned int index);
    // Selects the first index holding the page; a page never added is ignored.
    void SelectPanel(VCtrl::CtrlPanel* panel);
    void StorePreviousPanel();
    void ClearDisplayedPanel();
    // True while a dialog is set over the tabs (nothing sets one yet).
    bool IsShowingDialog() const { return m_dialog.Get() != nullptr; }

    // The tab buttons' value changes select the page and are passed on to
    // the panel's own listener with the panel as source.
    void ControlEvent(VCtrl::CtrlEvent* event) override;
    using CtrlPanel::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    VCtrl::CtrlPanel* PanelAtIndex(int index) const;
    VCtrl::CtrlPanel* GetDisplayedPanel() const { return m_displayedPanel.Get(); }
    VCtrl::CtrlPanel* GetPreviousPanel() const { return m_previousPanel.Get(); }
    VCtrl::CtrlButtonGroup* GetTabButtons() const { return m_tabButtons.Get(); }
    // True for a control inside the tab buttons of any tabbed panel.
    static bool IsTabButton(const VCtrl::Ctrl* control);

private:
    VObjectRef<VCtrl::Ctrl> m_dialog;
    std::vector<VObjectRef<VCtrl::CtrlPanel>> m_panels;
    VObjectRef<VCtrl::CtrlPanel> m_displayedPanel;
    VObjectRef<VCtrl::CtrlButtonGroup> m_tabButtons;
    VObjectRef<VCtrl::CtrlPanel> m_previousPanel;
};
