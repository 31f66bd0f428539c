#pragma once
// Instrument-wide constants: the product's names and document extensions
// (inherited from ProductDefines, so Defines::kName and the like work) and
// the limits and names the model and voices share.

#include "core/ProductDefines.h"

class Defines : public ProductDefines
{
public:
    // Coarse pitch range, semitones.
    static constexpr double kMinPitch = -12.0;
    static constexpr double kMaxPitch = 12.0;

    // The most steps a pattern row holds.
    static constexpr int kMaxStepsPerPattern = 32;

    // The tempo of a new instrument, beats per minute.
    static constexpr double kDefaultTempo = 120.0;
    // Sixteenth notes per second at one beat per minute.
    static constexpr double kTempoIn16th = 1.0 / 15.0;

    // The name of the master output location.
    static constexpr const char* kMasterBussName = "Master";
};
