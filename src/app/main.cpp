#include <QApplication>
#include <QLabel>

// Stands in until the window exists.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Farblabor"));
    label.show();
    return QApplication::exec();
}
