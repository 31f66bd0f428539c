// The mapping page on the real instrument with its editor: the table of
// bindings (its set-up, cells, sorting, editing, menus and buttons), the
// following of incoming controllers, and binding documents saved and loaded
// through the scripted dialogs. Bindings are made by the synth's own learn
// handling; the synth side's record shows exactly what the panel sent.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "core/IEditorDelegate.h"
#include "core/Paths.h"
#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/HostParamPanel.h"
#include "editor/MIDIMapPanel.h"
#include "editor/MappingPanel.h"
#include "editor/Options.h"
#include "editor/RangeCellSlider.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "effects/ParameterConvertor.h"
#include "model/voice/AHDREnvelope.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlTableView.h"
#include "editor/TabbedPanel.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/SongInfo.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VImage.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace MappingTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

// An integer cast to a pointer and handed to effEditOpen as the parent window. It points at
// nothing, so it may be passed on or compared but not dereferenced.
void* const kMappingParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x6d61));
// Turns a row index into a y coordinate for the mouse helpers, so it has to agree with the row
// height the table uses, which the first test expects to be 19. At that height row 2 is pressed at
// 2 * 19 + 9 = 47, its middle.
constexpr int kRow = MIDIMapPanel::kRowHeight;

// What a learnt binding is made from.
struct BindingSpec
{
    // Plain pointers, so the strings must outlive the spec. The test with forty rows passes
    // c_str() of two locals, which live until the end of the loop body and so past the learning.
    const char* path;
    const char* name;
    MessageType::EMessageType target;
    // A negative value means the target takes no parameter id. The sign also decides which value
    // of the message carries the bound value, see MakeBinding. Zero counts as an id.
    int value0 = -1;  // the engine parameter id of e_setEngineParameter
    Binding::EBindingType type = Binding::e_continuous;
    float min = 0.0f;
    float max = 1.0f;
    // When false, the FOCUS cell shows "-" and refuses to be edited. It comes last so that a spec
    // can be brace-initialised and this flag switched off afterwards without spelling out the
    // defaults before it.
    bool enterTargetMode = true;
};

// Builds the binding the way a learn request needs it: the visible properties, the pair of
// functions that write and read the bound value, and a prototype message naming the target.
// Nothing is bound yet; the synth gives it a source when LearnMIDI or LearnHost sends it.
VObjectRef<Binding> MakeBinding(const BindingSpec& spec)
{
    VObjectRef<Binding> made(new Binding(), true);
    made->SetPath(spec.path);
    made->SetName(spec.name);
    made->SetType(spec.type);
    made->SetMin(spec.min);
    made->SetMax(spec.max);
    made->SetEnterTargetMode(spec.enterTargetMode);
    // The stuffer and the popper must use the same slot. With an id, as in value0 = 13, the id
    // occupies value 0 of the message and the moving value goes to value 1. Without one, as for
    // e_setEngineGain, the moving value takes value 0 itself. Mixing the two would overwrite the
    // id or read it back as the value.
    made->SetMessageStuffer(spec.value0 >= 0 ? &Binding::StuffToValue1 : &Binding::StuffToValue0);
    made->SetMessagePopper(spec.value0 >= 0 ? &Binding::GetValueFromValue1 : &Binding::GetValueFromValue0);
    VObjectRef<Message> prototype(new Message(), true);
    prototype->SetMessageType(spec.target);
    prototype->SetIndicies(1, -1, -1, -1, -1, -1);
    if (spec.value0 >= 0)
        prototype->GetValue0() = SValue(spec.value0);
    // The prototype is complete before it is handed over, so the result does not depend on whether
    // the setter copies it or keeps a reference.
    made->SetMessagePrototype(prototype.Get());
    return made;
}

// Reads the shared right-click menu, not one belonging to the panel, so it returns whatever was
// put there last. Call it directly after the click under test.
std::vector<std::string> MenuTexts()
{
    std::vector<std::string> texts;
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    // The null test sits in the loop condition, so a missing menu gives an empty list instead of a
    // crash.
    for (int i = 0; menu != nullptr && i < menu->Count(); ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        // Dividers are recognised by class before any text is read, and come out as "-" so that
        // their position can be compared too.
        texts.push_back(item->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass()) ? "-" : item->GetText().Buffer());
    }
    return texts;
}

