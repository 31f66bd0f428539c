/*
 * Checks notes, their recycling pool, active note data, time signatures, groove templates and the
 * counted library start. Notes are reference counted: the last release puts a note into a pool,
 * from which NewNote takes it again, or destroys it when recycling is off or the pool is full. The
 * pool and its switch are shared by all tests, so the fixture empties the one and turns on the
 * other before each test. The groove test writes a template to XML text and reads it back into a
 * new object.
 */
#include "VMusic/VMIDI.h"
#include "VMusic/VMusicLibrary.h"
#include "VMusic/VNote.h"
#include "VMusic/VTimeSignature.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace NoteTests_ {

namespace {

class Notes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { VMusic::InitializeLibrary(); }
    void SetUp() override
    {
        VNote::ReleaseAllRecycledNotes();
        VNote::SetRecycling(true);
    }
    void TearDown() override { VNote::ReleaseAllRecycledNotes(); }

    // Uses new and not NewNote, so the note has its initial values and not those left in a pooled
    // one. The caller owns the one reference.
    static VNote* Make(int32_t kind, double time)
    {
        VNote* n = new VNote();
        n->SetKind(kind);
        n->SetTime(time);
        return n;
    }
    static std::string Describe(const VNote& n)
    {
        VString s;
        n.GetDescription(s);
        return s.Buffer();
    }
};

TEST_F(Notes, CopiesKeepWhatTheirKindKeeps)
{
    VNote* hit = Make(VNote::kHit, 2.0);
    hit->SetNumber1(1);
    hit->SetNumber2(2);
    hit->SetNumber3(3);
    hit->SetVelocity(0.5f);
    hit->SetDuration(4.0);
    // The copy keeps the three numbers and the velocity, but a hit has no duration, so the 4.0 set
    // above comes back as 0.
    VNote* copy = hit->CopyNote();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(VNote::kHit, copy->GetKind());
    EXPECT_EQ(3, copy->GetNumber3());
    EXPECT_EQ(0.0, copy->GetDuration());
    EXPECT_EQ("noteHit    [t:2.000 n1:001 n2:002 n3:003 v:0.500 d:0.000]", Describe(*copy));

    VNote* cc = Make(VNote::kControllerUpdate, 1.5);
    cc->SetControllerNumber(74);
    cc->SetControllerValue(0.25);
    VNote* ccCopy = cc->CopyNote();
    ASSERT_NE(nullptr, ccCopy);
    EXPECT_EQ(74, ccCopy->GetControllerNumber());
    EXPECT_EQ(0.0, ccCopy->GetDuration());
    EXPECT_EQ("noteUpdate [t:1.500 cc:074 cv:0.250]", Describe(*ccCopy));

    VNote* dur = Make(VNote::kNoteWithDuration, 0.0);
    dur->SetKey(61.7);
    dur->SetVelocity(1.0f);
    dur->SetDuration(0.5);
    // The key is cut to a whole number in the text, so 61.7 prints as 061.
    EXPECT_EQ("noteDur    [t:0.000 k:061 v:1.000 d:0.500]", Describe(*dur));
    VNote* on = Make(VNote::kNoteOn, 0.0);
    on->SetDuration(9.0); // not kept by a note-on
    EXPECT_EQ(0.0, on->GetDuration());

    VNote* info = Make(VNote::kInformation, 3.0);
    // Information events and unknown kinds cannot be copied, so callers have to expect null. An
    // unknown kind also has an empty description.
    EXPECT_EQ(nullptr, info->CopyNote());
    VNote* odd = Make(64, 3.0);
    EXPECT_EQ(nullptr, odd->CopyNote());
    EXPECT_EQ("", Describe(*odd));
    for (VNote* n : {hit, copy, cc, ccCopy, dur, on, info, odd})
        n->Release();
}

