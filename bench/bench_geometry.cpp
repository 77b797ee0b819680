// The mirror, the flip and the quarter turn on a 6000 x 4000 picture beside a memcpy of the
// picture's bytes, on one thread and on all. Goals on one thread: mirror and flip at most twice
// the memcpy of the 24-bit picture, the turn at most three times.
#include "baseline.h"
#include "image/bitmap.h"
#include "image/parallel.h"
#include "image/vectorlevel.h"
#include "ops/geometry.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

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
    fromSaved<spiegelnHorizontal>(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
}
void BM_SpiegelnVertikal(benchmark::State& state)
{
    fromSaved<spiegelnVertikal>(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
}
// The mirror alone, on a picture that owns its pixels (the view once automatic reset is off):
// without the copy that the first change of a shared picture makes.
void BM_SpiegelnHorizontalOwnPixels(benchmark::State& state)
{
    TBitmap bitmap = randomPicture(kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
    const ThreadLimit limit(state);
    for (auto _ : state) {
        spiegelnHorizontal(bitmap);
        benchmark::DoNotOptimize(bitmap.constScanLine(0));
    }
}
// The turn as the button calls it: on a 24-bit picture, which it first makes 32-bit.
void BM_Drehen24(benchmark::State& state)
{
    fromSaved<drehen>(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
}
void BM_Drehen32(benchmark::State& state)
{
    fromSaved<drehen>(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit32);
}
// The turn of a 24-bit picture at each vector level: the baseline packs tiles into words and turns
// 4 x 4 blocks; from V2 on, pixels are spread into registers by a byte shuffle and turned in
// blocks of 4 x 4 at V2 and 8 x 8 from V3 on. A level the processor lacks is skipped.
void BM_Drehen24AtLevel(benchmark::State& state, VectorLevel level)
{
    if (processorVectorLevel() < level) {
        state.SkipWithError("the processor lacks this level");
        return;
    }
    const VectorLimit limit(level);
    fromSaved<drehen>(state, kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
}

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpiegelnHorizontal)->Apply(oneThreadAndAll);
BENCHMARK(BM_SpiegelnHorizontalOwnPixels)->Apply(oneThreadAndAll);
BENCHMARK(BM_SpiegelnVertikal)->Apply(oneThreadAndAll);
BENCHMARK(BM_Drehen24)->Apply(oneThreadAndAll);
BENCHMARK(BM_Drehen32)->Apply(oneThreadAndAll);
BENCHMARK_CAPTURE(BM_Drehen24AtLevel, baseline, VectorLevel::Baseline)->Apply(oneThreadAndAll);
BENCHMARK_CAPTURE(BM_Drehen24AtLevel, v2, VectorLevel::V2)->Apply(oneThreadAndAll);
BENCHMARK_CAPTURE(BM_Drehen24AtLevel, v3, VectorLevel::V3)->Apply(oneThreadAndAll);
BENCHMARK_CAPTURE(BM_Drehen24AtLevel, v4, VectorLevel::V4)->Apply(oneThreadAndAll);
BENCHMARK_CAPTURE(BM_Drehen24AtLevel, vbmi, VectorLevel::Vbmi)->Apply(oneThreadAndAll);

BENCHMARK_MAIN();
