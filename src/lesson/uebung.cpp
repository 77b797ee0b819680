/*
 * Builds practice tasks for one pixel of a picture, checks the typed answers, words a hint for the
 * first wrong one and keeps the running tally. aufgabe() fills an Uebung from the explanations in
 * ops, and its list of fields is the contract: pruefen() and the hint functions find a field by
 * its position, so the order of filling and the indices in the hints must change together. In an
 * Uebungslauf, naechsterOrt() draws a place, stelle() sets the task made for it, and pruefe() and
 * zeigeLoesung() then act on that task. Until its solution is shown, verborgen() says which result
 * the other texts must keep back, and verbirg() blanks it there.
 */
#include "lesson/uebung.h"

#include "image/error.h"
#include "lesson/pixelname.h"
#include "ops/noise.h"
#include "ops/threshold.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// Indexed like the 3x3 frame in reading order: cell i lies in column i % 3 and row i / 3, so 5 is
// "rechts".
const char* const kPlaces[9] = { "oben links", "oben", "oben rechts", "links", "Mitte", "rechts",
    "unten links", "unten", "unten rechts" };

std::string number(std::int64_t value) { return std::to_string(value); }

// A factor as a product writes it: "3", "(-1)".
std::string factorText(std::int64_t value)
{
    return value < 0 ? "(" + number(value) + ")" : number(value);
}

// The scan line is indexed without a range check, so p has to lie inside the picture; callers with
// a computed neighbour ask inside() first.
std::uint8_t valueAt(const TBitmap& picture, TPoint p, Channel channel)
{
    return picture.constScanLine(p.y)[static_cast<std::ptrdiff_t>(p.x) * picture.bytesPerPixel()
        + kByteOf[static_cast<int>(channel)]];
}

// The line of the Lupe's text for the channel, below its header: the header and that line.
std::string headerAndChannel(const std::string& lines, Channel channel)
{
    std::vector<std::string> split;
    std::size_t start = 0;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
        split.push_back(lines.substr(start, end - start));
    // A last line without a newline at its end is not seen by the loop and is added here.
    if (start < lines.size())
        split.push_back(lines.substr(start));
    const auto c = static_cast<std::size_t>(channel);
    if (split.size() < 2 + c)
        return lines;
    return split[0] + '\n' + split[1 + c];
}

// In a picture one pixel wide or high every pixel is on the edge, being in the first and the last
// column or row at once.
bool onEdge(const TBitmap& picture, TPoint p)
{
    return p.x == 0 || p.y == 0 || p.x == picture.width() - 1 || p.y == picture.height() - 1;
}

// Where else a neighbour beyond the edge could have been taken from: the other border option's
// source and the reflection across the edge, each where it differs from the one read.
std::vector<WrongSide> wrongSides(
    const TBitmap& picture, int nx, int ny, TPoint read, BorderOption border, Channel channel)
{
    const int w = picture.width();
    const int h = picture.height();
    std::vector<TPoint> places;
    const BorderOption other
        = border == BorderOption::Spiegeln ? BorderOption::Erweitern : BorderOption::Spiegeln;
    const NeighbourSource s = neighbourSource(nx, ny, w, h, other);
    places.push_back({ s.x, s.y });
    // Reflects across the edge pixel itself: -1 becomes 1, and 8 in a width of 8 becomes 6; a
    // coordinate inside stays. With a size of 1 the result (1 or -1) lies outside the picture and
    // is dropped by the inside() test below.
    auto reflect = [](int v, int size) { return v < 0 ? 1 : v >= size ? size - 2 : v; };
    places.push_back({ reflect(nx, w), reflect(ny, h) });
    std::vector<WrongSide> sides;
    for (const TPoint p : places) {
        if (p == read || !inside(picture, p.x, p.y))
            continue;
        // Both ways can lead to the same pixel, which is listed once so that a hint has a single
        // source to name.
        if (std::none_of(sides.begin(), sides.end(),
                [p](const WrongSide& known) { return known.pixel == p; }))
            sides.push_back({ p, valueAt(picture, p, channel) });
    }
    return sides;
}

