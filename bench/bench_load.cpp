// Loading a 6000 x 4000 picture from a file: a 24-bit BMP through the project's own reader, a
// JPEG and a PNG through Qt's, beside a memcpy of the picture's bytes and beside libjpeg-turbo's
// djpeg and netpbm's pngtopnm decoding the same files (scripts/install-deps.sh --bench). Every
// figure also gives the minor page faults per load ("faults"), as getrusage counts them.
#include "baseline.h"
#include "external_tool.h"
#include "image/bitmap.h"
#include "platform/loadpicture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The files are written once, on first use, into a folder that lives as long as the program.
class Pictures {
public:
    Pictures()
    {
        QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB888);
        for (int y = 0; y < kPhotoHeight; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < 3 * kPhotoWidth; ++x)
                row[x] = static_cast<uchar>((x * 7 + y * 3) & 0xFF);
        }
        image.save(bmpPath(), "BMP");
        image.save(jpegPath(), "JPEG", 90);
        image.save(pngPath(), "PNG");
    }
    QString bmpPath() const { return m_dir.filePath(QStringLiteral("bild.bmp")); }
    QString jpegPath() const { return m_dir.filePath(QStringLiteral("bild.jpg")); }
    QString pngPath() const { return m_dir.filePath(QStringLiteral("bild.png")); }

private:
    QTemporaryDir m_dir;
};

const Pictures& pictures()
{
    static const Pictures files;
    return files;
}

void loadEach(benchmark::State& state, const QString& path)
{
    FaultCount faults(state);
    for (auto _ : state) {
        auto graphic = loadPictureFile(path);
        benchmark::DoNotOptimize(graphic.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
        * static_cast<std::int64_t>(TBitmap::strideFor(kPhotoWidth, PixelFormat::Bit24))
        * kPhotoHeight);
}

void BM_LoadBmp24(benchmark::State& state) { loadEach(state, pictures().bmpPath()); }
void BM_LoadJpeg(benchmark::State& state) { loadEach(state, pictures().jpegPath()); }
void BM_LoadPng(benchmark::State& state) { loadEach(state, pictures().pngPath()); }

void BM_Djpeg(benchmark::State& state)
{
    runTool(state, QStringLiteral("djpeg"),
        { QStringLiteral("-outfile"), QStringLiteral("/dev/null"), pictures().jpegPath() });
}
void BM_Pngtopnm(benchmark::State& state)
{
    runTool(state, QStringLiteral("pngtopnm"), { pictures().pngPath() });
}

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pngtopnm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
