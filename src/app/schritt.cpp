/*
 * Shows how an operation computes a region of the picture pixel by pixel: the region with its ring
 * on the left, the results on the right, the arithmetic as text below. A controller holds the walk
 * and the number of steps done; buttons, keys, timer and clicks change that state and then call
 * showState, which hands walk and count to the canvas and refreshes the controls. Changes of the
 * model, the operation or the region go through rebuild first, which is put off while the window
 * is hidden. The canvas only borrows the walk, so it must be given the current one after each
 * rebuild.
 */
#include "app/schritt.h"

#include "lesson/uebung.h"
#include "model/model.h"
#include "platform/timage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStaticText>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

using CoordinateLabel = SchrittFuerSchritt::CoordinateLabel;

namespace {

constexpr int kMargin = 6;
constexpr int kTitle = 20; // the titles above the grids
constexpr int kLabels = 18; // the least band of coordinates above and left of a grid
constexpr int kGap = 28; // between the two grids
constexpr int kMinCell = 14;
constexpr int kMaxCell = 72;
constexpr int kLabelPixels = 12; // the coordinates' largest font size
constexpr int kSmallestLabelPixels = 7; // and the smallest, which a cell is never narrower than

QFont labelFont(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

// The wider of two coordinates as written in `metrics`.
int widerLabel(const QFontMetrics& metrics, int first, int last)
{
    // Only the two ends of the range are measured: the larger number has the most digits, and the
    // first may carry a minus sign. From -1 to 4 it is the -1 that sets the width.
    return std::max(metrics.horizontalAdvance(QString::number(first)),
        metrics.horizontalAdvance(QString::number(last)));
}

// Where the two grids lie in the canvas: the region with its ring ("vorher") and the results.
struct Layout {
    int cell = 0;
    int band = kLabels; // the room for the row numbers left of a grid
    int labelPixels = kLabelPixels; // the coordinates' font size
    QPoint vorher; // the top-left ring cell
    QPoint nachher; // the first result cell

    QRect beforeCell(int column, int row) const
    {
        // Region cells count from 0 and the ring lies at -1 and at the region's width and height,
        // hence the shift by one: with cells of 40 pixels, region cell (0, 0) starts 40 pixels
        // right of and below vorher.
        return { vorher.x() + (column + 1) * cell, vorher.y() + (row + 1) * cell, cell, cell };
    }
    QRect afterCell(int column, int row) const
    {
        return { nachher.x() + column * cell, nachher.y() + row * cell, cell, cell };
    }
    // The nine cells under the frame centred on region cell (column, row).
    QRect frame(int column, int row) const
    {
        // The frame's first cell is (column - 1, row - 1). That -1 cancels the shift for the ring,
        // which is why the + 1 of beforeCell is absent here.
        return { vorher.x() + column * cell, vorher.y() + row * cell, 3 * cell, 3 * cell };
    }
};

// The row numbers' band is as wide as the widest of them; a cell is at least as wide as the
// widest column number at the smallest size, so that every coordinate is written whole, also
// rows and columns of four or five digits.
Layout layoutFor(QSize area, const FilterWalk& walk, const QFont& font)
{
    const int width = walk.width;
    const int height = walk.height;
    const int lastColumn = walk.left + width;
    Layout layout;
    // Measured at the largest label size, so the band still holds the numbers when the labels are
    // shrunk below. Of the 4 extra pixels, labels() leaves 2 free beside the grid.
    layout.band = std::max(kLabels,
        widerLabel(QFontMetrics(labelFont(font, kLabelPixels)), walk.top - 1, walk.top + height)
            + 4);
    const int leastCell = std::max(kMinCell,
        widerLabel(QFontMetrics(labelFont(font, kSmallestLabelPixels)), walk.left - 1, lastColumn)
            + 2);
    // Side by side lie the region with two ring columns and the results, width + 2 + width cells.
    // A canvas 1180 wide with bands of 18 has 1104 pixels left for them, so a region 5 wide gets
    // 1104 / 12 = 92, which the clamp below cuts to 72.
    const int across = (area.width() - 2 * kMargin - 2 * layout.band - kGap) / (2 * width + 2);
    const int down = (area.height() - 2 * kMargin - kTitle - kLabels) / (height + 2);
    // The smaller quotient keeps the cells square and both directions inside the canvas, unless
    // the least size wins and the grids run past its edge. The upper bound is raised to leastCell
    // where that exceeds kMaxCell, because std::clamp needs its bounds in order.
    layout.cell = std::clamp(std::min(across, down), leastCell, std::max(leastCell, kMaxCell));
    // A quarter of the cell, held between 9 and 12 pixels: a cell of 44 gets 11, one of 20 gets 9.
    layout.labelPixels = std::clamp(layout.cell / 4, 9, kLabelPixels);
    // At the smallest size the widest column number fits, because leastCell was measured at that
    // size with the same 2 pixels to spare.
    while (layout.labelPixels > kSmallestLabelPixels
        && widerLabel(QFontMetrics(labelFont(font, layout.labelPixels)), walk.left - 1, lastColumn)
            > layout.cell - 2)
        --layout.labelPixels;
    layout.vorher = { kMargin + layout.band, kMargin + kTitle + kLabels };
    // The results start one cell lower than the ring, so each result stands at the same height as
    // its region cell.
    layout.nachher = { layout.vorher.x() + (width + 2) * layout.cell + kGap + layout.band,
        layout.vorher.y() + layout.cell };
    return layout;
}

QColor colourOf(const std::array<std::uint8_t, 3>& rgb) { return QColor(rgb[0], rgb[1], rgb[2]); }

QColor inkFor(const std::array<std::uint8_t, 3>& rgb)
{
    // The weights 77, 151 and 28 add up to 256, so the shift brings the sum back to 0 to 255. Pure
    // red gives 19635 >> 8 = 76 and white ink, pure green 38505 >> 8 = 150 and black ink.
    const int brightness = (77 * rgb[0] + 151 * rgb[1] + 28 * rgb[2]) >> 8;
    return brightness >= 128 ? Qt::black : Qt::white;
}

// The cell's value in the chosen channel, or all three as three lines (as the Betrachter writes
// them).
QStringList valueLines(const std::array<std::uint8_t, 3>& rgb, std::optional<Channel> channel)
{
    if (!channel)
        return { QString::number(rgb[0]), QString::number(rgb[1]), QString::number(rgb[2]) };
    return { QString::number(rgb[static_cast<std::size_t>(*channel)]) };
}

// The place (from 0) of value i among the nine sorted, equal values in reading order, as a
// stable sort puts them.
std::size_t placeAmongSorted(const std::array<std::uint8_t, 9>& values, std::size_t i)
{
    // Counts the values that come before value i: the smaller ones, and equal ones at an earlier
    // index. So the nine places all differ even when values repeat: with nine equal values, value
    // 4 gets place 4.
    std::size_t place = 0;
    for (std::size_t j = 0; j < 9; ++j) {
        if (values[j] < values[i] || (values[j] == values[i] && j < i))
            ++place;
    }
    return place;
}

Rank rankOf(WalkOperation operation)
{
    // Whatever is neither minimum nor maximum counts as the median, so only the three rank
    // operations make sense here; paintCell calls it just for those.
    return operation == WalkOperation::Minimum ? Rank::Minimum
        : operation == WalkOperation::Maximum  ? Rank::Maximum
                                               : Rank::Median;
}

QString weightText(std::int32_t weight)
{
    // A negative weight stands in parentheses, so that the dot and the minus sign do not run
    // together: -2 gives ·(-2), 2 gives ·2.
    return weight < 0 ? QStringLiteral("·(%1)").arg(weight) : QStringLiteral("·%1").arg(weight);
}

// Laid-out texts kept between paints, by pixel size and text: the values repeat from cell to
// cell and from paint to paint.
using TextCache = std::unordered_map<QString, QStaticText>;

// The short texts of the cells, each line centred in an equal band of its area. Widths are
// measured once at a reference size and scaled, the font changes only with the size, and each
// text is laid out once: "Ende" paints over a thousand of them.
class CellText {
public:
    CellText(QPainter& painter, const QFont& font, TextCache& cache)
        : m_painter(painter)
        , m_font(font)
        , m_reference(sized(font, kReference))
        , m_cache(cache)
    {
        // The cache is emptied only here, before a paint's first text, so no entry disappears
        // while it is being drawn. One paint may therefore grow it beyond the limit until the next
        // begins.
        if (m_cache.size() > kMaxCached)
            m_cache.clear();
    }

    // The largest pixel size, up to three quarters of `height`, at which `text` fits `width`.
    int fit(const QString& text, int width, int height) const
    {
        // The width is measured at 64 pixels and taken as proportional to the size. For a height
        // of 40 the size starts at 30; a text 120 wide at 64 is then 56.25 wide, and a width of 45
        // brings the size down to 24. It does not go below 6, so a long text can still overrun a
        // narrow cell.
        int size = std::max(6, height * 3 / 4);
        const double wide = m_reference.horizontalAdvance(text) * size / kReference;
        if (wide > width)
            size = std::max(6, static_cast<int>(size * width / wide));
        return size;
    }

    void draw(const QRect& area, const QStringList& lines, const QColor& ink, int size)
    {
        if (lines.isEmpty())
            return;
        // The last size is remembered here and not read from the painter, so nothing else may set
        // the painter's font while this object is in use; paintEvent creates it after the
        // coordinates are written. The initial 0 makes the first call set the font.
        if (size != m_size) {
            m_font.setPixelSize(size);
            m_painter.setFont(m_font);
            m_size = size;
        }
        m_painter.setPen(ink);
        // Kept as a fraction so that the lines spread evenly: three lines in 20 pixels are centred
        // at about 3.3, 10 and 16.7.
        const double band = static_cast<double>(area.height()) / static_cast<double>(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStaticText& text = laidOut(lines[i], size);
            const QSizeF extent = text.size();
            const QPointF centre(area.left() + area.width() / 2.0,
                area.top() + band * (static_cast<double>(i) + 0.5));
            m_painter.drawStaticText(
                centre - QPointF(extent.width() / 2, extent.height() / 2), text);
        }
    }

    // As large as the bands allow with every line fitting the width (a product may have twelve
    // digits).
    void drawFitted(const QRect& area, const QStringList& lines, const QColor& ink)
    {
        if (lines.isEmpty())
            return;
        // All lines share one size, set by the line that needs the smallest. Starting from the
        // band keeps the size within it even where fit() answers with its least size of 6.
        const int band = area.height() / static_cast<int>(lines.size());
        int size = band;
        for (const QString& line : lines)
            size = std::min(size, fit(line, area.width() - 2, band));
        draw(area, lines, ink, size);
    }

private:
    static constexpr int kReference = 64;
    static constexpr std::size_t kMaxCached = 4096;
    static QFont sized(QFont font, int size)
    {
        font.setPixelSize(size);
        return font;
    }

    const QStaticText& laidOut(const QString& line, int size)
    {
        // The size is part of the key because a QStaticText is laid out for one font and would be
        // laid out again when drawn with another. The caller must have set m_font to this size
        // already, as draw() does.
        auto [place, added]
            = m_cache.try_emplace(QString::number(size) + QLatin1Char('|') + line, line);
        if (added) {
            place->second.setTextFormat(Qt::PlainText);
            place->second.prepare(QTransform(), m_font);
        }
        // Elements of an unordered_map keep their address when the map grows, so this reference
        // survives later insertions and ends only when the cache is cleared.
        return place->second;
    }

    QPainter& m_painter;
    QFont m_font;
    QFontMetricsF m_reference;
    TextCache& m_cache;
    int m_size = 0;
};

} // namespace

// The two grids: the region with its ring and the frame, and the results filling in.
class SchrittCanvas : public QWidget {
public:
    explicit SchrittCanvas(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("Raster"));
        setMinimumSize(520, 260);
        setAutoFillBackground(true);
    }

