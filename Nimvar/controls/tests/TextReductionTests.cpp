// Shortening text to a width, measured with the recording context's fixed
// metrics (7 pixels per character): the three reductions step by step, and
// how many measurements each costs.

#include "RecordingGraphicsContext.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TextReductionTests_ {

using namespace drawtest;

namespace {

struct Reduction
{
    eStringReductionAlgorithm algorithm;
    const char* text;
    int width;
    const char* expected;
    // How many times the text was measured on the way.
    int measurements;
};

std::string Reduce(RecordingGraphicsContext& context, const Reduction& row)
{
    VString result("unchanged");
    context.ResetMeasureCount();
    context.ReduceStringToFillTextArea(row.width, VString(row.text), result, row.algorithm);
    return result.Buffer();
}

// Each row's result and how many measurements it took.
void ExpectReductions(const std::vector<Reduction>& rows)
{
    RecordingGraphicsContext context;
    for (const Reduction& row : rows) {
        EXPECT_EQ(row.expected, Reduce(context, row)) << row.text << " " << row.width;
        EXPECT_EQ(row.measurements, context.MeasureCount()) << row.text << " " << row.width;
    }
}

TEST(TextReduction, TextThatFitsStaysAsItIsAfterOneMeasurement)
{
    RecordingGraphicsContext context;
    for (eStringReductionAlgorithm algorithm : {eReduceRemoveLetters, eReduceMiddleEllipsis, eReduceTruncateEnd}) {
        for (int width : {35, 36, 500}) {
            const Reduction row{algorithm, "Snare", width, "Snare", 1};
            EXPECT_EQ("Snare", Reduce(context, row)) << algorithm << " " << width;
            EXPECT_EQ(1, context.MeasureCount()) << algorithm << " " << width;
        }
    }
}

TEST(TextReduction, RemoveLettersStripsWhiteSpaceThenTheLetterGroupsInOrder)
{
    const std::vector<Reduction> rows = {
        // White space alone makes it fit.
        {eReduceRemoveLetters, "a b c", 21, "abc", 2},
        // The vowels next.
        {eReduceRemoveLetters, "Master Volume", 80, "MstrVlm", 3},
        // q, x and z only after the vowels did not do.
        {eReduceRemoveLetters, "quiz box", 20, "b", 4},
        // Every group, capitals, digits, punctuation and the untouched
        // letters kept; nothing measured after the last group.
        {eReduceRemoveLetters, "Quiz box jam keg", 0, "Q", 6},
        {eReduceRemoveLetters, "Vol 10% (left)", 0, "Vl10%(lt)", 6},
        {eReduceRemoveLetters, "", -1, "", 6},
    };
    ExpectReductions(rows);
}

TEST(TextReduction, RemoveLettersNeverMeasuresMoreThanSixTimes)
{
    RecordingGraphicsContext context;
    for (const char* text : {"Quiz box jam keg", "The quick brown fox jumps over the lazy dog", "aeiou qxz jkvwy bfhu"}) {
        for (int width = -10; width < 400; width += 7) {
            Reduce(context, Reduction{eReduceRemoveLetters, text, width, "", 0});
            EXPECT_LE(context.MeasureCount(), 6) << text << " " << width;
        }
    }
}

TEST(TextReduction, MiddleEllipsisKeepsEqualEndsAroundThreeDots)
{
    const std::vector<Reduction> rows = {
        // Fewer than four characters: nothing but the dots.
        {eReduceMiddleEllipsis, "abc", 20, "...", 1},
        {eReduceMiddleEllipsis, "abc", 0, "...", 1},
        {eReduceMiddleEllipsis, "abc", -5, "...", 1},
        {eReduceMiddleEllipsis, "ab", 13, "...", 1},
        // "ab...ij" is 49 wide: the search stops at an exact fit...
        {eReduceMiddleEllipsis, "abcdefghij", 49, "ab...ij", 2},
        // ...and otherwise keeps the widest candidate narrower than the width.
        {eReduceMiddleEllipsis, "abcdefghij", 50, "ab...ij", 3},
        {eReduceMiddleEllipsis, "abcdefghij", 62, "ab...ij", 3},
        {eReduceMiddleEllipsis, "abcdefghij", 64, "abc...hij", 4},
        {eReduceMiddleEllipsis, "abcdefghij", 30, "...", 3},
        // A value other than the three names the middle ellipsis too.
        {static_cast<eStringReductionAlgorithm>(7), "abcdefghij", 50, "ab...ij", 3},
    };
    ExpectReductions(rows);
}

TEST(TextReduction, TruncateEndDropsLastCharactersButNeverTheFirst)
{
    const std::vector<Reduction> rows = {
        // Measured before each removal: 42, 35, then 28 fits.
        {eReduceTruncateEnd, "abcdef", 30, "abcd", 4},
        {eReduceTruncateEnd, "abcdef", 0, "a", 7},
        {eReduceTruncateEnd, "abcdef", -100, "a", 7},
        {eReduceTruncateEnd, "ab", 6, "a", 3},
    };
    ExpectReductions(rows);
}

TEST(TextReduction, MultiByteCharactersAreKeptWholeByEveryReduction)
{
    // "é" and "ü" are two bytes each; a cut inside one would leave text that
    // is not UTF-8, which draws nothing at all.
    const std::vector<Reduction> rows = {
        {eReduceTruncateEnd, "Größe", 21, "Grö", 0},
        {eReduceTruncateEnd, "éa", 0, "é", 0},
        {eReduceMiddleEllipsis, "Grüße aus Köln", 63, "Grü...öln", 0},
        {eReduceMiddleEllipsis, "éééééé", 35, "é...é", 0},
        {eReduceRemoveLetters, "Grüne Äpfel", 0, "GrünÄl", 0},
    };
    RecordingGraphicsContext context;
    for (const Reduction& row : rows) {
        const std::string reduced = Reduce(context, row);
        EXPECT_EQ(row.expected, reduced) << row.text;
        EXPECT_TRUE(g_utf8_validate(reduced.c_str(), -1, nullptr)) << row.text;
    }
}

TEST(TextReduction, RemoveCharactersComparesExactlyAndUsesOnlyTheFirstCountOfTheSet)
{
    const struct
    {
        const char* set;
        int count;
        const char* text;
        const char* expected;
    } rows[] = {
        {"abc", 3, "aAbBcC", "ABC"},
        {"abc", 2, "aAbBcC", "ABcC"},
        {"abc", 0, "aAbBcC", "aAbBcC"},
        // A count beyond the set stops at its end.
        {"ab", 40, "abcab", "c"},
        {nullptr, 3, "abc", "abc"},
    };
    for (const auto& row : rows) {
        VString result;
        GraphicsContext::RemoveCharacters(row.set, row.count, VString(row.text), result);
        EXPECT_STREQ(row.expected, result.Buffer()) << (row.set != nullptr ? row.set : "null") << " " << row.count;
    }
    // The result may be the text itself.
    VString text("banana");
    GraphicsContext::RemoveCharacters("a", 1, text, text);
    EXPECT_STREQ("bnn", text.Buffer());
}

} // namespace

} // namespace TextReductionTests_
