/*
 * Shows an operation's own parameters as fields, previews the result in the view on request, and
 * on OK stores the values and runs the operation. build() makes the fields through fieldFor(), and
 * values() reads them back by the same index as the operation's parameters. Changes of a field, of
 * the checkbox and of the model all lead to refreshPreview(), which has LatestJob compute the
 * preview and gives the outcome to the model. finish() ends listening, job and preview once,
 * whether the dialog is accepted, rejected or destroyed, and has to come before accept() writes to
 * the model.
 */
#include "app/verfahrendialog.h"

#include "app/filterpanel.h"
#include "app/latestjob.h"
#include "lesson/verfahren.h"
#include "model/model.h"
#include "platform/errorbox.h"
#include "platform/qtext.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr QChar kMinus(0x2212);

// A whole number with the minus sign as the lessons write it ("−5"); "-" may be typed as well.
// A double holds every whole number of the parameters' ranges (up to 2^32 - 1) exactly.
class WholeNumberBox : public QDoubleSpinBox {
public:
    // QSpinBox counts in int and would end at 2^31 - 1, hence the double box without decimals. The
    // decimals are set first, since the range is rounded to them.
    WholeNumberBox(std::int64_t minimum, std::int64_t maximum, QWidget* parent)
        : QDoubleSpinBox(parent)
    {
        setDecimals(0);
        setRange(static_cast<double>(minimum), static_cast<double>(maximum));
        setAccelerated(true);
        setGroupSeparatorShown(false);
    }

    // Rounds instead of cutting off, so a double just below a whole number still gives that
    // number.
    std::int64_t number() const { return std::llround(value()); }

    static QString written(std::int64_t number)
    {
        QString text = QString::number(number);
        if (text.startsWith(QLatin1Char('-')))
            text[0] = kMinus;
        return text;
    }

protected:
    // Has to be undone by valueFromText(): -5 is written "−5", and plain() turns the sign back
    // before the text is converted.
    QString textFromValue(double value) const override { return written(std::llround(value)); }
    double valueFromText(const QString& text) const override
    {
        return static_cast<double>(plain(text).toLongLong());
    }
    // Decides with each key whether the text is done, may become valid or cannot. With a range of
    // 10 to 255, "2" is Intermediate because "20" may follow, "25" is Acceptable, and "256" is
    // Invalid and cannot be typed.
    QValidator::State validate(QString& input, int&) const override
    {
        const QString text = plain(input);
        // The empty text may always be typed on; a lone minus sign only where the range has
        // negative numbers.
        if (text.isEmpty() || text == QLatin1String("-"))
            return text.isEmpty() || minimum() < 0 ? QValidator::Intermediate
                                                   : QValidator::Invalid;
        for (qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0; i < text.size(); ++i) {
            // isDigit() also accepts the digits of other scripts; the bound at '9' leaves only 0
            // to 9.
            if (!text[i].isDigit() || text[i].unicode() > '9')
                return QValidator::Invalid;
        }
        bool ok = false;
        const auto number = static_cast<double>(text.toLongLong(&ok));
        // The digits are checked already, so this is a number too large for 64 bits, such as
        // twenty nines.
        if (!ok)
            return QValidator::Invalid;
        if (number >= minimum() && number <= maximum())
            return QValidator::Acceptable;
        // More digits only take a number further from 0.
        if (number > maximum() && number >= 0)
            return QValidator::Invalid;
        // The same on the negative side: with a minimum of -10, "-11" can only move further away,
        // so it is refused at once.
        if (number < minimum() && number < 0)
            return QValidator::Invalid;
        return QValidator::Intermediate;
    }
    // Text left unfinished, empty or below the minimum, goes back to the last value the box held.
    void fixup(QString& input) const override { input = textFromValue(value()); }

private:
    // Brings both minus signs to the one toLongLong() understands and drops spaces at the ends, as
    // pasted text may have.
    static QString plain(QString text)
    {
        text.replace(kMinus, QLatin1Char('-'));
        return text.trimmed();
    }
};

// What a preview job gives back: the preview, or the message of the operation that failed.
struct PreviewOutcome {
    std::optional<Preview> preview;
    std::string error;
};

