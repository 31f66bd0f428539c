/*
 * Implements the life cycle, properties, parameters and rendering that an Audio Unit inherits. A
 * host call arrives in ComponentEntryDispatch, which unpacks the arguments and, for most calls,
 * runs a Do method; that method keeps the shared state in order and leaves the actual work to a
 * virtual method a subclass can override. Property requests go to the subclass first, and its
 * kAudioUnitErr_InvalidProperty passes them on to the Dispatch methods here. PostConstructor has
 * to run before inputs and outputs are used, and DoInitialize before DoRender. Bad scopes are
 * reported by throwing an OSStatus.
 */
#include "AUBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ComponentCall.h"

using AudioUnitStandIn::ReadParameter;

namespace {

// The canonical flags (41).
constexpr UInt32 kCanonicalFlags = kAudioFormatFlagsAudioUnitCanonical;

}  // namespace

// Remembers the element counts and builds just the global scope. A virtual call made during
// construction reaches AUBase's version, not the subclass's, so the other scopes wait for
// PostConstructor.
AUBase::AUBase(ComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements, UInt32 numPartElements)
    : ComponentBase(inInstance),
      mInitNumInputEls(numInputElements),
      mInitNumOutputEls(numOutputElements),
      mInitNumGroupEls(numGroupElements),
      mInitNumPartEls(numPartElements),
      mElementsCreated(false),
      mInitialized(false),
      mHasBegunInitializing(false),
      mBuffersAllocated(false),
      mMaxFramesPerSlice(kDefaultMaxFramesPerSlice),
      mRenderedOnce(false),
      mLastRenderSampleTime(0)
{
    // While these procs are null, the CallHost methods answer
    // kAudioUnitErr_CannotDoInCurrentContext.
    std::memset(&mHostCallbackInfo, 0, sizeof(mHostCallbackInfo));
    // A negative number stands for no factory preset: the preset setter calls NewFactoryPresetSet
    // just for numbers from 0 up.
    mCurrentPreset.presetNumber = -1;
    // A CFSTR constant ignores retain and release, so the destructor and the preset setter can
    // release this name like one that came from a host.
    mCurrentPreset.presetName = CFSTR("Untitled");
    GlobalScope().Initialize(this, kAudioUnitScope_Global, 1);
}

AUBase::~AUBase()
{
    if (mCurrentPreset.presetName != nullptr)
        CFRelease(mCurrentPreset.presetName);
}

// By now the object is complete, so CreateElement resolves to the subclass's override. An override
// of PostConstructor must call this one or run CreateElements itself, or the remaining scopes stay
// empty.
void AUBase::PostConstructor()
{
    CreateElements();
}

void AUBase::CreateElements()
{
    if (mElementsCreated)
        return;
    mElementsCreated = true;
    // A subclass that built its scopes itself keeps them.
    if (Inputs().GetNumberOfElements() != 0 || Outputs().GetNumberOfElements() != 0 ||
        Groups().GetNumberOfElements() != 0 || Parts().GetNumberOfElements() != 0)
        return;
    // Reached when all four scopes are empty. A subclass that makes even one element in one of
    // them must therefore build the other three as well.
    Inputs().Initialize(this, kAudioUnitScope_Input, mInitNumInputEls);
    Outputs().Initialize(this, kAudioUnitScope_Output, mInitNumOutputEls);
    Groups().Initialize(this, kAudioUnitScope_Group, mInitNumGroupEls);
    Parts().Initialize(this, kAudioUnitScope_Part, mInitNumPartEls);
}

// Picks the element class by scope. GetInput and GetOutput cast without a check, so an override
// must return an AUInputElement for the input scope and an AUOutputElement for the output scope,
// or classes derived from them.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement)
{
    switch (scope) {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

// ---- life

OSStatus AUBase::Initialize()
{
    return noErr;
}

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement)
{
    return noErr;
}

// Brings the unit into the state in which it may render. A repeated call returns noErr without
// running Initialize again, until DoCleanup has been called.
OSStatus AUBase::DoInitialize()
{
    if (mInitialized)
        return noErr;
    // The subclass goes first: if it refuses, no buffers are allocated and the unit stays
    // uninitialised, so a host can change settings and try again.
    const OSStatus result = Initialize();
    if (result != noErr)
        return result;
    mHasBegunInitializing = true;
    ReallocateBuffers();
    // Set after the buffers exist, because DoRender takes this flag as permission to render.
    mInitialized = true;
    ResetRenderTime();
    return noErr;
}

// Undoes DoInitialize. Cleanup runs while the buffers still exist, and just for a unit that was
// initialised; the rest runs either way, so a second call does not reach the subclass again.
void AUBase::DoCleanup()
{
    if (mInitialized)
        Cleanup();
    for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i)
        GetOutput(i)->DeallocateBuffer();
    for (UInt32 i = 0; i < Inputs().GetNumberOfElements(); ++i)
        GetInput(i)->DeallocateBuffer();
    // From here until the next DoInitialize, a new slice size or format is stored without
    // allocating buffers.
    mBuffersAllocated = false;
    mInitialized = false;
    mHasBegunInitializing = false;
    ResetRenderTime();
}

