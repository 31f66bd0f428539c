/*
 * Lets controls be tested without a window. A fixture derived from CtrlSuite makes a TestRoot,
 * places controls under it and calls them directly; the controls answer through ICtrlRoot, and the
 * test then reads the root's public vectors and the listener's events. CtrlSuite starts the
 * control library before its tests and resets the static focus, modal and style state after each
 * one. The text helpers turn rectangles and parameters into strings, so a failed comparison is
 * readable.
 */
#pragma once
// What the control-tree tests share: the libraries started once, a root
// double that collects what controls ask of their root (invalidated
// rectangles, cleaned-up controls, the animation list ticked by the GUI
// timer), a listener that records events, and a control that counts its
// animation ticks.

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/ICtrlRoot.h"
#include "VCtrl/VCtrlLibrary.h"

#include "application/VApplication.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VFoundationLibrary.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ctrltest {

using namespace VCtrl;

// The foundation and application libraries stay up for the whole program;
// the control library is started and stopped by each suite.
inline void StartLibraries()
{
    // The lambda runs on the first call only, because a function-local static is initialised once.
    // VCtrl::InitializeLibrary stays outside it, since TearDownTestSuite shuts that library down
    // and the next suite needs it again.
    static const bool started = [] {
        VFoundation::InitializeLibrary();
        VApplication::InitializeLibrary();
        return true;
    }();
    (void)started;
    VCtrl::InitializeLibrary();
}

class CtrlSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartLibraries(); }
    static void TearDownTestSuite() { VCtrl::UninitializeLibrary(); }
    void TearDown() override
    {
        // These are statics of Ctrl and outlive the test. GoogleTest runs TearDown before it
        // destroys the fixture, so a root held by a fixture member still exists here, while locals
        // of the test body are already gone.
        Ctrl::SetFocusCtrl(nullptr);
        Ctrl::SetModalCtrl(nullptr);
        CtrlStyle::ClearAllStyles();
    }
};

// A new object held by a reference that releases it.
template <class T, class... Args>
VObjectRef<T> Make(Args&&... args)
{
    return VObjectRef<T>(new T(std::forward<Args>(args)...), true);
}

// Values copied out of an event, so a record stays readable once the event has gone. The source
// pointer holds no reference: compare it, but follow it only while the control is known to live.
struct RecordedEvent
{
    int32_t id;
    Ctrl* source;
    int32_t modifiers;
    SPoint point;
    int32_t keyCode;
};

class RecordingListener : public ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override
    {
        events.push_back({event->EventID(), event->GetSource(), event->GetModifiers(), event->GetPoint(),
                          event->GetKeyCode()});
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const RecordedEvent& e : events)
            ids.push_back(e.id);
        return ids;
    }
    std::vector<RecordedEvent> events;
};

// Counts OnAnimate calls.
class AnimatedCtrl : public Ctrl
{
public:
    bool OnAnimate(VNotification*) override
    {
        ++ticks;
        return true;
    }
    int ticks = 0;
};

// The root as the controls see it. Its timer callback ticks the animation
// list, as the real root's does.
class TestRoot : public Ctrl, public ICtrlRoot, public CAutoTimerCallback
{
public:
    explicit TestRoot(const SRect& rect = SRect(0, 0, 200, 200))
    {
        CStaticTimer::RegisterCallback(this);
        SetZOrder(0);
        SetRect(rect);
    }
    ~TestRoot() override
    {
        // Stops the ticks before anything is torn down. The children go next, while the animation
        // list is still intact for any that unregister on the way out; the loop then drops the
        // references of the entries left.
        CStaticTimer::UnregisterCallback(this);
        RemoveAllChildren();
        for (Ctrl* c : animated)
            c->Release();
    }

    ICtrlRoot* RootCtrlInterface() override { return this; }
    Ctrl* GetCtrl() override { return this; }
    bool StartDragFromSourceWithObject(ICtrlDragSource*, VObject*) override { return false; }
    CDragMapper* GetDragMapper() override { return nullptr; }
    int32_t GetModifiers() override { return modifiers; }
    // No hit test: every point yields the root, so tests send mouse events straight to the
    // control.
    Ctrl* DrillDownToChildAtPoint(const SPoint&, bool) override { return this; }
    void SetBackgroundImage(VImage*) override {}
    VImage* GetBackgroundImage() override { return nullptr; }
    SPoint GetRootOffsetInWindow() override { return SPoint(); }
    SPoint GetMouseDownPoint(Ctrl*) override { return SPoint(); }
    void SetToolTipText(const VString*, Ctrl*, ICtrlToolTipProvider::EToolTipPosition) override {}
    void UpdateFocusCtrlToolTip() override {}
    void EnabledKeyboardSupport(bool) override {}
    void RegisterForAnimation(Ctrl* control) override
    {
        // Each entry holds its own reference. Duplicates are not filtered: a control registered
        // twice is ticked twice per pass.
        control->Retain();
        animated.push_back(control);
    }
    void UnRegisterForAnimation(Ctrl* control) override
    {
        const auto end = std::remove(animated.begin(), animated.end(), control);
        for (auto it = end; it != animated.end(); ++it)
            (*it)->Release();
        animated.erase(end, animated.end());
    }
    bool CleanupChild(Ctrl* control) override
    {
        cleaned.push_back(control);
        return ICtrlRoot::CleanupChild(control);
    }
    void ATC_Tick() override
    {
        if (!GetAnimate())
            return;
        // An index, with the size read again each time, stays usable when OnAnimate registers
        // another control and the vector reallocates; an iterator would not. The added control is
        // ticked in the same pass.
        for (size_t i = 0; i < animated.size(); ++i)
            animated[i]->OnAnimate(nullptr);
    }

    using Ctrl::Invalidate;
    void Invalidate() override { invalidated.push_back(GetRect()); }
    void Invalidate(int x, int y, int width, int height, Ctrl*) override
    {
        invalidated.push_back(SRect(x, y, width, height));
    }

    void MakeHover(Ctrl* control) { SetHoverCtrl(control); }
    void MakeHighlighted(Ctrl* control) { SetHighlightedCtrl(control); }

    int32_t modifiers = 0;
    std::vector<Ctrl*> animated;
    std::vector<Ctrl*> cleaned;
    std::vector<SRect> invalidated;
};

inline std::string RectText(const SRect& r)
{
    return "[" + std::to_string(r.m_origin.m_x) + " " + std::to_string(r.m_origin.m_y) + " " +
           std::to_string(r.m_size.m_width) + " " + std::to_string(r.m_size.m_height) + "]";
}

inline std::vector<std::string> RectTexts(const std::vector<SRect>& rects)
{
    std::vector<std::string> texts;
    for (const SRect& r : rects)
        texts.push_back(RectText(r));
    return texts;
}

// A control's parameters as "key=value" words, in the dictionary's order.
inline std::string ParamsText(Ctrl* control)
{
    VObjectRef<VDictionary> params(control->GetParamsAsDictionary(), true);
    std::string text;
    for (int i = 0; i < params->Count(); ++i) {
        const VObject* key = params->KeyAtIndex(i);
        const VObject* value = params->ValueAtIndex(i);
        // The casts are unchecked, so every key and value must be a VString. Keys a and b with
        // values 1 and 2 give "a=1 b=2".
        text += std::string(text.empty() ? "" : " ") + static_cast<const VString*>(key)->Buffer() + "=" +
                static_cast<const VString*>(value)->Buffer();
    }
    return text;
}

// A folder of its own for a test, removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/ctrltest-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    // A copy would remove the same folder a second time, perhaps while the other is still in use.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ctrltest
