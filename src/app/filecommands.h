#pragma once

#include "model/listeners.h"

#include <QObject>
#include <QString>

class Model;
class QAction;
class QEvent;
class QMenu;
class QWidget;
class TSavePictureDialog;

// The window's work with files beyond "Abbildung laden"'s dialog: loading a named file (the
// dialog's choice, the program's argument, a drop, a recent file), saving the view, and the list
// of the pictures loaded or saved last, kept in the user's settings between runs.
class FileCommands : public QObject {
    Q_OBJECT

public:
    // `dropArea` is a window that takes dropped files anywhere on it, over which the save dialog
    // opens; `recentMenu` is filled with the recent files, followed by `clearItem`;
    // `restoreItem` is enabled while a kept session exists.
    FileCommands(Model& model, QWidget& dropArea, QMenu& recentMenu, QAction& clearItem,
        QAction& restoreItem);
    ~FileCommands() override;

    // Loads a picture file as "Abbildung laden" does after its dialog; throws the loading
    // messages.
    void open(const QString& fileName);
    // "Mitgeliefertes Foto": the built-in photograph as a step "Abbildung laden", as loading a
    // file is, but none of the recent files.
    void openBuiltIn();
    // The built-in photograph's resource.
    static QString builtInPicture();
    // As open, inside the error guard (the program's argument, a drop).
    void openGuarded(const QString& fileName);
    // Opens the file the command line names (the argument after the program's name) once the
    // event loop runs, so that its error box, if any, stands over the shown window.
    void openArguments(const QStringList& arguments);
    // Opens the file that a "Zuletzt geöffnet" item names; one that has gone is taken off the
    // list before its loading message.
    void openRecent(const QString& fileName);
    void clearRecent();

    // Where the work is kept when the program ends: a file in the user's data folder.
    static QString sessionPath();
    // Keeps the work in sessionPath(), unless it is only the built-in picture unchanged; throws
    // when it cannot be written, leaving any session kept before as it was.
    void keepSession();
    // "Letzte Sitzung wiederherstellen": the kept session as one step; throws for a damaged or
    // unreadable one, changing nothing.
    void restoreSession();

    // "Abbildung speichern": to the file saved to last, or as saveAs when there is none.
    void save();
    // "Abbildung speichern unter …": the save dialog, then the view to the file chosen.
    void saveAs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A drag or drop anywhere on the drop area's window, the text fields included.
    bool dropFilter(QEvent* event);
    void saveTo(const QString& fileName);
    // Rebuilds "Zuletzt geöffnet" from the model and keeps its list in the user's settings.
    void updateRecentMenu();
    void storeRecentFiles() const;
    void modelChanged(const Changes& changes);

    Model& m_model;
    QWidget& m_dropArea;
    QMenu& m_recentMenu;
    QAction& m_clearItem;
    QAction& m_restoreItem;
    TSavePictureDialog* m_saveDialog = nullptr;
    // Where the save dialog proposes to save: the folder of the file loaded or saved to last
    // (none before either).
    QString m_saveFolder;
    Listeners::Subscription m_modelListener;
};
