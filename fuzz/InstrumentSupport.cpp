/*
 * Keeps one running instrument per process, and a record of its model's parts for before-and-after
 * checks. Host() starts the library and the instrument on first use; Instrument() and Model() go
 * through it, so either may be called first. ModelRecord keeps the parts that can be read back in
 * front and the binding map, if there is one, last.
 */
#include "InstrumentSupport.h"

#include "FuzzSupport.h"

#include "core/EntryPoints.h"
#include "editor/BindingMap.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObject.h"

namespace brontel::fuzz {

brontel::test::TestHost& Host()
{
    // Never destroyed: libFuzzer ends the process from anywhere.
    static brontel::test::TestHost* host = [] {
        StartLibrary();
        auto* made = new brontel::test::TestHost();
        Check(made->Create(&orvandel_vstmain) != nullptr, "no instrument");
        made->Start(44100.0f, 128);
        // The block the editor's lock waits for, run in its pause instead of
        // on a second thread: the audio thread takes the lock message.
        static_cast<Kriel*>(static_cast<AudioEffect*>(made->Effect()->object))
            ->SetLockLookSleep([made](std::chrono::milliseconds) {
                // The block runs on the calling thread, so the forbidden thread IDs are cleared
                // afterwards; otherwise this thread could still count as the audio thread when it
                // next makes an object.
                made->Render(128);
                VObject::SetForbiddenObjectCreationThreadID(nullptr);
                VCriticalSection::SetForbiddenObjectCreationThreadID(nullptr);
            });
        return made;
    }();
    return *host;
}

Kriel& Instrument()
{
    // The void pointer goes back to AudioEffect before the downcast; casting it straight to Kriel
    // would skip any base-class offset.
    return *static_cast<Kriel*>(static_cast<AudioEffect*>(Host().Effect()->object));
}

void RunEditorPass()
{
    // Taken before the callbacks run; Host() must have installed the sleep hook that renders the
    // block this lock waits for.
    VCtrl::CUILockScope lock;
    if (VCtrl::CStaticTimer* timer = VCtrl::CStaticTimer::GetIfExists())
        timer->ProcessNonDrawingCallbackList();
}

ModelRecord::ModelRecord(Kriel& kriel)
{
    m_parts.push_back(std::make_unique<CheckedDocument>(*kriel.GetMutableMasterChannel(), "MasterChannel", false));
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        m_parts.push_back(std::make_unique<CheckedDocument>(*kriel.GetEngine(e), "Engine", false));
    for (int g = 0; g < Kriel::kNumberOfGraphEngines; ++g)
        m_parts.push_back(std::make_unique<CheckedDocument>(*kriel.GetGraphEngine(g), "GraphEngine", false));
    // The boundary between the two groups: with one master channel, E engines and G graph engines
    // it is 1 + E + G, the index a binding map would get.
    m_liReadBack = m_parts.size();
    if (BindingMap* map = kriel.GetBindingMap())
        m_parts.push_back(std::make_unique<CheckedDocument>(*map, "BindingMap", false));
}

bool ModelRecord::Changed()
{
    bool changed = false;
    // Changed() stands on the left so that short-circuiting cannot skip it once an earlier part
    // has changed.
    for (auto& part : m_parts)
        changed = part->Changed() || changed;
    return changed;
}

void ModelRecord::CheckUnchanged(const char* what)
{
    for (auto& part : m_parts)
        part->CheckUnchanged(what);
}

void ModelRecord::CheckChangedParts()
{
    for (size_t p = 0; p < m_parts.size(); ++p) {
        // Parts from the boundary on are only retaken, not read back.
        if (p < m_liReadBack)
            m_parts[p]->CheckRoundTrip("a saved part is refused", "a saved part reads back differently");
        else
            m_parts[p]->Retake();
    }
}

void ModelRecord::Retake()
{
    for (auto& part : m_parts)
        part->Retake();
}

void ModelRecord::CheckPartsReadBack()
{
    for (size_t p = 0; p < m_liReadBack; ++p) {
        m_parts[p]->CheckRoundTrip("a saved part is refused", "a saved part reads back differently", true);
    }
}

ModelRecord& Model()
{
    static ModelRecord* model = new ModelRecord(Instrument());
    return *model;
}

} // namespace brontel::fuzz
