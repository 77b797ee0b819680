#pragma once

#include "image/bitmap.h"
#include "model/settings.h"
#include "ops/operation.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The view control's rectangle in its panel: its place and the size it has taken.
struct ViewPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ViewPlace&) const = default;
};

// How the view came to be: the operation that made it (none after a load or a reset), with the
// filter settings as they stood (those it used, if it reads them) and the values of its
// parameters, and whether it read sicherung or the view before it.
struct Making {
    const Operation* operation = nullptr;
    FilterSettings settings;
    ParameterValues values;
    bool fromSicherung = false;
};

// Everything a step can change. The bitmaps share their pixels with the pictures they were taken
// from, so a state costs only the stores that nothing else holds any more.
struct PictureState {
    std::shared_ptr<const TGraphic> source;
    // The file the source was loaded from; empty for the built-in one; the name of one made in
    // the program (Model::neuesBild).
    std::string sourceName;
    TBitmap sicherung;
    TBitmap view;
    ViewPlace place;
    Making making;
    // The operations that made the view from sicherung, the first first; empty when the view is
    // sicherung as it was taken over or reset, or when that is not known (a restored session).
    std::vector<const Operation*> madeBy;
    // Where "Ansicht übernehmen" made a view sicherung: the operations that had made that view
    // from the source as loaded (as madeBy did then), and that it was one.
    std::vector<const Operation*> sicherungMadeBy;
    bool viewTakenOver = false;
};

// The steps that can be undone and redone, each with its name. Bounded in steps and in the bytes
// of the pixel stores that only the history holds, after every change; the oldest steps go first.
class History {
public:
    static constexpr std::size_t kMaxSteps = 50;
    static constexpr std::size_t kMaxBytes = std::size_t { 3 } << 29; // 1.5 GiB

    // The bytes the history may hold on this computer: kMaxBytes, or a quarter of its memory
    // where that is less (image/memory.h), so that a small computer keeps fewer steps rather
    // than swapping.
    static std::size_t memoryBound();

    explicit History(std::size_t maxSteps = kMaxSteps, std::size_t maxBytes = memoryBound());

    // A step was made: `before` is the state it started from, `current` the state it left. The
    // steps that could have been redone are dropped.
    void record(std::string name, PictureState before, const PictureState& current);

    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    // The name of the step that undo or redo would take back or make again; empty when none.
    std::string undoName() const;
    std::string redoName() const;

    // Takes back the last step: returns the state before it and keeps `current` for redo.
    // Only when canUndo().
    PictureState undo(PictureState current);
    // Makes the last undone step again: returns the state after it. Only when canRedo().
    PictureState redo(PictureState current);

    // The state before the step that undo would take back; nullptr when there is none.
    const PictureState* beforeLast() const
    {
        return m_done.empty() ? nullptr : &m_done.back().state;
    }

    void clear();
    std::size_t steps() const { return m_done.size() + m_undone.size(); }
    // Bytes of the pixel stores held by the history and not by `current`.
    std::size_t bytesHeld(const PictureState& current) const;
    std::size_t maxSteps() const { return m_maxSteps; }
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    struct Step {
        std::string name;
        PictureState state; // before the step among the done, after it among the undone
    };

    void enforceBound(const PictureState& current);
    // The last step of `from` goes to `to` with the current state; returns the state it held.
    PictureState move(std::deque<Step>& from, std::deque<Step>& to, PictureState current);

    std::size_t m_maxSteps;
    std::size_t m_maxBytes;
    std::deque<Step> m_done; // oldest first
    std::deque<Step> m_undone; // the next to redo last
};
