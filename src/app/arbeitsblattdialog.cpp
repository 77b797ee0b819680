/*
 * Collects the pixels, title, operation and channel of a worksheet in a window that stays open
 * beside the main one, then has it written as a PDF. Clicks in the view arrive through an event
 * filter and change m_pixels, from which showPixels rebuilds the list and the state of the
 * buttons. Model changes and a new operation go through refresh, which drops pixels the picture no
 * longer has and updates the suggested title. The picture and filter settings are not kept here
 * but asked of the model when needed.
 */
#include "app/arbeitsblattdialog.h"

#include "app/lupe.h"
#include "app/toolwindows.h"
#include "lesson/schritt.h"
#include "model/model.h"
#include "model/operations.h"
#include "platform/errorbox.h"
#include "platform/picturedialog.h"
#include "platform/timage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kHint = QStringLiteral(
    "Ein Klick in die Ansicht nimmt ein Pixel als Aufgabe auf, ein Klick auf ein gewähltes nimmt "
    "es wieder heraus; höchstens %1 Aufgaben.")
                          .arg(Arbeitsblatt::kMaxTasks);

} // namespace

ArbeitsblattDialog& ArbeitsblattDialog::open(
    Model& model, const ToolWindows& tools, TImage& viewControl, QWidget& window)
{
    // At most one dialog for each window: an open one is brought forward with its chosen pixels. A
    // closed one has been deleted through WA_DeleteOnClose, so the next call starts afresh.
    auto* dialog = window.findChild<ArbeitsblattDialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new ArbeitsblattDialog(model, tools, viewControl, window);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return *dialog;
}

ArbeitsblattDialog::ArbeitsblattDialog(
    Model& model, const ToolWindows& tools, TImage& viewControl, QWidget& window)
    : QDialog(&window)
    , m_model(model)
    , m_viewControl(&viewControl)
{
    setObjectName(QStringLiteral("ArbeitsblattDialog"));
    setWindowTitle(QStringLiteral("Arbeitsblatt erstellen"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps this dialog out of Qt's decision to quit when the last window closes, so leaving it
    // open does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("Titel"));
    m_title->setMinimumWidth(360);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Aufgaben"));
    m_list->setMinimumHeight(150);
    m_hint = new QLabel(kHint, this);
    m_hint->setWordWrap(true);
    m_vorschlagen = new QPushButton(QStringLiteral("&Vorschlagen"), this);
    m_vorschlagen->setObjectName(QStringLiteral("Vorschlagen"));
    m_vorschlagen->setToolTip(QStringLiteral(
        "Ein Pixel im Inneren, eines am Rand und eine Ecke, damit die Randoption vorkommt"));
    m_entfernen = new QPushButton(QStringLiteral("&Entfernen"), this);
    m_entfernen->setObjectName(QStringLiteral("Entfernen"));
    m_entfernen->setToolTip(QStringLiteral("Die gewählte Aufgabe streichen"));
    m_verfahren = new QComboBox(this);
    m_verfahren->setObjectName(QStringLiteral("Verfahren"));
    // The enumerator travels as item data, so operation() does not depend on the order of the
    // entries.
    for (const WalkOperation operation : Arbeitsblatt::operations())
        m_verfahren->addItem(QString::fromStdString(WalkController::caption(operation)),
            static_cast<int>(operation));
    m_verfahren->setToolTip(
        QStringLiteral("Wozu die Aufgaben fragen; gerechnet wird mit dem Rand (und der Matrix und "
                       "dem Faktor, wo das Verfahren sie liest) aus dem Filterfeld"));
    m_kanal = new QComboBox(this);
    m_kanal->setObjectName(QStringLiteral("Kanal"));
    // Here the position itself is the value: channel() casts the index, so this order must be that
    // of the enumerators.
    for (const Channel c : { Channel::Rot, Channel::Gruen, Channel::Blau })
        m_kanal->addItem(channelName(c));
    m_loesungen = new QCheckBox(QStringLiteral("&Lösungen auf eigener Seite"), this);
    m_loesungen->setObjectName(QStringLiteral("Loesungen"));
    m_loesungen->setChecked(true);
    m_loesungen->setToolTip(QStringLiteral("Ohne Haken enthält das Arbeitsblatt keine Lösungen"));

    auto* buttons = new QDialogButtonBox(this);
    m_erstellen = buttons->addButton(QStringLiteral("E&rstellen …"), QDialogButtonBox::AcceptRole);
    m_erstellen->setObjectName(QStringLiteral("Erstellen"));
    m_erstellen->setDefault(true);
    QPushButton* abbrechen
        = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("Abbrechen"));

    auto* taskButtons = new QVBoxLayout;
    taskButtons->addWidget(m_vorschlagen);
    taskButtons->addWidget(m_entfernen);
    taskButtons->addStretch();
    auto* tasks = new QHBoxLayout;
    tasks->addWidget(m_list, 1);
    tasks->addLayout(taskButtons);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Titel:"), m_title);
    form->addRow(QStringLiteral("Verf&ahren:"), m_verfahren);
    form->addRow(QStringLiteral("Aufgaben:"), tasks);
    form->addRow(QString(), m_hint);
    form->addRow(QStringLiteral("&Kanal:"), m_kanal);
    form->addRow(QString(), m_loesungen);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_vorschlagen, &QPushButton::clicked, this, [this] { guarded([this] { propose(); }); });
    connect(m_entfernen, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        // Rows and m_pixels share their indices. The check covers a list without a selection,
        // where currentRow is -1.
        if (row >= 0 && row < static_cast<int>(m_pixels.size())) {
            m_pixels.erase(m_pixels.begin() + row);
            showPixels();
        }
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showPixels(); });
    // Connected after the entries were added, since the first addItem already changes the current
    // index and would call refresh on a half-built dialog.
    connect(m_verfahren, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_erstellen, &QPushButton::clicked, this, [this] { guarded([this] { create(); }); });
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    m_modelListener = m_model.subscribe([this](const Changes&) { refresh(); });
    m_viewControl->installEventFilter(this);

    // A pixel pinned in the Lupe becomes the first task, provided it lies in the picture the
    // worksheet will show.
    if (const Lupe* lupe = tools.lupe(); lupe && lupe->pinned() && lupe->pixel()) {
        if (inside(before(), lupe->pixel()->x(), lupe->pixel()->y()))
            m_pixels.push_back(*lupe->pixel());
    }
    // Title and remembered default are both still empty and therefore equal, so this first call
    // fills in the suggested title.
    refresh();
}

