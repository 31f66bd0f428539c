#pragma once
// The instrument the instrument-level fuzz targets share: one per process,
// made through the plug-in's own entry in the in-process test host, and the
// serialisation of its model that their properties compare.

#include "core/Kriel.h"

#include "FuzzSupport.h"
#include "TestHost.h"

#include <string>

namespace brontel::fuzz {

// Made and started (44.1 kHz, 128-frame blocks) on first use.
brontel::test::TestHost& Host();
Kriel& Instrument();

// The master channel, every engine and graph engine and the bindings, as documents.
std::string Snapshot(Kriel& kriel);

// The part saves, and what it saves reads back to the same text.
template <class T>
void CheckPartRoundTrip(T& part, const char* name)
{
    const std::string saved = SaveDocument(part, name);
    Check(LoadDocument(saved, part, name), "a saved part is refused", saved);
    const std::string again = SaveDocument(part, name);
    Check(again == saved, "a saved part reads back differently", saved, again);
}

// Each part of the model saves and reads back to the same text.
void CheckInstrumentParts(Kriel& kriel);

} // namespace brontel::fuzz
