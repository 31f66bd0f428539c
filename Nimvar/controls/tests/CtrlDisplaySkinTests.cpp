// The display controls in skins: their classes registered by name, a page
// of labels, image views, lamps and a progress bar read, written and read
// back equal, and styles at their defaults writing no keys of their own.

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlImageView.h"
#include "VCtrl/CtrlIndicator.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/VProgressBar.h"

#include "VFoundation/VImage.h"

#include <filesystem>
#include <string>

namespace CtrlDisplaySkinTests_ {

using namespace ctrltest;

namespace {

// Lines come out parent first, then each child's subtree in child order. Nesting depth is not
// recorded, so two lists compare equal when class names, parameter texts and order agree, even if
// a control had moved to another level.
void DescribeDisplayTree(Ctrl* control, std::vector<std::string>& lines)
{
    lines.push_back(std::string(control->ClassName()) + " " + ParamsText(control));
    for (int i = 0; i < control->ChildCtrlCount(); ++i)
        DescribeDisplayTree(control->GetChildAtIndex(i), lines);
}

class CtrlDisplaySkins : public CtrlSuite
{
};

TEST_F(CtrlDisplaySkins, TheDisplayClassesAreRegisteredWithTheirParents)
{
    // The parent is the directly registered one: an image view must answer CtrlView, not the Ctrl
    // further up.
    const struct
    {
        const char* name;
        const char* parent;
    } classes[] = {
        {"CtrlLabel", "Ctrl"},          {"CtrlLabelStyle", "CtrlStyle"},         {"CtrlImageView", "CtrlView"},
        {"CtrlImageViewStyle", "CtrlStyle"}, {"CtrlIndicator", "Ctrl"},         {"CtrlIndicatorStyle", "CtrlStyle"},
        {"VProgressBar", "Ctrl"},
    };
    for (const auto& c : classes) {
        const VClass* record = VClass::ClassForClassName(c.name);
        // A missing record ends the whole test here, because the lines below dereference it. The
        // class name is streamed into each message, as the loop would otherwise hide which row
        // failed.
        ASSERT_NE(nullptr, record) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
        // NewInstance returns an object that the caller owns. Passing true makes the reference
        // take over that count instead of adding one, so each instance goes at the end of its
        // pass.
        VObjectRef<VObject> made(const_cast<VClass*>(record)->NewInstance(), true);
        ASSERT_NE(nullptr, made.Get()) << c.name;
        // Pointer equality: the instance must report the very record it was made from, not just
        // one with the same name.
        EXPECT_EQ(record, made->Class()) << c.name;
    }
    // The factories' defaults.
    VObjectRef<CtrlImageViewStyle> frame(static_cast<CtrlImageViewStyle*>(
                                             VClass::ClassForClassName("CtrlImageViewStyle")->NewInstance()),
                                         true);
    // These defaults decide what a skin may leave out, since a flag is written only when it
    // differs from them. Changing one changes the meaning of skins that omit the key.
    EXPECT_EQ(CtrlImageViewStyle::kOptBorder | CtrlImageViewStyle::kOptBackground, frame->GetFlags());
    VObjectRef<CtrlIndicatorStyle> lamp(
        static_cast<CtrlIndicatorStyle*>(VClass::ClassForClassName("CtrlIndicatorStyle")->NewInstance()), true);
    EXPECT_EQ(CtrlIndicatorStyle::kOptAnimate, lamp->GetFlags());
    EXPECT_STREQ("optAnimate", lamp->GetStringForFlag(CtrlIndicatorStyle::kOptAnimate).Buffer());
    EXPECT_STREQ("optHQResizing", frame->GetStringForFlag(CtrlImageViewStyle::kOptHQResizing).Buffer());
    VObjectRef<CtrlLabelStyle> caption(
        static_cast<CtrlLabelStyle*>(VClass::ClassForClassName("CtrlLabelStyle")->NewInstance()), true);
    EXPECT_STREQ("rightAlignText", caption->GetStringForFlag(CtrlLabelStyle::kRightAlignText).Buffer());
    EXPECT_EQ(0u, caption->GetFlags());
}

TEST_F(CtrlDisplaySkins, APageOfDisplayControlsRoundTrips)
{
    // The pictures are copied beside the skin, and the two skins written later land here too, away
    // from the test data. copy_file throws if a source is missing or a target already exists, so
    // the folder has to start without these names.
    ScratchFolder folder;
    for (const char* picture : {"lamp12on.png", "lamp12off.png", "picture100x50.png", "picture20x10.png"})
        std::filesystem::copy_file(std::string(VCONTROLS_TEST_IMAGES) + "/" + picture, folder.File(picture));
    std::filesystem::copy_file(std::string(VCONTROLS_TEST_SKINS) + "/display.skin", folder.File("display.skin"));

    // Only the page's own styles: library start registers default styles of its own.
    CtrlStyle::ClearAllStyles();
    // The last argument of the read is createAll. It stays false for display.skin but has to be
    // true when the page saved below is read back.
    auto page = Make<CtrlPanel>();
    ASSERT_TRUE(page->InitializeSkinFromXMLDefinitionFileNamed(VString(folder.File("display.skin").c_str()), false,
                                                               false, false));
    // Six controls are fetched by name below; the count also notices a control that none of those
    // lookups asks for.
    ASSERT_EQ(7, page->ChildCtrlCount());

    // What was read.
    auto* caption = static_cast<CtrlLabel*>(page->GetChildWithNameAndClass("caption", CtrlLabel::TheClass(), false));
    // The lookup took the class as well as the name, which is what the static_cast relies on.
    // ASSERT is used because the next lines dereference the result.
    ASSERT_NE(nullptr, caption);
    EXPECT_STREQ("Kick drum", caption->GetText().Buffer());
    // One channel is enough to notice swapped channels: green is 210, while red is 200 and blue
    // 220.
    EXPECT_EQ(SColour(200, 210, 220, 255).iGreen(), caption->GetColour().iGreen());
    ASSERT_NE(nullptr, caption->GetLabelStyle());
    EXPECT_TRUE(caption->GetLabelStyle()->HasFlag(CtrlLabelStyle::kCenteredText));
    auto* blank = static_cast<CtrlLabel*>(page->GetChildWithNameAndClass("blank", CtrlLabel::TheClass(), false));
    ASSERT_NE(nullptr, blank);
    // StringValue is dereferenced directly, so a label without text must hold an empty string
    // object, not a null pointer.
    EXPECT_STREQ("", blank->StringValue()->Buffer()) << "a skin label without text has an empty caption";

    auto* picture =
        static_cast<CtrlImageView*>(page->GetChildWithNameAndClass("picture", CtrlImageView::TheClass(), false));
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, picture->GetImage());
    // The width comes from picture100x50.png; the height, 50, is checked at the end on the page
    // that was read back.
    EXPECT_EQ(100, picture->GetImage()->Width());
    ASSERT_NE(nullptr, picture->GetScaledCopy()) << "the skin's image goes through SetImage";
    CtrlImageViewStyle* frame = picture->GetImageViewStyle();
    ASSERT_NE(nullptr, frame);
    // The whole flag word is compared. kOptBorder is also on by default, so its absence here means
    // that the skin turned it off, while kOptBackground is present without being mentioned.
    EXPECT_EQ(CtrlImageViewStyle::kOptBackground | CtrlImageViewStyle::kOptNoStretch |
                  CtrlImageViewStyle::kOptHQResizing,
              frame->GetFlags())
        << "a missing optBackground is true";
    // The registry was emptied before the page was read, so a style of this name can only have
    // come from display.skin.
    CtrlStyle* plainFrame = CtrlStyle::FindStyleWithName("dispDefault");
    ASSERT_NE(nullptr, plainFrame);
    EXPECT_EQ(CtrlImageViewStyle::kOptBorder | CtrlImageViewStyle::kOptBackground, plainFrame->GetFlags());

