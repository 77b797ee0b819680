#pragma once

#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <span>

// Nine coefficients k0..k8 in row-major order: k0 weighs the upper-left neighbour, k4 the pixel
// itself, k8 the lower-right neighbour (applied unflipped).
using Kernel = std::array<std::int32_t, 9>;

// How the 3x3 filter treats the picture's border; the values are the radio group's item indices.
enum class BorderOption {
    Spiegeln = 0, // strips from the opposite edge, corners from the nearest corner
    Erweitern = 1, // every border pixel repeats the nearest picture pixel
    Ignorieren = 2, // the outermost rows and columns keep their values
};

// The filter settings at the program's start, from which the grid, the factor field and the
// border group start, and the command line without its options (the presets' "Hipass-Verfahren").
inline constexpr Kernel kStartKernel { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
inline constexpr std::uint16_t kStartFactor = 1;
inline constexpr BorderOption kStartBorder = BorderOption::Ignorieren;

// The filter settings as integers, as the grid, the factor field and the border group give them.
struct FilterSettings {
    Kernel kernel = kStartKernel;
    std::uint16_t factor = kStartFactor; // 1..65535
    BorderOption border = kStartBorder;
    bool operator==(const FilterSettings&) const = default;
};

// Limits a value to 0..255.
constexpr std::uint8_t begrenzen(std::int32_t value)
{
    return value > 254 ? std::uint8_t { 255 }
        : value < 1    ? std::uint8_t { 0 }
                       : static_cast<std::uint8_t>(value);
}

// The factor typed as an integer: its low 16 bits, where 0 stands for 1.
constexpr std::uint16_t factorFromValue(std::int32_t value)
{
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFU);
    return low == 0 ? std::uint16_t { 1 } : low;
}

// The 3x3 filter on a 24-bit picture, in place; size and format stay. Per channel: the sum of
// the nine weighted neighbours in signed 32-bit arithmetic with wrap-around, divided by the
// factor (1..65535) truncating toward zero, then begrenzen. Spare bytes at row ends keep their
// values. A picture that shares its pixels gets a store of its own without a copy and without the
// change notice. An empty picture is left alone; one of another pixel format throws AppError.
// The vector loops follow vectorLevel() (vectorlevel.h).
void filternSpiegeln(Kernel kernel, std::uint16_t factor, TBitmap& picture);
void filternErweitern(Kernel kernel, std::uint16_t factor, TBitmap& picture);
// Pictures narrower or lower than 3 pixels come back unchanged.
void filternIgnorieren(Kernel kernel, std::uint16_t factor, TBitmap& picture);

// The filter of the given border option.
void filtern(BorderOption option, Kernel kernel, std::uint16_t factor, TBitmap& picture);

enum class NegativeRule; // ops/vorzeichen.h

// The filter with the quotient's sign kept: per channel the quotient exactly as the filter of
// that border option computes it, then signedValue(q, rule) in place of begrenzen(q), in the
// same pass. Everything else as the filter; Abschneiden gives the filter's own result.
void filternMitVorzeichen(
    BorderOption option, Kernel kernel, std::uint16_t factor, NegativeRule rule, TBitmap& picture);

// The arithmetic of the 3x3 filter at one pixel, step by step, as the filter does it.

// Where one of the nine values was read: its picture coordinates after the border rule, and
// whether the border option took it from elsewhere than the neighbour's own place.
struct NeighbourSource {
    int x = 0;
    int y = 0;
    bool fromElsewhere = false;
};

// Where the filter reads neighbour (nx, ny), which may lie one place outside a picture of the
// given size, under "Spiegeln" or "Erweitern" ("Ignorieren" never reads outside).
NeighbourSource neighbourSource(int nx, int ny, int width, int height, BorderOption border);

// One channel: the nine values in row order from the top-left, their products with the
// coefficients, the sum after 32-bit wrap-around, the quotient truncated toward zero, the clamp.
struct ChannelArithmetic {
    std::array<std::uint8_t, 9> values {};
    std::array<std::int64_t, 9> products {}; // exact
    std::int32_t sum = 0; // as the filter has it, wrapped to 32 bits
    bool wrapped = false; // the exact sum does not fit in 32 bits
    std::int32_t quotient = 0;
    std::int32_t remainder = 0; // sum - quotient * divisor, with the sum's sign as C++ has it
    std::uint8_t result = 0;
};

struct FilterExplanation {
    int x = 0;
    int y = 0;
    // "Ignorieren" at a pixel of the outermost ring (or on a picture narrower or lower than 3):
    // the pixel keeps its value; `result` of each channel is that value, nothing else is set.
    bool unchanged = false;
    std::array<NeighbourSource, 9> sources {};
    std::array<ChannelArithmetic, 3> channels {}; // red, green, blue
};

// The filter's computation at pixel (x, y), counted from the top-left, of a 24- or 32-bit
// picture that lies inside it; the factor as the filter takes it (1..65535).
FilterExplanation explainFilter(const TBitmap& picture, int x, int y, const Kernel& kernel,
    std::uint16_t factor, BorderOption border);

struct Operation;
struct Parameter;

// The parameter of every operation that reads the filter panel: the grid, the factor and the
// border option as one value.
const Parameter& filterSettingsParameter();

// The filter's rows of the operation table: "filter", then the twelve presets in the list's
// order.
std::span<const Operation> filterOperations();
