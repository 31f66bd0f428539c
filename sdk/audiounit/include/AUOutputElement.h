#pragma once
// An output bus: the buffer list a render fills.

#include "AUScopeElement.h"

class AUOutputElement : public AUIOElement
{
public:
    explicit AUOutputElement(AUBase* audioUnit);

    // The list to render nFrames into: the host's buffers when the host
    // handed them for this render (as given, sizes included), else the
    // element's own memory sized for nFrames. Throws
    // kAudioUnitErr_TooManyFramesToProcess beyond the allocated frames.
    AudioBufferList& PrepareBuffer(UInt32 nFrames);
    // Uses the host's buffers until ReleaseBufferList.
    void SetBufferList(AudioBufferList& abl);
    void ReleaseBufferList();
};
