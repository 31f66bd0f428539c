#pragma once
// How long the longest sound-comparison runs are. A test program built with
// BRONTEL_FULL_LENGTH_RUNS (brontel_add_full_length_program: the optimised
// default stage) runs them in full; the others, which the sanitizer stages
// run many times slower, run short forms that reach the same code: memory
// and thread faults show in a short run as in a long one.

namespace brontel::test {

#if defined(BRONTEL_FULL_LENGTH_RUNS)
inline constexpr bool kFullLengthRuns = true;
#else
inline constexpr bool kFullLengthRuns = false;
#endif

// The full value in a full-length build, the short one elsewhere.
template <typename T>
constexpr T FullOrShort(T full, T shortForm)
{
    return kFullLengthRuns ? full : shortForm;
}

} // namespace brontel::test
