// The credits roll: its total height against the lines and pictures, the
// ticks that move it and the ones that do not, where lines and pictures are
// drawn as it moves, the mouse events it leaves to its parent, and the
// item's skin form.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlAutoScrollBox.h"

#include "VFoundation/VException.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <string>
#include <vector>

namespace autoscrollboxtest {

using namespace ctrltest;
using drawtest::LoadTestImage;
using drawtest::RecordingGraphicsContext;

// Records where text boxes and images land once the origin offset is added.
class PlacingContext : public RecordingGraphicsContext
{
public:
    using RecordingGraphicsContext::DrawImage;
    using RecordingGraphicsContext::DrawText;
    // The coordinates arrive relative to the current origin, so the same arguments land elsewhere
    // when the origin moves; adding the offset makes entries from different scroll positions
    // comparable. The using declarations above keep the base overloads visible, which these
    // overrides would otherwise hide.
    void DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                  eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical) override
    {
        placed.push_back(std::string(text) + "@" + std::to_string(x + GetOriginOffset().m_x) + "," +
                         std::to_string(y + GetOriginOffset().m_y) + " " + std::to_string(width) + "x" +
                         std::to_string(height) + " h" + std::to_string(horizontal) + " v" +
                         std::to_string(vertical));
        // Forwarding keeps the base recorder working, so one context can be asked both for placed
        // and for CallsNamed.
        RecordingGraphicsContext::DrawText(text, colour, x, y, width, height, horizontal, vertical);
    }
    // Pictures are told apart by width alone, and the destination size is left out of the entry.
    // The image is dereferenced, so it must not be null.
    void DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize, const SPoint& source,
                   const SSize& sourceSize) override
    {
        placed.push_back("image" + std::to_string(image->Width()) + "@" +
                         std::to_string(destination.m_x + GetOriginOffset().m_x) + "," +
                         std::to_string(destination.m_y + GetOriginOffset().m_y));
        RecordingGraphicsContext::DrawImage(image, destination, destinationSize, source, sourceSize);
    }
    // Entries stay in drawing order and pile up over the life of the context, which is why the
    // tests take a new context for each pass they look at.
    std::vector<std::string> placed;
};

class AutoScrollBoxSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<TestRoot>(SRect(0, 0, 400, 400)); }
    void TearDown() override
    {
        // Assigning an empty reference lets the root go while the listener member still exists and
        // before the base class tears down.
        root = VObjectRef<TestRoot>();
        CtrlSuite::TearDown();
    }
    // A 200 x 100 box with identifier 9 and the given number of text lines.
    CtrlAutoScrollBox* AddBox(int lines)
    {
        // This reference ends when the function returns. The raw pointer handed back relies on the
        // parent given to Init to keep the box alive.
        auto box = Make<CtrlAutoScrollBox>();
        // Init has to come before the lines: it sets the total height to the box height of 100,
        // and each line added afterwards raises it by 14.
        box->Init(9, SRect(10, 10, 200, 100), root.Get(), &listener);
        for (int i = 0; i < lines; ++i)
            box->AddTextToList(("line " + std::to_string(i)).c_str(), SColour(168, 204, 226, 255),
                               VText::eAlignCentre);
        return box.Get();
    }
    static void Tick(CtrlAutoScrollBox* box, int ticks)
    {
        // Passing the box's own identifier matters, because the box ignores ticks that carry
        // another one.
        for (int i = 0; i < ticks; ++i)
            box->OnTimer(box->GetID());
    }

    VObjectRef<TestRoot> root;
    // Boxes get the address of this member, so it has to outlive them; TearDown drops the root
    // first.
    RecordingListener listener;
};

