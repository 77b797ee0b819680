#pragma once

#include "image/bitmap.h"
#include "model/model.h"

#include <QMainWindow>
#include <memory>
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
class QToolButton;
class FileCommands;
class FilterPanel;
class TImage;
class TOpenPictureDialog;
class TStringGrid;
class ToolWindows;

// The program's one window: the controls on the left panel and the view on the right, its menus
// and its handlers. The work itself (the source picture, sicherung, the view, the undo history)
// is the model's; the filter's controls, the file commands and the tool windows are parts of
// their own that the window hands the model to.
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

    // The items of "Datei" after "Abbildung laden": a picture typed as numbers, saving, the
    // worksheet, the pictures loaded or saved last, and the built-in photograph.
    QAction* zahlenbildItem = nullptr;
    QAction* saveItem = nullptr;
    QAction* saveAsItem = nullptr;
    QAction* arbeitsblattItem = nullptr;
    QMenu* recentMenu = nullptr;
    QAction* builtInItem = nullptr;
    QAction* clearRecentItem = nullptr;
    QAction* restoreSessionItem = nullptr;
    // The menu "Bearbeiten" with undo and redo of picture steps.
    QMenu* editMenu = nullptr;
    QAction* undoItem = nullptr;
    QAction* redoItem = nullptr;
    QAction* ansichtUebernehmenItem = nullptr;
    // The menu "Ansicht" with the tool windows and, last, the item that places them afresh.
    QMenu* viewMenu = nullptr;
    QAction* lupeItem = nullptr;
    QAction* betrachterItem = nullptr;
    QAction* histogrammItem = nullptr;
    QAction* schrittItem = nullptr;
    QAction* rearrangeItem = nullptr;
    // The menu "Verfahren": an item for each operation beyond the buttons, or with an amount of
    // its own, each opening the operation's dialog.
    QMenu* verfahrenMenu = nullptr;
    // The menu "Hilfe", rightmost, with the Kurzanleitung (F1) and "Über Farblabor".
    QMenu* helpMenu = nullptr;
    QAction* kurzanleitungItem = nullptr;
    QAction* ueberItem = nullptr;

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

    // Takes the source picture over: sicherung, the view, centring, the operation controls.
    void uebernehmen();

    // The saved 24-bit copy of the source picture.
    const TBitmap& savedPicture() const { return m_model.sicherung(); }

    Model& model() { return m_model; }
    const Model& model() const { return m_model; }
    FilterPanel& filterPanel() const { return *m_filterPanel; }
    FileCommands& files() const { return *m_files; }
    ToolWindows& toolWindows() const { return *m_toolWindows; }

protected:
    void showEvent(QShowEvent* event) override;
    // Hides the window and keeps the work (FileCommands::keepSession) before it closes.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void setKeyboardOrder();
    void connectHandlers();
    // Runs a handler inside the error guard, as the event loop does for every event.
    void handle(void (Tgfilter::*handler)(QObject*), QObject* sender);
    // Clicks the enabled menu item whose shortcut the key is; false when none matches.
    bool dispatchShortcut(const QKeyEvent& key);

    // Runs an operation as its button does.
    void press(const Operation& operation);
    // Brings the view control, the enabled controls and the menu to what the model holds.
    void showModel(const Changes& changes);
    void updateEditMenu();

    Model m_model;
    Listeners::Subscription m_modelListener;
    Listeners::Subscription m_previewListener;
    std::vector<QWidget*> m_operationControls; // enabled once a picture has been taken over
    bool m_shown = false;
    std::unique_ptr<FilterPanel> m_filterPanel;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<ToolWindows> m_toolWindows;
};

extern Tgfilter* gfilter;
