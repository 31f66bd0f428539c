// Hostile documents: whatever a text holds, reading it never crashes the
// process. The parser recurses once per nested element, so the nesting guard
// in front of it must end every kind of tag exactly where the parser ends it;
// a tag the guard reads differently could hide deep nesting from it.
//
// The documents are built from a small grammar of such tags, and the parser
// itself is the judge: a document is read exactly when the parser takes it
// and nests no deeper than the limit.

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include "LogTestSupport.h"
#include "SanitizerBuild.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <pthread.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace XmlHostileDocumentTests_ {

namespace {

constexpr int kLimit = VXMLFileIOTinyXml::kMaxNestingDepth;

struct Piece
{
    const char* what;
    std::string text;
    // What ends the element the piece opens, if any.
    std::string end;
};

// Tags and runs that a guard could end elsewhere than the parser does.
const std::vector<Piece>& Traps()
{
    static const std::vector<Piece> traps = {
        {"unknown tag holding a quote", "<!x \">", ""},
        {"unknown tag holding an apostrophe", "<!x '>", ""},
        {"processing instruction holding a quote", "<?pi \">", ""},
        {"declaration quoting outside its own attributes", "<?xml foo=\">", ""},
        {"declaration quoting '>' in its version", "<?xml version=\">\" ?>", ""},
        {"declaration quoting '>' in its encoding", "<?xml encoding='>' ?>", ""},
        {"comment holding quotes and brackets", "<!-- \"<a>' -->", ""},
        {"comment opened inside an unknown tag", "<!x <!-- >", ""},
        {"CDATA holding quotes and brackets", "<![CDATA[ \"<a>' ]]>", ""},
        {"CDATA opened inside a comment", "<!-- <![CDATA[ -->", ""},
        {"stray '>'", ">", ""},
        {"stray '<' before a blank", "< \">", ""},
        {"stray '<' before a quote", "<\">", ""},
        {"stray end tag", "</x '>", ""},
        {"element quoting '/>'", "<a v=\"/>\">", "</a>"},
        {"empty element quoting '>'", "<a v='\">' />", ""},
        {"unquoted attribute", "<a v=1>", "</a>"},
        {"hexadecimal entity running over a comment opening", "&#x<!--x;", ""},
        {"decimal entity running over a comment opening", "&#<!--#;", ""},
        {"entity in an attribute running over its quote", "<a v=\"&#x\"<!--x;\">", "</a>"},
        {"multi-byte lead running over a comment opening", "\xE0<!--", ""},
        {"multi-byte lead running over a quote", "<a v=\"\xE0\"\">", "</a>"},
    };
    return traps;
}

const std::vector<Piece>& Prologs()
{
    static const std::vector<Piece> prologs = {
        {"no declaration", "", ""},
        {"UTF-8 declaration", "<?xml version=\"1.0\"?>", ""},
        {"single-byte declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", ""},
        {"byte order mark", "\xEF\xBB\xBF", ""},
    };
    return prologs;
}

// Elements of several forms to nest.
const std::vector<Piece>& Levels()
{
    static const std::vector<Piece> levels = {
        {"plain", "<a>", "</a>"},
        {"quoting '>'", "<b c='>'>", "</b >"},
        {"after text", "t<_ d=\"\">", "</_>"},
        {"with a high-byte name", "<\x80>", "</\x80>"},
    };
    return levels;
}

// Ends whatever region a trap may have opened: quotes, comment, CDATA, entity, tag.
const char* const kCloser = "\"'-->]]>x;#;>";

std::string Nest(const std::string& level, int count)
{
    std::string text;
    text.reserve(level.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        text += level;
    return text;
}

// The deepest element of a tree, walked without recursion.
int TreeDepth(const TiXmlNode& document)
{
    int deepest = 0;
    int depth = 0;
    const TiXmlNode* node = document.FirstChild();
    while (node != nullptr)
    {
        ++depth;
        if (node->ToElement() != nullptr && depth > deepest)
            deepest = depth;
        if (node->FirstChild() != nullptr)
        {
            node = node->FirstChild();
            continue;
        }
        while (node != nullptr && node->NextSibling() == nullptr)
        {
            node = node->Parent();
            --depth;
            if (node == &document)
                node = nullptr;
        }
        if (node != nullptr)
        {
            node = node->NextSibling();
            --depth;
        }
    }
    return deepest;
}

// Runs f on a thread of its own with the given stack size.
template <class F>
void OnThreadWithStack(size_t stackBytes, F f)
{
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, stackBytes));
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<F*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, &f));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Whether the parser itself takes the text and nests it no deeper than the
// limit. Only for texts whose nesting the default stack holds.
bool ParserTakesWithinLimit(const std::string& text)
{
    // Zero bytes after the text, as a parser's multi-byte step may pass the end.
    const std::string padded = text + std::string(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str());
    return !document.Error() && TreeDepth(document) <= kLimit;
}