OSStatus AUBase::DoReset(AudioUnitScope inScope, AudioUnitElement inElement)
{
    // Done for whatever scope and element were asked for, so the next request renders afresh even
    // if it repeats the last sample time.
    ResetRenderTime();
    return Reset(inScope, inElement);
}

void AUBase::ResetRenderTime()
{
    mRenderedOnce = false;
    mLastRenderSampleTime = 0;
}

// ---- properties: the subclass first

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&, Boolean&)
{
    // To the Do methods this code means that the subclass does not handle the property, and they
    // go on to the base's own answer. Other errors from an override go straight back to the host.
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DoGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                   UInt32& outDataSize, Boolean& outWritable)
{
    outDataSize = 0;
    outWritable = false;
    const OSStatus result = GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    if (result != kAudioUnitErr_InvalidProperty)
        return result;
    // The subclass may have written to the outputs before declining, so they are cleared again for
    // the base.
    outDataSize = 0;
    outWritable = false;
    return DispatchGetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

// Finds the size first and then fetches the value. A null outData asks for the size alone.
// Otherwise ioDataSize returns the number of bytes written: asking for 4 bytes of an 8-byte value
// leaves 4, and offering 16 comes back as 8.
OSStatus AUBase::DoGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               void* outData, UInt32& ioDataSize)
{
    UInt32 size = 0;
    Boolean writable = false;
    bool subclassInfo = true;
    OSStatus result = GetPropertyInfo(inID, inScope, inElement, size, writable);
    if (result == kAudioUnitErr_InvalidProperty) {
        subclassInfo = false;
        size = 0;
        result = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    }
    if (result != noErr)
        return result;
    if (outData == nullptr) {
        ioDataSize = size;
        return noErr;
    }
    // A smaller buffer gets the first bytes of the value.
    std::vector<Byte> whole;
    void* target = outData;
    // The getters write the full value without knowing the caller's size, so a scratch buffer
    // takes it. A 40-byte stream format asked for with 8 bytes then fills just those 8, which hold
    // the sample rate.
    if (ioDataSize < size) {
        whole.assign(size, 0);
        target = whole.data();
    }
    result = kAudioUnitErr_InvalidProperty;
    // A subclass that declined the size query is not asked for the value. One that answered it may
    // still decline here; the base then writes its own value into a buffer of the size the
    // subclass gave.
    if (subclassInfo)
        result = GetProperty(inID, inScope, inElement, target);
    if (result == kAudioUnitErr_InvalidProperty)
        result = DispatchGetProperty(inID, inScope, inElement, target);
    if (result != noErr)
        return result;
    if (target != outData)
        std::memcpy(outData, whole.data(), ioDataSize);
    else
        ioDataSize = size;
    return noErr;
}

OSStatus AUBase::DoSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               const void* inData, UInt32 inDataSize)
{
    // Because the subclass's answer stands unless it is kAudioUnitErr_InvalidProperty, an override
    // can refuse a value the base would accept, or take over a property entirely.
    const OSStatus result = SetProperty(inID, inScope, inElement, inData, inDataSize);
    if (result != kAudioUnitErr_InvalidProperty)
        return result;
    return DispatchSetProperty(inID, inScope, inElement, inData, inDataSize);
}

