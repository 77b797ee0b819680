#pragma once

// What the benchmarks here share: the photograph they measure and the memcpy that every figure
// is compared with, pictures of random-looking bytes, the thread count taken from a benchmark's
// argument, and the count of page faults per iteration.
#include "image/bitmap.h"
#include "image/parallel.h"
#include "image/vectorlevel.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

// Every benchmark program states in its output's context the vector level the operations run at
// (FARBLABOR_VECTOR, or the best the processor has): "vector": "v2", "v3", "v4" or "vbmi"; and
// the threads its pool and the programs it starts have (FARBLABOR_THREADS, or the processors
// it may use): "threads": "2".
inline const bool kVectorLevelInContext = [] {
    benchmark::AddCustomContext("vector", vectorLevelName(vectorLevel()));
    benchmark::AddCustomContext("threads", std::to_string(defaultThreadCount()));
    return true;
}();

// A plain memcpy of `bytes` between two warm buffers.
inline void memcpyBaseline(benchmark::State& state, std::size_t bytes)
{
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// One memcpy of `bytes` between warm buffers, measured once per size in this run: the median of
// 41, in seconds.
inline double memcpySeconds(std::size_t bytes)
{
    static std::map<std::size_t, double> measured;
    if (const auto found = measured.find(bytes); found != measured.end())
        return found->second;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    std::vector<double> seconds;
    for (int run = 0; run < 46; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        if (run >= 5)
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return measured[bytes] = seconds[seconds.size() / 2];
}

// Reports a time per iteration as a multiple of that memcpy: the counter x_memcpy.
inline void reportTimesMemcpy(benchmark::State& state, double seconds, std::size_t bytes)
{
    state.counters["x_memcpy"] = seconds / memcpySeconds(bytes);
}

// A memcpy of the bytes of a picture of the given size and format.
inline void memcpyOfPicture(benchmark::State& state, int width, int height, PixelFormat format)
{
    memcpyBaseline(state, TBitmap::strideFor(width, format) * static_cast<std::size_t>(height));
}

// The photograph most figures are measured on: 24 megapixels, as a camera takes them.
inline constexpr int kPhotoWidth = 6000;
inline constexpr int kPhotoHeight = 4000;

// The memcpy of the photograph's bytes at 24 and at 32 bits a pixel.
inline void BM_Memcpy24(benchmark::State& state)
{
    memcpyOfPicture(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
}
inline void BM_Memcpy32(benchmark::State& state)
{
    memcpyOfPicture(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit32);
}

// Bytes that look random enough to keep any shortcut out, made without a slow generator.
inline TBitmap randomPicture(int width, int height, PixelFormat format)
{
    TBitmap bitmap;
    bitmap.allocate(width, height, format);
    if (bitmap.empty())
        return bitmap;
    std::uint8_t* block = bitmap.scanLine(height - 1);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < bitmap.stride() * static_cast<std::size_t>(height); ++i) {
        state = state * 1664525U + 1013904223U;
        block[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return bitmap;
}

// Threads from the benchmark's first argument: 1, or 0 for all; restored at the end.
struct ThreadLimit {
    explicit ThreadLimit(const benchmark::State& state)
    {
        setParallelThreadLimit(static_cast<int>(state.range(0)));
    }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;
    ~ThreadLimit() { setParallelThreadLimit(0); }
};

// Runs a benchmark on one thread and on all (see ThreadLimit), timed in milliseconds of real time.
inline void oneThreadAndAll(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Holds every operation to one vector level while it lives; the limit before comes back after.
class VectorLimit {
public:
    explicit VectorLimit(VectorLevel level)
        : m_previous(setVectorLimit(level))
    {
    }
    VectorLimit(const VectorLimit&) = delete;
    VectorLimit& operator=(const VectorLimit&) = delete;
    ~VectorLimit() { setVectorLimit(m_previous); }

private:
    VectorLevel m_previous;
};

inline long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Reports the process's minor page faults (every thread's) per iteration as "faults".
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state)
        : m_state(state)
        , m_start(minorFaults())
    {
    }
    FaultCount(const FaultCount&) = delete;
    FaultCount& operator=(const FaultCount&) = delete;
    ~FaultCount()
    {
        m_state.counters["faults"] = benchmark::Counter(
            static_cast<double>(minorFaults() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    long m_start;
};
