#include "picturedialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

// The platform's file-open dialog with a small preview of the picture under the cursor.
std::optional<QString> runFileDialog(QWidget* parent, const TOpenPictureDialog& dialog)
{
    QFileDialog fileDialog(parent);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFiltersFrom(dialog.filter());
    fileDialog.setNameFilters(filters);
    if (!filters.isEmpty())
        fileDialog.selectNameFilter(filters.first());
    if (!dialog.fileName().isEmpty())
        fileDialog.selectFile(dialog.fileName());

    auto* preview = new QLabel(&fileDialog);
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    if (auto* grid = qobject_cast<QGridLayout*>(fileDialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(
        &fileDialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
            const QPixmap pixmap(path);
            preview->setPixmap(
                pixmap.isNull() ? QPixmap() : pixmap.scaled(preview->size(), Qt::KeepAspectRatio));
        });

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    return fileDialog.selectedFiles().first();
}

PictureDialogFunction& dialogFunction()
{
    static PictureDialogFunction function = runFileDialog;
    return function;
}

} // namespace

TOpenPictureDialog::TOpenPictureDialog(QObject* parent)
    : QObject(parent)
{
}

bool TOpenPictureDialog::execute(QWidget* parent)
{
    const PictureDialogFunction run = dialogFunction();
    const std::optional<QString> chosen = run(parent, *this);
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}

QStringList nameFiltersFrom(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns
            = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        result.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}

PictureDialogFunction setPictureDialogFunction(PictureDialogFunction function)
{
    PictureDialogFunction previous = std::move(dialogFunction());
    dialogFunction() = function ? std::move(function) : PictureDialogFunction(runFileDialog);
    return previous;
}
