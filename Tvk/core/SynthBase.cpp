/*
 * Provides the common ground of a VST instrument: neutral answers to the host's calls, the folder
 * and name lookups, and a gate for calls going back to the host. Such a call is made at once only
 * from a thread that is neither inside a processing block nor one of the library's timer threads.
 * Otherwise it is recorded, and MakeRecordedHostCalls must later run on a permitted thread to
 * deliver it. A ProcessingCall object marks the current thread for as long as a block lasts, and
 * the gate relies on that mark. Host calls that reach the editor for opening, closing, idling,
 * suspending or resuming run under the UI lock.
 */
#include "core/SynthBase.h"

#include "core/SynthEditorBase.h"
#include "core/SynthInfo.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"
#include "application/VMouse.h"
#include "application/VFont.h"
#include "application/VText.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VException.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VThread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

V_DEFINE_CLASS(SynthBase, IComponent)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SynthBase)

namespace {

VString WithResources(VString path)
{
    path.AppendPathComponent("Resources");
    return path;
}

} // namespace

// A null pClass means this class's own record.
SynthBase::SynthBase(audioMasterCallback host, VstInt32 numPrograms, VstInt32 numParams, VClass* pClass)
    : AudioEffectX(host, numPrograms, numParams), IComponent(pClass != nullptr ? pClass : TheClass(), false, -1)
{
    // Relaxed stores are enough, because no other thread works with the object during
    // construction.
    for (std::atomic<float>& value : m_recordedValues)
        value.store(0.0f, std::memory_order_relaxed);
    // Runs before any subclass exists: always the default base folder.
    VImage::SetDefaultImageResourcePath(WithResources(SynthBase::GetBasePath()).Buffer());
}

SynthBase::~SynthBase()
{
    VLog::StartLoggingContext("~SynthBase");
    try {
        // Done first, so that nothing later in the teardown finds an editor through getEditor.
        setEditor(nullptr);
        // The last instrument after the product description went: the
        // process-wide pools go with it.
        if (ISynthInfo::Get() == nullptr && Class() != nullptr && Class()->LiveCount() <= 1) {
            // This object still counts as live here, so a count of 1 means that no other
            // instrument is left to use the pools.
            VApplication::VText::ReleaseAllRecycledTexts();
            VFileInfo::ReleaseAllRecycledFileInfos();
            VString::ReleaseAllRecycledStrings();
            VObjectArray::ReleaseRecycledArrays();
            VApplication::VMouseCursor::ReleaseSystemCursors();
            VApplication::VFontManager::UninitializeClass();
            VFileManager::DeleteDefaultManager();
        }
    } catch (VException& exception) {
        // Reported and not thrown on: an exception leaving a destructor would end the process.
        VException copy(exception);
        copy.AppendStackTrace("~SynthBase", -1);
        VExceptionManager::ReportException(copy);
    } catch (...) {
        VException report(4, this, "~SynthBase", -1);
        VExceptionManager::ReportException(report);
    }
    // Also reached after either handler, so the context opened at the top is closed again.
    VLog::EndLoggingContext();
}

namespace {

SynthEditorBase* ShellEditor(AEffEditor* editor)
{
    // Gives null both for no editor and for an editor of another type, so callers need only one
    // test.
    return dynamic_cast<SynthEditorBase*>(editor);
}

} // namespace

// Hosts call suspend and resume on any thread of theirs, while a pass may
// be painting the indicators: the editor is reached only under the UI lock.
float SynthBase::LevelToValue(float level)
{
    // Compared as a double, since 1e-50 would round to zero as a float. The smallest positive
    // float is about 1.4e-45, so every positive level passes, while zero, negative levels and NaN
    // return 0.
    static constexpr double MappedLimit = 1e-50;
    // Written so that NaN fails the comparison and reads as silence.
    if (!(static_cast<double>(level) > MappedLimit))
        return 0.0f;
    const float dB = 20.0f * std::log10(level);
    if (!(dB > -1000.0f))
        return 0.0f;
    // A level of 1.0 is 0 dB and gives 0.8; a level of 0.1 is -20 dB and gives about 0.38. About
    // +6 dB gives 1.0, and louder levels go beyond 1 because nothing is clamped here.
    return static_cast<float>(0.8 * std::exp(static_cast<double>(dB) * 0.03719083333333333));
}

