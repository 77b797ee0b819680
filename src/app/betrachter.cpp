/*
 * Paints the model's current picture on a canvas, on request split by a draggable divider against
 * an earlier or a kept picture, with zoom, pan and a status line. Zoom and pan input goes through
 * synced(), which brings the viewport's sizes up to date, and ends in viewportMoved(), which
 * refreshes buttons, status and canvas. A change in the model builds a new set of pictures, which
 * install() swaps in. Below 1:1 the canvas paints from cached reduced pixels, which a background
 * job prepares while the window is visible; from 1:1 on it samples the pictures directly.
 */
#include "app/betrachter.h"

#include "app/latestjob.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "ops/colour.h"
#include "ops/measure.h"
#include "ops/rows.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kGridZoom = 8; // from here a thin line parts the pixels
constexpr double kValuesZoom = 48; // from here each pixel carries its R, G and B
const QColor kBackground(88, 88, 88);

} // namespace

// The cached pixels serve for one reduced size only, but for any part inside their region: a
// region from column 0 to 500 covers 100 to 400, not 100 to 501. A part without pixels covers
// nothing, so a fresh one gets made. Which picture the pixels came from is not compared, so
// whoever exchanges a picture must also clear or replace its reduced part.
bool ReducedPart::covers(int fullWidth, int fullHeight, const TRect& part) const
{
    return width == fullWidth && height == fullHeight && !pixels.empty() && region.left <= part.left
        && region.top <= part.top && region.right >= part.right && region.bottom >= part.bottom;
}

namespace {

// Makes sure `part` holds the reduced pixels that the screen shows at this zoom and origin.
void prepareReduced(const TBitmap& picture, ReducedPart& part, const Viewport& viewport)
{
    const double zoom = viewport.zoom();
    // From 1:1 on render() samples the picture itself, so there is nothing to reduce.
    if (picture.empty() || zoom >= 1)
        return;
    const int w = reducedExtent(picture.width(), zoom);
    const int h = reducedExtent(picture.height(), zoom);
    const TRect need = viewport.reducedPart({ picture.width(), picture.height() }, false);
    if (isEmpty(need) || part.covers(w, h, need))
        return;
    // The cache is tested against the part for `false` but filled with the one for `true`, so that
    // a short pan still finds its pixels and need not reduce again.
    const TRect wider = viewport.reducedPart({ picture.width(), picture.height() }, true);
    part = { w, h, wider, reduce(picture, w, h, wider) };
}

} // namespace

// The picture area: paints the pictures, and turns the mouse into zoom, pan and the divider.
class Betrachter::Canvas : public QWidget {
public:
    explicit Canvas(Betrachter& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("Bild"));
        // Without tracking, moves would arrive only while a button is held, and the status line
        // and the divider's cursor would not follow the free mouse.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer clears the background before a paint, so paintEvent() must cover the whole
        // widget; the frame of the widget's size does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // With no pointer the status line has no pixel to report and nothing to keep back.
    void leaveEvent(QEvent*) override { m_owner.pointerAt(std::nullopt); }
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Chosen when the left button goes down and kept until it is released, so that a pan crossing
    // the divider does not start to drag it.
    enum class Drag { None, Pan, Divider };

    // In these four methods `left` and `right` bound the canvas columns of one side, `right`
    // itself excluded.
    void render(const TBitmap& picture, ReducedPart& reduced, int left, int right);
    void renderReduced(const ReducedPart& part, const TRect& show, int ox, int oy);
    void drawGrid(QPainter& painter, const TBitmap& picture, int left, int right);
    void drawValues(QPainter& painter, const TBitmap& picture, int left, int right);
    bool nearDivider(int x) const { return m_owner.m_viewport.nearDivider(x); }

    Betrachter& m_owner;
    QImage m_frame; // reused from paint to paint: fresh pages cost more than the painting
    Drag m_drag = Drag::None;
    // Kept in fractions of a pixel, so that a slow pan does not lose its small steps to rounding.
    QPointF m_last;
    QPoint m_pressedAt; // a release near it is a click, not a drag
};

void Betrachter::Canvas::resizeEvent(QResizeEvent*) { m_owner.areaResized(); }

