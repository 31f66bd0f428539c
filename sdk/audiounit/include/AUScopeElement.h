#pragma once
// Elements (with their parameters and name), I/O elements (with a stream
// format and a buffer list) and scopes (numbered lists of elements).

#include <map>
#include <vector>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "AUBuffer.h"
#include "CAStreamBasicDescription.h"

class AUBase;

class AUElement
{
public:
    explicit AUElement(AUBase* audioUnit);
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase* GetAudioUnit() const { return mAudioUnit; }

    // Parameter storage: throws kAudioUnitErr_InvalidParameter for an id
    // never set.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID);
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value);
    bool HasParameter(AudioUnitParameterID paramID) const;
    UInt32 GetNumberOfParameters() const { return static_cast<UInt32>(mParameters.size()); }
    void GetParameterList(AudioUnitParameterID* outList) const;

    // The element's name (retained; released when replaced or destroyed).
    bool HasName() const { return mElementName != NULL; }
    CFStringRef GetName() const { return mElementName; }
    void SetName(CFStringRef inName);

private:
    AUBase* mAudioUnit;
    std::map<AudioUnitParameterID, AudioUnitParameterValue> mParameters;
    CFStringRef mElementName;
};

class AUIOElement : public AUElement
{
public:
    // Default format: 32-bit float non-interleaved linear PCM, 44100 Hz,
    // 2 channels.
    explicit AUIOElement(AUBase* audioUnit);

    const CAStreamBasicDescription& GetStreamFormat() const { return mStreamFormat; }
    virtual OSStatus SetStreamFormat(const CAStreamBasicDescription& desc);

    // Own memory for the unit's maximum frames per slice (or nFrames when
    // given). Not for the render thread.
    virtual void AllocateBuffer(UInt32 inFramesToAllocate = 0);
    void DeallocateBuffer();
    AudioBufferList& GetBufferList() const { return mIOBuffer.GetBufferList(); }
    // Channel ch's samples in the current list (non-interleaved), or NULL.
    AudioUnitSampleType* GetChannelData(UInt32 ch) const;
    UInt32 NumberChannels() const { return mStreamFormat.NumberChannels(); }
    bool IsInterleaved() const { return mStreamFormat.IsInterleaved(); }

protected:
    CAStreamBasicDescription mStreamFormat;
    AUBufferList mIOBuffer;
};

class AUScope
{
public:
    AUScope();
    ~AUScope();
    AUScope(const AUScope&) = delete;
    AUScope& operator=(const AUScope&) = delete;

    // Makes the scope's elements through creator->CreateElement.
    void Initialize(AUBase* creator, AudioUnitScope scope, UInt32 numElements);
    // Adds elements at the end or removes them from the end.
    void SetNumberOfElements(UInt32 numElements);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    AudioUnitScope GetScope() const { return mScope; }

    // NULL for an element that does not exist.
    AUElement* GetElement(UInt32 elementIndex) const;
    // Throws kAudioUnitErr_InvalidElement for an element that does not exist.
    AUElement* SafeGetElement(UInt32 elementIndex) const;
    // Throws kAudioUnitErr_InvalidElement unless it is an I/O element.
    AUIOElement* GetIOElement(UInt32 elementIndex) const;

private:
    AUBase* mCreator;
    AudioUnitScope mScope;
    std::vector<AUElement*> mElements;
};
