#include "gfilter.h"

#include "betrachter.h"
#include "components.h"
#include "convert.h"
#include "error.h"
#include "errorbox.h"
#include "hilfe.h"
#include "loadpicture.h"
#include "histogramm.h"
#include "lupe.h"
#include "picturedialog.h"
#include "presets.h"
#include "savepicture.h"
#include "stringgrid.h"
#include "timage.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

Tgfilter* gfilter = nullptr;

namespace {

constexpr int kClientWidth = 1008;
constexpr int kClientHeight = 723;
constexpr int kPanelWidth = 201; // P5; P2 takes the rest of the client area
constexpr int kComboItemHeight = 14;
// The view control's rectangle in the layout, before the first picture is taken over.
constexpr ViewPlace kViewLayoutPlace { 55, 52, 532, 478 };

const QString kDialogFilter = QStringLiteral(
    "Abbildungen|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.ico;*.tif;*.tiff;*.webp;*.heic;*.heif;*.avif|"
    "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
    "HEIF-Bilder (*.heic *.heif *.avif)|*.heic;*.heif;*.avif");
const QString kSaveDialogFilter = QStringLiteral(
    "Bitmaps (*.bmp)|*.bmp|PNG-Bilder (*.png)|*.png|JPEG-Bilder (*.jpg *.jpeg)|*.jpg;*.jpeg");

// Where the recent files are kept between runs: the user's settings of the program.
QSettings userSettings()
{
    return QSettings(QStringLiteral("Farblabor"), QStringLiteral("Farblabor"));
}
const QString kRecentFilesKey = QStringLiteral("zuletztGeoeffnet");

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A 16-colour glyph with its background colour, that of the bottom-left pixel, transparent.
QIcon glyph(const QString& path)
{
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QIcon();
    const QRgb background = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == background)
                row[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// The drop-down list's items are 14 pixels high.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), kComboItemHeight };
    }
};

// Qt disables an action while it is hidden; the window's own items are never disabled otherwise,
// and the hidden "f" must still answer to its key.
bool clickable(const QAction* item) { return item->isEnabled() || !item->isVisible(); }

enum class TextEditKey { None, Undo, Redo };

TextEditKey textEditKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Z)
        return TextEditKey::Undo;
    if ((modifiers == Qt::ControlModifier && key.key() == Qt::Key_Y)
        || (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z))
        return TextEditKey::Redo;
    return TextEditKey::None;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

