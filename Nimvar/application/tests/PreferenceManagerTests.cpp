// The preference manager: its two files written when missing and read back,
// read preferences merged by title, the dirty flag and the save on
// destruction, type changes, groups and categories, the log of the values,
// and files that cannot be read or written.

#include "DecimalCommaLocale.h"
#include "LogTestSupport.h"

#include "application/VApplication.h"
#include "application/VPreference.h"

#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace PreferenceManagerTests_ {

using namespace VApplication;
using logtest::ReadWholeFile;
using logtest::WriteWholeFile;

namespace {

// A log that keeps its lines instead of writing them.
class CollectingLog : public VLog
{
public:
    CollectingLog() : VLog(nullptr) {}
    // A null line is kept as an empty string, since building a std::string from null is undefined.
    void AddString(const char* line) override { lines.push_back(line != nullptr ? line : ""); }
    std::vector<std::string> lines;
};

// Keeps the preferences in the order they were reported, a repeated report giving a repeated
// entry, so tests can check both order and count. It holds plain pointers and keeps nothing alive.
class RecordingDelegate : public IVPreferenceDelegate
{
public:
    void PreferenceChanged(VPreference* preference) override { changed.push_back(preference); }
    std::vector<VPreference*> changed;
};

// Goes through the named setter so that the value is plainly a double, whatever the literal passed
// in, as with Double(0).
SValue Double(double value)
{
    SValue result;
    result.SetValueToDouble(value);
    return result;
}

SValue Text(const char* text)
{
    SValue result;
    result.SetValueToString(text);
    return result;
}

// True for a directory too, since it asks just whether stat succeeds.
bool FileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class PreferenceManagerTest : public logtest::LogFixture
{
protected:
    // The base fixture comes first, then the XML factory and the library, and the collecting log
    // last. TearDown undoes this from the other end.
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        InitializeLibrary();
        m_log = new CollectingLog();
        VLog::SetLog(m_log);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test builds its
        // paths from an empty folder name.
        ASSERT_FALSE(m_folder.Path().empty());
    }
    void TearDown() override
    {
        // Gives up the reference made by new in SetUp, while the library is still initialized.
        // m_log must not be read after this.
        m_log->Release();
        UninitializeLibrary();
        logtest::LogFixture::TearDown();
    }

    std::string GlobalPath() const { return m_folder.File("global.xml"); }
    std::string LocalPath() const { return m_folder.File("local.xml"); }

    // The caller owns the manager and must Release it. A manager that is dirty at that moment
    // writes its files, so tests that do not want this save first. "Preferences" is the root
    // element in the files, and the last two strings name the element for each list.
    VPreferenceManager* NewManager(const std::string& global, const std::string& local)
    {
        return new VPreferenceManager(global.c_str(), local.c_str(), "Preferences", "global", "local");
    }
    VPreferenceManager* NewManager() { return NewManager(GlobalPath(), LocalPath()); }

    // A line traced as the text, after the log's indentation.
    bool Logged(const std::string& text) const
    {
        // The size check comes first because the subtraction is unsigned and would wrap for a
        // shorter line. For "saving new copy.\n" (17 characters) behind four spaces the difference
        // is 4 and the first non-blank is at 4, so it matches; with "not " in front the first
        // non-blank is at 0 and it does not. The test is >= and not == because a wanted text may
        // itself begin with spaces, as the quoted paths do.
        for (const std::string& line : m_log->lines)
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0 &&
                line.find_first_not_of(' ') >= line.size() - text.size())
                return true;
        return false;
    }
    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : m_log->lines)
            text += line;
        return text;
    }

    logtest::TempFolder m_folder;
    // Owned by the fixture from SetUp to TearDown. Tests read its lines and may clear them, but do
    // not release it.
    CollectingLog* m_log = nullptr;
};

