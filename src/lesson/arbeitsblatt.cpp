/*
 * Turns a picture, an operation with its settings and a few pixels into the German texts of a
 * worksheet: title, explaining paragraphs and one worked task per pixel. The numbers come from the
 * explain functions for the chosen pixel, and the code here picks one channel and formats them
 * into cells. The tasks are made first, because the paragraphs look at their shaded cells to
 * decide whether the grey needs explaining. The same settings and rule go to the explanation and
 * to the run over the whole picture, so both rest on the same input. Nothing is kept between
 * calls.
 */
#include "lesson/arbeitsblatt.h"

#include "image/error.h"
#include "image/uebertragen.h"
#include "lesson/borders.h"
#include "model/operations.h"
#include "ops/presets.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// The caller checks that (x, y) lies inside, as nothing here does. At 3 bytes a pixel, the green
// value of x = 5 is byte 5 * 3 + 1 = 16 of its row.
std::uint8_t channelValue(const TBitmap& picture, int x, int y, Channel channel)
{
    return picture.constScanLine(y)[static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel()
        + kByteOf[static_cast<int>(channel)]];
}

// How far the channel's values around a pixel spread (the neighbours inside the picture only).
int spread(const TBitmap& picture, TPoint p, Channel channel)
{
    // The bounds start crossed so that the first value sets both. A pixel inside the picture
    // counts itself, so at least one value is seen; 10, 40 and 200 give 190.
    int low = 255;
    int high = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!inside(picture, p.x + dx, p.y + dy))
                continue;
            const int v = channelValue(picture, p.x + dx, p.y + dy, channel);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return high - low;
}

// Up to `count` places evenly from `from` to `to` (both included), the middle first.
std::vector<int> samples(int from, int to, int count)
{
    std::vector<int> places;
    // An empty range is normal here: proposePixels gets one for a picture too narrow to have inner
    // columns or rows.
    if (to < from)
        return places;
    // The middle goes in ahead of the even steps, and a step that falls on it is skipped. From 2
    // to 10 with a count of 5 this gives 6, 2, 4, 8, 10. A range of one place gives just that
    // place.
    places.push_back((from + to) / 2);
    const int span = to - from;
    for (int i = 0; i < count && span > 0; ++i) {
        // Multiplied before dividing so that the steps reach exactly `to`, in 64 bits so that a
        // wide span cannot overflow. The divisor is at least 1, so a count of 1 does not divide by
        // zero.
        const auto place
            = static_cast<int>(from + std::int64_t { span } * i / std::max(1, count - 1));
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
    return places;
}

// Called as ::number where a parameter named number hides it, as in makeTask.
std::string number(std::int64_t value) { return std::to_string(value); }

} // namespace

std::optional<WorksheetChoice> worksheetChoice(std::string_view text)
{
    std::string name(text);
    // Only the input is lowered, and only A to Z; the ids and rule names are compared as they
    // stand.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const WalkOperation operation : Arbeitsblatt::operations()) {
        const std::string id = walkOperationId(operation);
        // The bare id leaves the rule empty, which tells the caller that none was named.
        if (name == id)
            return WorksheetChoice { operation, std::nullopt };
        if (operation != WalkOperation::Vorzeichen)
            continue;
        for (const NegativeRule rule :
            { NegativeRule::Abschneiden, NegativeRule::Betrag, NegativeRule::Versatz }) {
            // Only Vorzeichen takes a rule after its id, joined by a hyphen; a rule after another
            // operation's id matches nothing.
            if (name == id + "-" + negativeRuleName(rule))
                return WorksheetChoice { operation, rule };
        }
    }
    return std::nullopt;
}

std::span<const WalkOperation> Arbeitsblatt::operations()
{
    // Static, so the span stays valid after the return and spans from separate calls cover the
    // same array. rowOf needs that, as it compares iterators from several calls.
    static constexpr WalkOperation kOffered[] = { WalkOperation::Filter, WalkOperation::Vorzeichen,
        WalkOperation::Kantenstaerke, WalkOperation::Median };
    return kOffered;
}

