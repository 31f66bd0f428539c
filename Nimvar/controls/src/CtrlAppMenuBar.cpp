/*
 * Draws a strip of menu titles with one drop-down list below it, and runs that menu by mouse and
 * keys. Measure turns the models into title and row rectangles, and both drawing and hit testing
 * read those, so a click lands on what was last laid out. The interaction state is two indexes,
 * m_open and m_highlight, each -1 for none. Open and Close report the resulting list rectangle
 * through m_onOpen, while a chosen item's tag goes to m_onCommand after the list has closed.
 */
#include "VCtrl/CtrlAppMenuBar.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VColour.h"

#include <algorithm>

namespace VCtrl {

namespace {

constexpr int kTitlePadding = 8;
// Leaves room left of the item text for the tick, which Draw ends 15 pixels into the row.
constexpr int kListPadding = 22;
constexpr int kShortcutGap = 24;
// Width per character before the first draw has measured the texts.
constexpr int kEstimatedCharacterWidth = 7;

constexpr int kMenuKeyReturn = 13;
constexpr int kMenuKeyEscape = 27;
constexpr int kMenuKeyLeft = 37;
constexpr int kMenuKeyUp = 38;
constexpr int kMenuKeyRight = 39;
constexpr int kMenuKeyDown = 40;

const SColour& StripColour()
{
    static const SColour colour(236, 236, 236);
    return colour;
}

const SColour& HighlightColour()
{
    static const SColour colour(52, 101, 164);
    return colour;
}

// Gives the bar the keys while its list is open, whatever has the focus.
class AppMenuBarRoot : public CtrlRootVstGui
{
public:
    // The bar is held by plain pointer and not owned, so it must be valid whenever this root gets
    // a key.
    AppMenuBarRoot(const SRect& rect, CtrlAppMenuBar* bar) : CtrlRootVstGui(rect, 0), m_bar(bar) {}