TEST_F(PreferenceManagerTest, WithNeitherFileBothAreWrittenFromMemoryAndReadBack)
{
    VPreferenceManager* manager = NewManager();
    // The first flag is visibility and the second picks the list: false for global, true for
    // local. Of the two values the first is the default and the second the current one, so Volume
    // starts at 0.25 with 0.5 to fall back on. The returned pointer is the manager's, and the test
    // does not release it.
    VPreference* volume =
        manager->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.25), nullptr);
    VPreference* theme =
        manager->AddPreference(e_prefString, "Theme", true, true, Text("light"), Text("dark"), nullptr);
    VPreference* scratch = manager->AddPreference(e_prefInteger, "Scratch", false, true, SValue(0), SValue(3), nullptr);
    scratch->SetRunTimeOnly(true);
    EXPECT_EQ(volume, manager->FindGlobalPreference("Volume"));
    EXPECT_EQ(theme, manager->FindLocalPreference("Theme"));
    // The two specific lookups search one list each, while FindPreference below finds a preference
    // in either.
    EXPECT_EQ(nullptr, manager->FindGlobalPreference("Theme"));
    EXPECT_EQ(theme, manager->FindPreference("Theme"));

    // A missing file is no failure: the load writes it from the preferences in memory and goes on
    // to read, hence the messages about a new copy followed by one about a successful read.
    ASSERT_TRUE(manager->LoadFromDisk()) << LogText();
    for (const std::string& line :
         {std::string("[ VApplication::VPreferenceManager::LoadFromDisk - START ]\n"),
          std::string("Could not find the global path preferences:\n"), "    \"" + GlobalPath() + "\"\n",
          std::string("saving new copy.\n"), std::string("Could not find the user path preferences:\n"),
          "    \"" + LocalPath() + "\"\n", "Sucessfully read preferences from disk file: " + GlobalPath() + "\n"})
        EXPECT_TRUE(Logged(line)) << line << LogText();

    // Each preference goes to its own file; run-time-only ones to none.
    const std::string global = ReadWholeFile(GlobalPath());
    const std::string local = ReadWholeFile(LocalPath());
    EXPECT_NE(std::string::npos, global.find("<Preferences>")) << global;
    EXPECT_NE(std::string::npos, global.find("name=\"global\"")) << global;
    EXPECT_NE(std::string::npos, global.find("pref_title=\"Volume\"")) << global;
    // Looks for the bare name, not for the attribute, so the local preference must not turn up in
    // the global file in any form.
    EXPECT_EQ(std::string::npos, global.find("Theme")) << global;
    EXPECT_NE(std::string::npos, local.find("name=\"local\"")) << local;
    EXPECT_NE(std::string::npos, local.find("pref_title=\"Theme\"")) << local;
    EXPECT_EQ(std::string::npos, local.find("Scratch")) << local;

    // Read back into the same objects, nothing added.
    EXPECT_EQ(volume, manager->FindPreference("Volume"));
    // An exact comparison is sound here, as 0.25 has an exact binary form and the same decimal
    // text gives it back.
    EXPECT_EQ(0.25, volume->GetActualValue().GetValue().ValueAsDouble());
    EXPECT_STREQ("dark", theme->GetActualValue().GetValue().ValueAsString().Buffer());
    EXPECT_EQ(scratch, manager->FindLocalPreference("Scratch"));
    // Neither writing the missing files nor reading them counts as a change, so the Release below
    // has nothing to save.
    EXPECT_FALSE(manager->IsDirty());
    manager->Release();
}

TEST_F(PreferenceManagerTest, ReadPreferencesUpdateTheirNamesakesAndTheOthersAreAppended)
{
    // A first manager makes the files and is gone before the second one reads them, so what the
    // second one finds can have come from disk alone.
    VPreferenceManager* writer = NewManager();
    writer->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.8), nullptr);
    writer->AddPreference(e_prefMidi, "Channel", false, false, SValue(0), SValue(9), nullptr);
    writer->AddPreference(e_prefPath, "Library", true, true, Text(""), Text("/data/kits"), nullptr);
    ASSERT_TRUE(writer->SaveToDisk());
    writer->Release();

    VPreferenceManager* manager = NewManager();
    RecordingDelegate delegate;
    // Differs from the stored Volume in value (0.5 against 0.8) and visibility (hidden against
    // visible), so the checks below can tell that the file won on both.
    VPreference* volume =
        manager->AddPreference(e_prefFloating, "Volume", false, false, Double(0.5), Double(0.5), &delegate);
    ASSERT_TRUE(manager->LoadFromDisk()) << LogText();
    EXPECT_EQ(volume, manager->FindGlobalPreference("Volume"));
    EXPECT_EQ(0.8, volume->GetActualValue().GetValue().ValueAsDouble());
    EXPECT_TRUE(volume->IsVisible());
    // Reading replaces the value silently: delegates hear of changes made in the running program,
    // not of the load.
    EXPECT_TRUE(delegate.changed.empty());

    // This manager was never told of Channel; its type, value and place in the global list come
    // from the file.
    VPreference* channel = manager->FindGlobalPreference("Channel");
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(e_prefMidi, channel->GetType());
    EXPECT_EQ(9, channel->GetActualValue().GetValue().ValueAsInt());
    VPreference* library = manager->FindLocalPreference("Library");
    ASSERT_NE(nullptr, library);
    EXPECT_STREQ("/data/kits", library->GetActualValue().GetValue().ValueAsString().Buffer());

    // The updated one kept its delegates; the appended one tells the manager.
    volume->ResetValue(true);
    EXPECT_EQ(std::vector<VPreference*>{volume}, delegate.changed);
    EXPECT_EQ(0.5, volume->GetActualValue().GetValue().ValueAsDouble());
    EXPECT_TRUE(manager->IsDirty());
    ASSERT_TRUE(manager->SaveToDisk());
    EXPECT_FALSE(manager->IsDirty());
    // No delegate was given for Library, so the dirty flag can be set just because the load made
    // the manager listen to the preference it appended.
    library->ResetValue(true);
    EXPECT_TRUE(manager->IsDirty());
    EXPECT_STREQ("", library->GetActualValue().GetValue().ValueAsString().Buffer());
    manager->SaveToDisk();
    manager->Release();
}