    // Shows `done` steps of `walk`; only what changed is painted again unless `everything`.
    void look(const FilterWalk* walk, int done, std::optional<Channel> channel, bool everything)
    {
        const int before = m_done;
        // The walk is compared by address alone, which cannot reveal one computed anew in the same
        // place. The caller has to pass everything as true then, as rebuild() does through
        // showState.
        const bool same = !everything && walk && m_walk == walk && channel == m_channel;
        m_walk = walk;
        m_done = done;
        m_channel = channel;
        if (!same) {
            update();
            return;
        }
        if (before == done)
            return;
        const Layout layout = layoutFor(size(), *walk, font());
        // The frame leaves the old step and appears at the new one, so both places are painted:
        // the first to wipe it, the second to draw it.
        QRegion dirty = frameArea(layout, before) + frameArea(layout, done);
        const int first = std::min(before, done);
        const int last = std::max(before, done);
        // The results between the two counts change, and index first - 1 carries the frame of the
        // earlier step. Between 3 and 5 steps these are the indices 2, 3 and 4; between 0 and 1
        // the max keeps the index from becoming -1.
        for (int i = std::max(0, first - 1); i < last; ++i)
            dirty += resultArea(layout, i);
        update(dirty);
    }

    // The result a practice task keeps back, shown as "?" until its solution.
    void keepBack(const std::optional<HiddenTask>& task)
    {
        // Called with each showState, so it repaints only when the task has changed. It paints the
        // whole canvas then, because look() knows nothing of the task and would refresh only the
        // cells around the step.
        if (task != m_hiddenTask) {
            m_hiddenTask = task;
            update();
        }
    }

