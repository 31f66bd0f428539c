// Control events (names, the shared event, the XML record) and control
// styles (the registry, the skin form of flags, rectangles and fonts, and
// the dictionary form).

#include "CtrlTestSupport.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include <string>

namespace CtrlEventStyleTests_ {

using namespace ctrltest;

namespace {

class CtrlEvents : public CtrlSuite
{
};

TEST_F(CtrlEvents, IdentifiersAndTheirTexts)
{
    CtrlEvent event;
    // Matching is case sensitive, and both an unknown text and a null pointer give -1.
    EXPECT_EQ(1, event.TextToEventID("mouseLBD"));
    EXPECT_EQ(-1, event.TextToEventID("mouselbd"));
    EXPECT_EQ(-1, event.TextToEventID(nullptr));
    // The named identifiers run from 0 to 21, so 22 is the first one past the end. Values on
    // either side of the range get a text, never a null pointer.
    EXPECT_STREQ("unknown", event.EventIDToText(22));
    EXPECT_STREQ("unknown", event.EventIDToText(-1));
    // The position in this array is the identifier. The texts are also what XML records store as
    // evID, so renaming or reordering them changes how saved events are read.
    const char* const texts[] = {"mouseMove", "mouseLBD",  "mouseLBU",  "mouseLDC",      "mouseRBD",  "mouseRBU",
                                 "mouseRDC",  "mouseEnter", "mouseExit", "ctrlValCh",     "gotFocus",  "lostFocus",
                                 "gotModal",  "lostModal",  "keyDown",   "keyUp",         "droppedObject",
                                 "dragEnter", "dragExit",   "dragMove",  "dragCancel",    "resized"};
    for (int id = 0; id < 22; ++id) {
        EXPECT_STREQ(texts[id], event.EventIDToText(id));
        EXPECT_EQ(id, event.TextToEventID(texts[id]));
    }
}

TEST_F(CtrlEvents, TheSharedEventIsResetAndKeepsItsSourceWhenGivenNone)
{
    auto a = Make<Ctrl>();
    CtrlEvent* first = CtrlEvent::DefaultCtrlEvent(a.Get(), CtrlEvent::kCtrlValCh, 3);
    // These four calls fill the members that DefaultCtrlEvent takes no argument for; without them
    // the checks for zero and null below would prove nothing.
    first->SetKeyCode(65);
    first->SetPoint(SPoint(4, 5));
    first->SetExtraCode(9);
    first->SetDraggedObject(a.Get());
    // A null source and an identifier of -1 mean "keep the previous one", while the modifiers are
    // replaced: 3 becomes 1.
    CtrlEvent* second = CtrlEvent::DefaultCtrlEvent(nullptr, -1, 1);
    // Both calls return the same object, so a pointer kept from an earlier call sees its values
    // change with the next one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.Get(), second->GetSource());
    EXPECT_EQ(CtrlEvent::kCtrlValCh, second->EventID());
    EXPECT_EQ(1, second->GetModifiers());
    EXPECT_EQ(0, second->GetKeyCode());
    EXPECT_EQ(SPoint(0, 0), second->GetPoint());
    EXPECT_EQ(0, second->GetExtraCode());
    EXPECT_EQ(nullptr, second->GetDraggedObject());
}

// Writes the event as the only child of a document's root and reads it
// into a new event; the attributes of the written element are returned.
struct EventRecord
{
    // The complete document text, root element included, so that tests can search it for single
    // attributes.
    std::string xml;
    VObjectRef<CtrlEvent> readBack;
};

// Each step of the round trip uses a new object: one file object writes, another reads, and the
// event read into carries nothing over from the original.
EventRecord WriteAndRead(CtrlEvent& event)
{
    EventRecord record;
    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject("event", &event);
    // The writer is closed before the text is used, so that the document is complete with its
    // root's end tag.
    writer->CloseFile();
    record.xml = text.Buffer();

    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a record. A failed read is reported and the record is still returned.
    EXPECT_TRUE(reader->ReadFileFromString(text, "root"));
    record.readBack = VObjectRef<CtrlEvent>(CtrlEvent::New(), true);
    EXPECT_TRUE(reader->ReadObject("event", record.readBack.Get()));
    reader->CloseFile();
    return record;
}

TEST_F(CtrlEvents, TheXMLRecordKeepsWhatPlaybackNeeds)
{
    // The arguments are identifier, modifiers, key code, x, y and source. Modifier 1 with key code
    // 65 gives the readable "Shift+A", written in addition to the two numbers.
    CtrlEvent key(CtrlEvent::kKeyDown, 1, 65, 0, 0, nullptr);
    EventRecord keyRecord = WriteAndRead(key);
    EXPECT_NE(std::string::npos, keyRecord.xml.find("keyCode=\"65\"")) << keyRecord.xml;
    EXPECT_NE(std::string::npos, keyRecord.xml.find("modifiers=\"1\"")) << keyRecord.xml;
    EXPECT_NE(std::string::npos, keyRecord.xml.find("key=\"Shift+A\"")) << keyRecord.xml;
    EXPECT_NE(std::string::npos, keyRecord.xml.find("evID=\"keyDown\"")) << keyRecord.xml;
    EXPECT_EQ(CtrlEvent::kKeyDown, keyRecord.readBack->EventID());
    EXPECT_EQ(65, keyRecord.readBack->GetKeyCode());
    EXPECT_EQ(1, keyRecord.readBack->GetModifiers());

    // A button press loses its modifiers: the 6 is not written and reads back as 0. Its point
    // survives, including the negative y.
    CtrlEvent press(CtrlEvent::kMouseRBD, 6, 0, 12, -3, nullptr);
    EventRecord pressRecord = WriteAndRead(press);
    EXPECT_EQ(std::string::npos, pressRecord.xml.find("modifiers")) << pressRecord.xml;
    EXPECT_EQ(CtrlEvent::kMouseRBD, pressRecord.readBack->EventID());
    EXPECT_EQ(SPoint(12, -3), pressRecord.readBack->GetPoint());
    EXPECT_EQ(0, pressRecord.readBack->GetModifiers());

    // Unlike the press above, a move keeps its modifiers as well as its point.
    CtrlEvent move(CtrlEvent::kMouseMove, 2, 0, 7, 8, nullptr);
    EventRecord moveRecord = WriteAndRead(move);
    EXPECT_EQ(2, moveRecord.readBack->GetModifiers());
    EXPECT_EQ(SPoint(7, 8), moveRecord.readBack->GetPoint());

    // kTimer has no text of its own, so it is written as "unknown". That text maps to no
    // identifier, and the event reads back as -1 instead of its original one.
    CtrlEvent tick(CtrlEvent::kTimer, 0, 0, 0, 0, nullptr);
    EventRecord tickRecord = WriteAndRead(tick);
    EXPECT_NE(std::string::npos, tickRecord.xml.find("evID=\"unknown\"")) << tickRecord.xml;
    EXPECT_EQ(-1, tickRecord.readBack->EventID());
}

class CtrlStyles : public CtrlSuite
{
};

TEST_F(CtrlStyles, TheRegistryFindsTheFirstStyleOfAName)
{
    // The library's start registers styles of its own (the combo boxes'
    // default menu style).
    const int already = CtrlStyle::GetRegisteredStylesArray()->Count();
    // Neither style is passed to RegisterStyle before the lookups: creating and naming them is
    // enough, and the count below grows by exactly 2.
    auto first = Make<CtrlStyle>();
    auto second = Make<CtrlPanelStyle>();
    first->SetName("shared");
    second->SetName("shared");
    EXPECT_EQ(first.Get(), CtrlStyle::FindStyleWithName("shared"));
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("Shared"));
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName(""));
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName(nullptr));
    // One count belongs to the local reference, the other to the registry.
    EXPECT_EQ(2u, first->RetainCount()) << "the registry retains every style";
    // Registering the same style again adds no second entry, as the unchanged total on the next
    // line shows.
    EXPECT_EQ(already + 1, CtrlStyle::RegisterStyle(first.Get())) << "registered already: its index plus 1";
    EXPECT_EQ(already + 2, CtrlStyle::GetRegisteredStylesArray()->Count());
    CtrlStyle::ClearAllStyles();
    // Clearing gives up only the registry's count. The style itself lives on through the local
    // reference, but can no longer be found by name.
    EXPECT_EQ(1u, first->RetainCount());
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("shared"));
}

