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

inline size_t CountBadSamples(const float* x, size_t n)
{
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        bad += IsBadSample(x[i]) ? 1 : 0;
    return bad;
}

// |X(f)| of the Hann-windowed signal (Goertzel recurrence), normalised so a
// sine of amplitude A reads about A.
inline double WindowedMagnitude(const float* x, size_t n, double frequency, double rate)
{
    if (n < 2)
        return 0.0;
    const double w = 2.0 * kPi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    const double wn = 2.0 * kPi / static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(wn * static_cast<double>(i));
        const double s0 = hann * x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    return 4.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

inline double WindowedMagnitude(const std::vector<float>& x, double frequency, double rate)
{
    return WindowedMagnitude(x.data(), x.size(), frequency, rate);
}

inline double Cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * kPi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// |X(f)| of an already windowed signal (Goertzel recurrence), scaled as
// WindowedMagnitude.
inline double DtftMagnitude(const std::vector<double>& windowed, double frequency, double rate)
{
    const double w = 2.0 * kPi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (double v : windowed) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    return 4.0 * std::sqrt(re * re + im * im) / static_cast<double>(windowed.size());
}

// Peaks of one signal: the Hann-windowed signal and its zero-padded FFT are
// made once; each search takes the largest FFT bin between lo and hi, then a
// golden-section search of the DTFT around it.
class PeakFinder
{
public:
    PeakFinder(const std::vector<float>& x, double rate)
        : m_rate(rate)
        , m_windowed(x.size())
    {
        const size_t n = x.size();
        for (size_t i = 0; i < n; ++i)
            m_windowed[i] =
                (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1))) * x[i];
        size_t size = 1;
        while (size < 4 * n)
            size <<= 1;
        std::vector<std::complex<double>> spectrum(size);
        for (size_t i = 0; i < n; ++i)
            spectrum[i] = m_windowed[i];
        Fft(spectrum);
        m_power.resize(size / 2);
        for (size_t k = 0; k < m_power.size(); ++k)
            m_power[k] = std::norm(spectrum[k]);
        m_bin = rate / static_cast<double>(size);
    }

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
inline std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t size)
{
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(size);
    int frames = 0;
    for (size_t start = 0; start + size <= x.size(); start += size / 2) {
        for (size_t i = 0; i < size; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(size));
            frame[i] = std::complex<double>(hann * x[start + i], 0.0);
        }
        Fft(frame);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm(frame[k]);
        ++frames;
    }
    if (frames > 0)
        for (double& p : power)
            p /= frames;
    return power;
}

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