// The cells, the sources and the border's other sides from the nine sources an operation read.
void takeNeighbourhood(Uebung& u, const TBitmap& picture,
    const std::array<NeighbourSource, 9>& sources, const std::array<std::uint8_t, 9>& values)
{
    for (std::size_t i = 0; i < 9; ++i) {
        // Cell 0 is the neighbour at (-1, -1), cell 4 the pixel itself, cell 5 the one at (+1, 0).
        // These are the places before any border rule, so they may lie outside the picture.
        const int nx = u.pixel.x + static_cast<int>(i % 3) - 1;
        const int ny = u.pixel.y + static_cast<int>(i / 3) - 1;
        Cell& cell = u.values[i];
        // For an unchanged pixel only the cells' texts are set; read, sources and wrongSides keep
        // their initial state, which is why the hint functions turn to keptHint() before using
        // them.
        if (u.unchanged) {
            // Nothing is read; the neighbours inside the picture are shown all the same.
            cell.shaded = !inside(picture, nx, ny);
            cell.text = cell.shaded ? "–" : number(valueAt(picture, { nx, ny }, u.channel));
            if (cell.shaded)
                cell.note = "außerhalb";
            continue;
        }
        const NeighbourSource& s = sources[i];
        u.read[i] = values[i];
        u.sources[i] = { s.x, s.y };
        cell.text = number(values[i]);
        cell.shaded = s.fromElsewhere;
        if (s.fromElsewhere) {
            cell.note = "aus " + pixelName(s.x, s.y);
            u.wrongSides[i] = wrongSides(picture, nx, ny, { s.x, s.y }, u.border, u.channel);
        }
    }
    // Another channel that reads the same nine values has the same result.
    for (std::size_t c = 0; c < 3 && !u.unchanged; ++c) {
        const auto other = static_cast<Channel>(c);
        // Collects over the channels: one other channel equal at all nine sources is enough.
        // verborgen() then hides every channel, as that other line would give the answer away.
        u.anderenGleich |= other != u.channel
            && std::all_of(u.sources.begin(), u.sources.end(), [&](const TPoint& p) {
                   return valueAt(picture, p, other) == valueAt(picture, p, u.channel);
               });
    }
}

// Writes the rows separated by slashes, such as "1 2 1 / 2 4 2 / 1 2 1".
std::string kernelText(const Kernel& kernel)
{
    std::string text;
    for (std::size_t i = 0; i < 9; ++i) {
        if (i > 0)
            text += i % 3 == 0 ? " / " : " ";
        text += number(kernel[i]);
    }
    return text;
}

std::string quoted(const std::string& text) { return "„" + text + "“"; }

// The border value a product or a sorted value came from when it is that of a wrong side.
std::string wrongSideHint(const Uebung& u, std::size_t cell, const WrongSide& side)
{
    return "Dieser Randwert kommt bei " + quoted(borderName(u.border)) + " aus "
        + pixelName(u.sources[cell].x, u.sources[cell].y) + ", nicht aus "
        + pixelName(side.pixel.x, side.pixel.y) + ".";
}

// An unchanged pixel's task has the result as its single field, so back() is the value kept.
std::string keptHint(const Uebung& u, std::int64_t typed)
{
    return "Bei " + quoted(borderName(u.border)) + " behält ein Pixel am Rand seinen Wert: "
        + number(u.fields.back().answer) + ", nicht " + number(typed) + ".";
}