// ---- properties: the base's answers

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize, Boolean& outWritable)
{
    // Besides the size, these cases check the scope or element where the property calls for it.
    // DoGetProperty asks here before it reads, so DispatchGetProperty repeats few of those checks.
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        // The result is dropped; the call is there to put the index through the element lookup
        // before a size is given.
        GetInput(inElement);
        outDataSize = sizeof(AudioUnitConnection);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        GetInput(inElement);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
        // Throws kAudioUnitErr_InvalidScope for the group and part scopes. The global scope stands
        // for output 0, whatever inElement says.
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(Float64);
        outWritable = IsStreamFormatWritable(inScope, inElement);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = IsStreamFormatWritable(inScope, inElement);
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        UInt32 count = 0;
        // With a null list GetParameterList just counts, and the size follows from that count.
        const OSStatus result = GetParameterList(inScope, nullptr, count);
        if (result != noErr)
            return result;
        outDataSize = count * sizeof(AudioUnitParameterID);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        outDataSize = sizeof(AudioUnitParameterInfo);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ElementCount:
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = BusCountWritable(inScope);
        return noErr;
    case kAudioUnitProperty_Latency:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_TailTime:
        // Tested before the scope, so a unit without a tail reports the property as unknown in
        // whatever scope it is asked for.
        if (!SupportsTail())
            return kAudioUnitErr_InvalidProperty;
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(Float64);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // An override must accept a null pointer here and still return its count, which sizes the
        // table. A count of 0 means the unit does not offer this property.
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AUChannelInfo);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_GetUIComponentList: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // The host's buffer is sized from this count, so GetUIComponentDescs must write exactly as
        // many descriptions.
        const int count = GetNumCustomUIComponents();
        if (count <= 0)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = static_cast<UInt32>(count) * sizeof(ComponentDescription);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_FactoryPresets: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        // Probes whether there are presets without asking for the array, so an override of
        // GetPresets must accept a null pointer.
        const OSStatus result = GetPresets(nullptr);
        if (result != noErr)
            return result;
        outDataSize = sizeof(CFArrayRef);
        outWritable = false;
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(HostCallbackInfo);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ElementName:
        // An unnamed element passes here as well; it is the read that then answers
        // kAudioUnitErr_InvalidPropertyValue.
        SafeGetElement(inScope, inElement);
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     void* outData)
{
    // DoGetProperty has already dealt with a null or short buffer. The target may still be a plain
    // byte buffer or host memory of unknown alignment, hence the memcpy from typed locals.
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_MakeConnection: {
        const AudioUnitConnection connection = GetInput(inElement)->GetConnection();
        std::memcpy(outData, &connection, sizeof(connection));
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        // Write-only, as in the platform.
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_SampleRate: {
        const Float64 rate = GetStreamFormat(inScope, inElement).mSampleRate;
        std::memcpy(outData, &rate, sizeof(rate));
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
        const AudioStreamBasicDescription format = GetStreamFormat(inScope, inElement);
        std::memcpy(outData, &format, sizeof(format));
        return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
        // Dropped after the call, since the host learns the count as a byte size through
        // ioDataSize.
        UInt32 count = 0;
        return GetParameterList(inScope, static_cast<AudioUnitParameterID*>(outData), count);
    }
    // For this property the element argument carries a parameter ID, so it is passed to
    // GetParameterInfo in the ID's place.
    case kAudioUnitProperty_ParameterInfo: {
        AudioUnitParameterInfo info;
        // Fields that an override leaves alone reach the host as 0 instead of stray stack
        // contents.
        std::memset(&info, 0, sizeof(info));
        const OSStatus result = GetParameterInfo(inScope, inElement, info);
        if (result == noErr)
            std::memcpy(outData, &info, sizeof(info));
        return result;
    }
    case kAudioUnitProperty_ElementCount: {
        const UInt32 count = GetScope(inScope).GetNumberOfElements();
        std::memcpy(outData, &count, sizeof(count));
        return noErr;
    }
    case kAudioUnitProperty_Latency: {
        const Float64 latency = GetLatency();
        std::memcpy(outData, &latency, sizeof(latency));
        return noErr;
    }
    case kAudioUnitProperty_TailTime: {
        const Float64 tail = GetTailTime();
        std::memcpy(outData, &tail, sizeof(tail));
        return noErr;
    }
    case kAudioUnitProperty_SupportedNumChannels: {
        // Will point at the subclass's own table, which is copied out and not freed here.
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        if (count == 0 || table == nullptr)
            return kAudioUnitErr_InvalidProperty;
        std::memcpy(outData, table, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        const UInt32 frames = mMaxFramesPerSlice;
        std::memcpy(outData, &frames, sizeof(frames));
        return noErr;
    }
    case kAudioUnitProperty_GetUIComponentList:
        GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
        return noErr;
    case kAudioUnitProperty_FactoryPresets:
        return GetPresets(static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_HostCallbacks:
        std::memcpy(outData, &mHostCallbackInfo, sizeof(mHostCallbackInfo));
        return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
        // The caller releases the name it gets.
        AUPreset preset = mCurrentPreset;
        if (preset.presetName != nullptr)
            CFRetain(preset.presetName);
        std::memcpy(outData, &preset, sizeof(preset));
        return noErr;
    }
    case kAudioUnitProperty_ElementName: {
        AUElement* element = SafeGetElement(inScope, inElement);
        if (!element->HasName())
            return kAudioUnitErr_InvalidPropertyValue;
        CFStringRef name = element->GetName();
        // The host receives a reference of its own and must release it; the element's reference is
        // untouched.
        CFRetain(name);
        std::memcpy(outData, &name, sizeof(name));
        return noErr;
    }
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData, UInt32 inDataSize)
{
    // The writable cases check or limit the size before copying the value into an aligned local.
    // Known properties that cannot be set answer kAudioUnitErr_PropertyNotWritable, so a host can
    // tell them from unknown ones.
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr || inDataSize < sizeof(CFPropertyListRef))
            return kAudioUnitErr_InvalidPropertyValue;
        CFPropertyListRef state;
        std::memcpy(&state, inData, sizeof(state));
        return RestoreState(state);
    }
    case kAudioUnitProperty_MakeConnection: {
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr || inDataSize < sizeof(AudioUnitConnection))
            return kAudioUnitErr_InvalidPropertyValue;
        AudioUnitConnection connection;
        std::memcpy(&connection, inData, sizeof(connection));
        // The connection names its input; the element must match it.
        if (connection.destInputNumber != inElement)
            return kAudioUnitErr_InvalidElement;
        return SetConnection(connection);
    }
    case kAudioUnitProperty_SetRenderCallback: {
        if (inScope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr || inDataSize < sizeof(AURenderCallbackStruct))
            return kAudioUnitErr_InvalidPropertyValue;
        AURenderCallbackStruct callback;
        std::memcpy(&callback, inData, sizeof(callback));
        GetInput(inElement)->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
        PropertyChanged(kAudioUnitProperty_SetRenderCallback, inScope, inElement);
        return noErr;
    }
    case kAudioUnitProperty_SampleRate: {
        if (inData == nullptr || inDataSize != sizeof(Float64))
            return kAudioUnitErr_InvalidPropertyValue;
        GetIOElement(inScope, inElement);
        Float64 rate;
        std::memcpy(&rate, inData, sizeof(rate));
        // A copy, not the reference GetStreamFormat returns: the element's own format is
        // overwritten during the change, and this must still hold the old one.
        const CAStreamBasicDescription current = GetStreamFormat(inScope, inElement);
        // Comes before the writable test, so setting 48000 on an initialised unit that already
        // runs at 48000 succeeds.
        if (rate == current.mSampleRate)
            return noErr;
        // The rate is wrapped in a full format, so ValidFormat and ChangeStreamFormat treat it
        // just as they treat a new stream format.
        CAStreamBasicDescription format = current;
        format.mSampleRate = rate;
        if (!ValidFormat(inScope, inElement, format))
            return kAudioUnitErr_FormatNotSupported;
        if (!IsStreamFormatWritable(inScope, inElement))
            return kAudioUnitErr_PropertyNotWritable;
        return ChangeStreamFormat(inScope, inElement, current, format);
    }
    case kAudioUnitProperty_StreamFormat: {
        if (inData == nullptr || inDataSize != sizeof(AudioStreamBasicDescription))
            return kAudioUnitErr_InvalidPropertyValue;
        GetIOElement(inScope, inElement);
        AudioStreamBasicDescription raw;
        std::memcpy(&raw, inData, sizeof(raw));
        const CAStreamBasicDescription format(raw);
        // Validity is tested first, so an unsupported format is reported as such even while the
        // format is locked.
        if (!ValidFormat(inScope, inElement, format))
            return kAudioUnitErr_FormatNotSupported;
        const CAStreamBasicDescription current = GetStreamFormat(inScope, inElement);
        // Wildcards are off because a 0 field must not pass as a match; a format that differs just
        // there would otherwise be reported as set without being stored.
        if (current.IsEqual(format, false))
            return noErr;
        if (!IsStreamFormatWritable(inScope, inElement))
            return kAudioUnitErr_PropertyNotWritable;
        return ChangeStreamFormat(inScope, inElement, current, format);
    }
    case kAudioUnitProperty_ElementCount: {
        if (inData == nullptr || inDataSize != sizeof(UInt32))
            return kAudioUnitErr_InvalidPropertyValue;
        AUScope& scope = GetScope(inScope);
        if (!BusCountWritable(inScope))
            return kAudioUnitErr_PropertyNotWritable;
        // DoInitialize allocates buffers for the elements that exist at that moment, so their
        // number stays fixed until DoCleanup.
        if (IsInitialized())
            return kAudioUnitErr_Initialized;
        UInt32 count;
        std::memcpy(&count, inData, sizeof(count));
        scope.SetNumberOfElements(count);
        PropertyChanged(kAudioUnitProperty_ElementCount, inScope, 0);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr || inDataSize != sizeof(UInt32))
            return kAudioUnitErr_InvalidPropertyValue;
        UInt32 frames;
        std::memcpy(&frames, inData, sizeof(frames));
        SetMaxFramesPerSlice(frames);
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr && inDataSize > 0)
            return kAudioUnitErr_InvalidPropertyValue;
        // A host may hand a shorter, older record: the rest stays empty.
        HostCallbackInfo info;
        std::memset(&info, 0, sizeof(info));
        // Takes at most the size of the local record, so a longer one from a host is cut off
        // instead of running past it.
        std::memcpy(&info, inData, std::min<UInt32>(inDataSize, sizeof(info)));
        mHostCallbackInfo = info;
        PropertyChanged(kAudioUnitProperty_HostCallbacks, inScope, 0);
        return noErr;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
        if (inScope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (inData == nullptr || inDataSize < sizeof(AUPreset))
            return kAudioUnitErr_InvalidPropertyValue;
        AUPreset preset;
        std::memcpy(&preset, inData, sizeof(preset));
        // The factory preset is applied before anything is stored, so a refusal leaves
        // mCurrentPreset as it was. A negative number skips this step and changes just the stored
        // number and name.
        if (preset.presetNumber >= 0) {
            const OSStatus result = NewFactoryPresetSet(preset);
            if (result != noErr)
                return result;
        }
        // Retain comes before release because the host may pass the very string already held here;
        // releasing it first could free it while it is still needed.
        if (preset.presetName != nullptr)
            CFRetain(preset.presetName);
        if (mCurrentPreset.presetName != nullptr)
            CFRelease(mCurrentPreset.presetName);
        mCurrentPreset = preset;
        // Both IDs name the same value, so listeners on either are told, whichever one was set.
        PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
        PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        return noErr;
    }
    case kAudioUnitProperty_ElementName: {
        if (inData == nullptr || inDataSize != sizeof(CFStringRef))
            return kAudioUnitErr_InvalidPropertyValue;
        AUElement* element = SafeGetElement(inScope, inElement);
        CFStringRef name;
        std::memcpy(&name, inData, sizeof(name));
        element->SetName(name);
        PropertyChanged(kAudioUnitProperty_ElementName, inScope, inElement);
        return noErr;
    }
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_GetUIComponentList:
    case kAudioUnitProperty_FactoryPresets:
        return kAudioUnitErr_PropertyNotWritable;
    case kAudioUnitProperty_TailTime:
        // Matches DispatchGetPropertyInfo, which also hides the property from a unit without a
        // tail.
        return SupportsTail() ? kAudioUnitErr_PropertyNotWritable : kAudioUnitErr_InvalidProperty;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// ---- property listeners

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                     void* inProcRefCon)
{
    // PropertyChanged calls the stored procs without testing them, so a null one must be kept out
    // of the list.
    if (inProc == nullptr)
        return paramErr;
    // Duplicates are not filtered: a listener added twice is called twice for a change, and one
    // matching removal drops both entries.
    mPropertyListeners.push_back(PropertyListener{inID, inProc, inProcRefCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                        void* inProcRefCon, bool refConSpecified)
{
    mPropertyListeners.erase(std::remove_if(mPropertyListeners.begin(), mPropertyListeners.end(),
                                            [&](const PropertyListener& listener) {
                                                return listener.propertyID == inID && listener.proc == inProc &&
                                                       (!refConSpecified || listener.refCon == inProcRefCon);
                                            }),
                             mPropertyListeners.end());
    // Finding no matching entry is not an error.
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement)
{
    // A listener may remove itself: walk a copy.
    const std::vector<PropertyListener> listeners = mPropertyListeners;
    // Because of the copy, a listener that an earlier one removes during this walk is still called
    // for this change, and one added during it is not.
    for (const PropertyListener& listener : listeners)
        if (listener.propertyID == inID)
            listener.proc(listener.refCon, GetComponentInstance(), inID, inScope, inElement);
}

// ---- parameters

OSStatus AUBase::GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                  UInt32& outNumParameters)
{
    // Gives one list for the scope, taken from the element with the most parameters; the strict
    // comparison lets the first win a tie. With elements holding 2, 5 and 5 parameters, the second
    // element's 5 IDs are returned. An empty scope gives a count of 0 and noErr.
    AUScope& scope = GetScope(inScope);
    AUElement* richest = nullptr;
    UInt32 most = 0;
    for (UInt32 i = 0; i < scope.GetNumberOfElements(); ++i) {
        AUElement* element = scope.GetElement(i);
        if (element->GetNumberOfParameters() > most) {
            most = element->GetNumberOfParameters();
            richest = element;
        }
    }
    // The list's length is not known here, so the caller must first have asked for the count with
    // a null pointer.
    if (outParameterList != nullptr && richest != nullptr)
        richest->GetParameterList(outParameterList);
    outNumParameters = most;
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    // A unit with parameters has to override this: the elements hold the values, but nothing in
    // the base describes them.
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue& outValue)
{
    outValue = SafeGetElement(inScope, inElement)->GetParameter(inID);
    return noErr;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                              AudioUnitParameterValue inValue, UInt32)
{
    // Passed to the element at once. The unnamed last argument is not used, so a subclass that
    // wants to time a change within a slice must override this.
    SafeGetElement(inScope, inElement)->SetParameter(inID, inValue);
    return noErr;
}

// ---- rendering

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32)
{
    // An override fills the buffers of all output buses in one call, because DoRender does not
    // call it again for further buses at the same sample time.
    return noErr;
}

