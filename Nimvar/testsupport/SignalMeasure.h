#pragma once
// Measurement helpers for the voice DSP tests: levels, single-frequency DFT
// (Goertzel), magnitude responses from impulse responses, test signals and
// sanity checks on rendered buffers. Everything in double precision so the
// measurement adds no error of its own.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brontel::test::measure {

constexpr double kPi = 3.14159265358979323846;

inline double AmplitudeToDb(double amplitude)
{
    return 20.0 * std::log10(amplitude > 1e-30 ? amplitude : 1e-30);
}

inline double DbToAmplitude(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The loops over whole signals are compiled with the library code
// (SignalMeasure.cpp), not with the unoptimised test code that calls them.
double Rms(const float* x, size_t n);

inline double Rms(const std::vector<float>& x, size_t from = 0)
{
    return from < x.size() ? Rms(x.data() + from, x.size() - from) : 0.0;
}

double Peak(const float* x, size_t n);

inline double Peak(const std::vector<float>& x, size_t from = 0)
{
    return from < x.size() ? Peak(x.data() + from, x.size() - from) : 0.0;
}

inline double Mean(const std::vector<float>& x, size_t from = 0)
{
    if (from >= x.size())
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i];
    return sum / static_cast<double>(x.size() - from);
}

// Amplitude of the component at `frequency` (Goertzel, i.e. one DFT bin at any
// frequency): a sine of amplitude A spanning whole cycles measures A.
double ToneAmplitude(const float* x, size_t n, double frequency, double rate);

inline double ToneAmplitude(const std::vector<float>& x, size_t from, double frequency, double rate)
{
    return from < x.size() ? ToneAmplitude(x.data() + from, x.size() - from, frequency, rate) : 0.0;
}

// H(f) of an impulse response: the DFT of h evaluated at one frequency, by
// Horner's rule in z^-1 on plain doubles (one complex product per sample).
std::complex<double> ResponseAt(const float* h, size_t n, double frequency, double rate);
std::complex<double> ResponseAt(const double* h, size_t n, double frequency, double rate);

// |H(f)| of an impulse response.
inline double ResponseMagnitude(const std::vector<float>& h, double frequency, double rate)
{
    return std::abs(ResponseAt(h.data(), h.size(), frequency, rate));
}

inline double ResponseDb(const std::vector<float>& h, double frequency, double rate)
{
    return AmplitudeToDb(ResponseMagnitude(h, frequency, rate));
}

// Logarithmically spaced frequencies from lo to hi (inclusive), `count` of them.
inline std::vector<double> LogFrequencies(double lo, double hi, int count)
{
    std::vector<double> f(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        f[static_cast<size_t>(i)] = lo * std::pow(hi / lo, count > 1 ? double(i) / (count - 1) : 0.0);
    return f;
}

// The frequency (log-interpolated on a fine grid) where the response first
// crosses `levelDb` when walking from `from` toward `to`; -1 if it never does.
template <class ResponseFn>
double FindCrossing(ResponseFn responseDb, double from, double to, double levelDb, int steps = 400)
{
    double fPrev = from;
    double dPrev = responseDb(from) - levelDb;
    for (int i = 1; i <= steps; ++i) {
        const double f = from * std::pow(to / from, double(i) / steps);
        const double d = responseDb(f) - levelDb;
        if ((dPrev > 0.0) != (d > 0.0)) {
            const double t = dPrev / (dPrev - d);
            return fPrev * std::pow(f / fPrev, t);
        }
        fPrev = f;
        dPrev = d;
    }
    return -1.0;
}

inline std::vector<float> Sine(double frequency, double amplitude, double rate, size_t n, double phase = 0.0)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * double(i) / rate + phase));
    return x;
}

inline std::vector<float> Impulse(size_t n, float height = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    if (n > 0)
        x[0] = height;
    return x;
}

// Deterministic uniform noise in -amplitude .. +amplitude.
inline std::vector<float> Noise(size_t n, float amplitude = 1.0f, uint32_t seed = 12345u)
{
    std::vector<float> x(n);
    uint32_t s = seed ? seed : 1u;
    for (size_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x[i] = amplitude * (static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return x;
}

inline bool IsDenormal(float v)
{
    return v != 0.0f && std::fpclassify(v) == FP_SUBNORMAL;
}

// Number of samples that are NaN, infinite or denormal.
size_t CountBadSamples(const float* x, size_t n);

inline size_t CountBadSamples(const std::vector<float>& x)
{
    return CountBadSamples(x.data(), x.size());
}

// Runs a stereo in-place block function over whole buffers in sub-blocks of
// `block` frames (the last one may be shorter): fn(left, right, frames).
template <class BlockFn>
void ProcessInBlocks(std::vector<float>& left, std::vector<float>& right, unsigned block, BlockFn&& fn)
{
    const size_t n = left.size() < right.size() ? left.size() : right.size();
    for (size_t start = 0; start < n; start += block) {
        const unsigned frames = static_cast<unsigned>(n - start < block ? n - start : block);
        fn(left.data() + start, right.data() + start, frames);
    }
}

// A voice filter's in-place Process run over whole buffers in sub-blocks.
template <class Filter>
void FilterBlocks(Filter& filter, std::vector<float>& left, std::vector<float>& right, unsigned block = 32)
{
    ProcessInBlocks(left, right, block, [&](float* l, float* r, unsigned n) {
        filter.Process(l, r, l, r, n, 1.0f / static_cast<float>(n));
    });
}

// The voice filters' cutoff law: 440 Hz at 0.5, one octave per 1/12.
inline double CutoffHz(float cutoff)
{
    return 440.0 * std::pow(2.0, 12.0 * cutoff - 6.0);
}

} // namespace brontel::test::measure
