// Loading a 6000 x 4000 picture from a file: a 24-bit BMP through the project's own reader and a
// JPEG through Qt's, beside a memcpy of the picture's bytes.
#include "baseline.h"
#include "bitmap.h"
#include "loadpicture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The files are written once, on first use, into a folder that lives as long as the program.
class Pictures {
public:
    Pictures()
    {
        QImage image(kWidth, kHeight, QImage::Format_RGB888);
        for (int y = 0; y < kHeight; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < 3 * kWidth; ++x)
                row[x] = static_cast<uchar>((x * 7 + y * 3) & 0xFF);
        }
        image.save(bmpPath(), "BMP");
        image.save(jpegPath(), "JPEG", 90);
    }
    QString bmpPath() const { return m_dir.filePath(QStringLiteral("bild.bmp")); }
    QString jpegPath() const { return m_dir.filePath(QStringLiteral("bild.jpg")); }

private:
    QTemporaryDir m_dir;
};

const Pictures& pictures()
{
    static const Pictures files;
    return files;
}

void BM_Memcpy24(benchmark::State& state)
{
    memcpyOfPicture(state, kWidth, kHeight, PixelFormat::Bit24);
}

void loadEach(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        auto graphic = loadPictureFile(path);
        benchmark::DoNotOptimize(graphic.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
        * static_cast<std::int64_t>(TBitmap::strideFor(kWidth, PixelFormat::Bit24)) * kHeight);
}

void BM_LoadBmp24(benchmark::State& state) { loadEach(state, pictures().bmpPath()); }
void BM_LoadJpeg(benchmark::State& state) { loadEach(state, pictures().jpegPath()); }

} // namespace

BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
