#pragma once

#include "app/arbeitsblatt.h"
#include "model/listeners.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class Model;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TImage;
class ToolWindows;

// "Datei → Arbeitsblatt erstellen …": the title, the operation the tasks ask for (the filter, the
// filter with a sign, the edge strength, the median), the task pixels (the Pixel-Lupe's pinned one
// first, more by a click in the view while the dialog is open or by "Vorschlagen"), the channel
// and whether the solutions follow; "Erstellen …" asks where to save the PDF and writes it for
// the filter as typed (the model's entries; for the filter with a sign its rule as last given) and
// the picture the next "Filter anwenden" reads. Not modal, so that the view stays clickable.
class ArbeitsblattDialog : public QDialog {
    Q_OBJECT

public:
    // Opens the dialog over `window`, or brings up the one already open.
    static ArbeitsblattDialog& open(
        Model& model, const ToolWindows& tools, TImage& viewControl, QWidget& window);

    ArbeitsblattDialog(
        Model& model, const ToolWindows& tools, TImage& viewControl, QWidget& window);
    ~ArbeitsblattDialog() override;

    const std::vector<QPoint>& pixels() const { return m_pixels; }
    // The operation the tasks ask for; choosing one lets the title follow it until typed in.
    WalkOperation operation() const;
    void chooseOperation(WalkOperation operation);
    // Adds a pixel of the picture as the next task; one already chosen is taken out again.
    void choosePixel(QPoint pixel);
    // Adds the proposed inner, edge and corner pixels that are not chosen yet, up to eight.
    void propose();
    // Asks where to save, then writes the worksheet and closes; throws AppError.
    void create();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the next "Filter anwenden" reads, as the Pixel-Lupe's "vorher".
    const TBitmap& before() const;
    Channel channel() const;
    void showPixels();
    // Drops pixels the picture no longer has; the title follows the filter until it is typed in.
    void refresh();

    Model& m_model;
    // As a plain object: its last events come while it is destroyed, no TImage any more.
    QPointer<QObject> m_viewControl;
    Listeners::Subscription m_modelListener;
    std::vector<QPoint> m_pixels;
    QString m_defaultTitle; // what the title field was given, while nobody typed in it

    QLineEdit* m_title = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_vorschlagen = nullptr;
    QPushButton* m_entfernen = nullptr;
    QComboBox* m_verfahren = nullptr;
    QComboBox* m_kanal = nullptr;
    QCheckBox* m_loesungen = nullptr;
    QPushButton* m_erstellen = nullptr;
};