// A file name as a menu caption: an "&" would mark an access key.
QString menuCaption(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool isWindowKey(const QKeyEvent& key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

Tgfilter::Tgfilter(QWidget* parent)
    : QMainWindow(parent)
    , m_model(kClientWidth - kPanelWidth, kClientHeight, kViewLayoutPlace)
{
    Q_INIT_RESOURCE(farblabor);
    setObjectName(QStringLiteral("gfilter"));
    setWindowTitle(QStringLiteral("Farblabor - Demonstration"));
    QIcon icon(QStringLiteral(":/star.ico"));
    icon.addFile(QStringLiteral(":/star64.png"));
    setWindowIcon(icon);
    // System menu and close button only; the size is fixed below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(12);
    setFont(font);
    setBackground(this, Qt::white);

    buildMenu();
    buildHelpMenu();
    buildControls();
    setKeyboardOrder();
    connectHandlers();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Esc and Enter belong to the window before they reach whichever control has the focus.
    qApp->installEventFilter(this);

    std::vector<std::string> recent;
    for (const QString& name : userSettings().value(kRecentFilesKey).toStringList())
        recent.push_back(name.toStdString());
    RecentFiles recentFiles;
    recentFiles.setNames(recent);
    m_model.setRecentFiles(recentFiles);
    updateRecentMenu();
    setAcceptDrops(true);

    m_modelListener = m_model.subscribe([this](const Changes& changes) { showModel(changes); });
    // The built-in picture is part of the layout, the source before FormCreate.
    guarded([this] { m_model.setSource(loadPictureFile(QStringLiteral(":/demo.bmp"))); });
    handle(&Tgfilter::FormCreate, this);
    updateEditMenu();
}

Tgfilter::~Tgfilter()
{
    delete m_lupe;
    delete m_betrachter;
    delete m_histogramm;
    delete m_kurzanleitung;
    delete m_ueber;
    qApp->removeEventFilter(this);
    // Controls that lose the focus while they are torn down must not start handlers any more.
    for (QObject* component : m_components)
        QObject::disconnect(component, nullptr, this, nullptr);
    handle(&Tgfilter::FormDestroy, this);
}

void Tgfilter::buildMenu()
{
    // The captions carry the access keys that the platform would give them on its own.
    MM1 = menuBar();
    MM1->setObjectName(QStringLiteral("MM1"));
    MM1->setPalette(QApplication::palette(MM1));
    M5 = MM1->addMenu(QStringLiteral("&Datei"));
    M5->setObjectName(QStringLiteral("M5"));
    M6 = M5->addAction(QStringLiteral("&Abbildung laden"));
    M6->setObjectName(QStringLiteral("M6"));
    Speichern = M5->addAction(QStringLiteral("Abbildung &speichern"));
    Speichern->setObjectName(QStringLiteral("Speichern"));
    Speichern->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SpeichernUnter = M5->addAction(QStringLiteral("Abbildung speichern &unter …"));
    SpeichernUnter->setObjectName(QStringLiteral("SpeichernUnter"));
    SpeichernUnter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ZuletztGeoeffnet = M5->addMenu(QStringLiteral("&Zuletzt geöffnet"));
    ZuletztGeoeffnet->setObjectName(QStringLiteral("ZuletztGeoeffnet"));
    ListeLeeren = new QAction(QStringLiteral("&Liste leeren"), this);
    ListeLeeren->setObjectName(QStringLiteral("ListeLeeren"));
    Me4 = M5->addAction(QStringLiteral("&Beenden"));
    Me4->setObjectName(QStringLiteral("Me4"));
    Me4->setShortcut(QKeySequence(Qt::Key_Escape));
    f1 = M5->addAction(QStringLiteral("f"));
    f1->setObjectName(QStringLiteral("f1"));
    f1->setShortcut(QKeySequence(Qt::Key_Return));
    f1->setVisible(false);

    Bearbeiten = MM1->addMenu(QStringLiteral("&Bearbeiten"));
    Bearbeiten->setObjectName(QStringLiteral("Bearbeiten"));
    Rueckgaengig = Bearbeiten->addAction(QString());
    Rueckgaengig->setObjectName(QStringLiteral("Rueckgaengig"));
    Rueckgaengig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Wiederholen = Bearbeiten->addAction(QString());
    Wiederholen->setObjectName(QStringLiteral("Wiederholen"));
    Wiederholen->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) });

    Ansicht = MM1->addMenu(QStringLiteral("&Ansicht"));
    Ansicht->setObjectName(QStringLiteral("Ansicht"));
    PixelLupe = Ansicht->addAction(QStringLiteral("&Pixel-Lupe"));
    PixelLupe->setObjectName(QStringLiteral("PixelLupe"));
    PixelLupe->setShortcut(QKeySequence(Qt::Key_F2));
    BetrachterZeigen = Ansicht->addAction(QStringLiteral("&Betrachter"));
    BetrachterZeigen->setObjectName(QStringLiteral("BetrachterZeigen"));
    BetrachterZeigen->setShortcut(QKeySequence(Qt::Key_F3));
    HistogrammZeigen = Ansicht->addAction(QStringLiteral("&Histogramm"));
    HistogrammZeigen->setObjectName(QStringLiteral("HistogrammZeigen"));
    HistogrammZeigen->setShortcut(QKeySequence(Qt::Key_F4));
}

