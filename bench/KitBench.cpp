// Real-time factor of the whole factory kit through the instrument's
// processReplacing, the plug-in loaded from Brontel.so: all eight drums play
// every sixteenth at 120 BPM from the instrument's own sequencer, each
// through two effects, the master bus through a bus compressor (all in the
// state chunk handed over), 44.1 kHz in 128-frame host blocks. One iteration
// is one host block; rt_factor is audio time over computing time (how many
// such kits one core could run in real time, shown as a rate, "/s").
//
// Beside it, what the instrument costs when little or nothing plays (one drum
// and seven silent, the kit stopped once its tails have ended), and what one
// instrument takes to set up, in time and memory, at small and large blocks.

#include "KitHost.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;

// Two slots per drum, a spread of the cheap and the costly.
const char* const kEngineEffects[KitHost::kNumberOfEngines][2] = {
    {"Parametric EQ", "Channel Compressor"}, {"Delay", "Parametric EQ"}, {"Filter", "Stereo Width"},
    {"Phaser", "Gain"},                      {"Tin Can Verb", "DJ EQ"},  {"Distortion", "Vari-EQ"},
    {"Chorus", "Envelope Shaper"},           {"Bit Crusher", "Flanger"},
};

const char* PluginPath()
{
    // BRONTEL_BENCH_PLUGIN names another build of the plug-in, so that two
    // builds run through one benchmark binary in an A/B comparison.
    const char* plugin = std::getenv("BRONTEL_BENCH_PLUGIN");
    return plugin != nullptr && *plugin != '\0' ? plugin : BRONTEL_PLUGIN_PATH;
}

// The factory kit handed over to a started instrument, with the given
// engines playing every sixteenth (the others silent), with or without the
// effects; false with the reason.
bool HandOverKit(KitHost& host, unsigned playing, bool effects, std::string& error)
{
    std::string kit = host.GetState();
    bool ok = !kit.empty();
    for (unsigned e = 0; ok && e < KitHost::kNumberOfEngines; ++e) {
        ok = KitHost::SetPattern(kit, e, e < playing ? "xxxxxxxxxxxxxxxx" : "", error);
        for (unsigned slot = 0; ok && effects && slot < 2; ++slot)
            ok = KitHost::SetEffect(kit, static_cast<int>(e), slot, host.EffectPresetPath(kEngineEffects[e][slot]),
                                    error);
    }
    if (ok && effects)
        ok = KitHost::SetEffect(kit, KitHost::kMasterChain, 0, host.EffectPresetPath("Bus Compressor"), error);
    if (!ok)
        return false;
    host.SetState(kit);
    return true;
}

// The instrument made, started at a block of frames and given the kit.
bool SetUpKit(KitHost& host, unsigned block, unsigned playing, bool effects, std::string& error,
              float rate = kRate)
{
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
    if (!host.Load(PluginPath(), error))
        return false;
    host.Start(rate, block, 120.0);
    return HandOverKit(host, playing, effects, error);
}

struct Outputs
{
    explicit Outputs(unsigned block)
    {
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            data[c].assign(block, 0.0f);
            pointers[c] = data[c].data();
        }
    }
    std::vector<float> data[KitHost::kNumberOfOutputs];
    float* pointers[KitHost::kNumberOfOutputs];
};

// Blocks of one bar at 120 BPM.
unsigned BarBlocks(const KitHost& host, unsigned block)
{
    return static_cast<unsigned>(16 * host.SamplesPerSixteenth() / block);
}

void RenderTimed(benchmark::State& state, KitHost& host, Outputs& out, float rate = kRate, unsigned block = kBlock)
{
    for (auto _ : state) {
        host.RenderBlock(out.pointers, block);
        benchmark::DoNotOptimize(out.pointers[0][0]);
    }
    state.counters["rt_factor"] =
        benchmark::Counter(static_cast<double>(block) / rate, benchmark::Counter::kIsIterationInvariantRate);
}

// `drums` engines play every sixteenth, the others are silent; timed after
// one bar, so every playing drum has voices sounding. state.range(0): 0 the
// drums alone, 1 with the effects.
bool PlayOneBar(benchmark::State& state, KitHost& host, Outputs& out, unsigned drums, float rate = kRate,
                unsigned block = kBlock)
{
    std::string error;
    if (!SetUpKit(host, block, drums, state.range(0) == 1, error, rate)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    host.Play();
    for (unsigned b = 0; b < BarBlocks(host, block); ++b)
        host.RenderBlock(out.pointers, block);
    return true;
}

void RenderPlayingKit(benchmark::State& state, unsigned drums)
{
    KitHost host;
    Outputs out(kBlock);
    if (PlayOneBar(state, host, out, drums))
        RenderTimed(state, host, out);
}

void BM_WholeKit(benchmark::State& state)
{
    RenderPlayingKit(state, KitHost::kNumberOfEngines);
}
BENCHMARK(BM_WholeKit)->Arg(0)->Arg(1);

// The whole kit at other rates and blocks: state.range(0) as above, (1) the
// sample rate, (2) the host's block.
void BM_WholeKitAt(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(1));
    const unsigned block = static_cast<unsigned>(state.range(2));
    KitHost host;
    Outputs out(block);
    if (PlayOneBar(state, host, out, KitHost::kNumberOfEngines, rate, block))
        RenderTimed(state, host, out, rate, block);
}
BENCHMARK(BM_WholeKitAt)
    ->ArgsProduct({{0, 1}, {44100}, {32, 1024, 8192}})
    ->ArgsProduct({{0, 1}, {96000}, {128}});

