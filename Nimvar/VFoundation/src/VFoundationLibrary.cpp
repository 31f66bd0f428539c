/*
 * Brings the library up and takes it down again, with a count so that nested users share one
 * start. The first InitializeLibrary prepares the object base, walks a table of class records and
 * installs the XML back end; later calls just raise the count. UninitializeLibrary lowers it, and
 * the call that reaches zero runs a fixed sequence: stop the logging thread, release pools and
 * per-class statics, then, if asked, destroy the class registry and the records that must outlive
 * it. A stage number is passed by reference through that sequence, so an unknown exception can be
 * reported with its place.
 */
#include "VFoundation/VFoundationLibrary.h"

#include "VClassRetirement.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VAIFile.h"
#include "VFoundation/VArchive.h"
#include "VFoundation/VBitString.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VData.h"
#include "VFoundation/VDate.h"
#include "VFoundation/VDev.h"
#include "VFoundation/VDictionary.h"
#include "VFoundation/VDiskInfo.h"
#include "VFoundation/VException.h"
#include "VFoundation/VFile.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VFloatVector.h"
#include "VFoundation/VGarbageCan.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VGraph.h"
#include "VFoundation/VHashTable.h"
#include "VFoundation/VHostInfo.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VJob.h"
#include "VFoundation/VJobServer.h"
#include "VFoundation/VLock.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VLogFile.h"
#include "VFoundation/VMemoryProfiler.h"
#include "VFoundation/VMessage.h"
#include "VFoundation/VMessageCenter.h"
#include "VFoundation/VMessenger.h"
#include "VFoundation/VMutex.h"
#include "VFoundation/VNotification.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectContainer.h"
#include "VFoundation/VObjectStack.h"
#include "VFoundation/VProcessLauncher.h"
#include "VFoundation/VPtrArray.h"
#include "VFoundation/VRange.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VSet.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"
#include "VFoundation/VStringTokenizer.h"
#include "VFoundation/VThread.h"
#include "VFoundation/VTree.h"
#include "VFoundation/VURL.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VWindowFunction.h"
#include "VFoundation/VXMLFile.h"
#ifdef _WIN32
#include "VFoundation/VXMLFileIOXmlLite.h"
#else
#include "VFoundation/VXMLFileIOTinyXml.h"
#endif

#include <cstdio>