void Tgfilter::buildHelpMenu()
{
    // Rightmost: built after every other menu.
    Hilfe = MM1->addMenu(QStringLiteral("&Hilfe"));
    Hilfe->setObjectName(QStringLiteral("Hilfe"));
    KurzanleitungItem = Hilfe->addAction(QStringLiteral("&Kurzanleitung"));
    KurzanleitungItem->setObjectName(QStringLiteral("KurzanleitungItem"));
    KurzanleitungItem->setShortcut(QKeySequence(Qt::Key_F1));
    UeberItem = Hilfe->addAction(QStringLiteral("Ü&ber Farblabor"));
    UeberItem->setObjectName(QStringLiteral("UeberItem"));
}

void Tgfilter::buildControls()
{
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    P5 = new QWidget(client);
    P5->setObjectName(QStringLiteral("P5"));
    P5->setGeometry(0, 0, kPanelWidth, kClientHeight);
    setBackground(P5, QColor(240, 240, 240));

    P2 = new QWidget(client);
    P2->setObjectName(QStringLiteral("P2"));
    P2->setGeometry(kPanelWidth, 0, kClientWidth - kPanelWidth, kClientHeight);
    setBackground(P2, Qt::white);

    auto place = [](QWidget* control, const char* name, int left, int top, int width, int height) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(left, top, width, height);
    };
    auto button = [&](const char* name, int left, int top, int width, const QString& caption,
                      bool enabled) {
        auto* control = new QPushButton(caption, P5);
        place(control, name, left, top, width, 25);
        control->setEnabled(enabled);
        return control;
    };
    auto speedButton = [&](const char* name, int left, const QString& glyphPath) {
        auto* control = new QToolButton(P5);
        place(control, name, left, 682, 23, 24);
        control->setAutoRaise(true);
        control->setFocusPolicy(Qt::NoFocus);
        control->setIcon(glyph(glyphPath));
        control->setIconSize(QImage(glyphPath).size());
        return control;
    };

    L1 = new QLabel(QStringLiteral("Faktor"), P5);
    place(L1, "L1", 128, 104, 39, 14);

    SG1 = new TStringGrid(3, 3, 24, 24, 1, P5);
    place(SG1, "SG1", 32, 90, 75, 75);

    Edit1 = new QLineEdit(QStringLiteral("1"), P5);
    place(Edit1, "Edit1", 128, 124, 44, 22);

    C1 = new QComboBox(P5);
    place(C1, "C1", 16, 180, 169, 22);
    C1->setEditable(true);
    C1->setInsertPolicy(QComboBox::NoInsert);
    C1->setItemDelegate(new FixedHeightDelegate(C1));
    for (const Operation& operation : operations()) {
        if (operation.kind == OperationKind::Preset) {
            C1->addItem(QString::fromUtf8(operation.caption));
            C1->setItemData(
                C1->count() - 1, QString::fromUtf8(operation.description), Qt::ToolTipRole);
        }
    }
    C1->setCurrentIndex(-1);
    C1->setEditText(QStringLiteral("Hipass-Verfahren"));
    C1->setEnabled(false);
    // An editable combo box takes a typed text that names an item as a choice of that item, on
    // Enter and on leaving the field; only a choice from the list applies a preset.
    QObject::disconnect(C1->lineEdit(), SIGNAL(editingFinished()), C1, nullptr);
    QObject::disconnect(C1->lineEdit(), SIGNAL(returnPressed()), C1, nullptr);

    CB1 = new QCheckBox(QStringLiteral("Autozurücksetzen"), P5);
    place(CB1, "CB1", 32, 286, 217, 17);
    CB1->setChecked(true);

    rg1 = new QGroupBox(QStringLiteral("Randoptionen"), P5);
    place(rg1, "rg1", 32, 208, 137, 73);
    const QString items[]
        = { QStringLiteral("Spiegeln"), QStringLiteral("Erweitern"), QStringLiteral("Ignorieren") };
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(items[i], rg1);
        item->setGeometry(8, 19 + 17 * i, 121, 17);
    }
    setBorderOption(2);

    OD1 = new TOpenPictureDialog(this);
    OD1->setObjectName(QStringLiteral("OD1"));
    OD1->setFilter(kDialogFilter);
    SD1 = new TSavePictureDialog(this);
    SD1->setObjectName(QStringLiteral("SD1"));
    SD1->setTitle(QStringLiteral("Abbildung speichern"));
    SD1->setFilter(kSaveDialogFilter);

    D1 = button("D1", 24, 24, 154, QStringLiteral("Abbildung laden"), true);

    L2 = new QLabel(QStringLiteral("Transformationsmatrix"), P5);
    place(L2, "L2", 32, 64, 140, 14);
    QPalette navy = L2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    L2->setPalette(navy);

    D2 = button("D2", 24, 352, 154, QStringLiteral("Filter anwenden"), false);
    D3 = button("D3", 24, 312, 154, QStringLiteral("Zurücksetzen"), false);
    D4 = button("D4", 24, 392, 154, QStringLiteral("Graustufenbild"), false);
    D5 = button("D5", 24, 488, 154, QStringLiteral("Bild invertieren"), false);
    D6 = button("D6", 24, 520, 154, QStringLiteral("Helligkeit erhöhen"), false);
    D7 = button("D7", 24, 552, 154, QStringLiteral("Kontrast erhöhen"), false);

    // The model keeps the view's place and size; the control follows it.
    I1 = new TImage(P2);
    place(I1, "I1", kViewLayoutPlace.left, kViewLayoutPlace.top, kViewLayoutPlace.width,
        kViewLayoutPlace.height);
    I2 = new TImage(P5);
    place(I2, "I2", 104, 472, 640, 559);
    I2->setAutoSize(true);
    I2->setVisible(false);

    D8 = button("D8", 24, 424, 154, QStringLiteral("Mittelwertbild"), false);
    D11 = button("D11", 20, 584, 49, QStringLiteral("Rot"), false);
    D12 = button("D12", 76, 584, 49, QStringLiteral("Grün"), false);
    D13 = button("D13", 132, 584, 49, QStringLiteral("Blau"), false);
    D14 = button("D14", 20, 616, 49, QStringLiteral("R-G"), false);
    D15 = button("D15", 76, 616, 49, QStringLiteral("R-B"), false);
    D10 = button("D10", 132, 616, 49, QStringLiteral("G-B"), false);
    D9 = button("D9", 24, 456, 154, QStringLiteral("Sepia-Tönung"), false);
    D16 = button("D16", 20, 648, 49, QStringLiteral("R inv"), false);
    D17 = button("D17", 76, 648, 49, QStringLiteral("G inv"), false);
    D18 = button("D18", 132, 648, 49, QStringLiteral("B inv"), false);
    S1 = speedButton("S1", 104, QStringLiteral(":/arrow_h.bmp"));
    S2 = speedButton("S2", 131, QStringLiteral(":/arrow_v.bmp"));
    S3 = speedButton("S3", 158, QStringLiteral(":/arrow_hook.bmp"));

    m_components
        = { P5, L1, SG1, Edit1, C1, CB1, rg1, OD1, MM1, M5, M6, Me4, D1, L2, D2, D3, f1, D4, D5, D6,
              D7, P2, I1, I2, D8, D11, D12, D13, D14, D15, D10, D9, D16, D17, D18, S1, S2, S3 };
}

