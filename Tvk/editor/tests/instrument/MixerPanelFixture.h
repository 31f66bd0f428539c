#pragma once
// The editor opened on the real instrument with one of its mixer panels
// (the engine selector, the engine strip, the master strip) looked up from
// the root skin, the undo manager on a clock of the test's, and the synth's
// handling and the editor's answers run on the test thread.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "editor/RootControl.h"
#include "effects/Clipboard.h"
#include "effects/UndoManager.h"
#include "model/Engine.h"

namespace brontel::test {

// Lets another engine into the clipboard's ring while it is being copied
// into, so that the copy finds no room to go back.
class CrowdingEngine : public Engine
{
public:
    Clipboard* clipboard = nullptr;
    void CopyFrom(const Engine& other, bool flag) override
    {
        Engine::CopyFrom(other, flag);
        if (clipboard == nullptr)
            return;
        VObjectRef<Engine> blocker(Engine::New(), true);
        blocker->Initialize(0, nullptr);
        clipboard->m_engineCopy.Push(blocker.Get());
        clipboard = nullptr;
    }
};

template <class Panel>
class MixerPanelFixture : public EditorFixture
{
protected:
    // The instrument when its editor opened with the panel and an undo manager.
    Kriel* MakeOpened(const char* name)
    {
        Kriel* kriel = MakeWithEditor();
        Editor* editor = EditorOf(kriel);
        void* const parent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7171));
        if (editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, parent) != 1)
            return nullptr;
        Pass();
        Block();
        Pass();
        m_kriel = kriel;
        m_root = editor->GetRoot();
        m_panel = static_cast<Panel*>(m_root->GetChildWithNameAndClass(name, Panel::TheClass(), true));
        m_undo = dynamic_cast<UndoManager*>(kriel->GetUndoManager());
        if (m_undo != nullptr)
            m_undo->SetClock([this]() { return m_now; });
        m_synthTap.Clear();
        m_editorRecorder.Clear();
        return m_panel != nullptr && m_undo != nullptr ? kriel : nullptr;
    }
    // The synth handles what was sent and the editor hears its answers.
    void Settle()
    {
        Block();
        Pass();
    }
    // An undo or redo step replayed, with the synth's checkpoint answered.
    void Replay(bool redo)
    {
        if (redo)
            m_undo->DoRedo();
        else
            m_undo->DoUndo();
        Settle();
        Settle();
    }
    void SendToSynth(MessageType::EMessageType type, int engine, const SValue& value)
    {
        m_kriel->SendMessageToSynth(type, engine, -1, -1, -1, -1, -1, value, SValue(0), SValue(0));
    }

    Kriel* m_kriel = nullptr;
    RootControl* m_root = nullptr;
    Panel* m_panel = nullptr;
    UndoManager* m_undo = nullptr;
    double m_now = 1000.0;
    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
};

} // namespace brontel::test
