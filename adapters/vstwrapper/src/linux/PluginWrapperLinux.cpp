// The in-process host's editor on Linux: the instrument builds its view in
// the parent window it is given. No window class, idle timer or message pump
// exists here: the process's run loop drives the editor.

#include "../PluginWrapperPlatform.h"

namespace VstWrapper {

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::OpenEditor(void* parent, int32_t x, int32_t y)
{
    if (m_pEffect == nullptr)
        return false;
    if (!m_bEditorOpen) {
        ReadEditorRect();
        const VstInt32 key = VstFourCharCode('O', 'V', 'D', 'L');
        if (x != 0)
            CallDispatcherFP(effVendorSpecific, key, VstFourCharCode('O', 'f', 'f', 'X'), nullptr,
                             static_cast<float>(x));
        if (y != 0)
            CallDispatcherFP(effVendorSpecific, key, VstFourCharCode('O', 'f', 'f', 'Y'), nullptr,
                             static_cast<float>(y));
        CallDispatcherFP(effEditOpen, 0, 0, parent, 0.0f);
    }
    if (m_pCallback != nullptr)
        m_pCallback->ResizeWindow(m_editorRect.right, m_editorRect.bottom);
    m_bEditorOpen = true;
    return true;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::DestroyEditorWindow()
{
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformConstruct()
{
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformDestruct()
{
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformLoaded()
{
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformIdlePump()
{
}

BRONTEL_WRAPPER_PLATFORM_PARTS(int64_t)
BRONTEL_WRAPPER_PLATFORM_PARTS(int32_t)

} // namespace VstWrapper