void SynthBase::suspend()
{
    // Stored before the editor is looked at, so the flag is right for an instrument without one
    // too.
    m_bAudioRunning.store(false, std::memory_order_relaxed);
    // Spares the lock when there is no editor. The pointer is read again under the lock, since the
    // editor may go while this thread waits.
    if (getEditor() == nullptr)
        return;
    VCtrl::CUILockScope lock;
    if (SynthEditorBase* shell = ShellEditor(getEditor()))
        shell->AudioStreamStopped();
}

void SynthBase::resume()
{
    // Mirrors suspend: the flag comes first, then the editor hears of it under the lock.
    m_bAudioRunning.store(true, std::memory_order_relaxed);
    if (getEditor() == nullptr)
        return;
    VCtrl::CUILockScope lock;
    if (SynthEditorBase* shell = ShellEditor(getEditor()))
        shell->AudioStreamStarted();
}

VstIntPtr SynthBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Only the four editor opcodes take the UI lock here. The others, event delivery among them,
    // pass straight on and do not wait for a painting pass.
    switch (opcode) {
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle: {
        VCtrl::CUILockScope lock;
        // The editor's failure must not end the host's process.
        try {
            // The guard sits inside the plain try, so whatever it lets out still ends in the
            // handler below, and the host receives 0.
            V_GUARD_BEGIN
            return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
            V_GUARD_END("dispatcher")
        } catch (...) {
            return 0;
        }
    }
    default:
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
}

// Both classes keep one mark for the whole process, not one per instrument, and they are set
// together. Null clears them.
void SynthBase::MarkAudioThread(void* thread)
{
    VObject::SetForbiddenObjectCreationThreadID(thread);
    VCriticalSection::SetForbiddenObjectCreationThreadID(thread);
}

SynthBase::ProcessingCall::ProcessingCall(SynthBase& synth)
    : m_synth(synth), m_bOutermost(synth.m_liProcessingDepth == 0)
{
    // The initialiser read the depth before this increment, so only a call that found 0 is the
    // outermost. A nested call raises it from 1 to 2 and leaves the marks alone. One thread id is
    // stored, so the scheme expects one processing thread per instrument at a time.
    ++m_synth.m_liProcessingDepth;
    if (!m_bOutermost)
        return;
    // The release store pairs with the acquire load in IsInProcessingCall.
    m_synth.m_processingThread.store(std::this_thread::get_id(), std::memory_order_release);
    MarkAudioThread(VThread::GetCurrentThreadID());
}

SynthBase::ProcessingCall::~ProcessingCall()
{
    --m_synth.m_liProcessingDepth;
    if (!m_bOutermost)
        return;
    // A default-made id belongs to no running thread, so IsInProcessingCall is false for every
    // caller from here on.
    m_synth.m_processingThread.store(std::thread::id(), std::memory_order_release);
    // Another instrument's block on another thread may hold the mark by now.
    if (VObject::GetForbiddenObjectCreationThreadID() == VThread::GetCurrentThreadID())
        MarkAudioThread(nullptr);
}