ArbeitsblattDialog::~ArbeitsblattDialog()
{
    if (m_viewControl)
        m_viewControl->removeEventFilter(this);
}

const TBitmap& ArbeitsblattDialog::before() const { return m_model.nextOperationReads(); }

WalkOperation ArbeitsblattDialog::operation() const
{
    return static_cast<WalkOperation>(m_verfahren->currentData().toInt());
}

void ArbeitsblattDialog::chooseOperation(WalkOperation operation)
{
    // Goes through the combo box so that a change also runs refresh, as when the user picks an
    // entry.
    m_verfahren->setCurrentIndex(m_verfahren->findData(static_cast<int>(operation)));
}

Channel ArbeitsblattDialog::channel() const
{
    // An index of -1, for no selection, falls back to the first channel.
    return static_cast<Channel>(std::max(0, m_kanal->currentIndex()));
}

void ArbeitsblattDialog::choosePixel(QPoint pixel)
{
    // Removal is tried first, so a chosen pixel can be taken out even when the list is full. A new
    // one outside the picture or beyond the limit is ignored, and the list is redrawn unchanged.
    const auto chosen = std::find(m_pixels.begin(), m_pixels.end(), pixel);
    if (chosen != m_pixels.end())
        m_pixels.erase(chosen);
    else if (inside(before(), pixel.x(), pixel.y())
        && m_pixels.size() < static_cast<std::size_t>(Arbeitsblatt::kMaxTasks))
        m_pixels.push_back(pixel);
    showPixels();
}

void ArbeitsblattDialog::propose()
{
    // The pixels already chosen are passed along for the proposal to take into account.
    std::vector<TPoint> taken;
    for (const QPoint p : m_pixels)
        taken.push_back({ p.x(), p.y() });
    for (const TPoint p : proposePixels(before(), channel(), taken)) {
        // Checked for each proposal, as the list may fill up on the way: with one place left, the
        // first is added and the rest are dropped.
        if (m_pixels.size() < static_cast<std::size_t>(Arbeitsblatt::kMaxTasks))
            m_pixels.emplace_back(p.x, p.y);
    }
    showPixels();
}

