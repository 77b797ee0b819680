// What each copy of the pixel image costs on a 6000 x 4000 picture, beside a plain memcpy of the
// same number of bytes.
#include "baseline.h"
#include "image/bitmap.h"
#include "image/uebertragen.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

TBitmap picture(PixelFormat format)
{
    TBitmap bitmap;
    bitmap.allocate(kPhotoWidth, kPhotoHeight, format);
    std::memset(bitmap.scanLine(kPhotoHeight - 1), 0x5A, bitmap.stride() * kPhotoHeight);
    return bitmap;
}

// The view assigned from the saved copy, then written through one row: the copy on first change.
void BM_AssignThenFirstWrite(benchmark::State& state)
{
    const TBitmap sicherung = picture(PixelFormat::Bit24);
    for (auto _ : state) {
        TBitmap view;
        view.assign(sicherung);
        view.scanLine(0)[0] = 1;
        benchmark::DoNotOptimize(view.scanLine(0));
    }
}

void BM_Uebertragen32(benchmark::State& state)
{
    const TBitmap source = picture(PixelFormat::Bit32);
    for (auto _ : state) {
        TBitmap copy;
        uebertragen(copy, source);
        benchmark::DoNotOptimize(copy.constScanLine(0));
    }
}

// A 24-bit source is shared, not copied: this is the cost of uebertragen plus the first write.
void BM_Uebertragen24ThenFirstWrite(benchmark::State& state)
{
    const TBitmap source = picture(PixelFormat::Bit24);
    for (auto _ : state) {
        TBitmap copy;
        uebertragen(copy, source);
        copy.scanLine(0)[0] = 1;
        benchmark::DoNotOptimize(copy.constScanLine(0));
    }
}

void BM_Format24To32(benchmark::State& state)
{
    const TBitmap source = picture(PixelFormat::Bit24);
    for (auto _ : state) {
        TBitmap copy(source);
        copy.setPixelFormat(PixelFormat::Bit32);
        benchmark::DoNotOptimize(copy.constScanLine(0));
    }
}

void BM_Format32To24(benchmark::State& state)
{
    const TBitmap source = picture(PixelFormat::Bit32);
    for (auto _ : state) {
        TBitmap copy(source);
        copy.setPixelFormat(PixelFormat::Bit24);
        benchmark::DoNotOptimize(copy.constScanLine(0));
    }
}

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignThenFirstWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uebertragen32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uebertragen24ThenFirstWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format24To32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format32To24)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
