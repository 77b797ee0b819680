/*
 * Counts the pixel values of the saved source picture and of the current view, and shows both as
 * curves and as a table of statistics. A model change reaches modelChanged, which takes both
 * pictures, settles which counts can be reused and hands the rest to a job; install then stores
 * the result in m_counts and refreshes table and plot. The plot keeps no data and reads counts and
 * options from its owner while painting. A hidden window counts nothing: it marks itself stale,
 * and showEvent makes up for it.
 */
#include "app/histogramm.h"

#include "app/latestjob.h"
#include "lesson/histogramm.h"
#include "model/model.h"
#include "ops/explain.h"
#include "ops/threshold.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

namespace {

// Indexed by HistogramChannel like the colours below, so the order here must follow that
// enumeration.
const std::array<QString, kHistogramChannels> kCurveNames { QString::fromUtf8(kChannelNames[0]),
    QString::fromUtf8(kChannelNames[1]), QString::fromUtf8(kChannelNames[2]),
    QStringLiteral("Helligkeit") };
const std::array<QColor, kHistogramChannels> kChannelColours { QColor(220, 30, 30),
    QColor(30, 170, 30), QColor(30, 60, 230), QColor(60, 60, 60) };
const QColor kSchwelleColour(230, 110, 0);

QString decimal(double value)
{
    // QString::number writes a point and no thousands separators in any locale, so the replacement
    // meets just the decimal point: 127.5 becomes "127,50".
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// The bars: the view's counts filled, sicherung's as outlines, on a linear or logarithmic scale.
class HistogrammPlot : public QWidget {
public:
    explicit HistogrammPlot(Histogramm& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("Kurven"));
        // With the margins of 16 this is 288 pixels wide, which leaves at least one pixel for each
        // of the 256 bins.
        setMinimumSize(256 + 2 * kMargin, 160);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        painter.setPen(QColor(200, 200, 200));
        painter.drawRect(area);
        const HistogrammCounts& counts = m_owner.counts();
        const bool logarithmic = m_owner.logarithmic();
        // log1p keeps an empty bin at height 0, where a plain logarithm would give minus infinity.
        // Beside a top of 100000, a count of 1 reaches about 6 % of the height (0.69 of 11.5)
        // instead of a thousandth of a percent.
        const auto height = [&](std::uint64_t count) {
            return logarithmic ? std::log1p(double(count)) : double(count);
        };
        // One scale serves all shown channels, before and after, so that their heights can be
        // compared. Hidden channels do not count, so switching one off can make the others grow.
        double top = 0;
        for (int c = 0; c < kHistogramChannels; ++c) {
            if (!m_owner.channelShown(HistogramChannel(c)))
                continue;
            for (int v = 0; v < 256; ++v) {
                top = std::max(top, height(counts.nachher.counts[std::size_t(c)][std::size_t(v)]));
                top = std::max(top, height(counts.vorher.counts[std::size_t(c)][std::size_t(v)]));
            }
        }
        // No channel is shown or nothing has been counted yet: the empty frame stays, and the
        // division by top below is never reached.
        if (top <= 0)
            return;
        const double binWidth = area.width() / 256;
        // Draws each bin as a level step: in an area 512 wide, bin 10 runs from 20 to 22 pixels
        // from the left. A count equal to top touches the upper edge, a count of 0 the lower. The
        // path starts and ends on the base line, so filling it closes it there.
        const auto curve = [&](const HistogramCounts& bins) {
            QPainterPath path(area.bottomLeft());
            for (int v = 0; v < 256; ++v) {
                const double y = area.bottom() - height(bins[std::size_t(v)]) / top * area.height();
                path.lineTo(area.left() + v * binWidth, y);
                path.lineTo(area.left() + (v + 1) * binWidth, y);
            }
            path.lineTo(area.bottomRight());
            return path;
        };
        // Steps of straight lines need no smoothing, which would cost more than the counting.
        for (int c = 0; c < kHistogramChannels; ++c) {
            if (!m_owner.channelShown(HistogramChannel(c)))
                continue;
            QColor fill = kChannelColours[std::size_t(c)];
            // Half transparent, so that channels drawn earlier show through those drawn later.
            fill.setAlpha(90);
            painter.fillPath(curve(counts.nachher.counts[std::size_t(c)]), fill);
        }
        // A second pass, so that no filling covers an outline.
        for (int c = 0; c < kHistogramChannels; ++c) {
            if (!m_owner.channelShown(HistogramChannel(c)))
                continue;
            painter.setPen(QPen(kChannelColours[std::size_t(c)], 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(curve(counts.vorher.counts[std::size_t(c)]));
        }
        if (const std::optional<int> schwelle = counts.schwelle)
            drawSchwelle(painter, area, *schwelle);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), area.bottom() + 2, 40, kMargin), QStringLiteral("0"));
        painter.drawText(QRectF(area.right() - 40, area.bottom() + 2, 40, kMargin), Qt::AlignRight,
            QStringLiteral("255"));
        painter.drawText(QRectF(area.left() + 4, area.top() + 2, area.width() - 8, 16),
            Qt::AlignRight, QStringLiteral("gefüllt: nachher   Linie: vorher"));
    }

private:
    // T between the bins T - 1 and T, where black ends and white begins; its label beside it,
    // on the side with room, below the legend.
    void drawSchwelle(QPainter& painter, const QRectF& area, int schwelle) const
    {
        // In an area 512 wide, T = 128 lies 256 pixels from the left, in the middle. The bar is
        // two pixels wide with x at its centre.
        const double x = area.left() + schwelle * (area.width() / 256);
        painter.fillRect(QRectF(x - 1, area.top(), 2, area.height()), kSchwelleColour);
        const QString text = m_owner.schwelleText();
        const QFontMetrics metrics(painter.font());
        // The legend starts 2 pixels below the upper edge and is 16 high, so a box starting at 22
        // leaves 4 pixels between them.
        QRectF box(0, area.top() + 22, metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        if (x + 4 + box.width() <= area.right())
            box.moveLeft(x + 4);
        else
            box.moveRight(x - 4);
        // The nearly opaque white keeps the label readable over the curves.
        painter.fillRect(box, QColor(255, 255, 255, 220));
        painter.setPen(kSchwelleColour);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    static constexpr int kMargin = 16;
    Histogramm& m_owner;
};

namespace {

constexpr KeyHelp kHistogrammKeys[] = {
    { "Ctrl+C", "Kopieren: die Anzahlen als Text für eine Tabellenkalkulation" },
    { "Esc", "das Histogramm schließen" },
};

} // namespace

namespace {

// Sets the column headings smaller where five equal columns beside the row names would cut them
// in a window `windowWidth` wide, so that each stands whole, and the window keeps its size
// beside the others.
void fitHeadings(QTableWidget& table, int windowWidth)
{
    QHeaderView& headings = *table.horizontalHeader();
    const QStyle& style = *table.style();
    const int margin = style.pixelMetric(QStyle::PM_HeaderMargin, nullptr, &headings);
    // The constructor calls this before any layout has run, so the table's own width is not yet
    // meaningful. What surrounds the columns is added up instead: the window's layout margins, the
    // table's frame and the row names.
    const int outside = style.pixelMetric(QStyle::PM_LayoutLeftMargin)
        + style.pixelMetric(QStyle::PM_LayoutRightMargin) + 2 * table.frameWidth()
        + table.verticalHeader()->sizeHint().width();
    // With 440 for the window, 120 outside and a header margin of 4, five columns get 64 pixels
    // each, and 55 remain for the text.
    const int room = (windowWidth - outside) / table.columnCount() - 2 * margin - 1;
    QFont font = headings.font();
    const auto widest = [&table](const QFont& f) {
        const QFontMetrics metrics(f);
        int wide = 0;
        for (int column = 0; column < table.columnCount(); ++column)
            wide = std::max(
                wide, metrics.horizontalAdvance(table.horizontalHeaderItem(column)->text()));
        return wide;
    };
    constexpr double kSmallest = 6; // points
    // Shrinks in quarter points and stops at 6 points even if a heading is still too wide. A font
    // set in pixels reports a point size of -1, so it is left as it is.
    while (widest(font) > room && font.pointSizeF() > kSmallest)
        font.setPointSizeF(std::max(kSmallest, font.pointSizeF() - 0.25));
    headings.setFont(font);
}

} // namespace

const ToolWindowKeys Histogramm::keys { "Im Histogramm", kHistogrammKeys };

// The order matters: the plot exists before the check boxes connect to it, and the subscription
// comes last, when the widgets its handler leads to are all in place.
Histogramm::Histogramm(Model& model)
    : m_model(model)
    , m_job(new LatestJob(this))
{
    setObjectName(QStringLiteral("Histogramm"));
    setWindowTitle(QStringLiteral("Histogramm"));
    // Small enough that the tool windows fit beside the main window on a 1920 x 1080 screen.
    resize(440, 380);

    m_plot = new HistogrammPlot(*this);
    auto* options = new QHBoxLayout;
    for (int c = 0; c < kHistogramChannels; ++c) {
        auto* box = new QCheckBox(kCurveNames[std::size_t(c)], this);
        box->setChecked(true);
        // The plot asks the boxes while painting, so a repaint is enough and nothing is counted
        // again.
        connect(box, &QCheckBox::toggled, m_plot, qOverload<>(&QWidget::update));
        options->addWidget(box);
        m_channels[std::size_t(c)] = box;
    }
    options->addStretch();
    m_logarithmic = new QCheckBox(QStringLiteral("Logarithmisch"), this);
    m_logarithmic->setObjectName(QStringLiteral("Logarithmisch"));
    connect(m_logarithmic, &QCheckBox::toggled, m_plot, qOverload<>(&QWidget::update));
    options->addWidget(m_logarithmic);

    // Two rows for each channel, before and then after: channel 1 has rows 2 and 3. The row names
    // below and updateStatistics rely on this order.
    m_statistics = new QTableWidget(2 * kHistogramChannels, 5, this);
    m_statistics->setObjectName(QStringLiteral("Kennzahlen"));
    m_statistics->setHorizontalHeaderLabels({ QStringLiteral("Minimum"), QStringLiteral("Maximum"),
        QStringLiteral("Mittelwert"), QStringLiteral("Median"), QStringLiteral("Std.-Abw.") });
    m_statistics->horizontalHeaderItem(4)->setToolTip(
        QStringLiteral("Standardabweichung aller Pixel"));
    QStringList rows;
    for (const QString& name : kCurveNames)
        rows << name + QStringLiteral(" vorher") << name + QStringLiteral(" nachher");
    m_statistics->setVerticalHeaderLabels(rows);
    m_statistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_statistics->setSelectionMode(QAbstractItemView::NoSelection);
    // Ctrl+C copies the counts, not a cell of the table.
    m_statistics->setFocusPolicy(Qt::NoFocus);
    m_statistics->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_statistics->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_statistics->verticalHeader()->setDefaultSectionSize(m_statistics->fontMetrics().height() + 6);
    m_statistics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell gets its item here, since updateStatistics writes into the items without testing
    // for null.
    for (int row = 0; row < m_statistics->rowCount(); ++row) {
        for (int column = 0; column < m_statistics->columnCount(); ++column) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_statistics->setItem(row, column, item);
        }
    }
    // Runs after resize, whose width it uses, and before the height is fixed, since the heading's
    // height depends on the font chosen here.
    fitHeadings(*m_statistics, width());
    // Exactly its rows: the plot takes what room the window has beyond them.
    m_statistics->setFixedHeight(m_statistics->horizontalHeader()->sizeHint().height()
        + m_statistics->rowCount() * m_statistics->verticalHeader()->defaultSectionSize()
        + 2 * m_statistics->frameWidth());

    m_kopieren = new QPushButton(QStringLiteral("Kopieren"), this);
    m_kopieren->setObjectName(QStringLiteral("Kopieren"));
    m_kopieren->setToolTip(QStringLiteral(
        "Die Anzahlen des Bildes als Text für eine Tabellenkalkulation kopieren (Strg+C)"));
    connect(m_kopieren, &QPushButton::clicked, this, [this] { copy(); });
    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
    copyKey->setShortcutContext(Qt::WindowShortcut);
    connect(copyKey, &QAction::triggered, this, [this] { copy(); });
    // The shortcut works only once the action belongs to a widget; with the window as its context
    // it then answers whichever child has the focus.
    addAction(copyKey);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_kopieren);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_plot, 1);
    layout->addLayout(options);
    layout->addWidget(m_statistics);
    layout->addLayout(buttons);

    // Changes that touch neither the view's pixels nor the source leave the counts valid and are
    // passed over.
    m_modelListener = m_model.subscribe([this](const Changes& changes) {
        if (changes.pixels || changes.source)
            modelChanged();
    });
}

