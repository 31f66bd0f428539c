#pragma once
// The root control's window on X11: an input-output child of the host's
// window on the library's connection, with the parent's visual and depth.
// Its events go to the input translator, the drop target and the painter;
// painting goes to a back-buffer pixmap and the painted rectangle is copied
// to the window, so nothing flickers. It is the default native view while a
// display is there.

#include "VCtrl/NativeRootView.h"
#include "VCtrl/linux/X11InputTranslator.h"
#include "VCtrl/linux/X11RootPainter.h"
#include "VCtrl/linux/X11ViewServices.h"
#include "VCtrl/linux/XdndSource.h"
#include "VCtrl/linux/XdndTarget.h"

#include "application/VXConnection.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VCtrl {

class NativeRootViewX11 : public NativeRootView, public X11ViewServices, public VApplication::IXWindowSink
{
public:
    // The view, or null without a display or when the parent window cannot
    // be used. The parent is the X window id the host handed over.
    static NativeRootView* Create(void* parent, const SRect& rect, CtrlRootVstGui* root);
    ~NativeRootViewX11() override;
    NativeRootViewX11(const NativeRootViewX11&) = delete;
    NativeRootViewX11& operator=(const NativeRootViewX11&) = delete;

    // NativeRootView
    void InvalidateRect(const SRect& rect) override;
    void RepaintRect(const SRect& rect) override;
    int32_t GetModifiers() override;
    bool StartFileDrag(const VString& path) override;

    // IXWindowSink
    void HandleXEvent(XEvent& event) override;
    void PaintDamage() override;
    void ConnectionClosing(Display* display) override;

    // X11ViewServices
    Window ViewWindow() override { return m_window; }
    Window ParentWindow() override { return m_parent; }
    unsigned int QueryPointerState() override;
    int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) override;
    void TakeFocus(Time time) override;
    void SendEvent(Window destination, long eventMask, const XEvent& event) override;
    Atom InternAtom(const char* name) override;
    void ConvertSelection(Atom selection, Atom target, Atom property, Time time) override;
    bool ReadProperty(Atom property, std::size_t maxBytes, Atom* type, std::string* data) override;
    bool TranslateFromRoot(int rootX, int rootY, int* x, int* y) override;
    void NotePointerEvent() override;

    bool HasDamage() const { return m_painter.HasDamage(); }
    bool IsDraggingOut() const { return m_dragSource.IsActive(); }

private:
    NativeRootViewX11(Display* display, uint32_t generation, CtrlRootVstGui* root);
    bool Build(Window parent, const SRect& rect);
    // The connection while it is the one the window was made on and the
    // calling thread may use it; null otherwise.
    Display* Live() const;
    void FreeResources(Display* display);

    Display* m_display;
    uint32_t m_generation;
    CtrlRootVstGui* m_root;
    Window m_parent = None;
    Window m_window = None;
    // The server destroyed the window (with the host's parent).
    bool m_windowGone = false;
    Pixmap m_backBuffer = None;
    GC m_gc = nullptr;
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
    X11InputTranslator m_translator;
    XdndTarget m_dropTarget;
    XdndSource m_dragSource;
    // The time of the latest pointer or key event: what a drag out starts with.
    Time m_lastEventTime = CurrentTime;
    X11RootPainter m_painter;
};

} // namespace VCtrl
