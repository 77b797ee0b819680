#pragma once

#include "app/filecommands.h"
#include "app/filterpanel.h"
#include "app/gfilter.h"
#include "app/toolwindows.h"
#include "platform/errorbox.h"
#include "platform/picturedialog.h"
#include "platform/stringgrid.h"
#include "platform/timage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// The real window, shown and active, with the modal dialogs answered by the test: error texts
// are collected in `messages`, the picture dialog answers with `dialogAnswer`, the save dialog
// with `saveAnswer`. The user's settings live in a folder of the test's own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(settingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        // The kept session too.
        qputenv(
            "XDG_DATA_HOME", QFile::encodeName(settingsFolder.path() + QStringLiteral("/data")));
        m_previousReport
            = setErrorReportFunction([this](const QString& text) { messages.append(text); });
        m_previousDialog = setPictureDialogFunction(
            [this](QWidget*, const TOpenPictureDialog& dialog) -> std::optional<QString> {
                dialogFilters.append(dialog.filter());
                return dialogAnswer;
            });
        m_previousSaveDialog = setSaveDialogFunction(
            [this](QWidget*, const TSavePictureDialog& dialog) -> std::optional<SaveDialogAnswer> {
                saveDialogs.append(dialog.title() + QLatin1Char('|') + dialog.filter());
                return saveAnswer;
            });
        startWindow();
    }

    void TearDown() override
    {
        window.reset();
        setErrorReportFunction(m_previousReport);
        setPictureDialogFunction(m_previousDialog);
        setSaveDialogFunction(m_previousSaveDialog);
    }

    // A new window, as at the program's start (the settings stay); the old one goes first.
    void startWindow()
    {
        window.reset();
        window = std::make_unique<Tgfilter>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The view's bitmap and what the user sees of the view panel.
    TBitmap& view() { return window->I1->picture().bitmap(); }
    QImage shownPanel() const
    {
        return window->P2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The colour of pixel (x, y) of a bitmap, as Qt writes it (alpha 255).
    static QRgb pixelOf(const TBitmap& bitmap, int x, int y)
    {
        const std::uint8_t* p = bitmap.constScanLine(y) + x * bitmap.bytesPerPixel();
        return qRgb(p[2], p[1], p[0]);
    }
    // Where the panel shows view pixel (x, y), the colour shown there.
    QRgb shownPixel(const QImage& panel, int x, int y) const
    {
        return panel.pixel(window->I1->x() + x, window->I1->y() + y) | 0xff000000u;
    }

    // Writes a 24-bit BMP whose pixel (x, y) is colour(x, y); returns its full path.
    QString writePicture(
        const QString& name, int width, int height, const std::function<QRgb(int, int)>& colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, colour(x, y));
        }
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes);

    // Loads a file through "Abbildung laden" as a user would, the dialog answering with the path.
    void load(const QString& path)
    {
        dialogAnswer = path;
        QTest::mouseClick(window->D1, Qt::LeftButton);
    }

    // Presses a key of the main window that opens a tool window (F1, F2 …), as a user would with
    // the grid focused, and returns that window once it is shown.
    template <typename ToolWindow>
    ToolWindow& openWith(Qt::Key key, ToolWindow* (ToolWindows::*opened)() const)
    {
        activate(*window);
        window->SG1->setFocus(Qt::OtherFocusReason);
        press(key);
        ToolWindow* tool = (window->toolWindows().*opened)();
        EXPECT_NE(tool, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tool));
        return *tool;
    }

    // Makes a window the active one, with the keyboard. Qt counts the main window and its tool
    // windows as active while any one of them is, so the test waits for the application's
    // active window itself.
    static void activate(QWidget& shown)
    {
        shown.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&shown] { return QApplication::activeWindow() == &shown; }));
    }

    // Chooses a preset from the opened list with a click, as a user would.
    void choosePreset(int index)
    {
        QComboBox& combo = *window->C1;
        combo.showPopup();
        QAbstractItemView* list = combo.view();
        const QModelIndex item = list->model()->index(index, 0);
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        ASSERT_FALSE(list->isVisible());
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A key to whichever control has the focus, through the same path as a real key press.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }

    void setKernel(const QStringList& cells, const QString& factor)
    {
        for (int i = 0; i < 9; ++i)
            window->SG1->setCell(i % 3, i / 3, cells[i]);
        window->Edit1->setText(factor);
    }

    QTemporaryDir files;
    QTemporaryDir settingsFolder;
    std::unique_ptr<Tgfilter> window;
    QStringList messages;
    QStringList dialogFilters;
    std::optional<QString> dialogAnswer;
    QStringList saveDialogs; // title|filter of each save dialog shown
    std::optional<SaveDialogAnswer> saveAnswer;

private:
    ErrorReportFunction m_previousReport;
    PictureDialogFunction m_previousDialog;
    SaveDialogFunction m_previousSaveDialog;
};

// A position-coded colour: no two pixels of a picture up to 4096 wide and high share it.
inline QRgb codedColour(int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) & 15) | (((y >> 8) & 15) << 4));
}

// A bitmap's blue, green and red as an image, for comparing pictures.
inline QImage imageOf(const TBitmap& bitmap)
{
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.constScanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint8_t* p = row + x * bitmap.bytesPerPixel();
            image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    }
    return image;
}

inline QString WindowTest::writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = files.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}
