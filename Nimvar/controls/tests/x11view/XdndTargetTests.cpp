// The XDND drop target on synthetic client messages: a drag's data fetched
// at its first position and offered to the root's drag mapper as strings,
// file paths first; moves, leaves and drops with their status and finished
// replies; refusals without a root or mapper, and malformed input from other
// clients refused cleanly.

#include "FakeX11ViewServices.h"

#include "CtrlTestSupport.h"
#include "RecordingNativeRootView.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/XdndTarget.h"

#include "VFoundation/VObjectArray.h"

namespace x11viewtest {
namespace XdndTargetTests_ {

using namespace ctrltest;
using VCtrl::XdndTarget;

constexpr Window kSource = 0x600003;

// Gives the log one readable form for whatever was dragged: an array of two strings becomes [a|b],
// a lone string stays without brackets. Anything that is not an array is taken to be a VString
// without a check.
std::string Describe(const VObject* object)
{
    if (object == nullptr)
        return "null";
    if (object->IsKindOfClass(VObjectArray::TheClass())) {
        const auto* array = static_cast<const VObjectArray*>(object);
        std::string text = "[";
        for (int i = 0; i < array->Count(); ++i)
            text += (i == 0 ? "" : "|") + Describe(array->ObjectAtIndex(i));
        return text + "]";
    }
    return static_cast<const VString*>(object)->Buffer();
}

// Modifiers are left out when negative, because 0 is a real value that must show: Move at (10, 20)
// with none held reads Move(10,20)/0.
std::string At(const char* kind, const SPoint& p, int modifiers = -1)
{
    std::string text = std::string(kind) + "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")";
    return modifiers < 0 ? text : text + "/" + std::to_string(modifiers);
}

// Takes every drag and logs what reaches it.
class DropTarget : public Ctrl
{
public:
    // Agrees to everything, so when a test finds the log empty, the drag was stopped before it got
    // to the control.
    bool CanAcceptDraggedObject(const ICtrlDragSource*, const VObject*) override { return true; }
    bool DragEnter(const ICtrlDragSource*, const VObject* object, const SPoint& p, int) override
    {
        log.push_back(At("Enter", p) + " " + Describe(object));
        return true;
    }
    bool DragMove(const ICtrlDragSource*, const VObject*, const SPoint& p, int modifiers) override
    {
        log.push_back(At("Move", p, modifiers));
        return true;
    }
    bool DragExit(const ICtrlDragSource*, const VObject*) override
    {
        log.push_back("Exit");
        return true;
    }
    bool OnDroppedObject(const SPoint& p, int modifiers, VObject* object, ICtrlDragSource*) override
    {
        log.push_back(At("Drop", p, modifiers) + " " + Describe(object));
        return true;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    std::vector<std::string> log;
};

class XdndTargetTest : public CtrlSuite
{
protected:
    void SetUp() override
    {
        root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        drop = new DropTarget();
        // The control sits at (10, 10) in the root, which is why window point (20, 30) shows up in
        // the logs as (10, 20).
        drop->Init(0, SRect(10, 10, 100, 50), root.Get(), nullptr);
        drop->Release();
        // The string mapper is registered for "wav", and the strings the tests expect to arrive
        // end in .wav.
        root->GetDragMapper()->AddGlobalImportMapper(&VCtrl::CStringDragMapper::ms_stringMapper, "wav");
        target = std::make_unique<XdndTarget>(services, root.Get());
    }
    void TearDown() override
    {
        // The target goes first: destroyed during a drag, it still sends the exit through the
        // root's drag mapper, so the root must be there.
        target.reset();
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }

    Atom A(const char* name) { return services.InternAtom(name); }

