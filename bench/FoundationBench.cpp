// The primitives the audio thread leans on: reference counts, the lock-free
// ring, and the pooled create/release cycle of strings.
#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VString.h"

#include <benchmark/benchmark.h>

static void BM_RetainRelease(benchmark::State& state)
{
    VString* text = VString::NewString("x");
    for (auto _ : state) {
        text->Retain();
        text->Release();
    }
    text->Release();
}
BENCHMARK(BM_RetainRelease);

static void BM_RingPushPop(benchmark::State& state)
{
    VObjectRingBufferTmpl<VString> ring(1024);
    VString* text = VString::NewString("x");
    for (auto _ : state) {
        ring.Push(text);
        VString* out = nullptr;
        ring.Pop(&out);
        out->Release();
    }
    text->Release();
}
BENCHMARK(BM_RingPushPop);

static void BM_PooledStringCycle(benchmark::State& state)
{
    for (auto _ : state) {
        VString* text = VString::NewString("a short name");
        benchmark::DoNotOptimize(text->Buffer());
        text->Release();
    }
}
BENCHMARK(BM_PooledStringCycle);
