/*
 * Pop-up menus for the control library: a menu holds items, lays them out in rows, opens nested
 * menus beside them and closes the whole chain once a command is chosen or a click lands
 * elsewhere. A top-level menu is shown inside an unpainted panel laid over the root control, which
 * catches the clicks that miss the menu. Showing runs from Appear through measuring to placing;
 * ItemBecameTarget then opens sub-menus, and ItemWasSelected fires the command before closing. The
 * links m_parentMenu (a plain pointer) and m_openSubMenu (a reference) tie the chain together and
 * must be kept in step. Listeners can change or release menus in mid-call, so methods hold local
 * references while they work.
 */
#include "VCtrl/CtrlOptionMenu.h"

#include "VCtrl/GraphicsContext.h"
#include "VCtrl/ICtrlRoot.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VStringTokenizer.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <vector>

namespace VCtrl {

V_DEFINE_CLASS(CtrlOptionMenuStyle, CtrlPanelStyle)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenuStyle)
V_DEFINE_CLASS(CtrlOptionMenuPanel, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenuPanel)
V_DEFINE_CLASS(CtrlOptionMenu, CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(CtrlOptionMenu)

namespace {

const SColour kMenuBlack(0, 0, 0, 255);
const SColour kMenuWhite(255, 255, 255, 255);
const SColour kMenuLightGrey(192, 192, 192, 255);
const SColour kMenuDarkGrey(64, 64, 64, 255);
const SColour kMenuBlue(0, 0, 255, 255);
const SColour kMenuTransparent(0, 0, 0, 0);
// The highlight of a menu without a style.
const SColour kMenuPlainHighlight(105, 113, 124, 255);

// A panel style that paints nothing: the blanking panel's and the item panel's.
void GiveInvisibleStyle(CtrlPanel& panel)
{
    // The style is private to this panel, so it is taken off the style register. Release gives up
    // the creation reference and leaves the panel's hold as the one that keeps the style alive.
    CtrlPanelStyle* style = new CtrlPanelStyle();
    CtrlStyle::UnregisterStyle(style);
    style->m_colBorder = kMenuTransparent;
    style->m_colFill = kMenuTransparent;
    panel.SetStyle(style);
    style->Release();
}

VObjectRef<CtrlScrollViewStyle> NewMenuScrollViewStyle()
{
    // The second argument, true, adopts the reference that new created instead of adding one.
    VObjectRef<CtrlScrollViewStyle> style(new CtrlScrollViewStyle(), true);
    CtrlStyle::UnregisterStyle(style.Get());
    // No horizontal bar is needed: Appear makes the scroll view as wide as the rows plus the
    // vertical bar.
    style->SetFlags(style->GetFlags() | CtrlScrollViewStyle::kAlwaysHideHSlider);
    return style;
}

} // namespace

// ---------------------------------------------------------------------------
// The style

CtrlOptionMenuStyle::CtrlOptionMenuStyle(const SColour& border, const SColour& fill, const SColour& text,
                                         const SColour& highlightText, const SColour& disabledText,
                                         const SColour& subMenuArrow, const SColour& highlight,
                                         const SColour& divider, VFont* font)
    : CtrlPanelStyle(TheClass()),
      m_colText(text),
      m_colHighlightText(highlightText),
      m_colDisabledText(disabledText),
      m_colSubMenuArrow(subMenuArrow),
      m_colHighlight(highlight),
      m_colDivider(divider),
      m_scrollViewStyle(NewMenuScrollViewStyle())
{
    m_colBorder = border;
    m_colFill = fill;
    SetFont(font);
    // Draw paints the background and border itself, so the default panel drawing is turned off.
    m_ulFlags |= kNoDefaultDrawing;
}

CtrlOptionMenuStyle::~CtrlOptionMenuStyle() = default;

// The caller receives the creation reference and has to release it or adopt it.
CtrlOptionMenuStyle* CtrlOptionMenuStyle::New()
{
    return new CtrlOptionMenuStyle(kMenuDarkGrey, kMenuWhite, kMenuBlack, kMenuWhite, kMenuLightGrey, kMenuDarkGrey,
                                   kMenuBlue, kMenuLightGrey, nullptr);
}

void CtrlOptionMenuStyle::SerializeAsXML(VXMLFile& file)
{
    // The common keys only: a menu style has none of the panel style's own.
    CtrlStyle::SerializeAsXML(file);
    // The keys, with their uneven capitals, are what a saved skin holds: renaming one cuts
    // existing files off from that colour.
    file.SerializeColourAttribute("colBorder", m_colBorder, kMenuBlack);
    file.SerializeColourAttribute("colFill", m_colFill, kMenuWhite);
    file.SerializeColourAttribute("colText", m_colText, kMenuBlack);
    file.SerializeColourAttribute("ColHighlightText", m_colHighlightText, kMenuWhite);
    file.SerializeColourAttribute("ColDisabledText", m_colDisabledText, kMenuLightGrey);
    file.SerializeColourAttribute("ColSubMenuArrow", m_colSubMenuArrow, kMenuDarkGrey);
    file.SerializeColourAttribute("colHighlight", m_colHighlight, kMenuBlue);
    file.SerializeColourAttribute("ColDivider", m_colDivider, kMenuLightGrey);
    if (file.IsSaving()) {
        if (m_scrollViewStyle.Get() != nullptr)
            file.SerializeObject("MenuScrollViewStyle", m_scrollViewStyle.Get());
    } else if (file.IsLoading()) {
        // Set again after the common keys are read, so the flag is on whatever they held.
        m_ulFlags |= kNoDefaultDrawing;
        // Only a skin that names the scroll view's style replaces it.
        VObjectRef<CtrlScrollViewStyle> read(new CtrlScrollViewStyle(), true);
        CtrlStyle::UnregisterStyle(read.Get());
        // Reading goes into a fresh object, so a skin without this key leaves the present scroll
        // view style untouched. After a successful read the hidden horizontal bar and the
        // invisible border are imposed over whatever the skin asked for.
        if (file.SerializeObject("MenuScrollViewStyle", read.Get())) {
            read->SetFlags(read->GetFlags() | CtrlScrollViewStyle::kAlwaysHideHSlider);
            read->m_colBorder = kMenuTransparent;
            m_scrollViewStyle = read;
        }
    }
}

// ---------------------------------------------------------------------------
// The blanking panel

namespace {

// The panels alive now, on the user-interface thread only.
std::vector<CtrlOptionMenuPanel*>& LivePanels()
{
    // The list holds plain pointers and owns nothing; the panel's constructor and destructor keep
    // it accurate.
    static std::vector<CtrlOptionMenuPanel*> panels;
    return panels;
}

} // namespace

CtrlOptionMenuPanel::CtrlOptionMenuPanel() : CtrlPanel(nullptr, TheClass())
{
    GiveInvisibleStyle(*this);
    LivePanels().push_back(this);
}

CtrlOptionMenuPanel::~CtrlOptionMenuPanel()
{
    std::vector<CtrlOptionMenuPanel*>& panels = LivePanels();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
}

void CtrlOptionMenuPanel::RemoveAllMenusFromRoots()
{
    // Closing one may release others: each is kept while it closes.
    std::vector<VObjectRef<CtrlOptionMenuPanel>> open;
    // The references are gathered first because closing a panel can destroy it, and its destructor
    // erases from LivePanels, which would upset a loop still running over that list. Panels
    // without a parent are not on show and are skipped.
    for (CtrlOptionMenuPanel* panel : LivePanels())
        if (panel->GetParent() != nullptr)
            open.emplace_back(panel);
    for (VObjectRef<CtrlOptionMenuPanel>& panel : open)
        panel->RemoveMenuFromRoot();
}

void CtrlOptionMenuPanel::SetMenu(CtrlOptionMenu* menu)
{
    m_menu.Exchange(menu);
}

bool CtrlOptionMenuPanel::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    return OnClick(true, point, modifiers);
}

