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

VClipboard::~VClipboard()
{
    if (m_pObject != nullptr)
        m_pObject->Release();
}

void VClipboard::SetObject(VObject* object)
{
    if (object != nullptr)
        object->Retain();
    VObject* previous = m_pObject;
    m_pObject = object;
    if (previous != nullptr)
        previous->Release();
}

} // namespace VApplication
