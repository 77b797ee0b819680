// The worksheet for the page: the dialog's choices and the lesson layer's content as JSON, which
// the page lays out as A4 pages for the browser's print dialog, as the desktop lays out its PDF.

#include "image/error.h"
#include "lesson/arbeitsblatt.h"
#include "lesson/schritt.h"
#include "ops/measure.h"
#include "ops/walk.h"
#include "web/core.h"
#include "web/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

// The sheet last finished. fl_worksheet fills all three members together as its last step, so a
// call that throws earlier leaves the previous sheet whole. fl_worksheet_json and
// fl_worksheet_rgba compute nothing and point straight into these members, so fl_worksheet has to
// run first and the pointers must be fetched again after each new sheet.
struct Sheet {
    std::string json;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

Sheet& sheet()
{
    static Sheet instance;
    return instance;
}

// The pixel list, the proposals and the sheet take their picture from here, so their coordinates
// refer to the same one.
const TBitmap& before() { return webModel().nextOperationReads(); }

bool inside(const TBitmap& picture, TPoint p)
{
    return p.x >= 0 && p.y >= 0 && p.x < picture.width() && p.y < picture.height();
}

// "x,y;x,y…" as the page hands pixels over.
std::vector<TPoint> pixelsOf(const char* text)
{
    std::vector<TPoint> pixels;
    const std::string list = text ? text : "";
    // With "4,3;8,0" the first pair ends at 3 and at becomes 4. The second finds no semicolon, so
    // end becomes 7 and at becomes 8, past the end, which stops the loop.
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(';', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string pair = list.substr(at, end - at);
        at = end + 1;
        const std::size_t comma = pair.find(',');
        // A piece without a comma, such as the empty one in "4,3;;8,0", is dropped. at has already
        // moved on, so the loop still advances.
        if (comma == std::string::npos)
            continue;
        // atoi stops at the comma, so the whole pair can be passed for x. Nothing is checked
        // against the picture here, which this function doesn't know.
        pixels.push_back({ std::atoi(pair.c_str()), std::atoi(pair.c_str() + comma + 1) });
    }
    return pixels;
}

// A null id is looked up as the empty one. An id without a choice throws, so callers run this
// inside webGuarded.
WalkOperation operationOf(const char* id)
{
    const auto choice = worksheetChoice(id ? id : "");
    if (!choice)
        throw AppError(std::string("Unknown worksheet operation ") + (id ? id : ""));
    return choice->operation;
}

Channel channelOf(int channel)
{
    // The range is checked before the cast, which would itself accept any int.
    if (channel < 0 || channel > 2)
        throw AppError("Unknown channel " + std::to_string(channel));
    return static_cast<Channel>(channel);
}

std::string number(double value)
{
    // to_string writes six decimals: 7.5 comes as "7.500000" and is cut to "7.5"; 40 comes as
    // "40.000000", is cut to "40." and then loses its point. The point also stops the cutting, so
    // the zero of 40 itself stays.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string tableJson(const Table& table)
{
    std::string json = "[";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Cell& c = table[i];
        // The std::string around the literal is needed: both operands would otherwise be char
        // pointers, which can't be added.
        json += (i ? ",{" : "{") + std::string("\"text\":") + jsonQuoted(c.text)
            + ",\"note\":" + jsonQuoted(c.note) + ",\"shaded\":" + (c.shaded ? "true" : "false")
            + ",\"marked\":" + (c.marked ? "true" : "false") + "}";
    }
    return json + "]";
}

// x and cell share one scale with textX in fl_worksheet: three cells of 7 take 21, so the second
// Sobel matrix starts at 22 and ends at 43, before the text at 46.
std::string kernelJson(const char* caption, double x, double cell, const Kernel& weights)
{
    std::string json = "{\"caption\":" + jsonQuoted(caption) + ",\"x\":" + number(x)
        + ",\"cell\":" + number(cell) + ",\"cells\":[";
    for (std::size_t i = 0; i < 9; ++i)
        json += (i ? "," : "") + jsonQuoted(std::to_string(weights[i]));
    return json + "]}";
}

// The picture as the desktop's PDF embeds it: shrunk by area averaging to 200 dpi at the size it
// is printed (a box of 83 × 47 mm), or whole where it has no more pixels than that.
constexpr double kPictureBoxWidth = 83;
constexpr double kPictureBoxHeight = 47;
constexpr int kImageDpi = 200;

TBitmap printedPicture(const TBitmap& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    // Millimetres per pixel; the smaller ratio makes both sides fit the box. For 1600 × 1200 the
    // height decides: 47 / 1200 gives a width of 62.67 mm, which at 200 dpi is 493.4, so 494
    // pixels.
    const double scale = std::min(kPictureBoxWidth / width, kPictureBoxHeight / height);
    const int wanted = std::max(1, static_cast<int>(std::ceil(width * scale / 25.4 * kImageDpi)));
    // Comparing the widths is enough, because the height follows in the same proportion.
    if (width <= wanted)
        return picture;
    // 1200 × 494 / 1600 is 370.5 and rounds to 371. The lower bound matters for very wide
    // pictures: 100000 × 10 would round to a height of 0. The picture needs a height of at least
    // 1, or the bounds of clamp would cross.
    const int outHeight = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(height) * wanted / width)), 1, height);
    return reduce(picture, wanted, outHeight, TRect { 0, 0, wanted, outHeight });
}