TEST_F(AutoScrollBoxSuite, TheRollMovesOnePixelPerTickAndStartsAgainAfterItsTotalHeight)
{
    CtrlAutoScrollBox* box = AddBox(10);
    // The box height plus ten lines of 14 pixels: 100 + 10 * 14 = 240. Counting the box height
    // lets the last line leave at the top before the roll starts again.
    EXPECT_EQ(240, box->GetTotalHeight());
    PlacingContext before;
    box->Draw(before);
    ASSERT_EQ(10u, before.placed.size());
    // At offset 0 the first line sits at y 100, just below the visible area, so the roll enters
    // from the bottom edge.
    EXPECT_EQ("line 0@0,100 200x20 h1 v1", before.placed[0]);
    // Lines advance by 14 pixels although each text box is 20 high, so neighbouring boxes overlap
    // by 6.
    EXPECT_EQ("line 1@0,114 200x20 h1 v1", before.placed[1]);
    EXPECT_EQ("DrawRectSolid(0, 0, 200, 100, #000000ff)", before.CallsNamed("DrawRectSolid").front());

    Tick(box, 100);
    EXPECT_EQ(-100, box->GetScrollOffset());
    PlacingContext moved;
    box->Draw(moved);
    // The place is the box height plus the scroll offset: 100 - 100 = 0, the top edge.
    EXPECT_EQ("line 0@0,0 200x20 h1 v1", moved.placed[0]);
    // The background and the clip stay in place; the origin is restored.
    EXPECT_EQ("SetClipRect(0, 0, 200, 100)", moved.CallsNamed("SetClipRect").front());
    EXPECT_EQ(SPoint(0, 0), moved.GetOriginOffset());

    // Together with the first 100 ticks this makes 239, the last position before the wrap. One
    // more tick would reach -240, the full total height, and gives 0 instead.
    Tick(box, 139);
    EXPECT_EQ(-239, box->GetScrollOffset());
    Tick(box, 1);
    EXPECT_EQ(0, box->GetScrollOffset());
}

TEST_F(AutoScrollBoxSuite, TheTotalHeightIsCountedAgainOnlyWhereItShouldBe)
{
    // Lines added before Init are not counted by Init.
    auto early = Make<CtrlAutoScrollBox>();
    early->AddTextToList("a", SColour(), VText::eAlignLeft);
    early->AddTextToList("b", SColour(), VText::eAlignLeft);
    // Two lines are already in the list, yet the total is the box height alone.
    early->Init(3, SRect(0, 0, 50, 100), root.Get(), nullptr);
    EXPECT_EQ(100, early->GetTotalHeight());
    Tick(early.Get(), 5);
    // StartAnimation does two things at once: it counts the items again, 100 + 2 * 14 = 128, and
    // puts the offset back to 0 after the five ticks.
    early->StartAnimation(0);
    EXPECT_EQ(128, early->GetTotalHeight());
    EXPECT_EQ(0, early->GetScrollOffset());

    CtrlAutoScrollBox* box = AddBox(10);
    // Clearing empties the list but leaves the old total of 240 in place until the next
    // StartAnimation.
    box->ClearItemList();
    EXPECT_EQ(240, box->GetTotalHeight());
    EXPECT_EQ(0, box->GetItemList()->Count());
    box->StartAnimation(0);
    EXPECT_EQ(100, box->GetTotalHeight());
    // With an empty list the period is the box height, so 100 ticks are one full round and end at
    // 0 again.
    Tick(box, 100);
    EXPECT_EQ(0, box->GetScrollOffset());

    // A picture adds its height; a null item and other objects add nothing.
    auto picture = LoadTestImage("rollpicture64x32.png");
    // The second argument is true where a freshly made item is handed over with no other holder;
    // the skin form test passes false for an item it still holds itself.
    box->AddItemToList(new CtrlAutoScrollBoxItem(picture.Get(), SColour(), VText::eAlignRight), true);
    box->AddItemToList(nullptr, true);
    auto other = Make<VObject>();
    box->AddItemToList(new CtrlAutoScrollBoxItem(other.Get(), SColour(), VText::eAlignLeft), true);
    // 100 for the box plus 32 for the picture. The recount below must give the same sum as adding
    // item by item.
    EXPECT_EQ(132, box->GetTotalHeight());
    box->StartAnimation(0);
    EXPECT_EQ(132, box->GetTotalHeight());
    EXPECT_EQ(1, box->GetItemList()->ObjectAtIndex(0)->GetItemType());
    // Index 1 is the plain object's item, so the null before it took no place in the list. An
    // object that is not a picture has type 0, the same as text.
    EXPECT_EQ(0, box->GetItemList()->ObjectAtIndex(1)->GetItemType());
}

