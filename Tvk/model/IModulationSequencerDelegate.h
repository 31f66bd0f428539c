#pragma once
// What the modulation sequencer needs from the instrument: the message port,
// its temporary buffers, the global LFO settings, the time record and the
// graph engines.

#include "model/LFOSettings.h"

class GraphEngine;
class MessagePort;
class TimeInfo;

class IModulationSequencerDelegate
{
public:
    virtual ~IModulationSequencerDelegate() = default;
    virtual MessagePort* GetMessagePort() = 0;
    // Temporary buffer 0..26 of the block, null above.
    virtual float* GetTemporaryAudioBuffer(unsigned index) = 0;
    virtual void GetLFOInfo(unsigned lfo, LFOSettings& settings) = 0;
    virtual TimeInfo* GetTimeInfo() = 0;
    // Graph engine 0..3, null otherwise.
    virtual GraphEngine* GetGraphEngine(int graph) = 0;
};
