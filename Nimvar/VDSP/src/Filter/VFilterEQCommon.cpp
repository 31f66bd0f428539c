/*
 * Designs the coefficients of a second-order filter and keeps input and output history for two
 * channels. SetCoeffs returns early when its arguments repeat, so calling it for each block is
 * cheap. A change of type goes through Clear and wipes the history, whereas a change of frequency,
 * Q or gain keeps it, so a sweep continues without a restart.
 */
#include "VDSP/Filter/VFilterEQCommon.h"

#include <cmath>

namespace VDSP {

VFilterEQCommon::VFilterEQCommon()
    : m_b0(0.0), m_b1(0.0), m_b2(0.0), m_a1(0.0), m_a2(0.0), m_x{{0.0, 0.0}, {0.0, 0.0}}, m_y{{0.0, 0.0}, {0.0, 0.0}},
      m_freq(0.0f), m_q(0.0f), m_gain(0.0f), m_type(-1), m_denormal(1e-8f)
{
}

VFilterEQCommon::~VFilterEQCommon() = default;

void VFilterEQCommon::ClearHistory()
{
    for (int ch = 0; ch < 2; ++ch)
        m_x[ch][0] = m_x[ch][1] = m_y[ch][0] = m_y[ch][1] = 0.0;
}

void VFilterEQCommon::Clear()
{
    m_type = -1;
    m_freq = m_q = m_gain = 0.0f;
    m_b0 = m_b1 = m_b2 = m_a1 = m_a2 = 0.0;
    ClearHistory();
}

float VFilterEQCommon::SetCoeffs(int type, float f, float q, float g)
{
    // Clear also resets the stored parameters, so it has to run before they are assigned below.
    if (type != m_type)
        Clear();
    else if (f == m_freq && q == m_q && g == m_gain)
        return 0.0f;
    m_type = type;
    m_freq = f;
    m_q = q;
    m_gain = g;

    // 2 pi clamp(f, 0.001, 0.45): the design stays away from DC and Nyquist.
    const double w0 = M_PI * (std::fabs(f - 0.001f) + 0.451f - std::fabs(f - 0.45f));
    const double sn = std::sin(w0);
    const double cs = std::cos(w0);
    // A type outside the range keeps the zero coefficients left by Clear.
    if (type < 0 || type >= kTypeCount)
        return 0.0f;

    // Clamps Q to 0.5..1000 and so keeps alpha finite: 0.25 gives (0.25 + 1000.5 - 999.75) / 2 =
    // 0.5.
    const double qq = (std::fabs(q - 0.5f) + 1000.5f - std::fabs(q - 1000.0f)) * 0.5f;
    const double alpha = sn / (2.0 * qq);

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (type) {
    case kPeaking: {
        // A is the square root of the linear gain, and the centre reaches A * A: 12 dB gives A =
        // 1.995 and a peak of 3.98. At 0 dB numerator and denominator are equal, so the response
        // is flat.
        const double A = std::pow(10.0, g / 40.0);
        a0 = 1.0 + alpha / A;
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cs;
        b2 = 1.0 - alpha * A;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha / A;
        break;
    }
    case kLowShelf:
    case kHighShelf: {
        const double A = std::pow(10.0f, g / 40.0f);
        const double s = std::sqrt(A) * sn / qq;
        // The low shelf has gain A * A at DC and 1 at Nyquist; the high shelf swaps the two.
        if (type == kLowShelf) {
            a0 = (A + 1.0) + (A - 1.0) * cs + s;
            b0 = A * ((A + 1.0) - (A - 1.0) * cs + s);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
            b2 = A * ((A + 1.0) - (A - 1.0) * cs - s);
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
            a2 = (A + 1.0) + (A - 1.0) * cs - s;
        } else {
            a0 = (A + 1.0) - (A - 1.0) * cs + s;
            b0 = A * ((A + 1.0) + (A - 1.0) * cs + s);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
            b2 = A * ((A + 1.0) + (A - 1.0) * cs - s);
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
            a2 = (A + 1.0) - (A - 1.0) * cs - s;
        }
        break;
    }
    default:
        a0 = 1.0 + alpha;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha;
        switch (type) {
        case kLowPass:
            b0 = b2 = (1.0 - cs) / 2.0;
            b1 = 1.0 - cs;
            break;
        case kBandPass:
            // Peaks at a gain of Q, since sn / 2 equals alpha * qq; the 0 dB variant peaks at 1.
            b0 = sn / 2.0;
            b1 = 0.0;
            b2 = -sn / 2.0;
            break;
        case kBandPass0dB:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        case kHighPass:
            b0 = b2 = (1.0 + cs) / 2.0;
            b1 = -(1.0 + cs);
            break;
        case kNotch:
            b0 = b2 = 1.0;
            b1 = -2.0 * cs;
            break;
        default:  // all-pass
            // The denominator's coefficients in reverse order, which gives magnitude 1 at every
            // frequency and alters just the phase.
            b0 = 1.0 - alpha;
            b1 = -2.0 * cs;
            b2 = 1.0 + alpha;
            break;
        }
        break;
    }
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
    return 0.0f;
}

} // namespace VDSP
