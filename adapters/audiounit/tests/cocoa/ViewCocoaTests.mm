// The Cocoa editor view object with GNUstep's NSView, which needs no
// display: the plug-in's size requests resize the view and mark it for
// display; SetWrapper loads the plug-in and keeps its host; destroying the
// object closes an open editor and tells the interface the object is gone;
// and the adapter's CreateEditor hands the object its interface and view.

#include "cocoa/CocoaUnitFixture.h"

#include "AudioUnitAdapter/VST2AUViewCocoa.h"

#import <AppKit/NSView.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records the size changes and display marks it receives.
@interface RecordingNSView : NSView
{
@public
    std::vector<std::string>* m_events;
}
@end

@implementation RecordingNSView
- (void)setFrameSize:(NSSize)size
{
    m_events->push_back("size " + std::to_string(static_cast<int>(size.width)) + "x" +
                        std::to_string(static_cast<int>(size.height)));
    [super setFrameSize:size];
}
- (void)setNeedsDisplay:(BOOL)flag
{
    m_events->push_back(flag ? "display" : "no display");
    [super setNeedsDisplay:flag];
}
@end

namespace ViewCocoaTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

// An editor interface of its own: loads the plug-in into a host it owns,
// forwards the plug-in's size requests to the object it was told of, and
// records the objects announced to it.
class RecordingInterface : public CVST2AUPluginInterface, public VST2AU::CPluginWrapperCallback
{
public:
    ~RecordingInterface() override
    {
        if (m_wrapper != nullptr) {
            m_wrapper->UnloadPlugin();
            m_wrapper->Release();
        }
    }
    void Idle() override {}
    void SetEditorObject(VST2AUViewBase* view) override
    {
        announced.push_back(view);
        m_view = view;
    }
    void CreateEditor(void*) override {}
    ComponentInstance _GetComponentInstance() override { return nullptr; }
    void LoadPluginIfNeeded() override
    {
        ++loads;
        if (m_wrapper != nullptr)
            return;
        m_wrapper = VST2AU::NewPluginWrapper();
        m_wrapper->Initialize(static_cast<CVST2AUPluginInterface*>(this),
                              static_cast<VST2AU::CPluginWrapperCallback*>(this));
        m_wrapper->LoadPlugin("Static Linked");
    }
    VST2AU::CPluginWrapperLite* GetWrapper() override { return m_wrapper; }
    void EditorViewClosing(void*) override {}

    void NotifyAutomate(int32_t, float) override {}
    void InitialDelayChanged(int32_t) override {}
    void LockControlForEditing(int32_t, int32_t) override {}
    void ResizeWindow(int32_t width, int32_t height) override
    {
        if (m_view != nullptr)
            m_view->ResizeWindow(width, height);
    }

    std::vector<VST2AUViewBase*> announced;
    int loads = 0;

private:
    VST2AU::CPluginWrapperLite* m_wrapper = nullptr;
    VST2AUViewBase* m_view = nullptr;
};

class ViewCocoa : public brontel::autest::CocoaUnitTest
{
protected:
    void SetUp() override
    {
        CocoaUnitTest::SetUp();
        m_view = [[RecordingNSView alloc] initWithFrame:NSMakeRect(0, 0, 800, 600)];
        m_view->m_events = &m_events;
    }
    void TearDown() override
    {
        [m_view release];
        CocoaUnitTest::TearDown();
    }
    NSSize Size() const { return [m_view frame].size; }

    RecordingNSView* m_view = nil;
    std::vector<std::string> m_events;
};

} // namespace

TEST_F(ViewCocoa, SizeRequestsResizeTheViewAndMarkItForDisplay)
{
    VST2AUViewCocoa object;
    object.ResizeWindow(1135, 640);
    EXPECT_TRUE(m_events.empty());

    object.SetNSView(m_view);
    object.ResizeWindow(1135, 640);
    EXPECT_EQ(Size().width, 1135);
    EXPECT_EQ(Size().height, 640);
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.front(), "size 1135x640");
    EXPECT_EQ(m_events.back(), "display");
}

TEST_F(ViewCocoa, SetWrapperLoadsThePluginAndKeepsItsHost)
{
    RecordingInterface pluginInterface;
    VST2AUViewCocoa object;
    object.SetWrapper(&pluginInterface);
    EXPECT_EQ(pluginInterface.loads, 1);
    ASSERT_NE(pluginInterface.GetWrapper(), nullptr);
    EXPECT_EQ(object.Wrapper(), pluginInterface.GetWrapper());
    EXPECT_EQ(object.Interface(), &pluginInterface);

    object.SetWrapper(nullptr);
    EXPECT_EQ(object.Wrapper(), nullptr);
    EXPECT_EQ(object.Interface(), nullptr);
    // Forgotten: its going is announced to nobody.
}

TEST_F(ViewCocoa, DestroyingTheObjectClosesTheOpenEditorAndAnnouncesItsGoing)
{
    RecordingInterface pluginInterface;
    auto object = std::make_unique<VST2AUViewCocoa>();
    object->SetWrapper(&pluginInterface);
    object->SetNSView(m_view);
    pluginInterface.SetEditorObject(object.get());
    ASSERT_TRUE(pluginInterface.GetWrapper()->OpenEditor(m_view, 0, 0));
    // The plug-in's size reached the view through the interface.
    EXPECT_EQ(Size().width, 1135);
    EXPECT_EQ(Size().height, 640);
    const FakeInstrument& plugin = *FakeInstrument::Made().at(0);
    ASSERT_EQ(plugin.CountOf(effEditOpen), 1);
    EXPECT_EQ(plugin.Last(effEditOpen)->ptr, static_cast<void*>(m_view));

    pluginInterface.announced.clear();
    object.reset();
    EXPECT_EQ(plugin.CountOf(effEditClose), 1);
    EXPECT_FALSE(pluginInterface.GetWrapper()->IsEditorOpen());
    EXPECT_EQ(pluginInterface.announced, std::vector<VST2AUViewBase*>({nullptr}));
}

TEST_F(ViewCocoa, TheAdaptersCreateEditorGivesTheObjectItsInterfaceAndView)
{
    Unit unit;
    unit->CreateEditor(m_view);
    const auto* object = dynamic_cast<const VST2AUViewCocoa*>(unit->m_editorView);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Interface(), static_cast<CVST2AUPluginInterface*>(&unit.Unit()));
    ASSERT_NE(unit->GetWrapper(), nullptr);
    EXPECT_EQ(object->Wrapper(), unit->GetWrapper());
    EXPECT_EQ(object->NSViewPointer(), static_cast<void*>(m_view));

    // The plug-in's size requests reach the view through the held object.
    ASSERT_TRUE(unit->GetWrapper()->OpenEditor(m_view, 0, 0));
    EXPECT_EQ(Size().width, 1135);
    EXPECT_EQ(Size().height, 640);

    // A second CreateEditor replaces the object; none destroys the newer
    // one, which closes the editor.
    unit->CreateEditor(m_view);
    EXPECT_NE(unit->m_editorView, nullptr);
    EXPECT_NE(unit->m_editorView, object);
    EXPECT_EQ(FakeInstrument::Made().at(0)->CountOf(effEditClose), 0);
    unit->SetEditorObject(nullptr);
    EXPECT_EQ(unit->m_editorView, nullptr);
    EXPECT_EQ(FakeInstrument::Made().at(0)->CountOf(effEditClose), 1);
}

} // namespace ViewCocoaTests_
