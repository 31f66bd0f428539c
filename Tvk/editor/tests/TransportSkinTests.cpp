// The transport bar built from the shipped skin, and without it: every
// control of its table found with its id, and nothing done with the
// controls a skin lacks.

#include "RootedControlFixture.h"

#include "core/Message.h"
#include "editor/Transport.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlKnob.h"

#include "VFoundation/VObjectRef.h"

namespace transportskin {

// Builds the transport twice, once with its skin resource and once after removing it, on a rooted
// fixture that needs nothing added. The first test reads the controls through the getters and
// compares their IDs; the second finds them null and then sends the panel messages, events, a tick
// and a command, which it has to get through without them.
class TransportSkin : public editortest::RootedControlFixture
{
};

TEST_F(TransportSkin, TheShippedSkinHoldsEveryControlWithItsId)
{
    VObjectRef<Transport> transport(Transport::New(), true);
    Transport& t = *transport;
    const std::pair<VCtrl::Ctrl*, int> controls[] = {
        {t.GetPlayButton(), 0},       {t.GetRecordButton(), 1},       {t.GetMetronomeButton(), 2},
        {t.GetUndoButton(), 3},       {t.GetRedoButton(), 4},         {t.GetMetronomeVolumeKnob(), 8},
        {t.GetUndoHistoryButton(), 9}, {t.GetRedoHistoryButton(), 10}, {t.GetPanicButton(), 11},
        {t.GetLearnButton(), 12},     {t.GetFollowButton(), 13},
    };
    for (const auto& control : controls) {
        // A missing control ends the test here, before its ID is read through a null pointer, and
        // the message tells which ID was expected.
        ASSERT_NE(nullptr, control.first) << control.second;
        EXPECT_EQ(control.second, control.first->GetID());
    }
    // Follow is on until the user turns it off.
    EXPECT_TRUE(t.GetFollowButton()->BoolValue());
}

TEST_F(TransportSkin, WithoutItsSkinThePanelSkipsWhatNeedsTheControls)
{
    // Has to come before Transport::New, which looks for the skin while building the panel.
    RemoveResource("Transport");
    VObjectRef<Transport> transport(Transport::New(), true);
    Transport& t = *transport;
    EXPECT_EQ(nullptr, t.GetPlayButton());
    EXPECT_EQ(nullptr, t.GetMetronomeVolumeKnob());
    t.SetDelegate(nullptr);
    VObjectRef<Message> message(new Message(), true);
    for (int type : {MessageType::e_updatePlayButtonState, MessageType::e_updateMetronomeLevel,
                     MessageType::e_updateUndo}) {
        message->SetMessageType(static_cast<MessageType::EMessageType>(type));
        t.HandleMessage(message.Get());
    }
    // The source is the panel itself: not null, so it cannot be mistaken for one of the missing
    // buttons.
    VCtrl::CtrlEvent event(VCtrl::CtrlEvent::kCtrlValCh, 0, 0, 0, 0, &t);
    t.ControlEvent(&event);
    t.DoSendPlayMessage();
    t.DoShowMetroMenu();
    t.DoShowUndoRedoMenu(false);
    t.ATC_Tick();
    VFoundation::CmdEvent command(Transport::e_commandUndoBase + 2, SValue(0), &t);
    t.CommandEvent(&command);
    // The command asked for an undo entry, yet no steps may be left waiting.
    EXPECT_EQ(0, t.GetPendingUndoSteps());
}

} // namespace transportskin
