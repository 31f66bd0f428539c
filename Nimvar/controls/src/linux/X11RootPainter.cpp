/*
 * Collects the areas of an X11 window that need repainting and draws the root control over them in
 * one go. Expose events feed a single damage rectangle through AddDamage, and a paint clips it to
 * the root's size, clears it and returns the area it updated.
 */
#include "VCtrl/linux/X11RootPainter.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/linux/CairoCanvas.h"

#include "VFoundation/VObjectRef.h"

#include <X11/Xlib.h>

namespace VCtrl {

void X11RootPainter::AddDamage(const SRect& area)
{
    if (area.m_size.m_width <= 0 || area.m_size.m_height <= 0)
        return;
    // Without the flag, whatever m_damage still holds does not count, so the first area replaces
    // it instead of joining it.
    m_damage = m_bDamaged ? m_damage.UnionWithRect(area) : area;
    m_bDamaged = true;
}

bool X11RootPainter::HandleEvent(const XEvent& event)
{
    if (event.type != Expose)
        return false;
    const XExposeEvent& expose = event.xexpose;
    AddDamage(SRect(expose.x, expose.y, expose.width, expose.height));
    return true;
}

SRect X11RootPainter::Paint(PlatformCanvas& canvas, CtrlRootVstGui* root)
{
    if (!m_bDamaged || root == nullptr)
        return SRect();
    const SSize size = root->GetRect().m_size;
    const SRect update = m_damage.IntersectionWithRect(SRect(SPoint(0, 0), size));
    // Cleared before drawing, so that damage added while the controls draw stays for the next
    // paint.
    ClearDamage();
    if (update.IsEmpty())
        return SRect();

    VObjectRef<GraphicsContext> context(new GraphicsContext(), true);
    context->SetContextSize(size);
    context->InitializeWithCanvas(&canvas);
    context->SetFont(Ctrl::GetDefaultFont());
    context->SetUpdateRect(update);
    context->SaveState();
    root->Draw(*context);
    // A control may have left another font behind.
    context->SetFont(Ctrl::GetDefaultFont());
    // Restored while still bound, so the canvas is left as it was found.
    context->RestoreState();
    context->Uninitialize();
    return update;
}

SRect X11RootPainter::Paint(cairo_surface_t* surface, CtrlRootVstGui* root)
{
    if (surface == nullptr)
        return SRect();
    CairoCanvas canvas(surface);
    return Paint(canvas, root);
}

} // namespace VCtrl