    std::vector<CoordinateLabel> labels() const
    {
        return m_walk ? labels(layoutFor(size(), *m_walk, font()))
                      : std::vector<CoordinateLabel> {};
    }

    // What lies at a point: a cell of the region or ring, or a result cell.
    QString describe(QPoint at) const
    {
        if (!m_walk)
            return {};
        const FilterWalk& walk = *m_walk;
        const Layout layout = layoutFor(size(), walk, font());
        // Dividing counts cells from the ring's corner, and the - 1 numbers the ring as -1: with
        // vorher at 24 and cells of 40, x = 70 gives 46 / 40 - 1 = 0, the first region column.
        // Integer division rounds towards zero, so a point just left of the grid would also give
        // -1; hence the comparisons with the corner below.
        const int column = (at.x() - layout.vorher.x()) / layout.cell - 1;
        const int row = (at.y() - layout.vorher.y()) / layout.cell - 1;
        if (at.x() >= layout.vorher.x() && at.y() >= layout.vorher.y() && column <= walk.width
            && row <= walk.height)
            return QString::fromStdString(walkCellText(walk, column, row));
        const int x = (at.x() - layout.nachher.x()) / layout.cell;
        const int y = (at.y() - layout.nachher.y()) / layout.cell;
        if (at.x() >= layout.nachher.x() && at.y() >= layout.nachher.y() && x < walk.width
            && y < walk.height) {
            // Only a result already computed is announced as hidden. Before its step the cell
            // answers like the others, through walkResultText.
            if (keptBack(walk.left + x, walk.top + y) && y * walk.width + x < m_done)
                return QStringLiteral("Ergebnis bei (%1, %2): %3")
                    .arg(walk.left + x)
                    .arg(walk.top + y)
                    .arg(QString::fromUtf8(kVerborgen));
            return QString::fromStdString(walkResultText(walk, m_done, x, y));
        }
        return {};
    }

protected:
    bool event(QEvent* event) override
    {
        // Handled here because the text depends on the cell under the pointer, while a widget's
        // own tooltip is one text for its whole area. Outside the cells a tooltip still showing is
        // taken away.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString text = describe(help->pos());
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!m_walk)
            return;
        const FilterWalk& walk = *m_walk;
        // Has to be the same computation as in look(), which derives the dirty region from it; if
        // the two differed, changed cells would be left unpainted.
        const Layout layout = layoutFor(size(), walk, font());
        const QRegion& dirty = event->region();
        QPainter painter(this);
        painter.setFont(font());