void Betrachter::Canvas::paintEvent(QPaintEvent*)
{
    if (m_frame.size() != size())
        m_frame = QImage(size(), QImage::Format_RGB32);
    // The frame still holds the last paint, which would otherwise show wherever no picture lies
    // now.
    m_frame.fill(kBackground);
    Pictures& pictures = m_owner.pictures();
    const SplitPair pair = m_owner.splitPair();
    const TBitmap& left = pictures.left(pair);
    // Without a split the view starts at column 0 and takes the full width. The clamp keeps the
    // divider on the canvas: at 300 on a canvas 200 wide, `split` is 200, the left picture fills
    // everything and the right side's range is empty.
    const int split = m_owner.split() ? std::clamp(m_owner.divider(), 0, width()) : 0;
    if (split > 0)
        render(left, pictures.reducedLeft(pair), 0, split);
    render(pictures.nachher, pictures.reduced.nachher, split, width());

    QPainter painter(this);
    // Under an enlarged display size the frame's pixels stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, m_frame);
    // Grid and values are drawn by the painter on top of the finished frame, the values last so
    // that no line crosses them.
    if (m_owner.zoom() >= kGridZoom) {
        if (split > 0)
            drawGrid(painter, left, 0, split);
        drawGrid(painter, pictures.nachher, split, width());
    }
    if (m_owner.zoom() >= kValuesZoom) {
        if (split > 0)
            drawValues(painter, left, 0, split);
        drawValues(painter, pictures.nachher, split, width());
    }
    if (m_owner.split()) {
        // A white line with a black one on either side stands out on bright and dark pictures
        // alike.
        painter.fillRect(split - 1, 0, 3, height(), Qt::black);
        painter.fillRect(split, 0, 1, height(), Qt::white);
        const QFontMetrics metrics(painter.font());
        // Places a name beside the divider at `x`: with AlignRight the box ends left of it,
        // otherwise it begins right of it. The text rectangle is widened by 4 pixels sideways and
        // 2 up and down to give the dark backing a margin.
        const auto label = [&](const QString& text, int x, Qt::Alignment side) {
            QRect box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
            box.moveTop(4);
            if (side == Qt::AlignRight)
                box.moveRight(x - 6);
            else
                box.moveLeft(x + 6);
            painter.fillRect(box, QColor(0, 0, 0, 150));
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, text);
        };
        label(QString::fromUtf8(leftName(pair)), split, Qt::AlignRight);
        label(QString::fromUtf8(rightName(pair)), split, Qt::AlignLeft);
    }
}

