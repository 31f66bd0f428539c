// The three component entries: each opens its own flavour under the
// component-open mutex and hands every other selector to its flavour's
// dispatch; the plug-in is made on the first request that needs it, not at
// open; a failed open answers its code, stores nothing and leaves the
// mutex unlocked.

#include "UnitUnderTest.h"

#include "FakeAUHost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <pthread.h>
#include <stdexcept>

namespace EntryTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::UnitUnderTest;

namespace {

// The kinds of exception a unit's construction can end with, one for each answer the entry has to
// give.
enum class Failure
{
    OutOfMemory,
    Code32,
    Code16,
    Other
};

// A unit whose construction throws once its bases are built.
template <Failure kFailure>
class FailingUnit : public CVST2AUPlugin<CAuEntryPointMusicDeviceBase>
{
public:
    // Each instantiation has its own copy, so the cases do not mix. It is -1 until the constructor
    // has run, then 1 if the mutex was held and 0 if it was free.
    static inline int s_mutexBusyInside = -1;

    explicit FailingUnit(ComponentInstance instance) : CVST2AUPlugin(instance)
    {
        // trylock answers EBUSY instead of waiting when the mutex is held. If it does get the
        // lock, the lock is given back at once, so the probe leaves the mutex as it found it.
        const int busy = pthread_mutex_trylock(&ComponentInitLocker::sComponentOpenMutex);
        if (busy == 0)
            pthread_mutex_unlock(&ComponentInitLocker::sComponentOpenMutex);
        s_mutexBusyInside = busy == EBUSY ? 1 : 0;
        switch (kFailure) {
        case Failure::OutOfMemory:
            throw std::bad_alloc();
        case Failure::Code32:
            throw static_cast<int32_t>(-12345);
        case Failure::Code16:
            // Handlers match by type without converting between integer widths, so the cast
            // decides that this is caught as a 16-bit code.
            throw static_cast<int16_t>(-7);
        case Failure::Other:
            throw std::runtime_error("no");
        }
    }
    static ComponentResult Entry(ComponentParameters* params, void* storage)
    {
        return VST2AUComponentEntry<FailingUnit>(params, storage);
    }
};

struct FailureCase
{
    const char* name;
    AudioUnitStandIn::ComponentEntryFunction entry;
    // A pointer, because the value is written only when the entry runs, after the table is built.
    const int* busyInside;
    ComponentResult expected;
};

struct FlavourCase
{
    const char* name;
    AudioUnitStandIn::ComponentEntryFunction entry;
    bool takesMidi;
    // Number of channel configurations the flavour reports; 0 means that the property request
    // itself must fail.
    UInt32 channelInfos;
};

// The flavour behind an open instance, told apart by what its dispatch does.
void ExpectFlavour(const FlavourCase& c)
{
    ComponentDescription description = {brontel::autest::kMusicDeviceType, brontel::autest::kBrontelSubtype,
                                        brontel::autest::kOrvandelManufacturer, 0, 0};
    Component component = AudioUnitStandIn::RegisterEntry(description, c.entry);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(noErr, OpenAComponent(component, &instance));
    EXPECT_NE(nullptr, GetComponentInstanceStorage(instance));
    // Opening makes no plug-in.
    EXPECT_TRUE(FakeInstrument::Made().empty());
    EXPECT_EQ(0x15000, GetComponentVersion(instance));

    // A note-on, sent before initialisation: only the flavours that take MIDI may answer noErr.
    const OSStatus midi = MusicDeviceMIDIEvent(instance, 0x90, 60, 100, 0);
    if (c.takesMidi)
        EXPECT_EQ(noErr, midi);
    else
        EXPECT_NE(noErr, midi);

    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus info = AudioUnitGetPropertyInfo(instance, kAudioUnitProperty_SupportedNumChannels,
                                                   kAudioUnitScope_Global, 0, &size, &writable);
    // Three entries of two 16-bit counts each make 12 bytes. With no entries the size is not
    // judged, only the failure below.
    EXPECT_EQ(c.channelInfos * sizeof(AUChannelInfo), c.channelInfos > 0 ? size : 0u);
    EXPECT_EQ(c.channelInfos > 0, info == noErr);
    // That request needed the plug-in.
    ASSERT_EQ(1u, FakeInstrument::Made().size());
    EXPECT_FALSE(FakeInstrument::Made()[0]->closed);

    // Close goes to the dispatch, which destroys the unit with its plug-in.
    EXPECT_EQ(noErr, CloseComponent(instance));
    // The list of made plug-ins owns the recording, so it can be read after the unit is destroyed.
    EXPECT_TRUE(FakeInstrument::Made()[0]->closed);
    UnregisterComponent(component);
}

class ComponentEntries : public AudioUnitHostTest
{
protected:
    void SetUp() override
    {
        AudioUnitHostTest::SetUp();
        FakeInstrument::Install();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the plug-in entry is taken out before the base fixture is
        // torn down.
        FakeInstrument::Uninstall();
        AudioUnitHostTest::TearDown();
    }
};

} // namespace

