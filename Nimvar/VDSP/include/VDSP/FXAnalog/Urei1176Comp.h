#pragma once
// Circuit model of a FET limiter: per channel a junction FET works as a
// voltage-controlled resistor to ground behind a 10 kOhm series resistor; its
// gate follows the timing capacitor of a two-diode detector that is driven by
// the amplified output, so the compressor works by feedback. Both circuits are
// solved frame by frame by Newton iteration from the previous frame's solution.
// A ratio switch chooses a resistor network (threshold offset, bias voltage,
// side-chain gain) in which the "Q" pot sits.

#include <cstdint>

namespace VDSP {

class Urei1176Comp
{
public:
    Urei1176Comp();

    void setSampleRate(float fs);
    void setInputGain(float dB);
    void setOutputGain(float dB);
    void setMix(float mix);
    // 0 "4", 1 "8", 2 "12", 3 "20", 4 "Nuke".
    void setRatio(int index);
    // Attack resistance for a time in seconds.
    void setAttackTime(float seconds);
    // Release resistance: (Rr / 2) * 0.44 uF equals the time.
    void setReleaseTime(float seconds);
    // Limited to 0.0001 .. 0.9999.
    void setQPot(float value);

    // The FET circuit of one channel: input a, detector voltage b; updates the
    // drain node vP and the gate node vQ.
    static void Solve1176A(float& vP, float& vQ, float a, float b);
    // The detector: drives a and b through two diodes and two resistors Rc
    // into node r (capacitor C to ground, Rd to the bias f).
    static void SolveDRCR2(float& p, float& q, float& r, float a, float b, float Rc, float Rd, float C, float f,
                           float fs);

    // One block of n frames; the outputs may be the input buffers.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n);

    // The ratio network's divisor, bias, threshold offset and side-chain factor.
    struct RatioNetwork
    {
        float m, f, t, K;
    };
    static RatioNetwork ratioNetwork(int index, float P);

    float m_fs;
    float m_T;
    float m_denormal;
    int32_t m_ratio;
    float m_Rc;
    float m_Rr;
    float m_P;
    float m_m1;
    float m_m2;
    float m_meter;
    float m_inputDb;
    float m_outputDb;
    float m_mix;
    float m_dcL;
    float m_dcR;
    float m_vPL;
    float m_vQL;
    float m_vPR;
    float m_vQR;
    float m_p;
    float m_q;
    float m_r;
};

} // namespace VDSP