std::string Arbeitsblatt::defaultTitle(const FilterSettings& settings, WalkOperation operation)
{
    if (operation == WalkOperation::Filter)
        return defaultTitle(settings);
    const Operation* row = findOperation(walkOperationId(operation));
    // An operation without a row in the table falls back to its id here, whereas rowOf throws for
    // it.
    const std::string caption = row ? row->caption : walkOperationId(operation);
    if (operation == WalkOperation::Vorzeichen) {
        // The kernel's name after the operation's: "… – Laplace".
        const std::string filter = defaultTitle(settings);
        // Both titles that the other defaultTitle builds begin with "Arbeitsblatt: ", so the first
        // ": " is that prefix's: "Arbeitsblatt: eigener Filter" leaves "eigener Filter". A prefix
        // without ": " would make find return npos, and npos + 2 wraps to 1, cutting off only the
        // first letter.
        return "Arbeitsblatt: " + caption + " – " + filter.substr(filter.find(": ") + 2);
    }
    return "Arbeitsblatt: " + caption;
}

std::string Arbeitsblatt::defaultTitle(const FilterSettings& settings)
{
    for (std::size_t i = 0; i < vorgaben.size(); ++i) {
        const FilterSettings preset = withPreset(settings, static_cast<int>(i));
        // The border option is not compared, so it never changes the title. Where two presets have
        // the same kernel and factor, the first one gives the name.
        if (preset.kernel == settings.kernel && preset.factor == settings.factor)
            return std::string("Arbeitsblatt: ") + vorgaben[i].name;
    }
    return "Arbeitsblatt: eigener Filter";
}

std::string placeName(const TBitmap& picture, TPoint p)
{
    const bool left = p.x == 0;
    const bool right = p.x == picture.width() - 1;
    const bool top = p.y == 0;
    const bool bottom = p.y == picture.height() - 1;
    // Corners are tested before edges, since a corner pixel also lies on two edges. In a picture
    // one pixel wide or high, a pixel is on opposite edges at once; top and left then win, so the
    // only pixel of a 1 x 1 picture is "oben links".
    if ((left || right) && (top || bottom))
        return std::string("in der Ecke ") + (top ? "oben" : "unten") + " "
            + (left ? "links" : "rechts");
    if (top)
        return "am oberen Rand";
    if (bottom)
        return "am unteren Rand";
    if (left)
        return "am linken Rand";
    if (right)
        return "am rechten Rand";
    return "im Inneren";
}

std::vector<TPoint> proposePixels(
    const TBitmap& picture, Channel channel, const std::vector<TPoint>& taken)
{
    constexpr int kPlaces = 12; // per row, column or edge: enough to find a lively spot
    const int w = picture.width();
    const int h = picture.height();
    // Returns at most three pixels, in the order inner, edge, corner, and fewer where every
    // candidate of a kind is taken or there is none.
    if (w <= 0 || h <= 0)
        return {};

    // The candidates of each kind, the natural one first so that it wins a tie: samples() puts
    // the middle first, so the centre and the middle of the top edge lead. They keep an eighth
    // of the picture from the edges and corners, so that their marks lie apart on the sheet.
    const int marginX = std::max(1, w / 8);
    // The margin is at least 1, which keeps the inner candidates off the border even in small
    // pictures. A height of 800 gives rows 100 to 699, a height of 3 only row 1, and a height of 2
    // none, so that no inner pixel is proposed.
    const int marginY = std::max(1, h / 8);
    const std::vector<int> columns = samples(marginX, w - 1 - marginX, kPlaces);
    const std::vector<int> rows = samples(marginY, h - 1 - marginY, kPlaces);
    std::vector<TPoint> inner;
    for (const int y : rows) {
        for (const int x : columns)
            inner.push_back({ x, y });
    }
    std::vector<TPoint> edge;
    for (const int x : columns) {
        edge.push_back({ x, 0 });
        // In a picture of one row the top and bottom edge are the same pixels, which would be
        // listed twice.
        if (h > 1)
            edge.push_back({ x, h - 1 });
    }
    for (const int y : rows) {
        edge.push_back({ 0, y });
        if (w > 1)
            edge.push_back({ w - 1, y });
    }
    std::vector<TPoint> corners { { 0, 0 } };
    for (const TPoint corner :
        { TPoint { w - 1, 0 }, TPoint { 0, h - 1 }, TPoint { w - 1, h - 1 } }) {
        // With a width or height of 1 some corners coincide; each is listed once.
        if (std::find(corners.begin(), corners.end(), corner) == corners.end())
            corners.push_back(corner);
    }

    std::vector<TPoint> chosen;
    for (const std::vector<TPoint>* kind : { &inner, &edge, &corners }) {
        std::optional<TPoint> best;
        // Below any real spread, so that a picture of one flat colour, with a spread of 0
        // everywhere, still gets its pixels.
        int bestSpread = -1;
        for (const TPoint p : *kind) {
            if (std::find(taken.begin(), taken.end(), p) != taken.end()
                || std::find(chosen.begin(), chosen.end(), p) != chosen.end())
                continue;
            // Strictly greater, so that the earlier candidate wins a tie; this is what makes the
            // order of the candidates matter.
            if (const int s = spread(picture, p, channel); s > bestSpread) {
                best = p;
                bestSpread = s;
            }
        }
        if (best)
            chosen.push_back(*best);
    }
    return chosen;
}

