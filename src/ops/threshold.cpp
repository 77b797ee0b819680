#include "ops/threshold.h"

#include "image/error.h"

#include <array>
#include <cstddef>
#include <string>
#include <variant>

namespace {

constexpr int kOtsuDefault = 128;

__extension__ typedef __int128 Wide; // d = s0 · n1 - s1 · n0, exact

const std::uint8_t* pixelAt(const TBitmap& picture, int x, int y)
{
    return picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
}

} // namespace

int otsuSchwelle(const TBitmap& picture)
{
    std::array<std::uint64_t, 256> count {};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint8_t* p = pixelAt(picture, x, y);
            ++count[static_cast<std::size_t>(helligkeitswert(p[2], p[1], p[0]))];
        }
    }
    std::uint64_t total = 0;
    std::uint64_t totalSum = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        total += count[v];
        totalSum += count[v] * v;
    }
    int best = kOtsuDefault;
    double bestValue = -1;
    std::uint64_t n0 = 0;
    std::uint64_t s0 = 0;
    for (int t = 1; t <= 255; ++t) {
        n0 += count[static_cast<std::size_t>(t - 1)];
        s0 += count[static_cast<std::size_t>(t - 1)] * static_cast<std::uint64_t>(t - 1);
        const std::uint64_t n1 = total - n0;
        if (n0 == 0 || n1 == 0)
            continue;
        const std::uint64_t s1 = totalSum - s0;
        // s0 · n1 reaches 255 · N², past 64 bits for large pictures.
        const Wide d = static_cast<Wide>(s0) * n1 - static_cast<Wide>(s1) * n0;
        const double value = static_cast<double>(d) * static_cast<double>(d)
            / (static_cast<double>(n0) * static_cast<double>(n1));
        if (value > bestValue) {
            bestValue = value;
            best = t;
        }
    }
    return best;
}

void schwellenwert(int schwelle, TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            const auto value = static_cast<std::uint8_t>(
                helligkeitswert(p[2], p[1], p[0]) >= schwelle ? 255 : 0);
            p[0] = p[1] = p[2] = value;
        }
    }
}

namespace {

constexpr const char* kOtsuName[] = { "otsu" };

const Parameter kSchwelle[] = {
    { "schwelle", "Schwelle",
        "Ab dieser Helligkeit wird ein Pixel weiß, darunter schwarz; otsu sucht sie aus dem Bild",
        ParameterKind::IntegerOrName, 0, 255, kOtsuDefault, -1, kOtsuName },
};

// The threshold the values name, found on `picture` for Otsu.
int schwelleOf(const TBitmap& picture, const ParameterValues& values)
{
    if (std::holds_alternative<Named>(values.at(0)))
        return otsuSchwelle(picture);
    return static_cast<int>(std::get<std::int64_t>(values.at(0)));
}

void runThreshold(TBitmap& picture, const ParameterValues& values)
{
    schwellenwert(schwelleOf(picture, values), picture);
}

OperationExplanation explainThreshold(
    const TBitmap& before, int x, int y, const ParameterValues& values)
{
    if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
        throw AppError("Pixel outside the picture");
    const int schwelle = schwelleOf(before, values);
    const std::uint8_t* p = pixelAt(before, x, y);
    const int b = helligkeitswert(p[2], p[1], p[0]);
    const bool otsu = std::holds_alternative<Named>(values.at(0));
    // "(77·200 + 151·12 + 28·30) >> 8 = 69 < 128 (Otsu)"
    const std::string formula = "(77·" + std::to_string(p[2]) + " + 151·" + std::to_string(p[1])
        + " + 28·" + std::to_string(p[0]) + ") >> 8 = " + std::to_string(b)
        + (b >= schwelle ? " ≥ " : " < ") + std::to_string(schwelle) + (otsu ? " (Otsu)" : "");
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    explanation.formulas = { formula, formula, formula };
    const auto result = static_cast<std::uint8_t>(b >= schwelle ? 255 : 0);
    explanation.results = { result, result, result };
    return explanation;
}

const Operation kThresholdOperations[] = {
    { "schwelle", "Schwellenwert",
        "Weiß, wo die Helligkeit die Schwelle erreicht, sonst schwarz: ein Bild aus zwei Farben",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, kSchwelle, runThreshold,
        explainThreshold },
};

} // namespace

std::span<const Operation> thresholdOperations() { return kThresholdOperations; }
