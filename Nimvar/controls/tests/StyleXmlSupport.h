#pragma once
// A style's skin element read from text written by hand, and written to
// text, for the tests of style skin forms.

#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <string>

namespace ctrltest {

inline void ReadStyle(VCtrl::CtrlStyle& style, const char* element)
{
    VString text(element);
    auto reader = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    ASSERT_TRUE(reader->ReadFileFromString(text, "root"));
    ASSERT_TRUE(reader->ReadObject(nullptr, &style));
    reader->CloseFile();
}

inline std::string WriteStyle(VCtrl::CtrlStyle& style)
{
    VString text;
    auto writer = VObjectRef<VXMLFile>(VXMLFile::New(), true);
    writer->WriteFileToString(text, "root");
    writer->WriteObject(nullptr, &style);
    writer->CloseFile();
    return text.Buffer();
}

} // namespace ctrltest