void Tgfilter::setKeyboardOrder()
{
    // Panels, labels, image controls and speed buttons take no part.
    const QList<QWidget*> order { SG1, Edit1, C1, CB1, rg1, D1, D2, D3, D4, D5, D6, D7, D8, D11,
        D12, D13, D14, D15, D10, D9, D16, D17, D18 };
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void Tgfilter::connectHandlers()
{
    auto onClick = [this](QAbstractButton* control, void (Tgfilter::*handler)(QObject*)) {
        connect(control, &QAbstractButton::clicked, this, [=, this] { handle(handler, control); });
    };
    auto onTrigger = [this](QAction* item, void (Tgfilter::*handler)(QObject*)) {
        connect(item, &QAction::triggered, this, [=, this] { handle(handler, item); });
    };

    onClick(D1, &Tgfilter::B1C);
    onTrigger(M6, &Tgfilter::B1C);
    onTrigger(f1, &Tgfilter::B2C);
    onClick(D3, &Tgfilter::B3C);
    onTrigger(Me4, &Tgfilter::B4C);
    onTrigger(Rueckgaengig, &Tgfilter::undo);
    onTrigger(Wiederholen, &Tgfilter::redo);
    onTrigger(PixelLupe, &Tgfilter::showLupe);
    onTrigger(BetrachterZeigen, &Tgfilter::showBetrachter);
    onTrigger(HistogrammZeigen, &Tgfilter::showHistogramm);
    onTrigger(Speichern, &Tgfilter::save);
    onTrigger(SpeichernUnter, &Tgfilter::saveAs);
    onTrigger(ListeLeeren, &Tgfilter::clearRecent);
    onTrigger(KurzanleitungItem, &Tgfilter::showKurzanleitung);
    onTrigger(UeberItem, &Tgfilter::showUeber);
    // Only a choice from the list applies a preset, also the same one again; typing does not.
    connect(C1, &QComboBox::activated, this, [this] { handle(&Tgfilter::C1C, C1); });
    connect(CB1, &QCheckBox::toggled, this, [this](bool on) { m_model.setAutoReset(on); });

    // Every operation button from the table, with its description as the tooltip.
    for (const Operation& operation : operations()) {
        if (!operation.control)
            continue;
        auto* control = qobject_cast<QAbstractButton*>(
            findComponent(m_components, QString::fromLatin1(operation.control)));
        if (!control)
            continue;
        m_operationOf.insert(control, &operation);
        control->setToolTip(QString::fromUtf8(operation.description));
        const std::string_view id = operation.id;
        onClick(control,
            id == "filter"            ? &Tgfilter::B2C
                : id == "sepia"       ? &Tgfilter::D9C
                : id == "invertieren" ? &Tgfilter::D5C
                : id == "drehen"      ? &Tgfilter::S3C
                                      : &Tgfilter::D4C);
    }
    D1->setToolTip(QStringLiteral("Öffnet ein Bild aus einer Datei"));
    D3->setToolTip(QStringLiteral("Zeigt wieder das unveränderte geladene Bild"));
}

void Tgfilter::handle(void (Tgfilter::*handler)(QObject*), QObject* sender)
{
    guarded([=, this] { (this->*handler)(sender); });
}

int Tgfilter::borderOption() const
{
    const QList<QRadioButton*> items = rg1->findChildren<QRadioButton*>();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void Tgfilter::setBorderOption(int index)
{
    rg1->findChildren<QRadioButton*>().at(index)->setChecked(true);
}

void Tgfilter::showModel(const Changes& changes)
{
    if (I1 && (changes.pixels || changes.place)) {
        // Shares the view's pixels; the control paints the visible rows at the next paint.
        I1->picture().assign(m_model.view());
        const ViewPlace place = m_model.place();
        I1->setGeometry(place.left, place.top, place.width, place.height);
    }
    if (changes.files) {
        storeRecentFiles();
        updateRecentMenu();
    }
    updateEditMenu();
}

void Tgfilter::updateRecentMenu()
{
    // The old items go later, not at once: the one that started this change may still be busy
    // with its signal.
    for (QAction* item : ZuletztGeoeffnet->actions()) {
        ZuletztGeoeffnet->removeAction(item);
        if (item != ListeLeeren)
            item->deleteLater();
    }
    const std::vector<std::string>& names = m_model.recentFiles().names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString fileName = qt(names[i]);
        auto* item = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(menuCaption(fileName)), ZuletztGeoeffnet);
        item->setData(fileName);
        connect(
            item, &QAction::triggered, this, [=, this] { handle(&Tgfilter::openRecent, item); });
        ZuletztGeoeffnet->addAction(item);
    }
    ZuletztGeoeffnet->addSeparator();
    ZuletztGeoeffnet->addAction(ListeLeeren);
    ZuletztGeoeffnet->menuAction()->setEnabled(!names.empty());
}

