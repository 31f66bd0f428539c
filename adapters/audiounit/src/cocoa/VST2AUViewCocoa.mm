// The Cocoa editor view object: AppKit on macOS, GNUstep's on Linux.

#include "AudioUnitAdapter/VST2AUViewCocoa.h"

#include "AudioUnitAdapter/VST2AUPluginInterface.h"

#import <AppKit/NSView.h>

VST2AUViewCocoa::~VST2AUViewCocoa()
{
    m_view = nullptr;
    if (m_wrapper != nullptr)
        m_wrapper->CloseEditor();
    // The adapter forgets an object before destroying it, so this
    // announcement destroys nothing more.
    if (m_interface != nullptr)
        m_interface->SetEditorObject(nullptr);
    m_wrapper = nullptr;
}

void VST2AUViewCocoa::SetWrapper(CVST2AUPluginInterface* pluginInterface)
{
    m_interface = pluginInterface;
    if (pluginInterface == nullptr) {
        m_wrapper = nullptr;
        return;
    }
    pluginInterface->LoadPluginIfNeeded();
    m_wrapper = pluginInterface->GetWrapper();
}

void VST2AUViewCocoa::ResizeWindow(int32_t width, int32_t height)
{
    if (m_view == nullptr)
        return;
    NSView* view = (NSView*)m_view;
    NSSize size;
    size.width = width;
    size.height = height;
    [view setFrameSize:size];
    [view setNeedsDisplay:YES];
}

bool VST2AUViewCocoa::ShowsIn(const void* nativeView) const
{
    return m_view != nullptr && m_view == nativeView;
}

void VST2AUViewCocoa::SetNSView(void* view)
{
    m_view = view;
}