// Being dirty depends on whether the changed preference is one that gets stored: a run-time-only
// one and a notify one leave the manager clean.
TEST_F(PreferenceManagerTest, OnlyChangesOfStoredPreferencesMakeTheManagerDirty)
{
    const struct
    {
        EPreferenceType type;
        bool runTimeOnly;
        bool dirty;
    } cases[] = {
        {e_prefInteger, false, true},
        {e_prefBoolean, false, true},
        {e_prefInteger, true, false},
        {e_prefNotify, false, false},
    };
    // A new manager for each case, as a dirty flag left by one case would hide the result of the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " run-time " << c.runTimeOnly);
        VPreferenceManager* manager = NewManager();
        VPreference* preference = manager->AddPreference(c.type, "Changed", true, false, SValue(1), SValue(2), nullptr);
        preference->SetRunTimeOnly(c.runTimeOnly);
        EXPECT_FALSE(manager->IsDirty());
        // True asks for notification, which is how the manager learns of the change. The value
        // goes from 2 back to the default 1.
        preference->ResetValue(true);
        EXPECT_EQ(c.dirty, manager->IsDirty());
        // Clears the dirty flag, so that releasing the manager does not save a second time.
        manager->SaveToDisk();
        manager->Release();
    }
}

TEST_F(PreferenceManagerTest, ADirtyManagerSavesWhenItGoesAndACleanOneDoesNot)
{
    VPreferenceManager* manager = NewManager();
    manager->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.5), nullptr);
    ASSERT_TRUE(manager->LoadFromDisk());
    // Added after the load has written the global file. Adding alone does not make the manager
    // dirty, so this preference is lost when the manager goes.
    manager->AddPreference(e_prefInteger, "Unsaved", true, false, SValue(1), SValue(1), nullptr);
    EXPECT_FALSE(manager->IsDirty());
    manager->Release();
    EXPECT_EQ(std::string::npos, ReadWholeFile(GlobalPath()).find("Unsaved"));

    manager = NewManager();
    VPreference* volume =
        manager->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.5), nullptr);
    ASSERT_TRUE(manager->LoadFromDisk());
    manager->AddPreference(e_prefInteger, "Saved", true, false, SValue(1), SValue(1), nullptr);
    // The value is 0.5 and so is the default, yet the reset still counts as a change: it is the
    // notification that marks the manager dirty, not a comparison of values.
    volume->ResetValue(true);
    ASSERT_TRUE(manager->IsDirty());
    // A group keeps the preference after the manager goes; it must no longer
    // tell the manager of changes.
    VPreferenceGroup* group = new VPreferenceGroup();
    group->AddPreference(volume);
    manager->Release();
    // "Saved" did not make the manager dirty itself, but it is written because a save covers the
    // whole list and not just what changed.
    EXPECT_NE(std::string::npos, ReadWholeFile(GlobalPath()).find("pref_title=\"Saved\""));
    // The manager had been the one delegate. It takes itself off on its way out; otherwise the
    // reset below would call an object that no longer exists.
    EXPECT_EQ(0, volume->GetDelegateCount());
    volume->ResetValue(true);
    // The group's reference was what kept volume usable, so volume must not be touched after this
    // line.
    group->Release();
}

