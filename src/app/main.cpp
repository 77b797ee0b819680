#include "commandline.h"
#include "filecommands.h"
#include "gfilter.h"
#include "translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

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

    // The layout is made for 96 pixels per inch and is not adapted to other screens.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    // The application name, not a display name: Qt would append that to every window title.
    QApplication::setApplicationName(QStringLiteral("Farblabor"));
    installGermanQtTexts(application);

    gfilter = new Tgfilter;
    gfilter->show();
    gfilter->files().openArguments(QApplication::arguments());
    const int result = QApplication::exec();
    delete gfilter;
    gfilter = nullptr;
    return result;
}
