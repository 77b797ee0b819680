// The 3x3 filter under each border option, and the filter with a sign beside it with the same
// kernels, beside a memcpy of the picture's bytes. Each filter
// benchmark reports x_memcpy: its time per run divided by the best memcpy time of the same
// picture measured in this program.
#include "baseline.h"
#include "image/bitmap.h"
#include "image/parallel.h"
#include "image/vectorlevel.h"
#include "ops/filter.h"
#include "ops/vorzeichen.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::size_t bytesOf(int width, int height)
{
    return TBitmap::strideFor(width, PixelFormat::Bit24) * static_cast<std::size_t>(height);
}

// The best of several memcpy runs between two warm buffers, in seconds.
double memcpySeconds(std::size_t bytes)
{
    static std::map<std::size_t, double> known;
    if (const auto it = known.find(bytes); it != known.end())
        return it->second;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    double best = 1e9;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return known[bytes] = best;
}

void memcpyBench(benchmark::State& state, int width, int height)
{
    memcpyBaseline(state, bytesOf(width, height));
}

struct Run {
    BorderOption option;
    Kernel kernel;
    std::uint16_t factor;
    int width;
    int height;
    int threads; // 0 for all
    // The picture shares its pixels with another bitmap, as the apply action's 24-bit copy of
    // the view does; the filter then writes a fresh store. Otherwise it filters in place.
    bool shared;
    VectorLevel vectorLevel; // AVX-512 from V4, AVX2 at V3, SSE4.1 at V2, plain C++ below
    std::optional<NegativeRule> rule {}; // the filter with a sign, under this rule
};

void filterBench(benchmark::State& state, const Run& run)
{
    setParallelThreadLimit(run.threads);
    const VectorLimit vectorLimit(run.vectorLevel);
    const TBitmap original = randomPicture(run.width, run.height, PixelFormat::Bit24);
    TBitmap picture = original;
    picture.scanLine(0); // a store of its own
    double seconds = 0;
    for (auto _ : state) {
        TBitmap holder;
        if (run.shared)
            holder = picture;
        const auto start = Clock::now();
        if (run.rule)
            filternMitVorzeichen(run.option, run.kernel, run.factor, *run.rule, picture);
        else
            filtern(run.option, run.kernel, run.factor, picture);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    setParallelThreadLimit(0);
    const double perRun = seconds / static_cast<double>(state.iterations());
    const std::size_t bytes = bytesOf(run.width, run.height);
    state.counters["x_memcpy"] = perRun / memcpySeconds(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

const Kernel kHipass = { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
// Sums of this kernel need all 32 bits and wrap around.
const Kernel kWide = { 3, 70000, -5, 1, 16777216, -1, 2, -70000, 1 };

} // namespace

int main(int argc, char** argv)
{
    const std::pair<int, int> sizes[] = { { 640, 559 }, { 6000, 4000 } };
    const std::pair<const char*, BorderOption> options[] = {
        { "Spiegeln", BorderOption::Spiegeln },
        { "Erweitern", BorderOption::Erweitern },
        { "Ignorieren", BorderOption::Ignorieren },
    };
    const auto add = [](const std::string& name, const Run& run) {
        benchmark::RegisterBenchmark(name.c_str(), filterBench, run)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const auto& [w, h] : sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("Memcpy/" + size).c_str(), memcpyBench, w, h)->UseRealTime();
        for (const int threads : { 1, 0 }) {
            const std::string on = threads == 1 ? "/threads:1" : "/threads:all";
            for (const auto& [optionName, option] : options) {
                add(std::string("Filter/") + optionName + "/Hipass/" + size + on,
                    { option, kHipass, 1, w, h, threads, false, VectorLevel::Vbmi });
                add(std::string("Filter/") + optionName + "/Wide/" + size + on,
                    { option, kWide, 7, w, h, threads, false, VectorLevel::Vbmi });
            }
            add("Filter/Erweitern/Hipass/" + size + "/shared" + on,
                { BorderOption::Erweitern, kHipass, 1, w, h, threads, true, VectorLevel::Vbmi });
        }
        // The same loops on processors without AVX-512, and without AVX2.
        add("Filter/Erweitern/Hipass/" + size + "/avx2/threads:1",
            { BorderOption::Erweitern, kHipass, 1, w, h, 1, false, VectorLevel::V3 });
        add("Filter/Erweitern/Wide/" + size + "/avx2/threads:1",
            { BorderOption::Erweitern, kWide, 7, w, h, 1, false, VectorLevel::V3 });
        if (w * h < 1000000) {
            add("Filter/Erweitern/Hipass/" + size + "/plain/threads:1",
                { BorderOption::Erweitern, kHipass, 1, w, h, 1, false, VectorLevel::Baseline });
        }
    }
    // The photograph at each level this processor has, as the classroom's older processors would
    // run it; the plain loops only for Hipass, where a processor without SSE4.1 would meet them.
    for (const VectorLevel level : { VectorLevel::Baseline, VectorLevel::V2, VectorLevel::V3,
             VectorLevel::V4, VectorLevel::Vbmi }) {
        if (level > processorVectorLevel())
            break;
        const std::string at = std::string("/6000x4000/") + vectorLevelName(level);
        for (const int threads : { 1, 0 }) {
            const std::string on = threads == 1 ? "/threads:1" : "/threads:all";
            add("Filter/Erweitern/Hipass" + at + on,
                { BorderOption::Erweitern, kHipass, 1, 6000, 4000, threads, false, level });
            if (level != VectorLevel::Baseline) {
                add("Filter/Erweitern/Wide" + at + on,
                    { BorderOption::Erweitern, kWide, 7, 6000, 4000, threads, false, level });
            }
            // The same with a sign: within 10 % of the filter is the goal.
            for (const NegativeRule rule : { NegativeRule::Betrag, NegativeRule::Versatz }) {
                const std::string name = std::string("/") + negativeRuleName(rule);
                add("Vorzeichen/Erweitern/Hipass" + name + at + on,
                    { BorderOption::Erweitern, kHipass, 1, 6000, 4000, threads, false, level,
                        rule });
                if (level != VectorLevel::Baseline) {
                    add("Vorzeichen/Erweitern/Wide" + name + at + on,
                        { BorderOption::Erweitern, kWide, 7, 6000, 4000, threads, false, level,
                            rule });
                }
            }
        }
    }
    benchmark::AddCustomContext("vector", vectorLevelName(vectorLevel()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
