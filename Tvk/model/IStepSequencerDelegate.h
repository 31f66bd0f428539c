#pragma once
// What the step sequencer needs of the instrument beyond a voice's needs: an
// engine's playback state, the voice manager and the current engine.

#include "model/IVoiceDelegate.h"

class EngineState;
class IVoiceStarter;

class IStepSequencerDelegate : public IVoiceDelegate
{
public:
    ~IStepSequencerDelegate() override {}

    // The state embedded in GetEngine(engine); callers pass a drum engine index.
    virtual EngineState* GetEngineState(int engine) = 0;
    virtual IVoiceStarter* GetVoiceManager() = 0;
    virtual int GetCurrentEngineIndex() const = 0;
};