TEST_F(PreferenceManagerTest, AddingAKnownNameUpdatesItAndAnotherTypeResetsTheValue)
{
    VPreferenceManager* manager = NewManager();
    VPreference* count = manager->AddPreference(e_prefInteger, "Count", false, true, SValue(3), SValue(7), nullptr);
    VPreference::VLongMinMax* range = new VPreference::VLongMinMax(0, 10);
    count->SetUserData(range);
    // The preference holds its own reference to the range, so the test drops the one it got from
    // new.
    range->Release();
    EXPECT_EQ(7, count->GetActualValue().GetValue().ValueAsInt());

    // Same type: default and visibility change, the value stays.
    RecordingDelegate first;
    // Asks for the global list and a value of 9, but neither takes effect: a known preference
    // stays in the list it was first put in, here the local one, and keeps its 7.
    EXPECT_EQ(count, manager->AddPreference(e_prefInteger, "Count", true, false, SValue(4), SValue(9), &first));
    EXPECT_TRUE(count->IsVisible());
    EXPECT_EQ(4, count->GetDefaultValue().ValueAsInt());
    EXPECT_EQ(7, count->GetActualValue().GetValue().ValueAsInt());
    EXPECT_NE(nullptr, count->GetUserData());
    EXPECT_EQ(count, manager->FindLocalPreference("Count"));
    EXPECT_EQ(nullptr, manager->FindGlobalPreference("Count"));
    EXPECT_FALSE(manager->IsDirty());

    // Another type: changed, the value reset with notification, no extra data.
    RecordingDelegate second;
    // The value becomes the new default 0.25, not the 0.9 passed in, and the integer range goes
    // because it does not fit a floating preference. The delegate passed in this very call is told
    // as well, so it is attached before the reset.
    EXPECT_EQ(count, manager->AddPreference(e_prefFloating, "Count", true, true, Double(0.25), Double(0.9), &second));
    EXPECT_EQ(e_prefFloating, count->GetType());
    EXPECT_EQ(0.25, count->GetActualValue().GetValue().ValueAsDouble());
    EXPECT_EQ(nullptr, count->GetUserData());
    EXPECT_EQ(std::vector<VPreference*>{count}, first.changed);
    EXPECT_EQ(std::vector<VPreference*>{count}, second.changed);
    EXPECT_TRUE(manager->IsDirty());
    // Told once each, though added twice.
    EXPECT_EQ(3, count->GetDelegateCount());
    manager->AddPreference(e_prefFloating, "Count", true, true, Double(0.25), Double(0.9), &second);
    EXPECT_EQ(3, count->GetDelegateCount());
    manager->SaveToDisk();
    manager->Release();
}

TEST_F(PreferenceManagerTest, ResettingEmptiesPathsAndRestoresDefaults)
{
    VPreferenceManager* manager = NewManager();
    RecordingDelegate delegate;
    // The default differs from "" on purpose: resetting a path empties it instead of going back to
    // "/default".
    VPreference* path =
        manager->AddPreference(e_prefPath, "Kit", true, false, Text("/default"), Text("/mine"), &delegate);
    VObjectArrayTmpl<VString>* list = VObjectArrayTmpl<VString>::NewTyped();
    list->AddObject(VString::NewString("/a"));
    // Drops the reference that NewString gave to the test; the array keeps its own, so the string
    // stays alive in the list.
    list->ObjectAtIndex(0)->Release();
    VPreference* paths =
        manager->AddPreference(e_prefMultiPath, "Folders", true, true, SValue(), SValue(list), &delegate);
    list->Release();
    VPreference* level = manager->AddPreference(e_prefMidi, "Level", true, true, SValue(100), SValue(5), &delegate);
    // No range was given for Level. A MIDI preference gets 0 to 127 by itself, so the cast finds
    // an object here.
    EXPECT_EQ(0, VObjectCastExact<VPreference::VLongMinMax>(level->GetUserData())->m_liMin);
    EXPECT_EQ(127, VObjectCastExact<VPreference::VLongMinMax>(level->GetUserData())->m_liMax);

    // A silent reset: the values change, but neither the delegate nor the manager is told, so the
    // manager stays clean and would not save these values by itself.
    manager->ResetPreferences(false);
    EXPECT_TRUE(delegate.changed.empty());
    EXPECT_FALSE(manager->IsDirty());
    EXPECT_STREQ("", path->GetActualValue().GetValue().ValueAsString().Buffer());
    // A reset multi-path holds an empty array and not a null object. The class is checked before
    // the static_cast that relies on it.
    const VObject* held = paths->GetActualValue().GetValue().ValueAsObject();
    ASSERT_NE(nullptr, held);
    ASSERT_TRUE(held->IsKindOfClass(VObjectArray::TheClass()));
    EXPECT_EQ(0, static_cast<const VObjectArray*>(held)->Count());
    EXPECT_EQ(100, level->GetActualValue().GetValue().ValueAsInt());

    // Global ones first, then local ones.
    manager->ResetPreferences(true);
    // The values were already reset by the silent call, and the three are reported all the same.
    // path comes first because it is the global one, then the local two in the order they were
    // added.
    EXPECT_EQ((std::vector<VPreference*>{path, paths, level}), delegate.changed);
    EXPECT_TRUE(manager->IsDirty());
    manager->SaveToDisk();
    manager->Release();
}

