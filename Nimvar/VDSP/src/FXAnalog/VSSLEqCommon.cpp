/*
 * Stateless design formulas for equaliser biquads. Every routine writes three numerator values to
 * b and three denominator values to a, scaled so that a[0] is 1. The shelves use a fixed slope of
 * 0.5, while the bells and the peak turn their decibel and width settings into linear gains and
 * radian frequencies for peqx, which also matches the gain at half the sample rate.
 */
#include "VDSP/FXAnalog/VSSLEqCommon.h"

#include <cmath>

namespace VDSP {

namespace {

// The first two are pi values rounded to single precision and then held as doubles; kPiSquared has
// full double precision.
constexpr double kTwoPiSingle = 6.2831854820251465;
constexpr double kPiSingle = 3.1415927410125732;
constexpr double kPiSquared = 9.869604401089358;

void Unity(double* b, double* a)
{
    b[0] = 1.0;
    b[1] = 0.0;
    b[2] = 0.0;
    a[0] = 1.0;
    a[1] = 0.0;
    a[2] = 0.0;
}

} // namespace

void VSSLEqCommon::rbjlowshelf(double f, double S, double dB, double fs, double* b, double* a)
{
    // Square root of the linear shelf gain: 6 dB gives A of about 1.41, and the shelf reaches A *
    // A, about 2.
    const double A = std::pow(10.0, dB * 0.025);
    const double ratio = f / fs;
    // Twice the ratio limited to 0.001..0.45, times pi: 0.1 gives 0.2 pi, and 0.5 is held at 0.9
    // pi. This keeps sin(w0) above zero.
    const double w0 = (std::fabs(ratio - 0.001) + 0.451 - std::fabs(ratio - 0.45)) * kPiSingle;
    const double cs = std::cos(w0);
    const double s = std::sqrt(A) * std::sin(w0) * std::sqrt((1.0 / S - 1.0) * (1.0 / A + A) + 2.0);
    const double a0 = (A + 1.0) + (A - 1.0) * cs + s;
    b[0] = A * ((A + 1.0) - (A - 1.0) * cs + s) / a0;
    b[1] = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) / a0;
    b[2] = A * ((A + 1.0) - (A - 1.0) * cs - s) / a0;
    a[0] = 1.0;
    a[1] = -2.0 * ((A - 1.0) + (A + 1.0) * cs) / a0;
    a[2] = ((A + 1.0) + (A - 1.0) * cs - s) / a0;
}

// Mirror of the low shelf: the cosine terms change sign, so the full gain is reached at half the
// sample rate and DC stays at unity.
void VSSLEqCommon::rbjhighshelf(double f, double S, double dB, double fs, double* b, double* a)
{
    const double A = std::pow(10.0, dB * 0.025);
    const double ratio = f / fs;
    const double w0 = (std::fabs(ratio - 0.001) + 0.451 - std::fabs(ratio - 0.45)) * kPiSingle;
    const double cs = std::cos(w0);
    const double s = std::sqrt(A) * std::sin(w0) * std::sqrt((1.0 / S - 1.0) * (1.0 / A + A) + 2.0);
    const double a0 = (A + 1.0) - (A - 1.0) * cs + s;
    b[0] = A * ((A + 1.0) + (A - 1.0) * cs + s) / a0;
    b[1] = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) / a0;
    b[2] = A * ((A + 1.0) + (A - 1.0) * cs - s) / a0;
    a[0] = 1.0;
    a[1] = 2.0 * ((A - 1.0) - (A + 1.0) * cs) / a0;
    a[2] = ((A + 1.0) - (A - 1.0) * cs - s) / a0;
}

void VSSLEqCommon::SSLlowshelf(double f, double dB, double fs, double* b, double* a)
{
    rbjlowshelf(f, 0.5, dB, fs, b, a);
}

void VSSLEqCommon::SSLhighshelf(double f, double dB, double fs, double* b, double* a)
{
    rbjhighshelf(f, 0.5, dB, fs, b, a);
}

