#include "ops/noise.h"

#include "image/error.h"
#include "ops/filter.h"

#include <cstddef>
#include <string>

namespace {

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// Whether draw r hits a pixel at the share anteil (0..100 %).
bool hits(std::uint64_t r, int anteil)
{
    return (r >> 32) % 10000 < 100U * static_cast<unsigned>(anteil);
}

// The noise's offset d of draw r, from -131070 to 131070, near a bell curve.
std::int32_t offset(std::uint64_t r)
{
    const auto s = static_cast<std::int32_t>(
        (r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
    return s - 131070;
}

void checkFormat(const TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
}

std::uint64_t index(const TBitmap& picture, int x, int y)
{
    return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(picture.width())
        + static_cast<std::uint64_t>(x);
}

} // namespace

std::uint64_t zug(std::uint64_t saat, std::uint64_t k)
{
    std::uint64_t z = saat + (k + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void salzUndPfeffer(int anteil, std::uint32_t saat, TBitmap& picture)
{
    checkFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint64_t r = zug(saat, index(picture, x, y));
            if (!hits(r, anteil))
                continue;
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            p[0] = p[1] = p[2] = (r & 1) != 0 ? 255 : 0;
        }
    }
}

void gaussRauschen(int staerke, std::uint32_t saat, TBitmap& picture)
{
    checkFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            for (std::uint64_t c = 0; c < 3; ++c) {
                const std::int32_t d = offset(zug(saat, 3 * index(picture, x, y) + c));
                std::uint8_t& value = p[kByteOf[c]];
                value = begrenzen(value + staerke * d / 37837);
            }
        }
    }
}

namespace {

const Parameter kSalz[] = {
    { "anteil", "Anteil", "Wie viel Prozent der Pixel weiß oder schwarz werden",
        ParameterKind::Integer, 0, 100, 5 },
    { "saat", "Saat", "Dieselbe Saat trifft dieselben Pixel, auf jedem Rechner",
        ParameterKind::Integer, 0, 4294967295, 1 },
};

const Parameter kGauss[] = {
    { "staerke", "Stärke", "Wie weit das Rauschen die Farbwerte verschiebt", ParameterKind::Integer,
        0, 100, 20 },
    { "saat", "Saat", "Dieselbe Saat gibt dasselbe Rauschen, auf jedem Rechner",
        ParameterKind::Integer, 0, 4294967295, 1 },
};

int intAt(const ParameterValues& values, std::size_t i)
{
    return static_cast<int>(std::get<std::int64_t>(values.at(i)));
}

std::uint32_t seedOf(const ParameterValues& values)
{
    return static_cast<std::uint32_t>(std::get<std::int64_t>(values.at(1)));
}

void checkInside(const TBitmap& before, int x, int y)
{
    if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
        throw AppError("Pixel outside the picture");
}

const std::uint8_t* pixelAt(const TBitmap& before, int x, int y)
{
    return before.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * before.bytesPerPixel();
}

OperationExplanation explainSalz(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    checkInside(before, x, y);
    const int anteil = intAt(values, 0);
    const std::uint64_t k = index(before, x, y);
    const std::uint64_t r = zug(seedOf(values), k);
    const std::uint8_t* p = pixelAt(before, x, y);
    // "Zug 12: (r >> 32) mod 10000 = 4711 < 500, r ungerade: weiß"
    std::string text = "Zug " + std::to_string(k)
        + ": (r >> 32) mod 10000 = " + std::to_string((r >> 32) % 10000)
        + (hits(r, anteil) ? " < " : " ≥ ") + std::to_string(100 * anteil);
    if (hits(r, anteil))
        text += (r & 1) != 0 ? ", r ungerade: weiß" : ", r gerade: schwarz";
    else
        text += ": bleibt";
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        explanation.formulas[c] = text;
        explanation.results[c] = hits(r, anteil) ? ((r & 1) != 0 ? 255 : 0) : p[kByteOf[c]];
    }
    return explanation;
}

OperationExplanation explainGauss(
    const TBitmap& before, int x, int y, const ParameterValues& values)
{
    checkInside(before, x, y);
    const int staerke = intAt(values, 0);
    const std::uint8_t* p = pixelAt(before, x, y);
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint64_t k = 3 * index(before, x, y) + c;
        const std::int32_t d = offset(zug(seedOf(values), k));
        const int value = p[kByteOf[c]];
        const std::int32_t change = staerke * d / 37837;
        // "Zug 5: d = 1234; 200 + (20·1234) / 37837 = 200 + 0"
        explanation.formulas[c] = "Zug " + std::to_string(k) + ": d = " + std::to_string(d) + "; "
            + std::to_string(value) + " + (" + std::to_string(staerke) + "·" + std::to_string(d)
            + ") / 37837 = " + std::to_string(value) + " + " + std::to_string(change);
        explanation.results[c] = begrenzen(value + change);
    }
    return explanation;
}

const Operation kNoiseOperations[] = {
    { "rauschen-salz", "Salz-und-Pfeffer-Rauschen",
        "Setzt einen Anteil der Pixel auf Weiß oder Schwarz, dieselbe Saat trifft dieselben Pixel",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kSalz,
        [](TBitmap& picture, const ParameterValues& values) {
            salzUndPfeffer(intAt(values, 0), seedOf(values), picture);
        },
        explainSalz },
    { "rauschen-gauss", "Gaußsches Rauschen",
        "Verschiebt jeden Farbwert um ein glockenförmig verteiltes Stück, dieselbe Saat gibt "
        "dasselbe Rauschen",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kGauss,
        [](TBitmap& picture, const ParameterValues& values) {
            gaussRauschen(intAt(values, 0), seedOf(values), picture);
        },
        explainGauss },
};

} // namespace

std::span<const Operation> noiseOperations() { return kNoiseOperations; }