TEST_F(PreferenceManagerTest, GroupsAndCategoriesArrangeThePreferences)
{
    VPreferenceManager* manager = NewManager();
    VPreferenceGroup* group = new VPreferenceGroup();
    group->SetName("Audio");
    VPreference::VFloatMinMax* range = new VPreference::VFloatMinMax(0.0, 1.0);
    // Out of the given range: the value is reset to the default.
    VPreference* gain = group->CreatePreference(manager, e_prefFloating, "Gain", true, false, Double(0.5), Double(2.0),
                                                nullptr, range, "Output gain");
    range->Release();
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(gain, manager->FindGlobalPreference("Gain"));
    EXPECT_EQ(range, gain->GetUserData());
    // 2.0 lies outside the range 0.0 to 1.0, and the result is the default 0.5, not the nearest
    // limit 1.0.
    EXPECT_EQ(0.5, gain->GetActualValue().GetValue().ValueAsDouble());
    EXPECT_STREQ("Output gain", gain->GetDescriptionText().Buffer());
    // Without a manager nothing is made and the group does not grow, as the count of three below
    // confirms.
    EXPECT_EQ(nullptr, group->CreatePreference(nullptr, e_prefBoolean, "None", true, false, SValue(false),
                                               SValue(false), nullptr, nullptr, ""));

    VPreference* rate = group->CreatePreference(manager, e_prefInteger, "Rate", true, false, SValue(1), SValue(1),
                                                nullptr, nullptr, "");
    VPreference* first =
        manager->AddPreference(e_prefBoolean, "First", true, false, SValue(false), SValue(true), nullptr);
    // The index says where to insert, so first goes ahead of gain and rate, which move up by one.
    EXPECT_TRUE(group->AddPreference(first, 0));
    EXPECT_FALSE(group->AddPreference(gain));
    // A preference already in the group is refused even with another index: adding again does not
    // move it, and 5 is not reached as a position.
    EXPECT_FALSE(group->AddPreference(first, 5));
    ASSERT_EQ(3, group->GetPreferenceCount());
    EXPECT_EQ(first, group->GetPreferenceAtIndex(0));
    EXPECT_EQ(gain, group->GetPreferenceAtIndex(1));
    EXPECT_EQ(rate, group->GetPreferenceAtIndex(2));
    EXPECT_EQ(nullptr, group->GetPreferenceAtIndex(3));
    EXPECT_EQ(nullptr, group->GetPreferenceAtIndex(-1));
    EXPECT_EQ(rate, group->FindPreference("Rate"));
    // Takes rate out of the group alone. The manager still holds it, so the pointer stays good and
    // is put in another group below.
    EXPECT_TRUE(group->RemovePreference(rate));
    EXPECT_EQ(nullptr, group->FindPreference("Rate"));

    // A group of a present name answers the one already there.
    VPreferenceCategory* category = new VPreferenceCategory();
    category->SetName("Sound");
    EXPECT_EQ(group, category->AddGroup(group));
    VPreferenceGroup* namesake = new VPreferenceGroup();
    namesake->SetName("Audio");
    // Groups are told apart by name. The return value is the group to go on with: here the earlier
    // one, while namesake is not taken in and goes with its Release.
    EXPECT_EQ(group, category->AddGroup(namesake));
    namesake->Release();
    VPreferenceGroup* other = new VPreferenceGroup();
    other->SetName("Midi");
    other->AddPreference(rate);
    EXPECT_EQ(other, category->AddGroup(other));
    other->Release();
    EXPECT_EQ(2, category->GetGroupCount());
    EXPECT_EQ(other, category->FindGroup("Midi"));
    EXPECT_EQ(nullptr, category->GetGroupAtIndex(2));
    EXPECT_EQ(gain, category->FindPreference("Gain"));
    EXPECT_EQ(rate, category->FindPreference("Rate"));
    EXPECT_EQ(nullptr, category->FindPreference("Missing"));
    // The category has its own reference, so the group and its preferences can still be reached
    // through it.
    group->Release();

    // Categories sort by order, the default -1 first.
    const int32_t orders[] = {5, 0, -1, 5};
    const char* const names[] = {"Five", "Zero", "Default", "AlsoFive"};
    for (int i = 0; i < 4; ++i) {
        // Reuses the category built above for index 2, under a new name. The Release at the end of
        // the loop then stands for its own new, as it does for the other three.
        VPreferenceCategory* made = i == 2 ? category : new VPreferenceCategory();
        made->SetName(names[i]);
        if (i != 2)
            made->SetSortOrder(orders[i]);
        manager->AddCategory(made);
        // Added a second time on purpose; the count of four after the loop shows that a category
        // already present is not added again.
        manager->AddCategory(made);
        made->Release();
    }
    ASSERT_EQ(4, manager->GetCategoryCount());
    EXPECT_EQ(-1, manager->FindCategory("Default")->GetSortOrder());
    manager->SortCategories();
    std::vector<int32_t> sorted;
    for (int i = 0; i < manager->GetCategoryCount(); ++i)
        sorted.push_back(manager->GetCategoryAtIndex(i)->GetSortOrder());
    // Only the numbers are compared, so the test says nothing of which of the two categories with
    // order 5 comes first.
    EXPECT_EQ((std::vector<int32_t>{-1, 0, 5, 5}), sorted);
    EXPECT_STREQ("Default", manager->GetCategoryAtIndex(0)->GetName().Buffer());
    EXPECT_EQ(nullptr, manager->GetCategoryAtIndex(4));
    manager->Release();
}

