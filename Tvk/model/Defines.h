#pragma once
// Instrument-wide constants. Only the ones in use so far are here; the rest
// of the instrument's definitions join them as their users are built.

class Defines
{
public:
    // Coarse pitch range, semitones.
    static constexpr double kMinPitch = -12.0;
    static constexpr double kMaxPitch = 12.0;
};