TEST_F(Notes, ReleasedNotesAreRecycled)
{
    VNote* note = VNote::NewNote();
    note->SetKey(42.0);
    note->Release();
    EXPECT_EQ(1, VNote::GetRecycledNotesCount());
    // The pointer may still be read after the last release only because the pool keeps the object
    // alive.
    EXPECT_TRUE(note->IsPooled());
    VNote* again = VNote::NewNote();
    EXPECT_EQ(note, again);
    EXPECT_FALSE(again->IsPooled());
    EXPECT_EQ(42.0, again->GetKey()); // values stay until assigned
    EXPECT_EQ(0, VNote::GetRecycledNotesCount());

    // A note others still hold is not pooled.
    again->Retain();
    again->Release();
    EXPECT_EQ(0, VNote::GetRecycledNotesCount());
    // This time it is the last reference, so the note goes back into the pool.
    again->Release();

    VNote::SetRecycling(false);
    VNote* plain = VNote::NewNote();
    // With recycling off the pool is not consulted: the old note is still in it, yet a new one is
    // made.
    EXPECT_NE(again, plain);
    const int live = VNote::TheClass()->LiveCount();
    plain->Release();
    // Without recycling the last release destroys the note, which the live count shows.
    EXPECT_EQ(live - 1, VNote::TheClass()->LiveCount());
}

TEST_F(Notes, PoolHoldsAtMostItsCapacity)
{
    // Taken while the pool is empty, so it can be compared again once the pool has been emptied at
    // the end.
    const int live = VNote::TheClass()->LiveCount();
    std::vector<VNote*> notes;
    for (unsigned i = 0; i < VNote::kPoolCapacity + 10; ++i)
        notes.push_back(new VNote());
    // The pool keeps what fits; the rest are destroyed.
    for (VNote* n : notes)
        n->Release();
    EXPECT_LE(VNote::GetRecycledNotesCount(), static_cast<int>(VNote::kPoolCapacity));
    // Accepts a pool that holds one note fewer than its capacity.
    EXPECT_GE(VNote::GetRecycledNotesCount(), static_cast<int>(VNote::kPoolCapacity) - 1);
    VNote::ReleaseAllRecycledNotes();
    EXPECT_EQ(0, VNote::GetRecycledNotesCount());
    EXPECT_EQ(live, VNote::TheClass()->LiveCount());
}

TEST_F(Notes, TimeOrder)
{
    VNote* early = Make(VNote::kNoteOn, 1.0);
    VNote* late = Make(VNote::kNoteOn, 2.0);
    VNote* on = Make(VNote::kNoteOn, 2.0);
    VNote* off = Make(VNote::kNoteOff, 2.0);
    VNote* cc = Make(VNote::kControllerUpdate, 2.0);
    VNote* cc2 = Make(VNote::kControllerUpdate, 2.0);
    // The earlier time sorts first; the kind matters only when times are equal. Then a note-off
    // goes before a controller update, while a note-on and a note-off tie.
    EXPECT_EQ(-1, VNote::TimeTagComparisonFn(early, late));
    EXPECT_EQ(1, VNote::TimeTagComparisonFn(late, early));
    EXPECT_EQ(0, VNote::TimeTagComparisonFn(late, on));
    EXPECT_EQ(0, VNote::TimeTagComparisonFn(off, on)); // neither is a controller or information event
    EXPECT_EQ(-1, VNote::TimeTagComparisonFn(off, cc));
    EXPECT_EQ(1, VNote::TimeTagComparisonFn(cc, off));
    EXPECT_EQ(0, VNote::TimeTagComparisonFn(cc, cc2));
    // Open case: answered consistently both ways.
    EXPECT_EQ(-VNote::TimeTagComparisonFn(cc, on), VNote::TimeTagComparisonFn(on, cc));
    for (VNote* n : {early, late, on, off, cc, cc2})
        n->Release();
}

