/*
 * Measures test signals in double precision by two routes. A two-state recurrence evaluates a
 * single frequency exactly, and a radix-2 FFT gives whole spectra. PeakFinder joins them: its
 * constructor stores the windowed signal and a padded power spectrum, so a search can pick a
 * coarse bin and then refine it on the stored signal.
 */
#include "SpectrumTestSupport.h"

namespace brontel::test::spectrum {

size_t CountBadSamples(const float* x, size_t n)
{
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        bad += IsBadSample(x[i]) ? 1 : 0;
    return bad;
}

double WindowedMagnitude(const float* x, size_t n, double frequency, double rate)
{
    // One sample would make the window's n - 1 divisor zero.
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
    // The last two states give the complex sum up to a phase factor, which the magnitude ignores.
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // A Hann window averages about one half and a sine puts half its amplitude at +f, so the sum
    // is near A * n / 4.
    return 4.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // j counts in bit-reversed order: for n = 8 it runs 4, 2, 6, 1 as i runs 1 to 4. Swapping only
    // when i < j keeps a pair from being swapped back.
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

double DtftMagnitude(const std::vector<double>& windowed, double frequency, double rate)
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
    // Same recurrence and scale as WindowedMagnitude, but the window must already be applied,
    // because the factor 4 allows for its loss.
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    return 4.0 * std::sqrt(re * re + im * im) / static_cast<double>(windowed.size());
}

PeakFinder::PeakFinder(const std::vector<float>& x, double rate)
    : m_rate(rate)
    , m_windowed(x.size())
{
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
        m_windowed[i] = (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1))) * x[i];
    // Padding to at least four times the length puts bins closer than the window's main lobe is
    // wide: 1000 samples give 4096 points, about 11.7 Hz apart at 48 kHz.
    size_t size = 1;
    while (size < 4 * n)
        size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    for (size_t i = 0; i < n; ++i)
        spectrum[i] = m_windowed[i];
    Fft(spectrum);
    // Real input mirrors its upper half, so the lower half is enough. These powers are unscaled
    // and serve only for comparing bins.
    m_power.resize(size / 2);
    for (size_t k = 0; k < m_power.size(); ++k)
        m_power[k] = std::norm(spectrum[k]);
    m_bin = rate / static_cast<double>(size);
}

std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t size)
{
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(size);
    int frames = 0;
    // Only full frames count: 2048 samples at size 1024 give starts 0, 512 and 1024. A shorter
    // signal leaves the power all zero.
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

} // namespace brontel::test::spectrum
