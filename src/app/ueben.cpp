/*
 * Poses a practice task at one pixel, takes the numbers typed for it, marks them and can fill in
 * the solution. make() builds a task from the operation chosen, the model's values and the picture
 * the next operation reads; pose() hands it to m_lauf, and showTask() spreads it over widgets the
 * constructor made once. check() and showSolution() read the fields back and take marks, hint and
 * solution through m_lauf. "Neue Aufgabe" and a click in the view pose another task, the two lists
 * remake it at the same pixel, and a model change refreshes it. updateHidden() tells the model
 * which task to keep back.
 */
#include "app/ueben.h"

#include "image/error.h"
#include "model/model.h"
#include "model/operations.h"
#include "platform/timage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string_view>

namespace {

// Help texts only: Ctrl+Enter is wired as a shortcut in the constructor, Enter and N in
// eventFilter() and keyPressEvent(), so a key changed there has to be changed here too.
constexpr KeyHelp kUebenKeys[] = {
    { "Enter", "Prüfen: jedes Feld als richtig oder falsch markieren" },
    { "Ctrl+Enter, N", "Neue Aufgabe aus dem Aufgabensatz" },
    { "Tab", "zum nächsten Feld" },
    { "Esc", "das Fenster Üben schließen" },
};

// The operations a task can be about, in the order of the list: the filter as typed first.
const char* const kVerfahren[] = { "filter", "median", "minimum", "maximum", "schwelle" };

// The most fields a task has: the filter's nine products, sum, quotient, remainder, result.
constexpr std::size_t kMaxFields = 13;

// mark() shows these words along with the field's colour, so the verdict does not hang on telling
// green from red.
const QString kRight = QStringLiteral("✓ richtig");
const QString kWrong = QStringLiteral("✗ falsch");

} // namespace

const ToolWindowKeys Ueben::keys { "Im Fenster Üben", kUebenKeys };

