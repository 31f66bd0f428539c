#pragma once
// The Cocoa editor view object: the NSView the plug-in's editor lives in
// (not retained) and the in-process host that opened it there. Destroying
// it closes the editor and tells the adapter the object is gone.
//
// Plain C++ to its users: the view is an NSView carried as a pointer; only
// the implementation speaks Objective-C.

#include "AudioUnitAdapter/VST2AUViewBase.h"

#include "VstWrapper/PluginWrapper.h"

class VST2AUViewCocoa : public VST2AUViewBase
{
public:
    VST2AUViewCocoa() = default;
    ~VST2AUViewCocoa() override;
    VST2AUViewCocoa(const VST2AUViewCocoa&) = delete;
    VST2AUViewCocoa& operator=(const VST2AUViewCocoa&) = delete;

    // Loads the plug-in through the interface and keeps its host; none
    // forgets both.
    void SetWrapper(CVST2AUPluginInterface* pluginInterface) override;
    // The view takes the size and is marked for display; nothing without one.
    void ResizeWindow(int32_t width, int32_t height) override;
    bool ShowsIn(const void* nativeView) const override;
    void SetNSView(void* view);

    // What tests look at.
    CVST2AUPluginInterface* Interface() const { return m_interface; }
    VST2AU::CPluginWrapperLite* Wrapper() const { return m_wrapper; }
    void* NSViewPointer() const { return m_view; }

private:
    CVST2AUPluginInterface* m_interface = nullptr;
    VST2AU::CPluginWrapperLite* m_wrapper = nullptr;
    void* m_view = nullptr;
};
