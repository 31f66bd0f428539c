// The in-place edit protocol through a fake field: what ends an edit
// (Return, Escape, Tab, focus loss, the box disabled, moved or destroyed),
// the events the box's listener hears, the text the box keeps, the field
// removed and the modal control cleared; the clipboard keys and the
// password rules; where the field opens and how it looks.

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VDictionary.h"
#include "VFoundation/VXMLFile.h"

#include <functional>
#include <memory>

namespace PopupEditProtocolTests_ {

using namespace ctrltest;

namespace {

// Keeps the clipboard in memory. The count of writes matters because a refused copy and a copy of
// the same text would leave the same string behind.
class FakeClipboard : public IEditClipboard
{
public:
    bool SetText(const std::string& utf8) override
    {
        text = utf8;
        ++sets;
        return true;
    }
    bool GetText(std::string& utf8) override
    {
        utf8 = text;
        return true;
    }
    std::string text;
    int sets = 0;
};

class FakeField;

// State shared by the fixture and the fields the popup creates. Each field's logic is built on
// this one clipboard, so a test can fill or inspect it from outside the field.
struct FieldLog
{
    FakeClipboard clipboard;
    // The newest field, or null once that field is deleted. A replaced field that is deleted late
    // does not clear it, because the destructor compares the pointer with itself first.
    FakeField* current = nullptr;
    std::vector<SRect> openedAt;
    // Counts calls of Remove rather than distinct fields, so removing one field twice shows up as
    // an extra count.
    int removed = 0;
    int deleted = 0;
};

// Lets the factory function and the fields reach the running test's log. It is set between SetUp
// and TearDown; null tells a field deleted later that there is nothing left to write to.
FieldLog* g_log = nullptr;

class FakeField : public IPopupEditField
{
public:
    FakeField(ICtrlRoot* root, CtrlTextBox* box) : logic(root, box, g_log->clipboard) {}
    // The popup may delete retired fields after the test's log is gone.
    ~FakeField() override
    {
        if (g_log == nullptr)
            return;
        ++g_log->deleted;
        if (g_log->current == this)
            g_log->current = nullptr;
    }
    bool GetText(VString& out) override
    {
        out = logic.Model().Text().c_str();
        return true;
    }
    // Records the removal without deleting the object. Tests depend on this when they send a key
    // or focus loss to a field that has already been removed.
    void Remove() override
    {
        if (g_log != nullptr)
            ++g_log->removed;
        removed = true;
    }
    PopupEditFieldLogic logic;
    bool removed = false;
};

// Stands in for the real field factory. It dereferences g_log unchecked, so it must be installed
// only while a fixture's log is set. The rectangle is recorded as received, which is what the
// placement test compares.
IPopupEditField* MakeFakeField(ICtrlRoot* root, const SRect& rect, CtrlTextBox* box)
{
    g_log->openedAt.push_back(rect);
    g_log->current = new FakeField(root, box);
    return g_log->current;
}

// Counts the begin and end hooks separately from listener events, since one ended edit can call
// the end hook more than once while the listener hears a single value change.
class CountingTextBox : public CtrlTextBox
{
public:
    using CtrlTextBox::CtrlTextBox;
    void OnBeginEdit() override { ++begun; }
    void OnEndEdit() override { ++ended; }
    int begun = 0;
    int ended = 0;
};

class PopupEdit : public CtrlSuite
{
public:
    void SetUp() override
    {
        g_log = &m_log;
        // The factory is static state shared by the whole program, so the previous one is kept and
        // put back in TearDown. It has to be replaced before a box starts editing, or the popup
        // would open a field the log knows nothing about.
        m_previous = CtrlPopupEditBox::SetFieldFactory(&MakeFakeField);
        m_root = Make<TestRoot>(SRect(0, 0, 300, 200));
    }
    void TearDown() override
    {
        // The order matters: removing the children and ending a leftover edit can still call into
        // fake fields and the listener, so both happen while the log is set. The factory and g_log
        // are reset only afterwards.
        m_root->RemoveAllChildren();
        if (CtrlTextBox::ms_pPopupEditBox != nullptr)
            CtrlTextBox::ms_pPopupEditBox->LooseFocus(false);
        CtrlPopupEditBox::SetFieldFactory(m_previous);
        g_log = nullptr;
        CtrlSuite::TearDown();
    }

