#pragma once
// The listener of a top-level window: the standalone host's windows
// implement it. Every default does nothing; a window may close unless the
// delegate says otherwise.

#include "VFoundation/VGeometry.h"

namespace VCtrl {

class VWindow;

class VWindowDelegate
{
public:
    virtual ~VWindowDelegate() = default;
    virtual void GainedFocus(VWindow*) {}
    virtual void LostFocus(VWindow*) {}
    virtual void WindowSized(const SSize&, VWindow*) {}
    virtual void WindowMoved(const SPoint&, VWindow*) {}
    // Whether the window may close.
    virtual bool WindowClosed(VWindow*) { return true; }
    virtual void WindowOpened(VWindow*) {}
    virtual void WindowHidden(VWindow*) {}
    virtual void WindowMinimised(VWindow*) {}
    virtual void WindowMaximised(VWindow*) {}
    virtual void WindowDraw(VWindow*) {}
    virtual void WindowCommand(VWindow*, int) {}
};

} // namespace VCtrl