// Fields 0 to 8 are the products, 9 the sum, 10 the quotient, 11 the remainder and 12 the result.
// pruefen() calls this for the first wrong field, so typed differs from that field's answer and
// the fields before it are right; each hint may build on them.
std::string filterHint(const Uebung& u, std::size_t field, std::int64_t typed)
{
    const auto& f = u.fields;
    if (u.unchanged)
        return keptHint(u, typed);
    if (field < 9) {
        const std::int64_t k = u.kernel[field];
        for (const WrongSide& side : u.wrongSides[field]) {
            // With the matrix entry 2, a value read of 10 and a wrong side of 30, a typed 60 shows
            // that the border value was taken from the wrong pixel. The general hint follows when
            // no wrong side explains the number.
            if (k != 0 && typed == k * side.value)
                return wrongSideHint(u, field, side);
        }
        return factorText(k) + " · " + number(u.read[field]) + " ist " + number(f[field].answer)
            + ", nicht " + number(typed) + ".";
    }
    const std::int64_t sum = f[9].answer;
    if (field == 9) {
        const std::string head = "Die Summe der Produkte ist " + number(sum);
        // Adds up the products whose index passes the test and counts those that are not zero, for
        // one row or one column at a time.
        auto products = [&](auto&& counts) {
            std::int64_t part = 0;
            int nonZero = 0;
            for (std::size_t i = 0; i < 9; ++i) {
                if (counts(i)) {
                    part += f[i].answer;
                    nonZero += f[i].answer != 0;
                }
            }
            return std::pair { part, nonZero };
        };
        for (std::size_t r = 0; r < 3; ++r) {
            const auto [part, nonZero] = products([r](std::size_t i) { return i / 3 == r; });
            // A row with a single product other than zero is left to the loop over the products
            // below, which can name that product instead of the whole row. With the products 10,
            // 20, 10 in the first row and a sum of 100, a typed 60 gives "Zeile 1 fehlt". Rows are
            // tried before columns, so a number that fits both is reported as a row.
            if (nonZero >= 2 && typed == sum - part)
                return head + ": Zeile " + number(static_cast<std::int64_t>(r) + 1) + " fehlt.";
        }
        for (std::size_t c = 0; c < 3; ++c) {
            const auto [part, nonZero] = products([c](std::size_t i) { return i % 3 == c; });
            if (nonZero >= 2 && typed == sum - part)
                return head + ": Spalte " + number(static_cast<std::int64_t>(c) + 1) + " fehlt.";
        }
        for (std::size_t i = 0; i < 9; ++i) {
            if (f[i].answer != 0 && typed == sum - f[i].answer)
                return head + ": das Produkt " + kPlaces[i] + " (" + number(f[i].answer)
                    + ") fehlt.";
            // A negative product taken with the wrong sign shifts the sum by twice its size: with
            // -20 and a right sum of 80, adding 20 instead gives 120, which is 80 - 2 * (-20).
            if (f[i].answer < 0 && typed == sum - 2 * f[i].answer)
                return head + ": " + number(f[i].answer) + " wird abgezogen, nicht addiert.";
        }
        return head + ", nicht " + number(typed) + ".";
    }
    const std::int64_t quotient = f[10].answer;
    const std::int64_t rest = f[11].answer;
    // The factor shown is the one aufgabe() stored, where a 0 has already become 1, so the text
    // does not show a division by zero.
    const std::string division = number(sum) + " / " + number(u.factor) + " = " + number(quotient)
        + " Rest " + number(rest);
    if (field == 10) {
        // One off in either direction points to rounding: 7 / 2 taken as 4 instead of 3, or -7 / 2
        // taken as -4 instead of -3.
        if (typed == quotient + 1 || typed == quotient - 1)
            return "Beim Teilen fällt der Rest weg: " + division + ".";
        return number(sum) + " / " + number(u.factor) + " ist " + number(quotient) + ", nicht "
            + number(typed) + ".";
    }
    if (field == 11) {
        // For -7 / 2 = -3 the remainder is -1; a typed 1 has the right size but the wrong sign.
        if (rest != 0 && typed == -rest)
            return "Der Rest hat das Vorzeichen der Summe: " + division + ".";
        return "Der Rest ist " + number(sum) + " − " + number(quotient) + " · " + number(u.factor)
            + " = " + number(rest) + ", nicht " + number(typed) + ".";
    }
    // Only the result field is left here. A quotient of exactly 0 or 255 is not limited and gets
    // the last hint.
    if (quotient > 255)
        return "Über 255 wird auf 255 begrenzt: aus " + number(quotient) + " wird 255.";
    if (quotient < 0)
        return "Unter 0 wird auf 0 begrenzt: aus " + number(quotient) + " wird 0.";
    return "Der Quotient " + number(quotient)
        + " liegt zwischen 0 und 255 und bleibt: das Ergebnis "
          "ist "
        + number(quotient) + ", nicht " + number(typed) + ".";
}

std::string rankName(Rank rank)
{
    return rank == Rank::Median ? "Median" : rank == Rank::Minimum ? "Minimum" : "Maximum";
}

