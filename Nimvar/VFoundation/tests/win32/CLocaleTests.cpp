/*
 * Checks that numbers are read and written with a decimal point whatever locale the process has,
 * and that times convert to local fields. The same table of conversions runs under the starting
 * locale and under one with a decimal comma. The scope test then looks at the locale from inside,
 * from another thread and after the scope has ended. Where the system lacks such a locale, or the
 * C runtime lacks per-thread locales, the checks that need it are skipped.
 */
#include "VFoundation/VCLocale.h"
#include "VFoundation/VLocalTime.h"

#include <gtest/gtest.h>

// This program does not link the test support library, so its headers are not on the include path.
#include "../../../testsupport/DecimalCommaLocale.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

namespace CLocaleTests_ {

using brontel::test::DecimalCommaLocale;

namespace {

// Shows which locale the calling thread formats with: 1.5 gives "1.50" under the C locale and
// "1,50" under a decimal-comma one.
std::string Formatted(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

bool RuntimeHasThreadLocales()
{
    // The call returns the earlier setting, or -1 when the runtime does not support it. Asking
    // switches the setting on, so it is put back below.
    const int previous = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (previous == -1)
        return false;
    _configthreadlocale(previous);
    return true;
}

// Opens no VCLocaleScope, so the functions themselves must ignore the current locale.
void ExpectConversionsInTheCLocale()
{
    struct DoubleCase {
        const char* text;
        double value;
        // Characters consumed, leading spaces and sign included; 0 means no number was found and
        // end stays at the start.
        long used;
    };
    const DoubleCase doubles[] = {
        {"1.5", 1.5, 3},  {"-0.25e2", -25.0, 7}, {"1,5", 1.0, 1},  {"  3.75x", 3.75, 6},
        {"abc", 0.0, 0},  {"1e400", HUGE_VAL, 5}, {"", 0.0, 0},
        // The words C99's strtod reads, which msvcrt's does not.
        {"inf", HUGE_VAL, 3}, {" -Infinity", -HUGE_VAL, 10}, {"+INFINITE", HUGE_VAL, 4}, {"in", 0.0, 0},
    };
    // "1,5" must stop at the comma with 1.0. "+INFINITE" uses 4 characters, the sign and "INF",
    // because the rest does not complete "INFINITY".
    for (const DoubleCase& c : doubles) {
        char* end = nullptr;
        EXPECT_EQ(VFoundation::CLocaleStrtod(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
    EXPECT_EQ(VFoundation::CLocaleStrtod("0.1", nullptr), 0.1);
    const std::pair<const char*, long> notNumbers[] = {{"nan", 3}, {" -NaN", 5}, {"nan(12ab)x", 9}, {"nan(", 3}};
    // NaN compares unequal to itself, so these need isnan. An unclosed "nan(" counts only its
    // first three characters.
    for (const auto& [text, used] : notNumbers) {
        char* end = nullptr;
        EXPECT_TRUE(std::isnan(VFoundation::CLocaleStrtod(text, &end))) << text;
        EXPECT_EQ(end - text, used) << text;
    }

    struct IntegerCase {
        const char* text;
        int base;
        long long value;
        long used;
    };
    const IntegerCase integers[] = {
        {"42", 10, 42, 2},
        {"-9223372036854775808", 10, LLONG_MIN, 20},
        {"9223372036854775808", 10, LLONG_MAX, 19},
        {"-9223372036854775809", 10, LLONG_MIN, 20},
        {"ff", 16, 255, 2},
        {" 12,5", 10, 12, 3},
        {"x", 10, 0, 0},
    };
    // Values out of range stop at the nearest limit, yet all their digits are consumed.
    for (const IntegerCase& c : integers) {
        char* end = nullptr;
        EXPECT_EQ(VFoundation::CLocaleStrtoll(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
}

} // namespace

TEST(CLocaleWin32, NumbersAreReadWithAPointInEveryLocale)
{
    ExpectConversionsInTheCLocale();
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale";
    ExpectConversionsInTheCLocale();
}

TEST(CLocaleWin32, TheScopeFormatsWithAPointAndLeavesTheProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no decimal-comma locale";
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool threadLocales = RuntimeHasThreadLocales();
    {
        const VFoundation::VCLocaleScope outer;
        if (threadLocales) {
            EXPECT_EQ(Formatted(1.5), "1.50");
        }
        {
            // Nested on purpose: the end of the inner scope must not bring the comma back while
            // the outer one lives.
            const VFoundation::VCLocaleScope inner;
            if (threadLocales) {
                EXPECT_EQ(Formatted(2.25), "2.25");
            }
        }
        if (threadLocales) {
            EXPECT_EQ(Formatted(1.5), "1.50");
        }
        // Other threads keep the process locale meanwhile.
        std::string other;
        std::thread([&other] { other = Formatted(1.5); }).join();
        EXPECT_EQ(other, "1,50");
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_EQ(Formatted(1.5), "1,50");
    if (!threadLocales)
        GTEST_SKIP() << "this C runtime has no per-thread locales: the scope leaves the locale alone";
}

TEST(LocalTimeWin32, GivesTheLocalFieldsOfTheTimeOrFalse)
{
    for (const std::time_t time : {std::time_t{0}, std::time_t{951782400}, std::time_t{1700000000},
                                   std::time_t{4102444800}}) {
        std::tm local{};
        ASSERT_TRUE(VFoundation::LocalTime(time, local)) << time;
        // mktime may rewrite the fields it is given, so it works on a copy.
        std::tm copy = local;
        EXPECT_EQ(std::mktime(&copy), time) << time;
        std::tm utc{};
        ASSERT_EQ(gmtime_s(&utc, &time), 0);
        const int days = (local.tm_year - utc.tm_year) * 366 + (local.tm_yday - utc.tm_yday);
        EXPECT_LE(std::abs(days), 1) << time;
    }
    std::tm untouched{};
    EXPECT_FALSE(VFoundation::LocalTime(std::time_t{-1}, untouched));
}

} // namespace CLocaleTests_