bool CtrlOptionMenuPanel::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    return OnClick(false, point, modifiers);
}

bool CtrlOptionMenuPanel::OnClick(bool left, const SPoint& point, int modifiers)
{
    // A click on a child goes through the normal panel handling, which leaves the menu open. A
    // click beside the menu closes the chain and returns false.
    if (ChildAtRelativePoint(point) != nullptr)
        return left ? CtrlPanel::OnMouseLButtonDown(point, modifiers) : CtrlPanel::OnMouseRButtonDown(point, modifiers);
    Dismiss(modifiers);
    return false;
}

void CtrlOptionMenuPanel::Dismiss(int modifiers)
{
    // The listener may close, empty or release the menu: both stay alive
    // until the chain is closed.
    VObjectRef<CtrlOptionMenuPanel> keep(this);
    VObjectRef<CtrlOptionMenu> menu(m_menu);
    if (menu.Get() != nullptr) {
        // The menu's listener hears kLostFocus before anything is taken down, so it still finds
        // the menu in place. If it closes the menu itself, m_menu is already empty by the time
        // RemoveMenuFromRoot runs below.
        if (ICtrlListener* listener = menu->GetListener())
            listener->ControlEvent(CtrlEvent::DefaultCtrlEvent(menu.Get(), CtrlEvent::kLostFocus, modifiers));
    }
    RemoveMenuFromRoot();
}

