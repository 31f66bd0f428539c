#pragma once
// The X11 side of a VWindow: a top-level window of the library's connection
// with a content child window below the menu bar strip, and the menu bar's
// own root view above it. Every call is made under the UI lock.

#include "VCtrl/VWindow.h"

#include <memory>
#include <vector>

namespace VCtrl {

class CtrlAppMenuBar;
struct VAppMenuModel;

class VWindowPlatform
{
public:
    // Null without a display or when the window cannot be made.
    static VWindowPlatform* Create(VWindow& owner, const CWindowAttributes& attributes, int menuBarHeight);
    virtual ~VWindowPlatform() = default;

    virtual unsigned long TopLevel() const = 0;
    virtual unsigned long Content() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // A modal dialog transient for the parent window (0: none).
    virtual void ShowAsDialog(unsigned long parent) = 0;
    virtual void EndDialog() = 0;
    // The top-level window's top-left corner on the screen.
    virtual bool GetPosition(SPoint& origin) = 0;
    virtual bool ScreenSize(SSize& size) = 0;
    // What the window manager's frame adds on each side (0 without one).
    virtual void FrameExtents(int& left, int& right, int& top, int& bottom) = 0;
    virtual void SetPosition(int x, int y) = 0;
    // The content's size and the top-level window's new corner.
    virtual void SetContentFrame(int x, int y, int width, int height) = 0;
    // Shows these menus in the strip (none: no strip).
    virtual void SetMenuBar(const std::vector<std::shared_ptr<VAppMenuModel>>& menus) = 0;
    virtual int MenuBarHeight() const = 0;
    virtual CtrlAppMenuBar* MenuBar() const = 0;
};

} // namespace VCtrl
