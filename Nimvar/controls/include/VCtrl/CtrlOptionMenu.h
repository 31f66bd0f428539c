#pragma once
// The library's own popup menus, drawn inside the editor window: a menu is a
// panel of items (plain, check, divider, sub-menu) that pops up next to a
// control over an invisible blanking panel covering the whole root. Resting
// the mouse on an item targets it after a short delay counted on the GUI
// timer (and opens its sub-menu); clicking an item sends its command to the
// item's listener and closes the whole chain of open menus. With tokenising
// on, item texts are paths ("Kits/Acoustic/Dry") that build sub-menus.
//
// Editor thread only.

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlScrollView.h"

#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VImage;

namespace VApplication {
class IUIClock;
}

namespace VCtrl {

class CtrlOptionMenu;
class CtrlOptionMenuItem;

class CtrlOptionMenuStyle : public CtrlPanelStyle
{
    V_DECLARE_CLASS(CtrlOptionMenuStyle)
public:
    // A null font means the controls' default font.
    CtrlOptionMenuStyle(const SColour& border, const SColour& fill, const SColour& text,
                        const SColour& highlightText, const SColour& disabledText, const SColour& subMenuArrow,
                        const SColour& highlight, const SColour& divider, VFont* font);
    ~CtrlOptionMenuStyle() override;
    static CtrlOptionMenuStyle* New();

    // The common style keys, the eight colours (no panel-style keys), then
    // the scroll view's style as the nested "MenuScrollViewStyle".
    void SerializeAsXML(VXMLFile& file) override;

    // Border and fill are the panel style's m_colBorder and m_colFill.
    SColour m_colText;
    SColour m_colHighlightText;
    SColour m_colDisabledText;
    SColour m_colSubMenuArrow;
    SColour m_colHighlight;
    SColour m_colDivider;
    // Given to the menus' scroll views; never shows a horizontal bar.
    VObjectRef<CtrlScrollViewStyle> m_scrollViewStyle;
};

// How an item reaches the menu that holds it.
class IOptionMenuItemDelegate
{
public:
    virtual ~IOptionMenuItemDelegate() {}
    virtual SColour GetTextColour(bool highlighted, bool enabled) const = 0;
    virtual SColour GetHighlightColour() const = 0;
    virtual SColour GetSubMenuArrowColour() const = 0;
    virtual SColour GetDividerColour() const = 0;
    virtual const VFont& GetFont() const = 0;
    virtual void ItemBecameTarget(CtrlOptionMenuItem* item) = 0;
    virtual void ItemWasSelected(CtrlOptionMenuItem* item) = 0;
    virtual bool DoesMenuHasSubMenus() = 0;
};

class CtrlOptionMenuItem : public CtrlPanel, public CAutoTimerCallback
{
    V_DECLARE_CLASS(CtrlOptionMenuItem)
public:
    // Seconds the mouse rests on an item before it becomes the target: in a
    // menu without sub-menus, and in one with any sub-menu item.
    static const float kOptionMenuItemSelectionTime;
    static const float kOptionMenuItemSubMenuSelectionTime;

