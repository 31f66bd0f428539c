#pragma once
// What every editor test stands on: the real instrument from the build
// tree's factory kit (PlayingFixture: sandboxed home, in-process host, GUI
// timer on a clock the test advances), its own editor, and two records: a
// tap in the synth side's dispatch that notes every message the synth
// handles, before it handles it, and a handler on the editor side that notes
// every message delivered there. Blocks and passes run on the test thread,
// interleaved as the test calls them, so the records need no lock.
//
// A stress mode (blocks on a second thread while the test thread plays the
// editor side) belongs to the two-thread harness; it would replace Block()
// and make the two records thread-safe.

#include "PlayingFixture.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Editor.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"

#include "VFoundation/VColour.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace brontel::test {

// One message as a record saw it.
struct SeenMessage
{
    int type = 0;
    std::array<int, 6> indices{{-1, -1, -1, -1, -1, -1}};
    std::array<float, 3> values{{0.0f, 0.0f, 0.0f}};
    std::array<int, 3> ints{{0, 0, 0}};
    std::array<bool, 3> bools{{false, false, false}};
    std::array<int, 3> valueTypes{{0, 0, 0}};

    static SeenMessage Of(const Message& message)
    {
        SeenMessage seen;
        seen.type = static_cast<int>(message.GetMessageType());
        seen.indices = {{message.GetEngineIndex(), message.GetPadIndex(), message.GetLayerIndex(),
                         message.GetPatternIndex(), message.GetTrackIndex(), message.GetStepIndex()}};
        const SValue* values[3] = {&message.GetValue0(), &message.GetValue1(), &message.GetValue2()};
        for (int i = 0; i < 3; ++i) {
            seen.valueTypes[i] = static_cast<int>(values[i]->Type());
            seen.values[i] = values[i]->ValueAsFloat();
            seen.ints[i] = values[i]->ValueAsInt();
            seen.bools[i] = values[i]->ValueAsBool();
        }
        return seen;
    }
};

// Records what passes; room reserved up front, so recording on the audio
// thread allocates nothing (until the room is used up).
class MessageRecorder : public IMessageHandler
{
public:
    static constexpr size_t kRoom = 1 << 14;
    MessageRecorder() { m_seen.reserve(kRoom); }
    void HandleMessage(Message* message) override
    {
        if (message != nullptr && m_seen.size() < kRoom)
            m_seen.push_back(SeenMessage::Of(*message));
    }
    const std::vector<SeenMessage>& Seen() const { return m_seen; }
    void Clear() { m_seen.clear(); }
    size_t CountOf(int type) const
    {
        return static_cast<size_t>(
            std::count_if(m_seen.begin(), m_seen.end(), [type](const SeenMessage& m) { return m.type == type; }));
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const SeenMessage& m : m_seen)
            types.push_back(m.type);
        return types;
    }

private:
    std::vector<SeenMessage> m_seen;
};

class EditorFixture : public PlayingFixture
{
protected:
    void TearDown() override
    {
        for (auto& host : m_hosts)
            if (AEffect* effect = host->Effect())
                if (Kriel* kriel = static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)))
                    kriel->SetSynthMessageTap(nullptr);
        PlayingFixture::TearDown();
    }

    // A started instrument with its editor, the synth tap and the editor
    // recorder in place.
    Kriel* MakeWithEditor(int block = kBlock, float rate = kRate)
    {
        Kriel* kriel = MakeStarted(block, rate);
        if (kriel == nullptr)
            return nullptr;
        kriel->SetSynthMessageTap(&m_synthTap);
        // A load that waits for the synth to lock runs the block it waits
        // for, here on the test thread.
        kriel->SetLockLookSleep([this](std::chrono::milliseconds) { Block(); });
        VCtrl::CUILockScope lock;
        kriel->GetMessagePort()->RegisterEditorHandler(Message::TheClass(), &m_editorRecorder);
        return kriel;
    }
    static Editor* EditorOf(Kriel* kriel) { return kriel != nullptr ? kriel->GetProductEditor() : nullptr; }

    // One pass of the GUI timer on the test thread: a full one as the host's
    // idle runs it, or one without drawing as the library thread runs it.
    // Dialogs asked for during a full pass open after it, as after the
    // host's idle call.
    static void Pass(bool drawing = true)
    {
        VCtrl::CUILockScope lock;
        if (VCtrl::CStaticTimer* timer = VCtrl::CStaticTimer::GetIfExists()) {
            if (drawing)
                timer->ProcessCallbackList();
            else
                timer->ProcessNonDrawingCallbackList();
        }
        if (drawing)
            VCtrl::CDialogRunner::RunWaiting();
    }
    static void Passes(int count, bool drawing = true)
    {
        for (int i = 0; i < count; ++i)
            Pass(drawing);
    }

    // Outlive the instrument whose port and dispatch name them.
    MessageRecorder m_synthTap;
    MessageRecorder m_editorRecorder;
};

// A colour as "r g b a", so that a mismatch shows.
inline std::string Rgba(const SColour& colour)
{
    return std::to_string(colour.iRed()) + " " + std::to_string(colour.iGreen()) + " " +
           std::to_string(colour.iBlue()) + " " + std::to_string(colour.iAlpha());
}

} // namespace brontel::test
