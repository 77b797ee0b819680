#include "app/lupe.h"

#include "image/error.h"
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

constexpr int kNeighbourhood = 11; // pixels across
constexpr int kCell = 13; // screen pixels a picture pixel

bool inside(const TBitmap& picture, QPoint p)
{
    return p.x() >= 0 && p.y() >= 0 && p.x() < picture.width() && p.y() < picture.height();
}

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
        setFixedSize(kNeighbourhood * kCell + 2, kNeighbourhood * kCell + 18);
    }
    void look(const TBitmap* picture, std::optional<QPoint> centre)
    {
        m_picture = picture;
        m_centre = centre;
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
                if (!inside(*m_picture, p))
                    continue;
                painter.fillRect(area.left() + (dx + half) * kCell,
                    area.top() + (dy + half) * kCell, kCell, kCell, colourAt(*m_picture, p));
            }
        }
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
};

namespace {

QString rgbText(const TBitmap& picture, QPoint p)
{
    if (!inside(picture, p))
        return QStringLiteral("außerhalb des Bildes");
    const QRgb c = colourAt(picture, p);
    return QStringLiteral("R %1  G %2  B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Three significant digits, or more before the decimal comma, but never a power of ten: students
// read "Flächen mal 1.073.741.824", not "1E+09".
QString fullNumber(double value)
{
    const double size = std::abs(value);
    int decimals = 0;
    for (double step = 100; decimals < 6 && size < step; step /= 10)
        ++decimals;
    QString text = QLocale(QLocale::German).toString(value, 'f', decimals);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

QString outsideText() { return QStringLiteral("Das Pixel liegt außerhalb des Bildes."); }

// What the kernel's own sum says about the result.
QString sumHint(const Kernel& kernel, std::uint16_t factor)
{
    std::int64_t sum = 0;
    for (const std::int32_t k : kernel)
        sum += k;
    const QString head = QStringLiteral("Summe der Matrix: %1. ").arg(sum);
    if (sum == factor)
        return head + QStringLiteral("Sie ist gleich dem Faktor: die Helligkeit bleibt.");
    if (sum == 0)
        return head
            + QStringLiteral("Kanten auf Schwarz: gleichmäßige Flächen werden 0, negative "
                             "Ergebnisse auch.");
    const double ratio = static_cast<double>(sum) / factor;
    return head
        + (ratio > 1 ? QStringLiteral("Das Bild wird heller: Flächen mal %1.")
                     : QStringLiteral("Das Bild wird dunkler: Flächen mal %1."))
              .arg(fullNumber(ratio));
}

// The neighbours that the border option read from elsewhere than their own place, one line.
QString fromElsewhere(const FilterExplanation& explanation)
{
    static const char* const names[9] = { "oben links", "oben", "oben rechts", "links", "Mitte",
        "rechts", "unten links", "unten", "unten rechts" };
    QStringList taken;
    for (std::size_t i = 0; i < 9; ++i) {
        const NeighbourSource& s = explanation.sources[i];
        if (s.fromElsewhere)
            taken << QStringLiteral("%1 aus (%2, %3)")
                         .arg(QString::fromUtf8(names[i]))
                         .arg(s.x)
                         .arg(s.y);
    }
    if (taken.isEmpty())
        return {};
    return QStringLiteral("Vom Rand genommen: ") + taken.join(QStringLiteral(", "))
        + QLatin1Char('\n');
}

} // namespace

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

void Lupe::updateMarker()
{
    m_viewControl.setMarker(isVisible() && m_pinned ? m_pixel : std::nullopt);
}

bool Lupe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_viewControl || !isVisible())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove && !m_pinned) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (at != m_pixel) {
            m_pixel = at;
            refresh();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A click on the pinned pixel frees it; anywhere else it pins that one.
        showPixel(at, !(m_pinned && m_pixel == at));
    }
    return QWidget::eventFilter(watched, event);
}