// Fills the frame's columns from `left` up to `right` with one picture. Below zoom 1 it copies
// reduced pixels and may first have to make them, which is why `reduced` is not const; from 1 on
// it repeats or samples the picture's own pixels. Places outside the picture keep the background.
void Betrachter::Canvas::render(const TBitmap& picture, ReducedPart& reduced, int left, int right)
{
    if (picture.empty() || right <= left)
        return;
    const Viewport& viewport = m_owner.viewport();
    const double zoom = viewport.zoom();
    const QPointF origin = m_owner.origin();
    if (zoom < 1) {
        prepareReduced(picture, reduced, viewport);
        // Rounded to whole pixels, so that one reduced pixel lands on exactly one screen pixel.
        const int ox = int(std::lround(origin.x()));
        const int oy = int(std::lround(origin.y()));
        // The canvas side is moved into reduced coordinates and cut to the visible part of the
        // picture. With ox = 20, the canvas columns 0 to 200 are the reduced columns -20 to 180,
        // and the intersection removes those before the picture. Without it renderReduced() would
        // write past this side of the frame.
        const TRect show
            = intersect(viewport.reducedPart({ picture.width(), picture.height() }, false),
                { left - ox, -oy, right - ox, height() - oy });
        // renderReduced() checks no bounds, so the part must be known to hold these pixels at the
        // present size.
        if (!isEmpty(show)
            && reduced.covers(
                reducedExtent(picture.width(), zoom), reducedExtent(picture.height(), zoom), show))
            renderReduced(reduced, show, ox, oy);
        return;
    }
    // Each picture pixel a sharp square: the picture column of every screen column, once.
    const RowReader rows(picture);
    const int bpp = rows.bytesPerPixel();
    std::vector<int> offsets;
    int first = -1;
    // The mapping from screen to picture columns is the same in each row, so it is worked out
    // once, as byte offsets. Columns beside the picture are skipped; those inside follow one
    // another without a gap, so `first` and the list suffice to write a row. At zoom 2, with the
    // picture starting at column 0 and 3 bytes per pixel, the offsets run 0, 0, 3, 3, 6, 6.
    for (int sx = left; sx < right; ++sx) {
        const int px = pictureIndex(sx, origin.x(), zoom, picture.width());
        if (px < 0 || px >= picture.width())
            continue;
        if (first < 0)
            first = sx;
        offsets.push_back(px * bpp);
    }
    if (offsets.empty())
        return;
    for (int sy = 0; sy < height(); ++sy) {
        const int py = pictureIndex(sy, origin.y(), zoom, picture.height());
        if (py < 0 || py >= picture.height())
            continue;
        const std::uint8_t* row = rows.row(py);
        auto* out = reinterpret_cast<QRgb*>(m_frame.scanLine(sy)) + first;
        for (const int offset : offsets) {
            // The bytes lie in the order blue, green, red, while QRgb wants alpha, red, green,
            // blue from the top: the bytes 10, 20, 30 become 0xff1e140a.
            const std::uint8_t* p = row + offset;
            *out++ = 0xff000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
        }
    }
}

// Copies `show`, given in reduced coordinates, to the frame at the offset `ox`, `oy`. The caller
// guarantees that it lies inside the part's region and, once moved, inside the frame.
void Betrachter::Canvas::renderReduced(const ReducedPart& part, const TRect& show, int ox, int oy)
{
    const int bpp = part.pixels.bytesPerPixel();
    for (int y = show.top; y < show.bottom; ++y) {
        // The part's pixels begin at its region's corner, not at the picture's: with region.left =
        // 100, show.left = 130 and 4 bytes per pixel, reading starts 120 bytes into the row.
        const std::uint8_t* p = part.pixels.constScanLine(y - part.region.top)
            + std::size_t(show.left - part.region.left) * std::size_t(bpp);
        auto* out = reinterpret_cast<QRgb*>(m_frame.scanLine(y + oy)) + (show.left + ox);
        for (int x = show.left; x < show.right; ++x, p += bpp)
            *out++ = 0xff000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
    }
}

void Betrachter::Canvas::drawGrid(QPainter& painter, const TBitmap& picture, int left, int right)
{
    if (picture.empty())
        return;
    const double zoom = m_owner.zoom();
    const QPointF origin = m_owner.origin();
    // The lines are limited to where the picture and this side of the canvas overlap, so none run
    // out over the background or across the divider.
    const int top = std::max(0, screenStart(0, origin.y(), zoom));
    const int bottom = std::min(height(), screenStart(picture.height(), origin.y(), zoom));
    const int l = std::max(left, screenStart(0, origin.x(), zoom));
    const int r = std::min(right, screenStart(picture.width(), origin.x(), zoom));
    if (l >= r || top >= bottom)
        return;
    const QColor line(128, 128, 128, 150);
    // Starts at the picture pixel under the first column and ends at the first line beyond `r`.
    // That first pixel may begin left of `l`, hence the second test. At zoom 8 with the picture at
    // column 0 and r = 20, lines stand at 0, 8 and 16, and 24 ends the loop.
    for (int k = std::max(0, pictureIndex(l, origin.x(), zoom, picture.width()));; ++k) {
        const int x = screenStart(k, origin.x(), zoom);
        if (x > r)
            break;
        if (x >= l && x < r)
            painter.fillRect(x, top, 1, bottom - top, line);
    }
    for (int k = std::max(0, pictureIndex(top, origin.y(), zoom, picture.height()));; ++k) {
        const int y = screenStart(k, origin.y(), zoom);
        if (y > bottom)
            break;
        if (y >= top && y < bottom)
            painter.fillRect(l, y, r - l, 1, line);
    }
}

