#include "app/gfilter.h"

#include "app/anzeigegroesse.h"
#include "app/arbeitsblattdialog.h"
#include "app/filecommands.h"
#include "app/filterpanel.h"
#include "app/menuitems.h"
#include "app/toolwindows.h"
#include "platform/errorbox.h"
#include "platform/loadpicture.h"
#include "platform/picturedialog.h"
#include "platform/qtext.h"
#include "platform/stringgrid.h"
#include "platform/timage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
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
    buildControls();
    setKeyboardOrder();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_filterPanel = std::make_unique<FilterPanel>(m_model, *SG1, *Edit1, *rg1, *C1);
    m_files = std::make_unique<FileCommands>(
        m_model, *this, *recentMenu, *clearRecentItem, *restoreSessionItem);
    m_toolWindows = std::make_unique<ToolWindows>(m_model, *this, *P2, *I1, *MM1);
    connectHandlers();
    // Esc and Enter belong to the window before they reach whichever control has the focus.
    qApp->installEventFilter(this);

    m_modelListener = m_model.subscribe([this](const Changes& changes) { showModel(changes); });
    // The built-in picture is part of the layout, the source before FormCreate.
    guarded([this] { m_model.setSource(loadPictureFile(FileCommands::builtInPicture())); });
    handle(&Tgfilter::FormCreate, this);
    updateEditMenu();
}

Tgfilter::~Tgfilter()
{
    // The tool windows first: the Pixel-Lupe lets go of the view control.
    m_toolWindows.reset();
    qApp->removeEventFilter(this);
    // Controls that lose the focus while they are torn down must not start handlers any more.
    for (QObject* control : findChildren<QObject*>())
        QObject::disconnect(control, nullptr, this, nullptr);
    handle(&Tgfilter::FormDestroy, this);
}

