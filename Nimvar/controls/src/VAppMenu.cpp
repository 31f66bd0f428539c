// The platform-neutral part of the application menus: the separator title,
// the menu model's look-ups and the handler's delivery of commands. The
// menus themselves are in src/linux and src/win32.
#include "VCtrl/VAppMenu.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/VWindow.h"

#include <cctype>
#include <cstring>

namespace VCtrl {

namespace {

// These bounds also index the arrow names in ShortcutText, so 37 to 40 must stay in the order
// left, up, right, down.
constexpr int kArrowKeyFirst = 37;
constexpr int kArrowKeyLast = 40;

} // namespace

const char* const VAppMenu::kAppMenuSeperator = "---";

bool VAppMenu::IsSeparatorTitle(const VString& title)
{
    // The buffer is tested first because strcmp must not be given a null pointer.
    return title.Buffer() != nullptr && std::strcmp(title.Buffer(), kAppMenuSeperator) == 0;
}

int VAppMenuItemModel::NormalisedKey(int key)
{
    if (key >= kArrowKeyFirst && key <= kArrowKeyLast)
        return key;
    // tolower is defined only for unsigned char values and EOF, so the mask keeps the argument in
    // range. 'S' (83) becomes 's' (115).
    return std::tolower(key & 0xFF);
}

std::string VAppMenuItemModel::ShortcutText() const
{
    // A key of -1 means the item has no shortcut, so the text is empty, as for a separator.
    if (m_key == -1 || m_separator)
        return std::string();
    std::string text;
    if (m_modifiers & kModifierShift)
        text += "Shift+";
    if (m_modifiers & kModifierCtrl)
        text += "Ctrl+";
    if (m_modifiers & kModifierAlt)
        text += "Alt+";
    static const char* const kArrows[] = {"Left", "Up", "Right", "Down"};
    if (m_key >= kArrowKeyFirst && m_key <= kArrowKeyLast)
        text += kArrows[m_key - kArrowKeyFirst];
    else if (m_key == ' ')
        // A blank would show no key at all.
        text += "Space";
    else
        text += static_cast<char>(std::toupper(m_key));
    return text;
}

bool VAppMenuItemModel::MatchesKey(int key, int modifiers) const
{
    if (m_separator || m_key == -1)
        return false;
    const int relevant = kModifierShift | kModifierCtrl | kModifierAlt;
    // The stored key is compared as it is, so it must already be in normalised form. Modifiers
    // must agree exactly: Ctrl+Shift+S does not match an item set to Ctrl+S, while other modifier
    // bits in the event are ignored.
    return NormalisedKey(key) == m_key && (modifiers & relevant) == m_modifiers;
}

// Searches depth first: an item comes before its submenu, and that submenu before the next item,
// so the first of two equal shortcuts wins. The result points into the model's own items.
const VAppMenuItemModel* VAppMenuModel::FindKeyEquivalent(int key, int modifiers) const
{
    for (const auto& item : m_items) {
        if (item.MatchesKey(key, modifiers))
            return &item;
        if (item.m_subMenu)
            if (const VAppMenuItemModel* found = item.m_subMenu->FindKeyEquivalent(key, modifiers))
                return found;
    }
    return nullptr;
}

// Looks at this menu's own items only, without entering submenus. Separators are passed over even
// if their tag matches.
VAppMenuItemModel* VAppMenuModel::FindTag(int tag)
{
    for (auto& item : m_items)
        if (!item.m_separator && item.m_tag == tag)
            return &item;
    return nullptr;
}

void VAppMenuHandler::HandleMenuEvent(int tag)
{
    if (m_rootWindow != nullptr && m_rootWindow->GetWindowDelegate() != nullptr)
        m_rootWindow->GetWindowDelegate()->WindowCommand(m_rootWindow, tag);
}

bool VAppMenuHandler::HandleKeyEquivalent(int key, int modifiers)
{
    for (const auto& menu : m_menus) {
        if (const VAppMenuItemModel* item = menu->FindKeyEquivalent(key, modifiers)) {
            HandleMenuEvent(item->m_tag);
            // A match counts as handled even when HandleMenuEvent finds no delegate to tell.
            return true;
        }
    }
    return false;
}

} // namespace VCtrl
