// The preset picker's layout, looks, buttons, menu and commands, and
// stepping through the documents of a category with real loads.

#include "PickerFixture.h"

#include "RecordingGraphicsContext.h"

#include "editor/Styles.h"

#include "VCtrl/CtrlOptionMenu.h"

namespace PresetPickerTests_ {

using presettest::DescribeMenu;

namespace {

// Checks what a user sees and does on the three pickers: their layout and drawing, the arrows, the
// name button's menu, and the commands behind its entries. Most tests put marked documents into
// the sandbox, act through clicks or commands, let a Cycle pass and then compare the picker's path
// and name with the engine's gain or name, so that what is shown and what was loaded are verified
// separately. Folders the preset database should know have to exist before Start. The menu is one
// shared object, refilled by whichever picker shows it.
class PresetPickerTest : public presettest::PickerFixture
{
};

// Gives "x y width height", for example "0 5 9 11", so that a mismatch prints the whole rectangle
// at once.
std::string RectText(const SRect& r)
{
    return std::to_string(r.m_origin.m_x) + " " + std::to_string(r.m_origin.m_y) + " " +
           std::to_string(r.m_size.m_width) + " " + std::to_string(r.m_size.m_height);
}

TEST_F(PresetPickerTest, TheSkinLaysOutTheArrowsAndTheNameAndPicksTheLook)
{
    Start();
    struct Case
    {
        PresetPicker* picker;
        const char* prev;
        const char* next;
        const char* name;
        const char* styles;
    };
    // An arrow is 9 by 11 and sits at half the height left over, rounded up: a height of 20 leaves
    // 9 and gives y 5, a height of 17 leaves 6 and gives 3. The name starts at x 20, right of both
    // arrows, and takes the full height.
    const Case cases[] = {
        {m_preset, "0 5 9 11", "9 5 9 11", "20 0 178 20", "PresetImageStyle NextButtonStyle PrevButtonStyle"},
        {m_kit, "0 5 9 11", "9 5 9 11", "20 0 178 21", "PresetImageStyle NextButtonStyle PrevButtonStyle"},
        // "Light" as display name: the light styles.
        {m_drum, "0 3 9 11", "9 3 9 11", "20 0 138 17", "PresetDrawStyle NextLightButtonStyle PrevLightButtonStyle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.prev, RectText(c.picker->GetPrevButton()->GetRect())) << c.picker->GetName().Buffer();
        EXPECT_EQ(c.next, RectText(c.picker->GetNextButton()->GetRect())) << c.picker->GetName().Buffer();
        EXPECT_EQ(c.name, RectText(c.picker->GetNameButton()->GetRect())) << c.picker->GetName().Buffer();
        // Joined in the order name, next, previous, which the expected strings follow.
        const std::string styles = std::string(c.picker->GetNameButton()->GetStyle()->GetName().Buffer()) + " " +
                                   c.picker->GetNextButton()->GetStyle()->GetName().Buffer() + " " +
                                   c.picker->GetPrevButton()->GetStyle()->GetName().Buffer();
        EXPECT_EQ(c.styles, styles);
        EXPECT_STREQ("EmptyPanelStyle", c.picker->GetStyle()->GetName().Buffer());
        EXPECT_EQ("Default", NameOf(c.picker));
        EXPECT_EQ(3, c.picker->ChildCtrlCount());
    }
    // A new size lays the same three buttons out again.
    m_kit->SetRect(SRect(5, 5, 100, 30));
    // Still three: laying out again must not add a second set of buttons to the picker.
    EXPECT_EQ(3, m_kit->ChildCtrlCount());
    // A height of 30 leaves 19 around the arrow, so y is 9.5 rounded up to 10. The name is 22
    // narrower than the picker, 78 of 100. The picker's own origin of 5, 5 does not appear, as the
    // buttons are placed relative to it.
    EXPECT_EQ("0 10 9 11", RectText(m_kit->GetPrevButton()->GetRect()));
    EXPECT_EQ("9 10 9 11", RectText(m_kit->GetNextButton()->GetRect()));
    EXPECT_EQ("20 0 78 30", RectText(m_kit->GetNameButton()->GetRect()));

    // Enabling reaches the three buttons.
    for (bool enabled : {false, true}) {
        // Disabled first and enabled last, so both directions are a real change and the picker
        // ends up usable.
        m_drum->SetEnabled(enabled);
        EXPECT_EQ(enabled, m_drum->IsEnabled());
        for (VCtrl::CtrlButton* button : {m_drum->GetNameButton(), m_drum->GetNextButton(), m_drum->GetPrevButton()})
            EXPECT_EQ(enabled, button->IsEnabled());
    }
}

TEST_F(PresetPickerTest, ArrowsStepThroughTheCategoryAndWrapAround)
{
    // The database reads its locations once, when it is made, so a factory folder created after
    // Start would not be searched.
    MakeFolder(Factory());
    Start();
    const std::string rock = Factory() + "/Kits/Rock/";
    // Each kit gets a gain of its own, so engine 0's gain tells which file really reached the
    // model, whatever path the picker shows.
    SaveMarked(rock + "a.brontelkit", 0.1f);
    SaveMarked(rock + "b.brontelkit", 0.2f);
    SaveMarked(rock + "c.brontelkit", 0.3f);
    SaveMarked(Factory() + "/Kits/Solo/one.brontelkit", 0.4f);
    SaveMarked(User() + "/Kits/Rock/u.brontelkit", 0.5f);
    struct Case
    {
        std::string from; // empty: the picker has loaded nothing
        bool forward;
        std::string to;
        float gain;
    };
    // "Rock" lists a, b, c at indices 0 to 2. An empty picker counts as standing on a: next gives
    // index 1, b, while previous gives -1 and wraps to 2, c. From c, next runs past the end and
    // wraps to a.
    const Case cases[] = {
        // Nothing loaded: from the factory's first kit.
        {"", true, rock + "b.brontelkit", 0.2f},
        {"", false, rock + "c.brontelkit", 0.3f},
        {rock + "a.brontelkit", true, rock + "b.brontelkit", 0.2f},
        {rock + "c.brontelkit", true, rock + "a.brontelkit", 0.1f},
        {rock + "a.brontelkit", false, rock + "c.brontelkit", 0.3f},
        // Alone in its category: the same kit again.
        {Factory() + "/Kits/Solo/one.brontelkit", true, Factory() + "/Kits/Solo/one.brontelkit", 0.4f},
        // The user's kits step among themselves.
        {User() + "/Kits/Rock/u.brontelkit", false, User() + "/Kits/Rock/u.brontelkit", 0.5f},
    };
    for (const Case& c : cases) {
        // Without this, a case with an empty start would step from the document the case before it
        // had loaded.
        m_kit->ResetLastHandledPath();
        if (!c.from.empty()) {
            m_kit->DoLoadFileOnPath(VString(c.from.c_str()));
            ASSERT_EQ(c.from, PathOf(m_kit));
        }
        // No kit holds 0.9. This matters most for the kit alone in its category: its path stays
        // the same, and only the gain's return to 0.4 shows that it was loaded again.
        Send(MessageType::e_setEngineGain, 0, SValue(0.9f));
        Cycle();
        Click(c.forward ? m_kit->GetNextButton() : m_kit->GetPrevButton());
        Cycle();
        EXPECT_EQ(c.to, PathOf(m_kit)) << c.from << (c.forward ? " next" : " previous");
        EXPECT_EQ(PresetDatabase::GetDePrefixVersionOfFilename(VString(c.to.c_str())).Buffer(), NameOf(m_kit));
        EXPECT_NEAR(c.gain, GainOf(0), 1e-4) << c.from;
    }
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerTest, AFreshPresetPickerStartsFromTheFactoryPresetsWithBlocksRunning)
{
    MakeFolder(Factory());
    Start();
    // The only preset in its category, so stepping from it wraps round to itself: index 0 plus 1
    // in a list of one is 0 again. The step must load it all the same.
    const std::string only = SaveMarked(Factory() + "/Presets/Init/Only.brontel", 0.35f);
    Send(MessageType::e_setEngineGain, 0, SValue(0.8f));
    Cycle();
    {
        // Loading a preset replaces the whole state and needs running blocks to answer its lock,
        // so the click has to happen inside this scope.
        brontel::test::AudioBlocks audio(Host(), kBlock);
        Click(m_preset->GetNextButton());
    }
    Cycle();
    EXPECT_EQ(only, PathOf(m_preset));
    EXPECT_EQ("Only", NameOf(m_preset));
    EXPECT_NEAR(0.35f, GainOf(0), 1e-4);
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerTest, NothingToStepToAndMissingFilesAreReported)
{
    Start();
    const std::string missing = User() + "/Kits/Gone.brontelkit";
    // No kits anywhere, and a drum picker whose engine has no default drum.
    for (PresetPicker* picker : {m_kit, m_drum, m_preset}) {
        // One answer for each click, because each failing step raises an alert of its own.
        m_dialogs.AnswerAlert(0);
        Click(picker->GetPrevButton());
    }
    ASSERT_EQ(3u, m_dialogs.alerts.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ("Failed to find subsequent presets! Please select from the menu", AlertText(i));

    // A menu entry whose file went away: its name, and nothing changes.
    SaveMarked(User() + "/Kits/Here.brontelkit", 0.25f);
    // Loads a kit that exists, so that the failure below has a path and a name it must leave
    // alone.
    m_kit->DoLoadFileOnPath(VString((User() + "/Kits/Here.brontelkit").c_str()));
    m_dialogs.AnswerAlert(0);
    SValue path;
    path.SetValueToString(VString(missing.c_str()));
    // Command 0 with a path as its value is what a document's entry in the load menu sends.
    CmdEvent load(0, path, m_kit);
    m_kit->CommandEvent(&load);
    // The alert names the file without folder and extension, "Gone" for "Kits/Gone.brontelkit".
    // Its index is 3 because the three failed steps above came first.
    EXPECT_EQ("File specified (Gone) doesnt exist. Maybe it was moved?", AlertText(3));
    EXPECT_EQ(User() + "/Kits/Here.brontelkit", PathOf(m_kit));
    EXPECT_EQ("Here", NameOf(m_kit));
}

TEST_F(PresetPickerTest, TheNameButtonShowsTheLoadMenuBelowItAndItsItemsLoad)
{
    MakeFolder(Factory());
    Start();
    // The only document on disk, so the menu has a single category, and there is no "User" entry
    // because that location holds no kit.
    const std::string kit = SaveMarked(Factory() + "/Kits/Rock/Dry.brontelkit", 0.15f);
    Send(MessageType::e_setEngineGain, 0, SValue(0.7f));
    Cycle();

    Click(m_kit->GetNameButton());
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    // Having a parent is what tells a shown menu from a closed one; the last check of this test
    // expects null again.
    ASSERT_NE(nullptr, menu->GetParent());
    EXPECT_TRUE(menu->GetParent()->IsKindOfClass(VCtrl::CtrlOptionMenuPanel::TheClass()));
    EXPECT_FALSE(menu->IsFreeStanding());
    EXPECT_FALSE(menu->GetTokenise());
    // Entries read as label, command and value: the save and load entries carry the engine index,
    // a document carries command 0 and its path.
    EXPECT_EQ((std::vector<std::string>{"Save kit as... #3 0", "Load kit from... #4 0", "-", "Factory >",
                                        "Factory/Rock >", "Factory/Rock/Dry #0 " + kit}),
              DescribeMenu(*menu));
    // Just below the name button.
    const SPoint picker = m_kit->AbsoluteOffset();
    const SPoint shown = menu->AbsoluteOffset();
    // The name button begins 20 to the right of the picker's left edge, so the menu lines up with
    // the name and not with the arrows.
    EXPECT_EQ(picker.m_x + 20, shown.m_x);
    EXPECT_EQ(picker.m_y + m_kit->Height(), shown.m_y);

    // The drum picker's menu replaces it, for the current engine: one
    // blanking panel over the page.
    m_drum->DoShowMenu();
    // The pointer fetched earlier is still good: the shared menu was refilled for drums, not
    // replaced by another object.
    EXPECT_EQ("Save drum as... #5 -2", DescribeMenu(*menu).front());
    // The page and one blanking panel. If the kit menu's panel had stayed behind, there would be
    // three children.
    EXPECT_EQ(2, m_root->ChildCtrlCount());
    // A click beside it closes it.
    m_root->OnMouseLButtonDown(SPoint(700, 500), 0);
    EXPECT_EQ(1, m_root->ChildCtrlCount());

    // Choosing a document loads it and closes the menu.
    Click(m_kit->GetNameButton());
    // Items 0 to 2 are save, load and the separator, so item 3 is "Factory"; its first item is
    // "Rock", whose first item is the kit.
    VCtrl::CtrlOptionMenu* rock = menu->GetItemAtIndex(3)->GetSubMenu()->GetItemAtIndex(0)->GetSubMenu();
    ASSERT_NE(nullptr, rock);
    rock->ItemWasSelected(rock->GetItemAtIndex(0));
    Cycle();
    EXPECT_EQ(kit, PathOf(m_kit));
    EXPECT_NEAR(0.15f, GainOf(0), 1e-4);
    m_root->OnMouseLButtonDown(SPoint(700, 500), 0);

    // A picker that goes away takes its commands out of the shared menu.
    Click(m_kit->GetNameButton());
    ASSERT_GT(menu->Count(), 0);
    // The menu outlives the picker that filled it. Entries left in it would send their commands to
    // a picker that is gone, so it must be both emptied and closed.
    m_page->RemoveChild(m_kit);
    m_kit = nullptr;
    EXPECT_EQ(0, menu->Count());
    EXPECT_EQ(nullptr, menu->GetParent());
}

TEST_F(PresetPickerTest, CommandsOneToSixAskForTheirDialogAndNoneAboveSix)
{
    Start();
    struct Case
    {
        int command;
        VApplication::SFilePanel::EKind kind;
        const char* prompt;
    };
    // Odd numbers save and even ones open, in the pairs preset, kit, drum. The kit picker receives
    // all six, which shows that the command decides the type of document and not the picker it is
    // sent to.
    const Case cases[] = {
        {1, VApplication::SFilePanel::kSaveFile, "Please select a location to save this preset to"},
        {2, VApplication::SFilePanel::kOpenFile, "Please choose the preset to load"},
        {3, VApplication::SFilePanel::kSaveFile, "Please select a location to save this kit to"},
        {4, VApplication::SFilePanel::kOpenFile, "Please choose the kit to load"},
        {5, VApplication::SFilePanel::kSaveFile, "Please select a location to save this drum to"},
        {6, VApplication::SFilePanel::kOpenFile, "Please choose the drum to load"},
    };
    for (const Case& c : cases) {
        m_dialogs.CancelPanel();
        CmdEvent event(c.command, SValue(0), m_kit);
        m_kit->CommandEvent(&event);
        ASSERT_FALSE(m_dialogs.panels.empty()) << c.command;
        EXPECT_EQ(c.kind, m_dialogs.panels.back().kind) << c.command;
        EXPECT_STREQ(c.prompt, m_dialogs.panels.back().message.Buffer());
    }
    // Numbers above six, a negative one and a null event must all be ignored. 0 is not in this
    // list because it loads the path it carries.
    for (int command : {7, 8, 100, -1}) {
        CmdEvent event(command, SValue(0), m_kit);
        m_kit->CommandEvent(&event);
    }
    m_kit->CommandEvent(nullptr);
    // Exactly the six panels of the loop above; the ignored commands added none, and the cancelled
    // dialogs left the name alone.
    EXPECT_EQ(6u, m_dialogs.panels.size());
    EXPECT_EQ("Default", NameOf(m_kit));
}

TEST_F(PresetPickerTest, ADrumIsRecordedForItsEngineAndShownForIt)
{
    MakeFolder(Factory());
    Start();
    const std::string drum = Factory() + "/Drums/Snares/Crack.bronteldrum";
    MakeFolder(Factory() + "/Drums/Snares");
    // Written from engine 1 but loaded into engine 4 below, so the recorded path must follow the
    // engine selected at the load, not the one the drum came from.
    ASSERT_TRUE(m_kriel->GetAllocationManager()->DoSaveFile(VString(drum.c_str()), 1));
    Send(MessageType::e_selectEngine, 4);
    Cycle();
    // The load goes to the current engine, so the checks for engine 4 mean nothing unless the
    // selection has taken effect.
    ASSERT_EQ(4, m_kriel->GetCurrentEngineIndex());

    m_drum->DoLoadFileOnPath(VString(drum.c_str()));
    Cycle();
    EXPECT_EQ(drum, std::string(m_kriel->GetLastLoadPathForEngine(4).Buffer()));
    EXPECT_EQ("Crack", NameOf(m_drum));

    // The editor keeps the drum picker in step with the shown engine; one
    // without a document shows its drum's own name.
    m_drum->UpdateLastHandledPathFromEngine(3);
    EXPECT_EQ("", PathOf(m_drum));
    EXPECT_STREQ(m_kriel->GetEngine(3)->GetName().GetString(), NameOf(m_drum).c_str());
    // Going back to engine 4 finds the path again: the engine keeps the record, and looking at
    // engine 3 in between cleared only what the picker showed.
    m_drum->UpdateLastHandledPathFromEngine(4);
    EXPECT_EQ(drum, PathOf(m_drum));
    EXPECT_EQ("Crack", NameOf(m_drum));
    // A reset differs from an engine without a document: the picker then shows "Default" and not
    // the drum's own name.
    m_drum->ResetLastHandledPath();
    EXPECT_EQ("", PathOf(m_drum));
    EXPECT_EQ("Default", NameOf(m_drum));
}

TEST_F(PresetPickerTest, ADrumPickerStepsThroughTheFactoryDrumsFromTheEnginesDefault)
{
    // Uses the factory content of the build tree in place of sandbox files, so the expected names
    // below depend on what that tree holds.
    UseBuildTreeFactory();
    Start();
    const std::string drums = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums/";
    // A drum picker that shows nothing starts from the current engine's
    // default drum.
    Send(MessageType::e_selectEngine, 3);
    Cycle();
    // It follows the engine's default drum by itself; without any document
    // it starts from the engine's default prefix.
    ASSERT_EQ(drums + "Hats/Open Hat.bronteldrum", PathOf(m_drum));
    // Removes the engine's record, and the next call makes the picker read it again; only then is
    // the picker truly without a document for the click.
    m_kriel->SetLastLoadPathForEngine(VString(""), 3);
    m_drum->UpdateLastHandledPathFromEngine(3);
    ASSERT_EQ("", PathOf(m_drum));
    Click(m_drum->GetNextButton());
    Cycle();
    // Engine 3's default prefix is "Open Hat", the last entry of the category, so one step forward
    // wraps to the first, "Closed Hat".
    EXPECT_EQ(drums + "Hats/Closed Hat.bronteldrum", PathOf(m_drum)) << "the one after Open Hat, wrapped";
    EXPECT_STREQ("Closed Hat", m_kriel->GetEngine(3)->GetName().GetString());

    struct Case
    {
        int engine;
        bool forward;
        const char* to;
    };
    // Each engine starts from its default drum (Defaults.ini) and steps on
    // through its category in listing order, wrapping around: engine 0
    // through the Kicks.
    const Case cases[] = {
        {2, true, "Hats/Dark Closed Hat.bronteldrum"},
        {2, true, "Hats/Dark Open Hat.bronteldrum"},
        {2, false, "Hats/Dark Closed Hat.bronteldrum"},
        {6, false, "Toms/High Tom.bronteldrum"},
        {0, true, "Kicks/Long Boom.bronteldrum"},
        {0, true, "Kicks/Punch Kick.bronteldrum"},
        {0, true, "Kicks/Click Kick.bronteldrum"},
    };
    // The cases build on one another, as each engine keeps its path between them. Engine 2 goes on
    // to Dark Closed Hat, then Dark Open Hat, then back to Dark Closed Hat. Engine 0 moves to Long
    // Boom, then Punch Kick, and wraps to Click Kick.
    for (const Case& c : cases) {
        Send(MessageType::e_selectEngine, c.engine);
        Cycle();
        // Brings the picker in step with the newly selected engine; otherwise it could step from
        // the document of the engine before.
        m_drum->UpdateLastHandledPathFromEngine(c.engine);
        Click(c.forward ? m_drum->GetNextButton() : m_drum->GetPrevButton());
        Cycle();
        EXPECT_EQ(drums + c.to, PathOf(m_drum)) << c.engine;
        EXPECT_EQ(drums + c.to, std::string(m_kriel->GetLastLoadPathForEngine(c.engine).Buffer()));
        // The file name without folder and extension must appear both on the picker and as the
        // engine's name, which shows that the drum was loaded and not merely recorded.
        const std::string name = PresetDatabase::GetDePrefixVersionOfFilename(VString(c.to)).Buffer();
        EXPECT_EQ(name, NameOf(m_drum));
        EXPECT_STREQ(name.c_str(), m_kriel->GetEngine(c.engine)->GetName().GetString()) << c.engine;
    }
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

} // namespace

namespace {

// The factory content as the pickers list it: the five styles of kits and
// presets and the eight drum categories under "Factory", and a fresh preset
// picker's next document is the second classic beat.
TEST_F(PresetPickerTest, TheFactoryMenusListTheStylesAndDrumCategories)
{
    UseBuildTreeFactory();
    Start();
    // A reference to the pointer itself, so the lambda sees the menu even if it is first created
    // by DoShowMenu.
    VCtrl::CtrlOptionMenu*& menu = Styles::ms_defaultRightClickMenu;
    const auto factoryFolders = [&](PresetPicker* picker) {
        picker->DoShowMenu();
        // ASSERT_NE cannot be used in a lambda that returns a value, so the test carries on after
        // a failure here and the loop below has to cope with a null menu.
        EXPECT_NE(nullptr, menu);
        std::vector<std::string> folders;
        // Keeps the folder lines under "Factory/" and cuts off the 8 characters in front and the 2
        // of " >" behind. "Factory/Classic >" has 17 characters, so 7 remain: "Classic". Document
        // lines are skipped because they end in a path.
        for (const std::string& line : menu != nullptr ? DescribeMenu(*menu) : std::vector<std::string>())
            if (line.rfind("Factory/", 0) == 0 && line.size() > 2 && line.compare(line.size() - 2, 2, " >") == 0)
                folders.push_back(line.substr(8, line.size() - 10));
        // A click away from the menu closes it, so the next picker starts without a menu on the
        // page.
        m_root->OnMouseLButtonDown(SPoint(700, 500), 0);
        return folders;
    };
    const std::vector<std::string> styles = {"Classic", "Electro", "Hip Hop", "House", "Techno"};
    EXPECT_EQ(styles, factoryFolders(m_preset));
    EXPECT_EQ(styles, factoryFolders(m_kit));
    EXPECT_EQ((std::vector<std::string>{"Claps", "Cymbals", "FX", "Hats", "Kicks", "Percussion", "Snares", "Toms"}),
              factoryFolders(m_drum));

    {
        brontel::test::AudioBlocks audio(Host(), kBlock);
        Click(m_preset->GetNextButton());
    }
    Cycle();
    EXPECT_EQ(std::string(BRONTEL_BUILD_ROOT) +
                  "/Orvandel/Brontel/System/Presets/Factory/Presets/Classic/Vintage Box Beat.brontel",
              PathOf(m_preset));
    EXPECT_EQ("Vintage Box Beat", NameOf(m_preset));
    // The engine's name comes from the loaded preset, so the model is checked here as well as the
    // picker's label.
    EXPECT_STREQ("Punch Kick", m_kriel->GetEngine(0)->GetName().GetString());
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerTest, ThePickerDrawsItsArrowImagesAndTheDocumentName)
{
    Start();
    struct Case
    {
        PresetPicker* picker;
        std::vector<std::string> name;
    };
    const Case cases[] = {
        // The generated background under the name, edge-tiled.
        {m_kit,
         {"DrawImageEdgeTiled(image:60x16, #ffffffff, [0 0 178 21], 30, 1)",
          "DrawTextCentered(0, 0, 178, 21, \"Dry\", #e6e8ecff)"}},
        // The light look draws its box.
        {m_drum,
         {"DrawRectSolid(0, 0, 138, 17, #eceef0ff)", "DrawRect(0, 0, 138, 17, #969aa0ff, 0, 1)",
          "DrawTextCentered(0, 0, 138, 17, \"Dry\", #14161aff)"}},
    };
    for (const Case& c : cases) {
        // Sets the label directly, so the drawing can be checked without loading a document.
        c.picker->GetNameButton()->SetText("Dry");
        drawtest::RecordingGraphicsContext context;
        c.picker->Draw(context);
        // The two arrows, 9 x 11 each, then the name button.
        const std::vector<std::string> images = context.CallsNamed("DrawImage");
        // Both calls are identical because each arrow draws from its own 0, 0. The kit's tiled
        // background is not among them, as it is recorded under a different call name.
        EXPECT_EQ(std::vector<std::string>(2, "DrawImage(image:9x11, 0, 0, 9, 11, 0, 0, 9, 11)"), images);
        std::vector<std::string> name;
        // Matching by prefix lets "DrawRect" pick up "DrawRectSolid" too, so the light look's fill
        // and frame are both kept, in drawing order.
        for (const std::string& call : context.Calls())
            if (call.rfind("DrawImageEdgeTiled", 0) == 0 || call.rfind("DrawRect", 0) == 0 ||
                call.rfind("DrawTextCentered", 0) == 0)
                name.push_back(call);
        // The panel's own invisible body comes first.
        ASSERT_FALSE(name.empty());
        EXPECT_EQ("DrawRect(0, 0, " + std::to_string(c.picker->Width()) + ", " + std::to_string(c.picker->Height()) +
                      ", #00000000, 0, 1)",
                  name.front());
        // With the panel's own call removed, the rest must be exactly what the name button drew:
        // background first, then the text over it.
        name.erase(name.begin());
        EXPECT_EQ(c.name, name) << c.picker->GetName().Buffer();
    }
}

} // namespace

} // namespace PresetPickerTests_
