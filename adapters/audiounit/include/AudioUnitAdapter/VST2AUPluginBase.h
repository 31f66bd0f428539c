#pragma once
// The Audio Unit's bus description, shared by every instance of the process:
// written once at library load by AU_SetPluginInformation, before any
// instance exists, and only read afterwards.

#include <cstdint>

class CVST2AUPluginBase
{
public:
    // Plug-in channel counts and the input layout: kept, read nowhere.
    static int32_t s_numInputs;
    static int32_t s_numOutputs;
    static const int32_t* s_inputConfig;
    // Zero-terminated channel counts, one per output bus; owned by the
    // product description, which lives for the whole process.
    static const int32_t* s_outputConfig;
    static int32_t s_numInputBuses;
    static int32_t s_numOutputBuses;

    // The output layout's entry for a bus; 0 without a layout and for a bus
    // at or past its end.
    static int32_t OutputLayoutEntry(int32_t bus);
};

// The names and the identifier are accepted and not stored. A layout's
// entries before its first 0 give the bus count; a layout that is absent or
// begins with 0 keeps the count.
void AU_SetPluginInformation(const char* manufacturerName, const char* moduleName, int32_t uniqueID,
                             int32_t numInputs, int32_t numOutputs, const int32_t* inputConfig,
                             const int32_t* outputConfig);
