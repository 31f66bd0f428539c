#pragma once
// The class an Audio Unit host instantiates from the view bundle, named in
// the unit's Cocoa view property: it makes the view that shows the
// instrument's editor.

#include <AudioUnit/AUCocoaUIView.h>

@interface BrontelViewFactory : NSObject <AUCocoaUIBase>
- (unsigned)interfaceVersion;
- (NSString*)description;
// An autoreleased view of the editor's size; the proposed size is not used.
- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize;
@end
