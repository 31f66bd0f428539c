#pragma once
// The container control: paints a body (a plain or rounded fill with a
// border, a background image, or an edge-tiled image), its children on top,
// and an overlay image over everything. Clicks on its own background are
// reported to its listener and never fall through to its parent.

#include "VCtrl/CtrlView.h"

#include "VFoundation/VColour.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlPanelStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlPanelStyle)
public:
    enum ePanelStyleFlags : uint32_t {
        kOptSmartTile = 8,
        kOptNoCursorChange = 16,
    };

    explicit CtrlPanelStyle(VClass* pClass = nullptr);
    ~CtrlPanelStyle() override;
    static CtrlPanelStyle* New() { return new CtrlPanelStyle(); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;

    // Retain the new image and release the old one.
    void SetBackgroundImage(VImage* image);
    void SetOverlayImage(VImage* image);

    // Plain fields that code-built interfaces also set directly.
    VImage* m_pImBackground = nullptr;
    VImage* m_pImOverlay = nullptr;
    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colFill{255, 255, 255, 255};
    int32_t m_liSmartTileEdgeSize = 5;
    int32_t m_liRoundedRectRadius = 0;

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_pchImBackgroundTag;
    static VString* ms_pchImOverlayTag;
    static VString* ms_pchIntSmartTileEdgeSizeTag;
    static VString* ms_pchIntRoundedRectRadiusTag;
    static VString* ms_pchOptSmartTileTag;
    static VString* ms_pchOptNoCursorChangeTag;
};

class CtrlPanel : public CtrlView
{
    V_DECLARE_CLASS(CtrlPanel)
public:
    // pClass null means CtrlPanel's own record. Give a panel a
    // CtrlPanelStyle (or a subclass); any other style draws as no style.
    explicit CtrlPanel(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlPanel() override;
    static CtrlPanel* New() { return new CtrlPanel(); }
    // Copies nothing.
    CtrlPanel& operator=(const CtrlPanel&) { return *this; }

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    // The empty string.
    const VString* StringValue() const override;

    // The drawing steps, for subclasses that compose their own drawing.
    void DrawPanel(IGraphicsContext& context);
    void DrawSmartTile(IGraphicsContext& context);
    void DrawOverlay(IGraphicsContext& context);

    // The style as a panel style, or null.
    CtrlPanelStyle* GetPanelStyle() const;

private:
    bool ReportClick(int32_t eventID, const SPoint& point, int modifiers);
};

} // namespace VCtrl
