#pragma once
// Where a band of an equaliser stands on its response plot and the values a
// point of the plot gives it: across, the band's frequency (20 Hz to 20 kHz
// logarithmically), up, its gain (-20 to +20 dB, 0 dB at half height). The
// parameter values come from the ports' own text converters, so the band
// lands where the module puts it, whatever its range.

#include "effects/Effect.h"

namespace VDSP {
class VDSPPortControlIn;
}

class EffectPlotBandDrag
{
public:
    struct Band
    {
        unsigned int frequency; // the effect's parameter indices
        unsigned int gain;
    };

    // Plot positions, 0..1 from the left and from the bottom.
    static double HzAt(float x);
    static double DbAt(float y);
    // The parameter value (0..1) of the band's port for a position; -1
    // without the port.
    static float FrequencyValueAt(const Effect& effect, const Band& band, float x);
    static float GainValueAt(const Effect& effect, const Band& band, float y);
    // The position of the band's stored values in one effect, found with the
    // ports of another of the same type (the editor's own preview effect, so
    // that the ports the audio thread runs are left alone); false without
    // the ports.
    static bool PositionOf(const Effect& ports, const Effect& values, const Band& band, float& x, float& y);

private:
    static VDSP::VDSPPortControlIn* Port(const Effect& effect, unsigned int parameter);
    static float ValueOfText(VDSP::VDSPPortControlIn& port, const char* format, double number);
    // The position whose value is the target: the value rises with the
    // position.
    static float Search(VDSP::VDSPPortControlIn& port, const char* format, double (*at)(float),
                        float target);
};