void Tgfilter::buildMenu()
{
    // The captions carry the access keys that the platform would give them on its own.
    MM1 = menuBar();
    MM1->setObjectName(QStringLiteral("MM1"));
    MM1->setPalette(QApplication::palette(MM1));
    auto addMenu = [this](Menu which, const char* name) {
        QMenu* made = MM1->addMenu(QString::fromUtf8(menuCaption(which)));
        made->setObjectName(QLatin1String(name));
        return made;
    };
    auto item = [](QMenu* menu, const char* name) {
        const MenuItem& declared = menuItem(name);
        return addMenuItem(*menu, declared.name, declared.caption, declared.keys);
    };
    // The tool windows' items of a menu, as ToolWindows declares them.
    auto toolItems = [](QMenu* menu, Menu which) {
        for (const ToolWindowKind& kind : ToolWindows::kinds()) {
            if (kind.menu == which)
                addMenuItem(*menu, kind.item, kind.caption,
                    kind.key.isEmpty() ? QList<QKeySequence>() : QList { kind.key });
        }
    };
    auto toolItem = [](QMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QLatin1String(name));
    };

    M5 = addMenu(Menu::Datei, "M5");
    M6 = item(M5, "M6");
    saveItem = item(M5, "Speichern");
    saveAsItem = item(M5, "SpeichernUnter");
    arbeitsblattItem = item(M5, "ArbeitsblattErstellen");
    recentMenu = M5->addMenu(QStringLiteral("&Zuletzt geöffnet"));
    recentMenu->setObjectName(QStringLiteral("ZuletztGeoeffnet"));
    builtInItem = item(M5, "MitgeliefertesFoto");
    clearRecentItem = new QAction(QStringLiteral("&Liste leeren"), this);
    clearRecentItem->setObjectName(QStringLiteral("ListeLeeren"));
    restoreSessionItem = item(M5, "SitzungWiederherstellen");
    Me4 = item(M5, "Me4");
    f1 = M5->addAction(QStringLiteral("f"));
    f1->setObjectName(QStringLiteral("f1"));
    f1->setShortcut(QKeySequence(Qt::Key_Return));
    f1->setVisible(false);

    editMenu = addMenu(Menu::Bearbeiten, "Bearbeiten");
    undoItem = item(editMenu, "Rueckgaengig");
    redoItem = item(editMenu, "Wiederholen");
    editMenu->addSeparator();
    ansichtUebernehmenItem = item(editMenu, "AnsichtUebernehmen");

    viewMenu = addMenu(Menu::Ansicht, "Ansicht");
    toolItems(viewMenu, Menu::Ansicht);
    lupeItem = toolItem(viewMenu, "PixelLupe");
    betrachterItem = toolItem(viewMenu, "BetrachterZeigen");
    histogrammItem = toolItem(viewMenu, "HistogrammZeigen");
    schrittItem = toolItem(viewMenu, "SchrittFuerSchritt");
    viewMenu->addSeparator();
    rearrangeItem = item(viewMenu, "WerkzeugfensterNeuAnordnen");
    new AnzeigegroesseMenu(*viewMenu, *this);

    // Rightmost: built after every other menu.
    helpMenu = addMenu(Menu::Hilfe, "Hilfe");
    toolItems(helpMenu, Menu::Hilfe);
    kurzanleitungItem = toolItem(helpMenu, "KurzanleitungItem");
    ueberItem = toolItem(helpMenu, "UeberItem");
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
    auto button = [&](const char* name, int left, int top, int width, const QString& caption) {
        auto* control = new QPushButton(caption, P5);
        place(control, name, left, top, width, 25);
        return control;
    };
    // An operation button: its caption from the operation table, disabled until a picture has
    // been taken over.
    auto operationButton = [&](const char* name, int left, int top, int width) {
        QPushButton* control
            = button(name, left, top, width, QString::fromUtf8(operationOfControl(name)->caption));
        control->setEnabled(false);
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

    Edit1 = new QLineEdit(QString::number(kStartFactor), P5);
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
    C1->setEditText(QString::fromUtf8(vorgaben[kStartPreset].name));
    C1->setEnabled(false);
    // An editable combo box takes a typed text that names an item as a choice of that item, on
    // Enter and on leaving the field; only a choice from the list applies a preset.
    QObject::disconnect(C1->lineEdit(), SIGNAL(editingFinished()), C1, nullptr);
    QObject::disconnect(C1->lineEdit(), SIGNAL(returnPressed()), C1, nullptr);

    CB1 = new QCheckBox(QStringLiteral("Autozurücksetzen"), P5);
    place(CB1, "CB1", 32, 286, 217, 17);
    CB1->setChecked(kStartAutoReset);

    rg1 = new QGroupBox(QStringLiteral("Randoptionen"), P5);
    place(rg1, "rg1", 32, 208, 137, 73);
    for (std::size_t i = 0; i < kBorderOptions.size(); ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(borderName(kBorderOptions[i])), rg1);
        item->setObjectName(QLatin1String(borderName(kBorderOptions[i])));
        item->setGeometry(8, 19 + 17 * static_cast<int>(i), 121, 17);
    }
    rg1->findChildren<QRadioButton*>().at(static_cast<int>(kStartBorder))->setChecked(true);

    OD1 = new TOpenPictureDialog(this);
    OD1->setObjectName(QStringLiteral("OD1"));
    OD1->setFilter(kDialogFilter);

    D1 = button("D1", 24, 24, 154, QStringLiteral("Abbildung laden"));

    L2 = new QLabel(QStringLiteral("Transformationsmatrix"), P5);
    place(L2, "L2", 32, 64, 140, 14);
    QPalette navy = L2->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    L2->setPalette(navy);

    D2 = operationButton("D2", 24, 352, 154);
    D3 = button("D3", 24, 312, 154, QStringLiteral("Zurücksetzen"));
    D3->setEnabled(false);
    D4 = operationButton("D4", 24, 392, 154);
    D5 = operationButton("D5", 24, 488, 154);
    D6 = operationButton("D6", 24, 520, 154);
    D7 = operationButton("D7", 24, 552, 154);

    // The model keeps the view's place and size; the control follows it.
    I1 = new TImage(P2);
    place(I1, "I1", kViewLayoutPlace.left, kViewLayoutPlace.top, kViewLayoutPlace.width,
        kViewLayoutPlace.height);
    I2 = new TImage(P5);
    place(I2, "I2", 104, 472, 640, 559);
    I2->setAutoSize(true);
    I2->setVisible(false);

    D8 = operationButton("D8", 24, 424, 154);
    D11 = operationButton("D11", 20, 584, 49);
    D12 = operationButton("D12", 76, 584, 49);
    D13 = operationButton("D13", 132, 584, 49);
    D14 = operationButton("D14", 20, 616, 49);
    D15 = operationButton("D15", 76, 616, 49);
    D10 = operationButton("D10", 132, 616, 49);
    D9 = operationButton("D9", 24, 456, 154);
    D16 = operationButton("D16", 20, 648, 49);
    D17 = operationButton("D17", 76, 648, 49);
    D18 = operationButton("D18", 132, 648, 49);
    S1 = speedButton("S1", 104, QStringLiteral(":/arrow_h.bmp"));
    S2 = speedButton("S2", 131, QStringLiteral(":/arrow_v.bmp"));
    S3 = speedButton("S3", 158, QStringLiteral(":/arrow_hook.bmp"));

    m_operationControls
        = { D2, D3, D4, D5, D6, D7, D8, D11, D12, D13, D14, D15, D10, D9, D16, D17, D18, CB1, C1 };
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
    // The items beyond the window's own hand over to the parts that do the work.
    auto onTriggerDo = [this](QAction* item, auto work) {
        connect(item, &QAction::triggered, this, [work] { guarded(work); });
    };

    onClick(D1, &Tgfilter::B1C);
    onTrigger(M6, &Tgfilter::B1C);
    onTrigger(f1, &Tgfilter::B2C);
    onClick(D3, &Tgfilter::B3C);
    onTrigger(Me4, &Tgfilter::B4C);
    // Only a choice from the list applies a preset, also the same one again; typing does not.
    connect(C1, &QComboBox::activated, this, [this] { handle(&Tgfilter::C1C, C1); });
    connect(CB1, &QCheckBox::toggled, this, [this](bool on) { m_model.setAutoReset(on); });
    // Every operation button: D2 runs the filter, D5, D9 and S3 their own handlers, the others
    // the shared one; each with its description from the operation table as the tooltip.
    for (const Operation& operation : operations()) {
        if (!operation.control)
            continue;
        auto* control = findChild<QAbstractButton*>(QLatin1String(operation.control));
        control->setToolTip(QString::fromUtf8(operation.description));
        const std::string_view name = operation.control;
        onClick(control,
            name == "D2"       ? &Tgfilter::B2C
                : name == "D9" ? &Tgfilter::D9C
                : name == "D5" ? &Tgfilter::D5C
                : name == "S3" ? &Tgfilter::S3C
                               : &Tgfilter::D4C);
    }
    for (QWidget* control : findChildren<QWidget*>()) {
        if (const char* tip = controlTip(control->objectName().toStdString()))
            control->setToolTip(QString::fromUtf8(tip));
    }

    // Typing not yet applied is undone in its field first, as the item's caption says.
    onTriggerDo(undoItem, [this] {
        if (!m_filterPanel->undoTyping())
            m_model.undo();
    });
    onTriggerDo(redoItem, [this] {
        if (!m_filterPanel->redoTyping())
            m_model.redo();
    });
    onTriggerDo(ansichtUebernehmenItem, [this] { m_model.ansichtUebernehmen(); });
    connect(m_filterPanel.get(), &FilterPanel::typingChanged, this, &Tgfilter::updateEditMenu);
    connect(m_filterPanel.get(), &FilterPanel::undoKey, undoItem, &QAction::trigger);
    connect(m_filterPanel.get(), &FilterPanel::redoKey, redoItem, &QAction::trigger);
    FileCommands& files = *m_files;
    onTriggerDo(saveItem, [&files] { files.save(); });
    onTriggerDo(saveAsItem, [&files] { files.saveAs(); });
    onTriggerDo(builtInItem, [&files] { files.openBuiltIn(); });
    onTriggerDo(clearRecentItem, [&files] { files.clearRecent(); });
    onTriggerDo(restoreSessionItem, [&files] { files.restoreSession(); });
    ToolWindows& tools = *m_toolWindows;
    onTriggerDo(
        arbeitsblattItem, [this, &tools] { ArbeitsblattDialog::open(m_model, tools, *I1, *this); });
    for (const ToolWindowKind& kind : ToolWindows::kinds()) {
        onTriggerDo(MM1->findChild<QAction*>(QLatin1String(kind.item)),
            [&tools, &kind] { tools.show(kind); });
    }
    onTriggerDo(rearrangeItem, [&tools] { tools.rearrange(); });
}

