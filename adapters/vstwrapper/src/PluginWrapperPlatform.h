#pragma once
// The wrapper's members that each platform file defines, made there for
// both forms (the class itself is made in PluginWrapper.cpp).

#include "VstWrapper/PluginWrapper.h"

#define BRONTEL_WRAPPER_PLATFORM_PARTS(T)                                                                          \
    template bool TPluginWrapperLite<T>::OpenEditor(void*, int32_t, int32_t);                                      \
    template void TPluginWrapperLite<T>::DestroyEditorWindow();                                                    \
    template void TPluginWrapperLite<T>::PlatformConstruct();                                                      \
    template void TPluginWrapperLite<T>::PlatformDestruct();                                                       \
    template void TPluginWrapperLite<T>::PlatformLoaded();                                                         \
    template void TPluginWrapperLite<T>::PlatformIdlePump();