namespace {

// The row of the operation table the tasks ask for, and the values it runs with.
const Operation& rowOf(const Arbeitsblatt& blatt)
{
    // A row in the table is not enough: the operation must also be one that worksheets offer.
    // Minimum and Maximum are not, so they throw here either way.
    const Operation* row = findOperation(walkOperationId(blatt.operation));
    if (!row
        || std::find(Arbeitsblatt::operations().begin(), Arbeitsblatt::operations().end(),
               blatt.operation)
            == Arbeitsblatt::operations().end())
        throw AppError(std::string("No worksheet for ") + walkOperationId(blatt.operation));
    return *row;
}

ParameterValues valuesOf(const Arbeitsblatt& blatt)
{
    // The settings come first and the rule second, as its enumerator's number. makeTask passes
    // this list to explain and filtered passes it to run, so a change of order affects both.
    ParameterValues values { blatt.settings };
    if (blatt.operation == WalkOperation::Vorzeichen)
        values.emplace_back(Named { static_cast<int>(blatt.rule) });
    return values;
}

// The first line and the channel's of a text in the Lupe's words.
std::string lupeLinesOf(const std::string& lines, std::size_t channel)
{
    // The text must have a line for the channel after its first: channel 2 needs at least four
    // lines, as the index is not checked.
    std::size_t start = 0;
    std::vector<std::string> split;
    for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
        split.push_back(lines.substr(start, end - start));
    // The rest after the last newline is a line too, so split[0] exists even for a text without
    // newlines.
    split.push_back(lines.substr(start));
    return split[0] + '\n' + split[1 + channel];
}

// The filter's products, sum and quotient of one channel, as its tasks and those of the filter
// with a sign show them.
void fillFilterArithmetic(Task& task, const ChannelArithmetic& channel, const Kernel& kernel)
{
    // The cell shows the product and its note the calculation: weight 2 and value 50 give "100"
    // with the note "2·50". Both arrays run row by row, so index i means the same neighbour in
    // each.
    for (std::size_t i = 0; i < 9; ++i) {
        Cell& product = task.products[i];
        product.text = ::number(channel.products[i]);
        product.note = ::number(kernel[i]) + "·" + ::number(channel.values[i]);
    }
    task.sum = ::number(channel.sum) + (channel.wrapped ? " (Überlauf)" : "");
    task.quotient = ::number(channel.quotient) + " Rest " + ::number(channel.remainder);
}

Task makeTask(const Arbeitsblatt& blatt, int number, TPoint p)
{
    // The filter's explanation comes first for every operation, because it supplies the value
    // cells and says whether the pixel stays unchanged. The branches below then replace only what
    // their operation shows differently.
    const FilterSettings& s = blatt.settings;
    const auto c = static_cast<std::size_t>(blatt.channel);
    Task task;
    task.number = number;
    task.pixel = p;
    task.heading = "Aufgabe " + ::number(number) + ": Pixel (" + ::number(p.x) + ", "
        + ::number(p.y) + ") – " + placeName(blatt.before, p);
    task.productsCaption = "Matrix · Wert";
    task.fieldLabels = { "Summe", "÷ Faktor", "Ergebnis" };
    // The neighbourhood as the filter reads it; every operation here reads the same nine.
    const FilterExplanation e = explainFilter(blatt.before, p.x, p.y, s.kernel, s.factor, s.border);
    const ChannelArithmetic& channel = e.channels[c];
    // Cell i stands for the neighbour at column i % 3 and row i / 3 of the 3 x 3 field, less 1
    // each: i = 5 is the right-hand neighbour, i = 4 the pixel itself.
    for (std::size_t i = 0; i < 9; ++i) {
        const int nx = p.x + static_cast<int>(i % 3) - 1;
        const int ny = p.y + static_cast<int>(i / 3) - 1;
        Cell& value = task.values[i];
        Cell& product = task.products[i];
        if (e.unchanged) {
            // The filter reads no neighbour here; those inside the picture are shown all the same.
            value.shaded = product.shaded = !inside(blatt.before, nx, ny);
            // The picture is read only for a neighbour inside it, since channelValue does not
            // check its coordinates.
            value.text
                = value.shaded ? "–" : ::number(channelValue(blatt.before, nx, ny, blatt.channel));
            if (value.shaded)
                value.note = "außerhalb";
            product.text = "–";
            // An unchanged pixel has no products and no borrowed values, so the part below, which
            // reads the sources, does not apply.
            continue;
        }
        const NeighbourSource& source = e.sources[i];
        value.text = ::number(channel.values[i]);
        value.shaded = product.shaded = source.fromElsewhere;
        // The value shown is the one calculated with, and the note names the pixel it was taken
        // from, so that the pupil can find it in the picture.
        if (source.fromElsewhere)
            value.note = "aus (" + ::number(source.x) + ", " + ::number(source.y) + ")";
    }
    if (blatt.operation == WalkOperation::Filter) {
        if (e.unchanged) {
            task.sum = task.quotient = "–";
        } else {
            fillFilterArithmetic(task, channel, s.kernel);
        }
        // Set for an unchanged pixel as well, so its task still has an answer.
        task.result = ::number(channel.result);
        // The Lupe's header and the channel's line: its first line and the channel's after it.
        task.lupeLines = lupeLinesOf(filterText(e, s.kernel, s.factor, s.border), c);
        return task;
    }

    // The other operations: their own arithmetic, and the Lupe's words for the step they make.
    const Operation& row = rowOf(blatt);
    // The values are the ones filtered() runs the operation with, so the explanation and the
    // picture are given the same settings and rule.
    const OperationExplanation explained = row.explain(blatt.before, p.x, p.y, valuesOf(blatt));
    task.result = ::number(explained.results[c]);
    task.lupeLines = lupeLinesOf(operationText(explained, row.caption), c);
    switch (blatt.operation) {
    case WalkOperation::Vorzeichen:
        // Products, sum and quotient are those of the plain filter. Only the result differs, and
        // it has already been taken from the operation's own explanation, where the rule was
        // applied.
        if (e.unchanged)
            task.sum = task.quotient = "–";
        else
            fillFilterArithmetic(task, channel, s.kernel);
        break;
    case WalkOperation::Kantenstaerke: {
        task.productsCaption = "Sobel x | y · Wert";
        task.fieldLabels = { "gx", "gy", "Ergebnis" };
        // Caption and labels are set before this test, so a task for an unchanged pixel has the
        // same form as the others; its products already hold a dash.
        if (e.unchanged) {
            task.sum = task.quotient = "–";
            break;
        }
        const EdgeChannel edge = explainEdges(blatt.before, p.x, p.y, s.border).channels[c];
        for (std::size_t i = 0; i < 9; ++i) {
            const int v = edge.values[i];
            // One cell carries both products: weights 2 and 0 with value 50 give "100 | 0" and the
            // note "(2 | 0)·50".
            task.products[i].text = ::number(kSobelX[i] * v) + " | " + ::number(kSobelY[i] * v);
            task.products[i].note
                = "(" + ::number(kSobelX[i]) + " | " + ::number(kSobelY[i]) + ")·" + ::number(v);
        }
        // The sum and quotient fields are reused for gx and gy, matching the labels set above.
        task.sum = ::number(edge.gx);
        task.quotient = ::number(edge.gy);
        break;
    }
    case WalkOperation::Median: {
        // The nine sorted, row by row; their place says nothing of the border, so no shade.
        task.productsCaption = "der Größe nach";
        task.fieldLabels = { "", "", "Ergebnis" };
        // The dashes put into the products above stay, under the caption of the sorted values.
        if (e.unchanged)
            break;
        const RankChannel rank
            = explainRank(blatt.before, p.x, p.y, Rank::Median, s.border).channels[c];
        for (std::size_t i = 0; i < 9; ++i) {
            // Assigning a whole new cell also drops the shade set in the first loop, while the
            // value cells keep theirs. The last member marks the median: the enumerator's number
            // is its index in the sorted list.
            task.products[i] = Cell { ::number(rank.sorted[i]), {}, false,
                i == static_cast<std::size_t>(Rank::Median) };
        }
        break;
    }
    // Filter has returned above, and rowOf has thrown for Minimum and Maximum; they stand here to
    // complete the switch.
    case WalkOperation::Filter:
    case WalkOperation::Minimum:
    case WalkOperation::Maximum:
        break;
    }
    return task;
}

} // namespace