void VSSLEqCommon::SSLlowbell(double f, double dB, double fs, double* b, double* a)
{
    double g1 = 0.0;
    // The width is fixed at 0.57 of the centre frequency, and the band-edge gain is half the peak
    // gain in decibels.
    peqx(1.0, std::pow(10.0, dB * 0.05), std::pow(10.0, dB * 0.025), kTwoPiSingle * f, 0.57 * kTwoPiSingle * f, fs, b,
         a, g1);
}

void VSSLEqCommon::SSLhighbell(double f, double dB, double fs, double* b, double* a)
{
    SSLlowbell(f, dB, fs, b, a);
}

void VSSLEqCommon::SSLpeak(double f, double Q, double dB, double fs, double* b, double* a)
{
    const double u = 1.0 / (2.0 * Q);
    // Bandwidth in octaves for a given Q, which must not be zero: Q = 1 gives about 1.39, so the
    // width passed on is 1.39 w0.
    const double octaves = 2.0 * std::log(u + std::sqrt(u * u + 1.0)) / std::log(2.0);
    const double w0 = kTwoPiSingle * f;
    double g1 = 0.0;
    peqx(1.0, std::pow(10.0, dB * 0.05), std::pow(10.0, dB * 0.025), w0, w0 * octaves, fs, b, a, g1);
}

void VSSLEqCommon::peqx(double G0, double G, double GB, double w0, double dw, double fs, double* b, double* a,
                        double& G1)
{
    G1 = G0;
    // Zero decibels ends here with a flat filter, since the next line divides by this difference.
    // G1 then simply returns G0.
    if (std::fabs(G * G - GB * GB) < 1e-8) {
        Unity(b, a);
        return;
    }
    // The band edge moved to 0.99 w0: the analogue section's gain there.
    const double c = dw * std::sqrt((GB * GB - G0 * G0) / (G * G - GB * GB));
    const double omega = 0.99 * w0;
    const double r = omega * omega - w0 * w0;
    const double c2o2 = c * c * omega * omega;
    const double gb2 = (G * G * c2o2 + G0 * G0 * r * r) / (c2o2 + r * r);
    const double F = std::fabs(G * G - gb2);
    // F divides several terms below, so an edge gain this close to the peak gain also yields a
    // flat filter.
    if (F < 1e-8) {
        Unity(b, a);
        return;
    }
    const double w = w0 / fs;
    const double dwd = 0.020000000000000018 * w;

    const double F00 = std::fabs(gb2 - G0 * G0);
    const double wp = (w * w - kPiSquared) * (w * w - kPiSquared);
    const double dpf = dwd * dwd * kPiSquared * F00 / F;
    // Gain the analogue-style curve has at half the sample rate; the digital filter is made to
    // meet it there instead of falling back to G0.
    G1 = std::sqrt((G * G * dpf + G0 * G0 * wp) / (dpf + wp));
    const double G00 = std::fabs(G * G - G0 * G0);
    const double G11 = std::fabs(G * G - G1 * G1);
    const double F11 = std::fabs(gb2 - G1 * G1);
    const double F01 = std::fabs(gb2 - G0 * G1);
    const double G01 = std::fabs(G * G - G0 * G1);
    const double t = std::tan(w / 2.0);
    // If G1 equalled G0 the root would be 1 and this the plain squared tangent; otherwise it
    // corrects the centre for the raised end gain.
    const double W2 = t * t * std::sqrt(G11 / G00);
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dwd / 2.0);
    const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
    const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt(std::fabs((C + D) / F));
    const double B = std::sqrt((G * G * C + gb2 * D) / F);
    const double den = 1.0 + W2 + A;
    // A quick check after any edit: the coefficients sum to a gain of G0 at DC, and with
    // alternating signs to G1 at half the sample rate.
    b[0] = (G1 + G0 * W2 + B) / den;
    b[1] = -2.0 * (G1 - G0 * W2) / den;
    b[2] = (G1 - B + G0 * W2) / den;
    a[0] = 1.0;
    a[1] = -2.0 * (1.0 - W2) / den;
    a[2] = (1.0 + W2 - A) / den;
}

} // namespace VDSP
