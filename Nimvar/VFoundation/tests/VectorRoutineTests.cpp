/*
 * Runs eight float-buffer routines from one table and checks each against a plain scalar formula.
 * A table row pairs a callable with the formula for the one array it changes. For each row and
 * count the test fills fresh arrays, runs the callable and compares all three arrays, so a write
 * to an input or past the count fails as surely as a wrong result.
 */
#include "VFoundation/VFloatBufferOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace VectorRoutineTests_ {

namespace {

// Three more than the largest count run, 7, so elements always remain behind the count where an
// overrun would show.
constexpr int kSize = 10;
constexpr float kUntouched = -999.0f;

// The values index the arrays list in the test, so their order must stay a, b, out.
enum Target
{
    kFirst,
    kSecond,
    kOut
};

struct Routine
{
    const char* name;
    Target target;
    std::function<void(float* a, float* b, float* out, int n)> run;
    // The element the target holds afterwards, from the two inputs.
    std::function<float(float a, float b)> expected;
};

// Distinct, exactly representable inputs, so a swapped operand shows.
float First(int i)
{
    return static_cast<float>(i + 1);
}

float Second(int i)
{
    return 10.0f * static_cast<float>(i + 1) + 0.5f;
}

} // namespace

// Counts of nothing, a remainder alone, one whole step of four, and a step
// with a remainder; nothing beyond the count may change, nor any input.
TEST(VectorRoutines, ComputeEveryElementUpToTheCountAndNothingBeyond)
{
    using namespace VFoundation;
    // In the kSecond rows b is both operand and result. Operand order differs between the two
    // differences: VectorSubtract leaves b - a in b, VectorDifference puts a - b in out.
    const std::vector<Routine> routines = {
        {"VectorScale", kSecond, [](float*, float* b, float*, int n) { VectorScale(2.5f, b, n); },
         [](float, float b) { return 2.5f * b; }},
        {"VectorOffset", kSecond, [](float*, float* b, float*, int n) { VectorOffset(2.5f, b, n); },
         [](float, float b) { return 2.5f + b; }},
        {"VectorSubtractScalar", kSecond, [](float*, float* b, float*, int n) { VectorSubtractScalar(2.5f, b, n); },
         [](float, float b) { return b - 2.5f; }},
        {"VectorAccumulate", kSecond, [](float* a, float* b, float*, int n) { VectorAccumulate(a, b, n); },
         [](float a, float b) { return a + b; }},
        {"VectorSubtract", kSecond, [](float* a, float* b, float*, int n) { VectorSubtract(a, b, n); },
         [](float a, float b) { return b - a; }},
        {"VectorSum", kOut, [](float* a, float* b, float* out, int n) { VectorSum(a, b, out, n); },
         [](float a, float b) { return a + b; }},
        {"VectorMultiply", kOut, [](float* a, float* b, float* out, int n) { VectorMultiply(a, b, out, n); },
         [](float a, float b) { return a * b; }},
        {"VectorDifference", kOut, [](float* a, float* b, float* out, int n) { VectorDifference(a, b, out, n); },
         [](float a, float b) { return a - b; }},
    };
    for (const Routine& routine : routines) {
        // A negative count must behave like zero: i < -3 never holds, so every element is expected
        // unchanged.
        for (const int n : {-3, 0, 1, 4, 7}) {
            SCOPED_TRACE(::testing::Message() << routine.name << " n=" << n);
            float a[kSize];
            float b[kSize];
            float out[kSize];
            for (int i = 0; i < kSize; ++i) {
                a[i] = First(i);
                b[i] = Second(i);
                out[i] = kUntouched;
            }
            routine.run(a, b, out, n);
            const float* arrays[] = {a, b, out};
            for (int which = kFirst; which <= kOut; ++which) {
                for (int i = 0; i < kSize; ++i) {
                    const float before = which == kFirst ? First(i) : which == kSecond ? Second(i) : kUntouched;
                    // For VectorSubtract with n = 4, element 0 of b becomes 10.5 - 1 = 9.5, while
                    // element 4 keeps 50.5.
                    const float want = which == routine.target && i < n ? routine.expected(First(i), Second(i)) : before;
                    EXPECT_EQ(want, arrays[which][i]) << "array " << which << " element " << i;
                }
            }
        }
    }
}

} // namespace VectorRoutineTests_