bool SynthBase::IsInProcessingCall() const
{
    // Answers for the calling thread only: another thread asking during a block gets false.
    return m_processingThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool SynthBase::MayCallHostNow() const
{
    return !IsInProcessingCall() && !VCtrl::CTimerPassRunner::IsLibraryThread();
}

bool SynthBase::updateDisplay()
{
    // One flag is enough, because several requests made before the next delivery merge into a
    // single refresh. The result false here means put off.
    if (!MayCallHostNow()) {
        m_bUpdateDisplayRecorded.store(true, std::memory_order_release);
        return false;
    }
    return AudioEffectX::updateDisplay();
}

bool SynthBase::IsUpdateDisplayRecorded() const
{
    return m_bUpdateDisplayRecorded.load(std::memory_order_acquire);
}

bool SynthBase::HasRecordedHostCalls() const
{
    // Reads atomics only and takes no lock, so it is cheap to poll. The waiting count mirrors the
    // queue length that the mutex protects.
    return m_bUpdateDisplayRecorded.load(std::memory_order_acquire) ||
           m_uAutomationRecorded.load(std::memory_order_acquire) != 0 ||
           m_liRecordedCallsWaiting.load(std::memory_order_acquire) != 0;
}

// Appends a call to the fixed-size queue. The result is false when the call was lost, either
// because the audio thread found the lock taken or because the queue was full of gestures.
bool SynthBase::RecordHostCall(RecordedHostCall::EKind kind, int index, float value)
{
    std::unique_lock<std::mutex> lock(m_recordedCallsLock, std::defer_lock);
    // The audio thread never waits.
    if (IsInProcessingCall()) {
        if (!lock.try_lock())
            return false;
    } else {
        lock.lock();
    }
    // Room is made by giving up one automation value, first the oldest for the same parameter,
    // else the oldest for any. Queued begin and end calls are not evicted, so a gesture's two
    // halves stay paired.
    if (m_liRecordedCallCount == kRecordedCallCapacity) {
        int victim = -1;
        for (int i = 0; i < m_liRecordedCallCount && victim == -1; ++i)
            if (m_recordedCalls[i].kind == RecordedHostCall::e_automate && m_recordedCalls[i].index == index)
                victim = i;
        for (int i = 0; i < m_liRecordedCallCount && victim == -1; ++i)
            if (m_recordedCalls[i].kind == RecordedHostCall::e_automate)
                victim = i;
        if (victim == -1) {
            VLog::Trace("%s, host call queue full of gestures, call dropped\n", "RecordHostCall");
            return false;
        }
        // Moving the later entries down keeps the order of the rest. With victim 2, entry 3 moves
        // to place 2, entry 4 to place 3, and the last place becomes free.
        for (int i = victim; i + 1 < m_liRecordedCallCount; ++i)
            m_recordedCalls[i] = m_recordedCalls[i + 1];
        --m_liRecordedCallCount;
    }
    RecordedHostCall& call = m_recordedCalls[m_liRecordedCallCount++];
    call.kind = kind;
    call.index = index;
    call.value = value;
    // Published under the lock after the entry is complete, so the count read without the lock
    // follows the queue.
    m_liRecordedCallsWaiting.store(m_liRecordedCallCount, std::memory_order_release);
    return true;
}

// Copies the oldest calls first, up to capacity, and leaves the queue as it is. While it holds the
// lock, an attempt by the audio thread to record a call fails.
int SynthBase::CopyRecordedHostCalls(RecordedHostCall* calls, int capacity) const
{
    std::lock_guard<std::mutex> lock(m_recordedCallsLock);
    int count = 0;
    for (; count < m_liRecordedCallCount && count < capacity; ++count)
        calls[count] = m_recordedCalls[count];
    return count;
}

// Goes to the base class directly, because this class's own beginEdit and endEdit would ask the
// gate again and might record the call anew.
void SynthBase::MakeHostCall(const RecordedHostCall& call)
{
    switch (call.kind) {
    case RecordedHostCall::e_beginEdit:
        AudioEffectX::beginEdit(call.index);
        break;
    case RecordedHostCall::e_automate:
        // Sends the value alone; the SDK's setParameterAutomated would also set the parameter in
        // the plug-in.
        callHost(audioMasterAutomate, call.index, 0, nullptr, call.value);
        break;
    case RecordedHostCall::e_endEdit:
        AudioEffectX::endEdit(call.index);
        break;
    }
}

bool SynthBase::beginEdit(VstInt32 index)
{
    if (!MayCallHostNow()) {
        // The outcome of recording is not passed on, so false does not tell a delayed call from a
        // lost one. endEdit works the same way.
        RecordHostCall(RecordedHostCall::e_beginEdit, index, 0.0f);
        return false;
    }
    return AudioEffectX::beginEdit(index);
}

bool SynthBase::endEdit(VstInt32 index)
{
    if (!MayCallHostNow()) {
        RecordHostCall(RecordedHostCall::e_endEdit, index, 0.0f);
        return false;
    }
    return AudioEffectX::endEdit(index);
}

void SynthBase::MakeRecordedHostCalls()
{
    // On a thread that may not call the host everything stays recorded for a later attempt.
    if (!MayCallHostNow())
        return;
    // Taken before the calls: one recorded meanwhile is made next time.
    if (m_bUpdateDisplayRecorded.exchange(false, std::memory_order_acq_rel))
        AudioEffectX::updateDisplay();
    // Values the blocks reported come first: the editor's reports of the
    // same pass answer what the blocks did.
    const uint64_t automated = m_uAutomationRecorded.exchange(0, std::memory_order_acq_rel);
    // Read in the reverse of the recording order: SendAutomationToHost sets the gesture bit before
    // the automation bit, so a parameter seen as automated has its gesture bit visible here.
    const uint64_t gestures = m_uGestureRecorded.exchange(0, std::memory_order_acq_rel);
    // Bit n stands for parameter n, so the capacity must not exceed 64. Bits 1 and 3 set send
    // parameter 1 and then 3, by index and not by time, each with its latest value. The gate was
    // passed above, so SendAutomationToHost takes its direct branch.
    for (int index = 0; index < kRecordedParameterCapacity; ++index) {
        const uint64_t bit = uint64_t{1} << index;
        if ((automated & bit) != 0)
            SendAutomationToHost(index, m_recordedValues[index].load(std::memory_order_relaxed),
                                 (gestures & bit) != 0);
    }
    // Skips the lock and the local array when nothing is queued.
    if (m_liRecordedCallsWaiting.load(std::memory_order_acquire) != 0) {
        RecordedHostCall calls[kRecordedCallCapacity];
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(m_recordedCallsLock);
            count = m_liRecordedCallCount;
            for (int i = 0; i < count; ++i)
                calls[i] = m_recordedCalls[i];
            // Emptied under the same lock as the copy, so a call recorded in between cannot be
            // wiped unsent.
            m_liRecordedCallCount = 0;
            m_liRecordedCallsWaiting.store(0, std::memory_order_release);
        }
        // Outside the lock: the host may call back.
        for (int i = 0; i < count; ++i)
            MakeHostCall(calls[i]);
    }
}

