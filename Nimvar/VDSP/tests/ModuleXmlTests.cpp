/*
 * Writes modules to XML text held in memory, reads such text back into freshly made modules, and
 * compares the results. Both directions go through VXMLFile, which gets its reader and writer from
 * a factory that the fixture installs around each test. Reading takes two steps: the text first
 * lands on the ports, and UpdateValuesFromStrings then turns texts with units into values, so the
 * tests make that call before they compare numbers.
 */
#include "ModuleTestSupport.h"

#include "../../VFoundation/tests/LogTestSupport.h"
#include "VDSP/Mixer/VAmpM.h"
#include "VDSP/Mixer/VStereoMixer.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <string>

namespace ModuleXmlTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

// The log fixture underneath supplies StartCapture and StopCapture, with which a test can check
// what the reader traces about elements it skips.
class ModuleXml : public logtest::LogFixture
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    void SetUp() override
    {
        // The base comes up first and goes down last, so the factory is installed and cleared
        // while the log fixture is active.
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
    }
    void TearDown() override
    {
        VXMLFile::ClearIXMLFileIOFactory();
        logtest::LogFixture::TearDown();
    }

    // The name becomes the element's name attribute, as in "slot1" of the golden document. Failed
    // steps are recorded as test failures, yet the text is still returned for the caller to
    // compare.
    static std::string Write(VObject& object, const char* name = nullptr)
    {
        VString target;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(target, "root"));
        EXPECT_TRUE(file.WriteObject(name, object));
        EXPECT_TRUE(file.CloseFile());
        return target.Buffer();
    }

    // Fills an existing object in place, so the caller makes the module first. False means that
    // either the document or the object inside it could not be read.
    static bool Read(const std::string& document, VObject& object, const char* name = nullptr)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        return file.ReadObject(name, object);
    }

    // A module document with the given control-input elements.
    static std::string AmpDocument(const std::string& controls)
    {
        // The poly and display_name values differ from a new amplifier's "true" and "VAmpM", so a
        // test can tell that they were really read.
        return "<root>\n"
               "    <VAmpM poly=\"false\" display_name=\"Loud\">\n"
               "        <VObjectArray name=\"control_in\" count=\"1\">\n" +
               controls +
               "        </VObjectArray>\n"
               "    </VAmpM>\n"
               "</root>\n";
    }
};

// The document writer's compact form, one element per line here.
const char* const kAmpGolden =
    "<root>"
    "<VAmpM name=\"slot1\" poly=\"true\" display_name=\"VAmpM\" display_identifier=\"\" ID=\"0\">"
    "<VObjectArray name=\"control_in\" count=\"1\">"
    "<VDSPPortControlIn name=\"Amp\" convert=\"VConvertAmpLog\" umin=\"-oo dB\" umax=\"36.0 dB\" uval=\"0.0 dB\" />"
    "</VObjectArray>"
    "<VObjectArray name=\"audio_in\" count=\"1\">"
    "<VDSPPortAudioIn name=\"In\" />"
    "</VObjectArray>"
    "<VObjectArray name=\"event_in\" count=\"0\" />"
    "<VObjectArray name=\"control_out\" count=\"0\" />"
    "<VObjectArray name=\"audio_out\" count=\"1\">"
    "<VDSPPortAudioOut name=\"Out\" />"
    "</VObjectArray>"
    "<VObjectArray name=\"event_out\" count=\"0\" />"
    "</VAmpM>"
    "</root>";

TEST_F(ModuleXml, AmplifierWritesTheGoldenDocument)
{
    VAmpM* amp = VAmpM::New();
    // The right side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(kAmpGolden, Write(*amp, "slot1"));
    amp->Release();
}

TEST_F(ModuleXml, MixerRoundTripsValuesRangesAndIdentity)
{
    VStereoMixer* source = VStereoMixer::New();
    VDSPPortControlIn* amp = source->GetControlIn(0);
    // The port stores the converter's own scale, not decibels: -6 dB is held as about -0.9502.
    amp->SetValue(amp->ConvertFromText("-6 dB"));
    source->GetControlIn(1)->SetValue(0.25f);
    // A changed maximum shows that the range travels with the value and is not simply the default
    // of the copy.
    source->GetControlIn(1)->SetMax(2.0f);
    source->SetDisplayName(VString("Wide & loud"));
    source->SetDisplayIdentifier(VString("fx-2"));
    source->SetNodeID(9);
    const std::string document = Write(*source);
    // These look at the raw text: the ampersand has to be escaped, and the value typed as "-6 dB"
    // comes out in the converter's format, "-6.0 dB".
    EXPECT_NE(std::string::npos, document.find("display_name=\"Wide &amp; loud\""));
    EXPECT_NE(std::string::npos, document.find("ID=\"9\""));
    EXPECT_NE(std::string::npos, document.find("uval=\"-6.0 dB\""));

    VStereoMixer* copy = VStereoMixer::New();
    ASSERT_TRUE(Read(document, *copy));
    // Unit texts wait for the module's own converters.
    EXPECT_STREQ("-6.0 dB", copy->GetControlIn(0)->GetValStr());
    // Converts the pending texts and drops them, which is why GetValStr gives null in the loop
    // below.
    copy->UpdateValuesFromStrings();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const VDSPPortControlIn* a = source->GetControlIn(i);
        const VDSPPortControlIn* b = copy->GetControlIn(i);
        EXPECT_STREQ(a->Name(), b->Name());
        // The values went through text with few decimals, so they agree within a tolerance and not
        // bit for bit.
        EXPECT_NEAR(a->GetValue(), b->GetValue(), 2e-3f);
        EXPECT_NEAR(a->GetMin(), b->GetMin(), 2e-3f);
        EXPECT_NEAR(a->GetMax(), b->GetMax(), 2e-3f);
        EXPECT_EQ(a->GetConvert(), b->GetConvert());
        EXPECT_EQ(nullptr, b->GetValStr());
    }
    EXPECT_STREQ("Wide & loud", copy->GetDisplayName().Buffer());
    EXPECT_STREQ("fx-2", copy->GetDisplayIdentifier().Buffer());
    // The identifier is written, not read.
    EXPECT_EQ(0, copy->GetNodeID());
    // Written again, the document is the same.
    copy->SetNodeID(9);
    // Without the ID set by hand the copy would write 0 instead of 9. Equality also shows that a
    // second pass through the rounded texts does not shift the values.
    EXPECT_EQ(document, Write(*copy));
    copy->Release();
    source->Release();
}