    // Registers with the GUI timer; pClass null means the item's own record.
    explicit CtrlOptionMenuItem(VClass* pClass = nullptr);
    ~CtrlOptionMenuItem() override;
    static CtrlOptionMenuItem* New() { return new CtrlOptionMenuItem(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseEntered(const SPoint& point, int modifiers) override;
    bool OnMouseExited(const SPoint& point, int modifiers) override;
    using CtrlPanel::Draw;
    void Draw(IGraphicsContext& context) override;
    void SetEnabled(bool enabled) override;
    const VString& GetText() const override { return m_text; }
    bool SetText(const char* text) override;

    // Sends the click event to its listener, when it has one.
    virtual void FireEvent();
    // Retained; invalidates nothing.
    virtual void SetIcon(VImage* icon);
    virtual SSize GetRequestedIconSize() const;
    // Measured with the font set on the context.
    virtual SSize GetRequestedTextSize(IGraphicsContext& context) const;
    virtual SSize GetRequestedAdditionalAreaSize() const;
    // Retained; invalidates nothing.
    virtual void SetSubMenu(CtrlOptionMenu* subMenu);
    void ATC_Tick() override;
    virtual void DrawHighlight(IGraphicsContext& context);
    virtual void DrawIcon(IGraphicsContext& context);
    virtual void DrawText(IGraphicsContext& context);
    virtual void DrawSubMenuIndicator(IGraphicsContext& context);

    const CmdEvent& GetClickEvent() const { return m_clickEvent; }
    void SetClickEvent(const CmdEvent& event) { m_clickEvent = event; }
    // Enabled state, text, a copy of the event (unless it is the item's
    // own) and icon.
    void Initialize(bool enabled, const char* text, CmdEvent& event, VImage* icon);
    // The column sizes the menu hands down; lays the three columns out.
    void SetActualSizes(const SSize& icon, const SSize& text, const SSize& extra);

    IOptionMenuItemDelegate* GetDelegate() const { return m_delegate; }
    void SetDelegate(IOptionMenuItemDelegate* delegate) { m_delegate = delegate; }
    VImage* GetIcon() const { return m_icon; }
    CtrlOptionMenu* GetSubMenu() const { return m_subMenu; }
    bool IsTargeted() const { return m_targeted; }
    void SetTargeted(bool targeted) { m_targeted = targeted; }
    bool IsHovering() const { return m_hovering; }
    bool IsPressed() const { return m_pressed; }
    const SRect& GetIconRect() const { return m_iconRect; }
    const SRect& GetTextRect() const { return m_textRect; }
    const SRect& GetExtraRect() const { return m_extraRect; }

    // The clock of the items' hover stop-watches (microseconds); null
    // restores the process's UI clock. Tests give one they advance.
    static void SetHoverClock(VApplication::IUIClock* clock);

protected:
    // A stop-watch on the hover clock.
    struct HoverWatch
    {
        void Start();
        void Stop() { running = false; }
        double ElapsedSeconds() const;
        int64_t start = 0;
        bool running = false;
    };

    IOptionMenuItemDelegate* m_delegate = nullptr;
    VString m_text;
    VImage* m_icon = nullptr;
    CtrlOptionMenu* m_subMenu = nullptr;
    CmdEvent m_clickEvent;
    bool m_pressed = false;
    bool m_hovering = false;
    bool m_targeted = false;
    HoverWatch m_hoverWatch;
    SSize m_iconSize;
    SSize m_textSize;
    SSize m_extraSize;
    SRect m_iconRect;
    SRect m_textRect;
    SRect m_extraRect;
};

class CtrlOptionMenuCheckItem : public CtrlOptionMenuItem
{
    V_DECLARE_CLASS(CtrlOptionMenuCheckItem)
public:
    CtrlOptionMenuCheckItem();
    ~CtrlOptionMenuCheckItem() override;
    static CtrlOptionMenuCheckItem* New() { return new CtrlOptionMenuCheckItem(); }

    // Always 20 x 20, checked or not.
    SSize GetRequestedIconSize() const override;
    void DrawIcon(IGraphicsContext& context) override;
    virtual void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }

private:
    bool m_checked = false;
};

class CtrlOptionMenuDivider : public CtrlOptionMenuItem
{
    V_DECLARE_CLASS(CtrlOptionMenuDivider)
public:
    // Disabled for good.
    CtrlOptionMenuDivider();
    ~CtrlOptionMenuDivider() override;
    static CtrlOptionMenuDivider* New() { return new CtrlOptionMenuDivider(); }

    using CtrlOptionMenuItem::Draw;
    void Draw(IGraphicsContext& context) override;
    void SetEnabled(bool enabled) override;
    SSize GetRequestedTextSize(IGraphicsContext& context) const override;
};

// The invisible panel over the whole root that hosts a chain of open menus
// and catches the clicks beside them.
class CtrlOptionMenuPanel : public CtrlPanel
{
    V_DECLARE_CLASS(CtrlOptionMenuPanel)
public:
    CtrlOptionMenuPanel();
    ~CtrlOptionMenuPanel() override;
    static CtrlOptionMenuPanel* New() { return new CtrlOptionMenuPanel(); }

    // Over a menu: the panel's handling. Beside the menus: "lostFocus" to the
    // top menu's listener, the chain closed and the panel removed; false, so
    // the root goes on with the click.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;

    // Closes the hosted chain and removes the panel from its parent.
    void RemoveMenuFromRoot();
    // The same for every panel that hosts a menu now, in any root: a modal
    // dialog closes the menus first, so none stays drawn under it.
    static void RemoveAllMenusFromRoots();
    // As a click beside the menus: "lostFocus" to the top menu's listener,
    // then the chain closed and the panel removed.
    void Dismiss(int modifiers);
    // Retained.
    void SetMenu(CtrlOptionMenu* menu);
    CtrlOptionMenu* GetMenu() const { return m_menu.Get(); }

private:
    bool OnClick(bool left, const SPoint& point, int modifiers);

