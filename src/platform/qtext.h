#pragma once

#include <QString>
#include <string>

// UTF-8 text of the layers without Qt as Qt's text.
inline QString qt(const std::string& text) { return QString::fromStdString(text); }
