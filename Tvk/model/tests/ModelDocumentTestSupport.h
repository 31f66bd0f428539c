#pragma once
// Documents of the sequencer model in memory: the XML back end and the class
// records the readers look up, and helpers that write an object into a
// document string or read it back from one.

#include "model/MIDIMap.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/Track.h"

#include "core/FixedString.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

// Not every program that takes these helpers has the foundation tests on its include path.
#include "../../../Nimvar/VFoundation/tests/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace modeltest {

class ModelDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VXMLFile::SetIXMLFileIOFactory(xmltest::NewBackEndFactory());
        // The readers find classes by name in the registry.
        VXMLFile::TheClass();
        VString::TheClass();
        VObjectArray::TheClass();
        FixedString::TheClass();
        Step::TheClass();
        Track::TheClass();
        StepPattern::TheClass();
        MIDIMapItem::TheClass();
        MIDIMap::TheClass();
    }
    void TearDown() override { VXMLFile::ClearIXMLFileIOFactory(); }

    // The object as the child "name" of the root, in the compact form.
    static std::string Save(VObject& object, const char* name = nullptr)
    {
        VString text;
        VXMLFile file;
        EXPECT_TRUE(file.WriteFileToString(text, "root"));
        EXPECT_TRUE(file.WriteObject(name, object));
        EXPECT_TRUE(file.CloseFile());
        return text.Buffer();
    }

    // Reads the child "name" of the root into the object; false when the
    // document does not parse or has no such child.
    static bool Load(const std::string& document, VObject& object, const char* name = nullptr)
    {
        VXMLFile file;
        if (!file.ReadFileFromString(VString(document.c_str()), "root"))
            return false;
        const bool read = file.ReadObject(name, object);
        file.CloseFile();
        return read;
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

} // namespace modeltest