// Holds one instrument with its editor open and a separately made mapping page attached to it. A
// binding goes to the synth as a learn message, the synth's map takes it, and the panel refreshes
// its own sorted copy from the answer. Tests therefore look at two lists: GetBindings() of the
// panel for what is shown, and MapBindings() for what the synth holds. m_synthTap records the
// messages sent to the synth, m_editorRecorder those reaching the editor.
class Mapping : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Editor* editor = EditorOf(m_kriel);
        ASSERT_NE(nullptr, editor);
        // The editor has to be opened before its root is fetched below. The Pass, Block and Pass
        // that follow let the messages caused by opening run in both directions before the page is
        // built.
        ASSERT_EQ(1, Host().Dispatch(effEditOpen, 0, 0, kMappingParent));
        Pass();
        Block();
        Pass();
        m_root = editor->GetRoot();
        ASSERT_NE(nullptr, m_root);
        {
            VCtrl::CUILockScope lock;
            editor->GetMainPanel()->SetVisible(false);
            // The editor's own mapping page would answer the reports first;
            // the page made here stands in for it.
            if (TabbedPanel* tabs = editor->GetMainTabs())
                if (auto* own = dynamic_cast<MappingPanel*>(tabs->PanelAtIndex(2)))
                    own->SetDelegate(nullptr);
            m_page = VObjectRef<MappingPanel>(new MappingPanel(), true);
            m_page->Init(0, SRect(8, 388, 1119, 244), m_root, nullptr);
            // The delegate links the page to the instrument; the table's bindings and the messages
            // the panel sends go through it.
            m_page->SetDelegate(m_kriel);
            m_map = m_page->GetMapPanel();
            ASSERT_NE(nullptr, m_map);
            ASSERT_NE(nullptr, m_page->GetHostPanel());
            m_page->GetHostPanel()->SetHostParamTarget(m_root);
            m_table = m_map->GetTable();
            ASSERT_NE(nullptr, m_table);
        }
        // Drops the traffic caused by set-up, so that a test's exact message lists start from
        // nothing.
        ClearRecords();
    }
    // Takes the page out of the root and releases it while the instrument and the root still
    // exist, since the base TearDown runs last. The null checks matter because gtest calls
    // TearDown even when an ASSERT ended SetUp early, at a point where the root or the page was
    // not yet set.
    void TearDown() override
    {
        {
            VCtrl::CUILockScope lock;
            if (m_root != nullptr && m_page.Get() != nullptr)
                m_root->RemoveChild(m_page.Get());
            m_page = VObjectRef<MappingPanel>();
            m_extra.clear();
        }
        EditorFixture::TearDown();
    }
    // Runs a block and an editor pass before clearing. Messages still waiting are then recorded
    // and thrown away here, instead of turning up in the next check.
    void ClearRecords()
    {
        Block();
        Pass();
        m_synthTap.Clear();
        m_editorRecorder.Clear();
    }
    // The synth hears what was sent and answers; the editor side hears the answers.
    void Settle(const std::vector<brontel::test::TestHost::MidiEvent>& events = {})
    {
        // The block comes first because the synth has to see the events before it can answer. The
        // second pass serves work that the first one leaves for the following tick, such as
        // selecting the row of an incoming controller.
        Block(kBlock, events);
        Pass();
        Pass();
    }
    // Binds through the synth's learn mode: the wanted binding is sent as learn target, then a
    // controller message arrives and becomes its source. The channel counts from 0 and must stay
    // within 0 to 15, while the SOURCE column counts from 1: channel 4 with controller 100 reads
    // "Ch 5 CC 100". The synth record is cleared at the end, the editor's is not.
    void LearnMIDI(const BindingSpec& spec, int channel, int controller)
    {
        VObjectRef<Binding> binding = MakeBinding(spec);
        m_kriel->SendMessageToSynth(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1,
                                    SValue(binding.Get()), SValue(0), SValue(0));
        // Lets the synth take the learn target in a block of its own, so that it is in place when
        // the controller arrives in the next one.
        Block();
        // 0xB0 is the MIDI status of a control change and its low four bits are the channel, so
        // channel 2 gives 0xB2. The value 64 is arbitrary here: the message serves to name the
        // source.
        Settle({Midi(0, static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(controller), 64)});
        m_synthTap.Clear();
    }
    // Binds to a host parameter. The source is named by a second message instead of a controller,
    // and one block takes both, so the learn target must be sent before e_bindToVSTParameter. The
    // parameter counts from 0 but is shown from 1: 0 reads "Host param 1".
    void LearnHost(const BindingSpec& spec, int parameter)
    {
        VObjectRef<Binding> binding = MakeBinding(spec);
        m_kriel->SendMessageToSynth(MessageType::e_setTargetLearnBinding, -1, -1, -1, -1, -1, -1,
                                    SValue(binding.Get()), SValue(0), SValue(0));
        m_kriel->SendMessageToSynth(MessageType::e_bindToVSTParameter, -1, -1, -1, -1, -1, -1, SValue(parameter),
                                    SValue(0), SValue(0));
        Settle();
        m_synthTap.Clear();
    }
    VCtrl::CtrlTableColumn* Column(int column) const { return m_map->GetColumn(column); }
    // Asks the panel for a cell the way the table does and turns the answer into text that can be
    // compared. Strings come back as they are. Images are told apart by pointer, so the panel has
    // to hand out the same objects that its getters return. A missing value becomes "<null>",
    // which differs from an empty string.
    std::string Cell(int column, int row)
    {
        VCtrl::CUILockScope lock;
        VObject* value = m_map->TableView_ObjectValueForTableColumnAndRow(m_table, Column(column), row);
        if (value == nullptr)
            return "<null>";
        if (value->IsKindOfClass(VString::TheClass()))
            return static_cast<VString*>(value)->Buffer();
        if (value == m_map->GetCheckDownImage())
            return "<check down>";
        if (value == m_map->GetCheckUpImage())
            return "<check up>";
        if (value == m_map->GetClearImage())
            return "<clear>";
        return "<object>";
    }
    // Row by name (names are unique in these tests).
    int RowOf(const char* name) const
    {
        // The index in the panel's copy is also the table row. It holds until the next sort,
        // refresh or removal, so tests look it up again after those. An unknown name gives -1, for
        // which Cell returns "<null>".
        const BindingMap::BindingArray& rows = m_map->GetBindings();
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::string(rows[i].GetName().GetString()) == name)
                return static_cast<int>(i);
        return -1;
    }
    // Gives the rows in the order shown. Sorting rearranges the panel's copy itself, so this list
    // is enough to check it.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Binding& binding : m_map->GetBindings())
            names.push_back(binding.GetName().GetString());
        return names;
    }
    // Finds the header by adding up the present widths of the columns to its left and clicking 5
    // pixels further in. With CLEAR 40 wide, SOURCE is clicked at x = 45. This needs columns that
    // stand in index order from the left edge, as the first test checks.
    void ClickHeader(int column, bool left = true)
    {
        int x = 5;
        for (int i = 0; i < column; ++i)
            x += Column(i)->Width();
        VCtrl::CUILockScope lock;
        if (left)
            m_table->GetHeaderView()->OnMouseLButtonDown(SPoint(x, 5), 0);
        else
            m_table->GetHeaderView()->OnMouseRButtonDown(SPoint(x, 5), 0);
    }
    // A left press in a cell, as the table gets it.
    void PressCell(int column, int row)
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlTableColumn* target = Column(column);
        // The point is in the column's own coordinates: half its width across and the middle of
        // the row down. The press opens the cell's edit control if the panel allows the edit; a
        // button then still needs ReleaseCell to complete the click.
        target->OnMouseLButtonDown(SPoint(target->Width() / 2, row * kRow + kRow / 2), 0);
    }
    void ReleaseCell(int column, int row)
    {
        VCtrl::CUILockScope lock;
        VCtrl::Ctrl* editor = Column(column)->GetEditCtrl();
        // The edit control is a child of the column just while a cell is being edited. Without the
        // parent check, a refused edit would still send a release to a control that never had a
        // press. The point is relative to the control, not the column, so the row plays no part.
        if (editor != nullptr && editor->GetParent() == Column(column))
            editor->OnMouseLButtonUp(SPoint(editor->Width() / 2, kRow / 2), 0);
        (void)row;
    }
    void RightClickCell(int column, int row)
    {
        VCtrl::CUILockScope lock;
        Column(column)->OnMouseRButtonDown(SPoint(5, row * kRow + kRow / 2), 0);
    }
    // Delivers a menu command straight to the panel, without opening a menu. The value carries
    // what the command acts on: a row index for range and remove commands, a column object for the
    // column toggle. The event lives on the stack, so it is valid for the duration of the call.
    void Command(int command, const SValue& value)
    {
        VCtrl::CUILockScope lock;
        VFoundation::CmdEvent event(command, value, m_map);
        m_map->CommandEvent(&event);
    }
    // Tells a listener that a control's value has changed. It does not change the value: a test
    // first sets it on the control, then calls this. The listener differs by case: the panel for
    // its buttons, the page for load and save, the column for an edit control in a cell.
    static void Change(VCtrl::Ctrl* control, VCtrl::ICtrlListener* listener)
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlEvent event(VCtrl::CtrlEvent::kCtrlValCh, 0, 0, 0, 0, control);
        listener->ControlEvent(&event);
    }
    // Runs a block so that waiting messages reach the synth, then returns their types in order and
    // empties the record. Each call thus covers what was sent since the last one. Use
    // m_synthTap.OfType instead where the contents matter, before this clears them.
    std::vector<int> SentTypes()
    {
        Block();
        std::vector<int> types;
        for (const SeenMessage& m : m_synthTap.Seen()) {
            // Position updates are left out so that the rest can be compared as an exact list.
            if (m.type != MessageType::e_updatePatternPosition)
                types.push_back(m.type);
        }
        m_synthTap.Clear();
        return types;
    }
    // The binding map's own bindings.
    BindingMap::BindingArray MapBindings() const
    {
        // Copied from the instrument's map, not the panel. A check through this shows that a
        // change reached the synth side, while GetBindings() can already show a drag that has not
        // been sent.
        BindingMap::BindingArray out;
        m_kriel->GetBindingMap()->CopyBindings(out);
        return out;
    }
    const Binding* MapBinding(const char* name) const
    {
        // Keeps the copied bindings alive so that a pointer to one can be returned. The next call
        // replaces the array and with it the earlier result, so do not hold two results at once or
        // keep one across a call.
        static BindingMap::BindingArray held;
        held = MapBindings();
        for (const Binding& binding : held)
            if (std::string(binding.GetName().GetString()) == name)
                return &binding;
        return nullptr;
    }

    // Both helpers are members, so they are constructed before SetUp runs and are in place when
    // the editor opens and when the first dialog is asked for.
    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
    Kriel* m_kriel = nullptr;
    RootControl* m_root = nullptr;
    VObjectRef<MappingPanel> m_page;
    // Panels a test makes besides the page: the port keeps naming them, so
    // they stay until the instrument goes.
    std::vector<VObjectRef<MIDIMapPanel>> m_extra;
    // Taken from m_page in SetUp and not owned here. They are of no use once TearDown has released
    // the page.
    MIDIMapPanel* m_map = nullptr;
    VCtrl::CtrlTableView* m_table = nullptr;
};

namespace MT = MessageType;

