/*
 * Replaces the hook that creates native root views while a RecordingViewFactory lives, and
 * restores the previous hook afterwards. Views add themselves to the factory's log when made and
 * take themselves out when destroyed.
 */
#include "RecordingNativeRootView.h"

#include <algorithm>

namespace drawtest {

namespace {

RecordingViewFactory* s_activeFactory = nullptr;

NativeRootView* CreateRecordingView(void* parent, const SRect& rect, CtrlRootVstGui*)
{
    // Without a living factory there is no log to join, so no view is made.
    if (s_activeFactory == nullptr)
        return nullptr;
    return new RecordingNativeRootView(s_activeFactory, parent, rect);
}

} // namespace

RecordingNativeRootView::RecordingNativeRootView(RecordingViewFactory* owner, void* parentWindow, const SRect& rect)
    : factory(owner), parent(parentWindow), frame(rect)
{
    ++factory->created;
    factory->live.push_back(this);
}

// Writes to the factory, which therefore has to outlive its views.
RecordingNativeRootView::~RecordingNativeRootView()
{
    ++factory->destroyed;
    // Removing shifts later views down in order, which keeps the list oldest first.
    factory->live.erase(std::remove(factory->live.begin(), factory->live.end(), this), factory->live.end());
}

int32_t RecordingNativeRootView::GetModifiers()
{
    return factory->modifiers;
}

RecordingViewFactory::RecordingViewFactory() : m_previous(NativeRootView::SetFactory(&CreateRecordingView))
{
    s_activeFactory = this;
}

RecordingViewFactory::~RecordingViewFactory()
{
    NativeRootView::SetFactory(m_previous);
    s_activeFactory = nullptr;
}

} // namespace drawtest
