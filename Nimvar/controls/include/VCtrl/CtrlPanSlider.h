#pragma once
// The fader for stereo position: besides the knob it paints a bar from the
// centre of the track to the knob's centre, blue up to the middle of the
// range and red past it.

#include "VCtrl/CtrlSlider.h"

namespace VCtrl {

class CtrlPanSliderStyle : public CtrlFaderStyle
{
    V_DECLARE_CLASS(CtrlPanSliderStyle)
public:
    // Both colours start all-zero; skins read blue and red when absent.
    explicit CtrlPanSliderStyle(VClass* pClass = nullptr);
    ~CtrlPanSliderStyle() override;
    static CtrlPanSliderStyle* New() { return new CtrlPanSliderStyle(); }

    void SerializeAsXML(VXMLFile& file) override;
    VDictionary* GetStyleAsDictionary() override;
    void SetStyleFromDictionary(const VDictionary* dictionary) override;

    // Kept and written; the bar keeps its fixed colours.
    SColour m_colLeft{0, 0, 0, 0};
    SColour m_colRight{0, 0, 0, 0};

private:
    static VString* ms_pchColLeftTag;
    static VString* ms_pchColRightTag;
};

class CtrlPanSlider : public CtrlFader
{
    V_DECLARE_CLASS(CtrlPanSlider)
public:
    CtrlPanSlider();
    ~CtrlPanSlider() override;
    static CtrlPanSlider* New() { return new CtrlPanSlider(); }

    void DrawBackground(IGraphicsContext& context) override;
};

} // namespace VCtrl