void SynthBase::DetachEditor()
{
    // Forgets the editor without deleting it, and withdraws the flag by which the host knows there
    // is one.
    editor = nullptr;
    setFlag(effFlagsHasEditor, false);
}

void SynthBase::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
}

void SynthBase::setBlockSize(VstInt32 frames)
{
    AudioEffectX::setBlockSize(frames);
}

void SynthBase::processReplacing(float**, float**, VstInt32)
{
    // Writes no output. A block arriving is itself proof that audio runs, even if resume was not
    // called before it.
    m_bAudioRunning.store(true, std::memory_order_relaxed);
}

void SynthBase::process(float**, float**, VstInt32)
{
    m_bAudioRunning.store(true, std::memory_order_relaxed);
}

void SynthBase::setParameter(VstInt32, float) {}

float SynthBase::getParameter(VstInt32)
{
    return 0.0f;
}

void SynthBase::setProgram(VstInt32 program)
{
    curProgram = program;
}

void SynthBase::getProgramName(char* name)
{
    getProgramNameIndexed(0, getProgram(), name);
}

VstInt32 SynthBase::getChunk(void**, bool)
{
    // Zero bytes: the base has no state to hand over, and the data pointer stays untouched.
    return 0;
}

VstInt32 SynthBase::setChunk(void*, VstInt32, bool)
{
    return 0;
}

bool SynthBase::getParameterProperties(VstInt32, VstParameterProperties*)
{
    return false;
}

bool SynthBase::getProgramNameIndexed(VstInt32, VstInt32, char* text)
{
    if (text == nullptr)
        return false;
    // Every program reads as the module's name. The limit of one less leaves room for the
    // terminating zero.
    copyString(text, GetModuleName().Buffer(), kVstMaxProgNameLen - 1);
    return true;
}

VstInt32 SynthBase::processEvents(VstEvents*)
{
    return 1;
}

bool SynthBase::ProcessMIDIEvent(const VstMidiEvent*)
{
    return true;
}

VstInt32 SynthBase::startProcess()
{
    return 0;
}

