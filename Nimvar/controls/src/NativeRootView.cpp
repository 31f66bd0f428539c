#include "VCtrl/NativeRootView.h"


namespace VCtrl {

#if defined(__linux__)
// NativeRootViewX11.cpp; declared here so that Xlib's macros stay out of this file.
NativeRootView* CreateX11RootView(void* parent, const SRect& rect, CtrlRootVstGui* root);
#elif defined(_WIN32)
// NativeRootViewWin32.cpp; declared here so that windows.h stays out of this file.
NativeRootView* CreateWin32RootView(void* parent, const SRect& rect, CtrlRootVstGui* root);
#endif

namespace {

// The window system's view; null (a root without a window) when there is no
// display.
NativeRootView* CreateDefaultView(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
#if defined(__linux__)
    return CreateX11RootView(parent, rect, root);
#elif defined(_WIN32)
    return CreateWin32RootView(parent, rect, root);
#else
    (void)parent, (void)rect, (void)root;
    return nullptr;
#endif
}

NativeRootView::Factory s_nativeViewFactory = &CreateDefaultView;

} // namespace

NativeRootView* NativeRootView::Create(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    return s_nativeViewFactory(parent, rect, root);
}

NativeRootView::Factory NativeRootView::SetFactory(Factory factory)
{
    Factory previous = s_nativeViewFactory;
    s_nativeViewFactory = factory != nullptr ? factory : &CreateDefaultView;
    return previous;
}

} // namespace VCtrl