// Takes all the answers, not just the wrong one, because a sorted row can only be judged as a
// whole. For a field below 9 each of the first nine must hold a number; pruefen() makes sure of
// that before the call, since they are dereferenced here.
std::string rankHint(const Uebung& u, std::size_t field, const Antworten& a)
{
    const std::int64_t typed = *a[field];
    if (u.unchanged)
        return keptHint(u, typed);
    if (field < 9) {
        std::vector<std::int64_t> theirs;
        for (std::size_t i = 0; i < 9; ++i)
            theirs.push_back(*a[i]);
        std::vector<std::int64_t> ours(u.read.begin(), u.read.end());
        std::vector<std::int64_t> theirsSorted = theirs;
        std::sort(ours.begin(), ours.end());
        std::sort(theirsSorted.begin(), theirsSorted.end());
        // The right nine values in the wrong order: the first pair that descends is named. One
        // must exist, as the same values in ascending order would have matched the answers.
        if (theirsSorted == ours) {
            for (std::size_t i = 0; i + 1 < 9; ++i) {
                if (theirs[i] > theirs[i + 1])
                    return "Aufsteigend sortiert steht " + number(theirs[i + 1]) + " vor "
                        + number(theirs[i]) + ".";
            }
        }
        std::vector<std::int64_t> missing;
        std::vector<std::int64_t> extra;
        // set_difference needs sorted ranges and respects repeats: for 5 5 8 against a typed 5 8
        // 8, one 5 is missing and one 8 is extra. Both rows have nine values, so there are as many
        // extra as missing ones.
        std::set_difference(ours.begin(), ours.end(), theirsSorted.begin(), theirsSorted.end(),
            std::back_inserter(missing));
        std::set_difference(theirsSorted.begin(), theirsSorted.end(), ours.begin(), ours.end(),
            std::back_inserter(extra));
        for (std::size_t i = 0; i < 9; ++i) {
            // A wrong side is blamed only if the value read at this cell is missing from the row
            // and the value of that side is there in excess; either alone could be a slip of
            // another kind.
            if (std::find(missing.begin(), missing.end(), u.read[i]) == missing.end())
                continue;
            for (const WrongSide& side : u.wrongSides[i]) {
                if (std::find(extra.begin(), extra.end(), side.value) != extra.end())
                    return wrongSideHint(u, i, side);
            }
        }
        if (!missing.empty() && !extra.empty())
            return number(missing.front()) + " fehlt in der Reihe, " + number(extra.front())
                + " steht zu oft darin.";
        return "An Stelle " + number(static_cast<std::int64_t>(field) + 1)
            + " der sortierten Reihe steht " + number(u.fields[field].answer) + ", nicht "
            + number(typed) + ".";
    }
    const char* which = u.rank == Rank::Median ? "der fünfte"
        : u.rank == Rank::Minimum              ? "der kleinste"
                                               : "der größte";
    return std::string(u.rank == Rank::Median ? "Der " : "Das ") + rankName(u.rank) + " ist "
        + which + " der sortierten Werte: " + number(u.fields.back().answer) + ", nicht "
        + number(typed) + ".";
}

std::string schwelleHint(const Uebung& u, std::size_t field, std::int64_t typed)
{
    const std::int64_t b = u.fields[0].answer;
    if (field == 0) {
        const std::string formula = "(77 · " + number(u.colour[0]) + " + 151 · "
            + number(u.colour[1]) + " + 28 · " + number(u.colour[2]) + ") >> 8";
        // The sum before the shift, to recognise a forgotten last step: for R 200, G 100, B 50 it
        // is 15400 + 15100 + 1400 = 31900, while the brightness is 31900 >> 8 = 124.
        const std::int64_t unshifted = 77 * u.colour[0] + 151 * u.colour[1] + 28 * u.colour[2];
        if (typed == unshifted)
            return formula + ": die Summe " + number(unshifted)
                + " noch um 8 Bit verschieben (durch 256 teilen, der Rest fällt weg): " + number(b)
                + ".";
        return formula + " ist " + number(b) + ", nicht " + number(typed) + ".";
    }
    // A brightness equal to the threshold counts as reaching it and gives 255.
    if (b >= u.schwelle)
        return number(b) + " erreicht die Schwelle " + number(u.schwelle)
            + ": das Ergebnis ist 255, nicht " + number(typed) + ".";
    return number(b) + " liegt unter der Schwelle " + number(u.schwelle)
        + ": das Ergebnis ist 0, nicht " + number(typed) + ".";
}

// What the student computes, in words.
std::string gesucht(const Uebung& u)
{
    if (u.unchanged)
        return "das Ergebnis (bei „Ignorieren“ bleibt ein Pixel am Rand, wie es ist)";
    switch (u.art) {
    case UebungsArt::Filter:
        return "die neun Produkte (Wert mal Zahl der Matrix an derselben Stelle), ihre Summe,\n"
               "der Quotient durch den Faktor mit dem Rest und das Ergebnis, auf 0 bis 255 "
               "begrenzt";
    case UebungsArt::Rangfolge:
        return "die neun Werte aufsteigend sortiert und das Ergebnis, "
            + std::string(u.rank == Rank::Median ? "der fünfte"
                    : u.rank == Rank::Minimum    ? "der kleinste"
                                                 : "der größte")
            + " von ihnen";
    case UebungsArt::Schwelle:
        return "die Helligkeit (77 · R + 151 · G + 28 · B) >> 8 und das Ergebnis: 255 ab der "
               "Schwelle, sonst 0";
    }
    return {};
}

} // namespace

