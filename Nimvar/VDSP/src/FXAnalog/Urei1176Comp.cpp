/*
 * Compresses a stereo signal with a model of a FET gain cell in a feedback loop. The setters only
 * store values. process() turns them into block constants through ratioNetwork and Detector; then,
 * for each frame, FetSolve attenuates both channels under one shared control voltage, the DC is
 * removed, and the amplified result drives DetectorSolve, which yields the control voltage for the
 * next frame. Both solvers are Newton iterations that start from the previous frame's node
 * voltages. Of those voltages, only the detector capacitor's is true memory; the others are
 * starting guesses.
 */
#include "VDSP/FXAnalog/Urei1176Comp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace VDSP {

namespace {

// Detector diodes.
constexpr float kIs = 1e-15f;
constexpr float kVt = 1.0f / 38.791595f;
constexpr float kInvVt = 38.791595f;

// Diode voltages are limited to the critical voltage before use, so the
// exponential stays well inside float range.
float CriticalVoltage()
{
    // With these constants this is about 0.787 V. The exponent at that voltage is about 30.5 and
    // the exponential about 1.8e13.
    static const float vcrit = kVt * std::log(kVt / (std::sqrt(2.0f) * kIs));
    return vcrit;
}

// FET constants.
constexpr float kFetK = 0.00116621f;
// Twice kFetK, while kFetKLambda is kFetK * kFetLambda. FetSolve uses them in its derivatives, so
// they must change along with the two base constants.
constexpr float kFetK2 = 0.00233242f;
constexpr float kFetLambda = 0.0177211f;
constexpr float kFetKLambda = 2.0666525e-5f;
constexpr float kPinchOff = 1.7372f;

// The nearest float to x. The audio thread rounds toward negative infinity;
// a slowly moving state stored that way drifts downwards by up to one step
// of the float per frame, which at high rates and long releases shortens the
// release noticeably.
inline float NearestFloat(double x)
{
    const float lo = static_cast<float>(x);
    // The negated comparison also catches NaN, which fails every comparison. The limit keeps the
    // step to the next float from reaching infinity.
    if (!(std::fabs(lo) < 3.0e38f))
        return lo;
    // The next float above lo: one step of the bit pattern, away from zero
    // for positive values and towards it for negative ones.
    uint32_t bits;
    std::memcpy(&bits, &lo, sizeof bits);
    // Negative zero must become positive zero first: one step down from its pattern is 0x7FFFFFFF,
    // which is a NaN.
    if (bits == 0x80000000u)
        bits = 0u;
    // Adding 0xFFFFFFFF wraps around and so subtracts one.
    bits += (bits >> 31) != 0u ? 0xFFFFFFFFu : 1u;
    float hi;
    std::memcpy(&hi, &bits, sizeof hi);
    // A tie goes to lo. If the cast already rounded upwards, the left side is negative and lo is
    // still returned.
    return x - static_cast<double>(lo) <= static_cast<double>(hi) - x ? lo : hi;
}

constexpr int kNewtonSteps = 10;
constexpr float kTolerance = 0.001f;

// Solves the FET stage for input a and control voltage b. Each step replaces the FET by its
// tangent at the present guess, current = I0 + gm * Q + gds * P, and solves the two remaining
// linear equations in closed form. vP and vQ supply the guess and receive the result, so passing
// the last frame's values keeps the number of steps low.
inline void FetSolve(float& vP, float& vQ, float a, float b)
{
    const float bb = 1.75f * b;
    float P = vP;
    float Q = vQ;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const float v = P;
        const float w = Q - P;
        // These zeros stand when r is negative: the FET is pinched off and carries no current.
        float gm = 0.0f, gds = 0.0f, I0 = 0.0f;
        if (v > 0.0f) {
            const float r = Q + kPinchOff;
            if (r >= 0.0f) {
                const float u = 1.0f + kFetLambda * v;
                // Saturation: the current is kFetK * r^2 * u, and gm and gds are its derivatives
                // by Q and P.
                if (v > r) {
                    gm = kFetK2 * u * r;
                    gds = kFetKLambda * r * r;
                    I0 = kFetK * r * (u * r) - gm * Q - v * gds;
                } else {
                    gm = kFetK2 * v * u;
                    gds = kFetKLambda * v * (2.0f * r - v) + kFetK2 * (r - v) * u;
                    I0 = kFetK * v * u * (2.0f * r - v) - gm * Q - v * gds;
                }
            }
        } else {
            // With P at or below zero, drain and source change roles, so the gate voltage is
            // measured from P. The currents are negative here, and gds also collects the
            // dependence of r on P.
            const float r = w + kPinchOff;
            if (r >= 0.0f) {
                if (r >= -v) {
                    const float u = 1.0f - kFetLambda * v;
                    gm = kFetK2 * v * u;
                    gds = -kFetKLambda * v * (2.0f * r + v) + kFetK2 * r * u;
                    I0 = kFetK * v * u * (2.0f * r + v) - gm * Q - v * gds;
                } else {
                    const float s = kFetK * r * (kFetLambda * v - 1.0f);
                    gm = 2.0f * s;
                    gds = kFetK2 * r * (1.0f - kFetLambda * v) + kFetKLambda * r * r;
                    I0 = r * s - gm * Q - v * gds;
                }
            }
        }
        const float Dn = 2.2e6f * (1.0f + 10000.0f * gds + 12500.0f * gm) + 2201250.0f + 2.20125e10f * gds;
        // A pinched-off FET leaves nP = a, so the input passes whole. With b = 0 and a small
        // input, gds is about 0.00405 and nP about 0.024 * a. A higher control voltage therefore
        // means less gain.
        const float nP = (2.2e6f * a + 2201250.0f * (a - 10000.0f * bb * gm) - 4.40125e10f * I0) / Dn;
        const float nQ = (2.75e6f * (a - 10000.0f * I0) + 2201250.0f * bb * (1.0f + 10000.0f * gds)) / Dn;
        // The test is relative and uses <= so that an exact zero, as in silence, counts as
        // settled.
        const bool done = std::fabs(nP - P) <= std::fabs(kTolerance * nP) && std::fabs(nQ - Q) <= std::fabs(kTolerance * nQ);
        P = nP;
        Q = nQ;
        if (done)
            break;
    }
    vP = P;
    vQ = Q;
}

