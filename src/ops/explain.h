#pragma once

#include "image/bitmap.h"
#include "ops/filter.h"
#include "ops/operation.h"

#include <array>
#include <cstdint>
#include <string>

// The texts of the operations' arithmetic at one pixel, and what they share.

// The border options in the radio group's order, and each one's German name as the group shows
// it (the command line takes it in lower case).
inline constexpr std::array<BorderOption, 3> kBorderOptions {
    BorderOption::Spiegeln,
    BorderOption::Erweitern,
    BorderOption::Ignorieren,
};
const char* borderName(BorderOption border);

// A colour channel, and the channels' German names, red, green and blue in this order.
enum class Channel { Rot, Gruen, Blau };
inline constexpr const char* kChannelNames[3] = { "Rot", "Grün", "Blau" };

// The truncating division with its remainder, so that it reads as true arithmetic:
// "1020 / 9 = 113 Rest 3", "-7 / 2 = -3 Rest -1", "18 / 9 = 2 Rest 0"; a factor of 0 divides by 1.
std::string divisionText(std::int32_t sum, std::uint16_t factor);

// The calculation in one line per channel, for worksheets:
//   Pixel (120, 45) – Rand: Erweitern – Faktor 16
//   Rot: 1·200 + 2·201 + … = 3198; 3198 / 16 = 199 Rest 14; Ergebnis 199
// A negative coefficient stands in parentheses; " (Überlauf)" follows a sum that wrapped.
std::string filterText(const FilterExplanation& explanation, const Kernel& kernel,
    std::uint16_t factor, BorderOption border);

// What a colour operation makes of one pixel, channel by channel (red, green, blue), with the
// formula written out in that pixel's numbers.
struct ColourFormula {
    std::array<std::string, 3> text;
    std::array<int, 3> value {};
};

// Pixel (x, y) of a colour operation's result, from the same pixel of `before` (24 or 32 bits),
// by `formula`; throws AppError("Pixel outside the picture") for a pixel outside it.
OperationExplanation explainColour(
    const TBitmap& before, int x, int y, ColourFormula (*formula)(int r, int g, int b));

// Pixel (x, y) of a geometric operation's result of resultWidth x resultHeight, taken unchanged
// from pixel (fromX, fromY) of `before`: "aus Pixel (fromX, fromY)" in each channel. Throws
// AppError("Pixel outside the picture") for a pixel outside the result.
OperationExplanation explainMove(
    const TBitmap& before, int x, int y, int resultWidth, int resultHeight, int fromX, int fromY);

// One line per channel: "Rot: (77·200 + 151·12 + 28·30) >> 8; Ergebnis 63", below the line
// "Pixel (x, y) – <caption>".
std::string operationText(const OperationExplanation& explanation, const std::string& caption);