TEST_F(CtrlStyles, FlagIndicesNameBitsAsTheirAccessorsDo)
{
    auto style = Make<CtrlPanelStyle>();
    EXPECT_STREQ("highlight", style->GetStringForFlagIndex(0).Buffer());
    EXPECT_STREQ("highlight", style->GetStringForFlagIndex(1).Buffer());
    EXPECT_STREQ("noDefaultDrawing", style->GetStringForFlagIndex(2).Buffer());
    EXPECT_STREQ("optSmartTile", style->GetStringForFlagIndex(4).Buffer());
    // GetStringForFlag takes the bit value, here 16, not an index. A value that names no flag,
    // such as 32, gives an empty string.
    EXPECT_STREQ("optNoCursorChange", style->GetStringForFlag(16).Buffer());
    EXPECT_STREQ("", style->GetStringForFlag(32).Buffer());
    // Index 1 stands for the bit value 1 << 1, hence the flag word of 2.
    style->SetValueForFlagIndex(true, 1);
    EXPECT_EQ(2u, style->GetFlags());
    EXPECT_TRUE(style->GetValueForFlagIndex(1));
}

TEST_F(CtrlStyles, TheSkinFormReadsDefaultsForAbsentFlagsAndWritesOnlyOthers)
{
    auto style = Make<CtrlPanelStyle>();
    // Three flags are set first, so that reading an element without any flag keys has something to
    // clear.
    style->SetFlags(CtrlStyle::kHighlight | CtrlStyle::kNoMouseOverEvent | CtrlPanelStyle::kOptSmartTile);
    ReadStyle(*style, "<root><CtrlPanelStyle name=\"plain\"/></root>");
    EXPECT_EQ(0u, style->GetFlags()) << "absent flags take their defaults";
    EXPECT_STREQ("plain", style->GetName().Buffer());
    EXPECT_EQ(5, style->m_liSmartTileEdgeSize);

    std::string written = WriteStyle(*style);
    for (const char* tag : {"highlight", "noDefaultDrawing", "noMouseOverEvent", "optSmartTile", "VFont", "activeAreaRect", "clippingRect"})
        EXPECT_EQ(std::string::npos, written.find(tag)) << tag << " in " << written;

    // "YES" is accepted as true, but is written back as "true". noDefaultDrawing is given its
    // default value explicitly, and so disappears from the written text.
    ReadStyle(*style, "<root><CtrlPanelStyle name=\"set\" highlight=\"YES\" optNoCursorChange=\"true\" "
                      "noDefaultDrawing=\"false\" activeAreaRect=\"[x:1 y:2 w:3 h:4]\" "
                      "intRoundedRectRadius=\"3\" colFill=\"[r:1 g:2 b:3 a:4]\"/></root>");
    // Equality on the whole word shows that a read replaces the flags and does not add to those
    // already there.
    EXPECT_EQ(CtrlStyle::kHighlight | CtrlPanelStyle::kOptNoCursorChange, style->GetFlags());
    ASSERT_NE(nullptr, style->GetActiveAreaRect());
    EXPECT_EQ(SRect(1, 2, 3, 4), style->GetActiveAreaRect()->GetRect());
    EXPECT_EQ(3, style->m_liRoundedRectRadius);
    EXPECT_EQ(4, style->m_colFill.iAlpha());
    written = WriteStyle(*style);
    EXPECT_NE(std::string::npos, written.find("highlight=\"true\"")) << written;
    EXPECT_NE(std::string::npos, written.find("optNoCursorChange=\"true\"")) << written;
    EXPECT_EQ(std::string::npos, written.find("noDefaultDrawing")) << written;
    EXPECT_NE(std::string::npos, written.find("activeAreaRect=\"[x:1 y:2 w:3 h:4]\"")) << written;
}

