#pragma once

#include "bitmap.h"
#include "model.h"

#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class Betrachter;
class Histogramm;
class Kurzanleitung;
class Lupe;
class UeberFarblabor;
class TImage;
class TOpenPictureDialog;
class TSavePictureDialog;
class TStringGrid;

// The program's one window: the controls on the left panel and the view on the right. The work
// itself (the source picture, sicherung, the view, the undo history) is the model's; the handlers
// read the controls and call the model, and the view control follows the model's changes.
class Tgfilter : public QMainWindow {
    Q_OBJECT

public:
    explicit Tgfilter(QWidget* parent = nullptr);
    ~Tgfilter() override;

    // The controls, named as in the window's layout; owned by the window.
    QWidget* P5 = nullptr;
    QLabel* L1 = nullptr;
    TStringGrid* SG1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* C1 = nullptr;
    QCheckBox* CB1 = nullptr;
    QGroupBox* rg1 = nullptr;
    TOpenPictureDialog* OD1 = nullptr;
    QMenuBar* MM1 = nullptr;
    QMenu* M5 = nullptr;
    QAction* M6 = nullptr;
    QAction* Me4 = nullptr;
    QPushButton* D1 = nullptr;
    QLabel* L2 = nullptr;
    QPushButton* D2 = nullptr;
    QPushButton* D3 = nullptr;
    QAction* f1 = nullptr;
    QPushButton* D4 = nullptr;
    QPushButton* D5 = nullptr;
    QPushButton* D6 = nullptr;
    QPushButton* D7 = nullptr;
    QWidget* P2 = nullptr;
    TImage* I1 = nullptr;
    TImage* I2 = nullptr;
    QPushButton* D8 = nullptr;
    QPushButton* D11 = nullptr;
    QPushButton* D12 = nullptr;
    QPushButton* D13 = nullptr;
    QPushButton* D14 = nullptr;
    QPushButton* D15 = nullptr;
    QPushButton* D10 = nullptr;
    QPushButton* D9 = nullptr;
    QPushButton* D16 = nullptr;
    QPushButton* D17 = nullptr;
    QPushButton* D18 = nullptr;
    QToolButton* S1 = nullptr;
    QToolButton* S2 = nullptr;
    QToolButton* S3 = nullptr;

    // The items of "Datei" after "Abbildung laden": saving, and the pictures loaded or saved last.
    QAction* Speichern = nullptr;
    QAction* SpeichernUnter = nullptr;
    QMenu* ZuletztGeoeffnet = nullptr;
    QAction* ListeLeeren = nullptr;
    TSavePictureDialog* SD1 = nullptr;

    // The menu "Bearbeiten" with undo and redo of picture steps.
    QMenu* Bearbeiten = nullptr;
    QAction* Rueckgaengig = nullptr;
    QAction* Wiederholen = nullptr;
    // The menu "Ansicht" with the tool windows.
    QMenu* Ansicht = nullptr;
    QAction* PixelLupe = nullptr;
    QAction* BetrachterZeigen = nullptr;
    QAction* HistogrammZeigen = nullptr;

    // The menu "Hilfe", rightmost, with the Kurzanleitung (F1) and "Über Farblabor".
    QMenu* Hilfe = nullptr;
    QAction* KurzanleitungItem = nullptr;
    QAction* UeberItem = nullptr;

    // The item index of rg1: 0 "Spiegeln", 1 "Erweitern", 2 "Ignorieren"; -1 when none is set.
    int borderOption() const;
    void setBorderOption(int index);