bool AUBase::NeedsToRender(const AudioTimeStamp& inTimeStamp) const
{
    // Sample time 0 is a valid first time, so the last time alone is not enough: without
    // mRenderedOnce, a first render at 0 would match the initial 0 and be skipped.
    return !mRenderedOnce || inTimeStamp.mSampleTime != mLastRenderSampleTime;
}

// Serves one bus for one slice. The first request at a new sample time runs Render for the whole
// unit, and requests for other buses at that time get what it left behind. With two buses, bus 0
// at time 512 renders, and bus 1 at 512 is handed its finished buffers.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                          UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData)
{
    if (!IsInitialized())
        return kAudioUnitErr_Uninitialized;
    // A slice of exactly mMaxFramesPerSlice frames is still accepted.
    if (inNumberFrames > mMaxFramesPerSlice)
        return kAudioUnitErr_TooManyFramesToProcess;
    AUOutputElement* output = GetOutput(inBusNumber);
    // Non-interleaved stereo needs two buffers and interleaved stereo one; SetBufferList and the
    // loop below pair buffers by index.
    if (ioData.mNumberBuffers != output->GetStreamFormat().NumberChannelStreams())
        return paramErr;

    // The host's buffers, or NULL data pointers when it wants the unit's.
    const bool hostBuffers = ioData.mBuffers[0].mData != nullptr;
    OSStatus result = noErr;
    if (NeedsToRender(inTimeStamp)) {
        // Lends the host's memory to this bus, so Render can write straight into it without a copy
        // afterwards. The other buses keep their own buffers.
        if (hostBuffers)
            output->SetBufferList(ioData);
        try {
            result = Render(ioActionFlags, inTimeStamp, inNumberFrames);
        } catch (...) {
            // The loan has to end on this path too, or the bus would go on pointing at host memory
            // after the call. The render time is not recorded, so the same time stamp can be tried
            // again.
            output->ReleaseBufferList();
            throw;
        }
        output->ReleaseBufferList();
        mRenderedOnce = true;
        mLastRenderSampleTime = inTimeStamp.mSampleTime;
        // With host buffers the samples are already in place. Going on from here means the host
        // passed null pointers and still needs the unit's.
        if (result != noErr || hostBuffers)
            return result;
    }
    // Another bus of a time stamp already rendered (or a host asking for
    // the unit's buffers): hand out what the render left in the bus.
    const AudioBufferList& rendered = output->GetBufferList();
    for (UInt32 i = 0; i < ioData.mNumberBuffers && i < rendered.mNumberBuffers; ++i) {
        AudioBuffer& target = ioData.mBuffers[i];
        const AudioBuffer& source = rendered.mBuffers[i];
        if (!hostBuffers) {
            // Copies the AudioBuffer record, not the samples: the host gets pointers into memory
            // that still belongs to the unit and must not free it.
            target = source;
        } else if (source.mData != nullptr && source.mData != target.mData) {
            // The smaller size decides: 2048 rendered bytes offered to a 1024-byte host buffer
            // copy 1024. Equal pointers were ruled out above, as the samples are then in place
            // already.
            std::memcpy(target.mData, source.mData, std::min(source.mDataByteSize, target.mDataByteSize));
        }
    }
    return result;
}