        // Titles and coordinates, where they are to be painted.
        const QColor text = palette().color(QPalette::WindowText);
        painter.setPen(text);
        auto label = [&painter, &dirty](const QRect& area, int flags, const QString& caption) {
            if (dirty.intersects(area))
                painter.drawText(area, flags, caption);
        };
        label(QRect(layout.vorher.x(), kMargin, (walk.width + 2) * layout.cell, kTitle),
            Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Ausschnitt (vorher) mit dem Ring, den der Rahmen liest"));
        label(QRect(layout.nachher.x(), kMargin, walk.width * layout.cell, kTitle),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ergebnis (nachher)"));
        for (const CoordinateLabel& coordinate : labels(layout)) {
            if (dirty.intersects(coordinate.area)) {
                painter.setFont(coordinate.font);
                painter.drawText(coordinate.area, coordinate.flags, coordinate.text);
            }
        }
        CellText cellText(painter, font(), m_texts);
        // One size for every value, so that none looks more important than another.
        const int band = !m_channel ? (layout.cell - 4) / 3 : (layout.cell - 4) * 2 / 3;
        m_valueSize = cellText.fit(QStringLiteral("888"), layout.cell - 6, band);

        // The step shown: the frame over the cell computed last.
        const int step = m_done - 1; // -1 before the first
        // For a step that the walk reports as unchanged, no cell counts as lying under the frame,
        // and further down only the single cell is outlined.
        const bool framed = step >= 0 && !walk.unchanged(step);
        // The steps run row by row: in a region 5 wide, 7 steps done end at index 6, which is
        // column 1, row 1.
        const int stepColumn = m_done > 0 ? (m_done - 1) % walk.width : 0;
        const int stepRow = m_done > 0 ? (m_done - 1) / walk.width : 0;

        for (int row = -1; row <= walk.height; ++row) {
            for (int column = -1; column <= walk.width; ++column) {
                const QRect r = layout.beforeCell(column, row);
                if (!dirty.intersects(r))
                    continue;
                int under = -1; // the cell's place among the nine under the frame
                // Numbers the nine cells in reading order, from 0 at the upper left through 4 in
                // the centre to 8. paintCell uses this number directly as the index of weights,
                // products and values.
                if (framed && std::abs(column - stepColumn) <= 1 && std::abs(row - stepRow) <= 1)
                    under = (row - stepRow + 1) * 3 + column - stepColumn + 1;
                paintCell(painter, cellText, r, walk.cell(column, row), step, under);
            }
        }
        // The region's edge: inside it the pixels computed, outside it the ring only read.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(text, 2));
        painter.drawRect(QRect(layout.beforeCell(0, 0).topLeft(),
            layout.beforeCell(walk.width - 1, walk.height - 1).bottomRight())
                             .adjusted(0, 0, 1, 1));

        for (int i = 0; i < walk.count(); ++i) {
            const QRect r = layout.afterCell(i % walk.width, i / walk.width);
            if (!dirty.intersects(r))
                continue;
            const QRect inner = r.adjusted(0, 0, -1, -1);
            // Tested before the hidden task, so the cell kept back looks empty like the others
            // until its step is reached.
            if (i >= m_done) {
                painter.fillRect(inner, palette().color(QPalette::Base));
                painter.setPen(palette().color(QPalette::Mid));
                painter.drawRect(inner.adjusted(0, 0, -1, -1));
                continue;
            }
            if (keptBack(walk.left + i % walk.width, walk.top + i / walk.width)) {
                painter.fillRect(inner, palette().color(QPalette::Base));
                cellText.draw(
                    inner, { QStringLiteral("?") }, palette().color(QPalette::Text), m_valueSize);
                continue;
            }
            const std::array<std::uint8_t, 3> rgb = walk.result(i);
            painter.fillRect(inner, colourOf(rgb));
            cellText.draw(
                inner.adjusted(1, 1, -1, -1), valueLines(rgb, m_channel), inkFor(rgb), m_valueSize);
        }

        // Drawn last, because the frame runs across cells painted above. Both outlines are drawn
        // in full at each paint; the clip to the dirty region keeps them off the rest.
        if (step >= 0) {
            const QRect frame = framed ? layout.frame(stepColumn, stepRow)
                                       : layout.beforeCell(stepColumn, stepRow);
            drawFrame(painter, frame);
            drawFrame(painter, layout.afterCell(stepColumn, stepRow));
        }
    }

private:
    // The coordinates above and left of both grids: the ring's too beside the region, the
    // region's only beside the results.
    std::vector<CoordinateLabel> labels(const Layout& layout) const
    {
        // Uses the walk without a test for null, so callers have to make sure of one first, as the
        // public labels() and paintEvent do.
        const FilterWalk& walk = *m_walk;
        const QFont small = labelFont(font(), layout.labelPixels);
        std::vector<CoordinateLabel> labels;
        const auto add = [&](const QRect& area, int flags, int number) {
            labels.push_back({ area, flags, QString::number(number), small });
        };
        for (int column = -1; column <= walk.width; ++column) {
            // The reference is the ring's upper row, so the numbers stand above the ring and not
            // on it. For a region at column 0 the ring's left column is numbered -1.
            QRect above = layout.beforeCell(column, -1).translated(0, -kLabels);
            above.setHeight(kLabels);
            add(above, Qt::AlignCenter, walk.left + column);
            if (column >= 0 && column < walk.width) {
                // The results have no ring, so their numbers stand directly above the first result
                // row, one cell lower than those of the region.
                QRect overResult = layout.afterCell(column, 0).translated(0, -kLabels);
                overResult.setHeight(kLabels);
                add(overResult, Qt::AlignCenter, walk.left + column);
            }
        }
        const int band = layout.band;
        for (int row = -1; row <= walk.height; ++row) {
            const QRect cell = layout.beforeCell(-1, row);
            add(QRect(cell.left() - band, cell.top(), band - 2, cell.height()),
                Qt::AlignRight | Qt::AlignVCenter, walk.top + row);
            if (row >= 0 && row < walk.height) {
                const QRect result = layout.afterCell(0, row);
                add(QRect(result.left() - band, result.top(), band - 2, result.height()),
                    Qt::AlignRight | Qt::AlignVCenter, walk.top + row);
            }
        }
        return labels;
    }

    static void drawFrame(QPainter& painter, const QRect& area)
    {
        painter.setBrush(Qt::NoBrush);
        // The same rectangle is drawn twice: the yellow pen of 3 over the black one of 5 leaves a
        // black line of one pixel on either side, so the frame stands out from light and dark
        // cells.
        painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(QColor(255, 204, 0), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

    // A cell of the region or ring; `under` >= 0 for one of the nine under the frame of step
    // `step`, which shows below its value what the operation does with it: the filter's weight
    // and product, a rank's place among the nine sorted, the edge strength's two weights.
    void paintCell(QPainter& painter, CellText& cellText, const QRect& r, const WalkCell& cell,
        int step, int under) const
    {
        // One pixel stays free at the right and the bottom of each cell and shows as the line
        // between neighbours.
        QRect inner = r.adjusted(0, 0, -1, -1);
        if (cell.kind != WalkCellKind::Picture) {
            // Not a picture pixel: hatched, the value it stands for inset with a dashed edge.
            painter.fillRect(inner, QColor(225, 225, 225));
            painter.fillRect(inner, QBrush(QColor(120, 120, 120), Qt::BDiagPattern));
            // Leaves before any value is used: such a cell shows a dash in place of a number, also
            // under the frame.
            if (cell.kind == WalkCellKind::NotRead) {
                cellText.draw(inner, { QStringLiteral("–") }, QColor(90, 90, 90), m_valueSize);
                return;
            }
            // Under the frame, room for the weight and the product.
            const int inset = under >= 0 ? 3 : r.width() / 7;
            inner = inner.adjusted(inset, inset, -inset, -inset);
        }
        painter.fillRect(inner, colourOf(cell.rgb));
        if (cell.kind == WalkCellKind::Border) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
            painter.drawRect(inner.adjusted(0, 0, -1, -1));
        }
        const QColor ink = inkFor(cell.rgb);
        if (under < 0) {
            // A border cell's value stands inset, smaller.
            const int size = cell.kind == WalkCellKind::Border ? m_valueSize * 5 / 7 : m_valueSize;
            cellText.draw(inner.adjusted(1, 1, -1, -1), valueLines(cell.rgb, m_channel), ink, size);
            return;
        }
        // Under the frame: the value (or the weight, for all three channels) on its colour, the
        // weight and the product on a plate below.
        const auto i = static_cast<std::size_t>(under);
        // The head gets a third and the plate the rest: of 69 pixels, 23 and 46, less the plate's
        // edge. The plate is slightly transparent, so a trace of the cell's colour remains.
        const int top = inner.height() / 3;
        const QRect head(inner.left(), inner.top(), inner.width(), top);
        const QRect plate = inner.adjusted(1, top, -1, -1);
        painter.fillRect(plate, QColor(255, 255, 255, 235));
        // Reached only with under >= 0, which paintEvent sets only for a framed step. So step is
        // at least 0 here, and the cast cannot turn -1 into a huge index.
        const auto at = static_cast<std::size_t>(step);
        QStringList below;
        // Filter and Vorzeichen go on to the arithmetic after the switch, the other cases return
        // inside it. They have to: the part after it reads the walk's steps, while the rank
        // operations read its ranks and Kantenstaerke needs neither.
        switch (m_walk->operation) {
        case WalkOperation::Filter:
        case WalkOperation::Vorzeichen:
            break;
        case WalkOperation::Kantenstaerke:
            // The value, and its weights in gx and gy.
            if (m_channel)
                cellText.drawFitted(
                    head, { QString::number(cell.rgb[static_cast<std::size_t>(*m_channel)]) }, ink);
            // Gives two lines such as x·(-1) and y·2. The weights hold for every channel, so
            // without a chosen one only the head stays without a number.
            below << QStringLiteral("x") + weightText(kSobelX[i])
                  << QStringLiteral("y") + weightText(kSobelY[i]);
            cellText.drawFitted(plate, below, Qt::black);
            return;
        case WalkOperation::Median:
        case WalkOperation::Minimum:
        case WalkOperation::Maximum: {
            // The value, and its place among the nine sorted; the chosen place in brackets.
            const RankExplanation& rank = m_walk->ranks[at];
            // Compared below with a place counted from 0, so the numeric values of Rank have to be
            // those places.
            const auto chosen = static_cast<std::size_t>(rankOf(m_walk->operation));
            for (std::size_t c = 0; c < 3; ++c) {
                if (m_channel && static_cast<std::size_t>(*m_channel) != c)
                    continue;
                const std::size_t place = placeAmongSorted(rank.channels[c].values, i);
                // Written counting from 1: place 4 becomes 5. and, if it is the chosen one, [5.]
                // in brackets. Without a chosen channel there are three such lines, one per
                // channel.
                const QString number = QString::number(place + 1) + QLatin1Char('.');
                below << (place == chosen ? QLatin1Char('[') + number + QLatin1Char(']') : number);
            }
            if (m_channel) {
                cellText.drawFitted(
                    head, { QString::number(cell.rgb[static_cast<std::size_t>(*m_channel)]) }, ink);
                below.prepend(QStringLiteral("Platz"));
            }
            cellText.drawFitted(plate, below, Qt::black);
            return;
        }
        }
        const FilterExplanation* filterStep = &m_walk->steps[at];
        const std::int32_t weight = m_walk->kernel[i];
        // Without a chosen channel the shared weight goes into the head and the plate lists three
        // products. With one, the head holds the value and the plate the calculation: a value of
        // 100 with weight -1 and product -100 reads 100, then ·(-1), then =-100.
        if (!m_channel) {
            cellText.drawFitted(head, { weightText(weight) }, ink);
            for (const ChannelArithmetic& c : filterStep->channels)
                below << QString::number(c.products[i]);
        } else {
            const ChannelArithmetic& c = filterStep->channels[static_cast<std::size_t>(*m_channel)];
            cellText.drawFitted(head, { QString::number(c.values[i]) }, ink);
            below << weightText(weight) << QStringLiteral("=%1").arg(c.products[i]);
        }
        cellText.drawFitted(plate, below, Qt::black);
    }

    QRegion frameArea(const Layout& layout, int done) const
    {
        // The argument is a count, so the frame belongs to step done - 1, and with 0 steps there
        // is none. The 3 extra pixels cover the outer part of drawFrame's pen. An unchanged step
        // also gets the full frame's area, inside which its single cell lies.
        if (done <= 0)
            return {};
        const int column = (done - 1) % m_walk->width;
        const int row = (done - 1) / m_walk->width;
        return QRegion(layout.frame(column, row).adjusted(-3, -3, 3, 3))
            + resultArea(layout, done - 1);
    }
    QRegion resultArea(const Layout& layout, int index) const
    {
        return QRegion(
            layout.afterCell(index % m_walk->width, index / m_walk->width).adjusted(-3, -3, 3, 3));
    }

    bool keptBack(int x, int y) const
    {
        // Compared in picture coordinates, so callers add the region's corner to the cell's column
        // and row. Without a task nothing is kept back.
        return m_hiddenTask && m_hiddenTask->pixel == TPoint { x, y };
    }

    // Borrowed from the window's controller and replaced by each look(); null while there is
    // nothing to show.
    const FilterWalk* m_walk = nullptr;
    int m_done = 0;
    // Without a value, all three channels are shown.
    std::optional<Channel> m_channel = Channel::Rot;
    std::optional<HiddenTask> m_hiddenTask;
    int m_valueSize = 12; // pixels, set at each paint
    // Kept in the canvas because a CellText lasts for one paint only.
    TextCache m_texts;
};

namespace {

// Only the texts of the help. The keys themselves are handled in keyPressEvent and the clicks in
// eventFilter and pixelClicked, so a change there has to be repeated here.
constexpr KeyHelp kSchrittKeys[] = {
    { "Leertaste", "Start/Pause: den Rahmen laufen lassen oder anhalten" },
    { "N, Ctrl+Rechts", "Schritt: ein Pixel weiter" },
    { "B", "Zurück: ein Pixel zurück" },
    { "Pos1 (Home)", "Anfang: noch kein Pixel berechnet" },
    { "Ende (End)", "Ende: alle Pixel auf einmal" },
    { "Pfeiltasten", "den Ausschnitt um ein Pixel verschieben" },
    { "Klick in die Ansicht oder den Betrachter",
        "die linke obere Ecke des Ausschnitts auf dieses Pixel setzen" },
    { "Ctrl+C", "Kopieren: Ausschnitt und Ergebnis als Text für die Tafel" },
    { "Esc", "das Fenster schließen" },
};

// The channels offered, the last for all three.
const char* const kChannelChoices[]
    = { kChannelNames[0], kChannelNames[1], kChannelNames[2], "Alle drei" };
// The index after the three channels. The entries before it have to keep the order of Channel's
// values, because the list's handler casts an index straight to a Channel.
constexpr int kAllChannels = 3;

} // namespace

const ToolWindowKeys SchrittFuerSchritt::keys { "In „Schritt für Schritt“", kSchrittKeys };

// Creates the controls, gives them their first values and only then connects their signals, so
// those first values set off no rebuild. Without a first pixel the controller is given the middle
// of the view.
SchrittFuerSchritt::SchrittFuerSchritt(
    Model& model, TImage& viewControl, std::optional<QPoint> first)
    : m_model(model)
    , m_viewControl(viewControl)
    , m_controller(model, first ? first->x() : model.view().width() / 2,
          first ? first->y() : model.view().height() / 2)
{
    setObjectName(QStringLiteral("SchrittFuerSchritt"));
    setWindowTitle(QStringLiteral("Schritt für Schritt"));
    // The keys belong to the window, not to a control inside it.
    setFocusPolicy(Qt::StrongFocus);
    // A focused button would take the space bar and a focused list the arrow keys before
    // keyPressEvent saw them.
    auto noFocus = [](QWidget* control) {
        control->setFocusPolicy(Qt::NoFocus);
        return control;
    };

    m_kopf = new QLabel(this);
    m_kopf->setObjectName(QStringLiteral("Kopf"));
    // The header of an operation with choices is longer than the window is wide.
    m_kopf->setWordWrap(true);
    m_verfahren = new QComboBox(this);
    m_verfahren->setObjectName(QStringLiteral("Verfahren"));
    // Each entry carries its operation as data, so the order of the list is free: findData and the
    // handler of a choice go by the data, not by the index.
    for (const WalkOperation operation : WalkController::offered())
        m_verfahren->addItem(QString::fromStdString(WalkController::caption(operation)),
            static_cast<int>(operation));
    m_verfahren->setCurrentIndex(m_verfahren->findData(static_cast<int>(operation())));
    m_groesse = new QComboBox(this);
    m_groesse->setObjectName(QStringLiteral("Groesse"));
    for (const RegionSize size : kRegionSizes)
        m_groesse->addItem(QStringLiteral("%1 × %2").arg(size.width).arg(size.height));
    // Has to match the size the controller begins with, as no signal is connected yet that would
    // pass it on.
    m_groesse->setCurrentIndex(kDefaultRegionSize);
    m_channelList = new QComboBox(this);
    m_channelList->setObjectName(QStringLiteral("Kanal"));
    for (const char* name : kChannelChoices)
        m_channelList->addItem(QString::fromUtf8(name));
    m_tempo = new QSpinBox(this);
    m_tempo->setObjectName(QStringLiteral("Tempo"));
    m_tempo->setRange(kMinSpeed, kMaxSpeed);
    m_tempo->setValue(2);
    m_tempo->setSuffix(QStringLiteral(" Schritte/s"));
    m_stand = new QLabel(this);
    m_stand->setObjectName(QStringLiteral("Stand"));
    m_canvas = new SchrittCanvas(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Rechenweg"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for about five lines; longer texts scroll. The fixed height keeps the canvas, and with
    // it the cells, from changing size between steps.
    m_text->setFixedHeight(QFontMetrics(m_text->font()).lineSpacing() * 5 + 12);

    auto button = [this, &noFocus](const char* caption, const char* name, const char* tip) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(tip));
        noFocus(b);
        return b;
    };
    m_startPause
        = button("Start", "StartPause", "Den Rahmen laufen lassen oder anhalten (Leertaste)");
    m_stepButton = button("Schritt", "Schritt", "Ein Pixel weiter (N oder Ctrl+Rechts)");
    m_stepBackButton = button("Zurück", "Zurueck", "Ein Pixel zurück (B)");
    m_toStartButton = button("Anfang", "Anfang", "Noch kein Pixel berechnet (Pos1)");
    m_toEndButton = button("Ende", "Ende", "Alle Pixel auf einmal (Ende)");
    m_kopieren = button("Kopieren", "Kopieren",
        "Ausschnitt und Ergebnis als Text in die Zwischenablage, für die Tafel (Ctrl+C)");
    noFocus(m_verfahren);
    noFocus(m_groesse);
    noFocus(m_channelList);
    noFocus(m_tempo);
    // Without the focus, the text field leaves Ctrl+C to the window, which copies the board text
    // instead of a selection.
    noFocus(m_text);
    noFocus(m_canvas);

    auto* settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("Verfahren:"), this));
    settings->addWidget(m_verfahren);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Ausschnitt:"), this));
    settings->addWidget(m_groesse);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Kanal:"), this));
    settings->addWidget(m_channelList);
    settings->addSpacing(12);
    settings->addWidget(new QLabel(QStringLiteral("Tempo:"), this));
    settings->addWidget(m_tempo);
    settings->addStretch();
    settings->addWidget(m_stand);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
        { m_startPause, m_stepButton, m_stepBackButton, m_toStartButton, m_toEndButton })
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_kopieren);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_kopf);
    layout->addLayout(settings);
    // The stretch gives the canvas the height left over, from which layoutFor derives the size of
    // the cells.
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(1180, 760);

    m_timer = new QTimer(this);
    // Milliseconds per step by integer division: 2 steps a second give 500, 3 give 333. The lower
    // end of the speed range therefore has to stay at 1 or more.
    m_timer->setInterval(1000 / m_tempo->value());
    connect(m_timer, &QTimer::timeout, this, &SchrittFuerSchritt::advance);
    connect(m_tempo, &QSpinBox::valueChanged, this,
        [this](int stepsPerSecond) { m_timer->setInterval(1000 / stepsPerSecond); });
    // This signal comes only from the user's own choice, so showState can set the list to the
    // controller's operation without choosing it a second time.
    connect(m_verfahren, &QComboBox::activated, this, [this](int index) {
        chooseOperation(static_cast<WalkOperation>(m_verfahren->itemData(index).toInt()));
    });
    // Unlike activated, this signal also follows a change made by code. setRegionSize relies on
    // that, and setChannel has to allow for it.
    connect(m_groesse, &QComboBox::currentIndexChanged, this, &SchrittFuerSchritt::setRegionSize);
    connect(m_channelList, &QComboBox::currentIndexChanged, this, [this](int index) {
        setChannel(index >= 0 && index < kAllChannels ? std::optional(static_cast<Channel>(index))
                                                      : std::nullopt);
    });
    connect(m_startPause, &QPushButton::clicked, this, [this] { running() ? pause() : start(); });
    connect(m_stepButton, &QPushButton::clicked, this, &SchrittFuerSchritt::step);
    connect(m_stepBackButton, &QPushButton::clicked, this, &SchrittFuerSchritt::stepBack);
    connect(m_toStartButton, &QPushButton::clicked, this, &SchrittFuerSchritt::toStart);
    connect(m_toEndButton, &QPushButton::clicked, this, &SchrittFuerSchritt::toEnd);
    connect(m_kopieren, &QPushButton::clicked, this, &SchrittFuerSchritt::copy);
    m_modelListener = m_model.subscribe([this](const Changes&) { rebuild(); });
    // Lets eventFilter see the clicks in the view control without that control having to know of
    // this window.
    m_viewControl.installEventFilter(this);
}

