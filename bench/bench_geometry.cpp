// The mirror, the flip and the quarter turn on a 6000 x 4000 picture beside a memcpy of the
// picture's bytes, on one thread and on all. Goals on one thread: mirror and flip at most twice
// the memcpy of the 24-bit picture, the turn at most three times.
#include "baseline.h"
#include "bitmap.h"
#include "geometry.h"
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

// As the view meets it: the picture is a copy of the saved one, sharing its pixels, and each
// operation starts from that copy again.
template <void (*Operation)(TBitmap&)>
void fromSaved(benchmark::State& state, int width, int height, PixelFormat format)
{
    const TBitmap saved = randomPicture(width, height, format);
    const ThreadLimit limit(state);
    {
        // The first result store of a size comes fresh from the system; later ones reuse it.
        TBitmap warmUp(saved);
        Operation(warmUp);
    }
    for (auto _ : state) {
        TBitmap view(saved);
        Operation(view);
        benchmark::DoNotOptimize(view.constScanLine(0));
    }
}

void BM_SpiegelnHorizontal(benchmark::State& state)
{
    fromSaved<spiegelnHorizontal>(state, kWidth, kHeight, PixelFormat::Bit24);
}
void BM_SpiegelnVertikal(benchmark::State& state)
{
    fromSaved<spiegelnVertikal>(state, kWidth, kHeight, PixelFormat::Bit24);
}
// The mirror alone, on a picture that owns its pixels (the view once automatic reset is off):
// without the copy that the first change of a shared picture makes.
void BM_SpiegelnHorizontalOwnPixels(benchmark::State& state)
{
    TBitmap bitmap = randomPicture(kWidth, kHeight, PixelFormat::Bit24);
    const ThreadLimit limit(state);
    for (auto _ : state) {
        spiegelnHorizontal(bitmap);
        benchmark::DoNotOptimize(bitmap.constScanLine(0));
    }
}
// The turn as the button calls it: on a 24-bit picture, which it first makes 32-bit.
void BM_Drehen24(benchmark::State& state)
{
    fromSaved<drehen>(state, kWidth, kHeight, PixelFormat::Bit24);
}
void BM_Drehen32(benchmark::State& state)
{
    fromSaved<drehen>(state, kWidth, kHeight, PixelFormat::Bit32);
}
// The turn of a 24-bit picture at each vector level (the second argument): 0 packs tiles into
// words and turns 4 x 4 blocks, 1 and 2 spread 16 pixels into a register and turn 16 x 16 blocks,
// 2 with the byte permute. A level the processor lacks is skipped.
void BM_Drehen24AtLevel(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(1));
    setTurnVectorLimit(level);
    if (turnVectorLevel() == level)
        fromSaved<drehen>(state, kWidth, kHeight, PixelFormat::Bit24);
    else
        state.SkipWithError("the processor lacks this level");
    setTurnVectorLimit(2);
}

void threads(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpiegelnHorizontal)->Apply(threads);
BENCHMARK(BM_SpiegelnHorizontalOwnPixels)->Apply(threads);
BENCHMARK(BM_SpiegelnVertikal)->Apply(threads);
BENCHMARK(BM_Drehen24)->Apply(threads);
BENCHMARK(BM_Drehen32)->Apply(threads);
BENCHMARK(BM_Drehen24AtLevel)
    ->ArgNames({ "threads", "level" })
    ->ArgsProduct({ { 1, 0 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
