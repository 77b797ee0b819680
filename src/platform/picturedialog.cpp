/*
 * Asks the user for a picture to open or a place to save one, and parses the filter text both
 * dialogs share. Each execute calls a replaceable function, by default one that runs a
 * QFileDialog, and takes over its answer only when there is one. An entry's index must mean the
 * same in the name filters, the extensions and the answer, so both parsers walk the filter text in
 * the same pairs.
 */
#include "platform/picturedialog.h"

#include "image/memory.h"
#include "platform/loadpicture.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace {

// The picture under the dialog's cursor for its preview, read as loading reads it: only from a
// regular file (a FIFO would hang the dialog), none that the computer cannot spare, and a large
// one scaled down by its reader where it can do that while decoding.
QPixmap previewOf(const QString& path, QSize box)
{
    QFile file;
    std::uint64_t bytes = 0;
    if (openRegularFile(path, file, bytes) != RegularFile::Status::Open)
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (const QSize size = reader.size(); size.isValid()) {
        if (pictureNeed(size.width(), size.height()) > pictureMemory())
            return {};
        // A 4000 x 3000 picture is asked for at 160 x 120. This size is the one before turning,
        // but the preview's box is square, so a turned picture fits as well.
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    }
    const QPixmap pixmap = QPixmap::fromImageReader(&reader);
    // This also enlarges: a 16 x 16 icon fills the 160 x 160 box.
    return pixmap.isNull() ? QPixmap() : pixmap.scaled(box, Qt::KeepAspectRatio);
}

// The platform's file-open dialog with a small preview of the picture under the cursor.
std::optional<QString> runFileDialog(QWidget* parent, const TOpenPictureDialog& dialog)
{
    QFileDialog fileDialog(parent);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog is required, as a native one has no layout to put the preview in.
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
    // The preview gets a new column at the right, from row 1 down: in a grid of 4 rows it spans
    // rows 1 to 3.
    if (auto* grid = qobject_cast<QGridLayout*>(fileDialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&fileDialog, &QFileDialog::currentChanged, preview,
        [preview](const QString& path) { preview->setPixmap(previewOf(path, preview->size())); });

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    return fileDialog.selectedFiles().first();
}

// The index of the filter that a dialog reports as chosen; with its details hidden it reports
// the text without the patterns.
int filterIndexOf(const QStringList& filters, const QString& chosen)
{
    for (qsizetype i = 0; i < filters.size(); ++i) {
        // "Bitmaps (*.bmp)" is found in "Bitmaps (*.bmp) (*.bmp)". The added " (" keeps "JPEG"
        // from matching "JPEG 2000 (*.jp2)". With equal texts the first entry wins.
        if (filters[i] == chosen || filters[i].startsWith(chosen + QStringLiteral(" (")))
            return static_cast<int>(i);
    }
    return -1;
}

// The platform's file-save dialog; it asks itself before an existing file is overwritten, and
// adds the chosen filter's extension to a name typed without one.
std::optional<SaveDialogAnswer> runSaveDialog(QWidget* parent, const TSavePictureDialog& dialog)
{
    QFileDialog fileDialog(parent, dialog.title());
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFiltersFrom(dialog.filter());
    fileDialog.setNameFilters(filters);
    // An entry such as "*.*" names no extension and clears the suffix. Index -1 makes
    // filterExtensions list every entry, so the filter's very first extension is used.
    const auto useFilter = [&](int index) {
        const QStringList extensions = filterExtensions(dialog.filter(), index);
        fileDialog.setDefaultSuffix(extensions.isEmpty() ? QString() : extensions.first());
    };
    if (dialog.filterIndex() >= 0 && dialog.filterIndex() < filters.size())
        fileDialog.selectNameFilter(filters[dialog.filterIndex()]);
    // Called once directly, so that the suffix is right even if the user never changes the filter.
    useFilter(filterIndexOf(filters, fileDialog.selectedNameFilter()));
    QObject::connect(&fileDialog, &QFileDialog::filterSelected, &fileDialog,
        [&](const QString& filter) { useFilter(filterIndexOf(filters, filter)); });
    if (!dialog.fileName().isEmpty())
        fileDialog.selectFile(dialog.fileName());

    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveDialogAnswer { fileDialog.selectedFiles().first(),
        filterIndexOf(filters, fileDialog.selectedNameFilter()) };
}

// A static inside a function is set up on first use, so the default is in place whether execute or
// the setter comes first.
SaveDialogFunction& saveFunction()
{
    static SaveDialogFunction function = runSaveDialog;
    return function;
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
    // A copy is run, not the stored function itself: the dialog is modal and handles events, and a
    // replacement made meanwhile would otherwise move away the function being run.
    const PictureDialogFunction run = dialogFunction();
    const std::optional<QString> chosen = run(parent, *this);
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}

TSavePictureDialog::TSavePictureDialog(QObject* parent)
    : QObject(parent)
{
}

bool TSavePictureDialog::execute(QWidget* parent)
{
    const SaveDialogFunction run = saveFunction();
    const std::optional<SaveDialogAnswer> chosen = run(parent, *this);
    if (!chosen)
        return false;
    QString fileName = chosen->fileName;
    const QString extension = pictureFileExtension(fileName).toLower();
    // An extension that any entry lists is kept, even if another filter is chosen: "a.PNG" stays
    // when PNG is listed. With JPEG chosen and "v2" unlisted, "photo.v2" becomes "photo.v2.jpg".
    if (extension.isEmpty() || !filterExtensions(m_filter).contains(extension)) {
        const QStringList chosenExtensions = filterExtensions(m_filter, chosen->filterIndex);
        if (!chosenExtensions.isEmpty())
            fileName += QLatin1Char('.') + chosenExtensions.first();
    }
    m_fileName = fileName;
    // An unknown filter (-1) leaves the earlier index, which selects the starting filter next
    // time.
    if (chosen->filterIndex >= 0)
        m_filterIndex = chosen->filterIndex;
    return true;
}

QStringList filterExtensions(const QString& filter, int entry)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Texts sit at even positions and patterns at odd ones, so entry 1 is parts 2 and 3. A last
    // text without patterns is dropped, and an empty filter gives no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (entry >= 0 && i / 2 != entry)
            continue;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString extension = pattern.trimmed().mid(2).toLower();
            if (pattern.trimmed().startsWith(QLatin1String("*.")) && !extension.isEmpty()
                && !extension.contains(QLatin1Char('*')) && !result.contains(extension))
                result.append(extension);
        }
    }
    return result;
}

QStringList nameFiltersFrom(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // One result for each pair, even with empty patterns; skipping one would shift the indexes
    // that filterExtensions is given.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns
            = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        result.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}

PictureDialogFunction setPictureDialogFunction(PictureDialogFunction function)
{
    // The move leaves the store in an unspecified state, so the next line must assign it in both
    // cases.
    PictureDialogFunction previous = std::move(dialogFunction());
    dialogFunction() = function ? std::move(function) : PictureDialogFunction(runFileDialog);
    return previous;
}

SaveDialogFunction setSaveDialogFunction(SaveDialogFunction function)
{
    SaveDialogFunction previous = std::move(saveFunction());
    saveFunction() = function ? std::move(function) : SaveDialogFunction(runSaveDialog);
    return previous;
}