void CtrlOptionMenuPanel::RemoveMenuFromRoot()
{
    // Leaving the parent can drop the last outside reference to this panel, so one is held until
    // the method ends.
    VObjectRef<CtrlOptionMenuPanel> keep(this);
    if (m_menu.Get() != nullptr) {
        VObjectRef<CtrlOptionMenu> menu(m_menu);
        // The menu goes first, taking its open sub-menus with it, and the panel follows. Clearing
        // m_menu makes a repeated call skip this part.
        menu->Disappear();
        m_menu = VObjectRef<CtrlOptionMenu>();
    }
    if (Ctrl* parent = GetParent())
        parent->RemoveChild(this);
}

// ---------------------------------------------------------------------------
// The menu: building

CtrlOptionMenu::CtrlOptionMenu(CtrlOptionMenuStyle* style)
    : CtrlPanel(nullptr, TheClass()), m_items(VObjectArrayTmpl<CtrlOptionMenuItem>::NewTyped())
{
    SetStyle(style);
}

CtrlOptionMenu::~CtrlOptionMenu()
{
    // Items and an open sub-menu may outlive the menu: leave them no
    // pointer to it.
    if (m_openSubMenu.Get() != nullptr && m_openSubMenu->m_parentMenu == this)
        m_openSubMenu->m_parentMenu = nullptr;
    // An item whose delegate is some other menu has been added there since, and that link is left
    // alone.
    if (m_items != nullptr) {
        for (int i = 0; i < m_items->Count(); ++i) {
            CtrlOptionMenuItem* item = m_items->ObjectAtIndex(i);
            if (item != nullptr && item->GetDelegate() == this)
                item->SetDelegate(nullptr);
        }
        m_items->Release();
    }
}

// A menu accepts styles of other classes too, hence the class check before the cast. Callers must
// expect null and fall back to the plain colours and the default font.
CtrlOptionMenuStyle* CtrlOptionMenu::GetMenuStyle() const
{
    if (m_pStyle != nullptr && m_pStyle->IsKindOfClass(CtrlOptionMenuStyle::TheClass()))
        return static_cast<CtrlOptionMenuStyle*>(m_pStyle);
    return nullptr;
}

void CtrlOptionMenu::AddItem(CtrlOptionMenuItem* item)
{
    if (item == nullptr)
        return;
    // An item has one delegate, so adding it to a second menu makes that menu the one it reports
    // to. The array keeps its own reference; the caller still owns the one it came with.
    item->SetDelegate(this);
    m_items->AddObject(item);
}

void CtrlOptionMenu::AddItem(VImage* icon, const char* text, CmdEvent event, bool enabled)
{
    // With tokenising on, the text is a path: slashes name the sub-menus that lead to the item.
    if (m_tokenise) {
        AddTokenizedItem(icon, text, CmdEvent(event), enabled);
        return;
    }
    CtrlOptionMenuItem* item = new CtrlOptionMenuItem();
    item->Initialize(enabled, text, event, icon);
    AddItem(item);
    item->Release();
}

void CtrlOptionMenu::AddCheckItem(bool checked, const char* text, CmdEvent event, bool enabled)
{
    if (m_tokenise) {
        AddTokenizedCheckItem(checked, text, CmdEvent(event), enabled);
        return;
    }
    CtrlOptionMenuCheckItem* item = new CtrlOptionMenuCheckItem();
    item->Initialize(enabled, text, event, nullptr);
    item->SetChecked(checked);
    AddItem(item);
    item->Release();
}

void CtrlOptionMenu::AddSubMenu(const char* text, CtrlOptionMenu* subMenu, bool enabled, VImage* icon)
{
    // The text is used whole here, even with tokenising on. Such an item carries no command, since
    // ItemWasSelected ignores items that open a sub-menu.
    CtrlOptionMenuItem* item = new CtrlOptionMenuItem();
    item->SetEnabled(enabled);
    item->SetText(text);
    item->SetSubMenu(subMenu);
    item->SetIcon(icon);
    AddItem(item);
    item->Release();
}

