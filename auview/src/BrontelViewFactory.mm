// The view bundle's factory class.

#import "AUView/BrontelViewFactory.h"

#import "AUView/BrontelNSView.h"

@implementation BrontelViewFactory

- (unsigned)interfaceVersion
{
    return 0;
}

- (NSString*)description
{
    return [NSString stringWithString:@"Brontel Plugin Editor"];
}

- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize
{
    (void)inPreferredSize;
    BrontelNSView* view = [[BrontelNSView alloc] initWithFrame:[BrontelNSView sizeOfAUEditor:inAudioUnit]];
    [view setAU:inAudioUnit];
    return [view autorelease];
}

@end
