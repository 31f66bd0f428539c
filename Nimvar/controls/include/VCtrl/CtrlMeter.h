#pragma once
// The needle meter: a needle turning about a pivot over a scale arc with
// five ticks, optional range labels and a units caption, on a plain or image
// background. Display only: code feeds it with SetValue and it redraws on the
// next animation tick after a change.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlMeterStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlMeterStyle)
public:
    enum eMeterStyleFlags : uint32_t {
        // The scale arc, its ticks and the texts.
        kUnitMarkings = 8,
    };

    // Both images are retained.
    CtrlMeterStyle(VImage* background, VImage* needle, const SColour& needleColour, uint32_t flags,
                   const SColour& backgroundColour, const SColour& borderColour, VClass* pClass = nullptr);
    ~CtrlMeterStyle() override;
    // No images, a black needle, a white background with a black border.
    static CtrlMeterStyle* New();

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    void SetBackgroundImage(VImage* image);
    void SetNeedleImage(VImage* image);

    // Public members; the images are retained.
    VImage* m_pImBackground = nullptr;
    // Kept and written; the needle is drawn as a line.
    VImage* m_pImNeedle = nullptr;
    SColour m_colNeedle;
    SColour m_colBackground;
    SColour m_colBorder;
    SColour m_colUnits{0, 0, 0, 255};
    float m_fPivotX = 0.5f;
    float m_fPivotY = 1.0f;
    // Degrees counter-clockwise from +x.
    float m_fAngleStart = 135.0f;
    // Degrees clockwise from the start.
    float m_fAngleSize = 90.0f;
    // Fractions of the smaller side.
    float m_fRadius = 1.0f;
    float m_fRadiusStart = 0.0f;
    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    VString m_units;
    VString m_leftRangeText;
    VString m_rightRangeText;

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_pchImBackgroundTag;
    static VString* ms_pchImNeedleTag;
    static VString* ms_pchColNeedleTag;
    static VString* ms_pchColBackgroundTag;
    static VString* ms_pchColBorderTag;
    static VString* ms_pchColUnitsTag;
    static VString* ms_pchPivotXTag;
    static VString* ms_pchPivotYTag;
    static VString* ms_pchAngleStartTag;
    static VString* ms_pchAngleSizeTag;
    static VString* ms_pchRadiusTag;
    static VString* ms_pchRadiusStartTag;
    static VString* ms_pchMinTag;
    static VString* ms_pchMaxTag;
    static VString* ms_pchUnitsTag;
    static VString* ms_pchLeftRangeTextTag;
    static VString* ms_pchRightRangeTextTag;
    static VString* ms_pchUnitMarkingsTag;
};

class CtrlMeter : public Ctrl
{
    V_DECLARE_CLASS(CtrlMeter)
public:
    // The style may be null (default scale, plain drawing, no texts).
    explicit CtrlMeter(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlMeter() override;
    static CtrlMeter* New() { return new CtrlMeter(); }

    // Redraws when the value moved since the last drawing.
    bool OnAnimate(VNotification* notification) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    float FloatValue() const override;
    using Ctrl::SetValue;
    // Clamped to the scale; moves of 0.001 or less are dropped.
    void SetValue(float value) override;
    virtual void Update() {}

    float GetMin() const;
    float GetMax() const;
    SPoint GetPivotCoord() const;
    bool IsDirty() const { return m_bDirty; }
    // The style when it is a meter style, else null.
    CtrlMeterStyle* GetMeterStyle() const;
    // The needle's angle in degrees for the current value.
    float NeedleAngle() const;

private:
    void DrawBackground(IGraphicsContext& context, CtrlMeterStyle* style);
    void DrawMarkings(IGraphicsContext& context, CtrlMeterStyle* style);
    void DrawNeedle(IGraphicsContext& context, CtrlMeterStyle* style);

    float m_fValue = 0.0f;
    bool m_bDirty = true;
};

} // namespace VCtrl
