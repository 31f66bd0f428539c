#pragma once
// The ports of a module in six ordered lists, one per kind (a port's position
// in its list is its index), lookups by name and identifier, the polyphony
// flag, the module's XML form, and the library's shared unit converters.

#include "VDSP/VDSPConverters.h"
#include "VDSP/VDSPPort.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

namespace VDSP {

class VDSPPortArray : public VObject
{
    V_DECLARE_CLASS(VDSPPortArray)
public:
    static VDSPPortArray* New() { return new VDSPPortArray(); }
    // Polyphonic, no ports (null record: this class).
    explicit VDSPPortArray(VClass* pClass = nullptr);
    VDSPPortArray(const VDSPPortArray&) = delete;
    ~VDSPPortArray() override;

    // The polyphony flag and independent copies of every port.
    VDSPPortArray& operator=(const VDSPPortArray& other);
    // Writes "poly" and the six lists. Reading rebuilds the module's own
    // ports (InitializePorts) and takes from the document only the values,
    // ranges and editable names of ports the module has; unit texts stay
    // pending until UpdateValuesFromStrings.
    void SerializeAsXML(VXMLFile& file) override;

    virtual void InitializePorts();
    virtual void ClearPorts();
    // Parent and identifier (kind, index) are set; with release true the
    // array takes over the caller's reference. Modules pass 0, 1, 2 ... per kind.
    virtual bool AddPort(int index, VDSPPortControlIn* port, bool release);
    virtual bool AddPort(int index, VDSPPortControlOut* port, bool release);
    virtual bool AddPort(int index, VDSPPortAudioIn* port, bool release);
    virtual bool AddPort(int index, VDSPPortAudioOut* port, bool release);
    virtual void SetPoly(bool poly);
    virtual bool IsPoly() const;
    virtual bool IsPoly(const VDSPPortID& id) const;
    // Outputs first (control, then audio), then inputs; (-1, -1) when no port
    // has that name. Names compare exactly.
    virtual VDSPPortID GetPortIDFromName(const char* name) const;
    virtual VDSPPortID GetOutPortIDFromName(const char* name) const;
    virtual VDSPPortID GetInPortIDFromName(const char* name) const;
    // Empty when the identifier names no port (also an index beyond its kind).
    virtual VString GetNameFromPortID(const VDSPPortID& id) const;
    // Turns the pending texts of every control input into values.
    virtual void UpdateValuesFromStrings();
    // Makes this array the parent of every port.
    void SetParent();

    // Counts and ports by kind; a bad index gives null.
    int GetControlInCount() const { return m_controlIns.Count(); }
    int GetAudioInCount() const { return m_audioIns.Count(); }
    int GetControlOutCount() const { return m_controlOuts.Count(); }
    int GetAudioOutCount() const { return m_audioOuts.Count(); }
    VDSPPortControlIn* GetControlIn(int index) const;
    VDSPPortAudioIn* GetAudioIn(int index) const;
    VDSPPortControlOut* GetControlOut(int index) const;
    VDSPPortAudioOut* GetAudioOut(int index) const;

    // The shared unit converters, made by the class set-up (at library
    // start, VDSP/VDSPLibrary.h) and released by the class tear-down. Ports
    // only point at them.
    static VConvertFloat* sc_double;
    static VConvertDoubleLog* sc_double_log;
    static VConvertInt* sc_int;
    static VConvertCube* sc_cube;
    static VConvertAmp* sc_amp;
    static VConvertAmpLog* sc_amp_log;
    static VConvertMidiKey* sc_midikey;
    static VConvertPitch* sc_pitch;
    static VConvertPitchRelative* sc_pitch_relative;
    static VConvertPitchRelativeInteger* sc_pitch_relative_integer;
    static VConvertPitchCube* sc_pitch_cube;
    static VConvertResistance* sc_resistance;
    static VConvertResistanceLog* sc_resistance_log;
    static VConvertSwitch* sc_switch;
    static VConvertDecibel* sc_decibel;
    static VConvertFrequency* sc_frequency;
    static VConvertFrequencyTune* sc_frequency_tune;
    static VConvertFrequencyLog* sc_frequency_log;
    static VConvertFrequencyPitch* sc_frequency_pitch;
    static VConvertTime* sc_time;
    static VConvertTimeLog* sc_time_log;
    static VConvertTimeLogFine* sc_time_log_fine;
    static VConvertTimeCube* sc_time_cube;
    static VConvertBPM* sc_bpm;
    static VConvertBPMCube* sc_bpm_cube;
    static VConvertPercentage* sc_percentage;
    static VConvertMix* sc_mix;
    static VConvertPan* sc_pan;
    static VConvertAngle* sc_angle;
    static VConvertTimeBeat* sc_time_beat;
    static VConvertTimeBeatCube* sc_time_beat_cube;
    static VConvertFrequencyBeat* sc_frequency_beat;
    static VConvertFrequencyBeatCube* sc_frequency_beat_cube;

protected:
    bool m_poly;
    VObjectArrayTmpl<VDSPPortControlIn> m_controlIns;
    VObjectArrayTmpl<VDSPPortAudioIn> m_audioIns;
    VObjectArrayTmpl<VDSPPortEventIn> m_eventIns;
    VObjectArrayTmpl<VDSPPortControlOut> m_controlOuts;
    VObjectArrayTmpl<VDSPPortAudioOut> m_audioOuts;
    VObjectArrayTmpl<VDSPPortEventOut> m_eventOuts;
};

} // namespace VDSP
