#include "ops/explain.h"

#include "image/error.h"
#include "ops/colour.h"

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

// What one colour operation makes of one pixel, channel by channel, with the formula written out.
struct Formula {
    std::array<std::string, 3> text;
    std::array<int, 3> value {};
};

Formula colourFormula(PixelOperation operation, int r, int g, int b)
{
    const std::string R = number(r), G = number(g), B = number(b);
    Formula f;
    auto all = [&f](const std::string& text, int value) {
        f.text = { text, text, text };
        f.value = { value, value, value };
    };
    auto keep = [&](int channel) {
        return std::array { R, G, B }[static_cast<std::size_t>(channel)];
    };
    auto invert = [&](int channel) { return "255 − " + keep(channel); };
    switch (operation) {
    case PixelOperation::Graustufen:
        all('(' + number(kGrayRed) + "·" + R + " + " + number(kGrayGreen) + "·" + G + " + "
                + number(kGrayBlue) + "·" + B + ") >> " + number(kGrayShift),
            (kGrayRed * r + kGrayGreen * g + kGrayBlue * b) >> kGrayShift);
        break;
    case PixelOperation::Mittelwert:
        all("(" + R + " + " + G + " + " + B + ") / 3", (r + g + b) / 3);
        break;
    case PixelOperation::Sepia: {
        const std::string mean = "(" + R + " + " + G + " + " + B + ") / 3";
        const int a = (r + g + b) / 3;
        f.text = { "min(" + mean + " + " + number(kSepiaRed) + ", 255)",
            "min(" + mean + " + " + number(kSepiaGreen) + ", 255)", mean };
        f.value = { std::min(a + kSepiaRed, 255), std::min(a + kSepiaGreen, 255), a };
        break;
    }
    case PixelOperation::Invertieren:
        f.text = { invert(0), invert(1), invert(2) };
        f.value = { 255 - r, 255 - g, 255 - b };
        break;
    case PixelOperation::Helligkeit:
        f.text = { "min(" + R + " + 15, 255)", "min(" + G + " + 15, 255)",
            "min(" + B + " + 15, 255)" };
        f.value = { std::min(r + 15, 255), std::min(g + 15, 255), std::min(b + 15, 255) };
        break;
    case PixelOperation::Kontrast: {
        // The factor 1.55 held in single precision, the product rounded half to even.
        const auto factor = static_cast<float>(55 / 100.0 + 1.0);
        for (int c = 0; c < 3; ++c) {
            const int v = std::array { r, g, b }[static_cast<std::size_t>(c)];
            const double product = (v - kContrastCentre) * static_cast<double>(factor);
            f.value[static_cast<std::size_t>(c)]
                = std::clamp(static_cast<int>(std::nearbyint(product)) + kContrastCentre, 0, 255);
            std::string& text = f.text[static_cast<std::size_t>(c)];
            text = '(';
            text += number(v);
            text += " − ";
            text += number(kContrastCentre);
            text += ") · 1,55 + ";
            text += number(kContrastCentre);
        }
        break;
    }
    case PixelOperation::NurRot:
        f.text = { R, "0", "0" };
        f.value = { r, 0, 0 };
        break;
    case PixelOperation::NurGruen:
        f.text = { "0", G, "0" };
        f.value = { 0, g, 0 };
        break;
    case PixelOperation::NurBlau:
        f.text = { "0", "0", B };
        f.value = { 0, 0, b };
        break;
    case PixelOperation::TauscheRG:
        f.text = { "Grün " + G, "Rot " + R, B };
        f.value = { g, r, b };
        break;
    case PixelOperation::TauscheRB:
        f.text = { "Blau " + B, G, "Rot " + R };
        f.value = { b, g, r };
        break;
    case PixelOperation::TauscheGB:
        f.text = { R, "Blau " + B, "Grün " + G };
        f.value = { r, b, g };
        break;
    case PixelOperation::InvertiereR:
        f.text = { invert(0), G, B };
        f.value = { 255 - r, g, b };
        break;
    case PixelOperation::InvertiereG:
        f.text = { R, invert(1), B };
        f.value = { r, 255 - g, b };
        break;
    case PixelOperation::InvertiereB:
        f.text = { R, G, invert(2) };
        f.value = { r, g, 255 - b };
        break;
    default:
        break;
    }
    return f;
}

} // namespace

OperationExplanation explainOperation(PixelOperation operation, const TBitmap& before, int x, int y)
{
    const int width = before.width();
    const int height = before.height();
    const bool turned = operation == PixelOperation::Drehen;
    if (x < 0 || y < 0 || x >= (turned ? height : width) || y >= (turned ? width : height))
        throw AppError("Pixel outside the picture");
    OperationExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    explanation.fromX = x;
    explanation.fromY = y;
    switch (operation) {
    case PixelOperation::SpiegelnHorizontal:
        explanation.fromX = width - 1 - x;
        break;
    case PixelOperation::SpiegelnVertikal:
        explanation.fromY = height - 1 - y;
        break;
    case PixelOperation::Drehen:
        // The old left column, read from the bottom up, becomes the new top row.
        explanation.fromX = y;
        explanation.fromY = height - 1 - x;
        break;
    default:
        break;
    }
    const std::uint8_t* p = pixel(before, explanation.fromX, explanation.fromY);
    const int r = p[2], g = p[1], b = p[0];
    const bool geometric = operation == PixelOperation::SpiegelnHorizontal
        || operation == PixelOperation::SpiegelnVertikal || turned;
    if (geometric) {
        const std::string from
            = "aus Pixel (" + number(explanation.fromX) + ", " + number(explanation.fromY) + ")";
        explanation.formulas = { from, from, from };
        explanation.results = { p[2], p[1], p[0] };
        return explanation;
    }
    const Formula formula = colourFormula(operation, r, g, b);
    explanation.formulas = formula.text;
    for (std::size_t c = 0; c < 3; ++c)
        explanation.results[c] = static_cast<std::uint8_t>(formula.value[c]);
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
