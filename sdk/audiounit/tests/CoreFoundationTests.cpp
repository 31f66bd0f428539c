// The CoreFoundation stand-in: reference counts and the live count, text
// encodings, POSIX URLs and bundles, dictionaries and numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <CoreFoundation/CoreFoundation.h>

#include "AudioUnitStandIn.h"

namespace CoreFoundationTests {

using AudioUnitStandIn::LiveCFObjectCount;

// Each test runs between two readings of the live object count, so an object it creates and never
// releases fails the test in TearDown even when its own checks pass. The tests compare results as
// std::string through CString and Path, which only borrow the object they are given. A failing
// ASSERT returns at once and skips the releases below it, so a count mismatch may follow as a
// second failure.
class CoreFoundation : public ::testing::Test
{
protected:
    // The baseline is whatever is alive now, not zero, so objects that outlive a test do not
    // disturb the comparison.
    void SetUp() override { mBefore = LiveCFObjectCount(); }
    void TearDown() override { EXPECT_EQ(LiveCFObjectCount(), mBefore); }

    long mBefore = 0;
};

// Holds up to 255 bytes of text plus the terminator. Any failure gives the marker text, so a table
// row can expect "<not encodable>" like an ordinary result; longer text would give the same
// marker.
std::string CString(CFStringRef string, CFStringEncoding encoding)
{
    char buffer[256];
    if (!CFStringGetCString(string, buffer, sizeof(buffer), encoding))
        return "<not encodable>";
    return buffer;
}

std::string Path(CFURLRef url)
{
    UInt8 buffer[512];
    if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof(buffer)))
        return "<none>";
    return reinterpret_cast<const char*>(buffer);
}

TEST_F(CoreFoundation, ObjectsLiveUntilTheirLastReleaseAndCollectionsHoldTheirOwn)
{
    const SInt32 version = 0x3000;
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "version", kCFStringEncodingUTF8);
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &version);
    // The kCFType callbacks make the dictionary retain what is stored and release it when it goes.
    // With null callbacks the key and number would be gone after the releases below. Capacity 0
    // sets no limit.
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    EXPECT_EQ(LiveCFObjectCount(), mBefore + 3);
    EXPECT_EQ(CFGetTypeID(key), CFStringGetTypeID());
    EXPECT_EQ(CFGetTypeID(number), CFNumberGetTypeID());
    EXPECT_EQ(CFGetTypeID(dictionary), CFDictionaryGetTypeID());

    CFDictionarySetValue(dictionary, key, number);
    CFRelease(key);
    CFRelease(number);
    // The dictionary's references keep both.
    EXPECT_EQ(LiveCFObjectCount(), mBefore + 3);
    // The retain makes two references, so the first release changes nothing. The second ends the
    // dictionary, which drops the last references to key and number, and the count falls by all
    // three.
    EXPECT_EQ(CFRetain(dictionary), dictionary);
    CFRelease(dictionary);
    EXPECT_EQ(LiveCFObjectCount(), mBefore + 3);
    CFRelease(dictionary);
    EXPECT_EQ(LiveCFObjectCount(), mBefore);

    // Constants are not counted and survive releases.
    CFStringRef constant = CFSTR("Untitled");
    CFRelease(constant);
    EXPECT_EQ(CFSTR("Untitled"), constant);
    EXPECT_EQ(CString(constant, kCFStringEncodingUTF8), "Untitled");

    // Read first so that the check is relative to null releases counted earlier. The reset at the
    // end keeps the deliberate one here out of later readings.
    const long nullReleases = AudioUnitStandIn::NullCFReleaseCount();
    CFRelease(nullptr);
    EXPECT_EQ(AudioUnitStandIn::NullCFReleaseCount(), nullReleases + 1);
    AudioUnitStandIn::ResetNullCFReleaseCount();
}

struct EncodingCase
{
    const char* name;
    std::string bytes;
    CFStringEncoding from;
    // Counted in UTF-16 units, not bytes or characters: the 11 bytes of the umlaut row give 7, and
    // the single four-byte character outside the basic plane gives 2, a surrogate pair.
    CFIndex length;          // -1: not decodable
    std::string utf8;        // the text in UTF-8
    std::string macRoman;    // the text in Mac Roman, or "<not encodable>"
};

