// What the user waits for: each handler of the real window on a loaded 6000 x 4000 picture, from
// the call to the moment the view panel has been painted, beside a memcpy of the picture's bytes.
// Also loading a 24 MP BMP, JPEG and PNG (beside djpeg and pngtopnm decoding the same files, from
// scripts/install-deps.sh --bench), the JPEG lying with EXIF orientation 6, and a 24 MP HEIC
// beside libheif decoding it into interleaved RGB, the first press after loading a picture of a new
// size, and building and showing the window. Each figure also gives the minor page faults per press
// ("faults", getrusage, every thread of the process).
#include "app/betrachter.h"
#include "app/filecommands.h"
#include "app/filterpanel.h"
#include "app/gfilter.h"
#include "app/histogramm.h"
#include "app/lupe.h"
#include "app/toolwindows.h"
#include "baseline.h"
#include "external_tool.h"
#include "image/vectorlevel.h"
#include "model/operations.h"
#include "platform/errorbox.h"
#include "platform/picturedialog.h"
#include "platform/timage.h"
#include "window_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

constexpr std::size_t kSteadySteps = 3;

QTemporaryDir* g_files = nullptr;
QString g_bmp;
QString g_jpeg;
QString g_png;
QString g_jpegTurned;
QString g_dialogAnswer;

// A photograph-like picture: smooth gradients with some texture, so JPEG has work to do.
QImage makePicture(int height = kHeight)
{
    QImage image(kWidth, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[3 * x + 0] = static_cast<uchar>((x / 24 + (y * 7 + x) % 13) & 255);
            row[3 * x + 1] = static_cast<uchar>((y / 16 + x % 5) & 255);
            row[3 * x + 2] = static_cast<uchar>(((x + y) / 40) & 255);
        }
    }
    return image;
}

