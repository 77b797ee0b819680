#include "app/filecommands.h"

#include "model/model.h"
#include "platform/errorbox.h"
#include "platform/loadpicture.h"
#include "platform/picturedialog.h"
#include "platform/qtext.h"
#include "platform/savepicture.h"
#include "platform/usersettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const QString kSaveDialogFilter = QStringLiteral(
    "Bitmaps (*.bmp)|*.bmp|PNG-Bilder (*.png)|*.png|JPEG-Bilder (*.jpg *.jpeg)|*.jpg;*.jpeg");
// PNG keeps every value of the view and is read everywhere; BMP stays a choice.
constexpr int kProposedFilter = 1;

// Where the recent files are kept between runs, in the user's settings of the program.
const QString kRecentFilesKey = QStringLiteral("zuletztGeoeffnet");

// A file name as a menu caption: an "&" would mark an access key.
QString menuCaption(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

FileCommands::FileCommands(
    Model& model, QWidget& dropArea, QMenu& recentMenu, QAction& clearItem, QAction& restoreItem)
    : m_model(model)
    , m_dropArea(dropArea)
    , m_recentMenu(recentMenu)
    , m_clearItem(clearItem)
    , m_restoreItem(restoreItem)
{
    m_saveDialog = new TSavePictureDialog(&dropArea);
    m_saveDialog->setObjectName(QStringLiteral("SD1"));
    m_saveDialog->setTitle(QStringLiteral("Abbildung speichern"));
    m_saveDialog->setFilter(kSaveDialogFilter);
    m_saveDialog->setFilterIndex(kProposedFilter);

    std::vector<std::string> recent;
    for (const QString& name : userSettings().value(kRecentFilesKey).toStringList())
        recent.push_back(name.toStdString());
    RecentFiles recentFiles;
    recentFiles.setNames(recent);
    m_model.setRecentFiles(recentFiles);
    updateRecentMenu();
    m_modelListener = m_model.subscribe([this](const Changes& changes) { modelChanged(changes); });
    m_restoreItem.setEnabled(QFileInfo::exists(sessionPath()));

    m_dropArea.setAcceptDrops(true);
    qApp->installEventFilter(this);
    // The desktop session ending keeps the work as closing the window does.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
        [this] { guarded([this] { keepSession(); }); });
}

FileCommands::~FileCommands() { qApp->removeEventFilter(this); }

void FileCommands::open(const QString& fileName)
{
    m_model.load(loadPictureFile(fileName), fileName.toStdString());
}

void FileCommands::openBuiltIn() { m_model.load(loadPictureFile(builtInPicture())); }

QString FileCommands::builtInPicture() { return QStringLiteral(":/demo.bmp"); }

void FileCommands::modelChanged(const Changes& changes)
{
    if (changes.files) {
        storeRecentFiles();
        updateRecentMenu();
    }
    if (changes.source) {
        // The result is usually kept beside the picture the shown state was loaded from; the
        // built-in picture and one typed as numbers have no folder of their own and keep the one
        // proposed before.
        const QString source = qt(m_model.sourceName());
        if (QFileInfo(source).isAbsolute())
            m_saveFolder = QFileInfo(source).path();
    }
}

QString FileCommands::sessionPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/letzte-sitzung.fls");
}

void FileCommands::keepSession()
{
    if (!m_model.worthKeeping())
        return;
    const QString path = sessionPath();
    // The folder's own reason (a read-only home, say), not the missing folder's that follows.
    std::error_code error;
    std::filesystem::create_directories(
        QFile::encodeName(QFileInfo(path).path()).toStdString(), error);
    if (error)
        throw AppError(
            "Cannot keep session " + path.toStdString() + ": " + std::strerror(error.value()));
    writeSession(path.toStdString(), m_model.session());
    m_restoreItem.setEnabled(true);
}

void FileCommands::restoreSession()
{
    m_model.restoreSession(
        readSession(sessionPath().toStdString(), m_model.panelWidth(), m_model.panelHeight()));
}

void FileCommands::openGuarded(const QString& fileName)
{
    guarded([&] { open(fileName); });
}

void FileCommands::openArguments(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return;
    // Absolute, so that the recent list still finds it from another working folder.
    const QString fileName = QFileInfo(arguments[1]).absoluteFilePath();
    QTimer::singleShot(0, this, [this, fileName] { openGuarded(fileName); });
}

void FileCommands::openRecent(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        m_model.forgetRecentFile(fileName.toStdString());
    open(fileName);
}

void FileCommands::clearRecent() { m_model.clearRecentFiles(); }

void FileCommands::save()
{
    if (m_model.savedFileName().empty())
        saveAs();
    else
        saveTo(qt(m_model.savedFileName()));
}

void FileCommands::saveAs()
{
    // The name says what was done, in the kind of file chosen last.
    const QStringList extensions
        = filterExtensions(m_saveDialog->filter(), m_saveDialog->filterIndex());
    QString name = qt(m_model.saveName());
    if (!extensions.isEmpty())
        name += QLatin1Char('.') + extensions.first();
    m_saveDialog->setFileName(m_saveFolder.isEmpty() ? name : QDir(m_saveFolder).filePath(name));
    if (!m_saveDialog->execute(&m_dropArea))
        return;
    saveTo(m_saveDialog->fileName());
    m_saveFolder = QFileInfo(m_saveDialog->fileName()).path();
}

void FileCommands::saveTo(const QString& fileName)
{
    m_model.save(
        fileName.toStdString(), [&](const TBitmap& view) { savePictureFile(view, fileName); });
}

void FileCommands::updateRecentMenu()
{
    // The old items go later, not at once: the one that started this change may still be busy
    // with its signal.
    for (QAction* item : m_recentMenu.actions()) {
        m_recentMenu.removeAction(item);
        if (item != &m_clearItem)
            item->deleteLater();
    }
    const std::vector<std::string>& names = m_model.recentFiles().names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString fileName = qt(names[i]);
        auto* item = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(menuCaption(fileName)), &m_recentMenu);
        item->setData(fileName);
        connect(item, &QAction::triggered, this,
            [this, fileName] { guarded([&] { openRecent(fileName); }); });
        m_recentMenu.addAction(item);
    }
    m_recentMenu.addSeparator();
    m_recentMenu.addAction(&m_clearItem);
    m_recentMenu.menuAction()->setEnabled(!names.empty());
}

void FileCommands::storeRecentFiles() const
{
    QStringList names;
    for (const std::string& name : m_model.recentFiles().names())
        names.append(qt(name));
    userSettings().setValue(kRecentFilesKey, names);
}

bool FileCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        const auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == &m_dropArea)
            return dropFilter(event);
    }
    return QObject::eventFilter(watched, event);
}

bool FileCommands::dropFilter(QEvent* event)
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
        QTimer::singleShot(0, this, [this, fileName] { openGuarded(fileName); });
    }
    return true;
}