void Tgfilter::storeRecentFiles() const
{
    QStringList names;
    for (const std::string& name : m_model.recentFiles().names())
        names.append(qt(name));
    userSettings().setValue(kRecentFilesKey, names);
}

void Tgfilter::updateEditMenu()
{
    const bool canUndo = m_model.canUndo();
    Rueckgaengig->setEnabled(canUndo);
    Rueckgaengig->setText(canUndo ? QStringLiteral("&Rückgängig: ") + qt(m_model.undoName())
                                  : QStringLiteral("&Rückgängig"));
    const bool canRedo = m_model.canRedo();
    Wiederholen->setEnabled(canRedo);
    Wiederholen->setText(canRedo ? QStringLiteral("&Wiederholen: ") + qt(m_model.redoName())
                                 : QStringLiteral("&Wiederholen"));
}

void Tgfilter::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        handle(&Tgfilter::FormShow, this);
        if (!m_shown) {
            m_shown = true;
            if (const QScreen* display = screen()) {
                const QRect area = display->geometry();
                move(area.x() + (area.width() - width()) / 2,
                    area.y() + (area.height() - height()) / 2);
            }
            if (!focusWidget())
                SG1->setFocus(Qt::OtherFocusReason);
        }
    }
    QMainWindow::showEvent(event);
}