// A Choice of this many names or fewer shows them as radio buttons, more as a list.
constexpr std::size_t kMostRadioNames = 4;

// Both ends go through written(), so the range shows the same minus sign as the box beside it, as
// in "(−5 bis 5)".
QString rangeText(const Parameter& parameter)
{
    return QStringLiteral("(%1 bis %2)")
        .arg(WholeNumberBox::written(parameter.minimum),
            WholeNumberBox::written(parameter.maximum));
}

} // namespace

// Returns at once, as show() does not wait for an answer; OK and "Abbrechen" arrive later in
// accept() and reject(). The dialog deletes itself on closing, so the reference returned holds
// only until then.
VerfahrenDialog& VerfahrenDialog::open(
    const Operation& operation, Model& model, FilterPanel& panel, QWidget& window)
{
    auto* dialog = new VerfahrenDialog(operation, model, panel, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Comes before the placing, which needs the final width and height to keep the dialog on the
    // screen.
    dialog->adjustSize();
    // Over the lower part of the controls, which the modal dialog blocks anyway: the view shows
    // the preview beside it, the grid and the border option what it uses above it.
    const QRect frame = window.frameGeometry();
    // Two fifths down the window: with its top at 100 and a height of 1000 the dialog starts at
    // 500.
    QPoint at(frame.left(), frame.top() + frame.height() * 2 / 5);
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow. With an area from 0 to 799 and a dialog 900 wide, 799 - 900 = -101
        // becomes 0, so the left edge stays in view.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - dialog->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - dialog->height())));
    }
    dialog->move(at);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return *dialog;
}

VerfahrenDialog::VerfahrenDialog(
    const Operation& operation, Model& model, FilterPanel& panel, QWidget& window)
    : QDialog(&window)
    , m_operation(operation)
    , m_model(model)
    , m_panel(panel)
    , m_job(new LatestJob(this))
{
    setObjectName(QStringLiteral("VerfahrenDialog"));
    setWindowTitle(QString::fromUtf8(operation.caption));
    setWindowModality(Qt::WindowModal);
    // Comes before the subscription and modelChanged(), which write to the widgets made here.
    build();
    m_modelListener = m_model.subscribe([this](const Changes& changes) {
        if (changes.entries || changes.settings || changes.pixels || changes.source)
            modelChanged();
    });
    modelChanged();
}

// For a dialog destroyed without OK or "Abbrechen", for example together with its window; after
// either of them finish() does nothing more.
VerfahrenDialog::~VerfahrenDialog() { finish(); }