// Local preferences are listed before global ones, and within a list in the order they were added,
// so moving an AddPreference here moves its line in the expected output.
TEST_F(PreferenceManagerTest, TheLogShowsEachValueByType)
{
    VPreferenceManager* manager = NewManager();
    manager->AddPreference(e_prefBoolean, "Flag", true, true, SValue(false), SValue(true), nullptr);
    manager->AddPreference(e_prefMidi, "Channel", true, true, SValue(0), SValue(10), nullptr);
    VPreference* count = manager->AddPreference(e_prefInteger, "Count", true, true, SValue(0), SValue(7), nullptr);
    VPreference::VLongMinMax* intRange = new VPreference::VLongMinMax(-2, 10);
    count->SetUserData(intRange);
    intRange->Release();
    // Also an integer but with no range attached, so its line ends in plain [int], where Count
    // shows its limits.
    manager->AddPreference(e_prefInteger, "Plain", true, true, SValue(0), SValue(-3), nullptr);
    VPreference* gain = manager->AddPreference(e_prefFloating, "Gain", true, false, Double(0), Double(0.5), nullptr);
    VPreference::VFloatMinMax* floatRange = new VPreference::VFloatMinMax(0.0, 1.5);
    gain->SetUserData(floatRange);
    floatRange->Release();
    // The title has 26 characters. Shorter titles are padded to 20, so "Flag" gets 16 blanks more;
    // a longer one is not cut and simply pushes the equals sign to the right.
    manager->AddPreference(e_prefFloating, "A title longer than twenty", true, false, Double(0), Double(-1.25),
                           nullptr);
    manager->AddPreference(e_prefPath, "Kit", true, false, Text(""), Text("/kits/one"), nullptr);
    VObjectArrayTmpl<VString>* list = VObjectArrayTmpl<VString>::NewTyped();
    for (const char* text : {"/a", "/b c"}) {
        VString* path = VString::NewString(text);
        list->AddObject(path);
        path->Release();
    }
    manager->AddPreference(e_prefMultiPath, "Folders", true, false, SValue(), SValue(list), nullptr);
    list->Release();
    // Holds a string where the type calls for an array of paths. The log answers with its title
    // line and a warning in place of the path lines.
    manager->AddPreference(e_prefMultiPath, "NoFolders", true, false, SValue(), Text("/x"), nullptr);
    manager->AddPreference(e_prefString, "Name", true, false, Text(""), Text("Brontel"), nullptr);
    // These three types are registered but have no entry in the expected list, which shows that
    // the log leaves them out.
    for (EPreferenceType silent : {e_prefSelection, e_prefNotify, e_prefKeyboardShortcuts})
        manager->AddPreference(silent, VPreference::StringForType(silent), true, false, SValue(1), SValue(1), nullptr);

    manager->LogPreferences();
    std::vector<std::string> lines;
    // Cuts the section marks after their closing bracket, so that whatever text follows it is not
    // compared. Other lines are taken whole, with indentation and line end.
    for (const std::string& line : m_log->lines)
        lines.push_back(line.compare(0, 2, "[ ") == 0 ? line.substr(0, line.find(" ]") + 2) : line);
    // Compared as one list, so a line too many or out of order fails too. Values are printed with
    // three decimals and range limits with five: 0.5 gives 0.500 and 1.5 gives 1.50000.
    const std::vector<std::string> expected = {
        "[ VPreferenceManager::LogPreferences (local) - START ]",
        "  Flag                 = true [bool]\n",
        "  Channel              = 10 [midi]\n",
        "  Count                = 7 [int, range:[-2,10]]\n",
        "  Plain                = -3 [int]\n",
        "[ VPreferenceManager::LogPreferences (local) - END ]",
        "[ VPreferenceManager::LogPreferences (global) - START ]",
        "  Gain                 = 0.500 [float, range:[0.00000,1.50000]]\n",
        "  A title longer than twenty = -1.250 [float]\n",
        "  Kit                  = \"/kits/one\" [path]\n",
        "  Folders              [multipath]\n",
        "  Path[0] = /a\n",
        "  Path[1] = /b c\n",
        "  NoFolders            [multipath]\n",
        "  WARN: Object array is NULL\n",
        "  Name                 = \"Brontel\" [string]\n",
        "[ VPreferenceManager::LogPreferences (global) - END ]",
    };
    EXPECT_EQ(expected, lines);
    manager->Release();
}