bool Tgfilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        const auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == this)
            return dropFilter(event);
        return QMainWindow::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    // While a popup is open (the preset list, a menu) every key is the popup's: no shortcut of
    // the window may take it, so Esc closes the list and not the program.
    if (QApplication::activePopupWidget()) {
        if (type != QEvent::ShortcutOverride)
            return false;
        event->accept();
        return true;
    }
    auto* control = qobject_cast<QWidget*>(watched);
    // Keys in another window (a dialog) and in the menu bar are theirs.
    if (!control || control->window() != this || qobject_cast<QMenuBar*>(control))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (auto* field = qobject_cast<QLineEdit*>(control); field && textUndo(field, *key, type))
        return true;
    if (!isWindowKey(*key))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed here so that the key press follows and is dispatched below, exactly once.
        const QAction* item = key->key() == Qt::Key_Escape ? Me4 : f1;
        if (!clickable(item))
            return false;
        key->accept();
        return true;
    }
    return dispatchShortcut(*key);
}

bool Tgfilter::dropFilter(QEvent* event)
{
    // Drag-enter and drag-move events are drop events as well.
    auto* drop = static_cast<QDropEvent*>(event);
    const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
    // Dragged text stays the text fields' own.
    if (urls.isEmpty())
        return false;
    if (!urls.first().isLocalFile()) {
        drop->ignore();
        return true;
    }
    // A copy whatever the source proposes: a move would let a file manager delete the file.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        // After the drop has ended: an error box must not hold up the program it came from.
        const QString fileName = urls.first().toLocalFile();
        QTimer::singleShot(0, this, [this, fileName] { openFileGuarded(fileName); });
    }
    return true;
}

bool Tgfilter::textUndo(QLineEdit* field, QKeyEvent& key, QEvent::Type type)
{
    const TextEditKey edit = textEditKey(key);
    if (edit == TextEditKey::None)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed so that the menu's Ctrl+Z does not take it; the key press follows.
        key.accept();
        return true;
    }
    if (edit == TextEditKey::Undo)
        field->undo();
    else
        field->redo();
    return true;
}

bool Tgfilter::dispatchShortcut(const QKeyEvent& key)
{
    // The item acts whether or not it is shown: "f" never is.
    QAction* item = key.key() == Qt::Key_Escape ? Me4 : f1;
    if (!clickable(item))
        return false;
    item->trigger();
    return true;
}

