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

// Qt name filters for a dialog filter: "Bitmaps (*.bmp)|*.bmp" becomes "Bitmaps (*.bmp) (*.bmp)",
// which the dialog shows as "Bitmaps (*.bmp)" with its details hidden.
QStringList nameFiltersFrom(const QString& filter);

// Asks the user for a file: the full path of the chosen or typed file, or nothing on cancel.
using PictureDialogFunction
    = std::function<std::optional<QString>(QWidget* parent, const TOpenPictureDialog& dialog)>;

// Replaces the function that every picture dialog runs (tests answer with a file name); an empty
// function restores the real dialog. Returns the function that was in place.
PictureDialogFunction setPictureDialogFunction(PictureDialogFunction function);
