// The histogram and the reduced copy of a 6000 x 4000 picture, beside a memcpy of the picture's
// bytes. Each figure reports x_memcpy: its time divided by that of a memcpy of the whole
// picture's bytes run beside it. The goals, on two threads: the histogram at most 0.5,
// the reduced copy of the whole picture to a fitted size at most 1. A reduced region also
// reports x_covered, its time beside a memcpy of only the picture's bytes that the region covers,
// since its cost should follow that area and not the picture's.
#include "baseline.h"
#include "image/bitmap.h"
#include "image/parallel.h"
#include "ops/measure.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::size_t bytesOf(PixelFormat format)
{
    return TBitmap::strideFor(kWidth, format) * static_cast<std::size_t>(kHeight);
}

const TBitmap& picture(PixelFormat format)
{
    static const TBitmap bit24 = randomPicture(kWidth, kHeight, PixelFormat::Bit24);
    static const TBitmap bit32 = randomPicture(kWidth, kHeight, PixelFormat::Bit32);
    return format == PixelFormat::Bit24 ? bit24 : bit32;
}

// Times `run` per iteration beside a memcpy of the whole picture run just before it, so that
// both meet the same load on the machine, and reports the ratio of the two.
template <typename Run>
void timed(benchmark::State& state, PixelFormat format, int threads, double covered, Run run)
{
    const std::size_t bytes = bytesOf(format);
    static std::vector<std::uint8_t> from(bytesOf(PixelFormat::Bit32), 1);
    static std::vector<std::uint8_t> to(bytesOf(PixelFormat::Bit32), 2);
    setParallelThreadLimit(threads);
    double seconds = 0;
    double baseline = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        baseline += std::chrono::duration<double>(Clock::now() - start).count();
        state.ResumeTiming();
        start = Clock::now();
        run();
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    setParallelThreadLimit(0);
    state.counters["x_memcpy"] = seconds / baseline;
    if (covered < 1)
        state.counters["x_covered"] = seconds / (baseline * covered);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void histogramBench(benchmark::State& state, PixelFormat format, int threads)
{
    const TBitmap& source = picture(format);
    timed(state, format, threads, 1, [&] { benchmark::DoNotOptimize(histogram(source)); });
}

struct Reduction {
    int outWidth;
    int outHeight;
    TRect region; // the whole output when empty
};

void reduceBench(benchmark::State& state, PixelFormat format, int threads, Reduction r)
{
    const TBitmap& source = picture(format);
    TRect region = r.region;
    if (region.right <= region.left)
        region = { 0, 0, r.outWidth, r.outHeight };
    const double covered = double(region.right - region.left) * double(region.bottom - region.top)
        / (double(r.outWidth) * double(r.outHeight));
    timed(state, format, threads, covered, [&] {
        TBitmap reduced = reduce(source, r.outWidth, r.outHeight, region);
        benchmark::DoNotOptimize(reduced.constScanLine(0));
    });
}

// A view's window of 1000 x 700 output pixels in the middle of the picture at the given zoom.
Reduction window(double zoom)
{
    const int outWidth = static_cast<int>(kWidth * zoom);
    const int outHeight = static_cast<int>(kHeight * zoom);
    const int left = (outWidth - 1000) / 2;
    const int top = (outHeight - 700) / 2;
    return { outWidth, outHeight, { left, top, left + 1000, top + 700 } };
}

void memcpyBench(benchmark::State& state, PixelFormat format)
{
    memcpyBaseline(state, bytesOf(format));
}

} // namespace

int main(int argc, char** argv)
{
    const auto add = [](const std::string& name, auto... args) {
        return benchmark::RegisterBenchmark(name.c_str(), args...)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("Memcpy/24", memcpyBench, PixelFormat::Bit24);
    add("Memcpy/32", memcpyBench, PixelFormat::Bit32);
    for (const int threads : { 1, 0 }) {
        const std::string on = threads == 1 ? "/threads:1" : "/threads:all";
        add("Histogram/24" + on, histogramBench, PixelFormat::Bit24, threads);
        add("Histogram/32" + on, histogramBench, PixelFormat::Bit32, threads);
        const std::pair<const char*, Reduction> reductions[] = {
            { "fit1200x800", { 1200, 800, {} } },
            { "fit807x538", { 807, 538, {} } },
            { "fit150x100", { 150, 100, {} } },
            { "window@0.5", window(0.5) },
            { "window@0.25", window(0.25) },
            { "window@0.3", window(0.3) },
        };
        for (const auto& [name, reduction] : reductions)
            add(std::string("Reduce/24/") + name + on, reduceBench, PixelFormat::Bit24, threads,
                reduction);
        add("Reduce/32/fit807x538" + on, reduceBench, PixelFormat::Bit32, threads,
            Reduction { 807, 538, {} });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