// The order matters: widgets are made and given their start values first, the signals are
// connected next, and the first task is posed last. So filling the lists sets off no slot, and
// pose() finds every widget it writes to.
Ueben::Ueben(Model& model, TImage& viewControl, std::optional<QPoint> pinned)
    : m_model(model)
    , m_viewControl(viewControl)
{
    setObjectName(QStringLiteral("Ueben"));
    setWindowTitle(QStringLiteral("Üben"));

    m_verfahren = new QComboBox(this);
    m_verfahren->setObjectName(QStringLiteral("Verfahren"));
    for (const char* id : kVerfahren) {
        // Each id in kVerfahren has to be known to findOperation(), as the result is dereferenced
        // at once.
        const Operation& operation = *findOperation(id);
        // The caption is only for reading; the id kept as item data is what chosen() looks up
        // later.
        m_verfahren->addItem(std::string_view(id) == "filter"
                ? QStringLiteral("Filter, wie eingegeben")
                : QString::fromUtf8(operation.caption),
            QString::fromLatin1(id));
    }
    // Where the view was made by one of them, the tasks are about it.
    if (const Operation* made = m_model.making().operation) {
        // findData() gives -1 for an operation that is not in the list, and 0 is the filter, which
        // is current already. A view made by "median" gives 1 and selects that entry.
        const int index = m_verfahren->findData(QString::fromLatin1(made->id));
        if (index > 0)
            m_verfahren->setCurrentIndex(index);
    }
    // The list's index is cast straight to Channel and back, so kChannelNames has to stand in the
    // order of Channel's values.
    m_kanal = new QComboBox(this);
    m_kanal->setObjectName(QStringLiteral("Kanal"));
    for (const char* name : kChannelNames)
        m_kanal->addItem(QString::fromUtf8(name));
    m_satz = new QSpinBox(this);
    m_satz->setObjectName(QStringLiteral("Aufgabensatz"));
    // QSpinBox counts in int, so both limits of the set numbers have to fit into one.
    m_satz->setRange(
        static_cast<int>(Uebungslauf::kErsterSatz), static_cast<int>(Uebungslauf::kLetzterSatz));
    m_satz->setValue(static_cast<int>(Uebungslauf::kErsterSatz));
    // A number typed counts once it is complete (Enter or leaving the field), not each digit.
    m_satz->setKeyboardTracking(false);
    m_satz->setToolTip(QStringLiteral(
        "Aus der Nummer folgen die Aufgaben: dieselbe Nummer gibt überall dieselben Aufgaben"));

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("Aufgabe"));
    m_settings = new QLabel(this);
    m_settings->setWordWrap(true);
    m_cellsArea = new QWidget(this);
    auto* cells = new QGridLayout(m_cellsArea);
    cells->setSpacing(2);
    for (int i = 0; i < 9; ++i) {
        auto* cell = new QLabel(m_cellsArea);
        cell->setObjectName(QStringLiteral("Wert%1").arg(i));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumSize(72, 40);
        cell->setFrameShape(QFrame::Box);
        // Without this the label would not paint its Window colour, and the grey showTask() sets
        // for shaded cells would not be seen.
        cell->setAutoFillBackground(true);
        cells->addWidget(cell, i / 3, i % 3);
        m_cells.push_back(cell);
    }
    m_given = new QLabel(this);
    m_fieldsArea = new QWidget(this);
    m_fieldsLayout = new QGridLayout(m_fieldsArea);
    // The fields keep their width; the room to spare goes right of the widest row (four).
    m_fieldsLayout->setColumnStretch(4, 1);
    // At most 15 digits, so what is typed fits a 64-bit integer. The empty text and a lone "-"
    // pass as well; check() takes them as no answer.
    auto* integer = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9]{0,15}")), m_fieldsArea);
    QWidget* previous = nullptr;
    // Box, label, field and mark of one number are pushed together, so index i means the same
    // number in all four vectors; showTask() and mark() rely on it.
    for (std::size_t i = 0; i < kMaxFields; ++i) {
        auto* box = new QWidget(m_fieldsArea);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        boxLayout->setSpacing(1);
        auto* label = new QLabel(box);
        auto* field = new QLineEdit(box);
        field->setObjectName(QStringLiteral("Feld%1").arg(i));
        field->setValidator(integer);
        field->setMaximumWidth(130);
        // Lets eventFilter() see Enter and N before the line edit handles them.
        field->installEventFilter(this);
        auto* mark = new QLabel(box);
        mark->setObjectName(QStringLiteral("Marke%1").arg(i));
        boxLayout->addWidget(label);
        boxLayout->addWidget(field);
        boxLayout->addWidget(mark);
        if (previous)
            setTabOrder(previous, field);
        previous = field;
        m_fieldWidgets.push_back(box);
        m_labels.push_back(label);
        m_fields.push_back(field);
        m_marks.push_back(mark);
    }
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("Hinweis"));
    m_hint->setWordWrap(true);
    m_solution = new QPlainTextEdit(this);
    m_solution->setObjectName(QStringLiteral("Loesung"));
    m_solution->setReadOnly(true);
    // Even read-only, the text would take the focus by Tab or click; this way it stays out of the
    // Tab order.
    m_solution->setFocusPolicy(Qt::NoFocus);
    // Room for about three lines; a longer solution scrolls.
    m_solution->setFixedHeight(QFontMetrics(m_solution->font()).lineSpacing() * 3 + 12);
    m_tally = new QLabel(this);
    m_tally->setObjectName(QStringLiteral("Bilanz"));
    m_pruefen = new QPushButton(QStringLiteral("Prüfen"), this);
    m_pruefen->setObjectName(QStringLiteral("Pruefen"));
    m_pruefen->setToolTip(QStringLiteral("Jedes Feld als richtig oder falsch markieren (Enter)"));
    m_loesung = new QPushButton(QStringLiteral("Lösung zeigen"), this);
    m_loesung->setObjectName(QStringLiteral("LoesungZeigen"));
    m_loesung->setToolTip(QStringLiteral("Die übrigen Felder ausfüllen, wie die Pixel-Lupe"));
    m_neu = new QPushButton(QStringLiteral("Neue Aufgabe"), this);
    m_neu->setObjectName(QStringLiteral("NeueAufgabe"));
    m_neu->setToolTip(QStringLiteral("Die nächste Aufgabe des Aufgabensatzes (Ctrl+Enter, N)"));
    // The fields keep the keyboard: the buttons are for the mouse, their keys for the keyboard.
    for (QPushButton* button : { m_pruefen, m_loesung, m_neu })
        button->setFocusPolicy(Qt::NoFocus);

    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Verfahren:"), this));
    choice->addWidget(m_verfahren);
    choice->addWidget(new QLabel(QStringLiteral("Kanal:"), this));
    choice->addWidget(m_kanal);
    choice->addWidget(new QLabel(QStringLiteral("Aufgabensatz:"), this));
    choice->addWidget(m_satz);
    choice->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pruefen);
    buttons->addWidget(m_loesung);
    buttons->addStretch();
    buttons->addWidget(m_neu);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(m_heading);
    layout->addWidget(m_settings);
    auto* cellsRow = new QHBoxLayout;
    cellsRow->addWidget(m_cellsArea);
    cellsRow->addStretch();
    layout->addLayout(cellsRow);
    layout->addWidget(m_given);
    layout->addWidget(m_fieldsArea);
    layout->addWidget(m_hint);
    layout->addWidget(new QLabel(QStringLiteral("Lösung"), this));
    layout->addWidget(m_solution);
    layout->addLayout(buttons);
    layout->addWidget(m_tally);
    layout->addStretch();

    connect(m_pruefen, &QPushButton::clicked, this, &Ueben::check);
    connect(m_loesung, &QPushButton::clicked, this, &Ueben::showSolution);
    connect(m_neu, &QPushButton::clicked, this, &Ueben::nextTask);
    // Qt tells the main Return key from the keypad's Enter, so each gets its own shortcut.
    for (const QKeySequence& key :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &Ueben::nextTask);
    }
    // Connected only after the start value is set, so the constructor does not pose a task here
    // before it has looked at `pinned`.
    connect(m_satz, &QSpinBox::valueChanged, this, [this](int satz) {
        m_lauf.setSatz(static_cast<std::uint64_t>(satz));
        nextTask();
    });
    // Another operation or channel: the same pixel's task made afresh, the answers cleared.
    auto remake = [this] {
        // pose() sets the channel list itself, and without m_posing that change would come back
        // here and make the same task a second time.
        if (m_posing || !m_lauf.uebung())
            return;
        // Where no task can be made, the old one stays with its answers, and make() has put the
        // reason into the hint.
        if (std::optional<Uebung> u
            = make(m_lauf.uebung()->pixel, static_cast<Channel>(m_kanal->currentIndex()))) {
            m_lauf.aktualisiere(std::move(*u));
            showTask();
            updateHidden();
        }
    };
    connect(m_verfahren, &QComboBox::currentIndexChanged, this, remake);
    connect(m_kanal, &QComboBox::currentIndexChanged, this, remake);
    // A change of the picture read or of the entries makes the task afresh where it stands; the
    // answers typed stay.
    m_modelListener = m_model.subscribe([this](const Changes& changes) {
        // Goes on only for changes a task can depend on, and only when there is a task to refresh.
        if (m_posing || !m_lauf.uebung()
            || !(changes.pixels || changes.source || changes.entries || changes.settings))
            return;
        // Refers into m_lauf, so it is not used any more once nextTask() or aktualisiere() has
        // run.
        const Uebung& u = *m_lauf.uebung();
        // On a picture the pixel no longer lies in, the set's next task comes.
        const TBitmap& picture = m_model.nextOperationReads();
        if (!inside(picture, u.pixel.x, u.pixel.y)) {
            nextTask();
            return;
        }
        if (std::optional<Uebung> fresh = make(u.pixel, u.channel)) {
            // showTask() clears marks, hint and solution, so it is called only when the task reads
            // differently; a change that leaves the task as it was leaves the marks standing too.
            if (aufgabeText(*fresh, true) != aufgabeText(u, true)) {
                m_lauf.aktualisiere(std::move(*fresh));
                showTask(true);
            }
        }
    });
    m_viewControl.installEventFilter(this);

    if (pinned)
        poseAt(*pinned);
    else
        nextTask();
    updateTally();
}