    // The first data word of these messages names the source window; the other four depend on the
    // message type.
    XEvent Message(const char* type, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0, Window source = kSource)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = FakeX11ViewServices::kView;
        event.xclient.message_type = A(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        return event;
    }
    // The second data word holds the protocol version in its top byte and, in its lowest bit,
    // whether there are more than three types. Version 5 with two types gives 0x05000000. Only the
    // first three types fit in the message itself.
    XEvent Enter(std::vector<const char*> types, long version = 5)
    {
        long l[3] = {0, 0, 0};
        for (size_t i = 0; i < types.size() && i < 3; ++i)
            l[i] = static_cast<long>(A(types[i]));
        return Message("XdndEnter", (version << 24) | (types.size() > 3 ? 1 : 0), l[0], l[1], l[2]);
    }
    // A position at window point (x, y).
    XEvent Position(int x, int y, Time time = 500)
    {
        // The protocol sends screen coordinates in one word, x in the upper 16 bits and y in the
        // lower, so the view's place on the screen is added first. Both sums must be non-negative
        // and y must stay below 65536, or it would spill into x.
        const long packed = ((x + FakeX11ViewServices::kScreenX) << 16) | (y + FakeX11ViewServices::kScreenY);
        return Message("XdndPosition", 0, packed, static_cast<long>(time), static_cast<long>(A("XdndActionCopy")));
    }
    // The owner's answer to the last conversion, with the data or without.
    XEvent Answer(bool withProperty = true)
    {
        XEvent event{};
        // There must have been a conversion already, as back() on an empty list is undefined. The
        // newest one is answered, so with several types in turn each answer has to be built after
        // the request it belongs to.
        const Conversion& asked = services.conversions.back();
        event.xselection.type = SelectionNotify;
        event.xselection.requestor = FakeX11ViewServices::kView;
        event.xselection.selection = asked.selection;
        event.xselection.target = asked.target;
        // A property of 0 is how a selection owner says it cannot deliver the type.
        event.xselection.property = withProperty ? asked.property : 0;
        return event;
    }
    // The replies sent so far, as "Status 1 action" / "Finished 1 action", then forgotten.
    std::vector<std::string> Replies()
    {
        std::vector<std::string> replies;
        for (const SentEvent& sent : services.sent) {
            // Both replies must be sent to the source and name it as the event's window, with the
            // view in the first data word so the source knows who is answering.
            const XClientMessageEvent& m = sent.event.xclient;
            EXPECT_EQ(kSource, sent.destination);
            EXPECT_EQ(kSource, m.window);
            EXPECT_EQ(static_cast<long>(FakeX11ViewServices::kView), m.data.l[0]);
            // The action sits in the fifth word of a status but in the third of a finished
            // message. Bit 0 of the second word is the acceptance in both.
            const long action = m.data.l[m.message_type == A("XdndStatus") ? 4 : 2];
            const bool copy = action == static_cast<long>(A("XdndActionCopy"));
            if (m.message_type == A("XdndStatus"))
                replies.push_back(std::string("Status ") + std::to_string(m.data.l[1] & 1) + (copy ? " copy" : ""));
            else if (m.message_type == A("XdndFinished"))
                replies.push_back(std::string("Finished ") + std::to_string(m.data.l[1] & 1) + (copy ? " copy" : ""));
            else
                replies.push_back("other");
        }
        services.sent.clear();
        return replies;
    }
    // Enter and a first position, answered with the data.
    void StartDrag(const char* type, const std::string& data)
    {
        target->HandleEvent(Enter({type}));
        target->HandleEvent(Position(20, 30));
        // The data has to be in place before the answer is handled, because that is when the
        // property is read.
        services.propertyData = data;
        services.propertyType = A(type);
        target->HandleEvent(Answer());
    }

