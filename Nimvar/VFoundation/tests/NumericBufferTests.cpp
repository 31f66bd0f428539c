// The vectorised float-buffer operations against the plain per-element loop,
// for every length 0..37 and every misalignment of either pointer.
#include "VFoundation/VFloatBufferOps.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace NumericBufferTests_ {

namespace {

// Nine groups of four floats plus one left over, so the lengths 0..37 pass through each remainder
// 0..3 with and without full groups before it.
constexpr int kMaxLength = 37;
// Four floats are 16 bytes, so index kGuard of a 16-byte aligned array is aligned too, and adding
// an offset of 1..3 moves the pointer 4, 8 or 12 bytes off alignment.
constexpr int kGuard = 4;
constexpr float kGuardValue = 12345.0f;
// Negative on purpose of the min/max cases: the largest input gives the smallest product, so
// extremes taken from the inputs instead of the products come out swapped.
constexpr float kGain = -0.7f;
// Start value of the result outputs. Value() stays within about ±100.31 and kGain shrinks that
// further, so -999 cannot come from the data and an output that still holds it was not written.
constexpr float kUntouched = -999.0f;

// The values index kOperationNames, so both lists must keep the same order. kOperationCount bounds
// the test's loop and has to stay last.
enum Operation { kZero, kMul, kAdd, kMAdd, kMax, kMulMinMaxIo, kMulMinMaxInPlace, kOperationCount };

const char* const kOperationNames[] = {"ZeroBuffer", "VectorMul", "VectorAdd", "VectorMAdd",
                                       "VectorMax", "VectorMulAndMinMax_io", "VectorMulAndMinMax"};

// Deterministic values of both signs and varied size, never zero.
float Value(int i, int salt)
{
    // The unsigned products wrap modulo 2^32, which is well defined, so the same i and salt give
    // the same value on each run.
    uint32_t x = static_cast<uint32_t>(i * 2654435761u) ^ static_cast<uint32_t>(salt * 40503u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // The remainder is 0..99999, so the magnitude runs from 0.01 to about 100.31; the added 0.01
    // is what keeps a remainder of 0 from giving zero.
    const float magnitude = 0.01f + static_cast<float>(x % 100000u) / 997.0f;
    return (x & 0x10000u) ? -magnitude : magnitude;
}

// One complete test state, copied and compared as raw bytes. Each array holds 37 + 8 + 8 = 53
// floats, 212 bytes, which the alignment rounds up to 224. The largest start index is 4 + 3 = 7,
// so 37 elements end before index 44 and at least 9 floats remain behind them as a guard.
struct Buffers {
    alignas(16) float target[kMaxLength + 2 * kGuard + 8];
    alignas(16) float source[kMaxLength + 2 * kGuard + 8];
};

// The reference: the per-element loop exactly as described.
void Reference(Operation op, float* target, const float* source, int n, float* result, float* minimum,
               float* maximum)
{
    switch (op) {
    case kZero:
        for (int i = 0; i < n; ++i)
            target[i] = 0.0f;
        break;
    case kMul:
        for (int i = 0; i < n; ++i)
            target[i] = target[i] * source[i];
        break;
    case kAdd:
        for (int i = 0; i < n; ++i)
            target[i] = target[i] + source[i];
        break;
    case kMAdd:
        for (int i = 0; i < n; ++i) {
            // The product is rounded to float before the addition rounds again. A fused
            // multiply-add rounds once and can differ in the last bit, which the byte comparison
            // would report.
            const float product = source[i] * kGain;
            target[i] = target[i] + product;
        }
        break;
    case kMax:
        // The first element is taken whatever *result holds, so the start value does not influence
        // the maximum. With n = 0 the output keeps its start value.
        for (int i = 0; i < n; ++i)
            if (i == 0 || source[i] > *result)
                *result = source[i];
        break;
    case kMulMinMaxIo:
    case kMulMinMaxInPlace: {
        // The in-place form takes its input from target and ignores source. One loop serves both
        // because from[i] is read before target[i] is overwritten.
        const float* from = op == kMulMinMaxIo ? source : target;
        for (int i = 0; i < n; ++i) {
            const float p = from[i] * kGain;
            target[i] = p;
            if (i == 0 || p < *minimum)
                *minimum = p;
            if (i == 0 || p > *maximum)
                *maximum = p;
        }
        break;
    }
    default:
        break;
    }
}

// Counterpart of Reference() with the same arguments and the same kGain. Operations that have no
// use for result, minimum or maximum leave them alone in both functions, so the caller can compare
// all three after any operation.
void RunOperation(Operation op, float* target, const float* source, int n, float* result, float* minimum, float* maximum)
{
    switch (op) {
    case kZero: nimvarSIMD_ZeroBuffer(target, n); break;
    case kMul: nimvarSIMD_VectorMul(target, source, n); break;
    case kAdd: nimvarSIMD_VectorAdd(target, source, n); break;
    case kMAdd: nimvarSIMD_VectorMAdd(target, source, kGain, n); break;
    case kMax: nimvarSIMD_VectorMax(result, source, n); break;
    case kMulMinMaxIo: nimvarSIMD_VectorMulAndMinMax_io(target, source, kGain, minimum, maximum, n); break;
    case kMulMinMaxInPlace: nimvarSIMD_VectorMulAndMinMax(target, kGain, minimum, maximum, n); break;
    default: break;
    }
}

// Fills both arrays completely; the test then overwrites the n active elements. Each slot gets its
// own number, 12345 + i or 12345 - i, so a guard overwritten with its neighbour's value is noticed
// as well as one that is cleared.
void FillGuards(Buffers& b)
{
    for (int i = 0; i < kMaxLength + 2 * kGuard + 8; ++i) {
        b.target[i] = kGuardValue + static_cast<float>(i);
        b.source[i] = kGuardValue - static_cast<float>(i);
    }
}

} // namespace

// Runs 7 operations × 38 lengths × 4 × 4 offsets, 4256 cases, each on fresh buffers.
TEST(NumericBufferOps, EqualThePlainLoopForEveryLengthAndMisalignment)
{
    for (int op = 0; op < kOperationCount; ++op) {
        for (int n = 0; n <= kMaxLength; ++n) {
            for (int targetOffset = 0; targetOffset < 4; ++targetOffset) {
                for (int sourceOffset = 0; sourceOffset < 4; ++sourceOffset) {
                    Buffers expected;
                    Buffers actual;
                    FillGuards(expected);
                    float* expectedTarget = expected.target + kGuard + targetOffset;
                    float* expectedSource = expected.source + kGuard + sourceOffset;
                    // Gives each case its own data. The part below op * 1000 is at most 37 * 16 +
                    // 15 = 607, so no two cases share a salt. Target salts end at 6607 and source
                    // salts begin at 7777, so the two arrays do not share one either.
                    const int salt = op * 1000 + n * 16 + targetOffset * 4 + sourceOffset;
                    for (int i = 0; i < n; ++i) {
                        expectedTarget[i] = Value(i, salt);
                        expectedSource[i] = Value(i, salt + 7777);
                    }
                    // Must come after the filling and before either run, so both start from
                    // identical bytes. The copy includes the padding behind each array, which the
                    // comparison of the whole struct also looks at.
                    std::memcpy(&actual, &expected, sizeof(Buffers));
                    float* actualTarget = actual.target + kGuard + targetOffset;
                    float* actualSource = actual.source + kGuard + sourceOffset;

                    float expectedResult = kUntouched, expectedMin = kUntouched, expectedMax = kUntouched;
                    float actualResult = kUntouched, actualMin = kUntouched, actualMax = kUntouched;
                    Reference(static_cast<Operation>(op), expectedTarget, expectedSource, n, &expectedResult,
                              &expectedMin, &expectedMax);
                    RunOperation(static_cast<Operation>(op), actualTarget, actualSource, n, &actualResult, &actualMin,
                        &actualMax);

                    const std::string where = std::string(kOperationNames[op]) + " n=" + std::to_string(n) +
                                              " target+" + std::to_string(targetOffset) + " source+" +
                                              std::to_string(sourceOffset);
                    // Bit-for-bit, guards included: nothing written outside [0, n).
                    ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof(Buffers))) << where;
                    // Exact equality is intended: an extreme is one of the inputs or products, not
                    // an accumulated sum, so the order in which elements are visited leaves no
                    // rounding difference.
                    ASSERT_EQ(expectedResult, actualResult) << where;
                    ASSERT_EQ(expectedMin, actualMin) << where;
                    ASSERT_EQ(expectedMax, actualMax) << where;
                }
            }
        }
    }
}