QRect SchrittFuerSchritt::region() const
{
    const FilterWalk* walk = m_controller.walk();
    if (!walk)
        return {};
    return { walk->left, walk->top, walk->width, walk->height };
}

bool SchrittFuerSchritt::running() const { return m_timer->isActive(); }

int SchrittFuerSchritt::speed() const { return m_tempo->value(); }

QString SchrittFuerSchritt::rechenweg() const { return m_text->toPlainText(); }

QString SchrittFuerSchritt::tafelText() const
{
    return QString::fromStdString(m_controller.boardText());
}

std::vector<CoordinateLabel> SchrittFuerSchritt::coordinateLabels() const
{
    return m_canvas->labels();
}

void SchrittFuerSchritt::chooseOperation(WalkOperation operation)
{
    // The choice reaches the controller even while the window is hidden; only the rebuild waits
    // until it is shown.
    m_controller.choose(operation);
    rebuild();
}

void SchrittFuerSchritt::moveRegionTo(QPoint topLeft)
{
    m_controller.moveRegionTo(topLeft.x(), topLeft.y());
    rebuild();
}

void SchrittFuerSchritt::setRegionSize(int index)
{
    // An index out of range becomes the nearest valid one. If the list shows another size, setting
    // it calls this method again through the signal, now with both equal, and that inner call does
    // the work; the return keeps it from being done twice.
    const int size = std::clamp(index, 0, static_cast<int>(kRegionSizes.size()) - 1);
    if (m_groesse->currentIndex() != size) {
        m_groesse->setCurrentIndex(size); // comes back here
        return;
    }
    m_controller.setRegionSize(size);
    rebuild();
}

