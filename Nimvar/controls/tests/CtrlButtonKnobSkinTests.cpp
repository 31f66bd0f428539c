// The skin forms of button and knob styles (defaults read for absent keys,
// nothing written for default values, the dictionary form) and a skin with
// buttons, a group and knobs that reads, writes and reads back the same.

#include "CtrlTestSupport.h"
#include "StyleXmlSupport.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace buttonknobskintest {

using namespace ctrltest;

// Copies the whole file through a string stream. A path that cannot be opened gives an empty
// string, so the round trip asserts that each save succeeded before it compares texts.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds nothing to CtrlSuite; it gives these tests a suite name of their own.
class ButtonKnobSkins : public CtrlSuite
{
};

TEST_F(ButtonKnobSkins, TheLibraryRegistersTheClassesSkinsNameWithTheirFactories)
{
    const struct
    {
        const char* name;
        const char* parent;
    } classes[] = {
        {"CtrlButton", "Ctrl"},   {"CtrlButtonStyle", "CtrlStyle"}, {"CtrlButtonGroup", "Ctrl"},
        {"CtrlKnob", "Ctrl"},     {"CtrlKnobStyle", "CtrlStyle"},
    };
    for (const auto& c : classes) {
        // The record is checked for null before its parent, name and version are read, since an
        // unregistered name would otherwise be dereferenced.
        const VClass* record = VClass::ClassForClassName(c.name);
        ASSERT_NE(nullptr, record) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
    }
    VObjectRef<VObject> button(VClass::ClassForClassName("CtrlButton")->NewInstance(), true);
    // A button made by its factory has no style, and buttons have no shared default either. A knob
    // differs: it starts with the default knob style, so code may count on a knob's style but not
    // on a button's.
    EXPECT_EQ(nullptr, static_cast<Ctrl*>(button.Get())->GetStyle());
    EXPECT_EQ(nullptr, CtrlButtonStyle::GetDefaultStyle());
    VObjectRef<VObject> knob(VClass::ClassForClassName("CtrlKnob")->NewInstance(), true);
    EXPECT_EQ(CtrlKnobStyle::GetDefaultStyle(), static_cast<Ctrl*>(knob.Get())->GetStyle());
    // A new knob starts in the middle of its range rather than at 0.
    EXPECT_EQ(0.5, static_cast<Ctrl*>(knob.Get())->DoubleValue());
    VObjectRef<VObject> style(VClass::ClassForClassName("CtrlButtonStyle")->NewInstance(), true);
    EXPECT_EQ(static_cast<uint32_t>(CtrlButtonStyle::kOptMomentary), static_cast<CtrlStyle*>(style.Get())->GetFlags());
    // The flag's name as text is also the spelling that skins use for their keys, as with
    // optShiftFineBehaviour further down.
    EXPECT_STREQ("optDrawDropArrow",
                 static_cast<CtrlStyle*>(style.Get())->GetStringForFlag(CtrlButtonStyle::kOptDrawDropArrow).Buffer());
}