std::vector<Task> makeTasks(const Arbeitsblatt& blatt)
{
    // Everything is checked before the first task is made. The message spells out its numbers, so
    // a change of kMaxTasks has to be made there too.
    if (blatt.pixels.empty()
        || blatt.pixels.size() > static_cast<std::size_t>(Arbeitsblatt::kMaxTasks))
        throw AppError("A worksheet takes 1 to 8 pixels");
    for (const TPoint p : blatt.pixels) {
        // makeTask reads the picture around the pixel and names its place, and both need a pixel
        // inside.
        if (!inside(blatt.before, p.x, p.y))
            throw AppError("Pixel (" + number(p.x) + ", " + number(p.y) + ") outside the picture");
    }
    // Called only for its exception, so that an operation without a worksheet fails before any
    // task is worked out. The plain filter needs no row of the table.
    if (blatt.operation != WalkOperation::Filter)
        rowOf(blatt);
    std::vector<Task> tasks;
    for (std::size_t i = 0; i < blatt.pixels.size(); ++i)
        tasks.push_back(makeTask(blatt, static_cast<int>(i) + 1, blatt.pixels[i]));
    return tasks;
}

TBitmap filtered(const Arbeitsblatt& blatt)
{
    TBitmap after;
    after.setPixelFormat(PixelFormat::Bit24);
    // The operation runs on this copy, so blatt.before keeps its pixels for the tasks. A 24-bit
    // picture is shared until the operation changes the copy.
    uebertragen(after, blatt.before);
    if (blatt.operation == WalkOperation::Filter)
        filtern(blatt.settings.border, blatt.settings.kernel, blatt.settings.factor, after);
    else
        rowOf(blatt).run(after, valuesOf(blatt));
    return after;
}