TEST_F(ModuleXml, MissingAttributesAndPlainNumbers)
{
    // One control-input element and the value and range the port must have after reading it.
    struct Case
    {
        const char* what;
        const char* element;
        float value;
        float minValue;
        float maxValue;
    };
    // The attributes val, min and max carry plain numbers, whereas uval, umin and umax in the
    // golden document carry texts with units.
    const Case cases[] = {
        // A port without range attributes takes the reading port's default range 0..1.
        {"no range", "<VDSPPortControlIn name=\"Amp\" val=\"0.5\" />", 0.5f, 0.0f, 1.0f},
        {"numbers", "<VDSPPortControlIn name=\"Amp\" min=\"-2\" max=\"4\" val=\"3\" />", 3.0f, -2.0f, 4.0f},
        // An enumeration value is accepted and leaves the default value.
        {"enum value", "<VDSPPortControlIn name=\"Amp\" min=\"-2\" max=\"4\" enum_val=\"x\" val=\"3\" />", 0.0f,
         -2.0f, 4.0f},
        // Non-finite numbers never reach the port.
        {"not numbers", "<VDSPPortControlIn name=\"Amp\" min=\"nan\" max=\"inf\" val=\"nan\" />", 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new module for each case, so no range or value carries over from the one before.
        VAmpM* amp = VAmpM::New();
        ASSERT_TRUE(Read(AmpDocument(std::string("            ") + c.element + "\n"), *amp));
        amp->UpdateValuesFromStrings();
        const VDSPPortControlIn* port = amp->GetControlIn(0);
        EXPECT_FLOAT_EQ(c.value, port->GetValue());
        EXPECT_FLOAT_EQ(c.minValue, port->GetMin());
        EXPECT_FLOAT_EQ(c.maxValue, port->GetMax());
        EXPECT_FALSE(amp->IsPoly());
        EXPECT_STREQ("Loud", amp->GetDisplayName().Buffer());
        // The module keeps its own ports and converter.
        EXPECT_EQ(VDSPPortArray::sc_amp_log, port->GetConvert());
        // The document has no audio_in array, and the audio input made by New is still there.
        EXPECT_EQ(1, amp->GetAudioInCount());
        amp->Release();
    }
}

TEST_F(ModuleXml, ElementsOfOtherClassesAndUnknownNamesChangeNothing)
{
    VAmpM* amp = VAmpM::New();
    const float defaultValue = amp->GetControlIn(0)->GetValue();
    StartCapture();
    const std::string document = AmpDocument(
        "            <VDSPPortControlInProxy name=\"Amp\" />\n"
        "            <VDSPPortAudioIn name=\"Amp\" />\n"
        "            <VNoSuchPortClass name=\"Amp\" uval=\"12 dB\" />\n"
        "            <VDSPPortControlIn name=\"Unknown\" uval=\"12 dB\" />\n");
    // Reading succeeds although no element fits: misfits are skipped and do not fail the document.
    // Had either "12 dB" been applied, the value compared below would have moved.
    ASSERT_TRUE(Read(document, *amp));
    const std::string traces = StopCapture();
    amp->UpdateValuesFromStrings();
    EXPECT_EQ(defaultValue, amp->GetControlIn(0)->GetValue());
    EXPECT_STREQ("Amp", amp->GetControlIn(0)->Name());
    EXPECT_NE(std::string::npos, traces.find("VDSPPortControlInProxy")) << traces;
    EXPECT_NE(std::string::npos, traces.find("VDSPPortAudioIn")) << traces;
    EXPECT_NE(std::string::npos, traces.find("No class for className 'VNoSuchPortClass'")) << traces;
    amp->Release();
}

TEST_F(ModuleXml, ReadingRebindsTheVoicesToTheNewPorts)
{
    TestSong song;
    VAmpM* amp = VAmpM::New();
    // Creates the voice before the read, so that it is already bound to the ports the module had
    // at that time.
    amp->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
    ASSERT_TRUE(Read(AmpDocument("            <VDSPPortControlIn name=\"Amp\" uval=\"-6 dB\" />\n"), *amp));
    amp->UpdateValuesFromStrings();
    ASSERT_EQ(1, amp->GetVoiceCount());
    // A voice reads its controls through pointers into the ports. One still pointing at an earlier
    // port would miss later changes, so the addresses are compared, not just the values.
    EXPECT_EQ(amp->GetControlIn(0)->GetValuePtr(), amp->GetVoice(0)->m_controlIn[0]);
    EXPECT_NEAR(-0.9502f, amp->GetVoice(0)->ControlIn(0), 1e-3f);
    amp->Release();
}

} // namespace

} // namespace ModuleXmlTests_