    mousetest::ScopedScriptedBackEnd mouse;
    // Outlives the root, which destroys its view.
    drawtest::RecordingViewFactory views;
    FakeX11ViewServices services;
    VObjectRef<CtrlRootVstGui> root;
    DropTarget* drop = nullptr;
    std::unique_ptr<XdndTarget> target;
};

TEST_F(XdndTargetTest, TwoFilesAndOneTextGiveThreeStringsFilesFirstThroughToTheDrop)
{
    // The enter message only announces types. Nothing is requested until a position arrives, and
    // then the file list is preferred to the text.
    EXPECT_TRUE(target->HandleEvent(Enter({"text/uri-list", "UTF8_STRING"})));
    EXPECT_TRUE(services.conversions.empty());
    EXPECT_TRUE(target->HandleEvent(Position(20, 30, 1234)));
    // The data is asked for at the first position; the status waits for it.
    ASSERT_EQ(1u, services.conversions.size());
    EXPECT_EQ(A("XdndSelection"), services.conversions[0].selection);
    EXPECT_EQ(A("text/uri-list"), services.conversions[0].target);
    // The time of the position message is passed on with the request.
    EXPECT_EQ(1234u, services.conversions[0].time);
    EXPECT_TRUE(Replies().empty());

    // The web address stands second here but comes last in the result, after both files; the files
    // keep their own order and %20 becomes a space.
    services.propertyData = "file:///tmp/a.wav\r\nhttps://example.com/loop.wav\r\nfile:///tmp/my%20kick.wav\r\n";
    services.propertyType = A("text/uri-list");
    EXPECT_TRUE(target->HandleEvent(Answer()));
    // The mapper moves the drag onto the control as it enters.
    EXPECT_EQ((std::vector<std::string>{"Enter(10,20) [/tmp/a.wav|/tmp/my kick.wav|https://example.com/loop.wav]",
                                        "Move(10,20)/0"}),
              drop->Take());
    EXPECT_EQ(std::vector<std::string>{"Status 1 copy"}, Replies());

    // Moves and the drop carry the root's live modifiers.
    root->GCreateWindow(nullptr, 0, 0, 200, 100);
    views.modifiers = 5;
    // Window point (25, 31) less the control's (10, 10) gives (15, 21).
    target->HandleEvent(Position(25, 31));
    EXPECT_EQ(std::vector<std::string>{"Move(15,21)/5"}, drop->Take());
    EXPECT_EQ(std::vector<std::string>{"Status 1 copy"}, Replies());

    // A drop message carries no position, so the drop lands at the last one told, again (15, 21).
    target->HandleEvent(Message("XdndDrop", 0, 1300));
    const std::vector<std::string> atDrop = drop->Take();
    // Checked first because size() - 2 would wrap round on a shorter log. Only the last two
    // entries are compared, so further moves before the drop are allowed.
    ASSERT_GE(atDrop.size(), 2u);
    EXPECT_EQ("Drop(15,21)/5 [/tmp/a.wav|/tmp/my kick.wav|https://example.com/loop.wav]", atDrop[atDrop.size() - 2]);
    EXPECT_EQ("Exit", atDrop.back());
    EXPECT_EQ(std::vector<std::string>{"Finished 1 copy"}, Replies());
    EXPECT_FALSE(root->GetDragMapper()->IsActive());
    // The property was read once for the whole drag: the later move and the drop work with the
    // data already fetched.
    EXPECT_EQ(std::vector<Atom>{A("XdndSelection")}, services.readProperties);
}

TEST_F(XdndTargetTest, APlainTextDragIsOneString)
{
    // A line break divides entries only in a file list; in plain text it is part of the one
    // string.
    StartDrag("UTF8_STRING", "two lines\nof text.wav");
    EXPECT_EQ((std::vector<std::string>{"Enter(10,20) two lines\nof text.wav", "Move(10,20)/0"}), drop->Take());
    EXPECT_EQ(std::vector<std::string>{"Status 1 copy"}, Replies());
}

TEST_F(XdndTargetTest, LeaveGivesExitAndALateAnswerIsOnlyClearedAway)
{
    StartDrag("text/uri-list", "file:///tmp/a.wav\n");
    // The enter and its status are discarded, so the checks below see only what the leave causes.
    drop->Take();
    Replies();
    target->HandleEvent(Message("XdndLeave"));
    EXPECT_EQ(std::vector<std::string>{"Exit"}, drop->Take());
    EXPECT_FALSE(root->GetDragMapper()->IsActive());

    // A drag that leaves before its data arrives offers nothing.
    target->HandleEvent(Enter({"text/uri-list"}));
    target->HandleEvent(Position(20, 30));
    target->HandleEvent(Message("XdndLeave"));
    services.propertyData = "file:///tmp/b.wav\n";
    // Reset so that the count of 1 below belongs to the late answer: its property is still read,
    // but nothing reaches the control and no status is sent.
    services.readProperties.clear();
    target->HandleEvent(Answer());
    EXPECT_EQ(1u, services.readProperties.size());
    EXPECT_TRUE(drop->Take().empty());
    EXPECT_TRUE(Replies().empty());
}

TEST_F(XdndTargetTest, WithoutARootOrWithoutDataTheDragIsRefused)
{
    // No root.
    target->SetRoot(nullptr);
    target->HandleEvent(Enter({"text/uri-list"}));
    target->HandleEvent(Position(20, 30));
    // With nowhere to offer the data it is not requested, and the refusal goes out at once instead
    // of waiting for an answer.
    EXPECT_TRUE(services.conversions.empty());
    EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies());
    // Even a refused drop gets its finished message, which the source waits for before it ends the
    // drag.
    target->HandleEvent(Message("XdndDrop", 0, 1300));
    EXPECT_EQ(std::vector<std::string>{"Finished 0"}, Replies());
    target->SetRoot(root.Get());

