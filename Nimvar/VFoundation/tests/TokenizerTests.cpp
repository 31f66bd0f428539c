/*
 * Checks how VStringTokenizer splits text at delimiter characters, with and without quoting. A
 * table of inputs runs through the Tokens helper, which drains a tokenizer until it runs out or
 * fails, and the result is compared with the expected tokens and with a count taken beforehand.
 * Separate tests cover the constructors, counting in the middle of a walk, tokens returned as new
 * strings, and reuse of one tokenizer for new text.
 */
#include "VFoundation/VString.h"
#include "VFoundation/VStringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TokenizerTests_ {

namespace {

struct TokenCase {
    const char* text;
    const char* delimiters;
    const char* quotes; // null: no quoting
    bool keepQuotes;
    // The tokens before the first quoting error; the size is also the expected count.
    std::vector<std::string> tokens;
};

const TokenCase kTokenCases[] = {
    {"a,b,c", ",", nullptr, false, {"a", "b", "c"}},
    {"a,,b", ",", nullptr, false, {"a", "", "b"}},
    {",a", ",", nullptr, false, {"", "a"}},
    {"a,", ",", nullptr, false, {"a"}},
    {"  a", " ", nullptr, false, {"", "", "a"}},
    {"", ",", nullptr, false, {}},
    {",", ",", nullptr, false, {""}},
    {"one", ",", nullptr, false, {"one"}},
    {"a b;c", " ;", nullptr, false, {"a", "b", "c"}},
    {"|x,y|,z", ",", "|", false, {"x,y", "z"}},
    {"|x,y|,z", ",", "|", true, {"|x,y|", "z"}},
    {"||,x", ",", "|", false, {"", "x"}},
    {"a,'b c',\"d,e\"", ",", "'\"", false, {"a", "b c", "d,e"}},
    // A delimiter that is also a quote character is a quote.
    {"|a|", "|", "|", false, {"a"}},
    // Quoting errors end the tokens: an open quote at the end, a quote inside
    // a token, text after a closing quote, a different closing quote.
    {"a,|x,y", ",", "|", false, {"a"}},
    {"a|b|,c", ",", "|", false, {}},
    {"x,|a|b,c", ",", "|", false, {"x"}},
    {"|a'b,c", ",", "|'", false, {}},
    // Without quote characters, quotes are ordinary.
    {"|x,y|", ",", nullptr, false, {"|x", "y|"}},
};

// Collects the tokens from the current position on. The loop ends when none are left or when
// GetNextToken fails on bad quoting, so a,|x,y yields just a.
std::vector<std::string> Tokens(VStringTokenizer& tokenizer, bool keepQuotes)
{
    std::vector<std::string> tokens;
    VString token;
    while (tokenizer.HasMoreTokens()) {
        if (!tokenizer.GetNextToken(token, keepQuotes))
            break;
        tokens.push_back(token.Buffer());
    }
    // However the loop ended, another call must fail too: a quoting error is not skipped to reach
    // later tokens.
    EXPECT_FALSE(tokenizer.GetNextToken(token, keepQuotes));
    return tokens;
}

} // namespace

TEST(VStringTokenizer, CasesTable)
{
    for (const TokenCase& c : kTokenCases) {
        VStringTokenizer tokenizer(VString(c.text), VString(c.delimiters));
        if (c.quotes != nullptr)
            tokenizer.SetQuoteCharacters(VString(c.quotes));
        // Counted before the walk, so the comparison below also shows that counting leaves the
        // position at the start.
        const int count = tokenizer.GetNumberOfTokens();
        EXPECT_EQ(c.tokens, Tokens(tokenizer, c.keepQuotes)) << "'" << c.text << "'";
        EXPECT_EQ(static_cast<int>(c.tokens.size()), count) << "'" << c.text << "'";
    }
}

TEST(VStringTokenizer, ConstructorsCountAndStartAtTheBeginning)
{
    VStringTokenizer fromC("a,,b", ',');
    EXPECT_EQ(3, fromC.GetNumberOfTokens());
    EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), Tokens(fromC, false));

    VStringTokenizer fromString(VString("x y"), ' ');
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), Tokens(fromString, false));

    // Counting again later does not move the position.
    VStringTokenizer partway("1;2;3", ';');
    VString token;
    ASSERT_TRUE(partway.GetNextToken(token, false));
    EXPECT_STREQ("1", token.Buffer());
    // Still 3 after one token was taken: the count covers the whole text, not the rest.
    EXPECT_EQ(3, partway.GetNumberOfTokens());
    ASSERT_TRUE(partway.GetNextToken(token, false));
    EXPECT_STREQ("2", token.Buffer());
}

TEST(VStringTokenizer, NewTokenObjectsAndReset)
{
    VStringTokenizer tokenizer("p/q", '/');
    // This overload returns a new string whose one reference the caller must release.
    VString* first = tokenizer.GetNextToken(false);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("p", first->Buffer());
    EXPECT_EQ(1u, first->RetainCount());
    first->Release();
    VString* second = tokenizer.GetNextToken(false);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("q", second->Buffer());
    second->Release();
    EXPECT_EQ(nullptr, tokenizer.GetNextToken(false));
    EXPECT_FALSE(tokenizer.HasMoreTokens());

    // New text restarts the exhausted tokenizer. With the hyphen as delimiter the slash becomes
    // ordinary, so r-s/t gives r and s/t.
    tokenizer.SetStringToTokenize("r-s/t");
    tokenizer.SetTokenizationCharacter('-');
    EXPECT_EQ((std::vector<std::string>{"r", "s/t"}), Tokens(tokenizer, false));

    // The hyphen set above stays the delimiter for this text too.
    tokenizer.SetStringToTokenize(VString("|v-w|-x"));
    tokenizer.SetQuoteCharacter('|');
    EXPECT_EQ((std::vector<std::string>{"v-w", "x"}), Tokens(tokenizer, false));
}

TEST(VStringTokenizer, HasNoFactory)
{
    // The class has a record with its name, but no instance can be made through it.
    EXPECT_EQ(nullptr, VStringTokenizer::New());
    EXPECT_EQ(nullptr, VStringTokenizer::TheClass()->NewInstance());
    EXPECT_STREQ("VStringTokenizer", VStringTokenizer::TheClass()->Name());
}

} // namespace TokenizerTests_
