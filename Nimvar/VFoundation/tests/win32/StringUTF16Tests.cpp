#include "FileSupportWin32.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace StringUTF16Tests_ {

namespace {

using LogCapture = win32filetest::StderrCapture;

std::wstring Repeated(const std::wstring& unit, size_t times)
{
    std::wstring text;
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

std::string Repeated(const std::string& unit, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

struct RoundTrip
{
    const char* label;
    std::string utf8;
    std::wstring utf16;
};

const char* const kStep1 = "VString::VStringFromUTF16: conversion failed @ step 1?\n";

} // namespace

// Both directions over the same table: ASCII, two- and three-byte characters,
// a character outside the basic plane (a surrogate pair) and texts far beyond
// any fixed buffer.
TEST(StringUTF16, ConvertsBothWaysForEveryKindOfCharacter)
{
    const std::vector<RoundTrip> cases = {
        {"empty", "", L""},
        {"ascii", "Kits\\Acoustic.brontelkit", L"Kits\\Acoustic.brontelkit"},
        {"e acute", "Caf\xC3\xA9", L"Caf\u00E9"},
        {"hangul", "\xED\x95\x9C", L"\uD55C"},
        {"emoji", "a\xF0\x9F\x8E\xB5z", L"a\xD83C\xDFB5z"},
        {"long ascii", Repeated(std::string("0123456789"), 7000), Repeated(std::wstring(L"0123456789"), 7000)},
        {"long mixed", Repeated(std::string("\xC3\xA9\xED\x95\x9C\xF0\x9F\x8E\xB5"), 3000),
         Repeated(std::wstring(L"\u00E9\uD55C\xD83C\xDFB5"), 3000)},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.label);
        const VString text(c.utf8.c_str());
        EXPECT_EQ(c.utf16, std::wstring(text.GetUTF16String()));

        LogCapture capture;
        VString back("old text");
        VString::VStringFromUTF16(c.utf16.c_str(), back);
        EXPECT_EQ(c.utf8, std::string(back.Buffer(), back.Length()));
        EXPECT_EQ("", capture.Text());
    }
}

// The system may hand over names with an unpaired surrogate; they have no
// UTF-8 form, and a replacement character would name a different file.
TEST(StringUTF16, UnpairedSurrogatesFailAtTheSizeQueryAndLeaveTheStringEmpty)
{
    const std::vector<std::pair<const char*, std::wstring>> cases = {
        {"lone high", std::wstring(L"ab") + wchar_t(0xD83C) + L"cd"},
        {"lone low", std::wstring(L"ab") + wchar_t(0xDFB5)},
        {"high at the end", std::wstring(L"name") + wchar_t(0xD800)},
        {"reversed pair", std::wstring(1, wchar_t(0xDFB5)) + wchar_t(0xD83C)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LogCapture capture;
        VString target("left over");
        VString::VStringFromUTF16(c.second.c_str(), target);
        EXPECT_STREQ("", target.Buffer());
        EXPECT_EQ(0u, target.Length());
        EXPECT_EQ(kStep1, capture.Text());
    }
}

TEST(StringUTF16, TheConvertedFormStaysValidUntilTheNextRequestEvenWhenTheTextChanges)
{
    VString text("short");
    const wchar_t* first = text.GetUTF16String();
    // Growing the text reallocates its bytes but not the UTF-16 form.
    text.Append(Repeated(std::string("x"), 5000).c_str());
    EXPECT_EQ(std::wstring(L"short"), std::wstring(first));
    const wchar_t* second = text.GetUTF16String();
    EXPECT_EQ(L"short" + Repeated(std::wstring(L"x"), 5000), std::wstring(second));
}

TEST(StringUTF16, BytesThatAreNotUTF8GiveTheEmptyText)
{
    const VString text("bad \xC3(");
    EXPECT_EQ(std::wstring(), std::wstring(text.GetUTF16String()));
}

} // namespace StringUTF16Tests_
