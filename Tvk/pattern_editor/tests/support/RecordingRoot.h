#pragma once
// A root that notes every area invalidated under it, in its own coordinates.

#include "VCtrl/CtrlRootVstGui.h"

#include <vector>

namespace brontel::test {

class RecordingRoot : public VCtrl::CtrlRootVstGui
{
public:
    explicit RecordingRoot(int height = 640) : CtrlRootVstGui(SRect(0, 0, 1135, height)) {}
    using CtrlRootVstGui::Invalidate;
    void Invalidate(int x, int y, int width, int height, VCtrl::Ctrl* control) override
    {
        invalidated.push_back(SRect(x, y, width, height));
        CtrlRootVstGui::Invalidate(x, y, width, height, control);
    }
    std::vector<SRect> invalidated;
};

} // namespace brontel::test
