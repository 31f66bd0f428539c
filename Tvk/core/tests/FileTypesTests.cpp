// The document kinds by extension, and the extension constants.

#include "core/FileTypes.h"
#include "core/ProductDefines.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <string>

namespace FileTypesTests_ {

namespace {

// The expected texts are written out in full, so a changed constant fails here. They carry no
// leading dot, which is also how the direct calls to DoesFileHaveExtension pass them.
TEST(FileTypesExtensions, ConstantsNameTheDocumentKinds)
{
    struct Case
    {
        const char* constant;
        const char* text;
    };
    const Case kCases[] = {
        {ProductDefines::kFileExtensionPreset, "brontel"},
        {ProductDefines::kFileExtensionKit, "brontelkit"},
        {ProductDefines::kFileExtensionEngine, "bronteldrum"},
        {ProductDefines::kFileExtensionBinding, "brontelbinding"},
        {ProductDefines::kFileExtensionFXPreset, "fxpreset"},
        {ProductDefines::kFileExtensionFXChainPreset, "fxchain"},
        {ProductDefines::kFileExtensionSwingTemplate, "swingtemplate"},
        {ProductDefines::kFileExtensionPatternTemplate, "patterntemplate"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(c.text, c.constant);
    EXPECT_STREQ("Brontel", ProductDefines::kName);
    EXPECT_STREQ("Orvandel", ProductDefines::kDeveloperName);
    EXPECT_STREQ("com.Orvandel.Brontel", ProductDefines::kRegistryRoot);
}

// The whole extension has to match, with only the case ignored. "brontel" is the beginning of
// "brontelkit" and "bronteldrum", so a comparison by prefix would take a kit for a preset; the
// table tries that pair in both directions. A path without an extension and a null wanted
// extension both count as no match.
TEST(FileTypesExtensions, ClassifiesAFileByItsExtensionIgnoringCase)
{
    struct Case
    {
        const char* path;
        const char* wanted;
        bool matches;
    };
    const Case kCases[] = {
        {"/kits/Rock.brontelkit", ProductDefines::kFileExtensionKit, true},
        {"/kits/Rock.BRONTELKIT", ProductDefines::kFileExtensionKit, true},
        {"/kits/Rock.BrontelKit", ProductDefines::kFileExtensionKit, true},
        {"/kits/Rock.brontelkit", ProductDefines::kFileExtensionPreset, false},
        {"/kits/Rock.brontel", ProductDefines::kFileExtensionKit, false},
        {"/drums/Kick.bronteldrum", ProductDefines::kFileExtensionEngine, true},
        {"/fx/Wide.fxchain", ProductDefines::kFileExtensionFXPreset, false},
        {"/fx/Wide.fxchain", ProductDefines::kFileExtensionFXChainPreset, true},
        {"/templates/Shuffle.SwingTemplate", ProductDefines::kFileExtensionSwingTemplate, true},
        {"/templates/no extension", ProductDefines::kFileExtensionPatternTemplate, false},
        {"/templates/Shuffle.swingtemplate", nullptr, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.matches, FileTypes::DoesFileHaveExtension(VString(c.path).GetPathExtension(), c.wanted));
    }
    // The same rule without a path: the first argument is the bare extension, and the longer text
    // does not match its own beginning.
    EXPECT_TRUE(FileTypes::DoesFileHaveExtension("BRONTELKIT", "brontelkit"));
    EXPECT_FALSE(FileTypes::DoesFileHaveExtension("brontelkit", "brontel"));
}

// The class takes part in the class records as a child of VObject, yet its record answers null
// when asked for an instance, so code that creates objects from records has to expect null here.
TEST(FileTypesClass, HasARecordButNoInstances)
{
    VClass* record = FileTypes::TheClass();
    // An ASSERT, because the lines after it dereference the record.
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("FileTypes", record->Name());
    EXPECT_EQ(VObject::TheClass(), record->Parent());
    EXPECT_EQ(nullptr, record->NewInstance());
}

} // namespace

} // namespace FileTypesTests_