// The detector's settings for one block.
struct Detector
{
    // Rc and Rd are divisors and must not be zero. The capacitor becomes the conductance C * fs,
    // so the object holds for one sample rate and one group of settings.
    Detector(float Rc, float Rd, float C, float f, float fs)
        : vcrit(CriticalVoltage()), G(1.0f / Rc), Gd(1.0f / Rd), Cg(C * fs),
          fGd(static_cast<double>(f) * Gd), c(2.0 * G + Cg + Gd), GG(static_cast<double>(G) * G),
          CgGd(static_cast<double>(Cg) + Gd)
    {
    }

    float vcrit;
    float G;    // attack conductance
    float Gd;   // release conductance
    float Cg;   // capacitor conductance (backward Euler)
    // Current that draws the capacitor towards the resting voltage f through the release resistor.
    double fGd;
    double c;
    double GG;
    double CgGd;
};

// Solves two diodes that charge one capacitor, each through its own conductance G. On entry r is
// the capacitor voltage of the previous frame; the right-hand side takes it before the loop, and
// later steps must not refresh it. p and q are only guesses.
inline void DetectorSolve(float& p, float& q, float& r, float a, float b, const Detector& d)
{
    const float vcrit = d.vcrit;
    const float G = d.G;
    const double c = d.c;
    const double GG = d.GG;
    // Right-hand side of the capacitor node.
    const double e3 = -static_cast<double>(d.Cg) * r - d.fGd;
    float P = p, Q = q, R = r;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const float x1 = a - P;
        const float x2 = b - Q;
        // This is min(x1, vcrit) without a branch.
        const float vd1 = (vcrit + x1 - std::fabs(x1 - vcrit)) * 0.5f;
        const float vd2 = (vcrit + x2 - std::fabs(x2 - vcrit)) * 0.5f;
        const float ex1 = std::exp(vd1 * kInvVt);
        const float ex2 = std::exp(vd2 * kInvVt);
        const float g1 = kIs * ex1 * kInvVt;
        const float g2 = kIs * ex2 * kInvVt;
        // Current axis crossing of the diode's tangent, so that g1 * v + i1 stands in for the
        // exponential in this step.
        const float i1 = kIs * (ex1 - 1.0f) - g1 * vd1;
        const float i2 = kIs * (ex2 - 1.0f) - g2 * vd2;
        // (g1 + G) p - G r = e1; (g2 + G) q - G r = e2; G p + G q - c r = e3.
        const double a1 = static_cast<double>(g1) + G;
        const double a2 = static_cast<double>(g2) + G;
        const double e1 = static_cast<double>(g1) * a + i1;
        const double e2 = static_cast<double>(g2) * b + i2;
        // A sum of positive products. Written out as a plain determinant it would subtract nearly
        // equal numbers, and it cannot reach zero while the conductances are positive.
        const double den = G * g1 * a2 + G * g2 * a1 + d.CgGd * a1 * a2;  // minus the determinant
        const double inv = 1.0 / den;
        const float nP = static_cast<float>((e1 * (a2 * c - GG) + GG * e2 - G * a2 * e3) * inv);
        const float nQ = static_cast<float>((e2 * (a1 * c - GG) + GG * e1 - G * a1 * e3) * inv);
        // Only R is carried on as memory, so a rounding bias would build up here and not in P or
        // Q.
        const float nR = NearestFloat((G * (e1 * a2 + e2 * a1) - e3 * a1 * a2) * inv);
        const bool done = std::fabs(nP - P) <= std::fabs(kTolerance * nP) &&
                          std::fabs(nQ - Q) <= std::fabs(kTolerance * nQ) &&
                          std::fabs(nR - R) <= std::fabs(kTolerance * nR);
        P = nP;
        Q = nQ;
        R = nR;
        if (done)
            break;
    }
    p = P;
    q = Q;
    r = R;
}

} // namespace

