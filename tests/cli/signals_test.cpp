// The real executable ended by a signal: the command line leaves none of its temporary files
// and reports the signal in its status; the window keeps the work as closing it does.
#include "model/session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace {

// A picture of noise, which no writer compresses much.
void writeNoise(const QString& path, int width, int height, std::uint32_t seed, int quality)
{
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < width * 3; ++i)
            row[i] = static_cast<uchar>(random());
    }
    ASSERT_TRUE(image.save(path, nullptr, quality)) << path.toStdString();
}

// Polls until `ready` holds or a minute has passed; false if it never held.
template <typename Ready> bool waitFor(Ready ready)
{
    const QDeadlineTimer deadline(60000);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

// The signals as a terminal gives them, even where this test runs with some ignored (as a
// background job or under nohup), which the program would keep ignoring.
void defaultSignals(QProcess& process)
{
    process.setChildProcessModifier([] {
        for (const int signal : { SIGINT, SIGTERM, SIGHUP })
            ::signal(signal, SIG_DFL);
    });
}

} // namespace

TEST(EndedBySignal, TheCommandLineRemovesItsTemporaryFilesAndExitsWith128AndTheSignal)
{
    QTemporaryDir folder;
    const QDir root(folder.path());
    QStringList inputs;
    for (int i = 0; i < 6; ++i) {
        // Stored without compression, so that reading is quick beside the compressing write.
        inputs << root.filePath(QStringLiteral("bild%1.png").arg(i));
        writeNoise(inputs.back(), 1500, 1500, static_cast<std::uint32_t>(i), 100);
    }
    const QRegularExpression temporaryName(QStringLiteral("\\.png\\.[0-9a-z]{6}$"));
    for (const int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signalName(signal));
        const QString output = root.filePath(QStringLiteral("aus-%1").arg(signal));
        QProcess process;
        defaultSignals(process);
        process.start(QStringLiteral(FARBLABOR_EXECUTABLE),
            QStringList { QStringLiteral("--apply"), QStringLiteral("spiegeln-horizontal"),
                QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--out-dir"), output }
                + inputs);
        ASSERT_TRUE(process.waitForStarted());
        const auto writing = [&] {
            const QStringList names = QDir(output).entryList(QDir::Files | QDir::Hidden);
            return !names.filter(temporaryName).isEmpty();
        };
        const bool started
            = waitFor([&] { return writing() || process.state() != QProcess::Running; });
        ASSERT_TRUE(started && writing()) << "no output was being written";
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        // What was written before stays, whole; nothing half-written does.
        const QStringList left = QDir(output).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.filter(temporaryName).isEmpty()) << left.join(' ').toStdString();
        EXPECT_LT(left.size(), inputs.size());
        for (const QString& name : left) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(QImage(QDir(output).filePath(name)).size(), QSize(1500, 1500));
        }
    }
}

TEST(EndedBySignal, TheWindowKeepsTheSessionAsClosingDoesAndEnds)
{
    for (const int signal : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signalName(signal));
        QTemporaryDir home;
        const QDir root(home.path());
        const QString picture = root.filePath(QStringLiteral("bild.bmp"));
        writeNoise(picture, 7, 5, 3, -1);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        QProcess process;
        process.setProcessEnvironment(environment);
        defaultSignals(process);
        process.start(QStringLiteral(FARBLABOR_EXECUTABLE), QStringList { picture });
        ASSERT_TRUE(process.waitForStarted());

        // The picture is loaded once the recent files name it.
        const QString settings = root.filePath(QStringLiteral("config/Farblabor/Farblabor.conf"));
        const bool loaded = waitFor([&] {
            QFile file(settings);
            return (file.open(QIODevice::ReadOnly) && file.readAll().contains("bild.bmp"))
                || process.state() != QProcess::Running;
        });
        ASSERT_TRUE(loaded && process.state() == QProcess::Running) << "the picture was not loaded";
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(20000)) << "the program did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);

        const Session kept = readSession(
            root.filePath(QStringLiteral("data/Farblabor/letzte-sitzung.fls")).toStdString(), 807,
            723);
        EXPECT_EQ(kept.sourceName, picture.toStdString());
        EXPECT_EQ(kept.sicherung.width(), 7);
        EXPECT_EQ(kept.sicherung.height(), 5);
    }
}
