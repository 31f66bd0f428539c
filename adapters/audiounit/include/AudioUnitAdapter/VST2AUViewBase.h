#pragma once
// The editor view object the adapter holds for the open editor: it learns
// the adapter's editor interface and follows the plug-in's size requests.

#include <cstdint>

class CVST2AUPluginInterface;

class VST2AUViewBase
{
public:
    virtual ~VST2AUViewBase() {}
    virtual void SetWrapper(CVST2AUPluginInterface* pluginInterface) = 0;
    virtual void ResizeWindow(int32_t width, int32_t height) = 0;
    // Whether the editor shows in this native view.
    virtual bool ShowsIn(const void* nativeView) const = 0;
};