Urei1176Comp::Urei1176Comp()
    : m_fs(44100.0f), m_T(1.0f / 44100.0f), m_denormal(1e-10f), m_ratio(0), m_Rc(8200.0f), m_Rr(560000.0f),
      m_P(0.5f), m_m1(1.0f), m_m2(1.0f), m_meter(1.0f), m_inputDb(0.0f), m_outputDb(1.0f), m_mix(1.0f),
      m_dcL(0.0f), m_dcR(0.0f), m_vPL(0.0f), m_vQL(0.0f), m_vPR(0.0f), m_vQR(0.0f), m_p(-1.6452018f),
      m_q(-1.6452018f), m_r(-1.6452018f)
{
}

void Urei1176Comp::setSampleRate(float fs)
{
    m_fs = fs;
    m_T = 1.0f / fs;
}

void Urei1176Comp::setInputGain(float dB)
{
    m_inputDb = dB;
}

void Urei1176Comp::setOutputGain(float dB)
{
    m_outputDb = dB;
}

void Urei1176Comp::setMix(float mix)
{
    m_mix = mix;
}

void Urei1176Comp::setRatio(int index)
{
    m_ratio = index;
}

// Must be above zero, as process() passes the result to Detector as a divisor.
void Urei1176Comp::setAttackTime(float seconds)
{
    m_Rc = seconds * 23636362.0f;
}

// The factor is 2 / 0.44 uF, because process() halves the resistance: 0.1 s gives 454545 ohms, and
// 227273 ohms times 0.44 uF is 0.1 s again.
void Urei1176Comp::setReleaseTime(float seconds)
{
    m_Rr = seconds * 4545454.5f;
}

void Urei1176Comp::setQPot(float value)
{
    // clamp(x, 0.0001, 0.9999) = clamp(x - 0.5, -0.4999, 0.4999) + 0.5
    const float x = value - 0.5f;
    // The upper bound also matters to the meter: at exactly 1 the resting voltage net.f would be
    // zero, and process() divides by it.
    m_P = (std::fabs(x + 0.4999f) - std::fabs(x - 0.4999f)) * 0.5f + 0.5f;
}

// Gives the resting voltage f, the side-chain offset t and the side-chain factor K for a ratio
// setting; m is their common denominator. An index outside 1 to 4 takes the default case. For
// index 0 and P = 0.5, f is about -1.87 and t about -2.11, so a rectified signal must first make
// up 0.24 V and the diode's drop before the capacitor charges noticeably.
Urei1176Comp::RatioNetwork Urei1176Comp::ratioNetwork(int index, float P)
{
    const float A = 2000.0f * (1.0f - P);
    const float B = 2000.0f * P;
    const float S = A + B;
    const float D = S + 10000.0f;
    const float X = 13900.0f * B;
    const float c1 = 150.0f * (X + 3.9e7f);
    const float c2 = A * (X + 4.1085e7f) + c1;
    const float F = 1.833e8f * D + c2 + 4.7e8f * S;
    const float H = 3900.0f * D + 10000.0f * S;
    RatioNetwork n;
    switch (index) {
    case 1:
        n.m = 2.40922e7f * H + 47000.0f * c2 + 4260.0f * F;
        n.f = -10.0f * A * (47000.0f * (X + 5.8032e7f) + 1.030068e10f) / n.m;
        n.t = -470000.0f * (4.7e6f * S + c1 + A * (X + 5.7699e7f) + 1.833e6f * D) / n.m;
        n.K = 0.36395758f;
        break;
    case 2:
        n.m = 5.2221e7f * H + 47000.0f * c2 + 3700.0f * F;
        n.f = -10.0f * A * (47000.0f * (X + 5.8032e7f) + 1.70274e10f) / n.m;
        n.t = -470000.0f * (1.03e7f * S + c1 + A * (X + 5.5515e7f) + 4.017e6f * D) / n.m;
        n.K = 0.56183743f;
        break;
    case 3:
        n.m = 1.24476e8f * H + 47000.0f * c2 + 2200.0f * F;
        n.f = -10.0f * A * (47000.0f * (X + 5.8032e7f) + 2.29944e10f) / n.m;
        n.t = -470000.0f * (2.53e7f * S + c1 + A * (X + 4.9665e7f) + 9.867e6f * D) / n.m;
        n.K = 0.80212015f;
        break;
    case 4:
        n.m = 2200.0f * F + 47000.0f * c2;
        n.f = -10.0f * A * (47000.0f * (X + 4.8165e7f) + 1.287e9f) / n.m;
        n.t = -470000.0f * (A * (X + 4.9665e7f) + c1) / n.m;
        n.K = 0.4563107f;
        break;
    default:
        n.m = 4730.0f * F + 47000.0f * c2;
        n.f = -10.0f * A * (47000.0f * (X + 5.8032e7f) + 2.76705e9f) / n.m;
        n.t = -470000.0f * (A * (X + 5.9532e7f) + c1) / n.m;
        n.K = 0.16607773f;
        break;
    }
    return n;
}

