#pragma once
// What a control tells the code that uses it: one event object filled by the
// sender and handed to the listener, and the listener interface. The same
// object is the record of one user input, written and read as XML for
// recording and playback.

#include "VFoundation/VEvent.h"
#include "VFoundation/VGeometry.h"

#include <cstdint>

namespace VCtrl {

class Ctrl;

// Modifier bits of every event and key handler.
enum eModifierBits : int32_t {
    kModifierShift = 1,
    kModifierCtrl = 2,
    kModifierAlt = 4,
    kModifierCmd = 8,
};

class CtrlEvent : public VEvent
{
    V_DECLARE_CLASS(CtrlEvent)
public:
    enum eEventID : int32_t {
        kMouseMove = 0,
        kMouseLBD = 1,
        kMouseLBU = 2,
        kMouseLDC = 3,
        kMouseRBD = 4,
        kMouseRBU = 5,
        kMouseRDC = 6,
        kMouseEnter = 7,
        kMouseExit = 8,
        kCtrlValCh = 9,
        kGotFocus = 10,
        kLostFocus = 11,
        kGotModal = 12,
        kLostModal = 13,
        kKeyDown = 14,
        kKeyUp = 15,
        kDroppedObject = 16,
        kDragEnter = 17,
        kDragExit = 18,
        kDragMove = 19,
        kDragCancel = 20,
        kResized = 21,
        // Sent by Ctrl::OnTimer; no text.
        kTimer = 22,
        // Sent by the in-place text editor when Tab ends an edit; no text.
        kTabEndedEdit = 24,
    };

    CtrlEvent(int32_t eventID = 0, int32_t modifiers = 0, int32_t keyCode = 0, int32_t x = 0, int32_t y = 0,
              Ctrl* source = nullptr);
    ~CtrlEvent() override;
    static CtrlEvent* New() { return new CtrlEvent(); }

    // The shared event, reset: extra code 0, no dragged object, the given
    // modifiers, point (0, 0), key code 0. A null source keeps the previous
    // one; identifier -1 keeps the previous identifier.
    static CtrlEvent* DefaultCtrlEvent(Ctrl* source, int32_t eventID, int32_t modifiers);

    const char* EventIDToText(int32_t eventID) const override;
    int32_t TextToEventID(const char* text) const override;
    // The table's text, "unknown" for any other identifier.
    static const char* TextForEventID(int32_t eventID);
    static int32_t EventIDForText(const char* text);

    void SerializeAsXML(VXMLFile& file) override;

    int32_t GetKeyCode() const { return m_liKeyCode; }
    void SetKeyCode(int32_t code) { m_liKeyCode = code; }
    int32_t GetModifiers() const { return m_liModifiers; }
    void SetModifiers(int32_t modifiers) { m_liModifiers = modifiers; }
    const SPoint& GetPoint() const { return m_point; }
    void SetPoint(const SPoint& point) { m_point = point; }
    Ctrl* GetSource() const { return m_pSource; }
    void SetSource(Ctrl* source) { m_pSource = source; }
    int32_t GetExtraCode() const { return m_liExtraCode; }
    void SetExtraCode(int32_t code) { m_liExtraCode = code; }
    VObject* GetDraggedObject() const { return m_pDraggedObject; }
    void SetDraggedObject(VObject* object) { m_pDraggedObject = object; }

private:
    int32_t m_liKeyCode;
    int32_t m_liModifiers;
    SPoint m_point;
    Ctrl* m_pSource;
    int32_t m_liExtraCode = 0;
    VObject* m_pDraggedObject = nullptr;

    static CtrlEvent* ms_theCtrlEvent;
};

// Implemented by the code that uses controls. The event belongs to the
// sender and is reused by the next one: never keep it.
class ICtrlListener
{
public:
    virtual void ControlEvent(CtrlEvent* event) = 0;
    virtual ~ICtrlListener() = default;
};

} // namespace VCtrl
