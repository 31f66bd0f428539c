/*
 * Copies six process-wide statics of the plug-in base class when constructed and writes them back
 * when destroyed, so a test can change them through AU_SetPluginInformation without affecting
 * later tests. The scope has to be constructed before Untouched is called, because Untouched
 * overwrites the statics and a scope made afterwards would save the reset values.
 */
#pragma once
// Keeps the process-wide bus description of a test to that test: saved on
// construction, put back on destruction.

#include "AudioUnitAdapter/VST2AUPluginBase.h"

namespace brontel::autest {

class BusDescriptionScope
{
public:
    BusDescriptionScope()
        : m_inputs(CVST2AUPluginBase::s_numInputs), m_outputs(CVST2AUPluginBase::s_numOutputs),
          m_inputConfig(CVST2AUPluginBase::s_inputConfig), m_outputConfig(CVST2AUPluginBase::s_outputConfig),
          m_inputBuses(CVST2AUPluginBase::s_numInputBuses), m_outputBuses(CVST2AUPluginBase::s_numOutputBuses)
    {
    }
    ~BusDescriptionScope()
    {
        CVST2AUPluginBase::s_numInputs = m_inputs;
        CVST2AUPluginBase::s_numOutputs = m_outputs;
        CVST2AUPluginBase::s_inputConfig = m_inputConfig;
        CVST2AUPluginBase::s_outputConfig = m_outputConfig;
        CVST2AUPluginBase::s_numInputBuses = m_inputBuses;
        CVST2AUPluginBase::s_numOutputBuses = m_outputBuses;
    }
    // A copy would write the saved values back a second time when it is destroyed.
    BusDescriptionScope(const BusDescriptionScope&) = delete;
    BusDescriptionScope& operator=(const BusDescriptionScope&) = delete;

    // The description before any AU_SetPluginInformation.
    static void Untouched()
    {
        CVST2AUPluginBase::s_numInputs = 2;
        CVST2AUPluginBase::s_numOutputs = 2;
        CVST2AUPluginBase::s_inputConfig = nullptr;
        CVST2AUPluginBase::s_outputConfig = nullptr;
        CVST2AUPluginBase::s_numInputBuses = 1;
        CVST2AUPluginBase::s_numOutputBuses = 1;
    }

private:
    int32_t m_inputs;
    int32_t m_outputs;
    // Only the pointers are saved; the scope does not own the layout arrays.
    const int32_t* m_inputConfig;
    const int32_t* m_outputConfig;
    int32_t m_inputBuses;
    int32_t m_outputBuses;
};

} // namespace brontel::autest
