// The library's default font: made once on first use, replaced by retaining
// the new font and releasing the old one.

#include "VCtrl/Ctrl.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

namespace CtrlDefaultFontTests_ {

using VCtrl::Ctrl;
using VCtrl::VFont;

namespace {

TEST(CtrlDefaultFont, IsArialAtTwelveMadeOnFirstUse)
{
    VFont* font = Ctrl::GetDefaultFont();
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(font, Ctrl::GetDefaultFont());
    EXPECT_STREQ("Arial", font->GetRequestedName().Buffer());
    EXPECT_STREQ("Arial", font->GetFaceName().Buffer());
    EXPECT_EQ(12, font->GetFontSize());
    EXPECT_NE(nullptr, font->GetPlatformFont());
}

TEST(CtrlDefaultFont, ANewFontIsRetainedAndTheOldOneReleased)
{
    VFont* original = Ctrl::GetDefaultFont();
    original->Retain();
    const uint32_t originalCount = original->RetainCount();

    // The font already held changes nothing.
    Ctrl::SetDefaultFont(original);
    EXPECT_EQ(originalCount, original->RetainCount());

    VObjectRef<VFont> replacement(new VFont(), true);
    Ctrl::SetDefaultFont(replacement);
    EXPECT_EQ(replacement.Get(), Ctrl::GetDefaultFont());
    EXPECT_EQ(2u, replacement->RetainCount());
    EXPECT_EQ(originalCount - 1, original->RetainCount());

    // Dropped, a new one is made on the next use.
    Ctrl::SetDefaultFont(nullptr);
    EXPECT_EQ(1u, replacement->RetainCount());
    VFont* made = Ctrl::GetDefaultFont();
    EXPECT_NE(replacement.Get(), made);
    EXPECT_EQ(12, made->GetFontSize());

    Ctrl::SetDefaultFont(original);
    original->Release();
    EXPECT_EQ(original, Ctrl::GetDefaultFont());
}

} // namespace

} // namespace CtrlDefaultFontTests_