VstInt32 SynthBase::stopProcess()
{
    return 0;
}

VstIntPtr SynthBase::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt)
{
    // "OVDL" with "OffX" or "OffY" moves the editor inside the host's
    // window; without an editor nothing happens, as for any other key.
    SynthEditorBase* shell = ShellEditor(getEditor());
    // The key arrives as four characters packed into an integer, and the offset comes in opt,
    // truncated toward zero: 12.7 moves to 12. The answer is 0 in every case.
    if (shell == nullptr || index != VstFourCharCode('O', 'V', 'D', 'L'))
        return 0;
    if (value == VstFourCharCode('O', 'f', 'f', 'X'))
        shell->SetOffsetX(static_cast<int>(opt));
    else if (value == VstFourCharCode('O', 'f', 'f', 'Y'))
        shell->SetOffsetY(static_cast<int>(opt));
    return 0;
}

VstInt32 SynthBase::getVstVersion()
{
    ISynthInfo* info = ISynthInfo::Get();
    // Without a product description the answer is 2300, the VST way of writing 2.3.
    return info != nullptr ? info->GetVstVersion() : 2300;
}

VstInt32 SynthBase::GetNumParameters()
{
    return numParams;
}

VstInt32 SynthBase::GetNumPrograms()
{
    return numPrograms;
}

void SynthBase::GetVersionString(bool withBuild, VString& text)
{
    // The version is packed one byte per part, highest first: 0x01020304 reads "v1.2.3 build 4
    // (64-bit)", or "v1.2.3 (64-bit)" without the build.
    const uint32_t v = static_cast<uint32_t>(getVendorVersion());
    const long major = (v >> 24) & 0xFF;
    const long minor = (v >> 16) & 0xFF;
    const long revision = (v >> 8) & 0xFF;
    const long build = v & 0xFF;
    char buffer[128];
    if (withBuild)
        std::snprintf(buffer, sizeof(buffer), "v%li.%li.%li build %li (%d-bit)", major, minor, revision, build, 64);
    else
        std::snprintf(buffer, sizeof(buffer), "v%li.%li.%li (%d-bit)", major, minor, revision, 64);
    text = buffer;
}

void SynthBase::setProgramName(const char* name)
{
    setProgramNameIndexed(0, getProgram(), name);
}

bool SynthBase::setProgramNameIndexed(VstInt32, VstInt32, const char*)
{
    // Nothing is stored, as program names come from the module's name.
    return true;
}

void SynthBase::SerializeAsXML(VXMLFile& file)
{
    IComponent::SerializeAsXML(file);
}

VString SynthBase::GetResourcePath()
{
    return WithResources(GetBasePath());
}

int SynthBase::GetIndexForParameterName(const char* name)
{
    if (name == nullptr)
        return -1;
    // Asks for each name in turn and compares exactly, case included. The first match wins, and -1
    // means none.
    for (VstInt32 i = 0; i < GetNumParameters(); ++i) {
        char buffer[128];
        // Cleared in each round, so a parameter that writes no name does not inherit the one
        // before it.
        std::memset(buffer, 0, sizeof(buffer));
        getParameterName(i, buffer);
        if (std::strcmp(buffer, name) == 0)
            return i;
    }
    return -1;
}

bool SynthBase::SendAutomationToHost(int index, float value, bool withGesture)
{
    if (audioMaster == nullptr)
        return false;
    if (!IsInProcessingCall() && VCtrl::CTimerPassRunner::IsLibraryThread()) {
        // In order with the gestures asked for on the same pass.
        if (withGesture && !RecordHostCall(RecordedHostCall::e_beginEdit, index, 0.0f))
            return false;
        // Recording the closing call stands left of the && below, so it is tried even when the
        // value itself was not kept.
        bool recorded = RecordHostCall(RecordedHostCall::e_automate, index, value);
        // An opened gesture is always closed.
        if (withGesture)
            recorded = RecordHostCall(RecordedHostCall::e_endEdit, index, 0.0f) && recorded;
        return recorded;
    }
    // Timer threads have returned above, so this branch serves a thread inside a processing block.
    // It uses only atomics, no lock.
    if (!MayCallHostNow()) {
        // Keeps both the shift and the array index in range.
        if (index < 0 || index >= kRecordedParameterCapacity)
            return false;
        const uint64_t bit = uint64_t{1} << index;
        // The value is written before the automation bit is set, and that bit's release makes it
        // visible to the reader. A later value for the same parameter replaces an unsent one.
        m_recordedValues[index].store(value, std::memory_order_relaxed);
        if (withGesture)
            m_uGestureRecorded.fetch_or(bit, std::memory_order_acq_rel);
        m_uAutomationRecorded.fetch_or(bit, std::memory_order_acq_rel);
        return true;
    }
    if (withGesture)
        callHost(audioMasterBeginEdit, index);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
    if (withGesture)
        callHost(audioMasterEndEdit, index);
    return true;
}

