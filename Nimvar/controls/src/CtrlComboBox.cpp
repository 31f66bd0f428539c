/*
 * A text box that shows one title from a list of entries and opens a menu to choose another. The
 * entries live in m_pItems; m_pMenu is filled from them again at each left click, so the list is
 * the lasting state and the menu only a view of it. Each entry's click event has the entry as its
 * value and the box as its listener, so a choice returns through CommandEvent, which updates
 * m_liSelection and the text and tells the listener. Because that value points back at the entry,
 * ReleaseEntry empties it when an entry is dropped.
 */
#include "VCtrl/CtrlComboBox.h"

#include "VCtrl/ICtrlRoot.h"
#include "VCtrl/IGraphicsContext.h"

#include "RetainedMember.h"

#include "application/VFont.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VImage.h"

namespace VCtrl {

V_DEFINE_CLASS(CtrlComboBox, CtrlTextBox)

CtrlOptionMenuStyle* CtrlComboBox::ms_defaultMenuStyle = nullptr;

namespace {

const SColour kComboBlack(0, 0, 0, 255);
const SColour kComboWhite(255, 255, 255, 255);
const SColour kComboLightGrey(192, 192, 192, 255);
const SColour kComboDarkGrey(64, 64, 64, 255);
const SColour kComboBlue(0, 0, 255, 255);
const SColour kComboGreyOut(128, 128, 128, 180);
const char* const kComboErrorText = "Error!";

} // namespace

void CtrlComboBox::InitializeClass()
{
    // A style that is already there stays, including one given earlier through
    // SetDefaultMenuStyle.
    if (ms_defaultMenuStyle != nullptr)
        return;
    VFont* font = new VFont();
    font->LoadFont("Arial", 14, 0.0, 0, true);
    ms_defaultMenuStyle = new CtrlOptionMenuStyle(kComboDarkGrey, kComboWhite, kComboBlack, kComboWhite,
                                                  kComboLightGrey, kComboDarkGrey, kComboBlue, kComboLightGrey, font);
    font->Release();
}

void CtrlComboBox::UninitializeClass()
{
    ReleaseRetained(ms_defaultMenuStyle);
}

void CtrlComboBox::SetDefaultMenuStyle(CtrlOptionMenuStyle* style)
{
    ExchangeRetained(ms_defaultMenuStyle, style);
}

// A null menu style means the class default of this moment. SetDefaultMenuStyle only swaps that
// default and does not touch the menus of existing boxes.
CtrlComboBox::CtrlComboBox(CtrlTextBoxStyle* style, CtrlOptionMenuStyle* menuStyle, VClass* pClass)
    : CtrlTextBox(style, pClass != nullptr ? pClass : TheClass()),
      m_pItems(VObjectArrayTmpl<CtrlOptionMenuItem>::NewTyped()),
      m_pMenu(new CtrlOptionMenu(menuStyle != nullptr ? menuStyle : ms_defaultMenuStyle))
{
}

CtrlComboBox::~CtrlComboBox()
{
    CloseMenu();
    // A blanking panel may keep the closed menu until the next click: leave
    // it neither the ticked copy, which names this box as its listener, nor
    // the box's listener, which may go with the box.
    m_pMenu->RemoveAllItems();
    m_pMenu->SetListener(nullptr);
    m_pMenu->Release();
    for (int i = 0; i < m_pItems->Count(); ++i)
        ReleaseEntry(m_pItems->ObjectAtIndex(i));
    m_pItems->Release();
}

void CtrlComboBox::CloseMenu()
{
    // A menu without a parent is not on show, so there is nothing to take down.
    if (m_pMenu->GetParent() != nullptr)
        m_pMenu->Disappear();
}

void CtrlComboBox::ReleaseEntry(CtrlOptionMenuItem* item)
{
    if (item == nullptr)
        return;
    // Works on a copy of the event and sets it back with an empty value. This undoes the link from
    // the entry to itself that NewEntry made; CommandEvent ignores an event whose value holds no
    // object.
    CmdEvent event(item->GetClickEvent());
    event.GetValue() = SValue();
    item->SetClickEvent(event);
}

// ---------------------------------------------------------------------------
// Entries

CtrlOptionMenuItem* CtrlComboBox::NewEntry(const char* title, VImage* icon)
{
    CtrlOptionMenuItem* item = new CtrlOptionMenuItem();
    // The value is the entry itself, not its index, so a choice can still be matched after entries
    // before it have come or gone. The caller owns the returned reference and must release it.
    CmdEvent event(0, SValue(item), static_cast<ICmdListener*>(this));
    item->Initialize(true, title, event, icon);
    return item;
}

void CtrlComboBox::AddItem(const char* title, VImage* icon, const SColour&)
{
    CtrlOptionMenuItem* item = NewEntry(title, icon);
    m_pItems->AddObject(item);
    // Gives up the reference from NewEntry, which leaves the array to keep the entry alive.
    item->Release();
    // -1 means no selection. The first entry is then selected, not the one just added.
    if (m_liSelection == -1)
        SetCurrentSelection(0);
}

void CtrlComboBox::ReplaceItemAtIndex(int index, const char* title, VImage* icon)
{
    if (index < 0 || index >= m_pItems->Count())
        return;
    CtrlOptionMenuItem* item = NewEntry(title, icon);
    // Replacing drops the array's hold on the old entry, which must still exist for ReleaseEntry.
    // If the array refuses the new entry, that one is unlinked instead and the old one stays in
    // use.
    VObjectRef<CtrlOptionMenuItem> old(m_pItems->ObjectAtIndex(index));
    if (m_pItems->ReplaceObjectAtIndex(item, index))
        ReleaseEntry(old.Get());
    else
        ReleaseEntry(item);
    item->Release();
}

void CtrlComboBox::RemoveAllItems()
{
    // The menu shares the entry objects with the list, so it is closed and emptied before their
    // events are cleared.
    CloseMenu();
    m_pMenu->RemoveAllItems();
    m_liSelection = 0;
    for (int i = 0; i < m_pItems->Count(); ++i)
        ReleaseEntry(m_pItems->ObjectAtIndex(i));
    m_pItems->RemoveAllObjects();
}

void CtrlComboBox::RemoveItemAtIndex(int index)
{
    CloseMenu();
    if (index < 0 || index >= m_pItems->Count())
        return;
    ReleaseEntry(m_pItems->ObjectAtIndex(index));
    m_pItems->RemoveObjectAtIndex(index);
    const int count = m_pItems->Count();
    // Removing the only entry leaves a count of 0, so -1 is passed on and the box ends with no
    // selection and the error text.
    SetCurrentSelection(m_liSelection >= count ? count - 1 : index);
}

int CtrlComboBox::GetItemCount() const
{
    return m_pItems->Count();
}

CtrlOptionMenuItem* CtrlComboBox::GetItemAtIndex(int index) const
{
    if (index < 0 || index >= m_pItems->Count())
        return nullptr;
    return m_pItems->ObjectAtIndex(index);
}

// ---------------------------------------------------------------------------
// Selection

bool CtrlComboBox::SetCurrentSelection(int index)
{
    const int count = m_pItems->Count();
    // An index past the end selects the last entry: 5 in a box of three becomes 2. A negative
    // index or an empty box finds no entry, which clears the selection, shows the error text and
    // returns false. The listener is not told.
    if (index >= count)
        index = count - 1;
    m_liSelection = index;
    if (CtrlOptionMenuItem* item = GetItemAtIndex(index)) {
        SetText(item->GetText().Buffer());
        return true;
    }
    m_liSelection = -1;
    SetText(kComboErrorText);
    return false;
}

// The first of several equal titles wins. A title that is not found does not keep the old
// selection but clears it and shows the error text; GetIndexOfItemWithTitle searches without
// changing anything.
bool CtrlComboBox::SetCurrentSelectionMatchingText(const VString& title)
{
    for (int i = 0; i < m_pItems->Count(); ++i) {
        CtrlOptionMenuItem* item = m_pItems->ObjectAtIndex(i);
        if (item != nullptr && item->GetText() == title) {
            m_liSelection = i;
            SetText(title.Buffer());
            return true;
        }
    }
    m_liSelection = -1;
    SetText(kComboErrorText);
    return false;
}

int CtrlComboBox::GetIndexOfItemWithTitle(const char* title) const
{
    if (title == nullptr)
        return -1;
    const VString wanted(title);
    for (int i = 0; i < m_pItems->Count(); ++i) {
        CtrlOptionMenuItem* item = m_pItems->ObjectAtIndex(i);
        if (item != nullptr && item->GetText() == wanted)
            return i;
    }
    return -1;
}

const char* CtrlComboBox::GetTitleOfItemAtIndex(int index) const
{
    CtrlOptionMenuItem* item = GetItemAtIndex(index);
    return item != nullptr ? item->GetText().Buffer() : nullptr;
}

const char* CtrlComboBox::GetTitleOfSelectedItem() const
{
    return GetTitleOfItemAtIndex(m_liSelection);
}

int CtrlComboBox::IntValue() const
{
    return GetIndexOfSelectedItem();
}

float CtrlComboBox::FloatValue() const
{
    const int count = m_pItems->Count();
    // Maps the first entry to 0 and the last to 1, so index 2 of five gives 2 / 4 = 0.5. A single
    // entry would divide by zero and gives 0 instead.
    if (count <= 1)
        return 0.0f;
    return static_cast<float>(m_liSelection) / static_cast<float>(count - 1);
}

void CtrlComboBox::SetValue(int value)
{
    SetCurrentSelection(value);
}

void CtrlComboBox::SetValue(const VString& value)
{
    SetCurrentSelectionMatchingText(value);
}

void CtrlComboBox::SetValue(float value)
{
    const int count = m_pItems->Count();
    int target = 0;
    if (count >= 1) {
        const float product = static_cast<float>(count - 1) * value;
        // The reverse of FloatValue, rounded to the nearest index. The cast cuts towards zero, so
        // the half takes the sign of the product: with five entries 0.6 gives 2.4, then 2.9, then
        // 2, and 0.7 gives 2.8, then 3.3, then 3.
        target = static_cast<int>(product >= 0.0f ? product + 0.5f : product - 0.5f);
    }
    if (target != m_liSelection)
        SetCurrentSelection(target);
}

// ---------------------------------------------------------------------------
// The list

void CtrlComboBox::CommandEvent(CmdEvent* event)
{
    if (event == nullptr)
        return;
    VObject* object = event->GetValue().GetValue().ValueAsMutableObject();
    if (object == nullptr || !object->IsKindOfClass(CtrlOptionMenuItem::TheClass()))
        return;
    // The listener may empty the box.
    VObjectRef<VObject> keep(object);
    // Selection and text are set before the listener is called, so it reads the new state.
    // Choosing the current entry again is reported too.
    m_liSelection = m_pItems->IndexOfObject(object);
    SetText(static_cast<CtrlOptionMenuItem*>(object)->GetText().Buffer());
    if (m_pListener != nullptr) {
        ICtrlRoot* root = RootCtrlInterface();
        const int modifiers = root != nullptr ? root->GetModifiers() : 0;
        m_pListener->ControlEvent(CtrlEvent::DefaultCtrlEvent(this, CtrlEvent::kCtrlValCh, modifiers));
    }
}

bool CtrlComboBox::OnMouseLButtonDown(const SPoint&, int)
{
    if (!IsEnabled())
        return false;
    m_pMenu->RemoveAllItems();
    for (int i = 0; i < m_pItems->Count(); ++i) {
        CtrlOptionMenuItem* item = m_pItems->ObjectAtIndex(i);
        if (item == nullptr)
            continue;
        // The selected entry appears as a ticked item made from its title and click event. The
        // event's value still names the entry in m_pItems, so CommandEvent finds its index; the
        // other entries go into the menu themselves.
        if (i == m_liSelection)
            m_pMenu->AddCheckItem(true, item->GetText().Buffer(), CmdEvent(item->GetClickEvent()), true);
        else
            m_pMenu->AddItem(item);
    }
    // Passed on at each opening, so the menu follows a listener that has changed since the last
    // one.
    m_pMenu->SetListener(m_pListener);
    m_pMenu->SetIsAttatchedMenu();
    // The menu starts on the bottom pixel row of the box: y is 19 for a height of 20.
    m_pMenu->Appear(SPoint(0, Height() - 1), -1, this, 20, 0);
    return true;
}

bool CtrlComboBox::OnMouseMove(const SPoint&, int)
{
    return true;
}

void CtrlComboBox::OnBeginEdit()
{
    CloseMenu();
}

void CtrlComboBox::OnEndEdit()
{
    CloseMenu();
}

// ---------------------------------------------------------------------------
// Drawing

void CtrlComboBox::Draw(IGraphicsContext& context)
{
    // While the text is being edited the base class draws it, without arrow or shortened title.
    if (m_bEditing) {
        CtrlTextBox::Draw(context);
        return;
    }
    const int w = Width();
    const int h = Height();
    DrawBackground(context);
    CtrlTextBoxStyle* style = GetTextBoxStyle();
    VFont* font = style != nullptr ? style->GetOwnFont() : nullptr;
    context.SetFont(font != nullptr ? font : Ctrl::GetDefaultFont());

    SColour colour = kComboBlack;
    if (style != nullptr) {
        const bool faded = style->HasFlag(CtrlTextBoxStyle::kOptAlphaDisabled) && !IsEnabled();
        colour = style->m_colText;
        // A faded text gets alpha 63 (0.25 * 255, cut to a whole number), otherwise 255. This
        // replaces the alpha of the style's colour.
        colour.iSetAlpha(static_cast<int>((faded ? 0.25 : 1.0) * 255.0));
        if (m_bFrame && style->m_liFrameOption == 1)
            context.DrawRect(0, 0, w, h, colour, eLineSolid, 1.0f);
    }

    const int h2 = h / 2;
    const int q = h2 / 2;
    // For a box of 100 by 20, h2 is 10 and q is 5: the arrow lies at x = 100 - 10 - 3 = 87 and y =
    // 4 + 3 = 7, 10 wide and 7 high. The mask rounds the 5 down to an even 4. The text area below
    // runs from 2 to 86 and so ends before the arrow.
    const SRect arrow(w - h2 - 3, ((h2 - q) & ~1) + 3, h2, h2 - 3);
    const bool smartTile = style != nullptr && style->HasFlag(CtrlTextBoxStyle::kOptSmartTile);
    SRect text(2, 0, w - h2 - 6, h);
    // The style's clipping area replaces this only without smart tiling; with it the arrow is
    // drawn and needs its room.
    if (style != nullptr && style->GetClippingAreaRect() != nullptr && !smartTile)
        text = style->GetClippingAreaRect()->GetRect();

    // Shortening changes this copy only; GetText still returns the full title.
    VString title(GetText());
    if (m_bShortenTitle) {
        VString shortened;
        context.ReduceStringToFillTextArea(text.m_size.m_width, title, shortened, eReduceMiddleEllipsis);
        title = shortened;
    }
    const bool centred = style != nullptr && style->HasFlag(CtrlTextBoxStyle::kCenteredText);
    context.DrawText(title.Buffer(), colour, text.m_origin.m_x, text.m_origin.m_y, text.m_size.m_width,
                     text.m_size.m_height, centred ? eAlignCentre : eAlignLeft, eAlignMiddle);

    if (smartTile) {
        const int ax = arrow.m_origin.m_x;
        const int ay = arrow.m_origin.m_y;
        const int aw = arrow.m_size.m_width;
        // A triangle pointing down, closed by repeating its first corner: (87, 7), (97, 7), (92,
        // 14), (87, 7) in the example above. The style can be used unchecked here, as smartTile is
        // false without one.
        const int xs[4] = {ax, ax + aw, ax + aw / 2, ax};
        const int ys[4] = {ay, ay, ay + arrow.m_size.m_height, ay};
        context.DrawPolyLineSolid(xs, ys, 4, style->m_colText);
    }
    // Comes last so that the half-transparent grey also covers the title and the arrow.
    if (style != nullptr && style->HasFlag(CtrlTextBoxStyle::kOptGreyOutDisabled) && !IsEnabled())
        context.DrawRectSolid(0, 0, w, h, kComboGreyOut);
}

} // namespace VCtrl
