// The view the instrument's editor opens in.

#import "AUView/BrontelNSView.h"

#include "AudioUnitAdapter/VST2AUPluginInterface.h"

namespace {

constexpr CGFloat kDefaultEditorSide = 300;

// None when the unit does not answer the property.
CVST2AUPluginInterface* PluginInterfaceOf(AudioUnit unit)
{
    CVST2AUPluginInterface* pluginInterface = nullptr;
    UInt32 size = sizeof(pluginInterface);
    if (AudioUnitGetProperty(unit, kVST2AUProperty_PluginInterface, kAudioUnitScope_Global, 0, &pluginInterface,
                             &size) != noErr)
        return nullptr;
    return pluginInterface;
}

} // namespace

@implementation BrontelNSView

+ (NSRect)sizeOfAUEditor:(AudioUnit)unit
{
    NSRect frame = NSMakeRect(0, 0, kDefaultEditorSide, kDefaultEditorSide);
    CVST2AUPluginInterface* pluginInterface = PluginInterfaceOf(unit);
    if (pluginInterface == nullptr)
        return frame;
    VST2AU::CPluginWrapperLite* wrapper = pluginInterface->GetWrapper();
    if (wrapper == nullptr)
        return frame;
    // Used as they come back, whether or not the host could answer.
    int32_t width = 0;
    int32_t height = 0;
    wrapper->GetEditorSize(&width, &height);
    return NSMakeRect(0, 0, width, height);
}

- (void)setAU:(AudioUnit)unit
{
    m_audioUnit = unit;
    [self setFrame:[BrontelNSView sizeOfAUEditor:unit]];
    [self openEditor:unit];
}

- (void)openEditor:(AudioUnit)unit
{
    (void)unit;
    CVST2AUPluginInterface* pluginInterface = PluginInterfaceOf(m_audioUnit);
    if (pluginInterface == nullptr)
        return;
    // The adapter's editor object for this view; it loads the plug-in.
    pluginInterface->CreateEditor((void*)self);
    VST2AU::CPluginWrapperLite* wrapper = pluginInterface->GetWrapper();
    if (wrapper == nullptr)
        return;
    // Wherever the editor is open, it moves here; its size comes back
    // through the adapter's editor object.
    wrapper->CloseEditor();
    wrapper->OpenEditor((void*)self, 0, 0);
}

- (void)drawRect:(NSRect)rect
{
    [super drawRect:rect];
}

- (void)dealloc
{
    // The editor must not go on drawing into a freed view: while the
    // adapter's editor object still shows in this view, the adapter
    // destroys it, which closes the editor. A newer view that took the
    // editor keeps it.
    if (m_audioUnit != nullptr) {
        CVST2AUPluginInterface* pluginInterface = PluginInterfaceOf(m_audioUnit);
        if (pluginInterface != nullptr)
            pluginInterface->EditorViewClosing((void*)self);
    }
    [super dealloc];
}

@end