void Tgfilter::handle(void (Tgfilter::*handler)(QObject*), QObject* sender)
{
    guarded([=, this] { (this->*handler)(sender); });
}

void Tgfilter::showModel(const Changes& changes)
{
    if (I1 && (changes.pixels || changes.place)) {
        // Shares the view's pixels; the control paints the visible rows at the next paint.
        I1->picture().assign(m_model.view());
        const ViewPlace place = m_model.place();
        I1->setGeometry(place.left, place.top, place.width, place.height);
    }
    if (changes.settings)
        CB1->setChecked(m_model.autoReset());
    // The take-over enables the operation controls, and nothing disables them again.
    if (changes.source && m_model.takenOver()) {
        for (QWidget* control : m_operationControls)
            control->setEnabled(true);
    }
    updateEditMenu();
}

void Tgfilter::updateEditMenu()
{
    const QString typing = QStringLiteral("Eingabe im Feld");
    const bool undoTyping = m_filterPanel->canUndoTyping();
    const bool canUndo = undoTyping || m_model.canUndo();
    undoItem->setEnabled(canUndo);
    const QString undoCaption = QString::fromUtf8(menuItem("Rueckgaengig").caption);
    undoItem->setText(canUndo
            ? undoCaption + QStringLiteral(": ") + (undoTyping ? typing : qt(m_model.undoName()))
            : undoCaption);
    const bool redoTyping = m_filterPanel->canRedoTyping();
    const bool canRedo = redoTyping || m_model.canRedo();
    redoItem->setEnabled(canRedo);
    const QString redoCaption = QString::fromUtf8(menuItem("Wiederholen").caption);
    redoItem->setText(canRedo
            ? redoCaption + QStringLiteral(": ") + (redoTyping ? typing : qt(m_model.redoName()))
            : redoCaption);
    ansichtUebernehmenItem->setEnabled(m_model.kannAnsichtUebernehmen());
}