TEST_F(Mapping, TheTableIsSetUpWithItsColumnsEditorsSortAndButtons)
{
    EXPECT_EQ(19, m_table->m_rowHeight);
    struct Expected
    {
        // One row of the expected column layout. A width of -1 means there is no fixed number to
        // compare: the column is then checked to be narrower than its maximum, and like the others
        // not below its minimum.
        const char* title;
        int min, max, width;
        int align;
        bool editable;
    };
    // SOURCE, PATH and NAME start narrower than their widest (width -1),
    // so that every column is on the page.
    const Expected columns[] = {
        {"CLEAR", 40, 40, 40, 1, true},  {"SOURCE", 80, 180, -1, 0, false}, {"PATH", 120, 180, -1, 0, false},
        {"NAME", 80, 180, -1, 0, false}, {"MIN", 40, 180, 40, 1, true},     {"MAX", 40, 180, 40, 1, true},
        {"TYPE", 80, 120, 80, 1, true},  {"FOCUS", 40, 40, 40, 1, true},
    };
    ASSERT_EQ(8, m_table->GetTableColumns()->Count());
    for (int i = 0; i < 8; ++i) {
        VCtrl::CtrlTableColumn* column = m_table->GetTableColumns()->ObjectAtIndex(i);
        SCOPED_TRACE(columns[i].title);
        // The panel's column numbers must match the table's positions, because the helpers here
        // address columns by the panel's enum and add up widths in that same order.
        EXPECT_EQ(Column(i), column);
        EXPECT_STREQ(columns[i].title, column->HeaderCell()->GetTitle().Buffer());
        EXPECT_EQ(columns[i].min, column->MinWidth());
        EXPECT_EQ(columns[i].max, column->MaxWidth());
        if (columns[i].width != -1)
            EXPECT_EQ(columns[i].width, column->Width());
        else
            EXPECT_LT(column->Width(), column->MaxWidth());
        EXPECT_GE(column->Width(), column->MinWidth());
        EXPECT_EQ(columns[i].align, static_cast<int>(column->GetTextAlignment()));
        EXPECT_EQ(columns[i].editable, column->IsEditable());
        // A column marked editable must have an edit control and a read-only one must have none,
        // so the flag and the control are set together.
        EXPECT_EQ(columns[i].editable, column->GetEditCtrl() != nullptr);
    }
    // Every column wholly beside the vertical scroll bar, none scrolled off.
    VCtrl::CtrlScrollView* view = m_table->GetScrollView();
    ASSERT_NE(nullptr, view);
    // The width left for columns once the vertical scroll bar has taken its share. The loop below
    // then checks that each column starts exactly where the one before it ended, with the first at
    // 0.
    const int room = view->Width() - view->GetMinSliderDim();
    int right = 0;
    for (int i = 0; i < 8; ++i) {
        const SRect r = Column(i)->GetRect();
        EXPECT_EQ(right, r.m_origin.m_x) << columns[i].title;
        right = r.m_origin.m_x + r.m_size.m_width;
    }
    EXPECT_LE(right, room);
    // Allows at most 3 unused pixels: with a room of 1000 the last column may end anywhere from
    // 997 to 1000.
    EXPECT_GT(right, room - 4) << "the text columns take the room there is";
    VCtrl::Ctrl* clear = Column(MIDIMapPanel::e_columnClear)->GetEditCtrl();
    ASSERT_TRUE(clear->IsKindOfClass(VCtrl::CtrlButton::TheClass()));
    // Made 14 by 14; the table centres it in the cell by that size.
    EXPECT_EQ(40 / 2 - 14 / 2, clear->GetRect().m_origin.m_x);
    EXPECT_EQ(m_map->GetMinSlider(), Column(MIDIMapPanel::e_columnMin)->GetEditCtrl());
    EXPECT_EQ(m_map->GetMaxSlider(), Column(MIDIMapPanel::e_columnMax)->GetEditCtrl());
    VCtrl::Ctrl* type = Column(MIDIMapPanel::e_columnType)->GetEditCtrl();
    ASSERT_TRUE(type->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()));
    auto* combo = static_cast<VCtrl::CtrlComboBox*>(type);
    ASSERT_EQ(4, combo->GetItemCount());
    // The item order must follow the enum, because a choice is passed on as its index: a test
    // further down selects e_latching by using the enum value as the item number.
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(Binding::GetNameOfBindingType(static_cast<Binding::EBindingType>(i)),
                     combo->GetTitleOfItemAtIndex(i));
    EXPECT_TRUE(Column(MIDIMapPanel::e_columnFocus)->GetEditCtrl()->IsKindOfClass(VCtrl::CtrlButton::TheClass()));

    // Sorted by PATH, ascending, as the header shows.
    EXPECT_EQ(Column(MIDIMapPanel::e_columnPath), m_map->GetSortColumn());
    EXPECT_TRUE(m_map->IsAscending());
    EXPECT_TRUE(m_table->m_isSorted);
    EXPECT_EQ(Column(MIDIMapPanel::e_columnPath), m_table->m_sortColumn);
    EXPECT_TRUE(m_table->m_sortArrowDown);

    // The images and the buttons.
    for (VImage* image : {m_map->GetCheckDownImage(), m_map->GetCheckUpImage(), m_map->GetClearImage()}) {
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(14, image->Width());
        EXPECT_EQ(14, image->Height());
    }
    ASSERT_NE(nullptr, m_map->GetLockButton());
    ASSERT_NE(nullptr, m_map->GetClearButton());
    ASSERT_NE(nullptr, m_map->GetSendNotesButton());
    ASSERT_NE(nullptr, m_map->GetSelectButton());
    ASSERT_NE(nullptr, m_map->GetSendCCButton());
    // The button is hidden and disabled but its value still counts: it is sent as the controller
    // flag whenever the notes button changes, so it must start out true.
    EXPECT_FALSE(m_map->GetSendCCButton()->IsVisible());
    EXPECT_FALSE(m_map->GetSendCCButton()->IsEnabled());
    EXPECT_FALSE(m_map->GetLockButton()->BoolValue());
    EXPECT_TRUE(m_map->GetSelectButton()->BoolValue());
    EXPECT_TRUE(m_map->GetSendNotesButton()->BoolValue());
    EXPECT_TRUE(m_map->GetSendCCButton()->BoolValue());
    EXPECT_EQ(0, m_map->TableView_NumberOfRowsInTableView(m_table));
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("VerticalScrollbarStyle"), m_table->GetMutableVSlider()->GetStyle());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("HorizontalScrollbarStyle"),
              m_table->GetMutableHSlider()->GetStyle());
    for (VCtrl::CtrlButton* button : {m_map->GetLockButton(), m_map->GetSendNotesButton(), m_map->GetSendCCButton(),
                                      m_map->GetSelectButton()})
        EXPECT_EQ(&VCtrl::ToolTipBoolProvider::ms_defaultProvider, button->GetToolTipProvider());
    EXPECT_EQ(&VCtrl::ToolTipNameProvider::ms_defaultProvider, m_map->GetClearButton()->GetToolTipProvider());

    // A panel made while the options say otherwise starts from them.
    Options::WriteBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), true);
    Options::WriteBoolean(VString(OptionKeys::kOptionKeySelectMIDIBinding), false);
    VCtrl::CUILockScope lock;
    // The new panel is made after the options are written and gets no delegate, so the button
    // states checked here come from the options and not from the synth.
    VObjectRef<MIDIMapPanel> other(MIDIMapPanel::New(), true);
    m_extra.push_back(other);
    EXPECT_TRUE(other->GetLockButton()->BoolValue());
    EXPECT_FALSE(other->GetSelectButton()->BoolValue());
}

// A skin without the table: the images still load and the buttons work.
TEST_F(Mapping, APanelWithoutItsTableKeepsItsImagesAndButtons)
{
    // Builds a small resource tree in the sandbox with the same folders as the built one, holding
    // a copy of the skin without its table and the three images. The panel is created while the
    // support folder variable points there.
    const std::string factory = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel";
    const std::string fake = Sandbox().Root() + "/fake";
    const std::string root = fake + "/Orvandel/Brontel";
    for (const std::string& folder : {root + "/System/Presets", root + "/Resources/Automation",
                                      root + "/Resources/Images/Buttons", root + "/Resources/Images/Automation"})
        ASSERT_TRUE(VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(folder.c_str()), 0777)) << folder;
    auto copy = [&](const std::string& relative, bool withoutTable) {
        std::ifstream in(factory + "/" + relative);
        std::ofstream out(root + "/" + relative);
        std::string line;
        // Drops the lines of the skin that mention the table and keeps the rest. This relies on
        // the table's entry standing on a single line; spread over several, the leftovers would
        // spoil the skin.
        while (std::getline(in, line))
            if (!withoutTable || line.find("\"TableView\"") == std::string::npos)
                out << line << "\n";
    };
    copy("Resources/Automation/AutoMapPanel.skin", true);
    for (const char* image : {"FieldCheckDown.png", "FieldCheckUp.png", "FieldClearUp.png"})
        copy(std::string("Resources/Images/Buttons/") + image, false);
    // The variable names the folder above Orvandel/Brontel, as BRONTEL_BUILD_ROOT does, and
    // matters here while the panel is being made. It is put back straight afterwards so that
    // anything loaded later finds the full resources.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, fake);
    VObjectRef<MIDIMapPanel> bare;
    {
        VCtrl::CUILockScope lock;
        bare = VObjectRef<MIDIMapPanel>(MIDIMapPanel::New(), true);
        m_extra.push_back(bare);
    }
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    // Without a table the getters that go through it must answer null. The panel code therefore
    // has to test for that before it uses a column or a slider.
    EXPECT_EQ(nullptr, bare->GetTable());
    EXPECT_EQ(nullptr, bare->GetColumn(0));
    EXPECT_EQ(nullptr, bare->GetMinSlider());
    EXPECT_NE(nullptr, bare->GetCheckDownImage());
    EXPECT_NE(nullptr, bare->GetCheckUpImage());
    EXPECT_NE(nullptr, bare->GetClearImage());
    {
        VCtrl::CUILockScope lock;
        // The delegate is needed for the lock button to have somewhere to send its message. It
        // also makes the panel listen to the update posted at the end of this test.
        bare->SetDelegate(m_kriel);
        bare->GetLockButton()->SetValue(true);
    }
    Change(bare->GetLockButton(), bare.Get());
    EXPECT_EQ((std::vector<int>{MT::e_lockBindings}), SentTypes());
    // Sorting and messages without a table do nothing.
    {
        VCtrl::CUILockScope lock;
        bare->TableView_MouseDownInHeaderOfTableColumn(nullptr, nullptr, true);
        bare->ResortBindings();
    }
    // There is no value to compare afterwards: the check is that the panel, with a delegate but no
    // table to refresh, gets through the update.
    ASSERT_TRUE(m_kriel->GetMessagePort()->PostGlobalMessageToEditor(MT::e_updateBindingChanged));
    Pass();
}