TEST_F(Notes, ActiveNoteDataRetainsItsNote)
{
    VNote* note = Make(VNote::kNoteOn, 0.0);
    note->SetKey(60.0);
    {
        VActiveNoteData* active = new VActiveNoteData(note, 12.0, 7u, 3.5);
        EXPECT_EQ(2u, note->RetainCount());
        // The sounding key is the note's key plus the offset given: 60 + 12 = 72.
        EXPECT_EQ(72.0, active->GetSoundingKey());
        EXPECT_EQ(7u, active->GetTag());
        active->Release();
    }
    EXPECT_EQ(1u, note->RetainCount());
    // Without a note the other arguments are dropped too, so key, tag and time all read 0. This
    // object is on the stack and is therefore never released.
    VActiveNoteData empty(nullptr, 12.0, 7u, 3.5);
    EXPECT_EQ(0.0, empty.GetSoundingKey());
    EXPECT_EQ(0u, empty.GetTag());
    EXPECT_EQ(0.0, empty.GetTime());
    note->Release();
}

TEST(TimeSignature, DefaultsToFourFour)
{
    VTimeSignature sig;
    EXPECT_EQ(4, sig.GetNumerator());
    EXPECT_EQ(4, sig.GetDenominator());
    VTimeSignature waltz(3, 4);
    EXPECT_EQ(3, waltz.GetNumerator());
}

TEST(MusicLibrary, CountedStartAndStop)
{
    VMusic::InitializeLibrary();
    VMusic::InitializeLibrary();
    EXPECT_TRUE(VMusic::IsLibraryInitialized());
    // The result tells whether this call really shut the library down, so it is false here and
    // again below, when nothing is running.
    EXPECT_FALSE(VMusic::UninitializeLibrary()); // another user remains
    EXPECT_TRUE(VMusic::IsLibraryInitialized());
    // Suites that ran before may have left starts open, so the count is not known here.
    while (VMusic::IsLibraryInitialized())
        VMusic::UninitializeLibrary();
    EXPECT_EQ(nullptr, VMIDIConvert::GetDefault());
    EXPECT_FALSE(VMusic::UninitializeLibrary());
    // Leaves the library running, as the groove test below does not start it itself.
    VMusic::InitializeLibrary();
    EXPECT_NE(nullptr, VMIDIConvert::GetDefault());
}

} // namespace

// Groove templates keep their time map as the child object named "timemap".

namespace {

TEST(GrooveTemplate, TimeMapRoundTripsThroughXml)
{
    // The factory decides how VXMLFile reads and writes, so it is set before the first file is
    // made and cleared at the end.
    VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
    VGrooveTemplate groove;
    const float x[] = {0.0f, 0.25f, 0.5f};
    const float y[] = {0.0f, 0.3f, 0.5f};
    groove.GetTimeMap().XValues().SetElements(x, 3);
    groove.GetTimeMap().YValues().SetElements(y, 3);
    VString text;
    {
        VXMLFile file;
        ASSERT_TRUE(file.WriteFileToString(text, "root"));
        ASSERT_TRUE(file.WriteObject(nullptr, groove));
        // Closing finishes the text, so it is done before the text is searched and read back.
        ASSERT_TRUE(file.CloseFile());
    }
    EXPECT_NE(nullptr, std::strstr(text.Buffer(), "name=\"timemap\"")) << text.Buffer();

    VGrooveTemplate loaded;
    {
        VXMLFile file;
        ASSERT_TRUE(file.ReadFileFromString(text, "root"));
        EXPECT_TRUE(file.ReadObject(nullptr, loaded));
        file.CloseFile();
    }
    // The length is asserted first, as the next line indexes the values. That line compares
    // exactly, so 0.3f has to survive its trip through text unchanged.
    ASSERT_EQ(3u, loaded.GetTimeMap().XValues().Length());
    EXPECT_EQ(0.3f, loaded.GetTimeMap().YValues().ElementAtIndex(1));
    VXMLFile::ClearIXMLFileIOFactory();
}

} // namespace

} // namespace NoteTests_