// The deepest element reached walking every node of an open document.
int WalkedDepth(VXMLFileIOTinyXml& io)
{
    int deepest = 0;
    for (;;)
    {
        if (io.GetNodeType() == VXMLFileIOTinyXml::kNodeElement)
            deepest = std::max(deepest, io.GetLevel());
        if (io.OpenFirstChild())
            continue;
        while (!io.OpenNextSibling())
            if (!io.CloseChild())
                return deepest;
    }
}

class XmlHostileDocuments : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
        m_path = m_folder.File("hostile.xml");
    }

    // Reads the text from a string; the read must agree with the parser's
    // own verdict. Returns whether the document was to be read.
    bool ExpectReadExactlyWhenTheParserNestsWithinTheLimit(const std::string& text, const std::string& what)
    {
        const bool expected = ParserTakesWithinLimit(text);
        VXMLFileIOTinyXml io;
        const bool read = io.ReadFileFromString(VString(text.c_str()));
        EXPECT_EQ(expected, read) << what;
        if (read)
        {
            EXPECT_LE(WalkedDepth(io), kLimit) << what;
        }
        return expected;
    }

    // Reads the text through every entry point, under the default stack and
    // under a 1 MB one, each time as expected.
    void ExpectReadThroughEveryEntryOnlyWhen(bool expected, const std::string& text, const std::string& what)
    {
        logtest::WriteWholeFile(m_path, text);
        const VString source(text.c_str());
        auto readAll = [&](const char* stack) {
            VXMLFileIOTinyXml fromString;
            const bool readString = fromString.ReadFileFromString(source);
            EXPECT_EQ(expected, readString) << what << ", from a string, " << stack;
            if (readString)
            {
                EXPECT_LE(WalkedDepth(fromString), kLimit) << what;
            }
            VXMLFileIOTinyXml fromBuffer;
            EXPECT_EQ(expected, fromBuffer.LoadFile("hostile", text.data(), text.size()))
                << what << ", from a buffer, " << stack;
            VXMLFileIOTinyXml fromFile;
            EXPECT_EQ(expected, fromFile.OpenFileForRead(m_path.c_str())) << what << ", from a file, " << stack;
        };
        readAll("default stack");
        OnThreadWithStack(1u << 20, [&] { readAll("1 MB stack"); });
    }

    logtest::TempFolder m_folder;
    std::string m_path;
};

// A document whose trap comes before count nested levels, each closed again
// unless the document is cut; the closer ends whatever the trap opened.
std::string Document(const Piece& prolog, const Piece& trap, bool inRoot, const Piece& level, int count,
                     const char* closer, bool cut)
{
    const std::string opens = Nest(level.text, count);
    const std::string ends = cut ? std::string() : Nest(level.end, count);
    std::string text;
    text.reserve(opens.size() + ends.size() + 200);
    text += prolog.text;
    text += inRoot ? "<root>" + trap.text : trap.text + "<root>";
    text += opens;
    text += closer;
    if (!cut)
    {
        text += ends;
        text += inRoot ? trap.end + "</root>" : "</root>" + trap.end;
    }
    return text;
}

TEST_F(XmlHostileDocuments, OrdinaryNestingReadsUpToTheLimitAndNoFurther)
{
    for (const int depth : {100, kLimit, kLimit + 1})
    {
        // The root and depth - 1 elements inside it, each quoting "/>".
        const std::string text = "<root>" + Nest("<a x=\"/>\">", depth - 1) + Nest("</a>", depth - 1) + "</root>";
        VXMLFile file;
        ASSERT_EQ(depth <= kLimit, file.ReadFileFromString(VString(text.c_str()), "root")) << depth;
        if (depth > kLimit)
            continue;
        int level = 1;
        while (file.OpenFirstChildElement("a"))
            ++level;
        EXPECT_EQ(depth, level);
    }
}

TEST_F(XmlHostileDocuments, EveryTagKindBeforeDeepNestingIsReadOrRefusedAsTheParserWould)
{
#if defined(BRONTEL_THREAD_SANITIZER)
    // Nothing here races; the race checker only makes the megabytes of text slow.
    GTEST_SKIP() << "hundreds of 100,000-level documents are left to the other builds";
#endif
    // The parser cannot be asked about 100,000 levels without the stack (and
    // time) that this is about, so its verdict comes from the same document
    // with a hundred levels beyond the limit: the levels are all alike.
    int read = 0;
    int total = 0;
    for (const Piece& prolog : Prologs())
        for (const Piece& trap : Traps())
            for (const bool inRoot : {true, false})
                for (const bool cut : {false, true})
                {
                    // A cut document ends inside whatever the trap opened;
                    // a whole one closes it first.
                    const char* closer = cut ? "" : kCloser;
                    const bool expected =
                        ParserTakesWithinLimit(Document(prolog, trap, inRoot, Levels()[0], kLimit + 100, closer, cut));
                    const std::string text = Document(prolog, trap, inRoot, Levels()[0], 100000, closer, cut);
                    ExpectReadThroughEveryEntryOnlyWhen(expected, text,
                                                        prolog.what + std::string(", ") + trap.what +
                                                            (inRoot ? " in the root" : " before the root") +
                                                            (cut ? ", cut" : ""));
                    read += expected;
                    ++total;
                }
    // Some traps hide the nesting from the parser: those documents are read.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, total);
}

