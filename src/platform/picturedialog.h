#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The picture file dialog: a filter in the form "Text|patterns|Text|patterns|..." (patterns
// separated by ";") and the file name of the last choice.
class TOpenPictureDialog : public QObject {
    Q_OBJECT

public:
    explicit TOpenPictureDialog(QObject* parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // Runs the dialog modally over the parent. False when the user cancels; the file name then
    // stays as it was. A typed name need not exist.
    bool execute(QWidget* parent);

private:
    QString m_filter;
    QString m_fileName;
};

// The dialog that asks where to save a picture: a title, a filter in the same form as the open
// dialog's, the filter chosen (0 the first) and the file name of the last choice.
class TSavePictureDialog : public QObject {
    Q_OBJECT

public:
    explicit TSavePictureDialog(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // Runs the dialog modally over the parent; choosing an existing file asks before it is
    // overwritten. A chosen name without an extension that one of the filters lists gets the
    // chosen filter's first one. False when the user cancels; nothing changes then.
    bool execute(QWidget* parent);

private:
    QString m_title;
    QString m_filter;
    int m_filterIndex = 0;
    QString m_fileName;
};

// Qt name filters for a dialog filter: "Bitmaps (*.bmp)|*.bmp" becomes "Bitmaps (*.bmp) (*.bmp)",
// which the dialog shows as "Bitmaps (*.bmp)" with its details hidden.
QStringList nameFiltersFrom(const QString& filter);

// Asks the user for a file: the full path of the chosen or typed file, or nothing on cancel.
using PictureDialogFunction
    = std::function<std::optional<QString>(QWidget* parent, const TOpenPictureDialog& dialog)>;

// Replaces the function that every picture dialog runs (tests answer with a file name); an empty
// function restores the real dialog. Returns the function that was in place.
PictureDialogFunction setPictureDialogFunction(PictureDialogFunction function);

// What the user chose in a save dialog: the full path and the filter (0 the first).
struct SaveDialogAnswer {
    QString fileName;
    int filterIndex = 0;
};
using SaveDialogFunction = std::function<std::optional<SaveDialogAnswer>(
    QWidget* parent, const TSavePictureDialog& dialog)>;

// Replaces the function that every save dialog runs (tests answer with a file name and a
// filter); an empty function restores the real dialog. Returns the function that was in place.
SaveDialogFunction setSaveDialogFunction(SaveDialogFunction function);

// The extensions a dialog filter's patterns name, in order and in lower case ("*.jpg" gives
// "jpg"; "*.*" and the like give nothing), for one entry (0 the first) or, with -1, for all.
QStringList filterExtensions(const QString& filter, int entry = -1);