TEST_F(AutoScrollBoxSuite, PicturesArePlacedByTheirAlignmentAndUnscaled)
{
    auto picture = LoadTestImage("rollpicture64x32.png");
    auto box = Make<CtrlAutoScrollBox>();
    // The odd width of 201 shows the rounding: centred is (201 - 64) / 2 = 68 with the half
    // dropped, and right-aligned is 201 - 64 = 137.
    box->Init(9, SRect(0, 0, 201, 100), root.Get(), nullptr);
    for (VText::eAlignment a : {VText::eAlignLeft, VText::eAlignCentre, VText::eAlignRight})
        box->AddItemToList(new CtrlAutoScrollBoxItem(picture.Get(), SColour(), a), true);
    box->AddTextToList("after", SColour(), VText::eAlignRight);
    PlacingContext context;
    box->Draw(context);
    // Each picture moves the next item down by its own height of 32, so the text after three of
    // them starts at 100 + 3 * 32 = 196.
    EXPECT_EQ((std::vector<std::string>{"image64@0,100", "image64@68,132", "image64@137,164",
                                        "after@0,196 201x20 h2 v1"}),
              context.placed);
    // A background picture is stretched over the box.
    box->SetBackgroundImage(picture.Get());
    RecordingGraphicsContext behind;
    box->Draw(behind);
    // The background is drawn before the items, so it is the first DrawImage call. Its whole 64x32
    // source goes to the full 201x100 box, unlike the item pictures, which keep their size.
    EXPECT_EQ("DrawImage(image:64x32, (0, 0), 201x100, (0, 0), 64x32)", behind.CallsNamed("DrawImage").front());
}

TEST_F(AutoScrollBoxSuite, TicksOfOtherTimersAndTicksWhileHiddenMoveNothing)
{
    CtrlAutoScrollBox* box = AddBox(3);
    // The box has identifier 9, so a tick for 8 is refused with false and leaves the offset alone.
    EXPECT_FALSE(box->OnTimer(8));
    EXPECT_EQ(0, box->GetScrollOffset());
    // Building the box may already have asked for redraws; emptying the list makes the later check
    // speak for this tick alone.
    root->invalidated.clear();
    EXPECT_TRUE(box->OnTimer(9));
    EXPECT_EQ(-1, box->GetScrollOffset());
    EXPECT_FALSE(root->invalidated.empty());
    // The root is hidden, not the box, so a hidden parent is enough to stop the roll. The tick
    // still counts as handled and returns true.
    root->SetVisible(false);
    EXPECT_TRUE(box->OnTimer(9));
    EXPECT_EQ(-1, box->GetScrollOffset());
    root->SetVisible(true);
}

TEST_F(AutoScrollBoxSuite, OnlyTheLeftPressIsTakenTheRestGoesToTheParent)
{
    CtrlAutoScrollBox* box = AddBox(1);
    EXPECT_TRUE(box->OnMouseLButtonDown(SPoint(4, 5), kModifierAlt));
    // The size is asserted first because the lines below index the first event.
    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kMouseLBD, listener.events[0].id);
    EXPECT_EQ(SPoint(4, 5), listener.events[0].point);
    EXPECT_EQ(kModifierAlt, listener.events[0].modifiers);
    EXPECT_FALSE(box->OnMouseLButtonUp(SPoint(4, 5), 0));
    EXPECT_FALSE(box->OnMouseRButtonDown(SPoint(4, 5), 0));
    EXPECT_FALSE(box->OnMouseRButtonUp(SPoint(4, 5), 0));
    EXPECT_FALSE(box->OnMouseMove(SPoint(4, 5), 0));
    EXPECT_FALSE(box->OnMouseLButtonDblClick(SPoint(4, 5), 0));
    EXPECT_FALSE(box->OnMouseWheel(SPoint(4, 5), 1.0f, 0));
    box->SetListener(nullptr);
    // The press is taken even with nobody to report it to, so the result does not depend on the
    // listener.
    EXPECT_TRUE(box->OnMouseLButtonDown(SPoint(4, 5), 0));
}

// Writes one item under a "root" element and returns the text. The string is read after CloseFile
// has ended the document, and it is copied into the result before the local VString goes away.
std::string WriteItem(CtrlAutoScrollBoxItem& item)
{
    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, &item);
    writer->CloseFile();
    return text.Buffer();
}

