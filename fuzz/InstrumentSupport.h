#pragma once
// The instrument the instrument-level fuzz targets share: one per process,
// made through the plug-in's own entry in the in-process test host, and the
// serialisation of its model that their properties compare.

#include "core/Kriel.h"

#include "TestHost.h"

#include <string>

namespace brontel::fuzz {

// Made and started (44.1 kHz, 128-frame blocks) on first use.
brontel::test::TestHost& Host();
Kriel& Instrument();

// The master channel, every engine and graph engine and the bindings, as documents.
std::string Snapshot(Kriel& kriel);

// Each part of the model saves and reads back to the same text.
void CheckInstrumentParts(Kriel& kriel);

} // namespace brontel::fuzz