void Betrachter::Canvas::drawValues(QPainter& painter, const TBitmap& picture, int left, int right)
{
    if (picture.empty())
        return;
    const double zoom = m_owner.zoom();
    const QPointF origin = m_owner.origin();
    QFont font = painter.font();
    // A fifth of the pixel's size leaves room for three lines: zoom 48 gives 9, zoom 60 gives 12,
    // and zoom 100 is held at 16.
    font.setPixelSize(std::clamp(int(zoom / 5), 9, 16));
    painter.setFont(font);
    painter.save();
    // A pixel cut by the divider would otherwise write its numbers into the other picture.
    painter.setClipRect(QRect(left, 0, right - left, height()));
    const RowReader rows(picture);
    const int bpp = rows.bytesPerPixel();
    // The values at a practice task's pixel stay hidden until its solution.
    const std::optional<HiddenTask>& hidden = m_owner.m_model.hiddenTask();
    // The first and last picture pixel on this side, held within the picture. If the picture lies
    // wholly off it, the last comes before the first and the loop draws nothing.
    const int x0 = std::max(0, pictureIndex(left, origin.x(), zoom, picture.width()));
    const int x1
        = std::min(picture.width() - 1, pictureIndex(right - 1, origin.x(), zoom, picture.width()));
    const int y0 = std::max(0, pictureIndex(0, origin.y(), zoom, picture.height()));
    const int y1 = std::min(
        picture.height() - 1, pictureIndex(height() - 1, origin.y(), zoom, picture.height()));
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = rows.row(y);
        const int top = screenStart(y, origin.y(), zoom);
        const int bottom = screenStart(y + 1, origin.y(), zoom);
        for (int x = x0; x <= x1; ++x) {
            const std::uint8_t* p = row + x * bpp;
            // The weighted sum is divided by 256 through the shift; from 128 on the pixel counts
            // as bright and gets black numbers.
            const int brightness = (kGrayRed * p[2] + kGrayGreen * p[1] + kGrayBlue * p[0]) >> 8;
            painter.setPen(brightness >= 128 ? Qt::black : Qt::white);
            // The width is the distance to the next pixel's start rather than a rounded zoom, so
            // that neighbouring cells meet exactly at a fractional zoom too.
            const QRect cell(screenStart(x, origin.x(), zoom), top,
                screenStart(x + 1, origin.x(), zoom) - screenStart(x, origin.x(), zoom),
                bottom - top);
            QStringList values { QString::number(p[2]), QString::number(p[1]),
                QString::number(p[0]) };
            // Without a channel in the task all three values turn into question marks; otherwise
            // the channel's number is the index into `values`, so 1 hides the second line.
            if (m_owner.keptBack(picture, x, y)) {
                for (int c = 0; c < 3; ++c) {
                    if (!hidden->channel || static_cast<int>(*hidden->channel) == c)
                        values[c] = QStringLiteral("?");
                }
            }
            painter.drawText(cell, Qt::AlignCenter, values.join(QLatin1Char('\n')));
        }
    }
    painter.restore();
}

void Betrachter::Canvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Near the divider the press takes hold of it instead of the picture, and its release then
    // reports no clicked pixel.
    m_drag = nearDivider(event->position().toPoint().x()) ? Drag::Divider : Drag::Pan;
    m_last = event->position();
    m_pressedAt = event->position().toPoint();
    if (m_drag == Drag::Pan)
        setCursor(Qt::ClosedHandCursor);
}

