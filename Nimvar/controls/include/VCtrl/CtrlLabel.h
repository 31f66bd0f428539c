#pragma once
// Static text: one line in the style's font, left-aligned, centred or
// right-aligned and vertically centred, in the text colour or, while
// highlighted, the highlight colour; a colour set on the label itself wins
// over both. Clicks go to the listener, so pages can make captions
// clickable.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

#include <cstdint>

namespace VCtrl {

struct ClassString;

class CtrlLabelStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlLabelStyle)
public:
    enum eLabelStyleFlags : uint32_t {
        kCenteredText = 8,
        // Ignored when kCenteredText is set too.
        kRightAlignText = 16,
    };

    // The skins' form: no font, black text, red highlight. pClass null
    // means CtrlLabelStyle's own record.
    explicit CtrlLabelStyle(VClass* pClass = nullptr);
    // The font (may be null: the default font) is installed with SetFont.
    CtrlLabelStyle(VFont* font, const SColour& text, const SColour& highlight);
    ~CtrlLabelStyle() override;
    static CtrlLabelStyle* New() { return new CtrlLabelStyle(); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    SColour m_colText{0, 0, 0, 255};
    SColour m_colTextHighlight{255, 0, 0, 255};

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_pchCenteredTextTag;
    static VString* ms_pchColTextHighlightTag;
    static VString* ms_pchRightAlignTextTag;
};

class CtrlLabel : public Ctrl
{
    V_DECLARE_CLASS(CtrlLabel)
public:
    // pClass null means CtrlLabel's own record.
    explicit CtrlLabel(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlLabel() override;
    static CtrlLabel* New() { return new CtrlLabel(); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    // With a listener: "mouseLBD" and "mouseRBD" carry the point, "mouseLBU"
    // and "mouseLDC" do not. Handled with or without a listener.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    // Draws "<nil>" when the label never had a caption.
    void Draw(IGraphicsContext& context) override;
    const VString& GetText() const override;
    // False while the label never had a caption (it draws "<nil>").
    bool HasText() const { return m_pText != nullptr; }
    // The same text again changes nothing and draws nothing.
    bool SetText(const char* text) override;
    const VString* StringValue() const override;
    // Only a label style is taken; any other leaves the label without one.
    void SetStyle(CtrlStyle* style) override;

    // Replaces the style's colours from now on; redraws nothing.
    void SetColour(const SColour& colour);
    SColour GetColour() const;
    // The style as a label style, or null.
    CtrlLabelStyle* GetLabelStyle() const;

private:
    bool ReportLabelClick(int32_t eventID, const SPoint* point, int modifiers);

    VString* m_pText = nullptr;
    SColour* m_pColour = nullptr;
};

} // namespace VCtrl