TEST(NumericBufferOps, ExtremesAreFoundWhereverTheyLie)
{
    // A single outstanding value in each position, in the vector bulk and in the tail.
    for (int n = 1; n <= 13; ++n) {
        // Both outliers are tried at each index, first as the maximum of the plain search and then
        // as the minimum of the products.
        for (int at = 0; at < n; ++at) {
            alignas(16) float source[16];
            alignas(16) float target[16];
            // The background is 1.0, 1.25 or 1.5, far from both outliers.
            for (int i = 0; i < n; ++i)
                source[i] = 1.0f + static_cast<float>(i % 3) * 0.25f;
            source[at] = 100.0f;
            float result = 0.0f;
            nimvarSIMD_VectorMax(&result, source, n);
            EXPECT_EQ(100.0f, result) << "n " << n << " at " << at;

            source[at] = -100.0f;
            // The start value must not be the outlier, so at = 0 starts from index 1. For n = 5,
            // at = 0 that is 1.25 * 2 = 2.5, and the loop raises it to 1.5 * 2 = 3. With n = 1, 1
            // % n is 0 and the only product, -200, is minimum and maximum at once.
            float largest = source[at == 0 ? 1 % n : 0] * 2.0f;
            for (int i = 0; i < n; ++i)
                if (source[i] * 2.0f > largest)
                    largest = source[i] * 2.0f;
            float minimum = 0.0f;
            float maximum = 0.0f;
            nimvarSIMD_VectorMulAndMinMax_io(target, source, 2.0f, &minimum, &maximum, n);
            EXPECT_EQ(-200.0f, minimum) << "n " << n << " at " << at;
            EXPECT_EQ(largest, maximum) << "n " << n << " at " << at;
        }
    }
}