TEST_F(CtrlStyles, OnlyAFontOtherThanTheDefaultIsWritten)
{
    auto style = Make<CtrlStyle>();
    auto plain = Make<VFont>();
    EXPECT_EQ(VFont::kDefaultSize, plain->GetFontSize());
    // Having a font of its own is not enough for an entry: this one equals a freshly made VFont,
    // so the style writes nothing for it.
    style->SetFont(plain.Get());
    EXPECT_EQ(std::string::npos, WriteStyle(*style).find("VFont"));

    auto sized = Make<VFont>();
    sized->LoadFont("DejaVu Sans", 9, 0.0, VFont::kWeightNormal, true);
    style->SetFont(sized.Get());
    const std::string written = WriteStyle(*style);
    EXPECT_NE(std::string::npos, written.find("<VFont name=\"font\"")) << written;

    auto reread = Make<CtrlStyle>();
    // The text just written serves directly as input, so the writer's form must be one that the
    // reader accepts.
    ReadStyle(*reread, written.c_str());
    ASSERT_NE(nullptr, reread->GetOwnFont());
    EXPECT_EQ(9, reread->GetOwnFont()->GetFontSize());
    // Reading again without a font drops it.
    ReadStyle(*reread, "<root><CtrlStyle/></root>");
    EXPECT_EQ(nullptr, reread->GetOwnFont());
    // GetOwnFont tells whether the style holds a font, and may be null; GetFont falls back to the
    // library's default font, so the two answers differ here.
    EXPECT_EQ(Ctrl::GetDefaultFont(), reread->GetFont());
}