// Both sizes are needed: pixel coordinates in the tasks count in the full picture, while the bytes
// from fl_worksheet_rgba have the printed size.
std::string pictureJson(const TBitmap& picture, const TBitmap& printed, const std::string& caption)
{
    return "{\"width\":" + std::to_string(picture.width()) + ",\"height\":"
        + std::to_string(picture.height()) + ",\"printedWidth\":" + std::to_string(printed.width())
        + ",\"printedHeight\":" + std::to_string(printed.height())
        + ",\"caption\":" + jsonQuoted(caption) + "}";
}

// The settings the dialog's title follows: none of a preset's while an entry is no integer.
FilterSettings shownSettings()
{
    const TypedSettings& typed = webModel().typedSettings();
    // fl_worksheet_title handles the filter with a bad entry itself, so this substitute serves the
    // titles of the other operations.
    return typed.error ? FilterSettings { {}, 1, typed.settings.border } : typed.settings;
}

} // namespace

FL_EXPORT const char* fl_worksheet_operations()
{
    std::string json = "[";
    bool first = true;
    for (const WalkOperation operation : Arbeitsblatt::operations()) {
        json += (first ? "{" : ",{") + std::string("\"id\":")
            + jsonQuoted(walkOperationId(operation))
            + ",\"caption\":" + jsonQuoted(WalkController::caption(operation)) + "}";
        first = false;
    }
    return webHandOut(json + "]");
}

FL_EXPORT const char* fl_worksheet_title(const char* operationId)
{
    std::string title;
    // operationOf throws before title is assigned, so an unknown id leaves it empty.
    webGuarded([&] {
        const WalkOperation operation = operationOf(operationId);
        title = webModel().typedSettings().error && operation == WalkOperation::Filter
            ? "Arbeitsblatt: eigener Filter"
            : Arbeitsblatt::defaultTitle(shownSettings(), operation);
    });
    return webHandOut(title);
}

FL_EXPORT const char* fl_worksheet_pixels(const char* pixels)
{
    // The pixels inside the picture the tasks read, each with its place's name, as the dialog
    // lists them; at most kMaxTasks, the first ones.
    const TBitmap& picture = before();
    std::string json = "[";
    int count = 0;
    for (const TPoint p : pixelsOf(pixels)) {
        // count rises only for pixels that are kept, so it also decides the comma: a skipped first
        // pixel leaves no stray one. Duplicates stay in the list.
        if (!inside(picture, p) || count == Arbeitsblatt::kMaxTasks)
            continue;
        json += (count ? ",{" : "{") + std::string("\"x\":") + std::to_string(p.x) + ",\"y\":"
            + std::to_string(p.y) + ",\"place\":" + jsonQuoted(placeName(picture, p)) + "}";
        ++count;
    }
    return webHandOut(json + "]");
}

FL_EXPORT const char* fl_worksheet_propose(int channel, const char* taken)
{
    std::string list;
    webGuarded([&] {
        // The result has the "x,y;x,y" form that pixelsOf reads, so it can be passed back in as
        // pixels or taken.
        for (const TPoint p : proposePixels(before(), channelOf(channel), pixelsOf(taken)))
            list += (list.empty() ? "" : ";") + std::to_string(p.x) + "," + std::to_string(p.y);
    });
    return webHandOut(list);
}

