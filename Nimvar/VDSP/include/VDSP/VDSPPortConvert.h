#pragma once
// The unit converter of a control port: turns the port's value into the text
// that controls show, typed text back into a value, and tells editors how to
// snap, drag and draw the value. Converters keep no per-port state apart from
// their snap mode, so one instance serves many ports.
//
// Converter classes and their unit headers:
//   VConvertEnum, VConvertSwitch                          VDSP/VConvertEnum.h
//   VConvertInt, VConvertFloat, VConvertCube,
//   VConvertDoubleScaled, VConvertDoubleLog,
//   VConvertDoubleScaledLog                               VDSP/VConvertNumeric.h
//   VConvertMidiKey, VConvertPitch, VConvertPitchRelative,
//   VConvertPitchRelativeInteger, VConvertPitchCube,
//   VConvertScaleLog, VConvertPitchRelativeFine           VDSP/VConvertPitch.h
//   VConvertPercentage, VConvertMix, VConvertPan,
//   VConvertAngle, VConvertAngleSwitch                    VDSP/VConvertProportion.h
//   VConvertAmp, VConvertAmpLog, VConvertDecibel,
//   VConvertResistance, VConvertResistanceLog             VDSP/VConvertLevel.h
//   VConvertFrequency, VConvertFrequencyTune, VConvertFrequencyLog,
//   VConvertFrequencyCube, VConvertFrequencyPitch         VDSP/VConvertFrequency.h
//   VConvertTime, VConvertTimeLog, VConvertTimeLogFine,
//   VConvertTimeCube, VConvertBPM, VConvertBPMCube        VDSP/VConvertTime.h
//   VConvertTimeBeat, VConvertTimeBeatCube, VConvertFrequencyBeat,
//   VConvertFrequencyBeatCube (and their ConvertMode)     VDSP/VConvertBeat.h
//   VConvertFrequencyDetune, VConvertBeatDetune,
//   VConvertFrequencyBeatDetune (and its ConvertMode)     VDSP/VConvertDetune.h
// VDSP/VDSPConverters.h includes them all.

#include "VDSP/EnumList.h"
#include "VDSP/StringFixed.h"
#include "VFoundation/VNumericConverters.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VPtrArray.h"

namespace VDSP {

class VDSPPortConvert : public VConvertFloatToText, public VConvertTextToFloat, public VObject
{
    V_DECLARE_CLASS(VDSPPortConvert)
public:
    // The kind of text a conversion produces or reads.
    enum ConvertType {
        kConvertNormal = 0,    // what controls show: normal precision, with the unit
        kConvertExact = 1,     // for editing a value exactly: more decimals
        kConvertValueOnly = 2  // the number without its unit (where a converter honours it)
    };

    // Abstract: there is no instance of the base.
    static VDSPPortConvert* New() { return nullptr; }

    // A null record means the class's own. Builds the snap-mode list {"Off"}.
    explicit VDSPPortConvert(VClass* pClass = nullptr);
    ~VDSPPortConvert() override;

    // The foundation's generic conversions stay reachable beside the richer ones.
    using VConvertFloatToText::ConvertToText;
    using VConvertTextToFloat::ConvertFromText;

    virtual const char* GetTypeName() = 0;
    virtual const char* GetTypeDescription() = 0;
    // The value for a typed text; mode is the value of the port's mode port (or 0).
    virtual float ConvertFromText(const char* text, float mode, ConvertType type) = 0;
    // Writes the text of value into out: at most len - 1 characters and a terminator.
    virtual void ConvertToText(float value, char* out, int len, float mode, ConvertType type) = 0;

    virtual int GetSnapModeCount();
    virtual int GetSnapMode();
    // Clamps to the list and selects; at or above the unit start it is also the unit.
    virtual void SetSnapMode(int mode);
    // Index of the first snap mode whose text equals text ignoring case, else -1.
    virtual int ConvertModeFromText(const char* text);
    // Text of the current snap mode.
    virtual void ConvertModeToText(char* out, int len);
    // Text of snap mode `mode`, cut to len - 1 characters; "-" for no such mode.
    virtual void ConvertModeToText(int mode, char* out, int len);
    // Where a drag or increment should land; the base returns value.
    virtual float GetSnapValue(float value);
    // Where a control draws a 0..1 position of a port whose range spans
    // `range` units; the base returns position.
    virtual float GetDisplayPosition(float range, float position);
    // Fraction of the port's range one pixel of mouse movement covers.
    virtual float GetMouseScale(bool fine);
    // Number of enumeration items (0 unless the converter is an enumeration).
    virtual int EnumCount() const;

    // The snap-mode list (for classes that extend it and for inspection).
    EnumListUnit& SnapModes() { return m_snapModes; }
    const EnumListUnit& SnapModes() const { return m_snapModes; }

protected:
    EnumListUnit m_snapModes;
};

// The process-wide list of converters the library makes for its whole life
// (mode enumerations, the delegates of the tempo-synchronised converters).
// Created empty on first use; the library's last shut-down releases every
// entry and the list itself (ReleaseConvertorList), and the next start-up
// makes them again. It holds the creation reference of its entries.
VPtrArrayTmpl<VDSPPortConvert>* GetConvertorList();

// Enters a converter made for the library's life into the list; returns it.
// slotCleaner, when given, is called with slot when the entry is released.
VDSPPortConvert* AddToConvertorList(VDSPPortConvert* convertor, void (*slotCleaner)(void*) = nullptr,
                                    void* slot = nullptr);

// Releases every listed converter, clears the slots they were made in and
// frees the list.
void ReleaseConvertorList();

// Makes a converter of class T for the library's life and enters it into
// the list.
template <class T>
T* NewListedConvertor()
{
    T* convertor = new T();
    AddToConvertorList(convertor);
    return convertor;
}

namespace Detail {
void LockConvertorList();
void UnlockConvertorList();
} // namespace Detail

// The shared converter of class T kept in slot: made and listed on first use
// (the library's start-up makes them all, before any audio thread runs),
// cleared when the list is released. Modules make their mode enumerations
// this way:
//   ConvertMode* ConvertMode::Get() { return ListedConvertor(s_ConvertMode); }
template <class T>
T* ListedConvertor(T*& slot)
{
    T* made = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (made != nullptr)
        return made;
    Detail::LockConvertorList();
    made = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (made == nullptr) {
        made = new T();
        AddToConvertorList(made, [](void* s) { __atomic_store_n(static_cast<T**>(s), nullptr, __ATOMIC_RELEASE); },
                           &slot);
        __atomic_store_n(&slot, made, __ATOMIC_RELEASE);
    }
    Detail::UnlockConvertorList();
    return made;
}

} // namespace VDSP
