// The preset picker's open and save dialogs: prompts, filters, folders and
// proposed names, loads and saves through the allocation manager, failures
// that leave the picker as it was, and the two ways a dialog is asked for:
// from a click (it opens at once) and from the editor's message handling
// inside a timer pass (it opens once the pass has ended).

#include "PickerFixture.h"

#include "VFoundation/VFileManager.h"

#include <functional>
#include <memory>

namespace PresetPickerDialogTests_ {

namespace {

using VApplication::SFilePanel;

// Runs the pickers' open and save requests against scripted answers. A test queues what the user
// will do with ChoosePath, CancelPanel or AnswerAlert, triggers a request, then reads back the
// recorded panels and alerts, the picker's path and name, and the files in the sandbox. The answer
// has to be queued first, because a dialog asked for directly is over when the call returns.
// Loaded gains are read after a Cycle. PickerMessages plays the editor's part, so that the last
// two tests can raise requests inside a timer pass, where the dialog waits in CDialogRunner.
class PresetPickerDialogs : public presettest::PickerFixture
{
protected:
    // Joins the extensions with single spaces, so {"a", "b"} gives "a b". A panel that allowed a
    // second extension would therefore fail the comparison with a single one.
    static std::string Extensions(const SFilePanel& panel)
    {
        std::string text;
        for (const std::string& extension : panel.allowedExtensions)
            text += (text.empty() ? "" : " ") + extension;
        return text;
    }
    // Needs at least one recorded panel, since back() on an empty list is undefined. The reference
    // points into the list itself, so fetch it again after another request.
    const SFilePanel& LastPanel() const { return m_dialogs.panels.back(); }
};

TEST_F(PresetPickerDialogs, SaveDialogsProposeANameInTheUsersFolderAndAddTheExtension)
{
    Start();
    // Index -2 addresses the currently selected engine, the one the drum picker works on.
    m_kriel->GetEngineUI(-2)->SetName("Big Snare");
    struct Case
    {
        PresetPicker* picker;
        const char* folder;
        const char* description;
        const char* prompt;
        const char* proposed;
        const char* extension;
    };
    const Case cases[] = {
        {m_preset, "Presets", "Brontel preset files", "Please select a location to save this preset to",
         "My preset.brontel", "brontel"},
        {m_kit, "Kits", "Brontel kit files", "Please select a location to save this kit to", "My kit.brontelkit",
         "brontelkit"},
        // The drum picker proposes its engine's name.
        {m_drum, "Drums", "Brontel drum files", "Please select a location to save this drum to",
         "Big Snare.bronteldrum", "bronteldrum"},
    };
    for (const Case& c : cases) {
        const std::string folder = User() + "/" + c.folder;
        // The folder must be missing at this point, or the check after the request would pass even
        // if the request had made nothing.
        ASSERT_FALSE(sandbox::Exists(folder));
        // Chosen without an extension on purpose: for the kit, "Kits/Mine" has to arrive on disk
        // as "Kits/Mine.brontelkit".
        m_dialogs.ChoosePath(folder + "/Mine");
        c.picker->StartSaveRequest();
        // Stops the test before LastPanel would read from an empty list.
        ASSERT_FALSE(m_dialogs.panels.empty());
        const SFilePanel& panel = LastPanel();
        EXPECT_EQ(SFilePanel::kSaveFile, panel.kind);
        EXPECT_STREQ(c.prompt, panel.message.Buffer());
        // The folder is made when missing.
        EXPECT_STREQ(folder.c_str(), panel.startingFolder.Buffer());
        EXPECT_TRUE(sandbox::Exists(folder));
        EXPECT_STREQ(c.proposed, panel.proposedName.Buffer());
        EXPECT_EQ(c.extension, Extensions(panel));
        // The chosen name gets the extension.
        const std::string saved = folder + "/Mine." + c.extension;
        EXPECT_TRUE(sandbox::Exists(saved)) << saved;
        EXPECT_EQ(saved, PathOf(c.picker));
        EXPECT_EQ("Mine", NameOf(c.picker));
    }
    // Saving a drum also records its path for the engine; the picker reads that record back when
    // it is brought in step with an engine.
    EXPECT_STREQ((User() + "/Drums/Mine.bronteldrum").c_str(), m_kriel->GetLastLoadPathForEngine(-2).Buffer());

    // Once a preset or kit is set its file name is proposed; the drum
    // picker keeps proposing its engine's name.
    for (const Case& c : cases) {
        // Cancelling keeps the second round from writing anything, so the name each picker shows
        // must still be "Mine".
        m_dialogs.CancelPanel();
        c.picker->StartSaveRequest();
        // The kit picker now expects "Mine.brontelkit", while the drum picker expects "Big
        // Snare.bronteldrum" although it shows "Mine" as well.
        const std::string expected = c.picker == m_drum ? c.proposed : std::string("Mine.") + c.extension;
        EXPECT_STREQ(expected.c_str(), LastPanel().proposedName.Buffer());
        EXPECT_EQ("Mine", NameOf(c.picker));
    }
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerDialogs, ADrumNameFromADocumentNeverLeavesTheFolder)
{
    struct Case
    {
        const char* name;
        const char* proposed;
    };
    // Both kinds of slash and the control characters, DEL included, each become one dash, and dots
    // at the start are dropped. "../../etc/x\x01y" is "..-..-etc-x-y" with its dashes in and
    // "-..-etc-x-y" without the leading dots. The ".." left inside is harmless to the path because
    // no separator stands beside it.
    const Case cases[] = {
        {"Snare 2", "Snare 2"},
        {"../../etc/x\x01y", "-..-etc-x-y"},
        {"a\\b/c", "a-b-c"},
        {"...hidden", "hidden"},
        {"tab\tand\x7f", "tab-and-"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.proposed, PresetPicker::SafeProposedName(VString(c.name)).Buffer()) << c.name;

    Start();
    // The same rule seen through a real request. A name of dots alone has nothing left once they
    // are dropped, and the picker then proposes "Kick.bronteldrum" instead of an empty name.
    for (const auto& c : std::vector<std::pair<const char*, const char*>>{
             {"../../../outside", "-..-..-outside"}, {"..", "Kick.bronteldrum"}}) {
        m_kriel->GetEngineUI(-2)->SetName(c.first);
        m_dialogs.CancelPanel();
        m_drum->StartSaveRequest();
        EXPECT_STREQ(c.second, LastPanel().proposedName.Buffer()) << c.first;
        // The engine's name may shape only the proposed name; the starting folder has to stay the
        // user's "Drums" whatever the name holds.
        EXPECT_STREQ((User() + "/Drums").c_str(), LastPanel().startingFolder.Buffer());
    }
}

TEST_F(PresetPickerDialogs, AnExistingFileIsOverwrittenOnlyWhenTheUserAgrees)
{
    Start();
    const std::string kits = User() + "/Kits/";
    const std::string mine = SaveMarked(kits + "Mine.brontelkit", 0.1f);
    const std::string before = sandbox::ReadFile(mine);
    // The file holds a gain of 0.1 and the live model now has 0.6, so writing over the file must
    // change its bytes. With equal gains the comparisons below could not tell an overwrite from a
    // refusal.
    Send(MessageType::e_setEngineGain, 0, SValue(0.6f));
    Cycle();

    // Refused: the panel comes back proposing the name; then another name.
    m_dialogs.ChoosePath(kits + "Mine");
    // Button 1 refuses the overwrite and button 0 agrees. One StartSaveRequest uses up all the
    // answers queued here: the first panel, the alert, then the second panel.
    m_dialogs.AnswerAlert(1);
    m_dialogs.ChoosePath(kits + "Other");
    m_kit->StartSaveRequest();
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_EQ("File specified already exists, would you like to overwrite?", AlertText(0));
    ASSERT_EQ(2u, m_dialogs.panels.size());
    EXPECT_STREQ("Mine.brontelkit", LastPanel().proposedName.Buffer());
    EXPECT_STREQ((User() + "/Kits").c_str(), LastPanel().startingFolder.Buffer());
    EXPECT_EQ(before, sandbox::ReadFile(mine));
    EXPECT_EQ(kits + "Other.brontelkit", PathOf(m_kit));

    // Agreed: written over.
    m_dialogs.ChoosePath(kits + "Mine");
    m_dialogs.AnswerAlert(0);
    m_kit->StartSaveRequest();
    EXPECT_NE(before, sandbox::ReadFile(mine));
    EXPECT_EQ(mine, PathOf(m_kit));
}

TEST_F(PresetPickerDialogs, OpenDialogsStartInTheUsersFolderThenInTheLastDocumentsOne)
{
    MakeFolder(Factory());
    Start();
    const std::string kit = SaveMarked(Factory() + "/Kits/Rock/Dry.brontelkit", 0.2f);
    // A value the kit does not hold: reading 0.2 further down can then only come from the load,
    // not from what the model had before.
    Send(MessageType::e_setEngineGain, 0, SValue(0.7f));
    Cycle();

    m_dialogs.ChoosePath(kit);
    // Unlike a save request, an open request leaves a missing "Kits" folder unmade, which the
    // check after it relies on.
    m_kit->StartLoadRequest();
    ASSERT_EQ(1u, m_dialogs.panels.size());
    EXPECT_EQ(SFilePanel::kOpenFile, LastPanel().kind);
    EXPECT_STREQ("Please choose the kit to load", LastPanel().message.Buffer());
    EXPECT_EQ("brontelkit", Extensions(LastPanel()));
    // A folder that does not exist yet: the documents folder instead.
    EXPECT_FALSE(sandbox::Exists(User() + "/Kits"));
    Cycle();
    EXPECT_EQ(kit, PathOf(m_kit));
    EXPECT_EQ("Dry", NameOf(m_kit));
    EXPECT_NEAR(0.2f, GainOf(0), 1e-4);

    // Cancelled because only its panel matters: it must start beside the kit just loaded, and the
    // cancel must not disturb that kit's path.
    m_dialogs.CancelPanel();
    m_kit->StartLoadRequest();
    EXPECT_STREQ((Factory() + "/Kits/Rock").c_str(), LastPanel().startingFolder.Buffer());
    EXPECT_EQ(kit, PathOf(m_kit));

    m_dialogs.CancelPanel();
    m_drum->StartLoadRequest();
    EXPECT_STREQ("Please choose the drum to load", LastPanel().message.Buffer());
    EXPECT_EQ("bronteldrum", Extensions(LastPanel()));
    // No drum document: the drum's own name.
    EXPECT_STREQ(m_kriel->GetEngine(m_kriel->GetCurrentEngineIndex())->GetName().GetString(), NameOf(m_drum).c_str());
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerDialogs, AFailedLoadOrSaveLeavesThePickerAsItWas)
{
    Start();
    const std::string good = SaveMarked(User() + "/Kits/Good.brontelkit", 0.3f);
    // Gives the picker a path and a name it could lose; starting from an empty picker, a failed
    // load that cleared them would go unnoticed.
    m_kit->DoLoadFileOnPath(VString(good.c_str()));
    ASSERT_EQ(good, PathOf(m_kit));
    // The file exists and has the right extension, so the load gets past the choice of file and
    // fails on the content.
    const std::string bad = Touch(User() + "/Kits/Bad.brontelkit", "not a kit");

    m_dialogs.ChoosePath(bad);
    m_dialogs.AnswerAlert(0);
    m_kit->StartLoadRequest();
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_EQ("Failed to load " + bad, AlertText(0));
    EXPECT_EQ(good, PathOf(m_kit));
    EXPECT_EQ("Good", NameOf(m_kit));

    // A drum that cannot be saved: no path recorded for the engine either.
    const std::string nowhere = Sandbox().Root() + "/missing/folder/Drum";
    // The parent folders do not exist, and the request makes just the user's "Drums" folder, so
    // the write fails. The message names the path with the extension already added.
    m_dialogs.ChoosePath(nowhere);
    m_dialogs.AnswerAlert(0);
    m_drum->StartSaveRequest();
    ASSERT_EQ(2u, m_dialogs.alerts.size());
    EXPECT_EQ("Failed to save " + nowhere + ".bronteldrum", AlertText(1));
    EXPECT_EQ("", PathOf(m_drum));
    EXPECT_STREQ(m_kriel->GetEngine(m_kriel->GetCurrentEngineIndex())->GetName().GetString(), NameOf(m_drum).c_str());
    // A path is recorded only for a drum that was really saved; otherwise the engine would point
    // to a document that is not on disk.
    EXPECT_STREQ("", m_kriel->GetLastLoadPathForEngine(-2).Buffer());
}

TEST_F(PresetPickerDialogs, WithoutADelegateNothingIsAskedOrWritten)
{
    Start();
    // From here on each way into the picker is tried in turn: the two requests, a direct save to a
    // path, and the commands of the menu.
    m_kit->SetDelegate(nullptr);
    m_kit->StartSaveRequest();
    m_kit->StartLoadRequest();
    m_kit->DoSaveFileToPath(VString((User() + "/Kits/x.brontelkit").c_str()));
    // Command 0 is what a document's menu entry sends; 3 and 4 are the kit's save and load
    // entries.
    for (int command : {0, 3, 4}) {
        CmdEvent event(command, SValue(0), m_kit);
        m_kit->CommandEvent(&event);
    }
    EXPECT_TRUE(m_dialogs.panels.empty());
    // Looking for the folder, not just the file, also catches a save request that gave up only
    // after making its starting folder.
    EXPECT_FALSE(sandbox::Exists(User() + "/Kits"));
    EXPECT_EQ("Default", NameOf(m_kit));
}

// The editor's handling of the messages that concern the pickers.
class PickerMessages : public IMessageHandler
{
public:
    // Runs inside the timer pass, so a request started here has to wait for its dialog. Messages
    // with a case of their own leave the switch and reach onHandled; others return at once, so the
    // callback fires only for messages that concern the pickers.
    void HandleMessage(Message* message) override
    {
        // A picker action applies when that picker exists.
        auto act = [](PresetPicker* picker, void (PresetPicker::*action)()) {
            if (picker != nullptr)
                (picker->*action)();
        };
        switch (message->GetMessageType()) {
        case MessageType::e_resetKriel:
            // Only the preset and kit pickers forget their document. The drum picker is left out
            // because its path belongs to the selected engine.
            act(preset, &PresetPicker::ResetLastHandledPath);
            act(kit, &PresetPicker::ResetLastHandledPath);
            break;
        case MessageType::e_updateMIDILearnStateChanged:
            // The value says whether learning is on, hence the negation: true disables the
            // pickers, false enables them again.
            for (PresetPicker* picker : {preset, kit, drum})
                if (picker != nullptr)
                    picker->SetEnabled(!message->GetValue0().ValueAsBool());
            break;
        case MessageType::e_updateOpenPreset: act(preset, &PresetPicker::StartLoadRequest); break;
        case MessageType::e_updateOpenEngine: act(drum, &PresetPicker::StartLoadRequest); break;
        case MessageType::e_updateOpenKit: act(kit, &PresetPicker::StartLoadRequest); break;
        case MessageType::e_updateSavePreset: act(preset, &PresetPicker::StartSaveRequest); break;
        case MessageType::e_updateSaveEngine: act(drum, &PresetPicker::StartSaveRequest); break;
        case MessageType::e_updateSaveKit: act(kit, &PresetPicker::StartSaveRequest); break;
        case MessageType::e_updateSelectedEngineChanged:
            // The delegate is used unchecked, so a test that sets drum must set delegate too
            // before this message arrives.
            if (drum != nullptr)
                drum->UpdateLastHandledPathFromEngine(delegate->GetCurrentEngineIndex());
            break;
        default: return;
        }
        // Calling an empty std::function throws, and a test may leave the callback unset.
        if (onHandled)
            onHandled();
    }
    // Plain pointers that own nothing: whoever removes a picker must set its pointer here to null
    // before the next message is handled.
    PresetPicker* preset = nullptr;
    PresetPicker* kit = nullptr;
    PresetPicker* drum = nullptr;
    IEditorDelegate* delegate = nullptr;
    std::function<void()> onHandled;
};

TEST_F(PresetPickerDialogs, RequestsFromMessageHandlingOpenTheirDialogOnceThePassHasEnded)
{
    MakeFolder(Factory());
    Start();
    PickerMessages messages;
    messages.preset = m_preset;
    messages.kit = m_kit;
    messages.drum = m_drum;
    messages.delegate = m_kriel;
    m_port->RegisterEditorHandler(Message::TheClass(), &messages);
    // What the dialogs looked like while the handler ran, inside the pass.
    std::vector<std::pair<int, size_t>> duringPass;
    // Notes, while the handler is still running, how many dialogs wait and how many panels have
    // been shown so far.
    messages.onHandled = [&] {
        duringPass.emplace_back(VCtrl::CDialogRunner::WaitingCount(), m_dialogs.panels.size());
    };
    const std::string presets = User() + "/Presets/";
    const std::string kit = SaveMarked(Factory() + "/Kits/Jazz/Brush.brontelkit", 0.45f);
    const std::string drum = Factory() + "/Drums/Hats/Tick.bronteldrum";
    MakeFolder(Factory() + "/Drums/Hats");
    ASSERT_TRUE(m_kriel->GetAllocationManager()->DoSaveFile(VString(drum.c_str()), 0));
    // The first case saves this 0.75 in the preset and the kit case later loads 0.45 over it.
    // Finding 0.75 at the end therefore proves that the last case loaded the preset back.
    Send(MessageType::e_setEngineGain, 0, SValue(0.75f));
    Cycle();

    struct Case
    {
        MessageType::EMessageType type;
        std::string choice; // empty: cancelled
        PresetPicker* picker;
        std::string path;   // what the picker handled afterwards
    };
    // The order matters: the last case opens the preset the first one saves, and the kit save is
    // cancelled before any kit was loaded, which is why its expected path is empty.
    const Case cases[] = {
        {MessageType::e_updateSavePreset, presets + "Live", m_preset, presets + "Live.brontel"},
        {MessageType::e_updateSaveKit, "", m_kit, ""},
        {MessageType::e_updateOpenKit, kit, m_kit, kit},
        {MessageType::e_updateOpenEngine, drum, m_drum, drum},
        {MessageType::e_updateSaveEngine, User() + "/Drums/Copy", m_drum, User() + "/Drums/Copy.bronteldrum"},
        {MessageType::e_updateOpenPreset, presets + "Live.brontel", m_preset, presets + "Live.brontel"},
    };
    for (const Case& c : cases) {
        duringPass.clear();
        if (c.choice.empty())
            m_dialogs.CancelPanel();
        else
            m_dialogs.ChoosePath(c.choice);
        const size_t panels = m_dialogs.panels.size();
        ASSERT_TRUE(m_port->PostGlobalMessageToEditor(c.type));
        {
            // A whole-state load needs an audio thread that answers the
            // lock; the saves read the live model, so none runs for them.
            std::unique_ptr<brontel::test::AudioBlocks> audio;
            // The enclosing block bounds the life of the audio object: it exists during HostPass
            // and is destroyed before Cycle is called.
            if (c.type == MessageType::e_updateOpenPreset)
                audio = std::make_unique<brontel::test::AudioBlocks>(Host(), kBlock);
            HostPass();
        }
        Cycle();
        // Asked for inside the pass, shown after it.
        ASSERT_EQ(1u, duringPass.size()) << c.type;
        // One request waiting and no new panel while the handler ran. For the first case the pair
        // is 1 and 0; afterwards nothing waits and one panel has been shown.
        EXPECT_EQ(1, duringPass[0].first) << c.type;
        EXPECT_EQ(panels, duringPass[0].second) << c.type;
        EXPECT_EQ(0, VCtrl::CDialogRunner::WaitingCount());
        EXPECT_EQ(panels + 1, m_dialogs.panels.size()) << c.type;
        EXPECT_EQ(c.path, PathOf(c.picker)) << c.type;
    }
    // The preset saved first came back last.
    EXPECT_NEAR(0.75f, GainOf(0), 1e-4);
    EXPECT_TRUE(sandbox::Exists(User() + "/Drums/Copy.bronteldrum"));

    // The other messages the editor hands the pickers.
    m_drum->DoLoadFileOnPath(VString(drum.c_str()));
    Cycle();
    // This message and the next are both queued before the single HostPass that handles them.
    m_port->PostGlobalMessageToEditor(MessageType::e_resetKriel);
    m_port->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged, SValue(true));
    HostPass();
    EXPECT_EQ("Default", NameOf(m_preset));
    EXPECT_EQ("Default", NameOf(m_kit));
    EXPECT_EQ(drum, PathOf(m_drum)) << "the drum picker keeps its path";
    EXPECT_FALSE(m_drum->GetNextButton()->IsEnabled());
    EXPECT_FALSE(m_kit->IsEnabled());
    // Writing the engine's record does not reach the picker by itself; the message about the
    // selected engine, posted below, makes it read the new path.
    m_kriel->SetLastLoadPathForEngine(VString((User() + "/Drums/Copy.bronteldrum").c_str()), -2);
    m_port->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged, SValue(false));
    m_port->PostGlobalMessageToEditor(MessageType::e_updateSelectedEngineChanged);
    HostPass();
    EXPECT_TRUE(m_preset->GetNameButton()->IsEnabled());
    EXPECT_EQ(User() + "/Drums/Copy.bronteldrum", PathOf(m_drum));
    EXPECT_EQ("Copy", NameOf(m_drum));
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

TEST_F(PresetPickerDialogs, ARequestStillWaitingWhenThePickerGoesIsDropped)
{
    Start();
    PickerMessages messages;
    messages.kit = m_kit;
    m_port->RegisterEditorHandler(Message::TheClass(), &messages);
    // The test's own reference keeps the picker alive through RemoveChild, so the Release after it
    // decides when the picker goes.
    m_kit->Retain();
    m_port->PostGlobalMessageToEditor(MessageType::e_updateSaveKit);
    {
        // Runs only the callback pass, under the UI lock, without the HostPass and Cycle after
        // which the previous test finds its dialog already shown. The request must still be
        // waiting when the picker goes.
        VCtrl::CUILockScope lock;
        VCtrl::CStaticTimer::Get()->ProcessCallbackList();
    }
    ASSERT_EQ(1, VCtrl::CDialogRunner::WaitingCount());
    m_page->RemoveChild(m_kit);
    m_kit->Release();
    // Cleared here and in the fixture, because both pointers would otherwise refer to a picker
    // that no longer exists.
    messages.kit = nullptr;
    m_kit = nullptr;
    // The dialog still shows; its answer reaches nothing.
    m_dialogs.ChoosePath(User() + "/Kits/Late");
    // The queued dialog runs now and receives its answer, but with the picker gone no file may be
    // written.
    VCtrl::CDialogRunner::RunWaiting();
    EXPECT_EQ(1u, m_dialogs.panels.size());
    EXPECT_FALSE(sandbox::Exists(User() + "/Kits/Late.brontelkit"));
}

} // namespace

} // namespace PresetPickerDialogTests_
