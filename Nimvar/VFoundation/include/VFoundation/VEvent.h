#pragma once
// A time-stamped event object with a numeric identifier and an attached object.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VEvent : public VObject
{
    V_DECLARE_CLASS(VEvent)
public:
    // pClass null means "VEvent"; derived classes pass their own record.
    explicit VEvent(VClass* pClass = nullptr, int32_t eventID = 0);
    ~VEvent() override;
    static VEvent* New() { return new VEvent(); }

    VEvent(const VEvent&) = delete;
    VEvent& operator=(const VEvent&) = delete;

    virtual int32_t GetEventID() const;
    virtual int32_t EventID() const;
    virtual void SetEventID(int32_t eventID);
    // The base class knows no names: "unknown" for every identifier and -1
    // for every text; derived classes bring their own tables.
    virtual const char* EventIDToText(int32_t eventID) const;
    virtual int32_t TextToEventID(const char* text) const;

    // "time" and "evID" (the identifier's text).
    void SerializeAsXML(VXMLFile& file) override;

    double Time() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    VObject* AttachedObject() const { return m_object.Get(); }
    // Holds the object (retained); null drops the one held.
    void SetAttachedObject(VObject* object) { m_object.Exchange(object); }

private:
    int32_t m_liEventID;
    VObjectRef<VObject> m_object;
    double m_time = 0.0;
};
