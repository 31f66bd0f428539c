#pragma once
// The view the instrument's editor lives in: it reaches the unit's editor
// interface through the private property 667 and has the unit's
// in-process host open the editor inside itself. Main thread only.

#import <AppKit/NSView.h>

#include <AudioUnit/AudioUnit.h>

@interface BrontelNSView : NSView
{
    // Not retained: the host keeps the unit longer than the view.
    AudioUnit m_audioUnit;
}
// Origin 0, 0 and the editor's size; 300 by 300 while the unit gives no
// in-process host.
+ (NSRect)sizeOfAUEditor:(AudioUnit)unit;
// Takes the unit, the editor's size and the editor.
- (void)setAU:(AudioUnit)unit;
// Moves the editor into this view (the argument is not used: the stored
// unit is).
- (void)openEditor:(AudioUnit)unit;
@end
