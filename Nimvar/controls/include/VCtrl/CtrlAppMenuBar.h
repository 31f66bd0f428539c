#pragma once
// The menu bar strip of a top-level window: the titles of its menus in a
// 20-pixel strip, and under an open title a drop-down list of that menu's
// items with ticks, separators and shortcut texts. It follows the pointer
// and the arrow keys and closes on a choice, on Escape or on a press outside
// the list. The control spans the whole window so that it sees those
// presses; the window shows only the strip and the open list.

#include "VCtrl/Ctrl.h"
#include "VCtrl/VAppMenu.h"

#include <functional>
#include <memory>
#include <vector>

namespace VCtrl {

class CtrlRootVstGui;

class CtrlAppMenuBar : public Ctrl
{
public:
    static constexpr int kStripHeight = 20;
    static constexpr int kItemHeight = 18;
    static constexpr int kSeparatorHeight = 7;

    explicit CtrlAppMenuBar(const SRect& rect);

    void SetMenus(const std::vector<std::shared_ptr<VAppMenuModel>>& menus);
    // Told the chosen item's tag.
    void SetCommandHandler(std::function<void(int)> handler) { m_onCommand = std::move(handler); }
    // Told the shown area below the strip when a list opens, moves or
    // closes (an empty rectangle when closed).
    void SetOpenHandler(std::function<void(const SRect&)> handler) { m_onOpen = std::move(handler); }

    void Open(int menu);
    void Close();
    int OpenMenu() const { return m_open; }
    int HighlightedItem() const { return m_highlight; }
    int MenuCount() const { return static_cast<int>(m_menus.size()); }

    // The layout, in the control's coordinates (measured by the last draw;
    // estimated before it).
    SRect TitleRect(int menu) const;
    SRect ListRect() const;
    SRect ItemRect(int item) const;

    // A root that gives the bar its keys while a list is open.
    static CtrlRootVstGui* NewRoot(const SRect& rect, CtrlAppMenuBar* bar);

    // Ctrl
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;

private:
    struct ListLayout
    {
        int m_x = 0;
        int m_width = 0;
        std::vector<SRect> m_rows;
    };

    void Measure(IGraphicsContext* context);
    int TextWidth(IGraphicsContext* context, const std::string& text) const;
    int TitleAt(const SPoint& point) const;
    int ItemAt(const SPoint& point) const;
    void Choose(int item);
    void MoveHighlight(int step);
    const VAppMenuModel* OpenModel() const;
    void Changed();

    std::vector<std::shared_ptr<VAppMenuModel>> m_menus;
    std::vector<SRect> m_titles;
    std::vector<ListLayout> m_lists;
    int m_open = -1;
    int m_highlight = -1;
    std::function<void(int)> m_onCommand;
    std::function<void(const SRect&)> m_onOpen;
};

} // namespace VCtrl
