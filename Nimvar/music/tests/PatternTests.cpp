/*
 * Exercises note patterns and the classes around them: time order, kind masks, pooled copies, the
 * stored chunk form, pattern processors, playback positions and the defaults of parts, scores and
 * sequencers. Most tests build a pattern through Add, run one operation and compare the result as
 * a single string from Listing. PatternRef gives back each test's reference, so patterns return to
 * the pool between tests. The fixture initializes the music library before the first test, and the
 * storage tests write a file through it and read the same file back. Pools are shared by the whole
 * process, so tests that count pooled objects first empty the pool.
 */
#include "VMusic/VMusicLibrary.h"
#include "VMusic/VPattern.h"
#include "VMusic/VPatternProcessor.h"
#include "VMusic/VSequencing.h"

#include "ChunkFileTestSupport.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace PatternTests_ {

namespace {

using chunktest::Bytes;

// The caller owns the returned reference and must release it after handing the note on. The last
// argument lands in one of two places: the controller value for a controller update, the key for
// any other kind.
VNote* MakeNote(int32_t kind, double time, double key = 0.0)
{
    VNote* note = new VNote();
    note->SetKind(kind);
    note->SetTime(time);
    if (kind == VNote::kControllerUpdate)
        note->SetControllerValue(key);
    else
        note->SetKey(key);
    return note;
}

// The pattern holds its own reference to the note.
void Add(VPattern& pattern, int32_t kind, double time, double key = 0.0)
{
    VNote* note = MakeNote(kind, time, key);
    pattern.AddNote(note);
    note->Release();
}

// The pointer is borrowed from the pattern: callers use it while the pattern still holds the note
// and do not release it.
VNote* NoteAt(const VPattern& pattern, int index)
{
    return pattern.GetNotes().ObjectAtIndex(index);
}

// "kind@time:key" (or the controller value) for each note, in order.
std::string Listing(const VPattern& pattern)
{
    std::string text;
    for (int i = 0; i < pattern.GetNotes().Count(); ++i) {
        const VNote* note = NoteAt(pattern, i);
        const int32_t kind = note->GetKind();
        // 64 bytes are ample: a 32-bit integer takes at most 11 characters and a %g number at most
        // 13. %g also drops trailing zeros, so 60.0 prints as 60 and the expected strings stay
        // short.
        char item[64];
        if (kind == VNote::kControllerUpdate)
            std::snprintf(item, sizeof item, "%d@%g:%g", kind, note->GetTime(), note->GetControllerValue());
        else if (kind == VNote::kNoteWithDuration || kind == VNote::kNoteOn || kind == VNote::kNoteOff)
            std::snprintf(item, sizeof item, "%d@%g:%g", kind, note->GetTime(), note->GetKey());
        else // other kinds keep no key
            std::snprintf(item, sizeof item, "%d@%g", kind, note->GetTime());
        // The space goes between items only, so an empty pattern gives an empty string, which the
        // test of copies without notes relies on.
        if (i > 0)
            text += ' ';
        text += item;
    }
    return text;
}

// Patterns come from and go back to the pool, so each test holds its own.
struct PatternRef
{
    PatternRef() : p(VPattern::NewPattern()) {}
    // Takes over the reference the caller already has, without a Retain. A pattern from
    // CopyPatternEx is therefore released exactly once, by the destructor.
    explicit PatternRef(VPattern* adopted) : p(adopted) {}
    ~PatternRef()
    {
        if (p != nullptr)
            p->Release();
    }
    // A copied PatternRef would release the same pattern a second time.
    PatternRef(const PatternRef&) = delete;
    PatternRef& operator=(const PatternRef&) = delete;
    VPattern* operator->() const { return p; }
    VPattern& operator*() const { return *p; }
    // Open to the tests because the processors take plain pointers and some checks compare the
    // pattern's identity.
    VPattern* p;
};

class Patterns : public chunktest::ChunkFileFixture
{
protected:
    // gtest runs this once, before the first test of the suite, so the library is ready before any
    // pattern or note is made.
    static void SetUpTestSuite() { VMusic::InitializeLibrary(); }