void AUBase::ReallocateBuffers()
{
    // Also runs when the slice size changes, so AllocateBuffer must cope with elements that
    // already have a buffer.
    for (UInt32 i = 0; i < Outputs().GetNumberOfElements(); ++i)
        GetOutput(i)->AllocateBuffer();
    for (UInt32 i = 0; i < Inputs().GetNumberOfElements(); ++i)
        GetInput(i)->AllocateBuffer();
    mBuffersAllocated = true;
}

void AUBase::SetMaxFramesPerSlice(UInt32 nFrames)
{
    // Stored before reallocating, so the elements can size their buffers by the new value. On a
    // unit without buffers the value is just kept for DoInitialize.
    mMaxFramesPerSlice = nFrames;
    if (mBuffersAllocated)
        ReallocateBuffers();
    PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
}

// ---- formats and buses

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const CAStreamBasicDescription&, const CAStreamBasicDescription& inNewFormat)
{
    AUIOElement* element = inScope == kAudioUnitScope_Global ? Outputs().GetIOElement(0)
                                                              : GetIOElement(inScope, inElement);
    // If the element refuses, its buffer is not reallocated and no listener is called.
    const OSStatus result = element->SetStreamFormat(inNewFormat);
    if (result != noErr)
        return result;
    // The buffers follow the new channel count.
    if (mBuffersAllocated)
        element->AllocateBuffer();
    // The sample rate is part of the format, so listeners on either property are told, even when
    // just one of the two changed.
    PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
    PropertyChanged(kAudioUnitProperty_SampleRate, inScope, inElement);
    return noErr;
}

