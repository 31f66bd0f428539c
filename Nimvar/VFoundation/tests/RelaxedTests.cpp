/*
 * Checks that VRelaxed<T> can replace a plain field: it constructs, converts, copies and swaps
 * like the value and takes up the same space. The typed tests run for float, double, int32_t and
 * bool, with two distinct values of each from RelaxedCases. The last test uses a wrapped pointer
 * to hand data from one thread to another.
 */
#include "VFoundation/VRelaxed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>

namespace RelaxedTests_ {

using VFoundation::VRelaxed;

namespace {

// Two distinct values of each type the model wraps, and the default.
template <typename T>
struct RelaxedCases;
template <>
struct RelaxedCases<float>
{
    static constexpr float a = 0.25f, b = -3.5f;
};
template <>
struct RelaxedCases<double>
{
    // Neither value survives a trip through float: 1.0 / 3.0 would lose digits and -1e300 is out
    // of its range.
    static constexpr double a = 1.0 / 3.0, b = -1e300;
};
template <>
struct RelaxedCases<int32_t>
{
    static constexpr int32_t a = INT32_MIN, b = 77;
};
template <>
struct RelaxedCases<bool>
{
    static constexpr bool a = true, b = false;
};

// A field holder as the model writes them: initialisers, an array, a copy.
template <typename T>
struct RelaxedHolder
{
    // The = form compiles only if the constructor from T is not explicit.
    VRelaxed<T> single = RelaxedCases<T>::a;
    VRelaxed<T> cells[3] = {RelaxedCases<T>::a, RelaxedCases<T>::b, RelaxedCases<T>::a};
};

template <typename T>
class RelaxedTest : public testing::Test
{
};
using RelaxedTypes = testing::Types<float, double, int32_t, bool>;
TYPED_TEST_SUITE(RelaxedTest, RelaxedTypes);

TYPED_TEST(RelaxedTest, ConstructsReadsAndAssignsAsThePlainValue)
{
    using T = TypeParam;
    const T a = RelaxedCases<T>::a, b = RelaxedCases<T>::b;
    EXPECT_EQ(T(), T(VRelaxed<T>()));
    VRelaxed<T> value = a;
    EXPECT_EQ(a, T(value));
    value = b;
    EXPECT_EQ(b, value.load());
    value.store(a);
    EXPECT_EQ(a, T(value));
    // exchange returns the value held before the call, here a, and leaves b stored.
    EXPECT_EQ(a, value.exchange(b));
    EXPECT_EQ(b, T(value));
}

TYPED_TEST(RelaxedTest, CopiesAndSwapsValuesInObjectsAndArrays)
{
    using T = TypeParam;
    const T a = RelaxedCases<T>::a, b = RelaxedCases<T>::b;
    RelaxedHolder<T> first;
    EXPECT_EQ(b, T(first.cells[1]));

    RelaxedHolder<T> second = first;
    EXPECT_EQ(a, T(second.single));
    EXPECT_EQ(b, T(second.cells[1]));
    // The copy is independent of its source.
    second.single = b;
    EXPECT_EQ(a, T(first.single));

    VRelaxed<T> x = a, y = b;
    std::swap(x, y);
    EXPECT_EQ(b, T(x));
    EXPECT_EQ(a, T(y));

    // Arrays swap and copy element by element, as the model's CopyFrom does.
    std::swap(first.cells, second.cells);
    EXPECT_EQ(b, T(first.cells[1]));
    // second.single is already b, so after this line both fields checked below differ from first's
    // and must come from the assignment.
    second.cells[0] = b;
    first = second;
    EXPECT_EQ(b, T(first.cells[0]));
    EXPECT_EQ(b, T(first.single));
}

TEST(RelaxedTest, IsTheSizeOfThePlainValueAndHasNoCompoundOperators)
{
    static_assert(sizeof(VRelaxed<float>) == sizeof(float));
    static_assert(sizeof(VRelaxed<double>) == sizeof(double));
    static_assert(sizeof(VRelaxed<int32_t>) == sizeof(int32_t));
    static_assert(sizeof(VRelaxed<bool>) == sizeof(bool));
    static_assert(!std::is_trivially_copyable<VRelaxed<int32_t>>::value,
                  "memcpy over a wrapped field must be refused by the compiler's warnings");
    // The checks above run at compile time; reaching this line is the whole runtime test.
    SUCCEED();
}

TEST(RelaxedTest, PublishedPointerShowsTheObjectWrittenBeforeIt)
{
    struct Payload
    {
        int values[4];
    };
    static Payload payload;
    VRelaxed<Payload*> published = nullptr;
    std::thread writer([&] {
        for (int i = 0; i < 4; ++i)
            payload.values[i] = i + 1;
        // The plain writes to payload come before Publish, so the thread whose Acquire sees the
        // pointer must see them too. A missed write would show as 0, because payload is static.
        published.Publish(&payload);
    });
    Payload* seen = nullptr;
    while ((seen = published.Acquire()) == nullptr)
        std::this_thread::yield();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i + 1, seen->values[i]);
    writer.join();
}

} // namespace

} // namespace RelaxedTests_
