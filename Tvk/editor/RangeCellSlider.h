#pragma once
// The slider that edits a range cell of the binding table: it draws its bar
// and, over it, the value the cell stands for, so a drag reads its value.

#include "VCtrl/CtrlSlider.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <functional>

namespace VApplication {
class VFont;
}

class RangeCellSlider : public VCtrl::CtrlSlider
{
public:
    explicit RangeCellSlider(VCtrl::CtrlStyle* style);

    // Asked at each draw: the text of the value being edited.
    void SetCaptionSource(std::function<VString()> source) { m_captionSource = std::move(source); }
    void SetCaptionLook(VApplication::VFont* font, const SColour& colour);
    // The text drawn over the bar now.
    VString Caption() const { return m_captionSource ? m_captionSource() : VString(""); }

    using VCtrl::CtrlSlider::Draw;
    void Draw(VCtrl::IGraphicsContext& context) override;

private:
    std::function<VString()> m_captionSource;
    VObjectRef<VApplication::VFont> m_font;
    SColour m_colour{255, 255, 255, 255};
};
