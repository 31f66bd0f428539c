#pragma once
// What a pattern slot holds, as text that shows where two differ: length,
// resolution, sync mode and every step's state and velocity (a graph
// pattern's value).

#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include <cstdio>
#include <string>

namespace brontel::test {

inline std::string PatternSlotText(const StepPattern& p)
{
    std::string text = std::to_string(p.GetNumberOfSteps()) + "/" + std::to_string(p.GetResolution()) + "/" +
                       std::to_string(p.GetSyncMode()) + ":";
    const Track* track = p.GetTrack(0);
    for (int i = 0; track != nullptr && i < p.GetNumberOfSteps(); ++i) {
        const Step* s = track->GetStep(i);
        char one[32];
        std::snprintf(one, sizeof one, "%d%.3f ", s->IsStepOn() ? 1 : 0, s->GetGraphStatus(Step::e_velocity));
        text += one;
    }
    return text;
}

} // namespace brontel::test
