#pragma once
// The playback state of one engine: the pattern it plays, where the sequencer
// stands in it, resynchronisation requests, the performance modes, the meter
// levels and the parameter values a voice last rendered (for the visualiser).
// The sequencers advance it on the audio thread; every accessor is a plain
// read or write and never allocates.

#include "VFoundation/VObject.h"
#include "VFoundation/VRelaxed.h"

#include <atomic>
#include <cstdint>

class VXMLFile;

class EngineState : public VObject
{
    V_DECLARE_CLASS(EngineState)
public:
    // No phase resynchronisation pending.
    static constexpr double kNoPhaseResync = -999.0;
    static constexpr int kNumberOfVisualizerParameters = 55;
    static constexpr int kNumberOfPatterns = 24;

    EngineState();
    ~EngineState() override;
    // A state only exists inside an engine.
    static EngineState* New() { return nullptr; }

    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    void SetCurrentPattern(unsigned pattern) { m_liCurrentPattern = static_cast<int32_t>(pattern); }
    int GetCurrentPattern() const { return m_liCurrentPattern; }
    void SetCurrentStep(unsigned step) { m_liCurrentStep = static_cast<int32_t>(step); }
    int GetCurrentStep() const { return m_liCurrentStep; }
    void SetCurrentSwingStep(unsigned step) { m_liCurrentSwingStep = static_cast<int32_t>(step); }
    int GetCurrentSwingStep() const { return m_liCurrentSwingStep; }

    void SetNeedsResync(bool needs) { m_bNeedsResync = needs; }
    bool NeedsResync() const { return m_bNeedsResync; }
    void SetPhaseResync(double phase) { m_dPhaseResync = phase; }
    double GetPhaseResync() const { return m_dPhaseResync; }
    bool NeedsPhaseResync() const { return m_dPhaseResync != kNoPhaseResync; }

    void SetGateEnabled(bool enabled) { m_bGateEnabled = enabled; }
    bool IsGateEnabled() const { return m_bGateEnabled; }
    void SetProcessOffset(double offset) { m_dProcessOffset = offset; }
    double GetProcessOffset() const { return m_dProcessOffset; }
    void SetLastPlayPosition(double position) { m_dLastPlayPosition = position; }
    double GetLastPlaybackPosition() const { return m_dLastPlayPosition; }
    void SetLastNumberOf16ths(int number) { m_liLastNumberOf16ths = number; }
    int GetLastNumberOf16ths() const { return m_liLastNumberOf16ths; }
    void SetIndexOfRecordingStep(int step) { m_liIndexOfRecordingStep = step; }
    int GetIndexOfRecordingStep() const { return m_liIndexOfRecordingStep; }
    void SetPatternTriggerPPQPos(double position) { m_dPatternTriggerPPQPos = position; }
    double GetPatternTriggerPPQPos() const { return m_dPatternTriggerPPQPos; }

    void SetPatternPower(bool on) { m_bPatternPower = on; }
    bool IsPatternPowerOn() const { return m_bPatternPower; }
    void SetFullLevelEnabled(bool enabled) { m_bFullLevelEnabled = enabled; }
    bool IsFullLevelEnabled() const { return m_bFullLevelEnabled; }
    void SetFullLevelVelocity(int velocity) { m_liFullLevelVelocity = velocity; }
    int GetFullLevelVelocity() const { return m_liFullLevelVelocity; }
    void SetNoteEraseEnabled(bool enabled) { m_bNoteEraseEnabled = enabled; }
    bool IsNoteEraseEnabled() const { return m_bNoteEraseEnabled; }
    void SetNoteRepeatEnabled(bool enabled) { m_bNoteRepeatEnabled = enabled; }
    bool IsNoteRepeatEnabled() const { return m_bNoteRepeatEnabled; }
    void SetNoteRepeatBase(int base) { m_liNoteRepeatBase = base; }
    int GetNoteRepeatBase() const { return m_liNoteRepeatBase; }