TEST_F(Mapping, CellsShowSourcesPathsTypesRangesByTargetAndFocus)
{
    // The envelope texts depend on the sample rate, so the expected ones are made with the rate
    // the instrument is running at.
    const float rate = m_kriel->GetSongInfo()->m_sampleRate;
    const VString none;
    // The expected texts come from the tooltip providers themselves. The cases therefore check
    // that the right provider is picked for each target, not how it formats a number.
    auto db = [&](float v) {
        VString text;
        ToolTipDB15Provider::GetToolTipText(none, v, text);
        return std::string(text.Buffer());
    };
    auto percent = [&](float v) {
        VString text;
        VCtrl::ToolTipLongPercentageProvider::GetToolTipText(none, v, text);
        return std::string(text.Buffer());
    };
    auto pan = [&](float v) {
        VString text;
        VCtrl::ToolTipPanProvider::GetToolTipText(none, v, text);
        return std::string(text.Buffer());
    };
    auto text = [](const VString& made) { return std::string(made.Buffer()); };
    struct Case
    {
        BindingSpec spec;
        std::string min, max;
    };
    // The target picks the converter, and for e_setEngineParameter the id does. The octave cases
    // put 0, 0.5 and 1.0 at steps 1, 3 and 4, so the top of the range must not run past 4. The
    // envelope ids differ in both scaling factor and stage: 34 uses the amp factor with stage 2,
    // 36 the fast one with stage 0. Tempo has no converter and falls back to three decimals, 0.8
    // giving "0.800". The momentary case shows "-" whatever its range.
    const Case cases[] = {
        {{"Synth 2", "Gain", MT::e_setEngineGain, -1, Binding::e_continuous, 0.25f, 0.75f}, db(0.25f), db(0.75f)},
        {{"Synth 2", "Pan", MT::e_setEnginePan, -1, Binding::e_continuous, 0.0f, 0.5f}, pan(0.0f), pan(0.5f)},
        {{"FX", "Mix", MT::e_setFXMix, -1, Binding::e_continuous, 0.1f, 0.9f}, percent(0.1f), percent(0.9f)},
        {{"Synth 2", "Octave lo", MT::e_setEngineParameter, 13, Binding::e_continuous, 0.0f, 0.5f},
         text(ParameterConvertor::ConvertSubOctave(1, none)), text(ParameterConvertor::ConvertSubOctave(3, none))},
        {{"Synth 2", "Octave hi", MT::e_setEngineParameter, 13, Binding::e_continuous, 1.0f, 1.0f},
         text(ParameterConvertor::ConvertSubOctave(4, none)), text(ParameterConvertor::ConvertSubOctave(4, none))},
        {{"Synth 2", "Amp decay", MT::e_setEngineParameter, 34, Binding::e_continuous, 0.2f, 0.6f},
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate, 2, 0.2f, none)),
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate, 2, 0.6f, none))},
        {{"Synth 2", "Fast attack", MT::e_setEngineParameter, 36, Binding::e_continuous, 0.3f, 1.0f},
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate, 0, 0.3f, none)),
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate, 0, 1.0f, none))},
        {{"Synth 2", "Slow hold", MT::e_setEngineParameter, 41, Binding::e_continuous, 0.3f, 1.0f},
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate, 1, 0.3f, none)),
         text(ParameterConvertor::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate, 1, 1.0f, none))},
        {{"Synth 2", "Cutoff", MT::e_setEngineParameter, 23, Binding::e_continuous, 0.3f, 1.0f},
         text(ParameterConvertor::ConvertFilterCutoff(0.3f, none)),
         text(ParameterConvertor::ConvertFilterCutoff(1.0f, none))},
        {{"Synth 2", "Other", MT::e_setEngineParameter, 60, Binding::e_continuous, 0.3f, 1.0f},
         text(ParameterConvertor::ConvertPercentage(0.3f, none)), text(ParameterConvertor::ConvertPercentage(1.0f, none))},
        {{"Global", "Tempo", MT::e_setTempo, -1, Binding::e_continuous, 0.125f, 0.8f}, "0.125", "0.800"},
        {{"Synth 2", "Mute", MT::e_setTempo, -1, Binding::e_momentary, 0.25f, 0.75f}, "-", "-"},
    };
    // Each case gets a controller of its own, from 10 for Gain to 21 for Mute, so that all twelve
    // bindings stand side by side.
    int controller = 10;
    for (const Case& c : cases)
        LearnMIDI(c.spec, 0, controller++);
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), m_map->GetBindings().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.name);
        // Looked up by name because the panel sorts by PATH, so rows do not follow the order of
        // the cases.
        const int row = RowOf(c.spec.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(c.min, Cell(MIDIMapPanel::e_columnMin, row));
        EXPECT_EQ(c.max, Cell(MIDIMapPanel::e_columnMax, row));
        EXPECT_EQ(c.spec.path, Cell(MIDIMapPanel::e_columnPath, row));
        EXPECT_EQ(c.spec.name, Cell(MIDIMapPanel::e_columnName, row));
        EXPECT_EQ(Binding::GetNameOfBindingType(c.spec.type), Cell(MIDIMapPanel::e_columnType, row));
        EXPECT_EQ("<clear>", Cell(MIDIMapPanel::e_columnClear, row));
        // Starts outside the 0 to 1 range, so an edit that is offered without its start value
        // being filled in fails the comparison below. The value is read just when the call returns
        // true, which it does for continuous bindings.
        float start = -1.0f;
        const bool offered = m_map->TableView_FloatValueForTableColumnAndRowWithEditControl(
            m_table, Column(MIDIMapPanel::e_columnMin), row, start);
        EXPECT_EQ(c.spec.type == Binding::e_continuous, offered);
        if (offered) {
            EXPECT_FLOAT_EQ(c.spec.min, start);
        }
    }
    EXPECT_EQ("Ch 1 CC 10", Cell(MIDIMapPanel::e_columnSource, RowOf("Gain")));

    // Host parameter 0, and focus: the check only where target mode is offered.
    BindingSpec host{"Synth 3", "Host gain", MT::e_setEngineGain};
    LearnHost(host, 0);
    BindingSpec fixed{"Global", "Fixed", MT::e_setTempo};
    fixed.enterTargetMode = false;
    LearnMIDI(fixed, 4, 100);
    EXPECT_EQ("Host param 1", Cell(MIDIMapPanel::e_columnSource, RowOf("Host gain")));
    EXPECT_EQ("Ch 5 CC 100", Cell(MIDIMapPanel::e_columnSource, RowOf("Fixed")));
    EXPECT_EQ("<check up>", Cell(MIDIMapPanel::e_columnFocus, RowOf("Host gain")));
    EXPECT_EQ("-", Cell(MIDIMapPanel::e_columnFocus, RowOf("Fixed")));
    // Out of range rows show nothing.
    EXPECT_EQ("<null>", Cell(MIDIMapPanel::e_columnPath, static_cast<int>(m_map->GetBindings().size())));
    // Both edges are tried: the row equal to the count, one past the last, and -1, which would
    // become a huge index if cast to an unsigned type unchecked.
    EXPECT_EQ("<null>", Cell(MIDIMapPanel::e_columnPath, -1));
}

