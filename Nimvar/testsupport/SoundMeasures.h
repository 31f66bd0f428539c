#pragma once
// Measures of a rendered sound, for the DSP tests, the factory content's
// checks and `kitrender --measure`: peak, RMS, band fractions, centroid,
// the length above -40 dB, the fundamental of a stretch, the bursts of a
// clap (dips of the 1 ms RMS), reverb decay (Schroeder) and echo times.
// Double precision throughout, so the measurement adds no error of its own.

#include "SignalMeasure.h"
#include "SpectrumTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace brontel::test::sound {

using measure::AmplitudeToDb;
using measure::Peak;
using measure::Rms;

// Samples from the loudest `window`-frame stretch until the RMS of a window
// falls `dropDb` below it; the whole length when it never does.
inline size_t DecayLength(const std::vector<float>& s, double dropDb, size_t window = 4096)
{
    size_t peakAt = 0;
    double peak = 0.0;
    for (size_t at = 0; at + window <= s.size(); at += window / 4) {
        const double r = Rms(s.data() + at, window);
        if (r > peak) {
            peak = r;
            peakAt = at;
        }
    }
    const double floor = peak * std::pow(10.0, -dropDb / 20.0);
    for (size_t at = peakAt; at + window <= s.size(); at += window / 4)
        if (Rms(s.data() + at, window) < floor)
            return at - peakAt;
    return s.size();
}

// The power spectrum of the whole signal (one Hann-windowed FFT, zero
// padded to a power of two): bin k at k * rate / (2 * (size - 1)).
inline std::vector<double> WholeSpectrum(const std::vector<float>& x)
{
    size_t size = 2;
    while (size < x.size())
        size <<= 1;
    std::vector<std::complex<double>> frame(size);
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        frame[i] = (0.5 - 0.5 * std::cos(2.0 * spectrum::kPi * static_cast<double>(i) / n)) * x[i];
    spectrum::Fft(frame);
    std::vector<double> power(size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(frame[k]);
    return power;
}

// The share (0..1) of the power between lo and hi Hz.
inline double BandFraction(const std::vector<double>& power, double rate, double lo, double hi)
{
    const double bin = rate / (2.0 * static_cast<double>(power.size() - 1));
    double inside = 0.0;
    double total = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        total += power[k];
        if (f >= lo && f < hi)
            inside += power[k];
    }
    return total > 0.0 ? inside / total : 0.0;
}

// The RMS of each `window` frames, one value per frame (a sliding sum).
inline std::vector<double> RmsEnvelope(const std::vector<float>& x, size_t window)
{
    std::vector<double> envelope(x.size(), 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += static_cast<double>(x[i]) * x[i];
        if (i >= window)
            sum -= static_cast<double>(x[i - window]) * x[i - window];
        envelope[i] = std::sqrt(std::max(sum, 0.0) / static_cast<double>(window));
    }
    return envelope;
}

// Seconds from the start to the last frame whose 1 ms RMS is within
// `belowDb` of the loudest 1 ms.
inline double LengthAbove(const std::vector<float>& x, double rate, double belowDb = 40.0)
{
    const std::vector<double> envelope = RmsEnvelope(x, std::max<size_t>(1, static_cast<size_t>(rate / 1000.0)));
    if (envelope.empty())
        return 0.0;
    const double floor = *std::max_element(envelope.begin(), envelope.end()) * std::pow(10.0, -belowDb / 20.0);
    for (size_t i = envelope.size(); i-- > 0;)
        if (envelope[i] >= floor && envelope[i] > 0.0)
            return static_cast<double>(i + 1) / rate;
    return 0.0;
}

// The strongest frequency between lo and hi Hz of the stretch from..to seconds.
inline double Fundamental(const std::vector<float>& x, double rate, double from, double to, double lo = 20.0,
                          double hi = 2000.0)
{
    const size_t begin = std::min(x.size(), static_cast<size_t>(from * rate));
    const size_t end = std::min(x.size(), static_cast<size_t>(to * rate));
    if (end < begin + 16)
        return 0.0;
    const std::vector<float> stretch(x.begin() + static_cast<std::ptrdiff_t>(begin),
                                     x.begin() + static_cast<std::ptrdiff_t>(end));
    return spectrum::FindPeakFrequency(stretch, rate, lo, hi);
}

