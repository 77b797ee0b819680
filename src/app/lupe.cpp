/*
 * Shows one pixel of the view in a tool window: its enlarged surroundings in two pictures and the
 * texts that explain its value. The mouse over the view control, seen through an event filter, and
 * the arrow keys choose the pixel and whether it is pinned; these two values are the state the
 * handlers share. A new pixel or a change of the model leads to refresh(), which hands the
 * pictures to the two Neighbourhood widgets and spreads the result of lupeTexts() over the labels
 * and text fields. A hidden window skips that work, so showEvent() has to catch up.
 */
#include "app/lupe.h"

#include "lesson/lupe.h"
#include "model/model.h"
#include "platform/timage.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

namespace {

// Odd, so that one cell lies exactly in the middle: half of it is 5, and the offsets run from -5
// to 5.
constexpr int kNeighbourhood = 11; // pixels across
constexpr int kCell = 13; // screen pixels a picture pixel

// Takes the bytes of a pixel in the order blue, green, red. The point must lie inside the picture,
// as nothing is checked here; paintEvent() tests that first.
QRgb colourAt(const TBitmap& picture, QPoint p)
{
    const std::uint8_t* b = picture.constScanLine(p.y()) + p.x() * picture.bytesPerPixel();
    return qRgb(b[2], b[1], b[0]);
}

} // namespace

// An enlarged neighbourhood of one pixel, read straight from the picture's rows.
class Neighbourhood : public QWidget {
public:
    Neighbourhood(QString title, QWidget* parent)
        : QWidget(parent)
        , m_title(std::move(title))
    {
        setObjectName(m_title);
        // The grid takes 11 * 13 = 143 pixels each way. The width adds one pixel on both sides,
        // the height 17 above for the title and one below: 145 by 161.
        setFixedSize(kNeighbourhood * kCell + 2, kNeighbourhood * kCell + 18);
    }
    // `kept` is a pixel whose colour a practice task keeps back: its cell shows "?" instead.
    void look(const TBitmap* picture, std::optional<QPoint> centre,
        std::optional<QPoint> kept = std::nullopt)
    {
        // Only the pointer is kept, so the picture has to stay valid until the next call: update()
        // merely asks for a paint, which comes later from the event loop.
        m_picture = picture;
        m_centre = centre;
        m_kept = kept;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawText(QRect(0, 0, width(), 16), Qt::AlignCenter, m_title);
        const QRect area(1, 17, kNeighbourhood * kCell, kNeighbourhood * kCell);
        painter.fillRect(area, QColor(160, 160, 160));
        if (!m_picture || !m_centre)
            return;
        const int half = kNeighbourhood / 2;
        for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
                const QPoint p = *m_centre + QPoint(dx, dy);
                // Cells beyond the picture's edge keep the grey of the background, and colourAt()
                // is never asked for them. Around the pixel (0, 0) at most the lower right 6 by 6
                // cells are coloured.
                if (!inside(*m_picture, p.x(), p.y()))
                    continue;
                const QRect cell(area.left() + (dx + half) * kCell,
                    area.top() + (dy + half) * kCell, kCell, kCell);
                // An empty m_kept equals no point, so without a kept pixel every cell shows its
                // colour.
                if (p == m_kept) {
                    painter.fillRect(cell, palette().color(QPalette::Base));
                    painter.setPen(palette().color(QPalette::Text));
                    painter.drawText(cell, Qt::AlignCenter, QStringLiteral("?"));
                    continue;
                }
                painter.fillRect(cell, colourAt(*m_picture, p));
            }
        }
        // drawRect() with a pen one pixel wide covers one pixel more than the rectangle's size,
        // hence kCell - 1. The black frame lies on the border of the middle cell and the white one
        // just around it, so the mark stands out on dark and light colours.
        const QRect centre(
            area.left() + half * kCell, area.top() + half * kCell, kCell - 1, kCell - 1);
        painter.setPen(Qt::white);
        painter.drawRect(centre.adjusted(-1, -1, 1, 1));
        painter.setPen(Qt::black);
        painter.drawRect(centre);
    }

private:
    QString m_title;
    const TBitmap* m_picture = nullptr;
    std::optional<QPoint> m_centre;
    std::optional<QPoint> m_kept;
};

namespace {

constexpr KeyHelp kLupeKeys[] = {
    { "Pfeiltasten", "das Pixel um eins verschieben und festhalten" },
    { "Ctrl+C", "Kopieren: den Rechenweg als Text in die Zwischenablage" },
    { "Esc", "die Pixel-Lupe schließen" },
};

} // namespace

const ToolWindowKeys Lupe::keys { "In der Pixel-Lupe", kLupeKeys };

