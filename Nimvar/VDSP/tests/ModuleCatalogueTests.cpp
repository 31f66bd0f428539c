/*
 * Checks the module catalogue against the classes it names, and the shared objects that live
 * between library start and stop. The catalogue tests walk the types from 1 upward, look entries
 * up by number and by class name, build each module and compare its ports with the entry. The
 * library tests follow the start count: a repeated start makes nothing new, and the objects go
 * only with the stop that matches the first start. The last test takes that count down to zero
 * itself and then raises it again, because other tests in the process rely on a running library.
 */
#include "ModuleTestSupport.h"

#include "VDSP/Filter/VFilterEQ2.h"
#include "VDSP/VDSPConverters.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace ModuleCatalogueTests_ {

using namespace VDSP;

namespace {

class ModuleCatalogue : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

TEST_F(ModuleCatalogue, TwentyEightTypesInOrder)
{
    // The position in this list is the type number less one, so a new, removed or moved entry
    // shows up as a mismatch from that point on.
    const char* const kShort[] = {"Gain", "Width", "Para EQ", "DJ EQ", "Vari-EQ", "Chan Comp", "Bus Comp",
                                  "Gate", "Env Shape", "Delay", "Flanger", "Chorus", "Phaser", "Distortion",
                                  "Bit Crush", "Ring Mod", "Freq Shift", "Filter", "Mod Filter", "Comb", "303",
                                  "Hoover", "Grandad", "Fatty", "Genius", "Japan", "Freeze", "Tin Can"};
    const ModuleCatalogueEntry* entries = GetModuleCatalogue();
    std::set<std::string> classes;
    for (int i = 0; i < kModuleCatalogueCount; ++i) {
        const ModuleCatalogueEntry& e = entries[i];
        SCOPED_TRACE(e.m_className);
        EXPECT_EQ(i + 1, e.m_type);
        EXPECT_STREQ(kShort[i], e.m_shortName);
        // Compares addresses: the lookup must return the entry in the table itself and not a copy
        // of it.
        EXPECT_EQ(&e, FindModuleByType(i + 1));
        // "Maker/Folder/A-Name" with one of the six folders.
        const std::string descriptor = e.m_descriptor;
        EXPECT_EQ(0u, descriptor.find("Orvandel/"));
        // The maker prefix is nine characters long with its slash, so the folder starts at index
        // 9. For the folder FX the next slash is at 11, and 11 - 9 = 2 characters are taken.
        const std::string folder = descriptor.substr(9, descriptor.find('/', 9) - 9);
        EXPECT_TRUE(folder == "Mixer" || folder == "Filter" || folder == "FX" || folder == "FXAnalog" ||
                    folder == "Shaper" || folder == "Delay")
            << folder;
        EXPECT_NE(std::string::npos, descriptor.find("/A-"));
        classes.insert(e.m_className);
    }
    // Types 3 and 4 share their class: 27 classes.
    EXPECT_EQ(27u, classes.size());
    EXPECT_STREQ(entries[2].m_className, entries[3].m_className);
    // 0 and 29 lie just outside the valid range of 1 to 28.
    EXPECT_EQ(nullptr, FindModuleByType(0));
    EXPECT_EQ(nullptr, FindModuleByType(29));
    EXPECT_EQ(&entries[20], FindModuleByClassName("VFilterTB303"));
    // Types 3 and 4 have the same class name, and the lookup by name returns the first of them.
    // Only the type number can reach the second.
    EXPECT_EQ(&entries[2], FindModuleByClassName("VEQSSLESeriesS"));
    EXPECT_EQ(nullptr, FindModuleByClassName("VNoSuchModule"));
    EXPECT_EQ(nullptr, FindModuleByClassName(nullptr));
}

// Every module the library has matches its catalogue entry.
TEST_F(ModuleCatalogue, BuiltModulesMatchTheirEntries)
{
    int built = 0;
    for (int type = 1; type <= kModuleCatalogueCount; ++type) {
        const ModuleCatalogueEntry* e = FindModuleByType(type);
        VClass* pClass = ModuleClass(e);
        VDSPNode* node = NewModuleForType(type);
        // A type without a class must give no node either. The loop goes on so that the other
        // modules are still checked, but the count after it then falls short and fails.
        if (pClass == nullptr) {
            EXPECT_EQ(nullptr, node);
            continue;
        }
        ++built;
        SCOPED_TRACE(e->m_className);
        ASSERT_NE(nullptr, node);
        EXPECT_STREQ(e->m_className, pClass->Name());
        EXPECT_EQ(VDSPNode::TheClass(), pClass->Parent());
        EXPECT_EQ(1, pClass->Version());
        EXPECT_EQ(pClass, node->Class());
        // The caller receives the only reference, given up by the Release at the end of the loop.
        // Voices are not there yet at this point; the node has not been given any song info.
        EXPECT_EQ(1u, node->RetainCount());
        EXPECT_EQ(0, node->GetVoiceCount());
        EXPECT_STREQ(e->m_descriptor, node->GetDescriptorString());
        EXPECT_EQ(e->m_controlIns, node->GetControlInCount());
        EXPECT_EQ(e->m_audioIns, node->GetAudioInCount());
        EXPECT_EQ(e->m_audioOuts, node->GetAudioOutCount());
        EXPECT_EQ(e->m_controlOuts, node->GetControlOutCount());
        // Every port numbered in its kind, every control input in its range.
        for (int i = 0; i < node->GetControlInCount(); ++i) {
            VDSPPortControlIn* port = node->GetControlIn(i);
            // A port's ID joins its kind with its index inside that kind, so the numbering must
            // follow the order in which GetControlIn returns the ports.
            EXPECT_EQ(VDSPPortID(kPortControlIn, i), port->GetPortID());
            EXPECT_EQ(node, port->GetParent());
            EXPECT_GE(port->GetValue01(), 0.0f);
            EXPECT_LE(port->GetValue01(), 1.0f);
            EXPECT_NE(nullptr, port->GetConvert());
        }
        node->SetDisplayNameFromDescriptorString();
        const std::string descriptor = e->m_descriptor;
        // The display name is what follows the last slash: a descriptor ending in "Mixer/A-Amp"
        // gives "A-Amp".
        EXPECT_EQ(descriptor.substr(descriptor.rfind('/') + 1), node->GetDisplayName().Buffer());
        // The class factory alone makes the same module.
        VObject* made = pClass->NewInstance();
        ASSERT_NE(nullptr, made);
        // NewInstance returns a plain VObject, and the static_cast checks nothing by itself. It
        // relies on the class being derived from VDSPNode, which the parent comparison above
        // establishes.
        EXPECT_EQ(e->m_controlIns, static_cast<VDSPNode*>(made)->GetControlInCount());
        made->Release();
        node->Release();
    }
    EXPECT_EQ(kModuleCatalogueCount, built);
}

TEST_F(ModuleCatalogue, LibraryStartMakesTheSharedObjectsOnce)
{
    EXPECT_TRUE(IsLibraryInitialized());
    // Kept so that the second start further down can be shown to leave the same object in place.
    const VConvertFloat* shared = VDSPPortArray::sc_double;
    const VDSPPortConvert* all[] = {
        VDSPPortArray::sc_double, VDSPPortArray::sc_double_log, VDSPPortArray::sc_int, VDSPPortArray::sc_cube,
        VDSPPortArray::sc_amp, VDSPPortArray::sc_amp_log, VDSPPortArray::sc_midikey, VDSPPortArray::sc_pitch,
        VDSPPortArray::sc_pitch_relative, VDSPPortArray::sc_pitch_relative_integer, VDSPPortArray::sc_pitch_cube,
        VDSPPortArray::sc_resistance, VDSPPortArray::sc_resistance_log, VDSPPortArray::sc_switch,
        VDSPPortArray::sc_decibel, VDSPPortArray::sc_frequency, VDSPPortArray::sc_frequency_tune,
        VDSPPortArray::sc_frequency_log, VDSPPortArray::sc_frequency_pitch, VDSPPortArray::sc_time,
        VDSPPortArray::sc_time_log, VDSPPortArray::sc_time_log_fine, VDSPPortArray::sc_time_cube,
        VDSPPortArray::sc_bpm, VDSPPortArray::sc_bpm_cube, VDSPPortArray::sc_percentage, VDSPPortArray::sc_mix,
        VDSPPortArray::sc_pan, VDSPPortArray::sc_angle, VDSPPortArray::sc_time_beat,
        VDSPPortArray::sc_time_beat_cube, VDSPPortArray::sc_frequency_beat, VDSPPortArray::sc_frequency_beat_cube,
    };
    const char* const kClasses[] = {
        "VConvertFloat", "VConvertDoubleLog", "VConvertInt", "VConvertCube", "VConvertAmp", "VConvertAmpLog",
        "VConvertMidiKey", "VConvertPitch", "VConvertPitchRelative", "VConvertPitchRelativeInteger",
        "VConvertPitchCube", "VConvertResistance", "VConvertResistanceLog", "VConvertSwitch", "VConvertDecibel",
        "VConvertFrequency", "VConvertFrequencyTune", "VConvertFrequencyLog", "VConvertFrequencyPitch",
        "VConvertTime", "VConvertTimeLog", "VConvertTimeLogFine", "VConvertTimeCube", "VConvertBPM",
        "VConvertBPMCube", "VConvertPercentage", "VConvertMix", "VConvertPan", "VConvertAngle", "VConvertTimeBeat",
        "VConvertTimeBeatCube", "VConvertFrequencyBeat", "VConvertFrequencyBeatCube",
    };
    static_assert(sizeof all / sizeof all[0] == 33, "33 shared converters");
    // Non-null pointers with the right class names could still repeat an object; the set shows
    // that each slot has its own.
    std::set<const VDSPPortConvert*> distinct;
    for (size_t i = 0; i < 33; ++i) {
        ASSERT_NE(nullptr, all[i]) << kClasses[i];
        EXPECT_STREQ(kClasses[i], all[i]->ClassName());
        distinct.insert(all[i]);
    }
    EXPECT_EQ(33u, distinct.size());
    // The control inputs' default converter is an instance of its own.
    ASSERT_NE(nullptr, VDSPPortControlIn::sc_double);
    // Both sides are compared as pointers to the common converter base.
    EXPECT_NE(static_cast<const VDSPPortConvert*>(shared), VDSPPortControlIn::sc_double);
    ASSERT_NE(nullptr, VDSPPortControlInProxy::s_null_port);
    ASSERT_NE(nullptr, VDSPNodeAdaptor::ms_node_list);
    // Documents find the port classes by name.
    for (const char* name : {"VDSPPortControlIn", "VDSPPortControlInProxy", "VDSPPortAudioIn", "VDSPPortAudioOut",
                             "VDSPPortControlOut", "VDSPPortArray", "VDSPNode", "VDSPNodeAdaptor", "VAmpM"})
        EXPECT_NE(nullptr, VClass::ClassForClassName(name)) << name;

    const int listed = GetConvertorList()->Count();
    // The list length is taken before the second start, since converters registered twice would
    // make it grow. That start has no matching stop here; it stays in the process's count and is
    // taken down by the loop in the start-up test.
    InitializeLibrary();
    EXPECT_EQ(shared, VDSPPortArray::sc_double);
    EXPECT_EQ(listed, GetConvertorList()->Count());
}

TEST(LibraryStartUp, TheLastShutDownReleasesWhatTheStartMadeAndTheNextStartMakesItAgain)
{
    // This test has no fixture to start the library. With its own start the loop below runs at
    // least once, even when no other test has run before.
    InitializeLibrary();
    // Every start of this process so far, matched here.
    int starts = 0;
    while (IsLibraryInitialized()) {
        UninitializeLibrary();
        // The count includes this test's own start. With three earlier starts it reaches 4; one
        // start is left standing below and the final loop adds two, which makes three again.
        ++starts;
    }
    EXPECT_EQ(nullptr, VDSPPortArray::sc_double);
    EXPECT_EQ(nullptr, VDSPPortControlIn::sc_double);
    EXPECT_EQ(nullptr, VDSPPortControlInProxy::s_null_port);
    EXPECT_EQ(nullptr, VDSPNodeAdaptor::ms_node_list);
    EXPECT_EQ(nullptr, VFilterEQ2::ConvertMode::s_ConvertMode);
    // The stop must also empty the convertor list, or it would keep pointers to converters that
    // have been released.
    EXPECT_EQ(0, GetConvertorList()->Count());
    UninitializeLibrary();
    EXPECT_FALSE(IsLibraryInitialized()) << "a stop beyond the last start does nothing";

    // Counted: the second start only counts, and its stop keeps everything.
    InitializeLibrary();
    InitializeLibrary();
    UninitializeLibrary();
    // Two starts less one stop leave one, so the shared objects must still be there.
    ASSERT_TRUE(IsLibraryInitialized());
    ASSERT_NE(nullptr, VDSPPortArray::sc_double);
    ASSERT_NE(nullptr, VDSPPortControlInProxy::s_null_port);
    // The pointer is fetched anew after the restart, because the full stop cleared the earlier
    // instance. Get must agree with the static member and with the list, so that there is one
    // instance and not two.
    VFilterEQ2::ConvertMode* modes = VFilterEQ2::ConvertMode::Get();
    ASSERT_NE(nullptr, modes);
    EXPECT_EQ(modes, VFilterEQ2::ConvertMode::s_ConvertMode);
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(modes));
    EXPECT_TRUE(GetConvertorList()->IsPtrInArray(VConvertTimeLog::Get()));
    EXPECT_EQ(9, modes->EnumCount());
    // A module made now uses the new converters.
    VObject* eq = VFilterEQ2::TheClass()->NewInstance();
    ASSERT_NE(nullptr, eq);
    eq->Release();

    // Back to as many starts as before this test.
    for (int i = 2; i < starts; ++i)
        InitializeLibrary();
}

} // namespace

} // namespace ModuleCatalogueTests_
