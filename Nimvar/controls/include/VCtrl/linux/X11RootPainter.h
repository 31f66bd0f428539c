#pragma once
// Paints a root control into the back buffer of its X11 window: damage
// collects from Expose events and from the root's repaint requests, and one
// paint draws the union of it, after which the caller copies that rectangle
// from the back buffer to the window, so nothing flickers.

#include "VFoundation/VGeometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef union _XEvent XEvent;

namespace VCtrl {

class CtrlRootVstGui;
class PlatformCanvas;

class X11RootPainter
{
public:
    // Window coordinates, which are the root's; empty areas are ignored.
    void AddDamage(const SRect& area);
    // Expose events add their area; false for every other event.
    bool HandleEvent(const XEvent& event);
    bool HasDamage() const { return m_bDamaged; }
    const SRect& Damage() const { return m_damage; }
    void ClearDamage() { m_bDamaged = false; m_damage = SRect(); }

    // Paints the damage, kept within the root's size, and clears it. Answers
    // the rectangle painted (to be copied to the window), empty when there
    // was nothing to paint or no root.
    SRect Paint(PlatformCanvas& canvas, CtrlRootVstGui* root);
    // The same on a Cairo surface over the back buffer (an Xlib surface over
    // a pixmap, or an image surface).
    SRect Paint(cairo_surface_t* surface, CtrlRootVstGui* root);

private:
    bool m_bDamaged = false;
    SRect m_damage;
};

} // namespace VCtrl