// One drum plays, seven are silent; all carry their effects and the master
// its compressor.
void BM_OneDrumPlaying(benchmark::State& state)
{
    RenderPlayingKit(state, 1);
}
BENCHMARK(BM_OneDrumPlaying)->Arg(0)->Arg(1);

// The whole kit has played a bar and stopped; timed once every voice and
// every tail has ended (ten seconds later). state.range(0) as above.
void BM_KitStopped(benchmark::State& state)
{
    KitHost host;
    Outputs out(kBlock);
    if (!PlayOneBar(state, host, out, KitHost::kNumberOfEngines))
        return;
    host.Stop();
    for (unsigned b = 0; b < static_cast<unsigned>(10 * kRate) / kBlock; ++b)
        host.RenderBlock(out.pointers, kBlock);
    RenderTimed(state, host, out);
}
BENCHMARK(BM_KitStopped)->Arg(0)->Arg(1);

// Resident pages of this process, in bytes.
double ResidentBytes()
{
    long size = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0.0;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

double HeapBytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// Processor time this process has spent, in ms, and its minor page faults.
void ProcessUsage(double& cpuMs, double& faults)
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    faults = static_cast<double>(usage.ru_minflt);
}

// One instrument at a block of state.range(0) frames, in a child process of
// its own so that memory an earlier instrument freed cannot hide what this
// one takes. make_ms: the plug-in's entry making the instrument; setup_ms:
// open, sample rate, block size and resume (what the host does before the
// first block); first_ms, first_cpu_ms, first_faults and first_rss_bytes:
// from the entry to the end of the first block of the default kit (wall
// time, processor time, minor page faults, pages made resident); heap_bytes:
// the memory the instrument holds once the factory kit with its effects is
// handed over; rss_bytes: the pages it has made resident after one bar of
// the whole kit.
void BM_SetUp(benchmark::State& state)
{
    const unsigned block = static_cast<unsigned>(state.range(0));
    {
        // The library's own start-up is not the instrument's.
        KitHost warm;
        std::string error;
        if (!SetUpKit(warm, 128, 0, false, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    enum { kMake, kSetUp, kFirst, kFirstCpu, kFirstFaults, kFirstResident, kHeap, kResident, kFigures };
    double totals[kFigures] = {};
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            ::malloc_trim(0);
            double result[kFigures] = {-1.0};
            const double residentBefore = ResidentBytes();
            const double heapBefore = HeapBytesInUse();
            KitHost* host = new KitHost();
            Outputs out(block);
            std::string error;
            ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
            double cpuBefore = 0.0;
            double faultsBefore = 0.0;
            ProcessUsage(cpuBefore, faultsBefore);
            const auto made = std::chrono::steady_clock::now();
            auto start = made;
            if (host->Load(PluginPath(), error)) {
                result[kMake] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                start = std::chrono::steady_clock::now();
                host->Start(kRate, block, 120.0);
                result[kSetUp] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                host->RenderBlock(out.pointers, block);
                result[kFirst] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count();
                ProcessUsage(result[kFirstCpu], result[kFirstFaults]);
                result[kFirstCpu] -= cpuBefore;
                result[kFirstFaults] -= faultsBefore;
                result[kFirstResident] = ResidentBytes() - residentBefore;
                if (HandOverKit(*host, KitHost::kNumberOfEngines, true, error)) {
                    result[kHeap] = HeapBytesInUse() - heapBefore;
                    host->Play();
                    for (unsigned b = 0; b <= BarBlocks(*host, block); ++b)
                        host->RenderBlock(out.pointers, block);
                    result[kResident] = ResidentBytes() - residentBefore;
                } else {
                    result[kMake] = -1.0;
                }
            }
            const ssize_t written = ::write(pipeEnds[1], result, sizeof result);
            ::_exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        double result[kFigures] = {-1.0};
        const ssize_t got = child > 0 ? ::read(pipeEnds[0], result, sizeof result) : -1;
        ::close(pipeEnds[0]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        if (got != static_cast<ssize_t>(sizeof result) || result[kMake] < 0.0) {
            state.SkipWithError("the set-up failed in the child");
            return;
        }
        for (int i = 0; i < kFigures; ++i)
            totals[i] += result[i];
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["make_ms"] = totals[kMake] / n;
    state.counters["setup_ms"] = totals[kSetUp] / n;
    state.counters["first_ms"] = totals[kFirst] / n;
    state.counters["first_cpu_ms"] = totals[kFirstCpu] / n;
    state.counters["first_faults"] = totals[kFirstFaults] / n;
    const auto bytes = [n](double total) {
        return benchmark::Counter(total / n, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    };
    state.counters["first_rss_bytes"] = bytes(totals[kFirstResident]);
    state.counters["heap_bytes"] = bytes(totals[kHeap]);
    state.counters["rss_bytes"] = bytes(totals[kResident]);
}
BENCHMARK(BM_SetUp)->Arg(128)->Arg(1024)->Arg(8192)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