// Goes from the list's item data back to the operation. The data comes only from kVerfahren, so
// the lookup is dereferenced without a test.
const Operation* Ueben::chosen(ParameterValues& values, std::string& message) const
{
    const Operation* operation = findOperation(m_verfahren->currentData().toString().toStdString());
    return aufgabenWerte(m_model, *operation, values, message) ? operation : nullptr;
}

// Fails in two ways: chosen() returns nullptr with its message, or aufgabe() throws an AppError,
// whose text gets a full stop. Both end in the hint. m_lauf is not touched here, so a caller that
// stops on nullopt keeps the task before.
std::optional<Uebung> Ueben::make(TPoint pixel, Channel channel)
{
    ParameterValues values;
    std::string message;
    const Operation* operation = chosen(values, message);
    try {
        if (operation)
            return aufgabe(m_model.nextOperationReads(), pixel, channel, *operation, values);
    } catch (const AppError& error) {
        message = std::string(error.what()) + ".";
    }
    m_hint->setText(QString::fromStdString(message));
    return std::nullopt;
}

// stelle() has to come first, since showTask(), updateHidden() and updateTally() all read the task
// from m_lauf. When make() fails, nothing but the hint changes.
void Ueben::pose(TPoint pixel, Channel channel)
{
    std::optional<Uebung> u = make(pixel, channel);
    if (!u)
        return;
    m_lauf.stelle(std::move(*u));
    // The list emits its signal within setCurrentIndex(), so the flag is needed for just this one
    // call.
    m_posing = true;
    m_kanal->setCurrentIndex(static_cast<int>(channel));
    m_posing = false;
    showTask();
    updateHidden();
    updateTally();
}

