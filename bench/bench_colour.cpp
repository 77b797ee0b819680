// Each colour operation on a 6000 x 4000 picture beside a memcpy of the picture's bytes, on one
// thread and on all. The goal is at most 1.5 times the memcpy on one thread.
#include "baseline.h"
#include "bitmap.h"
#include "colour.h"
#include "parallel.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void BM_Memcpy24(benchmark::State& state)
{
    memcpyOfPicture(state, kWidth, kHeight, PixelFormat::Bit24);
}
void BM_Memcpy32(benchmark::State& state)
{
    memcpyOfPicture(state, kWidth, kHeight, PixelFormat::Bit32);
}

// Runs the operation again and again on one picture; no operation's speed depends on the values.
template <void (*Operation)(TBitmap&)> void inPlace(benchmark::State& state, PixelFormat format)
{
    TBitmap bitmap = randomPicture(kWidth, kHeight, format);
    const ThreadLimit limit(state);
    for (auto _ : state) {
        Operation(bitmap);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
        * static_cast<std::int64_t>(bitmap.stride() * kHeight));
}

template <void (*Operation)(TBitmap&)> void BM_Colour24(benchmark::State& state)
{
    inPlace<Operation>(state, PixelFormat::Bit24);
}

void brightnessBy15(TBitmap& bitmap) { helligkeit(bitmap, bitmap, 15); }
void contrastBy55(TBitmap& bitmap) { kontrast(bitmap, 55); }

void BM_Invertieren32(benchmark::State& state) { inPlace<invertieren>(state, PixelFormat::Bit32); }

void threads(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour24<graustufen>)->Apply(threads);
BENCHMARK(BM_Colour24<mittelwert>)->Apply(threads);
BENCHMARK(BM_Colour24<brightnessBy15>)->Apply(threads);
BENCHMARK(BM_Colour24<contrastBy55>)->Apply(threads);
BENCHMARK(BM_Colour24<sepia>)->Apply(threads);
BENCHMARK(BM_Colour24<nurRot>)->Apply(threads);
BENCHMARK(BM_Colour24<nurGruen>)->Apply(threads);
BENCHMARK(BM_Colour24<nurBlau>)->Apply(threads);
BENCHMARK(BM_Colour24<tauscheRG>)->Apply(threads);
BENCHMARK(BM_Colour24<tauscheRB>)->Apply(threads);
BENCHMARK(BM_Colour24<tauscheGB>)->Apply(threads);
BENCHMARK(BM_Colour24<invertiereR>)->Apply(threads);
BENCHMARK(BM_Colour24<invertiereG>)->Apply(threads);
BENCHMARK(BM_Colour24<invertiereB>)->Apply(threads);
BENCHMARK(BM_Invertieren32)->Apply(threads);

BENCHMARK_MAIN();
