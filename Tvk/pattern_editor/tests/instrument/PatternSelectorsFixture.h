#pragma once
// The pattern keys on the real instrument: the panel built from its product
// skin under a root, its delegate set, the synth's tap cleared. Blocks and
// passes run on the test thread. Slots are filled and read straight from the
// model between blocks, as only the test thread touches it.

#include "EditorFixture.h"
#include "PatternSlotText.h"

#include "core/Kriel.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VObjectRef.h"

#include <cstdio>
#include <string>
#include <vector>

namespace brontel::test {

class PatternSelectorsFixture : public EditorFixture
{
protected:
    static constexpr int kEngines = 8;
    static constexpr int kGraphs = 4;

    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1135, 200)), true);
        m_panel = VObjectRef<PatternSelectors>(new PatternSelectors(), true);
        m_panel->Init(0, SRect(0, 0, 1077, 22), m_root.Get(), nullptr);
        m_panel->SetDelegate(m_kriel);
        Settle();
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        EditorUtility::TakeSharedRightClickMenu(nullptr);
        if (m_panel.Get() != nullptr)
            m_panel->SetParent(nullptr);
        // Controls go before the library stops; the instrument delivers
        // nothing to its handlers on the way out.
        m_panel = VObjectRef<PatternSelectors>();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        EditorFixture::TearDown();
    }

    // Blocks and passes until what was posted has been carried out (a paste
    // goes to the synth, back to the editor and to the synth again).
    void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            Block();
            Pass();
        }
    }
    PatternSelector& Key(int slot) { return *m_panel->GetKey(slot); }
    StepPattern& Drum(int engine, int slot) { return *m_kriel->GetEngine(engine)->GetPattern(slot); }
    StepPattern& Graph(int graph, int slot) { return *m_kriel->GetGraphEngine(graph)->GetPattern(slot); }
    static Step& StepOf(StepPattern& pattern, int step) { return *pattern.GetMutableTrack(0)->GetMutablePointerToStep(step); }

    // Distinct contents in slot of every drum engine (and graph engine).
    void Fill(int slot, int seed, bool drums = true, bool graphs = true)
    {
        for (int e = 0; drums && e < kEngines; ++e) {
            StepPattern& p = Drum(e, slot);
            p.SetNumberOfSteps(12 + (e + seed) % 5, true);
            p.SetResolution((e + seed) % 6);
            for (int i = 0; i < p.GetNumberOfSteps(); ++i) {
                Step& s = StepOf(p, i);
                if ((i + e + seed) % 3 == 0) {
                    s.SetStepOn();
                    s.SetGraphStatus(Step::e_velocity, 0.25f + 0.05f * static_cast<float>((i + seed) % 10));
                } else {
                    s.SetStepOff();
                }
            }
        }
        for (int g = 0; graphs && g < kGraphs; ++g) {
            StepPattern& p = Graph(g, slot);
            p.SetNumberOfSteps(8 + (g + seed) % 7, true);
            for (int i = 0; i < p.GetNumberOfSteps(); ++i)
                StepOf(p, i).SetGraphStatus(Step::e_velocity, 0.1f * static_cast<float>((i * (g + 1) + seed) % 10));
        }
    }
    static std::string Image(const StepPattern& p) { return PatternSlotText(p); }
    // Slot in all eight drum engines and four graph engines.
    std::vector<std::string> SlotImages(int slot)
    {
        std::vector<std::string> images;
        for (int e = 0; e < kEngines; ++e)
            images.push_back("drum " + std::to_string(e) + " " + Image(Drum(e, slot)));
        for (int g = 0; g < kGraphs; ++g)
            images.push_back("graph " + std::to_string(g) + " " + Image(Graph(g, slot)));
        return images;
    }
    void Command(int command, int slot)
    {
        CmdEvent event(command, SValue(slot), m_panel.Get());
        m_panel->CommandEvent(&event);
    }
    void Undo()
    {
        m_kriel->GetUndoManager()->DoUndo();
        Settle();
    }
    void Redo()
    {
        m_kriel->GetUndoManager()->DoRedo();
        Settle();
    }
    std::vector<SeenMessage> SeenOf(int type) const { return m_synthTap.OfType(type); }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlRootVstGui> m_root;
    VObjectRef<PatternSelectors> m_panel;
};

} // namespace brontel::test