void ArbeitsblattDialog::create()
{
    if (m_pixels.empty())
        return;
    // The entries as typed; one that is no integer is reported with the grid's message where the
    // operation reads the grid.
    const TypedSettings& typed = m_model.typedSettings();
    // A typing error matters only to operations that read the grid; the others go on with the
    // settings as they are.
    if (typed.error && readsKernel(operation()))
        throw *typed.error;
    // Copied before the save dialog opens. Title, picture and pixels are read after it has
    // returned.
    const FilterSettings settings = typed.settings;

    TSavePictureDialog dialog;
    dialog.setTitle(QStringLiteral("Arbeitsblatt speichern"));
    dialog.setFilter(QStringLiteral("PDF-Dokumente (*.pdf)|*.pdf"));
    // Beside the picture loaded or saved last, named after it.
    const std::vector<std::string>& recent = m_model.recentFiles().names();
    if (!recent.empty()) {
        // completeBaseName cuts at the last dot only, so "foto.alt.bmp" suggests
        // "foto.alt-arbeitsblatt" in the same folder.
        const QFileInfo picture(QString::fromStdString(recent.front()));
        dialog.setFileName(
            picture.dir().filePath(picture.completeBaseName() + QStringLiteral("-arbeitsblatt")));
    } else {
        dialog.setFileName(QStringLiteral("arbeitsblatt"));
    }
    // Cancelling ends only the saving; this dialog stays open with its entries.
    if (!dialog.execute(this))
        return;

    Arbeitsblatt blatt;
    blatt.title = m_title->text().trimmed().toStdString();
    blatt.before = before();
    blatt.settings = settings;
    for (const QPoint p : m_pixels)
        blatt.pixels.push_back({ p.x(), p.y() });
    blatt.channel = channel();
    blatt.solutions = m_loesungen->isChecked();
    blatt.operation = operation();
    if (const Operation* vorzeichen = findOperation(walkOperationId(WalkOperation::Vorzeichen))) {
        // Its rule as its dialog or the session left it.
        for (const ParameterValue& value : m_model.parameterValues(*vorzeichen)) {
            // The position of the chosen name is cast to the enumerator, so the operation's list
            // of names must follow the order of NegativeRule. Without such a parameter the
            // worksheet keeps its default rule.
            if (const auto* named = std::get_if<Named>(&value))
                blatt.rule = static_cast<NegativeRule>(named->index);
        }
    }
    // An exception from writing skips accept, so the dialog stays open and the user can try
    // another file without choosing the pixels again.
    writePdf(blatt, dialog.fileName(), SaveSync::ToDisk);
    accept();
}

bool ArbeitsblattDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewControl && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            choosePixel(mouse->position().toPoint());
    }
    // The Pixel-Lupe sees the click as well.
    return QDialog::eventFilter(watched, event);
}

void ArbeitsblattDialog::refresh()
{
    const TBitmap& picture = before();
    // The picture may have become smaller since the pixels were chosen, and makeTasks rejects a
    // pixel outside it. The remaining ones keep their order and so their sequence as tasks.
    const auto gone = std::remove_if(
        m_pixels.begin(), m_pixels.end(), [&](QPoint p) { return !inside(picture, p.x(), p.y()); });
    m_pixels.erase(gone, m_pixels.end());
    // A place's name follows the picture's size.
    showPixels();
    // An entry that is no integer: no preset's settings; "Erstellen" will say why.
    const TypedSettings& typed = m_model.typedSettings();
    const FilterSettings shown
        = typed.error ? FilterSettings { {}, 1, typed.settings.border } : typed.settings;
    const QString title = typed.error && operation() == WalkOperation::Filter
        ? QStringLiteral("Arbeitsblatt: eigener Filter")
        : QString::fromStdString(Arbeitsblatt::defaultTitle(shown, operation()));
    // Replaces the title only while it is still the last suggestion. Once the user has typed
    // another, it survives a change of operation or filter.
    if (m_title->text() == m_defaultTitle)
        m_title->setText(title);
    // Stored after the comparison above; earlier, the old suggestion would look like the user's
    // own text and would no longer be updated.
    m_defaultTitle = title;
}

void ArbeitsblattDialog::showPixels()
{
    const TBitmap& picture = before();
    // Read before clear, which resets the current row to -1.
    const int current = m_list->currentRow();
    // Clearing and selecting again would emit currentRowChanged, which is connected to this very
    // method.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const QPoint p = m_pixels[i];
        // Tasks are numbered from 1 in the order of m_pixels, so removing one renumbers those
        // after it.
        m_list->addItem(QStringLiteral("%1.  Pixel (%2, %3) – %4")
                            .arg(i + 1)
                            .arg(p.x())
                            .arg(p.y())
                            .arg(inside(picture, p.x(), p.y())
                                    ? QString::fromStdString(placeName(picture, { p.x(), p.y() }))
                                    : QString()));
    }
    // Keeps the selection near its old place: after the last of three is removed, min(2, 1)
    // selects the new last row. An empty list gives -1, no selection.
    m_list->setCurrentRow(std::min(current, m_list->count() - 1));
    // Comes after the selection is restored, because the button depends on it and the blocked
    // signals will not update it later.
    m_entfernen->setEnabled(m_list->currentRow() >= 0);
    m_vorschlagen->setEnabled(m_pixels.size() < static_cast<std::size_t>(Arbeitsblatt::kMaxTasks));
    m_erstellen->setEnabled(!m_pixels.empty());
}