    // Reads the file's first chunk through body, chunk-safe; answers the
    // bytes of the chunk left unread.
    uint64_t ReadFirstChunk(const std::function<void(IAIFile&)>& body)
    {
        VAIFile reader;
        OpenForReading(reader, IAIFile::kModeChunkSafe);
        uint32_t id = 0;
        uint32_t length = 0;
        // A failed EXPECT does not stop the function, so body runs even when no header could be
        // read.
        EXPECT_TRUE(reader.ReadChunkHeader(id, length));
        body(reader);
        // Asked while the chunk is still open. A result of 0 means body consumed exactly what was
        // stored.
        return reader.ChunkRemaining();
    }
};

// ---- order and counts

TEST_F(Patterns, AddsKeepTimeOrderAndEqualNotesKeepTheirOrder)
{
    PatternRef pattern;
    Add(*pattern, VNote::kNoteOn, 2.0, 62);
    Add(*pattern, VNote::kNoteOn, 1.0, 60);
    Add(*pattern, VNote::kNoteOn, 1.0, 61); // same time as 60: after it
    Add(*pattern, VNote::kControllerUpdate, 1.0, 0.5); // before the notes...
    Add(*pattern, VNote::kNoteOff, 1.0, 59);           // ...but after a note-off
    // Kind 4 is the note-off, 8 the controller update and 2 a note-on. At time 1 the note-off that
    // was added last comes out first, while 60 and 61 stay in the order they were added.
    EXPECT_EQ("4@1:59 8@1:0.5 2@1:60 2@1:61 2@2:62", Listing(*pattern));

    // Without the sort mode adds keep their order; switching it on sorts.
    PatternRef unsorted;
    unsorted->SetSortMode(false);
    Add(*unsorted, VNote::kNoteOn, 3.0, 1);
    Add(*unsorted, VNote::kNoteOn, 0.5, 2);
    EXPECT_EQ("2@3:1 2@0.5:2", Listing(*unsorted));
    unsorted->SetSortMode(true);
    EXPECT_EQ("2@0.5:2 2@3:1", Listing(*unsorted));
    // A null note is refused with false rather than stored.
    EXPECT_FALSE(unsorted->AddNote(nullptr));
}

TEST_F(Patterns, SortingAnyMixOfKindsKeepsEveryNoteInTimeOrder)
{
    // At equal times the note order is not a strict ordering (controller and
    // information events order against notes, notes not against each other):
    // the sort must still keep every note and the time order.
    std::mt19937 random(7);
    // The six kinds are single bits, so they serve both as kinds here and as masks in NoteCount.
    const int32_t kinds[] = {1, 2, 4, 8, 16, 32};
    PatternRef pattern;
    // With sorting off the notes pile up in random order, and the one SortNotes call has to order
    // all 600 at once.
    pattern->SetSortMode(false);
    // Three possible times for 600 notes make long runs of equal times, where the comparison is
    // hardest on the sort. The index i goes in as key or controller value and later identifies the
    // note.
    for (int i = 0; i < 600; ++i)
        Add(*pattern, kinds[random() % 6], static_cast<double>(random() % 3), i);
    pattern->SortNotes();
    // Must be fatal: the loop below indexes 600 notes.
    ASSERT_EQ(600, pattern->GetNotes().Count());
    std::vector<bool> seen(600, false);
    for (int i = 0; i < 600; ++i) {
        const VNote* note = NoteAt(*pattern, i);
        if (i > 0) {
            EXPECT_LE(NoteAt(*pattern, i - 1)->GetTime(), note->GetTime()) << i;
        }
        // Reads the index back from where MakeNote put it. With 600 notes and no index seen twice,
        // none can have been lost or doubled.
        const int id = static_cast<int>(note->GetKind() == VNote::kControllerUpdate ? note->GetControllerValue()
                                                                                    : note->GetKey());
        EXPECT_FALSE(seen[static_cast<size_t>(id)]);
        seen[static_cast<size_t>(id)] = true;
    }
}

TEST_F(Patterns, NoteCountByKindMask)
{
    PatternRef pattern;
    for (int32_t kind : {2, 2, 4, 8, 16, 32})
        Add(*pattern, kind, 0.0);
    // A note counts when its kind's bit is in the mask: 2 | 4 finds both notes of kind 2 and the
    // one of kind 4, so 3. Mask 1 matches no note here, mask 0 can match none, and 0x7fffffff
    // covers all six kinds without being kAllKinds.
    const struct
    {
        uint32_t mask;
        int count;
    } cases[] = {
        {2, 2}, {4, 1}, {2 | 4, 3}, {8, 1}, {16 | 32, 2}, {1, 0}, {0, 0}, {VPattern::kAllKinds, 6}, {0x7fffffff, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.count, pattern->NoteCount(c.mask)) << "mask " << c.mask;

    // Two note-ons and one note-off.
    PatternRef small;
    Add(*small, VNote::kNoteOn, 0.0);
    Add(*small, VNote::kNoteOn, 1.0);
    Add(*small, VNote::kNoteOff, 2.0);
    EXPECT_EQ(2, small->NoteCount(VNote::kNoteOn));
    EXPECT_EQ(3, small->NoteCount(VPattern::kAllKinds));
}

// ---- copies and the pool

TEST_F(Patterns, CopiesTakeTheCopyableNotesAndOnlySomeValues)
{
    PatternRef source;
    Add(*source, VNote::kNoteOn, 0.0, 60);
    Add(*source, VNote::kInformation, 0.5); // cannot be copied
    Add(*source, VNote::kControllerUpdate, 1.0, 0.25);
    // These values differ from those of a blank pattern, so the checks below can tell what a copy
    // took over from what it left at its default.
    source->SetInt32Value1(11);
    source->SetInt32Value2(-12);
    source->SetByteValue(13);
    source->SetShortValue(1400);
    source->SetName("Verse");
    source->GetTimeSignature().SetNumerator(3);
    source->SetSortMode(false);

    // The two 32-bit values travel only together with the notes. Of the three notes two arrive,
    // since the information note is left out.
    const struct
    {
        bool withNotes;
        const char* listing;
        int32_t value1, value2;
    } cases[] = {
        {true, "2@0:60 8@1:0.25", 11, -12},
        {false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withNotes ? "with notes" : "without notes");
        PatternRef copy(source->CopyPatternEx(c.withNotes));
        EXPECT_EQ(c.listing, Listing(*copy));
        EXPECT_EQ(c.value1, copy->GetInt32Value1());
        EXPECT_EQ(c.value2, copy->GetInt32Value2());
        // The byte value, short value and sort mode are copied in both cases.
        EXPECT_EQ(13, copy->GetByteValue());
        EXPECT_EQ(1400, copy->GetShortValue());
        EXPECT_FALSE(copy->GetSortMode());
        // Neither the name nor the time signature is carried over: the copy has no name, and its
        // numerator is 4 although the source has 3.
        EXPECT_EQ(nullptr, copy->GetName());
        EXPECT_EQ(4, copy->GetTimeSignature().GetNumerator());
        // Without notes there is no element 0 to compare.
        if (c.withNotes) {
            EXPECT_NE(NoteAt(*source, 0), NoteAt(*copy, 0)) << "notes are copied, not shared";
        }
    }
}

TEST_F(Patterns, ARecycledPatternComesBackBlank)
{
    // Taken before the pool is emptied and held to the end, so the source itself cannot be the
    // pattern that is recycled.
    PatternRef source;
    // The pool then holds only the pattern released below.
    VPattern::ReleaseAllRecycledPatterns();
    VPattern* used = VPattern::NewPattern();
    Add(*used, VNote::kNoteOn, 0.0, 60);
    used->SetName("Old");
    used->SetInt32Value1(5);
    used->SetShortValue(9);
    used->SetSortMode(false);
    used->GetTimeSignature().SetDenominator(8);
    // Counted after the pattern was taken out, so its release must raise the number by exactly
    // one.
    const int pooled = VPattern::GetRecycledPatternsCount();
    used->Release();
    EXPECT_EQ(pooled + 1, VPattern::GetRecycledPatternsCount());
    // The pointer can still be used after the last release because the pool keeps the object
    // alive.
    EXPECT_TRUE(used->IsPooled());

    // A copy made from the pool must not carry the old name.
    PatternRef copy(source->CopyPatternEx(false));
    // Must be the same object: otherwise the checks below would look at a fresh pattern and prove
    // nothing about recycling.
    ASSERT_EQ(used, copy.p) << "the pool's only pattern";
    EXPECT_FALSE(copy->IsPooled());
    EXPECT_EQ(0, copy->GetNotes().Count());
    EXPECT_EQ(nullptr, copy->GetName());
    EXPECT_EQ(0, copy->GetInt32Value1());
    EXPECT_TRUE(copy->GetSortMode());
    EXPECT_EQ(4, copy->GetTimeSignature().GetDenominator());

    // A pattern others still hold is not pooled.
    copy->Retain();
    copy->Release();
    EXPECT_FALSE(copy->IsPooled());
}

// ---- the chunk form

TEST_F(Patterns, ChunkFormHoldsCountValueAndName)
{
    PatternRef pattern;
    Add(*pattern, VNote::kNoteOn, 2.0, 60);
    Add(*pattern, VNote::kControllerUpdate, 1.0, 0.5);
    Add(*pattern, VNote::kHit, 3.0);
    pattern->SetShortValue(0x1234);
    pattern->SetInt32Value1(77);
    pattern->SetName("Kick");
    const Bytes bytes = WriteObjectChunk("Wrap", *pattern);
    // The inner 13 bytes are 4 for the count, 2 for the short value, 2 for the name's length and 5
    // for the name, whose length includes the closing zero. The outer 21 are those 13 plus the 8
    // bytes of the inner header.
    EXPECT_EQ("57 72 61 70 00 00 00 15 "             // "Wrap", 21
              "50 61 74 74 00 00 00 0d "             // "Patt", 13
              "00 00 00 03 12 34 00 05 4b 69 63 6b 00", // count, value, "Kick"
              chunktest::Hex(bytes));

    PatternRef loaded;
    // Set beforehand to show that reading resets what the chunk does not hold, instead of leaving
    // the old values.
    loaded->SetInt32Value1(5);
    loaded->SetByteValue(6);
    loaded->SetSortMode(false);
    ReadObjectChunk(*loaded);
    ASSERT_EQ(3, loaded->GetNotes().Count());
    // Only the number of notes is stored, so a note-on, a controller update and a hit all come
    // back as blank notes of kind kNoteWithDuration.
    for (int i = 0; i < 3; ++i) {
        const VNote* note = NoteAt(*loaded, i);
        EXPECT_EQ(VNote::kNoteWithDuration, note->GetKind());
        EXPECT_EQ(0.0, note->GetTime());
        EXPECT_EQ(0.0, note->GetKey());
        EXPECT_EQ(0.0f, note->GetVelocity());
        EXPECT_EQ(0, note->GetNumber2());
    }
    EXPECT_EQ(0x1234, loaded->GetShortValue());
    ASSERT_NE(nullptr, loaded->GetName());
    EXPECT_STREQ("Kick", loaded->GetName()->Buffer());
    // Neither the 77 of the written pattern, which is not stored, nor the 5 set before reading.
    EXPECT_EQ(0, loaded->GetInt32Value1());
    EXPECT_EQ(0, loaded->GetByteValue());
    EXPECT_TRUE(loaded->GetSortMode());
}

TEST_F(Patterns, ReadingKeepsNoStaleValuesOfRecycledNotes)
{
    // A note from the pool keeps its values until assigned: reading must
    // still give blank notes.
    VNote* used = VNote::NewNote();
    used->SetKind(VNote::kHit);
    used->SetNumber3(9);
    used->SetTime(4.0);
    // Must come before the read, so that this note with its old values lies in the pool when the
    // reader needs one.
    used->Release();
    PatternRef pattern;
    // MakeNote uses new rather than NewNote, so this does not take the note just released.
    Add(*pattern, VNote::kNoteOn, 0.0, 1);
    WriteObjectChunk("Wrap", *pattern);
    PatternRef loaded;
    ReadObjectChunk(*loaded);
    ASSERT_EQ(1, loaded->GetNotes().Count());
    EXPECT_EQ(VNote::kNoteWithDuration, NoteAt(*loaded, 0)->GetKind());
    EXPECT_EQ(0, NoteAt(*loaded, 0)->GetNumber3());
    EXPECT_EQ(0.0, NoteAt(*loaded, 0)->GetTime());
}

TEST_F(Patterns, ReadingAnotherChunkOrAHugeCountLeavesThePatternEmpty)
{
    // In the two count cases the 10 bytes are well formed: count, short value 1, name length 2,
    // then "A" and its zero. Only the count is at fault, and 0x00010001, or 65537, is already too
    // many. The last case has 2 bytes where the count alone needs 4.
    const struct
    {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"another chunk", {'J', 'u', 'n', 'k', 0, 0, 0, 4, 0, 0, 0, 1}},
        // Stored notes carry no bytes, so only the count could say how many.
        {"a count of 4294967295", {'P', 'a', 't', 't', 0, 0, 0, 10, 0xff, 0xff, 0xff, 0xff, 0, 1, 0, 2, 'A', 0}},
        {"a count beyond the limit", {'P', 'a', 't', 't', 0, 0, 0, 10, 0, 1, 0, 1, 0, 1, 0, 2, 'A', 0}},
        {"a chunk cut short", {'P', 'a', 't', 't', 0, 0, 0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.chunk;
        // A chunk after it must still be reached.
        const Bytes next = {'N', 'e', 'x', 't', 0, 0, 0, 0};
        file.insert(file.end(), next.begin(), next.end());
        WriteRawFile(file);
        PatternRef pattern;
        // The pattern starts with contents, so the checks show that a refused read clears it and
        // does not merely add nothing.
        Add(*pattern, VNote::kNoteOn, 0.0, 60);
        pattern->SetInt32Value2(3);
        pattern->SetShortValue(4);
        VAIFile reader;
        OpenForReading(reader, IAIFile::kModeChunkSafe);
        reader >> *pattern;
        EXPECT_EQ(0, pattern->GetNotes().Count());
        EXPECT_EQ(0, pattern->GetInt32Value2());
        // Not the old 4, and not the 1 that the count cases carry either: a refused count discards
        // the whole chunk.
        EXPECT_EQ(0, pattern->GetShortValue());
        EXPECT_EQ(0u, reader.Depth()) << "the chunk was closed";
        uint32_t id = 0;
        uint32_t length = 0;
        // Finding the next header proves that the reader skipped the unread rest, such as the 4
        // data bytes of "Junk", and did not run past the end of the short chunk.
        ASSERT_TRUE(reader.ReadChunkHeader(id, length));
        EXPECT_EQ(IAIFile::MakeID('N', 'e', 'x', 't'), id);
        reader.Close();
    }
}

// ---- transformations

TEST_F(Patterns, TransposerMovesTheKeysOfCopies)
{
    PatternRef input;
    Add(*input, VNote::kNoteOn, 0.0, 60);
    Add(*input, VNote::kControllerUpdate, 0.5, 0.25);
    Add(*input, VNote::kNoteOff, 1.0, 60);
    Add(*input, VNote::kInformation, 1.5);
    Add(*input, VNote::kHit, 2.0, 5);
    VPatternTransposer transposer;
    transposer.SetAmount(12);
    PatternRef output;
    transposer.ProcessPattern(input.p, output.p, true);
    // Keys rise by 12, from 60 to 72, while the controller value stays 0.25. The information note
    // cannot be copied, so it is missing from the output.
    EXPECT_EQ("2@0:72 8@0.5:0.25 4@1:72 32@2", Listing(*output));
    EXPECT_EQ("2@0:60 8@0.5:0.25 4@1:60 16@1.5 32@2", Listing(*input));

    // In place the same notes move, and nothing is added.
    transposer.SetAmount(-2);
    // Input and output are the same pattern, so nothing is copied and the information note stays.
    // The keys go from 60 to 58, which also shows that the first run left the input alone.
    transposer.ProcessPattern(input.p, input.p, true);
    EXPECT_EQ("2@0:58 8@0.5:0.25 4@1:58 16@1.5 32@2", Listing(*input));
}

TEST_F(Patterns, NoteFilterPassesByKey)
{
    PatternRef input;
    Add(*input, VNote::kNoteWithDuration, 0.0, 60);
    Add(*input, VNote::kNoteOn, 0.5, 61);
    Add(*input, VNote::kNoteOff, 1.0, 61.7); // key 61 as an integer
    Add(*input, VNote::kControllerUpdate, 1.5, 0.5);
    Add(*input, VNote::kInformation, 2.0);
    Add(*input, VNote::kHit, 2.5);
    Add(*input, VNote::kNoteOn, 3.0, 128); // no key
    Add(*input, VNote::kNoteOn, 3.5, -3);

    VNoteFilter filter;
    PatternRef all;
    // A new filter passes keys 0 to 127. The information and hit notes are dropped, as are keys
    // 128 and -3, while the controller update passes without a key test.
    filter.ProcessPattern(input.p, all.p, false);
    EXPECT_EQ("1@0:60 2@0.5:61 4@1:61.7 8@1.5:0.5", Listing(*all));
    EXPECT_TRUE(all->GetSortMode());

    // Takes out both 61 and 61.7, because the key is cut to an integer and not rounded to 62.
    filter.SetKeyPasses(61, false);
    filter.SetKeyPasses(200, false); // ignored
    EXPECT_FALSE(filter.KeyPasses(61));
    // A key outside the table does not pass, whether or not someone tried to set it.
    EXPECT_FALSE(filter.KeyPasses(200));
    PatternRef some;
    filter.ProcessPattern(input.p, some.p, true);
    EXPECT_EQ("1@0:60 8@1.5:0.5", Listing(*some));

    // In place the pattern is replaced by what passes.
    filter.ProcessPattern(input.p, input.p, true);
    EXPECT_EQ("1@0:60 8@1.5:0.5", Listing(*input));
}

TEST_F(Patterns, NoteFilterStoresItsTableInBothForms)
{
    VNoteFilter filter;
    // The first key, the last and one between: an error of one place at either end of the table
    // would show.
    filter.SetKeyPasses(0, false);
    filter.SetKeyPasses(61, false);
    filter.SetKeyPasses(127, false);
    for (bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "current form");
        // The same Serialize call writes here and reads below; the file's direction decides which.
        WriteFile(0, [&](IAIFile& f) {
            f.OpenChunk("Filt");
            if (oldForm)
                filter.Serialize_YeOldeQMXStyle(f);
            else
                filter.Serialize(f);
            f.CloseChunk();
        });
        // A new filter passes all 128 keys, so the three refusals can only come from the file.
        VNoteFilter loaded;
        // Each form must consume its chunk to the last byte, so nothing that was written is left
        // unread.
        EXPECT_EQ(0u, ReadFirstChunk([&](IAIFile& f) {
            if (oldForm)
                loaded.Serialize_YeOldeQMXStyle(f);
            else
                loaded.Serialize(f);
        }));
        for (int key = 0; key < 128; ++key)
            EXPECT_EQ(key != 0 && key != 61 && key != 127, loaded.KeyPasses(key)) << key;
    }
}

TEST_F(Patterns, NoteFilterReadFromAShortTableKeepsLaterChanges)
{
    // A stored table of 8 bits passes keys 0..7 only.
    WriteFile(0, [&](IAIFile& f) {
        VBitString bits(8);
        bits.SetAllBits();
        f.OpenChunk("Filt");
        f << bits;
        f.CloseChunk();
    });
    VNoteFilter filter;
    ReadFirstChunk([&](IAIFile& f) { filter.Serialize(f); });
    EXPECT_TRUE(filter.KeyPasses(7));
    EXPECT_FALSE(filter.KeyPasses(8));
    // Key 100 lies beyond the 8 stored bits, so the table has to grow to hold it. The keys in
    // between, such as 8, must stay refused when it does.
    filter.SetKeyPasses(100, true);

    WriteObjectChunk("Filt", filter);
    VNoteFilter again;
    ReadObjectChunk(again);
    EXPECT_TRUE(again.KeyPasses(7));
    EXPECT_FALSE(again.KeyPasses(8));
    EXPECT_TRUE(again.KeyPasses(100));
}

TEST_F(Patterns, DurationLimiterBringsDurationsWithinItsLimits)
{
    // With limits 0.25 and 4, a duration of 0.1 rises to 0.25 and 10 falls to 4, while values on a
    // limit stay. With minimum 5 and maximum 4, 10 is first cut to 4 and then raised to 5.
    const struct
    {
        double minimum, maximum, duration, expected;
    } cases[] = {
        {0.25, 4.0, 0.1, 0.25}, {0.25, 4.0, 10.0, 4.0}, {0.25, 4.0, 1.0, 1.0},
        {0.25, 4.0, 0.25, 0.25}, {0.25, 4.0, 4.0, 4.0},
        // The maximum is applied first, so a minimum above it wins.
        {5.0, 4.0, 10.0, 5.0},
        {0.0, VNoteDurationLimiter::kDefaultMaximum, 1e12, VNoteDurationLimiter::kDefaultMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        VNoteDurationLimiter limiter;
        limiter.SetMinimum(c.minimum);
        limiter.SetMaximum(c.maximum);
        PatternRef input;
        // Built by hand instead of through Add, because the duration has to be set as well.
        VNote* note = MakeNote(VNote::kNoteWithDuration, 0.0, 60);
        note->SetDuration(c.duration);
        input->AddNote(note);
        note->Release();
        // A note of another kind must pass through, keeping its place and kind.
        Add(*input, VNote::kNoteOn, 1.0, 62);

        PatternRef output;
        limiter.ProcessPattern(input.p, output.p, true);
        ASSERT_EQ(2, output->GetNotes().Count());
        EXPECT_EQ(c.expected, NoteAt(*output, 0)->GetDuration());
        EXPECT_EQ(VNote::kNoteOn, NoteAt(*output, 1)->GetKind());
        EXPECT_EQ(c.duration, NoteAt(*input, 0)->GetDuration()) << "the input stays";
        EXPECT_TRUE(output->GetSortMode());

        // The first run left the input as it was, so this one starts from the same duration and
        // must reach the same result in place, without adding notes.
        limiter.ProcessPattern(input.p, input.p, false);
        ASSERT_EQ(2, input->GetNotes().Count());
        EXPECT_EQ(c.expected, NoteAt(*input, 0)->GetDuration());
    }
}

TEST_F(Patterns, DurationLimiterStoresItsLimits)
{
    VNoteDurationLimiter limiter;
    limiter.SetMinimum(0.125);
    limiter.SetMaximum(8.5);
    const Bytes bytes = WriteObjectChunk("Lim ", limiter);
    // An 8-byte chunk header and two doubles of 8 bytes each.
    EXPECT_EQ(8u + 16u, bytes.size());
    VNoteDurationLimiter loaded;
    ReadObjectChunk(loaded);
    EXPECT_EQ(0.125, loaded.GetMinimum());
    EXPECT_EQ(8.5, loaded.GetMaximum());
}

// ---- playing a pattern from a position

TEST_F(Patterns, ActivePatternFindsTheFirstNoteAtOrAfterItsPosition)
{
    PatternRef pattern;
    for (double time : {0.0, 1.0, 2.0, 3.0})
        Add(*pattern, VNote::kNoteOn, time, 60);
    // Position 2.0 finds note 2 itself, while 0.5 and 2.999 move on to notes 1 and 3. Past the
    // last note, as at 9.0, the index is 0, the same as for the first note, so the index alone
    // does not tell the two apart.
    const struct
    {
        double position;
        int32_t current;
    } cases[] = {{2.0, 2}, {9.0, 0}, {0.5, 1}, {-1.0, 0}, {3.0, 3}, {2.999, 3}};
    // One object serves all the cases, so each Init also has to replace the state left by the one
    // before.
    VActivePattern* active = VActivePattern::NewActivePattern();
    int userData = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Raised before each Init to show that Init lowers it.
        active->SetFlag(true);
        active->Init(pattern.p, 4.5, &userData, c.position);
        EXPECT_EQ(c.current, active->GetCurrentNote());
        EXPECT_EQ(pattern.p, active->GetPattern());
        EXPECT_EQ(4.5, active->GetStartTime());
        EXPECT_EQ(&userData, active->GetUserData());
        EXPECT_EQ(c.position, active->GetPosition());
        EXPECT_FALSE(active->GetFlag());
        // One reference is the PatternRef's and one the active pattern's. Setting the same pattern
        // again must neither add a reference nor lose one.
        EXPECT_EQ(2u, pattern->RetainCount()) << "held once, however often set";
    }
    // Init with null lets go of the pattern, which leaves only the PatternRef's reference.
    active->Init(nullptr, 0.0, nullptr, 0.0);
    EXPECT_EQ(1u, pattern->RetainCount());
    EXPECT_EQ(0, active->GetCurrentNote());
    active->Release();
}

TEST_F(Patterns, ARecycledActivePatternLeavesASharedPatternAlone)
{
    PatternRef pattern;
    Add(*pattern, VNote::kNoteOn, 0.0, 60);
    Add(*pattern, VNote::kNoteOn, 1.0, 61);
    VActivePattern* active = VActivePattern::NewActivePattern();
    active->Init(pattern.p, 0.0, nullptr, 0.0);
    // Drained, the pool then holds only the one released below.
    std::vector<VActivePattern*> drained;
    // Each call takes one object out of the pool, so the loop ends when the pool is empty. The
    // objects are kept in the vector, since releasing them here would fill it again.
    while (VActivePattern::GetRecycledCount() > 0)
        drained.push_back(VActivePattern::NewActivePattern());
    active->Release();
    EXPECT_EQ(1, VActivePattern::GetRecycledCount());
    EXPECT_TRUE(active->IsPooled());
    // Going back to the pool drops the reference to the pattern but must not empty the pattern,
    // which others may still hold.
    EXPECT_EQ(2, pattern->GetNotes().Count()) << "the part that holds the pattern keeps its notes";
    EXPECT_EQ(1u, pattern->RetainCount());

    VActivePattern* again = VActivePattern::NewActivePattern();
    // The same object comes back, so the null pattern checked below shows that pooling cleared it.
    EXPECT_EQ(active, again);
    EXPECT_FALSE(again->IsPooled());
    EXPECT_EQ(nullptr, again->GetPattern());
    again->Release();
    // Returns the objects taken out above, so the pool is filled again for later users.
    for (VActivePattern* each : drained)
        each->Release();
}

TEST_F(Patterns, PartsScoresAndSequencersHoldTheirData)
{
    VPart part;
    EXPECT_EQ(0, part.GetShortValue1());
    EXPECT_EQ(1, part.GetShortValue2());
    EXPECT_STREQ("", part.GetFirstText().Buffer());
    PatternRef pattern;
    part.GetPatterns().AddObject(pattern.p);

    VScore* score = VScore::New();
    EXPECT_EQ(120.0, score->GetTempo());
    VPart* held = VPart::New();
    score->GetParts().AddObject(held);
    // Gives up the creation reference, which leaves the score's list as the holder of the part.
    held->Release();
    // Empties the score without ending it: the parts list can still be asked for its count, and
    // the score still needs its own Release.
    score->FreeMem();
    EXPECT_EQ(0, score->GetParts().Count());
    score->Release();

    VSequencerNew sequencer;
    // Only indexes 1 and 2 have a list; 0 and 3, just outside on either side, give null, so
    // callers must check the result.
    EXPECT_EQ(nullptr, sequencer.GetActivePatterns(0));
    ASSERT_NE(nullptr, sequencer.GetActivePatterns(1));
    EXPECT_GE(sequencer.GetActivePatterns(2)->AllocatedCapacity(), VSequencerNew::kActivePatternRoom);
    EXPECT_EQ(nullptr, sequencer.GetActivePatterns(3));
    EXPECT_TRUE(sequencer.GetStopWatch().IsRunning());
    EXPECT_EQ(120.0, sequencer.GetTempo());
}

} // namespace

} // namespace PatternTests_