std::string titleOf(const Arbeitsblatt& blatt)
{
    // An empty title stands for none given and is replaced by the default one.
    return blatt.title.empty() ? Arbeitsblatt::defaultTitle(blatt.settings, blatt.operation)
                               : blatt.title;
}

std::string valuesCaption(Channel channel)
{
    // Joined without a space, as the channel's name and "werte" form one German word.
    return std::string(kChannelNames[static_cast<std::size_t>(channel)]) + "werte um das Pixel";
}

std::vector<std::string> filterParagraphs(const Arbeitsblatt& blatt, const std::vector<Task>& tasks)
{
    const FilterSettings& s = blatt.settings;
    // Taken from the finished tasks, so these must come from makeTasks for the same sheet. One
    // shaded value cell in one task is enough to have the grey explained.
    bool fromBorder = false;
    for (const Task& task : tasks) {
        for (const Cell& cell : task.values)
            fromBorder |= cell.shaded;
    }
    std::vector<std::string> paragraphs;
    // The factor is named only where the operation uses the kernel; elsewhere it has no part in
    // the calculation.
    if (readsKernel(blatt.operation))
        paragraphs.push_back("Faktor: " + number(s.factor));
    if (blatt.operation == WalkOperation::Vorzeichen)
        paragraphs.push_back(std::string("Negative Werte: ") + negativeRuleName(blatt.rule) + " – "
            + (blatt.rule == NegativeRule::Abschneiden
                    ? "unter 0 wird 0, über 255 wird 255, wie beim Filter."
                    : blatt.rule == NegativeRule::Betrag
                    ? "der Betrag zählt: aus -37 wird 37; höchstens 255."
                    : "128 wird addiert: aus -37 wird 91, aus 0 wird 128; dann auf 0 bis 255 "
                      "begrenzt."));
    paragraphs.push_back(
        std::string("Rand: ") + borderName(s.border) + " – " + borderSentence(s.border));
    paragraphs.push_back(std::string("Kanal: ")
        + kChannelNames[static_cast<std::size_t>(blatt.channel)]
        + " – gerechnet wird nur mit diesen Werten (0 bis 255).");
    switch (blatt.operation) {
    // The sentence describes integer division as C++ does it, truncating toward zero: -3 * 2 + -1
    // = -7. Rounding down would give -4 remainder 1 and contradict the quotients in the tasks.
    case WalkOperation::Filter:
        paragraphs.push_back(
            "Rechenweg: jeden Wert mit der Zahl an derselben Stelle der Matrix malnehmen, die neun "
            "Produkte addieren (Summe), durch den Faktor teilen (Nachkommastellen fallen weg: -7 / "
            "2 "
            "ergibt -3 Rest -1) und auf 0 bis 255 begrenzen (Ergebnis).");
        break;
    // The same steps as for the filter up to the quotient, written out again, so a change to that
    // wording belongs in both texts.
    case WalkOperation::Vorzeichen:
        paragraphs.push_back(
            "Rechenweg: jeden Wert mit der Zahl an derselben Stelle der Matrix malnehmen, die neun "
            "Produkte addieren (Summe), durch den Faktor teilen (Nachkommastellen fallen weg: -7 / "
            "2 "
            "ergibt -3 Rest -1) und den Quotienten nach der Regel für negative Werte zu 0 bis 255 "
            "machen (Ergebnis).");
        break;
    case WalkOperation::Kantenstaerke:
        paragraphs.push_back(
            "Rechenweg: jeden Wert mit der Zahl an derselben Stelle von Sobel x malnehmen und die "
            "neun Produkte addieren (gx), ebenso mit Sobel y (gy); das Ergebnis ist die Wurzel aus "
            "gx² + gy² ohne Nachkommastellen, höchstens 255.");
        break;
    // The text fits the median only. The other two share the case to complete the switch, and
    // makeTasks throws for a sheet with either.
    case WalkOperation::Median:
    case WalkOperation::Minimum:
    case WalkOperation::Maximum:
        paragraphs.push_back(
            "Rechenweg: die neun Werte der Größe nach ordnen; der fünfte, der mittlere, ist das "
            "Ergebnis (Median).");
        break;
    }
    // "Ignorieren" takes no value from elsewhere: its grey cells only lie outside.
    if (fromBorder && s.border == BorderOption::Ignorieren)
        paragraphs.push_back("Grau: ein Nachbar außerhalb des Bildes.");
    else if (fromBorder)
        paragraphs.push_back("Grau: ein Nachbar außerhalb des Bildes; darunter steht, von welchem "
                             "Pixel die Randoption den Wert nimmt.");
    return paragraphs;
}