FL_EXPORT int fl_worksheet(
    const char* pixels, int channel, const char* operationId, int solutions, const char* title)
{
    return webGuarded([&] {
        Arbeitsblatt blatt;
        blatt.operation = operationOf(operationId);
        // The entries as typed; one that is no integer is refused with the grid's message where
        // the operation reads the grid.
        const TypedSettings& typed = webModel().typedSettings();
        if (typed.error && readsKernel(blatt.operation))
            throw *typed.error;
        std::string given = title ? title : "";
        // For a title of blanks only, the first search gives npos and everything is erased; the
        // second then gives npos + 1, which is 0, and erasing from 0 in an empty string does
        // nothing. titleOf then receives an empty title.
        given.erase(0, given.find_first_not_of(" \t\n"));
        given.erase(given.find_last_not_of(" \t\n") + 1);
        blatt.title = given;
        blatt.before = before();
        blatt.settings = typed.settings;
        blatt.pixels = pixelsOf(pixels);
        blatt.channel = channelOf(channel);
        blatt.solutions = solutions != 0;
        if (const Operation* vorzeichen
            = findOperation(walkOperationId(WalkOperation::Vorzeichen))) {
            // Its rule as its dialog or the session left it.
            for (const ParameterValue& value : webModel().parameterValues(*vorzeichen)) {
                // Values of other kinds are passed over. The cast relies on NegativeRule numbering
                // its rules in the same order as the named choices.
                if (const auto* named = std::get_if<Named>(&value))
                    blatt.rule = static_cast<NegativeRule>(named->index);
            }
        }
        // Tasks and result are computed from blatt, so every field must be set by now. They use
        // the full picture; shrinking comes afterwards and affects only what is printed.
        const std::vector<Task> tasks = makeTasks(blatt);
        const TBitmap after = filtered(blatt);

        const TBitmap printedBefore = printedPicture(blatt.before);
        const TBitmap printedAfter = printedPicture(after);
        std::string json = "{\"title\":" + jsonQuoted(titleOf(blatt));
        json += ",\"operation\":" + jsonQuoted(walkOperationId(blatt.operation));
        json += ",\"before\":"
            + pictureJson(blatt.before, printedBefore,
                "vorher (" + std::to_string(blatt.before.width()) + " × "
                    + std::to_string(blatt.before.height()) + " Pixel)");
        json += ",\"after\":"
            + pictureJson(after, printedAfter,
                blatt.operation == WalkOperation::Filter
                    ? std::string("nachher (mit dem Filter)")
                    : "nachher – " + WalkController::caption(blatt.operation));
        // The median has no matrix beside its text; the edge strength two, Sobel x and y.
        json += ",\"matrices\":[";
        double textX = 0;
        if (readsKernel(blatt.operation)) {
            json += kernelJson("Matrix", 0, 11, blatt.settings.kernel);
            textX = 40;
        } else if (blatt.operation == WalkOperation::Kantenstaerke) {
            json += kernelJson("Sobel x", 0, 7, kSobelX) + ","
                + kernelJson("Sobel y", 22, 7, kSobelY);
            textX = 46;
        }
        json += "],\"textX\":" + number(textX) + ",\"paragraphs\":[";
        const std::vector<std::string> paragraphs = filterParagraphs(blatt, tasks);
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            json += (i ? "," : "") + jsonQuoted(paragraphs[i]);
        json += "],\"valuesCaption\":" + jsonQuoted(valuesCaption(blatt.channel));
        // The flag only accompanies the tasks: their sum, quotient and result fields are written
        // below whichever way it is set.
        json += std::string(",\"solutions\":") + (blatt.solutions ? "true" : "false");
        json += ",\"tasks\":[";
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const Task& t = tasks[i];
            json += (i ? ",{" : "{") + std::string("\"number\":") + std::to_string(t.number);
            json += ",\"x\":" + std::to_string(t.pixel.x) + ",\"y\":" + std::to_string(t.pixel.y);
            json += ",\"heading\":" + jsonQuoted(t.heading);
            json += ",\"values\":" + tableJson(t.values);
            json += ",\"products\":" + tableJson(t.products);
            json += ",\"productsCaption\":" + jsonQuoted(t.productsCaption);
            json += ",\"fieldLabels\":[" + jsonQuoted(t.fieldLabels[0]) + ","
                + jsonQuoted(t.fieldLabels[1]) + "," + jsonQuoted(t.fieldLabels[2]) + "]";
            json += ",\"sum\":" + jsonQuoted(t.sum) + ",\"quotient\":" + jsonQuoted(t.quotient)
                + ",\"result\":" + jsonQuoted(t.result);
            json += ",\"lupeLines\":" + jsonQuoted(t.lupeLines) + "}";
        }
        json += "]}";

        Sheet& s = sheet();
        toRgba(printedBefore, s.before);
        toRgba(printedAfter, s.after);
        s.json = std::move(json);
    });
}

// Valid until the next fl_worksheet replaces the text; an empty string before the first sheet.
FL_EXPORT const char* fl_worksheet_json() { return sheet().json.c_str(); }

// Any value but 0 picks the picture afterwards. No length is returned: it follows from
// printedWidth × printedHeight in the JSON, at four bytes a pixel.
FL_EXPORT std::uintptr_t fl_worksheet_rgba(int after)
{
    return reinterpret_cast<std::uintptr_t>(after ? sheet().after.data() : sheet().before.data());
}