void SchrittFuerSchritt::setChannel(std::optional<Channel> channel)
{
    // Set before the list is touched, because a change of the list enters this method again
    // through its signal; the inner call finds the index equal and goes no deeper. The walk holds
    // the values of all three channels, so showing it anew is enough and no rebuild is needed.
    m_channel = channel;
    const int index = channel ? static_cast<int>(*channel) : kAllChannels;
    if (m_channelList->currentIndex() != index)
        m_channelList->setCurrentIndex(index);
    showState(true);
}

// Goes through the spin box, which keeps the value within its range and whose signal sets the
// timer's interval.
void SchrittFuerSchritt::setSpeed(int stepsPerSecond) { m_tempo->setValue(stepsPerSecond); }

void SchrittFuerSchritt::start()
{
    if (!m_controller.walk())
        return;
    // Started at the end, it starts from the first cell.
    if (m_controller.atEnd())
        m_controller.toStart();
    // The timer starts before the first step, which is taken at once. So advance() can stop it
    // again if that step was the last, and showState finds it running and writes Pause on the
    // button.
    m_timer->start();
    advance();
}

void SchrittFuerSchritt::pause()
{
    m_timer->stop();
    showState(false);
}

void SchrittFuerSchritt::step()
{
    // Stopped first, so that a running playback does not add further steps and showState writes
    // Start on the button. stepBack, toStart and toEnd keep the same order.
    m_timer->stop();
    m_controller.stepForward();
    showState(false);
}

