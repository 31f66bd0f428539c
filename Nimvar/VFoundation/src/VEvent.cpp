/*
 * Keeps an event's numeric ID and moves it, with the time, to and from XML. The ID is stored as
 * text through EventIDToText and TextToEventID.
 */
#include "VFoundation/VEvent.h"

#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(VEvent, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VEvent)

VEvent::VEvent(VClass* pClass, int32_t eventID)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_liEventID(eventID)
{
}

VEvent::~VEvent() = default;

int32_t VEvent::GetEventID() const
{
    return m_liEventID;
}

int32_t VEvent::EventID() const
{
    return m_liEventID;
}

void VEvent::SetEventID(int32_t eventID)
{
    m_liEventID = eventID;
}

const char* VEvent::EventIDToText(int32_t) const
{
    return "unknown";
}

int32_t VEvent::TextToEventID(const char*) const
{
    return -1;
}

void VEvent::SerializeAsXML(VXMLFile& file)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        file.WriteAttribute("time", m_time);
        const char* text = EventIDToText(EventID());
        file.WriteAttribute("evID", text != nullptr ? text : "");
        return;
    }
    if (!file.IsLoading())
        return;
    file.ReadAttribute("time", m_time);
    // Missing text gives the same ID, -1, as unrecognised text. With the mappings above, an event
    // with ID 7 is saved as "unknown" and loaded as -1.
    const char* text = nullptr;
    if (file.ReadAttribute("evID", text) && text != nullptr)
        SetEventID(TextToEventID(text));
    else
        SetEventID(-1);
}
