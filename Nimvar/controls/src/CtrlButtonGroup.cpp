/*
 * Turns child buttons into a one-of-many choice and reports them to the listener as a single
 * control. Adding or removing a child leads to RescanButtons, which rebuilds the ordered list
 * m_pButtons, makes the group the listener of the listed buttons and applies the selection again.
 * A click then arrives in ControlEvent, which rewrites the event's source, point and extra code
 * before handing it to the group's own listener. A selection is an index in that list or, with
 * m_bUseChildIDs, the ID of a child.
 */
#include "VCtrl/CtrlButtonGroup.h"

#include "VFoundation/VObjectRef.h"

#include <algorithm>
#include <vector>

namespace VCtrl {

V_DEFINE_CLASS(CtrlButtonGroup, Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlButtonGroup)

namespace {

// Grouped buttons are toggles: the group decides which one is on.
void MakeGroupedButtonToggle(CtrlButton* button)
{
    if (CtrlButtonStyle* style = button->GetButtonStyle())
        style->SetValueForFlag(false, CtrlButtonStyle::kOptMomentary);
}

} // namespace

CtrlButtonGroup::CtrlButtonGroup(CtrlStyle* style, VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass(), style), m_pButtons(VObjectArrayTmpl<CtrlButton>::NewTyped())
{
}

CtrlButtonGroup::~CtrlButtonGroup()
{
    // Buttons that outlive the group must not report to it.
    for (int i = 0; i < ButtonCount(); ++i)
        if (CtrlButton* button = ButtonAtIndex(i))
            if (button->GetListener() == this)
                button->SetListener(nullptr);
    m_pButtons->Release();
    m_pButtons = nullptr;
}

int CtrlButtonGroup::ButtonCount() const
{
    return m_pButtons != nullptr ? m_pButtons->Count() : 0;
}

CtrlButton* CtrlButtonGroup::ButtonAtIndex(int index) const
{
    if (index < 0 || index >= ButtonCount())
        return nullptr;
    return m_pButtons->ObjectAtIndex(index);
}

bool CtrlButtonGroup::AddChild(Ctrl* child)
{
    const bool result = Ctrl::AddChild(child);
    RescanButtons();
    return result;
}

bool CtrlButtonGroup::RemoveChild(Ctrl* child)
{
    const bool result = Ctrl::RemoveChild(child);
    RescanButtons();
    return result;
}

bool CtrlButtonGroup::RemoveAllChildren()
{
    const bool result = Ctrl::RemoveAllChildren();
    RescanButtons();
    return result;
}

bool CtrlButtonGroup::Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener)
{
    RescanButtons();
    const bool result = Ctrl::Init(id, rect, parent, listener);
    SetRect(rect);
    return result;
}

void CtrlButtonGroup::SetEnabled(bool enabled)
{
    // Sets the group's own flag, then passes the state on to the listed buttons; children that are
    // not buttons keep theirs.
    SetFlag(kFlagEnabled, enabled);
    for (int i = 0; i < ButtonCount(); ++i)
        if (CtrlButton* button = ButtonAtIndex(i))
            button->SetEnabled(enabled);
}

int CtrlButtonGroup::IntValue() const
{
    return m_liSelection;
}

void CtrlButtonGroup::SetValue(int selection)
{
    // Stored as given, without a range check. In index mode -1 matches no button, so all of them
    // are released.
    m_liSelection = selection;
    for (int i = 0; i < ButtonCount(); ++i) {
        CtrlButton* button = ButtonAtIndex(i);
        if (button == nullptr)
            continue;
        const bool on = m_bUseChildIDs ? button->GetID() == selection : i == selection;
        button->SetPressed(on, false);
    }
}

int CtrlButtonGroup::SetUseChildIDs(bool useIDs)
{
    m_bUseChildIDs = useIDs;
    return RescanButtons();
}

// Returns the number of buttons found, 0 if there is no list or no children, or -1 if the list
// refuses a button.
int CtrlButtonGroup::RescanButtons()
{
    if (m_pButtons == nullptr)
        return 0;
    m_pButtons->RemoveAllObjects();
    if (m_pChildren == nullptr)
        return 0;

    struct Keyed
    {
        int key;
        CtrlButton* button;
    };
    std::vector<Keyed> keyed;
    for (int i = 0; i < m_pChildren->Count(); ++i) {
        Ctrl* child = m_pChildren->ObjectAtIndex(i);
        if (child == nullptr || !child->IsKindOfClass(CtrlButton::TheClass()))
            continue;
        const SPoint& origin = child->GetRect().m_origin;
        // Without IDs the key is x + y, which orders a row from left to right and a column from
        // top to bottom: origins (0, 0), (40, 0) and (80, 0) give 0, 40 and 80.
        keyed.push_back({m_bUseChildIDs ? child->GetID() : origin.m_x + origin.m_y, static_cast<CtrlButton*>(child)});
    }
    // Equal keys, such as 20 for both (0, 20) and (20, 0), keep the order of the children.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

    for (const Keyed& entry : keyed) {
        if (!m_pButtons->AddObject(entry.button))
            return -1;
        entry.button->SetListener(this);
        MakeGroupedButtonToggle(entry.button);
    }
    const int count = m_pButtons->Count();
    if (count > 0)
        SetValue(std::min(m_liSelection, count - 1));
    return count;
}

void CtrlButtonGroup::ControlEvent(CtrlEvent* event)
{
    if (event == nullptr)
        return;
    const int32_t id = event->EventID();
    // Enter and exit events go on unchanged, with the button still as their source.
    if (id == CtrlEvent::kMouseEnter || id == CtrlEvent::kMouseExit) {
        if (m_pListener != nullptr)
            m_pListener->ControlEvent(event);
        return;
    }
    Ctrl* source = event->GetSource();
    if (source == nullptr || !source->IsKindOfClass(CtrlButton::TheClass()))
        return;
    CtrlButton* button = static_cast<CtrlButton*>(source);
    VObjectRef<Ctrl> keep(button);
    MakeGroupedButtonToggle(button);
    // Moves the point from the button's coordinates to the group's: (3, 4) in a button at (20, 0)
    // becomes (23, 4).
    event->SetPoint(event->GetPoint() + button->GetRect().m_origin);

    int32_t code = 0;
    if (m_bUseChildIDs) {
        code = button->GetID();
    } else {
        // An event from a button that is not in the list has no index to report and goes no
        // further.
        code = m_pButtons != nullptr ? m_pButtons->IndexOfObject(button) : -1;
        if (code < 0)
            return;
    }
    event->SetSource(this);
    event->SetExtraCode(code);

    if (id == CtrlEvent::kCtrlValCh) {
        // A button that went on, or has no style, becomes the selection, and SetValue releases the
        // others. One that went off either clears the selection or is pressed again.
        if (button->BoolValue() || button->GetButtonStyle() == nullptr) {
            SetValue(static_cast<int>(code));
        } else if (m_bAllowNoSelection) {
            m_liSelection = -1;
            event->SetExtraCode(-1);
        } else {
            // The selected button stays selected; nothing changed.
            button->SetPressed(true, false);
            return;
        }
    }
    if (m_pListener != nullptr)
        m_pListener->ControlEvent(event);
}

} // namespace VCtrl
