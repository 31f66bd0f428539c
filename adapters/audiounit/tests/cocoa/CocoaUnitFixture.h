#pragma once
// Units with a recording plug-in whose editor is 1135 x 640, for tests of
// the Cocoa editor objects: an autorelease pool around each test, drained
// before the test host's checks. Objective-C++ only.

#include "FakeUnitFixture.h"

#import <Foundation/NSAutoreleasePool.h>

namespace brontel::autest {

class CocoaUnitTest : public FakeUnitTest
{
protected:
    static constexpr short kEditorWidth = 1135;
    static constexpr short kEditorHeight = 640;

    void SetUp() override
    {
        FakeUnitTest::SetUp();
        FakeSettings settings = FakeInstrument::Next();
        settings.editorWidth = kEditorWidth;
        settings.editorHeight = kEditorHeight;
        FakeInstrument::Next() = settings;
        m_pool = [[NSAutoreleasePool alloc] init];
    }
    void TearDown() override
    {
        [m_pool release];
        FakeUnitTest::TearDown();
    }

private:
    NSAutoreleasePool* m_pool = nil;
};

} // namespace brontel::autest
