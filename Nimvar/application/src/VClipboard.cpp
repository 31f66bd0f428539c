#include "application/VClipboard.h"

namespace VApplication {

V_DEFINE_CLASS(VClipboard, VObject)

VClipboard* VClipboard::ms_pDefaultClipboard = nullptr;

void VClipboard::InitializeClass() {}

void VClipboard::UninitializeClass()
{
    VClipboard* clipboard = ms_pDefaultClipboard;
    ms_pDefaultClipboard = nullptr;
    if (clipboard != nullptr)
        clipboard->Release();
}

VClipboard::VClipboard() : VObject(TheClass()) {}

VClipboard::~VClipboard() = default;

} // namespace VApplication
