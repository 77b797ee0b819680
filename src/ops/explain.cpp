#include "ops/explain.h"

#include "image/error.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the filter reads neighbour (nx, ny), which may lie one place outside the picture: the
// bordered copy's ring holds, for "Erweitern", the nearest picture pixel; for "Spiegeln", the
// opposite edge's row or column, and at the four corners the nearest corner.
NeighbourSource sourceOf(int nx, int ny, int width, int height, BorderOption border)
{
    const bool outsideX = nx < 0 || nx >= width;
    const bool outsideY = ny < 0 || ny >= height;
    NeighbourSource source { std::clamp(nx, 0, width - 1), std::clamp(ny, 0, height - 1),
        outsideX || outsideY };
    if (border == BorderOption::Spiegeln && outsideX != outsideY) {
        if (outsideX)
            source.x = nx < 0 ? width - 1 : 0;
        else
            source.y = ny < 0 ? height - 1 : 0;
    }
    return source;
}

// Blue, green and red of pixel (x, y) in either format.
const std::uint8_t* pixel(const TBitmap& picture, int x, int y)
{
    return picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
}

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

std::string coefficient(std::int32_t k)
{
    std::string text = std::to_string(k);
    if (k < 0)
        text = '(' + text + ')';
    return text;
}

} // namespace

NeighbourSource neighbourSource(int nx, int ny, int width, int height, BorderOption border)
{
    return sourceOf(nx, ny, width, height, border);
}

FilterExplanation explainFilter(const TBitmap& picture, int x, int y, const Kernel& kernel,
    std::uint16_t factor, BorderOption border)
{
    const int width = picture.width();
    const int height = picture.height();
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw AppError("Pixel outside the picture");
    FilterExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    if (border == BorderOption::Ignorieren
        && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) {
        explanation.unchanged = true;
        for (int c = 0; c < 3; ++c)
            explanation.channels[static_cast<std::size_t>(c)].result
                = pixel(picture, x, y)[kByteOf[c]];
        return explanation;
    }
    const std::int32_t divisor = factor == 0 ? 1 : factor;
    for (std::size_t i = 0; i < 9; ++i) {
        const int nx = x + static_cast<int>(i % 3) - 1;
        const int ny = y + static_cast<int>(i / 3) - 1;
        explanation.sources[i] = sourceOf(nx, ny, width, height, border);
    }
    for (int c = 0; c < 3; ++c) {
        ChannelArithmetic& channel = explanation.channels[static_cast<std::size_t>(c)];
        std::int64_t exact = 0;
        std::uint32_t wrapped = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            const NeighbourSource& s = explanation.sources[i];
            channel.values[i] = pixel(picture, s.x, s.y)[kByteOf[c]];
            channel.products[i] = std::int64_t { kernel[i] } * channel.values[i];
            exact += channel.products[i];
            wrapped += static_cast<std::uint32_t>(kernel[i]) * channel.values[i];
        }
        channel.sum = static_cast<std::int32_t>(wrapped);
        channel.wrapped = exact != channel.sum;
        channel.quotient = channel.sum / divisor;
        channel.remainder = channel.sum % divisor;
        channel.result = begrenzen(channel.quotient);
    }
    return explanation;
}

const char* borderName(BorderOption border)
{
    switch (border) {
    case BorderOption::Spiegeln:
        return "Spiegeln";
    case BorderOption::Erweitern:
        return "Erweitern";
    case BorderOption::Ignorieren:
        return "Ignorieren";
    }
    return "";
}

std::string divisionText(std::int32_t sum, std::uint16_t factor)
{
    const std::int32_t divisor = factor == 0 ? 1 : factor;
    std::string text = std::to_string(sum);
    text += " / ";
    text += std::to_string(divisor);
    text += " = ";
    text += std::to_string(sum / divisor);
    text += " Rest ";
    text += std::to_string(sum % divisor);
    return text;
}

std::string filterText(const FilterExplanation& explanation, const Kernel& kernel,
    std::uint16_t factor, BorderOption border)
{
    const std::string divisor = std::to_string(factor == 0 ? 1 : factor);
    std::string text = "Pixel (";
    text += std::to_string(explanation.x);
    text += ", ";
    text += std::to_string(explanation.y);
    text += ") – Rand: ";
    text += borderName(border);
    text += " – Faktor ";
    text += divisor;
    text += '\n';
    for (std::size_t c = 0; c < 3; ++c) {
        const ChannelArithmetic& channel = explanation.channels[c];
        text += kChannelNames[c];
        text += ": ";
        if (explanation.unchanged) {
            text += "Randpixel bleibt unverändert; Ergebnis ";
            text += std::to_string(channel.result);
            text += '\n';
            continue;
        }
        for (std::size_t i = 0; i < 9; ++i) {
            if (i > 0)
                text += " + ";
            text += coefficient(kernel[i]);
            text += "·";
            text += std::to_string(channel.values[i]);
        }
        const std::string sum = std::to_string(channel.sum);
        text += " = ";
        text += sum;
        if (channel.wrapped)
            text += " (Überlauf)";
        text += "; ";
        text += divisionText(channel.sum, factor);
        text += "; Ergebnis ";
        text += std::to_string(channel.result);
        text += '\n';
    }
    return text;
}

namespace {

std::string number(int value) { return std::to_string(value); }

void checkInside(int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw AppError("Pixel outside the picture");
}

} // namespace

OperationExplanation explainColour(
    const TBitmap& before, int x, int y, ColourFormula (*formula)(int r, int g, int b))
{
    checkInside(x, y, before.width(), before.height());
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    const std::uint8_t* p = pixel(before, x, y);
    const ColourFormula f = formula(p[2], p[1], p[0]);
    explanation.formulas = f.text;
    for (std::size_t c = 0; c < 3; ++c)
        explanation.results[c] = static_cast<std::uint8_t>(f.value[c]);
    return explanation;
}

OperationExplanation explainMove(
    const TBitmap& before, int x, int y, int resultWidth, int resultHeight, int fromX, int fromY)
{
    checkInside(x, y, resultWidth, resultHeight);
    OperationExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    explanation.fromX = fromX;
    explanation.fromY = fromY;
    const std::uint8_t* p = pixel(before, fromX, fromY);
    const std::string from = "aus Pixel (" + number(fromX) + ", " + number(fromY) + ")";
    explanation.formulas = { from, from, from };
    explanation.results = { p[2], p[1], p[0] };
    return explanation;
}

std::string operationText(const OperationExplanation& explanation, const std::string& caption)
{
    std::string text = "Pixel (";
    text += number(explanation.x);
    text += ", ";
    text += number(explanation.y);
    text += ") – ";
    text += caption;
    text += '\n';
    for (std::size_t c = 0; c < 3; ++c) {
        text += kChannelNames[c];
        text += ": ";
        text += explanation.formulas[c];
        text += "; Ergebnis ";
        text += number(explanation.results[c]);
        text += '\n';
    }
    return text;
}
