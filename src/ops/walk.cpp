/*
 * Records a neighbourhood operation over a region of a picture, pixel by pixel, so that it can be
 * followed step by step and written out as text. startWalk checks the region and fills the cells,
 * including a ring one pixel wide around it; walkFilter or walkOperation then appends one entry
 * per region pixel in reading order. The position in that order is the index by which results are
 * looked up later. sameWalk compares inputs and cells and so need not compare the steps.
 */
#include "ops/walk.h"

#include "image/error.h"
#include "ops/vorzeichen.h"

#include <algorithm>
#include <string_view>

namespace {

struct WalkRow {
    WalkOperation operation;
    const char* id;
};
// walkOperationId takes a row by the enumerator's value, so the rows must follow the order of
// WalkOperation; a new operation needs its row at the matching place.
constexpr WalkRow kWalkRows[] = {
    { WalkOperation::Filter, "filter" },
    { WalkOperation::Vorzeichen, "vorzeichen" },
    { WalkOperation::Kantenstaerke, "kantenstaerke" },
    { WalkOperation::Median, "median" },
    { WalkOperation::Minimum, "minimum" },
    { WalkOperation::Maximum, "maximum" },
};

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

// The pixel size comes from the picture, so 3- and 4-byte pixels both work. Nothing is
// range-checked here: callers must pass a pixel inside the picture.
std::array<std::uint8_t, 3> rgbAt(const TBitmap& picture, int x, int y)
{
    const std::uint8_t* p
        = picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
    return { p[kByteOf[0]], p[kByteOf[1]], p[kByteOf[2]] };
}

void appendRows(
    std::string& text, const FilterWalk& walk, std::size_t channel, int done, bool results)
{
    for (int row = 0; row < walk.height; ++row) {
        for (int column = 0; column < walk.width; ++column) {
            if (column > 0)
                text += '\t';
            // Results not yet reached stay blank but keep their tabs, so the columns hold: at
            // width 3 with done = 4, the second row is one value and two tabs.
            const int index = row * walk.width + column;
            if (!results)
                text += std::to_string(walk.cell(column, row).rgb[channel]);
            else if (index < done)
                text += std::to_string(walk.result(index)[channel]);
        }
        text += '\n';
    }
}

} // namespace

TRect placeRegion(int x, int y, int width, int height, int pictureWidth, int pictureHeight)
{
    // The size is cut to the picture first, which keeps the upper limits below at 0 or more, as
    // std::clamp requires. The region then slides inwards instead of shrinking: x = 98 with width
    // 5 in a picture 100 wide gives left 95 and right 100.
    const int w = std::clamp(width, 0, std::max(0, pictureWidth));
    const int h = std::clamp(height, 0, std::max(0, pictureHeight));
    if (w == 0 || h == 0)
        return {};
    const int left = std::clamp(x, 0, pictureWidth - w);
    const int top = std::clamp(y, 0, pictureHeight - h);
    return { left, top, left + w, top + h };
}

