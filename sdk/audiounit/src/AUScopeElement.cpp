/*
 * Holds the elements of a unit's scopes, with their parameters, names, stream formats and buffers.
 * A scope asks its creator to build each element and owns the result, so Initialize has to run
 * before elements can be added. An I/O element's format and sample memory are set separately:
 * SetStreamFormat only makes room for pointers, and AllocateBuffer obtains the memory.
 */
#include "AUScopeElement.h"

#include "AUBase.h"

// ---- AUElement

AUElement::AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit), mElementName(nullptr) {}

AUElement::~AUElement()
{
    if (mElementName != nullptr)
        CFRelease(mElementName);
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID)
{
    auto found = mParameters.find(paramID);
    // Reading never creates an entry; a parameter exists only after SetParameter has stored it.
    if (found == mParameters.end())
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    return found->second;
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value)
{
    mParameters[paramID] = value;
}

bool AUElement::HasParameter(AudioUnitParameterID paramID) const
{
    return mParameters.count(paramID) != 0;
}

void AUElement::GetParameterList(AudioUnitParameterID* outList) const
{
    // outList needs room for one ID per stored parameter.
    for (const auto& parameter : mParameters)
        *outList++ = parameter.first;
}

void AUElement::SetName(CFStringRef inName)
{
    // Retaining before releasing keeps the string alive when the same one is set again.
    if (inName != nullptr)
        CFRetain(inName);
    if (mElementName != nullptr)
        CFRelease(mElementName);
    mElementName = inName;
}

// ---- AUIOElement

AUIOElement::AUIOElement(AUBase* audioUnit) : AUElement(audioUnit)
{
    mStreamFormat.mSampleRate = 44100.0;
    mStreamFormat.SetAUCanonical(2, false);
    // Two non-interleaved channels mean two streams, so the list needs two buffers.
    mIOBuffer.AllocatePointers(mStreamFormat.NumberChannelStreams());
}

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& desc)
{
    // A format with more buffers than the list has room for needs new
    // pointers; its memory follows at the next allocation.
    mIOBuffer.AllocatePointers(desc.NumberChannelStreams());
    // Stored after the allocation, which can throw, so a failure keeps the old format.
    mStreamFormat = desc;
    return noErr;
}

void AUIOElement::AllocateBuffer(UInt32 inFramesToAllocate)
{
    // Zero asks for the unit's maximum slice.
    const UInt32 frames = inFramesToAllocate != 0 ? inFramesToAllocate : GetAudioUnit()->GetMaxFramesPerSlice();
    mIOBuffer.Allocate(mStreamFormat, frames);
}

void AUIOElement::DeallocateBuffer()
{
    mIOBuffer.Deallocate();
}

AudioUnitSampleType* AUIOElement::GetChannelData(UInt32 ch) const
{
    const AudioBufferList& list = GetBufferList();
    // ch counts buffers, not channels: interleaved stereo has one buffer, so ch 1 gives null.
    if (ch >= list.mNumberBuffers)
        return nullptr;
    return static_cast<AudioUnitSampleType*>(list.mBuffers[ch].mData);
}

// ---- AUScope

AUScope::AUScope() : mCreator(nullptr), mScope(0) {}

AUScope::~AUScope()
{
    for (AUElement* element : mElements)
        delete element;
}

void AUScope::Initialize(AUBase* creator, AudioUnitScope scope, UInt32 numElements)
{
    mCreator = creator;
    mScope = scope;
    SetNumberOfElements(numElements);
}

void AUScope::SetNumberOfElements(UInt32 numElements)
{
    // Trimming from the end keeps the indices of the remaining elements.
    while (mElements.size() > numElements) {
        delete mElements.back();
        mElements.pop_back();
    }
    // Reserved up front so that push_back cannot throw and leak a newly created element.
    mElements.reserve(numElements);
    while (mElements.size() < numElements) {
        AUElement* element = mCreator->CreateElement(mScope, static_cast<AudioUnitElement>(mElements.size()));
        mElements.push_back(element);
    }
}

AUElement* AUScope::GetElement(UInt32 elementIndex) const
{
    return elementIndex < mElements.size() ? mElements[elementIndex] : nullptr;
}

AUElement* AUScope::SafeGetElement(UInt32 elementIndex) const
{
    AUElement* element = GetElement(elementIndex);
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}

AUIOElement* AUScope::GetIOElement(UInt32 elementIndex) const
{
    AUIOElement* element = dynamic_cast<AUIOElement*>(GetElement(elementIndex));
    // Covers both an index out of range and an element that is not an I/O element, as the cast
    // yields null for either.
    if (element == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    return element;
}
