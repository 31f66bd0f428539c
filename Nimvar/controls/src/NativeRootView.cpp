#include "VCtrl/NativeRootView.h"

namespace VCtrl {

namespace {

// No window-system view is linked in yet: roots run without a window.
NativeRootView* CreateNoView(void*, const SRect&, CtrlRootVstGui*)
{
    return nullptr;
}

NativeRootView::Factory s_nativeViewFactory = &CreateNoView;

} // namespace

NativeRootView* NativeRootView::Create(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    return s_nativeViewFactory(parent, rect, root);
}

NativeRootView::Factory NativeRootView::SetFactory(Factory factory)
{
    Factory previous = s_nativeViewFactory;
    s_nativeViewFactory = factory != nullptr ? factory : &CreateNoView;
    return previous;
}

} // namespace VCtrl
