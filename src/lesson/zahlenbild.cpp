/*
 * Turns up to 16 by 16 cells of typed text and a background fill into a 24-bit bitmap. readCell()
 * classifies a cell's text by splitting it into words and reading each as an integer; a cell that
 * reads as Kind::Fill gets its value from fillColour(). picture() first asks firstFaultyCell() and
 * throws before it allocates anything, so its drawing loop meets either a colour or a gap for the
 * fill. Parsed colours are not stored: the text is read anew on each query.
 */
#include "lesson/zahlenbild.h"

#include "image/error.h"
#include "image/integer.h"
#include "lesson/pixelname.h"
#include "ops/noise.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint8_t kDark = 0;
constexpr std::uint8_t kBright = 255;
constexpr std::uint32_t kMaxGrau = 255;
// What the dialog's field can hold; the draws themselves take any 64-bit seed.
constexpr std::uint32_t kMaxSaat = 2147483647;

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// The pieces are views into text, so they last as long as the caller's string. A run of separators
// counts as one.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSeparator(text[i]))
            ++i;
        // Trailing separators bring i to the end with nothing after them; this test keeps an empty
        // word out.
        if (i > start)
            found.push_back(text.substr(start, i - start));
    }
    return found;
}

CellColour grey(std::uint8_t value) { return { value, value, value }; }

} // namespace

CellReading readCell(std::string_view text)
{
    const std::vector<std::string_view> values = words(text);
    if (values.empty())
        return {};
    if (values.size() != 1 && values.size() != 3)
        return { CellReading::Kind::NotAColour, {} };
    std::uint8_t bytes[3] {};
    // The loop runs on past a value out of range, so that a later word that is no integer decides
    // instead: "300 x 5" is NotAColour, "300 0 5" is OutOfRange.
    bool inRange = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<std::int32_t> value = readInteger(values[i]);
        if (!value)
            return { CellReading::Kind::NotAColour, {} };
        if (*value < 0 || *value > 255)
            inRange = false;
        else
            bytes[i] = static_cast<std::uint8_t>(*value);
    }
    if (!inRange)
        return { CellReading::Kind::OutOfRange, {} };
    if (values.size() == 1)
        return { CellReading::Kind::Colour, grey(bytes[0]) };
    return { CellReading::Kind::Colour, { bytes[0], bytes[1], bytes[2] } };
}

const char* fuellungName(Fuellung fuellung)
{
    switch (fuellung) {
    case Fuellung::Grau:
        return "Grau";
    case Fuellung::Verlauf:
        return "Verlauf";
    case Fuellung::Schachbrett:
        return "Schachbrett";
    case Fuellung::Kante:
        return "Kante";
    case Fuellung::Rauschen:
        return "Rauschen";
    }
    return "";
}

const char* fuellungWertName(Fuellung fuellung)
{
    switch (fuellung) {
    case Fuellung::Grau:
        return "Grauwert";
    case Fuellung::Rauschen:
        return "Saat";
    default:
        return nullptr;
    }
}

std::uint32_t maximumWert(Fuellung fuellung)
{
    switch (fuellung) {
    case Fuellung::Grau:
        return kMaxGrau;
    case Fuellung::Rauschen:
        return kMaxSaat;
    default:
        return 0;
    }
}

void Zahlenbild::setSize(int width, int height)
{
    if (width < 1 || width > kMaxExtent || height < 1 || height > kMaxExtent)
        throw std::invalid_argument("Zahlenbild size");
    m_width = width;
    m_height = height;
}

void Zahlenbild::setFill(const Fill& fill)
{
    // The limit applies to fills that have a named value. maximumWert() is 0 for the others, so
    // without the second test the default wert of 128 would be refused for Verlauf.
    if (fill.wert > maximumWert(fill.fuellung) && fuellungWertName(fill.fuellung))
        throw std::invalid_argument("Zahlenbild fill");
    m_fill = fill;
}

