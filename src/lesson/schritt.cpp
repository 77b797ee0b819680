/*
 * Shows an operation on a small region of the picture one pixel at a time, as German text.
 * WalkController::rebuild takes the picture and the current settings from the model and replaces
 * the stored walk; advance and goTo then only move m_done, the number of pixels counted as
 * computed, within it. The text methods read that walk and m_done without changing them, so a
 * moved region, another region size or changed settings show only after the next rebuild. Where
 * the model holds a practice task, the board and step texts are masked after they have been built.
 * The free functions at the end word a single cell of a walk they are given.
 */
#include "lesson/schritt.h"

#include "lesson/pixelname.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "model/operations.h"

#include <algorithm>

namespace {

// The lines of `text` as std::getline reads them (no empty last one after a final newline),
// without a string stream: streams would bring the whole locale machinery into the browser's core.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    // An empty text gives no lines, while an empty line in the middle is kept: "a\n\nb" gives "a",
    // "" and "b".
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string rgbText(const std::array<std::uint8_t, 3>& rgb)
{
    std::string text = "R ";
    text += std::to_string(rgb[0]);
    text += "  G ";
    text += std::to_string(rgb[1]);
    text += "  B ";
    text += std::to_string(rgb[2]);
    return text;
}

// The place of step `index` (from 0) in the picture.
TPoint stepPixel(const FilterWalk& walk, int index)
{
    // Steps run row by row from the top left. With left 10, top 5 and width 4, step 6 is column 2
    // of row 1, so the pixel (12, 6).
    return { walk.left + index % walk.width, walk.top + index / walk.width };
}

// `board` with the result a practice task keeps back written "?" in its channel's "nachher"
// table (every channel's where it hides them all), and the step window's words for it below.
std::string keepBack(
    const std::string& board, const FilterWalk& walk, int done, const HiddenTask& hidden)
{
    const int column = hidden.pixel.x - walk.left;
    const int row = hidden.pixel.y - walk.top;
    // Nothing needs hiding while the pixel lies outside the region or its step has not run. In a
    // region 4 wide, column 2 of row 1 has index 6, so masking starts once done is 7.
    if (column < 0 || row < 0 || column >= walk.width || row >= walk.height
        || row * walk.width + column >= done)
        return board;
    std::string text;
    int tableRow = -1; // the row within a hidden "nachher" table, -1 outside one
    for (std::string line : linesOf(board)) {
        if (tableRow >= 0) {
            if (tableRow == row) {
                // The cells are separated by tabs; the hidden one becomes "?".
                std::size_t start = 0;
                // Skips one tab per column. For column 2 of "10\t20\t30" start goes from 0 to 3 to
                // 6; no tab follows, so the replacement runs to the end of the line.
                for (int c = 0; c < column; ++c)
                    start = line.find('\t', start) + 1;
                const std::size_t end = line.find('\t', start);
                line.replace(
                    start, end == std::string::npos ? std::string::npos : end - start, "?");
            }
            // The table ends after as many lines as the region has rows, so later lines of the
            // board are left as they are.
            if (++tableRow == walk.height)
                tableRow = -1;
        }
        // Tested after the row handling, so that the heading itself is not counted and the line
        // after it is row 0. The channel's numeric value must match its place in kChannelNames.
        for (std::size_t c = 0; c < 3; ++c) {
            if ((!hidden.channel || static_cast<std::size_t>(*hidden.channel) == c)
                && line == std::string(kChannelNames[c]) + " nachher")
                tableRow = 0;
        }
        text += line;
        text += '\n';
    }
    return text + "Ergebnis bei " + pixelName(hidden.pixel.x, hidden.pixel.y) + ": " + kVerborgen
        + "\n";
}

} // namespace

WalkController::WalkController(const Model& model, int left, int top)
    : m_model(model)
    , m_left(left)
    , m_top(top)
{
    // Starts with the operation that made the present view, if it is one that can be walked.
    followMaking();
}

std::vector<WalkOperation> WalkController::offered()
{
    std::vector<WalkOperation> offered;
    for (const WalkOperation operation : kWalkOperations) {
        // Leaves out a walk whose operation is not found, and keeps the order of kWalkOperations
        // for the others.
        if (findOperation(walkOperationId(operation)))
            offered.push_back(operation);
    }
    return offered;
}

std::string WalkController::caption(WalkOperation operation)
{
    const Operation* row = findOperation(walkOperationId(operation));
    return row ? row->caption : walkOperationId(operation);
}

// Switches to the operation behind the current view, but only when that operation or the view's
// pixels differ from those last seen. Without this check every rebuild would overwrite an
// m_operation chosen in the meantime.
void WalkController::followMaking()
{
    const Operation* madeBy = m_model.making().operation;
    const TBitmap& view = m_model.view();
    // The address serves only to recognise another view and is never read through. An empty view
    // has no first line to ask for, hence the null.
    const void* pixels = view.empty() ? nullptr : view.constScanLine(0);
    if (madeBy == m_madeBy && pixels == m_madeView)
        return;
    m_madeBy = madeBy;
    m_madeView = pixels;
    // A view made by no operation, or by one that cannot be walked, leaves the choice as it was.
    if (madeBy) {
        if (const auto walked = walkOperationOf(*madeBy))
            m_operation = *walked;
    }
}

