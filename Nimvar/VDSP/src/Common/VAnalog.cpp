/*
 * Tabulates nonlinear transfer curves while the library loads. VAnalog::init turns each table
 * index into an input value, with kCentre at 0 and 32 entries per unit, and evaluates the curves
 * there. JunctionCurrent supplies the curves built on a junction in series with a resistor,
 * DifferentialPair and tanh the others. A second pass interleaves one finished table with its
 * differences, so it has to follow the first.
 */
#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

float VAnalog::ms_diodelim_tab[VAnalog::kTableSize];
float VAnalog::ms_diodelim_s_tab[VAnalog::kTableSize];
float VAnalog::ms_diodeonelim_tab[VAnalog::kTableSize];
float VAnalog::ms_jfetlim_tab[VAnalog::kTableSize];
float VAnalog::ms_transisterlim_tab[VAnalog::kTableSize];
float VAnalog::ms_mooglim_tab[VAnalog::kTableSize];
float VAnalog::ms_mooglim_s_tab[VAnalog::kTableSize];
float VAnalog::ms_otalim_tab[VAnalog::kTableSize];
float VAnalog::ms_otalim_s_tab[VAnalog::kTableSize];
float VAnalog::ms_otalim1_tab[VAnalog::kTableSize];
float VAnalog::ms_otasvflim_tab[VAnalog::kTableSize];
float VAnalog::ms_tanhlim_tab[VAnalog::kTableSize];
float VAnalog::ms_tanhlim_s_tab[VAnalog::kTableSize];
float VAnalog::ms_tanhlim1_tab[VAnalog::kTableSize];
float VAnalog::ms_diodesvflim_tab[VAnalog::kTableSize];
float VAnalog::ms_otalim_s_steps[2 * VAnalog::kTableSize];

namespace {

constexpr float kSeriesResistance = 4077.67f;
constexpr float kInputScale = 0.7281553f;
constexpr float kOutputScale = 1.3733333f;  // 1 / kInputScale

// The current I >= 0 through a junction (saturation current Is, voltage V)
// in series with R that solves V*ln(1 + I/Is) + R*I = v, by at most five
// Newton steps from 1e-12, stopping at a relative change below 0.1 %.
float JunctionCurrent(float Is, float V, float R, float v)
{
    if (v <= 0.0f)
        return 0.0f;
    const float logIs = std::log(Is);
    float current = 1e-12f;
    for (int step = 0; step < 5; ++step) {
        // f is the voltage the present guess fails to account for, and slope is its derivative
        // with respect to the current.
        const float f = V * (std::log(Is + current) - logIs) + R * current - v;
        const float slope = V / (Is + current) + R;
        float next = current - f / slope;
        // A negative current could bring the logarithm's argument to 0 or below.
        if (next < 0.0f)
            next = 0.0f;
        if (std::fabs(next - current) < 0.001f * next)
            return next;
        current = next;
    }
    return current;
}

// Transfer of a differential pair with mismatched junctions (saturation
// currents a and b): slope 1 at 0, tanh(x) when a == b.
struct DifferentialPair
{
    DifferentialPair(float a, float b)
        : alpha(2.0f * b / (a + b)), beta(2.0f * a / (a + b))
    {
    }
    float operator()(float x) const
    {
        // alpha + beta is 2, so both fractions are 1/2 at x = 0 and cancel. Far out one of them
        // vanishes, leaving 1/beta above and -1/alpha below: for a = 5.0726e-9 and b = 4.234e-9,
        // about 0.917 and -1.099.
        return 1.0f / (alpha * std::exp(-2.0f * x) + beta)
               - 1.0f / (beta * std::exp(2.0f * x) + alpha);
    }
    float alpha;
    float beta;
};

// The limiter tables exist before any entry point of the library runs.
struct AnalogTablesAtLoad
{
    AnalogTablesAtLoad()
    {
        VAnalog::init(5.09e-9f, 3.07e-9f, 0.025f, 0.0245f, 5.0726e-9f, 4.234e-9f, 5.1e-9f, 3e-9f);
    }
};
// Initialisers in other source files may run before this one and would then still read zeros from
// the tables.
const AnalogTablesAtLoad s_analogTablesAtLoad;

} // namespace