std::size_t Zahlenbild::index(int x, int y) const
{
    if (x < 0 || x >= kMaxExtent || y < 0 || y >= kMaxExtent)
        throw std::out_of_range("Zahlenbild cell");
    // The row length is kMaxExtent and not m_width, so a cell keeps its place in the array when
    // the size changes: (2, 1) is 18 at whatever width.
    return static_cast<std::size_t>(y * kMaxExtent + x);
}

const std::string& Zahlenbild::cell(int x, int y) const { return m_cells[index(x, y)]; }

void Zahlenbild::setCell(int x, int y, std::string text) { m_cells[index(x, y)] = std::move(text); }

CellColour Zahlenbild::fillColour(int x, int y) const
{
    switch (m_fill.fuellung) {
    case Fuellung::Grau:
        return grey(static_cast<std::uint8_t>(m_fill.wert));
    case Fuellung::Verlauf: {
        // A single column would make steps 0 and the division below impossible.
        if (m_width == 1)
            return grey(kDark);
        // Rounded to the nearest, half up: 255 x / (w - 1) + 1/2.
        const int steps = m_width - 1;
        // Numerator and denominator are doubled to add the half in integers: width 4 gives 0, 85,
        // 170, 255, and the middle of width 3 is (510 + 2) / 4 = 128.
        return grey(static_cast<std::uint8_t>((2 * 255 * x + steps) / (2 * steps)));
    }
    case Fuellung::Schachbrett:
        return grey((x + y) % 2 == 0 ? kBright : kDark);
    case Fuellung::Kante:
        // Width 5 has two dark columns and three bright ones; at width 1 the middle is column 0,
        // so the picture is all bright.
        return grey(x < m_width / 2 ? kDark : kBright);
    case Fuellung::Rauschen: {
        // The draw number depends on the width but not on the height: a new width deals the noise
        // out anew, while added rows leave those above unchanged.
        const auto draw = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(m_width)
            + static_cast<std::uint64_t>(x);
        return grey(static_cast<std::uint8_t>(zug(m_fill.wert, draw) >> 56));
    }
    }
    return {};
}

std::string Zahlenbild::fillText(int x, int y) const
{
    // Every fill is grey, so one value says it.
    return std::to_string(fillColour(x, y).red);
}

std::optional<TPoint> Zahlenbild::firstFaultyCell() const
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Fill is no fault, and cells outside the current size are not looked at, so bad text
            // hidden by a smaller size does not block the picture.
            const CellReading::Kind kind = readCell(cell(x, y)).kind;
            if (kind == CellReading::Kind::NotAColour || kind == CellReading::Kind::OutOfRange)
                return TPoint { x, y };
        }
    }
    return std::nullopt;
}

std::string Zahlenbild::faultMessage() const
{
    const std::optional<TPoint> faulty = firstFaultyCell();
    if (!faulty)
        return {};
    const std::string& text = cell(faulty->x, faulty->y);
    const std::string start
        = "'" + text + "' ist kein gültiger Farbwert für Pixel " + pixelName(faulty->x, faulty->y);
    if (readCell(text).kind == CellReading::Kind::OutOfRange)
        return start + ": jeder Wert liegt zwischen 0 und 255";
    return start + ": ein Grauwert oder drei Werte R G B";
}

TBitmap Zahlenbild::picture() const
{
    if (firstFaultyCell())
        throw AppError(faultMessage());
    TBitmap picture;
    picture.allocate(m_width, m_height, PixelFormat::Bit24);
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = picture.scanLine(y);
        // The row's spare bytes too, so that equal cells give equal stores.
        std::memset(row, 0, picture.stride());
        for (int x = 0; x < m_width; ++x) {
            const CellReading reading = readCell(cell(x, y));
            const CellColour colour
                = reading.kind == CellReading::Kind::Colour ? reading.colour : fillColour(x, y);
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            p[0] = colour.blue;
            p[1] = colour.green;
            p[2] = colour.red;
        }
    }
    return picture;
}