    // No type of ours.
    target->HandleEvent(Enter({"image/png"}));
    target->HandleEvent(Position(20, 30));
    EXPECT_TRUE(services.conversions.empty());
    EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies());

    // The owner refuses the list: the text is tried next, and refused too.
    target->HandleEvent(Enter({"text/uri-list", "text/plain;charset=utf-8"}));
    target->HandleEvent(Position(20, 30));
    target->HandleEvent(Answer(false));
    ASSERT_EQ(2u, services.conversions.size());
    EXPECT_EQ(A("text/plain;charset=utf-8"), services.conversions[1].target);
    // No status yet: the first refusal only moves on to the next type, and the source hears
    // nothing until the last one has failed.
    EXPECT_TRUE(Replies().empty());
    target->HandleEvent(Answer(false));
    EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies());
    // The refusal holds for the rest of the drag, so a later position is turned down without a new
    // answer from the owner.
    target->HandleEvent(Position(22, 30));
    EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies());
    target->HandleEvent(Message("XdndDrop", 0, 1300));
    EXPECT_EQ(std::vector<std::string>{"Finished 0"}, Replies());
    // Covers all the rounds above, as the log was not emptied in between.
    EXPECT_TRUE(drop->Take().empty());
    EXPECT_FALSE(root->GetDragMapper()->IsActive());
}

struct MalformedCase
{
    const char* what;
    const char* type;
    // A std::string rather than a plain pointer, so that data can hold a NUL and keep its full
    // length.
    std::string data;
};

TEST_F(XdndTargetTest, MalformedDataFromAnotherClientIsRefused)
{
    // In the broken escape, %2 is followed by a dot, which is not a hex digit. The text with a NUL
    // is given its length of 7 explicitly, since it would otherwise end after the a. The last case
    // is one byte over the limit, the smallest size that must fail.
    const MalformedCase cases[] = {
        {"only comments and blank lines", "text/uri-list", "# a comment\r\n\r\n"},
        {"a broken escape", "text/uri-list", "file:///tmp/a%2.wav\r\n"},
        {"an escaped NUL", "text/uri-list", "file:///tmp/a%00.wav\r\n"},
        {"a file on another host", "text/uri-list", "file://elsewhere/tmp/a.wav\r\n"},
        {"a relative file URI", "text/uri-list", "file:tmp/a.wav\r\n"},
        {"invalid UTF-8 in a path", "text/uri-list", "file:///tmp/%ff.wav\r\n"},
        {"invalid UTF-8 text", "UTF8_STRING", "bad \xc3 text.wav"},
        {"text with a NUL", "UTF8_STRING", std::string("a\0b.wav", 7)},
        {"empty text", "UTF8_STRING", ""},
        {"too much data", "UTF8_STRING", std::string(XdndTarget::kMaxDataBytes + 1, 'a')},
    };
    for (const MalformedCase& c : cases) {
        // Each case is a whole drag on the same target, so a case also shows that the bad data
        // before it has left nothing behind.
        StartDrag(c.type, c.data);
        EXPECT_TRUE(drop->Take().empty()) << c.what;
        EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies()) << c.what;
        // Ends the refused drag before the next case begins; the mapper must be idle afterwards,
        // as it was never given anything to drag.
        target->HandleEvent(Message("XdndLeave"));
        EXPECT_FALSE(root->GetDragMapper()->IsActive()) << c.what;
    }
}