    bool OnKeyDown(int key, int modifiers) override
    {
        // An open bar returns true for every key, so none reaches the focused control until the
        // list closes.
        if (m_bar->OpenMenu() >= 0)
            return m_bar->OnKeyDown(key, modifiers);
        return CtrlRootVstGui::OnKeyDown(key, modifiers);
    }

private:
    CtrlAppMenuBar* m_bar;
};

} // namespace

CtrlAppMenuBar::CtrlAppMenuBar(const SRect& rect) : Ctrl(nullptr, nullptr)
{
    SetRect(rect);
}

CtrlRootVstGui* CtrlAppMenuBar::NewRoot(const SRect& rect, CtrlAppMenuBar* bar)
{
    return new AppMenuBarRoot(rect, bar);
}

void CtrlAppMenuBar::SetMenus(const std::vector<std::shared_ptr<VAppMenuModel>>& menus)
{
    // Closing first resets both indexes, so neither can point into the new menus.
    Close();
    m_menus = menus;
    // There is no context to measure with here; estimated widths make the titles clickable before
    // the first draw.
    Measure(nullptr);
    Invalidate();
}

int CtrlAppMenuBar::TextWidth(IGraphicsContext* context, const std::string& text) const
{
    // The estimate counts bytes: "File" gives 4 * 7 = 28, and text with multi-byte characters
    // comes out wider.
    if (context == nullptr)
        return static_cast<int>(text.size()) * kEstimatedCharacterWidth;
    SSize size;
    context->GetTextExtent(text.c_str(), size);
    return size.m_width;
}

void CtrlAppMenuBar::Measure(IGraphicsContext* context)
{
    m_titles.clear();
    m_lists.clear();
    int x = 0;
    for (const auto& menu : m_menus) {
        // With the estimate, "File" takes 28 + 2 * 8 = 44 pixels, so the next title starts at x =
        // 44.
        const int width = TextWidth(context, menu->m_title) + 2 * kTitlePadding;
        m_titles.emplace_back(x, 0, width, kStripHeight);
        ListLayout list;
        list.m_x = x;
        int textWidth = 0;
        int shortcutWidth = 0;
        int y = kStripHeight + 1;
        for (const auto& item : menu->m_items) {
            const int height = item.m_separator ? kSeparatorHeight : kItemHeight;
            // Separators get a row too, which keeps row indexes equal to m_items indexes. Left
            // edge and width are filled in below, once the widest text is known.
            list.m_rows.emplace_back(0, y, 0, height);
            y += height;
            if (item.m_separator)
                continue;
            textWidth = std::max(textWidth, TextWidth(context, item.m_title));
            shortcutWidth = std::max(shortcutWidth, TextWidth(context, item.ShortcutText()));
        }
        // The list is never narrower than its title. Texts of 70 and shortcuts of 42 give 22 + 70
        // + 24 + 42 + 8 = 166; without any shortcut the gap goes as well, leaving 100.
        list.m_width = std::max(width, kListPadding + textWidth + (shortcutWidth > 0 ? kShortcutGap + shortcutWidth : 0) +
                                           kTitlePadding);
        for (SRect& row : list.m_rows) {
            // Rows are inset by one pixel on each side so that a highlight does not cover the
            // list's border.
            row.m_origin.m_x = x + 1;
            row.m_size.m_width = list.m_width - 2;
        }
        m_lists.push_back(list);
        x += width;
    }
}

SRect CtrlAppMenuBar::TitleRect(int menu) const
{
    if (menu < 0 || menu >= static_cast<int>(m_titles.size()))
        return SRect();
    return m_titles[static_cast<size_t>(menu)];
}

SRect CtrlAppMenuBar::ListRect() const
{
    if (m_open < 0 || m_open >= static_cast<int>(m_lists.size()))
        return SRect();
    const ListLayout& list = m_lists[static_cast<size_t>(m_open)];
    // A menu without items still gets a list, two pixels high, instead of reading the back of an
    // empty vector.
    const int bottom = list.m_rows.empty() ? kStripHeight + 1 : list.m_rows.back().m_origin.m_y + list.m_rows.back().m_size.m_height;
    return SRect(list.m_x, kStripHeight, list.m_width, bottom + 1 - kStripHeight);
}

SRect CtrlAppMenuBar::ItemRect(int item) const
{
    if (m_open < 0 || m_open >= static_cast<int>(m_lists.size()))
        return SRect();
    const ListLayout& list = m_lists[static_cast<size_t>(m_open)];
    if (item < 0 || item >= static_cast<int>(list.m_rows.size()))
        return SRect();
    return list.m_rows[static_cast<size_t>(item)];
}

// The pointer belongs to the shared model in m_menus, so don't keep it across anything that may
// replace the menus.
const VAppMenuModel* CtrlAppMenuBar::OpenModel() const
{
    if (m_open < 0 || m_open >= static_cast<int>(m_menus.size()))
        return nullptr;
    return m_menus[static_cast<size_t>(m_open)].get();
}

// After a close, ListRect yields a default SRect, and that is how the m_onOpen listener learns
// that no list is showing.
void CtrlAppMenuBar::Changed()
{
    Invalidate();
    if (m_onOpen)
        m_onOpen(ListRect());
}

void CtrlAppMenuBar::Open(int menu)
{
    if (menu < 0 || menu >= MenuCount()) {
        Close();
        return;
    }
    // Reopening the same menu keeps its highlight and does not notify the listener again.
    if (menu == m_open)
        return;
    m_open = menu;
    m_highlight = -1;
    Changed();
}

void CtrlAppMenuBar::Close()
{
    if (m_open < 0)
        return;
    m_open = -1;
    m_highlight = -1;
    Changed();
}

int CtrlAppMenuBar::TitleAt(const SPoint& point) const
{
    for (size_t i = 0; i < m_titles.size(); ++i)
        if (m_titles[i].ContainsPoint(point))
            return static_cast<int>(i);
    return -1;
}

int CtrlAppMenuBar::ItemAt(const SPoint& point) const
{
    if (m_open < 0 || !ListRect().ContainsPoint(point))
        return -1;
    const ListLayout& list = m_lists[static_cast<size_t>(m_open)];
    for (size_t i = 0; i < list.m_rows.size(); ++i)
        if (list.m_rows[i].ContainsPoint(point))
            return static_cast<int>(i);
    return -1;
}

void CtrlAppMenuBar::Choose(int item)
{
    const VAppMenuModel* menu = OpenModel();
    if (menu == nullptr || item < 0 || item >= static_cast<int>(menu->m_items.size()))
        return;
    const VAppMenuItemModel& chosen = menu->m_items[static_cast<size_t>(item)];
    if (chosen.m_separator)
        return;
    // Copied because chosen refers into the model, and Close runs the m_onOpen callback before the
    // tag is used.
    const int tag = chosen.m_tag;
    Close();
    // The handler may change the menus: nothing of them is used after it.
    if (m_onCommand)
        m_onCommand(tag);
}

void CtrlAppMenuBar::MoveHighlight(int step)
{
    const VAppMenuModel* menu = OpenModel();
    if (menu == nullptr || menu->m_items.empty())
        return;
    const int count = static_cast<int>(menu->m_items.size());
    int index = m_highlight;
    // Steps past separators and wraps at both ends: with 5 items, going up from 0 gives (0 - 1 +
    // 5) % 5 = 4. With no highlight, down starts at the first item and up at the last. The try
    // limit ends the loop when all items are separators.
    for (int tries = 0; tries < count; ++tries) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (!menu->m_items[static_cast<size_t>(index)].m_separator) {
            m_highlight = index;
            Invalidate();
            return;
        }
    }
}

bool CtrlAppMenuBar::OnMouseLButtonDown(const SPoint& point, int)
{
    const int title = TitleAt(point);
    if (title >= 0) {
        if (title == m_open)
            Close();
        else
            Open(title);
        return true;
    }
    if (m_open < 0)
        return false;
    const int item = ItemAt(point);
    // A separator or the border leaves the list open, since Choose ignores the one and the other
    // lies inside ListRect. A press outside closes the list and is still consumed.
    if (item >= 0)
        Choose(item);
    else if (!ListRect().ContainsPoint(point))
        Close();
    return true;
}