    auto* midi = static_cast<CtrlIndicator*>(page->GetChildWithNameAndClass("midi", CtrlIndicator::TheClass(), false));
    ASSERT_NE(nullptr, midi);
    ASSERT_NE(nullptr, midi->GetIndicatorStyle());
    ASSERT_NE(nullptr, midi->GetIndicatorStyle()->GetImOn());
    // 12 is the width of lamp12on.png, which shows that the style loaded its picture and did not
    // merely keep a name.
    EXPECT_EQ(12, midi->GetIndicatorStyle()->GetImOn()->Width());
    EXPECT_TRUE(midi->GetIndicatorStyle()->HasFlag(CtrlIndicatorStyle::kOptAnimate));
    auto* audio = static_cast<CtrlIndicator*>(page->GetChildWithNameAndClass("audio", CtrlIndicator::TheClass(), false));
    ASSERT_NE(nullptr, audio);
    // This lamp is the counterpart to the one above: optAnimate defaults to on, so off has to be
    // stated in the skin and must appear again in the written text.
    EXPECT_FALSE(audio->GetIndicatorStyle()->HasFlag(CtrlIndicatorStyle::kOptAnimate));
    auto* progress = page->GetChildWithNameAndClass("progress", VProgressBar::TheClass(), false);
    ASSERT_NE(nullptr, progress);
    ASSERT_NE(nullptr, progress->GetStyle());
    EXPECT_TRUE(progress->GetStyle()->HasFlag(CtrlStyle::kNoDefaultDrawing));

