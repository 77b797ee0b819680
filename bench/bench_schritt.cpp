// "Schritt für Schritt" beside the real window on a 6000 x 4000 picture: one step up to its
// painted frame and result cell, "Ende", both grids painted whole,
// and a click in the view that moves the region (with the window shown and hidden), each beside
// a memcpy of the picture's bytes. A step reads only the region; none of it should grow with the
// picture.
#include "app/filterpanel.h"
#include "app/gfilter.h"
#include "app/schritt.h"
#include "app/toolwindows.h"
#include "baseline.h"
#include "platform/errorbox.h"
#include "platform/timage.h"
#include "window_bench.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::unique_ptr<Tgfilter> g_window;

PaintCounter g_canvasPaints;

// The window with the large picture loaded and "Schritt für Schritt" shown, its region inside.
SchrittFuerSchritt& schritt()
{
    if (!g_window) {
        g_window = std::make_unique<Tgfilter>();
        g_window->show();
        if (!QTest::qWaitForWindowExposed(g_window.get()))
            std::fprintf(stderr, "the window was not shown\n");
        g_window->model().load(
            std::make_shared<TBitmap>(randomPicture(kWidth, kHeight, PixelFormat::Bit24)));
        g_window->filterPanel().setBorderOption(0);
        g_window->toolWindows().showSchritt();
        SchrittFuerSchritt& window = *g_window->toolWindows().schritt();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "Schritt für Schritt was not shown\n");
        window.findChild<QWidget*>(QStringLiteral("Raster"))->installEventFilter(&g_canvasPaints);
        window.moveRegionTo(QPoint(2000, 1500));
        QApplication::processEvents();
    }
    return *g_window->toolWindows().schritt();
}

void memcpyOfThePicture(benchmark::State& state)
{
    memcpyBaseline(state, static_cast<std::size_t>(kWidth) * 3 * kHeight);
}

// The arguments: the region size (index into kRegionSizes) and the channel shown.
void prepare(SchrittFuerSchritt& window, const benchmark::State& state)
{
    window.setRegionSize(static_cast<int>(state.range(0)));
    window.setChannel(
        state.range(1) == 3 ? std::nullopt : std::optional(static_cast<Channel>(state.range(1))));
    window.toStart();
    QApplication::processEvents();
}

// The region's size and the channel shown; with `paintsBefore`, the paints of the grids per
// iteration, which tell that the figure includes the paint.
void label(benchmark::State& state, const SchrittFuerSchritt& window, int paintsBefore = -1)
{
    const QRect region = window.region();
    state.SetLabel(std::to_string(region.width()) + "x" + std::to_string(region.height())
        + (state.range(1) == 3 ? " alle drei" : " ein Kanal"));
    if (paintsBefore >= 0)
        state.counters["paints"] = benchmark::Counter(
            g_canvasPaints.paints - paintsBefore, benchmark::Counter::kAvgIterations);
}

// One step as "Schritt" does it, up to the screen's paint of what changed: the frame's old and
// new place and the result cell. At the last cell the walk starts again, untimed.
void Step(benchmark::State& state)
{
    SchrittFuerSchritt& window = schritt();
    prepare(window, state);
    const int paintsBefore = g_canvasPaints.paints;
    for (auto _ : state) {
        if (window.done() == window.region().width() * window.region().height()) {
            state.PauseTiming();
            window.toStart();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        window.step();
        QApplication::processEvents();
    }
    label(state, window, paintsBefore);
}

// "Ende": every result at once, painted.
void Ende(benchmark::State& state)
{
    SchrittFuerSchritt& window = schritt();
    prepare(window, state);
    for (auto _ : state) {
        state.PauseTiming();
        window.toStart();
        QApplication::processEvents();
        state.ResumeTiming();
        window.toEnd();
        QApplication::processEvents();
    }
    label(state, window);
}

// Both grids painted whole halfway through the walk, as after the region moved.
void GridsPaintedWhole(benchmark::State& state)
{
    SchrittFuerSchritt& window = schritt();
    prepare(window, state);
    const QRect region = window.region();
    for (int i = 0; i < region.width() * region.height() / 2; ++i)
        window.step();
    QApplication::processEvents();
    QWidget* grids = window.findChild<QWidget*>(QStringLiteral("Raster"));
    const int paintsBefore = g_canvasPaints.paints;
    for (auto _ : state)
        grids->repaint();
    label(state, window, paintsBefore);
}

void clickInView(benchmark::State& state, bool shown, bool painted)
{
    SchrittFuerSchritt& window = schritt();
    window.setRegionSize(SchrittFuerSchritt::kDefaultRegionSize);
    window.setVisible(shown);
    QApplication::processEvents();
    TImage& view = *g_window->I1;
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 101 : 100;
        const QPointF at(x, 200);
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QApplication::sendEvent(&view, &release);
        if (painted)
            QApplication::processEvents();
    }
    window.show();
    QApplication::processEvents();
}

// The click's own cost to the main window (the event filter placing the region), with the window
// shown and hidden; and with the window's repaint that follows.
void ClickInView_Shown(benchmark::State& state) { clickInView(state, true, false); }
void ClickInView_Hidden(benchmark::State& state) { clickInView(state, false, false); }
void ClickInView_ShownAndPainted(benchmark::State& state) { clickInView(state, true, true); }

} // namespace

BENCHMARK(memcpyOfThePicture)->Unit(benchmark::kMillisecond)->UseRealTime();
// Region sizes 0 (4 x 3), 2 (8 x 6, the default) and 4 (16 x 12); channel 0 (Rot) or 3 (all).
BENCHMARK(Step)
    ->ArgsProduct({ { 0, 2, 4 }, { 0, 3 } })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(Ende)->ArgsProduct({ { 2, 4 }, { 0, 3 } })->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GridsPaintedWhole)
    ->ArgsProduct({ { 2, 4 }, { 0, 3 } })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ClickInView_Shown)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClickInView_Hidden)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClickInView_ShownAndPainted)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    prepareWindowBenchmarks();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    reportErrorsOnStderr();
    // The window keeps its recent files and session; they stay out of the user's own settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::RunSpecifiedBenchmarks();
    g_window.reset();
    benchmark::Shutdown();
    return 0;
}
