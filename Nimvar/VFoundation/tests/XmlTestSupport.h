#pragma once
// Shared by the XML tests: an object written at the root of a "root" document
// in the compact string form, and read back from such a text.

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#ifdef _WIN32
#include "VFoundation/VXMLFileIOXmlLite.h"
#else
#include "VFoundation/VXMLFileIOTinyXml.h"
#endif

#include <gtest/gtest.h>

#include <string>

namespace xmltest {

// The back end the library installs on this platform, so that the document
// tests run through the one the instrument reads and writes with.
#ifdef _WIN32
using BackEnd = VXMLFileIOXmlLite;
#else
using BackEnd = VXMLFileIOTinyXml;
#endif

inline IXMLFileIOFactory* NewBackEndFactory()
{
#ifdef _WIN32
    return new VXMLFileIOXmlLiteFactory();
#else
    return new VXMLFileIOTinyXmlFactory();
#endif
}

inline std::string WriteObjectToString(VObject& object, const char* name = nullptr)
{
    VString target;
    VXMLFile file;
    EXPECT_TRUE(file.WriteFileToString(target, "root"));
    EXPECT_TRUE(file.WriteObject(name, object));
    EXPECT_TRUE(file.CloseFile());
    return target.Buffer();
}

// Reads the root's first element of the object's class (and name) into it.
inline bool ReadObjectFromString(const std::string& document, VObject& object, const char* name = nullptr)
{
    VXMLFile file;
    if (!file.ReadFileFromString(VString(document.c_str()), "root"))
        return false;
    const bool found = file.ReadObject(name, object);
    file.CloseFile();
    return found;
}

} // namespace xmltest