TEST_F(CoreFoundation, TextDecodesAndEncodesInUtf8AndMacRoman)
{
    // Literals are split before an "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be one escape. The overlong row encodes 0x2F, a slash, in two bytes where one
    // is required; the surrogate row encodes U+D800, which UTF-8 forbids.
    const std::vector<EncodingCase> cases = {
        {"ascii", "Brontel", kCFStringEncodingUTF8, 7, "Brontel", "Brontel"},
        {"umlauts and euro", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", kCFStringEncodingUTF8, 7,
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\x9F\xA7" "e \xDB"},
        {"mac roman high half", "\x80\xA5\xF0\xFF", kCFStringEncodingMacRoman, 4,
         "\xC3\x84\xE2\x80\xA2\xEF\xA3\xBF\xCB\x87", "\x80\xA5\xF0\xFF"},
        {"no mac roman form", "\xE6\x97\xA5", kCFStringEncodingUTF8, 1, "\xE6\x97\xA5", "<not encodable>"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", kCFStringEncodingUTF8, 2, "\xF0\x9F\x98\x80",
         "<not encodable>"},
        {"truncated sequence", "ab\xC3", kCFStringEncodingUTF8, -1, "", ""},
        {"overlong slash", "\xC0\xAF", kCFStringEncodingUTF8, -1, "", ""},
        {"encoded surrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, -1, "", ""},
        {"ascii above 127", "\x80", kCFStringEncodingASCII, -1, "", ""},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, c.bytes.c_str(), c.from);
        // A failed creation leaves nothing to release, and the remaining checks need a real
        // string, so the two text fields of such a row are never read.
        if (c.length < 0) {
            EXPECT_EQ(string, nullptr);
            continue;
        }
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(CFStringGetLength(string), c.length);
        EXPECT_EQ(CString(string, kCFStringEncodingUTF8), c.utf8);
        EXPECT_EQ(CString(string, kCFStringEncodingMacRoman), c.macRoman);
        CFStringRef copy = CFStringCreateCopy(kCFAllocatorDefault, string);
        EXPECT_TRUE(CFEqual(copy, string));
        CFRelease(copy);
        CFRelease(string);
    }
}

TEST_F(CoreFoundation, CStringNeedsRoomForItsTerminator)
{
    // The text is five bytes in UTF-8, where the first letter takes two, and four in Mac Roman.
    // With the terminator the smallest buffers are 6 and 5, and each is tried along with one byte
    // less.
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, "\xC3\xBC" "ber", kCFStringEncodingUTF8);
    char buffer[8];
    EXPECT_FALSE(CFStringGetCString(string, buffer, 5, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetCString(string, buffer, 6, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetCString(string, buffer, 5, kCFStringEncodingMacRoman));
    EXPECT_FALSE(CFStringGetCString(string, buffer, 4, kCFStringEncodingMacRoman));
    CFRelease(string);
}

TEST_F(CoreFoundation, DeletingPathComponentsClimbsTowardTheRoot)
{
    struct Case
    {
        const char* path;
        bool directory;
        int deletions;
        const char* expected;
    };
    // Deleting at the root does not stop but appends "..": "/x" goes to "/", then "/..", then
    // "/../..". A relative path with one component becomes ".".
    const Case cases[] = {
        {"/Library/Audio/Plug-Ins/Components/Brontel.component/Contents/MacOS/Brontel", false, 3,
         "/Library/Audio/Plug-Ins/Components/Brontel.component"},
        {"/a/b/", true, 1, "/a"},
        {"/a", false, 1, "/"},
        {"/", true, 1, "/.."},
        {"/x", false, 3, "/../.."},
        {"Brontel", false, 1, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string text = c.path;
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size()),
            c.directory);
        ASSERT_NE(url, nullptr);
        // url holds exactly one owned reference at every step: the parent is created while the
        // child is still alive, then takes its place.
        for (int i = 0; i < c.deletions; ++i) {
            CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
            CFRelease(url);
            url = parent;
            ASSERT_NE(url, nullptr);
            // Holds even when the starting path was a file, since a parent is a directory.
            EXPECT_TRUE(CFURLHasDirectoryPath(url));
        }
        EXPECT_EQ(Path(url), c.expected);
        CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
        EXPECT_EQ(CString(path, kCFStringEncodingUTF8), c.expected);
        CFRelease(path);

        CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
        // Released before the bundle is asked for its URL, so the bundle has to keep what it needs
        // itself.
        CFRelease(url);
        CFURLRef bundleURL = CFBundleCopyBundleURL(bundle);
        EXPECT_EQ(Path(bundleURL), c.expected);
        CFRelease(bundleURL);
        CFRelease(bundle);
    }
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, nullptr, 0, false), nullptr);
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, nullptr), nullptr);
}