    // The per-pattern values saved as "P%dZR" and "P%dSP"; 1 and 0 outside 0..23.
    int GetPatternZR(unsigned pattern) const;
    void SetPatternZR(unsigned pattern, int value);
    float GetPatternSP(unsigned pattern) const;
    void SetPatternSP(unsigned pattern, float value);

    // Peak levels since the last clear: left takes a and c, right b and d.
    void UpdateLevels(float a, float b, float c, float d);
    void ClearLevels();
    // Left for 0, right for 1 (and any other channel).
    float GetLevel(int channel) const;

    // 55 values in / out (a null pointer does nothing). A reader may see
    // values of two different blocks.
    void StoreVisualizerParameters(const float* values);
    void GetVisualizerParameters(float* values) const;

    // Every field but the visualiser values back to its initial value.
    void Initialize();
    // Every field but the visualiser values.
    void CopyFrom(const EngineState& other);
    void SwapWith(EngineState& other);

    // Nothing is ever held per pad or track: these answer constants.
    bool IsNoteOn(unsigned) const { return false; }
    int GetLastVelocity(unsigned) const { return 0; }
    int GetPadSupression(unsigned) const { return -1; }
    void SetPadSuppressed(int, unsigned) {}
    int GetNoteRepeatCount(unsigned) const { return 0; }
    void DecrementNoteRepeatCount(unsigned) {}
    void SetNoteRepeatToBase(unsigned) {}
    int GetGraphRecordLastCC(int, int) const { return -1; }
    void ClearGraphRecordLastCC(int) {}
    bool IsEngineSelected() const { return false; }
    bool IsTrackAutomationVisible(unsigned) const { return false; }
    void SetTrackAutomationVisible(bool, unsigned) {}
    int GetTrackAutoType(unsigned) const { return -1; }
    void SetTrackAutomationType(int, unsigned) {}

    // Reading resets the state first and clears the visualiser values.
    void SerializeAsXML(VXMLFile& file) override;

private:
    // The sequencers write these while blocks run; the editor reads them.
    VFoundation::VRelaxed<bool> m_bNeedsResync = false;
    VFoundation::VRelaxed<double> m_dPhaseResync = kNoPhaseResync;
    VFoundation::VRelaxed<bool> m_bGateEnabled = false;
    VFoundation::VRelaxed<double> m_dProcessOffset = 0.0;
    VFoundation::VRelaxed<double> m_dLastPlayPosition = 0.0;
    VFoundation::VRelaxed<int32_t> m_liLastNumberOf16ths = -1;
    VFoundation::VRelaxed<int32_t> m_liIndexOfRecordingStep = 0;
    VFoundation::VRelaxed<double> m_dPatternTriggerPPQPos = 0.0;
    VFoundation::VRelaxed<int32_t> m_liNoteRepeatBase = 1;
    // Meter peaks: raised by the audio thread, read and cleared by the editor side.
    std::atomic<float> m_fLevelLeft{0.0f};
    std::atomic<float> m_fLevelRight{0.0f};
    VFoundation::VRelaxed<float>* m_pVisualizerParameters = nullptr;
    VFoundation::VRelaxed<bool> m_bPatternPower = true;
    VFoundation::VRelaxed<int32_t> m_liCurrentPattern = 0;
    VFoundation::VRelaxed<int32_t> m_liCurrentStep = 0;
    VFoundation::VRelaxed<int32_t> m_liCurrentSwingStep = 0;
    VFoundation::VRelaxed<bool> m_bFullLevelEnabled = false;
    VFoundation::VRelaxed<int32_t> m_liFullLevelVelocity = 127;
    VFoundation::VRelaxed<bool> m_bNoteEraseEnabled = false;
    VFoundation::VRelaxed<bool> m_bNoteRepeatEnabled = false;
    VFoundation::VRelaxed<int32_t> m_patternZR[kNumberOfPatterns];
    VFoundation::VRelaxed<float> m_patternSP[kNumberOfPatterns];
};