void Betrachter::Canvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Pan) {
        m_owner.panBy(event->position() - m_last);
        // The next move pans by the distance from here; without this the whole way since the press
        // would be added again each time.
        m_last = event->position();
    } else if (m_drag == Drag::Divider) {
        m_owner.setDivider(at.x());
    } else {
        setCursor(nearDivider(at.x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    // Comes after the pan, so that the status line names the pixel now under the mouse.
    m_owner.pointerAt(at);
}

void Betrachter::Canvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The picture already pans during small moves, so a click is told apart by the distance
    // between press and release. With Qt's usual drag distance of 10, a press at (50, 50) and a
    // release at (53, 52) make 5 and count as a click. Beside the picture nothing is reported.
    if (m_drag == Drag::Pan
        && (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        if (const std::optional<QPoint> pixel = m_owner.pixelAt(at))
            emit m_owner.pixelClicked(*pixel);
    }
    m_drag = Drag::None;
    setCursor(nearDivider(event->position().toPoint().x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void Betrachter::Canvas::wheelEvent(QWheelEvent* event)
{
    // Qt gives 120 units for one notch of a common wheel; finer wheels and touchpads send less, so
    // 30 becomes a quarter of a notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    m_owner.wheel(notches, event->position().toPoint());
    // The zoom can put another pixel under the resting mouse.
    m_owner.pointerAt(event->position().toPoint());
    event->accept();
}

namespace {

// These are texts only: keyPressEvent() does not read them, so a key changed there must be changed
// here as well.
constexpr KeyHelp kKeys[] = {
    { "Mausrad", "vergrößern und verkleinern um den Punkt unter dem Mauszeiger" },
    { "+, −", "eine Stufe vergrößern, verkleinern" },
    { "0", "das ganze Bild einpassen" },
    { "1", "1:1, ein Bildpixel je Bildschirmpixel" },
    { "Ziehen, Pfeiltasten", "das Bild verschieben" },
    { "V",
        "Vorher/Nachher: links „vorher“, rechts „nachher“, der Trenner lässt sich ziehen; "
        "mit einem gemerkten Bild ein zweites V: links „gemerkt“, rechts die Ansicht; "
        "dann ohne Teilung" },
    { "M", "Merken: die Ansicht als drittes Bild behalten, bis ein anderes Bild geladen wird" },
    { "Esc", "den Betrachter schließen" },
};

} // namespace

const ToolWindowKeys Betrachter::keys { "Im Betrachter", kKeys };

Betrachter::Betrachter(Model& model)
    : m_model(model)
    , m_job(new LatestJob(this))
{
    setObjectName(QStringLiteral("Betrachter"));
    setWindowTitle(QStringLiteral("Betrachter"));
    // Small enough that the tool windows fit beside the main window on a 1920 x 1080 screen.
    resize(440, 600);

    // Two rows, so that every button stands whole at the window's width: zooming, then comparing.
    m_tools = new QToolBar(this);
    auto* compare = new QToolBar(this);
    compare->setObjectName(QStringLiteral("Vergleichen"));
    QToolBar* row = m_tools;
    const auto tool = [&row](const QString& name, const QString& text, const QString& key) {
        QAction* action = row->addAction(text);
        action->setObjectName(name);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(text, key));
        return action;
    };
    m_fit = tool(QStringLiteral("Einpassen"), QStringLiteral("Einpassen"), QStringLiteral("0"));
    m_actual = tool(QStringLiteral("Originalgroesse"), QStringLiteral("1:1"), QStringLiteral("1"));
    m_zoomOut
        = tool(QStringLiteral("Verkleinern"), QStringLiteral("Verkleinern"), QStringLiteral("−"));
    m_zoomIn
        = tool(QStringLiteral("Vergroessern"), QStringLiteral("Vergrößern"), QStringLiteral("+"));
    // `tool` refers to this variable, not to the toolbar it held at first, so the actions that
    // follow go into the second row.
    row = compare;
    m_vorherNachher = tool(
        QStringLiteral("VorherNachher"), QStringLiteral("Vorher/Nachher"), QStringLiteral("V"));
    m_vorherNachher->setCheckable(true);
    m_gemerktAnsicht = tool(
        QStringLiteral("GemerktAnsicht"), QStringLiteral("Gemerkt/Ansicht"), QStringLiteral("V"));
    m_gemerktAnsicht->setCheckable(true);
    m_merken = tool(QStringLiteral("Merken"), QStringLiteral("Merken"), QStringLiteral("M"));
    m_merken->setToolTip(
        QStringLiteral("Die Ansicht merken, um ein späteres Ergebnis neben ihr zu zeigen (M)"));
    connect(m_fit, &QAction::triggered, this, [this] { fit(); });
    connect(m_actual, &QAction::triggered, this, [this] { showActualSize(); });
    connect(m_zoomIn, &QAction::triggered, this, [this] { zoomIn(); });
    connect(m_zoomOut, &QAction::triggered, this, [this] { zoomOut(); });
    // `triggered` comes from the user's click and not from setChecked(), so updateActions() can
    // set the check marks without calling back into here.
    connect(m_vorherNachher, &QAction::triggered, this, [this](bool on) { setSplit(on); });
    connect(m_gemerktAnsicht, &QAction::triggered, this, [this](bool on) {
        showSplit(on ? std::optional(SplitPair::GemerktAnsicht) : std::nullopt);
    });
    connect(m_merken, &QAction::triggered, this, [this] { merken(); });

    m_canvas = new Canvas(*this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setContentsMargins(6, 2, 6, 2);
    // Two lines, the place and the values, so that a large picture's coordinates and values
    // stand whole at the window's size; the height stays, whether the pointer is over it or not.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumHeight(2 * m_status->fontMetrics().lineSpacing() + 4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools);
    layout->addWidget(compare);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_status);

    m_modelListener = m_model.subscribe([this](const Changes& changes) {
        // Must come before modelChanged(), which chooses the left picture by the current pair: the
        // kept picture belongs to the one loaded before.
        if (changes.picture)
            forgetGemerkt();
        if (changes.pixels || changes.source)
            modelChanged();
        // What a task keeps back follows the picture it reads ("Autozurücksetzen").
        if (changes.hidden || (changes.settings && m_model.hiddenTask())) {
            m_canvas->update();
            updateStatus();
        }
    });
    m_pictures.vorher = m_model.sicherung();
    m_pictures.nachher = m_model.view();
    updateActions();
    updateStatus();
}

Betrachter::~Betrachter() = default;

QWidget* Betrachter::canvas() const { return m_canvas; }

// While a job runs, the window still shows the state before the last change.
bool Betrachter::upToDate() const { return !m_job->busy(); }

QString Betrachter::statusText() const { return m_status->text(); }

// The viewport holds copies of the sizes, so this must run before it is changed or used for
// painting. Which picture counts as the left one depends on m_pair, which therefore has to be set
// first. Where the sizes themselves may have changed, the callers add adjust().
Viewport& Betrachter::synced()
{
    m_viewport.setArea({ m_canvas->width(), m_canvas->height() });
    const TBitmap& left = m_pictures.left(m_pair);
    m_viewport.setPictures({ m_pictures.nachher.width(), m_pictures.nachher.height() },
        { left.width(), left.height() });
    return m_viewport;
}

const Viewport& Betrachter::viewport() { return synced(); }

void Betrachter::viewportMoved()
{
    updateActions();
    updateStatus();
    m_canvas->update();
}

void Betrachter::fit()
{
    synced().fit();
    viewportMoved();
}

void Betrachter::showActualSize()
{
    synced().showActualSize();
    viewportMoved();
}

void Betrachter::zoomIn()
{
    synced().zoomIn();
    viewportMoved();
}

void Betrachter::zoomOut()
{
    synced().zoomOut();
    viewportMoved();
}

void Betrachter::zoomAbout(double zoom, QPointF anchor)
{
    synced().zoomAbout(zoom, { anchor.x(), anchor.y() });
    viewportMoved();
}

void Betrachter::wheel(double notches, QPoint at)
{
    synced().wheel(notches, at.x(), at.y());
    viewportMoved();
}

void Betrachter::panBy(QPointF delta)
{
    synced().panBy({ delta.x(), delta.y() });
    viewportMoved();
}

void Betrachter::areaResized()
{
    // The new area may leave zoom and origin out of place, so they are adjusted before the
    // repaint.
    synced().adjust();
    viewportMoved();
}

void Betrachter::setSplit(bool on)
{
    showSplit(on ? std::optional(SplitPair::VorherNachher) : std::nullopt);
}

// Shows the given pair, or no split for nullopt. Asking for the kept picture when there is none
// also ends without a split. Without a split the pair falls back to VorherNachher.
void Betrachter::showSplit(std::optional<SplitPair> pair)
{
    if (pair == SplitPair::GemerktAnsicht && !hasGemerkt())
        pair.reset();
    const SplitPair next = pair.value_or(SplitPair::VorherNachher);
    const bool otherPair = next != m_pair;
    // Set before synced(), which passes the size of this pair's left picture to the viewport.
    m_pair = next;
    // From one pair to the other the divider stays where it was dragged to.
    if (!synced().setSplit(pair.has_value()) && otherPair)
        m_viewport.adjust();
    viewportMoved();
}

void Betrachter::merken()
{
    m_pictures.gemerkt = m_model.view();
    // covers() compares sizes and not pictures, so a newly kept picture of the same size would
    // otherwise be painted with the old one's reduced pixels.
    m_pictures.reduced.gemerkt = {};
    synced().adjust();
    viewportMoved();
}

void Betrachter::forgetGemerkt()
{
    m_pictures.gemerkt = TBitmap();
    m_pictures.reduced.gemerkt = {};
    // showSplit() sets this pair only together with a split, so the window stays split and changes
    // to the earlier picture. That path refreshes the buttons itself; the other has to do it here.
    if (m_pair == SplitPair::GemerktAnsicht)
        showSplit(SplitPair::VorherNachher);
    else
        updateActions();
}

void Betrachter::setDivider(int x)
{
    synced().setDivider(x);
    m_canvas->update();
}

std::optional<QPoint> Betrachter::pixelAt(QPoint canvasPoint) const
{
    // The pictures' sizes as synced last: the canvas shows none other.
    const std::optional<TPoint> pixel = m_viewport.pixelAt(canvasPoint.x(), canvasPoint.y(),
        { m_pictures.nachher.width(), m_pictures.nachher.height() });
    if (!pixel)
        return std::nullopt;
    return QPoint(pixel->x, pixel->y);
}

void Betrachter::pointerAt(std::optional<QPoint> canvasPoint)
{
    // Kept as a place on the canvas, not as a picture pixel, so that after a zoom or pan with a
    // resting mouse updateStatus() finds the pixel that is there now.
    m_pointer = canvasPoint;
    updateStatus();
}

// The view is recognised by its address and is kept back even if it shares its pixels with what
// the next operation reads. Callers must therefore pass the picture held in m_pictures and not a
// copy. Another picture stays readable only if it shares its pixels with that input.
bool Betrachter::keptBack(const TBitmap& picture, int x, int y) const
{
    // Every picture shown but the one the task reads may hold its result: the view, one kept by
    // "Merken", sicherung when the next press reads the view.
    return verborgenAn(m_model, x, y)
        && (&picture == &m_pictures.nachher
            || !picture.sharesPixelsWith(m_model.nextOperationReads()));
}

void Betrachter::updateActions()
{
    m_zoomIn->setEnabled(m_viewport.canZoomIn());
    m_zoomOut->setEnabled(m_viewport.canZoomOut());
    m_gemerktAnsicht->setEnabled(hasGemerkt());
    // A click toggles a checkable action by itself, even if the split then turns out otherwise.
    // Setting both marks from the actual state corrects this and keeps them from being checked
    // together.
    m_vorherNachher->setChecked(m_viewport.split() && m_pair == SplitPair::VorherNachher);
    m_gemerktAnsicht->setChecked(m_viewport.split() && m_pair == SplitPair::GemerktAnsicht);
}

void Betrachter::updateStatus()
{
    std::optional<TPoint> pointer;
    if (m_pointer)
        pointer = TPoint { m_pointer->x(), m_pointer->y() };
    // At a practice task's pixel the values that could be its result are kept back.
    const TBitmap& left = m_pictures.left(m_pair);
    const TBitmap& right = m_pictures.nachher;
    // Looks up the pixel with the given picture's own size, since the two sides may differ; with
    // no pointer or no pixel there, nothing is kept back.
    auto keptAt = [this, &pointer](const TBitmap& picture) {
        const std::optional<TPoint> at = pointer
            ? m_viewport.pixelAt(pointer->x, pointer->y, { picture.width(), picture.height() })
            : std::nullopt;
        return at && keptBack(picture, at->x, at->y);
    };
    const std::string status
        = statusLine(m_viewport, left, right, pointer, m_pair, { keptAt(left), keptAt(right) });
    m_status->setText(QString::fromStdString(status));
}

void Betrachter::modelChanged()
{
    Pictures next;
    next.vorher = m_model.sicherung();
    next.nachher = m_model.view();
    // Reduced pixels stay valid as long as the picture is the same, which saves reducing it again
    // when only the view changed.
    if (next.vorher.sharesPixelsWith(m_pictures.vorher))
        next.reduced.vorher = m_pictures.reduced.vorher;
    if (!isVisible()) {
        // A job still running would otherwise deliver its older pictures after these.
        m_job->cancel();
        install(std::move(next));
        return;
    }
    // What the next paint needs below 1:1 is made off the GUI thread; till then the window
    // shows the state before.
    Viewport shown = synced();
    // `next` carries no kept picture yet, so that one comes from the present set.
    const TBitmap& left = m_pair == SplitPair::GemerktAnsicht ? m_pictures.gemerkt : next.vorher;
    shown.setPictures(
        { next.nachher.width(), next.nachher.height() }, { left.width(), left.height() });
    shown.adjust();
    if (shown.zoom() >= 1) {
        m_job->cancel();
        install(std::move(next));
        return;
    }
    // The work owns its pictures and its viewport copy, and the pair is compared here rather than
    // in the job, so that it touches no member from another thread. The second function hands the
    // result to install().
    m_job->start(
        [next = std::move(next), shown,
            vorherShown = m_pair == SplitPair::VorherNachher]() mutable {
            prepareReduced(next.nachher, next.reduced.nachher, shown);
            // The picture kept is reduced where it is painted: it does not change with the
            // model.
            if (shown.split() && vorherShown)
                prepareReduced(next.vorher, next.reduced.vorher, shown);
            return next;
        },
        [this](Pictures pictures) { install(std::move(pictures)); });
}

// Makes `pictures` the shown set and fits the viewport to their sizes. If the zoom changed while
// the job ran, covers() refuses the parts it made, and render() makes the right ones during the
// paint.
void Betrachter::install(Pictures pictures)
{
    // The picture kept is the Betrachter's own, as merken() and forgetGemerkt() left it.
    pictures.gemerkt = std::move(m_pictures.gemerkt);
    pictures.reduced.gemerkt = std::move(m_pictures.reduced.gemerkt);
    m_pictures = std::move(pictures);
    synced().adjust();
    viewportMoved();
}

void Betrachter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden it did not follow the changes' zoom; it opens fitted to what is there now.
    m_pictures.vorher = m_model.sicherung();
    m_pictures.nachher = m_model.view();
    fit();
    // Keys the canvas does not handle pass on to this window's keyPressEvent(), so they work at
    // once without a click.
    m_canvas->setFocus();
}

void Betrachter::keyPressEvent(QKeyEvent* event)
{
    // Takes a direction in columns and rows, so the left arrow is -1, 0 and the down arrow 0, 1.
    const auto look = [this](int columns, int rows) {
        synced().look(columns, rows);
        viewportMoved();
    };
    switch (event->key()) {
    case Qt::Key_Plus:
    // On some keyboards plus shares its key with the equals sign, so zooming in works there
    // without Shift.
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    case Qt::Key_0:
        fit();
        return;
    case Qt::Key_1:
        showActualSize();
        return;
    case Qt::Key_V:
        // The current state goes in as the pair, or as nullopt without a split, and nextSplit()
        // names the state that follows; whether a picture is kept decides if its pair takes part.
        showSplit(
            nextSplit(m_viewport.split() ? std::optional(m_pair) : std::nullopt, hasGemerkt()));
        return;
    case Qt::Key_M:
        merken();
        return;
    case Qt::Key_Left:
        look(-1, 0);
        return;
    case Qt::Key_Right:
        look(1, 0);
        return;
    case Qt::Key_Up:
        look(0, -1);
        return;
    case Qt::Key_Down:
        look(0, 1);
        return;
    default:
        ToolWindow::keyPressEvent(event);
    }
}