// An effect slot's binding path ends the slot's two-line name: the path
// column shows it on one line, the binding keeps it.
TEST_F(Mapping, ATwoLinePathShowsOnOneLine)
{
    LearnMIDI({"Synth 1 | Parametric EQ | FX 2\n", "Low Q", MessageType::e_setTempo}, 0, 20);
    LearnMIDI({"Master | Delay\n | FX 1", "Feedback", MessageType::e_setTempo}, 0, 21);
    // The line break is removed, not replaced by a space: "Delay\n | FX 1" becomes "Delay | FX 1"
    // with its single space, and a break at the end leaves nothing behind.
    EXPECT_EQ("Synth 1 | Parametric EQ | FX 2", Cell(MIDIMapPanel::e_columnPath, RowOf("Low Q")));
    EXPECT_EQ("Master | Delay | FX 1", Cell(MIDIMapPanel::e_columnPath, RowOf("Feedback")));
    const Binding* kept = MapBinding("Low Q");
    ASSERT_NE(nullptr, kept);
    EXPECT_STREQ("Synth 1 | Parametric EQ | FX 2\n", kept->GetPath().GetString());
}

// The bindings are learnt in a mixed order, so neither the map's order nor any sorted one can come
// about by chance. The lower-case path "synth" is there to tell byte order from an order that
// ignores case.
TEST_F(Mapping, RowsKeepTheMapsOrderUntilSortedAndEverySortIsStable)
{
    // MIDI lists by channel and controller, then host lists.
    LearnMIDI({"synth", "b", MT::e_setTempo}, 2, 5);
    LearnMIDI({"Synth", "c", MT::e_setTempo, -1, Binding::e_trigger}, 0, 9);
    LearnMIDI({"Synth", "a", MT::e_setTempo, -1, Binding::e_momentary}, 0, 3);
    LearnHost({"Zed", "h2", MT::e_setTempo, -1, Binding::e_latching}, 2);
    LearnHost({"Zed", "h0", MT::e_setTempo}, 0);
    // The panel re-sorts by PATH on each change; a fresh panel shows the map's order.
    {
        VCtrl::CUILockScope lock;
        VObjectRef<MIDIMapPanel> fresh(MIDIMapPanel::New(), true);
        m_extra.push_back(fresh);
        // Setting the delegate fills the panel from the map but does not sort it. That happens on
        // a header click or on a later change report.
        fresh->SetDelegate(m_kriel);
        std::vector<std::string> names;
        for (const Binding& binding : fresh->GetBindings())
            names.push_back(binding.GetName().GetString());
        EXPECT_EQ((std::vector<std::string>{"a", "c", "b", "h0", "h2"}), names);
    }
    // Capitals come before small letters in byte order, so "Synth" and "Zed" both precede "synth"
    // and b ends up last. Rows with equal paths go by name: a before c, h0 before h2.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "h0", "h2", "b"}), Names()) << "PATH: byte order, then name";

    struct Step
    {
        int column;
        std::vector<std::string> order;
        bool ascending;
    };
    // SOURCE puts host parameters before MIDI, then goes by channel and controller; sorting by the
    // text shown would put "Ch" before "Host". CLEAR and FOCUS do not sort and leave order and
    // direction alone. All minimums are 0, so the first MIN click keeps the rows and the second
    // reverses them. TYPE gives continuous, latching, momentary, trigger. Its two continuous rows
    // go by name: b before h0, although h0 stood first and "Zed" precedes "synth".
    const Step steps[] = {
        {MIDIMapPanel::e_columnSource, {"h0", "h2", "a", "c", "b"}, true},
        {MIDIMapPanel::e_columnSource, {"b", "c", "a", "h2", "h0"}, false},
        {MIDIMapPanel::e_columnClear, {"b", "c", "a", "h2", "h0"}, false},
        {MIDIMapPanel::e_columnFocus, {"b", "c", "a", "h2", "h0"}, false},
        {MIDIMapPanel::e_columnMin, {"b", "c", "a", "h2", "h0"}, true},
        {MIDIMapPanel::e_columnMin, {"h0", "h2", "a", "c", "b"}, false},
        {MIDIMapPanel::e_columnType, {"b", "h0", "h2", "a", "c"}, true},
        {MIDIMapPanel::e_columnName, {"a", "b", "c", "h0", "h2"}, true},
        {MIDIMapPanel::e_columnPath, {"a", "c", "h0", "h2", "b"}, true},
        {MIDIMapPanel::e_columnPath, {"b", "h2", "h0", "c", "a"}, false},
    };
    // The steps build on one another: each click starts from the order the last one left. A new
    // column starts ascending and a repeated click turns the direction round, so steps cannot be
    // moved or dropped without working out the later orders again.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.column);
        ClickHeader(step.column);
        EXPECT_EQ(step.order, Names());
        EXPECT_EQ(step.ascending, m_map->IsAscending());
        // Also holds after a click on CLEAR or FOCUS: the arrow has to stay on the column that
        // still orders the rows.
        EXPECT_EQ(m_map->GetSortColumn(), m_table->m_sortColumn);
        EXPECT_EQ(step.ascending, m_table->m_sortArrowDown);
    }
    // Sorting concerns the panel's copy alone, so ten header clicks must send the synth nothing.
    EXPECT_TRUE(SentTypes().empty());
}

// Enough rows for an unstable sort to move equal ones.
TEST_F(Mapping, SortingByMinOrMaxKeepsTheOrderOfManyRowsAndOnlyReversesIt)
{
    for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i);
        // 7 and 40 share no factor, so the forty values of i give forty different paths: 0 gives
        // p10, 1 gives p17, 6 gives p12. Adding 10 keeps them all at two digits, from p10 to p49,
        // so text order equals number order.
        const std::string path = "p" + std::to_string((i * 7) % 40 + 10);
        LearnMIDI({path.c_str(), name.c_str(), MT::e_setTempo}, i % 4, 10 + i);
    }
    const std::vector<std::string> byPath = Names();
    ASSERT_EQ(40u, byPath.size());
    // Each row has the default maximum of 1.0, so all forty compare equal. The first click must
    // leave them as they were, and the second must give the exact reverse, not the same order
    // again.
    ClickHeader(MIDIMapPanel::e_columnMax);
    EXPECT_EQ(byPath, Names());
    ClickHeader(MIDIMapPanel::e_columnMax);
    EXPECT_EQ(std::vector<std::string>(byPath.rbegin(), byPath.rend()), Names());
}

TEST_F(Mapping, StartingAnEditClearsTheLearnTargetWhereTheCellMayBeEdited)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain}, 0, 1);
    LearnMIDI({"Synth 2", "Mute", MT::e_setTempo, -1, Binding::e_momentary}, 0, 2);
    BindingSpec fixed{"Global", "Fixed", MT::e_setTempo};
    fixed.enterTargetMode = false;
    LearnMIDI(fixed, 0, 3);
    // This spec leaves enterTargetMode at true, yet FOCUS is refused below: the target
    // e_setInstoGraphValue rules it out by itself.
    LearnMIDI({"Graph", "Insto", MT::e_setInstoGraphValue}, 0, 4);
    m_synthTap.Clear();
    struct Case
    {
        const char* name;
        int column;
        bool edits;
    };
    // The rules behind the cases: MIN and MAX need a continuous binding; FOCUS needs
    // enterTargetMode and a target that allows it; TYPE and CLEAR accept both momentary and
    // continuous rows as tried here; SOURCE, PATH and NAME refuse.
    const Case cases[] = {
        {"Gain", MIDIMapPanel::e_columnMin, true},    {"Gain", MIDIMapPanel::e_columnMax, true},
        {"Mute", MIDIMapPanel::e_columnMin, false},   {"Mute", MIDIMapPanel::e_columnMax, false},
        {"Gain", MIDIMapPanel::e_columnFocus, true},  {"Fixed", MIDIMapPanel::e_columnFocus, false},
        {"Insto", MIDIMapPanel::e_columnFocus, false}, {"Mute", MIDIMapPanel::e_columnType, true},
        {"Fixed", MIDIMapPanel::e_columnClear, true}, {"Gain", MIDIMapPanel::e_columnSource, false},
        {"Gain", MIDIMapPanel::e_columnPath, false},  {"Gain", MIDIMapPanel::e_columnName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.column));
        VCtrl::CUILockScope lock;
        // The question has a side effect: a yes also sends e_clearTargetLearnBinding, so that a
        // controller arriving during the edit is not learnt. A refusal must send nothing, which is
        // why each case checks the messages as well.
        EXPECT_EQ(c.edits, m_map->TableView_ShouldEditTableColumnRow(m_table, Column(c.column), RowOf(c.name)));
        EXPECT_EQ(c.edits ? std::vector<int>{MT::e_clearTargetLearnBinding} : std::vector<int>{}, SentTypes());
    }
    VCtrl::CUILockScope lock;
    // Four bindings occupy rows 0 to 3, so row 4 is the first one past the end, in a column that
    // otherwise allows the edit.
    EXPECT_FALSE(m_map->TableView_ShouldEditTableColumnRow(m_table, Column(MIDIMapPanel::e_columnClear), 4));
    EXPECT_TRUE(SentTypes().empty());
}

