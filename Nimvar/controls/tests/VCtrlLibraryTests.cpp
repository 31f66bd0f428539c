// The control library's counted start-up and shut-down.

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace VCtrlLibraryTests_ {

using namespace ctrltest;

namespace {

// Starts and stops the control library and reads the effects from outside: the start count,
// Ctrl::keyString_id, the flag names a CtrlPanelStyle answers with, and the styles found by name.
// Starts are paired with stops, because the count is shared by the process and the first test
// insists on finding it at 0. Later tests plant probe classes whose tear-downs write to one
// global, g_stop, which shows what was still standing when they ran and lets them throw on
// request. Class records outlive a stop, so the registration order can only be checked in a new
// process, which compares the registry with the listed names and reports through its exit code and
// stderr.
TEST(VCtrlLibrary, StartsAndStopsAreCounted)
{
    ASSERT_EQ(0, VCtrl::GetInitCount()) << "every suite stops what it started";
    // A stop before any start does nothing.
    VCtrl::UninitializeLibrary();
    EXPECT_EQ(0, VCtrl::GetInitCount());
    EXPECT_FALSE(VCtrl::IsLibraryInitialized());

    StartLibraries();
    // StartLibraries has already counted one start, so this makes two and the stop below brings
    // the count back to 1, not 0.
    VCtrl::InitializeLibrary();
    VCtrl::UninitializeLibrary();
    EXPECT_TRUE(VCtrl::IsLibraryInitialized()) << "two starts and one stop keep the classes";
    // The style is made here and kept past the final stop, so that the same object can be asked
    // again once the class data behind its flag names is gone.
    auto style = Make<CtrlPanelStyle>();
    EXPECT_STREQ("optSmartTile", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer());
    EXPECT_NE(nullptr, Ctrl::keyString_id);

    // This stop takes the count from 1 to 0, and only that step tears the classes down.
    VCtrl::UninitializeLibrary();
    EXPECT_FALSE(VCtrl::IsLibraryInitialized());
    EXPECT_EQ(0, VCtrl::GetInitCount());
    EXPECT_STREQ("", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer()) << "class tear-downs ran";
    EXPECT_EQ(nullptr, Ctrl::keyString_id);
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("anything"));

    // A later start sets the classes up again.
    VCtrl::InitializeLibrary();
    EXPECT_STREQ("optSmartTile", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer());
    EXPECT_NE(nullptr, Ctrl::keyString_id);
    VCtrl::UninitializeLibrary();
    EXPECT_FALSE(VCtrl::GetAutoInitForTesting());
}

TEST(VCtrlLibrary, TheClassesBuiltSoFarAreRegisteredWithTheirParents)
{
    StartLibraries();
    const struct
    {
        const char* name;
        const char* parent;
    } classes[] = {
        {"Ctrl", "IComponent"},        {"CtrlPanel", "CtrlView"},  {"CtrlPanelStyle", "CtrlStyle"},
        {"CtrlView", "Ctrl"},          {"CtrlEvent", "VEvent"},    {"GraphicsContext", "VObject"},
        {"OffscreenGraphicsContext", "VObject"}, {"CtrlStyle", "VObject"},
        {"CtrlListBox", "Ctrl"},       {"CtrlListBoxStyle", "CtrlStyle"},
        {"CtrlTableView", "Ctrl"},     {"CtrlTableViewStyle", "CtrlStyle"},
        {"CtrlTableHeaderView", "Ctrl"}, {"CtrlTableColumn", "Ctrl"}, {"CtrlTableHeaderCell", "Ctrl"},
        {"CtrlTreeView", "CtrlView"}, {"CtrlTreeViewStyle", "CtrlStyle"}, {"CtrlAutoScrollBox", "Ctrl"},
        {"CtrlAutoScrollBoxItem", "VObject"},
    };
    for (const auto& c : classes) {
        const VClass* record = VClass::ClassForClassName(c.name);
        // These two are ASSERTs because the lines after them dereference the record and its
        // parent.
        ASSERT_NE(nullptr, record) << c.name;
        ASSERT_NE(nullptr, record->Parent()) << c.name;
        EXPECT_STREQ(c.parent, record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, record->Version()) << c.name;
    }
    // Skins make panels and their styles by name.
    VObjectRef<VObject> panel(VClass::ClassForClassName("CtrlPanel")->NewInstance(), true);
    // The panel is checked by kind, which a subclass would also pass; the style below must be
    // exactly CtrlPanelStyle.
    EXPECT_TRUE(panel->IsKindOfClass(CtrlPanel::TheClass()));
    VObjectRef<VObject> style(VClass::ClassForClassName("CtrlPanelStyle")->NewInstance(), true);
    EXPECT_EQ(CtrlPanelStyle::TheClass(), style->Class());
    VCtrl::UninitializeLibrary();
}

// A log that keeps its lines.
class CollectingLog : public VLog
{
public:
    CollectingLog() : VLog(nullptr) {}
    // A null line is kept as an empty string, since building a std::string from a null pointer is
    // undefined.
    void AddString(const char* line) override { lines.push_back(line != nullptr ? line : ""); }
    std::vector<std::string> lines;
};

// Has the signature of a class's TheClass but gives null, so it plays a class that fails to
// produce its record.
VClass* NoRecord()
{
    return nullptr;
}

TEST(VCtrlLibrary, ClassesWithoutARecordAreCountedInOneTraceLine)
{
    StartLibraries();
    // The test takes its own reference to the current log before swapping it out, so the log is
    // still alive when it is put back; that reference is released after the second SetLog.
    VLog* previous = VLog::ms_theLog.load();
    if (previous != nullptr)
        previous->Retain();
    // The pointer is used up to the end of the test, also after the previous log is back in place,
    // so its Release comes last.
    CollectingLog* log = new CollectingLog();
    VLog::SetLog(log);
    const struct
    {
        // A null entry counts as a failure just like a function that returns null: the first list
        // has two NoRecord entries and one nullptr, which gives 3.
        std::vector<VCtrl::ClassRecordFunction> classes;
        int failed;
        // Null means that no line at all may be logged, which is the case when nothing failed and
        // when the list is empty.
        const char* line;
    } cases[] = {
        {{&Ctrl::TheClass, &NoRecord, &CtrlPanel::TheClass, &NoRecord, nullptr}, 3,
         "3 classes failed to initialize.\n"},
        {{&NoRecord}, 1, "1 classes failed to initialize.\n"},
        {{&Ctrl::TheClass, &CtrlPanelStyle::TheClass}, 0, nullptr},
        {{}, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The same log serves all the cases, so lines from the case before must go first.
        log->lines.clear();
        EXPECT_EQ(c.failed, VCtrl::InitializeClasses(c.classes.data(), static_cast<int>(c.classes.size())));
        if (c.line == nullptr) {
            EXPECT_TRUE(log->lines.empty()) << c.classes.size();
            continue;
        }
        // However many classes failed, there is one line; the ASSERT also guards the lines[0]
        // below.
        ASSERT_EQ(1u, log->lines.size()) << c.line;
        // Searches within the line instead of comparing it whole, so text around the message does
        // not matter.
        EXPECT_NE(std::string::npos, log->lines[0].find(c.line)) << log->lines[0];
    }
    VLog::SetLog(previous);
    if (previous != nullptr)
        previous->Release();
    log->Release();
    // The classes that did give records are set up and the library's own
    // list is untouched.
    EXPECT_TRUE(VCtrl::IsLibraryInitialized());
    auto style = Make<CtrlPanelStyle>();
    EXPECT_STREQ("optSmartTile", style->GetStringForFlag(CtrlPanelStyle::kOptSmartTile).Buffer());
    VCtrl::UninitializeLibrary();
}

// Class records whose tear-downs note what the stop had already torn down,
// and may throw. They stay registered for the process: outside the cases
// that arm them they do nothing.
struct StopNotes
{
    // While this is false NoteStop returns at once, so a throwing value has no effect unless
    // noting is set too.
    bool noting = false;
    int throwing = 0;  // 1: a VException, 2: something else
    std::vector<std::string> lines;
};
// Global because UninitializeClass is static and takes no argument through which a test could pass
// its notes. Tests reset it by assigning a fresh StopNotes.
StopNotes g_stop;

// Called from the probes' tear-downs. It samples two things the stop removes, the Ctrl key string
// and the style registered as "stopProbeStyle", and adds a line such as "panel ctrl-up styles-up".
void NoteStop(const char* who)
{
    if (!g_stop.noting)
        return;
    // The line is added before any throw, so a failing tear-down is still noted.
    g_stop.lines.push_back(std::string(who) + (Ctrl::keyString_id != nullptr ? " ctrl-up" : " ctrl-down") +
                           (CtrlStyle::FindStyleWithName("stopProbeStyle") != nullptr ? " styles-up" : " styles-down"));
    if (g_stop.throwing == 1)
        throw VException(7, nullptr, "probe", 3);
    // An int is not a VException, so the stop has to turn it into one before it reaches the
    // caller.
    if (g_stop.throwing == 2)
        throw 42;
}

// A control through CtrlPanel, but not a name in the library's registration list: its tear-down
// runs only if the stop looks for descendants of Ctrl beyond that list.
class StopProbePanel : public CtrlPanel
{
    V_DECLARE_CLASS(StopProbePanel)
public:
    static StopProbePanel* New() { return new StopProbePanel(); }
};
V_DEFINE_CLASS(StopProbePanel, CtrlPanel)
void StopProbePanel::InitializeClass() {}
void StopProbePanel::UninitializeClass() { NoteStop("panel"); }

// The counterpart for styles, descending from CtrlStyle through CtrlPanelStyle.
class StopProbeStyle : public CtrlPanelStyle
{
    V_DECLARE_CLASS(StopProbeStyle)
public:
    static StopProbeStyle* New() { return new StopProbeStyle(); }
};
V_DEFINE_CLASS(StopProbeStyle, CtrlPanelStyle)
void StopProbeStyle::InitializeClass() {}
void StopProbeStyle::UninitializeClass() { NoteStop("style"); }

// Neither a control nor a style: the stop leaves it alone.
class StopProbeOther : public VObject
{
    V_DECLARE_CLASS(StopProbeOther)
public:
    static StopProbeOther* New() { return new StopProbeOther(); }
};
V_DEFINE_CLASS(StopProbeOther, VObject)
void StopProbeOther::InitializeClass() {}
// If the stop did reach this class, an "other" line would appear and the comparison with the two
// expected lines would fail.
void StopProbeOther::UninitializeClass() { NoteStop("other"); }

// Starts the library, makes sure the three probe records exist, and registers a named style. The
// local reference to the style ends with this function, yet the name must still be found during
// the stop.
void StartWithStopProbes()
{
    StartLibraries();
    StopProbePanel::TheClass();
    StopProbeStyle::TheClass();
    StopProbeOther::TheClass();
    auto style = Make<CtrlPanelStyle>();
    style->SetName("stopProbeStyle");
    CtrlStyle::RegisterStyle(style.Get());
}

TEST(VCtrlLibrary, AStopTearsDownEveryControlAndStyleClassBeforeTheBaseAndTheRegistry)
{
    StartWithStopProbes();
    // Clears old notes first, and arms the probes only around the one stop under test.
    g_stop = StopNotes();
    g_stop.noting = true;
    VCtrl::UninitializeLibrary();
    g_stop.noting = false;
    std::vector<std::string> lines = g_stop.lines;
    // The order between the panel and the style class is not part of the check, so the lines are
    // sorted; what matters is that both saw the base class and the style registry still up.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{"panel ctrl-up styles-up", "style ctrl-up styles-up"}), lines);
    EXPECT_EQ(nullptr, Ctrl::keyString_id);
    EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("stopProbeStyle"));
}

TEST(VCtrlLibrary, AFailingTearDownIsPassedOnAsAVException)
{
    struct Case
    {
        int throwing;
        int code;
        const char* description;
        int stage;
    };
    // A VException arrives with its code, text and stage unchanged (7, "probe", 3). The thrown int
    // arrives as code 0 with the text "UninitializeLibrary" and stage -1.
    for (const Case& c : {Case{1, 7, "probe", 3}, Case{2, 0, "UninitializeLibrary", -1}}) {
        // Each round needs its own start and its own named style, because the round before ended
        // with the library stopped.
        StartWithStopProbes();
        g_stop = StopNotes();
        g_stop.noting = true;
        g_stop.throwing = c.throwing;
        bool thrown = false;
        try {
            VCtrl::UninitializeLibrary();
        } catch (const VException& exception) {
            thrown = true;
            EXPECT_EQ(c.code, exception.Code());
            EXPECT_STREQ(c.description, exception.DescriptionText().Buffer());
            EXPECT_EQ(c.stage, exception.Stage());
        }
        // Disarms the probes before the clean start and stop below, which would otherwise throw
        // again outside the try block.
        g_stop = StopNotes();
        EXPECT_TRUE(thrown) << c.throwing;
        // The count has dropped to 0 even though the tear-down threw, so the failed stop must not
        // be repeated.
        EXPECT_FALSE(VCtrl::IsLibraryInitialized());
        EXPECT_EQ(0, VCtrl::GetInitCount());
        // A clean start and stop finish the tear-down the failure cut short.
        VCtrl::InitializeLibrary();
        VCtrl::UninitializeLibrary();
        EXPECT_EQ(nullptr, Ctrl::keyString_id);
        EXPECT_EQ(nullptr, CtrlStyle::FindStyleWithName("stopProbeStyle"));
    }
}

// The registration list, in its order.
const char* const kRegistrationOrder[] = {
        "Ctrl", "CtrlButton", "CtrlButtonStyle", "CtrlButtonGroup", "CtrlComboBox", "CtrlKnob", "CtrlKnobStyle",
        "CtrlLabel", "CtrlLabelStyle", "CtrlPanel", "CtrlPanelStyle", "CtrlSlider", "CtrlSliderStyle", "CtrlFader",
        "CtrlFaderStyle", "CtrlFaderAlpha", "CtrlLevelStrip", "CtrlTextBox", "CtrlTextBoxStyle", "CtrlSearchTextBox",
        "CtrlValueBox", "CtrlView", "CtrlImageView", "CtrlImageViewStyle", "CtrlIndicator", "CtrlIndicatorStyle",
        "CtrlListBox", "CtrlListBoxStyle", "CtrlMeter", "CtrlMeterStyle", "CtrlPanSlider", "CtrlPanSliderStyle",
        "CtrlPlot", "CtrlPlotStyle", "CtrlPopupEditBox", "CtrlScrollView", "CtrlScrollViewStyle",
        "CtrlScrollViewSlider", "CtrlTableView", "CtrlTableViewStyle", "CtrlTableHeaderView", "CtrlTableColumn",
        "CtrlTableHeaderCell", "CtrlTreeView", "CtrlTreeViewStyle", "CtrlAutoScrollBox", "CtrlAutoScrollView",
        "VProgressBar", "CtrlToolTip", "CtrlRootVstGui", "CtrlEvent", "GraphicsContext", "VWindow",
        "CtrlOptionMenu", "CtrlOptionMenuItem", "CtrlOptionMenuDivider", "CtrlOptionMenuCheckItem",
        "CtrlOptionMenuStyle", "OffscreenGraphicsContext",
};

TEST(VCtrlLibrary, StartUpRegistersEveryClassOfTheLibrary)
{
    StartLibraries();
    const auto& names = kRegistrationOrder;
    // Pins the list's length, so dropping a name from the list fails here instead of quietly
    // checking less.
    EXPECT_EQ(59u, sizeof(names) / sizeof(names[0]));
    for (const char* name : names)
        EXPECT_NE(nullptr, VClass::ClassForClassName(name)) << name;
    VCtrl::UninitializeLibrary();
}

// Records a class's set-up makes as it is registered (default styles and
// the objects they hold), after the class's own.
const struct
{
    const char* name;
    // In the order the records are expected. Those already brought in add nothing, and a name
    // listed later in its own right, such as CtrlOptionMenuStyle, is not expected twice.
    std::vector<const char*> makes;
} kMadeBySetUp[] = {
    {"CtrlComboBox", {"CtrlOptionMenuStyle", "CtrlScrollViewStyle"}},
    {"CtrlValueBox", {"VMouseCursor"}},
    {"CtrlAutoScrollBox", {"CtrlAutoScrollBoxItem"}},
};

// In a process whose first control-library call is the start, the class
// records appear in the registration order, each preceded by those of its
// ancestors and followed by those of its set-up's records that no earlier
// class brought in. Run in a child of its own: records, once made, stay for
// the process.
void ListRecordsOfAFreshStartAndExit()
{
    // The two libraries beneath are started first, so that their records fall below the count
    // taken next and are not taken for the control library's.
    VFoundation::InitializeLibrary();
    VApplication::InitializeLibrary();
    // The registry keeps records in the order they were made until a look-up
    // by name sorts it; read it before any.
    const int before = VClass::ClassesCount();
    VCtrl::InitializeLibrary();
    // Once sorted, an index no longer tells when a record was made, so the comparison would mean
    // nothing; exit code 2 keeps this apart from a wrong order.
    if (VClass::ms_bClassArrayIsSorted) {
        std::fputs("a look-up during start-up sorted the registry\n", stderr);
        std::_Exit(2);
    }
    // The new records are copied out before the expected list is built, because that uses look-ups
    // by name, which sort the registry.
    std::vector<const VClass*> made;
    for (int i = before; i < VClass::ClassesCount(); ++i)
        made.push_back(VClass::ClassAtIndex(i));
    std::set<const VClass*> seen;
    for (int i = 0; i < before; ++i)
        seen.insert(VClass::ClassAtIndex(i));
    std::vector<std::string> expected;
    // Adds the names that registering one class should bring in: its ancestors not yet seen,
    // outermost first, then the class itself. If CtrlView is still unseen, CtrlPanel adds CtrlView
    // and then CtrlPanel, and CtrlView's own entry later adds nothing.
    const auto expect = [&](const char* name) {
        const VClass* record = VClass::ClassForClassName(name);
        if (record == nullptr) {
            // A missing class leaves a marker that matches no class name, so it shows up in the
            // report as a difference.
            expected.push_back(std::string("(no record) ") + name);
            return;
        }
        std::vector<const VClass*> chain;
        for (const VClass* c = record; c != nullptr && seen.count(c) == 0; c = c->Parent())
            chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            expected.push_back((*it)->Name());
            seen.insert(*it);
        }
    };
    for (const char* name : kRegistrationOrder) {
        expect(name);
        for (const auto& setUp : kMadeBySetUp)
            if (std::string(setUp.name) == name)
                for (const char* made : setUp.makes)
                    expect(made);
    }
    std::vector<std::string> actual;
    for (const VClass* record : made)
        actual.push_back(record->Name());
    VCtrl::UninitializeLibrary();
    std::string report;
    // Runs to the longer of the two lists, with "-" filling the shorter one, so missing and
    // surplus records are both reported.
    const size_t n = std::max(expected.size(), actual.size());
    bool same = expected.size() == actual.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string want = i < expected.size() ? expected[i] : "-";
        const std::string got = i < actual.size() ? actual[i] : "-";
        same = same && want == got;
        report += std::to_string(i) + " " + got + (want == got ? "" : "  (expected " + want + ")") + "\n";
    }
    // Goes to stderr because the death test matches its pattern against the child's stderr.
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    // Ends the child without static destructors or exit handlers, hence the flush before it.
    std::_Exit(same ? 0 : 1);
}

TEST(VCtrlLibraryDeathTest, AFreshStartRegistersTheClassesInTheListedOrder)
{
    // Re-run this case alone in a new process, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Needs both exit code 0 and the last listed name in the report, so a child that ended early
    // with 0 would not pass.
    EXPECT_EXIT(ListRecordsOfAFreshStartAndExit(), ::testing::ExitedWithCode(0), "OffscreenGraphicsContext");
}

} // namespace

} // namespace VCtrlLibraryTests_