TEST_F(ComponentEntries, EachEntryOpensItsFlavourAndDispatchesTheRest)
{
    // The two traits together tell the flavours apart: only the effect refuses MIDI, and only the
    // music device reports no channel configurations.
    const FlavourCase cases[] = {
        {"music device", &CVST2AUPluginEntry, true, 0},
        {"effect", &CVST2AUPluginEntry_Effect, false, 3},
        {"MIDI-controlled effect", &CVST2AUPluginEntry_MusicEffect, true, 3},
    };
    for (const FlavourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list of made plug-ins, since the check after opening expects none.
        FakeInstrument::Install();
        ExpectFlavour(c);
    }
}

TEST_F(ComponentEntries, AFailedOpenAnswersItsCodeStoresNothingAndUnlocksTheMutex)
{
    // Thrown codes come back unchanged, whether 32 or 16 bits wide. bad_alloc becomes -108 and any
    // other exception -1.
    const FailureCase cases[] = {
        {"out of memory", &FailingUnit<Failure::OutOfMemory>::Entry,
         &FailingUnit<Failure::OutOfMemory>::s_mutexBusyInside, -108},
        {"a 32-bit code", &FailingUnit<Failure::Code32>::Entry, &FailingUnit<Failure::Code32>::s_mutexBusyInside,
         -12345},
        {"a 16-bit code", &FailingUnit<Failure::Code16>::Entry, &FailingUnit<Failure::Code16>::s_mutexBusyInside, -7},
        {"anything else", &FailingUnit<Failure::Other>::Entry, &FailingUnit<Failure::Other>::s_mutexBusyInside, -1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentDescription description = {brontel::autest::kMusicDeviceType, brontel::autest::kBrontelSubtype,
                                            brontel::autest::kOrvandelManufacturer, 0, 0};
        Component component = AudioUnitStandIn::RegisterEntry(description, c.entry);
        // Made and opened in two steps, so that the instance is still at hand after the failed
        // open and its storage can be read.
        ComponentInstance instance = AudioUnitStandIn::NewInstance(component);
        EXPECT_EQ(c.expected, AudioUnitStandIn::SendOpen(instance));
        EXPECT_EQ(nullptr, GetComponentInstanceStorage(instance));
        // Held while the unit was built, free afterwards.
        EXPECT_EQ(1, *c.busyInside);
        // An assertion rather than an expectation: if the lock was not obtained, the test must
        // stop before the unlock below, which is only valid for the holder.
        ASSERT_EQ(0, pthread_mutex_trylock(&ComponentInitLocker::sComponentOpenMutex));
        pthread_mutex_unlock(&ComponentInitLocker::sComponentOpenMutex);
        AudioUnitStandIn::DisposeInstance(instance);
        UnregisterComponent(component);
    }
}

TEST_F(ComponentEntries, TwoOpensOfOneComponentGiveTwoUnitsWithTwoPlugins)
{
    // Both units stay open together, so each must have its own wrapper and its own plug-in.
    UnitUnderTest<brontel::autest::ProbedMusicDevice> first;
    UnitUnderTest<brontel::autest::ProbedMusicDevice> second;
    ASSERT_EQ(noErr, first.OpenResult());
    ASSERT_EQ(noErr, second.OpenResult());
    EXPECT_NE(&first.Unit(), &second.Unit());
    first->LoadPluginIfNeeded();
    second->LoadPluginIfNeeded();
    ASSERT_EQ(2u, FakeInstrument::Made().size());
    EXPECT_NE(first->GetWrapper(), second->GetWrapper());
    EXPECT_NE(first->GetWrapper()->Plugin(), second->GetWrapper()->Plugin());
}

} // namespace EntryTests_