TEST_F(CoreFoundation, UrlsFromPathStringsAndAppendedComponents)
{
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "/B.component/Contents", kCFStringEncodingUTF8);
    CFURLRef contents = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, true);
    CFStringRef resources = CFSTR("Resources");
    CFURLRef appended = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, contents, resources, true);
    EXPECT_EQ(Path(appended), "/B.component/Contents/Resources");
    CFStringRef last = CFURLCopyLastPathComponent(appended);
    EXPECT_TRUE(CFEqual(last, resources));
    // The path has 31 characters and needs 32 bytes with its terminator, so 8 must be refused
    // rather than filled with a cut path.
    UInt8 small[8];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(appended, true, small, sizeof(small)));
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLHFSPathStyle, true), nullptr);
    // The casts give the list one element type. The constant resources is left out because this
    // test did not create it.
    for (CFTypeRef object : {CFTypeRef(last), CFTypeRef(appended), CFTypeRef(contents), CFTypeRef(text)})
        CFRelease(object);
}

TEST_F(CoreFoundation, DictionaryKeysMatchByContentsAndReplacedValuesAreReleased)
{
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    const UInt8 bytes[] = {1, 2, 3};
    CFDataRef first = CFDataCreate(kCFAllocatorDefault, bytes, 3);
    CFDictionarySetValue(dictionary, CFSTR("data"), first);
    CFRelease(first);
    // Taken once the dictionary holds the only reference to first. Creating second adds one and
    // replacing first removes one, so the count must return to this value.
    const long withFirst = LiveCFObjectCount();
    CFDataRef second = CFDataCreate(kCFAllocatorDefault, bytes, 2);
    CFDictionarySetValue(dictionary, CFSTR("data"), second);
    CFRelease(second);
    // The first data object went with its replacement.
    EXPECT_EQ(LiveCFObjectCount(), withFirst);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);

    // A separate object made from another encoding, so the lookup succeeds only if keys are
    // compared by contents and not by address.
    CFStringRef lookup = CFStringCreateWithCString(kCFAllocatorDefault, "data", kCFStringEncodingMacRoman);
    // Borrowed from the dictionary: it is not released here and must not be used after the
    // dictionary goes. Length 2 shows that it is the replacement, as first had 3 bytes.
    CFDataRef found = static_cast<CFDataRef>(CFDictionaryGetValue(dictionary, lookup));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CFDataGetLength(found), 2);
    EXPECT_EQ(CFDataGetBytePtr(found)[1], 2);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), nullptr);
    CFRelease(lookup);
    CFRelease(dictionary);
}

TEST_F(CoreFoundation, NumbersConvertAndReportLoss)
{
    const Float64 half = 0.5;
    const SInt64 big = 1LL << 40;
    CFNumberRef real = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &half);
    CFNumberRef wide = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &big);
    // Starts at -1 so that the 0 checked below must have been written by the call: 0.5 is
    // truncated and stored although the result reports the loss.
    SInt32 narrow = -1;
    EXPECT_FALSE(CFNumberGetValue(real, kCFNumberSInt32Type, &narrow));
    EXPECT_EQ(narrow, 0);
    Float32 single = 0;
    EXPECT_TRUE(CFNumberGetValue(real, kCFNumberFloat32Type, &single));
    EXPECT_EQ(single, 0.5f);
    // 2 to the power 40 does not fit in 32 bits. Only the reported loss is checked, not what is
    // left in narrow.
    EXPECT_FALSE(CFNumberGetValue(wide, kCFNumberSInt32Type, &narrow));
    SInt64 back = 0;
    EXPECT_TRUE(CFNumberGetValue(wide, kCFNumberSInt64Type, &back));
    EXPECT_EQ(back, big);
    EXPECT_TRUE(CFNumberIsFloatType(real));
    EXPECT_FALSE(CFEqual(real, wide));
    CFRelease(real);
    CFRelease(wide);
}

}  // namespace CoreFoundationTests
