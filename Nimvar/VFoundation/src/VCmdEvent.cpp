/*
 * Carries a command ID, a value and a listener pointer in CmdEvent, and joins these to VEvent in
 * VCmdEvent, where the command ID also serves as the event ID. A VCmdEvent can hold a reference to
 * one further object, which it gives up when the object is replaced or the event is destroyed.
 */
#include "VFoundation/VCmdEvent.h"

namespace VFoundation {

CmdEvent::CmdEvent(int32_t cmdID, const SValue& value, ICmdListener* listener)
    : m_liCmdID(cmdID), m_value(value), m_pListener(listener)
{
}

CmdEvent::CmdEvent(const CmdEvent& other) : m_liCmdID(other.m_liCmdID), m_pListener(other.m_pListener)
{
    m_value = other.m_value;
}

CmdEvent& CmdEvent::operator=(const CmdEvent& other)
{
    if (this != &other)
    {
        m_liCmdID = other.m_liCmdID;
        m_value = other.m_value;
        m_pListener = other.m_pListener;
    }
    return *this;
}

CmdEvent::~CmdEvent() = default;

} // namespace VFoundation

V_DEFINE_CLASS(VCmdEvent, VEvent)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCmdEvent)

VCmdEvent::VCmdEvent() : VEvent(TheClass(), 0), CmdEvent(-1, SValue(), nullptr) {}

VCmdEvent::~VCmdEvent()
{
    if (m_pOwnedObject != nullptr)
        m_pOwnedObject->Release();
    m_pOwnedObject = nullptr;
}

int32_t VCmdEvent::GetEventID() const
{
    return m_liCmdID;
}

int32_t VCmdEvent::EventID() const
{
    return m_liCmdID;
}

void VCmdEvent::SetEventID(int32_t eventID)
{
    m_liCmdID = eventID;
}

void VCmdEvent::SetOwnedObject(VObject* object)
{
    if (object == m_pOwnedObject)
        return;
    // Retained before the previous object is released, because that release could otherwise drop
    // the last reference to the new one.
    if (object != nullptr)
        object->Retain();
    VObject* previous = m_pOwnedObject;
    m_pOwnedObject = object;
    if (previous != nullptr)
        previous->Release();
}
