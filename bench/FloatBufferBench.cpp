// The float-buffer operations of the audio path, on aligned and unaligned
// buffers of typical block lengths.
#include "VFoundation/VFloatBufferOps.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times four buffer operations, each on a fresh Block whose length and start offset come from the
// benchmark's arguments. The eight spare floats keep a shifted run inside the vectors: length 1024
// at offset 1 covers indices 1 to 1024 of 1032. The buffers are filled once, before the timed
// loop, and not refilled between iterations, so an operation that writes meets its own earlier
// results.
struct Block {
    explicit Block(int n) : target(n + 8, 0.25f), source(n + 8, 0.5f) {}
    std::vector<float> target;
    std::vector<float> source;
};

// range(0): length; range(1): offset in floats (0 aligned, 1 unaligned).
void BM_VectorMAdd(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int offset = static_cast<int>(state.range(1));
    Block block(n);
    for (auto _ : state) {
        nimvarSIMD_VectorMAdd(block.target.data() + offset, block.source.data() + offset, 0.999f, n);
        // Makes the compiler treat the written buffer as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VectorMulAndMinMax(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int offset = static_cast<int>(state.range(1));
    Block block(n);
    float minimum = 0.0f;
    float maximum = 0.0f;
    for (auto _ : state) {
        nimvarSIMD_VectorMulAndMinMax_io(block.target.data() + offset, block.source.data() + offset, 1.0001f,
                                         &minimum, &maximum, n);
        benchmark::DoNotOptimize(minimum);
        benchmark::DoNotOptimize(maximum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VectorMax(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int offset = static_cast<int>(state.range(1));
    Block block(n);
    float result = 0.0f;
    for (auto _ : state) {
        nimvarSIMD_VectorMax(&result, block.source.data() + offset, n);
        // The result is the only output here, so keeping it alive is enough.
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ZeroBuffer(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int offset = static_cast<int>(state.range(1));
    Block block(n);
    for (auto _ : state) {
        nimvarSIMD_ZeroBuffer(block.target.data() + offset, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Three lengths times two offsets give six runs per operation; the first list is range(0), the
// second range(1).
BENCHMARK(BM_VectorMAdd)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(BM_VectorMulAndMinMax)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(BM_VectorMax)->ArgsProduct({{64, 256, 1024}, {0, 1}});
BENCHMARK(BM_ZeroBuffer)->ArgsProduct({{64, 256, 1024}, {0, 1}});
