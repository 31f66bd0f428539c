#pragma once
// Which frame of its strip a knob draws at a value: the offset along the
// strip (the source y of a vertical strip) of the last image it draws, or -1
// when it draws none. A strip's top frame is at offset 0.

#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlKnob.h"

#include <cstdio>
#include <string>
#include <vector>

namespace drawtest {

inline int DrawnStripOffset(VCtrl::CtrlKnob& knob, float value)
{
    knob.SetValueAndDontSend(value);
    RecordingGraphicsContext context;
    context.SetUpdateRect(SRect(0, 0, 4096, 4096));
    knob.Draw(context);
    const std::vector<std::string> calls = context.CallsNamed("DrawImageWithAlpha");
    int sy = -1;
    if (calls.empty() ||
        std::sscanf(calls.back().c_str(), "DrawImageWithAlpha(image:%*dx%*d, %*d, %*d, %*d, %*d, %*d, %d", &sy) != 1)
        return -1;
    return sy;
}

} // namespace drawtest