    // The handlers. Each runs inside the error guard when an event starts it.
    void FormCreate(QObject* sender);
    void B1C(QObject* sender);
    void B2C(QObject* sender);
    void FormDestroy(QObject* sender);
    void B3C(QObject* sender);
    void C1C(QObject* sender);
    void B4C(QObject* sender);
    void D4C(QObject* sender);
    void D5C(QObject* sender);
    void S3C(QObject* sender);
    void zurueck(QObject* sender);
    void D9C(QObject* sender);
    void FormShow(QObject* sender);
    void undo(QObject* sender);
    void redo(QObject* sender);
    void showLupe(QObject* sender);
    void showBetrachter(QObject* sender);
    void showHistogramm(QObject* sender);
    // "Abbildung speichern": to the file saved to last, or as saveAs when there is none.
    void save(QObject* sender);
    // "Abbildung speichern unter …": the save dialog, then the view to the file chosen.
    void saveAs(QObject* sender);
    void clearRecent(QObject* sender);
    // Opens the file that a "Zuletzt geöffnet" item names; one that has gone is taken off the
    // list before its loading message.
    void openRecent(QObject* sender);

    // Loads a picture file as "Abbildung laden" does after its dialog; throws the loading
    // messages.
    void openFile(const QString& fileName);
    // As openFile, inside the error guard (the command line, a drop).
    void openFileGuarded(const QString& fileName);
    // Opens the file the command line names (the argument after the program's name) once the
    // event loop runs, so that its error box, if any, stands over the shown window.
    void openArguments(const QStringList& arguments);

    void showKurzanleitung(QObject* sender);
    void showUeber(QObject* sender);
    // The help windows once they have been opened, else nullptr.
    Kurzanleitung* kurzanleitung() const { return m_kurzanleitung; }
    UeberFarblabor* ueber() const { return m_ueber; }

    // Takes the source picture over: sicherung, the view, centring, the operation controls.
    void uebernehmen();

    // The saved 24-bit copy of the source picture.
    const TBitmap& savedPicture() const { return m_model.sicherung(); }

    Model& model() { return m_model; }
    const Model& model() const { return m_model; }

    // The grid, the factor and the border option as integers; throws the conversion's message,
    // naming in `failed` (when given) the grid cell or factor field whose text is no integer.
    FilterSettings readFilterSettings(QLineEdit** failed = nullptr) const;
    // The Pixel-Lupe once it has been opened, else nullptr.
    Lupe* lupe() const { return m_lupe; }
    Betrachter* betrachter() const { return m_betrachter; }
    Histogramm* histogramm() const { return m_histogramm; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A drag or drop anywhere on the window, the text fields included.
    bool dropFilter(QEvent* event);
    void buildControls();
    void buildMenu();
    void buildHelpMenu();
    void setKeyboardOrder();
    void connectHandlers();
    // Runs a handler inside the error guard, as the event loop does for every event.
    void handle(void (Tgfilter::*handler)(QObject*), QObject* sender);
    // Clicks the enabled menu item whose shortcut the key is; false when none matches.
    bool dispatchShortcut(const QKeyEvent& key);
    // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z in a text field are the field's own undo and redo.
    bool textUndo(QLineEdit* field, QKeyEvent& key, QEvent::Type type);

    // Runs an operation on the model with the settings read from the controls.
    void apply(const Operation& operation);
    // Enables the operation controls once a picture has been taken over.
    void enableOperations();
    // Brings the view control and the menu to what the model holds.
    void showModel(const Changes& changes);
    void updateEditMenu();
    // Rebuilds "Zuletzt geöffnet" from the model; keeps its list in the user's settings.
    void updateRecentMenu();
    void storeRecentFiles() const;
    void saveTo(const QString& fileName);

    Model m_model;
    Listeners::Subscription m_modelListener;
    QHash<const QObject*, const Operation*> m_operationOf; // each operation button's operation
    std::vector<QObject*> m_components; // in declaration order, for the lookup by name
    bool m_shown = false;
    Lupe* m_lupe = nullptr; // a window of its own, deleted with this one
    Betrachter* m_betrachter = nullptr; // likewise
    Histogramm* m_histogramm = nullptr; // likewise
    Kurzanleitung* m_kurzanleitung = nullptr; // likewise
    UeberFarblabor* m_ueber = nullptr;
    void placeBeside(QWidget* window, int below);
};

extern Tgfilter* gfilter;