TEST_F(Mapping, ATypeChoiceAFocusClickAndAClearClickEachSendOneMessageAtOnce)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain}, 0, 1);
    LearnMIDI({"Synth 3", "Pan", MT::e_setEnginePan}, 0, 2);
    m_synthTap.Clear();

    // TYPE: the combo box opens in the cell; a choice sends the changed copy.
    const int gain = RowOf("Gain");
    PressCell(MIDIMapPanel::e_columnType, gain);
    auto* combo = static_cast<VCtrl::CtrlComboBox*>(Column(MIDIMapPanel::e_columnType)->GetEditCtrl());
    ASSERT_EQ(Column(MIDIMapPanel::e_columnType), combo->GetParent());
    {
        VCtrl::CUILockScope lock;
        combo->SetCurrentSelection(Binding::e_latching);
    }
    // The change goes to the column, which is the listener of the control in its cell, and from
    // there to the panel. Setting the selection above sends nothing by itself.
    Change(combo, Column(MIDIMapPanel::e_columnType));
    // The order matters: opening the cell clears the learn target, and then the choice sends the
    // changed binding.
    EXPECT_EQ((std::vector<int>{MT::e_clearTargetLearnBinding, MT::e_bindingChanged}), SentTypes());
    // Lets the editor take the synth's answer, so that the cell read below comes from the
    // refreshed copy.
    Pass();
    ASSERT_NE(nullptr, MapBinding("Gain"));
    EXPECT_EQ(Binding::e_latching, MapBinding("Gain")->GetType());
    EXPECT_EQ("Latching", Cell(MIDIMapPanel::e_columnType, RowOf("Gain")));

    // FOCUS: the check button flips target mode.
    PressCell(MIDIMapPanel::e_columnFocus, RowOf("Pan"));
    // The press opens the button in the cell and the release completes the click. The messages are
    // read after both, so the list shows one from each half.
    ReleaseCell(MIDIMapPanel::e_columnFocus, RowOf("Pan"));
    EXPECT_EQ((std::vector<int>{MT::e_clearTargetLearnBinding, MT::e_bindingChanged}), SentTypes());
    Pass();
    ASSERT_NE(nullptr, MapBinding("Pan"));
    EXPECT_TRUE(MapBinding("Pan")->GetTargetMode());
    EXPECT_EQ("<check down>", Cell(MIDIMapPanel::e_columnFocus, RowOf("Pan")));

    // CLEAR: a click removes the row's binding.
    PressCell(MIDIMapPanel::e_columnClear, RowOf("Pan"));
    ReleaseCell(MIDIMapPanel::e_columnClear, RowOf("Pan"));
    // Removal is a message of its own and not a changed binding. The row goes once the answer has
    // been handled, hence the Pass before the names are compared.
    EXPECT_EQ((std::vector<int>{MT::e_clearTargetLearnBinding, MT::e_removeBinding}), SentTypes());
    Pass();
    EXPECT_EQ(nullptr, MapBinding("Pan"));
    EXPECT_EQ((std::vector<std::string>{"Gain"}), Names());
}

TEST_F(Mapping, AMinDragFollowsTheCopyAndSendsOnceAtTheRelease)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain, -1, Binding::e_continuous, 0.5f, 1.0f}, 0, 1);
    m_synthTap.Clear();
    const int row = RowOf("Gain");
    VCtrl::CtrlSlider* slider = m_map->GetMinSlider();
    // Pressing at the middle of the cell must not move the slider there by position: it starts
    // from the binding's own minimum, and the drag then works from that.
    PressCell(MIDIMapPanel::e_columnMin, row);
    ASSERT_EQ(Column(MIDIMapPanel::e_columnMin), slider->GetParent());
    // As the modal control, the slider gets the mouse until it is released, even when the pointer
    // leaves the cell.
    EXPECT_EQ(slider, VCtrl::Ctrl::ModalCtrl());
    EXPECT_FLOAT_EQ(0.5f, slider->FloatValue()) << "starts from the binding's Min";
    const std::string before = Cell(MIDIMapPanel::e_columnMin, row);
    {
        VCtrl::CUILockScope lock;
        // Five moves to the left, at 16, 12, 8, 4 and 0, starting from a press at 20 in the 40
        // pixel column. Several moves are needed to show that they do not send one message each.
        for (int x = 16; x >= 0; x -= 4)
            slider->OnMouseMove(SPoint(x, kRow / 2), 0);
    }
    const float dragged = m_map->GetBindings()[static_cast<size_t>(row)].GetMin();
    EXPECT_LT(dragged, 0.5f);
    EXPECT_NE(before, Cell(MIDIMapPanel::e_columnMin, row)) << "the cell follows the drag";
    // The slider over the cell shows the value it has reached, not a bare bar.
    ASSERT_TRUE(dynamic_cast<RangeCellSlider*>(slider) != nullptr);
    EXPECT_EQ(Cell(MIDIMapPanel::e_columnMin, row), dynamic_cast<RangeCellSlider*>(slider)->Caption().Buffer());
    // A report from the synth during the drag leaves the copy alone.
    ASSERT_TRUE(m_kriel->GetMessagePort()->PostGlobalMessageToEditor(MT::e_updateBindingChanged));
    Pass();
    EXPECT_FLOAT_EQ(dragged, m_map->GetBindings()[static_cast<size_t>(row)].GetMin());
    // The single message comes from opening the cell. The five moves have changed the panel's copy
    // and nothing else.
    EXPECT_EQ((std::vector<int>{MT::e_clearTargetLearnBinding}), SentTypes());
    {
        VCtrl::CUILockScope lock;
        // The release ends the edit: the slider leaves the column, and the copy with its final
        // value is sent once.
        slider->OnMouseLButtonUp(SPoint(0, kRow / 2), 0);
    }
    EXPECT_EQ(nullptr, slider->GetParent());
    EXPECT_EQ((std::vector<int>{MT::e_bindingChanged}), SentTypes());
    Pass();
    ASSERT_NE(nullptr, MapBinding("Gain"));
    EXPECT_FLOAT_EQ(dragged, MapBinding("Gain")->GetMin());
    EXPECT_FLOAT_EQ(1.0f, MapBinding("Gain")->GetMax());
}

