#pragma once
// The protocol an Audio Unit's Cocoa view factory adopts: the host asks the
// class named by the unit's Cocoa view property for a view of the unit.
// Objective-C only.

#ifdef __OBJC__

#import <AppKit/AppKit.h>

#include <AudioUnit/AUComponent.h>

@protocol AUCocoaUIBase
// The version of this protocol the factory speaks.
- (unsigned)interfaceVersion;
// A view showing the unit; the size is the host's proposal.
- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize;
@end

#endif