void VAnalog::init(float Is1, float Is2, float Vt1, float Vt2,
                   float Io1, float Io2, float Im1, float Im2)
{
    const float R = kSeriesResistance;
    const DifferentialPair ota(Io1, Io2);
    const DifferentialPair ladder(Im1, Im2);

    for (int i = 0; i < kTableSize; ++i) {
        const float o = static_cast<float>(i - kCentre) * 0.03125f;
        const float r = kInputScale * o;

        // L is the voltage across the junction: the input less the drop over R. JunctionCurrent
        // returns 0 for negative voltages, so the negative half is solved for -r with the second
        // junction's values and the sign is restored.
        float L;
        if (r >= 0.0f)
            L = r - R * JunctionCurrent(Is1, 2.0f * Vt1, R, r);
        else
            L = r + R * JunctionCurrent(Is2, 2.0f * Vt2, R, -r);
        ms_diodelim_tab[i] = kOutputScale * L;
        // 43.946667 is 32 times kOutputScale, as 105.6 below is 32 times 3.3: these tables hold
        // the same curves measured in table steps.
        ms_diodelim_s_tab[i] = 43.946667f * L;

        const float t = 0.5f * o;
        if (t > 0.0f)
            ms_diodesvflim_tab[i] = 2.0f * 1000.0f * JunctionCurrent(Is1, 2.0f * Vt1, 1500.0f, t);
        else
            ms_diodesvflim_tab[i] = -2.0f * 1000.0f * JunctionCurrent(Is2, 2.0f * Vt2, 1500.0f, -t);

        // N - N*N/4 peaks at 1 for N = 2, so holding N there keeps the curve level instead of
        // turning down. The junction conducts only once q is below -4: at o = -4, q is about
        // -5.83.
        const float N = o < 2.0f ? o : 2.0f;
        const float q = kInputScale * (N - 0.25f * N * N);
        ms_jfetlim_tab[i] = kOutputScale * (q + R * JunctionCurrent(Is2, 2.0f * Vt2, R, -4.0f - q));

        ms_transisterlim_tab[i] = kOutputScale * (r - R * JunctionCurrent(Is1, 6.0f * Vt1, R, r));
        ms_diodeonelim_tab[i] = kOutputScale * (r + R * JunctionCurrent(Is1, 2.0f * Vt1, R, -r));

        const float x = 0.3030303f * o;
        const float dox = ota(x);
        const float dmx = ladder(x);
        const float doo = ota(o);
        const float th = std::tanh(x);
        ms_otalim_tab[i] = 3.3f * dox;
        ms_otalim_s_tab[i] = 105.6f * dox;
        ms_otalim1_tab[i] = doo;
        ms_otasvflim_tab[i] = o - doo;
        ms_mooglim_tab[i] = 3.3f * dmx;
        ms_mooglim_s_tab[i] = 105.6f * dmx;
        ms_tanhlim_tab[i] = 3.3f * th;
        ms_tanhlim_s_tab[i] = 105.6f * th;
        ms_tanhlim1_tab[i] = std::tanh(o);
    }
    for (int i = 0; i < kTableSize; ++i) {
        ms_otalim_s_steps[2 * i] = ms_otalim_s_tab[i];
        // The difference to the next value sits beside each value, as linear interpolation needs;
        // the last entry has no successor and gets 0.
        ms_otalim_s_steps[2 * i + 1] = i + 1 < kTableSize ? ms_otalim_s_tab[i + 1] - ms_otalim_s_tab[i] : 0.0f;
    }
}

} // namespace VDSP
