#pragma once
// The linear value control: a track with a knob that is dragged, clicked or
// wheeled, holding one normalised value (0 to 1) mapped onto a float range.
// The same class is the bar graph (histogram mode), the base of the scroll
// bars and, with increment and decrement buttons, a stepper. A slider
// narrower than it is high is vertical; every other one is horizontal.
//
// Also here: the fader (knob length in pixels from its style), the fader
// drawn at an adjustable opacity, and the level strip (a falling bar with a
// held peak line and a clip mark, animated by the GUI timer).

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VValue.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;
class CtrlButton;

class CtrlSliderStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlSliderStyle)
public:
    enum eSliderStyleFlags : uint32_t {
        kOptFlipDirection = 8,
        kOptHistogram = 16,
        kOptShiftFineBehaviour = 32,
        kOptScaleKnob = 64,
        kOptNoDrag = 128,
        kOptXFineBehaviour = 256,
        kOptNoClickOutsideKnobMove = 512,
        // Read and written; nothing uses it.
        kOptNoClickOutsideKnobPage = 1024,
        kOptIsScrollbar = 2048,
        kOptDrawVectorHighlight = 4096,
    };
    enum eIncDecButtonMode : int32_t {
        kButtonsOff = 0,
        kButtonsTop = 1,
        kButtonsSplit = 2,
        kButtonsBottom = 3,
    };

    // The four images are retained; pClass null means the slider style's own.
    CtrlSliderStyle(const SColour& border, const SColour& slider, uint32_t flags, VMouseCursor* cursor,
                    VImage* knobOff, VImage* backingStrip, VImage* altBackingStrip, VImage* knobOn,
                    VClass* pClass = nullptr);
    ~CtrlSliderStyle() override;
    // Black colours, Shift-fine and scaled knob.
    static CtrlSliderStyle* New();
    // Nothing installs class-wide slider defaults: null.
    static CtrlSliderStyle* GetDefaultVSliderStyle() { return nullptr; }
    static CtrlSliderStyle* GetDefaultHSliderStyle() { return nullptr; }
    // "top" 1, "split" 2, "bottom" 3 (any case); anything else and null 0.
    static int String2IncDecMode(const char* text);
    // "off", "top", "split" or "bottom"; "off" for any other mode.
    static const char* IncDecMode2String(int mode);

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;
    bool GetDefaultForFlag(uint32_t bit) override;

    void SetKnobOffImage(VImage* image);
    void SetKnobOnImage(VImage* image);
    void SetBackingStrip(VImage* image);
    void SetAltBackingStrip(VImage* image);

    SColour m_colBorder;
    SColour m_colSlider;
    SColour m_colFill{255, 255, 255, 255};
    // Not owned.
    VMouseCursor* m_pCursor = nullptr;
    VImage* m_pImKnobOff = nullptr;
    VImage* m_pImKnobOn = nullptr;
    VImage* m_pImBackingStrip = nullptr;
    VImage* m_pImAltBackingStrip = nullptr;
    int32_t m_liSnapSteps = 0;
    double m_dFineScale = 0.05;
    // End-cap length of a scaled knob; 0 or less means the minor dimension.
    SValue m_knobCapLength{0};
    int32_t m_liIncDecButtonMode = kButtonsOff;

protected:
    static const ClassString* Tags(size_t& count);
    static void SerializeSliderMembers(CtrlSliderStyle& style, VXMLFile& file);

private:
    static VString* ms_pchImKnobOffTag;
    static VString* ms_pchImKnobOnTag;
    static VString* ms_pchImBackingStripTag;
    static VString* ms_pchImAltBackingStripTag;
    static VString* ms_pchColBorderTag;
    static VString* ms_pchColSliderTag;
    static VString* ms_pchColFillTag;
    static VString* ms_pchSnapStepsTag;
    static VString* ms_pchFineScaleTag;
    static VString* ms_pchIncDecButtonModeTag;
    static VString* ms_pchOptFlipDirectionTag;
    static VString* ms_pchOptHistogramTag;
    static VString* ms_pchOptShiftFineBehaviourTag;
    static VString* ms_pchOptScaleKnobTag;
    static VString* ms_pchOptNoDragTag;
    static VString* ms_pchOptXFineBehaviourTag;
    static VString* ms_pchOptNoClickOutsideKnobMoveTag;
    static VString* ms_pchOptNoClickOutsideKnobPageTag;
    static VString* ms_pchOptIsScrollbarTag;
    static VString* ms_pchOptDrawVectorHighlightTag;
};

class CtrlFaderStyle : public CtrlSliderStyle
{
    V_DECLARE_CLASS(CtrlFaderStyle)
public:
    // Black colours, flipped and Shift-fine, no images, a 10-pixel head.
    explicit CtrlFaderStyle(VClass* pClass = nullptr);
    ~CtrlFaderStyle() override;
    static CtrlFaderStyle* New() { return new CtrlFaderStyle(); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;

    int32_t m_liFaderHeadSize = 10;

private:
    static VString* ms_pchFaderHeadSizeTag;
};

class CtrlSlider : public Ctrl, public ICtrlListener
{
    V_DECLARE_CLASS(CtrlSlider)
public:
    enum eButtonIDs { kIncButtonID = 1, kDecButtonID = 2 };

