#pragma once

#include <cstdint>
#include <string>

// Reads an integer typed by the user (UTF-8): optional leading spaces, then either decimal digits
// with an optional sign (-2147483648..2147483647) or hexadecimal digits after "$", "x", "X", "0x"
// or "0X" (at most 32 bits; from 2^31 on read as the negative number with the same bits).
// Anything else throws AppError "'<text>' is not a valid integer value" with the text unchanged.
std::int32_t strToInt(const std::string& text);
