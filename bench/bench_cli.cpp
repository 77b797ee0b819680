// The command line as a user runs it, process start to exit: a 3x3 filter on a 6000 x 4000 BMP
// beside `cat` copying the same file and beside ImageMagick's convolution of it, and a folder of
// 40 JPEG photographs of 12 megapixels written as PNG, one picture per core or one at a time.
// Compare the figures of one run with each other; absolute times depend on the machine.
#include "baseline.h"
#include "external_tool.h"
#include "platform/savepicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kPhotos = 40;
const QString kKernel = QStringLiteral("-1,-1,-1,-1,9,-1,-1,-1,-1");

QString program() { return QStringLiteral(FARBLABOR_EXECUTABLE); }

// The files every benchmark reads, made once: the BMP, and the photographs in their own folder.
class Files {
public:
    static Files& get()
    {
        static Files files;
        return files;
    }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString bmp() const { return path(QStringLiteral("gross.bmp")); }
    QStringList photos()
    {
        if (m_photos.isEmpty())
            makePhotos();
        return m_photos;
    }

private:
    Files()
    {
        savePictureFile(randomPicture(kWidth, kHeight, PixelFormat::Bit24), bmp());
        QDir(m_folder.path()).mkdir(QStringLiteral("fotos"));
    }

    // Smooth shades with some grain, which JPEG compresses about as it does a photograph.
    void makePhotos()
    {
        for (int n = 0; n < kPhotos; ++n) {
            TBitmap photo;
            photo.allocate(kPhotoWidth, kPhotoHeight, PixelFormat::Bit24);
            std::uint32_t state = static_cast<std::uint32_t>(n) + 1;
            for (int y = 0; y < kPhotoHeight; ++y) {
                std::uint8_t* row = photo.scanLine(y);
                for (int x = 0; x < kPhotoWidth; ++x, row += 3) {
                    state = state * 1664525U + 1013904223U;
                    const int grain = static_cast<int>(state >> 29);
                    row[0] = static_cast<std::uint8_t>((x / 16 + n * 7 + grain) & 255);
                    row[1] = static_cast<std::uint8_t>((y / 12 + grain) & 255);
                    row[2] = static_cast<std::uint8_t>(((x + y) / 28 + grain) & 255);
                }
            }
            const QString name = path(QStringLiteral("fotos/foto%1.jpg").arg(n, 2, 10, QChar('0')));
            savePictureFile(photo, name);
            m_photos << name;
        }
    }

    QTemporaryDir m_folder;
    QStringList m_photos;
};

void filterByProgram(benchmark::State& state)
{
    Files& files = Files::get();
    runTool(state, program(),
        { QStringLiteral("--apply"), QStringLiteral("filter"), QStringLiteral("--kernel"), kKernel,
            QStringLiteral("--force"), QStringLiteral("-o"),
            files.path(QStringLiteral("farblabor.bmp")), files.bmp() });
}

void catOfTheFile(benchmark::State& state)
{
    Files& files = Files::get();
    runTool(state, QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("cat '%1' > '%2'").arg(files.bmp(), files.path("cat.bmp")) });
}

void filterByImageMagick(benchmark::State& state)
{
    Files& files = Files::get();
    runTool(state, QStringLiteral("convert"),
        { files.bmp(), QStringLiteral("-morphology"), QStringLiteral("Convolve"),
            QStringLiteral("3x3: ") + QString(kKernel).replace(',', ' '),
            files.path(QStringLiteral("convert.bmp")) });
}

// The folder of photographs in one process with --verbose; reports the mean time per picture
// and how each picture's own time split into reading, the operation and writing.
void photosByProgram(benchmark::State& state)
{
    const QStringList photos = Files::get().photos();
    const QString out = Files::get().path(QStringLiteral("aus"));
    const QRegularExpression timings(
        QStringLiteral("lesen ([0-9.]+) ms, Operationen ([0-9.]+) ms, schreiben ([0-9.]+) ms"));
    QStringList arguments { QStringLiteral("--verbose"), QStringLiteral("--force"),
        QStringLiteral("--apply"), QStringLiteral("gauss"), QStringLiteral("--out-dir"), out };
    if (state.range(0) > 0)
        arguments << QStringLiteral("--jobs") << QString::number(state.range(0));
    double read = 0, operations = 0, written = 0, elapsed = 0;
    int pictures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(program(), arguments + photos);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        elapsed += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const QString lines = QString::fromUtf8(process.readAllStandardOutput());
        for (auto match = timings.globalMatch(lines); match.hasNext();) {
            const auto m = match.next();
            read += m.captured(1).toDouble();
            operations += m.captured(2).toDouble();
            written += m.captured(3).toDouble();
            ++pictures;
        }
    }
    if (pictures == 0)
        return;
    state.counters["ms_per_picture"] = elapsed / pictures;
    state.counters["read_ms"] = read / pictures;
    state.counters["operations_ms"] = operations / pictures;
    state.counters["write_ms"] = written / pictures;
}

} // namespace

BENCHMARK(catOfTheFile)
    ->Name("cat_6000x4000_bmp")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();
BENCHMARK(filterByProgram)
    ->Name("farblabor_filter_6000x4000_bmp")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();
BENCHMARK(filterByImageMagick)
    ->Name("imagemagick_convolve_6000x4000_bmp")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();
// 0 runs one picture per core, 1 one picture at a time with the pool for its operations.
BENCHMARK(photosByProgram)
    ->Name("farblabor_40_photos_jpeg_to_png")
    ->ArgName("jobs")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
