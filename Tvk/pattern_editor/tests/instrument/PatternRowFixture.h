#pragma once
// Pattern rows on the real instrument: eight rows over the page's 32 step
// areas (20 pixels high), each under a parent that records what its rows
// invalidate, the current slot's tracks emptied and 32 steps long. Model
// changes go to the synth as messages and take effect in the next block.

#include "EditorFixture.h"

#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "editor/Styles.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorTrack.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/Ctrl.h"

#include "VFoundation/VObjectRef.h"

#include <memory>
#include <string>
#include <vector>

namespace brontel::test {

// Notes every rectangle its children invalidate, in its own coordinates.
class InvalidationRecorder : public VCtrl::Ctrl
{
public:
    void Invalidate(int x, int y, int width, int height, VCtrl::Ctrl*) override
    {
        rects.push_back(SRect(x, y, width, height));
    }
    using VCtrl::Ctrl::Invalidate;
    std::vector<SRect> rects;
};

inline std::string RectText(const SRect& r)
{
    return std::to_string(r.m_origin.m_x) + " " + std::to_string(r.m_origin.m_y) + " " +
           std::to_string(r.m_size.m_width) + " " + std::to_string(r.m_size.m_height);
}

class PatternRowFixture : public EditorFixture
{
protected:
    static constexpr int kRowHeight = 20;
    static constexpr int kRowWidth = 981;
    // 6,000 frames a 1/16 step at 120 BPM.
    static constexpr float kPatternRate = 48000.0f;

    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor(kBlock, kPatternRate);
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_areas = VObjectRef<VArray1<SRect>>(new VArray1<SRect>(), true);
        EditorPatternEditor::GetStepAreas(*m_areas, kRowWidth, kRowHeight, EditorPatternEditor::kNumberOfStepAreas);
        for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i) {
            m_parents.push_back(VObjectRef<InvalidationRecorder>(new InvalidationRecorder(), true));
            m_parents.back()->SetRect(0, 0, kRowWidth, kRowHeight);
            m_rows.push_back(VObjectRef<EditorPatternEditorTrack>(new EditorPatternEditorTrack(i), true));
            m_rows.back()->Init(i, SRect(0, 0, kRowWidth, kRowHeight), m_parents.back().Get(), nullptr);
            m_rows.back()->SetDelegate(m_kriel);
            m_rows.back()->SetStepAreas(m_areas.Get());
        }
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
            Post(MessageType::e_clearTrack, engine, -1);
            Post(MessageType::e_setPatternStepCount, engine, -1, SValue(32));
        }
        Block();
        Pass();
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        for (auto& row : m_rows)
            row->SetParent(nullptr);
        m_rows.clear();
        m_parents.clear();
        EditorFixture::TearDown();
    }

    void Post(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue(),
              const SValue& v1 = SValue())
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, step, v0, v1);
    }
    // One message, carried out by the next block.
    void Apply(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue(),
               const SValue& v1 = SValue())
    {
        Post(type, engine, step, v0, v1);
        Block();
    }
    EditorPatternEditorTrack& Row(int index) { return *m_rows.at(index); }

    Kriel* m_kriel = nullptr;
    int m_slot = 0;
    VObjectRef<VArray1<SRect>> m_areas;
    std::vector<VObjectRef<InvalidationRecorder>> m_parents;
    std::vector<VObjectRef<EditorPatternEditorTrack>> m_rows;
};

} // namespace brontel::test