TEST_F(Mapping, RowAndHeaderMenusListTheirItemsAndTheirCommandsAct)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain, -1, Binding::e_continuous, 0.25f, 0.75f}, 0, 1);
    LearnMIDI({"Synth 3", "Pan", MT::e_setEnginePan}, 0, 2);
    m_synthTap.Clear();
    // The items that end every menu tried here. The cases differ in what comes before them.
    const std::vector<std::string> tail = {"Collapse all columns", "Expand all columns", "-",          "Invert range",
                                           "Reset min",            "Reset max",          "Reset min and max"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case
    {
        bool header;
        int column;
        std::vector<std::string> items;
    };
    // The middle item depends on the column's width. At its minimum, as MIN at 40 or TYPE at 80,
    // the menu offers to expand it; wider, as PATH, to collapse it. CLEAR and FOCUS have equal
    // limits of 40, so neither is offered. Row menus start with the removal and a divider, header
    // menus do not.
    const Case cases[] = {
        {false, MIDIMapPanel::e_columnPath, with({"Remove mapping", "-", "Collapse column"})},
        {false, MIDIMapPanel::e_columnMin, with({"Remove mapping", "-", "Expand column"})},
        {false, MIDIMapPanel::e_columnClear, with({"Remove mapping", "-"})},
        {false, MIDIMapPanel::e_columnFocus, with({"Remove mapping", "-"})},
        {true, MIDIMapPanel::e_columnSource, with({"Collapse column"})},
        {true, MIDIMapPanel::e_columnType, with({"Expand column"})},
        {true, MIDIMapPanel::e_columnClear, with({})},
        {true, MIDIMapPanel::e_columnFocus, with({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + " " + std::to_string(c.column));
        if (c.header)
            ClickHeader(c.column, false);
        else
            RightClickCell(c.column, 1);
        EXPECT_EQ(c.items, MenuTexts());
        // Opening a menu clears the learn target just as starting an edit does, for rows and
        // headers alike.
        EXPECT_EQ((std::vector<int>{MT::e_clearTargetLearnBinding}), SentTypes());
    }
    // A menu for a row beyond the copy does nothing.
    {
        VCtrl::CUILockScope lock;
        // With two bindings, row 2 is the first past the end. The call must return before it
        // clears the learn target, as the empty message list shows.
        m_map->DoShowMenu(m_table, 2, Column(1), true);
    }
    EXPECT_TRUE(SentTypes().empty());

    // Column commands.
    Command(MIDIMapPanel::e_commandInvertColumn, SValue(static_cast<VObject*>(Column(MIDIMapPanel::e_columnMin))));
    // MIN was at its minimum of 40, so the toggle takes it to its maximum of 180. From a wider
    // state it would have gone the other way.
    EXPECT_EQ(180, Column(MIDIMapPanel::e_columnMin)->Width());
    Command(MIDIMapPanel::e_commandCollapseAll, SValue(0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Column(i)->MinWidth(), Column(i)->Width()) << i;
    Command(MIDIMapPanel::e_commandExpandAll, SValue(0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Column(i)->MaxWidth(), Column(i)->Width()) << i;
    // Widths belong to the table, so none of the column commands reaches the synth.
    EXPECT_TRUE(SentTypes().empty());

    // Range commands on a row, and none for the header's row -1.
    const int gain = RowOf("Gain");
    struct Range
    {
        int command;
        float min, max;
    };
    // Each entry starts from the result of the one before, beginning at 0.25 to 0.75. Inverting
    // gives 0.75 to 0.25, resetting the minimum then gives 0 to 0.25, and so on. A minimum above
    // the maximum is a valid inverted range, so neither the panel nor the map may put the two in
    // order.
    const Range ranges[] = {
        {MIDIMapPanel::e_commandInvertRange, 0.75f, 0.25f},
        {MIDIMapPanel::e_commandResetMin, 0.0f, 0.25f},
        {MIDIMapPanel::e_commandInvertRange, 0.25f, 0.0f},
        {MIDIMapPanel::e_commandResetMax, 0.25f, 1.0f},
        {MIDIMapPanel::e_commandInvertRange, 1.0f, 0.25f},
        {MIDIMapPanel::e_commandResetRange, 0.0f, 1.0f},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.command);
        Command(range.command, SValue(-1));
        EXPECT_TRUE(SentTypes().empty());
        Command(range.command, SValue(gain));
        EXPECT_EQ((std::vector<int>{MT::e_bindingChanged}), SentTypes());
        // Brings the panel's copy up to date. The next command works from that copy, and would
        // otherwise build on the range from before.
        Pass();
        ASSERT_NE(nullptr, MapBinding("Gain"));
        EXPECT_FLOAT_EQ(range.min, MapBinding("Gain")->GetMin());
        EXPECT_FLOAT_EQ(range.max, MapBinding("Gain")->GetMax());
    }
    Command(MIDIMapPanel::e_commandRemove, SValue(RowOf("Pan")));
    EXPECT_EQ((std::vector<int>{MT::e_removeBinding}), SentTypes());
    Pass();
    EXPECT_EQ((std::vector<std::string>{"Gain"}), Names());
    {
        VCtrl::CUILockScope lock;
        m_map->CommandEvent(nullptr);
    }
}

TEST_F(Mapping, TheButtonsLockClearAndSwitchTheMIDIOutput)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain}, 0, 1);
    m_synthTap.Clear();
    VCtrl::CtrlButton* lock = m_map->GetLockButton();
    {
        VCtrl::CUILockScope uiLock;
        lock->SetValue(true);
    }
    Change(lock, m_map);
    // The record is read with OfType here because the flag inside the message matters; SentTypes
    // would return the type and discard the rest.
    Block();
    std::vector<SeenMessage> locks = m_synthTap.OfType(MT::e_lockBindings);
    ASSERT_EQ(1u, locks.size());
    EXPECT_TRUE(locks[0].bools[0]);
    // The fallback passed is the opposite of the expected value, so a key that was never written
    // fails the check. The other option checks in this test do the same.
    EXPECT_TRUE(Options::ReadBoolean(VString(OptionKeys::kOptionKeyBindingsLocked), false));
    EXPECT_TRUE(m_kriel->GetBindingMap()->IsBindingsLocked());
    m_synthTap.Clear();

    VCtrl::CtrlButton* select = m_map->GetSelectButton();
    {
        VCtrl::CUILockScope uiLock;
        select->SetValue(false);
    }
    Change(select, m_map);
    EXPECT_FALSE(Options::ReadBoolean(VString(OptionKeys::kOptionKeySelectMIDIBinding), true));
    // Following controllers is a matter for the editor alone, so the option is stored and the
    // synth is not told.
    EXPECT_TRUE(SentTypes().empty());

    // Clear asks first: No sends nothing, Yes removes all.
    m_dialogs.AnswerAlert(1);
    Change(m_map->GetClearButton(), m_map);
    EXPECT_TRUE(SentTypes().empty());
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ("Are you sure you want to remove all bindings? This cannot be undone!",
                 m_dialogs.alerts[0].informativeText.Buffer());
    // Answers are given by button index and must be scripted before the change, since the dialog
    // is answered while it is being handled. Index 0 is the button that confirms.
    m_dialogs.AnswerAlert(0);
    Change(m_map->GetClearButton(), m_map);
    EXPECT_EQ((std::vector<int>{MT::e_removeAllBindings}), SentTypes());
    Pass();
    EXPECT_TRUE(m_map->GetBindings().empty());

    // Sending notes off: both flags go to the synth and the options.
    VCtrl::CtrlButton* notes = m_map->GetSendNotesButton();
    {
        VCtrl::CUILockScope uiLock;
        notes->SetValue(false);
    }
    Change(notes, m_map);
    Block();
    std::vector<SeenMessage> options = m_synthTap.OfType(MT::e_registryMIDIOptionsChanged);
    ASSERT_EQ(1u, options.size());
    // The first flag is for notes, the second for controllers. Both are sent even though one
    // changed, so the hidden controller button supplies the true.
    EXPECT_FALSE(options[0].bools[0]);
    EXPECT_TRUE(options[0].bools[1]);
    EXPECT_FALSE(Options::ReadBoolean(VString(OptionKeys::kOptionKeySendMIDINotes), true));
    EXPECT_TRUE(Options::ReadBoolean(VString(OptionKeys::kOptionKeySendMIDICCs), false));
    bool sendNotes = true, sendControllers = false;
    m_kriel->GetMIDISendOptions(sendNotes, sendControllers);
    EXPECT_FALSE(sendNotes);
    EXPECT_TRUE(sendControllers);

    // e_updateAll reads the synth's flags again.
    {
        VCtrl::CUILockScope uiLock;
        // Sets the button without reporting a change, so it now disagrees with the synth, which
        // still has notes off. The update must bring it back to false.
        notes->SetValue(true);
    }
    ASSERT_TRUE(m_kriel->GetMessagePort()->PostGlobalMessageToEditor(MT::e_updateAll));
    Pass();
    EXPECT_FALSE(notes->BoolValue());
}

TEST_F(Mapping, IncomingControllersSelectTheirRowOnlyWhenAskedAndShown)
{
    // Three of the bindings use controller 1 on different channels, and the paths "Synth 1" to
    // "Synth 5" place a to e on rows 0 to 4. A match has to take the source as a whole into
    // account.
    LearnMIDI({"Synth 1", "a", MT::e_setTempo}, 0, 1);
    LearnMIDI({"Synth 2", "b", MT::e_setTempo}, 1, 1);
    LearnMIDI({"Synth 3", "c", MT::e_setTempo}, 2, 20);
    LearnHost({"Synth 4", "d", MT::e_setTempo}, 3);
    LearnMIDI({"Synth 5", "e", MT::e_setTempo}, 3, 1);
    {
        VCtrl::CUILockScope lock;
        // Starts on a row that none of the inputs below belongs to, so that each expected
        // selection is a visible move.
        m_table->SetSelectedRow(0, false);
    }
    // A controller on channel 3, controller 20: its row on the next tick.
    Settle({Midi(0, 0xB2, 20, 90)});
    EXPECT_EQ(RowOf("c"), m_table->GetSelectedRow());
    // A host parameter report selects its host row.
    m_kriel->setParameter(3, 0.5f);
    Settle();
    EXPECT_EQ(RowOf("d"), m_table->GetSelectedRow());

    // Select off: nothing moves.
    {
        VCtrl::CUILockScope lock;
        m_map->GetSelectButton()->SetValue(false);
    }
    // The same controller that selected c earlier, so an unchanged selection is due to the button
    // and not to a missing match.
    Settle({Midi(0, 0xB2, 20, 10)});
    EXPECT_EQ(RowOf("d"), m_table->GetSelectedRow());
    // Hidden: the report is consumed without effect.
    {
        VCtrl::CUILockScope lock;
        m_map->GetSelectButton()->SetValue(true);
        // Hides the page and not the panel in it, so the panel has to take its parents into
        // account when it asks whether it is shown.
        m_page->SetVisible(false);
    }
    Settle({Midi(0, 0xB2, 20, 30)});
    {
        VCtrl::CUILockScope lock;
        m_page->SetVisible(true);
    }
    // Gives a report that had been kept back the chance to act now that the page is visible and
    // Select is on. If it were still waiting, the selection would jump to c.
    Pass();
    EXPECT_EQ(RowOf("d"), m_table->GetSelectedRow());
    int channel = 0;
    // -1 means no controller is waiting to be followed; the hidden panel has taken the report, not
    // left it.
    EXPECT_EQ(-1, m_kriel->GetLastMIDICCDetails(channel));
}

