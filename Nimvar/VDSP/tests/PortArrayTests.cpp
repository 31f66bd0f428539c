/*
 * Checks how an array of ports numbers, finds, releases and copies what it holds. The fixture
 * starts the library once and gives each test an array with ports of four kinds. The tests then
 * look ports up by identifier and name, clear the array, assign it to another and turn pending
 * texts into values. Ports are reference counted, and the array takes over the reference that new
 * hands out, so the fixture releases nothing itself.
 */
#include "ModuleTestSupport.h"

#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <string>

namespace PortArrayTests_ {

using namespace VDSP;

namespace {

class PortArrays : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    // Four control inputs, six audio inputs, one control output, two audio
    // outputs; "Shared" names both a control input and an audio output.
    void SetUp() override
    {
        const char* controls[] = {"A", "B", "C", "Shared"};
        for (int i = 0; i < 4; ++i)
            m_array.AddPort(i, new VDSPPortControlIn(controls[i], 0.5f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
        for (int i = 0; i < 6; ++i)
            m_array.AddPort(i, new VDSPPortAudioIn(("In" + std::to_string(i)).c_str()), true);
        // Indices start afresh for each kind, so "Meter", "Out", "A" and "In0" all sit at index 0
        // without replacing one another.
        m_array.AddPort(0, new VDSPPortControlOut("Meter"), true);
        m_array.AddPort(0, new VDSPPortAudioOut("Out"), true);
        m_array.AddPort(1, new VDSPPortAudioOut("Shared"), true);
    }

    // Works from an identifier instead of a port pointer, so a test can ask for indices and kinds
    // that have no port. The std::string copies the characters before the temporary holding them
    // is gone.
    static std::string Name(const VDSPPortArray& array, int type, int index)
    {
        return array.GetNameFromPortID(VDSPPortID(type, index)).Buffer();
    }

    VDSPPortArray m_array;
};

TEST_F(PortArrays, PortsAreNumberedPerKindAndFoundByName)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(VDSPPortID(kPortControlIn, i), m_array.GetControlIn(i)->GetPortID());
        EXPECT_EQ(&m_array, m_array.GetControlIn(i)->GetParent());
    }
    EXPECT_EQ("C", Name(m_array, kPortControlIn, 2));
    // Index 5 exists among the six audio inputs but not among the four control inputs asked below,
    // so the bound has to be checked per kind.
    EXPECT_EQ("In5", Name(m_array, kPortAudioIn, 5));
    EXPECT_EQ("Meter", Name(m_array, kPortControlOut, 0));
    EXPECT_EQ("Shared", Name(m_array, kPortAudioOut, 1));
    // An index beyond its kind, a negative index or an unknown kind names no port.
    EXPECT_EQ("", Name(m_array, kPortControlIn, 5));
    EXPECT_EQ("", Name(m_array, kPortControlIn, -1));
    EXPECT_EQ("", Name(m_array, kPortEventIn, 0));
    EXPECT_EQ("", Name(m_array, kPortNone, 0));