bool CtrlAppMenuBar::OnMouseLButtonUp(const SPoint&, int)
{
    return m_open >= 0;
}

bool CtrlAppMenuBar::OnMouseMove(const SPoint& point, int)
{
    if (m_open < 0)
        return false;
    const int title = TitleAt(point);
    // Once a list is open, moving onto another title switches to it without a click.
    if (title >= 0 && title != m_open) {
        Open(title);
        return true;
    }
    const int item = ItemAt(point);
    // ItemAt finds a row only while a list is open, so OpenModel has a menu to return here.
    const int highlight = (item >= 0 && !OpenModel()->m_items[static_cast<size_t>(item)].m_separator) ? item : -1;
    if (highlight != m_highlight) {
        m_highlight = highlight;
        Invalidate();
    }
    return true;
}

bool CtrlAppMenuBar::OnKeyDown(int key, int)
{
    if (m_open < 0)
        return false;
    switch (key) {
    case kMenuKeyEscape: Close(); break;
    case kMenuKeyUp: MoveHighlight(-1); break;
    case kMenuKeyDown: MoveHighlight(1); break;
    // An open list means there is at least one menu, so the modulo never divides by zero. With 3
    // menus, left from 0 gives (0 + 3 - 1) % 3 = 2.
    case kMenuKeyLeft: Open((m_open + MenuCount() - 1) % MenuCount()); break;
    case kMenuKeyRight: Open((m_open + 1) % MenuCount()); break;
    case kMenuKeyReturn:
        if (m_highlight >= 0)
            Choose(m_highlight);
        else
            Close();
        break;
    default: break;
    }
    // Unhandled keys are consumed too, which keeps the open list modal for the keyboard.
    return true;
}

void CtrlAppMenuBar::Draw(IGraphicsContext& context)
{
    // Replaces the estimated widths with real ones before anything is painted; later hit tests use
    // them too. It also keeps m_titles in step with m_menus for the shared index below.
    Measure(&context);
    const SRect& rect = GetRect();
    const SColour text(0, 0, 0);
    const SColour white(255, 255, 255);
    context.DrawRectSolid(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, kStripHeight, StripColour());
    context.DrawLine(rect.m_origin.m_x, kStripHeight - 1, rect.m_origin.m_x + rect.m_size.m_width, kStripHeight - 1,
                     SColour(180, 180, 180), eLineSolid, 1.0f);
    for (size_t i = 0; i < m_titles.size(); ++i) {
        const bool open = static_cast<int>(i) == m_open;
        if (open)
            context.DrawRectSolid(m_titles[i], HighlightColour());
        context.DrawTextCentered(m_titles[i], m_menus[i]->m_title.c_str(), open ? white : text);
    }
    const VAppMenuModel* menu = OpenModel();
    if (menu == nullptr)
        return;
    const SRect list = ListRect();
    context.DrawRectSolid(list, SColour(250, 250, 250));
    context.DrawRect(list, SColour(150, 150, 150), eLineSolid, 1.0f);
    for (size_t i = 0; i < menu->m_items.size(); ++i) {
        const VAppMenuItemModel& item = menu->m_items[i];
        const SRect row = ItemRect(static_cast<int>(i));
        if (item.m_separator) {
            const int y = row.m_origin.m_y + row.m_size.m_height / 2;
            context.DrawLine(row.m_origin.m_x + 4, y, row.m_origin.m_x + row.m_size.m_width - 4, y,
                             SColour(200, 200, 200), eLineSolid, 1.0f);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == m_highlight;
        if (highlighted)
            context.DrawRectSolid(row, HighlightColour());
        const SColour& colour = highlighted ? white : text;
        if (item.m_ticked) {
            const int x = row.m_origin.m_x + 6;
            const int y = row.m_origin.m_y + row.m_size.m_height / 2;
            // A short stroke down and a longer one up: from x = 7, y = 50 the points are (7, 50),
            // (10, 54) and (16, 46).
            const int xs[3] = {x, x + 3, x + 9};
            const int ys[3] = {y, y + 4, y - 4};
            context.DrawPolyLine(xs, ys, 3, colour, eLineSolid, 2.0f);
        }
        // The row starts one pixel inside the list, so taking 1 off puts the text exactly
        // kListPadding from the list's edge.
        const int textX = row.m_origin.m_x + kListPadding - 1;
        context.DrawText(item.m_title.c_str(), colour, textX, row.m_origin.m_y, row.m_size.m_width - kListPadding,
                         row.m_size.m_height, eAlignLeft, eAlignMiddle);
        // Shares the row with the title but is aligned right; Measure reserved width for the
        // widest of both plus a gap, so they don't overlap.
        const std::string shortcut = item.ShortcutText();
        if (!shortcut.empty())
            context.DrawText(shortcut.c_str(), colour, row.m_origin.m_x, row.m_origin.m_y,
                             row.m_size.m_width - kTitlePadding, row.m_size.m_height, eAlignRight, eAlignMiddle);
    }
}

} // namespace VCtrl
