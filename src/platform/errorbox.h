#pragma once

#include <QString>
#include <functional>

// The text the error box shows for a message: a full stop is appended when the message is not
// empty and its last character sorts after "." (so "... (.bmp)" and "Done." stay as they are).
QString errorBoxText(const QString& message);

// Receives the finished text of every error that reaches the guard. The default shows the modal
// error box: caption the application name, error icon, one OK button.
using ErrorReportFunction = std::function<void(const QString& text)>;

// Replaces the report function (tests capture the text instead of opening a box); an empty
// function restores the error box. Returns the function that was in place.
ErrorReportFunction setErrorReportFunction(ErrorReportFunction report);

// Reports a message as the error box would show it.
void reportError(const QString& message);

// Runs one event handler. An exception that leaves it is reported and goes no further, so the
// event loop carries on with the next event; what the handler had done stays done.
void guarded(const std::function<void()>& handler);