// The channel comes from the list here, whereas nextTask() takes it from the set along with the
// pixel.
void Ueben::poseAt(QPoint pixel)
{
    pose({ pixel.x(), pixel.y() }, static_cast<Channel>(m_kanal->currentIndex()));
}

// The place follows from the picture's size as well as from the set. A picture without pixels
// returns before naechsterOrt() is asked, so no place of the set is used up.
void Ueben::nextTask()
{
    const TBitmap& picture = m_model.nextOperationReads();
    if (picture.width() <= 0 || picture.height() <= 0) {
        m_hint->setText(QStringLiteral("Ein Bild ohne Pixel hat keine Aufgaben."));
        return;
    }
    const AufgabenOrt ort = m_lauf.naechsterOrt(picture.width(), picture.height());
    pose(ort.pixel, ort.channel);
}

// Needs a task in m_lauf, which it dereferences untested; callers have just posed one or checked
// for it.
void Ueben::showTask(bool keepTyped)
{
    const Uebung& u = *m_lauf.uebung();
    m_heading->setText(QString::fromStdString(u.heading));
    m_settings->setText(QString::fromStdString(u.settings));
    // Either the nine cells or the text of the given values is shown, not both.
    m_cellsArea->setVisible(u.neighbourhood);
    m_given->setVisible(!u.neighbourhood);
    m_given->setText(QString::fromStdString(u.given));
    for (std::size_t i = 0; i < 9; ++i) {
        const Cell& cell = u.values[i];
        QLabel* label = m_cells[i];
        label->setText(QString::fromStdString(cell.text)
            + (cell.note.empty() ? QString()
                                 : QStringLiteral("\n") + QString::fromStdString(cell.note)));
        // Starts from the window's palette each time, so a cell shaded in the last task loses its
        // grey when it is not shaded in this one.
        QPalette palette = this->palette();
        if (cell.shaded)
            palette.setColor(QPalette::Window, QColor(215, 215, 215));
        label->setPalette(palette);
    }

    // A field for each number: for the filter's products and the sorted values a 3 x 3 block,
    // the rest in one row below it; Tab goes through them in reading order. The fields stay
    // made (a key in one of them may pose the next task); a task shows as many as it needs.
    keepTyped = keepTyped && m_shownFields == u.fields.size();
    // Set only after the comparison above, which needs the number of fields of the task before.
    m_shownFields = u.fields.size();
    // With 13 fields, 0 to 8 form the block and 9 to 12 stand in row 3, columns 0 to 3. With 5
    // fields there is no block, and all stand in row 3.
    const std::size_t block = u.fields.size() > 9 ? 9 : 0;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        QWidget* box = m_fieldWidgets[i];
        // A box's place depends on the number of fields, so it is taken out and put back: field 3
        // sits in row 1, column 0 of a block, but in row 3, column 3 without one.
        m_fieldsLayout->removeWidget(box);
        const bool used = i < u.fields.size();
        box->setVisible(used);
        if (!used)
            continue;
        const int row = i < block ? static_cast<int>(i / 3) : 3;
        const int column = i < block ? static_cast<int>(i % 3) : static_cast<int>(i - block);
        m_fieldsLayout->addWidget(box, row, column);
        const QString label = QString::fromStdString(u.fields[i].label);
        m_labels[i]->setText(label);
        // The label above is not tied to the field as its buddy, so a screen reader gets the name
        // from here.
        m_fields[i]->setAccessibleName(label);
        if (!keepTyped)
            m_fields[i]->clear();
    }
    // Also with the answers kept: the old marks judged them against the task before.
    clearMarks();
    m_hint->clear();
    m_solution->clear();
    // The constructor poses a task before the window is shown; showEvent() sets the focus then.
    if (isVisible())
        m_fields.front()->setFocus(Qt::OtherFocusReason);
}

