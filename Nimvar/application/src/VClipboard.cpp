/*
 * Keeps one copy of the object last handed in; a null object leaves the held copy in place.
 */
#include "application/VClipboard.h"

namespace VApplication {

V_DEFINE_CLASS(VClipboard, VObject)

VClipboard* VClipboard::ms_pDefaultClipboard = nullptr;

void VClipboard::InitializeClass() {}

void VClipboard::UninitializeClass()
{
    VClipboard* clipboard = ms_pDefaultClipboard;
    // Cleared before the release, so code that runs during it no longer finds this clipboard
    // through the pointer.
    ms_pDefaultClipboard = nullptr;
    if (clipboard != nullptr)
        clipboard->Release();
}

VClipboard::VClipboard() : VObject(TheClass()) {}

VClipboard::~VClipboard() = default;

void VClipboard::SetCopyOfObject(const VObject* object)
{
    if (object == nullptr)
        return;
    // Copy hands over its one reference: the clipboard adopts it.
    m_object = VObjectRef<VObject>(object->Copy(), true);
}

} // namespace VApplication