int WalkController::count() const { return m_walk ? m_walk->count() : 0; }

void WalkController::moveRegionTo(int left, int top)
{
    m_left = left;
    m_top = top;
}

void WalkController::setRegionSize(int index)
{
    // The clamp keeps the index valid for the lookup in kRegionSizes that rebuild does without a
    // check.
    m_regionSize = std::clamp(index, 0, static_cast<int>(kRegionSizes.size()) - 1);
}

void WalkController::rebuild()
{
    followMaking();
    const TBitmap& picture = m_model.nextOperationReads();
    std::optional<FilterWalk> next;
    const TypedSettings& typed = m_model.typedSettings();
    const Operation* row = m_operation == WalkOperation::Filter
        ? nullptr
        : findOperation(walkOperationId(m_operation));
    // A typing error in the grid stops only the operations that read the kernel. The others go on,
    // and the message takes the place of the walk.
    if (typed.error && readsKernel(m_operation)) {
        m_message = std::string(typed.error->what()) + ".";
    } else {
        const FilterSettings& settings = typed.settings;
        const RegionSize size = kRegionSizes[static_cast<std::size_t>(m_regionSize)];
        const TRect region = placeRegion(
            m_left, m_top, size.width, size.height, picture.width(), picture.height());
        // An empty region means there is no picture to walk on.
        if (region.right > region.left) {
            if (row) {
                // The values the operation's next press runs with, the border option (and the
                // grid where it reads it) as the filter panel holds them now.
                ParameterValues values = m_model.parameterValues(*row);
                // The values are a copy local to this call, so the border and grid put in here do
                // not reach the model. With a typing error only the border is taken over and the
                // operation keeps the kernel and factor it had.
                for (ParameterValue& value : values) {
                    if (auto* given = std::get_if<FilterSettings>(&value)) {
                        given->border = settings.border;
                        if (!typed.error) {
                            given->kernel = settings.kernel;
                            given->factor = settings.factor;
                        }
                    }
                }
                next = walkOperation(picture, region, *row, values);
            } else {
                next = walkFilter(
                    picture, region, settings.kernel, settings.factor, settings.border);
            }
            // Keeps the corner as placed, not as asked for, so the next move or size change starts
            // from where the region really is.
            m_left = region.left;
            m_top = region.top;
            m_message.clear();
        } else {
            m_message = "Kein Bild: laden Sie ein Bild, dann zeigt dieses Fenster den Filter "
                        "Schritt für Schritt.";
        }
    }
    // Both failing branches end here with m_message already set, which stepText shows in place of
    // a step.
    if (!next) {
        m_walk.reset();
        m_done = 0;
        return;
    }
    // The comparison has to come before the move below, which replaces the old walk. An equal walk
    // keeps its progress, so a rebuild without a real change does not throw the user back to the
    // start.
    if (!m_walk || !sameWalk(*m_walk, *next))
        m_done = 0; // what it reads changed: the walk starts again
    m_walk = std::move(next);
}

void WalkController::advance()
{
    // Stops at the last pixel; without a walk count() is 0 and nothing moves.
    if (m_done < count())
        ++m_done;
}

// Out-of-range values go to the nearest end: -3 becomes 0, and anything above count() becomes
// count(). Without a walk the result is 0.
void WalkController::goTo(int done) { m_done = std::clamp(done, 0, count()); }

std::string WalkController::header() const
{
    if (!m_walk)
        return {};
    const FilterWalk& walk = *m_walk;
    std::string text;
    if (walk.walked) {
        text += walk.walked->caption;
        text += " – ";
    }
    // Both corners are inclusive, hence the -1: left 10 and width 4 end at column 13.
    text += "Pixel " + pixelName(walk.left, walk.top) + " bis "
        + pixelName(walk.left + walk.width - 1, walk.top + walk.height - 1)
        + " – Rand: " + borderName(walk.border);
    if (readsKernel(walk.operation))
        text += " – Faktor " + std::to_string(walk.factor);
    // The operation's own choices, as its dialog names them.
    if (walk.walked) {
        // Bounded by both lists, since each value is matched to its parameter by position. Only
        // named choices are written; values of other kinds are skipped.
        for (std::size_t i = 0; i < walk.walked->parameters.size() && i < walk.values.size(); ++i) {
            const Parameter& parameter = walk.walked->parameters[i];
            if (const auto* named = std::get_if<Named>(&walk.values[i]))
                text += std::string(" – ") + parameter.caption + ": "
                    + parameter.names[static_cast<std::size_t>(named->index)];
        }
    }
    return text + " – liest "
        + (m_model.autoReset() ? "das geladene Bild (Autozurücksetzen)" : "die Ansicht");
}