TEST_F(PreferenceManagerTest, AFileThatCannotBeReadChangesNothing)
{
    // Two stages can fail. Broken text, an empty file or a wrong root element already fail at
    // opening; a right root without the element named "global" opens and fails when the
    // preferences are read from it.
    const struct
    {
        const char* what;
        const char* global; // the global file's contents
        const char* error;
    } cases[] = {
        {"not XML", "<<< not a document", "Failed to open the preferences to read with tagName = global"},
        {"another root", "<Other><VObjectArray name=\"global\" count=\"0\"/></Other>",
         "Failed to open the preferences to read with tagName = global"},
        {"no preference element", "<Preferences><VObjectArray name=\"else\" count=\"0\"/></Preferences>",
         "Failed to serialise the preferences with tagName = global"},
        {"empty", "", "Failed to open the preferences to read with tagName = global"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three of the four cases expect the same message, so a line left from the case before
        // would let a later one pass wrongly.
        m_log->lines.clear();
        {
            // Writes a valid pair of files first. The global one is then overwritten, so the local
            // file is sound and the failure must come from the global file.
            VPreferenceManager* writer = NewManager();
            writer->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.9), nullptr);
            writer->AddPreference(e_prefInteger, "Added", true, false, SValue(1), SValue(1), nullptr);
            ASSERT_TRUE(writer->SaveToDisk());
            writer->Release();
        }
        WriteWholeFile(GlobalPath(), c.global);

        VPreferenceManager* manager = NewManager();
        // 0.3 differs from both the default 0.5 and the 0.9 that was once saved, so finding 0.3
        // after the failed load means the value was neither reset nor read.
        VPreference* volume =
            manager->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.3), nullptr);
        EXPECT_FALSE(manager->LoadFromDisk());
        EXPECT_TRUE(Logged(std::string("ERR: VPreference Manager ") + c.error + "\n")) << LogText();
        EXPECT_TRUE(Logged("Failed to read preferences from disk file: " + GlobalPath() + "\n")) << LogText();
        EXPECT_EQ(volume, manager->FindPreference("Volume"));
        EXPECT_EQ(0.3, volume->GetActualValue().GetValue().ValueAsDouble());
        // "Added" was just in the copy that has been overwritten, and this manager never
        // registered it.
        EXPECT_EQ(nullptr, manager->FindPreference("Added"));
        // The file is left for the user to see.
        EXPECT_EQ(c.global, ReadWholeFile(GlobalPath()));
        manager->Release();
    }
}

