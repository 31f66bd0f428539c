#include "InstrumentSupport.h"

#include "FuzzSupport.h"

#include "core/EntryPoints.h"
#include "editor/BindingMap.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"

namespace brontel::fuzz {

brontel::test::TestHost& Host()
{
    // Never destroyed: libFuzzer ends the process from anywhere.
    static brontel::test::TestHost* host = [] {
        StartLibrary();
        auto* made = new brontel::test::TestHost();
        Check(made->Create(&orvandel_vstmain) != nullptr, "no instrument");
        made->Start(44100.0f, 128);
        return made;
    }();
    return *host;
}

Kriel& Instrument()
{
    return *static_cast<Kriel*>(static_cast<AudioEffect*>(Host().Effect()->object));
}

std::string Snapshot(Kriel& kriel)
{
    std::string text = SaveDocument(*kriel.GetMutableMasterChannel(), "MasterChannel");
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        text += SaveDocument(*kriel.GetEngine(e), "Engine");
    for (int g = 0; g < Kriel::kNumberOfGraphEngines; ++g)
        text += SaveDocument(*kriel.GetGraphEngine(g), "GraphEngine");
    if (BindingMap* map = kriel.GetBindingMap())
        text += SaveDocument(*map, "BindingMap");
    return text;
}

void CheckInstrumentParts(Kriel& kriel)
{
    CheckPartRoundTrip(*kriel.GetMutableMasterChannel(), "MasterChannel");
    for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
        CheckPartRoundTrip(*kriel.GetEngine(e), "Engine");
    for (int g = 0; g < Kriel::kNumberOfGraphEngines; ++g)
        CheckPartRoundTrip(*kriel.GetGraphEngine(g), "GraphEngine");
}

} // namespace brontel::fuzz
