// The message record: defaults, indices, matching, copying, the type names
// and the document form.

#include "core/Message.h"

#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace MessageTests_ {

namespace {

class MessageDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        VString::TheClass();
        VValue::TheClass();
        Message::TheClass();
    }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }

    static std::string Save(Message& message)
    {
        VString text;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(text, "root"));
        EXPECT_TRUE(file.WriteObject("MessagePrototype", message));
        EXPECT_TRUE(file.CloseFile());
        return text.Buffer();
    }

    static bool Load(const std::string& document, Message& message)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        const bool read = file.ReadObject("MessagePrototype", message);
        file.CloseFile();
        return read;
    }
};

} // namespace

TEST(MessageRecord, DefaultsAndInitialisation)
{
    Message* message = Message::New();
    EXPECT_STREQ("Message", message->ClassName());
    EXPECT_EQ(MessageType::e_noMessage, message->GetMessageType());
    EXPECT_FALSE(message->IsFromBinding());
    EXPECT_EQ(-1, message->GetEngineIndex());
    EXPECT_EQ(-1, message->GetStepIndex());
    EXPECT_EQ(SValue::e_unknown, message->GetValue0().Type());

    message->SetMessageType(MessageType::e_setStepOn);
    message->SetIndicies(1, 2, 3, 4, 5, 6);
    message->SetFromBinding(true);
    message->GetValue2().SetValueToString(VString("kept"));
    message->Initialize();
    EXPECT_EQ(MessageType::e_noMessage, message->GetMessageType());
    EXPECT_FALSE(message->IsFromBinding());
    EXPECT_EQ(-1, message->GetEngineIndex());
    EXPECT_EQ(-1, message->GetPadIndex());
    EXPECT_EQ(-1, message->GetLayerIndex());
    EXPECT_EQ(-1, message->GetPatternIndex());
    EXPECT_EQ(-1, message->GetTrackIndex());
    EXPECT_EQ(-1, message->GetStepIndex());
    EXPECT_EQ("kept", std::string(message->GetValue2().ValueAsString().Buffer())) << "values survive recycling";
    message->Release();
}

TEST(MessageRecord, RelativeIndices)
{
    struct Case
    {
        int engine;
        int pattern;
        int engineAfter;
        int patternAfter;
    };
    const Case kCases[] = {{7, 23, -2, -2}, {0, 0, -2, -2}, {8, 24, 8, 24}, {-1, -1, -1, -1}, {-2, -2, -2, -2}};
    for (const Case& c : kCases) {
        Message message;
        message.SetIndicies(c.engine, 3, 4, c.pattern, 5, 6);
        message.MakeIndiciesRelative();
        EXPECT_EQ(c.engineAfter, message.GetEngineIndex()) << c.engine;
        EXPECT_EQ(c.patternAfter, message.GetPatternIndex()) << c.pattern;
        EXPECT_EQ(3, message.GetPadIndex());
        EXPECT_EQ(6, message.GetStepIndex());
    }
}

TEST(MessageRecord, MatchingAndCopying)
{
    Message a;
    a.SetMessageType(MessageType::e_setEngineGain);
    a.SetIndicies(2, -1, -1, 5, 0, 9);
    a.GetValue0().SetValueToFloat(0.25f);
    a.SetFromBinding(true);
    Message b;
    b.SetMessageType(MessageType::e_setEngineGain);
    b.SetIndicies(2, -1, -1, 5, 0, 9);
    b.GetValue0().SetValueToFloat(0.75f);
    EXPECT_TRUE(a.MatchesOtherMessage(b)) << "values are not compared";
    b.SetStepIndex(8);
    EXPECT_FALSE(a.MatchesOtherMessage(b));
    b.SetStepIndex(9);
    b.SetMessageType(MessageType::e_setEnginePan);
    EXPECT_FALSE(a.MatchesOtherMessage(b));

    Message copy;
    copy.CopyFrom(a);
    EXPECT_TRUE(copy.MatchesOtherMessage(a));
    EXPECT_EQ(0.25f, copy.GetValue0().ValueAsFloat());
    EXPECT_FALSE(copy.IsFromBinding()) << "the binding flag is not copied";
    copy.SetFromBinding(true);
    copy.CopyFrom(b);
    EXPECT_TRUE(copy.IsFromBinding());
}

