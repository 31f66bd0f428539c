#pragma once
// The small check box and radio button of the options windows: plain
// buttons (value, toggling, events and groups unchanged) with a fixed vector
// look, so they need no images. Of the style only the font and the text
// colours count.

#include "VCtrl/CtrlButton.h"

class CheckBoxButton : public VCtrl::CtrlButton
{
    V_DECLARE_CLASS(CheckBoxButton)
public:
    explicit CheckBoxButton(VCtrl::CtrlButtonStyle* style = nullptr, VClass* pClass = nullptr);
    static CheckBoxButton* New() { return new CheckBoxButton(); }

    using VCtrl::CtrlButton::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
};

class RadioBoxButton : public VCtrl::CtrlButton
{
    V_DECLARE_CLASS(RadioBoxButton)
public:
    explicit RadioBoxButton(VCtrl::CtrlButtonStyle* style = nullptr, VClass* pClass = nullptr);
    static RadioBoxButton* New() { return new RadioBoxButton(); }

    using VCtrl::CtrlButton::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;
};
