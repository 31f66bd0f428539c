#pragma once
// An input bus: fed by a connection to another unit or by the host's
// render callback, pulled during a render.

#include "AUScopeElement.h"

class AUInputElement : public AUIOElement
{
public:
    explicit AUInputElement(AUBase* audioUnit);

    void SetConnection(const AudioUnitConnection& conn);
    void SetInputCallback(AURenderCallback proc, void* refCon);
    const AudioUnitConnection& GetConnection() const { return mConnection; }
    bool HasConnection() const { return mConnection.sourceAudioUnit != NULL; }
    bool IsCallback() const { return mInputProc != NULL; }
    // A connection or a callback is set.
    bool IsActive() const { return HasConnection() || IsCallback(); }

    // Renders nFrames from the source into this element's buffer list
    // (GetBufferList afterwards); kAudioUnitErr_NoConnection without a
    // source, else the source's result.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 inNumberFrames);

private:
    AudioUnitConnection mConnection;
    AURenderCallback mInputProc;
    void* mInputProcRefCon;
};