namespace {

// The walk's frame and its cells, without its steps: the ring first, each cell as the filter's
// bordered copy holds it.
FilterWalk startWalk(const TBitmap& picture, const TRect& region, BorderOption border)
{
    const int pictureWidth = picture.width();
    const int pictureHeight = picture.height();
    // An empty region is refused like one that sticks out, so a walk has at least one pixel.
    if (region.left < 0 || region.top < 0 || region.right > pictureWidth
        || region.bottom > pictureHeight || region.left >= region.right
        || region.top >= region.bottom)
        throw AppError("Region outside the picture");
    FilterWalk walk;
    walk.pictureWidth = pictureWidth;
    walk.pictureHeight = pictureHeight;
    walk.left = region.left;
    walk.top = region.top;
    walk.width = region.right - region.left;
    walk.height = region.bottom - region.top;
    walk.border = border;

    // Two more in each direction for the ring: a 3x3 region has 25 cells. They lie row by row, so
    // the region's pixel (column, row) is at (row + 1) * (width + 2) + column + 1.
    walk.cells.reserve(static_cast<std::size_t>((walk.width + 2) * (walk.height + 2)));
    for (int y = walk.top - 1; y <= walk.top + walk.height; ++y) {
        for (int x = walk.left - 1; x <= walk.left + walk.width; ++x) {
            WalkCell cell;
            cell.x = x;
            cell.y = y;
            cell.source = { x, y, false };
            // Judged by the picture, not the region: a ring cell that still lies in the picture is
            // an ordinary pixel, and the border option matters only past the picture's edge.
            if (x >= 0 && y >= 0 && x < pictureWidth && y < pictureHeight) {
                cell.rgb = rgbAt(picture, x, y);
            } else if (border == BorderOption::Ignorieren) {
                cell.kind = WalkCellKind::NotRead;
            } else {
                cell.kind = WalkCellKind::Border;
                cell.source = neighbourSource(x, y, pictureWidth, pictureHeight, border);
                cell.rgb = rgbAt(picture, cell.source.x, cell.source.y);
            }
            walk.cells.push_back(cell);
        }
    }
    return walk;
}

// The rule for negative quotients among the filter with a sign's values: its only choice.
NegativeRule negativeRuleOf(const ParameterValues& values)
{
    for (const ParameterValue& value : values) {
        if (const auto* named = std::get_if<Named>(&value))
            return static_cast<NegativeRule>(named->index);
    }
    return NegativeRule::Betrag;
}

// Calls `each(x, y)` for the region's pixels in reading order.
template <class Each> void forEachPixel(const FilterWalk& walk, Each each)
{
    for (int y = walk.top; y < walk.top + walk.height; ++y) {
        for (int x = walk.left; x < walk.left + walk.width; ++x)
            each(x, y);
    }
}

} // namespace

const char* walkOperationId(WalkOperation operation)
{
    return kWalkRows[static_cast<std::size_t>(operation)].id;
}

std::optional<WalkOperation> walkOperationOf(const Operation& row)
{
    // Decided by kind, whatever the id, so a preset walks as the plain filter. The loop below
    // skips the Filter row, so the id "filter" on a row of another kind does not match.
    if (row.kind == OperationKind::Filter || row.kind == OperationKind::Preset)
        return WalkOperation::Filter;
    for (const WalkRow& walked : kWalkRows) {
        if (walked.operation != WalkOperation::Filter && std::string_view(row.id) == walked.id)
            return walked.operation;
    }
    return std::nullopt;
}

bool readsKernel(WalkOperation operation)
{
    return operation == WalkOperation::Filter || operation == WalkOperation::Vorzeichen;
}

std::array<std::uint8_t, 3> FilterWalk::result(int i) const
{
    // Counts region pixels in reading order from 0, without a range check. A plain filter walk
    // fills only steps; walkOperation puts the results of the others in explained.
    const auto at = static_cast<std::size_t>(i);
    if (operation == WalkOperation::Filter) {
        const auto& c = steps[at].channels;
        return { c[0].result, c[1].result, c[2].result };
    }
    return explained[at].results;
}

bool FilterWalk::unchanged(int i) const
{
    const auto at = static_cast<std::size_t>(i);
    // Each operation has its flag in the list walkOperation fills for it, while the other lists
    // stay empty; a new enumerator needs its case in both places.
    switch (operation) {
    case WalkOperation::Filter:
    case WalkOperation::Vorzeichen:
        return steps[at].unchanged;
    case WalkOperation::Kantenstaerke:
        return edges[at].unchanged;
    case WalkOperation::Median:
    case WalkOperation::Minimum:
    case WalkOperation::Maximum:
        return ranks[at].unchanged;
    }
    return false;
}

FilterWalk walkFilter(const TBitmap& picture, const TRect& region, const Kernel& kernel,
    std::uint16_t factor, BorderOption border)
{
    FilterWalk walk = startWalk(picture, region, border);
    walk.kernel = kernel;
    walk.factor = factor;
    // Each step the filter's own arithmetic at that pixel.
    walk.steps.reserve(static_cast<std::size_t>(walk.count()));
    forEachPixel(walk, [&](int x, int y) {
        walk.steps.push_back(explainFilter(picture, x, y, kernel, factor, border));
    });
    return walk;
}

