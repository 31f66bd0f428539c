/*
 * Hands copied text to VXClipboard, sending a null buffer as an empty string.
 */
#include "application/VClipboard.h"

#include "application/VXClipboard.h"

namespace VApplication {

VClipboard* VClipboard::GetDefaultClipboard()
{
    return ms_pDefaultClipboard;
}

bool VClipboard::CopyStringToSystemClipboard(const VString& text)
{
    return VXClipboard::SetText(text.Buffer() != nullptr ? text.Buffer() : "");
}

} // namespace VApplication