VString SynthBase::GetBasePath()
{
    return GetBasePathDefault();
}

VString SynthBase::GetBasePathDefault()
{
    // The search runs only while nothing is cached. It tries the machine-wide support folder, then
    // the installed-programs folder, then the place beside the library.
    if (m_basePath.IsEmpty()) {
        const VString module = VApplication::GetModuleName();
        // The machine-wide application-support folder (the one holding the
        // library, or its override).
        VString path = VApplication::VApplicationFolders::GetSystemApplicationSupportFolder();
        // Nothing is appended to an empty folder, so the path stays empty and the next place is
        // tried.
        if (!path.IsEmpty()) {
            path.AppendPathComponent("Orvandel");
            path.AppendPathComponent(module.Buffer());
        }
        if (path.IsEmpty() || !VFileManager::DirectoryExistsAtPath(path)) {
            // The installed-programs folder.
            path = VApplication::GetModuleString(VApplication::kProgramFolderString);
            if (path.IsEmpty() || !VFileManager::DirectoryExistsAtPath(path)) {
                // Beside the library, whether or not it exists.
                std::string library(VApplication::GetApplicationPath().Buffer());
                // "/opt/x/Lib.so" yields "/opt/x"; a path without a slash yields an empty string,
                // which leaves just the module name to append.
                const size_t slash = library.rfind('/');
                library = slash == std::string::npos ? std::string() : library.substr(0, slash);
                path = library.c_str();
                path.AppendPathComponent(module.Buffer());
            }
        }
        // The last resort is cached too, so a folder that appears later is not noticed while this
        // value is kept.
        m_basePath = path;
    }
    return m_basePath;
}

VString SynthBase::GetModuleName()
{
    if (m_moduleName.IsEmpty())
        m_moduleName = VApplication::GetModuleName();
    return m_moduleName;
}

VString SynthBase::GetRuntimeLogPath()
{
    return m_runtimeLogPath;
}

void* SynthBase::GetPanel()
{
    SynthEditorBase* shell = ShellEditor(getEditor());
    // Null when there is no editor or it is of another type.
    return shell != nullptr ? shell->GetContentCtrl() : nullptr;
}

void SynthBase::LogHostInformation()
{
    try {
        char vendor[128];
        char product[128];
        // Zeroed, so a host that gives no answer is logged with empty names.
        std::memset(vendor, 0, sizeof(vendor));
        std::memset(product, 0, sizeof(product));
        getHostVendorString(vendor);
        getHostProductString(product);
        // Ends the text even when the host has filled the whole buffer.
        vendor[sizeof(vendor) - 1] = 0;
        product[sizeof(product) - 1] = 0;
        const VString process = VApplication::GetProcessName();
        VLog::Trace("Host Vendor :   \"%s\"\n", vendor);
        VLog::Trace("Host Product:   \"%s\"\n", product);
        VLog::Trace("Host Process:   \"%s\"\n", process.Buffer());
        // The host's number is taken in thousandths: 2400 prints as "2.4".
        VLog::Trace("Host Version:   \"%0.1f\"\n", getHostVendorVersion() * 0.001);
    } catch (VException& exception) {
        VException copy(exception);
        copy.AppendStackTrace("LogHostInformation", -1);
        // Unlike the destructor, this passes the exception on, with this method added to its
        // trace.
        throw copy;
    } catch (...) {
        throw VException(4, this, "LogHostInformation", -1);
    }
}