    // Written, read back into a fresh registry, and written again: the same text.
    const std::string first = folder.File("first.skin");
    ASSERT_TRUE(page->SaveSkinToXMLDefinitionFileNamed(VString(first.c_str())));
    // Kept as the reference: the second save must reproduce this text exactly.
    const std::string firstText = FileText(first);
    // Each string runs from the tag to its closing slash, so a single extra attribute on the style
    // would make the search fail.
    for (const char* bare : {"<CtrlLabelStyle name=\"dispPlain\" />", "<CtrlImageViewStyle name=\"dispDefault\" />",
                             "<CtrlIndicatorStyle name=\"dispPlainLamp\" />"})
        EXPECT_NE(std::string::npos, firstText.find(bare)) << "a style at its defaults writes no keys: " << bare
                                                          << "\n" << firstText;
    EXPECT_NE(std::string::npos, firstText.find("optAnimate=\"false\"")) << firstText;
    EXPECT_NE(std::string::npos, firstText.find("text=\"Kick drum\"")) << firstText;

    // Lookup by name returns the first style registered under it. Were the first page's styles
    // still there, the second page could pick them up and hide a style that was not read properly.
    CtrlStyle::ClearAllStyles();
    auto again = Make<CtrlPanel>();
    // The saved page is the document's root element: its controls come back with createAll.
    ASSERT_TRUE(again->InitializeSkinFromXMLDefinitionFileNamed(VString(first.c_str()), false, false, true));
    // ID, rectangle and name are copied by hand so that the two root elements can match. The
    // comparison therefore does not show whether reading restores these three.
    again->SetID(page->GetID());
    again->SetRect(page->GetRect());
    again->SetName(page->GetName().Buffer());
    const std::string second = folder.File("second.skin");
    ASSERT_TRUE(again->SaveSkinToXMLDefinitionFileNamed(VString(second.c_str())));
    // Comparing the full text also fixes the order of elements and attributes, not only their
    // values.
    EXPECT_EQ(firstText, FileText(second));

    // The live trees are compared as well, because equal files say nothing about a value that both
    // saves left out or both reads lost.
    std::vector<std::string> before;
    std::vector<std::string> after;
    DescribeDisplayTree(page.Get(), before);
    DescribeDisplayTree(again.Get(), after);
    EXPECT_EQ(before, after);
    auto* pictureAgain =
        static_cast<CtrlImageView*>(again->GetChildWithNameAndClass("picture", CtrlImageView::TheClass(), false));
    ASSERT_NE(nullptr, pictureAgain);
    ASSERT_NE(nullptr, pictureAgain->GetImage());
    EXPECT_EQ(50, pictureAgain->GetImage()->Height());
}

TEST_F(CtrlDisplaySkins, TheDictionaryFormsKeepTheStylesMembers)
{
    // Flags of 0 are the telling case: a lamp from the class factory starts with kOptAnimate set,
    // so the copy must take the stored value and not keep that default.
    auto lamp = Make<CtrlIndicatorStyle>(0u, nullptr, nullptr);
    lamp->m_colOn = SColour(0, 0, 255, 255);
    lamp->m_colOff = SColour(9, 9, 9, 255);
    // The dictionary comes back owned by the caller, hence the true that takes over its count.
    VObjectRef<VDictionary> lampForm(lamp->GetStyleAsDictionary(), true);
    VObjectRef<CtrlIndicatorStyle> lampCopy(CtrlIndicatorStyle::New(), true);
    lampCopy->SetStyleFromDictionary(lampForm.Get());
    EXPECT_EQ(0u, lampCopy->GetFlags());
    EXPECT_EQ(255, lampCopy->m_colOn.iBlue());
    EXPECT_EQ(9, lampCopy->m_colOff.iRed());

    // All six colour channels differ, so exchanging the text and highlight colours would show:
    // blue is 3 in one and 6 in the other.
    auto caption = Make<CtrlLabelStyle>(nullptr, SColour(1, 2, 3, 255), SColour(4, 5, 6, 255));
    caption->SetFlags(CtrlLabelStyle::kCenteredText);
    VObjectRef<VDictionary> captionForm(caption->GetStyleAsDictionary(), true);
    auto captionCopy = Make<CtrlLabelStyle>();
    captionCopy->SetStyleFromDictionary(captionForm.Get());
    EXPECT_EQ(CtrlLabelStyle::kCenteredText, captionCopy->GetFlags());
    EXPECT_EQ(3, captionCopy->m_colText.iBlue());
    EXPECT_EQ(6, captionCopy->m_colTextHighlight.iBlue());

    // Neither default flag is set here. Border or background turning up in the copy would mean
    // that defaults had been mixed into the stored flags.
    auto frame = Make<CtrlImageViewStyle>(CtrlImageViewStyle::kOptMouseHandle);
    frame->m_colBackground = SColour(7, 8, 9, 255);
    VObjectRef<VDictionary> frameForm(frame->GetStyleAsDictionary(), true);
    VObjectRef<CtrlImageViewStyle> frameCopy(CtrlImageViewStyle::New(), true);
    frameCopy->SetStyleFromDictionary(frameForm.Get());
    EXPECT_EQ(CtrlImageViewStyle::kOptMouseHandle, frameCopy->GetFlags());
    EXPECT_EQ(9, frameCopy->m_colBackground.iBlue());
}

} // namespace

} // namespace CtrlDisplaySkinTests_
