#pragma once
// The bus compressor's diode solve as it was before log(Is) was taken once
// per block: the reference the solve must match bit for bit. Only the tests
// include it, from one file.

#include <cmath>

namespace buscomp_before {

inline void DiodeSolve(float a, float b, float R, float Vt, float Is, float& x1, float& x2)
{
    const float offset = Vt * std::log(Is);
    float p1 = 1e-12f;
    float p2 = 1e-12f;
    for (int step = 0; step < 12; ++step) {
        const float shared = R * (p1 + p2);
        float n1 = p1 - (Vt * std::log(p1 + Is) - a - offset + shared) / (Vt / (p1 + Is) + R);
        float n2 = p2 - (Vt * std::log(p2 + Is) - b - offset + shared) / (Vt / (p2 + Is) + R);
        n1 = (std::fabs(n1) + n1) * 0.5f;
        n2 = (std::fabs(n2) + n2) * 0.5f;
        const bool settled = std::fabs(n1 - p1) < 0.001f * n1 && std::fabs(n2 - p2) < 0.001f * n2;
        p1 = n1;
        p2 = n2;
        if (settled)
            break;
    }
    x1 = p1;
    x2 = p2;
}

} // namespace buscomp_before