void CtrlOptionMenu::AddDivider()
{
    CtrlOptionMenuDivider* divider = new CtrlOptionMenuDivider();
    AddItem(divider);
    divider->Release();
}

void CtrlOptionMenu::RemoveAllItems()
{
    VObjectRef<CtrlOptionMenu> keep(this);
    // The rows are children of the item panel, not of the menu, so they have to be detached there
    // as well.
    if (m_itemPanel.Get() != nullptr)
        m_itemPanel->RemoveAllChildren();
    RemoveAllChildren();
    // An item kept elsewhere (a combo box's) must not reach a menu that no
    // longer holds it.
    for (int i = 0; i < m_items->Count(); ++i) {
        CtrlOptionMenuItem* item = m_items->ObjectAtIndex(i);
        if (item != nullptr && item->GetDelegate() == this)
            item->SetDelegate(nullptr);
    }
    m_items->RemoveAllObjects();
    // Without a parent menu the next Appear treats this as a top-level menu and gives it a
    // blanking panel of its own.
    m_parentMenu = nullptr;
}

int CtrlOptionMenu::Count() const
{
    return m_items->Count();
}

CtrlOptionMenuItem* CtrlOptionMenu::GetItemAtIndex(int index) const
{
    // An index outside the list yields null, so callers can probe without checking Count first.
    if (index < 0 || index >= m_items->Count())
        return nullptr;
    return m_items->ObjectAtIndex(index);
}

VObjectRef<CtrlOptionMenu> CtrlOptionMenu::FindSubMenuNamed(const VString& name)
{
    for (int i = 0; i < m_items->Count(); ++i) {
        CtrlOptionMenuItem* item = m_items->ObjectAtIndex(i);
        // The first item with this text decides the result, which is null if that item opens no
        // sub-menu.
        if (item != nullptr && item->GetText() == name)
            return VObjectRef<CtrlOptionMenu>(item->GetSubMenu());
    }
    return VObjectRef<CtrlOptionMenu>();
}

CtrlOptionMenu* CtrlOptionMenu::MenuForPath(const char* text, bool enabled, VString& last)
{
    // Walks or builds the sub-menus named by all tokens but the last. For "A/B/C" it finds or
    // creates A in this menu and B in A, puts "C" in last and returns B. Text with fewer than two
    // tokens, null included, returns null and leaves last unset, which tells the caller to add the
    // item right here.
    VStringTokenizer tokenizer(text != nullptr ? text : "", '/');
    const int count = tokenizer.GetNumberOfTokens();
    if (count < 2)
        return nullptr;
    CtrlOptionMenu* current = this;
    for (int i = 0; i < count - 1; ++i) {
        VString token;
        tokenizer.GetNextToken(token);
        VObjectRef<CtrlOptionMenu> sub = current->FindSubMenuNamed(token);
        if (sub.Get() == nullptr) {
            // New sub-menus share this menu's style and split paths themselves. The enabled flag
            // reaches only the items created here; an existing sub-menu keeps its state.
            sub = VObjectRef<CtrlOptionMenu>(new CtrlOptionMenu(GetMenuStyle()), true);
            sub->SetTokenise(true);
            current->AddSubMenu(token.Buffer(), sub.Get(), enabled, nullptr);
        }
        // The item that opens it keeps it alive.
        current = sub.Get();
    }
    tokenizer.GetNextToken(last);
    return current;
}

void CtrlOptionMenu::AddTokenizedItem(VImage* icon, const char* text, CmdEvent event, bool enabled)
{
    VString last;
    CtrlOptionMenu* menu = MenuForPath(text, enabled, last);
    if (menu == nullptr) {
        CtrlOptionMenuItem* item = new CtrlOptionMenuItem();
        item->Initialize(enabled, text, event, icon);
        AddItem(item);
        item->Release();
        return;
    }
    // The last token holds no slash, so this call finds no path and adds the item directly: the
    // recursion goes one level deep.
    menu->AddTokenizedItem(icon, last.Buffer(), CmdEvent(event), enabled);
}

void CtrlOptionMenu::AddTokenizedCheckItem(bool checked, const char* text, CmdEvent event, bool enabled)
{
    VString last;
    CtrlOptionMenu* menu = MenuForPath(text, enabled, last);
    if (menu == nullptr) {
        CtrlOptionMenuCheckItem* item = new CtrlOptionMenuCheckItem();
        item->Initialize(enabled, text, event, nullptr);
        item->SetChecked(checked);
        AddItem(item);
        item->Release();
        return;
    }
    menu->AddTokenizedCheckItem(checked, last.Buffer(), CmdEvent(event), enabled);
}

