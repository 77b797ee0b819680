#pragma once

#include <string>

class Model;

// What the Pixel-Lupe says about one pixel of the view, counted from its top-left, as UTF-8 text:
// each part as the Lupe shows it, and the text "Kopieren" puts on the clipboard.
struct LupeTexts {
    std::string position; // "Pixel (120, 45)", with " – festgehalten" when pinned
    std::string values; // "vorher: R 1  G 2  B 3     nachher: …"
    // "Wie die Ansicht entstand": the arithmetic of the step that made the view at the pixel.
    std::string origin;
    // "Nächster Filter": the arithmetic the next "Filter anwenden" does there with the entries as
    // typed and whether the view shows its result; or the message of an entry that is no integer.
    std::string nextFilter;
    std::string hint; // what the kernel's sum says about the result
    // The next filter's lines for worksheets, then how the view came to be; empty when there is
    // no calculation to copy.
    std::string copied;
};

// The texts before the pointer has been over the view.
LupeTexts lupeTexts();
// The texts at pixel (x, y), which may lie outside the picture.
LupeTexts lupeTexts(const Model& model, int x, int y, bool pinned);

// A number with three significant digits, or more before the decimal comma, in German notation
// ("1.073.741.824", "0,000015"), never as a power of ten.
std::string fullNumber(double value);