// Accepts packed, native-endian, non-interleaved 32-bit float. Each channel has its own buffer, so
// bytes per frame is 4 for stereo too, not 8. The flags must equal 41, that is 1 + 8 + 32; one
// more bit fails. The sample rate is not examined.
bool AUBase::FormatIsCanonical(const CAStreamBasicDescription& format)
{
    return format.mFormatID == kAudioFormatLinearPCM && format.mFormatFlags == kCanonicalFlags &&
           format.mBytesPerPacket == sizeof(Float32) && format.mFramesPerPacket == 1 &&
           format.mBytesPerFrame == sizeof(Float32) && format.mBitsPerChannel == 32 &&
           format.mChannelsPerFrame > 0;
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const CAStreamBasicDescription& inNewFormat)
{
    return FormatIsCanonical(inNewFormat);
}

UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo != nullptr)
        *outInfo = nullptr;
    // Makes the base report kAudioUnitProperty_SupportedNumChannels as unknown; a subclass with
    // fixed channel combinations returns its table and count.
    return 0;
}

bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}

bool AUBase::BusCountWritable(AudioUnitScope)
{
    // To let a host change a bus count, a subclass must return true for that scope; the setter
    // still refuses while the unit is initialised.
    return false;
}

OSStatus AUBase::SetConnection(const AudioUnitConnection& inConnection)
{
    AUInputElement* input = GetInput(inConnection.destInputNumber);
    if (inConnection.sourceAudioUnit != nullptr) {
        // The input takes the source's output format.
        AudioStreamBasicDescription sourceFormat;
        UInt32 size = sizeof(sourceFormat);
        OSStatus result = AudioUnitGetProperty(inConnection.sourceAudioUnit, kAudioUnitProperty_StreamFormat,
                                               kAudioUnitScope_Output, inConnection.sourceOutputNumber, &sourceFormat,
                                               &size);
        if (result != noErr)
            return result;
        // Goes to the base's setter directly, past the subclass's SetProperty, but ValidFormat and
        // the writable test still apply. An input that already has a connection has a locked
        // format, so a new source passes there just when its format equals the present one.
        result = DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                     inConnection.destInputNumber, &sourceFormat, sizeof(sourceFormat));
        if (result != noErr)
            return result;
    }
    // Reached once the format has been accepted, so a failure above keeps the former connection. A
    // null source skips the format step and is stored as given.
    input->SetConnection(inConnection);
    PropertyChanged(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, inConnection.destInputNumber);
    return noErr;
}

// Returns a reference into the element, whose contents change with the next format change, so
// callers that need the old value must copy it. The group and part scopes have no stream format
// and throw.
const CAStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement)
{
    switch (inScope) {
    case kAudioUnitScope_Input:
        return Inputs().GetIOElement(inElement)->GetStreamFormat();
    case kAudioUnitScope_Output:
        return Outputs().GetIOElement(inElement)->GetStreamFormat();
    case kAudioUnitScope_Global:
        return Outputs().GetIOElement(0)->GetStreamFormat();
    default:
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    }
}