    // A box under the root with the text, editing with the text replaced
    // by what is typed.
    CountingTextBox* EditedBox(const char* text, const char* typed, CtrlTextBoxStyle* style = nullptr,
                               bool password = false)
    {
        CountingTextBox* box = Place(style, SRect(20, 30, 100, 20));
        box->SetIsPassword(password);
        box->SetText(text);
        // Made modal before the edit starts so that the tests can see the end of the edit clear
        // it; without this the null check on the modal control would prove nothing.
        Ctrl::SetModalCtrl(box);
        box->StartEdit();
        EXPECT_NE(nullptr, m_log.current);
        EXPECT_TRUE(CtrlTextBox::IsEditingTextBox());
        // The field opens with its whole text selected, so typing replaces it: "old" becomes
        // "typed" rather than "oldtyped". The null check keeps a failed opening from crashing here
        // after the expectation has reported it.
        if (m_log.current != nullptr)
            m_log.current->logic.TypeText(typed);
        return box;
    }
    CountingTextBox* Place(CtrlTextBoxStyle* style, const SRect& rect)
    {
        CountingTextBox* box = new CountingTextBox(style);
        box->Init(7, rect, m_root.Get(), &m_listener);
        // Gives up the creating reference once the root holds the box. The returned pointer is
        // therefore borrowed and stops being valid when RemoveChild drops the root's reference,
        // unless the caller retains it first.
        box->Release();
        return box;
    }
    // Needs a live field: the pointer is not checked, so call it only after an edit has opened
    // one.
    PopupEditFieldLogic& Logic() { return m_log.current->logic; }