    explicit CtrlSlider(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlSlider() override;
    static CtrlSlider* New() { return new CtrlSlider(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseExited(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    bool OnKeyDown(int key, int modifiers) override;
    bool OnKeyUp(int key, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    float FloatValue() const override;
    double DoubleValue() const override;
    using Ctrl::SetValue;
    using Ctrl::SetValueAndSend;
    void SetValue(float value) override;
    void SetValueAndSend(float value) override;
    void SetValue(double value) override;
    void SetValue(const VString& value) override;
    // Button repeats (timers 1 and 2).
    bool OnTimer(int id) override;

    virtual void SetValueAndSend(float value, const SPoint& point, int modifiers);
    virtual void SetValueAndSend01(float value, const SPoint& point, int modifiers);
    virtual void DrawKnob(IGraphicsContext& context);
    virtual void DrawBackground(IGraphicsContext& context);
    // The buttons' presses and releases.
    void ControlEvent(CtrlEvent* event) override;
    // Never notifies the listener.
    virtual void SetValue01(float value);
    // Keeps the normalised position.
    virtual void SetMinMax(float minimum, float maximum);

    void SetSliderPortion(float portion);
    float GetSliderPortion() const { return m_fPortion; }
    float GetValue01() const { return m_fValue01; }
    float GetStep() const { return m_fStep; }
    void SetStep(float step) { m_fStep = step; }
    float GetMinimum() const { return m_fMin; }
    float GetMaximum() const { return m_fMax; }

    // Geometry.
    bool IsVertical() const;
    int MajorDimension() const;
    int MinorDimension() const;
    int SliderSize() const;
    int AvailableSpace() const;
    float GetScale(int cross, int modifiers) const;
    bool IsWithinKnobLength(const SPoint& point) const;
    SRect GetIncButtonRect() const;
    SRect GetDecButtonRect() const;
    void CalcKnobRect();
    void CalcKnobRect_Histogram();
    bool CalcGrabArea(const SPoint& point);
    void InitIncDecButtons();
    void DrawKnob_Histogram(IGraphicsContext& context);

    const SRect& GetKnobRect() const { return m_knobRect; }
    const SRect& GetGrabArea() const { return m_grabArea; }
    bool IsGrabHover() const { return m_bGrabHover; }
    bool IsDragging() const { return m_bDragging; }
    CtrlButton* GetIncButton() const { return m_pIncButton; }
    CtrlButton* GetDecButton() const { return m_pDecButton; }
    // The style when it is a slider style, else null.
    CtrlSliderStyle* GetSliderStyle() const;

    // Shared by all sliders (one is dragged at a time).
    static SPoint m_mouseDownPoint;
    static SPoint m_mouseMovePoint;

protected:
    void ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers);
    void StartDrag(const SPoint& point);
    bool HasFlag(uint32_t bit) const;
    // The knob image for the current state: knob-on while modal, else knob-off.
    VImage* CurrentKnobImage() const;
    int BorderSize() const;
    int ButtonSpace() const;
    void DrawScaledKnob(IGraphicsContext& context, VImage* image, float alpha);
    void DrawTwoImageBar(IGraphicsContext& context, float v, float alpha, bool skipMissingAlt);
    float EnabledAlpha() const { return IsEnabled() ? 1.0f : 0.5f; }

    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    float m_fValue01 = 0.5f;
    float m_fPortion = 0.5f;
    float m_fStep = 0.05f;
    float m_fDragStartValue = 0.0f;
    bool m_bDragging = false;
    SPoint m_dragStartPoint;
    int32_t m_liDragModifiers = 0;
    SRect m_knobRect;
    int32_t m_liRepeatTicks = 0;
    bool m_bGrabHover = false;
    SRect m_grabArea;
    CtrlButton* m_pIncButton = nullptr;
    CtrlButton* m_pDecButton = nullptr;
};

class CtrlFader : public CtrlSlider
{
    V_DECLARE_CLASS(CtrlFader)
public:
    explicit CtrlFader(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlFader() override;
    static CtrlFader* New() { return new CtrlFader(); }
    // Sets the knob portion from the fader head size.
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    CtrlFaderStyle* GetFaderStyle() const;
};

class CtrlFaderAlpha : public CtrlFader
{
    V_DECLARE_CLASS(CtrlFaderAlpha)
public:
    explicit CtrlFaderAlpha(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlFaderAlpha() override;
    static CtrlFaderAlpha* New() { return new CtrlFaderAlpha(); }

    using CtrlFader::Draw;
    void Draw(IGraphicsContext& context) override;
    void DrawKnob(IGraphicsContext& context) override;
    void DrawBackground(IGraphicsContext& context) override;
    // Unclamped.
    virtual void SetAlpha(float alpha);
    float GetAlpha() const { return m_fAlpha; }

private:
    float m_fAlpha = 1.0f;
};

class CtrlLevelStrip : public CtrlSlider
{
    V_DECLARE_CLASS(CtrlLevelStrip)
public:
    explicit CtrlLevelStrip(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlLevelStrip() override;
    static CtrlLevelStrip* New() { return new CtrlLevelStrip(); }

    // Clears this strip's and the partner's clip marks.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    // Peak fall and clip hold, once per GUI timer tick.
    bool OnAnimate(VNotification* notification) override;
    using CtrlSlider::Draw;
    void Draw(IGraphicsContext& context) override;
    using CtrlSlider::SetValue;
    // The level as it is (0 to 1).
    void SetValue(float level) override;
    bool OnTimer(int id) override;
    // The bar falls by at most 0.1 per call.
    void SetValue01(float level) override;

    float GetPeak() const { return m_fPeak; }
    bool IsClipped() const { return m_bClip; }
    int GetClipHold() const { return m_liClipHold; }
    int GetPeakHold() const { return m_liPeakHold; }
    void ClearClip();

    // The other strip of a channel, not owned; set by the application.
    CtrlLevelStrip* m_pPartner = nullptr;

private:
    float m_fPeak = 0.0f;
    bool m_bClip = false;
    int32_t m_liClipHold = 70;
    int32_t m_liPeakHold = 70;
};

} // namespace VCtrl
