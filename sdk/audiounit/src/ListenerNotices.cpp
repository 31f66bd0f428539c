// AudioToolbox's parameter and event listener services as recorders: the
// notices are kept, in call order, for tests to read.

#include <AudioToolbox/AudioUnitUtilities.h>

#include <mutex>

#include "AudioUnitStandIn.h"

namespace AudioUnitStandIn {

namespace {

std::mutex& NoticeMutex()
{
    // A function-local static is built on first use, so a notice can be recorded even during the
    // static initialisation of another source file.
    static std::mutex s_mutex;
    return s_mutex;
}

// Callers hold NoticeMutex while they use the returned reference; this function takes no lock
// itself.
std::vector<ListenerNotice>& Notices()
{
    static std::vector<ListenerNotice> s_notices;
    return s_notices;
}

void Record(const ListenerNotice& notice)
{
    std::lock_guard<std::mutex> lock(NoticeMutex());
    Notices().push_back(notice);
}

ListenerNotice NoticeOf(NoticeKind kind, AudioUnit unit, UInt32 id, AudioUnitScope scope, AudioUnitElement element,
                        const void* listener, const void* object)
{
    ListenerNotice notice{};
    notice.kind = kind;
    // The default for both parameter kinds. AUEventListenerNotify overwrites it with the event's
    // own type.
    notice.eventType = kAudioUnitEvent_ParameterValueChange;
    notice.unit = unit;
    notice.parameterOrProperty = id;
    notice.scope = scope;
    notice.element = element;
    notice.sendingListener = listener;
    notice.sendingObject = object;
    return notice;
}

ListenerNotice NoticeOf(NoticeKind kind, const AudioUnitParameter& parameter, const void* listener, const void* object)
{
    return NoticeOf(kind, parameter.mAudioUnit, parameter.mParameterID, parameter.mScope, parameter.mElement, listener,
                    object);
}

}  // namespace

std::vector<ListenerNotice> RecordedNotices()
{
    std::lock_guard<std::mutex> lock(NoticeMutex());
    // The copy is made while the lock is held, so the caller can walk it while other threads go on
    // recording.
    return Notices();
}

void ClearRecordedNotices()
{
    std::lock_guard<std::mutex> lock(NoticeMutex());
    Notices().clear();
}

}  // namespace AudioUnitStandIn

using AudioUnitStandIn::ListenerNotice;
using AudioUnitStandIn::NoticeKind;

OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames)
{
    if (inParameter == nullptr)
        return paramErr;
    ListenerNotice notice =
        AudioUnitStandIn::NoticeOf(NoticeKind::ParameterSet, *inParameter, inSendingListener, inSendingObject);
    notice.value = inValue;
    notice.bufferOffset = inBufferOffsetInFrames;
    // The unit is called before anything is recorded and without the lock held. A notice that the
    // unit raises from inside its set-parameter work can therefore be recorded without deadlock,
    // and it lands ahead of this one in the list.
    notice.setResult = AudioUnitSetParameter(inParameter->mAudioUnit, inParameter->mParameterID, inParameter->mScope,
                                             inParameter->mElement, inValue, inBufferOffsetInFrames);
    AudioUnitStandIn::Record(notice);
    // The unit's answer goes to the caller as well as into the notice, so a refused set is still
    // recorded.
    return notice.setResult;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter)
{
    if (inParameter == nullptr)
        return paramErr;
    // Value, buffer offset and set result stay zero, as NoticeOf starts from a zeroed notice; the
    // unit itself is not called.
    AudioUnitStandIn::Record(
        AudioUnitStandIn::NoticeOf(NoticeKind::ParameterNotify, *inParameter, inSendingListener, inSendingObject));
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject, const AudioUnitEvent* inEvent)
{
    if (inEvent == nullptr)
        return paramErr;
    // mArgument is a union whose valid member depends on the event type. The property member is
    // read only for kAudioUnitEvent_PropertyChange; other types, such as a value change or a
    // gesture, carry a parameter.
    const AudioUnitProperty& property = inEvent->mArgument.mProperty;
    ListenerNotice notice =
        inEvent->mEventType == kAudioUnitEvent_PropertyChange
            ? AudioUnitStandIn::NoticeOf(NoticeKind::Event, property.mAudioUnit, property.mPropertyID, property.mScope,
                                         property.mElement, inSendingListener, inSendingObject)
            : AudioUnitStandIn::NoticeOf(NoticeKind::Event, inEvent->mArgument.mParameter, inSendingListener,
                                         inSendingObject);
    // Needed for both branches, because NoticeOf has filled in the value-change type even for a
    // property event.
    notice.eventType = inEvent->mEventType;
    AudioUnitStandIn::Record(notice);
    return noErr;
}
