/*
 * Counts start and stop requests for the music library. The first start obtains the class records
 * and sets up the shared converter and the pools; later starts just raise the count. The stop that
 * finds no other user left tears the shared state down again. Both work on the same two globals,
 * one counting callers and one telling whether set-up has been done, so a start needs a matching
 * stop.
 */
#include "VMusic/VMusicLibrary.h"

#include "VMusic/VMIDI.h"
#include "VMusic/VMIDIPartState.h"
#include "VMusic/VMidiFile.h"
#include "VMusic/VNote.h"
#include "VMusic/VPattern.h"
#include "VMusic/VPatternProcessor.h"
#include "VMusic/VSequencing.h"
#include "VMusic/VTimeSignature.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace VMusic {

namespace {
int g_initializeCount = 0;
bool g_initialized = false;
} // namespace

void InitializeLibrary()
{
    // Counted before the early return, so a start on a running library also has to be matched by a
    // stop.
    ++g_initializeCount;
    if (g_initialized)
        return;
    // Obtaining a record registers its class and runs its set-up.
    VClass* const records[] = {
        VActiveNoteData::TheClass(),
        VActiveNoteQueue::TheClass(),
        VActivePattern::TheClass(),
        VDevMIDIIn::TheClass(),
        VDevMIDIOut::TheClass(),
        VGrooveTemplate::TheClass(),
        VMIDI::TheClass(),
        VMidiFile::TheClass(),
        VMIDIPartState::TheClass(),
        VMIDIPartStateComponent::TheClass(),
        VMIDIConvert::TheClass(),
        VNote::TheClass(),
        VNoteDurationLimiter::TheClass(),
        VNoteFilter::TheClass(),
        VPart::TheClass(),
        VPattern::TheClass(),
        VPatternProcessor::TheClass(),
        VPatternTransposer::TheClass(),
        VPendingNoteQueue::TheClass(),
        VScore::TheClass(),
        VSequencerNew::TheClass(),
        VTimeSignature::TheClass(),
    };
    int failed = 0;
    for (VClass* record : records) {
        if (record == nullptr)
            ++failed;
    }
    // A missing record is logged and nothing more: set-up goes on and the library still counts as
    // initialized.
    if (failed > 0)
        VLog::Trace("%i classes failed to initialize.\n", failed);
    // A restart after a full stop needs the shared converter and the pools
    // again; class set-up runs only when a record is first made.
    VMIDIConvert::InitializeClass();
    VActivePattern::InitializeClass();
    VPattern::InitializeClass();
    g_initialized = true;
}

bool UninitializeLibrary()
{
    if (!g_initialized)
        return false;
    // The test sees the count before it drops. After two starts, the first stop sees 2, leaves 1
    // and returns false; the second sees 1, leaves 0 and goes on to the teardown.
    if (g_initializeCount-- >= 2)
        return false;
    VLog::StartLoggingContext("UninitializeLibrary");
    try {
        // Holders go before what they hold: active patterns refer to patterns and patterns to
        // notes, so something let go by an earlier step can still reach its pool before that pool
        // is emptied.
        VMIDIPartStateComponent::UninitializeClass();
        VActivePattern::UninitializeClass();
        VPattern::ReleaseAllRecycledPatterns();
        VNote::ReleaseAllRecycledNotes();
        VMIDIConvert::UninitializeClass();
    } catch (const VException& e) {
        VLog::EndLoggingContext();
        throw VException(e);
    } catch (...) {
        // The logging context has to be closed on the failure paths too, before the exception
        // leaves.
        VLog::EndLoggingContext();
        throw VException(4, nullptr, "VMusic::UninitializeLibrary", -1);
    }
    VLog::EndLoggingContext();
    g_initialized = false;
    return true;
}

bool IsLibraryInitialized()
{
    return g_initialized;
}

} // namespace VMusic