// Keep this in step with aufgabe(): there, whatever is neither a filter, a preset nor "schwelle"
// is treated as a rank operation, and an id other than "median" and "minimum" as the maximum. An
// id added here alone would get tasks for the maximum.
bool uebbar(const Operation& operation)
{
    const std::string_view id = operation.id;
    return operation.kind == OperationKind::Filter || operation.kind == OperationKind::Preset
        || id == "median" || id == "minimum" || id == "maximum" || id == "schwelle";
}

// Throws AppError for an operation without tasks and for a pixel outside the picture, before
// anything is read. The first of the values must suit the operation: FilterSettings for filters
// and rank operations, a number or a Named for the threshold; std::get throws on another type.
Uebung aufgabe(const TBitmap& picture, TPoint pixel, Channel channel, const Operation& operation,
    const ParameterValues& values)
{
    if (!uebbar(operation))
        throw AppError(std::string("No practice tasks for ") + operation.id);
    if (!inside(picture, pixel.x, pixel.y))
        throw AppError("Pixel " + pixelName(pixel.x, pixel.y) + " outside the picture");
    Uebung u;
    u.pixel = pixel;
    u.channel = channel;
    u.amRand = onEdge(picture, pixel);
    const auto c = static_cast<std::size_t>(channel);
    u.heading = "Pixel " + pixelName(pixel.x, pixel.y) + " – " + placeName(picture, pixel)
        + " – Kanal " + kChannelNames[c];
    const std::string_view id = operation.id;

    if (operation.kind == OperationKind::Filter || operation.kind == OperationKind::Preset) {
        const auto& s = std::get<FilterSettings>(values.at(0));
        u.art = UebungsArt::Filter;
        u.border = s.border;
        u.kernel = s.kernel;
        // A factor of 0 counts as 1, here and in everything built from u.factor: the explanation,
        // the settings line, the solution and the hints.
        u.factor = s.factor == 0 ? std::uint16_t { 1 } : s.factor;
        u.settings = "Filter: Matrix " + kernelText(s.kernel) + " – Faktor " + number(u.factor)
            + " – Rand: " + borderName(s.border);
        const FilterExplanation e
            = explainFilter(picture, pixel.x, pixel.y, s.kernel, u.factor, s.border);
        const ChannelArithmetic& a = e.channels[c];
        u.unchanged = e.unchanged;
        takeNeighbourhood(u, picture, e.sources, a.values);
        // The order of these fields is what filterHint() counts on. An unchanged pixel has nothing
        // to multiply, so its result stands alone at index 0.
        if (!u.unchanged) {
            for (std::size_t i = 0; i < 9; ++i)
                u.fields.push_back({ std::string("Produkt ") + kPlaces[i], a.products[i] });
            u.fields.push_back({ "Summe", a.sum });
            u.fields.push_back({ "Quotient", a.quotient });
            u.fields.push_back({ "Rest", a.remainder });
        }
        u.fields.push_back({ "Ergebnis", a.result });
        u.solution = headerAndChannel(filterText(e, s.kernel, u.factor, s.border), channel);
        return u;
    }

    const OperationExplanation shown = operation.explain(picture, pixel.x, pixel.y, values);
    const std::string caption = operation.caption;
    // The solution text comes from the operation's own explanation, also for the rank operations,
    // whose fields are filled from explainRank() further down.
    u.solution = headerAndChannel(operationText(shown, caption), channel);
    if (id == "schwelle") {
        u.art = UebungsArt::Schwelle;
        // Makes aufgabeText() print the given line with the colour and the threshold in place of
        // the 3x3 cells.
        u.neighbourhood = false;
        const std::uint8_t* p = picture.constScanLine(pixel.y)
            + static_cast<std::ptrdiff_t>(pixel.x) * picture.bytesPerPixel();
        // Stored as blue, green, red; turned round here so that colour[0] is red, as
        // schwelleHint() weights it.
        u.colour = { p[2], p[1], p[0] };
        // A Named value stands for the threshold computed from the whole picture; otherwise the
        // number itself is the threshold.
        const bool otsu = std::holds_alternative<Named>(values.at(0));
        u.schwelle
            = otsu ? otsuSchwelle(picture) : static_cast<int>(std::get<std::int64_t>(values.at(0)));
        const std::string t = number(u.schwelle) + (otsu ? " (Otsu)" : "");
        u.settings = "Schwellenwert " + t;
        u.given = "R " + number(p[2]) + "  G " + number(p[1]) + "  B " + number(p[0])
            + " – Schwelle " + t;
        // The threshold makes all three channels alike: the task is the pixel's, in any channel.
        u.heading = "Pixel " + pixelName(pixel.x, pixel.y) + " – " + placeName(picture, pixel);
        // Replaces the solution set above, which followed the channel asked for, by the red line,
        // to match a heading that names no channel.
        u.solution = headerAndChannel(operationText(shown, caption), Channel::Rot);
        u.fields.push_back({ "Helligkeit", helligkeitswert(p[2], p[1], p[0]) });
        u.fields.push_back({ "Ergebnis", shown.results[0] });
        return u;
    }

    u.art = UebungsArt::Rangfolge;
    u.rank = id == "median" ? Rank::Median : id == "minimum" ? Rank::Minimum : Rank::Maximum;
    // Of the filter settings a rank operation uses only the border option; matrix and factor play
    // no part in the task.
    u.border = std::get<FilterSettings>(values.at(0)).border;
    u.settings = caption + " – Rand: " + borderName(u.border);
    const RankExplanation e = explainRank(picture, pixel.x, pixel.y, u.rank, u.border);
    const RankChannel& r = e.channels[c];
    u.unchanged = e.unchanged;
    takeNeighbourhood(u, picture, e.sources, r.values);
    // Nine sorted values at 0 to 8 and the result at 9, the positions rankHint() expects; an
    // unchanged pixel has the result alone.
    if (!u.unchanged) {
        for (std::size_t i = 0; i < 9; ++i)
            u.fields.push_back(
                { "Sortiert " + number(static_cast<std::int64_t>(i) + 1), r.sorted[i] });
    }
    u.fields.push_back({ "Ergebnis", r.result });
    return u;
}

