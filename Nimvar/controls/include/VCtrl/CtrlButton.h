#pragma once
// The push button: two states (off and on), drawn from per-state images or
// as a plain filled box, with an optional caption; momentary (on only while
// held) or a toggle. Its look and behaviour come from CtrlButtonStyle.
//
// While the left button is held the button holds the capture (the modal
// control) and lets it go on release.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlButtonStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlButtonStyle)
public:
    enum eButtonStyleFlags : uint32_t {
        kOptMomentary = 8,
        kOptSendOnMouseDown = 16,
        // Read and written; nothing uses it.
        kOptTransparent = 32,
        kOptNoGraphics = 64,
        kOptNoDrawDisabled = 128,
        kOptDrawText = 256,
        kOptTextLeftJustify = 512,
        kOptSmartTile = 1024,
        kSmartShortenText = 2048,
        kSmartReduceText = 4096,
        kOptDrawDropArrow = 8192,
        // A disabled button without a disabled image fades its body and
        // greys its frame.
        kOptFadeDisabled = 16384,
    };

    // What skins and New make: a momentary button without images.
    explicit CtrlButtonStyle(VClass* pClass = nullptr);
    // For code: the three images and the cursor are retained, the font
    // becomes the style's font.
    CtrlButtonStyle(VImage* up, VImage* down, VImage* mouseOver, VMouseCursor* cursor, uint32_t flags, VFont* font,
                    VClass* pClass = nullptr);
    ~CtrlButtonStyle() override;
    static CtrlButtonStyle* New() { return new CtrlButtonStyle(); }
    // Nothing makes a class-wide default button style: null.
    static CtrlButtonStyle* GetDefaultStyle() { return nullptr; }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;
    bool GetDefaultForFlag(uint32_t bit) override;

    // Public members that code building an interface sets directly. The
    // images and the cursor are retained.
    VImage* m_pImUp = nullptr;
    VImage* m_pImDown = nullptr;
    VImage* m_pImBehindTextUp = nullptr;
    VImage* m_pImBehindTextDown = nullptr;
    VImage* m_pImMouseOver = nullptr;
    VImage* m_pImDisabled = nullptr;
    VMouseCursor* m_pCursor = nullptr;
    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colFillOn{0, 0, 0, 255};
    SColour m_colFillOff{255, 255, 255, 255};
    SColour m_colTextOn{255, 255, 255, 255};
    SColour m_colTextOff{0, 0, 0, 255};
    SColour m_colTextDisabled{0, 0, 0, 255};
    int32_t m_liTextOffset = 0;

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_pchImUpTag;
    static VString* ms_pchImDownTag;
    static VString* ms_pchImBehindTextUpTag;
    static VString* ms_pchImBehindTextDownTag;
    static VString* ms_pchImMouseOverTag;
    static VString* ms_pchImDisabledTag;
    static VString* ms_pchCursorTag;
    static VString* ms_pchColFillOnTag;
    static VString* ms_pchColFillOffTag;
    static VString* ms_pchColTextOnTag;
    static VString* ms_pchColTextOffTag;
    static VString* ms_pchColTextDisabledTag;
    static VString* ms_pchTextOffsetTag;
    static VString* ms_pchOptMomentaryTag;
    static VString* ms_pchOptSendOnMouseDownTag;
    static VString* ms_pchOptTransparentTag;
    static VString* ms_pchOptNoGraphicsTag;
    static VString* ms_pchOptNoDrawDisabledTag;
    static VString* ms_pchOptDrawTextTag;
    static VString* ms_pchOptTextLeftJustifyTag;
    static VString* ms_pchOptSmartTileTag;
    static VString* ms_pchSmartShortenTextTag;
    static VString* ms_pchSmartReduceTextTag;
    static VString* ms_pchOptDrawDropArrowTag;
    static VString* ms_pchOptFadeDisabledTag;
};

class CtrlButton : public Ctrl
{
    V_DECLARE_CLASS(CtrlButton)
public:
    // pClass null means CtrlButton's own record; the style may be null.
    explicit CtrlButton(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlButton() override;
    static CtrlButton* New() { return new CtrlButton(); }

    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    // A style and a 0 x 0 rectangle make the button 32 x 32.
    bool Init(int id, const SRect& rect, Ctrl* parent, ICtrlListener* listener) override;
    // Redraws only on a change.
    void SetEnabled(bool enabled) override;
    const VString& GetText() const override;
    // Does not redraw.
    bool SetText(const char* text) override;
    bool BoolValue() const override;
    float FloatValue() const override;
    // "true" or "false".
    const VString* StringValue() const override;
    using Ctrl::SetValue;
    // Above 0.5 is on; silent.
    void SetValue(float value) override;
    void SetValueAndSend(float value) override;
    void SetValue(bool value) override;
    // Any non-empty text is on.
    void SetValue(const VString& value) override;

    // Sets the drawn state and, when the value changes, the value with a
    // "ctrlValCh" to the listener.
    virtual void SetPressedAndSend(bool down, const SPoint& point, int modifiers);
    // Sets the drawn state and the value silently; an off button lets the
    // capture go unless told to keep it.
    virtual void SetPressed(bool down, bool keepCapture);

    // Mirrors model state: value and drawn state, nothing sent, the capture
    // untouched.
    void SetValueAndDontSendNotification(bool value);
    bool IsPressed() const { return m_bPressed; }
    // The text colour for the current state.
    SColour TextColour() const;
    // The style when it is a button style, else null.
    CtrlButtonStyle* GetButtonStyle() const;

protected:
    // The shared event with the point, to the listener when there is one.
    void ReportWithPoint(int32_t eventID, const SPoint& point, int modifiers);
    void DrawEdgeTiled(IGraphicsContext& context, VImage* image, const SRect& rect, float alpha = 1.0f);
    void DrawCaption(IGraphicsContext& context, CtrlButtonStyle* style);

    bool m_bValue = false;
    bool m_bPressed = false;
    VString* m_pText = nullptr;
};

} // namespace VCtrl
