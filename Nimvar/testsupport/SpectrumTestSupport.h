#pragma once
// Spectral measurements for the voice source tests: the windowed DTFT at any
// frequency, a refined spectral peak, an averaged power spectrum and its
// centroid, and a check for NaN, infinite or denormal samples. Double
// precision throughout, so the measurement adds no error of its own.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace brontel::test::spectrum {

constexpr double kPi = 3.14159265358979323846;

inline bool IsBadSample(float v)
{
    return !std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL;
}

// The loops over whole signals are compiled with the library code
// (SpectrumTestSupport.cpp), not with the unoptimised test code that calls
// them.
size_t CountBadSamples(const float* x, size_t n);

// |X(f)| of the Hann-windowed signal (Goertzel recurrence), normalised so a
// sine of amplitude A reads about A.
double WindowedMagnitude(const float* x, size_t n, double frequency, double rate);

inline double WindowedMagnitude(const std::vector<float>& x, double frequency, double rate)
{
    return WindowedMagnitude(x.data(), x.size(), frequency, rate);
}

inline double Cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& a);

// |X(f)| of an already windowed signal (Goertzel recurrence), scaled as
// WindowedMagnitude.
double DtftMagnitude(const std::vector<double>& windowed, double frequency, double rate);

// Peaks of one signal: the Hann-windowed signal and its zero-padded FFT are
// made once; each search takes the largest FFT bin between lo and hi, then a
// golden-section search of the DTFT around it.
class PeakFinder
{
public:
    PeakFinder(const std::vector<float>& x, double rate);

    double Find(double lo, double hi) const
    {
        size_t best = 0;
        for (size_t k = 1; k < m_power.size(); ++k) {
            const double f = m_bin * static_cast<double>(k);
            if (f >= lo && f <= hi && (best == 0 || m_power[k] > m_power[best]))
                best = k;
        }
        double a = m_bin * (static_cast<double>(best) - 1.0);
        double b = m_bin * (static_cast<double>(best) + 1.0);
        const double g = 0.5 * (std::sqrt(5.0) - 1.0);
        double c = b - g * (b - a);
        double d = a + g * (b - a);
        double mc = Magnitude(c);
        double md = Magnitude(d);
        for (int i = 0; i < 40; ++i) {
            if (mc > md) {
                b = d;
                d = c;
                md = mc;
                c = b - g * (b - a);
                mc = Magnitude(c);
            } else {
                a = c;
                c = d;
                mc = md;
                d = a + g * (b - a);
                md = Magnitude(d);
            }
        }
        return 0.5 * (a + b);
    }

    // As WindowedMagnitude.
    double Magnitude(double frequency) const { return DtftMagnitude(m_windowed, frequency, m_rate); }

private:
    double m_rate;
    std::vector<double> m_windowed;
    std::vector<double> m_power;
    double m_bin = 1.0;
};

inline double FindPeakFrequency(const std::vector<float>& x, double rate, double lo, double hi)
{
    return PeakFinder(x, rate).Find(lo, hi);
}

// Averaged power spectrum (Hann windows of `size` samples, half overlapping):
// size / 2 + 1 bins, bin k at k * rate / size.
std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t size);

// The bin frequency of the largest power between lo and hi.
inline double PowerPeakFrequency(const std::vector<double>& power, double rate, double lo, double hi)
{
    const double bin = rate / (2.0 * static_cast<double>(power.size() - 1));
    size_t best = 0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        if (f >= lo && f <= hi && (best == 0 || power[k] > power[best]))
            best = k;
    }
    return bin * static_cast<double>(best);
}

// Power-weighted mean frequency between lo and hi.
inline double SpectralCentroid(const std::vector<double>& power, double rate, double lo, double hi)
{
    const double bin = rate / (2.0 * static_cast<double>(power.size() - 1));
    double weighted = 0.0;
    double total = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        if (f < lo || f > hi)
            continue;
        weighted += f * power[k];
        total += power[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace brontel::test::spectrum