TEST_F(CtrlStyles, TheDictionaryFormRestoresMembersAndDropsWhatItLacks)
{
    auto style = Make<CtrlPanelStyle>();
    style->SetName("dict");
    style->SetFlags(CtrlStyle::kNoDefaultDrawing | CtrlPanelStyle::kOptSmartTile);
    style->SetActiveAreaRect(SRect(1, 1, 5, 5));
    style->SetClippingAreaRect(SRect(0, 0, 9, 9));
    style->m_colBorder = SColour(10, 20, 30, 40);
    style->m_liRoundedRectRadius = 6;
    VObjectRef<VDictionary> dictionary(style->GetStyleAsDictionary(), true);

    auto copy = Make<CtrlPanelStyle>();
    copy->SetStyleFromDictionary(dictionary.Get());
    EXPECT_STREQ("dict", copy->GetName().Buffer());
    EXPECT_EQ(style->GetFlags(), copy->GetFlags());
    ASSERT_NE(nullptr, copy->GetActiveAreaRect());
    EXPECT_EQ(SRect(1, 1, 5, 5), copy->GetActiveAreaRect()->GetRect());
    EXPECT_EQ(40, copy->m_colBorder.iAlpha());
    EXPECT_EQ(6, copy->m_liRoundedRectRadius);
    // The source never changed this member, so its default of 5 must come through the dictionary
    // and not turn into 0.
    EXPECT_EQ(5, copy->m_liSmartTileEdgeSize);
    EXPECT_EQ(nullptr, copy->GetOwnFont()) << "a default font in the dictionary gives none";

    // Without "activeAreaRect" the active area goes; without a flag the bit clears.
    auto partial = Make<VDictionary>();
    // This dictionary holds only a name and one flag. It is applied to the copy filled above, so
    // each old value that remains would be visible.
    VString nameKey("name");
    auto name = VObjectRef<VString>(VString::NewString("partial"), true);
    partial->SetObjectForKey(name.Get(), &nameKey);
    VString highlightKey("highlight");
    auto on = Make<VValue>(true);
    partial->SetObjectForKey(on.Get(), &highlightKey);
    copy->SetStyleFromDictionary(partial.Get());
    EXPECT_EQ(nullptr, copy->GetActiveAreaRect());
    EXPECT_EQ(nullptr, copy->GetClippingAreaRect());
    // The two flags restored from the first dictionary are gone, and only the one named in this
    // dictionary is set.
    EXPECT_EQ(CtrlStyle::kHighlight, copy->GetFlags());
    // Absent numbers and colours take fallback values instead of keeping the old ones: the radius
    // goes from 6 to 0 and the border's red from 10 to 0, while the fill's red is 255.
    EXPECT_EQ(0, copy->m_liRoundedRectRadius);
    EXPECT_EQ(0, copy->m_colBorder.iRed());
    EXPECT_EQ(255, copy->m_colFill.iRed());
    // A null dictionary is ignored, unlike an incomplete one: the name from the previous call
    // stays.
    copy->SetStyleFromDictionary(nullptr);
    EXPECT_STREQ("partial", copy->GetName().Buffer());
}

} // namespace

} // namespace CtrlEventStyleTests_