void VerfahrenDialog::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* description = new QLabel(QString::fromUtf8(m_operation.description), this);
    description->setObjectName(QStringLiteral("Beschreibung"));
    description->setWordWrap(true);
    layout->addWidget(description);

    // The operation's own parameters, each with the value its next press runs with.
    auto* form = new QFormLayout;
    const ParameterValues values = m_model.parameterValues(m_operation);
    // One entry for each parameter, also for FilterSettings, whose entry stays empty, so index i
    // means the same in m_fields, the parameters and the values. The size is fixed before
    // fieldFor() gets a reference to an entry.
    m_fields.resize(m_operation.parameters.size());
    for (std::size_t i = 0; i < m_operation.parameters.size(); ++i) {
        const Parameter& parameter = m_operation.parameters[i];
        if (parameter.kind == ParameterKind::FilterSettings)
            continue;
        QWidget* field = fieldFor(parameter, values[i], m_fields[i]);
        // The "&" makes the caption's first letter the key that jumps to the buddy, so the buddy
        // is the widget that takes the input and not the box around it.
        auto* label = new QLabel(QStringLiteral("&") + QString::fromUtf8(parameter.caption)
                + QLatin1Char(':'),
            this);
        label->setBuddy(field->focusProxy() ? field->focusProxy() : field);
        label->setToolTip(QString::fromUtf8(parameter.tooltip));
        form->addRow(label, field);
    }
    if (form->rowCount() > 0)
        layout->addLayout(form);

    // What it takes from the main window, which stays there.
    m_uses = new QLabel(this);
    m_uses->setObjectName(QStringLiteral("Verwendet"));
    m_uses->setWordWrap(true);
    for (const Parameter& parameter : m_operation.parameters) {
        if (parameter.kind == ParameterKind::FilterSettings)
            m_uses->setToolTip(QString::fromUtf8(parameter.tooltip));
    }
    layout->addWidget(m_uses);
    // Asks with one border option just to learn whether there is a sentence at all; modelChanged()
    // writes the text with the option in force.
    m_uses->setVisible(!usesSentence(m_operation, BorderOption::Spiegeln).empty());

    if (readsKernel(m_operation)) {
        auto* kernels = new QGroupBox(QStringLiteral("In die Matrix eintragen"), this);
        kernels->setObjectName(QStringLiteral("Kerne"));
        auto* row = new QHBoxLayout(kernels);
        for (const KernelChoice& choice : edgeKernels()) {
            auto* button = new QPushButton(QString::fromUtf8(choice.caption), kernels);
            button->setObjectName(QString::fromUtf8(choice.caption));
            // In a dialog a push button is autoDefault from the start and would take Enter from OK
            // while it has the focus.
            button->setAutoDefault(false);
            button->setToolTip(
                QStringLiteral("Trägt %1 mit dem Faktor %2 in die Matrix des Hauptfensters ein")
                    .arg(QString::fromUtf8(choice.caption))
                    .arg(choice.factor));
            // Keeps a reference to the entry, so the table edgeKernels() gives has to live as long
            // as the button. The kernel goes into the main window at once, not only with OK.
            connect(button, &QPushButton::clicked, this,
                [this, &choice] { m_panel.typeKernel(choice.kernel, choice.factor); });
            row->addWidget(button);
        }
        layout->addWidget(kernels);
    }

    m_vorschau = new QCheckBox(QStringLiteral("&Vorschau"), this);
    m_vorschau->setObjectName(QStringLiteral("Vorschau"));
    m_vorschau->setToolTip(QStringLiteral(
        "Zeigt das Ergebnis in der Ansicht, solange der Dialog offen ist; „Abbrechen“ nimmt es "
        "zurück"));
    // Switching off goes the same way as switching on: refreshPreview() looks at the box and takes
    // the preview back.
    connect(m_vorschau, &QCheckBox::toggled, this, &VerfahrenDialog::refreshPreview);
    layout->addWidget(m_vorschau);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("VorschauStand"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_ok->setToolTip(QStringLiteral("Wendet „%1“ an, als einen Schritt, den „Rückgängig“ "
                                    "zurücknimmt")
            .arg(QString::fromUtf8(m_operation.caption)));
    QPushButton* abbrechen
        = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("Abbrechen"));
    abbrechen->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &VerfahrenDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VerfahrenDialog::reject);
    layout->addWidget(buttons);
}

