#pragma once
// Coefficient designs of the console equaliser: cookbook shelves with a fixed
// slope, and parametric bells that keep the analogue response's gain at the
// Nyquist frequency. All in double precision; b = b0, b1, b2 and
// a = 1, a1, a2 (normalised).

namespace VDSP {

class VSSLEqCommon
{
public:
    static void SSLlowshelf(double f, double dB, double fs, double* b, double* a);
    static void SSLhighshelf(double f, double dB, double fs, double* b, double* a);
    static void SSLlowbell(double f, double dB, double fs, double* b, double* a);
    static void SSLhighbell(double f, double dB, double fs, double* b, double* a);
    static void SSLpeak(double f, double Q, double dB, double fs, double* b, double* a);

    static void rbjlowshelf(double f, double S, double dB, double fs, double* b, double* a);
    static void rbjhighshelf(double f, double S, double dB, double fs, double* b, double* a);

    // Peaking section with reference gain G0, peak gain G, band-edge gain GB
    // at analogue centre w0 and width dw; G1 receives the Nyquist gain.
    static void peqx(double G0, double G, double GB, double w0, double dw, double fs, double* b, double* a,
                     double& G1);
};

} // namespace VDSP