TEST_F(XmlHostileDocuments, NestingAtTheLimitBehindEveryTagKindIsJudgedAsTheParserJudgesIt)
{
#if defined(BRONTEL_THREAD_SANITIZER)
    GTEST_SKIP() << "one thread: the other builds judge these documents";
#endif
    int read = 0;
    int total = 0;
    for (const Piece& prolog : Prologs())
        for (const Piece& trap : Traps())
            for (const Piece& level : Levels())
                for (const char* closer : {"", kCloser})
                    for (const int count : {kLimit - 1, kLimit})
                    {
                        const std::string text = Document(prolog, trap, true, level, count, closer, false);
                        read += ExpectReadExactlyWhenTheParserNestsWithinTheLimit(
                            text, prolog.what + std::string(", ") + trap.what + ", " + level.what +
                                      (*closer != '\0' ? ", closed" : "") + " x" + std::to_string(count));
                        ++total;
                    }
    // Both verdicts occur: the limit is met exactly, not only approached.
    EXPECT_GT(read, total / 4);
    EXPECT_LT(read, total * 3 / 4);
}

TEST_F(XmlHostileDocuments, RandomMixturesOfTagKindsAreJudgedAsTheParserJudgesThem)
{
#if defined(BRONTEL_THREAD_SANITIZER)
    GTEST_SKIP() << "one thread: the other builds judge these documents";
#endif
    // Pieces of every kind in random order, mostly element openings and
    // their end tags, so that the nesting wanders around the limit.
    std::vector<std::string> pieces;
    for (const Piece& trap : Traps())
        pieces.push_back(trap.text);
    for (const char* more : {"\"", "'", "-->", "]]>", "x;", "#;", ">", "/>", "</a >", "text", " ", "&amp;", "&#x41;",
                             "\xC3", "\xF0", "\xEF\xBB\xBF", "<?xml encoding=\"UTF-8\"?>"})
        pieces.push_back(more);

    std::mt19937 random(20);
    int read = 0;
    const int rounds = 400;
    for (int round = 0; round < rounds; ++round)
    {
        std::string text = Prologs()[random() % Prologs().size()].text + "<root>";
        std::vector<const Piece*> open;
        const int length = kLimit + static_cast<int>(random() % kLimit);
        for (int i = 0; i < length; ++i)
        {
            const unsigned pick = random() % 100;
            if (pick < 79)
            {
                open.push_back(&Levels()[random() % Levels().size()]);
                text += open.back()->text;
            }
            else if (pick < 99 && !open.empty())
            {
                text += open.back()->end;
                open.pop_back();
            }
            else
                text += pieces[random() % pieces.size()];
        }
        while (!open.empty())
        {
            text += open.back()->end;
            open.pop_back();
        }
        text += "</root>";
        read += ExpectReadExactlyWhenTheParserNestsWithinTheLimit(text, "mixture " + std::to_string(round));
    }
    EXPECT_GT(read, rounds / 5);
    EXPECT_LT(read, rounds * 4 / 5);
}

TEST_F(XmlHostileDocuments, AttributesGivenTwiceBeforeDeepNestingAreJudgedAsTheParserJudgesThem)
{
    // An element's attributes, few or many, then nesting up to or past the
    // limit: a name given twice ends the parse there; distinct names must
    // not be taken for one given twice, or the nesting behind them would
    // reach the parser unjudged.
    for (const int names : {2, 31, 32, 33, 40, 100})
        for (const int twice : {-1, 0, names / 2, names - 1})
            for (const int count : {kLimit - 2, kLimit})
            {
                std::string element = "<w";
                for (int i = 0; i < names; ++i)
                    element += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
                if (twice >= 0)
                    element += " n" + std::to_string(twice) + "='again'";
                element += ">";
                const std::string text =
                    "<root>" + element + Nest("<a>", count) + Nest("</a>", count) + "</w></root>";
                const bool read = ExpectReadExactlyWhenTheParserNestsWithinTheLimit(
                    text, std::to_string(names) + " names, twice " + std::to_string(twice) + ", " +
                              std::to_string(count) + " levels");
                EXPECT_EQ(twice < 0 && count + 2 <= kLimit, read);
            }
}

} // namespace

} // namespace XmlHostileDocumentTests_