TEST_F(PreferenceManagerTest, FilesThatCannotBeWrittenFailTheLoadAndTheSave)
{
    // The folder "missing" is not created by the test, so a file in it can be neither found nor
    // made.
    const std::string missing = m_folder.File("missing/global.xml");
    VPreferenceManager* manager = NewManager(missing, LocalPath());
    VPreference* volume =
        manager->AddPreference(e_prefFloating, "Volume", true, false, Double(0.5), Double(0.3), nullptr);
    EXPECT_FALSE(manager->LoadFromDisk());
    // The failure shows up at the closing step, as the message says, and so counts as a failed
    // write and not as a failed read.
    EXPECT_TRUE(Logged("ERR: VPreference Manager Failed to close the preferences with tagName = global\n"))
        << LogText();
    EXPECT_TRUE(Logged("Failed to write global preference to disk during load\n")) << LogText();
    EXPECT_TRUE(Logged("Failed to read preferences from disk file: " + missing + "\n")) << LogText();
    // The load stops there: the local file is not written either.
    EXPECT_FALSE(FileExists(LocalPath()));
    EXPECT_EQ(0.3, volume->GetActualValue().GetValue().ValueAsDouble());

    volume->ResetValue(true);
    ASSERT_TRUE(manager->IsDirty());
    EXPECT_FALSE(manager->SaveToDisk());
    EXPECT_TRUE(Logged("Failed to write preferences to disk file: " + missing + "\n")) << LogText();
    // A failed save clears the dirty flag as well, so releasing the manager does not try again.
    // Callers have to go by the return value to learn that the change is not on disk.
    EXPECT_FALSE(manager->IsDirty());
    EXPECT_FALSE(manager->LoadAndSave());
    manager->Release();

    // The global file written, a local file that cannot be made fails the load.
    manager = NewManager(GlobalPath(), m_folder.File("missing/local.xml"));
    // Nothing has been written to the global path before this point, so the file found there below
    // was made by this load before it failed on the local one.
    EXPECT_FALSE(manager->LoadFromDisk());
    EXPECT_TRUE(Logged("Failed to write local preference to disk during load\n")) << LogText();
    EXPECT_TRUE(FileExists(GlobalPath()));
    manager->Release();
}

TEST_F(PreferenceManagerTest, SavedFilesKeepTheirPointInADecimalCommaLocale)
{
    // Must stay in scope to the end, as both the writing and the reading below are to happen under
    // this locale.
    brontel::test::DecimalCommaLocale comma;
    // Skipping here leaves the test before a manager exists, so nothing has to be released.
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    VPreferenceManager* manager = NewManager();
    VPreference* gain = manager->AddPreference(e_prefFloating, "Gain", true, false, Double(0), Double(0.25), nullptr);
    VPreference::VFloatMinMax* range = new VPreference::VFloatMinMax(-0.5, 1.5);
    gain->SetUserData(range);
    range->Release();
    ASSERT_TRUE(manager->SaveToDisk());
    const std::string global = ReadWholeFile(GlobalPath());
    // The quotes belong to the search: they make sure the whole attribute value is 0.25, with no
    // comma and no extra digits.
    EXPECT_NE(std::string::npos, global.find("\"0.25\"")) << global;
    EXPECT_NE(std::string::npos, global.find("pref_min=\"-0.5\"")) << global;
    manager->Release();

    manager = NewManager();
    // Registered with value 0 and no range, so the 0.25 and the limits checked below can have come
    // from the file alone.
    gain = manager->AddPreference(e_prefFloating, "Gain", true, false, Double(0), Double(0), nullptr);
    ASSERT_TRUE(manager->LoadFromDisk());
    EXPECT_EQ(0.25, gain->GetActualValue().GetValue().ValueAsDouble());
    ASSERT_NE(nullptr, VObjectCastExact<VPreference::VFloatMinMax>(gain->GetUserData()));
    // Covers the reading side: number parsing that followed the locale would stop at the point and
    // give 1 for "1.5" and 0 for "0.25".
    EXPECT_EQ(1.5, VObjectCastExact<VPreference::VFloatMinMax>(gain->GetUserData())->m_dMax);
    manager->Release();
}

} // namespace

} // namespace PreferenceManagerTests_
