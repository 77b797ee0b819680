#pragma once

#include "ops/explain.h"
#include "ops/walk.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class Model;

// "Schritt für Schritt" without its window: the region of the picture the next "Filter anwenden"
// (or the operation walked) reads, the walk of the 3x3 frame over it with the entries as typed,
// how far it has gone, and every text the window shows or copies (UTF-8). Every change of what
// the operation walked reads (the grid and the factor where it reads them, the border option, its
// own values, the picture) starts the walk again; the channel shown is no change of the walk.
class WalkController {
public:
    struct RegionSize {
        int width;
        int height;
    };
    // The region sizes offered, and the one at the start.
    static constexpr std::array<RegionSize, 5> kRegionSizes { { { 4, 3 }, { 6, 4 }, { 8, 6 },
        { 12, 8 }, { 16, 12 } } };
    static constexpr int kDefaultRegionSize = 2;

    // The region's top-left as first asked for (kept inside the picture once it is read).
    WalkController(const Model& model, int left, int top);

    // The operations offered (those the operation table has), and each one's caption.
    static std::vector<WalkOperation> offered();
    static std::string caption(WalkOperation operation);
    // The operation walked: at first, and whenever a step of one of those offered makes the
    // view, that one (the filter for its presets); else the one chosen last. The next rebuild()
    // walks it.
    WalkOperation operation() const { return m_operation; }
    void choose(WalkOperation operation) { m_operation = operation; }

    // Reads the picture and the entries again; starts the walk again when what it reads changed.
    void rebuild();
    // Asks for the region's top-left at a pixel, or for another size (an index into
    // kRegionSizes, kept in range); the next rebuild() reads there.
    void moveRegionTo(int left, int top);
    void setRegionSize(int index);
    int regionSize() const { return m_regionSize; }
    // The region's top-left as asked for, kept inside the picture by each rebuild().
    int left() const { return m_left; }
    int top() const { return m_top; }

    // The walk; none while there is no picture or an entry does not convert.
    const FilterWalk* walk() const { return m_walk ? &*m_walk : nullptr; }
    // How many result cells are computed, in reading order, of count().
    int done() const { return m_done; }
    int count() const;
    bool atEnd() const { return m_done >= count(); }

    // One step on as the running frame takes it; the walk at its end stays there.
    void advance();
    // One step on or back, no cell computed, every cell computed; kept within the walk.
    void stepForward() { goTo(m_done + 1); }
    void stepBack() { goTo(m_done - 1); }
    void toStart() { goTo(0); }
    void toEnd() { goTo(count()); }

    // What the window says in place of a walk (an entry that does not convert, no picture).
    const std::string& message() const { return m_message; }
    // "Pixel (0, 0) bis (7, 5) – Rand: Spiegeln – Faktor 1 – liest …"; empty without a walk.
    std::string header() const;
    // "Schritt 3 von 48"; empty without a walk.
    std::string progress() const;
    // The step's arithmetic in the Lupe's words for `channel`, all three without one; before the
    // first step how to start, without a walk the message. At a practice task's pixel its
    // result is kept back ("Rot: beim Üben verborgen").
    std::string stepText(std::optional<Channel> channel) const;
    // What "Kopieren" puts on the clipboard: the region and the results so far, per channel;
    // empty without a walk. A result a practice task keeps back is "?" there, named below.
    std::string boardText() const;

private:
    void goTo(int done);
    void followMaking();

    const Model& m_model;
    WalkOperation m_operation = WalkOperation::Filter;
    // The step followed last: what made the view, and the view's pixels then.
    const Operation* m_madeBy = nullptr;
    const void* m_madeView = nullptr;
    int m_left;
    int m_top;
    int m_regionSize = kDefaultRegionSize;
    std::optional<FilterWalk> m_walk;
    int m_done = 0;
    std::string m_message;
};

// What lies under the pointer in the window's grids, for its tooltip: cell (column, row) of the
// region counted from its top-left, -1 and the width or height being the ring; or result cell
// (x, y) of the region after `done` steps.
std::string walkCellText(const FilterWalk& walk, int column, int row);
std::string walkResultText(const FilterWalk& walk, int done, int x, int y);