TEST(MessageRecord, TypeNames)
{
    EXPECT_EQ(370, MessageType::e_totalNumberOfMessageTypes);
    struct Case
    {
        int id;
        const char* name;
    };
    const Case kCases[] = {{0, "e_noMessage"},          {9, "e_setPlaybackState"},   {42, "e_voiceStarted"},
                           {117, "e_setEngineGain"},    {199, "e_setStepOn"},        {225, "e_undoRedoCheckpoint"},
                           {226, "e_updateAll"},        {273, "e_updateVoiceStolen"}, {369, "e_controlSurfaceUpdateShift"},
                           {370, "e_totalNumberOfMessageTypes"}};
    for (const Case& c : kCases)
        EXPECT_STREQ(c.name, MessageType::kMessageTypeStrings[c.id]) << c.id;
    for (int id = 0; id < MessageType::e_totalNumberOfMessageTypes; ++id)
        EXPECT_EQ(id, MessageType::GetMessageTypeFromString(MessageType::kMessageTypeStrings[id])) << id;
    EXPECT_EQ(MessageType::e_noMessage, MessageType::GetMessageTypeFromString("e_totalNumberOfMessageTypes"));
    EXPECT_EQ(MessageType::e_noMessage, MessageType::GetMessageTypeFromString("e_setstepon"));
    EXPECT_EQ(MessageType::e_noMessage, MessageType::GetMessageTypeFromString(""));
    EXPECT_EQ(MessageType::e_noMessage, MessageType::GetMessageTypeFromString(nullptr));
}

TEST_F(MessageDocument, TypeTravelsByName)
{
    Message message;
    message.SetMessageType(MessageType::e_setStepOn);
    message.SetIndicies(1, -1, -1, 3, 0, 12);
    message.GetValue0().SetValueToFloat(0.5f);
    const std::string document = Save(message);
    EXPECT_NE(std::string::npos,
              document.find("<Message name=\"MessagePrototype\" EngineIndex=\"1\" PadIndex=\"-1\" LayerIndex=\"-1\" "
                            "PatternIndex=\"3\" TrackIndex=\"0\" StepIndex=\"12\">"))
        << document;
    EXPECT_NE(std::string::npos, document.find("<VString name=\"Type\">e_setStepOn</VString>")) << document;
    EXPECT_NE(std::string::npos, document.find("name=\"MessageValue0\"")) << document;

    Message read;
    read.SetFromBinding(true);
    ASSERT_TRUE(Load(document, read));
    EXPECT_EQ(MessageType::e_setStepOn, read.GetMessageType());
    EXPECT_EQ(199, static_cast<int>(read.GetMessageType()));
    EXPECT_TRUE(read.MatchesOtherMessage(message));
    EXPECT_EQ(0.5f, read.GetValue0().ValueAsFloat());
    EXPECT_TRUE(read.IsFromBinding()) << "not stored";

    for (const char* name : {"e_totalNumberOfMessageTypes", "e_setStepOnn"}) {
        std::string other = document;
        other.replace(other.find("e_setStepOn"), std::strlen("e_setStepOn"), name);
        Message misspelt;
        misspelt.SetMessageType(MessageType::e_panic);
        ASSERT_TRUE(Load(other, misspelt)) << name;
        EXPECT_EQ(MessageType::e_noMessage, misspelt.GetMessageType()) << name;
    }
}

TEST_F(MessageDocument, AbsentPartsLeaveTheFields)
{
    Message message;
    message.SetMessageType(MessageType::e_panic);
    message.SetIndicies(4, 4, 4, 4, 4, 4);
    message.GetValue1().SetValueToInt(3);
    ASSERT_TRUE(Load("<root><Message name=\"MessagePrototype\" StepIndex=\"2\" /></root>", message));
    EXPECT_EQ(MessageType::e_panic, message.GetMessageType());
    EXPECT_EQ(4, message.GetEngineIndex());
    EXPECT_EQ(2, message.GetStepIndex());
    EXPECT_EQ(3, message.GetValue1().ValueAsInt());
}

} // namespace MessageTests_
