#pragma once
// The window-system view a root control draws into and receives events from.
// The root creates one with GCreateWindow and destroys it with
// GDestroyWindow; everything else it asks of the window goes through here.
//
// Views are made by a process-wide factory so that the root does not name the
// window system; tests install a factory of recording views.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VCtrl {

class CtrlRootVstGui;

class NativeRootView
{
public:
    virtual ~NativeRootView() = default;

    // An area (root coordinates) to repaint on the next paint of the window.
    virtual void InvalidateRect(const SRect& rect) = 0;
    // Repaint that area now (the host's draw request).
    virtual void RepaintRect(const SRect& rect) = 0;
    // The keyboard modifiers held now (Shift 1, Ctrl 2, Alt 4, Cmd 8).
    virtual int32_t GetModifiers() = 0;
    // Carries the internal drag on as a drag of the file at the path to other
    // applications, from the pointer's place; false when the window system
    // cannot start one (the drag then ends).
    virtual bool StartFileDrag(const VString& path) { (void)path; return false; }
    // Each idle flush of the root, before the waiting rectangles are handed over.
    virtual void Idle() {}
    // The root took a new size; resizeWindow is false for SetRectNoResizeWindow.
    virtual void RootResized(int width, int height, bool resizeWindow)
    {
        (void)width, (void)height, (void)resizeWindow;
    }

    // Makes a view as a child of the host's parent window at that rectangle,
    // delivering its events to the root; null when no window system is
    // available.
    typedef NativeRootView* (*Factory)(void* parent, const SRect& rect, CtrlRootVstGui* root);
    static NativeRootView* Create(void* parent, const SRect& rect, CtrlRootVstGui* root);
    // Null restores the built-in factory. Returns the previous one.
    static Factory SetFactory(Factory factory);
};

} // namespace VCtrl
