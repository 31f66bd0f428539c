/*
 * Registers a component entry, opens one instance of it and gives tests typed access to the
 * adapter object behind that instance. UnitUnderTest registers and opens in its constructor and
 * undoes both in its destructor. Its access goes through the instance's storage, so it holds only
 * while the instance is open. ProbedUnit supplies the default entry and republishes base members,
 * so a test reads the live object's own state.
 */
#pragma once
// A unit opened through a component entry of the stand-in's Component
// Manager, closed at the end; and the adapter with its members in reach,
// opened through the adapter's own entry template.

#include "FakeInstrument.h"

#include "AudioUnitAdapter/AUEntries.h"

#include "AudioUnitStandIn.h"

#include <gtest/gtest.h>

namespace brontel::autest {

template <class TEntryBase>
class ProbedUnit : public CVST2AUPlugin<TEntryBase>
{
    using Base = CVST2AUPlugin<TEntryBase>;

public:
    using Base::Base;
    using Base::m_bypass;
    using Base::m_busNameCount;
    using Base::m_busNames;
    using Base::m_channelTable;
    using Base::m_editorView;
    using Base::m_inputChannelCount;
    using Base::m_inputChannels;
    using Base::m_offlineRender;
    using Base::m_outputChannelCount;
    using Base::m_outputChannels;
    using Base::m_parameterNameCount;
    using Base::m_parameterNames;
    using Base::m_pluginWrapper;
    using Base::m_sampleRate;
    using Base::m_scratchBuffer;
    using Base::m_scratchFrames;

    static ComponentResult Entry(ComponentParameters* params, void* storage)
    {
        // Names ProbedUnit rather than its base, so the object made matches the type Unit() casts
        // to.
        return VST2AUComponentEntry<ProbedUnit>(params, storage);
    }
};

using ProbedMusicDevice = ProbedUnit<CAuEntryPointMusicDeviceBase>;
using ProbedEffect = ProbedUnit<CAuEntryPointAUEffectBase>;
using ProbedMidiEffect = ProbedUnit<CAuEntryPointAUMIDIEffectBase>;

// The bundle's registration: the music device "aumu" "Brnt" "Orvd".
constexpr OSType kMusicDeviceType = 0x61756D75;
constexpr OSType kBrontelSubtype = 0x42726E74;
constexpr OSType kOrvandelManufacturer = 0x4F727664;

// One registered component and one instance of it.
template <class TUnit>
class UnitUnderTest
{
public:
    explicit UnitUnderTest(AudioUnitStandIn::ComponentEntryFunction entry = &TUnit::Entry)
    {
        // The music device type is registered whatever TUnit is, ProbedEffect included.
        ComponentDescription description = {kMusicDeviceType, kBrontelSubtype, kOrvandelManufacturer, 0, 0};
        m_component = AudioUnitStandIn::RegisterEntry(description, entry);
        // A failed open is only recorded; check OpenResult() before touching the unit.
        m_openResult = OpenAComponent(m_component, &m_instance);
    }
    ~UnitUnderTest()
    {
        Close();
        UnregisterComponent(m_component);
    }
    // A copy would close the same instance and unregister the same component a second time.
    UnitUnderTest(const UnitUnderTest&) = delete;
    UnitUnderTest& operator=(const UnitUnderTest&) = delete;

    void Close()
    {
        // Lets a test close early: the destructor's later call then finds null and does nothing.
        if (m_instance != nullptr)
            CloseComponent(m_instance);
        m_instance = nullptr;
    }
    ComponentResult OpenResult() const { return m_openResult; }
    ComponentInstance Instance() const { return m_instance; }
    // Needs an open instance. The cast is unchecked, so a custom entry must create a TUnit.
    TUnit& Unit() const { return *reinterpret_cast<TUnit*>(GetComponentInstanceStorage(m_instance)); }
    TUnit* operator->() const { return &Unit(); }

private:
    Component m_component = nullptr;
    ComponentInstance m_instance = nullptr;
    ComponentResult m_openResult = 0;
};

} // namespace brontel::autest
