/*
 * Converts between points of the plot and parameter values by writing a frequency or gain as text
 * and letting the port's converter read it. From a point to a value this is one conversion; from a
 * stored value back to a point it is a search over the same conversion, so both ways agree.
 */
#include "effect_editors/EffectPlotBandDrag.h"

#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr const char* kHzFormat = "%.3fhz";
constexpr const char* kDbFormat = "%.3fdB";
} // namespace

// Each third of the width is a decade: x = 1/3 gives 200 Hz, x = 2/3 gives 2 kHz.
double EffectPlotBandDrag::HzAt(float x)
{
    return 20.0 * std::pow(10.0, 3.0 * static_cast<double>(std::clamp(x, 0.0f, 1.0f)));
}

double EffectPlotBandDrag::DbAt(float y)
{
    return static_cast<double>(std::clamp(y, 0.0f, 1.0f)) * 40.0 - 20.0;
}

VDSP::VDSPPortControlIn* EffectPlotBandDrag::Port(const Effect& effect, unsigned int parameter)
{
    const unsigned int port = Effect::GetEffectParameterIndexFromLayerParameterIndex(effect.GetEffectType(), parameter);
    return effect.GetNodeAdaptor().GetParameterPort(static_cast<int>(port));
}

// Text that the port reads as no finite number gives 0, never a negative value, so that -1 from
// the callers can only mean a missing port.
float EffectPlotBandDrag::ValueOfText(VDSP::VDSPPortControlIn& port, const char* format, double number)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, number);
    const float value = port.ConvertFromText01(text);
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

float EffectPlotBandDrag::FrequencyValueAt(const Effect& effect, const Band& band, float x)
{
    VDSP::VDSPPortControlIn* port = Port(effect, band.frequency);
    return port != nullptr ? ValueOfText(*port, kHzFormat, HzAt(x)) : -1.0f;
}

float EffectPlotBandDrag::GainValueAt(const Effect& effect, const Band& band, float y)
{
    VDSP::VDSPPortControlIn* port = Port(effect, band.gain);
    return port != nullptr ? ValueOfText(*port, kDbFormat, DbAt(y)) : -1.0f;
}

// Bisection: twenty halvings narrow the interval to about a millionth of the plot. A target above
// every value ends at the upper edge, one at or below the lowest value at the lower edge.
float EffectPlotBandDrag::Search(VDSP::VDSPPortControlIn& port, const char* format, double (*at)(float),
                                 float target)
{
    float low = 0.0f;
    float high = 1.0f;
    for (int i = 0; i < 20; ++i) {
        const float middle = 0.5f * (low + high);
        if (ValueOfText(port, format, at(middle)) < target)
            low = middle;
        else
            high = middle;
    }
    return 0.5f * (low + high);
}

bool EffectPlotBandDrag::PositionOf(const Effect& ports, const Effect& values, const Band& band, float& x, float& y)
{
    VDSP::VDSPPortControlIn* frequency = Port(ports, band.frequency);
    VDSP::VDSPPortControlIn* gain = Port(ports, band.gain);
    // Parameter indices have their meaning per effect type, so values of another type cannot be
    // read through these ports.
    if (frequency == nullptr || gain == nullptr || ports.GetEffectType() != values.GetEffectType())
        return false;
    const auto base = ModulationSources::e_actual;
    x = Search(*frequency, kHzFormat, &HzAt, values.GetParameter(band.frequency, base));
    y = Search(*gain, kDbFormat, &DbAt, values.GetParameter(band.gain, base));
    return true;
}