Histogramm::~Histogramm() = default;

QString Histogramm::schwelleText() const
{
    return m_counts.schwelle ? QStringLiteral("T = %1").arg(*m_counts.schwelle) : QString();
}

// False while a change waits for the window to be shown and while a job is still counting;
// m_counts may then belong to earlier pictures.
bool Histogramm::upToDate() const { return !m_stale && !m_job->busy(); }

bool Histogramm::channelShown(HistogramChannel channel) const
{
    return m_channels[std::size_t(channel)]->isChecked();
}

void Histogramm::setChannelShown(HistogramChannel channel, bool shown)
{
    // Goes through the check box, so its toggled signal repaints the plot, and setting the state
    // it already has does nothing.
    m_channels[std::size_t(channel)]->setChecked(shown);
}

bool Histogramm::logarithmic() const { return m_logarithmic->isChecked(); }

void Histogramm::setLogarithmic(bool on) { m_logarithmic->setChecked(on); }

namespace {

// Counts that belong to `picture`: those kept with a picture that shares its pixels.
const Histogram* countsOf(const TBitmap* picture, const HistogrammCounts& counts)
{
    if (!picture)
        return nullptr;
    // Compares the shared pixel storage rather than the pixels, so the test costs next to nothing;
    // an equal picture stored separately does not match and is simply counted again. The size has
    // to agree as well.
    const auto same = [&](const TBitmap& counted) {
        return picture->sharesPixelsWith(counted) && picture->width() == counted.width()
            && picture->height() == counted.height();
    };
    // The result points into counts and holds only until these are replaced, so the caller copies
    // what it keeps.
    if (same(counts.nachherPicture))
        return &counts.nachher;
    if (same(counts.vorherPicture))
        return &counts.vorher;
    return nullptr;
}

} // namespace

