#pragma once
// A second-order section in double precision with the history of two
// channels, and the nine cookbook designs (bell, shelves, low-, band- and
// high-pass, notch, all-pass) that the equalisers and channel filters use.

#include <cstdint>

namespace VDSP {

class VFilterEQCommon
{
public:
    enum eType
    {
        kPeaking = 0,
        kLowShelf = 1,
        kHighShelf = 2,
        kLowPass = 3,
        kBandPass = 4,      // peak gain equal to Q
        kBandPass0dB = 5,   // peak gain 1
        kHighPass = 6,
        kNotch = 7,
        kAllPass = 8,
        kTypeCount = 9
    };

    VFilterEQCommon();
    virtual ~VFilterEQCommon();

    // (type, frequency as a fraction of the sample rate, Q, gain in dB).
    // A new type clears coefficients and history; new values of the same
    // type change the coefficients in place. Unchanged values cost nothing.
    float SetCoeffs(int type, float frequency, float q, float gainDb);

    // Type -1, parameters, coefficients and history 0; the offset stays.
    void Clear();
    // Only the two channels' histories.
    void ClearHistory();

    // One frame of channel ch; the stored input carries the offset given.
    double Process(int ch, float x, float offset)
    {
        const double y = m_b0 * x + m_b1 * m_x[ch][0] + m_b2 * m_x[ch][1] - m_a1 * m_y[ch][0] - m_a2 * m_y[ch][1];
        m_x[ch][1] = m_x[ch][0];
        m_y[ch][1] = m_y[ch][0];
        m_y[ch][0] = y;
        m_x[ch][0] = static_cast<float>(x + offset);
        return y;
    }

    // The coefficients b0, b1, b2, a1, a2 in that order.
    void GetCoeffs(double* c) const
    {
        c[0] = m_b0;
        c[1] = m_b1;
        c[2] = m_b2;
        c[3] = m_a1;
        c[4] = m_a2;
    }

    double m_b0, m_b1, m_b2, m_a1, m_a2;
    double m_x[2][2];  // per channel: x1, x2
    double m_y[2][2];  // per channel: y1, y2
    float m_freq;
    float m_q;
    float m_gain;
    int32_t m_type;
    float m_denormal;
};

} // namespace VDSP