void SchrittFuerSchritt::stepBack()
{
    m_timer->stop();
    m_controller.stepBack();
    showState(false);
}

void SchrittFuerSchritt::toStart()
{
    m_timer->stop();
    m_controller.toStart();
    showState(false);
}

void SchrittFuerSchritt::toEnd()
{
    m_timer->stop();
    m_controller.toEnd();
    showState(false);
}

void SchrittFuerSchritt::copy()
{
    // Without a walk the clipboard keeps what it held.
    if (m_controller.walk())
        QApplication::clipboard()->setText(tafelText());
}

void SchrittFuerSchritt::pixelClicked(QPoint pixel)
{
    if (isVisible())
        moveRegionTo(pixel);
}

void SchrittFuerSchritt::advance()
{
    if (!m_controller.walk())
        return;
    m_controller.advance();
    // The timer has to stop before showState, which takes the button's caption from running(); the
    // other way round the button would still read Pause at the end.
    if (m_controller.atEnd())
        m_timer->stop();
    showState(false);
}

bool SchrittFuerSchritt::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the casts, which are valid only for a mouse event. The position in
    // the view control is taken as the picture's pixel without conversion. The click is only
    // observed: the base class decides whether the event goes on.
    if (watched == &m_viewControl && isVisible() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        moveRegionTo(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}

void SchrittFuerSchritt::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad's own modifier is dropped, so that its arrows, Home and End count as plain keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (key == Qt::Key_Right && modifiers == Qt::ControlModifier) {
        step();
        return;
    }
    // Only plain keys get past this point; Shift+N, for example, goes to the base class. Ctrl+C
    // and Ctrl+Right therefore have to be tested above it.
    if (modifiers != Qt::NoModifier) {
        ToolWindow::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Space:
        running() ? pause() : start();
        return;
    case Qt::Key_N:
        step();
        return;
    case Qt::Key_B:
        stepBack();
        return;
    case Qt::Key_Home:
        toStart();
        return;
    case Qt::Key_End:
        toEnd();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Starts from the controller's corner and not from the walk, so the arrows need no walk.
        // Each press moves by one pixel: from (10, 5), the up key asks for (10, 4).
        const QPoint from(m_controller.left(), m_controller.top());
        const QPoint by = key == Qt::Key_Left ? QPoint(-1, 0)
            : key == Qt::Key_Right            ? QPoint(1, 0)
            : key == Qt::Key_Up               ? QPoint(0, -1)
                                              : QPoint(0, 1);
        moveRegionTo(from + by);
        return;
    }
    default:
        // Keys without a case of their own go to the base class, Esc among them.
        ToolWindow::keyPressEvent(event);
    }
}