TEST_F(ButtonKnobSkins, AbsentKeysReadDefaultsAndDefaultsWriteNothing)
{
    // The style starts with kHighlight set, so finding kOptMomentary alone after the read proves
    // that an absent flag key resets the flag instead of leaving it as it was.
    auto button = Make<CtrlButtonStyle>(nullptr, nullptr, nullptr, nullptr, CtrlStyle::kHighlight, nullptr);
    ReadStyle(*button, "<root><CtrlButtonStyle name=\"b\"/></root>");
    EXPECT_EQ(static_cast<uint32_t>(CtrlButtonStyle::kOptMomentary), button->GetFlags());
    EXPECT_EQ(255, button->m_colFillOff.iRed());
    EXPECT_EQ(0, button->m_colTextOff.iRed());
    EXPECT_EQ(0, button->m_liTextOffset);
    // The element closes straight after the name, so a match means that no other attribute was
    // written.
    EXPECT_NE(std::string::npos, WriteStyle(*button).find("<CtrlButtonStyle name=\"b\" />"))
        << WriteStyle(*button);

    // The fill of (1, 2, 3, 4) and the empty flags differ from the defaults on purpose. After the
    // read the fill has red 128 and alpha 0, and the shift flag is on, so absent keys overwrite
    // what the style held.
    auto knob = Make<CtrlKnobStyle>(nullptr, nullptr, nullptr, SColour(1, 2, 3, 4), nullptr, 0u, 5.0, 6.0);
    knob->m_dCoarseScale = 200.0;
    knob->m_dFineScale = 2000.0;
    knob->m_colNotch = SColour(0, 0, 0, 255);
    ReadStyle(*knob, "<root><CtrlKnobStyle name=\"k\"/></root>");
    EXPECT_EQ(static_cast<uint32_t>(CtrlKnobStyle::kOptShiftFineBehaviour), knob->GetFlags());
    EXPECT_EQ(0, knob->m_colFill.iAlpha());
    EXPECT_EQ(128, knob->m_colFill.iRed());
    EXPECT_EQ(2, knob->m_liSwitchCount);
    EXPECT_NE(std::string::npos, WriteStyle(*knob).find("<CtrlKnobStyle name=\"k\" />")) << WriteStyle(*knob);

    // What differs is written, and read back the same.
    knob->m_dCoarseScale = 150.5;
    // From here on the knob differs from its defaults in two numbers, one colour and one flag.
    knob->m_liLongDim = 40;
    knob->m_colBorder = SColour(9, 8, 7, 255);
    // The value comes first and the flag second. This flag is on by default, so switching it off
    // is the difference that has to be written, as "false".
    knob->SetValueForFlag(false, CtrlKnobStyle::kOptShiftFineBehaviour);
    const std::string written = WriteStyle(*knob);
    EXPECT_NE(std::string::npos, written.find("optShiftFineBehaviour=\"false\"")) << written;
    // The coarse scale goes out under the key macroValueScaler. The fine scale still has its
    // default, so microValueScaler stays out of the text.
    EXPECT_NE(std::string::npos, written.find("macroValueScaler=\"150.5\"")) << written;
    EXPECT_EQ(std::string::npos, written.find("microValueScaler")) << written;
    auto copy = Make<CtrlKnobStyle>();
    ReadStyle(*copy, written.c_str());
    // Comparing the complete text covers every member that was written, including those without a
    // check of their own.
    EXPECT_EQ(written, WriteStyle(*copy));

    // The dictionary form carries the same members.
    button->m_liTextOffset = 7;
    button->m_colTextOn = SColour(1, 2, 3, 255);
    button->SetFlags(CtrlButtonStyle::kOptDrawText);
    VObjectRef<VDictionary> dictionary(button->GetStyleAsDictionary(), true);
    auto fromDictionary = Make<CtrlButtonStyle>();
    fromDictionary->SetStyleFromDictionary(dictionary.Get());
    // Both styles are turned into skin text and compared, which checks the flags, the offset, the
    // colours and the name in one go.
    EXPECT_EQ(WriteStyle(*button), WriteStyle(*fromDictionary));
    VObjectRef<VDictionary> knobDictionary(knob->GetStyleAsDictionary(), true);
    auto knobFromDictionary = Make<CtrlKnobStyle>();
    knobFromDictionary->SetStyleFromDictionary(knobDictionary.Get());
    // The knob has not changed since its text was taken, so that text serves as the expected
    // result here too.
    EXPECT_EQ(written, WriteStyle(*knobFromDictionary));
}

// A folder of its own with the skin and the images it names.
class SkinFolder
{
public:
    SkinFolder()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable array and not a
        // string literal. Each object gets a new directory, which keeps parallel runs apart.
        char pattern[] = "/tmp/buttonknobskin-XXXXXX";
        m_path = mkdtemp(pattern);
        // Working on copies lets the test save further skins beside the images without touching
        // the source folders.
        std::filesystem::copy_file(std::string(VCONTROLS_TEST_SKINS) + "/buttons-knobs.skin", File("buttons-knobs.skin"));
        for (const char* image : {"button60x20up.png", "button60x20down.png", "button60x20over.png",
                                  "button60x20behindup.png", "button60x20behinddown.png", "button60x20disabled.png",
                                  "knob40x400.png", "knob40x400green.png", "knobfocus40x40.png", "needle50x500.png"})
            std::filesystem::copy_file(std::string(VCONTROLS_TEST_IMAGES) + "/" + image, File(image));
    }
    // Removes the directory with everything in it, including the skins saved during the test.
    ~SkinFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

