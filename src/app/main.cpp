#include "anzeigegroesse.h"
#include "commandline.h"
#include "filecommands.h"
#include "gfilter.h"
#include "translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // Options run the command line: no window, no display, so no QApplication either.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (isCommandLine(arguments) && writesWorksheet(arguments)) {
            // A worksheet's text needs fonts: a GUI application, on a platform without display.
            // What Qt notes while that platform starts (a session without a runtime folder, say)
            // is no concern of the command line's user, whose stderr holds its messages only.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qInstallMessageHandler(
                [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                    if (type == QtCriticalMsg || type == QtFatalMsg)
                        std::fprintf(stderr, "%s\n", qPrintable(text));
                });
            QGuiApplication application(argc, argv);
            qInstallMessageHandler(nullptr);
            return runCommandLine(QCoreApplication::arguments());
        }
        if (isCommandLine(arguments)) {
            QCoreApplication application(argc, argv);
            return runCommandLine(QCoreApplication::arguments());
        }
    }

    // The layout is made for 96 pixels per inch and is not adapted to other screens; it is
    // enlarged as a whole only by the size chosen under "Anzeigegröße" (or Qt's scale factor
    // set by the user).
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const bool scaledByUser = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    int size = scaledByUser ? 100 : readKeptSize();
    // The application takes its own options out of the arguments; a second one needs them too.
    const std::vector<char*> givenArguments(argv, argv + argc);
    for (;;) {
        if (!scaledByUser) {
            if (size == 100)
                qunsetenv("QT_SCALE_FACTOR");
            else
                qputenv("QT_SCALE_FACTOR", scaleFactorFor(size));
        }
        std::vector<char*> arguments = givenArguments;
        arguments.push_back(nullptr);
        int count = argc;
        QApplication application(count, arguments.data());
        // The application name, not a display name: Qt would append that to every window title.
        QApplication::setApplicationName(QStringLiteral("Farblabor"));
        QGuiApplication::setDesktopFileName(QStringLiteral(FARBLABOR_APP_ID));
        installGermanQtTexts(application);

        gfilter = new Tgfilter;
        if (!scaledByUser && size != 100) {
            // A size kept from a larger screen: the largest that fits this one, before anything
            // is shown. The scale factor can only be set before the application is made.
            gfilter->layout()->activate();
            const QScreen* screen = QGuiApplication::primaryScreen();
            const int fitting = screen ? startSize(size, gfilter->size(),
                                    screen->availableGeometry().size() * screen->devicePixelRatio())
                                       : size;
            if (fitting != size) {
                delete gfilter;
                gfilter = nullptr;
                size = fitting;
                continue;
            }
        }
        gfilter->show();
        gfilter->files().openArguments(QApplication::arguments());
        const int result = QApplication::exec();
        delete gfilter;
        gfilter = nullptr;
        return result;
    }
}
