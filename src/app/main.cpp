#include "app/anzeigegroesse.h"
#include "app/commandline.h"
#include "app/filecommands.h"
#include "app/gfilter.h"
#include "platform/errorbox.h"
#include "platform/translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int endPipe[2] = { -1, -1 };

void noteEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(endPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM (the system shutting down, `kill`) and SIGHUP (the terminal gone) end the program as
// closing the window does, keeping the work. The handler only wakes the event loop through a
// pipe; the loop then closes the window and ends, leaving any dialog that was open.
void closeOnEndSignals(QWidget& window)
{
    if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(endPipe[0], bytes, sizeof bytes) > 0) { }
        // Nobody may be there to answer an error box: a session that cannot be kept says why
        // on stderr, and the program still ends.
        setErrorReportFunction([](const QString& text) {
            std::fprintf(stderr, "farblabor: %s\n", text.toLocal8Bit().constData());
        });
        window.close();
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP }) {
        // A signal ignored from the start (nohup) stays ignored.
        struct sigaction before { };
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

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
        closeOnEndSignals(*gfilter);
        gfilter->files().openArguments(QApplication::arguments());
        const int result = QApplication::exec();
        delete gfilter;
        gfilter = nullptr;
        return result;
    }
}