// Handlers

void Tgfilter::FormCreate(QObject*)
{
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            SG1->setCell(col, row, QStringLiteral("-1"));
    }
    SG1->setCell(1, 1, QStringLiteral("9"));
}

void Tgfilter::FormShow(QObject*) { uebernehmen(); }

void Tgfilter::FormDestroy(QObject*)
{
    m_modelListener.reset();
    auto release = [this](TImage*& image) {
        std::erase(m_components, image);
        delete image;
        image = nullptr;
    };
    release(I1);
    release(I2);
}

void Tgfilter::B4C(QObject*) { close(); }

void Tgfilter::uebernehmen()
{
    m_model.uebernehmen();
    enableOperations();
}

void Tgfilter::enableOperations()
{
    for (int n = 2; n <= 18; ++n) {
        if (QObject* component = findComponent(m_components, QStringLiteral("d%1").arg(n)))
            component->setProperty("enabled", true);
    }
    CB1->setEnabled(true);
    C1->setEnabled(true);
}

void Tgfilter::zurueck(QObject*) { m_model.zurueck(); }

void Tgfilter::B1C(QObject*)
{
    if (!OD1->execute(this))
        return;
    openFile(OD1->fileName());
}

void Tgfilter::openFile(const QString& fileName)
{
    m_model.load(loadPictureFile(fileName), fileName.toStdString());
    enableOperations();
    // The result is usually kept beside the picture it came from.
    const QFileInfo loaded(fileName);
    SD1->setFileName(loaded.dir().filePath(loaded.completeBaseName()));
}

void Tgfilter::openFileGuarded(const QString& fileName)
{
    guarded([&] { openFile(fileName); });
}

void Tgfilter::openArguments(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return;
    // Absolute, so that the recent list still finds it from another working folder.
    const QString fileName = QFileInfo(arguments[1]).absoluteFilePath();
    QTimer::singleShot(0, this, [this, fileName] { openFileGuarded(fileName); });
}

void Tgfilter::openRecent(QObject* sender)
{
    const auto* item = qobject_cast<const QAction*>(sender);
    if (!item)
        return;
    const QString fileName = item->data().toString();
    if (!QFileInfo::exists(fileName))
        m_model.forgetRecentFile(fileName.toStdString());
    openFile(fileName);
}

void Tgfilter::clearRecent(QObject*) { m_model.clearRecentFiles(); }

void Tgfilter::save(QObject* sender)
{
    if (m_model.savedFileName().empty())
        saveAs(sender);
    else
        saveTo(qt(m_model.savedFileName()));
}

void Tgfilter::saveAs(QObject*)
{
    if (!SD1->execute(this))
        return;
    saveTo(SD1->fileName());
}

void Tgfilter::saveTo(const QString& fileName)
{
    m_model.save(
        fileName.toStdString(), [&](const TBitmap& view) { savePictureFile(view, fileName); });
}

void Tgfilter::B3C(QObject*) { m_model.reset(); }

FilterSettings Tgfilter::readFilterSettings(QLineEdit** failed) const
{
    // Row by row, then the factor: the order in which a wrong entry is reported.
    QLineEdit* entry = nullptr;
    auto read = [&](QLineEdit* field) {
        entry = field;
        return strToInt(field->text());
    };
    FilterSettings settings = m_model.filterSettings();
    try {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                settings.kernel[static_cast<std::size_t>(3 * row + col)]
                    = read(SG1->editor(col, row));
        }
        settings.factor = factorFromValue(read(Edit1));
    } catch (const AppError&) {
        if (failed)
            *failed = entry;
        throw;
    }
    if (const int option = borderOption(); option >= 0)
        settings.border = static_cast<BorderOption>(option);
    return settings;
}

