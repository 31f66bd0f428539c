#pragma once
// What the drum voices, the voice manager and the step sequencer need of the
// instrument: its engines, steps and patterns, the shared numbered work
// buffers, tempo and time information, the message port, MIDI output of
// voices, metering, and the notice that a voice has begun to sound.

class BindingMap;
class Engine;
class MessagePort;
class Metronome;
class ModulationSequencer;
class Step;
class StepPattern;
class TimeInfo;
class Track;
class Voice;

namespace VDSP {
class SongInfo;
}

class IVoiceDelegate
{
public:
    virtual ~IVoiceDelegate() {}

    virtual Metronome* GetMetronome() = 0;
    virtual ModulationSequencer* GetModulationSequencer() = 0;
    // Null outside the instrument's engines.
    virtual Engine* GetEngine(int engine) = 0;
    // Null when there is no such step.
    virtual Step* GetStep(unsigned step, unsigned pattern, unsigned engine) = 0;
    virtual Track* GetTrack(unsigned engine, unsigned pattern) = 0;
    virtual StepPattern* GetPattern(int pattern, int engine) = 0;
    // One of the numbered work buffers, each at least one block long.
    virtual float* GetTemporaryAudioBuffer(unsigned index) = 0;
    // Beats per minute.
    virtual float GetTempo() = 0;
    virtual float GetMasterPitch() = 0;
    virtual bool IsEngineEffectivelyMuted(int engine) = 0;
    virtual void SendVoiceMIDINote(double offset, unsigned engine, unsigned pad, unsigned velocity, unsigned channel,
                                   bool on) = 0;
    virtual void SendVoiceMIDICC(double offset, unsigned engine, unsigned controller, unsigned value) = 0;
    virtual TimeInfo* GetTimeInfo() = 0;
    virtual VDSP::SongInfo* GetSongInfo() = 0;
    virtual bool IsEngineTheCurrentEngine(unsigned engine) = 0;
    virtual bool IsPatternTheCurrentPattern(unsigned engine, unsigned pattern) = 0;
    virtual void SuppressStep(unsigned engine, unsigned pad) = 0;
    virtual unsigned GetCurrentStep(unsigned engine) = 0;
    virtual MessagePort* GetMessagePort() = 0;
    virtual BindingMap* GetBindingMap() = 0;
    virtual void SetEngineOutputLevel(float leftMaximum, float leftMinimum, float rightMaximum, float rightMinimum,
                                      unsigned engine) = 0;
    // A voice reached its first frame.
    virtual void VoiceDidStart(Voice* voice) = 0;
    virtual bool IsEngineGateEnabled(int engine) = 0;
};