    EXPECT_EQ(VDSPPortID(kPortAudioOut, 0), m_array.GetPortIDFromName("Out"));
    EXPECT_EQ(VDSPPortID(kPortControlOut, 0), m_array.GetPortIDFromName("Meter"));
    EXPECT_EQ(VDSPPortID(kPortAudioIn, 3), m_array.GetPortIDFromName("In3"));
    EXPECT_EQ(VDSPPortID(kPortControlIn, 1), m_array.GetInPortIDFromName("B"));
    // Outputs are looked up first.
    EXPECT_EQ(VDSPPortID(kPortAudioOut, 1), m_array.GetPortIDFromName("Shared"));
    // The input-only search skips the audio output of the same name and reaches control input 3.
    EXPECT_EQ(VDSPPortID(kPortControlIn, 3), m_array.GetInPortIDFromName("Shared"));
    // Exact, case-sensitive names.
    EXPECT_EQ(VDSPPortID(), m_array.GetPortIDFromName("b"));
    EXPECT_EQ(VDSPPortID(), m_array.GetPortIDFromName(nullptr));
    // "A" is a control input, so the output-only search misses and returns the default identifier.
    EXPECT_EQ(VDSPPortID(), m_array.GetOutPortIDFromName("A"));
}

TEST_F(PortArrays, ClearingReleasesEachPortOnce)
{
    VDSPPortControlIn* kept = m_array.GetControlIn(1);
    // The extra reference keeps the port alive after the array lets go, so its count can still be
    // read.
    kept->Retain();
    EXPECT_EQ(2u, kept->RetainCount());
    m_array.ClearPorts();
    EXPECT_EQ(0, m_array.GetControlInCount());
    EXPECT_EQ(0, m_array.GetAudioOutCount());
    // From 2 to 1 means exactly one release; a second one would have destroyed the port.
    EXPECT_EQ(1u, kept->RetainCount());
    // Clearing leaves the parent pointer as it was, so it still names the array the port came
    // from.
    EXPECT_EQ(&m_array, kept->GetParent());
    kept->Release();
}

TEST_F(PortArrays, AssignmentMakesIndependentCopies)
{
    VDSPPortArray copy;
    // A new array is poly, so the flag is switched off first to show that assignment carries it
    // over.
    m_array.SetPoly(false);
    copy = m_array;
    EXPECT_FALSE(copy.IsPoly());
    ASSERT_EQ(4, copy.GetControlInCount());
    ASSERT_EQ(6, copy.GetAudioInCount());
    ASSERT_EQ(2, copy.GetAudioOutCount());
    EXPECT_NE(m_array.GetControlIn(0), copy.GetControlIn(0));
    EXPECT_EQ(&copy, copy.GetControlIn(0)->GetParent());
    EXPECT_EQ(&copy, copy.GetAudioOut(1)->GetParent());
    EXPECT_EQ(VDSPPortID(kPortControlIn, 2), copy.GetControlIn(2)->GetPortID());
    copy.GetControlIn(0)->SetValue(0.9f);
    EXPECT_FLOAT_EQ(0.5f, m_array.GetControlIn(0)->GetValue());
    // Self-assignment must not empty the array before its ports have been copied.
    copy = copy;
    EXPECT_EQ(4, copy.GetControlInCount());
}

TEST_F(PortArrays, PendingTextsBecomeValuesThroughEachPortsConverter)
{
    VDSPPortArray array;
    array.AddPort(0, new VDSPPortControlIn("Amp", "0 dB", "-oo dB", "36 dB", VDSPPortArray::sc_amp_log), true);
    array.AddPort(1, new VDSPPortControlIn("Mix", 0.5f, 0.0f, 1.0f, VDSPPortArray::sc_percentage), true);
    VDSPPortControlIn* amp = array.GetControlIn(0);
    VDSPPortControlIn* mix = array.GetControlIn(1);
    // These calls only store text; the values change when UpdateValuesFromStrings runs.
    amp->SetValStr("-6 dB");
    amp->SetMaxStr("12 dB");
    mix->SetValStr("150%");
    array.UpdateValuesFromStrings();
    EXPECT_NEAR(-0.9502f, amp->GetValue(), 1e-3f);
    EXPECT_FLOAT_EQ(amp->ConvertFromText("12 dB"), amp->GetMax());
    // Applied texts are dropped, leaving nothing pending.
    EXPECT_EQ(nullptr, amp->GetValStr());
    EXPECT_EQ(nullptr, amp->GetMaxStr());
    // A value beyond the range widens it.
    EXPECT_FLOAT_EQ(1.5f, mix->GetValue());
    EXPECT_FLOAT_EQ(1.5f, mix->GetMax());
}

} // namespace

} // namespace PortArrayTests_
