#include "VDSP/DSPTables.h"

namespace VDSP {

// Allpass coefficients of the half-band pair: path A uses 0, 2, 4, 6 and
// path B 1, 3, 5.
const float VDownsampler2Flt::_coef_arr[8] = {
    0.0457280986f, 0.168088004f, 0.332500994f, 0.504486024f,
    0.663201988f,  0.803780973f, 0.93385601f,  0.0f,
};

} // namespace VDSP