// ---------------------------------------------------------------------------
// Colours and font

SColour CtrlOptionMenu::GetTextColour(bool highlighted, bool enabled) const
{
    CtrlOptionMenuStyle* style = GetMenuStyle();
    if (style == nullptr)
        return kMenuBlack;
    // Disabled wins over highlighted, so a disabled row keeps its dim text even under the pointer.
    if (!enabled)
        return style->m_colDisabledText;
    return highlighted ? style->m_colHighlightText : style->m_colText;
}

SColour CtrlOptionMenu::GetHighlightColour() const
{
    CtrlOptionMenuStyle* style = GetMenuStyle();
    return style != nullptr ? style->m_colHighlight : kMenuPlainHighlight;
}

SColour CtrlOptionMenu::GetSubMenuArrowColour() const
{
    CtrlOptionMenuStyle* style = GetMenuStyle();
    return style != nullptr ? style->m_colSubMenuArrow : kMenuDarkGrey;
}

SColour CtrlOptionMenu::GetDividerColour() const
{
    CtrlOptionMenuStyle* style = GetMenuStyle();
    return style != nullptr ? style->m_colDivider : kMenuLightGrey;
}

const VFont& CtrlOptionMenu::GetFont() const
{
    CtrlOptionMenuStyle* style = GetMenuStyle();
    return style != nullptr ? *style->GetFont() : *Ctrl::GetDefaultFont();
}

// ---------------------------------------------------------------------------
// Layout and showing

SSize CtrlOptionMenu::ComputeMenuSizeAndAddItemsToPort()
{
    // Text has to be measured before anything is drawn, so a context of its own is set up with the
    // font that Draw will use.
    VObjectRef<GraphicsContext> measurer(new GraphicsContext(), true);
    CtrlOptionMenuStyle* style = GetMenuStyle();
    measurer->SetFont(style != nullptr ? style->GetFont() : Ctrl::GetDefaultFont());

    const int count = m_items->Count();
    std::vector<int> rowHeights(static_cast<size_t>(count), kRowHeight);
    int iconWidth = 0;
    int textWidth = 0;
    int extraWidth = 0;
    int contentWidth = 0;
    int contentHeight = 0;
    // First pass: each column becomes as wide as its widest cell in any row, so the columns line
    // up. Rows with icon, text and extra widths 16, 80, 0 and 0, 120, 10 need 16 + 120 + 10 = 146,
    // though the wider row alone takes 130. Heights are kept per row, with kRowHeight as the
    // minimum.
    for (int i = 0; i < count; ++i) {
        CtrlOptionMenuItem* item = m_items->ObjectAtIndex(i);
        const SSize icon = item->GetRequestedIconSize();
        const SSize text = item->GetRequestedTextSize(*measurer);
        const SSize extra = item->GetRequestedAdditionalAreaSize();
        const int row = std::max({kRowHeight, icon.m_height, text.m_height, extra.m_height});
        rowHeights[static_cast<size_t>(i)] = row;
        iconWidth = std::max(iconWidth, icon.m_width);
        textWidth = std::max(textWidth, text.m_width);
        extraWidth = std::max(extraWidth, extra.m_width);
        contentWidth = std::max(contentWidth, iconWidth + textWidth + extraWidth);
        contentHeight += row;
    }

    m_hasSubMenus = false;
    int y = 0;
    // Second pass: rows can be placed only now that the final column widths are known. They are
    // stacked from y 0 and become children of the item panel, with their index as id.
    for (int i = 0; i < count; ++i) {
        CtrlOptionMenuItem* item = m_items->ObjectAtIndex(i);
        if (item->GetSubMenu() != nullptr)
            m_hasSubMenus = true;
        const int row = rowHeights[static_cast<size_t>(i)];
        // A highlight left from an earlier showing is cleared.
        item->SetTargeted(false);
        item->Invalidate();
        item->Init(i, SRect(0, y, contentWidth, row), m_itemPanel.Get(), nullptr);
        item->SetActualSizes(SSize(iconWidth, row), SSize(textWidth, row), SSize(extraWidth + 4, row));
        y += row;
    }
    m_itemPanel->SetRect(SRect(0, 0, contentWidth, contentHeight));
    return SSize(contentWidth, contentHeight);
}

