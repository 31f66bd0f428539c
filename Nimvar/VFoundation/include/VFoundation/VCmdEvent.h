#pragma once
// Command events: the plain record a menu item or panel sends to its
// listener (identifier, value, listener), and its object form.

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VEvent.h"
#include "VFoundation/VValue.h"

#include <cstdint>

namespace VFoundation {

class CmdEvent
{
public:
    // The listener is not owned; the value is copied.
    CmdEvent(int32_t cmdID, const SValue& value, ICmdListener* listener);
    CmdEvent(const CmdEvent& other);
    CmdEvent& operator=(const CmdEvent& other);
    virtual ~CmdEvent();

    int32_t GetCmdID() const { return m_liCmdID; }
    void SetCmdID(int32_t cmdID) { m_liCmdID = cmdID; }
    VValue& GetValue() { return m_value; }
    const VValue& GetValue() const { return m_value; }
    ICmdListener* GetListener() const { return m_pListener; }
    void SetListener(ICmdListener* listener) { m_pListener = listener; }

protected:
    int32_t m_liCmdID;
    VValue m_value;
    ICmdListener* m_pListener;
};

} // namespace VFoundation

using VFoundation::CmdEvent;

// An event object that is also a command record; its event identifier is
// the command's identifier.
class VCmdEvent : public VEvent, public VFoundation::CmdEvent
{
    V_DECLARE_CLASS(VCmdEvent)
public:
    VCmdEvent();
    ~VCmdEvent() override;
    static VCmdEvent* New() { return new VCmdEvent(); }

    VCmdEvent(const VCmdEvent&) = delete;
    VCmdEvent& operator=(const VCmdEvent&) = delete;

    int32_t GetEventID() const override;
    int32_t EventID() const override;
    void SetEventID(int32_t eventID) override;

    // The object this event owns (one reference); null when made.
    VObject* OwnedObject() const { return m_pOwnedObject; }
    // Retains the new object and releases the old one.
    void SetOwnedObject(VObject* object);

private:
    VObject* m_pOwnedObject = nullptr;
};