void Urei1176Comp::Solve1176A(float& vP, float& vQ, float a, float b)
{
    FetSolve(vP, vQ, a, b);
}

void Urei1176Comp::SolveDRCR2(float& p, float& q, float& r, float a, float b, float Rc, float Rd, float C, float f,
                              float fs)
{
    DetectorSolve(p, q, r, a, b, Detector(Rc, Rd, C, f, fs));
}

void Urei1176Comp::process(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const float gi = std::pow(10.0f, (m_inputDb - 10.0f) * 0.05f);
    const float gw = std::pow(10.0f, 0.05f * (m_outputDb - 5.0f)) * m_mix;
    const float gd = 1.0f - m_mix;
    // Coefficient of a 10 Hz one-pole low-pass; subtracting its output below blocks DC.
    const float k = 1.0f - std::exp(-62.831856f * m_T);

    const RatioNetwork net = ratioNetwork(m_ratio, m_P);
    // Attack resistance Rc, release resistance Rr / 2, 0.44 uF.
    const Detector detector(m_Rc, m_Rr * 0.5f, 4.4e-7f, net.f, m_fs);

    // The sign flips with each block, so the tiny offsets keep decaying states out of the denormal
    // range without adding up.
    m_denormal = -m_denormal;
    m_r += m_denormal;
    m_dcL += m_denormal;
    m_dcR += m_denormal;
    m_m1 += m_denormal;
    m_m2 += m_denormal;
    float rMax = -1e10f;

    // The circuit state lives in locals for the block.
    float vPL = m_vPL, vQL = m_vQL, vPR = m_vPR, vQR = m_vQR;
    float dcL = m_dcL, dcR = m_dcR;
    float p = m_p, q = m_q, r = m_r;
    const float K = net.K;
    const float t = net.t;
    for (int j = 0; j < n; ++j) {
        const float xL = inL[j];
        const float xR = inR[j];
        // Both channels use the r of the previous frame. This delay closes the feedback loop
        // without solving FET and detector together, and the shared r keeps the stereo image
        // steady.
        FetSolve(vPL, vQL, gi * xL, r);
        FetSolve(vPR, vQR, gi * xR, r);
        const float yL = vPL - dcL;
        dcL += k * yL;
        const float yR = vPR - dcR;
        dcR += k * yR;
        const float zL = 21.0f * yL;
        const float zR = 21.0f * yR;
        const float sL = std::fabs(8.912509f * zL * K);
        const float sR = std::fabs(8.912509f * zR * K);
        // Limits the rectified signal to 10 before adding the offset t.
        const float aL = (10.0f + sL - std::fabs(sL - 10.0f)) * 0.5f + t;
        const float aR = (10.0f + sR - std::fabs(sR - 10.0f)) * 0.5f + t;
        DetectorSolve(p, q, r, aL, aR, detector);
        // The dry share uses the input before the input gain. Both inputs were read at the top of
        // the loop, so processing in place works.
        outL[j] = zL * gw + gd * xL;
        outR[j] = zR * gw + gd * xR;
        rMax = r > rMax ? r : rMax;
    }
    m_vPL = vPL;
    m_vQL = vQL;
    m_vPR = vPR;
    m_vQR = vQR;
    m_dcL = dcL;
    m_dcR = dcR;
    m_p = p;
    m_q = q;
    m_r = r;

    // Scaled by the block's duration, so the meter's speed does not depend on block size. An empty
    // block gives 1, and the placeholder in rMax then has no weight.
    const float alpha = std::exp(-31.415928f * static_cast<float>(n) * m_T);
    // The target equals rMax / net.f: 1 at rest, and 0.5 when r has risen from -1.87 to -0.935.
    m_m1 += (1.0f - alpha) * (1.0f + (rMax - net.f) / net.f - m_m1);
    m_m2 += (1.0f - alpha) * (m_m1 - m_m2);
    m_meter = (std::fabs(m_m2) + 1.0f - std::fabs(m_m2 - 1.0f)) * 0.5f;
}

} // namespace VDSP
