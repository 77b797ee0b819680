/*
 * Runs a dialog in which a picture is typed as numbers, one cell a pixel, and hands the result to
 * the model. m_bild holds the size, the fill and the typed cells; the widgets write each change
 * into it, so the grid can be thrown away and rebuilt from it. A change of size goes through
 * makeGrid(), which ends in takeFill(); a change of fill goes through showFill() and then
 * takeFill(). takeFill() walks the cells of m_grid by the size in m_bild, so the two must agree by
 * then. take() makes the picture only once no cell is faulty.
 */
#include "app/zahlenbilddialog.h"

#include "image/error.h"
#include "model/model.h"
#include "platform/errorbox.h"
#include "platform/qtext.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>

namespace {

// What saving proposes for the picture, and what the saved name's operations follow.
const std::string kName = "zahlenbild";

const QString kHint = QStringLiteral(
    "Jede Zelle ist ein Pixel: ein Grauwert oder drei Werte „R G B“, je 0 bis 255. Eine leere "
    "Zelle behält den grau gezeigten Wert der Füllung.");

constexpr int kCellHeight = 22;
constexpr int kLineWidth = 1;
// Room the screen keeps around the dialog beside the grid.
constexpr int kScreenMarginX = 80;
constexpr int kScreenMarginY = 280;

} // namespace

ZahlenbildDialog& ZahlenbildDialog::open(Model& model, QWidget& window)
{
    // The empty name matches a child of any name, so the type alone decides. This finds the open
    // dialog because the constructor makes `window` its parent.
    auto* dialog = window.findChild<ZahlenbildDialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new ZahlenbildDialog(model, window);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return *dialog;
}

