#pragma once
// Time-or-beats converters: the value port of a pair whose mode port chooses
// an absolute unit (mode 0) or a note length (mode 1). The mode argument of
// every text conversion selects which of two converters reads the value; a
// unit word in typed text overrides it.

#include "VDSP/VConvertEnum.h"
#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// "Seconds": VConvertTimeLog (limited); "BPM": VConvertBPM.
class VConvertTimeBeat : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertTimeBeat)
public:
    // Items "Seconds" and "BPM".
    class ConvertMode : public VConvertEnum
    {
        V_DECLARE_CLASS(ConvertMode)
    public:
        static ConvertMode* New() { return new ConvertMode(); }
        explicit ConvertMode(VClass* pClass = nullptr);
        ~ConvertMode() override;
        // The shared instance, made on first call and entered into the converter list.
        static ConvertMode* Get();
        static ConvertMode* s_ConvertMode;
    };

    static VConvertTimeBeat* New() { return new VConvertTimeBeat(); }
    explicit VConvertTimeBeat(VClass* pClass = nullptr);
    ~VConvertTimeBeat() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// "Seconds": VConvertTimeCube; "BPM": VConvertBPMCube.
class VConvertTimeBeatCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertTimeBeatCube)
public:
    // Items "Seconds" and "BPM".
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

    static VConvertTimeBeatCube* New() { return new VConvertTimeBeatCube(); }
    explicit VConvertTimeBeatCube(VClass* pClass = nullptr);
    ~VConvertTimeBeatCube() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// "Freq": VConvertFrequencyLog; "Beats": VConvertBPM of the negated value.
class VConvertFrequencyBeat : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyBeat)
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

    static VConvertFrequencyBeat* New() { return new VConvertFrequencyBeat(); }
    explicit VConvertFrequencyBeat(VClass* pClass = nullptr);
    ~VConvertFrequencyBeat() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// "Freq": VConvertFrequencyCube; "Beats": VConvertBPMCube.
class VConvertFrequencyBeatCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyBeatCube)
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

    static VConvertFrequencyBeatCube* New() { return new VConvertFrequencyBeatCube(); }
    explicit VConvertFrequencyBeatCube(VClass* pClass = nullptr);
    ~VConvertFrequencyBeatCube() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
