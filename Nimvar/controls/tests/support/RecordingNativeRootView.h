#pragma once
// A native root view for tests: it records what the root asks of the window
// and answers the modifiers a test sets. While a RecordingViewFactory lives,
// every view a root creates is one of these, and the factory keeps a log of
// the views made and destroyed.

#include "VCtrl/NativeRootView.h"

#include <string>
#include <vector>

namespace drawtest {

using namespace VCtrl;

class RecordingViewFactory;

class RecordingNativeRootView : public NativeRootView
{
public:
    RecordingNativeRootView(RecordingViewFactory* factory, void* parent, const SRect& rect);
    ~RecordingNativeRootView() override;

    void InvalidateRect(const SRect& rect) override { invalidated.push_back(rect); }
    void RepaintRect(const SRect& rect) override { repainted.push_back(rect); }
    int32_t GetModifiers() override;
    bool StartFileDrag(const VString& path) override
    {
        fileDrags.push_back(path.Buffer());
        return fileDragStarts;
    }

    RecordingViewFactory* factory;
    void* parent;
    SRect frame;
    std::vector<SRect> invalidated;
    std::vector<SRect> repainted;
    // The paths of the file drags asked for, and whether they start.
    std::vector<std::string> fileDrags;
    bool fileDragStarts = true;
};

class RecordingViewFactory
{
public:
    RecordingViewFactory();
    ~RecordingViewFactory();
    RecordingViewFactory(const RecordingViewFactory&) = delete;
    RecordingViewFactory& operator=(const RecordingViewFactory&) = delete;

    // The views alive now, oldest first.
    std::vector<RecordingNativeRootView*> live;
    int created = 0;
    int destroyed = 0;
    int32_t modifiers = 0;

private:
    NativeRootView::Factory m_previous;
};

} // namespace drawtest
