#pragma once
// How far a task has gone: a bar filled from the left in proportion to a
// percentage from 0 to 100, as a shaded tube or a flat block, with the
// percentage written across the control. Takes no input of its own; a skin
// may give it a plain style ("noDefaultDrawing" drops the white frame).

#include "VCtrl/Ctrl.h"

#include "VFoundation/VColour.h"

namespace VCtrl {

class VProgressBar : public Ctrl
{
    V_DECLARE_CLASS(VProgressBar)
public:
    VProgressBar();
    ~VProgressBar() override;
    static VProgressBar* New() { return new VProgressBar(); }

    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;

    // Held to 0..100, then redrawn.
    virtual void setCompletionPercentage(float percentage);
    virtual float getCompletionPercentage() const;
    // Takes effect at the next redraw.
    virtual void setBarColour(const SColour& colour);

    // Shaded (the default) draws the bar line by line; flat fills it once.
    bool GetShaded() const { return m_bShaded; }
    void SetShaded(bool shaded) { m_bShaded = shaded; }

private:
    void DrawShadedBar(IGraphicsContext& context, int length);

    float m_fCompletionPercentage = 0.0f;
    SColour m_barColour{0, 0, 0, 255};
    bool m_bShaded = true;
};

} // namespace VCtrl
