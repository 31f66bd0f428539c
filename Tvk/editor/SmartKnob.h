#pragma once
// A knob that edits a parameter's main value and, on its outer ring, the
// depth of the selected modulation source, drawn as a lit slice of the ring
// between the two ends. Its images come from a folder named after the
// control's display name.

#include "editor/SmartControl.h"

#include "VCtrl/CtrlKnob.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

class VString;

class SmartKnob : public VCtrl::CtrlKnob, public SmartControl
{
    V_DECLARE_CLASS(SmartKnob)
public:
    // The knob's sensitivity: pixels of vertical movement for the whole range.
    static constexpr float kPixelsPerRange = 200.0f;
    static constexpr float kFinePixelsPerRange = 2000.0f;

    SmartKnob();
    ~SmartKnob() override;
    static SmartKnob* New() { return new SmartKnob(); }

    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using CtrlKnob::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    float FloatValue() const override;
    void Redraw() override;

    void LoadImages(const VString& name);
    void DrawKnobNoModulation(VCtrl::IGraphicsContext& context);
    void DrawKnobWithModulation(VCtrl::IGraphicsContext& context);

    // The ring's angle of a value, in radians counter-clockwise from the
    // positive x axis: 0 at the lower left, 1 at the lower right.
    static float AngleForValue(float value);

private:
    VObjectRef<VImage> m_dialModBack;
    VObjectRef<VImage> m_dialNoModBack;
    VObjectRef<VImage> m_dialTop;
    VObjectRef<VImage> m_dialModGlow;
    VObjectRef<VImage> m_dialMod;
};
