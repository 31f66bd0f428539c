/*
 * Gives a fixed answer to each call a voice makes on its delegate. It keeps no state, so the order
 * of calls does not matter and several voices can share one object. The getters that return
 * pointers give null, so a test whose voice needs an engine, a step, a buffer or the time has to
 * override the matching getter.
 */
#pragma once
// The instrument as a voice sees it, answering neutrally: no engines, no
// patterns, tempo 120, nothing muted, every engine and pattern current.
// Test doubles and benchmarks override what they need.

#include "model/IVoiceDelegate.h"

class NeutralVoiceDelegate : public IVoiceDelegate
{
public:
    Metronome* GetMetronome() override { return nullptr; }
    ModulationSequencer* GetModulationSequencer() override { return nullptr; }
    Engine* GetEngine(int) override { return nullptr; }
    Step* GetStep(unsigned, unsigned, unsigned) override { return nullptr; }
    Track* GetTrack(unsigned, unsigned) override { return nullptr; }
    StepPattern* GetPattern(int, int) override { return nullptr; }
    float* GetTemporaryAudioBuffer(unsigned) override { return nullptr; }
    float GetTempo() override { return 120.0f; }
    float GetMasterPitch() override { return 0.0f; }
    bool IsEngineEffectivelyMuted(int) override { return false; }
    // What a voice sends out is dropped here and in the other empty methods below; a test that
    // wants to see it overrides the method and records the arguments.
    void SendVoiceMIDINote(double, unsigned, unsigned, unsigned, unsigned, bool) override {}
    void SendVoiceMIDICC(double, unsigned, unsigned, unsigned) override {}
    TimeInfo* GetTimeInfo() override { return nullptr; }
    VDSP::SongInfo* GetSongInfo() override { return nullptr; }
    bool IsEngineTheCurrentEngine(unsigned) override { return true; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return true; }
    void SuppressStep(unsigned, unsigned) override {}
    unsigned GetCurrentStep(unsigned) override { return 0; }
    MessagePort* GetMessagePort() override { return nullptr; }
    BindingMap* GetBindingMap() override { return nullptr; }
    void SetEngineOutputLevel(float, float, float, float, unsigned) override {}
    void VoiceDidStart(Voice*) override {}
    bool IsEngineGateEnabled(int) override { return true; }
};
