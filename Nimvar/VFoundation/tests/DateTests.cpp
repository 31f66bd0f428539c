/*
 * Checks the time a date takes when it is made, comparison and assignment between dates, and the
 * text form of the current time. The clock runs on during a test, so each check either brackets
 * the value between two clock readings or retries until both readings fall in the same second. The
 * date tests share no state and can run in any order.
 */
#include "VFoundation/VDate.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace DateTests_ {

namespace {

TEST(Date, TwoDatesMadeInTheSameSecondAreEqual)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        VDate first;
        VDate second;
        // Equality can only be expected when both objects hold the same time, so a pair split by a
        // tick is thrown away and made again, up to five times.
        if (first.Time() != second.Time())
            continue; // a second boundary fell between them
        EXPECT_TRUE(first == second);
        EXPECT_TRUE(first.IsEqual(&second));
        return;
    }
    FAIL() << "never two dates in one second";
}

TEST(Date, TimeIsTheCalendarTime)
{
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    VDate date;
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(before, date.Time());
    EXPECT_GE(after, date.Time());
}

TEST(Date, AssignmentCopiesTheTimeAndIsEqualWantsADate)
{
    VDate first;
    VDate* other = VDate::New();
    EXPECT_EQ(VDate::TheClass(), other->Class());
    *other = first;
    EXPECT_EQ(first.Time(), other->Time());
    EXPECT_TRUE(other->IsEqual(&first));
    // The object from New is on the heap and needs this Release; first is on the stack and gets
    // none.
    other->Release();

    VString notADate("x");
    EXPECT_FALSE(first.IsEqual(&notADate));
    EXPECT_FALSE(first.IsEqual(nullptr));
}

TEST(Date, NowAsStringIsTheAscTimeFormWithoutItsLineFeed)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const VString now = VDate::NowAsString();
        const std::time_t after = std::time(nullptr);
        if (before != after)
            continue;
        std::tm local{};
        localtime_r(&before, &local);
        char expected[64];
        ASSERT_NE(nullptr, asctime_r(&local, expected));
        // asctime_r ends its 25 characters with a line feed; cutting it leaves the 24 expected
        // below.
        expected[std::strlen(expected) - 1] = '\0';
        EXPECT_STREQ(expected, now.Buffer());
        EXPECT_EQ(24u, now.Length());
        EXPECT_TRUE(std::regex_match(std::string(now.Buffer()),
                                     std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                                                "[0-9]{4}")))
            << now.Buffer();
        return;
    }
    FAIL() << "clock kept changing second";
}

} // namespace

} // namespace DateTests_
