// The preset database on document trees in the sandbox: the locations read
// at creation, the lists that stepping walks and the load menu.

#include "PresetTrees.h"

#include "editor/Options.h"
#include "effects/PresetPicker.h"

#include "VFoundation/VFileManager.h"

#include <memory>

namespace PresetDatabaseTests_ {

using presettest::DescribeMenu;
using presettest::Texts;

namespace {

class PresetDatabaseTest : public presettest::PresetTrees
{
protected:
    void SetUp() override
    {
        PresetTrees::SetUp();
        StartLibrary();
    }
    std::unique_ptr<PresetDatabase, void (*)(PresetDatabase*)> Make()
    {
        return {new PresetDatabase(), [](PresetDatabase* database) { database->Release(); }};
    }
    // A kit tree: in the user location one kit directly in "Kits" and a
    // "Rock" category; in the factory a "Rock" category, a "Jazz" one and a
    // "Rock" folder deeper inside "Deep", beside files of other kinds.
    void KitTree()
    {
        Touch(User() + "/Kits/loose.brontelkit");
        Touch(User() + "/Kits/Rock/u2.brontelkit");
        Touch(User() + "/Kits/Rock/u1.brontelkit");
        Touch(Factory() + "/Kits/Rock/f1.brontelkit");
        Touch(Factory() + "/Kits/Rock/f2.BrontelKit");
        Touch(Factory() + "/Kits/Rock/notes.txt");
        Touch(Factory() + "/Kits/Rock/whole.brontel");
        Touch(Factory() + "/Kits/Jazz/j1.brontelkit");
        Touch(Factory() + "/Kits/Deep/Rock/d.brontelkit");
        // A location without kits adds nothing to the kit menu.
        Touch(System() + "/Expansion/Drums/Snares/s.bronteldrum");
    }
};

TEST_F(PresetDatabaseTest, TheLocationsAreReadOnceWhenTheDatabaseIsMade)
{
    MakeFolder(Factory());
    MakeFolder(System() + "/expansion two");
    Touch(System() + "/Aardvark.txt");
    auto database = Make();
    EXPECT_EQ((std::vector<std::string>{System() + "/expansion two", Factory()}), Texts(*database));
    EXPECT_STREQ((User()).c_str(), database->GetUserPresetsPath().Buffer());
    EXPECT_STREQ(Factory().c_str(), database->GetFactoryFolder().Buffer());

    // A folder made later is not a location of this database.
    MakeFolder(System() + "/Added");
    EXPECT_EQ(2, database->Count());
    EXPECT_EQ(3, Make()->Count());
}

TEST_F(PresetDatabaseTest, TheFactoryFolderIsNamedExactly)
{
    struct Case
    {
        std::vector<std::string> folders;
        std::string factory;
    };
    const Case cases[] = {
        {{}, ""},
        {{"factory", "Factory2"}, ""},
        {{"Aa", "Factory", "Zz"}, "Factory"},
    };
    for (const Case& c : cases) {
        sandbox::HomeSandbox::RemoveTree(System());
        for (const std::string& folder : c.folders)
            MakeFolder(System() + "/" + folder);
        const std::string expected = c.factory.empty() ? "" : System() + "/" + c.factory;
        EXPECT_STREQ(expected.c_str(), Make()->GetFactoryFolder().Buffer()) << c.folders.size() << " folders";
    }
}

TEST_F(PresetDatabaseTest, NamesAndIndices)
{
    for (const auto& c : std::vector<std::pair<int, const char*>>{{-2, "Kick"}, {0, "Kick"}, {1, "Snare"},
                                                                   {2, "Closed Hat"}, {3, "Open Hat"}, {4, "Cymbal"},
                                                                   {5, "Rim"}, {6, "Tom"}, {7, "FX"}, {8, "Kick"},
                                                                   {32767, "Kick"}, {-3, "Kick"}})
        EXPECT_STREQ(c.second, PresetDatabase::GetDefaultPrefixForEngine(c.first).Buffer()) << c.first;

    for (const auto& c : std::vector<std::pair<const char*, const char*>>{{"/a/b/Dry Kit.brontelkit", "Dry Kit"},
                                                                           {"/a/b.c/name", "name"},
                                                                           {"/a/x.tar.gz", "x.tar"},
                                                                           {"plain", "plain"},
                                                                           {"", ""}})
        EXPECT_STREQ(c.second, PresetDatabase::GetDePrefixVersionOfFilename(VString(c.first)).Buffer()) << c.first;

    PresetDatabase::PathList list;
    for (const char* path : {"/p/One.brontel", "/p/Two.brontel", "/p/One.brontel"}) {
        VString* element = VString::NewString(path);
        list.AddObject(element);
        element->Release();
    }
    struct Case
    {
        const char* path;
        int index;
    };
    for (const Case& c : {Case{"/p/One.brontel", 0}, Case{"/p/Two.brontel", 1}, Case{"/p/two.brontel", -1},
                          Case{"/P/One.brontel", -1}, Case{"/p/One.Brontel", -1}, Case{"", -1}})
        EXPECT_EQ(c.index, PresetDatabase::FindIndexOfPresetInArray(VString(c.path), list)) << c.path;
}

TEST_F(PresetDatabaseTest, AStepListHoldsTheCurrentCategoryOfTheLocationsThatHoldTheDocument)
{
    KitTree();
    Touch(Sandbox().Root() + "/elsewhere/b.brontelkit");
    Touch(Sandbox().Root() + "/elsewhere/a.brontelkit");
    Touch(Sandbox().Root() + "/elsewhere/c.brontel");
    Touch(Sandbox().Root() + "/elsewhere/Inner/d.brontelkit");
    auto database = Make();
    const std::string rock = Factory() + "/Kits/Rock/";
    struct Case
    {
        std::string current;
        std::vector<std::string> list;
        int index;
    };
    const Case cases[] = {
        // Only the user location holds a user document.
        {User() + "/Kits/Rock/u2.brontelkit", {User() + "/Kits/Rock/u1.brontelkit", User() + "/Kits/Rock/u2.brontelkit"},
         1},
        // Any folder named after the category counts, at any depth; other
        // kinds and other extensions do not.
        {rock + "f1.brontelkit", {Factory() + "/Kits/Deep/Rock/d.brontelkit", rock + "f1.brontelkit", rock + "f2.BrontelKit"}, 1},
        // Directly in "Kits": the category is the sub-folder itself.
        {User() + "/Kits/loose.brontelkit", {User() + "/Kits/loose.brontelkit"}, 0},
        // Not listed with case: the document is not found in its list.
        {User() + "/Kits/Rock/U2.brontelkit", {User() + "/Kits/Rock/u1.brontelkit", User() + "/Kits/Rock/u2.brontelkit"},
         -1},
        // Outside every location: its own folder, not deeper.
        {Sandbox().Root() + "/elsewhere/b.brontelkit",
         {Sandbox().Root() + "/elsewhere/a.brontelkit", Sandbox().Root() + "/elsewhere/b.brontelkit"}, 1},
        // A bare name (a drum picker that has loaded nothing) lists nothing.
        {"Kick", {}, -1},
    };
    for (const Case& c : cases) {
        PresetDatabase::PathList list;
        EXPECT_EQ(c.index, database->GetAllPresets(PresetDatabase::e_presetTypeKit, list, VString(c.current.c_str())))
            << c.current;
        EXPECT_EQ(c.list, Texts(list)) << c.current;
    }

    // A document that two locations hold: the user location's documents
    // come first (the user's documents folder here inside the factory's).
    ASSERT_TRUE(Options::WriteString(VString(OptionKeys::kOptionKeyLocalPath), VString(Factory().c_str())));
    const std::string inner = Touch(Factory() + "/Presets/Kits/Rock/inner.brontelkit");
    {
        auto both = Make();
        PresetDatabase::PathList list;
        EXPECT_EQ(0, both->GetAllPresets(PresetDatabase::e_presetTypeKit, list, VString(inner.c_str())));
        EXPECT_EQ((std::vector<std::string>{inner, Factory() + "/Kits/Deep/Rock/d.brontelkit", rock + "f1.brontelkit",
                                            rock + "f2.BrontelKit"}),
                  Texts(list));
    }

    // A location removed after the database was made is passed over.
    sandbox::HomeSandbox::RemoveTree(Factory());
    PresetDatabase::PathList list;
    EXPECT_EQ(-1, database->GetAllPresets(PresetDatabase::e_presetTypeKit, list, VString((rock + "f1.brontelkit").c_str())));
    EXPECT_TRUE(Texts(list).empty());
}

TEST_F(PresetDatabaseTest, ALocationHoldsADocumentOnlyByWholeFolderNames)
{
    // Locations whose names begin with one another, and a folder beside the
    // user's whose name begins with the user location's.
    const std::vector<std::string> locations = {"Fact", "Factory", "Factory Extra", "Factory2"};
    for (const std::string& location : locations)
        Touch(System() + "/" + location + "/Kits/Rock/" + location + ".brontelkit");
    Touch(User() + "/Kits/Rock/user.brontelkit");
    const std::string beside = Touch(User() + " Old/Kits/Rock/old.brontelkit");
    auto database = Make();

    struct Case
    {
        std::string current;
        std::vector<std::string> list;
    };
    std::vector<Case> cases;
    for (const std::string& location : locations) {
        const std::string document = System() + "/" + location + "/Kits/Rock/" + location + ".brontelkit";
        cases.push_back({document, {document}});
    }
    // Outside every location: its own folder only, not the user's "Rock".
    cases.push_back({beside, {beside}});
    for (const Case& c : cases) {
        PresetDatabase::PathList list;
        EXPECT_EQ(0, database->GetAllPresets(PresetDatabase::e_presetTypeKit, list, VString(c.current.c_str())))
            << c.current;
        EXPECT_EQ(c.list, Texts(list)) << c.current;
    }
}

TEST_F(PresetDatabaseTest, TheLoadMenuListsEveryLocationsCategoriesAndIsBuiltAfreshEachTime)
{
    KitTree();
    auto database = Make();
    auto build = [&](int kind, int engine) {
        VObjectRef<VCtrl::CtrlOptionMenu> menu(new VCtrl::CtrlOptionMenu(nullptr), true);
        database->PopulateMenu(static_cast<PresetDatabase::EPresetDatabaseType>(kind), menu.Get(), nullptr, engine);
        return DescribeMenu(*menu.Get());
    };
    const std::string user = User() + "/Kits/";
    const std::string factory = Factory() + "/Kits/";
    const std::vector<std::string> expected = {
        "Save kit as... #3 3",
        "Load kit from... #4 3",
        "-",
        "User >",
        "User/Unclassified >",
        "User/Unclassified/loose #0 " + user + "loose.brontelkit",
        "User/Rock >",
        "User/Rock/u1 #0 " + user + "Rock/u1.brontelkit",
        "User/Rock/u2 #0 " + user + "Rock/u2.brontelkit",
        // "Expansion" holds no kit and is left out.
        "Factory >",
        // The listing order: the deep "Rock" first, so "Rock" shows twice.
        "Factory/Rock >",
        "Factory/Rock/d #0 " + factory + "Deep/Rock/d.brontelkit",
        "Factory/Jazz >",
        "Factory/Jazz/j1 #0 " + factory + "Jazz/j1.brontelkit",
        "Factory/Rock >",
        "Factory/Rock/f1 #0 " + factory + "Rock/f1.brontelkit",
        "Factory/Rock/f2 #0 " + factory + "Rock/f2.BrontelKit",
    };
    EXPECT_EQ(expected, build(PresetDatabase::e_presetTypeKit, 3));

    // The documents are listed again at every use.
    Touch(user + "Rock/u3.brontelkit");
    const std::vector<std::string> again = build(PresetDatabase::e_presetTypeKit, 3);
    ASSERT_EQ(expected.size() + 1, again.size());
    EXPECT_EQ("User/Rock/u3 #0 " + user + "Rock/u3.brontelkit", again[9]);

    // The drum menu of the current engine: the expansion's drums, no user
    // location (it holds none).
    EXPECT_EQ((std::vector<std::string>{"Save drum as... #5 -2", "Load drum from... #6 -2", "-", "Expansion >",
                                        "Expansion/Snares >",
                                        "Expansion/Snares/s #0 " + System() + "/Expansion/Drums/Snares/s.bronteldrum"}),
              build(PresetDatabase::e_presetTypeDrum, -2));
    // Presets: only the entries.
    EXPECT_EQ((std::vector<std::string>{"Save preset as... #1 0", "Load preset from... #2 0", "-"}),
              build(PresetDatabase::e_presetTypePreset, 0));
    // No other kind adds anything.
    EXPECT_TRUE(build(3, 0).empty());
    EXPECT_TRUE(build(-1, 0).empty());
}

TEST_F(PresetDatabaseTest, TheLibraryStartMakesTheSharedDatabaseAndItsStopDeletesIt)
{
    ASSERT_NE(nullptr, PresetPicker::ms_presetDatabase);
    // A control class of the skins, whose class shut-down (which the control
    // library's stop runs) deletes the database.
    VClass* record = VClass::ClassForClassName("PresetPicker");
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("CtrlPanel", record->Parent()->Name());
    VObjectRef<VObject> made(record->NewInstance(), true);
    EXPECT_NE(nullptr, dynamic_cast<PresetPicker*>(made.Get()));
    record->UninitializeClass();
    EXPECT_EQ(nullptr, PresetPicker::ms_presetDatabase);
    record->InitializeClass();
    ASSERT_NE(nullptr, PresetPicker::ms_presetDatabase);

    UninitializeLibraryOnUnload();
    EXPECT_EQ(nullptr, PresetPicker::ms_presetDatabase);
    MakeFolder(Factory());
    StartLibrary();
    ASSERT_NE(nullptr, PresetPicker::ms_presetDatabase);
    EXPECT_STREQ(Factory().c_str(), PresetPicker::ms_presetDatabase->GetFactoryFolder().Buffer());
}

} // namespace

} // namespace PresetDatabaseTests_