void Tgfilter::closeEvent(QCloseEvent* event)
{
    // Gone at once for the user (and its tool windows with it); the work is kept after.
    hide();
    FileCommands& files = *m_files;
    guarded([&files] { files.keepSession(); });
    QMainWindow::closeEvent(event);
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
    // Keys in another window (a dialog) are theirs.
    if (!control || control->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isWindowKey(*key))
        return false;
    // Enter opens the menu that the menu bar highlights. Esc ends the program there too: the bar
    // keeps the keyboard after a menu was closed with Esc, and the next Esc must not only leave it.
    const auto* bar = qobject_cast<QMenuBar*>(control);
    if (bar && bar->activeAction() && key->key() != Qt::Key_Escape)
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
            SG1->setCell(
                col, row, QString::number(kStartKernel[static_cast<std::size_t>(row * 3 + col)]));
    }
}

void Tgfilter::FormShow(QObject*) { uebernehmen(); }

void Tgfilter::FormDestroy(QObject*)
{
    m_modelListener.reset();
    delete I1;
    I1 = nullptr;
    delete I2;
    I2 = nullptr;
}

void Tgfilter::B4C(QObject*) { close(); }

void Tgfilter::uebernehmen() { m_model.uebernehmen(); }

void Tgfilter::zurueck(QObject*) { m_model.zurueck(); }

void Tgfilter::B1C(QObject*)
{
    if (!OD1->execute(this))
        return;
    m_files->open(OD1->fileName());
}

void Tgfilter::B3C(QObject*) { m_model.reset(); }

void Tgfilter::B2C(QObject*) { press(*findOperation("filter")); }

void Tgfilter::C1C(QObject*)
{
    if (const Operation* preset = presetOperation(C1->currentIndex()))
        press(*preset);
}

// Fifteen buttons share D4C, which tells them apart by the sender: each runs the operation the
// table gives its control.
void Tgfilter::D4C(QObject* sender)
{
    if (const Operation* operation = operationOfControl(sender->objectName().toStdString()))
        press(*operation);
}

void Tgfilter::D9C(QObject*) { press(*findOperation("sepia")); }

void Tgfilter::D5C(QObject*) { press(*findOperation("invertieren")); }

void Tgfilter::S3C(QObject*) { press(*findOperation("drehen")); }

void Tgfilter::press(const Operation& operation)
{
    // The filter and the presets take what the filter's controls hold; the other buttons their
    // operations' declared amounts, never those the menu items keep.
    if (operation.kind == OperationKind::Filter || operation.kind == OperationKind::Preset)
        m_filterPanel->press(operation);
    else
        m_model.apply(operation, Model::OwnValues::Declared);
}
