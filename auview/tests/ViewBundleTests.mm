// The view bundle against units of the adapter whose recording plug-in has
// a 1135 x 640 editor, through GNUstep's AppKit without a display: the
// factory's answers, a view of the editor's size that holds the editor, a
// second view taking the editor from the first, a view released with or
// without the editor, a unit without the editor interface, and a host
// without a plug-in.

#include "cocoa/CocoaUnitFixture.h"

#import "AUView/BrontelNSView.h"
#import "AUView/BrontelViewFactory.h"

#include "AudioUnitAdapter/VST2AUViewBase.h"

#include <gtest/gtest.h>

#include <string>

// Counts the views let go, so that the tests see their dealloc run.
static int gViewsDeallocated = 0;

@interface CountedBrontelNSView : BrontelNSView
@end

@implementation CountedBrontelNSView
- (void)dealloc
{
    ++gViewsDeallocated;
    [super dealloc];
}
@end

namespace ViewBundleTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::FakeSettings;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

constexpr AudioUnitPropertyID kEditorInterfaceProperty = 667;

// A unit of the adapter that does not answer the editor interface.
class UnitWithoutEditorInterface : public ProbedMusicDevice
{
public:
    using ProbedMusicDevice::ProbedMusicDevice;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override
    {
        if (inID == kEditorInterfaceProperty)
            return kAudioUnitErr_InvalidProperty;
        return ProbedMusicDevice::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    }
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override
    {
        if (inID == kEditorInterfaceProperty)
            return kAudioUnitErr_InvalidProperty;
        return ProbedMusicDevice::GetProperty(inID, inScope, inElement, outData);
    }
    static ComponentResult Entry(ComponentParameters* params, void* storage)
    {
        return VST2AUComponentEntry<UnitWithoutEditorInterface>(params, storage);
    }
};

class ViewBundle : public brontel::autest::CocoaUnitTest
{
protected:
    void SetUp() override
    {
        CocoaUnitTest::SetUp();
        gViewsDeallocated = 0;
        m_factory = [[BrontelViewFactory alloc] init];
    }
    void TearDown() override
    {
        [m_factory release];
        CocoaUnitTest::TearDown();
    }
    // A view as the host asks for one, the test's alone: its release lets
    // it go before the unit closes, as hosts do.
    NSView* ViewFor(AudioUnit unit)
    {
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        NSView* view = [[m_factory uiViewForAudioUnit:unit withSize:NSMakeSize(800, 600)] retain];
        [pool release];
        return view;
    }
    // A counted view made as the factory makes its views.
    static BrontelNSView* CountedViewFor(AudioUnit unit)
    {
        BrontelNSView* view = [[CountedBrontelNSView alloc] initWithFrame:[BrontelNSView sizeOfAUEditor:unit]];
        [view setAU:unit];
        return view;
    }
    static NSSize SizeOf(NSView* view) { return [view frame].size; }
    static FakeInstrument& Plugin() { return *FakeInstrument::Made().at(0); }

    BrontelViewFactory* m_factory = nil;
};

} // namespace

TEST_F(ViewBundle, TheFactoryNamesItselfAndSpeaksVersionZero)
{
    EXPECT_EQ([m_factory interfaceVersion], 0u);
    EXPECT_EQ(std::string([[m_factory description] UTF8String]), "Brontel Plugin Editor");
}

TEST_F(ViewBundle, AViewTakesTheEditorsSizeAndHoldsTheEditor)
{
    Unit unit;
    // Before the plug-in is made, the class answers its default.
    const NSRect before = [BrontelNSView sizeOfAUEditor:unit.Instance()];
    EXPECT_EQ(before.size.width, 300);
    EXPECT_EQ(before.size.height, 300);
    EXPECT_TRUE(FakeInstrument::Made().empty());

    NSView* view = ViewFor(unit.Instance());
    EXPECT_TRUE([view isKindOfClass:[BrontelNSView class]]);
    EXPECT_EQ(SizeOf(view).width, 1135);
    EXPECT_EQ(SizeOf(view).height, 640);
    ASSERT_EQ(Plugin().CountOf(effEditOpen), 1);
    EXPECT_EQ(Plugin().Last(effEditOpen)->ptr, static_cast<void*>(view));
    ASSERT_NE(unit->m_editorView, nullptr);
    EXPECT_TRUE(unit->m_editorView->ShowsIn(view));
    // Once the plug-in is there, the class answers the editor's size.
    const NSRect frame = [BrontelNSView sizeOfAUEditor:unit.Instance()];
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_EQ(frame.size.width, 1135);
    EXPECT_EQ(frame.size.height, 640);
    [view release];
}

TEST_F(ViewBundle, ASecondViewTakesTheEditorAndTheFirstLetGoClosesNothing)
{
    Unit unit;
    BrontelNSView* first = CountedViewFor(unit.Instance());
    BrontelNSView* second = CountedViewFor(unit.Instance());
    EXPECT_EQ(Plugin().CountOf(effEditClose), 1);
    ASSERT_EQ(Plugin().CountOf(effEditOpen), 2);
    EXPECT_EQ(Plugin().Last(effEditOpen)->ptr, static_cast<void*>(second));
    EXPECT_EQ(SizeOf(second).width, 1135);
    EXPECT_TRUE(unit->m_editorView->ShowsIn(second));

    [first release];
    EXPECT_EQ(gViewsDeallocated, 1);
    EXPECT_EQ(Plugin().CountOf(effEditClose), 1);
    EXPECT_TRUE(unit->GetWrapper()->IsEditorOpen());
    EXPECT_TRUE(unit->m_editorView->ShowsIn(second));

    // The view that holds the editor closes it and has its object destroyed.
    [second release];
    EXPECT_EQ(gViewsDeallocated, 2);
    EXPECT_EQ(Plugin().CountOf(effEditClose), 2);
    EXPECT_FALSE(unit->GetWrapper()->IsEditorOpen());
    EXPECT_EQ(unit->m_editorView, nullptr);
}

TEST_F(ViewBundle, AUnitWithoutTheEditorInterfaceGetsAnEmptyDefaultView)
{
    UnitUnderTest<UnitWithoutEditorInterface> unit;
    NSView* view = ViewFor(unit.Instance());
    EXPECT_EQ(SizeOf(view).width, 300);
    EXPECT_EQ(SizeOf(view).height, 300);
    EXPECT_EQ(unit->m_editorView, nullptr);
    // Nothing asked for the plug-in.
    EXPECT_TRUE(FakeInstrument::Made().empty());
    [view release];
    EXPECT_TRUE(FakeInstrument::Made().empty());
}

TEST_F(ViewBundle, AHostWithoutAPluginGivesAnEmptyViewWithoutEditor)
{
    FakeSettings settings = FakeInstrument::Next();
    settings.none = true;
    FakeInstrument::Next() = settings;
    Unit unit;
    // The unit tried to make its plug-in before the host asks for a view.
    ASSERT_EQ(AudioUnitInitialize(unit.Instance()), noErr);
    ASSERT_NE(unit->GetWrapper(), nullptr);
    NSView* view = ViewFor(unit.Instance());
    EXPECT_EQ(SizeOf(view).width, 0);
    EXPECT_EQ(SizeOf(view).height, 0);
    EXPECT_FALSE(unit->GetWrapper()->IsEditorOpen());
    [view release];
    EXPECT_EQ(unit->m_editorView, nullptr);
    EXPECT_EQ(AudioUnitUninitialize(unit.Instance()), noErr);
}

} // namespace ViewBundleTests_
