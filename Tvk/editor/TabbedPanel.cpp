/*
 * Holds a list of pages and switches which one is enabled, on a direct call or when the tab
 * buttons change value. Both ways meet in SelectPanelAtIndex, which remembers the old page,
 * disables it, enables the new one and writes the index back to the buttons. A change made with
 * the buttons is then passed on to the panel's own listener.
 */
#include "editor/TabbedPanel.h"

#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VMethodGuard.h"

using VCtrl::CtrlEvent;
using VCtrl::CtrlPanel;

V_DEFINE_CLASS(TabbedPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TabbedPanel)

TabbedPanel::TabbedPanel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    SetStyle(VCtrl::CtrlStyle::FindStyleWithName("EmptyPanelStyle"));
    V_GUARD_END("TabbedPanel")
}

TabbedPanel::~TabbedPanel()
{
    m_previousPanel = VObjectRef<CtrlPanel>();
    m_tabButtons = VObjectRef<VCtrl::CtrlButtonGroup>();
    m_displayedPanel = VObjectRef<CtrlPanel>();
    m_panels.clear();
    m_dialog = VObjectRef<VCtrl::Ctrl>();
}

void TabbedPanel::SetTabButtons(VCtrl::CtrlButtonGroup* buttons)
{
    V_GUARD_BEGIN
    if (buttons == m_tabButtons.Get())
        return;
    // A null group is accepted and leaves the panel without tabs; pages can then be switched by
    // calls alone.
    m_tabButtons.Exchange(buttons);
    if (buttons != nullptr)
        buttons->SetListener(this);
    V_GUARD_END("SetTabButtons")
}

void TabbedPanel::AddPanel(CtrlPanel* panel)
{
    V_GUARD_BEGIN
    if (panel == nullptr)
        return;
    m_panels.emplace_back(panel);
    // The page gets its own id and listener back, so that only its rectangle and parent are new.
    panel->Init(panel->GetID(), SRect(0, 0, Width(), Height()), this, panel->GetListener());
    panel->SetZOrder(1);
    panel->SetUserEnableState(false);
    V_GUARD_END("AddPanel")
}

CtrlPanel* TabbedPanel::PanelAtIndex(int index) const
{
    if (index < 0 || index >= PanelCount())
        return nullptr;
    return m_panels[static_cast<size_t>(index)].Get();
}

void TabbedPanel::SelectPanelAtIndex(unsigned int index)
{
    V_GUARD_BEGIN
    // A button group without a pressed button answers -1, which arrives
    // here as a large unsigned value.
    const int signedIndex = static_cast<int>(index);
    CtrlPanel* panel = PanelAtIndex(signedIndex);
    if (panel == nullptr || panel == m_displayedPanel.Get())
        return;
    // Has to come before the clearing, which empties m_displayedPanel. Going from page 0 to page 2
    // leaves 0 as the previous page.
    StorePreviousPanel();
    ClearDisplayedPanel();
    m_displayedPanel.Exchange(panel);
    panel->SetUserEnableState(true);
    panel->Invalidate();
    // The new page is already recorded, so if the buttons report this change, the nested selection
    // finds it shown and returns.
    if (m_tabButtons.Get() != nullptr)
        m_tabButtons.Get()->SetValue(signedIndex);
    Invalidate();
    V_GUARD_END("SelectPanelAtIndex")
}

void TabbedPanel::SelectPanel(CtrlPanel* panel)
{
    V_GUARD_BEGIN
    for (size_t i = 0; i < m_panels.size(); ++i) {
        // A null page matches nothing, as AddPanel keeps null out of the list.
        if (m_panels[i].Get() == panel) {
            SelectPanelAtIndex(static_cast<unsigned int>(i));
            return;
        }
    }
    V_GUARD_END("SelectPanel")
}

bool TabbedPanel::IsTabButton(const VCtrl::Ctrl* control)
{
    for (const VCtrl::Ctrl* up = control; up != nullptr; up = up->GetParent())
        if (up->IsKindOfClass(VCtrl::CtrlButtonGroup::TheClass())) {
            const auto* tabs = dynamic_cast<const TabbedPanel*>(up->GetListener());
            // Listening is not enough: a group the panel has since replaced may still name it as
            // listener, and does not count.
            if (tabs != nullptr && tabs->GetTabButtons() == up)
                return true;
        }
    return false;
}

void TabbedPanel::StorePreviousPanel()
{
    V_GUARD_BEGIN
    m_previousPanel.Exchange(m_displayedPanel.Get());
    V_GUARD_END("StorePreviousPanel")
}

void TabbedPanel::ClearDisplayedPanel()
{
    V_GUARD_BEGIN
    CtrlPanel* shown = m_displayedPanel.Get();
    // A page without a parent is left as it is, neither disabled nor forgotten.
    if (shown == nullptr || shown->GetParent() == nullptr)
        return;
    shown->SetUserEnableState(false);
    m_displayedPanel = VObjectRef<CtrlPanel>();
    V_GUARD_END("ClearDisplayedPanel")
}

void TabbedPanel::ControlEvent(CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || event->EventID() != CtrlEvent::kCtrlValCh)
        return;
    // Only the current group counts, so events from one that was replaced are dropped.
    if (m_tabButtons.Get() == nullptr || event->GetSource() != m_tabButtons.Get())
        return;
    SelectPanelAtIndex(static_cast<unsigned int>(m_tabButtons.Get()->IntValue()));
    VCtrl::ICtrlListener* listener = GetListener();
    // Told even when the selection above changed nothing, for example when the buttons answered
    // -1.
    if (listener != nullptr) {
        CtrlEvent* changed = new CtrlEvent(CtrlEvent::kCtrlValCh, 0, 0, 0, 0, this);
        listener->ControlEvent(changed);
        changed->Release();
    }
    V_GUARD_END("ControlEvent")
}

void TabbedPanel::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    CtrlPanel::Draw(context);
    V_GUARD_END("Draw")
}