TEST_F(XdndTargetTest, OutOfOrderMessagesAreRefusedWithoutEffect)
{
    // A position and a drop with no enter.
    target->HandleEvent(Position(20, 30));
    EXPECT_EQ(std::vector<std::string>{"Status 0"}, Replies());
    target->HandleEvent(Message("XdndDrop", 0, 1300));
    EXPECT_EQ(std::vector<std::string>{"Finished 0"}, Replies());
    // A drop before the data has come.
    target->HandleEvent(Enter({"text/uri-list"}));
    target->HandleEvent(Position(20, 30));
    // The request is still unanswered here. The drop is not kept back until the data comes but
    // refused straight away.
    target->HandleEvent(Message("XdndDrop", 0, 1300));
    EXPECT_EQ(std::vector<std::string>{"Finished 0"}, Replies());
    // Messages of another source, in another format, or from no window.
    StartDrag("text/uri-list", "file:///tmp/a.wav\n");
    drop->Take();
    Replies();
    // Three leave messages that must not end the running drag: one from a different source, one in
    // the wrong format and one naming no window. The mapper staying active is the proof.
    target->HandleEvent(Message("XdndLeave", 0, 0, 0, 0, kSource + 1));
    XEvent wrongFormat = Message("XdndLeave");
    wrongFormat.xclient.format = 8;
    // A malformed message of the protocol is swallowed: it counts as handled although it has no
    // effect, unlike the foreign events at the end of the test.
    EXPECT_TRUE(target->HandleEvent(wrongFormat));
    target->HandleEvent(Message("XdndLeave", 0, 0, 0, 0, 0));
    EXPECT_TRUE(drop->Take().empty());
    EXPECT_TRUE(root->GetDragMapper()->IsActive());
    // A second enter ends the first drag.
    target->HandleEvent(Enter({"text/uri-list"}));
    EXPECT_EQ(std::vector<std::string>{"Exit"}, drop->Take());
    EXPECT_FALSE(root->GetDragMapper()->IsActive());
    // Other client messages and events are not the target's.
    XEvent other = Message("WM_PROTOCOLS");
    EXPECT_FALSE(target->HandleEvent(other));
    XEvent motion{};
    motion.type = MotionNotify;
    EXPECT_FALSE(target->HandleEvent(motion));
}

TEST_F(XdndTargetTest, ASourceWithMoreTypesThanTheMessageHoldsIsAskedForOursInTurn)
{
    // The lowest bit says there are more types than the message holds, and the three type words
    // are left at 0, so the target cannot tell from the message which of its types are on offer.
    XEvent enter = Message("XdndEnter", (5L << 24) | 1);
    target->HandleEvent(enter);
    target->HandleEvent(Position(20, 30));
    // Each refusal brings on the request for the next type, so the three answers belong to three
    // different conversions: the file list, the plain text and the UTF-8 string.
    target->HandleEvent(Answer(false));
    target->HandleEvent(Answer(false));
    services.propertyData = "dropped.wav";
    target->HandleEvent(Answer());
    ASSERT_EQ(3u, services.conversions.size());
    EXPECT_EQ(A("text/uri-list"), services.conversions[0].target);
    EXPECT_EQ(A("text/plain;charset=utf-8"), services.conversions[1].target);
    EXPECT_EQ(A("UTF8_STRING"), services.conversions[2].target);
    // After two refusals the third type makes an ordinary drag, with the same enter and move as
    // one accepted at the first try.
    EXPECT_EQ((std::vector<std::string>{"Enter(10,20) dropped.wav", "Move(10,20)/0"}), drop->Take());
}

TEST_F(XdndTargetTest, DestroyingTheTargetMidDragEndsTheDrag)
{
    StartDrag("text/uri-list", "file:///tmp/a.wav\n");
    drop->Take();
    // The root and the control are still alive, so the exit sent on destruction can reach the log.
    // The reset in TearDown then finds nothing left to destroy.
    target.reset();
    EXPECT_EQ(std::vector<std::string>{"Exit"}, drop->Take());
    EXPECT_FALSE(root->GetDragMapper()->IsActive());
}

} // namespace XdndTargetTests_
} // namespace x11viewtest