bool AUBase::IsStreamFormatWritable(AudioUnitScope scope, AudioUnitElement element)
{
    switch (scope) {
    case kAudioUnitScope_Input:
        // A connected input takes its format from the source, so this is refused before the
        // subclass's StreamFormatWritable is asked.
        if (GetInput(element)->HasConnection())
            return false;
        return StreamFormatWritable(scope, element);
    case kAudioUnitScope_Output:
        return StreamFormatWritable(scope, element);
    case kAudioUnitScope_Global:
        return StreamFormatWritable(kAudioUnitScope_Output, 0);
    default:
        return false;
    }
}

// ---- latency, tail

Float64 AUBase::GetLatency()
{
    return 0.0;
}

Float64 AUBase::GetTailTime()
{
    return 0.0;
}

bool AUBase::SupportsTail()
{
    // A subclass that overrides GetTailTime must return true here as well, or hosts are told that
    // the property does not exist.
    return false;
}

// ---- state and presets

OSStatus AUBase::SaveState(CFPropertyListRef* outData)
{
    // Leaves a defined null for a caller that looks at the result despite the error.
    if (outData != nullptr)
        *outData = nullptr;
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::RestoreState(CFPropertyListRef)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetPresets(CFArrayRef* outData) const
{
    if (outData != nullptr)
        *outData = nullptr;
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&)
{
    // A subclass that offers factory presets applies the chosen one here; after noErr the setter
    // stores its number and name.
    return kAudioUnitErr_InvalidPropertyValue;
}

// ---- views

int AUBase::GetNumCustomUIComponents()
{
    return 0;
}

void AUBase::GetUIComponentDescs(ComponentDescription*) {}

// ---- scopes and elements

AUScope& AUBase::GetScope(AudioUnitScope inScope)
{
    // The scope comes from the host and is used as an array index, so it is bounded first. The
    // method returns a reference and has no status to give, so it throws one.
    if (inScope >= kNumScopes)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    return mScopes[inScope];
}

AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).GetElement(inElement);
}

AUElement* AUBase::SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).SafeGetElement(inElement);
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    if (inScope == kAudioUnitScope_Global)
        return Outputs().GetIOElement(0);
    // CreateElement makes plain AUElement objects for the other scopes, and those have no stream
    // format to work with.
    if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    return GetScope(inScope).GetIOElement(inElement);
}

