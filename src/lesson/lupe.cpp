#include "lesson/lupe.h"

#include "lesson/pixelname.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "ops/explain.h"

#include <cmath>
#include <cstdio>

namespace {

std::array<std::uint8_t, 3> colourAt(const TBitmap& picture, int x, int y)
{
    const std::uint8_t* b = picture.constScanLine(y) + x * picture.bytesPerPixel();
    return { b[2], b[1], b[0] };
}

// The values at (x, y); those of a channel a practice task hides there are kept back.
std::string rgbText(
    const TBitmap& picture, int x, int y, const std::optional<HiddenTask>& hidden = std::nullopt)
{
    if (!inside(picture, x, y))
        return "außerhalb des Bildes";
    const auto c = colourAt(picture, x, y);
    const char* const names[3] = { "R ", "G ", "B " };
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool kept = hidden && (!hidden->channel || *hidden->channel == Channel(i));
        text += (i > 0 ? "  " : "") + std::string(names[i])
            + (kept ? std::string(kVerborgen) : std::to_string(c[i]));
    }
    return text;
}

const std::string kOutside = "Das Pixel liegt außerhalb des Bildes.";

// What the kernel's own sum says about the result.
std::string sumHint(const Kernel& kernel, std::uint16_t factor)
{
    std::int64_t sum = 0;
    for (const std::int32_t k : kernel)
        sum += k;
    const std::string head = "Summe der Matrix: " + std::to_string(sum) + ". ";
    if (sum == factor)
        return head + "Sie ist gleich dem Faktor: die Helligkeit bleibt.";
    if (sum == 0)
        return head
            + "Kanten auf Schwarz: gleichmäßige Flächen werden 0, negative Ergebnisse auch.";
    const double ratio = static_cast<double>(sum) / factor;
    return head
        + (ratio > 1 ? "Das Bild wird heller: Flächen mal " : "Das Bild wird dunkler: Flächen mal ")
        + fullNumber(ratio) + ".";
}

// The neighbours that the border option read from elsewhere than their own place, one line.
std::string fromElsewhere(const FilterExplanation& explanation)
{
    static const char* const names[9] = { "oben links", "oben", "oben rechts", "links", "Mitte",
        "rechts", "unten links", "unten", "unten rechts" };
    std::string taken;
    for (std::size_t i = 0; i < 9; ++i) {
        const NeighbourSource& s = explanation.sources[i];
        if (!s.fromElsewhere)
            continue;
        if (!taken.empty())
            taken += ", ";
        taken += std::string(names[i]) + " aus " + pixelName(s.x, s.y);
    }
    if (taken.empty())
        return {};
    return "Vom Rand genommen: " + taken + "\n";
}

// The filter at (x, y) of `picture` with `settings`, in the Lupe's words.
std::string filterLines(const TBitmap& picture, int x, int y, const FilterSettings& settings,
    FilterExplanation* explanation = nullptr)
{
    const FilterExplanation e
        = explainFilter(picture, x, y, settings.kernel, settings.factor, settings.border);
    if (explanation)
        *explanation = e;
    return filterText(e, settings.kernel, settings.factor, settings.border) + fromElsewhere(e);
}

// The arithmetic that made the view at (x, y), from how the model says it came to be.
std::string originText(const Model& model, int x, int y)
{
    const Making& making = model.making();
    if (!inside(model.view(), x, y))
        return kOutside;
    if (!making.operation)
        return "Unverändert seit dem Laden.";
    const Operation& operation = *making.operation;
    const TBitmap* read = model.madeFrom();
    if (!read)
        return operation.caption
            + std::string("; das Bild, das dabei gelesen wurde, ist nicht mehr gespeichert.");
    if (operation.kind == OperationKind::Pixels || operation.kind == OperationKind::Turn)
        return operationText(operation.explain(*read, x, y, making.values), operation.caption);
    return operation.caption + std::string(":\n") + filterLines(*read, x, y, making.settings);
}

} // namespace

std::string fullNumber(double value)
{
    const double size = std::abs(value);
    int decimals = 0;
    for (double step = 100; decimals < 6 && size < step; step /= 10)
        ++decimals;
    // The exact decimal expansion of the double, rounded half away from zero at `decimals`, as
    // the locale's own formatting of the window always did.
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.100f", size);
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    const bool up = fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction.resize(static_cast<std::size_t>(decimals));
    if (up) {
        std::string all = whole + fraction;
        std::size_t i = all.size();
        while (i > 0 && all[i - 1] == '9')
            all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
        whole = all.substr(0, all.size() - fraction.size());
        fraction = all.substr(all.size() - fraction.size());
    }
    std::string text;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += '.';
        text += whole[i];
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "," + fraction;
    if (value < 0)
        text.insert(text.begin(), '-');
    return text;
}

LupeTexts lupeTexts()
{
    LupeTexts texts;
    texts.position = "Zeigen Sie auf ein Pixel der Ansicht.";
    return texts;
}

LupeTexts lupeTexts(const Model& model, int x, int y, bool pinned)
{
    const TBitmap& view = model.view();
    const TBitmap& before = model.nextOperationReads();
    LupeTexts texts;
    texts.position = "Pixel " + pixelName(x, y) + (pinned ? " – festgehalten" : "");
    // A practice task's result stays hidden at its pixel: in the view, how it came to be and
    // what the next filter makes there.
    const std::optional<HiddenTask> hidden
        = verborgenAn(model, x, y) ? model.hiddenTask() : std::nullopt;
    auto shown
        = [&hidden](const std::string& text) { return hidden ? verbirg(text, *hidden) : text; };
    texts.values
        = "vorher: " + rgbText(before, x, y) + "     nachher: " + rgbText(view, x, y, hidden);
    texts.origin = shown(originText(model, x, y));

    const TypedSettings& typed = model.typedSettings();
    if (typed.error) {
        texts.nextFilter = std::string(typed.error->what()) + ".";
        return texts;
    }
    if (!inside(before, x, y)) {
        texts.nextFilter = kOutside;
        return texts;
    }
    const FilterSettings& settings = typed.settings;
    FilterExplanation e;
    const std::string lines = filterLines(before, x, y, settings, &e);
    const auto& c = e.channels;
    const bool matches = inside(view, x, y)
        && colourAt(view, x, y) == std::array { c[0].result, c[1].result, c[2].result };
    texts.hint = sumHint(settings.kernel, settings.factor);
    // Copied: the next filter first, in the form worksheets take, then how the view came to be.
    texts.copied = shown(lines) + "\nWie die Ansicht entstand:\n" + texts.origin;
    // Whether the view shows it would tell the result wherever the view's values can be read
    // (the Lupe's own "vorher" without "Autozurücksetzen").
    texts.nextFilter = shown(lines)
        + (hidden         ? std::string("Ob die Ansicht dieses Ergebnis zeigt: ") + kVerborgen + "."
                : matches ? "Die Ansicht zeigt dieses Ergebnis."
                          : "Die Ansicht zeigt (noch) ein anderes Ergebnis.");
    return texts;
}
