/*
 * Fetches input samples either from a connected unit or from a host callback. Setting one source
 * displaces the other, and PullInput picks whichever is active.
 */
#include "AUInputElement.h"

#include <cstring>

#include "AUBase.h"

AUInputElement::AUInputElement(AUBase* audioUnit)
    : AUIOElement(audioUnit), mInputProc(nullptr), mInputProcRefCon(nullptr)
{
    std::memset(&mConnection, 0, sizeof(mConnection));
}

void AUInputElement::SetConnection(const AudioUnitConnection& conn)
{
    mConnection = conn;
    if (HasConnection())
        mInputProc = nullptr;
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon)
{
    mInputProc = proc;
    mInputProcRefCon = refCon;
    // A null callback leaves an existing connection in place.
    if (proc != nullptr)
        mConnection.sourceAudioUnit = nullptr;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                                   AudioUnitElement inElement, UInt32 inNumberFrames)
{
    if (!IsActive())
        return kAudioUnitErr_NoConnection;
    // A connection gets null data pointers, so this path needs no memory of its own and skips the
    // frame limit below.
    if (HasConnection()) {
        // The source points the buffers at its own output.
        AudioBufferList& list = mIOBuffer.PrepareNullBuffer(mStreamFormat, inNumberFrames);
        return AudioUnitRender(mConnection.sourceAudioUnit, &ioActionFlags, &inTimeStamp,
                               mConnection.sourceOutputNumber, inNumberFrames, &list);
    }
    // Returns the status that PrepareBuffer would otherwise throw for too many frames.
    if (inNumberFrames > mIOBuffer.GetAllocatedFrames())
        return kAudioUnitErr_TooManyFramesToProcess;
    AudioBufferList& list = mIOBuffer.PrepareBuffer(mStreamFormat, inNumberFrames);
    return mInputProc(mInputProcRefCon, &ioActionFlags, &inTimeStamp, inElement, inNumberFrames, &list);
}
