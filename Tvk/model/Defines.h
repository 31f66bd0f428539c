#pragma once
// Instrument-wide constants: the product's names and document extensions
// (inherited from ProductDefines, so Defines::kName and the like work) and
// the limits and names the model and voices share.

#include "core/ProductDefines.h"
#include "effects/ModulationSources.h"
#include "model/LFOSettings.h"

#include "vst2/Vst2.h"

#include "VFoundation/VGeometry.h"

class Defines : public ProductDefines
{
public:
    // Coarse pitch range, semitones.
    static constexpr double kMinPitch = -12.0;
    static constexpr double kMaxPitch = 12.0;

    // The most steps a pattern row holds.
    static constexpr int kMaxStepsPerPattern = 32;

    // Timed MIDI events one block can hold.
    static constexpr unsigned kMaxInternalMessages = 1024;
    // The longest slice voices and modulation sources process at once.
    static constexpr int kSubProcessBlockSize = 32;
    using LFOSettings = ::LFOSettings;

    // The tempo of a new instrument, beats per minute.
    static constexpr double kDefaultTempo = 120.0;
    // Sixteenth notes per second at one beat per minute.
    static constexpr double kTempoIn16th = 1.0 / 15.0;
    // The host tempi the instrument follows: kMinTempo <= tempo < kMaxTempo.
    static constexpr double kMinTempo = 20.0;
    static constexpr double kMaxTempo = 1000.0;
    // Minutes per second.
    static constexpr double kOneSixtyeth = 1.0 / 60.0;
    // The step index of a hit played live rather than by the sequencer.
    static constexpr int kPadIsFromLiveMIDI = -1;

    // The name of the master output location.
    static constexpr const char* kMasterBussName = "Master";

    // The modulation sources a drum parameter or an effect parameter follows;
    // entry 0 is the base value.
    using EModulationSources = ModulationSources::EModulationSources;
    static constexpr int kNumberOfModulationSources = ModulationSources::kNumberOfModulationValues;

    // Drum engines and graph engines of one instrument.
    static constexpr int kNumberOfEngines = 8;
    static constexpr int kNumberOfGraphEngines = 4;
    // Patterns per engine.
    static constexpr int kNumberOfPatternsPerEngine = 24;
    // Largest tempo multiplier numerator or denominator of an engine.
    static constexpr unsigned kEngineMaxTempoModifier = 16;
    // Macro controls per engine.
    static constexpr int kNumberOfMacroControls = 4;

    // The editor's size: the root, the main panel and full-size overlays
    // cover kEditorSRect; hosts are told kVSTERect.
    static constexpr int kEditorWidth = 1135;
    static constexpr int kEditorHeight = 640;
    inline static const SRect kEditorSRect{0, 0, kEditorWidth, kEditorHeight};
    // Handed to hosts by address (effEditGetRect), so it cannot be const.
    inline static ERect kVSTERect{0, 0, kEditorHeight, kEditorWidth};
};