void Histogramm::modelChanged()
{
    // A running job would deliver counts of pictures now outdated, so it is cancelled; the stale
    // mark makes showEvent start afresh.
    if (!isVisible()) {
        m_job->cancel();
        m_stale = true;
        return;
    }
    HistogrammCounts next;
    next.vorherPicture = m_model.sicherung();
    next.nachherPicture = m_model.view();
    // sicherung changes only with a new picture; its counts are kept till then.
    const bool countVorher = !next.vorherPicture.sharesPixelsWith(m_counts.vorherPicture)
        || next.vorherPicture.width() != m_counts.vorherPicture.width()
        || next.vorherPicture.height() != m_counts.vorherPicture.height() || m_stale;
    // The comparison is with the counts last installed, not with a job still under way. If a new
    // source picture is followed by a second change before its count arrives, m_counts still holds
    // the old picture, and the new one is counted again here.
    if (!countVorher)
        next.vorher = m_counts.vorher;
    // Where the view came from a picture counted already by an operation that moves pixels or
    // maps channels, its counts follow from those (histogramAfter) and need no full count.
    std::optional<std::pair<const Operation*, Histogram>> from;
    const Operation* operation = m_model.making().operation;
    if (operation
        && (operation->kind == OperationKind::Pixels || operation->kind == OperationKind::Turn)) {
        // When changes come faster than counts, m_counts may not hold the picture the view was
        // made from; countsOf then gives null and the view is counted in full. The histogram is
        // copied, as m_counts can be replaced later, but the operation is kept by pointer and has
        // to outlive the job.
        if (const Histogram* counted = countsOf(m_model.madeFrom(), m_counts))
            from.emplace(operation, *counted);
    }
    // After a threshold, its T: the one given, or Otsu's, found again on the picture it read.
    std::optional<int> schwelle;
    std::optional<TBitmap> otsuRead;
    const Making& making = m_model.making();
    // Compared by address, so just the first threshold operation counts. An integer as its first
    // value is T itself: 128 gives the label "T = 128". With another kind of value T has to be
    // found on the picture read, and without that picture no T is shown.
    if (making.operation == &thresholdOperations().front() && !making.values.empty()) {
        if (const auto* given = std::get_if<std::int64_t>(&making.values.front()))
            schwelle = static_cast<int>(*given);
        else if (const TBitmap* read = m_model.madeFrom())
            otsuRead = *read;
    }
    // Cleared before the job starts; until it ends, upToDate stays false through busy().
    m_stale = false;
    // The work captures its pictures and values and not this, so it depends on neither the window
    // nor the model while it runs. What needs a pass over a picture happens here, Otsu's threshold
    // included.
    m_job->start(
        [next = std::move(next), countVorher, from = std::move(from), schwelle,
            otsuRead = std::move(otsuRead)]() mutable {
            next.schwelle = otsuRead ? std::optional(otsuSchwelle(*otsuRead)) : schwelle;
            // histogramAfter may give no result even for a suitable operation; the full count then
            // takes its place.
            std::optional<Histogram> derived;
            if (from)
                derived = histogramAfter(*from->first, from->second, next.nachherPicture);
            next.nachher = derived ? std::move(*derived) : histogram(next.nachherPicture);
            if (countVorher)
                next.vorher = histogram(next.vorherPicture);
            return next;
        },
        [this](HistogrammCounts counts) { install(std::move(counts)); });
}