FilterWalk walkOperation(const TBitmap& picture, const TRect& region, const Operation& row,
    const ParameterValues& values)
{
    const std::optional<WalkOperation> operation = walkOperationOf(row);
    // The plain filter is refused because walkFilter makes its steps; a row without an explain
    // function could not fill explained.
    if (!operation || *operation == WalkOperation::Filter || !row.explain)
        throw AppError(std::string("No walk of ") + row.id);
    FilterSettings settings;
    for (const ParameterValue& value : values) {
        if (const auto* given = std::get_if<FilterSettings>(&value))
            settings = *given;
    }
    FilterWalk walk = startWalk(picture, region, settings.border);
    walk.operation = *operation;
    // Only the address is kept, and walkText reads the caption through it later, so the row must
    // outlive the walk.
    walk.walked = &row;
    walk.values = values;
    // The grid and the factor belong to the walk only where it reads them, so that typing in the
    // grid does not start another operation's walk again.
    if (readsKernel(*operation)) {
        walk.kernel = settings.kernel;
        walk.factor = settings.factor;
    } else {
        // sameWalk compares the values too, so the walk's copy gets an empty grid and factor 1,
        // and only the border still counts. The explain calls below receive the caller's values
        // unchanged.
        for (ParameterValue& value : walk.values) {
            if (auto* given = std::get_if<FilterSettings>(&value))
                *given = FilterSettings { {}, 1, given->border };
        }
    }
    const auto count = static_cast<std::size_t>(walk.count());
    walk.explained.reserve(count);
    forEachPixel(walk, [&](int x, int y) {
        walk.explained.push_back(row.explain(picture, x, y, values));
        switch (*operation) {
        case WalkOperation::Filter:
            break;
        case WalkOperation::Vorzeichen:
            // explained already has this pixel's formulas and results; this adds the channel
            // arithmetic behind them at the same index.
            walk.steps.push_back(explainVorzeichen(picture, x, y, settings.kernel, settings.factor,
                settings.border, negativeRuleOf(values)));
            break;
        case WalkOperation::Kantenstaerke:
            walk.edges.push_back(explainEdges(picture, x, y, settings.border));
            break;
        case WalkOperation::Median:
            walk.ranks.push_back(explainRank(picture, x, y, Rank::Median, settings.border));
            break;
        case WalkOperation::Minimum:
            walk.ranks.push_back(explainRank(picture, x, y, Rank::Minimum, settings.border));
            break;
        case WalkOperation::Maximum:
            walk.ranks.push_back(explainRank(picture, x, y, Rank::Maximum, settings.border));
            break;
        }
    });
    return walk;
}

bool sameWalk(const FilterWalk& a, const FilterWalk& b)
{
    // The cell counts must be found equal here, as std::equal below is given no end for b and
    // would read past it. walked is compared by address.
    if (a.pictureWidth != b.pictureWidth || a.pictureHeight != b.pictureHeight || a.left != b.left
        || a.top != b.top || a.width != b.width || a.height != b.height || a.kernel != b.kernel
        || a.factor != b.factor || a.border != b.border || a.operation != b.operation
        || a.walked != b.walked || a.values != b.values || a.cells.size() != b.cells.size())
        return false;
    // Each step reads only cells of the region and its ring: equal cells, equal steps.
    return std::equal(
        a.cells.begin(), a.cells.end(), b.cells.begin(), [](const WalkCell& p, const WalkCell& q) {
            return p.x == q.x && p.y == q.y && p.kind == q.kind && p.rgb == q.rgb
                && p.source.x == q.source.x && p.source.y == q.source.y;
        });
}

std::string walkText(const FilterWalk& walk, int done)
{
    std::string text = "Schritt für Schritt: ";
    if (walk.walked) {
        text += walk.walked->caption;
        text += ": ";
    }
    text += "Pixel (";
    text += std::to_string(walk.left);
    text += ", ";
    text += std::to_string(walk.top);
    text += ") bis (";
    // The far corner is written inclusively: left 10 and width 5 end at 14.
    text += std::to_string(walk.left + walk.width - 1);
    text += ", ";
    text += std::to_string(walk.top + walk.height - 1);
    text += ") – Rand: ";
    text += borderName(walk.border);
    if (readsKernel(walk.operation)) {
        text += " – Faktor ";
        text += std::to_string(walk.factor == 0 ? 1 : walk.factor);
    }
    text += '\n';
    for (std::size_t c = 0; c < 3; ++c) {
        text += kChannelNames[c];
        text += " vorher\n";
        appendRows(text, walk, c, done, false);
        text += kChannelNames[c];
        text += " nachher\n";
        appendRows(text, walk, c, done, true);
    }
    return text;
}