TEST_F(Mapping, TheUserEnableStateShowsThePanelAndSwitchesLearnMode)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Cleared on each turn, so the single message counted below belongs to this change of
        // state.
        m_editorRecorder.Clear();
        {
            VCtrl::CUILockScope lock;
            // One call has to keep four things in step: the panel's visibility, its enabled state,
            // the root's learn state, and the message that tells the rest of the editor. The first
            // three hold at once, the message arrives with the next pass.
            m_map->SetUserEnableState(on);
        }
        EXPECT_EQ(on, m_map->IsVisible());
        EXPECT_EQ(on, m_map->IsEnabled());
        EXPECT_EQ(on, m_root->GetMIDILearnState());
        Pass();
        const std::vector<SeenMessage> seen = m_editorRecorder.OfType(MT::e_updateMIDILearnStateChanged);
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(on, seen[0].bools[0]);
    }
}

// ---------------------------------------------------------------------------
// Binding documents

TEST_F(Mapping, SavingProposesTheNameAndWritesTheMapsDocumentWhichLoadsBack)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain, -1, Binding::e_continuous, 0.25f, 0.75f}, 0, 7);
    LearnHost({"Synth 3", "Pan", MT::e_setEnginePan}, 4);
    const std::string folder = Paths::GetUserPresetsPath().Buffer();
    // Typed without an extension on purpose: the page must add it, so "Live set" is written as
    // "Live set.brontelbinding".
    const std::string typed = folder + "/Live set";
    m_dialogs.ChoosePath(typed);
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlButton* save = m_page->GetSaveButton();
        ASSERT_NE(nullptr, save);
        Change(save, m_page.Get());
    }
    ASSERT_EQ(1u, m_dialogs.panels.size());
    const VApplication::SFilePanel& panel = m_dialogs.panels[0];
    EXPECT_STREQ("Please select a location to save this binding map to", panel.message.Buffer());
    EXPECT_EQ(folder, std::string(panel.startingFolder.Buffer()));
    EXPECT_STREQ("My binding.brontelbinding", panel.proposedName.Buffer());
    EXPECT_EQ((std::vector<std::string>{"brontelbinding"}), panel.allowedExtensions);
    const std::string saved = typed + ".brontelbinding";
    ASSERT_TRUE(VFileManager::FileExistsAtPath(VString(saved.c_str())));
    std::ifstream in(saved);
    std::stringstream body;
    body << in.rdbuf();
    // The binding map's own document.
    const std::string direct = Sandbox().Root() + "/direct.brontelbinding";
    // Writes the map directly to a second file for comparison. The two must match byte for byte,
    // so the document may not contain anything that depends on the file, such as its name.
    ASSERT_TRUE(m_kriel->SerializeBindingMap(VString(direct.c_str()), true));
    std::ifstream directIn(direct);
    std::stringstream directBody;
    directBody << directIn.rdbuf();
    EXPECT_EQ(directBody.str(), body.str());
    EXPECT_NE(std::string::npos, body.str().find("Gain"));
    EXPECT_TRUE(SentTypes().empty()) << "saving sends nothing";

    // Replaced by others, then loaded back: the loaded bindings replace them
    // all, the table and the host labels show them, and no undo step is made.
    Send(m_kriel, MT::e_removeAllBindings);
    Settle();
    LearnMIDI({"Synth 4", "Other", MT::e_setEngineGain}, 3, 3);
    EXPECT_EQ((std::vector<std::string>{"Other"}), Names());
    // Button 4 belongs to the parameter Pan was bound to, and its label counts from 1. It is
    // checked while the binding is gone, so that the different label after loading proves a
    // refresh.
    EXPECT_EQ("None (5)", std::string(m_page->GetHostPanel()->GetParameterButton(4)->GetText().Buffer()));
    // Taken after the last learn, so that the comparison at the end measures the loading alone.
    const int undoSteps = m_kriel->GetUndoManager()->GetNumUndoSteps();
    m_dialogs.ChoosePath(saved);
    Change(m_page->GetLoadButton(), m_page.Get());
    // The table follows once the news of the loaded bindings has gone round, so names and sources
    // are not read before this.
    Settle();
    ASSERT_EQ(2u, m_dialogs.panels.size());
    EXPECT_STREQ("Please choose a binding to load", m_dialogs.panels[1].message.Buffer());
    EXPECT_EQ(folder, std::string(m_dialogs.panels[1].startingFolder.Buffer()));
    EXPECT_EQ((std::vector<std::string>{"Gain", "Pan"}), Names());
    EXPECT_EQ("Ch 1 CC 7", Cell(MIDIMapPanel::e_columnSource, RowOf("Gain")));
    EXPECT_EQ("Host param 5", Cell(MIDIMapPanel::e_columnSource, RowOf("Pan")));
    EXPECT_NE("None (5)", std::string(m_page->GetHostPanel()->GetParameterButton(4)->GetText().Buffer()));
    EXPECT_EQ(undoSteps, m_kriel->GetUndoManager()->GetNumUndoSteps());
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(Mapping, AnUnreadableDocumentIsReportedKeepsTheBindingsAndStillRefreshes)
{
    LearnMIDI({"Synth 2", "Gain", MT::e_setEngineGain}, 0, 7);
    const std::string folder = Paths::GetUserPresetsPath().Buffer();
    // An output stream does not create folders. Without this the file might not be written at all,
    // and the test would exercise a missing document instead of a damaged one.
    VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(folder.c_str()), 0777);
    const std::string bad = folder + "/Broken.brontelbinding";
    {
        // The inner scope closes the stream, so the text is on disk before the page tries to read
        // it.
        std::ofstream out(bad);
        // Breaks off inside a binding, after the map element has begun. The existing bindings must
        // survive this, so they may not be dropped before the document has been read successfully.
        out << "<root><BindingMap name=\"BindingMap\"><Binding name=";
    }
    m_editorRecorder.Clear();
    m_dialogs.ChoosePath(bad);
    m_dialogs.AnswerAlert(0);
    Change(m_page->GetLoadButton(), m_page.Get());
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_EQ("Failed to load " + bad, std::string(m_dialogs.alerts[0].informativeText.Buffer()));
    Pass();
    // The refresh is posted once, whether or not loading worked. The panel then reads the
    // unchanged map and still shows Gain.
    EXPECT_EQ(1u, m_editorRecorder.CountOf(MT::e_updateBindingChanged));
    EXPECT_EQ((std::vector<std::string>{"Gain"}), Names());
    EXPECT_NE(nullptr, MapBinding("Gain"));

    // Cancelling either dialog does nothing.
    m_editorRecorder.Clear();
    m_synthTap.Clear();
    m_dialogs.CancelPanel();
    Change(m_page->GetLoadButton(), m_page.Get());
    m_dialogs.CancelPanel();
    Change(m_page->GetSaveButton(), m_page.Get());
    Pass();
    // Three panels in all: the failed load, the cancelled load and the cancelled save.
    EXPECT_EQ(3u, m_dialogs.panels.size());
    EXPECT_EQ(0u, m_editorRecorder.CountOf(MT::e_updateBindingChanged));
    EXPECT_TRUE(SentTypes().empty());
    // Confirms that each scripted answer was taken, so the dialogs did appear and the cancelled
    // steps were not passed over.
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
}

} // namespace

} // namespace MappingTests_
