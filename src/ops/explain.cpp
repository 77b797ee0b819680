/*
 * Turns an operation's arithmetic at one pixel into German text, and builds the explanation
 * records for colour and geometric operations. A filter's numbers arrive already computed in a
 * FilterExplanation, which filterText only writes out. For the other operations, explainColour or
 * explainMove first fills an OperationExplanation, which operationText then prints. Nothing is
 * kept between calls, and the picture is only read.
 */
#include "ops/explain.h"

#include "image/error.h"

#include <algorithm>
#include <cmath>

namespace {

// Blue, green and red of pixel (x, y) in either format.
const std::uint8_t* pixel(const TBitmap& picture, int x, int y)
{
    return picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
}

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

std::string coefficient(std::int32_t k)
{
    std::string text = std::to_string(k);
    // The terms are joined with " + ", so a bare -1 would read "+ -1·200"; it becomes "+
    // (-1)·200".
    if (k < 0)
        text = '(' + text + ')';
    return text;
}

} // namespace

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
    // Reached only by a value outside the three enumerators; filterText appends the result to a
    // string, so it must not be null.
    return "";
}

std::string divisionText(std::int32_t sum, std::uint16_t factor)
{
    // The divisor lies in 1 to 65535, so even the smallest 32-bit sum divides without overflow,
    // which a divisor of -1 would cause.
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
        // For an untouched border pixel explainFilter fills in only the result, so there are no
        // products or sum to print.
        if (explanation.unchanged) {
            text += "Randpixel bleibt unverändert; Ergebnis ";
            text += std::to_string(channel.result);
            text += '\n';
            continue;
        }
        // Coefficient i belongs to neighbour i, row by row from the upper left; i = 4 is the pixel
        // itself.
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
        // The sum printed is the wrapped 32-bit one, so the terms before it do not add up to it;
        // the division goes on with the wrapped value.
        if (channel.wrapped)
            text += " (Überlauf)";
        text += "; ";
        text += divisionText(channel.sum, factor);
        text += "; Ergebnis ";
        // The result is the quotient limited to a channel's range: 2700 / 9 = 300 is followed by
        // 255.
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
    // Pixels are stored blue first while the formula takes red first, so the indices run
    // backwards.
    const ColourFormula f = formula(p[2], p[1], p[0]);
    explanation.formulas = f.text;
    // The cast keeps only the low 8 bits, so the formula must deliver values of 0 to 255 itself.
    for (std::size_t c = 0; c < 3; ++c)
        explanation.results[c] = static_cast<std::uint8_t>(f.value[c]);
    return explanation;
}

OperationExplanation explainMove(
    const TBitmap& before, int x, int y, int resultWidth, int resultHeight, int fromX, int fromY)
{
    // Checked against the result's size, which may differ from that of `before`, for instance
    // after a quarter turn. The source position is not checked here: the caller must pass one
    // inside `before`.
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