void Lupe::keyPressEvent(QKeyEvent* event)
{
    const QPoint steps[] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } };
    const int arrows[] = { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down };
    for (int i = 0; i < 4; ++i) {
        if (event->key() == arrows[i] && m_pixel) {
            const TBitmap& view = m_model.view();
            QPoint next = *m_pixel + steps[i];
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

void Lupe::copy()
{
    if (!m_rechenweg.isEmpty())
        QApplication::clipboard()->setText(m_rechenweg);
}

void Lupe::refresh()
{
    if (!isVisible())
        return;
    const Model& model = m_model;
    const TBitmap& view = model.view();
    const TBitmap& before = model.nextOperationReads();
    m_before->look(&before, m_pixel);
    m_after->look(&view, m_pixel);
    if (!m_pixel) {
        m_position->setText(QStringLiteral("Zeigen Sie auf ein Pixel der Ansicht."));
        m_values->clear();
        m_origin->clear();
        m_text->clear();
        m_hint->clear();
        m_rechenweg.clear();
        return;
    }
    const QPoint p = *m_pixel;
    m_position->setText(QStringLiteral("Pixel (%1, %2)%3")
                            .arg(p.x())
                            .arg(p.y())
                            .arg(m_pinned ? QStringLiteral(" – festgehalten") : QString()));
    m_values->setText(
        QStringLiteral("vorher: %1     nachher: %2").arg(rgbText(before, p), rgbText(view, p)));

    const QString origin = originText(p);
    m_origin->setPlainText(origin);

    const TypedSettings& typed = m_model.typedSettings();
    if (typed.error) {
        m_rechenweg.clear();
        m_text->setPlainText(QString::fromStdString(typed.error->what()) + QLatin1Char('.'));
        m_hint->clear();
        return;
    }
    const FilterSettings& settings = typed.settings;
    if (!inside(before, p)) {
        m_rechenweg.clear();
        m_text->setPlainText(outsideText());
        m_hint->clear();
        return;
    }
    const FilterExplanation e
        = explainFilter(before, p.x(), p.y(), settings.kernel, settings.factor, settings.border);
    const QString text
        = QString::fromStdString(filterText(e, settings.kernel, settings.factor, settings.border))
        + fromElsewhere(e);
    const auto& c = e.channels;
    const bool matches
        = inside(view, p) && qRgb(c[0].result, c[1].result, c[2].result) == colourAt(view, p);
    m_hint->setText(sumHint(settings.kernel, settings.factor));
    // Copied: the next filter first, in the form worksheets take, then how the view came to be.
    m_rechenweg = text + QStringLiteral("\nWie die Ansicht entstand:\n") + origin;
    m_text->setPlainText(text
        + (matches ? QStringLiteral("Die Ansicht zeigt dieses Ergebnis.")
                   : QStringLiteral("Die Ansicht zeigt (noch) ein anderes Ergebnis.")));
}

QString Lupe::originText(QPoint p) const
{
    const Making& making = m_model.making();
    const TBitmap& view = m_model.view();
    if (!inside(view, p))
        return outsideText();
    if (!making.operation)
        return QStringLiteral("Unverändert seit dem Laden.");
    const Operation& operation = *making.operation;
    const TBitmap* read = m_model.madeFrom();
    if (!read)
        return QStringLiteral("%1; das Bild, das dabei gelesen wurde, ist nicht mehr gespeichert.")
            .arg(QString::fromUtf8(operation.caption));
    if (operation.kind == OperationKind::Pixels || operation.kind == OperationKind::Turn) {
        const OperationExplanation e = explainOperation(operation.explanation, *read, p.x(), p.y());
        return QString::fromStdString(operationText(e, operation.caption));
    }
    const FilterSettings& settings = making.settings;
    const FilterExplanation e
        = explainFilter(*read, p.x(), p.y(), settings.kernel, settings.factor, settings.border);
    return QString::fromUtf8(operation.caption) + QStringLiteral(":\n")
        + QString::fromStdString(filterText(e, settings.kernel, settings.factor, settings.border))
        + fromElsewhere(e);
}
