// The MIDI note map: the default layout, the note answers and the document forms.

#include "ModelDocumentTestSupport.h"

#include "model/MIDIMap.h"

namespace MIDIMapTests_ {

namespace {

using MIDIMapDocument = modeltest::ModelDocumentTest;

// Field order matters here, because DefaultFor fills the struct by position; -1 stands for a field
// that the note does not use.
struct Expected
{
    int kind;
    int engine;
    int pad;
    int pattern;
};

// The default layout written out note by note.
Expected DefaultFor(unsigned note)
{
    // These 24 notes pick patterns of engine 0 and leave the pad unset: note 12 gives pattern 0,
    // note 35 gives pattern 23.
    if (note >= 12 && note <= 35)
        return {2, 0, -1, static_cast<int>(note) - 12};
    // From note 36 up, the first eight notes of each group of twelve trigger engines 0 to 7 on pad
    // 0 and the other four do nothing. Note 43 gives (43 - 36) % 12 = 7, so engine 7; note 44
    // gives 8 and falls through. Testing note >= 36 first keeps the unsigned subtraction from
    // wrapping for low notes.
    if (note >= 36 && (note - 36) % 12 < 8)
        return {1, static_cast<int>((note - 36) % 12), 0, -1};
    return {0, -1, -1, -1};
}

} // namespace

TEST(MIDIMapBasics, DefaultLayoutOfEveryNote)
{
    MIDIMap map;
    for (unsigned note = 0; note < 128; ++note) {
        const MIDIMapItem* item = map.GetMidiMapItem(0, note);
        ASSERT_NE(nullptr, item);
        const Expected expected = DefaultFor(note);
        EXPECT_EQ(expected.kind, item->GetKind()) << note;
        EXPECT_EQ(expected.engine, item->GetEngine()) << note;
        EXPECT_EQ(expected.pad, item->GetPad()) << note;
        EXPECT_EQ(expected.pattern, item->GetPattern()) << note;
        EXPECT_EQ(0, item->GetCommand()) << note;
        EXPECT_EQ(-1, item->GetScene()) << note;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, item->GetDataPoint(i)) << note;
    }
}

TEST(MIDIMapBasics, NamedNotes)
{
    MIDIMap map;
    struct Case
    {
        unsigned note;
        int kind;
        int engine;
        int pattern;
    };
    // The rows sit on the edges of the layout, as literal numbers that do not depend on the
    // arithmetic in DefaultFor. Note 127 is (127 - 36) % 12 = 7, so the last note still reaches
    // engine 7.
    const Case kCases[] = {{36, 1, 0, -1},  {43, 1, 7, -1}, {48, 1, 0, -1}, {44, 0, -1, -1}, {127, 1, 7, -1},
                           {12, 2, 0, 0},   {35, 2, 0, 23}, {11, 0, -1, -1}, {0, 0, -1, -1},  {47, 0, -1, -1}};
    for (const Case& c : kCases) {
        const MIDIMapItem* item = map.GetMidiMapItem(9, c.note);
        EXPECT_EQ(c.kind, item->GetKind()) << c.note;
        EXPECT_EQ(c.engine, item->GetEngine()) << c.note;
        EXPECT_EQ(c.pattern, item->GetPattern()) << c.note;
    }
    // The reverse lookups undo the same offsets: 36 + 5 = 41 for the engine, 12 + 23 = 35 for the
    // pattern. The 3 passed with the pattern does not shift the result.
    EXPECT_EQ(41u, map.GetMIDINoteForPadAndEngine(0, 5));
    EXPECT_EQ(35u, map.GetMIDINoteForPatternAndEngine(3, 23));
}

