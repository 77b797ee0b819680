#include "gfilter.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The layout is made for 96 pixels per inch and is not adapted to other screens.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    // The application name, not a display name: Qt would append that to every window title.
    QApplication::setApplicationName(QStringLiteral("Farblabor"));

    gfilter = new Tgfilter;
    gfilter->show();
    gfilter->openArguments(QApplication::arguments());
    const int result = QApplication::exec();
    delete gfilter;
    gfilter = nullptr;
    return result;
}