namespace VFoundation {

// Two starts need two shut-downs: the count goes 1, 2, then 1 with nothing released, then 0 with
// the full tear-down. It is changed without a lock here, so starts and shut-downs must not
// overlap.
int32_t ms_iInitCount = 0;
// Set at the end of a completed start and cleared late in the shut-down. It tells whether there is
// anything to tear down, which the count alone does not.
bool ms_bInit = false;

namespace {

// Documents carry the second form of dictionaries.
constexpr int kDictionaryXMLVersion = 2;

// The class records, in the order they are made: a class's set-up may use
// the classes made before it.
VClass* (*const kClassRecords[])() = {
    &VClass::TheClass,
    &VObject::TheClass,
    &VString::TheClass,
    &VFile::TheClass,
    &VAIFile::TheClass,
    &VArchive::TheClass,
    &VBitString::TheClass,
    &VCmdEvent::TheClass,
    &VColour::TheClass,
    &VCriticalSection::TheClass,
    &VData::TheClass,
    &VDate::TheClass,
    &VDev::TheClass,
    &VDictionaryPair::TheClass,
    &VDictionary::TheClass,
    &VDiskInfo::TheClass,
    &VDictionary::TheClass,
    &VFileInfo::TheClass,
    &VFileManager::TheClass,
    &VFloatVector::TheClass,
    &VFloatVectorMapXY::TheClass,
    &VGraph::TheClass,
    &VGraphEdge::TheClass,
    &VGraphNode::TheClass,
    &VHashTable::TheClass,
    &VImage::TheClass,
    &VJob::TheClass,
    &VJobServer::TheClass,
    &VJobServerPool::TheClass,
    &VJobPoolTicket::TheClass,
    &VLock::TheClass,
    &VLog::TheClass,
    &VLog::VLogContext::TheClass,
    &VLogFile::TheClass,
    &VMemoryProfiler::TheClass,
    &VMutex::TheClass,
    &VNotification::TheClass,
    &VNotificationCenter::TheClass,
    &VNotificationTuple::TheClass,
    &VObjectArray::TheClass,
    &VObjectContainer::TheClass,
    &VObjectQueue::TheClass,
    &VObjectRingBufferTmpl<VObject>::TheClass,
    &VObjectStack::TheClass,
    &VObject::TheClass,
    &VObjectUndoStack::TheClass,
    &VPoint::TheClass,
    &VPtrArray::TheClass,
    &VRange::TheClass,
    &VRect::TheClass,
    &VSemaphore::TheClass,
    &VSize::TheClass,
    &VStopWatch::TheClass,
    &VObject::TheClass,
    &VStringTokenizer::TheClass,
    &VThread::TheClass,
    &VTimeRange::TheClass,
    &VTree::TheClass,
    &VURL::TheClass,
    &VValue::TheClass,
    &VWindowFunction::TheClass,
    &VPDFConnection::TheClass,
    &VConnectionTuple::TheClass,
    &VCommandDelayer::TheClass,
    &VMessageCenter::TheClass,
    &VException::TheClass,
    &VSet::TheClass,
    &VGarbageCan::TheClass,
};

// The default log when it writes to a file, else null (never makes a log).
VLogFile* DefaultLogFile()
{
    // The class check has to come before the cast, because the current log need not be one that
    // writes to a file.
    VLog* log = VLog::ms_theLog.load();
    if (log == nullptr || !log->IsKindOfClass(VLogFile::TheClass()))
        return nullptr;
    return static_cast<VLogFile*>(log);
}

// With false the shut-down is requested whether or not the thread runs; with true it is requested
// just when the thread is running at that moment.
void ShutDownLoggingThread(bool onlyWhenRunning)
{
    VLogFile* log = DefaultLogFile();
    if (log == nullptr || (onlyWhenRunning && !log->IsLoggingThreadRunning()))
        return;
    const bool stopped = log->ShutdownLoggingThread();
    VLog::Trace("VLogging thread shutdown: %s\n", stopped ? "SUCCESSFUL" : "FAILED");
}

// Records that outlive the registry's tear-down: instances of these classes
// (the memory profiler, the registry's own array and lock) still exist while
// it runs.
void DestroySurvivingRecords()
{
    // TheClass is avoided because it could make a record in the middle of the tear-down. Deleting
    // a null pointer does nothing, so a class without a record needs no special case.
    VClass* const survivors[] = {VMemoryProfiler::ExistingClass(), VPtrArray::ExistingClass(),
                                 VData::ExistingClass(), VCriticalSection::ExistingClass()};
    for (VClass* record : survivors)
        delete record;
}

// The caller owns stage and reads it after an exception has left this function. It is a label for
// the error text: its values do not rise steadily, and they steer nothing.
void RunShutdownSteps(bool destroyClassRegistry, bool printClassStatistics, bool quiet, int& stage)
{
    if (!quiet)
        VLog::StartLoggingContext("VFoundation::UninitializeLibrary");
    ShutDownLoggingThread(false);

    // Recycling goes off before the pools are emptied further down, so that objects freed by the
    // steps in between are not parked there again.
    VObjectArray::SetRecyclingEnabled(false);
    VString::SetRecyclingEnabled(false);

    VFileInfo::UninitializeClass();
    VPoint::UninitializeClass();
    VRect::UninitializeClass();
    VColour::ReleaseAllStaticColours();
    VDiskInfo::UninitializeClass();
    VDictionary::UninitializeClass();

    stage = 2;
    VStopWatch::UninitializeClass();

    stage = 4;
    VFileManager::DeleteDefaultManager();
    VLog::Trace("String recycle pool: %d\n", VString::GetRecycledStringsCount());
    VLog::Trace("Killing recycled strings...\n");

    stage = 5;
    VString::ReleaseAllRecycledStrings();
    VLog::Trace("String recycle pool: %d\n", VString::GetRecycledStringsCount());

    stage = 6;
    VNotificationCenter::UninitializeClass();
    stage = 7;
    VImage::UninitializeClass();
    stage = 8;
    VConnectionTuple::UninitializeClass();
    stage = 9;
    VMessage::UninitializeClass();
    VThread::UninitializeClass();
    VString::UninitializeClass();
    VObjectArray::ReleaseRecycledArrays();
    // A child started for the user is not waited for beyond this point.
    VProcessLauncher::StopReaper();

    // Has to precede the destruction of the registry below, whose classes are the ones being
    // listed.
    if (printClassStatistics)
        VClass::DumpClassDetails(true, false);
    if (!quiet)
        VLog::EndLoggingContext();

    if (VMemoryProfiler* profiler = VMemoryProfiler::DefaultProfiler())
        profiler->DestroyMemoryUseMap();
    if (VExceptionManager::ExceptionHasOccured())
        VLog::Trace("EXCEPTION OCCURRED!\n");
    VException::UninitializeClass();

    // A second pass, for a logging thread that is running again or still running after the steps
    // above.
    ShutDownLoggingThread(true);

    stage = 3;
    VLog::SetSafeShutdown();

    // Without this flag the class records stay, and a later start finds them in place.
    if (destroyClassRegistry) {
        VString::UninitializeClass();
        stage = 7;
        VClass::DestroyClassRegistry();
        if (!quiet)
            VLog::Trace("class registry destroyed\n");
        stage = 8;
        VMemoryProfiler::UninitializeClass();
        stage = 9;
        VObject::UninitializeVObject();
        DestroySurvivingRecords();
        ReleaseRetiredObjectRecord();
    }

    // Reached just when the steps above have succeeded. If one throws, the library still counts as
    // up, and a further UninitializeLibrary runs the sequence again.
    ms_bInit = false;
    stage = 10;
    VXMLFile::ClearIXMLFileIOFactory();

    // The log goes last because the steps above still trace to it.
    VLog::SetLog(nullptr);
}

} // namespace

void InitializeLibrary(bool)
{
    // Counted before the test, so a call that finds the library up also owes a shut-down.
    ++ms_iInitCount;
    if (ms_bInit)
        return;

    VObject::InitializeVObject();
    VLog::SetSafeStartup();
    VStopWatch::InitializeClass();
    VHostArchitecture::VCPUInfo::InitializeClass();
    // A shut-down switched recycling off; a new start brings the pools back.
    VObjectArray::SetRecyclingEnabled(true);
    VString::SetRecyclingEnabled(true);

    int failed = 0;
    bool dictionarySeen = false;
    for (VClass* (*theClass)() : kClassRecords) {
        VClass* record = theClass();
        // A class that fails does not stop the start; it is counted, and the total is traced at
        // the end.
        if (record == nullptr) {
            ++failed;
            continue;
        }
        // VDictionary stands in the table twice, so the flag limits the version setting to its
        // first entry.
        if (theClass == &VDictionary::TheClass && !dictionarySeen) {
            dictionarySeen = true;
            record->SetVersion(kDictionaryXMLVersion);
        }
    }

    VColour::InitAllNamedColours();

#ifdef _WIN32
    VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOXmlLiteFactory());
#else
    VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
#endif
    // VXMLFile is not in the table. Its record is asked for here, once the factory is installed,
    // and a null counts as one more failure.
    if (VXMLFile::TheClass() == nullptr)
        ++failed;

    VDiskInfo::InitializeVolumeInformation();

    if (failed > 0)
        VLog::Trace("%i classes failed to initialize.\n", failed);
    ms_bInit = true;
}

void UninitializeLibrary(bool destroyClassRegistry, bool printClassStatistics, bool quiet)
{
    // Shutting down what is not up would release released state again.
    if (!ms_bInit)
        return;
    if (--ms_iInitCount > 0)
        return;
    // After a shut-down that threw, the count is 0 while the library is still marked up. A retry
    // then takes it to -1, and this brings it back to 0 for the next start.
    ms_iInitCount = 0;

    int stage = 0;
    try {
        RunShutdownSteps(destroyClassRegistry, printClassStatistics, quiet, stage);
    } catch (const VException& e) {
        // A library exception is passed on as a copy, without the stage; the handler below adds
        // the stage for exceptions of other types.
        throw VException(e);
    } catch (...) {
        char description[256];
        std::snprintf(description, sizeof(description), "Unknown exception in %s, stage:%i", "UninitializeLibrary",
                      stage);
        throw VException(0, nullptr, description, -1);
    }
}

} // namespace VFoundation
