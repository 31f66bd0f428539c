/*
 * Measures level, single-frequency content and sample validity in one pass over the caller's
 * buffer, keeping nothing between calls. An empty buffer gives zero throughout: Rms and
 * ToneAmplitude return early because they divide by the length, the others because their loops
 * never run.
 */
#include "SignalMeasure.h"

namespace brontel::test::measure {

double Rms(const float* x, size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

double Peak(const float* x, size_t n)
{
    double peak = 0.0;
    // fmax drops a NaN operand, so NaN samples leave the peak unchanged; CountBadSamples reveals
    // them.
    for (size_t i = 0; i < n; ++i)
        peak = std::fmax(peak, std::fabs(static_cast<double>(x[i])));
    return peak;
}

double ToneAmplitude(const float* x, size_t n, double frequency, double rate)
{
    if (n == 0)
        return 0.0;
    const double w = 2.0 * kPi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // Half of a real sine lies at the negative frequency, hence the 2; at 0 Hz a constant 1
    // therefore measures 2.
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

namespace {

template <typename Sample>
std::complex<double> HornerResponse(const Sample* h, size_t n, double frequency, double rate)
{
    const double w = 2.0 * kPi * frequency / rate;
    const double c = std::cos(w);
    const double s = -std::sin(w);
    double re = 0.0;
    double im = 0.0;
    // From the last sample down, {a, b} gives b, then b * z^-1 + a, so no powers are computed.
    for (size_t i = n; i-- > 0;) {
        // Held apart because im still needs the old re.
        const double nextRe = re * c - im * s + static_cast<double>(h[i]);
        im = re * s + im * c;
        re = nextRe;
    }
    return std::complex<double>(re, im);
}

} // namespace

std::complex<double> ResponseAt(const float* h, size_t n, double frequency, double rate)
{
    return HornerResponse(h, n, frequency, rate);
}

std::complex<double> ResponseAt(const double* h, size_t n, double frequency, double rate)
{
    return HornerResponse(h, n, frequency, rate);
}

size_t CountBadSamples(const float* x, size_t n)
{
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || IsDenormal(x[i]))
            ++bad;
    return bad;
}

} // namespace brontel::test::measure