// Makes one parameter's row and notes its input widgets in `field`, where values() finds them:
// `number` for a number, `names` for radio buttons, `choice` for a list, `numberChoice` for the
// button that stands for the number. Start values are set before the signals are connected,
// because refreshPreview() reads m_vorschau, which build() makes only later.
QWidget* VerfahrenDialog::fieldFor(
    const Parameter& parameter, const ParameterValue& value, Field& field)
{
    const QString tip = QString::fromUtf8(parameter.tooltip);
    auto* box = new QWidget(this);
    box->setObjectName(QLatin1String(parameter.id));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // Makes the box and its range label but leaves them out of the row, as IntegerOrName puts a
    // radio button in front.
    auto numberField = [&] {
        field.number = new WholeNumberBox(parameter.minimum, parameter.maximum, box);
        field.number->setObjectName(QLatin1String(parameter.id) + QStringLiteral("-zahl"));
        field.number->setToolTip(tip);
        // Where the value is a name at present, the box starts with the parameter's default
        // number.
        field.number->setValue(static_cast<double>(
            std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value)
                                                        : parameter.defaultNumber));
        connect(field.number, &QDoubleSpinBox::valueChanged, this,
            &VerfahrenDialog::refreshPreview);
        auto* range = new QLabel(rangeText(parameter), box);
        range->setToolTip(tip);
        return range;
    };
    auto nameButtons = [&](int chosen) {
        auto* group = new QButtonGroup(box);
        // In the same group, choosing a name releases the number and the other way round.
        if (field.numberChoice)
            group->addButton(field.numberChoice);
        for (std::size_t i = 0; i < parameter.names.size(); ++i) {
            auto* button = new QRadioButton(qt(shownName(parameter.names[i])), box);
            button->setObjectName(QLatin1String(parameter.id) + QLatin1Char('-')
                + QString::fromUtf8(parameter.names[i]));
            button->setToolTip(tip);
            button->setChecked(static_cast<int>(i) == chosen);
            group->addButton(button);
            field.names.push_back(button);
            row->addWidget(button);
        }
        // A change of choice toggles two buttons, one off and one on; only the one switched on
        // asks for a preview, so there is one and not two.
        connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
            if (on)
                refreshPreview();
        });
    };
    // -1 stands for "no name chosen", that is, the value is a number.
    const int named = std::holds_alternative<Named>(value) ? std::get<Named>(value).index : -1;
    switch (parameter.kind) {
    case ParameterKind::Integer: {
        QLabel* range = numberField();
        row->addWidget(field.number);
        row->addWidget(range);
        box->setFocusProxy(field.number);
        break;
    }
    case ParameterKind::IntegerOrName: {
        // The number or one of the names, as radio buttons; the number's box beside its button.
        field.numberChoice = new QRadioButton(QStringLiteral("Zahl"), box);
        field.numberChoice->setObjectName(QLatin1String(parameter.id) + QStringLiteral("-wert"));
        field.numberChoice->setToolTip(tip);
        field.numberChoice->setChecked(named < 0);
        QLabel* range = numberField();
        row->addWidget(field.numberChoice);
        row->addWidget(field.number);
        row->addWidget(range);
        // Comes after numberChoice is made, so that this button joins the group. A number typed
        // while a name is chosen then toggles the group, and the preview is started again with the
        // number.
        nameButtons(named);
        // Typing a number chooses the number.
        connect(field.number, &QDoubleSpinBox::valueChanged, field.numberChoice,
            [button = field.numberChoice] { button->setChecked(true); });
        // The focus goes to what is chosen now: the number's box, or the button of the name.
        box->setFocusProxy(named < 0 ? static_cast<QWidget*>(field.number)
                                     : field.names.at(static_cast<std::size_t>(named)));
        break;
    }
    case ParameterKind::Choice:
        if (parameter.names.size() <= kMostRadioNames) {
            nameButtons(named);
            // A value that is no name falls back to the first one, so a Choice needs at least one
            // name.
            box->setFocusProxy(field.names.at(static_cast<std::size_t>(std::max(named, 0))));
        } else {
            field.choice = new QComboBox(box);
            field.choice->setObjectName(QLatin1String(parameter.id) + QStringLiteral("-liste"));
            field.choice->setToolTip(tip);
            for (const char* name : parameter.names)
                field.choice->addItem(qt(shownName(name)));
            field.choice->setCurrentIndex(std::max(named, 0));
            connect(field.choice, &QComboBox::currentIndexChanged, this,
                &VerfahrenDialog::refreshPreview);
            row->addWidget(field.choice);
            box->setFocusProxy(field.choice);
        }
        break;
    // Set in the main window; build() skips this kind before it gets here.
    case ParameterKind::FilterSettings:
        break;
    }
    row->addStretch();
    return box;
}

// Starts from the model's values, so an entry without a field, FilterSettings, keeps what the
// model has; the others are replaced by what the fields hold.
ParameterValues VerfahrenDialog::values() const
{
    ParameterValues values = m_model.parameterValues(m_operation);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field& field = m_fields[i];
        // The cast holds because fieldFor() puts nothing but a WholeNumberBox into `number`.
        const auto number = static_cast<const WholeNumberBox*>(field.number);
        switch (m_operation.parameters[i].kind) {
        case ParameterKind::Integer:
            values[i] = number->number();
            break;
        case ParameterKind::IntegerOrName:
        case ParameterKind::Choice:
            if (field.choice) {
                values[i] = Named { field.choice->currentIndex() };
                break;
            }
            // A first value, which a checked name then replaces. With 7 in the box and the second
            // name checked, 7 gives way to Named { 1 }; with the number's button checked no name
            // is, and 7 stays.
            values[i] = number ? ParameterValue(number->number()) : ParameterValue(Named {});
            for (std::size_t n = 0; n < field.names.size(); ++n) {
                if (field.names[n]->isChecked())
                    values[i] = Named { static_cast<int>(n) };
            }
            break;
        case ParameterKind::FilterSettings:
            break;
        }
    }
    return values;
}