    FieldLog m_log;
    RecordingListener m_listener;
    VObjectRef<TestRoot> m_root;
    CtrlPopupEditBox::FieldFactory m_previous = nullptr;
    // Results copied out of a box that is gone by the time they are checked. The value -1 means no
    // copy was made and the box itself can still be read.
    int m_ended = -1;
    std::string m_text;
};

// One way to end an edit that opened with "old" and had "typed" entered. The events are compared
// in order, so Tab must report kTabEndedEdit before kCtrlValCh; the text is what the box must hold
// afterwards.
struct EndCase
{
    const char* name;
    std::function<void(PopupEditFieldLogic&)> end;
    std::vector<int32_t> events;
    const char* text;
};

TEST_F(PopupEdit, EachWayOfEndingGivesItsEventsAndText)
{
    const EndCase cases[] = {
        {"Return", [](PopupEditFieldLogic& l) { l.KeyDown(13, 0); }, {CtrlEvent::kCtrlValCh}, "typed"},
        {"Escape", [](PopupEditFieldLogic& l) { l.KeyDown(27, 0); }, {CtrlEvent::kLostFocus}, "old"},
        {"Tab", [](PopupEditFieldLogic& l) { l.KeyDown(9, 0); }, {CtrlEvent::kTabEndedEdit, CtrlEvent::kCtrlValCh},
         "typed"},
        {"Shift+Tab", [](PopupEditFieldLogic& l) { l.KeyDown(9, kModifierShift); },
         {CtrlEvent::kTabEndedEdit, CtrlEvent::kCtrlValCh}, "typed"},
        {"focus lost", [](PopupEditFieldLogic& l) { l.FocusLost(false); }, {CtrlEvent::kCtrlValCh}, "typed"},
        {"Return then focus lost", [](PopupEditFieldLogic& l) {
             l.KeyDown(13, 0);
             // The second signal reaches a field whose edit is already over. It must add no event
             // and no second removal, so the expected list still has a single entry.
             l.FocusLost(false);
         }, {CtrlEvent::kCtrlValCh}, "typed"},
        {"Escape then Return", [](PopupEditFieldLogic& l) {
             l.KeyDown(27, 0);
             l.KeyDown(13, 0);
         }, {CtrlEvent::kLostFocus}, "old"},
    };
    for (const EndCase& c : cases) {
        for (bool password : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (password ? " (password)" : ""));
            m_listener.events.clear();
            // The removal count runs on through all the passes of both loops, so each pass
            // compares against its own starting value.
            const int removedBefore = m_log.removed;
            CountingTextBox* box = EditedBox("old", "typed", nullptr, password);
            // The reference is taken before the edit ends, because the end function may go on
            // using the same field after it has been removed.
            PopupEditFieldLogic& logic = Logic();
            c.end(logic);
            EXPECT_EQ(c.events, m_listener.Ids());
            for (const RecordedEvent& e : m_listener.events)
                EXPECT_EQ(box, e.source);
            EXPECT_STREQ(c.text, box->GetText().Buffer());
            EXPECT_EQ(removedBefore + 1, m_log.removed) << "the field goes, once";
            EXPECT_EQ(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
            EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
            EXPECT_EQ(1, box->ended);
            EXPECT_FALSE(box->IsEditing());
            EXPECT_FALSE(CtrlTextBox::IsEditingTextBox());
            m_root->RemoveChild(box);
        }
    }
}

// The argument true marks a focus change caused by a grab, while the false used in the table above
// ends the edit. Here the edit stays open, and TearDown closes it.
TEST_F(PopupEdit, AFocusChangeMadeByAGrabDoesNotEndTheEdit)
{
    CountingTextBox* box = EditedBox("old", "typed");
    Logic().FocusLost(true);
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_TRUE(box->IsEditing());
    EXPECT_NE(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
    EXPECT_TRUE(CtrlTextBox::IsEditingTextBox());
}

TEST_F(PopupEdit, DisablingMovingOrDestroyingTheBoxCommitsAndNotifies)
{
    const struct
    {
        const char* name;
        std::function<void(PopupEdit&, CountingTextBox*)> act;
    } cases[] = {
        {"disabled", [](PopupEdit&, CountingTextBox* box) { box->SetEnabled(false); }},
        {"re-parented", [](PopupEdit& t, CountingTextBox* box) {
             // The extra reference keeps the box alive through RemoveChild and SetParent. The
             // count and text are copied into the fixture before Release, after which the box may
             // no longer exist.
             box->Retain();
             t.m_root->RemoveChild(box);
             box->SetParent(nullptr);
             t.m_ended = box->ended;
             t.m_text = box->GetText().Buffer();
             box->Release();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_listener.events.clear();
        m_ended = -1;
        CountingTextBox* box = EditedBox("old", "typed");
        c.act(*this, box);
        EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kCtrlValCh}, m_listener.Ids());
        // Chooses how to check: with m_ended still -1 the box is under the root and can be read
        // directly. Otherwise the pointer may dangle, and only the copies are used.
        if (m_ended < 0) {
            EXPECT_STREQ("typed", box->GetText().Buffer());
            EXPECT_EQ(2, box->ended) << "once from the popup, once from the box";
            EXPECT_FALSE(box->IsEditing());
            m_root->RemoveChild(box);
        } else {
            EXPECT_EQ("typed", m_text);
            EXPECT_EQ(2, m_ended);
        }
        EXPECT_EQ(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
    }
}

// The root holds the last reference, so RemoveChild destroys the box in the middle of its edit.
// Its text cannot be read afterwards; the listener's record and the popup's empty field are what
// remains to check.
TEST_F(PopupEdit, DestroyingAnEditedBoxCommitsToItsListener)
{
    CtrlTextBox* box = new CtrlTextBox();
    box->Init(1, SRect(0, 0, 50, 20), m_root.Get(), &m_listener);
    box->Release();
    box->StartEdit();
    ASSERT_NE(nullptr, m_log.current);
    Logic().TypeText("gone");
    m_root->RemoveChild(box);
    EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kCtrlValCh}, m_listener.Ids());
    EXPECT_EQ(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
}

TEST_F(PopupEdit, OpeningAnotherBoxCommitsTheFirstEdit)
{
    CountingTextBox* first = EditedBox("one", "first");
    // Kept because m_log.current moves on to the second field. The popup must not delete the first
    // field at once, since a key is sent to it below.
    FakeField* firstField = m_log.current;
    CountingTextBox* second = Place(nullptr, SRect(20, 60, 100, 20));
    second->StartEdit();
    EXPECT_STREQ("first", first->GetText().Buffer());
    EXPECT_FALSE(first->IsEditing());
    EXPECT_TRUE(second->IsEditing());
    // One static popup serves both boxes, so opening the second must first finish the first edit
    // and then point the popup at the new box.
    EXPECT_EQ(second, CtrlTextBox::ms_pPopupEditBox->GetTextBox());
    // The first field's late focus loss or Escape changes nothing any more.
    m_listener.events.clear();
    firstField->logic.KeyDown(27, 0);
    EXPECT_TRUE(m_listener.events.empty());
    EXPECT_TRUE(second->IsEditing());
}

// The listener starts the second edit while the first field's KeyDown is still running. The first
// field must survive that nested call, and its box must still commit exactly once, after the tab
// event.
TEST_F(PopupEdit, ATabListenerMayOpenTheNextBoxFromInsideTheField)
{
    CountingTextBox* first = EditedBox("one", "first");
    CountingTextBox* second = Place(nullptr, SRect(20, 60, 100, 20));
    struct NextOnTab : ICtrlListener
    {
        void ControlEvent(CtrlEvent* event) override
        {
            ids.push_back(event->EventID());
            if (event->EventID() == CtrlEvent::kTabEndedEdit)
                next->StartEdit();
        }
        CtrlTextBox* next = nullptr;
        std::vector<int32_t> ids;
    } listener;
    listener.next = second;
    // Replaces the shared listener for the first box only. The second keeps m_listener, so its
    // events cannot mix into the list compared below.
    first->SetListener(&listener);
    Logic().KeyDown(9, 0);
    EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kTabEndedEdit, CtrlEvent::kCtrlValCh}), listener.ids);
    EXPECT_STREQ("first", first->GetText().Buffer());
    EXPECT_TRUE(second->IsEditing());
    EXPECT_EQ(second, CtrlTextBox::ms_pPopupEditBox->GetTextBox());
    EXPECT_NE(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
}

// A box lower than 14 gets a field of 14 whose extra height is split around it, with an odd unit
// going above. Height 10 lacks 4, so y moves from 30 to 28; height 13 lacks 1, so y moves to 29.
// Heights of 14 and more are kept as they are.
TEST_F(PopupEdit, TheFieldOpensOverTheBoxAtLeastFourteenHigh)
{
    const struct
    {
        SRect box;
        SRect field;
    } cases[] = {
        {SRect(20, 30, 100, 20), SRect(20, 30, 100, 20)},
        {SRect(20, 30, 100, 14), SRect(20, 30, 100, 14)},
        {SRect(20, 30, 100, 13), SRect(20, 29, 100, 14)},
        {SRect(20, 30, 100, 10), SRect(20, 28, 100, 14)},
    };
    for (const auto& c : cases) {
        m_log.openedAt.clear();
        CountingTextBox* box = Place(nullptr, c.box);
        box->StartEdit();
        ASSERT_EQ(1u, m_log.openedAt.size());
        EXPECT_EQ(RectText(c.field), RectText(m_log.openedAt[0])) << RectText(c.box);
        EXPECT_EQ(1, box->begun);
        m_root->RemoveChild(box);
    }
}

// Separates two states: the box's own IsEditing becomes true, while the static IsEditingTextBox
// stays false because it depends on an open field. With no field there is no text to commit, so
// disabling the box ends the edit silently.
TEST_F(PopupEdit, WithoutARootTheBoxEditsWithoutAField)
{
    VObjectRef<CountingTextBox> box(new CountingTextBox(), true);
    box->Init(1, SRect(0, 0, 50, 20), nullptr, &m_listener);
    box->StartEdit();
    EXPECT_TRUE(box->IsEditing());
    EXPECT_TRUE(m_log.openedAt.empty());
    EXPECT_FALSE(CtrlTextBox::IsEditingTextBox()) << "no field open, keys go on as usual";
    box->SetEnabled(false);
    EXPECT_FALSE(box->IsEditing());
    EXPECT_TRUE(m_listener.events.empty());
}

// A password field shows one '*' per character: a click's place among the
// stars maps back to the character's offset in the text, and the other way.
TEST_F(PopupEdit, PasswordPlacesMapBetweenStarsAndText)
{
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows, and b is one.
    EditedBox("", "a\xc3\xa9\xe2\x82\xac" "b", nullptr, true);
    PopupEditFieldLogic& logic = Logic();
    EXPECT_EQ("****", logic.ShownText());
    // The characters take 1, 2, 3 and 1 bytes, so the boundaries lie at bytes 0, 1, 3, 6 and 7.
    // Star 2, for example, stands before the three-byte character at byte 3.
    const size_t textOffsets[] = {0, 1, 3, 6, 7};
    for (size_t shown = 0; shown < 5; ++shown) {
        EXPECT_EQ(textOffsets[shown], logic.TextOffset(shown)) << shown;
        EXPECT_EQ(shown, logic.ShownOffset(textOffsets[shown])) << shown;
    }
    EXPECT_EQ(7u, logic.TextOffset(9)) << "past the end is the end";
}

TEST_F(PopupEdit, ClipboardKeysMoveTheSelectionButNeverAPassword)
{
    for (bool password : {false, true}) {
        SCOPED_TRACE(password ? "password" : "text");
        // Assigning a new value resets the text and the write count but keeps the same object,
        // which the fields refer to.
        m_log.clipboard = FakeClipboard();
        m_log.clipboard.text = "pasted";
        CountingTextBox* box = EditedBox("", "secret", nullptr, password);
        PopupEditFieldLogic& logic = Logic();
        logic.Model().SelectAll();
        // Copy and cut return true in both passes: a password field consumes the keys even though
        // it refuses the action, so they are not passed on as unhandled.
        EXPECT_TRUE(logic.KeyDown('C', kModifierCtrl));
        EXPECT_TRUE(logic.KeyDown('X', kModifierCtrl));
        if (password) {
            EXPECT_EQ(0, m_log.clipboard.sets);
            EXPECT_EQ("secret", logic.Model().Text()) << "a refused cut keeps the text";
            EXPECT_EQ("******", logic.ShownText());
        } else {
            EXPECT_EQ(2, m_log.clipboard.sets);
            EXPECT_EQ("secret", m_log.clipboard.text);
            EXPECT_EQ("", logic.Model().Text());
        }
        // After the refused cut the password is still there and has to be selected for the paste
        // to replace it. In the plain pass the text is already empty and this changes nothing.
        logic.Model().SelectAll();
        // The copy and cut of the plain pass left "secret" on the clipboard, so it is filled
        // again. Pasting into a password field is allowed.
        m_log.clipboard.text = "pasted";
        EXPECT_TRUE(logic.KeyDown('V', kModifierCtrl));
        EXPECT_EQ("pasted", logic.Model().Text());
        logic.KeyDown(13, 0);
        EXPECT_STREQ("pasted", box->GetText().Buffer());
        m_root->RemoveChild(box);
    }
}

TEST_F(PopupEdit, TheFieldTakesItsLookFromTheStyle)
{
    VObjectRef<VFont> font(new VFont(), true);
    font->LoadFont("DejaVu Sans", 20, 0.0, 0, false);
    const SColour clear(10, 20, 30, 0);
    auto style = Make<CtrlTextBoxStyle>(SColour(1, 2, 3, 255), SColour(0, 0, 0, 255), clear, SColour(0, 0, 0, 255),
                                        nullptr, font.Get(), nullptr, 0, CtrlTextBoxStyle::kCenteredText);
    VObjectRef<CtrlTextBox> plain(new CtrlTextBox(style.Get()), true);
    VObjectRef<CtrlTextBox> secret(new CtrlTextBox(style.Get()), true);
    secret->SetIsPassword(true);
    VObjectRef<CtrlTextBox> unstyled(new CtrlTextBox(), true);

    // Both boxes share one style, so differences between the two looks come from the password flag
    // alone. The point size is scaled from the font's: 0.83 times 20 gives 16.6.
    const PopupEditFieldLook edit = PopupEditFieldLook::For(plain.Get());
    EXPECT_EQ(font.Get(), edit.font);
    EXPECT_DOUBLE_EQ(0.83 * 20, edit.pointSize);
    EXPECT_EQ(0, edit.background.iAlpha()) << "an edit field stays transparent";
    EXPECT_EQ(3, edit.text.iBlue());
    EXPECT_TRUE(edit.centred);

    const PopupEditFieldLook mask = PopupEditFieldLook::For(secret.Get());
    EXPECT_EQ(255, mask.background.iAlpha()) << "a password field shows white";
    EXPECT_EQ(255, mask.background.iRed());

    const PopupEditFieldLook none = PopupEditFieldLook::For(unstyled.Get());
    EXPECT_EQ(255, none.background.iGreen());
    EXPECT_EQ(0, none.text.iGreen());
    EXPECT_FALSE(none.centred);
    EXPECT_EQ(0, none.focus.iAlpha()) << "no style, no focus frame";
    EXPECT_EQ(0, edit.focus.iAlpha()) << "a style without a focus colour draws no frame";
}

// The focus frame's colour comes from the style's "colFocus", in the skin's
// form and the dictionary's alike, and reaches the field's look.
TEST_F(PopupEdit, TheFocusFrameColourComesFromTheStyle)
{
    VObjectRef<CtrlTextBoxStyle> style(CtrlTextBoxStyle::New(), true);
    VString skin("<root><CtrlTextBoxStyle name=\"named\" colFocus=\"[r:255 g:138 b:31 a:255]\"/></root>");
    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(skin, "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, style.Get()));
    reader->CloseFile();
    EXPECT_EQ(138, style->m_colFocus.iGreen());
    EXPECT_EQ(255, style->m_colFocus.iAlpha());
    VObjectRef<CtrlTextBox> box(new CtrlTextBox(style.Get()), true);
    const PopupEditFieldLook look = PopupEditFieldLook::For(box.Get());
    EXPECT_EQ(255, look.focus.iRed());
    EXPECT_EQ(31, look.focus.iBlue());
    EXPECT_EQ(255, look.focus.iAlpha());

    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, style.Get());
    writer->CloseFile();
    // The written attribute has to match the form that was read, character for character, so a
    // skin survives being read and saved again.
    EXPECT_NE(std::string::npos, std::string(text.Buffer()).find("colFocus=\"[r:255 g:138 b:31 a:255]\""))
        << text.Buffer();

    VObjectRef<VDictionary> dictionary(style->GetStyleAsDictionary(), true);
    VObjectRef<CtrlTextBoxStyle> copy(CtrlTextBoxStyle::New(), true);
    copy->SetStyleFromDictionary(dictionary.Get());
    EXPECT_EQ(138, copy->m_colFocus.iGreen());
    EXPECT_EQ(255, copy->m_colFocus.iAlpha());

    // A style that names none, read or restored, keeps no frame.
    VObjectRef<CtrlTextBoxStyle> plain(CtrlTextBoxStyle::New(), true);
    VObjectRef<VDictionary> plainDictionary(plain->GetStyleAsDictionary(), true);
    // The copy still has the colour from the previous restore, so an alpha of 0 shows that
    // restoring a style without a frame clears the old one instead of leaving it.
    copy->SetStyleFromDictionary(plainDictionary.Get());
    EXPECT_EQ(0, copy->m_colFocus.iAlpha());
    // Emptied before the second write so that the search below cannot find the first style's
    // attribute.
    text = VString("");
    writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, plain.Get());
    writer->CloseFile();
    EXPECT_EQ(std::string::npos, std::string(text.Buffer()).find("colFocus")) << text.Buffer();
}

} // namespace

} // namespace PopupEditProtocolTests_
