/*
 * Holds the channel description shared by the units of this library, with defaults for when none
 * is set. The layouts are zero-ended lists of channels per bus, kept as pointers, so the arrays
 * must stay alive as long as units use them.
 */
#include "AudioUnitAdapter/VST2AUPluginBase.h"

int32_t CVST2AUPluginBase::s_numInputs = 2;
int32_t CVST2AUPluginBase::s_numOutputs = 2;
const int32_t* CVST2AUPluginBase::s_inputConfig = nullptr;
const int32_t* CVST2AUPluginBase::s_outputConfig = nullptr;
int32_t CVST2AUPluginBase::s_numInputBuses = 1;
int32_t CVST2AUPluginBase::s_numOutputBuses = 1;

namespace {

// A layout of 2, 2, 1, 0 has three buses; a null one has none.
int32_t BusCount(const int32_t* layout)
{
    int32_t count = 0;
    if (layout != nullptr)
        while (layout[count] != 0)
            ++count;
    return count;
}

} // namespace

int32_t CVST2AUPluginBase::OutputLayoutEntry(int32_t bus)
{
    if (s_outputConfig == nullptr || bus < 0)
        return 0;
    // Looks for the end mark before the requested bus, so nothing behind it is read: with 2, 1, 0,
    // bus 3 stops at index 2 and gives 0.
    for (int32_t b = 0; b < bus; ++b)
        if (s_outputConfig[b] == 0)
            return 0;
    return s_outputConfig[bus];
}

void AU_SetPluginInformation(const char*, const char*, int32_t, int32_t numInputs, int32_t numOutputs,
                             const int32_t* inputConfig, const int32_t* outputConfig)
{
    CVST2AUPluginBase::s_numInputs = numInputs;
    CVST2AUPluginBase::s_numOutputs = numOutputs;
    CVST2AUPluginBase::s_inputConfig = inputConfig;
    CVST2AUPluginBase::s_outputConfig = outputConfig;
    // An empty or null layout leaves the bus count as it was.
    if (const int32_t inputBuses = BusCount(inputConfig); inputBuses > 0)
        CVST2AUPluginBase::s_numInputBuses = inputBuses;
    if (const int32_t outputBuses = BusCount(outputConfig); outputBuses > 0)
        CVST2AUPluginBase::s_numOutputBuses = outputBuses;
}
