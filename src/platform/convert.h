#pragma once

#include "image/integer.h"

#include <QString>
#include <cstdint>

// The integer rule of image/convert.h for text from a control: the text as UTF-8, so that the
// message names it unchanged.
std::int32_t strToInt(const QString& text);

// Decimal text: a leading "-" for negative values, no other sign, space or leading zero.
QString intToStr(std::int32_t value);