SRect CtrlOptionMenu::ComputeFinalRect(const SPoint& point, const SRect& rect, Ctrl* root, Ctrl* container) const
{
    // Turns a point in the container's coordinates into one relative to the root, then shifts the
    // menu to fit. Only the size of rect is used, not its origin.
    const SPoint containerOffset = container->AbsoluteOffset();
    const SRect& rootRect = root->GetRect();
    int x = containerOffset.m_x + point.m_x - rootRect.m_origin.m_x;
    int y = containerOffset.m_y + point.m_y - rootRect.m_origin.m_y;
    const int width = rect.m_size.m_width;
    const int height = rect.m_size.m_height;
    // Past the right edge the menu moves left and keeps a gap of 2: at x 350, 120 wide, in a root
    // 400 wide, it lands at 400 - 120 - 2 = 278. Past the bottom it moves up, and one taller than
    // the root starts at 0, so that its first rows show.
    if (x + width > root->Width())
        x = std::max(root->Width() - width - 2, 0);
    if (y + height > root->Height())
        y = root->Height() - height;
    if (y < 0)
        y = 0;
    return SRect(x, y, width, height);
}

CtrlOptionMenuPanel* CtrlOptionMenu::CreateBlankingPanel(Ctrl* root)
{
    // The panel takes the root's whole rectangle, which is how clicks outside the menu reach its
    // OnClick.
    CtrlOptionMenuPanel* panel = new CtrlOptionMenuPanel();
    panel->SetMenu(this);
    panel->Init(0, root->GetRect(), root, nullptr);
    // The root owns it now.
    panel->Release();
    return panel;
}

CtrlOptionMenuPanel* CtrlOptionMenu::FindBlankingPanel() const
{
    // Finds nothing while the menu is not attached below such a panel; callers handle null.
    for (Ctrl* current = GetParent(); current != nullptr; current = current->GetParent())
        if (current->IsKindOfClass(CtrlOptionMenuPanel::TheClass()))
            return static_cast<CtrlOptionMenuPanel*>(current);
    return nullptr;
}

