#include "app/betrachter.h"

#include "app/latestjob.h"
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
#include <array>
#include <cmath>
#include <vector>

namespace {

// The steps of "+" and "−"; the wheel zooms in between them as well.
constexpr std::array kZoomSteps { 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
    1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0, 48.0,
    64.0 };
constexpr double kGridZoom = 8; // from here a thin line parts the pixels
constexpr double kValuesZoom = 48; // from here each pixel carries its R, G and B
constexpr int kDividerGrip = 4; // screen pixels either side of the divider that take hold of it
const QColor kBackground(88, 88, 88);

// The extent of a picture reduced for a zoom below 1:1; one pixel at least.
int reducedExtent(int extent, double zoom)
{
    return std::clamp(int(std::lround(extent * zoom)), 1, std::max(extent, 1));
}

// The picture column or row whose pixel is shown at screen place s (its centre s + 0.5).
int pictureIndex(int s, double origin, double zoom, int extent)
{
    if (zoom >= 1)
        return int(std::floor((s + 0.5 - origin) / zoom));
    const int reduced = reducedExtent(extent, zoom);
    const int r = s - int(std::lround(origin));
    if (r < 0 || r >= reduced)
        return -1;
    return int((std::int64_t(r) * 2 + 1) * extent / (std::int64_t(reduced) * 2));
}

// The first screen place at or after which picture index k is shown, at a zoom of 1 or more.
int screenStart(int k, double origin, double zoom)
{
    return int(std::ceil(k * zoom + origin - 0.5));
}

TRect intersect(const TRect& a, const TRect& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

bool emptyRect(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

QString percent(double zoom)
{
    const double value = zoom * 100;
    const double rounded = std::round(value * 10) / 10;
    QString text = QString::number(rounded, 'f', rounded == std::round(rounded) ? 0 : 1);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QStringLiteral(" %");
}

} // namespace

bool ReducedPart::covers(int fullWidth, int fullHeight, const TRect& part) const
{
    return width == fullWidth && height == fullHeight && !pixels.empty() && region.left <= part.left
        && region.top <= part.top && region.right >= part.right && region.bottom >= part.bottom;
}

namespace {

// The part of the reduced picture that screen rectangle [0, size) shows, with a margin of half
// the size on each side so that panning a little needs nothing new.
TRect reducedNeed(const TBitmap& picture, double zoom, QPointF origin, QSize size, bool margin)
{
    const int w = reducedExtent(picture.width(), zoom);
    const int h = reducedExtent(picture.height(), zoom);
    const int ox = int(std::lround(origin.x()));
    const int oy = int(std::lround(origin.y()));
    const int mx = margin ? size.width() / 2 : 0;
    const int my = margin ? size.height() / 2 : 0;
    return intersect(
        { -ox - mx, -oy - my, size.width() - ox + mx, size.height() - oy + my }, { 0, 0, w, h });
}

// Makes sure `part` holds the reduced pixels that the screen shows at this zoom and origin.
void prepareReduced(
    const TBitmap& picture, ReducedPart& part, double zoom, QPointF origin, QSize size)
{
    if (picture.empty() || zoom >= 1)
        return;
    const int w = reducedExtent(picture.width(), zoom);
    const int h = reducedExtent(picture.height(), zoom);
    const TRect need = reducedNeed(picture, zoom, origin, size, false);
    if (emptyRect(need) || part.covers(w, h, need))
        return;
    const TRect wider = reducedNeed(picture, zoom, origin, size, true);
    part = { w, h, wider, reduce(picture, w, h, wider) };
}

} // namespace

// The picture area: paints the pictures, and turns the mouse into zoom, pan and the divider.
class BetrachterCanvas : public QWidget {
public:
    explicit BetrachterCanvas(Betrachter& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("Bild"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override { m_owner.pointerAt(std::nullopt); }
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum class Drag { None, Pan, Divider };

    void render(const TBitmap& picture, ReducedPart& reduced, int left, int right);
    void renderReduced(const ReducedPart& part, const TRect& show, int ox, int oy);
    void drawGrid(QPainter& painter, const TBitmap& picture, int left, int right);
    void drawValues(QPainter& painter, const TBitmap& picture, int left, int right);
    bool nearDivider(int x) const
    {
        return m_owner.split() && std::abs(x - m_owner.divider()) <= kDividerGrip;
    }

    Betrachter& m_owner;
    QImage m_frame; // reused from paint to paint: fresh pages cost more than the painting
    Drag m_drag = Drag::None;
    QPointF m_last;
    QPoint m_pressedAt; // a release near it is a click, not a drag
};

void BetrachterCanvas::resizeEvent(QResizeEvent*)
{
    if (m_owner.fitted())
        m_owner.fit();
    else
        m_owner.panBy({});
}

void BetrachterCanvas::paintEvent(QPaintEvent*)
{
    if (m_frame.size() != size())
        m_frame = QImage(size(), QImage::Format_RGB32);
    m_frame.fill(kBackground);
    BetrachterPictures& pictures = m_owner.pictures();
    const int split = m_owner.split() ? std::clamp(m_owner.divider(), 0, width()) : 0;
    if (split > 0)
        render(pictures.vorher, pictures.vorherReduced, 0, split);
    render(pictures.nachher, pictures.nachherReduced, split, width());

    QPainter painter(this);
    // Under an enlarged display size the frame's pixels stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, m_frame);
    if (m_owner.zoom() >= kGridZoom) {
        if (split > 0)
            drawGrid(painter, pictures.vorher, 0, split);
        drawGrid(painter, pictures.nachher, split, width());
    }
    if (m_owner.zoom() >= kValuesZoom) {
        if (split > 0)
            drawValues(painter, pictures.vorher, 0, split);
        drawValues(painter, pictures.nachher, split, width());
    }
    if (m_owner.split()) {
        painter.fillRect(split - 1, 0, 3, height(), Qt::black);
        painter.fillRect(split, 0, 1, height(), Qt::white);
        const QFontMetrics metrics(painter.font());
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
        label(QStringLiteral("vorher"), split, Qt::AlignRight);
        label(QStringLiteral("nachher"), split, Qt::AlignLeft);
    }
}

void BetrachterCanvas::render(const TBitmap& picture, ReducedPart& reduced, int left, int right)
{
    if (picture.empty() || right <= left)
        return;
    const double zoom = m_owner.zoom();
    const QPointF origin = m_owner.origin();
    if (zoom < 1) {
        prepareReduced(picture, reduced, zoom, origin, size());
        const int ox = int(std::lround(origin.x()));
        const int oy = int(std::lround(origin.y()));
        const TRect show = intersect(reducedNeed(picture, zoom, origin, size(), false),
            { left - ox, -oy, right - ox, height() - oy });
        if (!emptyRect(show)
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
            const std::uint8_t* p = row + offset;
            *out++ = 0xff000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
        }
    }
}

void BetrachterCanvas::renderReduced(const ReducedPart& part, const TRect& show, int ox, int oy)
{
    const int bpp = part.pixels.bytesPerPixel();
    for (int y = show.top; y < show.bottom; ++y) {
        const std::uint8_t* p = part.pixels.constScanLine(y - part.region.top)
            + std::size_t(show.left - part.region.left) * std::size_t(bpp);
        auto* out = reinterpret_cast<QRgb*>(m_frame.scanLine(y + oy)) + (show.left + ox);
        for (int x = show.left; x < show.right; ++x, p += bpp)
            *out++ = 0xff000000u | (QRgb(p[2]) << 16) | (QRgb(p[1]) << 8) | p[0];
    }
}

void BetrachterCanvas::drawGrid(QPainter& painter, const TBitmap& picture, int left, int right)
{
    if (picture.empty())
        return;
    const double zoom = m_owner.zoom();
    const QPointF origin = m_owner.origin();
    const int top = std::max(0, screenStart(0, origin.y(), zoom));
    const int bottom = std::min(height(), screenStart(picture.height(), origin.y(), zoom));
    const int l = std::max(left, screenStart(0, origin.x(), zoom));
    const int r = std::min(right, screenStart(picture.width(), origin.x(), zoom));
    if (l >= r || top >= bottom)
        return;
    const QColor line(128, 128, 128, 150);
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

void BetrachterCanvas::drawValues(QPainter& painter, const TBitmap& picture, int left, int right)
{
    if (picture.empty())
        return;
    const double zoom = m_owner.zoom();
    const QPointF origin = m_owner.origin();
    QFont font = painter.font();
    font.setPixelSize(std::clamp(int(zoom / 5), 9, 16));
    painter.setFont(font);
    painter.save();
    painter.setClipRect(QRect(left, 0, right - left, height()));
    const RowReader rows(picture);
    const int bpp = rows.bytesPerPixel();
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
            const int brightness = (kGrayRed * p[2] + kGrayGreen * p[1] + kGrayBlue * p[0]) >> 8;
            painter.setPen(brightness >= 128 ? Qt::black : Qt::white);
            const QRect cell(screenStart(x, origin.x(), zoom), top,
                screenStart(x + 1, origin.x(), zoom) - screenStart(x, origin.x(), zoom),
                bottom - top);
            painter.drawText(
                cell, Qt::AlignCenter, QStringLiteral("%1\n%2\n%3").arg(p[2]).arg(p[1]).arg(p[0]));
        }
    }
    painter.restore();
}

void BetrachterCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = nearDivider(event->position().toPoint().x()) ? Drag::Divider : Drag::Pan;
    m_last = event->position();
    m_pressedAt = event->position().toPoint();
    if (m_drag == Drag::Pan)
        setCursor(Qt::ClosedHandCursor);
}

void BetrachterCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Pan) {
        m_owner.panBy(event->position() - m_last);
        m_last = event->position();
    } else if (m_drag == Drag::Divider) {
        m_owner.setDivider(at.x());
    } else {
        setCursor(nearDivider(at.x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
    m_owner.pointerAt(at);
}

void BetrachterCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Pan
        && (at - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        if (const std::optional<QPoint> pixel = m_owner.pixelAt(at))
            emit m_owner.pixelClicked(*pixel);
    }
    m_drag = Drag::None;
    setCursor(nearDivider(event->position().toPoint().x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void BetrachterCanvas::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    // About the centre of the pixel under the pointer, so that pixel stays where it is.
    const QPointF anchor = QPointF(event->position().toPoint()) + QPointF(0.5, 0.5);
    m_owner.zoomAbout(m_owner.zoom() * std::pow(2.0, notches / 3), anchor);
    m_owner.pointerAt(event->position().toPoint());
    event->accept();
}

namespace {

constexpr KeyHelp kBetrachterKeys[] = {
    { "Mausrad", "vergrößern und verkleinern um den Punkt unter dem Mauszeiger" },
    { "+, −", "eine Stufe vergrößern, verkleinern" },
    { "0", "das ganze Bild einpassen" },
    { "1", "1:1, ein Bildpixel je Bildschirmpixel" },
    { "Ziehen, Pfeiltasten", "das Bild verschieben" },
    { "V", "Vorher/Nachher: links „vorher“, rechts „nachher“, der Trenner lässt sich ziehen" },
    { "Esc", "den Betrachter schließen" },
};

} // namespace

const ToolWindowKeys Betrachter::keys { "Im Betrachter", kBetrachterKeys };

Betrachter::Betrachter(Model& model)
    : m_model(model)
    , m_job(new LatestJob(this))
{
    setObjectName(QStringLiteral("Betrachter"));
    setWindowTitle(QStringLiteral("Betrachter"));
    // Small enough that the tool windows fit beside the main window on a 1920 x 1080 screen.
    resize(440, 600);

    m_tools = new QToolBar(this);
    const auto tool = [this](const QString& name, const QString& text, const QString& key) {
        QAction* action = m_tools->addAction(text);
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
    m_tools->addSeparator();
    m_vorherNachher = tool(
        QStringLiteral("VorherNachher"), QStringLiteral("Vorher/Nachher"), QStringLiteral("V"));
    m_vorherNachher->setCheckable(true);
    connect(m_fit, &QAction::triggered, this, [this] { fit(); });
    connect(m_actual, &QAction::triggered, this, [this] { showActualSize(); });
    connect(m_zoomIn, &QAction::triggered, this, [this] { zoomIn(); });
    connect(m_zoomOut, &QAction::triggered, this, [this] { zoomOut(); });
    connect(m_vorherNachher, &QAction::toggled, this, [this](bool on) { setSplit(on); });

    m_canvas = new BetrachterCanvas(*this);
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
    layout->addWidget(m_canvas, 1);
    layout->addWidget(m_status);

    m_modelListener = m_model.subscribe([this](const Changes& changes) {
        if (changes.pixels || changes.source)
            modelChanged();
    });
    m_pictures.vorher = m_model.sicherung();
    m_pictures.nachher = m_model.view();
    updateStatus();
}

Betrachter::~Betrachter() = default;

QWidget* Betrachter::canvas() const { return m_canvas; }

bool Betrachter::upToDate() const { return !m_job->busy(); }

QString Betrachter::statusText() const { return m_status->text(); }

namespace {

// The size of what is shown: the view, and in the split the larger extents of both pictures.
QSize contentSize(const BetrachterPictures& pictures, bool split)
{
    QSize size(pictures.nachher.width(), pictures.nachher.height());
    if (split)
        size = size.expandedTo(QSize(pictures.vorher.width(), pictures.vorher.height()));
    return size;
}

QSize shownExtent(QSize content, double zoom)
{
    if (zoom < 1)
        return { reducedExtent(content.width(), zoom), reducedExtent(content.height(), zoom) };
    return { int(std::ceil(content.width() * zoom)), int(std::ceil(content.height() * zoom)) };
}

// A picture smaller than the area stands in its middle; a larger one covers the area.
QPointF constrained(QPointF origin, QSize shown, QSize area)
{
    const auto axis = [](double at, int extent, int room) {
        if (extent <= room)
            return std::floor((room - extent) / 2.0);
        return std::clamp(at, double(room - extent), 0.0);
    };
    return { axis(origin.x(), shown.width(), area.width()),
        axis(origin.y(), shown.height(), area.height()) };
}

// The largest zoom at which the whole picture fits the area: a small picture enlarged by a whole
// number, so that every pixel stays an equal square, a large one reduced.
double fitZoom(QSize content, QSize area)
{
    if (content.isEmpty())
        return 1;
    double zoom = std::min(
        double(area.width()) / content.width(), double(area.height()) / content.height());
    if (zoom >= 1)
        return std::min(std::floor(zoom), Betrachter::kMaxZoom);
    zoom = std::clamp(zoom, Betrachter::kMinZoom, Betrachter::kMaxZoom);
    // Rounding the reduced size must not make the picture a pixel larger than the area.
    const auto tooLarge = [&](double z) {
        const QSize shown = shownExtent(content, z);
        return shown.width() > area.width() || shown.height() > area.height();
    };
    while (zoom < 1 && zoom > Betrachter::kMinZoom && tooLarge(zoom))
        zoom = std::max(Betrachter::kMinZoom, zoom * (1 - 1e-4));
    return zoom;
}

} // namespace

void Betrachter::constrain()
{
    m_origin = constrained(
        m_origin, shownExtent(contentSize(m_pictures, m_split), m_zoom), m_canvas->size());
}

void Betrachter::fit()
{
    m_zoom = fitZoom(contentSize(m_pictures, m_split), m_canvas->size());
    m_fitted = true;
    constrain();
    updateActions();
    updateStatus();
    m_canvas->update();
}

void Betrachter::showActualSize()
{
    zoomAbout(1, QPointF(m_canvas->width() / 2.0, m_canvas->height() / 2.0));
}

void Betrachter::zoomIn()
{
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 1.001);
    zoomAbout(next == kZoomSteps.end() ? kMaxZoom : *next,
        QPointF(m_canvas->width() / 2.0, m_canvas->height() / 2.0));
}

void Betrachter::zoomOut()
{
    auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 0.999);
    const double zoom = next == kZoomSteps.begin() ? kMinZoom : *(next - 1);
    zoomAbout(zoom, QPointF(m_canvas->width() / 2.0, m_canvas->height() / 2.0));
}

void Betrachter::zoomAbout(double zoom, QPointF anchor)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const QPointF point = (anchor - m_origin) / m_zoom;
    m_zoom = zoom;
    m_origin = anchor - point * zoom;
    m_fitted = false;
    constrain();
    updateActions();
    updateStatus();
    m_canvas->update();
}

void Betrachter::panBy(QPointF delta)
{
    m_origin += delta;
    constrain();
    updateStatus();
    m_canvas->update();
}

void Betrachter::setSplit(bool on)
{
    if (on == m_split)
        return;
    m_split = on;
    m_divider = m_canvas->width() / 2;
    m_vorherNachher->setChecked(on);
    if (m_fitted)
        fit();
    else
        constrain();
    m_canvas->update();
}

void Betrachter::setDivider(int x)
{
    m_divider = std::clamp(x, 0, m_canvas->width());
    m_canvas->update();
}

std::optional<QPoint> Betrachter::pixelAt(QPoint canvasPoint) const
{
    const TBitmap& picture = m_pictures.nachher;
    const int x = pictureIndex(canvasPoint.x(), m_origin.x(), m_zoom, picture.width());
    const int y = pictureIndex(canvasPoint.y(), m_origin.y(), m_zoom, picture.height());
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
        return std::nullopt;
    return QPoint(x, y);
}

void Betrachter::pointerAt(std::optional<QPoint> canvasPoint)
{
    m_pointer = canvasPoint;
    updateStatus();
}

void Betrachter::updateActions()
{
    m_zoomIn->setEnabled(m_zoom < kMaxZoom);
    m_zoomOut->setEnabled(m_zoom > kMinZoom);
}

void Betrachter::updateStatus()
{
    QString text = QStringLiteral("Zoom %1").arg(percent(m_zoom));
    if (m_pointer) {
        const auto at = [&](const TBitmap& picture) -> std::optional<QPoint> {
            const int x = pictureIndex(m_pointer->x(), m_origin.x(), m_zoom, picture.width());
            const int y = pictureIndex(m_pointer->y(), m_origin.y(), m_zoom, picture.height());
            if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height())
                return std::nullopt;
            return QPoint(x, y);
        };
        const auto values = [&](const TBitmap& picture) {
            const std::optional<QPoint> p = at(picture);
            if (!p)
                return QStringLiteral("–");
            const RowReader rows(picture);
            const std::uint8_t* b = rows.row(p->y()) + p->x() * rows.bytesPerPixel();
            return QStringLiteral("R %1, G %2, B %3").arg(b[2]).arg(b[1]).arg(b[0]);
        };
        const std::optional<QPoint> p = at(m_pictures.nachher);
        const std::optional<QPoint> q = at(m_pictures.vorher);
        if (p || q) {
            const QPoint shown = p ? *p : *q;
            text += QStringLiteral("   Pixel (%1, %2)\nvorher: %3   nachher: %4")
                        .arg(shown.x())
                        .arg(shown.y())
                        .arg(values(m_pictures.vorher), values(m_pictures.nachher));
        }
    }
    m_status->setText(text);
}

void Betrachter::modelChanged()
{
    BetrachterPictures next;
    next.vorher = m_model.sicherung();
    next.nachher = m_model.view();
    if (next.vorher.sharesPixelsWith(m_pictures.vorher))
        next.vorherReduced = m_pictures.vorherReduced;
    if (!isVisible()) {
        m_job->cancel();
        install(std::move(next));
        return;
    }
    // What the next paint needs below 1:1 is made off the GUI thread; till then the window
    // shows the state before.
    const QSize area = m_canvas->size();
    const QSize content = contentSize(next, m_split);
    const double zoom = m_fitted ? fitZoom(content, area) : m_zoom;
    const QPointF origin = constrained(m_origin, shownExtent(content, zoom), area);
    const bool split = m_split;
    if (zoom >= 1) {
        m_job->cancel();
        install(std::move(next));
        return;
    }
    m_job->start(
        [next = std::move(next), zoom, origin, area, split]() mutable {
            prepareReduced(next.nachher, next.nachherReduced, zoom, origin, area);
            if (split)
                prepareReduced(next.vorher, next.vorherReduced, zoom, origin, area);
            return next;
        },
        [this](BetrachterPictures pictures) { install(std::move(pictures)); });
}

void Betrachter::install(BetrachterPictures pictures)
{
    m_pictures = std::move(pictures);
    if (m_fitted)
        fit();
    else
        constrain();
    updateStatus();
    m_canvas->update();
}

void Betrachter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden it did not follow the changes' zoom; it opens fitted to what is there now.
    m_pictures.vorher = m_model.sicherung();
    m_pictures.nachher = m_model.view();
    fit();
    m_canvas->setFocus();
}

void Betrachter::keyPressEvent(QKeyEvent* event)
{
    const QPointF step(m_canvas->width() / 8.0, m_canvas->height() / 8.0);
    switch (event->key()) {
    case Qt::Key_Plus:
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
        setSplit(!m_split);
        return;
    case Qt::Key_Left:
        panBy({ step.x(), 0 });
        return;
    case Qt::Key_Right:
        panBy({ -step.x(), 0 });
        return;
    case Qt::Key_Up:
        panBy({ 0, step.y() });
        return;
    case Qt::Key_Down:
        panBy({ 0, -step.y() });
        return;
    default:
        ToolWindow::keyPressEvent(event);
    }
}