Lupe::Lupe(Model& model, TImage& viewControl)
    : m_model(model)
    , m_viewControl(viewControl)
{
    setObjectName(QStringLiteral("Lupe"));
    setWindowTitle(QStringLiteral("Pixel-Lupe"));

    m_position = new QLabel(this);
    m_before = new Neighbourhood(QStringLiteral("vorher"), this);
    m_after = new Neighbourhood(QStringLiteral("nachher"), this);
    m_values = new QLabel(this);
    m_values->setObjectName(QStringLiteral("Werte"));
    auto textField = [this](const char* name, int height) {
        auto* text = new QPlainTextEdit(this);
        text->setObjectName(QLatin1String(name));
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setMinimumSize(420, height);
        // The arrow keys and Ctrl+C belong to the Lupe, not to a control inside it.
        text->setFocusPolicy(Qt::NoFocus);
        return text;
    };
    m_origin = textField("Entstehung", 70);
    m_text = textField("Rechenweg", 100);
    // The window takes the focus that its text fields and button refuse, so the keys reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_kopieren = new QPushButton(QStringLiteral("Kopieren"), this);
    m_kopieren->setObjectName(QStringLiteral("Kopieren"));
    m_kopieren->setToolTip(QStringLiteral("Den Rechenweg als Text in die Zwischenablage"));
    m_kopieren->setFocusPolicy(Qt::NoFocus);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(m_before);
    pictures->addWidget(m_after);
    pictures->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_position);
    layout->addLayout(pictures);
    layout->addWidget(m_values);
    layout->addWidget(new QLabel(QStringLiteral("Wie die Ansicht entstand"), this));
    layout->addWidget(m_origin, 1);
    layout->addWidget(new QLabel(QStringLiteral("Nächster Filter"), this));
    layout->addWidget(m_text, 1);
    layout->addWidget(m_hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_kopieren);
    layout->addLayout(buttons);

    connect(m_kopieren, &QPushButton::clicked, this, &Lupe::copy);
    // It follows what is typed into the grid and the factor, and the border option, too.
    m_modelListener = m_model.subscribe([this](const Changes&) { refresh(); });
    m_viewControl.installEventFilter(this);
    // Without tracking, Qt reports moves only while a button is held, and the pixel would not
    // follow the pointer.
    m_viewControl.setMouseTracking(true);
    refresh();
}

void Lupe::showPixel(QPoint pixel, bool pin)
{
    m_pixel = pixel;
    m_pinned = pin;
    updateMarker();
    refresh();
}

// The marker needs both a visible window and a pinned pixel; otherwise it is removed. It therefore
// has to be called after either of them changes.
void Lupe::updateMarker()
{
    m_viewControl.setMarker(isVisible() && m_pinned ? m_pixel : std::nullopt);
}

// Only watches: every event is passed on, also after it was used here. Positions in the control
// are taken as picture pixels without conversion.
bool Lupe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_viewControl || !isVisible())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove && !m_pinned) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A move that stays on the same pixel changes nothing, which spares a refresh.
        if (at != m_pixel) {
            m_pixel = at;
            refresh();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Qt sends the second press of a double click as MouseButtonDblClick, which is not counted
        // here, so a double click pins or frees only once.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A click on the pinned pixel frees it; anywhere else it pins that one.
        showPixel(at, !(m_pinned && m_pixel == at));
    }
    return QWidget::eventFilter(watched, event);
}

void Lupe::keyPressEvent(QKeyEvent* event)
{
    // Both arrays go by the same index: steps[i] is the move for the key arrows[i].
    const QPoint steps[] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
    const int arrows[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down };
    for (int i = 0; i < 4; ++i) {
        if (event->key() == arrows[i] && m_pixel) {
            const TBitmap& view = m_model.view();
            QPoint next = *m_pixel + steps[i];
            // The step stops at the view's edge: from x = 0 the left arrow gives -1, clamped to 0,
            // and the pixel is still pinned. The inner max keeps the upper bound from falling to
            // -1 for an empty view, since std::clamp needs it not below the lower one.
            next.setX(std::clamp(next.x(), 0, std::max(0, view.width() - 1)));
            next.setY(std::clamp(next.y(), 0, std::max(0, view.height() - 1)));
            showPixel(next, true);
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    ToolWindow::keyPressEvent(event);
}

// Leaves the pixel and its pinning as they are, so that showEvent() can put the marker back.
void Lupe::hideEvent(QHideEvent* event)
{
    m_viewControl.setMarker(std::nullopt);
    QWidget::hideEvent(event);
}

void Lupe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMarker();
    refresh();
}

// Without a pixel there is no text, and the clipboard keeps what it had.
void Lupe::copy()
{
    if (!m_rechenweg.isEmpty())
        QApplication::clipboard()->setText(m_rechenweg);
}

// Builds everything anew from the model and m_pixel, so it may be called at any time and in any
// state.
void Lupe::refresh()
{
    if (!isVisible())
        return;
    const Model& model = m_model;
    const TBitmap& view = model.view();
    const TBitmap& before = model.nextOperationReads();
    m_before->look(&before, m_pixel);
    // The colour of a practice task's pixel would give its result away.
    std::optional<QPoint> kept;
    if (const std::optional<HiddenTask>& hidden = model.hiddenTask())
        kept = QPoint(hidden->pixel.x, hidden->pixel.y);
    m_after->look(&view, m_pixel, kept);
    // The text for copying is emptied along with the fields, or copy() would still hand out the
    // previous pixel's.
    if (!m_pixel) {
        m_position->setText(QString::fromStdString(lupeTexts().position));
        m_values->clear();
        m_origin->clear();
        m_text->clear();
        m_hint->clear();
        m_rechenweg.clear();
        return;
    }
    const LupeTexts texts = lupeTexts(model, m_pixel->x(), m_pixel->y(), m_pinned);
    m_position->setText(QString::fromStdString(texts.position));
    m_values->setText(QString::fromStdString(texts.values));
    m_origin->setPlainText(QString::fromStdString(texts.origin));
    m_text->setPlainText(QString::fromStdString(texts.nextFilter));
    m_hint->setText(QString::fromStdString(texts.hint));
    // Kept apart from the fields because the copied text is one of its own, not read back from the
    // window.
    m_rechenweg = QString::fromStdString(texts.copied);
}