TEST_F(ButtonKnobSkins, ASkinOfButtonsAGroupAndKnobsRoundTrips)
{
    // Declared before the panels, so it is destroyed after them and the files exist as long as the
    // panels do.
    SkinFolder folder;
    // The default knob style exists before the skin is read, outside the registry.
    CtrlKnobStyle::GetDefaultStyle();
    // With the registry emptied, styles found by name below can only come from the skin that is
    // read next.
    CtrlStyle::ClearAllStyles();

    auto first = Make<CtrlPanel>();
    ASSERT_TRUE(first->InitializeSkinFromXMLDefinitionFileNamed(VString(folder.File("buttons-knobs.skin").c_str()),
                                                                false, false, true));
    Ctrl* page = first->GetChildWithName("page", false);
    ASSERT_NE(nullptr, page);

    // What the skin made.
    auto* play = static_cast<CtrlButton*>(page->GetChildWithName("play", false));
    // static_cast checks nothing at run time, so the class is confirmed here before the button's
    // own members are used.
    ASSERT_TRUE(play != nullptr && play->IsKindOfClass(CtrlButton::TheClass()));
    EXPECT_STREQ("Play", play->GetText().Buffer());
    ASSERT_NE(nullptr, play->GetButtonStyle());
    EXPECT_FALSE(play->GetButtonStyle()->HasFlag(CtrlButtonStyle::kOptMomentary));
    EXPECT_EQ(4, play->GetButtonStyle()->m_liTextOffset);
    ASSERT_NE(nullptr, play->GetButtonStyle()->m_pImDisabled);
    EXPECT_EQ(60, play->GetButtonStyle()->m_pImDisabled->Width());
    // A styled button of size 0 x 0 is given 32 x 32 when it is set up.
    EXPECT_EQ(32, page->GetChildWithName("square", false)->Width()) << "a styled 0 x 0 button";
    EXPECT_TRUE(static_cast<CtrlButtonStyle*>(CtrlStyle::FindStyleWithName("btnPlain"))
                    ->HasFlag(CtrlButtonStyle::kOptMomentary));

    auto* modes = static_cast<CtrlButtonGroup*>(page->GetChildWithName("modes", false));
    ASSERT_TRUE(modes != nullptr && modes->IsKindOfClass(CtrlButtonGroup::TheClass()));
    // Asserted before the buttons are fetched by index.
    ASSERT_EQ(3, modes->ButtonCount());
    EXPECT_STREQ("modeA", modes->ButtonAtIndex(0)->GetName().Buffer());
    EXPECT_STREQ("modeC", modes->ButtonAtIndex(2)->GetName().Buffer());
    EXPECT_TRUE(modes->ButtonAtIndex(0)->BoolValue());
    // Joining a group takes kOptMomentary off the style, so the radio buttons' style has lost it
    // while btnPlain above still has it.
    EXPECT_FALSE(CtrlStyle::FindStyleWithName("btnRadio")->HasFlag(CtrlButtonStyle::kOptMomentary));

    auto* cutoff = static_cast<CtrlKnob*>(page->GetChildWithName("cutoff", false));
    ASSERT_TRUE(cutoff != nullptr && cutoff->IsKindOfClass(CtrlKnob::TheClass()));
    EXPECT_EQ(40, cutoff->Width());
    EXPECT_EQ(40, cutoff->Height());
    // Either state is accepted: the knob is already registered for animation or it still wants to
    // be.
    EXPECT_TRUE(cutoff->IsRegisteredForAnimation() || cutoff->WantsAnimation());
    auto* mode = static_cast<CtrlKnob*>(page->GetChildWithName("mode", false));
    ASSERT_NE(nullptr, mode->GetKnobStyle());
    EXPECT_EQ(5, mode->GetKnobStyle()->m_liSwitchCount);
    EXPECT_EQ(40, mode->Height());
    auto* pan = static_cast<CtrlKnob*>(page->GetChildWithName("pan", false));
    EXPECT_DOUBLE_EQ(1000.5, pan->GetKnobStyle()->m_dFineScale);
    EXPECT_EQ(50, pan->Width());

    // Written, read back and written again: the same text.
    const std::string saved = folder.File("saved.skin");
    ASSERT_TRUE(first->SaveSkinToXMLDefinitionFileNamed(VString(saved.c_str())));
    const std::string once = FileText(saved);
    EXPECT_NE(std::string::npos, once.find("text=\"Play\"")) << once;
    EXPECT_NE(std::string::npos, once.find("rotarySwitchPositionSkip=\"2\"")) << once;

    // Without this the second panel could pick up styles left from the first one, and the saved
    // file would not be put to the proof.
    CtrlStyle::ClearAllStyles();
    auto second = Make<CtrlPanel>();
    ASSERT_TRUE(second->InitializeSkinFromXMLDefinitionFileNamed(VString(saved.c_str()), false, false, true));
    const std::string again = folder.File("again.skin");
    ASSERT_TRUE(second->SaveSkinToXMLDefinitionFileNamed(VString(again.c_str())));
    // The two saves are compared with each other and not with the skin read at the start, so
    // spelling, order and explicit defaults in that skin play no part.
    EXPECT_EQ(once, FileText(again));
}

} // namespace buttonknobskintest