TEST(NumericBufferOps, ThreeProductsReportExactlyThoseThree)
{
    // The fourth value would be the extreme if it were read.
    alignas(16) float source[4] = {1.0f, -3.0f, 2.0f, 1000.0f};
    // The 9.0 fill makes a store of four floats instead of three visible in target[3].
    alignas(16) float target[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    float minimum = 0.0f;
    float maximum = 0.0f;
    // The products are 0.5, -1.5 and 1.0; the fourth input would add 500 as the maximum.
    nimvarSIMD_VectorMulAndMinMax_io(target, source, 0.5f, &minimum, &maximum, 3);
    EXPECT_EQ(-1.5f, minimum);
    EXPECT_EQ(1.0f, maximum);
    EXPECT_EQ(0.5f, target[0]);
    EXPECT_EQ(-1.5f, target[1]);
    EXPECT_EQ(1.0f, target[2]);
    EXPECT_EQ(9.0f, target[3]);
}

TEST(NumericBufferOps, NullPointersAndEmptyCountsDoNothing)
{
    // Holds i + 1 at index i, which the final loop relies on to show that no call changed an
    // element.
    alignas(16) float buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float result = kUntouched;
    float minimum = kUntouched;
    float maximum = kUntouched;
    nimvarSIMD_ZeroBuffer(nullptr, 8);
    nimvarSIMD_ZeroBuffer(buffer, 0);
    nimvarSIMD_ZeroBuffer(buffer, -4);
    // One null pointer is enough to make the call do nothing, even though the other pointer and
    // the count are usable.
    nimvarSIMD_VectorMul(buffer, nullptr, 8);
    nimvarSIMD_VectorMul(nullptr, buffer, 8);
    nimvarSIMD_VectorAdd(buffer, nullptr, 8);
    nimvarSIMD_VectorMAdd(nullptr, buffer, 2.0f, 8);
    nimvarSIMD_VectorMax(nullptr, buffer, 8);
    nimvarSIMD_VectorMax(&result, nullptr, 8);
    nimvarSIMD_VectorMax(&result, buffer, 0);
    // Source and target are the same buffer here, so doubled values would show up if the count of
    // 0 were ignored.
    nimvarSIMD_VectorMulAndMinMax_io(buffer, buffer, 2.0f, &minimum, &maximum, 0);
    nimvarSIMD_VectorMulAndMinMax_io(buffer, nullptr, 2.0f, &minimum, &maximum, 8);
    nimvarSIMD_VectorMulAndMinMax(nullptr, 2.0f, &minimum, &maximum, 8);
    nimvarSIMD_VectorMulAndMinMax(buffer, 2.0f, &minimum, &maximum, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<float>(i + 1), buffer[i]);
    // The outputs must keep their start values too: an empty input has no extreme to report.
    EXPECT_EQ(kUntouched, result);
    EXPECT_EQ(kUntouched, minimum);
    EXPECT_EQ(kUntouched, maximum);
}

TEST(NumericBufferOps, AllocateNothing)
{
    alignas(16) float a[64];
    alignas(16) float b[64];
    for (int i = 0; i < 64; ++i) {
        a[i] = static_cast<float>(i);
        b[i] = static_cast<float>(64 - i);
    }
    float result = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    // Offsets and lengths stay inside the 64 elements: a + 1 with 61 ends at 62, b + 3 with 60 at
    // 63 and a + 2 with 50 at 52. They mix aligned and misaligned starts, and counts with and
    // without a remainder after groups of four.
    EXPECT_NO_ALLOCATION({
        nimvarSIMD_VectorMul(a + 1, b, 61);
        nimvarSIMD_VectorAdd(a, b, 64);
        nimvarSIMD_VectorMAdd(a, b + 3, 0.5f, 60);
        nimvarSIMD_VectorMax(&result, a, 64);
        nimvarSIMD_VectorMulAndMinMax_io(a, b, 2.0f, &minimum, &maximum, 64);
        nimvarSIMD_VectorMulAndMinMax(b, 2.0f, &minimum, &maximum, 63);
        nimvarSIMD_ZeroBuffer(a + 2, 50);
    });
}

} // namespace NumericBufferTests_
