#pragma once
// The rotary control: a value from 0 to 1 (or a rotary switch of a fixed
// number of positions) turned by a vertical drag, by pointing around the
// knob, or by the wheel. Drawn from an image strip of frames (with an
// optional background, a highlight overlay that fades in and out, or a
// needle strip), or without images as a disc with a notch line.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlKnobStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlKnobStyle)
public:
    enum eKnobStyleFlags : uint32_t {
        kOptVectorBehaviour = 8,
        kOptShiftFineBehaviour = 16,
        kOptHideCursor = 32,
        // Read and written; nothing uses it.
        kOptAlphaBlit = 64,
        kOptStripInverted = 128,
        kOptRotarySwitch = 256,
        kOptNotchWobble = 512,
        // Read and written; nothing uses it.
        kOptAnimateHighlight = 1024,
        kOptAnimate = 2048,
        kOptXFineBehaviour = 4096,
    };

    typedef double (*PositionCurve)(double);

    static constexpr double kDefaultCoarseScale = 200.0;
    static constexpr double kDefaultFineScale = 2000.0;

    // What skins and New make: no images, Shift selects the fine scale.
    explicit CtrlKnobStyle(VClass* pClass = nullptr);
    // For code: both images and the cursor are retained.
    CtrlKnobStyle(VImage* normal, VImage* focused, VMouseCursor* cursor, const SColour& notch, PositionCurve curve,
                  uint32_t flags, double coarseScale, double fineScale, VClass* pClass = nullptr);
    ~CtrlKnobStyle() override;
    static CtrlKnobStyle* New() { return new CtrlKnobStyle(); }
    // The class-wide default, made on first use (no reference passes).
    static CtrlKnobStyle* GetDefaultStyle();

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;
    bool GetDefaultForFlag(uint32_t bit) override;

    // Public members; the images and the cursor are retained.
    VImage* m_pImBackground = nullptr;
    VImage* m_pImNormal = nullptr;
    VImage* m_pImFocused = nullptr;
    VImage* m_pImNeedle = nullptr;
    VMouseCursor* m_pCursor = nullptr;
    SColour m_colNotch{0, 0, 0, 255};
    SColour m_colFill{128, 128, 128, 0};
    SColour m_colBorder{0, 0, 0, 255};
    double m_dCoarseScale = kDefaultCoarseScale;
    double m_dFineScale = kDefaultFineScale;
    int32_t m_liSwitchCount = 2;
    int32_t m_liSwitchStart = 0;
    int32_t m_liSwitchSkip = 0;
    // Frame length along the strip; 0 means square frames.
    int32_t m_liLongDim = 0;
    PositionCurve m_pPositionCurve = nullptr;

private:
    static const ClassString* Tags(size_t& count);

    static CtrlKnobStyle* ms_pDefaultStyle;
    static VString* ms_pchImKnobBackgroundTag;
    static VString* ms_pchImKnobNormalTag;
    static VString* ms_pchImKnobFocusedTag;
    static VString* ms_pchImNeedleTag;
    static VString* ms_pchColNotchTag;
    static VString* ms_pchMacroValueScalerTag;
    static VString* ms_pchMicroValueScalerTag;
    static VString* ms_pchSwitchCountTag;
    static VString* ms_pchSwitchStartTag;
    static VString* ms_pchSwitchSkipTag;
    static VString* ms_pchLongDimTag;
    static VString* ms_pchOptVectorBehaviourTag;
    static VString* ms_pchOptShiftFineBehaviourTag;
    static VString* ms_pchOptHideCursorTag;
    static VString* ms_pchOptAlphaBlitTag;
    static VString* ms_pchOptStripInvertedTag;
    static VString* ms_pchOptRotarySwitchTag;
    static VString* ms_pchOptNotchWobbleTag;
    static VString* ms_pchOptAnimateHighlightTag;
    static VString* ms_pchOptAnimateTag;
    static VString* ms_pchOptXFineBehaviourTag;
};

class CtrlKnob : public Ctrl
{
    V_DECLARE_CLASS(CtrlKnob)
public:
    // pClass null means CtrlKnob's own record; no style means the default
    // knob style.
    explicit CtrlKnob(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlKnob() override;
    static CtrlKnob* New() { return new CtrlKnob(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    // Only the focused knob takes the wheel; another hands it to its parent.
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    // Advances the wobble phase and eases the highlight level.
    bool OnAnimate(VNotification* notification) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool PointInActiveZone(const SPoint& point) override;
    // Sizes the knob from its strip first.
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    void SetHighlighted(bool highlighted) override;
    float FloatValue() const override;
    double DoubleValue() const override;
    int IntValue() const override;
    using Ctrl::SetValue;
    // Ignored while the knob is dragged and for changes below 0.000001;
    // nothing is sent.
    void SetValue(float value) override;
    void SetValueAndSend(float value) override;
    void SetValue(double value) override;
    // No clamping here: drags and the wheel clamp before they call it.
    virtual void SetValueAndSend(double value, const SPoint& point, int modifiers);

    void SetValueAndDontSend(float value);
    // The value snapped to the nearest switch position.
    double ConvertValueToRotarySwitchValue01() const;
    // The position (0 to 1) that drawing shows.
    double GetGUINotchPosition() const;
    // The style when it is a knob style, else null.
    CtrlKnobStyle* GetKnobStyle() const;

    bool IsFine() const { return m_bFine; }
    float GetAnimationPhase() const { return m_fPhase; }
    float GetHighlightLevel() const { return m_fHighlightLevel; }

    // Shared by all knobs (one is dragged at a time); derived knobs read them.
    static SPoint m_mouseDownPoint;
    static SPoint m_mouseLastPoint;

protected:
    void ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers);
    // Draws the strip frame; false when the strip has no whole frame.
    bool DrawStrip(IGraphicsContext& context, CtrlKnobStyle* style, VImage* frames, VImage* overlay);
    void DrawVector(IGraphicsContext& context, CtrlKnobStyle* style);

    double m_dValue = 0.5;
    bool m_bFine = false;
    float m_fPhase = 0.0f;
    float m_fHighlightLevel = 0.0f;
};

} // namespace VCtrl