void writeFiles()
{
    g_files = new QTemporaryDir;
    const QImage image = makePicture();
    g_bmp = g_files->filePath(QStringLiteral("gross.bmp"));
    g_jpeg = g_files->filePath(QStringLiteral("gross.jpg"));
    g_png = g_files->filePath(QStringLiteral("gross.png"));
    if (!image.save(g_bmp, "BMP") || !image.save(g_jpeg, "JPG", 90) || !image.save(g_png, "PNG"))
        std::fprintf(stderr, "cannot write the pictures\n");

    // The same JPEG as a phone writes a portrait photograph: lying, with EXIF orientation 6 in an
    // APP1 segment right after the start marker.
    QFile jpeg(g_jpeg);
    jpeg.open(QIODevice::ReadOnly);
    QByteArray turned = jpeg.readAll();
    const QByteArray exif(
        "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    turned.insert(2, QByteArray("\xFF\xE1\0\x22", 4) + exif);
    g_jpegTurned = g_files->filePath(QStringLiteral("hochkant.jpg"));
    QFile out(g_jpegTurned);
    if (!out.open(QIODevice::WriteOnly) || out.write(turned) != turned.size())
        std::fprintf(stderr, "cannot write the turned JPEG\n");
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(
        static_cast<const char*>(data), static_cast<qsizetype>(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// The picture as a phone's HEIC, 8 bits, encoded once on first use (it takes a while).
const QString& heicFile()
{
    static const QString path = [] {
        const QImage image = makePicture().convertToFormat(QImage::Format_RGB888);
        heif_context* context = heif_context_alloc();
        heif_encoder* encoder = nullptr;
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
        heif_encoder_set_lossy_quality(encoder, 80);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_image* heif = nullptr;
        heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &heif);
        heif_image_add_plane(heif, heif_channel_interleaved, kWidth, kHeight, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(heif, heif_channel_interleaved, &stride);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, image.constScanLine(y),
                3 * static_cast<std::size_t>(kWidth));
        QByteArray bytes;
        heif_writer writer { 1, appendTo };
        if (heif_context_encode_image(context, heif, encoder, nullptr, nullptr).code
                != heif_error_Ok
            || heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
            std::fprintf(stderr, "cannot encode the HEIC\n");
        heif_image_release(heif);
        heif_encoder_release(encoder);
        heif_context_free(context);
        const QString file = g_files->filePath(QStringLiteral("gross.heic"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write the HEIC\n");
        return file;
    }();
    return path;
}

// Resident memory in bytes from /proc/self/status: the current size, or the peak since the last
// reset of the peak.
std::int64_t residentBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The program's size with the built-in picture, and with the large picture loaded, both idle.
std::int64_t g_idleBuiltIn = 0;
std::int64_t g_idleLoaded = 0;

// The window, shown, with the 6000 x 4000 BMP loaded through "Abbildung laden".
std::unique_ptr<Tgfilter> g_window;

// Presses until the history holds only this handler's steps: before, a press may drop a step of
// another size and find no store of its own to reuse. A user pressing the same button again sees
// the state after.
template <typename Handler> void pressUntilSteady(Tgfilter& w, Handler handler)
{
    for (std::size_t i = 0; i <= kSteadySteps; ++i)
        handler(w);
}

Tgfilter& window()
{
    if (!g_window) {
        g_window = std::make_unique<Tgfilter>();
        g_window->show();
        if (!QTest::qWaitForWindowExposed(g_window.get()))
            std::fprintf(stderr, "the window was not shown\n");
        g_idleBuiltIn = residentBytes("VmRSS");
        g_dialogAnswer = g_bmp;
        g_window->B1C(g_window->D1);
        g_idleLoaded = residentBytes("VmRSS");
        // The history in its steady state after a few presses: each press drops the oldest step
        // and reuses its store. Filling the full history costs fresh memory for each of its first
        // twenty or so steps; FirstPresses measures that phase.
        g_window->model().setHistoryBound(kSteadySteps, History::kMaxBytes);
        pressUntilSteady(*g_window, [](Tgfilter& w) { w.D4C(w.D4); });
        g_window->B3C(g_window->D3);
        QApplication::processEvents();
        // The stores readied for the new size are in place, as they are by a user's first click:
        // the handlers' figures are the steady state, and the first presses have their own.
        QTest::qWait(1000);
    }
    return *g_window;
}

PaintCounter* counterOf(Tgfilter& w)
{
    auto* counter = w.I1->findChild<PaintCounter*>();
    if (!counter) {
        counter = new PaintCounter;
        counter->setParent(w.I1);
        w.I1->installEventFilter(counter);
    }
    return counter;
}

// Lets the event loop paint what the press scheduled, as the screen would show it, and paints
// the view once more only where the press painted nothing at all (so nothing is counted twice:
// a handler that repaints at once has painted already).
void paintView(Tgfilter& w, int paintsBefore)
{
    QApplication::processEvents();
    if (counterOf(w)->paints == paintsBefore)
        w.I1->repaint();
}

// What closing the program adds after the window has gone: the view (32 bits after "Bild
// invertieren") and sicherung (24 bits) written to the kept session.
void KeepSession_OnClose(benchmark::State& state)
{
    Tgfilter& w = window();
    w.D5C(w.D5);
    const QString path = FileCommands::sessionPath();
    for (auto _ : state)
        w.files().keepSession();
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    QFile::remove(path);
}

void memcpyOfThePicture(benchmark::State& state)
{
    memcpyBaseline(state, static_cast<std::size_t>(kWidth) * 3 * kHeight);
}

// Runs one handler the way a click does, with "Autozurücksetzen" as the benchmark's argument.
template <typename Handler> void press(benchmark::State& state, Handler handler)
{
    Tgfilter& w = window();
    w.CB1->setChecked(state.range(0) != 0);
    w.B3C(w.D3);
    pressUntilSteady(w, handler);
    FaultCount faults(state);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    reportTimesMemcpy(state, elapsed.count() / static_cast<double>(state.iterations()),
        static_cast<std::size_t>(kWidth) * 3 * kHeight);
    w.CB1->setChecked(true);
    w.B3C(w.D3);
    state.SetLabel(state.range(0) ? "Autozuruecksetzen" : "accumulating");
}

void filterWith(benchmark::State& state, int option)
{
    press(state, [option](Tgfilter& w) {
        w.filterPanel().setBorderOption(option);
        w.B2C(w.D2);
    });
    window().filterPanel().setBorderOption(2);
}

void B2C_Spiegeln(benchmark::State& state) { filterWith(state, 0); }
void B2C_Erweitern(benchmark::State& state) { filterWith(state, 1); }
void B2C_Ignorieren(benchmark::State& state) { filterWith(state, 2); }

// "Gauß-Weichzeichnung" chosen from the list.
void C1C_Preset(benchmark::State& state)
{
    press(state, [](Tgfilter& w) {
        w.C1->setCurrentIndex(7);
        w.C1C(w.C1);
    });
}

void D4C_Graustufen(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D4C(w.D4); });
}
void D4C_Kontrast(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D4C(w.D7); });
}
void D9C_Sepia(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D9C(w.D9); });
}
void D5C_Invertieren(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void S1_Spiegeln(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D4C(w.S1); });
}
void S2_Kippen(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.D4C(w.S2); });
}
void S3C_Drehen(benchmark::State& state)
{
    press(state, [](Tgfilter& w) { w.S3C(w.S3); });
}
// The reset alone: a grayscale picture (made outside the timing) back to the loaded one.
void B3C_Alone(benchmark::State& state)
{
    Tgfilter& w = window();
    // The faults of the grayscale picture made outside the timing are counted too.
    FaultCount faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        w.D4C(w.D4);
        QApplication::processEvents();
        const int painted = counterOf(w)->paints;
        state.ResumeTiming();
        w.B3C(w.D3);
        paintView(w, painted);
    }
}