// An empty list counts as all right, as all_of holds for no elements; the Pruefung that pruefe()
// returns without a task is such a one.
bool Pruefung::allRight() const
{
    return std::all_of(right.begin(), right.end(), [](bool r) { return r; });
}

Pruefung pruefen(const Uebung& uebung, const Antworten& antworten)
{
    Pruefung p;
    Antworten a = antworten;
    // Brings the answers to the number of fields: absent ones become empty and so count as wrong,
    // surplus ones are dropped.
    a.resize(uebung.fields.size());
    std::optional<std::size_t> firstWrong;
    for (std::size_t i = 0; i < uebung.fields.size(); ++i) {
        const bool right = a[i] && *a[i] == uebung.fields[i].answer;
        p.right.push_back(right);
        // Only the first wrong field gets a hint, since errors further on often follow from it;
        // the verdict per field is still complete in p.right.
        if (!right && !firstWrong)
            firstWrong = i;
    }
    if (!firstWrong) {
        p.hint = "Alles richtig.";
        return p;
    }
    const std::size_t f = *firstWrong;
    if (!a[f]) {
        p.hint = "Im Feld " + quoted(uebung.fields[f].label) + " steht keine ganze Zahl.";
        return p;
    }
    // A later field's hint reads the fields before it; for the sorted values all nine.
    if (uebung.art == UebungsArt::Rangfolge && f < 9 && !uebung.unchanged) {
        // With a wrong number in the second field and nothing in the eighth, the empty eighth is
        // what the hint names, because the row cannot be compared before it is full.
        for (std::size_t i = 0; i < 9; ++i) {
            if (!a[i]) {
                p.hint = "Im Feld " + quoted(uebung.fields[i].label) + " steht keine ganze Zahl.";
                return p;
            }
        }
    }
    switch (uebung.art) {
    case UebungsArt::Filter:
        p.hint = filterHint(uebung, f, *a[f]);
        break;
    case UebungsArt::Rangfolge:
        p.hint = rankHint(uebung, f, a);
        break;
    case UebungsArt::Schwelle:
        p.hint = schwelleHint(uebung, f, *a[f]);
        break;
    }
    return p;
}

// Gives the task as plain text with the cells in aligned columns, and the solution below it only
// when asked for.
std::string aufgabeText(const Uebung& u, bool mitLoesung)
{
    std::string text = u.heading + '\n' + u.settings + '\n';
    if (u.neighbourhood) {
        text += valuesCaption(u.channel) + ":\n";
        std::size_t width = 3;
        // Two columns more than the longest text, which leaves room for the asterisk and a gap.
        // The size is in bytes, so a "–" counts as three and only widens the column.
        for (const Cell& cell : u.values)
            width = std::max(width, cell.text.size() + 2);
        std::string taken;
        for (std::size_t i = 0; i < 9; ++i) {
            const Cell& cell = u.values[i];
            const std::string shown = cell.text + (cell.shaded ? "*" : "");
            // "–" is three bytes but one column.
            const std::size_t columns = cell.text == "–" ? shown.size() - 2 : shown.size();
            // The min() keeps the unsigned subtraction from wrapping. With a longest text of "128"
            // the width is 5 and each cell fills 6 columns: "7" gets five spaces before it, "7*"
            // four.
            text += std::string(width + 1 - std::min(width + 1, columns), ' ') + shown;
            if (i % 3 == 2)
                text += '\n';
            if (!cell.note.empty())
                taken += "  " + std::string(kPlaces[i]) + " " + cell.note + '\n';
        }
        // Under "Ignorieren" the legend says it all, as each note would only repeat that the cell
        // is outside; otherwise the source of every shaded cell is listed.
        if (u.unchanged && !taken.empty())
            text += "* außerhalb des Bildes: „Ignorieren“ liest hier nichts\n";
        else if (!taken.empty())
            text += "* jenseits des Randes:\n" + taken;
    } else {
        text += u.given + '\n';
    }
    text += "Gesucht: " + gesucht(u) + '\n';
    if (mitLoesung)
        text += "\nLösung:\n" + u.solution + '\n';
    return text;
}