TEST(MIDIMapBasics, NotesOutsideTheRangeDoNothing)
{
    MIDIMap map;
    const MIDIMap& constMap = map;
    // 128 is the first note past the table, and 0xffffffff is what -1 becomes as an unsigned
    // value.
    for (unsigned note : {128u, 200u, 0xffffffffu}) {
        const MIDIMapItem* item = constMap.GetMidiMapItem(0, note);
        ASSERT_NE(nullptr, item) << note;
        EXPECT_EQ(MIDIMapItem::e_nothing, item->GetKind()) << note;
        EXPECT_EQ(-1, item->GetEngine()) << note;
    }
    // What a caller writes into it does not stick.
    MIDIMapItem* writable = map.GetMidiMapItem(0, 300);
    // An out-of-range note still yields a non-null item that can be written to, but a later lookup
    // must answer e_nothing again, through both the const and the non-const overload.
    writable->SetKind(MIDIMapItem::e_triggerEngine);
    writable->SetEngine(3);
    EXPECT_EQ(MIDIMapItem::e_nothing, map.GetMidiMapItem(0, 300)->GetKind());
    EXPECT_EQ(MIDIMapItem::e_nothing, constMap.GetMidiMapItem(0, 300)->GetKind());
}

TEST(MIDIMapBasics, AnswersFollowTheDefaultLayoutNotTheItems)
{
    MIDIMap map;
    MIDIMapItem* item = map.GetMidiMapItem(0, 41);
    // The edit stays in the item, yet the reverse lookup still answers 36 + 5 = 41 for engine 5,
    // since it works from the fixed layout.
    item->SetEngine(2);
    item->SetKind(MIDIMapItem::e_runCommand);
    EXPECT_EQ(2, map.GetMidiMapItem(0, 41)->GetEngine());
    EXPECT_EQ(41u, map.GetMIDINoteForPadAndEngine(3, 5));
}

TEST(MIDIMapBasics, DataPointsOutsideTheirRange)
{
    MIDIMapItem item;
    // Valid indexes are 0 to 2. Writes outside them are dropped and reads outside them give 0.
    item.SetDataPoint(3, 9);
    item.SetDataPoint(-1, 9);
    item.SetDataPoint(2, 9);
    EXPECT_EQ(0, item.GetDataPoint(3));
    EXPECT_EQ(0, item.GetDataPoint(-1));
    EXPECT_EQ(9, item.GetDataPoint(2));
}

TEST_F(MIDIMapDocument, ItemWritesEveryKeyButKindAndCommand)
{
    MIDIMapItem item;
    item.SetKind(MIDIMapItem::e_runCommand);
    item.SetCommand(5);
    item.SetEngine(MIDIMapItem::kCurrentEngine);
    item.SetPad(2);
    item.SetScene(4);
    item.SetDataPoint(1, 7);
    // The current-engine marker is written as its raw number, and unset fields are written too,
    // such as Pattern with -1.
    EXPECT_EQ("<root><MIDIMapItem Engine=\"-666\" Pad=\"2\" Pattern=\"-1\" Scene=\"4\" DataPoint0=\"0\" "
              "DataPoint1=\"7\" DataPoint2=\"0\" /></root>",
              Save(item));

    MIDIMapItem read;
    read.SetPattern(6);
    // Kind is present in this text but must be ignored, so the item keeps e_nothing.
    ASSERT_TRUE(Load("<root><MIDIMapItem Engine=\"3\" Pad=\"1\" DataPoint2=\"-4\" Kind=\"2\" /></root>", read));
    EXPECT_EQ(3, read.GetEngine());
    EXPECT_EQ(1, read.GetPad());
    EXPECT_EQ(6, read.GetPattern()) << "absent keys leave the field";
    EXPECT_EQ(-4, read.GetDataPoint(2));
    EXPECT_EQ(MIDIMapItem::e_nothing, read.GetKind());
}

TEST_F(MIDIMapDocument, MapWritesOnlyItsVersionAndReadsNothing)
{
    MIDIMap map;
    // This edit differs from the default engine 0 of note 60, so it would show in the text if
    // items were saved.
    map.GetMidiMapItem(0, 60)->SetEngine(6);
    EXPECT_EQ("<root><MIDIMap name=\"MIDIMap\" Ver=\"2\" /></root>", Save(map, "MIDIMap"));

    MIDIMap read;
    // Loading succeeds despite another version and a child item, but note 36 must still have
    // engine 0 rather than 5.
    ASSERT_TRUE(Load("<root><MIDIMap Ver=\"7\"><MIDIMapItem name=\"Note36\" Engine=\"5\" /></MIDIMap></root>", read));
    for (unsigned note = 0; note < 128; ++note)
        EXPECT_EQ(DefaultFor(note).engine, read.GetMidiMapItem(0, note)->GetEngine()) << note;
}

} // namespace MIDIMapTests_