void Tgfilter::apply(const Operation& operation)
{
    m_model.apply(operation, [this] {
        QLineEdit* failed = nullptr;
        try {
            return readFilterSettings(&failed);
        } catch (const AppError&) {
            // The entry that did not convert takes the focus with its text selected, so that
            // the user sees it when the error box closes and can type over it.
            failed->setFocus(Qt::OtherFocusReason);
            failed->selectAll();
            throw;
        }
    });
}

void Tgfilter::B2C(QObject*) { apply(*findOperation("filter")); }

void Tgfilter::C1C(QObject*)
{
    const Operation* preset = presetOperation(C1->currentIndex());
    if (!preset)
        return;
    const Vorgabe& vorgabe = vorgaben[static_cast<std::size_t>(preset->preset)];
    Edit1->setText(intToStr(vorgabe.werte[9]));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            SG1->setCell(
                col, row, intToStr(vorgabe.werte[static_cast<std::size_t>(3 * row + col)]));
    }
    apply(*preset);
}

void Tgfilter::D4C(QObject* sender)
{
    if (const Operation* operation = m_operationOf.value(sender))
        apply(*operation);
}

void Tgfilter::D9C(QObject*) { apply(*findOperation("sepia")); }

void Tgfilter::D5C(QObject*) { apply(*findOperation("invertieren")); }

void Tgfilter::S3C(QObject*) { apply(*findOperation("drehen")); }

void Tgfilter::undo(QObject*) { m_model.undo(); }

namespace {

// A tool window in front of the others, with the keyboard.
void bringUp(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void Tgfilter::showLupe(QObject*)
{
    if (!m_lupe) {
        m_lupe = new Lupe(*this);
        // It follows what is typed into the grid and the factor, and the border option.
        auto refresh = [this] { m_lupe->refresh(); };
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                connect(SG1->editor(col, row), &QLineEdit::textChanged, m_lupe, refresh);
        }
        connect(Edit1, &QLineEdit::textChanged, m_lupe, refresh);
        for (QRadioButton* item : rg1->findChildren<QRadioButton*>())
            connect(item, &QRadioButton::toggled, m_lupe, refresh);
        connect(CB1, &QCheckBox::toggled, m_lupe, refresh);
        placeBeside(m_lupe, 0);
    }
    bringUp(m_lupe);
}

void Tgfilter::showBetrachter(QObject*)
{
    if (!m_betrachter) {
        m_betrachter = new Betrachter(m_model);
        placeBeside(m_betrachter, 0);
    }
    bringUp(m_betrachter);
}

void Tgfilter::showHistogramm(QObject*)
{
    if (!m_histogramm) {
        m_histogramm = new Histogramm(m_model);
        placeBeside(m_histogramm, m_betrachter ? m_betrachter->frameGeometry().height() + 8 : 0);
    }
    bringUp(m_histogramm);
}

// Shows a new tool window beside this one, `below` pixels lower, where the screen has room, else
// at the screen's edge.
void Tgfilter::placeBeside(QWidget* window, int below)
{
    window->show();
    QPoint place(frameGeometry().right() + 8, frameGeometry().top() + below);
    if (const QScreen* display = screen()) {
        const QRect area = display->availableGeometry();
        const QSize size = window->frameGeometry().size();
        place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - size.width())));
        place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - size.height())));
    }
    window->move(place);
}

void Tgfilter::redo(QObject*) { m_model.redo(); }

// Help

void Tgfilter::showKurzanleitung(QObject*)
{
    // Built at its first opening, when every menu item whose key it lists exists.
    if (!m_kurzanleitung) {
        m_kurzanleitung = new Kurzanleitung(*MM1, font());
        m_kurzanleitung->move(frameGeometry().topLeft() + QPoint(40, 40));
    }
    bringUp(m_kurzanleitung);
}

void Tgfilter::showUeber(QObject*)
{
    if (!m_ueber) {
        m_ueber = new UeberFarblabor(font());
        m_ueber->move(frameGeometry().center() - m_ueber->rect().center());
    }
    bringUp(m_ueber);
}