void CtrlOptionMenu::Appear(const SPoint& point, int, Ctrl* control, short, int)
{
    // The scroll view and item panel are built on the first call and reused later, even if that
    // call has no control and stops right after. The scroll view takes its style at this moment.
    if (m_itemPanel.Get() == nullptr) {
        m_scrollView = VObjectRef<CtrlScrollView>(CtrlScrollView::New(), true);
        CtrlOptionMenuStyle* style = GetMenuStyle();
        if (style != nullptr && style->m_scrollViewStyle.Get() != nullptr)
            m_scrollView->SetStyle(style->m_scrollViewStyle.Get());
        m_itemPanel = VObjectRef<CtrlPanel>(CtrlPanel::New(), true);
        GiveInvisibleStyle(*m_itemPanel);
    }
    if (control == nullptr)
        return;
    ICtrlRoot* rootInterface = control->RootCtrlInterface();
    if (rootInterface == nullptr)
        return;
    const VString noTip;
    rootInterface->SetToolTipText(&noTip, nullptr, static_cast<ICtrlToolTipProvider::EToolTipPosition>(4));
    Ctrl* root = rootInterface->GetCtrl();
    if (root == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(this);

    SPoint at = point;
    Ctrl* container = control;
    // A top-level menu gets its point relative to the control, so the control's offset is added
    // and a new blanking panel becomes the container. A sub-menu shares the chain's container and
    // gets its point in those coordinates already; m_parentMenu must therefore be set before
    // Appear is called.
    if (m_parentMenu == nullptr) {
        const SPoint offset = control->AbsoluteOffset();
        at.m_x += offset.m_x;
        at.m_y += offset.m_y;
        container = CreateBlankingPanel(root);
    } else if (GetParent() != nullptr) {
        container = FindBlankingPanel();
        if (container == nullptr)
            container = control;
    }
    SetParent(container);
    const SSize content = ComputeMenuSizeAndAddItemsToPort();

    // The tighter of two bounds wins: the permitted number of standard rows, or nine tenths of the
    // root's height, which is 540 for a root 600 high. Content exactly at the limit still fits
    // without scrolling.
    const int limit = std::min(m_maxVisibleLines * kRowHeight, static_cast<int>(0.9 * root->Height()));
    SRect rect;
    if (content.m_height > limit) {
        // Taller than the editor allows: the rows scroll.
        const int bar = m_scrollView->GetVSliderRect().m_size.m_width;
        // A margin of 4 on each side adds 8 both ways. Content 146 wide with a bar of 16 and a
        // limit of 540 gives a menu of 170 by 548.
        rect = SRect(0, 4, content.m_width + bar + 8, limit + 8);
        m_scrollView->Init(0, SRect(4, 4, content.m_width + bar, limit), this, nullptr);
        // The item panel keeps its full height inside the shorter scroll view, and that difference
        // is what scrolls. The position is reset because the view may still stand where an earlier
        // showing left it.
        m_itemPanel->Init(0, SRect(0, 0, content.m_width, content.m_height), m_scrollView.Get(), nullptr);
        m_scrollView->SetScrollCtrl(m_itemPanel.Get());
        m_scrollView->SetScrollCtrlPosition(SPoint(0, 0));
        m_scrollView->UpdateScrollVisibility();
    } else {
        rect = SRect(0, 4, content.m_width + 8, content.m_height + 8);
        // The rows move directly under the menu before the scroll view is removed, so they do not
        // leave along with it.
        m_itemPanel->Init(0, SRect(4, 4, content.m_width + 4, content.m_height), this, nullptr);
        // A scroll view left from a taller showing would draw its bar over
        // the rows.
        if (m_scrollView->GetParent() == this)
            RemoveChild(m_scrollView.Get());
    }
    const SRect placed = ComputeFinalRect(at, rect, root, container);
    // Id and listener are passed back in so that showing the menu again does not lose them.
    Init(GetID(), placed, container, GetListener());
    root->Invalidate();
}

void CtrlOptionMenu::CloseOpenSubMenu()
{
    if (m_openSubMenu.Get() == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> sub(m_openSubMenu);
    // The link is cut before closing, so the sub-menu no longer points here and could later be
    // shown by itself. Its Disappear closes its own open sub-menu in turn, down to the end of the
    // chain.
    sub->m_parentMenu = nullptr;
    sub->Disappear();
    m_openSubMenu = VObjectRef<CtrlOptionMenu>();
}

void CtrlOptionMenu::Disappear()
{
    // Only the menu and its sub-menus go; the blanking panel is taken away by RemoveMenuFromRoot.
    VObjectRef<CtrlOptionMenu> keep(this);
    CloseOpenSubMenu();
    // The root is asked for while the menu is still attached, because it is reached through the
    // parents.
    if (ICtrlRoot* rootInterface = RootCtrlInterface())
        if (Ctrl* root = rootInterface->GetCtrl())
            root->Invalidate();
    if (Ctrl* parent = GetParent()) {
        VObjectRef<Ctrl> keepParent(parent);
        parent->RemoveChild(this);
        parent->Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Targeting and choosing

void CtrlOptionMenu::ItemBecameTarget(CtrlOptionMenuItem* item)
{
    if (item == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(this);
    VObjectRef<CtrlOptionMenuItem> keepItem(item);
    // Clears the mark on the other rows only; the item's own mark is not set here.
    for (int i = 0; i < m_items->Count(); ++i) {
        CtrlOptionMenuItem* other = m_items->ObjectAtIndex(i);
        if (other == nullptr || other == item)
            continue;
        other->SetTargeted(false);
        other->Invalidate();
    }
    // This happens even if the item opens the sub-menu that is already showing, which is then
    // closed and opened afresh.
    CloseOpenSubMenu();
    CtrlOptionMenu* sub = item->GetSubMenu();
    Ctrl* parent = GetParent();
    if (sub == nullptr || parent == nullptr)
        return;
    m_openSubMenu = VObjectRef<CtrlOptionMenu>(sub);
    const SPoint menuOffset = AbsoluteOffset();
    const SPoint itemOffset = item->AbsoluteOffset();
    // The point is in the parent's coordinates. It overlaps the row's right end by 2, and the 4
    // taken off y cancels the sub-menu's top margin, so its first row is level with this item.
    // With the menu at x 100 and a row 146 wide starting 4 in, x is 100 + 4 + 146 - 2 = 248.
    const SPoint at(m_rect.m_origin.m_x + (itemOffset.m_x - menuOffset.m_x) + item->Width() - 2,
                    m_rect.m_origin.m_y + (itemOffset.m_y - menuOffset.m_y) - 4);
    // Once a chain runs leftwards, it keeps doing so.
    bool toTheLeft = false;
    // The parent menu standing further right means that this menu was itself opened to the left.
    if (m_parentMenu != nullptr) {
        const int parentMenuX = m_parentMenu->AbsoluteOffset().m_x;
        toTheLeft = parentMenuX > menuOffset.m_x;
    }
    // Set before Appear, which would otherwise take the sub-menu for a top-level one and lay a
    // second blanking panel over the root.
    sub->m_parentMenu = this;
    sub->m_isFreeStanding = m_isFreeStanding;
    sub->Appear(at, -1, parent, 20, 0);
    // The sub-menu's width is known only after Appear. The test adds the two widths instead of
    // looking at the sub-menu's x, since Appear may already have pushed it back over this menu to
    // make it fit.
    if (toTheLeft || menuOffset.m_x + Width() + sub->Width() > parent->Width()) {
        const SRect& subRect = sub->GetRect();
        // Only x changes. For a menu at x 300 and a sub-menu 120 wide it becomes 300 - 120 + 2 =
        // 182, the same overlap of 2 as on the right.
        sub->SetRect(m_rect.m_origin.m_x - sub->Width() + 2, subRect.m_origin.m_y, subRect.m_size.m_width,
                     subRect.m_size.m_height);
    }
    if (ICtrlRoot* rootInterface = RootCtrlInterface())
        if (Ctrl* root = rootInterface->GetCtrl())
            root->Invalidate();
}

void CtrlOptionMenu::ItemWasSelected(CtrlOptionMenuItem* item)
{
    // An item that opens a sub-menu is no choice: nothing fires and the chain stays open.
    if (item == nullptr || item->GetSubMenu() != nullptr)
        return;
    // Looked up before the event fires, since a listener that detaches the menu would cut the path
    // to the panel.
    CtrlOptionMenuPanel* panel = FindBlankingPanel();
    // The command's listener may empty, refill, close or release this menu
    // (a combo box rebuilding its list): the item, every menu of the chain
    // and the panel stay alive until the chain is closed.
    VObjectRef<CtrlOptionMenuItem> keepItem(item);
    VObjectRef<CtrlOptionMenuPanel> keepPanel(panel);
    std::vector<VObjectRef<CtrlOptionMenu>> chain;
    // The walk goes up to the menu without a parent, then down again through the open sub-menus.
    // Menus between the top and this one end up in the list twice, which only means an extra
    // reference.
    CtrlOptionMenu* top = this;
    for (CtrlOptionMenu* menu = this; menu != nullptr; menu = menu->m_parentMenu) {
        chain.emplace_back(menu);
        top = menu;
    }
    for (CtrlOptionMenu* menu = top->m_openSubMenu.Get(); menu != nullptr; menu = menu->m_openSubMenu.Get())
        chain.emplace_back(menu);

    // The command runs while the menu is still up; closing afterwards copes with a listener that
    // has already closed it.
    item->FireEvent();
    if (panel != nullptr)
        panel->RemoveMenuFromRoot();
    else
        Disappear();
}

// ---------------------------------------------------------------------------
// Drawing

void CtrlOptionMenu::Draw(IGraphicsContext& context)
{
    const int width = Width();
    const int height = Height();
    CtrlOptionMenuStyle* style = GetMenuStyle();
    // Saved so that the clip rectangle and font set here do not leak into the controls drawn next.
    context.SaveState();
    context.SetClipRect(0, 0, width, height);
    if (style != nullptr)
        context.SetFont(style->GetFont());
    const SColour fill = style != nullptr ? style->m_colFill : kMenuWhite;
    const SColour border = style != nullptr ? style->m_colBorder : kMenuDarkGrey;
    context.DrawRoundedRectSolid(0, 0, width, height, 4, fill);
    context.DrawRoundedRect(0, 0, width, height, 4, border, eLineSolid, 1.0f);
    if (!m_isFreeStanding) {
        // Attached under a control: square top corners, rounded bottom ones.
        context.DrawRectSolid(0, 0, width, height - 6, fill);
        context.DrawRect(0, 0, width, height - 6, border, eLineSolid, 1.0f);
        // Wipes out the bottom line of the rectangle just drawn, so the square top runs into the
        // rounded bottom. At height 100 that line lies at y 93, and the strip covers 93 and 94,
        // one pixel in from each side to spare the side borders.
        context.DrawRectSolid(1, height - 7, width - 2, 2, fill);
    }
    // Comes after the background so that what it draws lies on top, and inside the clip set above.
    Ctrl::Draw(context, 0, 32767);
    context.RestoreState();
}

} // namespace VCtrl