AUInputElement* AUBase::GetInput(AudioUnitElement inElement)
{
    return static_cast<AUInputElement*>(Inputs().SafeGetElement(inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement)
{
    return static_cast<AUOutputElement*>(Outputs().SafeGetElement(inElement));
}

// ---- the host's musical time

OSStatus AUBase::CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo)
{
    // Each proc is tested on its own, because a host may set just some of them or hand over a
    // record that ends before the later ones.
    if (mHostCallbackInfo.beatAndTempoProc == nullptr)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbackInfo.beatAndTempoProc(mHostCallbackInfo.hostUserData, outCurrentBeat, outCurrentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat, Float32* outTimeSig_Numerator,
                                             UInt32* outTimeSig_Denominator, Float64* outCurrentMeasureDownBeat)
{
    if (mHostCallbackInfo.musicalTimeLocationProc == nullptr)
        return kAudioUnitErr_CannotDoInCurrentContext;
    return mHostCallbackInfo.musicalTimeLocationProc(mHostCallbackInfo.hostUserData, outDeltaSampleOffsetToNextBeat,
                                                     outTimeSig_Numerator, outTimeSig_Denominator,
                                                     outCurrentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                        Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                        Float64* outCycleStartBeat, Float64* outCycleEndBeat)
{
    if (mHostCallbackInfo.transportStateProc == nullptr)
        return kAudioUnitErr_CannotDoInCurrentContext;
    // hostUserData goes back as the host supplied it, so its proc can find its own state.
    return mHostCallbackInfo.transportStateProc(mHostCallbackInfo.hostUserData, outIsPlaying,
                                                outTransportStateChanged, outCurrentSampleInTimeLine, outIsCycling,
                                                outCycleStartBeat, outCycleEndBeat);
}

// ---- component dispatch

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This)
{
    if (params == nullptr || This == nullptr)
        return paramErr;
    // The lookup methods report a bad scope by throwing an OSStatus; CatchStatus wraps the whole
    // switch so that this can become the call's result.
    return AudioUnitStandIn::CatchStatus([&]() -> OSStatus {
        OSStatus result = noErr;
        switch (params->what) {
        case kAudioUnitInitializeSelect:
            result = This->DoInitialize();
            break;
        case kAudioUnitUninitializeSelect:
            This->DoCleanup();
            break;
        case kAudioUnitGetPropertyInfoSelect: {
            // The block holds the last argument first, so of five arguments the first lies in
            // params[4]. Each read therefore names the argument count along with the index, and a
            // wrong count picks the wrong argument.
            const auto id = ReadParameter<AudioUnitPropertyID>(params, 0, 5);
            const auto scope = ReadParameter<AudioUnitScope>(params, 1, 5);
            const auto element = ReadParameter<AudioUnitElement>(params, 2, 5);
            UInt32* outSize = ReadParameter<UInt32*>(params, 3, 5);
            Boolean* outWritable = ReadParameter<Boolean*>(params, 4, 5);
            UInt32 size = 0;
            Boolean writable = false;
            result = This->DoGetPropertyInfo(id, scope, element, size, writable);
            // Written on success alone, and either pointer may be null when the host wants just
            // one answer.
            if (result == noErr) {
                if (outSize != nullptr)
                    *outSize = size;
                if (outWritable != nullptr)
                    *outWritable = writable;
            }
            break;
        }
        case kAudioUnitGetPropertySelect: {
            const auto id = ReadParameter<AudioUnitPropertyID>(params, 0, 5);
            const auto scope = ReadParameter<AudioUnitScope>(params, 1, 5);
            const auto element = ReadParameter<AudioUnitElement>(params, 2, 5);
            void* outData = ReadParameter<void*>(params, 3, 5);
            UInt32* ioSize = ReadParameter<UInt32*>(params, 4, 5);
            // The size is read as well as written, so it is required, while a null outData is a
            // valid request for the size.
            if (ioSize == nullptr) {
                result = paramErr;
                break;
            }
            result = This->DoGetProperty(id, scope, element, outData, *ioSize);
            break;
        }
        case kAudioUnitSetPropertySelect: {
            const auto id = ReadParameter<AudioUnitPropertyID>(params, 0, 5);
            const auto scope = ReadParameter<AudioUnitScope>(params, 1, 5);
            const auto element = ReadParameter<AudioUnitElement>(params, 2, 5);
            const void* inData = ReadParameter<const void*>(params, 3, 5);
            const auto size = ReadParameter<UInt32>(params, 4, 5);
            result = This->DoSetProperty(id, scope, element, inData, size);
            break;
        }
        case kAudioUnitAddPropertyListenerSelect:
            result = This->AddPropertyListener(ReadParameter<AudioUnitPropertyID>(params, 0, 3),
                                               ReadParameter<AudioUnitPropertyListenerProc>(params, 1, 3),
                                               ReadParameter<void*>(params, 2, 3));
            break;
        case kAudioUnitRemovePropertyListenerSelect:
            // This form carries no refCon, so entries with the same ID and proc go whatever their
            // refCon; the next selector removes just those whose refCon matches too.
            result = This->RemovePropertyListener(ReadParameter<AudioUnitPropertyID>(params, 0, 2),
                                                  ReadParameter<AudioUnitPropertyListenerProc>(params, 1, 2), nullptr,
                                                  false);
            break;
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            result = This->RemovePropertyListener(ReadParameter<AudioUnitPropertyID>(params, 0, 3),
                                                  ReadParameter<AudioUnitPropertyListenerProc>(params, 1, 3),
                                                  ReadParameter<void*>(params, 2, 3), true);
            break;
        case kAudioUnitGetParameterSelect: {
            AudioUnitParameterValue* outValue = ReadParameter<AudioUnitParameterValue*>(params, 3, 4);
            if (outValue == nullptr) {
                result = paramErr;
                break;
            }
            result = This->GetParameter(ReadParameter<AudioUnitParameterID>(params, 0, 4),
                                        ReadParameter<AudioUnitScope>(params, 1, 4),
                                        ReadParameter<AudioUnitElement>(params, 2, 4), *outValue);
            break;
        }
        case kAudioUnitSetParameterSelect:
            result = This->SetParameter(ReadParameter<AudioUnitParameterID>(params, 0, 5),
                                        ReadParameter<AudioUnitScope>(params, 1, 5),
                                        ReadParameter<AudioUnitElement>(params, 2, 5),
                                        ReadParameter<AudioUnitParameterValue>(params, 3, 5),
                                        ReadParameter<UInt32>(params, 4, 5));
            break;
        case kAudioUnitResetSelect:
            result = This->DoReset(ReadParameter<AudioUnitScope>(params, 0, 2),
                                   ReadParameter<AudioUnitElement>(params, 1, 2));
            break;
        case kAudioUnitRenderSelect: {
            AudioUnitRenderActionFlags* flags = ReadParameter<AudioUnitRenderActionFlags*>(params, 0, 5);
            const AudioTimeStamp* timeStamp = ReadParameter<const AudioTimeStamp*>(params, 1, 5);
            const auto bus = ReadParameter<UInt32>(params, 2, 5);
            const auto frames = ReadParameter<UInt32>(params, 3, 5);
            AudioBufferList* ioData = ReadParameter<AudioBufferList*>(params, 4, 5);
            if (timeStamp == nullptr || ioData == nullptr) {
                result = paramErr;
                break;
            }
            // Stands in when the host passes no flags. Otherwise Render works on the host's own
            // variable, so changes it makes to the flags are visible there.
            AudioUnitRenderActionFlags localFlags = 0;
            result = This->DoRender(flags != nullptr ? *flags : localFlags, *timeStamp, bus, frames, *ioData);
            break;
        }
        default:
            // Handles close and version. Close deletes This, so nothing after this call may use
            // the object.
            result = ComponentBase::ComponentEntryDispatch(params, This);
            break;
        }
        return result;
    });
}
