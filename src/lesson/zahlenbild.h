#pragma once

#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// "Neues Bild aus Zahlen": a small picture typed cell by cell, over a fill that gives every cell
// left empty its value. What the dialog shows and what OK makes; the dialog only draws it.

// A pixel's colour as a cell gives it.
struct CellColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(CellColour, CellColour) = default;
};

// What a cell's text reads as.
struct CellReading {
    enum class Kind {
        Fill, // nothing but spaces: the fill's value
        Colour, // one grey value, or three values R G B
        NotAColour, // another count of values, or one that is no integer
        OutOfRange, // integers, one of them outside 0 .. 255
    };
    Kind kind = Kind::Fill;
    CellColour colour; // for Colour
};

// Reads a cell: values separated by spaces or tabs, each an integer by the grid's rule (decimal
// or "$"/"0x" hexadecimal, see readInteger) from 0 to 255; one is a grey (R = G = B), three are
// red, green and blue.
CellReading readCell(std::string_view text);

// The fills a picture starts from, in the order the dialog offers them.
enum class Fuellung {
    Grau, // every pixel the grey `wert`
    Verlauf, // left to right from 0 to 255, column x of w taking round(255 x / (w - 1))
    Schachbrett, // 255 where x + y is even, 0 where it is odd
    Kante, // 0 left of the middle, 255 from column w / 2 on
    Rauschen, // grey noise: pixel i in reading order takes the top byte of draw i of seed `wert`
};
inline constexpr std::array kFuellungen { Fuellung::Grau, Fuellung::Verlauf, Fuellung::Schachbrett,
    Fuellung::Kante, Fuellung::Rauschen };

// The fill's name as the dialog offers it (UTF-8).
const char* fuellungName(Fuellung fuellung);
// The name of the fill's one value ("Grauwert", "Saat"), or nullptr where it takes none.
const char* fuellungWertName(Fuellung fuellung);

struct Fill {
    Fuellung fuellung = Fuellung::Grau;
    // The grey value of "Grau" (0 to 255), or the seed of "Rauschen" (at most what the dialog's
    // spin box holds, 2147483647); the other fills ignore it.
    std::uint32_t wert = 128;
};

// The largest value a fill's value takes.
std::uint32_t maximumWert(Fuellung fuellung);

class Zahlenbild {
public:
    static constexpr int kMaxExtent = 16;
    static constexpr int kStartWidth = 4;
    static constexpr int kStartHeight = 3;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The picture's size, each from 1 to kMaxExtent (else std::invalid_argument). Cells typed
    // outside it are kept, and come back when the size takes them in again.
    void setSize(int width, int height);

    const Fill& fill() const { return m_fill; }
    // std::invalid_argument for a value above maximumWert().
    void setFill(const Fill& fill);

    // The text typed into cell (x, y), from 0 at the top left; empty where the fill shows.
    const std::string& cell(int x, int y) const;
    void setCell(int x, int y, std::string text);

    // The fill's colour at (x, y) for the picture's size, and as a cell would write it ("128").
    CellColour fillColour(int x, int y) const;
    std::string fillText(int x, int y) const;

    // The first cell inside the size, in reading order, whose text reads as no colour.
    std::optional<TPoint> firstFaultyCell() const;
    // The message for that cell: "'<text>' ist kein gültiger Farbwert für Pixel (x, y): …";
    // empty when there is none.
    std::string faultMessage() const;

    // The picture at 24 bits: each cell's colour, or the fill's where the cell is empty. Throws
    // AppError with faultMessage() when a cell reads as no colour.
    TBitmap picture() const;

private:
    std::size_t index(int x, int y) const;

    int m_width = kStartWidth;
    int m_height = kStartHeight;
    Fill m_fill;
    std::array<std::string, kMaxExtent * kMaxExtent> m_cells;
};
