// Each colour operation on a 6000 x 4000 picture beside a memcpy of the picture's bytes, on one
// thread and on all. The goal is at most 1.5 times the memcpy on one thread.
#include "baseline.h"
#include "image/bitmap.h"
#include "image/parallel.h"
#include "ops/colour.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Runs the operation again and again on one picture; no operation's speed depends on the values.
template <void (*Operation)(TBitmap&)> void inPlace(benchmark::State& state, PixelFormat format)
{
    TBitmap bitmap = randomPicture(kPhotoWidth, kPhotoHeight, format);
    const ThreadLimit limit(state);
    for (auto _ : state) {
        Operation(bitmap);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
        * static_cast<std::int64_t>(bitmap.stride() * kPhotoHeight));
}

template <void (*Operation)(TBitmap&)> void BM_Colour24(benchmark::State& state)
{
    inPlace<Operation>(state, PixelFormat::Bit24);
}

void brightnessBy15(TBitmap& bitmap) { helligkeit(bitmap, bitmap, 15); }
void contrastBy55(TBitmap& bitmap) { kontrast(bitmap, 55); }

void BM_Invertieren32(benchmark::State& state) { inPlace<invertieren>(state, PixelFormat::Bit32); }

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour24<graustufen>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<mittelwert>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<brightnessBy15>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<contrastBy55>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<sepia>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<nurRot>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<nurGruen>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<nurBlau>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<tauscheRG>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<tauscheRB>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<tauscheGB>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<invertiereR>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<invertiereG>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Colour24<invertiereB>)->Apply(oneThreadAndAll);
BENCHMARK(BM_Invertieren32)->Apply(oneThreadAndAll);

BENCHMARK_MAIN();
