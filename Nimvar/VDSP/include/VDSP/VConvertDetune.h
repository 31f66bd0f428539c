#pragma once
// Signed detunes: 0 is no detune, and the detune grows as a power of two of
// the value's magnitude, keeping the value's sign.

#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// A detune in Hz: (2^|v| - 1) / 4 with the sign of v.
class VConvertFrequencyDetune : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyDetune)
public:
    static VConvertFrequencyDetune* New() { return new VConvertFrequencyDetune(); }
    explicit VConvertFrequencyDetune(VClass* pClass = nullptr);
    ~VConvertFrequencyDetune() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertFrequencyDetune* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A detune in beats, (2^|v| - 1) / 2 with the sign of v, shown as the note
// length of one beat of the detune ("1/2 note" for 2 beats).
class VConvertBeatDetune : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertBeatDetune)
public:
    static VConvertBeatDetune* New() { return new VConvertBeatDetune(); }
    explicit VConvertBeatDetune(VClass* pClass = nullptr);
    ~VConvertBeatDetune() override;

    static VConvertBeatDetune* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// "Freq": the shared VConvertFrequencyDetune; "Beats": the shared
// VConvertBeatDetune. "Hz" or "note" in typed text overrides the mode.
class VConvertFrequencyBeatDetune : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyBeatDetune)
public:
    // Items "Freq" and "Beats".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VConvertFrequencyBeatDetune* New() { return new VConvertFrequencyBeatDetune(); }
    explicit VConvertFrequencyBeatDetune(VClass* pClass = nullptr);
    ~VConvertFrequencyBeatDetune() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
