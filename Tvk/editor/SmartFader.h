#pragma once
// A vertical fader that edits a parameter's main value with its main cap
// and the depth of the selected modulation source with a second cap, the
// band between the two lit. The track comes from a folder named after the
// control's display name, the caps from one shared folder.

#include "editor/SmartControl.h"

#include "VCtrl/CtrlSlider.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

class VString;

class SmartFader : public VCtrl::CtrlSlider, public SmartControl
{
    V_DECLARE_CLASS(SmartFader)
public:
    // The caps travel the height less this, from this offset below the top.
    static constexpr int kTravelInset = 19;
    static constexpr int kCapTop = 4;
    // A lower cap hangs this far below its end.
    static constexpr int kLowerCapDrop = 5;

    SmartFader();
    ~SmartFader() override;
    static SmartFader* New() { return new SmartFader(); }

    void SerializeAsXML(VXMLFile& file) override;
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    using CtrlSlider::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
    float FloatValue() const override;
    void Redraw() override;

    void LoadImages(const VString& name);

private:
    void DrawImageAt(VCtrl::IGraphicsContext& context, VImage* image, int x, int y);

    VObjectRef<VImage> m_faderTrack;
    VObjectRef<VImage> m_faderTrackModFill;
    VObjectRef<VImage> m_faderCap;
    VObjectRef<VImage> m_faderModCapUp;
    VObjectRef<VImage> m_faderModCapDown;
    VObjectRef<VImage> m_faderCapUp;
    VObjectRef<VImage> m_faderCapDown;
    VObjectRef<VImage> m_faderModPoint;
};