// Goes through every field, not just those shown, so a box hidden now comes back without an old
// mark. The window's palette undoes the colour set by mark().
void Ueben::clearMarks()
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setPalette(palette());
        m_marks[i]->clear();
    }
}

void Ueben::mark(std::size_t field, bool right)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, right ? QColor(200, 240, 200) : QColor(250, 200, 200));
    m_fields[field]->setPalette(colours);
    m_marks[field]->setText(right ? kRight : kWrong);
}

// Sends one entry for each field shown, in their order, so that p.right[i] belongs to field i. An
// empty field or a lone "-" does not convert and goes as nullopt, not as 0.
void Ueben::check()
{
    if (!m_lauf.uebung())
        return;
    Antworten antworten;
    for (std::size_t i = 0; i < m_shownFields; ++i) {
        bool ok = false;
        const qlonglong value = m_fields[i]->text().trimmed().toLongLong(&ok);
        antworten.push_back(ok ? std::optional<std::int64_t>(value) : std::nullopt);
    }
    const Pruefung p = m_lauf.pruefe(antworten);
    for (std::size_t i = 0; i < p.right.size(); ++i)
        mark(i, p.right[i]);
    m_hint->setText(QString::fromStdString(p.hint));
    updateTally();
}

// Tells m_lauf first, so that updateHidden() and updateTally() at the end see the solution as
// shown.
void Ueben::showSolution()
{
    if (!m_lauf.uebung())
        return;
    m_lauf.zeigeLoesung();
    const Uebung& u = *m_lauf.uebung();
    // The fields not right yet get the right number.
    for (std::size_t i = 0; i < m_shownFields; ++i) {
        // Compares numbers, not texts: "07" typed for 7 stays as it is, while an empty or
        // different field is filled in.
        bool ok = false;
        const qlonglong typed = m_fields[i]->text().trimmed().toLongLong(&ok);
        if (!ok || typed != u.fields[i].answer)
            m_fields[i]->setText(QString::number(u.fields[i].answer));
    }
    m_solution->setPlainText(QString::fromStdString(u.solution));
    updateHidden();
    updateTally();
}

// Depends on both the task and the visibility, so it is called after either changes. While the
// window is not visible, the model is told that nothing is hidden.
void Ueben::updateHidden()
{
    m_model.setHiddenTask(isVisible() ? m_lauf.verborgen() : std::nullopt);
}

void Ueben::updateTally() { m_tally->setText(QString::fromStdString(m_lauf.bilanz())); }

// Serves two kinds of objects. A press in the view poses a task and is passed on, so the view
// still handles it; Enter and N in a field return true and end here, so they do not reach
// keyPressEvent() as well.
bool Ueben::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_viewControl) {
        if (isVisible() && event->type() == QEvent::MouseButtonPress) {
            // The position in the view is taken as the picture's pixel, with no scaling.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            poseAt(at);
        }
        return QWidget::eventFilter(watched, event);
    }
    // In a field Enter checks and N poses the next task (the fields take only digits and a
    // minus).
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is let through for a capital N and the keypad flag for the keypad's Enter.
        // Ctrl+Enter is not plain, which leaves it to the shortcut for the next task.
        const bool plain = !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
        if (key->key() == Qt::Key_N && plain) {
            nextTask();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            check();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles the same keys when the focus is outside the answer fields and the widget there has not
// used them; the rest goes to ToolWindow.
void Ueben::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_N && event->modifiers() == Qt::NoModifier) {
        nextTask();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        check();
        return;
    }
    ToolWindow::keyPressEvent(event);
}

// Clears the hidden task directly and not through updateHidden(), so it does not depend on what
// isVisible() says during the event. showEvent() sets it again.
void Ueben::hideEvent(QHideEvent* event)
{
    // Not shown, the task hides nothing.
    m_model.setHiddenTask(std::nullopt);
    QWidget::hideEvent(event);
}

// Makes up for what was left out while the window was not visible: a task posed in the constructor
// was neither reported as hidden nor given the focus.
void Ueben::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateHidden();
    m_fields.front()->setFocus(Qt::OtherFocusReason);
}
