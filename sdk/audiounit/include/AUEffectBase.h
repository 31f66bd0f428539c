#pragma once
// The base of an effect: one input bus and one output bus. The default
// render pulls the input and copies it to the output.

#include "AUBase.h"

class AUEffectBase : public AUBase
{
public:
    explicit AUEffectBase(ComponentInstance audioUnit, bool inProcessesInPlace = true);

    // The input and output channel counts must match unless the unit
    // lists its supported channels.
    virtual OSStatus Initialize();
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames);
    // Default: not while initialised.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);

    bool ProcessesInPlace() const { return mProcessesInPlace; }
    void SetProcessesInPlace(bool inProcessesInPlace) { mProcessesInPlace = inProcessesInPlace; }

private:
    bool mProcessesInPlace;
};
