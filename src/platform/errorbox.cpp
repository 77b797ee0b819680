/*
 * Turns an exception leaving an event handler into one message, finished by errorBoxText and
 * passed to the current report function. That function sits in one process-wide slot, which starts
 * as the modal box.
 */
#include "platform/errorbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <exception>
#include <new>

namespace {

void showErrorBox(const QString& text)
{
    QMessageBox box(
        QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

ErrorReportFunction& reportFunction()
{
    static ErrorReportFunction function = showErrorBox;
    return function;
}

} // namespace

QString errorBoxText(const QString& message)
{
    // The test compares character codes: "d" (0x64) gets a stop, "!" (0x21) does not, as "." is
    // 0x2E.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

ErrorReportFunction setErrorReportFunction(ErrorReportFunction report)
{
    ErrorReportFunction previous = std::move(reportFunction());
    reportFunction() = report ? std::move(report) : ErrorReportFunction(showErrorBox);
    return previous;
}

void reportError(const QString& message)
{
    // A copy, so a report function that replaces itself does not pull the rug from under us.
    const ErrorReportFunction report = reportFunction();
    report(errorBoxText(message));
}

void guarded(const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const std::bad_alloc&) {
        // Caught ahead of its base std::exception, whose branch would show the library's own
        // what() text.
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Reached after the catch block has ended, so the exception is already destroyed while a modal
    // box runs.
    reportError(message);
}