std::string WalkController::progress() const
{
    if (!m_walk)
        return {};
    return "Schritt " + std::to_string(m_done) + " von " + std::to_string(count());
}

std::string WalkController::stepText(std::optional<Channel> channel) const
{
    if (!m_walk)
        return m_message;
    if (m_done == 0)
        return "Noch kein Pixel berechnet. „Start“ (Leertaste) lässt den Rahmen laufen, „Schritt“ "
               "(N) setzt ihn auf das erste Pixel oben links.";
    // The Lupe's words for the cell computed last, the chosen channel's line.
    const FilterWalk& walk = *m_walk;
    // m_done counts finished steps, so the last one has index m_done - 1. The return for 0 above
    // keeps this from wrapping around.
    const auto index = static_cast<std::size_t>(m_done - 1);
    std::vector<std::string> lines;
    // A walk with an operation row has its steps in `explained`, the plain filter in `steps`.
    // Blank lines are dropped so that the lines can be picked by number below.
    for (const std::string& line : linesOf(walk.walked
                 ? operationText(walk.explained[index], walk.walked->caption)
                 : filterText(walk.steps[index], walk.kernel, walk.factor, walk.border))) {
        if (!line.empty())
            lines.push_back(line);
    }
    // A line that is missing reads as empty instead of running past the end.
    const auto line
        = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    std::string text = line(0);
    for (std::size_t c = 0; c < 3; ++c) {
        if (!channel || static_cast<std::size_t>(*channel) == c) {
            text += '\n';
            text += line(1 + c);
        }
    }
    // The step at a practice task's pixel keeps its result back.
    if (verborgenAn(m_model, stepPixel(walk, m_done - 1).x, stepPixel(walk, m_done - 1).y))
        text = verbirg(text, *m_model.hiddenTask());
    // Added after the masking, so the closing sentence is not passed through verbirg.
    if (m_done == count()) {
        text += "\nFertig: alle " + std::to_string(count()) + " Pixel berechnet, so wie „";
        text += walk.walked ? walk.walked->caption : "Filter anwenden";
        text += "“ sie berechnet.";
    }
    return text;
}

std::string WalkController::boardText() const
{
    if (!m_walk)
        return {};
    // Built in full first; keepBack then finds the hidden cell by the headings and tabs of this
    // text, so a change to the layout walkText writes must be made there too.
    const std::string board = walkText(*m_walk, m_done);
    const std::optional<HiddenTask>& hidden = m_model.hiddenTask();
    return hidden ? keepBack(board, *m_walk, m_done, *hidden) : board;
}

std::string walkCellText(const FilterWalk& walk, int column, int row)
{
    const WalkCell& cell = walk.cell(column, row);
    if (cell.kind == WalkCellKind::Picture) {
        // Column and row count from the region's corner, and the ring around it is -1 and width or
        // height. These cells are read but not computed by the walk.
        const bool ring = column < 0 || row < 0 || column == walk.width || row == walk.height;
        return "Pixel " + pixelName(cell.x, cell.y) + ": " + rgbText(cell.rgb)
            + (ring ? " – Nachbar im Bild, den der Rahmen am Rand mitliest" : "");
    }
    // Beyond the picture's edge: where the value comes from.
    const std::string where = "Außerhalb des Bildes bei " + pixelName(cell.x, cell.y) + ": ";
    if (cell.kind == WalkCellKind::NotRead)
        return where
            + "„Ignorieren“ liest hier nichts – die äußersten Pixel des Bildes bleiben "
              "unverändert.";
    const std::string from = "Pixel " + pixelName(cell.source.x, cell.source.y);
    // A corner lies outside in both directions. In a picture 10 wide and 8 high, (-1, -1) is one,
    // while (-1, 3) is only beyond the left edge.
    const bool corner = (cell.x < 0 || cell.x >= walk.pictureWidth)
        && (cell.y < 0 || cell.y >= walk.pictureHeight);
    std::string how;
    // Cells that are not read have returned above, so every border other than „Erweitern“ is
    // worded as „Spiegeln“ here.
    if (walk.border == BorderOption::Erweitern)
        how = "„Erweitern“ wiederholt das nächste Randpixel, " + from;
    else if (corner)
        how = "„Spiegeln“ nimmt an der Ecke das nächste Eckpixel, " + from;
    else
        how = "„Spiegeln“ nimmt " + from + " vom gegenüberliegenden Rand";
    return where + how + ": " + rgbText(cell.rgb) + ".";
}

std::string walkResultText(const FilterWalk& walk, int done, int x, int y)
{
    // x and y count from the region's corner, not the picture's. With width 4, x 2 and y 1 give
    // index 6, whose result appears once done is at least 7.
    const int index = y * walk.width + x;
    const std::string where = "Ergebnis bei " + pixelName(walk.left + x, walk.top + y) + ": ";
    if (index >= done)
        return where + "noch nicht berechnet";
    return where + rgbText(walk.result(index));
}
