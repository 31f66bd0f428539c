/*
 * Checks the music library's start-up and shut-down through what they leave behind: class records
 * after a start, empty pools after a stop. The first test looks up each class by name and tries to
 * make an instance. The second fills the pools, stops the library completely, counts what still
 * lives, then starts it again. Both depend on starts being counted, so a single stop need not shut
 * the library down.
 */
#include "VMusic/VMIDIPartState.h"
#include "VMusic/VMusicLibrary.h"
#include "VMusic/VNote.h"
#include "VMusic/VPattern.h"
#include "VMusic/VSequencing.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

namespace LibraryTests_ {

namespace {

TEST(MusicLibrary, StartUpRegistersItsClasses)
{
    VMusic::InitializeLibrary();
    const struct
    {
        const char* name;
        const char* parent;
        bool creatable;
    } cases[] = {
        {"VActiveNoteData", "VObject", true},
        {"VActiveNoteQueue", "VObject", true},
        {"VActivePattern", "VObject", true},
        {"VDevMIDIIn", "VDev", false},
        {"VDevMIDIOut", "VDev", false},
        {"VGrooveTemplate", "VObject", true},
        {"VMIDI", "VObject", false},
        {"VMidiFile", "VObject", true},
        {"VMIDIPartState", "VObject", true},
        {"VMIDIPartStateComponent", "IComponent", true},
        {"VMIDIConvert", "VObject", true},
        {"VNote", "VObject", true},
        {"VNoteDurationLimiter", "VPatternProcessor", true},
        {"VNoteFilter", "VObject", true},
        {"VPart", "VObject", true},
        {"VPattern", "VObject", true},
        {"VPatternProcessor", "VObject", true},
        {"VPatternTransposer", "VObject", true},
        {"VPendingNoteQueue", "VObject", true},
        {"VScore", "VObject", true},
        {"VSequencerNew", "VObject", true},
        {"VTimeSignature", "VObject", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup goes by the registered string, so a class that start-up did not register
        // would end the test here.
        VClass* record = VClass::ClassForClassName(c.name);
        ASSERT_NE(nullptr, record);
        ASSERT_NE(nullptr, record->Parent());
        EXPECT_STREQ(c.parent, record->Parent()->Name());
        EXPECT_EQ(1, record->Version());
        VObject* made = record->NewInstance();
        // The two device classes and VMIDI must give null; every other row must give an instance.
        EXPECT_EQ(c.creatable, made != nullptr);
        if (made != nullptr) {
            EXPECT_EQ(record, made->Class());
            // NewInstance hands over a reference, so it is given back here.
            made->Release();
        }
    }
    VMusic::UninitializeLibrary();
}

TEST(MusicLibrary, ShutDownEmptiesThePoolsAndARestartRefillsThem)
{
    // The inner scope ends the component's life before the shut-down below, which would otherwise
    // run with a live user.
    VMusic::InitializeLibrary();
    {
        VPattern* pattern = VPattern::NewPattern();
        VNote* note = VNote::NewNote();
        pattern->AddNote(note);
        note->Release();
        VActivePattern* active = VActivePattern::NewActivePattern();
        // The test drops its own references to the note and the pattern once each has been handed
        // on, so the release of active gives up the last one it holds.
        active->Init(pattern, 0.0, nullptr, 0.0);
        pattern->Release();
        active->Release();
        VMIDIPartStateComponent state;
    }
    EXPECT_GT(VNote::GetRecycledNotesCount(), 0);
    EXPECT_GT(VPattern::GetRecycledPatternsCount(), 0);
    EXPECT_GT(VActivePattern::GetRecycledCount(), 0);

    // Other suites start the library without stopping it, so one call may only lower the count;
    // the loop runs until it is really down.
    while (VMusic::IsLibraryInitialized())
        VMusic::UninitializeLibrary();
    EXPECT_EQ(0, VNote::GetRecycledNotesCount());
    EXPECT_EQ(0, VPattern::GetRecycledPatternsCount());
    EXPECT_EQ(0, VActivePattern::GetRecycledCount());
    // Nothing pooled lives on.
    EXPECT_EQ(0, VNote::TheClass()->LiveCount());
    EXPECT_EQ(0, VPattern::TheClass()->LiveCount());
    EXPECT_EQ(0, VActivePattern::TheClass()->LiveCount());

    VMusic::InitializeLibrary();
    EXPECT_EQ(VActivePattern::kPreallocatedCount, VActivePattern::GetRecycledCount());
    VMIDIPartStateComponent state;
    VString name;
    state.GetParameterName(200, name);
    // Keys follow the 134 controllers, so parameter 200 is key 200 - 134 = 66.
    EXPECT_STREQ("note066", name.Buffer());
}

} // namespace

} // namespace LibraryTests_
