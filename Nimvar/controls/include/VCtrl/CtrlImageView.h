#pragma once
// One image inside a framed, filled box: scaled to fit with its aspect kept
// and centred, or unscaled and centred, optionally through a high-quality
// copy resized off screen. The shown image is the view's associated object.
// It can take dropped images or image names, and report clicks.

#include "VCtrl/CtrlView.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VImage;

namespace VCtrl {

struct ClassString;

class CtrlImageViewStyle : public CtrlStyle
{
    V_DECLARE_CLASS(CtrlImageViewStyle)
public:
    enum eImageViewStyleFlags : uint32_t {
        kOptBorder = 8,
        kOptBackground = 16,
        kOptNoStretch = 32,
        kOptMouseHandle = 64,
        kOptSmartTile = 128,
        kOptDragNDrop = 256,
        kOptHQResizing = 512,
    };

    // The skins' form has border and background.
    static CtrlImageViewStyle* New() { return new CtrlImageViewStyle(kOptBorder | kOptBackground); }
    explicit CtrlImageViewStyle(uint32_t flags, VClass* pClass = nullptr);
    ~CtrlImageViewStyle() override;

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;
    const VString& GetStringForFlag(uint32_t bit) override;
    // Border and background are on unless a skin turns them off.
    bool GetDefaultForFlag(uint32_t bit) override;

    // Retains the new image and releases the old one.
    void SetBackgroundImage(VImage* image);

    SColour m_colBorder{0, 0, 0, 255};
    SColour m_colBackground{128, 128, 128, 255};
    VImage* m_pImBackground = nullptr;

private:
    static const ClassString* Tags(size_t& count);

    static VString* ms_pchImBackgroundTag;
    static VString* ms_pchColBackgroundTag;
    static VString* ms_pchOptBorderTag;
    static VString* ms_pchOptBackgroundTag;
    static VString* ms_pchOptNoStretchTag;
    static VString* ms_pchOptMouseHandleTag;
    static VString* ms_pchOptSmartTileTag;
    static VString* ms_pchOptDragNDropTag;
    static VString* ms_pchOptHQResizingTag;
};

class CtrlImageView : public CtrlView
{
    V_DECLARE_CLASS(CtrlImageView)
public:
    // pClass null means CtrlImageView's own record.
    explicit CtrlImageView(CtrlStyle* style = nullptr, VClass* pClass = nullptr);
    ~CtrlImageView() override;
    static CtrlImageView* New() { return new CtrlImageView(); }

    using Ctrl::SerializeAsXML;
    void SerializeAsXML(VXMLFile& file) override;
    // With "optMouseHandle" and a listener the click goes out with the
    // root's modifiers of the moment. Clicks never pass through the view.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnDroppedObject(const SPoint& point, int modifiers, VObject* object, ICtrlDragSource* source) override;
    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;
    VDictionary* GetParamsAsDictionary() override;
    void SetParamsFromDictionary(const VDictionary* dictionary) override;

    // Shows the image (retained) and rebuilds the scaled copy. True.
    bool SetImage(VImage* image, const SPoint& position);
    VImage* GetImage() const;
    // Remakes the high-quality copy when the style asks for one and the
    // image's size differs from the view's; drops it otherwise.
    void CreateScaledCopy();
    VImage* GetScaledCopy() const { return m_pScaledCopy; }
    // The image to draw: the scaled copy when there is one, else the image.
    void CopyImageToRef(VObjectRef<VImage>& reference) const;
    // The fitted size and centred position of the scaled rule.
    void GetSizeOfImage(const VImage* image, SSize& size, SPoint& position) const;
    // The centred position of the unscaled rule.
    void GetPositionOfImage(const VImage* image, SPoint& position) const;
    // The style as an image-view style, or null.
    CtrlImageViewStyle* GetImageViewStyle() const;

    // The process-wide switch for scaled copies.
    static bool ms_HQScaledCopyEnabled;

private:
    bool ReportImageViewClick(int32_t eventID, const SPoint& point);

    VImage* m_pScaledCopy = nullptr;
    SPoint m_imagePosition;
};

} // namespace VCtrl