// Finds the place of task number index in the set satz. The kinds take turns by index % 3: inner
// pixel, edge pixel without corners, corner; r then picks one pixel within the kind.
AufgabenOrt aufgabenOrt(int width, int height, std::uint64_t satz, std::uint64_t index)
{
    if (width <= 0 || height <= 0)
        throw AppError("A picture without pixels has no tasks");
    const std::uint64_t r = zug(satz, index);
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // The count of each kind's pixels, and its i-th in reading order.
    const std::uint64_t inner = width >= 3 && height >= 3 ? (w - 2) * (h - 2) : 0;
    std::vector<TPoint> corners;
    for (const TPoint p : { TPoint { 0, 0 }, TPoint { width - 1, 0 }, TPoint { 0, height - 1 },
             TPoint { width - 1, height - 1 } }) {
        // In a picture one pixel wide or high corners coincide; each is kept once so that none is
        // drawn more often. A single pixel leaves one corner.
        if (std::find(corners.begin(), corners.end(), p) == corners.end())
            corners.push_back(p);
    }
    std::sort(corners.begin(), corners.end(),
        [](TPoint a, TPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // Edge pixels that are no corners: the rows at top and bottom (inner columns), then the
    // inner rows' first and last pixels, in reading order.
    const std::uint64_t across = width >= 3 ? w - 2 : 0;
    const std::uint64_t rowsWithEdges = height >= 2 ? 2 : 1;
    const std::uint64_t down = height >= 3 ? h - 2 : 0;
    const std::uint64_t sides = width >= 2 ? 2 : 1;
    // For 5 x 4 pixels: 3 inner columns in 2 rows and 2 inner rows with 2 sides make 10, the 14
    // pixels of the border less 4 corners. A picture one row high has its edge pixels in that row
    // only, one a column wide has one per inner row.
    const std::uint64_t edge = across * rowsWithEdges + down * sides;
    // Takes an index below edge. For 5 x 4 pixels 0 to 2 are the top row, 3 to 6 the sides and 7
    // to 9 the bottom row: 4 gives (4, 1) and 8 gives (2, 3).
    auto edgePixel = [&](std::uint64_t i) -> TPoint {
        if (i < across)
            return { static_cast<int>(1 + i), 0 };
        i -= across;
        if (i < down * sides) {
            const auto row = static_cast<int>(1 + i / sides);
            return { i % sides == 0 ? 0 : width - 1, row };
        }
        i -= down * sides;
        return { static_cast<int>(1 + i), height - 1 };
    };
    AufgabenOrt ort;
    // Uses the upper half of r, since the pixel comes from r itself: with r % 3 for both, the
    // channel would be tied to the pixel whenever the number of pixels is a multiple of three.
    ort.channel = static_cast<Channel>((r >> 32) % 3);
    // A kind the picture does not have passes its turn to the next. The loop ends because there is
    // at least one corner in a picture with pixels.
    for (std::uint64_t kind = index % 3;; kind = (kind + 1) % 3) {
        if (kind == 0 && inner > 0) {
            const std::uint64_t i = r % inner;
            // With a width of 5 there are 3 inner columns, so i = 4 gives column 1 + 1 and row 1 +
            // 1, the pixel (2, 2).
            ort.pixel = { static_cast<int>(1 + i % (w - 2)), static_cast<int>(1 + i / (w - 2)) };
            return ort;
        }
        if (kind == 1 && edge > 0) {
            ort.pixel = edgePixel(r % edge);
            return ort;
        }
        if (kind == 2) {
            ort.pixel = corners[r % corners.size()];
            return ort;
        }
    }
}

// Asks only about the pixel; whether one channel or all three are hidden there is left to
// verbirg().
bool verborgenAn(const Model& model, int x, int y)
{
    const std::optional<HiddenTask>& hidden = model.hiddenTask();
    return hidden && hidden->pixel == TPoint { x, y };
}

// Replaces what follows a channel's name at the start of a line and leaves all other lines as they
// are. Without a channel in hidden the lines of all three are replaced.
std::string verbirg(const std::string& text, const HiddenTask& hidden)
{
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(start, end - start);
        for (std::size_t c = 0; c < 3; ++c) {
            if (hidden.channel && static_cast<std::size_t>(*hidden.channel) != c)
                continue;
            const std::string name = std::string(kChannelNames[c]) + ":";
            if (line.compare(0, name.size(), name) == 0)
                line = name + " " + kVerborgen;
        }
        result += line;
        // The newline is added only where the text had one, so a text without a newline at its end
        // comes back without one.
        if (!last)
            result += '\n';
        start = end + 1;
    }
    return result;
}

// Starts the drawing again at the first task of the set and drops the current one; the tally goes
// on.
void Uebungslauf::setSatz(std::uint64_t satz)
{
    m_satz = satz;
    m_drawn = 0;
    m_uebung.reset();
}

AufgabenOrt Uebungslauf::naechsterOrt(int width, int height)
{
    // The counter moves on with each draw, whether or not a task is then set, so consecutive draws
    // run through inner, edge and corner in turn.
    return aufgabenOrt(width, height, m_satz, m_drawn++);
}

// Each task enters the tally once, with its first verdict: a wrong answer corrected later stays
// counted as not right. Without a task nothing is counted.
void Uebungslauf::count(bool right)
{
    if (m_counted || !m_uebung)
        return;
    m_counted = true;
    ++m_aufgaben;
    if (right) {
        ++m_richtig;
        m_richtigAmRand += m_uebung->amRand;
    }
}

// Opens the new task for counting and hides its result again; the tally of the earlier ones is
// kept.
void Uebungslauf::stelle(Uebung uebung)
{
    m_uebung = std::move(uebung);
    m_counted = false;
    m_loesungGezeigt = false;
}

Pruefung Uebungslauf::pruefe(const Antworten& antworten)
{
    if (!m_uebung)
        return {};
    Pruefung p = pruefen(*m_uebung, antworten);
    // After the solution was shown the answers are still checked and get their hint, but no longer
    // count.
    if (!m_loesungGezeigt)
        count(p.allRight());
    return p;
}

void Uebungslauf::zeigeLoesung()
{
    // A task not checked before counts as not right when its solution is shown; one already
    // counted keeps its verdict.
    count(false);
    m_loesungGezeigt = true;
}

// A right answer does not lift the hiding; that takes the solution shown, another task or a new
// set.
std::optional<HiddenTask> Uebungslauf::verborgen() const
{
    if (!m_uebung || m_loesungGezeigt)
        return std::nullopt;
    // No channel means all three are kept back: the threshold gives them the same result, and with
    // anderenGleich another channel's line would show the answer.
    if (m_uebung->art == UebungsArt::Schwelle || m_uebung->anderenGleich)
        return HiddenTask { m_uebung->pixel, std::nullopt };
    return HiddenTask { m_uebung->pixel, m_uebung->channel };
}

// Reads for example "3 von 5 Aufgaben richtig, davon 1 am Rand"; the last part counts the right
// ones only and is left out when it would be 0.
std::string Uebungslauf::bilanz() const
{
    if (m_aufgaben == 0)
        return "Noch keine Aufgabe geprüft.";
    std::string text = number(m_richtig) + " von " + number(m_aufgaben)
        + (m_aufgaben == 1 ? " Aufgabe" : " Aufgaben") + " richtig";
    if (m_richtigAmRand > 0)
        text += ", davon " + number(m_richtigAmRand) + " am Rand";
    return text;
}

// Fills values with what the task is to use and returns false with a message when the typed filter
// entries do not convert. In that case values has already been overwritten and may still hold the
// model's own filter settings, so it is of use only after true.
bool aufgabenWerte(
    const Model& model, const Operation& operation, ParameterValues& values, std::string& message)
{
    const TypedSettings& typed = model.typedSettings();
    values = model.parameterValues(operation);
    for (ParameterValue& value : values) {
        if (std::holds_alternative<FilterSettings>(value)) {
            // The error matters only for an operation that takes filter settings; one with other
            // values gets its task even while the typed grid does not convert.
            if (typed.error) {
                message = std::string(typed.error->what()) + ".";
                return false;
            }
            value = typed.settings;
        }
    }
    return true;
}
