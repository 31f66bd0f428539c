// The clipboard on Windows: the held object and its copy, the default
// clipboard made on the first request, and text put on the system clipboard
// as ANSI text (the bytes as they are) and as Unicode text, read back as
// another program would.

#include <windows.h>
// The system's GetObject macro would rename the clipboard's.
#undef GetObject

#include "application/VClipboard.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ClipboardTests_ {

using VApplication::VClipboard;

namespace {

// Another process (Wine's clipboard bridge to X among them) may hold the
// clipboard for a moment: try until it is free, a minute at the most.
bool Eventually(const std::function<bool()>& done)
{
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    while (!done()) {
        if (::GetTickCount64() > deadline)
            return false;
        ::Sleep(10);
    }
    return true;
}

struct ReadBack
{
    bool read = false;
    std::string ansi;
    std::wstring unicode;
};

ReadBack ReadSystemClipboard()
{
    ReadBack back;
    if (!Eventually([] { return ::OpenClipboard(nullptr) != 0; }))
        return back;
    const HANDLE ansi = ::GetClipboardData(CF_TEXT);
    if (const char* text = ansi != nullptr ? static_cast<const char*>(::GlobalLock(ansi)) : nullptr) {
        back.ansi = text;
        ::GlobalUnlock(ansi);
    }
    const HANDLE unicode = ::GetClipboardData(CF_UNICODETEXT);
    if (const wchar_t* text = unicode != nullptr ? static_cast<const wchar_t*>(::GlobalLock(unicode)) : nullptr) {
        back.unicode = text;
        ::GlobalUnlock(unicode);
    }
    back.read = ansi != nullptr && unicode != nullptr;
    ::CloseClipboard();
    return back;
}

TEST(ClipboardWin32, ACopyOfAnObjectIsHeldAndNullChangesNothing)
{
    VString* original = new VString("Kick 1");
    VClipboard* clipboard = VClipboard::New();
    clipboard->SetCopyOfObject(original);
    VObject* held = clipboard->GetObject();
    ASSERT_NE(nullptr, held);
    EXPECT_NE(original, held);
    EXPECT_TRUE(held->IsEqual(original));
    EXPECT_EQ(1u, held->RetainCount()) << "the clipboard holds the only reference";
    EXPECT_EQ(1u, original->RetainCount());

    clipboard->SetCopyOfObject(nullptr);
    EXPECT_EQ(held, clipboard->GetObject());
    EXPECT_EQ(1u, held->RetainCount());

    clipboard->Release();
    original->Release();
}

TEST(ClipboardWin32, TheDefaultClipboardIsMadeOnTheFirstRequest)
{
    VClipboard::UninitializeClass();
    VClipboard* first = VClipboard::GetDefaultClipboard();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, VClipboard::GetDefaultClipboard());
    EXPECT_EQ(nullptr, first->GetObject());
    VClipboard::UninitializeClass();
}

TEST(ClipboardWin32, TextGoesToTheSystemClipboardAsAnsiAndUnicodeText)
{
    const struct
    {
        std::string text;
        std::wstring unicode;
    } cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 10", L"Gr\u00FC\u00DFe \u20AC 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const VString text(c.text.c_str());
        ASSERT_TRUE(Eventually([&text] { return VClipboard::CopyStringToSystemClipboard(text); }));
        const ReadBack back = ReadSystemClipboard();
        ASSERT_TRUE(back.read);
        EXPECT_EQ(c.text, back.ansi) << "the bytes as they are";
        EXPECT_EQ(c.unicode, back.unicode);
    }
}

} // namespace
} // namespace ClipboardTests_
