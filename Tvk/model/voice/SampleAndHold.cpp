/*
 * Generates random control values in steps: a target in 0..1 is drawn for each period and the
 * output glides towards it as far as the slew allows. Process, Move and SkipSteps advance the same
 * counter and random sequence at different cost: writing every value, measuring only a peak, or
 * moving only the steps. The first two work on a local Ramp and store it back at the end.
 * SkipSteps leaves the ramp's shape and position behind, so Reset must come before values are read
 * again.
 */
#include "model/voice/SampleAndHold.h"

#include "model/voice/RateText.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "effects/Convertor.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The period in samples for a rate: at least 1 (a rate above the sample
// rate, zero, negative or NaN would give none, or an integer overflow) and
// at most 2^30.
int PeriodForRate(float rate, float sampleRate)
{
    const float p = (1.0f / rate) * sampleRate;
    // The negated test also catches NaN, which fails every comparison. A rate of 4 Hz at 44100 Hz
    // passes as 11025 samples.
    if (!(p >= 1.0f))
        return 1;
    if (p >= 1073741824.0f)
        return 1073741824;
    return static_cast<int>(p);
}

// One step's glide. The position runs from 0 to 1 when rising and from 1 to 0 when falling, so
// base is the lower end in both directions.
struct Ramp
{
    float previous;
    float target;
    float base;
    float amplitude;
    float position;
    float increment;
    bool rising;
};

void StartRamp(Ramp& r, float periodReciprocal)
{
    r.amplitude = std::fabs(r.target - r.previous);
    r.base = r.target < r.previous ? r.target : r.previous;
    // Equal values take the falling branch, where an amplitude of 0 makes the direction
    // irrelevant. From 0.8 to 0.3 the base is 0.3, the amplitude 0.5, and position 1 reads as 0.8.
    if (r.target > r.previous) {
        r.rising = true;
        r.position = 0.0f;
        r.increment = periodReciprocal;
    } else {
        r.rising = false;
        r.position = 1.0f;
        r.increment = -periodReciprocal;
    }
}

// The value of a step at a ramp position. Without slew the curve's finite,
// non-negative term is scaled by +0 and adds +0 whatever it is: the power is
// left out there.
float RampLevel(const Ramp& r, float position, float slew)
{
    // Rounding in the summed increments, or a period changed within a step, can carry the position
    // past an end; a negative one could make the power NaN.
    const float c = position >= 1.0f ? 1.0f : (position <= 0.0f ? 0.0f : position);
    const float curve = slew == 0.0f ? 0.0f : VoiceMath::FlushTiny(std::pow(c, 4.0f * slew + 1.0f));
    // Slew 1 gives the pure curve, slew 0 the held previous value. With slew 0.5, previous 0.2,
    // target 0.6 and position 1 the result is 0.3 + 0.1 = 0.4; the jump to 0.6 comes with the next
    // step.
    return (curve * r.amplitude + r.base) * slew + (1.0f - slew) * r.previous;
}

float RampValue(Ramp& r, float slew)
{
    // Moves before reading, so the first value lies one increment into the step and the last one
    // at its end.
    r.position += r.increment;
    return RampLevel(r, r.position, slew);
}

} // namespace

SampleAndHold::SampleAndHold() = default;

SampleAndHold::~SampleAndHold() = default;

float SampleAndHold::ComputeSampleAndHoldRate(float x, bool synced, float tempo)
{
    if (synced)
        return Convertor::ConvertTempoAndDivisionToRateInHertz(tempo, x);
    return FastPow2(6.0f * x - 2.0f);
}

float SampleAndHold::ConvertStringToSampleAndHoldRate(const VString& text, bool synced)
{
    if (synced)
        return Convertor::ConvertTempoDivisionAsStringToFloat(text);
    float v = RateText::ReadDecimal(text.Buffer());
    // NaN fails this test as well and becomes 16, so the logarithm below gets a number in
    // 0.25..16.
    if (!(v <= 16.0f))
        v = 16.0f;
    if (!(v >= 0.25f))
        v = 0.25f;
    const float ln2 = std::log(2.0f);
    // Inverts 2^(6x - 2) as x = (2 + log2 v) / 6: 2 Hz gives 3 / 6 = 0.5.
    return VoiceMath::Clamp01((2.0f * ln2 + std::log(v)) / (6.0f * ln2));
}

void SampleAndHold::Initialize(float rate, float slew)
{
    m_period = PeriodForRate(rate, m_sampleRate);
    m_slew = VoiceMath::Clamp01(slew);
    m_periodReciprocal = 1.0f / static_cast<float>(m_period);
    // The running step keeps its direction; only the size of its increment changes.
    m_rampIncrement = m_rising ? m_periodReciprocal : -m_periodReciprocal;
}

void SampleAndHold::StartStep()
{
    Ramp r{m_previous, m_target, 0.0f, 0.0f, 0.0f, 0.0f, true};
    StartRamp(r, m_periodReciprocal);
    m_base = r.base;
    m_amplitude = r.amplitude;
    m_rising = r.rising;
    m_rampPosition = r.position;
    m_rampIncrement = r.increment;
}

void SampleAndHold::Reset()
{
    m_owing = false;
    m_random.Seed();
    m_target = m_random.GetWhite(0.0f, 1.0f);
    m_random.Seed();
    m_counter = 0;
    m_previous = m_target;
    m_target = m_random.GetWhite(0.0f, 1.0f);
    StartStep();
}