    VObjectRef<CtrlOptionMenu> m_menu;
};

class CtrlOptionMenu : public CtrlPanel, public IOptionMenuItemDelegate
{
    V_DECLARE_CLASS(CtrlOptionMenu)
public:
    static constexpr int kRowHeight = 20;

    // The style (may be null) is retained.
    explicit CtrlOptionMenu(CtrlOptionMenuStyle* style);
    ~CtrlOptionMenu() override;
    static CtrlOptionMenu* New() { return new CtrlOptionMenu(nullptr); }

    using CtrlPanel::Draw;
    void Draw(IGraphicsContext& context) override;

    // IOptionMenuItemDelegate.
    SColour GetTextColour(bool highlighted, bool enabled) const override;
    SColour GetHighlightColour() const override;
    SColour GetSubMenuArrowColour() const override;
    SColour GetDividerColour() const override;
    const VFont& GetFont() const override;
    void ItemBecameTarget(CtrlOptionMenuItem* item) override;
    void ItemWasSelected(CtrlOptionMenuItem* item) override;
    bool DoesMenuHasSubMenus() override { return m_hasSubMenus; }

    // Building.
    void AddItem(VImage* icon, const char* text, CmdEvent event, bool enabled);
    void AddCheckItem(bool checked, const char* text, CmdEvent event, bool enabled);
    void AddSubMenu(const char* text, CtrlOptionMenu* subMenu, bool enabled, VImage* icon);
    void AddDivider();
    // Makes this menu the item's delegate and appends it (retained).
    void AddItem(CtrlOptionMenuItem* item);
    // Does not close a showing menu.
    void RemoveAllItems();
    int Count() const;
    CtrlOptionMenuItem* GetItemAtIndex(int index) const;
    void SetTokenise(bool tokenise) { m_tokenise = tokenise; }
    bool GetTokenise() const { return m_tokenise; }
    void SetIsAttatchedMenu() { m_isFreeStanding = false; }
    bool IsFreeStanding() const { return m_isFreeStanding; }
    // The sub-menu of the first item whose text is exactly the name; empty
    // when that item has none or no item matches.
    VObjectRef<CtrlOptionMenu> FindSubMenuNamed(const VString& name);

    // Showing. A top menu's point is relative to the control; a sub-menu's
    // to the blanking panel that the control is. The three numbers are
    // accepted and not used.
    void Appear(const SPoint& point, int unused1, Ctrl* control, short unused2, int unused3);
    // Closes this menu and every sub-menu opened from it; the blanking
    // panel stays.
    void Disappear();

    CtrlOptionMenu* GetParentMenu() const { return m_parentMenu; }
    CtrlOptionMenu* GetOpenSubMenu() const { return m_openSubMenu.Get(); }
    CtrlPanel* GetItemPanel() const { return m_itemPanel.Get(); }
    CtrlScrollView* GetScrollView() const { return m_scrollView.Get(); }
    CtrlOptionMenuStyle* GetMenuStyle() const;

protected:
    void AddTokenizedItem(VImage* icon, const char* text, CmdEvent event, bool enabled);
    void AddTokenizedCheckItem(bool checked, const char* text, CmdEvent event, bool enabled);
    // Lays the items out in the item panel; returns the content size.
    SSize ComputeMenuSizeAndAddItemsToPort();
    SRect ComputeFinalRect(const SPoint& point, const SRect& rect, Ctrl* root, Ctrl* container) const;
    CtrlOptionMenuPanel* CreateBlankingPanel(Ctrl* root);
    // The nearest CtrlOptionMenuPanel among the ancestors, from the parent up.
    CtrlOptionMenuPanel* FindBlankingPanel() const;
    void CloseOpenSubMenu();

private:
    // The innermost menu of a path's first n - 1 tokens, made as needed; null
    // when the text is not a path.
    CtrlOptionMenu* MenuForPath(const char* text, bool enabled, VString& last);

    bool m_isFreeStanding = true;
    bool m_hasSubMenus = false;
    bool m_tokenise = false;
    int32_t m_maxVisibleLines = 1000;
    CtrlOptionMenu* m_parentMenu = nullptr;
    VObjectRef<CtrlOptionMenu> m_openSubMenu;
    VObjectArrayTmpl<CtrlOptionMenuItem>* m_items = nullptr;
    VObjectRef<CtrlScrollView> m_scrollView;
    VObjectRef<CtrlPanel> m_itemPanel;
};

} // namespace VCtrl