void SchrittFuerSchritt::showEvent(QShowEvent* event)
{
    // Qt already counts the widget as visible when this event arrives, so rebuild() gets past its
    // own test and makes up for what was put off.
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void SchrittFuerSchritt::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void SchrittFuerSchritt::rebuild()
{
    // Hidden, it reads nothing; it catches up when shown.
    if (!isVisible()) {
        // One flag is enough for any number of changes, since the later rebuild starts from the
        // state the controller and the model have by then.
        m_stale = true;
        return;
    }
    m_stale = false;
    m_controller.rebuild();
    // A running playback goes on with the new walk; only when there is none does the timer stop.
    if (!m_controller.walk())
        m_timer->stop();
    showState(true);
}

void SchrittFuerSchritt::showState(bool everything)
{
    // Brings the canvas and the controls in line with the controller after each change. For a mere
    // step everything is false, so the canvas repaints only the cells concerned, and the header
    // and the list stay as they are while there is a walk.
    const FilterWalk* walk = m_controller.walk();
    const int done = m_controller.done();
    const int count = m_controller.count();
    m_canvas->keepBack(m_model.hiddenTask());
    m_canvas->look(walk, done, m_channel, everything);
    m_startPause->setText(running() ? QStringLiteral("Pause") : QStringLiteral("Start"));
    m_startPause->setEnabled(walk != nullptr);
    // The forward buttons are off once the count is reached, the backward ones at 0: with 5 of 25
    // steps done all four are on.
    m_stepButton->setEnabled(done < count);
    m_toEndButton->setEnabled(done < count);
    m_stepBackButton->setEnabled(done > 0);
    m_toStartButton->setEnabled(done > 0);
    m_kopieren->setEnabled(walk != nullptr);
    if (everything || !walk) {
        m_kopf->setText(QString::fromStdString(m_controller.header()));
        // A step of another operation may have chosen it.
        const int chosen = m_verfahren->findData(static_cast<int>(operation()));
        if (m_verfahren->currentIndex() != chosen)
            m_verfahren->setCurrentIndex(chosen);
    }
    m_stand->setText(QString::fromStdString(m_controller.progress()));
    m_text->setPlainText(QString::fromStdString(m_controller.stepText(m_channel)));
}