void SampleAndHold::Process(float* out, int count)
{
    Ramp r{m_previous, m_target, m_base, m_amplitude, m_rampPosition, m_rampIncrement, m_rising};
    for (int i = 0; i < count; ++i) {
        out[i] = RampValue(r, m_slew);
        // The step ends after its last value is written. The test is >= because Initialize may
        // have shortened the period below the counter.
        if (++m_counter >= m_period) {
            m_random.Seed();
            m_counter = 0;
            r.previous = r.target;
            r.target = m_random.GetWhite(0.0f, 1.0f);
            StartRamp(r, m_periodReciprocal);
        }
    }
    m_previous = r.previous;
    m_target = r.target;
    m_base = r.base;
    m_amplitude = r.amplitude;
    m_rampPosition = r.position;
    m_rampIncrement = r.increment;
    m_rising = r.rising;
}

void SampleAndHold::SkipSteps(int count)
{
    if (count <= 0)
        return;
    // The sum is taken in 64 bits so that a large count cannot overflow. Counter 900, period 1000
    // and count 2500 give 3400: three steps and a new counter of 400.
    const int64_t total = static_cast<int64_t>(m_counter) + count;
    m_counter = static_cast<int>(total % m_period);
    for (int64_t steps = total / m_period; steps > 0; --steps) {
        m_random.Seed();
        m_previous = m_target;
        m_target = m_random.GetWhite(0.0f, 1.0f);
    }
}

void SampleAndHold::Advance(int count, float& largest)
{
    Move(count, largest, false);
}

void SampleAndHold::AdvanceUnread(int count)
{
    float unused = 0.0f;
    Move(count, unused, true);
}

void SampleAndHold::TakeOwedLargest(float& largest)
{
    if (!m_owing)
        return;
    m_owing = false;
    const Owed& o = m_owed;
    float best = o.best;
    if (o.open) {
        const Ramp r{o.previous, 0.0f, o.base, o.amplitude, 0.0f, 0.0f, true};
        const float a = RampLevel(r, o.first, o.slew);
        const float b = o.last == o.first ? a : RampLevel(r, o.last, o.slew);
        const float m = b > a ? b : a;
        if (!o.found || m > best)
            best = m;
    }
    largest = best;
}

void SampleAndHold::Move(int count, float& largest, bool defer)
{
    // Within a step the position only moves one way and every operation on
    // it (clamp, power with an exponent of at least 1, scaling by values of
    // at least 0) keeps the order, so a run of values inside one step peaks
    // at one of its ends: only the ends are computed.
    Ramp r{m_previous, m_target, m_base, m_amplitude, m_rampPosition, m_rampIncrement, m_rising};
    const int measured = count - 1;
    bool found = false;
    float best = 0.0f;
    bool open = false;
    float first = 0.0f;
    float last = 0.0f;
    // Measures the open run from r, so it must be called before StartRamp replaces the step's
    // shape.
    const auto close = [&]() {
        const float a = RampLevel(r, first, m_slew);
        const float b = last == first ? a : RampLevel(r, last, m_slew);
        const float m = b > a ? b : a;
        if (!found || m > best)
            best = m;
        found = true;
        open = false;
    };
    // Run by run up to each step's end: the position's sums are taken as the
    // loop of one sum per value makes them.
    for (int i = 0; i < count;) {
        const int toStepEnd = m_counter < m_period ? m_period - m_counter : 1;
        const int run = std::min(toStepEnd, count - i);
        // Leaves out the slice's final value. With count 32, counter 990 and period 1000 the runs
        // are 10 and 22 values long, of which 10 and 21 are read.
        const int read = std::min(std::max(measured - i, 0), run);
        if (read > 0) {
            r.position += r.increment;
            if (!open)
                first = r.position;
            r.position = VoiceMath::AddRepeatedly(r.position, r.increment, read - 1);
            last = r.position;
            open = true;
        }
        r.position = VoiceMath::AddRepeatedly(r.position, r.increment, run - read);
        m_counter += run;
        i += run;
        if (m_counter >= m_period) {
            if (open)
                close();
            m_random.Seed();
            m_counter = 0;
            r.previous = r.target;
            r.target = m_random.GetWhite(0.0f, 1.0f);
            StartRamp(r, m_periodReciprocal);
        }
    }
    if (defer) {
        // Only a slice that measures anything replaces what is owed.
        if (open || found) {
            // Runs closed earlier are already in best; only the last one's powers are put off. The
            // slew is stored too, as Initialize may change it before the value is taken.
            m_owed = Owed{r.previous, r.base, r.amplitude, m_slew, first, last, best, found, open};
            m_owing = true;
        }
    } else {
        if (open)
            close();
        if (found)
            largest = best;
    }
    m_previous = r.previous;
    m_target = r.target;
    m_base = r.base;
    m_amplitude = r.amplitude;
    m_rampPosition = r.position;
    m_rampIncrement = r.increment;
    m_rising = r.rising;
}

void SampleAndHold::GetDisplayVisualization(float rate, float slew, std::vector<float>& out)
{
    Randomiser random;
    const int period = PeriodForRate(rate, 44100.0f);
    const float reciprocal = 1.0f / static_cast<float>(period);
    const float s = VoiceMath::Clamp01(slew);
    Ramp r{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true};
    r.previous = random.GetWhite(0.0f, 1.0f);
    r.target = random.GetWhite(0.0f, 1.0f);
    StartRamp(r, reciprocal);
    // Two periods of the slowest free rate, 0.25 Hz: 2 * 176400 points. They are appended; out is
    // not cleared.
    const int points = 2 * static_cast<int>(std::ceil(44100.0f / FastPow2(-2.0f)));
    out.reserve(out.size() + static_cast<size_t>(points));
    int counter = 0;
    for (int i = 0; i < points; ++i) {
        out.push_back(VoiceMath::Clamp01(RampValue(r, s)));
        if (++counter >= period) {
            counter = 0;
            r.previous = r.target;
            r.target = random.GetWhite(0.0f, 1.0f);
            StartRamp(r, reciprocal);
        }
    }
}
