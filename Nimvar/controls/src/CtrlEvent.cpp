/*
 * Carries an input or control event with its source, point, key and modifiers, and translates
 * event IDs to texts and back. DefaultCtrlEvent refills one shared object at each call, so a
 * receiver that keeps the pointer sees its contents change with the next event. In XML the fields
 * stored depend on the kind of event.
 */
#include "VCtrl/CtrlEvent.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VXMLFile.h"

#include <cstring>

namespace VCtrl {

V_DEFINE_CLASS(CtrlEvent, VEvent)

CtrlEvent* CtrlEvent::ms_theCtrlEvent = nullptr;

namespace {

// Texts of identifiers 0 to 21.
const char* const kEventTexts[] = {
    "mouseMove",  "mouseLBD",  "mouseLBU",  "mouseLDC",  "mouseRBD",  "mouseRBU",      "mouseRDC",  "mouseEnter",
    "mouseExit",  "ctrlValCh", "gotFocus",  "lostFocus", "gotModal",  "lostModal",     "keyDown",   "keyUp",
    "droppedObject", "dragEnter", "dragExit", "dragMove", "dragCancel", "resized",
};
// Taken from the table, so both lookups follow when a text is added.
constexpr int32_t kEventTextCount = static_cast<int32_t>(sizeof(kEventTexts) / sizeof(kEventTexts[0]));

} // namespace

void CtrlEvent::InitializeClass() {}

void CtrlEvent::UninitializeClass()
{
    if (ms_theCtrlEvent != nullptr) {
        ms_theCtrlEvent->Release();
        // Cleared so that a later DefaultCtrlEvent makes a new object instead of using the
        // released one.
        ms_theCtrlEvent = nullptr;
    }
}

CtrlEvent::CtrlEvent(int32_t eventID, int32_t modifiers, int32_t keyCode, int32_t x, int32_t y, Ctrl* source)
    : VEvent(TheClass(), eventID), m_liKeyCode(keyCode), m_liModifiers(modifiers), m_point(x, y), m_pSource(source)
{
}

CtrlEvent::~CtrlEvent() = default;

CtrlEvent* CtrlEvent::DefaultCtrlEvent(Ctrl* source, int32_t eventID, int32_t modifiers)
{
    if (ms_theCtrlEvent == nullptr)
        ms_theCtrlEvent = new CtrlEvent();
    CtrlEvent* event = ms_theCtrlEvent;
    event->m_liExtraCode = 0;
    event->m_pDraggedObject = nullptr;
    event->m_liModifiers = modifiers;
    event->m_point = SPoint(0, 0);
    event->m_liKeyCode = 0;
    // The fields above are reset at each call, but a null source or an ID of -1 keeps what the
    // previous use left. The class keeps its reference, so callers must not release the result.
    if (source != nullptr)
        event->m_pSource = source;
    if (eventID != -1)
        event->SetEventID(eventID);
    return event;
}

const char* CtrlEvent::TextForEventID(int32_t eventID)
{
    if (eventID >= 0 && eventID < kEventTextCount)
        return kEventTexts[eventID];
    return "unknown";
}

int32_t CtrlEvent::EventIDForText(const char* text)
{
    if (text == nullptr)
        return -1;
    // The comparison is exact, including case. Since "unknown" is not in the table, the text of an
    // ID out of range comes back as -1.
    for (int32_t id = 0; id < kEventTextCount; ++id)
        if (std::strcmp(kEventTexts[id], text) == 0)
            return id;
    return -1;
}

const char* CtrlEvent::EventIDToText(int32_t eventID) const
{
    return TextForEventID(eventID);
}

int32_t CtrlEvent::TextToEventID(const char* text) const
{
    return EventIDForText(text);
}

void CtrlEvent::SerializeAsXML(VXMLFile& file)
{
    VEvent::SerializeAsXML(file);
    // The range test below relies on the button events having consecutive IDs. Kinds not named
    // here, such as enter and exit, store only the base part.
    const int32_t id = EventID();
    if (id == kMouseMove) {
        file.SerializeAttribute("modifiers", m_liModifiers);
        file.SerializePointAttribute("point", m_point);
    } else if (id >= kMouseLBD && id <= kMouseRDC) {
        // The modifiers of a button event are not kept.
        file.SerializePointAttribute("point", m_point);
    } else if (id == kKeyDown || id == kKeyUp) {
        file.SerializeAttribute("keyCode", m_liKeyCode);
        file.SerializeAttribute("modifiers", m_liModifiers);
        if (file.IsSaving()) {
            // Only informative: reading ignores it.
            char key[64];
            Ctrl::ScancodeAndModifiers2String(m_liKeyCode, m_liModifiers, key, sizeof(key));
            file.WriteAttribute("key", key);
        }
    }
}

} // namespace VCtrl
