#include "commandline.h"
#include "filecommands.h"
#include "gfilter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Options run the command line: no window, no display, so no QApplication either.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (isCommandLine(arguments) && writesWorksheet(arguments)) {
            // A worksheet's text needs fonts: a GUI application, on a platform without display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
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

    gfilter = new Tgfilter;
    gfilter->show();
    gfilter->files().openArguments(QApplication::arguments());
    const int result = QApplication::exec();
    delete gfilter;
    gfilter = nullptr;
    return result;
}
