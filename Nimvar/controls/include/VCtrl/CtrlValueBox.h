#pragma once
// A text box that holds a number between a minimum and a maximum and shows
// it as text. Dragging up raises it (a full range per 200 pixels, 2000 with
// Shift), the wheel moves it by 5/200 of the range per unit, and typed text
// (a number or a fraction "1/4", read in the C locale) sets it.

#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VNumericConverters.h"

#include <cstdint>

namespace VCtrl {

class CtrlValueBox : public CtrlTextBox
{
    V_DECLARE_CLASS(CtrlValueBox)
public:
    // Whole numbers, rounded half away from zero.
    class IntValueToText : public VConvertDoubleToText
    {
    public:
        void ConvertToText(double value, char* buffer, int32_t bufferSize) override;
    };
    class TextToIntValue : public VConvertTextToDouble
    {
    public:
        double ConvertFromText(const char* text) override;
    };

    // Without a style the box takes the default value-box style.
    explicit CtrlValueBox(CtrlTextBoxStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlValueBox() override;
    static CtrlValueBox* New() { return new CtrlValueBox(); }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // The value from typed text; the text shown is always the formatted value.
    bool SetText(const char* text) override;
    float FloatValue() const override;
    double DoubleValue() const override;
    int IntValue() const override;
    const VString* StringValue() const override;
    using CtrlTextBox::SetValue;
    void SetValue(float value) override;
    void SetValue(double value) override;
    void SetValue(int value) override;

    void SetMinMax(double minimum, double maximum);
    // The position unclamped.
    void SetValue01(double position);
    double GetPosition() const { return m_dPosition; }
    double GetMinimum() const { return m_dMinimum; }
    double GetMaximum() const { return m_dMaximum; }
    void SetIntMode();
    void UpdateDisplay();

    static CtrlTextBoxStyle* GetDefaultValueBoxStyle();

private:
    // A drag or wheel moved the position: value, display and redraw follow.
    bool PositionMoved(double previous);
    void SetDragCursor();

    double m_dPosition = 0.0;
    double m_dValue = 0.0;
    double m_dMinimum = 0.0;
    double m_dMaximum = 1.0;
    SPoint m_dragPoint;
    bool m_bFine = false;
    bool m_bFineByShift = true;
    bool m_bExtendRange = false;
    uint8_t m_ucDecimals = 3;
    VConvertDoubleToText* m_pValueToText = nullptr;
    VConvertTextToDouble* m_pTextToValue = nullptr;
    float m_fScale = 200.0f;
    float m_fFineScale = 2000.0f;
    IntValueToText m_intValueToText;
    TextToIntValue m_textToIntValue;

    static CtrlTextBoxStyle* ms_defaultValueBoxStyle;
    static VMouseCursor* ms_defaultCursor;
};

} // namespace VCtrl
