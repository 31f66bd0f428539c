// Panels that hear the synth's reports withdraw from the message port when
// they go: a report posted after a page was destroyed reaches none of the
// handlers in its tree. Given the delegate again, they register nothing more.

#include "EditorFixture.h"
#include "RecordingRoot.h"

#include "core/Kriel.h"
#include "editor/MappingPanel.h"
#include "editor/Styles.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/GraphEditor.h"
#include "pattern_editor/SwingPanel.h"
#include "synth_editor/EasyEditor.h"
#include "synth_editor/SynthEditor.h"

#include "VCtrl/CtrlPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace PanelHandlerTests_ {

using brontel::test::EditorFixture;
using brontel::test::RecordingRoot;

namespace {

class PanelHandlers : public EditorFixture
{
};

// Every control of the tree that is registered with the port for Message.
void CollectListening(VCtrl::Ctrl& control, const MessagePort& port, std::vector<const IMessageHandler*>& out)
{
    if (const auto* handler = dynamic_cast<const IMessageHandler*>(&control))
        if (port.CountEditorRegistrations(Message::TheClass(), handler) > 0)
            out.push_back(handler);
    for (int i = 0; i < control.ChildCtrlCount(); ++i)
        if (VCtrl::Ctrl* child = control.GetChildAtIndex(i))
            CollectListening(*child, port, out);
}

TEST_F(PanelHandlers, ADestroyedPanelHearsNoMoreReports)
{
    Kriel* kriel = MakeWithEditor();
    ASSERT_NE(nullptr, kriel);
    Styles::InitializeStyles();
    MessagePort& port = *kriel->GetMessagePort();
    const struct
    {
        const char* what;
        std::function<VCtrl::CtrlPanel*()> make;
        size_t listening; // handlers in the tree, the panel's children included
    } kPanels[] = {
        {"graph page", [] { return new GraphEditor(); }, 2},
        // The page, its eight rows' controls, the keys, the swing and the global panel.
        {"pattern page", [] { return new EditorPatternEditor(); }, 12},
        {"swing panel", [] { return new SwingPanel(); }, 1},
        {"mapping page", [] { return new MappingPanel(); }, 2},
        // The page, its eight strips, their preset pickers and the master strip.
        {"easy page", [] { return EasyEditor::New(); }, 18},
        {"synth page", [] { return SynthEditor::New(); }, 3},
    };
    const int slot = kriel->GetCurrentPatternOfCurrentEngineIndex();
    for (const auto& p : kPanels) {
        SCOPED_TRACE(p.what);
        std::vector<const IMessageHandler*> listening;
        {
            VObjectRef<RecordingRoot> root(new RecordingRoot(1000), true);
            VObjectRef<VCtrl::CtrlPanel> panel(p.make(), true);
            panel->Init(0, SRect(8, 100, 1119, 400), root.Get(), nullptr);
            auto* user = dynamic_cast<EditorDelegateUser*>(panel.Get());
            ASSERT_NE(nullptr, user);
            user->SetDelegate(kriel);
            CollectListening(*panel, port, listening);
            EXPECT_EQ(p.listening, listening.size());
            std::vector<int> counts;
            for (const IMessageHandler* handler : listening)
                counts.push_back(port.CountEditorRegistrations(Message::TheClass(), handler));
            // The same delegate again: each message still reaches each handler as often.
            user->SetDelegate(kriel);
            for (size_t i = 0; i < listening.size(); ++i)
                EXPECT_EQ(counts[i], port.CountEditorRegistrations(Message::TheClass(), listening[i])) << i;
            panel->SetParent(nullptr);
        }
        for (const IMessageHandler* handler : listening)
            EXPECT_EQ(0, port.CountEditorRegistrations(Message::TheClass(), handler));
        // Reports the panels handle, delivered after they went.
        ASSERT_TRUE(port.PostMessageToEditor(MessageType::e_updatePattern, -1, -1, -1, slot, -1, -1));
        ASSERT_TRUE(port.PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1, slot, -1, -1));
        ASSERT_TRUE(port.PostMessageToEditor(MessageType::e_updateGraphTrack, 0, -1, -1, slot, -1, -1));
        m_editorRecorder.Clear();
        Pass();
        EXPECT_EQ(3u, m_editorRecorder.Seen().size());
    }
}

} // namespace

} // namespace PanelHandlerTests_
