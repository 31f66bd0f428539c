/*
 * Hands out the output's buffers: the caller's while SetBufferList has them installed, otherwise
 * the element's own memory.
 */
#include "AUOutputElement.h"

#include "AUBase.h"

AUOutputElement::AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

AudioBufferList& AUOutputElement::PrepareBuffer(UInt32 nFrames)
{
    // Borrowed buffers keep their own sizes; nFrames is not applied.
    if (mIOBuffer.UsesExternalBuffers())
        return mIOBuffer.GetBufferList();
    return mIOBuffer.PrepareBuffer(mStreamFormat, nFrames);
}

void AUOutputElement::SetBufferList(AudioBufferList& abl)
{
    mIOBuffer.SetBufferList(abl);
}

void AUOutputElement::ReleaseBufferList()
{
    if (mIOBuffer.UsesExternalBuffers())
        mIOBuffer.PrepareNullBuffer(mStreamFormat, 0);
}