// Undo and redo of a grayscale step, from the call to the painted view; the step is made again
// outside the timing whenever there is nothing to undo or redo.
void undoOrRedo(benchmark::State& state, bool undo)
{
    Tgfilter& w = window();
    w.B3C(w.D3);
    for (auto _ : state) {
        state.PauseTiming();
        if (!undo && !w.model().canRedo()) {
            if (!w.model().canUndo())
                w.D4C(w.D4);
            w.model().undo();
        }
        if (undo && !w.model().canUndo())
            w.D4C(w.D4);
        QApplication::processEvents();
        const int painted = counterOf(w)->paints;
        state.ResumeTiming();
        if (undo)
            w.model().undo();
        else
            w.model().redo();
        paintView(w, painted);
    }
}
void Undo(benchmark::State& state) { undoOrRedo(state, true); }
void Redo(benchmark::State& state) { undoOrRedo(state, false); }

// The first presses on a freshly loaded picture with the full history, which keeps each result:
// at a user's pace (a pause before each press, not timed), and back to back.
void firstPresses(benchmark::State& state, bool userPace)
{
    Tgfilter& w = window();
    w.model().setHistoryBound(History::kMaxSteps, History::kMaxBytes);
    w.B3C(w.D3);
    for (auto _ : state) {
        if (userPace) {
            state.PauseTiming();
            QTest::qWait(400);
            state.ResumeTiming();
        }
        const int painted = counterOf(w)->paints;
        w.D4C(w.D4);
        paintView(w, painted);
    }
    w.model().setHistoryBound(kSteadySteps, History::kMaxBytes);
}
void FirstPresses_UserPace(benchmark::State& state) { firstPresses(state, true); }
void FirstPresses_BackToBack(benchmark::State& state) { firstPresses(state, false); }

// 100 presses in a row without the automatic reset, each leaving a picture of its own in the
// history until its bound: the resident size above the idle program with the picture loaded,
// beside the bound the README states: the history's bytes, the view and the saved picture, and
// the five stores kept for reuse, each at most a 32-bit picture.
void HundredPressesMemory(benchmark::State& state)
{
    Tgfilter& w = window();
    const double pictureBytes = static_cast<double>(kWidth) * 4 * kHeight;
    w.model().setHistoryBound(History::kMaxSteps, History::kMaxBytes);
    w.CB1->setChecked(false);
    QPushButton* const buttons[] = { w.D4, w.D16, w.D17, w.D18, w.D6 };
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            w.D4C(buttons[i % 5]);
            QApplication::processEvents();
        }
    }
    const auto resident = static_cast<double>(residentBytes("VmRSS"));
    const auto bound = static_cast<double>(History::kMaxBytes) + (2 + 5) * pictureBytes;
    state.counters["resident_MB"] = resident / 1e6;
    state.counters["above_idle_MB"] = (resident - static_cast<double>(g_idleLoaded)) / 1e6;
    state.counters["bound_MB"] = bound / 1e6;
    state.counters["history_MB"]
        = static_cast<double>(w.model().history().bytesHeld(w.model().state())) / 1e6;
    state.counters["steps"] = static_cast<double>(w.model().history().steps());
    w.CB1->setChecked(true);
    w.B3C(w.D3);
    w.model().setHistoryBound(kSteadySteps, History::kMaxBytes);
}

