#pragma once
// What a knob or fader that also edits a modulation depth shares: the main
// value (primary), the end of the modulation (secondary = primary + depth),
// the live modulation marker, which part a drag moves and the cursor that
// shows it. The control owns no model data: its holder sets the values,
// feeds the marker on every tick and reads back the part each event names.

#include "editor/Cursors.h"

class VImage;
namespace VCtrl {
class Ctrl;
class IGraphicsContext;
}

class ISmartControl
{
public:
    enum EControlPartID : int {
        ePrimary = 666,
        eSecondary = 667,
        ePrimaryAndSecondary = 668,
    };

    virtual ~ISmartControl() {}
    virtual void ShouldDrawSecondary(bool draw) = 0;
    virtual void SetPolarState(bool polar) = 0;
    virtual float GetValue(EControlPartID part) const = 0;
    virtual void SetSmartValue(EControlPartID part, float value) = 0;
    virtual void SetModulationPosition(float position) = 0;
    virtual float GetFloatValueForToolTip() = 0;
    virtual void Redraw() = 0;
};

class SmartControl : public ISmartControl
{
public:
    enum EDragMode : int32_t {
        eDragNone = 0,
        eDragPrimary = 1,
        eDragSecondary = 2,
        eDragBoth = 3,
    };
    enum EModCursor : int32_t {
        eModCursorDefault = 0,
        eModCursorRotary = 1,
        eModCursorUpDown = 2,
        eModCursorAndRotary = 3,
        eModCursorAndUpDown = 4,
    };

    // Changes smaller than this are no change.
    static constexpr float kEpsilon = 1e-6f;
    // How far a dragged end sticks to the other end of the modulation.
    static constexpr float kDetent = 0.05f;

    SmartControl() = default;

    void ShouldDrawSecondary(bool draw) override;
    void SetPolarState(bool polar) override;
    // The depth unclamped for the secondary part, else the primary in 0..1.
    float GetValue(EControlPartID part) const override;
    // The holder sets the primary before the depth, which is added to it.
    void SetSmartValue(EControlPartID part, float value) override;
    void SetModulationPosition(float position) override;
    float GetFloatValueForToolTip() override;

    void SetCursor(EModCursor kind);
    void SetCursorForDragMode(EDragMode mode);
    // The cursor a kind selects; false for a value outside the table.
    static bool CursorTypeForModCursor(EModCursor kind, Cursors::ECursorType& type);

    // The value dragged from its start by delta that stops on the anchor for
    // 2 detents of movement and then follows that far behind.
    static float DetentedMove(float start, float delta, float anchor);
    static float Clamp01(float value);

    EDragMode GetDragMode() const { return m_dragMode; }
    bool GetDrawSecondary() const { return m_bDrawSecondary; }
    bool GetPolarState() const { return m_bPolarState; }
    float GetPrimary() const { return m_fPrimary; }
    float GetSecondary() const { return m_fSecondary; }
    float GetModulationPosition() const { return m_fModulationPosition; }

protected:
    // The part an event of the drag mode carries (0 for no drag).
    static int PartForDragMode(EDragMode mode);
    // The zones under a point in the control's own coordinates.
    EDragMode KnobZone(int x, int y, int width, int height, int modifiers) const;
    EDragMode FaderZone(int x, int y, int width, int height, int modifiers) const;
    // The new values of a move by delta from the drag-start values; a
    // fader with Shift drags an end straight past the other one.
    void MoveBy(float delta, bool withDetent);
    void StartDrag();
    // A left press in the zone: the drag starts and the listener hears its
    // part before the base's own press.
    void BeginDrag(VCtrl::Ctrl* self, EDragMode zone, int modifiers);
    // True when the modifiers differ from the remembered ones; they are
    // remembered and the drag restarts from the values it has reached, so
    // the caller moves its reference point to the pointer.
    bool ReanchorOnModifierChange(int modifiers);
    // After a handled move: redraw and, during a drag, the value change.
    void FinishMove(VCtrl::Ctrl* self);
    void EndDrag(VCtrl::Ctrl* self);
    // A click the base never sees: reported with part 0 and the modifiers,
    // inside the guard under the handler's label.
    static bool ReportClick(VCtrl::Ctrl* self, int32_t eventID, int modifiers, bool handled, const char* label);
    // Tells the control's listener, through the shared event, with the part
    // in the key-code field.
    static void ReportPart(VCtrl::Ctrl* source, int32_t eventID, int part, int modifiers);
    // The frame of a strip of control-high frames for a fraction, top frame
    // for 1; a missing strip is skipped and one shorter than the control
    // shows its first frame.
    static void DrawFrame(VCtrl::IGraphicsContext& context, VImage* strip, int width, int height, float fraction);

    EDragMode m_dragMode = eDragNone;
    EModCursor m_modCursorKind = eModCursorDefault;
    // Set on a press, 0 after the release.
    int m_modifiers = 0;
    bool m_bDrawSecondary = false;
    bool m_bPolarState = false;
    // Nothing is known before the holder's first values: all start at 0.
    float m_fPrimaryAtDragStart = 0.0f;
    float m_fSecondaryAtDragStart = 0.0f;
    float m_fPrimary = 0.0f;
    float m_fSecondary = 0.0f;
    float m_fModulationPosition = 0.0f;
};
