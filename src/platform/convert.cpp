/*
 * Converts between QString and 32-bit integers, handing parsing to the std::string overload.
 */
#include "platform/convert.h"

std::int32_t strToInt(const QString& text) { return strToInt(text.toStdString()); }

QString intToStr(std::int32_t value) { return QString::number(value); }