// m_grauwert reads m_bild in the initializer list, which works only while m_bild is declared
// before it in the class.
ZahlenbildDialog::ZahlenbildDialog(Model& model, QWidget& window)
    : QDialog(&window)
    , m_model(model)
    , m_grauwert(m_bild.fill().wert)
{
    setObjectName(QStringLiteral("ZahlenbildDialog"));
    setWindowTitle(QStringLiteral("Neues Bild aus Zahlen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::WindowModal);
    // The cells in the main window's font, which the grid there uses as well.
    setFont(window.font());

    // The minimum of 1 keeps the picture from having an empty side.
    auto spinBox = [this](const char* name, int maximum, int value) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(1, maximum);
        box->setValue(value);
        return box;
    };
    m_breite = spinBox("Breite", Zahlenbild::kMaxExtent, m_bild.width());
    m_hoehe = spinBox("Hoehe", Zahlenbild::kMaxExtent, m_bild.height());
    m_fuellung = new QComboBox(this);
    m_fuellung->setObjectName(QStringLiteral("Fuellung"));
    // Added in the order of kFuellungen: showFill() and takeFill() use the current index as an
    // index into that array.
    for (const Fuellung fuellung : kFuellungen)
        m_fuellung->addItem(QString::fromUtf8(fuellungName(fuellung)));
    m_wertLabel = new QLabel(this);
    m_wert = new QSpinBox(this);
    m_wert->setObjectName(QStringLiteral("Wert"));
    m_wertLabel->setBuddy(m_wert);
    auto* hint = new QLabel(kHint, this);
    hint->setWordWrap(true);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("Zellen"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(new QWidget);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    QPushButton* abbrechen
        = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("Abbrechen"));

    auto* size = new QHBoxLayout;
    size->addWidget(m_breite);
    size->addWidget(new QLabel(QStringLiteral("×"), this));
    size->addWidget(m_hoehe);
    size->addWidget(
        new QLabel(QStringLiteral("Pixel (höchstens %1 × %1)").arg(Zahlenbild::kMaxExtent), this));
    size->addStretch();
    auto* fill = new QHBoxLayout;
    fill->addWidget(m_fuellung);
    fill->addSpacing(12);
    fill->addWidget(m_wertLabel);
    fill->addWidget(m_wert);
    fill->addStretch();
    auto* form = new QFormLayout;
    auto* sizeLabel = new QLabel(QStringLiteral("&Breite × Höhe:"), this);
    sizeLabel->setBuddy(m_breite);
    form->addRow(sizeLabel, size);
    auto* fillLabel = new QLabel(QStringLiteral("&Füllung:"), this);
    fillLabel->setBuddy(m_fuellung);
    form->addRow(fillLabel, fill);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_scroll);
    layout->addWidget(buttons);
    // The dialog follows the grid's size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // showFill() comes first because makeGrid() ends in takeFill(), which reads the value box.
    // Both run before the signals are connected, so setting up does not trigger them again.
    showFill();
    makeGrid();

    connect(m_breite, &QSpinBox::valueChanged, this, [this] { guarded([this] { makeGrid(); }); });
    connect(m_hoehe, &QSpinBox::valueChanged, this, [this] { guarded([this] { makeGrid(); }); });
    connect(m_fuellung, &QComboBox::currentIndexChanged, this, [this] {
        guarded([this] {
            // showFill() silences the value box, so the new fill reaches the picture only through
            // the explicit takeFill().
            showFill();
            takeFill();
        });
    });
    connect(m_wert, &QSpinBox::valueChanged, this, [this] { guarded([this] { takeFill(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { guarded([this] { take(); }); });
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // A cell reached by the keyboard is scrolled wholly into sight where the grid is larger
    // than the screen (ensureWidgetVisible would bring only the text cursor).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !m_grid || !m_grid->isAncestorOf(now))
            return;
        // In the coordinates of the scrolled widget, as ensureVisible() expects. The margins are
        // half the cell plus one: a cell 22 high at 0 has its centre at 10 and a margin of 12,
        // which covers -2 to 22.
        const QRect cell(now->mapTo(m_scroll->widget(), QPoint(0, 0)), now->size());
        m_scroll->ensureVisible(
            cell.center().x(), cell.center().y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
    });

    m_grid->setFocus(Qt::OtherFocusReason);
}

void ZahlenbildDialog::showFill()
{
    const Fuellung fuellung = kFuellungen.at(static_cast<std::size_t>(m_fuellung->currentIndex()));
    const char* name = fuellungWertName(fuellung);
    // Without the blocker, setRange() could clamp the old value and fire takeFill() under the new
    // fill. Going from a seed of 1000 to a maximum of 255, it would store 255 as the grey value
    // before setValue() below reads it.
    const QSignalBlocker quiet(m_wert);
    m_wertLabel->setEnabled(name != nullptr);
    m_wert->setEnabled(name != nullptr);
    if (!name)
        return;
    m_wertLabel->setText(QString::fromUtf8(name) + QLatin1Char(':'));
    // The spin box holds an int, so a maximum beyond INT_MAX is cut to it, compared unsigned
    // before the cast.
    m_wert->setRange(0, static_cast<int>(std::min<std::uint32_t>(maximumWert(fuellung), INT_MAX)));
    m_wert->setValue(static_cast<int>(fuellung == Fuellung::Grau ? m_grauwert : m_saat));
}

void ZahlenbildDialog::takeFill()
{
    const Fuellung fuellung = kFuellungen.at(static_cast<std::size_t>(m_fuellung->currentIndex()));
    const auto wert = static_cast<std::uint32_t>(m_wert->value());
    if (fuellung == Fuellung::Grau)
        m_grauwert = wert;
    else if (fuellung == Fuellung::Rauschen)
        m_saat = wert;
    // A fill without a value gets 0, whatever the disabled box still shows.
    m_bild.setFill({ fuellung, fuellungWertName(fuellung) ? wert : 0 });
    for (int y = 0; y < m_bild.height(); ++y) {
        // Only the placeholder changes, which shows while a cell is empty; typed text stays.
        for (int x = 0; x < m_bild.width(); ++x)
            m_grid->editor(x, y)->setPlaceholderText(qt(m_bild.fillText(x, y)));
    }
}

void ZahlenbildDialog::makeGrid()
{
    m_bild.setSize(m_breite->value(), m_hoehe->value());
    // Wide enough for the longest valid entry, three values of three digits, with 8 pixels to
    // spare.
    const int cellWidth = fontMetrics().horizontalAdvance(QStringLiteral("255 255 255")) + 8;
    auto* grid = new TStringGrid(
        m_bild.width(), m_bild.height(), cellWidth, kCellHeight, kLineWidth, m_scroll->widget());
    grid->setObjectName(QStringLiteral("Zellen"));
    for (int y = 0; y < m_bild.height(); ++y) {
        for (int x = 0; x < m_bild.width(); ++x) {
            QLineEdit* cell = grid->editor(x, y);
            // Set before the signal is connected, so filling the cell does not write back into
            // m_bild.
            cell->setText(qt(m_bild.cell(x, y)));
            connect(cell, &QLineEdit::textChanged, this,
                [this, x, y](const QString& text) { m_bild.setCell(x, y, text.toStdString()); });
        }
    }
    delete m_grid;
    m_grid = grid;
    m_scroll->widget()->setFixedSize(grid->size());
    // A child added to a parent that is already visible stays hidden until shown.
    grid->show();
    // A new grid joins the end of the tab chain, so each rebuild puts it back between the value
    // box and OK.
    setTabOrder(m_wert, m_grid);
    setTabOrder(m_grid, m_ok);
    takeFill();

    // As large as the grid, unless the screen is smaller: then the grid scrolls.
    const QRect screen
        = (this->screen() ? this->screen() : QApplication::primaryScreen())->availableGeometry();
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = grid->width();
    int height = grid->height();
    const int maxWidth = screen.width() - kScreenMarginX;
    const int maxHeight = screen.height() - kScreenMarginY;
    // A scroll bar takes room from the other direction. With limits of 1200 × 720 and a bar of 16,
    // a grid of 1300 × 710 grows to a height of 726, which then exceeds its limit too, and the
    // area becomes 1200 × 720.
    if (width > maxWidth)
        height += scrollBar;
    if (height > maxHeight)
        width += scrollBar;
    m_scroll->setFixedSize(std::min(width, maxWidth), std::min(height, maxHeight));
    if (isVisible())
        keepOnScreen(screen);
}

void ZahlenbildDialog::keepOnScreen(const QRect& screen)
{
    // Grown to the right or down, the dialog moves back onto the screen, as no window manager
    // may do it.
    layout()->activate();
    const QRect frame = frameGeometry();
    // QRect::right() is the last column inside, hence the + 1. On a screen from 0 to 1919, a frame
    // 600 wide at 1500 moves to 1320. The outer max() wins for a frame larger than the screen,
    // keeping its left and top edges in sight.
    const int x
        = std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int y
        = std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void ZahlenbildDialog::take()
{
    if (const std::optional<TPoint> faulty = m_bild.firstFaultyCell()) {
        // As the main window's grid does: the cell that did not convert, its text selected.
        m_grid->setCurrent(faulty->x, faulty->y);
        QLineEdit* cell = m_grid->editor(faulty->x, faulty->y);
        cell->setFocus(Qt::OtherFocusReason);
        cell->selectAll();
        // Thrown before the model is touched and before accept(), so the dialog stays open with
        // its cells.
        throw AppError(m_bild.faultMessage());
    }
    // accept() comes last: if making or handing over the picture throws, the typed cells are still
    // there.
    m_model.neuesBild(std::make_shared<TBitmap>(m_bild.picture()), kName);
    accept();
}