void Histogramm::install(HistogrammCounts counts)
{
    // Pictures, counts and T are replaced together, so that countsOf and the plot never meet
    // counts from one change beside a picture from another.
    m_counts = std::move(counts);
    updateStatistics();
    m_plot->update();
}

// Fills the rows of all channels, whatever the check boxes say; those govern the plot alone.
void Histogramm::updateStatistics()
{
    for (int c = 0; c < kHistogramChannels; ++c) {
        const Histogram* sides[] = { &m_counts.vorher, &m_counts.nachher };
        for (int side = 0; side < 2; ++side) {
            const ChannelStatistics s = channelStatistics(sides[side]->counts[std::size_t(c)]);
            // Without pixels the figures mean nothing, so the row shows dashes instead of zeros.
            const bool none = sides[side]->pixels == 0;
            const QString values[] = { QString::number(s.minimum), QString::number(s.maximum),
                decimal(s.mean), QString::number(s.median), decimal(s.standardDeviation) };
            for (int column = 0; column < 5; ++column)
                m_statistics->item(2 * c + side, column)
                    ->setText(none ? QStringLiteral("–") : values[column]);
        }
    }
}

QString Histogramm::countsText() const
{
    // Takes the view's counts as last installed, without the source picture's and whatever
    // channels or scale the plot shows.
    return QString::fromStdString(histogramCsv(m_counts.nachher));
}

void Histogramm::copy() { QApplication::clipboard()->setText(countsText()); }

void Histogramm::showEvent(QShowEvent* event)
{
    // The widget already counts as visible when Qt delivers this event, so modelChanged goes past
    // its test and counts. Without the stale mark the counts still fit, and showing the window
    // again costs nothing.
    QWidget::showEvent(event);
    if (m_stale)
        modelChanged();
}