// The function returns void because the ASSERT macros need that. A failed assertion leaves this
// helper but not the calling test.
void ReadItem(CtrlAutoScrollBoxItem& item, const std::string& element)
{
    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(VString(element.c_str()), "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, &item));
    reader->CloseFile();
}

TEST_F(AutoScrollBoxSuite, TheItemsSkinFormRoundTrips)
{
    const struct
    {
        VText::eAlignment alignment;
        // The alignment is stored as a word, and the word for eAlignCentre is spelled "center".
        const char* word;
    } cases[] = {{VText::eAlignLeft, "left"}, {VText::eAlignCentre, "center"}, {VText::eAlignRight, "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        VObjectRef<VString> string(VString::NewString("Thanks"), true);
        VObjectRef<CtrlAutoScrollBoxItem> item(
            new CtrlAutoScrollBoxItem(string.Get(), SColour(168, 204, 226, 255), c.alignment), true);
        const std::string written = WriteItem(*item);
        EXPECT_NE(std::string::npos, written.find(std::string("align=\"") + c.word + "\"")) << written;
        EXPECT_NE(std::string::npos, written.find("scroll_box_item=\"Thanks\"")) << written;
        EXPECT_NE(std::string::npos, written.find("type=\"0\"")) << written;
        VObjectRef<CtrlAutoScrollBoxItem> read(CtrlAutoScrollBoxItem::New(), true);
        // Reading fills an item made by New, so the alignment, colour and object checked below
        // come from the text.
        ReadItem(*read, written);
        EXPECT_EQ(c.alignment, read->GetItemPosition());
        EXPECT_EQ(226, read->GetColour().iBlue());
        ASSERT_NE(nullptr, read->GetObject());
        EXPECT_STREQ("Thanks", static_cast<VString*>(read->GetObject())->Buffer());
    }

    // An unknown alignment reads as left; an image item without an image
    // draws nothing and adds no height.
    VObjectRef<CtrlAutoScrollBoxItem> odd(CtrlAutoScrollBoxItem::New(), true);
    // The capital C matters: "Center" does not match "center", so the alignment falls back to
    // left.
    ReadItem(*odd, "<root><CtrlAutoScrollBoxItem align=\"Center\" type=\"1\"/></root>");
    EXPECT_EQ(VText::eAlignLeft, odd->GetItemPosition());
    EXPECT_EQ(1, odd->GetItemType());
    // The constructor throws on a null object, but New followed by a read can leave an item
    // without one, so drawing and height counting have to cope with that.
    EXPECT_EQ(nullptr, odd->GetObject());
    CtrlAutoScrollBox* box = AddBox(0);
    box->AddItemToList(odd.Get(), false);
    EXPECT_EQ(100, box->GetTotalHeight());
    PlacingContext context;
    box->Draw(context);
    EXPECT_TRUE(context.placed.empty());

    // A picture item writes its image's name and reads the picture back.
    auto picture = LoadTestImage("rollpicture64x32.png");
    VObjectRef<CtrlAutoScrollBoxItem> pictureItem(
        new CtrlAutoScrollBoxItem(picture.Get(), SColour(), VText::eAlignCentre), true);
    const std::string written = WriteItem(*pictureItem);
    EXPECT_NE(std::string::npos, written.find("type=\"1\"")) << written;
    VObjectRef<CtrlAutoScrollBoxItem> read(CtrlAutoScrollBoxItem::New(), true);
    ReadItem(*read, written);
    ASSERT_NE(nullptr, read->GetObject());
    // The height of 32 shows that a real picture was found again by the name in the text.
    EXPECT_EQ(32, static_cast<VImage*>(read->GetObject())->Height());
}

TEST_F(AutoScrollBoxSuite, TheBoxSavesItsItemsAndLoadingCountsThemAgain)
{
    CtrlAutoScrollBox* box = AddBox(3);
    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, box);
    writer->CloseFile();
    const std::string written = text.Buffer();
    EXPECT_NE(std::string::npos, written.find("scroll_box_item=\"line 2\"")) << written;

    auto loaded = Make<CtrlAutoScrollBox>();
    // The loaded box does not go through Init, so it gets the same 200 x 100 size here; the height
    // is the fixed part of its total.
    loaded->SetRect(SRect(0, 0, 200, 100));
    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(VString(written.c_str()), "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, loaded.Get()));
    reader->CloseFile();
    ASSERT_EQ(3, loaded->GetItemList()->Count());
    EXPECT_EQ(VText::eAlignCentre, loaded->GetItemList()->ObjectAtIndex(1)->GetItemPosition());
    // Reading counts the items without a StartAnimation call: 100 + 3 * 14 = 142.
    EXPECT_EQ(100 + 3 * 14, loaded->GetTotalHeight());
}

TEST_F(AutoScrollBoxSuite, AnItemWithoutObjectThrowsAndTheClassesAreRegistered)
{
    try {
        CtrlAutoScrollBoxItem item(nullptr, SColour(), VText::eAlignLeft);
        // Reached only when the constructor does not throw; FAIL then ends the test.
        FAIL() << "no exception";
    } catch (const VException& e) {
        EXPECT_STREQ("CtrlAutoScrollBoxItem::CtrlAutoScrollBoxItem(VObject *) - Object is NULL",
                     e.DescriptionText().Buffer());
    }
    // Lookup by class name is what lets a reader create these objects from element names.
    EXPECT_NE(nullptr, VClass::ClassForClassName("CtrlAutoScrollBox"));
    EXPECT_NE(nullptr, VClass::ClassForClassName("CtrlAutoScrollBoxItem"));
}

} // namespace autoscrollboxtest