bool VerfahrenDialog::previewPending() const { return m_job->busy(); }

// The sentence names the border option in force, so it is written anew before the preview is.
void VerfahrenDialog::modelChanged()
{
    m_uses->setText(qt(usesSentence(m_operation, m_model.entries().border)));
    refreshPreview();
}

// The one place that starts or takes back a preview, called for every change. Without the
// checkmark, or when no task can be made, it cancels the job and ends the preview; otherwise it
// starts a job with the values of this moment.
void VerfahrenDialog::refreshPreview()
{
    if (m_finished)
        return;
    if (!m_vorschau->isChecked()) {
        // Cancelled before the preview ends, so a job still under way does not bring its result
        // afterwards.
        m_job->cancel();
        m_model.endPreview();
        m_status->clear();
        return;
    }
    PreviewTask task;
    try {
        task = m_model.previewTask(m_operation, values());
    } catch (const AppError& error) {
        // An entry of the grid that is no integer: OK will say so, as a press does.
        m_job->cancel();
        m_model.endPreview();
        m_status->setText(QStringLiteral("Keine Vorschau: ") + qt(error.what()));
        return;
    }
    m_status->setText(QStringLiteral("Vorschau wird berechnet …"));
    // The first function holds only the task and touches neither the dialog nor its widgets; it
    // catches the AppError and hands its text on in the outcome. The second shows the outcome.
    m_job->start(
        [task = std::move(task)] {
            PreviewOutcome outcome;
            try {
                outcome.preview = task.run();
            } catch (const AppError& error) {
                outcome.error = error.what();
            }
            return outcome;
        },
        [this](PreviewOutcome outcome) {
            // The checkbox may have been cleared or the dialog ended since the job began; its
            // outcome is dropped then.
            if (m_finished || !m_vorschau->isChecked())
                return;
            if (outcome.preview) {
                m_model.showPreview(std::move(*outcome.preview));
                m_status->clear();
            } else {
                // Takes back the preview shown before, which would belong to other values than the
                // fields now hold.
                m_model.endPreview();
                m_status->setText(QStringLiteral("Keine Vorschau: ") + qt(outcome.error));
            }
        });
}

// The flag is set and the listener released first, so that nothing endPreview() sets off can start
// another preview. A second call returns at once.
void VerfahrenDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_modelListener.reset();
    m_job->cancel();
    m_model.endPreview();
}

// The preview ends and the dialog closes before the values are stored and the operation runs, so
// it works on the model without a preview and the dialog no longer reacts to the changes.
void VerfahrenDialog::accept()
{
    // The values the fields hold are read before anything changes the model.
    const ParameterValues chosen = values();
    finish();
    QDialog::accept();
    // The function below uses only these locals and `chosen`, no member, so it does not depend on
    // the dialog, which is deleted after closing.
    Model& model = m_model;
    FilterPanel& panel = m_panel;
    const Operation& operation = m_operation;
    guarded([&] {
        // FilterSettings is left out, as the dialog has no field for it. All values are stored
        // before the single press; if storing one throws, the press is not reached.
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (operation.parameters[i].kind != ParameterKind::FilterSettings)
                model.setParameterValue(operation, i, chosen[i]);
        }
        // As a press does; the filter panel shows an entry that is no integer.
        panel.press(operation);
    });
}

// The fields' values reach the model only in accept(), so ending the preview is enough here. A
// kernel entered by one of the buttons is not taken back.
void VerfahrenDialog::reject()
{
    finish();
    QDialog::reject();
}