// One update of the Pixel-Lupe after the pointer moves by a pixel over the 6000 x 4000 view, its
// repaint included; and a press of a filter button with the Lupe open.
void LupeFollowsThePointer(benchmark::State& state)
{
    Tgfilter& w = window();
    w.toolWindows().showLupe();
    Lupe& lupe = *w.toolWindows().lupe();
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 101 : 100;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), w.I1->mapToGlobal(QPointF(x, 200)),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.I1, &move);
        lupe.repaint();
    }
    lupe.hide();
}
void B2C_WithLupe(benchmark::State& state)
{
    Tgfilter& w = window();
    w.toolWindows().showLupe();
    press(state, [](Tgfilter& t) { t.B2C(t.D2); });
    w.toolWindows().lupe()->hide();
}

// Painting alone: the view panel drawn again from the current picture.
void PaintViewOnly(benchmark::State& state)
{
    Tgfilter& w = window();
    for (auto _ : state) {
        const QPixmap shown = w.P2->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
}
void RepaintNowOnly(benchmark::State& state)
{
    Tgfilter& w = window();
    for (auto _ : state)
        w.I1->repaintNow();
}

void loadFile(benchmark::State& state, const QString& path)
{
    Tgfilter& w = window();
    FaultCount faults(state);
    for (auto _ : state) {
        g_dialogAnswer = path;
        const int painted = counterOf(w)->paints;
        w.B1C(w.D1);
        paintView(w, painted);
    }
    g_dialogAnswer = g_bmp;
    w.B1C(w.D1);
}

void B1C_Bmp24MP(benchmark::State& state) { loadFile(state, g_bmp); }
void B1C_Jpeg24MP(benchmark::State& state) { loadFile(state, g_jpeg); }
void B1C_Png24MP(benchmark::State& state) { loadFile(state, g_png); }
// Orientation 6: the same JPEG turned upright while its words are packed.
void B1C_JpegTurned24MP(benchmark::State& state) { loadFile(state, g_jpegTurned); }
void B1C_Heic24MP(benchmark::State& state) { loadFile(state, heicFile()); }

// libheif alone: the file read and decoded into interleaved 8-bit RGB, nothing shown.
void Libheif_Heic24MP(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(heicFile());
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        heif_image* image = nullptr;
        if (heif_context_read_from_file(context, path.constData(), nullptr).code != heif_error_Ok
            || heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok
            || heif_decode_image(
                   handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                    .code
                != heif_error_Ok)
            state.SkipWithError("libheif cannot decode the file");
        benchmark::DoNotOptimize(image);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

void Djpeg_Jpeg24MP(benchmark::State& state)
{
    runTool(state, QStringLiteral("djpeg"),
        { QStringLiteral("-outfile"), QStringLiteral("/dev/null"), g_jpeg });
}
void Pngtopnm_Png24MP(benchmark::State& state)
{
    runTool(state, QStringLiteral("pngtopnm"), { g_png });
}

// The first press on a picture of a size the program has not held before, beside the press
// that follows it (the same button, "Autozurücksetzen" ticked). Each round loads a 24-bit BMP of
// a new size and lets the view be painted; before each of the two presses it waits the
// benchmark's argument in milliseconds, as a user takes a moment to click. Both presses are timed
// to the painted view; with the undo history filling up, each needs stores of its own. Heights
// step by 120 rows, so that no two sizes share a store (rounded to 2 MiB pages).
int g_newSizes = 0;

template <typename Handler>
void firstPress(benchmark::State& state, Handler handler, const char* kind = "BMP")
{
    Tgfilter& w = window();
    w.CB1->setChecked(true);
    double first = 0;
    double later = 0;
    long firstFaults = 0;
    long laterFaults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++g_newSizes;
        // 24 sizes in turn, from 4000 - 1440 to 4000 + 1440 rows: far more than the store cache
        // keeps, so each comes back new.
        const int step = (g_newSizes / 2) % 12 + 1;
        const int height = kHeight + (g_newSizes % 2 ? 120 : -120) * step;
        const QString file
            = g_files->filePath(QStringLiteral("neu.") + QString::fromLatin1(kind).toLower());
        makePicture(height).save(file, kind);
        g_dialogAnswer = file;
        int painted = counterOf(w)->paints;
        w.B1C(w.D1);
        paintView(w, painted);
        QTest::qWait(static_cast<int>(state.range(0)));
        state.ResumeTiming();

        QElapsedTimer timer;
        long faults = minorFaults();
        timer.start();
        painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
        first += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        firstFaults += minorFaults() - faults;

        state.PauseTiming();
        QTest::qWait(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        faults = minorFaults();
        timer.restart();
        painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
        later += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        laterFaults += minorFaults() - faults;
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["first_ms"] = first / rounds;
    state.counters["later_ms"] = later / rounds;
    state.counters["first_x_later"] = first / later;
    state.counters["first_faults"] = static_cast<double>(firstFaults) / rounds;
    state.counters["later_faults"] = static_cast<double>(laterFaults) / rounds;
    QFile::remove(g_files->filePath(QStringLiteral("neu.") + QString::fromLatin1(kind).toLower()));
    g_dialogAnswer = g_bmp;
    w.B1C(w.D1);
}

// The steady state at a user's pace: each press comes after a pause of the benchmark's argument
// in milliseconds. The first presses above compare with this as well as with the back-to-back
// presses of the handlers' benchmarks: on some machines a press after a pause is slower with no
// page fault at all (caches and cores gone cold), which no store readied in advance can change.
template <typename Handler> void pacedPress(benchmark::State& state, Handler handler)
{
    Tgfilter& w = window();
    w.CB1->setChecked(true);
    w.B3C(w.D3);
    pressUntilSteady(w, handler);
    FaultCount faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        QTest::qWait(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        const int painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
    }
}

void FirstPress_B2C(benchmark::State& state)
{
    firstPress(state, [](Tgfilter& w) { w.B2C(w.D2); });
}
void FirstPress_D4C_Graustufen(benchmark::State& state)
{
    firstPress(state, [](Tgfilter& w) { w.D4C(w.D4); });
}
void FirstPress_D5C(benchmark::State& state)
{
    firstPress(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void FirstPress_S3C(benchmark::State& state)
{
    firstPress(state, [](Tgfilter& w) { w.S3C(w.S3); });
}
// After a JPEG, whose decoding gives back a 32-bit store of the picture's size.
void FirstPress_D5C_AfterJpeg(benchmark::State& state)
{
    firstPress(
        state, [](Tgfilter& w) { w.D5C(w.D5); }, "JPEG");
}
void PacedPress_B2C(benchmark::State& state)
{
    pacedPress(state, [](Tgfilter& w) { w.B2C(w.D2); });
}
void PacedPress_D4C_Graustufen(benchmark::State& state)
{
    pacedPress(state, [](Tgfilter& w) { w.D4C(w.D4); });
}
void PacedPress_D5C(benchmark::State& state)
{
    pacedPress(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void PacedPress_S3C(benchmark::State& state)
{
    pacedPress(state, [](Tgfilter& w) { w.S3C(w.S3); });
}

// The peak memory of one press above the program's idle size with the picture loaded, and above
// its size with the built-in picture, in pictures' bytes. Run it first in its own process
// (--benchmark_filter=PeakMemory), so that no earlier press has left freed blocks for reuse.
void peakMemoryOf(benchmark::State& state, void (*handler)(Tgfilter&))
{
    Tgfilter& w = window();
    const double pictureBytes = static_cast<double>(kWidth) * 3 * kHeight;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            clear.write("5"); // resets the peak to the current size
        clear.close();
        const std::int64_t before = residentBytes("VmRSS");
        const int painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
        const auto peak = static_cast<double>(residentBytes("VmHWM"));
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["above_press_x"] = (peak - static_cast<double>(before)) / pictureBytes;
        state.counters["above_loaded_x"]
            = (peak - static_cast<double>(g_idleLoaded)) / pictureBytes;
        state.counters["above_builtin_x"]
            = (peak - static_cast<double>(g_idleBuiltIn)) / pictureBytes;
    }
}

void PeakMemory_B2C(benchmark::State& state)
{
    peakMemoryOf(state, [](Tgfilter& w) { w.B2C(w.D2); });
}
void PeakMemory_D5C(benchmark::State& state)
{
    peakMemoryOf(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void PeakMemory_S3C(benchmark::State& state)
{
    peakMemoryOf(state, [](Tgfilter& w) { w.S3C(w.S3); });
}

// Building the window and showing it with the built-in picture, up to its first paint. The
// process start before main() is not part of it.
void WindowShown(benchmark::State& state)
{
    for (auto _ : state) {
        Tgfilter fresh;
        fresh.show();
        const QPixmap shown = fresh.grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
}

// The same handlers on the built-in 640 x 559 picture.
std::unique_ptr<Tgfilter> g_small;

void smallPress(benchmark::State& state, void (*handler)(Tgfilter&))
{
    if (!g_small) {
        g_small = std::make_unique<Tgfilter>();
        g_small->show();
    }
    FaultCount faults(state);
    for (auto _ : state) {
        const int painted = counterOf(*g_small)->paints;
        handler(*g_small);
        paintView(*g_small, painted);
    }
}

void Small_B2C(benchmark::State& state)
{
    smallPress(state, [](Tgfilter& w) { w.B2C(w.D2); });
}
void Small_D4C_Kontrast(benchmark::State& state)
{
    smallPress(state, [](Tgfilter& w) { w.D4C(w.D7); });
}
void Small_D5C(benchmark::State& state)
{
    smallPress(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void Small_S3C(benchmark::State& state)
{
    smallPress(state, [](Tgfilter& w) { w.S3C(w.S3); });
}

// A tool window just opened, once it is on the screen and shows the model as it is.
template <typename ToolWindow> ToolWindow& shownAndUpToDate(ToolWindow& tool)
{
    if (!QTest::qWaitForWindowExposed(&tool))
        std::fprintf(stderr, "%s was not shown\n", qPrintable(tool.windowTitle()));
    while (!tool.upToDate())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return tool;
}

// The Betrachter over the 24-megapixel view: one paint at a zoom (0: fitted), the picture panned
// by `pan` screen pixels between paints, back and forth across the picture.
void betrachterPaint(benchmark::State& state, double zoom, int pan)
{
    Tgfilter& w = window();
    w.toolWindows().showBetrachter();
    Betrachter& betrachter = shownAndUpToDate(*w.toolWindows().betrachter());
    const QPointF centre(betrachter.canvas()->width() / 2.0, betrachter.canvas()->height() / 2.0);
    if (zoom == 0)
        betrachter.fit();
    else
        betrachter.zoomAbout(zoom, centre);
    // Painted into an image of its own, as the screen would get it.
    QImage target(betrachter.canvas()->size(), QImage::Format_RGB32);
    betrachter.canvas()->render(&target);
    int direction = 1;
    for (auto _ : state) {
        if (pan != 0) {
            const QPointF before = betrachter.origin();
            betrachter.panBy(QPointF(direction * pan, direction * pan / 2.0));
            if (betrachter.origin() == before) {
                direction = -direction;
                betrachter.panBy(QPointF(direction * pan, direction * pan / 2.0));
            }
        }
        betrachter.canvas()->render(&target);
    }
    betrachter.hide();
}
void Betrachter_Paint_Fitted(benchmark::State& state) { betrachterPaint(state, 0, 0); }
void Betrachter_Paint_Zoom25_Panned(benchmark::State& state) { betrachterPaint(state, 0.25, 48); }
void Betrachter_Paint_Zoom50_Panned(benchmark::State& state) { betrachterPaint(state, 0.5, 48); }
void Betrachter_Paint_Zoom100_Panned(benchmark::State& state) { betrachterPaint(state, 1, 48); }
void Betrachter_Paint_Zoom400_Panned(benchmark::State& state) { betrachterPaint(state, 4, 48); }
void Betrachter_Paint_Zoom6400_Values(benchmark::State& state) { betrachterPaint(state, 64, 48); }

// One wheel notch about the middle and the paint, zooming in from fitted to 1:1 and out again:
// each new zoom below 1:1 reduces the part of the picture it shows.
void Betrachter_WheelStep(benchmark::State& state)
{
    Tgfilter& w = window();
    w.toolWindows().showBetrachter();
    Betrachter& betrachter = shownAndUpToDate(*w.toolWindows().betrachter());
    betrachter.fit();
    const double fitted = betrachter.zoom();
    const QPointF centre(betrachter.canvas()->width() / 2.0, betrachter.canvas()->height() / 2.0);
    double factor = std::pow(2.0, 1.0 / 3);
    QImage target(betrachter.canvas()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        if (betrachter.zoom() * factor > 1 || betrachter.zoom() * factor < fitted)
            factor = 1 / factor;
        betrachter.zoomAbout(betrachter.zoom() * factor, centre);
        betrachter.canvas()->render(&target);
    }
    betrachter.hide();
}

// The Histogramm drawn again, with its table, from counts it has.
void Histogramm_Paint(benchmark::State& state)
{
    Tgfilter& w = window();
    w.toolWindows().showHistogramm();
    Histogramm& histogramm = shownAndUpToDate(*w.toolWindows().histogramm());
    QImage target(histogramm.size(), QImage::Format_RGB32);
    for (auto _ : state)
        histogramm.render(&target);
    histogramm.hide();
}

// A press with the Betrachter (fitted) and the Histogramm open: the time reported runs from the
// click until both show the new view; "main" is the part until the main window had painted it.
void withViewers(benchmark::State& state, void (*handler)(Tgfilter&))
{
    Tgfilter& w = window();
    w.CB1->setChecked(state.range(0) != 0);
    w.B3C(w.D3);
    w.toolWindows().showBetrachter();
    w.toolWindows().showHistogramm();
    Betrachter& betrachter = *w.toolWindows().betrachter();
    Histogramm& histogramm = *w.toolWindows().histogramm();
    betrachter.fit();
    // Waits for the results without spinning: a spinning GUI thread would take a core from them.
    const auto settle = [&] {
        while (!betrachter.upToDate() || !histogramm.upToDate())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
    };
    settle();
    double mainSeconds = 0;
    FaultCount faults(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int painted = counterOf(w)->paints;
        handler(w);
        paintView(w, painted);
        const auto mainPainted = std::chrono::steady_clock::now();
        settle();
        const auto end = std::chrono::steady_clock::now();
        mainSeconds += std::chrono::duration<double>(mainPainted - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["main_ms"] = 1000 * mainSeconds / double(state.iterations());
    betrachter.hide();
    histogramm.hide();
    w.CB1->setChecked(true);
    w.B3C(w.D3);
    state.SetLabel(state.range(0) ? "Autozuruecksetzen" : "accumulating");
}
void D5C_WithViewers(benchmark::State& state)
{
    withViewers(state, [](Tgfilter& w) { w.D5C(w.D5); });
}
void B2C_WithViewers(benchmark::State& state)
{
    withViewers(state, [](Tgfilter& w) { w.B2C(w.D2); });
}
void S3C_WithViewers(benchmark::State& state)
{
    withViewers(state, [](Tgfilter& w) { w.S3C(w.S3); });
}

// The operations beyond the buttons, each pressed as the menu runs it (its row through the model,
// with its parameters' default values, Otsu for the threshold) at one vector level: v2, v3 or
// v4 as the benchmark's name says, the level held for this benchmark alone; with
// "Autozurücksetzen" as the argument, as for the buttons. "helligkeit" and "kontrast" are the
// buttons' operations, for comparison at the same levels.
constexpr const char* kMenuOperations[]
    = { "vorzeichen", "schwelle", "ausgleich", "helligkeit", "kontrast", "rauschen-salz",
          "rauschen-gauss", "median", "minimum", "maximum", "kantenstaerke" };

void menuOperation(benchmark::State& state, const char* id, VectorLevel level)
{
    if (processorVectorLevel() < level) {
        state.SkipWithError("this processor lacks the level");
        return;
    }
    const VectorLevel before = setVectorLimit(level);
    const Operation& operation = *findOperation(id);
    Tgfilter& w = window();
    if (std::string_view(id) == "schwelle")
        w.model().setParameterValue(operation, 0, Named { 0 });
    press(state, [&operation](Tgfilter& t) { t.model().apply(operation); });
    setVectorLimit(before);
}

void registerMenuOperations()
{
    for (const char* id : kMenuOperations) {
        for (const VectorLevel level : { VectorLevel::V2, VectorLevel::V3, VectorLevel::V4 }) {
            const std::string name = std::string("Verfahren_") + id + "/" + vectorLevelName(level);
            benchmark::RegisterBenchmark(name.c_str(), menuOperation, id, level)
                ->Arg(1)
                ->Arg(0)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

#define HANDLER(fn) BENCHMARK(fn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(memcpyOfThePicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeepSession_OnClose)->Unit(benchmark::kMillisecond)->UseRealTime();
HANDLER(B2C_Spiegeln);
HANDLER(B2C_Erweitern);
HANDLER(B2C_Ignorieren);
HANDLER(C1C_Preset);
HANDLER(D4C_Graustufen);
HANDLER(D4C_Kontrast);
HANDLER(D9C_Sepia);
HANDLER(D5C_Invertieren);
HANDLER(S1_Spiegeln);
HANDLER(S2_Kippen);
HANDLER(S3C_Drehen);
BENCHMARK(B3C_Alone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LupeFollowsThePointer)->Unit(benchmark::kMicrosecond)->UseRealTime();
HANDLER(B2C_WithLupe);
BENCHMARK(Betrachter_Paint_Fitted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_Paint_Zoom25_Panned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_Paint_Zoom50_Panned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_Paint_Zoom100_Panned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_Paint_Zoom400_Panned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_Paint_Zoom6400_Values)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Betrachter_WheelStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Histogramm_Paint)->Unit(benchmark::kMillisecond)->UseRealTime();
#define WITH_VIEWERS(fn)                                                                           \
    BENCHMARK(fn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()
WITH_VIEWERS(D5C_WithViewers);
WITH_VIEWERS(B2C_WithViewers);
WITH_VIEWERS(S3C_WithViewers);
BENCHMARK(Undo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Redo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstPresses_UserPace)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstPresses_BackToBack)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HundredPressesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintViewOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RepaintNowOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(B1C_Bmp24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(B1C_Jpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Djpeg_Jpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(B1C_Png24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(B1C_JpegTurned24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(B1C_Heic24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Libheif_Heic24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pngtopnm_Png24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
#define FIRST_PRESS(fn)                                                                            \
    BENCHMARK(fn)->Arg(500)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)
FIRST_PRESS(FirstPress_B2C);
FIRST_PRESS(FirstPress_D4C_Graustufen);
FIRST_PRESS(FirstPress_D5C);
FIRST_PRESS(FirstPress_S3C);
FIRST_PRESS(FirstPress_D5C_AfterJpeg);
#define PACED_PRESS(fn)                                                                            \
    BENCHMARK(fn)->Arg(500)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime()
PACED_PRESS(PacedPress_B2C);
PACED_PRESS(PacedPress_D4C_Graustufen);
PACED_PRESS(PacedPress_D5C);
PACED_PRESS(PacedPress_S3C);
BENCHMARK(PeakMemory_B2C)->Iterations(1);
BENCHMARK(PeakMemory_D5C)->Iterations(1);
BENCHMARK(PeakMemory_S3C)->Iterations(1);
BENCHMARK(WindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Small_B2C)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Small_D4C_Kontrast)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Small_D5C)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Small_S3C)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    prepareWindowBenchmarks();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    reportErrorsOnStderr();
    setPictureDialogFunction([](QWidget*, const TOpenPictureDialog&) -> std::optional<QString> {
        return g_dialogAnswer;
    });
    registerMenuOperations();
    writeFiles();
    // Loading puts each file on the recent list; that stays out of the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_files->path());
    benchmark::RunSpecifiedBenchmarks();
    g_window.reset();
    g_small.reset();
    delete g_files;
    benchmark::Shutdown();
    return 0;
}
