#pragma once
// The saved-state dictionary's seven keys: "version" 0x3000, "data" (the
// plug-in's chunk), "name" (its program name), "unique_id" (its identifier
// as 8 bytes, least significant first), and the component's "type",
// "subtype" and "manufacturer" codes.

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <string>

namespace VST2AUPluginDetail {

constexpr SInt32 kSavedStateVersion = 0x3000;

struct SavedState
{
    const UInt8* chunk = nullptr;
    uint32_t chunkSize = 0;
    std::string programName;
    uint32_t uniqueID = 0;
    uint32_t type = 0;
    uint32_t subtype = 0;
    uint32_t manufacturer = 0;
};

// A new dictionary for the caller, or null when a value could not be made.
CFDictionaryRef NewSavedStateDictionary(const SavedState& state);
// The chunk of a dictionary of this version whose "data" holds more than
// one byte; false for anything else. The bytes are the dictionary's.
bool SavedChunk(CFPropertyListRef state, const UInt8*& bytes, uint32_t& length);

} // namespace VST2AUPluginDetail
