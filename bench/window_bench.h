#pragma once

#include "platform/errorbox.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <cstdio>

// Before the application object of a benchmark that drives the real window: the offscreen
// platform unless another is asked for, and Qt's warnings (one at every window shown) kept out
// of the figures.
inline void prepareWindowBenchmarks()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtWarningMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

// An error the window would show in its box, printed instead.
inline void reportErrorsOnStderr()
{
    setErrorReportFunction(
        [](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); });
}

// Counts the paints of the widget whose events it filters.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