// Seconds at which bursts start within the first `span` seconds: the 1 ms
// RMS rises to a new local top after falling `dipDb` below the last one.
// The first burst starts where the sound first rises above -40 dB of the peak.
inline std::vector<double> BurstTimes(const std::vector<float>& x, double rate, double span, double dipDb = 12.0)
{
    std::vector<double> times;
    const std::vector<double> envelope = RmsEnvelope(x, std::max<size_t>(1, static_cast<size_t>(rate / 1000.0)));
    const size_t end = std::min(envelope.size(), static_cast<size_t>(span * rate));
    if (end == 0)
        return times;
    const double loudest = *std::max_element(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(end));
    if (loudest <= 0.0)
        return times;
    const double dip = std::pow(10.0, -dipDb / 20.0);
    const double floor = loudest * 0.01;
    bool inBurst = false;
    double top = 0.0;
    double bottom = 0.0;
    for (size_t i = 0; i < end; ++i) {
        const double e = envelope[i];
        if (inBurst) {
            top = std::max(top, e);
            if (e < top * dip) {
                inBurst = false;
                bottom = e;
            }
        } else {
            bottom = std::min(bottom, e);
            // A new burst once the level climbs back well clear of the dip.
            const bool first = times.empty();
            if ((first && e >= floor) || (!first && e >= floor && e > bottom / dip)) {
                inBurst = true;
                top = e;
                times.push_back(static_cast<double>(i) / rate);
            }
        }
    }
    return times;
}

inline int BurstCount(const std::vector<float>& x, double rate, double span, double dipDb = 12.0)
{
    return static_cast<int>(BurstTimes(x, rate, span, dipDb).size());
}

// The times of the echoes after the first burst, relative to it (seconds).
inline std::vector<double> EchoTimes(const std::vector<float>& x, double rate, double span, double dipDb = 12.0)
{
    std::vector<double> times = BurstTimes(x, rate, span, dipDb);
    std::vector<double> echoes;
    for (size_t i = 1; i < times.size(); ++i)
        echoes.push_back(times[i] - times[0]);
    return echoes;
}

// Reverberation time in seconds (Schroeder's backward integral; the time
// from -5 to -25 dB, times three); 0 when the decay never reaches -25 dB.
inline double Rt60(const std::vector<float>& x, double rate)
{
    std::vector<double> energy(x.size() + 1, 0.0);
    for (size_t i = x.size(); i-- > 0;)
        energy[i] = energy[i + 1] + static_cast<double>(x[i]) * x[i];
    if (energy[0] <= 0.0)
        return 0.0;
    const double at5 = energy[0] * std::pow(10.0, -0.5);
    const double at25 = energy[0] * std::pow(10.0, -2.5);
    size_t start = 0;
    while (start < x.size() && energy[start] > at5)
        ++start;
    size_t stop = start;
    while (stop < x.size() && energy[stop] > at25)
        ++stop;
    if (stop >= x.size())
        return 0.0;
    return 3.0 * static_cast<double>(stop - start) / rate;
}

// What `kitrender --measure` prints of a sound.
struct SMeasures
{
    double peakDb = -300.0;
    double rmsDb = -300.0;
    double low = 0.0;      // share of the power below 150 Hz
    double tone = 0.0;     // 120-500 Hz
    double high = 0.0;     // above 2 kHz
    double centroid = 0.0; // Hz
    double length40 = 0.0; // seconds above -40 dB
    double earlyFundamental = 0.0; // Hz, first 10 ms
    double fundamental = 0.0;      // Hz, 40-80 ms
    int bursts = 0;                // in the first 40 ms
    double rt60 = 0.0;             // seconds
    std::vector<double> echoes;    // seconds after the first burst, first 2 s
};

inline SMeasures MeasureSound(const std::vector<float>& x, double rate)
{
    SMeasures m;
    if (x.empty())
        return m;
    m.peakDb = AmplitudeToDb(Peak(x));
    m.rmsDb = AmplitudeToDb(Rms(x));
    const std::vector<double> power = WholeSpectrum(x);
    m.low = BandFraction(power, rate, 0.0, 150.0);
    m.tone = BandFraction(power, rate, 120.0, 500.0);
    m.high = BandFraction(power, rate, 2000.0, rate);
    m.centroid = spectrum::SpectralCentroid(power, rate, 0.0, rate / 2.0);
    m.length40 = LengthAbove(x, rate, 40.0);
    m.earlyFundamental = Fundamental(x, rate, 0.0, 0.010, 20.0, 4000.0);
    m.fundamental = Fundamental(x, rate, 0.040, 0.080, 20.0, 4000.0);
    m.bursts = BurstCount(x, rate, 0.040);
    m.rt60 = Rt60(x, rate);
    m.echoes = EchoTimes(x, rate, 2.0);
    return m;
}

} // namespace brontel::test::sound
